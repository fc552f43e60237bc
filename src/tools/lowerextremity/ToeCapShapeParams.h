#pragma once

namespace toecap {

/// Shape of the toe cap box, carried from the toe cap panel to the toe cap
/// tool and the box geometry. Millimetres. A length of 0 asks for the
/// automatic value measured from the toes.
struct ToeCapShapeParams {
    double clearanceMm = 3.0; ///< gap between the toes and the box surface
    double mtpAllowanceMm = 1.0; ///< roof gap above the 1st MTP dorsum at the mouth
    double mouthHeightMm = 0.0; ///< box height at the cut line; 0 = automatic
    double tipHeightMm = 0.0; ///< box height at the toe tip; 0 = automatic
    double lengthMm = 0.0; ///< cut line to toe tip; 0 = automatic
    double widthMm = 0.0; ///< total box width; 0 = automatic
    double edgeRadiusMm = 0.0; ///< rounding of the top and bottom edges; 0 = automatic
    int toeShape = 0; ///< top view: 0 square, 1 round, 2 anatomic (oblique)

    friend bool operator==(const ToeCapShapeParams&, const ToeCapShapeParams&) = default;
};

} // namespace toecap
