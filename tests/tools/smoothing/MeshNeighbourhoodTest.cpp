#include "tools/smoothing/MeshNeighbourhood.h"
#include "support/MeshFactory.h"
#include "support/TransformedMesh.h"
#include "tools/geom/PointRings.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

using testsupport::MeshFactory;

constexpr int kGrid = 40; // 41 x 41 points, 1 mm spacing
vtkIdType gridId(int i, int j)
{
    return static_cast<vtkIdType>(j * (kGrid + 1) + i);
}

vtkSmartPointer<vtkPolyData> plateWithSpike(double height)
{
    auto plate = MeshFactory::flatGrid(kGrid, kGrid, 1.0);
    double p[3];
    plate->GetPoint(gridId(20, 20), p);
    p[2] = height;
    plate->GetPoints()->SetPoint(gridId(20, 20), p);
    return plate;
}

TEST(MeshNeighbourhoodTest, GridNeighbourhoodAndBoundary)
{
    auto grid = MeshFactory::flatGrid(2, 2, 1.0); // 9 points, 8 triangles, 16 edges
    MeshNeighbourhood hood;
    ASSERT_TRUE(buildMeshNeighbourhood(grid, hood));
    EXPECT_EQ(hood.edgeLengths.size(), 16u);
    EXPECT_EQ(hood.neighbours[4].size(), 6u); // the centre point of the triangulated grid
    for (vtkIdType id = 0; id < 9; ++id)
        EXPECT_EQ(hood.boundary[static_cast<std::size_t>(id)], id == 4 ? 0 : 1) << id;

    // Lines only: open chains, every point a boundary point.
    auto lines = vtkSmartPointer<vtkPolyData>::New();
    lines->SetPoints(grid->GetPoints());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType chain[3] = {0, 1, 2};
    cells->InsertNextCell(3, chain);
    lines->SetLines(cells);
    ASSERT_TRUE(buildMeshNeighbourhood(lines, hood));
    EXPECT_EQ(hood.edgeLengths.size(), 2u);
    EXPECT_EQ(hood.boundary[1], 1);
}

/// The neighbourhood as the plain definition gives it (lines and polygons):
/// cells in id order,
/// an edge's first occurrence appends both neighbours and its length.
MeshNeighbourhood plainNeighbourhood(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<std::vector<vtkIdType>> lists(static_cast<std::size_t>(n));
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    MeshNeighbourhood hood;
    auto add = [&](vtkIdType a, vtkIdType b) {
        if (a < 0 || b < 0 || a >= n || b >= n || a == b)
            return;
        if (uses[{std::min(a, b), std::max(a, b)}]++ > 0)
            return;
        lists[static_cast<std::size_t>(a)].push_back(b);
        lists[static_cast<std::size_t>(b)].push_back(a);
        double pa[3], pb[3];
        mesh->GetPoint(a, pa);
        mesh->GetPoint(b, pb);
        hood.edgeLengths.push_back(std::sqrt(vtkMath::Distance2BetweenPoints(pa, pb)));
    };
    for (auto [cells, ring] : {std::pair {mesh->GetLines(), false}, std::pair {mesh->GetPolys(), true}}) {
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType npts = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(npts, ids);
            for (vtkIdType i = 0; npts >= 2 && i + 1 < npts; ++i)
                add(ids[i], ids[i + 1]);
            if (ring && npts >= 2)
                add(ids[npts - 1], ids[0]);
        }
    }
    hood.boundary.assign(static_cast<std::size_t>(n), 0);
    for (const auto& [edge, count] : uses)
        if (count == 1)
            hood.boundary[static_cast<std::size_t>(edge.first)]
                = hood.boundary[static_cast<std::size_t>(edge.second)] = 1;
    hood.neighbours.offsets.push_back(0);
    for (const auto& list : lists) {
        hood.neighbours.ids.insert(hood.neighbours.ids.end(), list.begin(), list.end());
        hood.neighbours.offsets.push_back(hood.neighbours.ids.size());
    }
    return hood;
}

// The same lists, order and flags on the polygon-only path and on the path
// for meshes with other cells, including broken polygons, a quad, a repeated
// edge in three cells and a degenerate two-point polygon.
TEST(MeshNeighbourhoodTest, ListsFollowFirstOccurrenceOnEveryPath)
{
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 3000, .noiseMm = 0.5, .seed = 5});
    const vtkIdType n = head->GetNumberOfPoints();
    for (const auto& poly : std::vector<std::vector<vtkIdType>> {
             {0, 0, 1}, {0, 1, n + 5}, {7, 8, 9, 10}, {3, 4, 11}, {12, 13}, {14}})
        head->GetPolys()->InsertNextCell(static_cast<vtkIdType>(poly.size()), poly.data());
    auto withLine = vtkSmartPointer<vtkPolyData>::New();
    withLine->DeepCopy(head);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType chain[3] = {20, 21, 40};
    lines->InsertNextCell(3, chain);
    withLine->SetLines(lines);

    for (vtkPolyData* mesh : {head.Get(), withLine.Get()}) {
        const MeshNeighbourhood expected = plainNeighbourhood(mesh);
        MeshNeighbourhood hood;
        ASSERT_TRUE(buildMeshNeighbourhood(mesh, hood));
        EXPECT_EQ(hood.neighbours.offsets, expected.neighbours.offsets);
        EXPECT_EQ(hood.neighbours.ids, expected.neighbours.ids);
        EXPECT_EQ(hood.boundary, expected.boundary);
        EXPECT_EQ(hood.edgeLengths, expected.edgeLengths);
    }
}

// Taken from the point rings, the neighbourhood of a surface of valid
// polygons is the one built from its cells (the edge lengths in another
// order): on a closed scan, on an open grid of quads and on a scan whose
// point ids are shuffled, so lists do not follow ascending ids.
TEST(MeshNeighbourhoodTest, NeighbourhoodFromPointRingsEqualsTheBuiltOne)
{
    const auto shuffled = testsupport::withShuffledPointIds(
        MeshFactory::ellipsoidHead({.targetTriangles = 3000, .noiseMm = 0.5, .seed = 9}), 3);
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 3000, .noiseMm = 0.5});
    const auto quads = MeshFactory::quadMesh(12, 9, 1.5);
    for (vtkPolyData* mesh : {head.Get(), quads.Get(), shuffled.Get()}) {
        MeshNeighbourhood expected, hood;
        ASSERT_TRUE(buildMeshNeighbourhood(mesh, expected));
        geom::PointRings rings;
        ASSERT_TRUE(geom::buildPointRings(mesh->GetPolys(), mesh->GetNumberOfPoints(), rings));
        ASSERT_TRUE(meshNeighbourhoodFromRings(mesh->GetPolys(), rings, mesh->GetPoints(), hood));
        EXPECT_EQ(hood.neighbours.offsets, expected.neighbours.offsets);
        EXPECT_EQ(hood.neighbours.ids, expected.neighbours.ids);
        EXPECT_EQ(hood.boundary, expected.boundary);
        std::sort(hood.edgeLengths.begin(), hood.edgeLengths.end());
        std::sort(expected.edgeLengths.begin(), expected.edgeLengths.end());
        EXPECT_EQ(hood.edgeLengths, expected.edgeLengths);
    }
}

// The lifted point goes to the centroid of its flat neighbours and, in the same
// pass, each neighbour (deviation 5/6 mm > 0.15 mm) moves to its own centroid
// computed before any move, which still holds the lifted point.
TEST(MeshNeighbourhoodTest, FirstSpikePassMovesAllOutliersAtOnce)
{
    auto plate = plateWithSpike(5.0);
    EXPECT_EQ(removeSpikes(plate, 1), 7u);
    EXPECT_NEAR(plate->GetPoint(gridId(20, 20))[2], 0.0, 1e-6);
    for (auto [i, j] : {std::pair {21, 20}, {19, 20}, {20, 21}, {20, 19}, {21, 21}, {19, 19}})
        EXPECT_NEAR(plate->GetPoint(gridId(i, j))[2], 5.0 / 6.0, 1e-6) << i << "," << j;
    EXPECT_NEAR(plate->GetPoint(gridId(22, 20))[2], 0.0, 1e-9);
}

TEST(MeshNeighbourhoodTest, SpikeRemovalStopsWhenNothingMovesAndHonoursThePassLimit)
{
    auto flat = MeshFactory::flatGrid(10, 10, 1.0);
    EXPECT_EQ(removeSpikes(flat, 5), 0u);
    EXPECT_EQ(removeSpikes(plateWithSpike(5.0), 0), 0u);

    auto twoPasses = plateWithSpike(5.0);
    auto fivePasses = plateWithSpike(5.0);
    const auto movesTwo = removeSpikes(twoPasses, 2);
    const auto movesFive = removeSpikes(fivePasses, 5);
    EXPECT_GT(movesTwo, 7u);
    EXPECT_GE(movesFive, movesTwo);
    double maxZ = 0.0;
    for (vtkIdType i = 0; i < fivePasses->GetNumberOfPoints(); ++i)
        maxZ = std::max(maxZ, std::abs(fivePasses->GetPoint(i)[2]));
    EXPECT_LT(maxZ, 0.5); // the 5 mm spike is flattened out
}

// Spike removal measures only the moved points and their neighbours again
// after a pass; on a noisy scan with spikes of several heights (so that
// several passes move points) it gives exactly what measuring every point
// in every pass gives.
// On a scan where the edge length sets the threshold and on a rough one where
// the deviations' median does, and changes from pass to pass; and on one with
// so many spikes that pulling them in moves the median far down the order.
TEST(MeshNeighbourhoodTest, SpikePassesEqualAFullRecomputationPerPass)
{
    struct Case {
        const char* what;
        double noiseMm;
        vtkIdType spacing; // between lifted points
        bool medianSetsThreshold;
    };
    for (const Case& c :
        {Case {"fine", 0.3, 397, false}, Case {"rough", 1.0, 397, true}, Case {"crowded", 0.3, 7, true}}) {
        SCOPED_TRACE(c.what);
        auto scan = MeshFactory::ellipsoidHead({.targetTriangles = 20000, .noiseMm = c.noiseMm});
        for (vtkIdType id = 50; id < scan->GetNumberOfPoints(); id += c.spacing) {
            double p[3];
            scan->GetPoint(id, p);
            const double lift = 1.0 + 0.4 * static_cast<double>(id % 7);
            scan->GetPoints()->SetPoint(id, p[0] * lift, p[1] * lift, p[2] * lift);
        }
        auto expected = vtkSmartPointer<vtkPolyData>::New();
        expected->DeepCopy(scan);
        MeshNeighbourhood hood;
        ASSERT_TRUE(buildMeshNeighbourhood(expected, hood));
        auto median = [](std::vector<double> v) {
            const std::size_t mid = v.size() / 2;
            std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
            const double upper = v[mid];
            return v.size() % 2 == 1
                ? upper
                : 0.5 * (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)) + upper);
        };
        const double base = 0.15 * median({hood.edgeLengths.begin(), hood.edgeLengths.end()});
        std::uint32_t expectedMoves = 0;
        int passesWithMoves = 0;
        bool medianSetsThreshold = false;
        for (int pass = 0; pass < 5; ++pass) {
            std::vector<double> perPoint, values;
            computeUmbrellaDeviations(expected, hood, perPoint, values);
            const double threshold = std::max(base, 3.0 * median(values));
            medianSetsThreshold = medianSetsThreshold || threshold > base;
            std::vector<std::pair<vtkIdType, std::array<double, 3>>> moves;
            for (std::size_t i = 0; i < perPoint.size(); ++i) {
                if (perPoint[i] <= threshold)
                    continue;
                std::array<double, 3> c {0, 0, 0};
                for (const vtkIdType j : hood.neighbours[i])
                    for (int k = 0; k < 3; ++k)
                        c[k] += expected->GetPoint(j)[k];
                for (double& v : c)
                    v /= static_cast<double>(hood.neighbours[i].size());
                moves.push_back({static_cast<vtkIdType>(i), c});
            }
            for (const auto& [id, c] : moves)
                expected->GetPoints()->SetPoint(id, c.data());
            expectedMoves += static_cast<std::uint32_t>(moves.size());
            passesWithMoves += moves.empty() ? 0 : 1;
            if (moves.empty())
                break;
        }
        ASSERT_GE(passesWithMoves, 2); // the fixture exercises the later passes
        ASSERT_EQ(medianSetsThreshold, c.medianSetsThreshold);
        EXPECT_EQ(removeSpikes(scan, 5), expectedMoves);
        for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(scan->GetPoint(i)[k], expected->GetPoint(i)[k]) << i;
    }
}

TEST(MeshNeighbourhoodTest, NoiseReport)
{
    const MeshNoiseReport zero;
    auto tri = vtkSmartPointer<vtkPolyData>::New();
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->InsertNextPoint(0, 0, 0);
    pts->InsertNextPoint(1, 0, 0);
    pts->InsertNextPoint(0, 1, 0);
    tri->SetPoints(pts);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    polys->InsertNextCell(3, ids);
    tri->SetPolys(polys);
    const auto small = estimateSurfaceNoise(tri);
    EXPECT_EQ(small.pointCount, 0);
    EXPECT_FALSE(small.recommendSmoothing);
    EXPECT_EQ(estimateSurfaceNoise(nullptr).pointCount, zero.pointCount);

    const auto flat = estimateSurfaceNoise(MeshFactory::flatGrid(20, 20, 1.0));
    EXPECT_EQ(flat.pointCount, 441);
    EXPECT_DOUBLE_EQ(flat.roughness, 0.0);
    EXPECT_EQ(flat.outlierCount, 0);
    EXPECT_FALSE(flat.recommendSmoothing);

    // One spike: 7 outliers of 1521 interior points stay below the 0.5 % share...
    const auto spiky = estimateSurfaceNoise(plateWithSpike(5.0));
    EXPECT_EQ(spiky.outlierCount, 7);
    EXPECT_FALSE(spiky.recommendSmoothing);
    // ...while on a 10 x 10 plate (81 interior points) they are well above it.
    auto smallPlate = MeshFactory::flatGrid(10, 10, 1.0);
    double p[3];
    smallPlate->GetPoint(5 * 11 + 5, p);
    p[2] = 5.0;
    smallPlate->GetPoints()->SetPoint(5 * 11 + 5, p);
    const auto smallSpiky = estimateSurfaceNoise(smallPlate);
    EXPECT_EQ(smallSpiky.outlierCount, 7);
    EXPECT_TRUE(smallSpiky.recommendSmoothing);

    const auto noisy
        = estimateSurfaceNoise(MeshFactory::ellipsoidHead({.targetTriangles = 20000, .noiseMm = 1.0}));
    EXPECT_GT(noisy.roughness, 0.045);
    EXPECT_TRUE(noisy.recommendSmoothing);
}

} // namespace
