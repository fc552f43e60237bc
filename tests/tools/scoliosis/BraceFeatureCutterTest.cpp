/*
 * Checks planned ventilation holes and strap slots by measuring the features again with the
 * geometry helpers instead of comparing them with stored positions. The suite set-up takes one
 * torso through landmarks, curves, template design and rectification and leaves the results in
 * static members that the cases share. A case copies the shared design, changes a few fields and
 * passes the copy to plan(), so its layouts differ only through the design. The last case also
 * calls planLayout directly, because it has to replace the torso or the profile.
 */
#include "tools/scoliosis/BraceFeatureCutter.h"

#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include "tools/scoliosis/geometry/TorsoModelFixtures.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brace_feature_cutter_test {

using scoliosis::BraceDesign;
using scoliosis::BraceFeature;
using scoliosis::BraceFeatureCutter;
using scoliosis::BraceFeatureLayout;
using scoliosis::FeatureShape;
using scoliosis::PadKind;
using scoliosis::PerforationPattern;
using scoliosis::Vec3;

/// The synthetic torso rectified and trimmed with a rigo_cheneau design, built once.
class PlanLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Each step feeds the next: landmarks need the scan, curves need the landmarks, the
        // template needs the curves and the rectification takes them all, so the order is fixed.
        const testsupport::SyntheticTorso torso;
        scoliosis::RectifyInput in;
        in.scan = torso.build();
        in.landmarks = scoliosis::estimateLandmarks(in.scan, scoliosis_test::clickedLandmarks(torso));
        in.curves = scoliosis::classifyCurves(in.landmarks);
        in.design = scoliosis::generateTemplateDesign("rigo_cheneau", in.curves, {});
        in.trim = true;
        curves_ = in.curves;
        design_ = in.design;
        rectified_ = scoliosis::rectifyTorso(in);
    }
    static void TearDownTestSuite() { rectified_ = {}; }

    static BraceFeatureLayout plan(const BraceDesign& d)
    {
        return BraceFeatureCutter::planLayout(rectified_.torso, rectified_, curves_, d);
    }

    // Pads, opening and straps stay those of the template, and the shared design is unchanged
    // because d is a copy.
    static BraceDesign hexagons(double diameter, double spacing)
    {
        BraceDesign d = design_;
        d.perforation.pattern = PerforationPattern::Hexagonal;
        d.perforation.diameter = diameter;
        d.perforation.spacing = spacing;
        return d;
    }

    static double angleOf(const BraceFeature& f)
    {
        return scoliosis::profileAngleAt(rectified_.profile, f.center);
    }

    inline static scoliosis::CurveSummary curves_;
    inline static BraceDesign design_;
    inline static scoliosis::RectifiedTorso rectified_;
};

double lengthOf(const Vec3& v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST_F(PlanLayoutTest, HoneycombStopsAtTheCapAndKeepsOffEveryKeepOut)
{
    ASSERT_TRUE(rectified_.error.empty()) << rectified_.error;
    // A spacing of 6 is exactly diameter + 3, the tightest that is not raised, so the grid is
    // dense enough to reach the cap.
    BraceDesign d = hexagons(3.0, 6.0);
    d.emboss.enabled = true;
    d.emboss.text = "ORTIVEX";
    d.perforation.allowInExpansions = false;
    const BraceFeatureLayout layout = plan(d);
    EXPECT_EQ(layout.holeCount, scoliosis::kMaxVentilationHoles);
    EXPECT_GT(layout.strapSlotCount, 0);
    ASSERT_EQ(layout.features.size(), std::size_t(layout.holeCount + layout.strapSlotCount));
    // 2.598... is 3 * sqrt(3) / 2, the area of a regular hexagon with corner radius 1, so a hole
    // of radius 1.5 has about 5.846 mm² and 1500 of them about 8768.5 mm². The literal 1500 ties
    // this line to the cap: if the cap changes, the number must follow.
    EXPECT_NEAR(layout.openAreaMm2, 1500 * 2.598076211353316 * 1.5 * 1.5, 1e-6);

    const auto trim = rectified_.trimHeights.packed();
    const auto padZ = scoliosis::padHeights(d.pads, rectified_.landmarks, curves_);
    const double edge = d.perforation.edgeMargin, r = 1.5, h = 1.5, keep = d.perforation.padKeepOut;
    const double textZ
        = 0.5 * (rectified_.landmarks.asisLeft[2] + rectified_.landmarks.asisRight[2]) + d.emboss.offsetZ;
    // The text angle is first moved off the opening. The half width is 0.36 * 12.0 * 7 = 30.24 mm,
    // with 7 the letter count of the text, so a text of another length needs a new factor here and
    // in the inText test.
    const double textAngle = scoliosis::avoidOpeningAngle(
        d.opening, d.emboss.angle, 0.36 * 12.0 * 7, scoliosis::profileRadiusAt(rectified_.profile, textZ));
    for (std::size_t i = 0; i < layout.features.size(); ++i) {
        const BraceFeature& f = layout.features[i];
        // This order is also what lets the slot loop at the end read the first strapSlotCount
        // features as slots.
        EXPECT_EQ(f.strapSlot, i < std::size_t(layout.strapSlotCount)) << "strap slots come first";
        EXPECT_NEAR(lengthOf(f.normal), 1.0, 1e-9);
        EXPECT_NEAR(lengthOf(f.up), 1.0, 1e-9);
        EXPECT_NEAR(f.up[0] * f.normal[0] + f.up[1] * f.normal[1] + f.up[2] * f.normal[2], 0.0, 1e-9);
        if (f.strapSlot) {
            EXPECT_EQ(f.kind, FeatureShape::Stadium);
            continue;
        }
        EXPECT_EQ(f.kind, FeatureShape::Hexagon);
        const double angle = angleOf(f), z = f.center[2];
        const double radius = scoliosis::profileRadiusAt(rectified_.profile, z);
        EXPECT_GE(scoliosis::trimMarginAt(trim.data(), angle, z), edge + h - 1e-6) << i;
        EXPECT_GE(scoliosis::openingDistance(d.opening, angle, radius), edge + r - 1e-6) << i;
        for (std::size_t k = 0; k < d.pads.size(); ++k) {
            // Width and height are full sizes, so a clearance on both sides adds twice keep + 1.5.
            // A distance of 1 is the ellipse's border, so 1 or more puts the centre outside the
            // grown pad. Expansions are held to this too because allowInExpansions is off.
            scoliosis::BracePad grown = d.pads[k];
            grown.width += 2.0 * (keep + r);
            grown.height += 2.0 * (keep + h);
            EXPECT_GE(scoliosis::padEllipseDistance(grown, padZ[k], angle, z, radius), 1.0 - 1e-9)
                << "hole " << i << " in pad " << d.pads[k].name;
        }
        // The angle difference becomes an arc length in mm. A centre is in the text area when it
        // is under 30.24 + 12 + 1.5 = 43.74 mm along the arc and also under 6 + 12 + 1.5 = 19.5 mm
        // in height.
        const bool inText
            = std::abs(scoliosis::wrapAngleDeg(angle - textAngle)) * std::numbers::pi / 180.0 * radius
                < 0.36 * 12.0 * 7 + 12.0 + r
            && std::abs(z - textZ) < 6.0 + 12.0 + h;
        EXPECT_FALSE(inText) << i;
        for (int s = 0; s < layout.strapSlotCount; ++s) {
            const Vec3& c = layout.features[std::size_t(s)].center;
            // Half the slot length is kept free in every direction, so the check does not depend
            // on how the slot is turned.
            EXPECT_GE(std::hypot(std::hypot(f.center[0] - c[0], f.center[1] - c[1]), f.center[2] - c[2]),
                d.straps.slotLength / 2.0 + h + edge)
                << i;
        }
    }
}

TEST_F(PlanLayoutTest, StrapSlotsBesideTheOpening)
{
    BraceDesign d = design_;
    d.straps.count = 3;
    const BraceFeatureLayout layout = plan(d);
    EXPECT_GT(layout.strapSlotCount, 0);
    // Three levels with one slot on each side give six at most; a level outside the trim lines
    // gives fewer.
    EXPECT_LE(layout.strapSlotCount, 6);
    EXPECT_EQ(layout.holeCount, 0); // the template has no perforation
    EXPECT_EQ(layout.openAreaMm2, 0.0);
    const double centre = scoliosis::openingCenterAngle(d.opening);
    const auto levels = scoliosis::strapLevels(rectified_.landmarks, curves_, d.straps);
    for (const BraceFeature& f : layout.features) {
        EXPECT_TRUE(f.strapSlot);
        EXPECT_EQ(f.halfLength, d.straps.slotLength / 2.0);
        EXPECT_EQ(f.radius, d.straps.slotWidth / 2.0);
        const double radius = scoliosis::profileRadiusAt(rectified_.profile, f.center[2]);
        // An arc length divided by the radius is an angle in radians: 20 mm at radius 100 is 0.2
        // rad, or about 11.46 degrees. The absolute value below accepts either side of the
        // opening.
        const double delta
            = (d.opening.gap / 2.0 + d.straps.edgeDistance) / radius * 180.0 / std::numbers::pi;
        EXPECT_NEAR(std::abs(scoliosis::wrapAngleDeg(angleOf(f) - centre)), delta, 1e-6);
        EXPECT_TRUE(std::any_of(
            levels.begin(), levels.end(), [&](double z) { return std::abs(z - f.center[2]) < 1e-9; }));
    }
    // A strap level moved down below the lower trim line loses its slots.
    d.straps.offsets = {-400.0, 0.0, 0.0, 0.0, 0.0};
    // Only the first level is moved down, and it takes its slot on each side with it, so the count
    // falls by two.
    EXPECT_EQ(plan(d).strapSlotCount, layout.strapSlotCount - 2);
    // No opening: no strap slots at all.
    d.opening.type = scoliosis::OpeningType::None;
    EXPECT_EQ(plan(d).strapSlotCount, 0);
}

TEST_F(PlanLayoutTest, PatternsAndPadsTable)
{
    // Vertical slots shorter than their width: the half length is the radius.
    BraceDesign d = design_;
    d.perforation.pattern = PerforationPattern::VerticalSlots;
    d.perforation.diameter = 12.0;
    d.perforation.slotLength = 6.0;
    BraceFeatureLayout layout = plan(d);
    ASSERT_GT(layout.holeCount, 0);
    EXPECT_EQ(layout.features.back().kind, FeatureShape::Stadium);
    // The half length is the larger of 6 / 2 and 12 / 2, so the slot becomes a circle of radius 6
    // with the area pi * 36 used below.
    EXPECT_EQ(layout.features.back().halfLength, 6.0);
    EXPECT_NEAR(layout.openAreaMm2, layout.holeCount * std::numbers::pi * 36.0, 1e-6);

    // A spacing below diameter + 3 is raised to it: 6 and 10 give the same layout.
    const BraceFeatureLayout tight = plan(hexagons(7.0, 6.0));
    const BraceFeatureLayout raised = plan(hexagons(7.0, 10.0));
    EXPECT_EQ(tight.holeCount, raised.holeCount);
    // Without this, two layouts with no holes would pass as equal.
    EXPECT_GT(tight.holeCount, 0);

    // An enabled expansion room takes holes only with allowInExpansions; a pressure pad never.
    const auto holesIn = [&](const BraceFeatureLayout& l, const scoliosis::BracePad& pad, double padZ) {
        // Counts hole centres inside the pad's own ellipse, without the clearance that the
        // honeycomb case adds.
        int n = 0;
        for (const BraceFeature& f : l.features)
            if (!f.strapSlot
                && scoliosis::padEllipseDistance(pad, padZ, angleOf(f), f.center[2],
                       scoliosis::profileRadiusAt(rectified_.profile, f.center[2]))
                    < 1.0)
                ++n;
        return n;
    };
    BraceDesign allowed = hexagons(8.0, 14.0);
    allowed.perforation.allowInExpansions = true;
    BraceDesign refused = allowed;
    refused.perforation.allowInExpansions = false;
    const auto padZ = scoliosis::padHeights(design_.pads, rectified_.landmarks, curves_);
    const BraceFeatureLayout withRooms = plan(allowed), withoutRooms = plan(refused);
    EXPECT_GT(withRooms.holeCount, withoutRooms.holeCount);
    for (std::size_t k = 0; k < design_.pads.size(); ++k) {
        const scoliosis::BracePad& pad = design_.pads[k];
        if (pad.kind == PadKind::Expansion)
            EXPECT_GT(holesIn(withRooms, pad, padZ[k]), 0) << pad.name;
        else
            EXPECT_EQ(holesIn(withRooms, pad, padZ[k]), 0) << pad.name;
        EXPECT_EQ(holesIn(withoutRooms, pad, padZ[k]), 0) << pad.name;
    }

    // Emboss enabled with an empty text keeps no area free.
    BraceDesign blank = allowed;
    blank.emboss.enabled = true;
    blank.emboss.text.clear();
    EXPECT_EQ(plan(blank).holeCount, withRooms.holeCount);
}

TEST_F(PlanLayoutTest, MissingInputGivesTheEmptyLayout)
{
    const BraceDesign d = hexagons(6.0, 12.0);
    scoliosis::RectifiedTorso noProfile;
    noProfile.trimHeights = rectified_.trimHeights;
    // plan() passes the shared torso every time, so these three go to planLayout directly. The
    // design does ask for holes, so an empty layout comes from the missing input and not from the
    // pattern.
    for (const BraceFeatureLayout& l : {BraceFeatureCutter::planLayout(nullptr, rectified_, curves_, d),
             BraceFeatureCutter::planLayout(vtkSmartPointer<vtkPolyData>::New(), rectified_, curves_, d),
             BraceFeatureCutter::planLayout(rectified_.torso, noProfile, curves_, d)}) {
        EXPECT_TRUE(l.features.empty());
        EXPECT_EQ(l.holeCount, 0);
        EXPECT_EQ(l.strapSlotCount, 0);
        EXPECT_EQ(l.openAreaMm2, 0.0);
    }
    BraceDesign none = d;
    none.perforation.pattern = PerforationPattern::None;
    // Only the holes are checked, as a layout without a pattern can still have strap slots.
    EXPECT_EQ(plan(none).holeCount, 0);
}

} // namespace brace_feature_cutter_test
