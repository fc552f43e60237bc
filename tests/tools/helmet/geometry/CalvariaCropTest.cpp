/*
 * Crops an ellipsoid head of known size and compares the kept dome with heights worked out by
 * hand. Ear and front landmarks give a lower bound that varies with the azimuth; implausible ears
 * make the crop fall back to a flat plane and leave a warning. The options go into the crop
 * together with the head mesh, and the lower edge of the result is read back by direction.
 * Refusals are reported through the result's ok flag and its warnings, whose texts are compared
 * literally.
 */
#include "tools/helmet/geometry/CalvariaCrop.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

vtkSmartPointer<vtkPolyData> head()
{
    // Heights are later read from vertices, so the triangle count has to be high enough for the
    // lowest vertex to lie near the real cut line.
    return MeshFactory::ellipsoidHead({.targetTriangles = 40000});
}

// Fixes the front landmark on +y, azimuth 0, so a test varies the ears alone. The other options
// keep their defaults.
CalvariaCropOptions withEars(std::array<double, 3> left, std::array<double, 3> right)
{
    CalvariaCropOptions o;
    o.landmarks.hasEars = true;
    o.landmarks.leftEar = left;
    o.landmarks.rightEar = right;
    o.landmarks.hasFront = true;
    o.landmarks.front = {0.0, 90.0, 0.0};
    return o;
}

/// Lowest kept z among points of the result within `degrees` of the given azimuth (0 front, 90 right).
double lowestAround(vtkPolyData* mesh, double azimuth, double degrees)
{
    // Returned unchanged when no point lies in the window, which then fails the height comparisons
    // clearly.
    double lowest = 1e30;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        // x comes first on purpose: azimuth 0 is then +y and 90 is +x, with results from −180 to
        // 180.
        const double a = std::atan2(p[0], p[1]) * 180.0 / M_PI;
        double d = std::abs(a - azimuth);
        // Takes the short way round. For azimuth 180 and a point at −179 the plain difference is
        // 359, which becomes 1.
        d = std::min(d, 360.0 - d);
        if (d <= degrees)
            lowest = std::min(lowest, p[2]);
    }
    return lowest;
}

TEST(CalvariaCropTest, LandmarkLineRisesOverFrontBackAndEars)
{
    auto h = head();
    // Ears 150 mm apart at ear level 0, front landmark straight ahead.
    const CalvariaCropResult r = cropCalvaria(h, withEars({-75, 0, 0}, {75, 0, 0}));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.landmarkBoundUsed);
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_GT(r.excludedVertexCount, 0);
    // Flat pocket tops 72.67° … 107.33° at +32, front plateau 320° … 40° at +20, back at +10.
    EXPECT_NEAR(lowestAround(r.calvaria, 90.0, 15.0), 32.0, 2.5);
    // The window 75° … 105° on either side stays inside the flat pocket top, so its slopes do not
    // lower the minimum.
    EXPECT_NEAR(lowestAround(r.calvaria, -90.0, 15.0), 32.0, 2.5);
    // ±35° keeps 5° clear of the plateau's ends at ±40°.
    EXPECT_NEAR(lowestAround(r.calvaria, 0.0, 35.0), 20.0, 2.5);
    EXPECT_NEAR(lowestAround(r.calvaria, 180.0, 2.0), 10.0, 2.5);
}

TEST(CalvariaCropTest, ImplausibleLandmarksFallBackToThePlane)
{
    auto h = head();
    // Turning both ears about the centre puts the right one at about (48, 57) and the left one
    // opposite. They remain 150 mm apart, so the azimuth is what makes the frame implausible.
    const double t = 40.0 * M_PI / 180.0; // right ear found at azimuth 40°
    const CalvariaCropResult turned
        = cropCalvaria(h, withEars({-75 * std::sin(t), -75 * std::cos(t), 0}, {75 * std::sin(t), 75 * std::cos(t), 0}));
    EXPECT_FALSE(turned.landmarkBoundUsed);
    ASSERT_FALSE(turned.warnings.empty());
    EXPECT_EQ(turned.warnings[0],
        "Landmark cercevesi supheli (kulak azimutlari anatomik degil) — duzlem kirpmasina donuldu.");
    // Falling back is not a failure: the crop succeeds and the warning tells that the landmarks
    // were not used.
    EXPECT_TRUE(turned.ok);

    // Coinciding ears leave an ear line of length 0 and thus no sideways direction, a different
    // warning from the turned pair.
    const CalvariaCropResult same = cropCalvaria(h, withEars({10, 0, 0}, {10, 0, 0}));
    EXPECT_FALSE(same.landmarkBoundUsed);
    ASSERT_FALSE(same.warnings.empty());
    EXPECT_EQ(same.warnings[0], "Landmark cercevesi dejenere (kulaklar cakisik?) — duzlem kirpmasina donuldu.");
    // The plane crop keeps nothing below the cut height.
    double b[6];
    same.calvaria->GetBounds(b);
    EXPECT_GE(b[4], same.cutHeightZ - 1e-6);
}

TEST(CalvariaCropTest, CutHeightAndRefusals)
{
    auto h = head();
    // Widest section at the equator (z 0): 32 mm below it, but not below 35 % of the 140 mm height.
    EXPECT_NEAR(autoCutHeight(h), -70.0 + 0.35 * 140.0, 1e-6);
    // Only 8 mm high, from −4 to 4. Neither 32 mm below the equator nor 35 % of the height (−1.2)
    // is used: the cut lands on the lower bound.
    auto low = MeshFactory::ellipsoidHead({.radiusX = 50, .radiusY = 50, .radiusZ = 4, .targetTriangles = 2000});
    double b[6];
    low->GetBounds(b);
    EXPECT_EQ(autoCutHeight(low), b[4]);
    EXPECT_EQ(autoCutHeight(nullptr), 0.0);

    CalvariaCropOptions fixed;
    fixed.autoHeight = false;
    fixed.planeZ = 40.0;
    const CalvariaCropResult top = cropCalvaria(h, fixed);
    EXPECT_EQ(top.cutHeightZ, 40.0);
    // The head's top is at 70, so a plane at 40 leaves 30 mm.
    EXPECT_NEAR(top.domeHeightMm, 30.0, 1e-6);

    // A manual plane above or below the head is refused, not replaced by the automatic height.
    for (const double z : {120.0, -90.0}) {
        CalvariaCropOptions outside = fixed;
        outside.planeZ = z;
        const CalvariaCropResult missed = cropCalvaria(h, outside);
        EXPECT_FALSE(missed.ok) << z;
        // A plane that misses the head yields no mesh, unlike the dome with too few points further
        // down, which is returned although ok is false.
        EXPECT_EQ(missed.calvaria, nullptr);
        ASSERT_EQ(missed.warnings.size(), 1u);
        EXPECT_NE(missed.warnings[0].find("kesim yapılmadı"), std::string::npos);
    }

    const CalvariaCropResult refused = cropCalvaria(nullptr, {});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.warnings, (std::vector<std::string> {"Gecersiz veya yetersiz nokta sayisina sahip mesh."}));

    fixed.minPoints = static_cast<int>(h->GetNumberOfPoints()); // the input just passes, the dome cannot
    const CalvariaCropResult cap = cropCalvaria(h, fixed);
    EXPECT_FALSE(cap.ok);
    ASSERT_TRUE(cap.calvaria);
    EXPECT_EQ(cap.resultPointCount, static_cast<int>(cap.calvaria->GetNumberOfPoints()));
    // Read from the back because other warnings may come before it.
    EXPECT_EQ(cap.warnings.back(), "Calvaria kesimi sonrasi yetersiz kubbe vertex sayisi.");
}

TEST(CalvariaCropTest, RadialCapPullsOutliersIn)
{
    std::vector<Point2> ring;
    // Thirty points at radius 10. The single outlier must not raise its own limit: a mean radius
    // would be 12.9 and give 32.4 instead of 28.5.
    for (int k = 0; k < 30; ++k)
        ring.push_back({10.0 * std::cos(k * 0.2), 10.0 * std::sin(k * 0.2)});
    ring.push_back({100.0, 0.0}); // beyond 1.35 × 10 + 15 = 28.5
    const auto capped = radialCapPoints(ring, {0.0, 0.0}, 120.0);
    // The outlier is moved inwards along its ray and keeps its place in the list; points within
    // the limit come back unchanged.
    EXPECT_NEAR(capped.back()[0], 28.5, 1e-9);
    EXPECT_EQ(capped[3], ring[3]);
    // The last argument is an absolute ceiling: 20 is below 28.5, so it decides here, while 120
    // above had no effect.
    EXPECT_NEAR(radialCapPoints(ring, {0.0, 0.0}, 20.0).back()[0], 20.0, 1e-9);
    EXPECT_TRUE(radialCapPoints({}, {0.0, 0.0}, 120.0).empty());
}

} // namespace
