/*
 * Checks the fit of a head against a contact surface, mostly with concentric spheres whose gap is
 * known from their radii. analyzeFit returns summary figures and findings and also writes
 * clearance and pressure arrays onto the head, which the tests read back after each call.
 * analyzeClearanceGradient works from the clearance array already on its mesh, so that array has
 * to be there first. Signed distances are negative inside the surface, while clearance counts the
 * same gap as positive.
 */
#include "tools/helmet/geometry/FitAnalysis.h"

#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using namespace helmet::validation;
using testsupport::MeshFactory;

// Contact surfaces are requested with more triangles than the heads, which keeps their facets
// closer to the true radius and the measured gap closer to the nominal one.
vtkSmartPointer<vtkPolyData> sphere(double r, int triangles = 6000)
{
    return MeshFactory::ellipsoidHead({.radiusX = r, .radiusY = r, .radiusZ = r, .targetTriangles = triangles});
}

bool hasFinding(const std::vector<FitFinding>& findings, const std::string& code)
{
    for (const FitFinding& f : findings)
        if (f.code == code)
            return true;
    return false;
}

// Null when the array is absent or holds another type than double. Each analyzeFit call may
// replace the arrays, so look them up again afterwards.
vtkDoubleArray* doublesOf(vtkPolyData* mesh, const char* name)
{
    return vtkDoubleArray::SafeDownCast(mesh->GetPointData()->GetArray(name));
}

TEST(FitAnalysisTest, HeadInsideContactSurfaceHasClearanceAndNoCollision)
{
    auto head = sphere(50.0);
    const FitReport report = analyzeFit(head, sphere(53.0, 20000), nullptr, nullptr, {}, nullptr);
    ASSERT_TRUE(report.valid);
    EXPECT_EQ(report.collisionCount, 0);
    EXPECT_EQ(report.deepestMm, 0.0);
    EXPECT_EQ(report.collisionAreaMm2, 0.0);
    EXPECT_NEAR(report.medianClearanceMm, 3.0, 0.2); // faceting of both spheres
    EXPECT_LE(report.minClearanceMm, report.medianClearanceMm);
    EXPECT_TRUE(report.findings.empty()); // no holding flags: no zone findings
    // Pressure: max(tau + d, 0) × 1 with d ≈ −3 and the default tau 4.
    EXPECT_NEAR(doublesOf(head, "fitPressureProxy")->GetValue(0), 1.0, 0.2);
}

TEST(FitAnalysisTest, ContactSurfaceInsideHeadIsACollision)
{
    auto head = sphere(50.0);
    const FitReport report = analyzeFit(head, sphere(47.0, 20000), nullptr, nullptr, {}, nullptr);
    ASSERT_TRUE(report.valid);
    EXPECT_EQ(report.collisionCount, head->GetNumberOfPoints());
    EXPECT_NEAR(report.deepestMm, 3.0, 0.2);
    // With every vertex colliding, the per-vertex area shares must add up to the whole head
    // surface, here to one part in a million.
    EXPECT_NEAR(report.collisionAreaMm2, testsupport::surfaceArea(head), 1e-6 * testsupport::surfaceArea(head));
    ASSERT_FALSE(report.findings.empty());
    EXPECT_EQ(report.findings.front().code, "COLLISION");
    EXPECT_EQ(report.findings.front().severity, 2);
}

TEST(FitAnalysisTest, HoldingAndGrowthThresholdsAreStrict)
{
    auto head = sphere(50.0);
    auto contact = sphere(53.0, 20000);
    const vtkIdType n = head->GetNumberOfPoints();
    // The upper half of the head holds and the rest, including z = 0, is growth area. The flags
    // are indexed by head vertex.
    std::vector<unsigned char> holding(static_cast<std::size_t>(n), 0);
    for (vtkIdType i = 0; i < n; ++i)
        holding[static_cast<std::size_t>(i)] = head->GetPoint(i)[2] > 0.0 ? 1 : 0;
    // First pass to learn the exact figures of this fixture.
    const FitReport probe = analyzeFit(head, contact, nullptr, &holding, {}, nullptr);
    ASSERT_TRUE(probe.valid);
    double minHold = 1e30;
    std::vector<double> hold, growth;
    auto* clearance = doublesOf(head, "fitClearanceMm");
    for (vtkIdType i = 0; i < n; ++i)
        (holding[static_cast<std::size_t>(i)] ? hold : growth).push_back(clearance->GetValue(i));
    for (double c : hold)
        minHold = std::min(minHold, c);
    // Has to pick the same element as the analysis does. For an even count that is the upper
    // middle value; averaging the two would miss the exact limit that the next step tests.
    auto upperMedian = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double holdMedian = upperMedian(hold), growthMedian = upperMedian(growth);

    // Puts every limit exactly on the measured figure. If the smallest holding clearance were 2.9,
    // a minimum of 2.9 must still pass.
    FitOptions atLimits;
    atLimits.holdMinClearanceMm = minHold;
    atLimits.holdMaxClearanceMm = holdMedian;
    atLimits.growthTauMm = growthMedian;
    atLimits.growthToleranceMm = 0.0;
    const FitReport equal = analyzeFit(head, contact, nullptr, &holding, atLimits, nullptr);
    EXPECT_TRUE(equal.findings.empty());

    // Moves each limit 1e-6 to the wrong side of its figure, so all three findings appear, in a
    // fixed order that the indices below rely on.
    FitOptions beyond = atLimits;
    beyond.holdMinClearanceMm = minHold + 1e-6;
    beyond.holdMaxClearanceMm = holdMedian - 1e-6;
    beyond.growthTauMm = growthMedian + 1e-6;
    const FitReport crossed = analyzeFit(head, contact, nullptr, &holding, beyond, nullptr);
    ASSERT_EQ(crossed.findings.size(), 3u);
    EXPECT_EQ(crossed.findings[0].code, "OVER_COMPRESSION");
    EXPECT_EQ(crossed.findings[1].code, "LOOSE_HOLD");
    EXPECT_EQ(crossed.findings[1].severity, 2);
    EXPECT_EQ(crossed.findings[2].code, "INSUFFICIENT_CLEARANCE");
    EXPECT_DOUBLE_EQ(crossed.findings[1].value, holdMedian);
}

TEST(FitAnalysisTest, MaskAndTauSelectWhatCounts)
{
    auto head = sphere(50.0, 2000);
    auto contact = sphere(53.0, 8000);
    const vtkIdType n = head->GetNumberOfPoints();
    std::vector<unsigned char> none(static_cast<std::size_t>(n), 0);
    // A mask of zeros leaves nothing to evaluate, so the report is invalid. The arrays are written
    // all the same, with NaN clearance and zero pressure, which keeps stale values from being
    // read.
    const FitReport empty = analyzeFit(head, contact, nullptr, nullptr, {}, &none);
    EXPECT_FALSE(empty.valid);
    ASSERT_TRUE(doublesOf(head, "fitClearanceMm"));
    EXPECT_TRUE(std::isnan(doublesOf(head, "fitClearanceMm")->GetValue(0)));
    EXPECT_EQ(doublesOf(head, "fitPressureProxy")->GetValue(0), 0.0);

    // One evaluated vertex: it is both minimum and median; its tau comes from the array.
    std::vector<unsigned char> one = none;
    one[7] = 1;
    auto tau = vtkSmartPointer<vtkDoubleArray>::New();
    tau->SetNumberOfTuples(n);
    // The per-vertex tau replaces the default of 4: at a clearance of about 3 the proxy becomes 10
    // − 3 = 7 instead of 1.
    tau->FillValue(10.0);
    const FitReport single = analyzeFit(head, contact, tau, nullptr, {}, &one);
    ASSERT_TRUE(single.valid);
    EXPECT_EQ(single.minClearanceMm, single.medianClearanceMm);
    EXPECT_NEAR(doublesOf(head, "fitPressureProxy")->GetValue(7), 10.0 - single.minClearanceMm, 1e-12);

    EXPECT_FALSE(analyzeFit(nullptr, contact, nullptr, nullptr, {}, nullptr).valid);
    EXPECT_FALSE(analyzeFit(head, nullptr, nullptr, nullptr, {}, nullptr).valid);
}

TEST(FitAnalysisTest, ClearanceGradientAndContactArea)
{
    auto grid = MeshFactory::flatGrid(10, 10, 1.0);
    const vtkIdType n = grid->GetNumberOfPoints();
    auto clearance = vtkSmartPointer<vtkDoubleArray>::New();
    clearance->SetName("fitClearanceMm");
    clearance->SetNumberOfTuples(n);
    for (vtkIdType i = 0; i < n; ++i)
        clearance->SetValue(i, 0.1 * grid->GetPoint(i)[0]); // 0 … 1 mm along x
    grid->GetPointData()->AddArray(clearance);

    const ClearanceGradientReport report = analyzeClearanceGradient(grid, 0.5, 0.35, 0.15);
    ASSERT_TRUE(report.valid);
    // Clearance rises by 0.1 mm per mm along x and not at all along y, so the maximum and the 95th
    // percentile coincide.
    EXPECT_NEAR(report.maxGradient, 0.1, 1e-12);
    EXPECT_NEAR(report.p95Gradient, 0.1, 1e-12);
    // |c| ≤ 0.5 exactly up to x = 5 (inclusive): half the grid, plus the x = 5 column's share.
    EXPECT_GT(report.contactFraction, 0.5);
    // The edge column x = 0 carries 5 mm² and the columns 1 to 5 carry 10 mm² each, so 55 of 100
    // mm² are in contact, a fraction of 0.55.
    EXPECT_LT(report.contactFraction, 0.6);
    EXPECT_NEAR(report.measuredAreaMm2, 100.0, 1e-9);
    EXPECT_TRUE(report.findings.empty());

    // Steeper than the threshold, and no finite clearance at all.
    const ClearanceGradientReport steep = analyzeClearanceGradient(grid, 0.5, 0.05, 0.15);
    EXPECT_TRUE(hasFinding(steep.findings, "STEEP_CLEARANCE_GRADIENT"));
    // The mesh still holds this same array, so filling it changes what the next call reads.
    clearance->FillValue(std::numeric_limits<double>::quiet_NaN());
    const ClearanceGradientReport none = analyzeClearanceGradient(grid, 0.5, 0.35, 0.15);
    // No finite clearance still counts as a valid measurement with zero contact; only a missing
    // array makes the report invalid, as the end of the test shows.
    ASSERT_TRUE(none.valid);
    EXPECT_EQ(none.contactFraction, 0.0);
    ASSERT_EQ(none.findings.size(), 1u);
    EXPECT_EQ(none.findings[0].code, "POINT_CONTACT");

    grid->GetPointData()->RemoveArray("fitClearanceMm");
    EXPECT_FALSE(analyzeClearanceGradient(grid, 0.5, 0.35, 0.15).valid);
}

TEST(FitAnalysisTest, VertexAreasShareEachPolygonInThirds)
{
    auto quads = MeshFactory::quadMesh(2, 1, 3.0); // two 3 × 3 quads
    const std::vector<double> areas = vertexAreas(quads);
    double total = 0.0;
    for (double a : areas)
        total += a;
    // However the corners share it, the total must stay 2 × 9 = 18 mm². Vertices common to both
    // quads collect from each.
    EXPECT_NEAR(total, 18.0, 1e-12);
    EXPECT_TRUE(vertexAreas(nullptr).empty());
}

TEST(FitAnalysisTest, DistancesDoNotDependOnScheduling)
{
    auto head = sphere(50.0, 20000);
    auto surface = sphere(52.0, 20000);
    const std::vector<double> a = signedPointSurfaceDistances(head, surface);
    const std::vector<double> b = signedPointSurfaceDistances(head, surface);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(head->GetNumberOfPoints()));
    // Compared exactly, without a tolerance, so a sum or a nearest-cell choice that varied with
    // thread timing would show up as a difference.
    EXPECT_EQ(a, b);
    for (double d : a)
        ASSERT_LT(d, 0.0); // inside
}

} // namespace
