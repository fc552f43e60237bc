/*
 * Turns a template id, the curve summary and the clinical data into a brace design.
 * generateTemplateDesign picks a row of a constant table, planCorrection writes the correction
 * values and returns the pad depths, and placePads appends the pads scaled by that row. Pads are
 * first written for curves convex to the right; adaptDesignToCurves then mirrors them, so it has
 * to run after the pads exist and before the trochanter side is read from them. makeCustomPad and
 * avoidOpeningAngle stand outside this sequence.
 */
#include "tools/scoliosis/geometry/BraceTemplates.h"

#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace scoliosis {

namespace {

/// One row of the template table.
struct TemplateParameters {
    // Compared exactly in templateRow and also built into the translation keys, so renaming an id
    // changes its keys too.
    const char* id;
    BraceParadigm paradigm;
    WearMode wearMode;
    // Scales the pressing pads directly. It reaches the expansions as well, because their depth is
    // derived from the scaled pad depth before expansionScale is applied.
    double padDepthScale;
    double expansionScale;
    double shiftScale;
    double derotationScale;
    bool ventralPads;
    bool axillaryCounter;
    bool abdominalPad;
    OpeningType opening;
    // Axilla margins as they stand for a thoracic curve convex to the right; adaptDesignToCurves
    // swaps them for a left one.
    double axillaLeft;
    double axillaRight;
};

// Rows are filled by position, so values must keep the order of the fields above. The first row
// doubles as the fallback for an unknown id.
constexpr TemplateParameters kTemplateRows[] = {
    {"rigo_cheneau", BraceParadigm::RigoCheneau, WearMode::FullTime, 1.0, 1.0, 1.0, 1.0, true, true, false,
        OpeningType::Anterior, 15.0, 30.0},
    {"boston", BraceParadigm::Boston, WearMode::FullTime, 0.9, 0.5, 0.7, 0.0, false, false, true,
        OpeningType::Posterior, 30.0, 30.0},
    {"night", BraceParadigm::RigoCheneau, WearMode::NightTime, 1.3, 1.3, 2.0, 1.5, true, true, false,
        OpeningType::Anterior, 30.0, 35.0},
    {"gentle", BraceParadigm::RigoCheneau, WearMode::FullTime, 0.7, 0.85, 0.7, 0.7, true, true, false,
        OpeningType::Anterior, 20.0, 30.0},
};

const TemplateParameters& templateRow(const std::string& id)
{
    for (const TemplateParameters& row : kTemplateRows)
        if (id == row.id)
            return row;
    return kTemplateRows[0];
}

/// A catalogue pad: the default pad with the listed values.
BracePad cataloguePad(const char* name, PadKind kind, PadGroup group, PadAnchor anchor, double offsetZ,
    double angle, double width, double height, double depth, double tilt, double plateau)
{
    // Fields without a parameter here, such as level, keep the defaults of BracePad.
    BracePad pad;
    pad.name = name;
    pad.kind = kind;
    pad.group = group;
    pad.anchor = anchor;
    pad.offsetZ = offsetZ;
    pad.angle = angle;
    pad.width = width;
    pad.height = height;
    // The sign carries the direction: pressure and counter pads pass a negative depth, expansion
    // and relief pads a positive one.
    pad.depth = depth;
    pad.tilt = tilt;
    pad.plateau = plateau;
    return pad;
}

/// Which curves get pads and the correction values for them.
struct CurvePlan {
    bool thoracic = false;
    bool lumbar = false;
    double depthThoracic = 0.0; ///< D_T
    double depthLumbar = 0.0; ///< D_L
};

CurvePlan planCorrection(const TemplateParameters& row, const CurveSummary& curves, BraceDesign& design)
{
    const double mt = curves.mainThoracic.cobb, tl = curves.thoracolumbar.cobb;
    CurvePlan plan;
    plan.thoracic = mt >= 12.0;
    plan.lumbar = tl >= 12.0;
    // With both curves under 12 the larger one is still planned, so at least one pad group is
    // placed. 8 against 10 plans the lumbar curve only; a tie goes to the thoracic one.
    if (!plan.thoracic && !plan.lumbar) {
        plan.thoracic = mt >= tl;
        plan.lumbar = !plan.thoracic;
    }
    BraceCorrection& c = design.correction;
    const double ss = row.shiftScale, sr = row.derotationScale;
    // The base is clamped before scaling and capped after it. For a curve of 40 and a scale of 2,
    // 0.3 x 40 = 12 becomes 24; for 50 the base is 15, and 30 is cut to 25.
    c.thoracicShift = plan.thoracic ? std::min(25.0, std::clamp(0.3 * mt, 4.0, 15.0) * ss) : 0.0;
    // Uses the measured rotation when there is one, else an estimate from the curve alone. A curve
    // of 40 with atr 10 gives 5 + 2 = 7, and without atr 6 + 2 = 8.
    const double t = curves.atr > 0.0 ? 0.5 * curves.atr + 0.05 * mt : 0.15 * mt + 2.0;
    c.thoracicDerotation = plan.thoracic ? std::clamp(t, 3.0, 10.0) * sr : 0.0;
    c.lumbarShift = plan.lumbar ? std::min(20.0, std::clamp(0.25 * tl, 3.0, 12.0) * ss) : 0.0;
    c.lumbarDerotation = plan.lumbar ? std::clamp(0.1 * tl + 2.0, 2.0, 8.0) * sr : 0.0;
    c.sagittalThoracic
        = plan.thoracic && design.paradigm == BraceParadigm::RigoCheneau && curves.sagittalGrade == 0 ? 4.0
                                                                                                      : 0.0;
    c.pelvisShift = 0.0;
    c.lockPelvis = true;
    // A larger corrective shift calls for a shallower pad.
    plan.depthThoracic
        = std::min(std::max(16.0 - 0.7 * c.thoracicShift / ss, 5.0), std::clamp(0.2 * mt + 6.0, 6.0, 15.0));
    // Dividing by the shift scale takes the template's factor out again, so the scale must not be
    // 0. For a curve of 30 at scale 1 the shift is 7.5, the first term is 10.75 and the second
    // 9.5, so the depth is 9.5.
    plan.depthLumbar
        = std::min(std::max(16.0 - 0.7 * c.lumbarShift / ss, 4.0), std::clamp(0.15 * tl + 5.0, 5.0, 12.0));
    return plan;
}

void placePads(const TemplateParameters& row, const CurvePlan& plan, const CurveSummary& curves,
    const ClinicalData& clinical, BraceDesign& design)
{
    using K = PadKind;
    using G = PadGroup;
    using A = PadAnchor;
    const double sd = row.padDepthScale, se = row.expansionScale;
    // Both depths are positive here; each pad below adds its own sign.
    const double dt = plan.depthThoracic * sd, dl = plan.depthLumbar * sd;
    std::vector<BracePad>& pads = design.pads;
    if (plan.thoracic) {
        pads.push_back(cataloguePad("scp_pad_thoracic", K::Pressure, G::Thoracic, A::ThoracicApex, -15, -45,
            110, 95, -dt, -20, 0.35));
        // The expansion scale is applied after the clamp, so the result may leave the 12 to 25
        // range. A scaled depth of 9 gives 13.5, which a scale of 0.5 turns into 6.75.
        pads.push_back(cataloguePad("scp_pad_dorsal_expansion", K::Expansion, G::Thoracic, A::ThoracicApex,
            15, -130, 120, 125, std::clamp(1.5 * dt, 12.0, 25.0) * se, 0, 0.4));
        if (row.ventralPads) {
            pads.push_back(cataloguePad("scp_pad_ventral_counter", K::Counter, G::Thoracic, A::ThoracicApex,
                20, 130, 90, 75, -0.55 * dt, 15, 0.3));
            pads.push_back(cataloguePad("scp_pad_ventral_expansion", K::Expansion, G::Thoracic,
                A::ThoracicApex, 0, 50, 100, 100, std::clamp(dt, 8.0, 18.0) * se, 0, 0.4));
        }
        if (row.axillaryCounter)
            pads.push_back(cataloguePad("scp_pad_axillary_counter", K::Counter, G::Thoracic, A::ConcaveAxilla,
                -45, 180, 70, 60, -5 * sd, 0, 0.3));
    }
    if (plan.lumbar) {
        pads.push_back(cataloguePad(
            "scp_pad_lumbar", K::Pressure, G::Lumbar, A::LumbarApex, 0, -35, 95, 75, -dl, -10, 0.35));
        pads.push_back(cataloguePad("scp_pad_lumbar_expansion", K::Expansion, G::Lumbar, A::LumbarApex, 10,
            -160, 100, 95, std::clamp(1.4 * dl, 8.0, 20.0) * se, 0, 0.4));
    }
    const int pattern = curves.rigoType;
    // The group chosen for this pad decides which curve's side mirrors it later. Its name matters
    // too: generateTemplateDesign finds the pad by it.
    if (design.paradigm != BraceParadigm::Boston && pattern != 5 && pattern != 6
        && (plan.lumbar || pattern < 3))
        pads.push_back(cataloguePad("scp_pad_pelvic_counter", K::Counter,
            pattern < 3 ? G::Thoracic : G::Lumbar, A::AsisLevel, -45, 180, 85, 70, -5 * sd, 0, 0.3));
    // The waist grooves are not scaled with the template.
    const double waist = design.paradigm == BraceParadigm::Boston ? -5.0 : -4.0;
    // Group None keeps the waist pads out of the mirroring. They already sit as a pair at 180 and
    // 0 degrees.
    pads.push_back(cataloguePad(
        "scp_pad_waist_left", K::Pressure, G::None, A::IliacCrest, 20, 180, 110, 45, waist, 0, 0.3));
    pads.push_back(cataloguePad(
        "scp_pad_waist_right", K::Pressure, G::None, A::IliacCrest, 20, 0, 110, 45, waist, 0, 0.3));
    if (row.abdominalPad)
        pads.push_back(cataloguePad(
            "scp_pad_abdominal", K::Pressure, G::None, A::AsisLevel, 60, 90, 150, 90, -4, 0, 0.4));
    if (clinical.sex == PatientSex::Female)
        for (auto [name, angle] :
            {std::pair {"scp_pad_breast_left", 125.0}, std::pair {"scp_pad_breast_right", 55.0}}) {
            BracePad relief
                = cataloguePad(name, K::Relief, G::None, A::VertebraLevel, 0, angle, 95, 85, 8, 0, 0.45);
            // cataloguePad takes no level, so the vertebra is set afterwards.
            relief.level = 5;
            pads.push_back(relief);
        }
}

} // namespace

std::vector<BuiltInTemplate> builtInTemplates()
{
    std::vector<BuiltInTemplate> list;
    for (const TemplateParameters& row : kTemplateRows) {
        const std::string id = row.id;
        list.push_back({id, "scd_tpl_" + id, "scd_tpl_" + id + "_desc"});
    }
    return list;
}

BraceDesign generateTemplateDesign(
    const std::string& templateId, const CurveSummary& curves, const ClinicalData& clinical)
{
    const TemplateParameters& row = templateRow(templateId);
    BraceDesign design;
    design.opening.gap = 6.0;
    design.templateId = row.id;
    design.paradigm = row.paradigm;
    design.wearMode = row.wearMode;
    design.opening.type = row.opening;
    design.trim.axillaLeft = row.axillaLeft;
    design.trim.axillaRight = row.axillaRight;
    // Paradigm must already be set, since both this call and placePads read it from the design.
    const CurvePlan plan = planCorrection(row, curves, design);
    placePads(row, plan, curves, clinical, design);
    design = adaptDesignToCurves(design, curves);
    // Runs on the mirrored pads and overrides the trochanter sides that the mirroring swapped.
    // Without a pelvic counter pad those sides stay as they are.
    for (const BracePad& pad : design.pads)
        if (pad.name == "scp_pad_pelvic_counter") {
            // The trim reaches down over the trochanter on the pelvic counter's side.
            design.trim.trochanterExtRight = padOnRight(pad);
            design.trim.trochanterExtLeft = !design.trim.trochanterExtRight;
            break;
        }
    design.valid = true;
    return design;
}

BraceDesign adaptDesignToCurves(const BraceDesign& design, const CurveSummary& curves)
{
    BraceDesign out = design;
    // The two sides are judged separately: with the thoracic curve right and the lumbar one left,
    // only the lumbar pads move.
    const bool thoracicLeft = !curves.mainThoracic.convexRight;
    const bool lumbarLeft = !curves.thoracolumbar.convexRight;
    for (BracePad& pad : out.pads) {
        if ((pad.group == PadGroup::Thoracic && thoracicLeft)
            || (pad.group == PadGroup::Lumbar && lumbarLeft)) {
            // An angle of -45 becomes 225 and wraps to -135, the same place on the other side of
            // the back.
            pad.angle = wrapAngleDeg(180.0 - pad.angle);
            pad.tilt = -pad.tilt;
        }
    }
    if (thoracicLeft) {
        BraceTrim& t = out.trim;
        std::swap(t.axillaLeft, t.axillaRight);
        std::swap(t.trochanterExtLeft, t.trochanterExtRight);
        // Octant k lies at 45 k degrees: the mirror x -> -x maps k to 4 - k.
        for (auto* offsets : {&t.upperOffsets, &t.lowerOffsets}) {
            // Octants 2 and 6, front and back, lie on the mirror plane and keep their values.
            std::swap((*offsets)[0], (*offsets)[4]);
            std::swap((*offsets)[1], (*offsets)[3]);
            std::swap((*offsets)[5], (*offsets)[7]);
        }
        out.opening.angleOffset = -out.opening.angleOffset;
    }
    return out;
}

BracePad makeCustomPad(PadKind kind, int level, double angleDeg)
{
    BracePad pad;
    pad.name = "scp_pad_custom";
    pad.kind = kind;
    pad.group = level < 13 ? PadGroup::Thoracic : PadGroup::Lumbar;
    pad.anchor = PadAnchor::VertebraLevel;
    // Clamping never crosses the border at 13, so the group taken from the raw level still fits
    // the clamped one.
    pad.level = std::clamp(level, 1, 17);
    pad.offsetZ = 0.0;
    pad.angle = wrapAngleDeg(angleDeg);
    pad.width = 80.0;
    pad.height = 70.0;
    pad.depth = kind == PadKind::Pressure || kind == PadKind::Counter ? -6.0 : 10.0;
    pad.tilt = 0.0;
    pad.plateau = 0.35;
    pad.enabled = true;
    return pad;
}

double avoidOpeningAngle(const BraceOpening& opening, double angleDeg, double halfWidthMm, double radiusMm)
{
    if (opening.type == OpeningType::None)
        return angleDeg;
    // Arc length over radius, in degrees. A gap of 6, a half width of 40 and a radius of 150 give
    // 73 / 150 rad, about 27.9 degrees. The lower bound on the radius also prevents a division by
    // zero.
    const double limit
        = (opening.gap * 0.5 + halfWidthMm + 30.0) / std::max(radiusMm, 20.0) * 180.0 / std::numbers::pi;
    const double centre = openingCenterAngle(opening);
    // Wrapping the difference keeps the test right across the 180 degree seam: 170 against a
    // centre of -175 is -15, not 345.
    const double delta = wrapAngleDeg(angleDeg - centre);
    if (std::abs(delta) >= limit)
        return angleDeg;
    // An object exactly on the centre goes to the positive side. With a centre of 90 and the limit
    // above, 100 moves to about 117.9.
    return wrapAngleDeg(delta >= 0.0 ? centre + limit : centre - limit);
}

} // namespace scoliosis
