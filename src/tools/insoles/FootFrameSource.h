#pragma once

#include "tools/insoles/FootLandmarks.h"

#include <array>
#include <optional>

namespace insoles {

/// What the trim-line tools read of the foot landmarks. Main thread only.
/// The foot frame (FootFrame) comes from the placed foot landmarks; there is
/// none unless the three required landmarks lie on the mesh.
class IFootFrameSource {
public:
    virtual ~IFootFrameSource() = default;
    virtual std::optional<FootFrame> footFrame() const = 0;
    /// Surface position of landmark `index` (0 to 8; 1 first, 2 fifth
    /// metatarsal head) on the current mesh, or none.
    virtual std::optional<std::array<double, 3>> position(int index) const = 0;
};

} // namespace insoles
