/*
 * Pins the numbers that turn a curve summary and patient data into a brace design: corrections,
 * pad rows, trim and opening. Designs are generated from a template id, then compared pad by pad
 * in order, so reordering pads breaks these tests as surely as changing a depth. Further tests
 * cover mirroring for convex-left curves, hand-made pads and moving a pad off the opening. Angles
 * are in degrees, with 0 at the right, 90 at the front, 180 at the left and -90 at the back; a
 * negative depth presses in and a positive one leaves room.
 */
#include "tools/scoliosis/geometry/BraceTemplates.h"

#include "tools/scoliosis/geometry/CurveAnalysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brace_templates_test {

using scoliosis::BraceDesign;
using scoliosis::BracePad;
using scoliosis::ClinicalData;
using scoliosis::CurveSummary;
using scoliosis::PadKind;

// The flags give the convex side of each curve separately, so a test can set the thoracic and
// lumbar curves to opposite sides.
CurveSummary curvesOf(double mt, bool mtRight, double tl, bool tlRight, double atr, int sagittal, int pattern)
{
    CurveSummary c;
    c.mainThoracic.cobb = mt;
    c.mainThoracic.convexRight = mtRight;
    c.thoracolumbar.cobb = tl;
    c.thoracolumbar.convexRight = tlRight;
    c.atr = atr;
    c.sagittalGrade = static_cast<std::uint8_t>(sagittal);
    c.rigoType = static_cast<std::uint8_t>(pattern);
    c.valid = true;
    return c;
}

/// Pad names, depths, angles and tilts of a design, in order.
struct PadRow {
    std::string name;
    double depth, angle, tilt;
};
std::vector<PadRow> rowsOf(const BraceDesign& d)
{
    std::vector<PadRow> rows;
    for (const BracePad& p : d.pads)
        rows.push_back({p.name, p.depth, p.angle, p.tilt});
    return rows;
}

void expectPads(const BraceDesign& d, const std::vector<PadRow>& expected, const char* what)
{
    const std::vector<PadRow> rows = rowsOf(d);
    // The size check comes first so that the loop cannot index past the shorter list. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(rows.size(), expected.size()) << what;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, expected[i].name) << what << " pad " << i;
        EXPECT_NEAR(rows[i].depth, expected[i].depth, 1e-9) << what << " " << rows[i].name;
        EXPECT_NEAR(rows[i].angle, expected[i].angle, 1e-9) << what << " " << rows[i].name;
        EXPECT_NEAR(rows[i].tilt, expected[i].tilt, 1e-9) << what << " " << rows[i].name;
    }
}

TEST(BraceTemplatesTest, BuiltInList)
{
    const auto list = scoliosis::builtInTemplates();
    ASSERT_EQ(list.size(), 4u);
    const char* ids[] = {"rigo_cheneau", "boston", "night", "gentle"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].id, ids[i]);
        // Both text keys are built from the id, for example scd_tpl_boston and
        // scd_tpl_boston_desc, so renaming an id means renaming its texts too.
        EXPECT_EQ(list[i].nameKey, std::string("scd_tpl_") + ids[i]);
        EXPECT_EQ(list[i].descriptionKey, std::string("scd_tpl_") + ids[i] + "_desc");
    }
}

TEST(BraceTemplatesTest, RigoCheneauWorkedExample)
{
    ClinicalData male;
    male.sex = scoliosis::PatientSex::Male;
    const BraceDesign d
        = scoliosis::generateTemplateDesign("rigo_cheneau", curvesOf(30, true, 20, false, 8, 1, 3), male);
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.templateId, "rigo_cheneau");
    EXPECT_DOUBLE_EQ(d.correction.thoracicShift, 9.0);
    EXPECT_DOUBLE_EQ(d.correction.thoracicDerotation, 5.5);
    EXPECT_DOUBLE_EQ(d.correction.lumbarShift, 5.0);
    EXPECT_DOUBLE_EQ(d.correction.lumbarDerotation, 4.0);
    EXPECT_DOUBLE_EQ(d.correction.sagittalThoracic, 0.0);
    EXPECT_TRUE(d.correction.lockPelvis);
    // The depths hang together: with a thoracic depth of 9.7 the dorsal expansion is 1.5 x 9.7 =
    // 14.55 and the ventral counter 0.55 x 9.7 = 5.335. The lumbar expansion is 1.4 x 8 = 11.2.
    // The curves bend to opposite sides, so the thoracic pad sits at the right back and the lumbar
    // pad at the left back.
    expectPads(d,
        {{"scp_pad_thoracic", -9.7, -45, -20}, {"scp_pad_dorsal_expansion", 14.55, -130, 0},
            {"scp_pad_ventral_counter", -5.335, 130, 15}, {"scp_pad_ventral_expansion", 9.7, 50, 0},
            {"scp_pad_axillary_counter", -5, 180, 0}, {"scp_pad_lumbar", -8, -145, 10},
            {"scp_pad_lumbar_expansion", 11.2, -20, 0}, {"scp_pad_pelvic_counter", -5, 0, 0},
            {"scp_pad_waist_left", -4, 180, 0}, {"scp_pad_waist_right", -4, 0, 0}},
        "rigo_cheneau");
    // Index 7 is the pelvic counter. It belongs to the lumbar group here because the design has
    // lumbar pads.
    EXPECT_EQ(d.pads[7].group, scoliosis::PadGroup::Lumbar);
    EXPECT_TRUE(d.trim.trochanterExtRight);
    EXPECT_FALSE(d.trim.trochanterExtLeft);
    EXPECT_EQ(d.opening.type, scoliosis::OpeningType::Anterior);
    EXPECT_EQ(d.opening.gap, 6.0);
    EXPECT_EQ(d.trim.axillaLeft, 15.0);
    EXPECT_EQ(d.trim.axillaRight, 30.0);
    for (const BracePad& p : d.pads) {
        EXPECT_EQ(p.level, 8);
        EXPECT_TRUE(p.enabled);
    }
}

TEST(BraceTemplatesTest, BostonAndNightRows)
{
    const ClinicalData unknown;
    // Sagittal grade 0 makes the night template below add 4.0, so the zero expected for Boston
    // comes from the template and not from the curves.
    const CurveSummary curves = curvesOf(30, true, 20, false, 8, 0, 3);
    const BraceDesign b = scoliosis::generateTemplateDesign("boston", curves, unknown);
    EXPECT_EQ(b.paradigm, scoliosis::BraceParadigm::Boston);
    EXPECT_EQ(b.opening.type, scoliosis::OpeningType::Posterior);
    EXPECT_EQ(b.correction.thoracicDerotation, 0.0);
    EXPECT_EQ(b.correction.lumbarDerotation, 0.0);
    EXPECT_EQ(b.correction.sagittalThoracic, 0.0); // not paradigm 0
    // The factor 0.7 scales only the stored shift. The pad depth still starts from the unscaled
    // 9.0: 16 - 6.3 = 9.7, where the scaled 6.3 would give 11.59.
    EXPECT_NEAR(b.correction.thoracicShift, 9.0 * 0.7, 1e-12);
    // D_T = min(max(16 - 0.7 x 9, 5), 12) = 9.7; D_L = 8; s_d 0.9, s_e 0.5.
    expectPads(b,
        {{"scp_pad_thoracic", -9.7 * 0.9, -45, -20}, {"scp_pad_dorsal_expansion", 13.095 * 0.5, -130, 0},
            {"scp_pad_lumbar", -8 * 0.9, -145, 10}, {"scp_pad_lumbar_expansion", 10.08 * 0.5, -20, 0},
            {"scp_pad_waist_left", -5, 180, 0}, {"scp_pad_waist_right", -5, 0, 0},
            {"scp_pad_abdominal", -4, 90, 0}},
        "boston");
    EXPECT_FALSE(b.trim.trochanterExtRight || b.trim.trochanterExtLeft);

    // Night with MT 60: 15 x 2.0 = 30 capped to 25; D_T uses 25 / 2.0.
    const BraceDesign n
        = scoliosis::generateTemplateDesign("night", curvesOf(60, true, 0, true, 0, 0, 0), unknown);
    EXPECT_EQ(n.wearMode, scoliosis::WearMode::NightTime);
    EXPECT_EQ(n.correction.thoracicShift, 25.0);
    EXPECT_DOUBLE_EQ(n.correction.thoracicDerotation, 10.0 * 1.5); // 0.15 x 60 + 2 = 11, clamped to 10
    EXPECT_EQ(n.correction.sagittalThoracic, 4.0); // flat kyphosis
    EXPECT_EQ(n.correction.lumbarShift, 0.0);
    // The capped shift is divided by the night factor again, 25 / 2.0 = 12.5, which gives 16 -
    // 8.75 = 7.25 and a pad depth of -9.425.
    const double dt = std::min(std::max(16.0 - 0.7 * 12.5, 5.0), 15.0);
    EXPECT_DOUBLE_EQ(n.pads[0].depth, -dt * 1.3);
    // Pattern code 0 without lumbar pads: the pelvic counter follows the thoracic group.
    ASSERT_EQ(n.pads[5].name, "scp_pad_pelvic_counter");
    EXPECT_EQ(n.pads[5].group, scoliosis::PadGroup::Thoracic);
    EXPECT_EQ(n.trim.axillaLeft, 30.0);
    EXPECT_EQ(n.trim.axillaRight, 35.0);
}

TEST(BraceTemplatesTest, CurveChoicesPatternsAndPatient)
{
    const ClinicalData unknown;
    // An id with a capital letter or empty: the rigo_cheneau row.
    for (const char* id : {"Boston", ""}) {
        const BraceDesign d
            = scoliosis::generateTemplateDesign(id, curvesOf(30, true, 20, false, 8, 1, 3), unknown);
        // The design carries the id of the row really used, not the id that was asked for.
        EXPECT_EQ(d.templateId, "rigo_cheneau") << id;
        EXPECT_EQ(d.paradigm, scoliosis::BraceParadigm::RigoCheneau) << id;
    }
    // Both below 12 and equal: thoracic pads only; both 0: the smallest shift.
    BraceDesign d = scoliosis::generateTemplateDesign("gentle", curvesOf(8, true, 8, true, 0, 1, 3), unknown);
    EXPECT_GT(d.correction.thoracicShift, 0.0);
    EXPECT_EQ(d.correction.lumbarShift, 0.0);
    d = scoliosis::generateTemplateDesign("gentle", curvesOf(0, true, 0, true, 0, 1, 0), unknown);
    // The lower limit of 4.0 applies before the template's factor, so the result, 2.8, may lie
    // below that limit.
    EXPECT_DOUBLE_EQ(d.correction.thoracicShift, 4.0 * 0.7);
    // Pattern code 5 or 6: no pelvic counter even with lumbar pads.
    for (int pattern : {5, 6}) {
        d = scoliosis::generateTemplateDesign(
            "rigo_cheneau", curvesOf(30, true, 30, false, 0, 1, pattern), unknown);
        for (const BracePad& p : d.pads)
            EXPECT_NE(p.name, "scp_pad_pelvic_counter") << pattern;
    }
    // A female patient gets both breast reliefs at T5, never mirrored.
    ClinicalData female;
    female.sex = scoliosis::PatientSex::Female;
    d = scoliosis::generateTemplateDesign("rigo_cheneau", curvesOf(30, false, 20, true, 8, 1, 3), female);
    // Guards the size() - 2 below, which is unsigned and would wrap round on a shorter list.
    ASSERT_GE(d.pads.size(), 2u);
    const BracePad& left = d.pads[d.pads.size() - 2];
    const BracePad& right = d.pads.back();
    EXPECT_EQ(left.name, "scp_pad_breast_left");
    // 125 and 55 are mirror images about 90, so a mirrored pair would show up as swapped angles
    // under these names.
    EXPECT_EQ(left.angle, 125.0);
    EXPECT_EQ(right.angle, 55.0);
    EXPECT_EQ(right.level, 5);
    EXPECT_EQ(right.anchor, scoliosis::PadAnchor::VertebraLevel);
    EXPECT_EQ(right.kind, PadKind::Relief);
    // Convex left: the thoracic pressure pad moves to the left back, the trim mirrors.
    EXPECT_DOUBLE_EQ(d.pads[0].angle, -135.0);
    EXPECT_EQ(d.trim.axillaLeft, 30.0);
    EXPECT_EQ(d.trim.axillaRight, 15.0);
}

TEST(BraceTemplatesTest, MirroringIsItsOwnInverse)
{
    BraceDesign d
        = scoliosis::generateTemplateDesign("rigo_cheneau", curvesOf(30, true, 20, true, 8, 1, 3), {});
    // Every offset differs, so any slip in the reordering shows.
    d.trim.upperOffsets = {0, 1, 2, 3, 4, 5, 6, 7};
    d.trim.lowerOffsets = {10, 11, 12, 13, 14, 15, 16, 17};
    d.opening.angleOffset = 12.0;
    d.pads.push_back(scoliosis::makeCustomPad(PadKind::Pressure, 3, 190.0)); // stored as -170
    // 180 is the edge of the angle range: it mirrors to 0 and must come back as 180, not -180, for
    // the exact comparison below.
    d.pads.back().angle = 180.0;
    const CurveSummary left = curvesOf(30, false, 20, false, 8, 1, 3);
    const BraceDesign once = scoliosis::adaptDesignToCurves(d, left);
    // Entry i moves to (4 - i) mod 8, as an angle a becomes 180 - a in steps of 45 degrees.
    // Entries 2 and 6, front and back, stay in place.
    EXPECT_EQ(once.trim.upperOffsets, (std::array<double, 8> {4, 3, 2, 1, 0, 7, 6, 5}));
    EXPECT_EQ(once.opening.angleOffset, -12.0);
    EXPECT_EQ(once.pads.back().angle, 0.0);
    // Convex-left curves mirror whatever design is passed, even one already mirrored, so a second
    // call undoes the first.
    EXPECT_TRUE(scoliosis::adaptDesignToCurves(once, left) == d);
    // Convex-right curves change nothing.
    EXPECT_TRUE(scoliosis::adaptDesignToCurves(d, curvesOf(30, true, 20, true, 8, 1, 3)) == d);
}

TEST(BraceTemplatesTest, CustomPads)
{
    const BracePad room = scoliosis::makeCustomPad(PadKind::Expansion, 0, 190.0);
    EXPECT_EQ(room.name, "scp_pad_custom");
    EXPECT_EQ(room.group, scoliosis::PadGroup::Thoracic);
    // Level 0 is raised to 1, the lowest level.
    EXPECT_EQ(room.level, 1);
    EXPECT_DOUBLE_EQ(room.angle, -170.0);
    EXPECT_EQ(room.depth, 10.0);
    EXPECT_EQ(room.anchor, scoliosis::PadAnchor::VertebraLevel);
    const BracePad press = scoliosis::makeCustomPad(PadKind::Pressure, 13, -180.0);
    // Levels 1 to 12 are thoracic, so 13 is the first lumbar one.
    EXPECT_EQ(press.group, scoliosis::PadGroup::Lumbar);
    EXPECT_EQ(press.level, 13);
    // The range leaves out -180 and keeps 180, so each direction has one value.
    EXPECT_EQ(press.angle, 180.0);
    EXPECT_EQ(press.depth, -6.0);
    EXPECT_EQ(press.width, 80.0);
    EXPECT_EQ(press.height, 70.0);
    // 12 thoracic and 5 lumbar levels make 17 the highest.
    EXPECT_EQ(scoliosis::makeCustomPad(PadKind::Counter, 25, 0.0).level, 17);
}

TEST(BraceTemplatesTest, AvoidOpening)
{
    scoliosis::BraceOpening o; // anterior, gap 8, centre 90
    // The clearance is an arc length of 74 mm, turned into an angle by dividing by the radius of
    // 120 mm.
    const double limit = 74.0 / 120.0 * 180.0 / std::numbers::pi; // 35.33 degrees
    struct Case {
        double angle, expected;
    };
    // Angles closer to 90 than 35.33 degrees move to the nearer limit: 100 goes to 125.33 and 60
    // to 54.67. Dead centre goes to the higher side. 130 is 40 degrees away and stays.
    for (const Case& c : {Case {100.0, 90.0 + limit}, Case {90.0, 90.0 + limit}, Case {60.0, 90.0 - limit},
             Case {130.0, 130.0}, Case {-90.0, -90.0}})
        EXPECT_NEAR(scoliosis::avoidOpeningAngle(o, c.angle, 40.0, 120.0), c.expected, 1e-9) << c.angle;
    // Without an opening even an unwrapped angle comes back as it is.
    o.type = scoliosis::OpeningType::None;
    // 450 is the front centre plus a full turn, so both wrapping and moving would show here.
    EXPECT_EQ(scoliosis::avoidOpeningAngle(o, 450.0, 40.0, 120.0), 450.0);
    // A tiny radius counts as 20 mm; the posterior opening sits at the back.
    o.type = scoliosis::OpeningType::Posterior;
    // With a pad size of 0 the arc is 34 mm, and 34 / 20 rad is 97.4 degrees. -80 lies above the
    // centre at -90, so it moves up to about 7.4.
    EXPECT_NEAR(scoliosis::avoidOpeningAngle(o, -80.0, 0.0, 1.0),
        scoliosis::wrapAngleDeg(-90.0 + 34.0 / 20.0 * 180.0 / std::numbers::pi), 1e-9);
}

} // namespace brace_templates_test
