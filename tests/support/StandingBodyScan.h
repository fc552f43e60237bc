#pragma once

#include "support/ScoliosisE2ETorso.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace testsupport {

/// A standing body as a scanner hands it over, for the scoliosis workflow:
/// ScoliosisE2ETorso's trunk (thighs to neck, its known spinous line and
/// back rotation) with both arms hanging beside it, joined to the trunk at
/// the shoulders as a real scan's arms are (one connected surface), then
/// scanner noise, the torso's scanner pose, a stray vertex and, when asked,
/// the whole scan in metres.
///
/// Each arm is a tube of `armRadiusMm` centred `armGapMm` + radius beyond the
/// trunk's widest half axis below the axilla (150 mm), from `armBottomZ` (the
/// hand, closed) up to `armTopZ`, where a strip of triangles joins its top
/// ring to the shoulder ring of the trunk 20 mm higher.
struct StandingBodyScan {
    using Vec3 = scoliosis::Vec3;

    ScoliosisE2ETorso torso; ///< the trunk, its curve and its pose
    bool arms = true;
    double armRadiusMm = 40.0;
    double armGapMm = 50.0; ///< between the trunk below the axilla and the arm
    double armBottomZ = -150.0;
    double armTopZ = 400.0;
    double noiseSigmaMm = 1.5; ///< normal deviate per coordinate
    /// The noise moves each point along the body's own normal instead, a
    /// deviate of noiseSigmaMm clamped to 0.45 of the point's shortest edge:
    /// the surface stays a height field over the body and never crosses
    /// itself, as a scanner's reconstructed surface does not. Noise per
    /// coordinate of a quarter edge turns triangles over within the surface.
    bool noiseAlongNormals = false;
    unsigned noiseSeed = 7;
    bool strayVertex = true; ///< a lone vertex 600 mm behind the top of the scan
    bool inMetres = false; ///< every coordinate divided by 1000, as a body scanner writes it

    /// Trunk and arms in the aligned torso frame, millimetres, without noise.
    vtkSmartPointer<vtkPolyData> aligned() const;
    /// The scan: aligned() with noise, in the torso's pose, the stray vertex, the units.
    vtkSmartPointer<vtkPolyData> scan() const;
    /// x of each arm's centre (+ right, - left), mm.
    double armCentreX() const { return 150.0 + armGapMm + armRadiusMm; }
};

} // namespace testsupport
