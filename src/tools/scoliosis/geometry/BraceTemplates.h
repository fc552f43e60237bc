#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"

#include <string>
#include <vector>

/// The built-in brace templates and the first design generated from one for
/// a patient's curves: which pads a template places and how deep, the
/// correction values, the mirroring of a design to curves convex to the
/// left, the pad a user adds by hand, and the shift of an object on the
/// shell off the brace opening.
///
/// Degrees and millimetres in the aligned torso frame; angles around the
/// torso axis (0 right, 90 front, 180 left, -90 back) wrapped into
/// (-180, 180]. The pad catalogue is written for curves convex to the right.
/// Pure functions of their arguments; any thread.
namespace scoliosis {

struct CurveSummary;

/// One built-in template; the texts are translation keys.
struct BuiltInTemplate {
    std::string id; ///< stored in the design's `template`
    std::string nameKey; ///< display name
    std::string descriptionKey; ///< one-line description (tool tip)
};

/// rigo_cheneau, boston, night and gentle, always in that order.
std::vector<BuiltInTemplate> builtInTemplates();

/// A complete first design (`valid` true) from the template `templateId`
/// (case-sensitive; an unknown id, an empty one included, gives rigo_cheneau),
/// with the pads and correction values for `curves` and the breast reliefs
/// for a female patient, already mirrored to the curve sides.
BraceDesign generateTemplateDesign(
    const std::string& templateId, const CurveSummary& curves, const ClinicalData& clinical);

/// A copy of `design` mirrored left-right for the curve sides: thoracic pads
/// when the main thoracic curve is convex left, lumbar pads when the
/// thoracolumbar/lumbar one is (angle 180 - angle, tilt negated); with a
/// main thoracic curve convex left also the axilla margins, trochanter
/// extensions, sector offsets and the opening's angle offset. Its own
/// inverse for pad angles already wrapped.
BraceDesign adaptDesignToCurves(const BraceDesign& design, const CurveSummary& curves);

/// A pad added by hand ("scp_pad_custom"): 80 x 70 mm at vertebra `level`
/// (clamped to T1-L5; its group from the unclamped level), at `angleDeg`
/// wrapped, 6 mm deep for pressure and counter pads, 10 mm of room otherwise.
BracePad makeCustomPad(PadKind kind, int level, double angleDeg);

/// `angleDeg` moved to the border of the opening's keep-out zone (the gap's
/// half, `halfWidthMm` and 30 mm of clearance, along the circumference at
/// `radiusMm`, at least 20) when it lies inside, on the side where it was;
/// unchanged (not wrapped) outside it or without an opening.
double avoidOpeningAngle(const BraceOpening& opening, double angleDeg, double halfWidthMm, double radiusMm);

} // namespace scoliosis
