#include "scene/MeshLoadService.h"
#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"
#include "support/UniformNoise.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/Smoothstep.h"
#include "tools/volume/BooleanMeshOps.h"
#include "tools/volume/VolumeBuilder.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkMassProperties.h>
#include <vtkMath.h>
#include <vtkOBBTree.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>
#include <set>
#include <utility>
#include <vector>

namespace {

using testsupport::MeshFactory;
using volume::pipeline::VolumeBuilder;
using volume::pipeline::VolumeBuildResult;
namespace builder_detail = volume::pipeline::builder_detail;

VolumeBuildResult wall(vtkPolyData* surface, double thickness = 3.0)
{
    auto r = VolumeBuilder::build({.surface = surface, .thickness = thickness, .orientOutward = false});
    EXPECT_NE(r.inner, nullptr);
    return r;
}

double enclosedVolume(vtkPolyData* mesh)
{
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(mesh);
    mass->Update();
    return mass->GetVolume();
}

/// The point of `mesh` nearest `at` (the first of equals).
vtkIdType nearestPointId(vtkPolyData* mesh, const double at[3])
{
    vtkIdType nearest = 0;
    for (vtkIdType i = 1; i < mesh->GetNumberOfPoints(); ++i)
        if (vtkMath::Distance2BetweenPoints(mesh->GetPoint(i), at)
            < vtkMath::Distance2BetweenPoints(mesh->GetPoint(nearest), at))
            nearest = i;
    return nearest;
}

/// A flat patch with a square hole of side `hole` centred in it (grid spacing `step`).
vtkSmartPointer<vtkPolyData> patchWithHole(double side, double step, double hole)
{
    const int n = static_cast<int>(side / step);
    const auto grid = MeshFactory::flatGrid(n, n, step);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    grid->GetPolys()->InitTraversal();
    while (grid->GetPolys()->GetNextCell(count, ids)) {
        double c[2] = {0.0, 0.0}, p[3];
        for (vtkIdType k = 0; k < count; ++k) {
            grid->GetPoint(ids[k], p);
            c[0] += p[0] / static_cast<double>(count);
            c[1] += p[1] / static_cast<double>(count);
        }
        if (std::fabs(c[0] - side / 2) < hole / 2 && std::fabs(c[1] - side / 2) < hole / 2)
            continue;
        cells->InsertNextCell(count, ids);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(grid->GetPoints());
    mesh->SetPolys(cells);
    return mesh;
}

TEST(ShellRimClosingTest, BadInputsGiveAnEmptyShell)
{
    const auto r = wall(MeshFactory::flatGrid(4, 4, 1.0));
    const auto other = wall(MeshFactory::flatGrid(5, 5, 1.0));
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    const std::pair<vtkPolyData*, vtkPolyData*> cases[]
        = {{nullptr, r.outer}, {r.inner, nullptr}, {empty, empty}, {r.inner, other.outer}};
    for (const auto& [inner, outer] : cases) {
        const auto shell = VolumeBuilder::closeRim(inner, outer, 8, 0, 0.55);
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->GetNumberOfCells(), 0);
    }
}

// Rim mode closes an open cap into one printable shell; a closed input
// gives its two faces, without strips or walls.
TEST(ShellRimClosingTest, ClosesOpenAndClosedSurfacesIntoShells)
{
    auto cap = vtkSmartPointer<vtkSphereSource>::New();
    cap->SetRadius(50.0);
    cap->SetThetaResolution(64);
    cap->SetPhiResolution(32);
    cap->SetEndPhi(90.0);
    cap->Update();
    const auto open = wall(cap->GetOutput());
    const auto shell = VolumeBuilder::closeRim(open.inner, open.outer, 8, 0, 0.55);
    EXPECT_TRUE(volume::isClosedManifold(shell));
    EXPECT_NE(shell->GetPointData()->GetNormals(), nullptr);
    // 3 mm over a 50 mm hemisphere: about 2 pi 51.5^2 x 3 mm^3 (facets and smoothing within 5 %).
    EXPECT_NEAR(enclosedVolume(shell), 2.0 * std::numbers::pi * 51.5 * 51.5 * 3.0, 0.05 * 50000.0);

    const auto ball = MeshFactory::ellipsoidHead({.targetTriangles = 4000});
    const auto closed = wall(ball);
    const auto both = VolumeBuilder::closeRim(closed.inner, closed.outer, 8, 0, 0.55);
    EXPECT_TRUE(volume::isClosedManifold(both));
    EXPECT_EQ(both->GetNumberOfPolys(), 2 * ball->GetNumberOfPolys());
}

/// The inputs of closeRim's phases for a pair of faces.
struct RimInputs {
    std::vector<geom::DirectedEdge> edges;
    std::vector<std::vector<vtkIdType>> loops;
    builder_detail::PointCells links;
    std::vector<builder_detail::Vec> inner, outer;
};

RimInputs rimInputs(const VolumeBuildResult& faces)
{
    RimInputs in;
    in.edges = VolumeBuilder::boundaryEdgePairs(faces.inner);
    in.loops
        = geom::selectClosedLoops(geom::chainBoundaryEdges(in.edges, faces.inner->GetNumberOfPoints()), 3);
    in.links = builder_detail::buildPointCells(faces.inner);
    in.inner = builder_detail::readPoints(faces.inner);
    in.outer = builder_detail::readPoints(faces.outer);
    return in;
}

// The rim's section bulges by s(1 - s) x bulge x wall out of the opening: on
// a straight side of a long loop, 0.25 x 0.55 x 3 mm = 0.4125 mm at mid
// height. One row, or no bulge, gives a straight rim.
TEST(ShellRimClosingTest, RimStripBulgesOutOfTheOpening)
{
    const auto faces = wall(MeshFactory::flatGrid(50, 50, 2.0)); // 100 mm square, z = 0
    struct Case {
        int rows;
        double bulge;
        double reach;
    };
    const Case cases[] = {{32, 0.55, 0.4125}, {32, 0.0, 0.0}};
    for (const auto& c : cases) {
        auto in = rimInputs(faces);
        ASSERT_EQ(in.loops.size(), 1u);
        const auto strips
            = builder_detail::buildRimStrips(in.links, in.loops, 3.0, c.bulge, c.rows, in.inner, in.outer);
        EXPECT_EQ(strips.points.size(), 31u * in.loops[0].size());
        // The largest distance of rim points from the segment P0-P1 of their
        // loop vertex (side y = 0, vertices every 2 mm), reached at mid
        // height: the rim direction leans along x on this triangulation, so
        // measure in the plane.
        double reach = -1.0;
        for (const auto& p : strips.points)
            if (std::fabs(p[0] - 50.0) < 10.0 && p[1] < 1.0)
                reach = std::max(reach, std::hypot(p[0] - 2.0 * std::round(p[0] / 2.0), p[1]));
        EXPECT_NEAR(reach, c.reach, 1e-5) << c.rows << " " << c.bulge;
    }
    auto in = rimInputs(faces);
    const auto singleRow
        = builder_detail::buildRimStrips(in.links, in.loops, 3.0, 0.55, 1, in.inner, in.outer);
    EXPECT_TRUE(singleRow.points.empty()); // straight from the inner loop to the outer one
    EXPECT_EQ(singleRow.triangles->GetNumberOfCells(), 2 * static_cast<vtkIdType>(in.loops[0].size()));

    // Through closeRim: 0 rows act as 1 and a negative bulge as 0; the final
    // smoothing keeps part of the bulge.
    const auto reachOf = [](vtkPolyData* shell) {
        double reach = -1.0, p[3];
        for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
            shell->GetPoint(i, p);
            if (std::fabs(p[0] - 50.0) < 10.0)
                reach = std::max(reach, -p[1]);
        }
        return reach;
    };
    const auto bulged = VolumeBuilder::closeRim(faces.inner, faces.outer, 32, 0, 0.55);
    const auto noRows = VolumeBuilder::closeRim(faces.inner, faces.outer, 0, 0, 0.55);
    const auto oneRow = VolumeBuilder::closeRim(faces.inner, faces.outer, 1, 0, 0.55);
    const auto negative = VolumeBuilder::closeRim(faces.inner, faces.outer, 32, 0, -1.0);
    const auto straight = VolumeBuilder::closeRim(faces.inner, faces.outer, 32, 0, 0.0);
    for (vtkPolyData* shell : {bulged.Get(), noRows.Get(), negative.Get()})
        EXPECT_TRUE(volume::isClosedManifold(shell));
    EXPECT_GT(reachOf(bulged), 0.15);
    EXPECT_EQ(noRows->GetNumberOfPoints(), oneRow->GetNumberOfPoints());
    EXPECT_DOUBLE_EQ(reachOf(noRows), reachOf(oneRow));
    EXPECT_EQ(negative->GetNumberOfPoints(), straight->GetNumberOfPoints());
    EXPECT_DOUBLE_EQ(reachOf(negative), reachOf(straight));
}

// Taper mode: the faces approach each other near the brim (main rim, slope
// 0.5) and the hole (other loop, slope 1), by at most 45 % of the wall each.
// Without bulge nothing is pulled. Side walls then close every edge.
TEST(ShellRimClosingTest, TaperThinsTheWallTowardBrimAndHole)
{
    const auto faces = wall(patchWithHole(100.0, 1.0, 20.0));
    const auto gapAt = [](const RimInputs& in, double x, double y) {
        for (std::size_t i = 0; i < in.inner.size(); ++i)
            if (std::fabs(in.inner[i][0] - x) < 1e-6 && std::fabs(in.inner[i][1] - y) < 1e-6)
                return std::fabs(in.outer[i][2] - in.inner[i][2]);
        return -1.0;
    };
    auto flat = rimInputs(faces);
    builder_detail::taperTowardRims(
        flat.links, flat.edges, flat.loops, 3.0, 0.0, 0.0, flat.inner, flat.outer);
    EXPECT_DOUBLE_EQ(gapAt(flat, 50.0, 0.0), 3.0);

    auto in = rimInputs(faces);
    ASSERT_EQ(in.loops.size(), 2u);
    builder_detail::taperTowardRims(in.links, in.edges, in.loops, 3.0, 0.55, 0.0, in.inner, in.outer);
    // Rim width b = min(0.4 x 3, 0.55 x 3) = 1.2 mm: the gap at the edges is 3 - 2 x 1.2.
    EXPECT_NEAR(gapAt(in, 50.0, 0.0), 0.6, 1e-9);
    EXPECT_NEAR(gapAt(in, 40.0, 50.0), 0.6, 1e-9);
    // The width falls by 0.5 per mm from the brim and by 1 per mm from the hole.
    EXPECT_NEAR(gapAt(in, 50.0, 2.0), 2.6, 1e-9);
    EXPECT_NEAR(gapAt(in, 39.0, 50.0), 2.6, 1e-9);
    EXPECT_NEAR(gapAt(in, 50.0, 3.0), 3.0, 1e-9);
    EXPECT_NEAR(gapAt(in, 38.0, 50.0), 3.0, 1e-9);

    // With a floor the faces stop where the wall left is the floor: 2.4 mm
    // at both edges, the full wall where the taper asks for less.
    auto floored = rimInputs(faces);
    builder_detail::taperTowardRims(
        floored.links, floored.edges, floored.loops, 3.0, 0.55, 2.4, floored.inner, floored.outer);
    EXPECT_NEAR(gapAt(floored, 50.0, 0.0), 2.4, 1e-9);
    EXPECT_NEAR(gapAt(floored, 40.0, 50.0), 2.4, 1e-9);
    EXPECT_NEAR(gapAt(floored, 50.0, 2.0), 2.6, 1e-9);
    EXPECT_NEAR(gapAt(floored, 50.0, 3.0), 3.0, 1e-9);
    // A floor at or above the wall leaves it whole.
    auto whole = rimInputs(faces);
    builder_detail::taperTowardRims(
        whole.links, whole.edges, whole.loops, 3.0, 0.55, 3.0, whole.inner, whole.outer);
    EXPECT_DOUBLE_EQ(gapAt(whole, 50.0, 0.0), 3.0);

    // Repeated runs: every coincident point is merged every time.
    for (const double bulge : {0.0, 0.55, 0.0, 0.55, 0.55, 0.55}) {
        const auto shell = VolumeBuilder::closeRim(faces.inner, faces.outer, 8, 1, bulge);
        EXPECT_TRUE(volume::isClosedManifold(shell)) << bulge;
        // 100 x 100 - 20 x 20 mm at 3 mm, less the taper and the rounding of the final smoothing.
        EXPECT_NEAR(enclosedVolume(shell), 9600.0 * 3.0, 0.06 * 28800.0) << bulge;
    }
}

} // namespace

// Near a square corner of a cut rim the offsets of two points a few
// hundredths of a millimetre apart can converge until their outer points lie
// within the shell's merge distance (seen at the forearm cut of a 300k-triangle
// hand). The fold is made here directly, beside a corner of a flat patch: the
// outer point of one neighbour of a point is laid on the outer point of
// another neighbour it shares no edge with. Joined for lying together, the
// two tied their edges to the point between them into one edge of four
// triangles; the shell must stay one closed, manifold solid.
TEST(ShellRimClosingTest, TwoOuterPointsAFoldBringsTogetherStayApart)
{
    const auto faces = wall(MeshFactory::flatGrid(8, 8, 1.0));
    ASSERT_NE(faces.inner, nullptr);
    vtkPolyData* inner = faces.inner;
    vtkIdType centre = 0;
    double best = 1e300;
    for (vtkIdType i = 0; i < inner->GetNumberOfPoints(); ++i) {
        double p[3];
        inner->GetPoint(i, p);
        const double d = std::hypot(p[0] - 1.0, p[1] - 1.0);
        if (d < best) {
            best = d;
            centre = i;
        }
    }
    std::set<std::pair<vtkIdType, vtkIdType>> edges;
    std::set<vtkIdType> around;
    for (const auto& [a, b] : geom::collectPolygonEdges(inner).edges) {
        edges.insert({std::min(a, b), std::max(a, b)});
        if (a == centre)
            around.insert(b);
    }
    vtkIdType u = -1, w = -1;
    for (const vtkIdType a : around)
        for (const vtkIdType b : around)
            if (u < 0 && a < b && edges.count({a, b}) == 0) {
                u = a;
                w = b;
            }
    ASSERT_GE(u, 0) << "no two neighbours without a common edge";
    auto folded = vtkSmartPointer<vtkPolyData>::New();
    folded->DeepCopy(faces.outer);
    folded->GetPoints()->SetPoint(w, folded->GetPoint(u));

    for (const int rows : {1, 32}) {
        SCOPED_TRACE(rows);
        const auto shell = VolumeBuilder::closeRim(inner, folded, rows, 0, 0.55);
        const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(shell, {.expectedParts = 1});
        EXPECT_TRUE(check.passed) << check.detail;
    }
}

// The band weights are those of a Dijkstra search from the loop vertices,
// bit for bit, on a noisy face (edges of many lengths, so that distances are
// corrected more than once) with seeds in two places and a band of many
// edges, and with a band too narrow to leave the seeds.
TEST(ShellRimClosingTest, BandWeightsAreThoseOfADijkstraSearch)
{
    const auto face = testsupport::withUniformNoise(MeshFactory::flatGrid(90, 70, 0.65), 0.2, 5);
    const auto links = builder_detail::buildPointCells(face);
    const auto inner = builder_detail::readPoints(face);
    const std::vector<std::vector<vtkIdType>> loops {{0, 1, 2, 3, 91, 182}, {3000, 3001, 3091, 3000}};
    for (const double band : {18.0, 0.1}) {
        std::vector<double> distance(inner.size(), std::numeric_limits<double>::infinity());
        using Entry = std::pair<double, std::size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        for (const auto& loop : loops)
            for (const vtkIdType id : loop) {
                distance[static_cast<std::size_t>(id)] = 0.0;
                queue.emplace(0.0, static_cast<std::size_t>(id));
            }
        while (!queue.empty()) {
            const auto [d, p] = queue.top();
            queue.pop();
            if (d > distance[p])
                continue;
            for (std::size_t c = links.start[p]; c < links.start[p + 1]; ++c)
                for (std::size_t k = links.cellStart[links.cells[c]]; k < links.cellStart[links.cells[c] + 1]; ++k) {
                    const auto q = static_cast<std::size_t>(links.cellIds[k]);
                    const double next = d + builder_detail::length(builder_detail::sub(inner[q], inner[p]));
                    if (next < distance[q] && next < band) {
                        distance[q] = next;
                        queue.emplace(next, q);
                    }
                }
        }
        std::vector<double> expected(inner.size(), 0.0);
        for (std::size_t i = 0; i < inner.size(); ++i)
            if (distance[i] < band)
                expected[i] = 1.0 - geom::smoothstep(distance[i] / band);
        const std::vector<double> weight = builder_detail::rimBandWeights(links, loops, inner, band);
        EXPECT_EQ(weight, expected) << "band " << band;
        EXPECT_GT(std::count_if(weight.begin(), weight.end(), [](double w) { return w > 0.0; }),
            band > 1.0 ? 1000 : 0);
    }
}

// What the relaxation cannot clear is told with its place, as the shell's
// file will hold it: here a scan whose surface is folded over itself, in its
// plane, around one point pushed past its neighbour (the inner face lies on
// the scan and gives nothing back). Beside the rim, the rim's smoothing
// takes the same fold out before the last search: nothing is told there.
// The shell keeps single-precision points, the ones the relaxation judged.
TEST(ShellRimClosingTest, CrossingsTheRelaxationCannotClearAreToldWithTheirPlace)
{
    constexpr int kSide = 30;
    constexpr double kStep = 2.0;
    volume::pipeline::ShellFaultsLeft left;
    const struct {
        const char* name;
        double across; ///< the fold's distance from the rim along y
        bool left;     ///< whether the written shell still crosses there
    } cases[] = {{"in the middle", kSide * kStep / 2.0, true}, {"beside the rim", 2.0 * kStep, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto surface = MeshFactory::flatGrid(kSide, kSide, kStep);
        const double at[3] = {kSide * kStep / 2.0, c.across, 0.0};
        const vtkIdType centre = nearestPointId(surface, at);
        double fold[3];
        surface->GetPoint(centre, fold);
        fold[0] += 1.3 * kStep; // past the next point along x
        surface->GetPoints()->SetPoint(centre, fold);
        const auto faces = wall(surface);
        ASSERT_NE(faces.outer, nullptr);

        left.pairs = -1;
        const auto shell = VolumeBuilder::closeRim(faces.inner, faces.outer, 8, 0, 0.55, nullptr, 0.0, &left);
        ASSERT_GT(shell->GetNumberOfCells(), 0);
        EXPECT_EQ(shell->GetPoints()->GetDataType(), VTK_FLOAT);
        const auto crossing = mesh::MeshLoadService {}.detectSelfIntersections(shell, {}).intersectingPairs;
        if (!c.left) {
            EXPECT_EQ(crossing, 0) << "the rim's smoothing no longer takes the fold out";
            EXPECT_EQ(left.pairs, 0) << "a crossing the rim's phases took out is still told";
            continue;
        }
        EXPECT_GT(crossing, 0) << "the folded scan no longer crosses itself";
        EXPECT_GE(left.pairs, crossing) << "a crossing of the written shell went untold";
        const double off = std::sqrt(vtkMath::Distance2BetweenPoints(left.place.data(), fold));
        EXPECT_LT(off, 2.0 * kStep) << "the place told is not at the fold";
    }

    // A clean wall tells nothing.
    const auto clean = wall(MeshFactory::flatGrid(kSide, kSide, kStep));
    VolumeBuilder::closeRim(clean.inner, clean.outer, 8, 0, 0.55, nullptr, 0.0, &left);
    EXPECT_EQ(left.pairs, 0);
}

namespace {

/// An open channel on a grid of `step`: a back plate at y = 10 across
/// x in [-halfWidth, halfWidth], square side walls down to y = -6, along z in [0, length].
vtkSmartPointer<vtkPolyData> squareChannel(double halfWidth, double length, double step)
{
    std::vector<std::array<double, 2>> section;
    for (double y = -6.0; y < 10.0 - 1e-9; y += step)
        section.push_back({-halfWidth, y});
    for (double x = -halfWidth; x < halfWidth - 1e-9; x += step)
        section.push_back({x, 10.0});
    for (double y = 10.0; y >= -6.0 - 1e-9; y -= step)
        section.push_back({halfWidth, y});
    const auto rows = static_cast<vtkIdType>(std::lround(length / step));
    const auto across = static_cast<vtkIdType>(section.size());
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (vtkIdType k = 0; k <= rows; ++k)
        for (const auto& q : section)
            points->InsertNextPoint(q[0], q[1], static_cast<double>(k) * step);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType k = 0; k < rows; ++k)
        for (vtkIdType i = 0; i + 1 < across; ++i) {
            const vtkIdType a = k * across + i;
            const vtkIdType first[3] = {a, a + across + 1, a + 1}, second[3] = {a, a + across, a + across + 1};
            polys->InsertNextCell(3, first);
            polys->InsertNextCell(3, second);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

} // namespace

// A fold the relaxation cannot clear keeps it widening its band; over the
// channel's square back corner beside it the neighbours' mean lies inside
// the wall, and the corner was drawn in (0.25 mm here, half the wall at a
// splint's open end) though the fold is not on it.
TEST(ShellRimClosingTest, AFoldThatHoldsOutDoesNotDrawAConvexCornerBesideItIntoTheWall)
{
    constexpr double kHalfWidth = 20.0, kLength = 40.0, kStep = 2.0;
    const auto cornerWalls = [&](bool folded) {
        auto surface = squareChannel(kHalfWidth, kLength, kStep);
        if (folded) {
            // One back-plate point a step from the corner pushed past its neighbour along z.
            const double at[3] = {-kHalfWidth + kStep, 10.0, kLength / 2.0};
            const vtkIdType nearest = nearestPointId(surface, at);
            double p[3];
            surface->GetPoint(nearest, p);
            p[2] += 1.3 * kStep;
            surface->GetPoints()->SetPoint(nearest, p);
        }
        const auto faces = wall(surface);
        volume::pipeline::ShellFaultsLeft left;
        const auto shell = VolumeBuilder::closeRim(faces.inner, faces.outer, 8, 0, 0.55, nullptr, 0.0, &left);
        EXPECT_EQ(left.pairs > 0, folded) << "the fold no longer holds out, or a clean channel crosses";
        auto tree = vtkSmartPointer<vtkOBBTree>::New();
        tree->SetDataSet(shell);
        tree->BuildLocator();
        // The wall across the corner, along its bisector, a step and a half either side of the fold.
        std::vector<double> walls;
        for (const double z : {kLength / 2.0 - 3.0, kLength / 2.0 + 3.0}) {
            const double from[3] = {-kHalfWidth, 10.0, z}, to[3] = {-kHalfWidth - 10.0, 20.0, z};
            auto hits = vtkSmartPointer<vtkPoints>::New();
            tree->IntersectWithLine(from, to, hits, nullptr);
            double nearest = std::numeric_limits<double>::infinity();
            for (vtkIdType k = 0; k < hits->GetNumberOfPoints(); ++k) {
                const double d = std::sqrt(vtkMath::Distance2BetweenPoints(hits->GetPoint(k), from));
                if (d > 0.05)
                    nearest = std::min(nearest, d);
            }
            walls.push_back(nearest);
        }
        return walls;
    };
    const std::vector<double> clean = cornerWalls(false);
    const std::vector<double> folded = cornerWalls(true);
    ASSERT_EQ(clean.size(), folded.size());
    for (std::size_t k = 0; k < clean.size(); ++k) {
        ASSERT_TRUE(std::isfinite(clean[k]));
        EXPECT_GT(clean[k], 3.0);
        EXPECT_NEAR(folded[k], clean[k], 0.05) << "the corner beside the fold was drawn into the wall";
    }
}
