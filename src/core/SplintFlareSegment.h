#pragma once

#include <cstdint>

namespace splintFlare {

/// One stretch of one boundary ring of a shell to flare, with its own angle
/// and depth. The flare panel builds it, the flare tool and its geometry read
/// it. A segment with either end below 0 covers its whole ring.
struct FlareSegment {
    int segmentId = -1; ///< identity given by the flare tool
    int ringIndex = -1; ///< index of the boundary ring
    std::int64_t startIdx = -1; ///< ring vertex where the arc starts, -1 while unset
    std::int64_t endIdx = -1; ///< ring vertex where the arc ends, -1 while unset
    bool arcShortWay = true; ///< true walks from startIdx with increasing index (wrapping) to endIdx
    double angleDeg = 0.0; ///< flare angle, degrees
    double offsetMm = 0.0; ///< flare depth (width of the band that bends), mm
    double colorR = 0.0; ///< display colour, components 0-1 (not used by the geometry)
    double colorG = 0.0;
    double colorB = 0.0;
};

/// Parameters shared by every segment of one flare.
struct GlobalFlareParams {
    double falloffK = 1.0; ///< stiffness of the transition curve
    int smoothingPasses = 0; ///< band smoothing passes
    int rimSmoothingPasses = 0; ///< rim smoothing passes
};

} // namespace splintFlare
