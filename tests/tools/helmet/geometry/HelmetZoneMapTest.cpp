/*
 * Checks how head mesh points are sorted into helmet zones and given a clearance from the planned
 * growth. The stages share no return object: results travel as named point data arrays on the
 * mesh, one value per point. Classification writes the zone ids, the growth field adds distances,
 * the clearance writer needs both of those arrays, and smoothing works on the clearance array, so
 * the calls must run in that order. Small hand-built point clouds pin the boundary values, and a
 * final test runs the whole chain on two ellipsoid heads.
 */
#include "tools/helmet/geometry/HelmetZoneMap.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <limits>

namespace {

using testsupport::MeshFactory;

// The mesh gets points but no cells, so it suits stages that work per point and need no surface.
vtkSmartPointer<vtkPolyData> pointCloud(const std::vector<std::array<double, 3>>& pts)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : pts)
        points->InsertNextPoint(p.data());
    mesh->SetPoints(points);
    return mesh;
}

/// Point at height h and azimuth a (degrees, 0 forward = +y, positive toward +x), 50 mm from the axis.
std::array<double, 3> at(double h, double a)
{
    // Sine goes to x and cosine to y, so azimuth 90 gives (50, 0, h) and atan2(x, y) recovers the
    // angle.
    const double r = 50.0, t = a * M_PI / 180.0;
    return {r * std::sin(t), r * std::cos(t), h};
}

// Call this after a successful classification: SafeDownCast yields null for a missing array or
// another type, and the result is dereferenced unchecked.
unsigned char zoneOf(vtkPolyData* mesh, vtkIdType i)
{
    return vtkUnsignedCharArray::SafeDownCast(mesh->GetPointData()->GetArray("helmetZoneId"))->GetValue(i);
}

// Limits apply from the smallest band upward, and an earlier result becomes the floor of the next
// field. In the second case an activeMax of 1.0 is lifted to the activeMin of 1.5. In the seventh,
// passiveMin 30 drops to 15, and passiveMax 1 then rises to that 15. NaN falls back to the lower
// limit, 0.5, and counts as out of limits.
TEST(HelmetZoneMapTest, ClampsEachBandAgainstThePreviousOne)
{
    struct Case {
        HelmetZoneParams in;
        HelmetZoneParams expected;
        bool within;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{1.5, 2.5, 6.0, 8.0, 8.0}, {1.5, 2.5, 6.0, 8.0, 8.0}, true},
        {{0.3, 2.5, 6.0, 8.0, 8.0}, {0.5, 2.5, 6.0, 8.0, 8.0}, false},
        {{1.5, 1.0, 6.0, 8.0, 8.0}, {1.5, 1.5, 6.0, 8.0, 8.0}, false},
        {{1.5, 2.5, 2.0, 8.0, 8.0}, {1.5, 2.5, 2.5, 8.0, 8.0}, false},
        {{1.5, 2.5, 6.0, 8.0, 25.0}, {1.5, 2.5, 6.0, 8.0, 20.0}, false},
        {{1.5, 2.5, 6.0, 30.0, 8.0}, {1.5, 2.5, 6.0, 20.0, 8.0}, false},
        // A minimum above its maximum bound is pulled down, the chain stays ordered.
        {{9.0, 9.0, 30.0, 1.0, 1.0}, {5.0, 6.0, 15.0, 15.0, 2.0}, false},
        {{nan, 2.5, 6.0, 8.0, 8.0}, {0.5, 2.5, 6.0, 8.0, 8.0}, false},
    };
    for (const Case& c : cases) {
        const HelmetZoneParams out = clampHelmetZoneParams(c.in);
        EXPECT_EQ(out.withinLimits, c.within) << c.in.activeMinMm;
        EXPECT_DOUBLE_EQ(out.activeMinMm, c.expected.activeMinMm);
        EXPECT_DOUBLE_EQ(out.activeMaxMm, c.expected.activeMaxMm);
        EXPECT_DOUBLE_EQ(out.passiveMinMm, c.expected.passiveMinMm);
        EXPECT_DOUBLE_EQ(out.passiveMaxMm, c.expected.passiveMaxMm);
        EXPECT_DOUBLE_EQ(out.smoothSigmaMm, c.expected.smoothSigmaMm);
        // Growth thresholds are not part of the clamping chain and must come through unchanged.
        EXPECT_DOUBLE_EQ(out.growthLowMm, c.in.growthLowMm);
    }
}

TEST(HelmetZoneMapTest, ZonesFollowHeightAndAzimuthBoundaries)
{
    // 100 points on a top ring at h = 100 make the 99 % height t = 100.
    std::vector<std::array<double, 3>> pts {
        at(0.0, 0.0),     // 0: on the horizontal plane -> outside
        at(80.0, 60.0),   // 1: front edge, inclusive
        at(80.0, -130.0), // 2: back edge, inclusive
        at(35.0, 90.0),   // 3: exactly 0.35 t -> upper side, lateral > 0
        at(34.0, 90.0),   // 4: lower side, lateral > 0
        at(34.0, -90.0),  // 5: lower side, lateral <= 0
        at(80.0, -61.0),  // 6: upper side, lateral <= 0
        at(-5.0, 0.0),    // 7: below the plane
    };
    // These 100 points outnumber the 8 probes, so the 99 % rank falls among them and the
    // upper/lower split sits at 0.35 * 100 = 35.
    for (int k = 0; k < 100; ++k)
        pts.push_back(at(100.0, 180.0));
    auto mesh = pointCloud(pts);
    // Sector edges set to the exact azimuths of points 1 and 2 (as the frame computes them).
    auto azimuth = [](const std::array<double, 3>& p) { return std::atan2(p[0], p[1]) * 180.0 / M_PI; };
    ZoneSectorParams sectors;
    sectors.frontHalfAngleDeg = azimuth(pts[1]);
    // The back half angle is measured from straight behind, so azimuth -130 becomes 180 - 130 =
    // 50.
    sectors.backHalfAngleDeg = 180.0 - std::abs(azimuth(pts[2]));
    EXPECT_NEAR(sectors.frontHalfAngleDeg, 60.0, 1e-9);
    EXPECT_NEAR(sectors.backHalfAngleDeg, 50.0, 1e-9);
    // The default frame has to read height as z and azimuth from +y around the z axis, because the
    // probe points are built that way.
    ASSERT_TRUE(classifyHelmetZones(mesh, {}, sectors, {}));
    // Front is 0 and back is 3; on the sides the upper pair is 1 and 2 and the lower pair 4 and 5,
    // with the higher id for lateral > 0 in the upper pair and likewise in the lower one. 255
    // marks points outside the zones.
    const unsigned char expected[] = {255, 0, 3, 2, 5, 4, 1, 255};
    for (vtkIdType i = 0; i < 8; ++i)
        EXPECT_EQ(zoneOf(mesh, i), expected[i]) << i;

    EXPECT_FALSE(classifyHelmetZones(nullptr, {}, {}, {}));
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_FALSE(classifyHelmetZones(empty, {}, {}, {}));
}

TEST(HelmetZoneMapTest, ClearanceAndTypeFollowPlannedGrowth)
{
    struct Case {
        double growth;
        unsigned char zone;
        double clearance;
        unsigned char type;
    };
    const Case cases[] = {
        {0.5, 0, 2.0, 0},   // at or below growthLow: mid holding band
        {1.0, 1, 2.0, 0},
        {-3.0, 2, 2.0, 0},  // target inside the scan counts as no growth
        {4.0, 3, 2.0, 1},   // at growthHigh: passiveMin − g, raised to activeMin
        {5.0, 4, 1.5, 1},
        {2.5, 5, 0.5 * 2.0 + 0.5 * 3.5, 2}, // halfway: w = 0.5
        {3.0, 255, 8.0, 255},
    };
    // All points may sit at the origin, since the result depends on the arrays and not on
    // position. Index i ties a point to its case.
    std::vector<std::array<double, 3>> pts(std::size(cases), {0.0, 0.0, 0.0});
    auto mesh = pointCloud(pts);
    auto zones = vtkSmartPointer<vtkUnsignedCharArray>::New();
    zones->SetName("helmetZoneId");
    auto growth = vtkSmartPointer<vtkFloatArray>::New();
    growth->SetName("helmetGrowthMm");
    for (const Case& c : cases) {
        zones->InsertNextValue(c.zone);
        growth->InsertNextValue(static_cast<float>(c.growth));
    }
    // This has to run before the arrays are attached, or the failure path would not be reached.
    EXPECT_FALSE(writeHelmetZoneArrays(mesh, {})); // arrays missing
    mesh->GetPointData()->AddArray(zones);
    mesh->GetPointData()->AddArray(growth);
    ASSERT_TRUE(writeHelmetZoneArrays(mesh, {}));
    auto* clearance = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray("helmetClearanceMm"));
    auto* types = vtkUnsignedCharArray::SafeDownCast(mesh->GetPointData()->GetArray("helmetZoneType"));
    ASSERT_TRUE(clearance && types);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NEAR(clearance->GetValue(static_cast<vtkIdType>(i)), cases[i].clearance, 1e-5) << i;
        EXPECT_EQ(types->GetValue(static_cast<vtkIdType>(i)), cases[i].type) << i;
    }
}

TEST(HelmetZoneMapTest, FullPipelineOnHeadKeepsClearanceInBand)
{
    auto scan = MeshFactory::ellipsoidHead({.targetTriangles = 6000});
    auto target = MeshFactory::ellipsoidHead({.radiusX = 78.0, .radiusY = 90.0, .radiusZ = 70.0, .targetTriangles = 6000});
    HelmetHeadFrame frame;
    frame.headMesh = scan;
    // Clamping the defaults gives the same limits to classification, writing, smoothing and the
    // final band check.
    const HelmetZoneParams params = clampHelmetZoneParams({});
    ASSERT_TRUE(classifyHelmetZones(target, frame, {}, params));
    ASSERT_TRUE(computeHelmetGrowthField(target, scan));
    auto* growth = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("helmetGrowthMm"));
    // On the lateral extreme the target lies 3 mm outside the scan.
    double p[3];
    vtkIdType lateral = 0;
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        target->GetPoint(i, p);
        // The current point is copied into p because the one-argument GetPoint returns a pointer
        // to an internal buffer that a later call may overwrite.
        if (p[0] > target->GetPoint(lateral)[0])
            lateral = i;
    }
    EXPECT_NEAR(growth->GetValue(lateral), 3.0, 0.3);
    ASSERT_TRUE(writeHelmetZoneArrays(target, params));
    smoothHelmetClearanceField(target, params);
    auto* clearance = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("helmetClearanceMm"));
    // Smoothing mixes neighbouring values, so the band is checked afterwards: no point may leave
    // the range from activeMin to passiveMax.
    for (vtkIdType i = 0; i < clearance->GetNumberOfTuples(); ++i) {
        EXPECT_GE(clearance->GetValue(i), params.activeMinMm);
        EXPECT_LE(clearance->GetValue(i), params.passiveMaxMm);
    }
    EXPECT_FALSE(computeHelmetGrowthField(target, nullptr));
    smoothHelmetClearanceField(scan, params); // no clearance array: nothing happens
    EXPECT_EQ(scan->GetPointData()->GetArray("helmetClearanceMm"), nullptr);
}

} // namespace
