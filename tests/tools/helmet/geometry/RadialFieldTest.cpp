/*
 * Tests how a radial field is built from slice outlines or a mesh and then queried by angle and
 * height. The lower-level tests feed hand-made outlines with known radii through the steps:
 * spacing heights, casting rays, fitting centres along z, and joining it all in
 * finishFromOutlines. The last group runs buildRadialField on whole meshes. Angle 0 points along
 * +y and grows towards +x, and the expected values rely on that convention.
 */
#include "tools/helmet/geometry/RadialField.h"
#include "tools/helmet/geometry/RadialFieldDetail.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace {

using radialfield::Outline;

Outline circle(double r, int points, double cx = 0.0, double cy = 0.0)
{
    Outline out;
    for (int k = 0; k < points; ++k) {
        const double t = 2.0 * M_PI * k / points;
        out.emplace_back(cx + r * std::sin(t), cy + r * std::cos(t));
    }
    return out;
}

bool hasWarningStartingWith(const RadialField& f, const std::string& head)
{
    return std::any_of(f.warnings.begin(), f.warnings.end(),
        [&](const std::string& w) { return w.rfind(head, 0) == 0; });
}

TEST(RadialFieldTest, SliceHeightsAreCappedAtTwentyEight)
{
    bool capped = false;
    // A spacing of 2 over 60 would take 31 heights; the cap leaves 28, so the 27 equal gaps widen
    // to about 2.22 and the last height still lands on the upper end.
    const auto sixty = radialfield::sliceHeights(0.0, 60.0, 2.0, capped);
    EXPECT_TRUE(capped);
    ASSERT_EQ(sixty.size(), 28u);
    EXPECT_NEAR(sixty[1] - sixty[0], 60.0 / 27.0, 1e-12);
    EXPECT_DOUBLE_EQ(sixty.back(), 60.0);

    // 54 / 2 = 27 gaps gives exactly 28 heights, which still counts as uncapped. The flag is true
    // from the call before, so this also shows that it is reset.
    const auto fiftyFour = radialfield::sliceHeights(0.0, 54.0, 2.0, capped);
    EXPECT_FALSE(capped);
    ASSERT_EQ(fiftyFour.size(), 28u);
    EXPECT_DOUBLE_EQ(fiftyFour[1] - fiftyFour[0], 2.0);

    const auto inverted = radialfield::sliceHeights(10.0, 5.0, 2.0, capped);
    ASSERT_EQ(inverted.size(), 1u);
    EXPECT_EQ(inverted[0], 10.0);
    EXPECT_EQ(radialfield::sliceHeights(0.0, 1.0, 0.01, capped).size(), 5u); // spacing raised to 0.25
}

TEST(RadialFieldTest, RaysOfCircleAndClockwiseOutlineAgree)
{
    // 401 outline points: no ray but the first passes exactly through a vertex.
    RadialFieldOptions options;
    options.minValidSlices = 1;
    options.spineDegree = 0;
    RadialField ccw, cw;
    ccw.angularSamples = cw.angularSamples = 64;
    Outline outline = circle(50.0, 401);
    radialfield::finishFromOutlines(ccw, 1, {0.0}, {outline}, options);
    std::reverse(outline.begin(), outline.end());
    radialfield::finishFromOutlines(cw, 1, {0.0}, {outline}, options);
    ASSERT_TRUE(ccw.valid && cw.valid);
    EXPECT_EQ(ccw.invalidRayCounts[0], 0);
    EXPECT_EQ(ccw.radii, cw.radii);
    // The chords of a 401-sided polygon dip at most 50 · (1 − cos(π/401)) ≈ 0.0015 inside the
    // circle, well within the tolerance.
    for (double r : ccw.radii)
        EXPECT_NEAR(r, 50.0, 0.01);

    std::vector<double> none(64, 7.0);
    // Two points enclose nothing: all 64 rays count as invalid, and the buffer prefilled with 7
    // must be overwritten with zeros.
    EXPECT_EQ(radialfield::castSliceRays({{0, 0}, {1, 1}}, {0, 0}, 64, true, 2, none.data()), 64);
    EXPECT_EQ(none[5], 0.0);
}

TEST(RadialFieldTest, NotchRayIsMaskedWithNeighboursAndRepaired)
{
    // A circle of radius 50 with a thin notch along +x (θ = π/2, ray 16 of 64)
    // that folds back on itself, so that ray crosses the outline three times.
    const int n = 64;
    Outline outline;
    for (int k = 0; k < 401; ++k) {
        const double t = 2.0 * M_PI * k / 401;
        // Vertex 100 sits at about 89.8°, next to +x, and gives way to the notch. Along y = 0 the
        // ray then meets edges at x = 30, 40 and 45.
        if (k == 100) {
            outline.emplace_back(50.0, 0.6);  // into the notch
            outline.emplace_back(30.0, 0.6);
            outline.emplace_back(30.0, -0.3);
            outline.emplace_back(40.0, -0.3);
            outline.emplace_back(40.0, 0.3);
            outline.emplace_back(45.0, 0.3);
            outline.emplace_back(45.0, -0.6);
            outline.emplace_back(50.0, -0.6);
            continue;
        }
        outline.emplace_back(50.0 * std::sin(t), 50.0 * std::cos(t));
    }
    std::vector<double> radii(n);
    // Only the ray that hits the notch is counted, although masking also replaces two rays on
    // either side of it, 14 to 18 in all.
    EXPECT_EQ(radialfield::castSliceRays(outline, {0.0, 0.0}, n, true, 2, radii.data()), 1);
    for (int j = 14; j <= 18; ++j)
        EXPECT_NEAR(radii[j], 50.0, 0.1) << j; // blends of rays 13 and 19
    std::vector<double> unmasked(n);
    radialfield::castSliceRays(outline, {0.0, 0.0}, n, false, 2, unmasked.data());
    // Ray 15 is two steps after ray 13 and four before ray 19, the nearest valid rays.
    EXPECT_NEAR(radii[15], (4.0 / 6.0) * unmasked[13] + (2.0 / 6.0) * unmasked[19], 1e-12);
    EXPECT_NE(unmasked[15], radii[15]); // without masking it keeps its own radius
}

TEST(RadialFieldTest, SpineFitNeedsMoreSlicesThanCoefficients)
{
    // A cubic has four coefficients, so four slices are refused and a fifth is needed. The centres
    // follow x = (z / 10)² and y = 2x.
    std::vector<double> z {0, 10, 20, 30};
    std::vector<std::pair<double, double>> c {{0, 0}, {1, 2}, {4, 8}, {9, 18}};
    std::vector<std::pair<double, double>> centres;
    EXPECT_FALSE(radialfield::fitSpinePolynomial(z, c, 3, centres));
    z.push_back(40);
    c.emplace_back(16, 32);
    ASSERT_TRUE(radialfield::fitSpinePolynomial(z, c, 3, centres));
    for (std::size_t i = 0; i < z.size(); ++i) // a quadratic is reproduced
        EXPECT_NEAR(centres[i].first, c[i].first, 1e-9);
    EXPECT_FALSE(radialfield::fitSpinePolynomial({}, {}, 2, centres));
    // The y values average (0 + 2 + 8 + 18 + 32) / 5 = 12.
    ASSERT_TRUE(radialfield::fitSpinePolynomial(z, c, -1, centres)); // degree 0: the mean
    EXPECT_NEAR(centres[0].second, 12.0, 1e-9);
}

// Builds a field from stacked circles around (1, 2) with radius 40 + z / 10. Only the usable
// outlines are handed over; requested is the count that qSec is measured against, so 7 of 10 gives
// 0.7.
RadialField fieldOf(int usable, std::size_t requested, int minValid = 4, int degree = 2)
{
    RadialField field;
    field.angularSamples = 32;
    RadialFieldOptions options;
    options.minValidSlices = minValid;
    options.spineDegree = degree;
    std::vector<double> z;
    std::vector<Outline> outlines;
    for (int s = 0; s < usable; ++s) {
        z.push_back(10.0 * s);
        outlines.push_back(circle(40.0 + s, 120, 1.0, 2.0));
    }
    radialfield::finishFromOutlines(field, requested, z, outlines, options);
    return field;
}

TEST(RadialFieldTest, SectionQualityWarnsStrictlyBelowSevenTenths)
{
    const RadialField exact = fieldOf(7, 10);
    ASSERT_TRUE(exact.valid);
    EXPECT_DOUBLE_EQ(exact.qSec, 0.7);
    EXPECT_FALSE(hasWarningStartingWith(exact, "Q_sec"));
    const RadialField low = fieldOf(69, 100);
    ASSERT_TRUE(low.valid);
    EXPECT_TRUE(hasWarningStartingWith(low, "Q_sec < 0.7"));

    // Three slices miss the minimum of four. Their heights are kept, no radii are stored, and the
    // low ratio of 0.3 adds no second warning.
    const RadialField few = fieldOf(3, 10);
    EXPECT_FALSE(few.valid);
    EXPECT_EQ(few.sliceZ.size(), 3u);
    EXPECT_TRUE(few.radii.empty());
    ASSERT_EQ(few.warnings.size(), 1u);
    EXPECT_EQ(few.warnings[0], "Yeterli gecerli eksenel kesit yok (J=3).");

    // Four slices cannot support a cubic, but a failed spine fit is not fatal: the field stays
    // valid, carries a warning and keeps its centres at those of the outlines.
    const RadialField rawSpine = fieldOf(4, 4, 4, 3);
    ASSERT_TRUE(rawSpine.valid);
    EXPECT_TRUE(hasWarningStartingWith(rawSpine, "Spine polinom fit basarisiz"));
    EXPECT_NEAR(rawSpine.spineCenters[0].first, 1.0, 1e-6);
}

TEST(RadialFieldTest, QueriesInterpolateAndWrap)
{
    const RadialField field = fieldOf(5, 5);
    ASSERT_TRUE(field.valid);
    EXPECT_NEAR(field.radiusAt(0.0, 0.0), 40.0, 0.1);
    EXPECT_NEAR(field.radiusAt(0.0, 15.0), 41.5, 0.1);
    // A height past the last slice, z = 40, takes that slice's radius of 44 instead of
    // extrapolating.
    EXPECT_NEAR(field.radiusAt(1.0, 1000.0), 44.0, 0.1);
    EXPECT_DOUBLE_EQ(field.radiusAt(-M_PI / 2, 12.0), field.radiusAt(3 * M_PI / 2, 12.0));
    EXPECT_NEAR(field.radiusAt(2 * M_PI, 12.0), field.radiusAt(0.0, 12.0), 1e-9);
    const auto centre = field.spineCenterAt(-50.0);
    EXPECT_NEAR(centre.first, 1.0, 1e-6);
    EXPECT_NEAR(centre.second, 2.0, 1e-6);

    // An angle that is not a number gives 0, the same value an empty field returns, so 0 stands
    // for no radius.
    EXPECT_EQ(field.radiusAt(std::nan(""), 12.0), 0.0);

    const RadialField empty;
    EXPECT_EQ(empty.radiusAt(0.3, 1.0), 0.0);
    EXPECT_EQ(empty.spineCenterAt(1.0), (std::pair<double, double> {0.0, 0.0}));
}

} // namespace

namespace {

TEST(RadialFieldBuildTest, HeadBecomesSlicesOfEllipses)
{
    auto head = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 20000});
    RadialFieldOptions options;
    options.angularSamples = 64;
    const RadialField field = buildRadialField(head, options);
    ASSERT_TRUE(field.valid) << (field.warnings.empty() ? "" : field.warnings.front());
    EXPECT_EQ(field.qSec, 1.0);
    EXPECT_EQ(field.radii.size(), field.sliceZ.size() * 64);
    // At the equator the section is the 75 × 90 ellipse about the axis.
    EXPECT_NEAR(field.radiusAt(0.0, 0.0), 90.0, 1.0);
    EXPECT_NEAR(field.radiusAt(M_PI / 2, 0.0), 75.0, 1.0);
    EXPECT_NEAR(field.spineCenterAt(0.0).first, 0.0, 0.2);
}

TEST(RadialFieldBuildTest, DegenerateMeshesStopEarly)
{
    auto twoPoints = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    twoPoints->SetPoints(points);
    RadialFieldOptions options;
    // Five is too few angular samples and comes back as 8, even though the build fails on this
    // mesh.
    options.angularSamples = 5;
    const RadialField tiny = buildRadialField(twoPoints, options);
    EXPECT_FALSE(tiny.valid);
    EXPECT_EQ(tiny.angularSamples, 8);
    EXPECT_EQ(tiny.warnings, (std::vector<std::string> {"Bos veya gecersiz mesh — radyal alan kurulamadi."}));

    // The grid gets past the first check that stopped the two points, and fails at the next one
    // because it has no height to slice.
    const RadialField flat = buildRadialField(testsupport::MeshFactory::flatGrid(10, 10, 1.0), options);
    EXPECT_FALSE(flat.valid);
    EXPECT_EQ(flat.warnings, (std::vector<std::string> {"Robust Z araligi cikarilamadi (dejenere mesh)."}));
}

} // namespace
