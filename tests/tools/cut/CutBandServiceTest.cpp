#include "tools/cut/CutBandService.h"
#include "support/MeshFactory.h"
#include "tools/cut/CutTestShapes.h"

#include <gtest/gtest.h>

#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using testsupport::MeshFactory;

/// A flat sheet whose bounding-box diagonal is 300 mm (212.13 mm square).
vtkSmartPointer<vtkPolyData> sheet300()
{
    const double side = 300.0 / std::sqrt(2.0);
    return MeshFactory::flatGrid(100, 100, side / 100.0);
}

TEST(CutBandServiceTest, KerfHalfWidthFollowsTheRequestedWidth)
{
    auto sheet = sheet300();
    // A line well inside the sheet (no end reaches the border).
    auto line = cuttest::straightCurve({60, 100, 0}, {150, 100, 0}, 30);
    struct Case {
        double requested, expected;
    };
    for (const Case c : {Case {2.0, 2.0}, Case {100.0, 60.0}, Case {0.0, 0.3}}) {
        SCOPED_TRACE(c.requested);
        const CutBand band = CutBandService::buildBand(sheet, line, 1, {}, c.requested);
        ASSERT_TRUE(band.valid);
        EXPECT_NEAR(band.diagonal, 300.0, 1e-9);
        EXPECT_NEAR(band.kerfHalfWidth, c.expected, 1e-9);
        EXPECT_NEAR(band.mergeTolerance, 3e-4, 1e-12);
        EXPECT_FALSE(band.endsExtended);
    }
    EXPECT_DOUBLE_EQ(CutBandService::kerfHalfWidth(300.0, 0.0), 3e-3); // the lower bound alone
}

TEST(CutBandServiceTest, ClosedLoopGivesAClosedRibbonAndSignedSides)
{
    auto sheet = MeshFactory::flatGrid(60, 60, 1.0);
    std::vector<int> progress;
    const CutBand band = CutBandService::buildBand(
        sheet, cuttest::circleCurve(30, 30, 0, 12, 80, true), 1, [&](int p) { progress.push_back(p); }, 2.0);
    ASSERT_TRUE(band.valid);
    EXPECT_TRUE(band.closed);
    EXPECT_FALSE(band.endsExtended);
    EXPECT_EQ(band.curvePoints->GetNumberOfPoints(), 80); // the repeated end dropped, no thinning
    // Two triangles per quad and one quad per curve point: the last joins the first.
    EXPECT_EQ(band.ribbon->GetNumberOfCells(), 2 * 80);
    EXPECT_EQ(progress, (std::vector<int> {2, 8, 18, 25, 32}));
    ASSERT_EQ(band.pointDistance.size(), static_cast<std::size_t>(sheet->GetNumberOfPoints()));
    // Signed distances: the centre and a far corner lie on opposite sides.
    const vtkIdType centre = 30 * 61 + 30, corner = 0;
    EXPECT_LT(band.pointDistance[centre] * band.pointDistance[corner], 0.0);
    EXPECT_NEAR(std::abs(band.pointDistance[centre]), 12.0, 0.1);
}

TEST(CutBandServiceTest, OpenLineNearTheBorderIsExtendedPastIt)
{
    auto sheet = MeshFactory::flatGrid(60, 60, 1.0);
    // Starts 0.2 mm inside the left border, ends well inside.
    const CutBand band = CutBandService::buildBand(sheet, cuttest::straightCurve({0.2, 30, 0}, {40, 30, 0}, 41), 1,
        {}, 2.0);
    ASSERT_TRUE(band.valid);
    EXPECT_TRUE(band.endsExtended);
    const double* first = band.curvePoints->GetPoint(0);
    // Pushed out by (distance to the border + overshoot), overshoot = max(4 x 2, halfWidth).
    EXPECT_NEAR(first[0], 0.2 - (0.2 + 8.0), 1e-6);
    EXPECT_NEAR(first[1], 30.0, 1e-6);
    EXPECT_EQ(band.curveCellIds.front(), band.curveCellIds[1]);
}

TEST(CutBandServiceTest, KerfDistancesAreCappedBeyondTheLineEnds)
{
    auto sheet = MeshFactory::flatGrid(60, 60, 1.0);
    const CutBand band
        = CutBandService::buildBand(sheet, cuttest::straightCurve({20, 30, 0}, {40, 30, 0}, 21), 1, {}, 2.0);
    ASSERT_TRUE(band.valid);
    ASSERT_FALSE(band.endsExtended);
    const vtkIdType behindStart = 30 * 61 + 15; // (15, 30): 5 mm behind the first point
    EXPECT_GE(band.pointDistance[behindStart], 5.0 - 1e-9);
    for (double d : band.pointDistance)
        ASSERT_GE(d, 0.0); // unsigned with a kerf
}

TEST(CutBandServiceTest, TooShortCurvesAndMissingCellsGiveDefaults)
{
    auto sheet = MeshFactory::flatGrid(10, 10, 1.0);
    EXPECT_FALSE(CutBandService::buildBand(sheet, cuttest::curveThrough({{1, 1, 0}, {5, 5, 0}}), 1, {}, 0).valid);
    EXPECT_FALSE(CutBandService::buildBand(nullptr, cuttest::straightCurve({1, 1, 0}, {8, 8, 0}, 5), 1, {}, 0).valid);

    const double p[3] = {1, 1, 0};
    const auto normal = CutBandService::curvePointNormal(CutBandService::meshWithPointNormals(sheet), -1, p);
    EXPECT_EQ(normal, (CutBandService::Vec3 {0, 0, 1}));
}

TEST(CutBandServiceTest, BandsBuiltOnSeveralThreadsAtOnceAgree)
{
    // Large enough for the distances to be evaluated in parallel; each thread
    // reads the shared mesh and curve through views of its own.
    auto sheet = MeshFactory::flatGrid(200, 200, 0.5);
    auto loop = cuttest::circleCurve(50.2, 49.9, 0, 20, 200, true);
    const CutBand reference = CutBandService::buildBand(sheet, loop, 1, {}, 0.0);
    ASSERT_TRUE(reference.valid);
    std::vector<std::vector<double>> distances(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < distances.size(); ++t)
        threads.emplace_back([&, t]() { distances[t] = CutBandService::buildBand(sheet, loop, 1, {}, 0.0).pointDistance; });
    for (auto& thread : threads)
        thread.join();
    for (const auto& d : distances)
        EXPECT_EQ(d, reference.pointDistance);
}

TEST(CutBandServiceTest, CurveNormalsAreOrientedAndAveraged)
{
    std::vector<CutBandService::Vec3> normals {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}};
    CutBandService::smoothCurveNormals(normals, false);
    // The second is flipped to agree with the first; then each is averaged
    // with its neighbours, the open ends standing in for the missing one.
    EXPECT_NEAR(normals[0][2], 1.0, 1e-12);
    EXPECT_NEAR(normals[1][1], 1.0 / std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(normals[1][2], 2.0 / std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(normals[2][1], 2.0 / std::sqrt(5.0), 1e-12);
    for (const auto& n : normals)
        EXPECT_NEAR(vtkMath::Norm(n.data()), 1.0, 1e-12);
}

} // namespace
