#pragma once

// The ear (tragus) front-back shift estimated from the head mesh: a head
// turned about the vertical axis on its neck carries one ear forward of the
// other, which shows as a rotation of the front-back line of the skull
// against the y axis. Coordinates of the aligned head (mm, origin at the
// mid-ear point, x to the patient's right, y front, z up). Reads the mesh
// only; any thread, on a mesh nobody modifies meanwhile.

#include "tools/helmet/CranialShapeAssessment.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace cranialreport::internal {

/// Result of estimateTpd; all false or 0 when not valid.
struct TpdEstimate {
    bool valid = false; ///< the estimate passed all checks
    double angleDeg = 0.0; ///< front-back axis against +y, positive when the front lies to the right
    double shiftMm = 0.0; ///< front-back shift between the two ears, never negative
    bool rightForward = false; ///< the front extreme lies right (+x) of the back extreme
    bool fromLandmarks = false; ///< measured between the placed ear landmarks, not estimated
};

/// Front and back extremes (mean of the 15 farthest points along +y and -y
/// within 10 %-75 % of the head height, at least 5 mm up) give the rotation;
/// the shift is |sin(angle)| x `widthMm`. Not valid for a null or empty mesh,
/// a head under 30 mm high, a width under 60 mm (0: slice not measured),
/// extremes under 40 mm apart or a rotation beyond 25 degrees.
TpdEstimate estimateTpd(const vtkSmartPointer<vtkPolyData>& mesh, double headHeightMm, double widthMm);

/// The ear shift between placed ear landmarks (aligned head frame, mm):
/// `shiftMm` = |left.y - right.y|, `rightForward` when the right ear lies
/// further forward, `angleDeg` the turn of the ear line against +x (positive
/// when the right ear lies forward); `fromLandmarks` set. Not valid without
/// both landmarks, for a non-finite coordinate or ears under 60 mm apart
/// across the head.
TpdEstimate earShiftBetweenLandmarks(const EarLandmarks& ears);

/// The ear shift every report prints for a head: between the placed ears
/// when they give one (earShiftBetweenLandmarks; a midline estimate reads a
/// skewed vault as a turned head), else estimateTpd with the caliper width of
/// the slice at 15 % of `headHeightMm` (at least 8 mm, whole millimetres)
/// above the ear plane; not valid for a head of 30 mm or less.
TpdEstimate earShiftOfHead(
    const vtkSmartPointer<vtkPolyData>& mesh, double headHeightMm, const EarLandmarks& ears);

} // namespace cranialreport::internal
