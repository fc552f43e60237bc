#pragma once

class vtkPolyData;

namespace mesh {

/// The factor that brings a mesh into millimetres, judged from its size.
struct UnitScaleAssessment {
    double factor = 1.0;       ///< multiply coordinates by this; 1.0 = no change proposed
    double sourceExtent = 0.0; ///< largest bounding-box edge in the file's own unit
    double scaledExtent = 0.0; ///< sourceExtent × factor
};

/// Guesses the unit of a body-part scan from its largest bounding-box edge g.
/// A plausible scan spans 30..2500 mm (a hand up to a standing body).
/// Candidates: 1000 (metres), then 10 (centimetres); a candidate qualifies
/// when g × c lies in 30..2500 and the one closest (in log scale) to
/// sqrt(30 × 1500) mm wins. Never scales down.
/// Resulting factors: g < 0.03 → 1; 0.03 ≤ g ≤ 2.5 → 1000; 2.5 < g < 3 → 1;
/// 3 ≤ g < 30 → 10; g ≥ 30 → 1. Null, empty or non-finite input → {1, g, g}
/// ({1, 0, 0} without points). Pure; any thread.
UnitScaleAssessment assessUnitScale(vtkPolyData* polyData);

/// Multiplies every point coordinate by `factor`, about the origin, and marks
/// points and polydata modified. Point and cell data are untouched. Returns
/// false and changes nothing for a null polydata, one without a points object,
/// or a factor that is not positive and finite. Any thread, as long as no
/// other thread touches the polydata.
bool applyUniformScale(vtkPolyData* polyData, double factor);

} // namespace mesh
