#include "tools/remesh/IsotropicRemesh.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "support/SurfaceDistance.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/HoleFilling.h"
#include "tools/remesh/RemeshInput.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

using testsupport::MeshFactory;

std::vector<std::array<double, 3>> pointsOf(vtkPolyData* mesh)
{
    std::vector<std::array<double, 3>> out(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        mesh->GetPoint(i, out[static_cast<std::size_t>(i)].data());
    return out;
}

bool allTriangles(vtkPolyData* mesh)
{
    return mesh->GetNumberOfPolys() == mesh->GetNumberOfCells()
        && mesh->GetPolys()->GetNumberOfConnectivityIds() == 3 * mesh->GetNumberOfCells();
}

/// Every undirected edge is used exactly twice, in opposite directions.
bool closedAndConsistentlyOriented(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> directed;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            ++directed[{ids->GetId(k), ids->GetId((k + 1) % ids->GetNumberOfIds())}];
    }
    for (const auto& [edge, count] : directed)
        if (count != 1 || directed.count({edge.second, edge.first}) == 0)
            return false;
    return true;
}

double meanEdgeLength(vtkPolyData* mesh)
{
    double sum = 0.0;
    int count = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < 3; ++k) {
            double a[3], b[3];
            mesh->GetPoint(ids->GetId(k), a);
            mesh->GetPoint(ids->GetId((k + 1) % 3), b);
            sum += std::sqrt(vtkMath::Distance2BetweenPoints(a, b));
            ++count;
        }
    }
    return sum / count;
}

TEST(IsotropicRemeshTest, NullAndCelllessInputsGiveEmptyOrCopy)
{
    IsotropicRemeshStats stats {};
    auto empty = isotropicRemesh({.iterations = 2}, nullptr, &stats);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetNumberOfPoints(), 0);
    EXPECT_EQ(stats.inputPoints, 0);

    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    pointsOnly->SetPoints(MeshFactory::flatGrid(2, 2)->GetPoints());
    auto copy = isotropicRemesh({.iterations = 2}, pointsOnly, &stats);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), pointsOnly.Get());
    EXPECT_EQ(copy->GetNumberOfPoints(), pointsOnly->GetNumberOfPoints());
    EXPECT_EQ(stats.inputCells, 0); // untouched on this exit
}

// A triangulated unit grid has edges 1, 1 and sqrt(2): coefficient of
// variation about 0.17, below the 0.18 limit of "already uniform".
TEST(IsotropicRemeshTest, AlreadyUniformMeshIsCopiedUnlessTargetIsExplicit)
{
    auto grid = MeshFactory::flatGrid(20, 20, 1.0);
    IsotropicRemeshStats automatic {};
    auto copy = isotropicRemesh({.iterations = 2}, grid, &automatic);
    EXPECT_EQ(automatic.outputPoints, automatic.inputPoints);
    EXPECT_EQ(automatic.outputCells, automatic.inputCells);
    EXPECT_NEAR(automatic.targetEdgeLength, (2.0 + std::sqrt(2.0)) / 3.0, 0.01);
    EXPECT_EQ(pointsOf(copy), pointsOf(grid));

    IsotropicRemeshStats explicitTarget {};
    auto remeshed = isotropicRemesh({.iterations = 2, .targetEdgeLength = 0.5}, grid, &explicitTarget);
    EXPECT_DOUBLE_EQ(explicitTarget.targetEdgeLength, 0.5);
    EXPECT_GT(explicitTarget.outputCells, 2 * explicitTarget.inputCells);
    EXPECT_EQ(remeshed->GetNumberOfCells(), explicitTarget.outputCells);
    EXPECT_EQ(remeshed->GetNumberOfPoints(), explicitTarget.outputPoints);
}

TEST(IsotropicRemeshTest, ClosedSurfaceStaysClosedOnTheInputAndNearTarget)
{
    MeshFactory::EllipsoidParams p;
    p.targetTriangles = 8000;
    auto head = MeshFactory::ellipsoidHead(p);
    const auto before = pointsOf(head);
    IsotropicRemeshStats stats {};
    auto result = isotropicRemesh({.iterations = 3, .targetEdgeLength = 4.0}, head, &stats);

    EXPECT_EQ(pointsOf(head), before); // input untouched
    ASSERT_GT(result->GetNumberOfCells(), 0);
    EXPECT_TRUE(allTriangles(result));
    EXPECT_TRUE(closedAndConsistentlyOriented(result));
    EXPECT_NEAR(meanEdgeLength(result), 4.0, 0.8); // splits above 4/3 L, collapses below 0.8 L
    for (const auto& q : pointsOf(result)) {
        const double f = q[0] * q[0] / (p.radiusX * p.radiusX) + q[1] * q[1] / (p.radiusY * p.radiusY)
            + q[2] * q[2] / (p.radiusZ * p.radiusZ);
        EXPECT_NEAR(std::sqrt(f), 1.0, 0.01); // projected onto the faceted input (chord error < 1 %)
    }
}

/// A closed sphere of radius 50 mm centred at the origin, `resolution`
/// segments around and from pole to pole.
vtkSmartPointer<vtkPolyData> sphere(int resolution)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(50.0);
    source->SetThetaResolution(resolution);
    source->SetPhiResolution(resolution);
    source->SetOutputPointsPrecision(vtkAlgorithm::DOUBLE_PRECISION);
    source->Update();
    return source->GetOutput();
}

TEST(IsotropicRemeshTest, VerticesAreProjectedOntoTheSurfaceTheyArePointedAt)
{
    // A coarse faceted sphere remeshed finer, as a later call of a remesh in
    // several calls sees the earlier result: projected onto its own facets the
    // new vertices sink up to 2.4 mm below the sphere; pointed at the fine
    // sphere (facets 4 um deep) they stay on it. A pointed-at surface that
    // cannot be used leaves the facets in charge.
    const auto coarse = sphere(10);
    const auto fine = sphere(240);
    const auto before = pointsOf(coarse);
    const auto depths = [](vtkPolyData* mesh) {
        double sum = 0.0, worst = 0.0;
        for (const auto& q : pointsOf(mesh)) {
            const double depth = std::abs(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) - 50.0);
            sum += depth;
            worst = std::max(worst, depth);
        }
        return std::pair {sum / double(mesh->GetNumberOfPoints()), worst};
    };

    auto own = isotropicRemesh({.iterations = 2, .targetEdgeLength = 3.0}, coarse, nullptr);
    auto onFine = isotropicRemesh(
        {.iterations = 2, .targetEdgeLength = 3.0, .projectionSurface = fine}, coarse, nullptr);
    auto broken = vtkSmartPointer<vtkPolyData>::New();
    broken->DeepCopy(fine);
    broken->GetPoints()->SetPoint(0, std::nan(""), 0.0, 0.0);
    auto onBroken = isotropicRemesh(
        {.iterations = 2, .targetEdgeLength = 3.0, .projectionSurface = broken}, coarse, nullptr);

    EXPECT_EQ(pointsOf(coarse), before);
    ASSERT_GT(onFine->GetNumberOfCells(), 4 * coarse->GetNumberOfCells());
    EXPECT_TRUE(closedAndConsistentlyOriented(onFine));
    EXPECT_GT(depths(own).first, 0.3);
    EXPECT_LT(depths(onFine).second, 0.01);
    EXPECT_EQ(pointsOf(onBroken), pointsOf(own));
}

TEST(IsotropicRemeshTest, BoundaryVerticesStayAndAreNeverCollapsed)
{
    auto grid = MeshFactory::flatGrid(12, 12, 1.0);
    std::set<std::array<double, 3>> rim;
    for (const auto& q : pointsOf(grid))
        if (q[0] == 0.0 || q[1] == 0.0 || q[0] == 12.0 || q[1] == 12.0)
            rim.insert(q);

    for (double target : {0.6, 2.5}) { // one run splits the rim, one collapses the interior
        SCOPED_TRACE(target);
        auto result = isotropicRemesh({.iterations = 3, .targetEdgeLength = target}, grid, nullptr);
        const auto out = pointsOf(result);
        const std::set<std::array<double, 3>> outSet(out.begin(), out.end());
        for (const auto& q : rim)
            EXPECT_TRUE(outSet.count(q)) << q[0] << "," << q[1];
        // Every rim vertex of the result lies on the square's border.
        for (const auto& loop : geom::findBoundaryLoops(result, false, 3))
            for (vtkIdType id : loop) {
                const auto& q = out[static_cast<std::size_t>(id)];
                EXPECT_TRUE(q[0] == 0.0 || q[1] == 0.0 || q[0] == 12.0 || q[1] == 12.0);
            }
        EXPECT_EQ(geom::findBoundaryLoops(result, false, 3).size(), 1u);
    }
}

TEST(IsotropicRemeshTest, QuadsAreTriangulatedAndCountedAsTriangles)
{
    auto quads = MeshFactory::quadMesh(10, 10, 1.0);
    IsotropicRemeshStats stats {};
    auto result = isotropicRemesh({.iterations = 1, .targetEdgeLength = 0.8}, quads, &stats);
    EXPECT_EQ(stats.inputCells, 200);
    EXPECT_EQ(stats.inputPoints, 121);
    EXPECT_TRUE(allTriangles(result));
    EXPECT_EQ(quads->GetPolys()->GetNumberOfConnectivityIds(), 400); // input untouched
}

TEST(IsotropicRemeshTest, IterationCapsFollowTheMeshSize)
{
    struct Case {
        int requested;
        std::int64_t triangles;
        int expected;
    };
    const Case cases[] = {
        {0, 1'500'000, 1},
        {5, 1'500'000, 1},
        {0, 1'000'000, 0},
        {3, 1'000'000, 1},
        {3, 200'001, 1},
        {5, 200'000, 2},
        {1, 150'000, 1},
        {5, 80'001, 2},
        {5, 80'000, 5},
        {-1, 10, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remesh_detail::iterationsFor(c.requested, c.triangles), c.expected)
            << c.requested << " on " << c.triangles;
}

TEST(IsotropicRemeshTest, ZeroIterationsRebuildWithoutDegenerateTriangles)
{
    auto grid = MeshFactory::flatGrid(6, 6, 1.0);
    const vtkIdType extra = grid->GetPoints()->InsertNextPoint(50.0, 50.0, 0.0);
    const vtkIdType degenerate[3] = {0, extra, extra};
    grid->GetPolys()->InsertNextCell(3, degenerate);
    IsotropicRemeshStats stats {};
    auto result = isotropicRemesh({.iterations = 0, .targetEdgeLength = 1.0}, grid, &stats);
    EXPECT_EQ(stats.inputCells, 73);
    EXPECT_EQ(result->GetNumberOfCells(), 72);
    EXPECT_EQ(result->GetNumberOfPoints(), 49); // the lone point went with its triangle
    auto expected = pointsOf(MeshFactory::flatGrid(6, 6, 1.0));
    EXPECT_EQ(pointsOf(result), expected);
}

vtkSmartPointer<vtkUnsignedCharArray> colours(vtkPolyData* mesh, int comps, const char* name)
{
    auto array = vtkSmartPointer<vtkUnsignedCharArray>::New();
    array->SetNumberOfComponents(comps);
    array->SetNumberOfTuples(mesh->GetNumberOfPoints());
    if (name)
        array->SetName(name);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        for (int c = 0; c < comps; ++c)
            array->SetComponent(i, c, c == 0 ? 200 : 40);
    return array;
}

TEST(IsotropicRemeshTest, ColoursAreCarriedWithTheirRole)
{
    auto active = MeshFactory::coloredMesh(4000);
    auto result = isotropicRemesh({.iterations = 2, .targetEdgeLength = 6.0}, active, nullptr);
    auto* rgb = vtkUnsignedCharArray::SafeDownCast(result->GetPointData()->GetScalars());
    ASSERT_NE(rgb, nullptr);
    EXPECT_STREQ(rgb->GetName(), "RGB");
    ASSERT_EQ(rgb->GetNumberOfTuples(), result->GetNumberOfPoints());
    // Red runs with height in the source; the carried colours follow it.
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); i += 37) {
        const double t = (result->GetPoint(i)[2] + 70.0) / 140.0;
        EXPECT_NEAR(rgb->GetComponent(i, 0), 255.0 * t, 12.0);
        EXPECT_EQ(rgb->GetComponent(i, 1), 64.0);
    }

    auto plain = MeshFactory::ellipsoidHead({.targetTriangles = 3000});
    plain->GetPointData()->AddArray(colours(plain, 3, "RGB"));
    auto plainOut = isotropicRemesh({.iterations = 1, .targetEdgeLength = 8.0}, plain, nullptr);
    EXPECT_EQ(plainOut->GetPointData()->GetScalars(), nullptr);
    ASSERT_NE(plainOut->GetPointData()->GetArray("RGB"), nullptr);
    EXPECT_EQ(plainOut->GetPointData()->GetArray("RGB")->GetNumberOfComponents(), 3);

    auto nameless = MeshFactory::ellipsoidHead({.targetTriangles = 3000});
    nameless->GetPointData()->SetScalars(colours(nameless, 4, nullptr));
    auto namelessOut = isotropicRemesh({.iterations = 1, .targetEdgeLength = 8.0}, nameless, nullptr);
    auto* rgba = namelessOut->GetPointData()->GetScalars();
    ASSERT_NE(rgba, nullptr);
    EXPECT_STREQ(rgba->GetName(), "RGBA");
    EXPECT_EQ(rgba->GetComponent(0, 0), 200.0);
    EXPECT_EQ(namelessOut->GetPointData()->GetNumberOfArrays(), 1); // nothing else carried
}

// A scanner-like head full of slivers, needles and caps (minimum angle under
// 1 degree, a sixth of its triangles under 10 degrees, edge lengths spread
// by 0.6 of their mean). Three iterations at the scan's own edge length
// must leave triangles at least as good as the reference remesher of the
// benchmarks leaves on such scans (10 to 24 degrees, spread 0.135): no corner
// under 20 degrees and an edge spread under 0.135.
TEST(IsotropicRemeshTest, SliversOfAnIrregularScanAreRemeshedAway)
{
    auto scan = MeshFactory::scanLikeHead({.targetTriangles = 12000});
    const auto before = testsupport::triangleQuality(scan);
    ASSERT_LT(before.minAngleDeg, 1.0);
    auto result = isotropicRemesh(
        {.iterations = 3, .targetEdgeLength = geom::referenceEdgeLength(scan)}, scan, nullptr);
    const auto after = testsupport::triangleQuality(result);
    EXPECT_GT(after.minAngleDeg, 20.0);
    EXPECT_LT(after.edgeSpread, 0.135);
    EXPECT_EQ(after.shareBelow10Deg, 0.0);
    EXPECT_TRUE(closedAndConsistentlyOriented(result));
}

// On a noisy scan with holes the result's triangles must stay on the scan
// between their corners (area-weighted mean distance of their centres, in
// target edge lengths L). Flips made for valence across a ridge or valley of
// the noise lift their two triangles off the scan: with them this fixture
// comes out at 0.0197 L, without them at 0.0193 L. The edge lengths must stay
// as even as the other scan test asks.
TEST(IsotropicRemeshTest, TrianglesStayOnANoisyScanBetweenTheirCorners)
{
    auto scan = MeshFactory::scanLikeHead({.targetTriangles = 12000, .noiseMm = 0.5, .holes = 4});
    const double target = geom::referenceEdgeLength(scan);
    auto result = isotropicRemesh({.iterations = 3, .targetEdgeLength = target}, scan, nullptr);
    EXPECT_LT(testsupport::meanCentroidDistance(result, scan) / target, 0.0195);
    EXPECT_LT(testsupport::triangleQuality(result).edgeSpread, 0.135);
}

// A head as a scanner gives it (0.3 mm noise), remeshed three times at its
// own edge length the way the tool spreads the iterations over calls, each
// projecting onto the scan. Relaxed and projected onto the noise, triangles
// come out thin (smallest corner 16 degrees, 1st percentile 23-24, edge
// spread 0.19 when nothing mends them): the remesher must leave none under
// 20 degrees, 99 % above 30, and the edge lengths under 0.18 of their mean.
TEST(IsotropicRemeshTest, ANoisyScanComesOutWithoutThinTriangles)
{
    for (const int triangles : {60000, 250000}) {
        SCOPED_TRACE(triangles);
        auto scan = MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.3});
        const double target = geom::referenceEdgeLength(scan);
        auto result
            = isotropicRemeshAllIterations({.iterations = 3, .targetEdgeLength = target}, scan, nullptr);
        const auto q = testsupport::triangleQuality(result);
        EXPECT_GT(q.minAngleDeg, 20.0);
        EXPECT_GT(q.smallestAngleP1Deg, 30.0);
        EXPECT_LT(q.edgeSpread, 0.18);
        EXPECT_TRUE(closedAndConsistentlyOriented(result));
    }
}

// The passes judge their edges side by side and make their changes in turn:
// the result must be the same, point for point, on one thread as on many.
TEST(IsotropicRemeshTest, TheResultIsTheSameWhateverTheThreads)
{
    auto scan = MeshFactory::scanLikeHead({.targetTriangles = 20000, .noiseMm = 0.5, .holes = 4});
    const double target = geom::referenceEdgeLength(scan);
    auto remeshOn = [&](int threads) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        return isotropicRemesh({.iterations = 3, .targetEdgeLength = target}, scan, nullptr);
    };
    const auto one = remeshOn(1);
    for (const int threads : {4, 16}) {
        SCOPED_TRACE(threads);
        const auto many = remeshOn(threads);
        ASSERT_EQ(many->GetNumberOfPoints(), one->GetNumberOfPoints());
        ASSERT_EQ(many->GetNumberOfCells(), one->GetNumberOfCells());
        int differentPoints = 0;
        for (vtkIdType i = 0; i < one->GetNumberOfPoints(); ++i) {
            double p[3], q[3];
            one->GetPoint(i, p);
            many->GetPoint(i, q);
            differentPoints += p[0] != q[0] || p[1] != q[1] || p[2] != q[2] ? 1 : 0;
        }
        EXPECT_EQ(differentPoints, 0);
        int differentCells = 0;
        for (vtkIdType c = 0; c < one->GetNumberOfCells(); ++c) {
            vtkIdType n1 = 0, n2 = 0;
            const vtkIdType *a = nullptr, *b = nullptr;
            one->GetPolys()->GetCellAtId(c, n1, a);
            many->GetPolys()->GetCellAtId(c, n2, b);
            differentCells += n1 != n2 || !std::equal(a, a + n1, b) ? 1 : 0;
        }
        EXPECT_EQ(differentCells, 0);
    }
}

} // namespace
