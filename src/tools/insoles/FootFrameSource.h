#pragma once

#include <array>
#include <optional>

namespace insoles {

/// The foot frame from the placed foot landmarks: origin, first axis heel to
/// toe, second axis up, third axis across; unit axes in world millimetres.
struct FootFrame {
    std::array<double, 3> origin {0, 0, 0};
    std::array<double, 3> length {1, 0, 0};
    std::array<double, 3> up {0, 0, 1};
    std::array<double, 3> across {0, 1, 0};
    bool valid = false; ///< only when the three required landmarks lie on the mesh
};

/// What the trim-line tools read of the foot landmarks. Main thread only.
class IFootFrameSource {
public:
    virtual ~IFootFrameSource() = default;
    virtual FootFrame footFrame() const = 0;
    /// Surface position of landmark `index` (0 to 8; 1 first, 2 fifth
    /// metatarsal head) on the current mesh, or none.
    virtual std::optional<std::array<double, 3>> position(int index) const = 0;
};

} // namespace insoles
