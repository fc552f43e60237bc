// The kernels of the three local brushes on small flat grids: smoothing
// (iterations, spacing, boundary rims, displacement), inflation (approach,
// falloff, relaxation, missing normals) and density remeshing (split and
// collapse thresholds, the shared-edge split, unsupported meshes, change lists
// applied to the live polydata and the compacted output).

#include "scene/Mesh.h"
#include "support/MeshFactory.h"
#include "tools/sculpt/Brush.h"
#include "tools/sidetools/LocalInflateEngine.h"
#include "tools/sidetools/LocalRemeshEngine.h"
#include "tools/sidetools/LocalSmoothEngine.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>

namespace {

using P3 = std::array<double, 3>;

// Used to check that the engines' limits also hold for NaN, which makes ordinary comparisons
// false.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Id of the grid point nearest to (x, y, 0).
vtkIdType pointAt(vtkPolyData* mesh, double x, double y)
{
    // Returned unchanged for a mesh without points.
    vtkIdType best = -1;
    double bestD = 1e300;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        // The height is left out, so a point that was raised straight up is still found by its
        // place in the grid.
        const double d = (p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y);
        // On a tie the lower id wins, as only a strictly smaller distance replaces the best one.
        if (d < bestD)
            bestD = d, best = i;
    }
    return best;
}

// Returns a copy, so a position kept before a stamp stays as it was when the mesh moves.
P3 positionOf(vtkPolyData* mesh, vtkIdType id)
{
    P3 p;
    mesh->GetPoint(id, p.data());
    return p;
}

// The falloff values x1, x2 and k keep the defaults of Brush. The remesh tests use this helper
// too, with strength 0, because their edge length is passed separately.
Brush smoothBrush(double size, double strength)
{
    Brush b;
    b.type = BrushType::Smooth;
    b.size = static_cast<float>(size);
    b.strength = strength;
    return b;
}

/// A 20 x 20 mm grid (1 mm spacing) with the cells of the 4 x 4 mm square
/// around (10, 10) removed: a hole with a rim.
vtkSmartPointer<vtkPolyData> gridWithHole()
{
    auto grid = testsupport::MeshFactory::flatGrid(20, 20, 1.0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        vtkNew<vtkIdList> ids;
        grid->GetCellPoints(c, ids);
        double centre[2] = {0, 0};
        // The grid consists of triangles, so the centroid is the mean of three corners.
        for (vtkIdType k = 0; k < 3; ++k) {
            double p[3];
            grid->GetPoint(ids->GetId(k), p);
            centre[0] += p[0] / 3.0, centre[1] += p[1] / 3.0;
        }
        // Testing the centroid instead of the corners removes exactly the triangles inside 8 to 12
        // on both axes and leaves the ones that merely touch the square.
        if (std::abs(centre[0] - 10.0) < 2.0 && std::abs(centre[1] - 10.0) < 2.0)
            continue;
        polys->InsertNextCell(ids);
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared and not compacted, so ids match the full grid. The nine points inside
    // the hole, 9 to 11 on both axes, remain without cells.
    out->SetPoints(grid->GetPoints());
    out->SetPolys(polys);
    return out;
}

} // namespace

TEST(LocalSmoothEngine, IterationsFollowStrengthAndAreBounded)
{
    struct Case {
        double strength;
        int iterations;
    };
    for (const Case& c : {Case {0.2, 0}, Case {0.25, 1}, Case {4.0, 8}, Case {100.0, 16}, Case {1e300, 16},
             Case {-3.0, 0}, Case {kNaN, 0}, Case {std::numeric_limits<double>::infinity(), 0}})
        EXPECT_EQ(LocalSmoothEngine::iterationsFor(c.strength), c.iterations) << c.strength;
}

// inner is held to 0 to 0.99, outer to between inner + 0.01 and 1, and the exponent to 0.2 to 5.
// The order matters, since the lower bound of outer uses the inner value already clamped: 0.5 with
// 0.2 becomes 0.5 with 0.51, and outer stays above inner.
TEST(LocalSmoothEngine, FalloffShapeIsClampedAndNanTakesTheLowerBound)
{
    struct Case {
        double x1, x2, k;
        double inner, outer, exponent;
    };
    for (const Case& c : {Case {1.5, 1.0, 0.0, 0.99, 1.0, 0.2}, Case {0.0, 1.0, 1.0, 0.0, 1.0, 1.0},
             Case {0.5, 0.2, 9.0, 0.5, 0.51, 5.0}, Case {kNaN, kNaN, kNaN, 0.0, 0.01, 0.2}}) {
        Brush b;
        b.x1 = c.x1, b.x2 = c.x2, b.k = c.k;
        const auto shape = b.clampedFalloffShape();
        EXPECT_DOUBLE_EQ(shape.inner, c.inner);
        EXPECT_DOUBLE_EQ(shape.outer, c.outer);
        EXPECT_DOUBLE_EQ(shape.exponent, c.exponent);
    }
}

TEST(LocalSmoothEngine, FlatPatchStaysFlatAndASpikeIsPulledDown)
{
    Mesh mesh(testsupport::MeshFactory::flatGrid(20, 20, 1.0));
    vtkPolyData* pd = mesh.polyData;
    const vtkIdType spike = pointAt(pd, 10, 10);
    // One point 3 mm above its neighbours is the sharpest feature this grid can carry.
    pd->GetPoints()->SetPoint(spike, 10, 10, 3.0);
    LocalSmoothEngine engine;
    // Strength 4 means eight iterations, enough to bring the apex under a third of its height.
    Brush brush = smoothBrush(4.0, 4.0);
    engine.bindBrush(&brush);
    engine.beginStroke(&mesh);
    engine.applyStamp(&mesh, &brush, {10, 10, 3}); // on the apex, as the pick finds it
    EXPECT_LT(positionOf(pd, spike)[2], 1.0);
    for (vtkIdType i = 0; i < pd->GetNumberOfPoints(); ++i) {
        if (i == spike)
            continue;
        // Smoothing blends a point with the mean of its neighbours, so starting from heights of 0
        // and 3 no result can fall below 0, apart from rounding.
        EXPECT_GE(positionOf(pd, i)[2], -1e-12); // nothing is pushed below the plane
    }
    // On a flat patch the points only slide within the plane.
    Mesh flat(testsupport::MeshFactory::flatGrid(20, 20, 1.0));
    // Binding again drops what the engine holds from the stroke on the other mesh.
    engine.bindBrush(&brush);
    engine.applyStamp(&flat, &brush, {10, 10, 0});
    for (vtkIdType i = 0; i < flat.polyData->GetNumberOfPoints(); ++i)
        EXPECT_NEAR(positionOf(flat.polyData, i)[2], 0.0, 1e-12);
}

// A rim vertex must not be averaged with the inner side of the surface, or a hole would widen with
// each stamp. The expected position is therefore built from the two rim neighbours alone.
TEST(LocalSmoothEngine, RimVertexMovesOnlyTowardsItsTwoRimNeighbours)
{
    Mesh mesh(gridWithHole());
    vtkPolyData* pd = mesh.polyData;
    // Push one rim vertex (on the hole's lower edge) into the hole's direction.
    const vtkIdType rim = pointAt(pd, 10, 8);
    pd->GetPoints()->SetPoint(rim, 10, 8.6, 0.0);
    const P3 left = positionOf(pd, pointAt(pd, 9, 8));
    const P3 right = positionOf(pd, pointAt(pd, 11, 8));
    LocalSmoothEngine engine;
    // Built by hand so that the flags can be read before a stamp is computed.
    engine.buildTopology(pd, pd->GetNumberOfPoints());
    ASSERT_TRUE(engine.boundaryFlags()[static_cast<std::size_t>(rim)]);
    // (10, 4) is away from both the hole and the outer border at y = 0.
    EXPECT_FALSE(engine.boundaryFlags()[static_cast<std::size_t>(pointAt(pd, 10, 4))]);

    // Twice 0.5 is one pass. With a single pass the neighbours still have their original
    // positions, so the result can be written as one formula.
    Brush brush = smoothBrush(3.0, 0.5); // one Jacobi iteration
    const P3 start = positionOf(pd, rim);
    const auto updates = engine.computeStamp(pd, &brush, start);
    // The stamp is centred on the vertex, so its distance is 0. Taking the weight from Brush keeps
    // the expectation in step with the falloff function.
    const double w = Brush::getParametricFalloff(0.0, 0.0, 1.0, 1.0);
    bool found = false;
    for (const auto& u : updates) {
        if (u.pointId != rim)
            continue;
        found = true;
        // Both neighbours have y = 8, so the vertex moves from 8.6 towards 8.0 by the share w. A
        // pull from the row at y = 7 would take it further.
        for (std::size_t a = 0; a < 3; ++a)
            EXPECT_NEAR(u.position[a], start[a] * (1 - w) + 0.5 * (left[a] + right[a]) * w, 1e-9);
    }
    // Guards the loop above, which checks nothing if the rim vertex gets no update.
    EXPECT_TRUE(found);
    // computeStamp only reads: the vertex is still where it was.
    EXPECT_NEAR(positionOf(pd, rim)[1], 8.6, 1e-12);
}

// A stamp is skipped when it is closer than 0.12 of the radius to the last one, here 0.6 mm. A
// step of 0.5 mm is dropped, one of 0.7 mm is applied.
TEST(LocalSmoothEngine, CloseStampsAreSkippedAndDisplacementAccumulates)
{
    Mesh mesh(testsupport::MeshFactory::flatGrid(20, 20, 1.0));
    vtkPolyData* pd = mesh.polyData;
    for (vtkIdType i = 0; i < pd->GetNumberOfPoints(); ++i) {
        P3 p = positionOf(pd, i);
        // A wavy surface, because on a flat one the points would hardly move and the displacement
        // would have nothing to record.
        pd->GetPoints()->SetPoint(i, p[0], p[1], 0.3 * std::sin(3.0 * p[0]) * std::cos(2.0 * p[1]));
    }
    LocalSmoothEngine engine;
    Brush brush = smoothBrush(5.0, 2.0);
    engine.bindBrush(&brush);
    engine.beginStroke(&mesh);
    // Fetched after beginStroke, which puts the array on the mesh. The pointer is not owned here,
    // so it must not be used after clearDisplacement.
    auto* displacement = vtkFloatArray::SafeDownCast(pd->GetPointData()->GetArray("localSmoothDisplacement"));
    ASSERT_NE(displacement, nullptr);
    // Positions are left alone, but the stamp's place is remembered, which is what causes the next
    // call to be skipped.
    EXPECT_FALSE(engine.computeStamp(pd, &brush, {10, 10, 0}).empty());
    EXPECT_TRUE(engine.computeStamp(pd, &brush, {10.5, 10, 0}).empty()); // 0.1 r away
    // Forgets that place. Without it the stamp below, at distance 0 from the one just computed,
    // would be skipped as well.
    engine.bindBrush(&brush);
    engine.applyStamp(&mesh, &brush, {10, 10, 0});
    const vtkIdType probe = pointAt(pd, 11, 10);
    const float first = displacement->GetValue(probe);
    EXPECT_GT(first, 0.0f);
    engine.applyStamp(&mesh, &brush, {10.7, 10, 0}); // more than 0.12 r away: applied
    // The array adds up over the stroke: the second stamp raises the value left by the first
    // instead of replacing it.
    EXPECT_GT(displacement->GetValue(probe), first);
    engine.clearDisplacement(&mesh);
    EXPECT_EQ(pd->GetPointData()->GetArray("localSmoothDisplacement"), nullptr);
}

// Each stamp moves the height a fifth of the way to its target, amount times falloff. At the
// centre with 1.5: 0.2 * 1.5 = 0.3, then 0.3 + 0.2 * (1.5 - 0.3) = 0.54. The height thus nears the
// amount without passing it, and a negative amount carves in the same way.
TEST(LocalInflateEngine, HeightApproachesTheAmountWithTheFalloff)
{
    auto grid = testsupport::MeshFactory::flatGrid(20, 20, 1.0);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(grid);
    normals->Update();
    // Belongs to the filter, which has to stay alive for the rest of the test. A flat grid has no
    // sharp edges to split, so the points stay where pointAt expects them.
    vtkPolyData* pd = normals->GetOutput();
    const vtkIdType centre = pointAt(pd, 10, 10);
    const vtkIdType half = pointAt(pd, 15, 10);
    // Its sign depends on the winding of the triangles, so the expected offset is multiplied by it
    // instead of assuming a normal along +z.
    const double nz = pd->GetPointData()->GetNormals()->GetTuple3(centre)[2];
    struct Case {
        double amount;
        std::vector<double> heights;
    };
    for (const Case& c : {Case {1.5, {0.3, 0.54}}, Case {-1.5, {-0.3, -0.54}}}) {
        // Heights are kept inside the engine from stamp to stamp, so the second amount needs a new
        // engine to start from 0.
        LocalInflateEngine engine;
        for (double expected : c.heights) {
            // A single id is a rim point of its stamp, so no relaxation applies.
            auto updates = engine.computeStamp(pd, {centre}, {10, 10, 0}, 10.0, c.amount, 0.2);
            ASSERT_EQ(updates.size(), 1u);
            EXPECT_NEAR(engine.heightOf(centre), expected, 1e-12);
            // The stamp returns positions without writing them, so pd is still flat and the second
            // update is again base plus full height, not an addition to the first.
            EXPECT_NEAR(updates[0].position[2], expected * nz, 1e-12);
        }
    }
    LocalInflateEngine engine;
    engine.computeStamp(pd, {half}, {10, 10, 0}, 10.0, 1.5, 0.2);
    EXPECT_NEAR(engine.heightOf(half), 0.2 * 0.75, 1e-12); // target 0.5 a at half the radius
    engine.computeStamp(pd, {pointAt(pd, 20, 10)}, {10, 10, 0}, 10.0, 1.5, 0.2);
    // The falloff has reached 0 at the radius, so the target and the height are both 0.
    EXPECT_EQ(engine.heightOf(pointAt(pd, 20, 10)), 0.0); // at the radius
    // An amount of 0 and, below, a radius of 0 give no updates at all, even for a point at the
    // centre.
    EXPECT_TRUE(engine.computeStamp(pd, {centre}, {10, 10, 0}, 10.0, 0.0, 0.2).empty());
    EXPECT_TRUE(engine.computeStamp(pd, {centre}, {10, 10, 0}, 0.0, 1.5, 0.2).empty());
}

// A point is relaxed only if its neighbours all belong to the stamp. The centre is surrounded by
// the ring, while the ring points have neighbours outside and keep the plain falloff height; this
// ties the stamp to the untouched surface around it.
TEST(LocalInflateEngine, InnerPointsRelaxAndRimPointsKeepTheirHeight)
{
    auto pd = testsupport::MeshFactory::flatGrid(20, 20, 1.0);
    const vtkIdType centre = pointAt(pd, 10, 10);
    // The centre and its eight surrounding points, nine ids in total.
    std::vector<vtkIdType> ids {centre};
    std::vector<vtkIdType> ring;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (dx || dy)
                ring.push_back(pointAt(pd, 10 + dx, 10 + dy));
    ids.insert(ids.end(), ring.begin(), ring.end());
    LocalInflateEngine engine;
    // No normals, centre below the plane: everything moves along +z.
    const auto updates = engine.computeStamp(pd, ids, {10, 10, -1}, 10.0, 1.5, 0.2);
    ASSERT_EQ(updates.size(), ids.size());
    // Base distances from the centre: 1 (centre point), sqrt 2 (edge ring), sqrt 3 (diagonals).
    auto unrelaxed = [](double d) { return 0.2 * 1.5 * Brush::getFalloff(d, 10.0); };
    // Averaging with lower neighbours brings the centre down, but not below the lowest of them,
    // the diagonal points. Hence the two bounds instead of an exact value.
    EXPECT_LT(engine.heightOf(centre), unrelaxed(1.0));
    EXPECT_GT(engine.heightOf(centre), unrelaxed(std::sqrt(3.0)));
    EXPECT_NEAR(engine.heightOf(pointAt(pd, 11, 10)), unrelaxed(std::sqrt(2.0)), 1e-12);
    EXPECT_NEAR(engine.heightOf(pointAt(pd, 11, 11)), unrelaxed(std::sqrt(3.0)), 1e-12);
    for (const auto& u : updates) {
        const P3 base = positionOf(pd, u.pointId);
        // Without normals the shared direction is straight up, so the points must not drift
        // sideways.
        EXPECT_NEAR(u.position[0], base[0], 1e-12);
        EXPECT_NEAR(u.position[2], engine.heightOf(u.pointId), 1e-12);
    }
    // Symmetric offsets around a centre on the plane: no direction, no move.
    LocalInflateEngine still;
    for (const auto& u : still.computeStamp(pd, ids, {10, 10, 0}, 10.0, 1.5, 0.2))
        EXPECT_EQ(u.position, positionOf(pd, u.pointId));
}

// One corner of the edge is replaced by the new point in each half, at its own position in the
// triple, which keeps the winding. The two neighbours run through the edge in opposite directions,
// a to b and b to a, so both orders are tested.
TEST(LocalRemeshEngine, SplitOfASharedEdgeKeepsOrientation)
{
    using T = std::array<vtkIdType, 3>;
    const vtkIdType a = 0, b = 1, c = 2, d = 3, n = 4;
    EXPECT_EQ(LocalRemeshEngine::splitTriangleAtEdge({a, b, c}, a, b, n),
        (std::array<T, 2> {T {a, n, c}, T {n, b, c}}));
    EXPECT_EQ(LocalRemeshEngine::splitTriangleAtEdge({b, a, d}, a, b, n),
        (std::array<T, 2> {T {b, n, d}, T {n, a, d}}));
    // This triangle does not contain the edge a-b. It comes back twice, so a caller has to pass
    // only triangles that hold the edge or it would add a duplicate.
    EXPECT_EQ(LocalRemeshEngine::splitTriangleAtEdge({a, c, d}, a, b, n),
        (std::array<T, 2> {T {a, c, d}, T {a, c, d}}));
}

// The target is a blend, L * falloff + mean * (1 - falloff). For 0.7, 1.2 and 0.5 it is 0.95;
// edges above 4/3 of it, 1.267, are split and those below 0.8 of it, 0.76, collapse. The gap
// between both limits keeps a fresh edge from being changed back at once. With L = 0.01 an edge of
// 0.06 is still kept, so very small targets are raised; 0.05 would put the limit at 0.067. With
// falloff 0 only the mean of 1.0 counts and 1.2 stays.
TEST(LocalRemeshEngine, EdgeTargetsBlendFromTheCentreToThePatchMean)
{
    struct Case {
        double length, L, mean, falloff;
        int verdict; ///< 1 split, -1 collapse, 0 keep
    };
    for (const Case& c : {Case {1.27, 0.7, 1.2, 0.5, 1}, Case {1.26, 0.7, 1.2, 0.5, 0},
             Case {0.76, 0.7, 1.2, 0.5, 0}, Case {0.75, 0.7, 1.2, 0.5, -1}, Case {0.07, 0.01, 1.0, 1.0, 1},
             Case {0.06, 0.01, 1.0, 1.0, 0}, Case {1.2, 0.5, 1.0, 0.0, 0}})
        EXPECT_EQ(LocalRemeshEngine::classifyEdge(c.length, c.L, c.mean, c.falloff), c.verdict) << c.length;
}

TEST(LocalRemeshEngine, BadInputAndQuadMeshesChangeNothing)
{
    auto grid = testsupport::MeshFactory::flatGrid(10, 10, 2.0);
    Brush brush = smoothBrush(6.0, 0.0);
    LocalRemeshEngine engine;
    engine.bindBrush(&brush);
    // An edge length of zero, a negative one and NaN all return before the mesh is changed.
    EXPECT_TRUE(engine.computeStamp(grid, &brush, 0.0, {10, 10, 0}).empty());
    EXPECT_TRUE(engine.computeStamp(grid, &brush, -1.0, {10, 10, 0}).empty());
    EXPECT_TRUE(engine.computeStamp(grid, &brush, kNaN, {10, 10, 0}).empty());

    auto quads = testsupport::MeshFactory::quadMesh(10, 10, 2.0);
    // Bound again, so the quad mesh is examined as new and not taken for the grid.
    engine.bindBrush(&brush);
    EXPECT_TRUE(engine.computeStamp(quads, &brush, 0.5, {10, 10, 0}).empty());
    // The flag separates a mesh the engine cannot work on from a stamp that merely had nothing to
    // do; both give an empty result.
    EXPECT_TRUE(engine.unsupported());
    EXPECT_EQ(engine.maxCoverage(), 0.0);
    // A null output means that nothing was changed, so callers have to test for it before
    // replacing a mesh.
    EXPECT_EQ(engine.buildOutputMesh(), nullptr);
}

TEST(LocalRemeshEngine, SmallBrushOnlyAccumulatesCoverage)
{
    auto grid = testsupport::MeshFactory::flatGrid(10, 10, 2.0);
    Brush brush = smoothBrush(1.5, 0.0); // holds no vertex's whole triangle ring
    LocalRemeshEngine engine;
    engine.bindBrush(&brush);
    // Slightly off the vertex at (10, 10), which is 0.22 mm away and so within the 1.5 mm reach,
    // while the next vertices are about 2 mm away.
    const auto result = engine.computeStamp(grid, &brush, 0.3, {10.2, 10.1, 0});
    // Coverage records where the brush has been even when no triangle can be changed, so the
    // result is not empty here.
    EXPECT_FALSE(result.coverageDeltas.empty());
    EXPECT_TRUE(result.newPoints.empty());
    EXPECT_TRUE(result.replacedCells.empty());
    EXPECT_GT(engine.maxCoverage(), 0.0);
    // Coverage alone does not count as a modification, and therefore no output mesh is built.
    EXPECT_FALSE(engine.modified());
    EXPECT_EQ(engine.buildOutputMesh(), nullptr);
}

TEST(LocalRemeshEngine, StrokeKeepsLiveMeshInStepAndBuildsACleanOutput)
{
    struct Case {
        double spacing, target;
        bool refines;
    };
    // A coarse grid with a finer target has to gain points by splits, and a fine grid with a
    // coarser target has to lose them by collapses.
    for (const Case& c : {Case {2.0, 0.5, true}, Case {0.5, 2.0, false}}) {
        SCOPED_TRACE(c.refines ? "refine" : "coarsen");
        // Rounded, because a quotient just under a whole number would be cut to one cell less. The
        // results are 10 and 40 cells.
        const int cells = static_cast<int>(std::lround(20.0 / c.spacing));
        auto live = testsupport::MeshFactory::flatGrid(cells, cells, c.spacing);
        // Vertex colours as active scalars, and one array that the output drops.
        auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
        colours->SetName("Colors");
        colours->SetNumberOfComponents(3);
        colours->SetNumberOfTuples(live->GetNumberOfPoints());
        colours->FillValue(100);
        live->GetPointData()->SetScalars(colours);
        auto extra = vtkSmartPointer<vtkFloatArray>::New();
        extra->SetName("curvature");
        extra->SetNumberOfTuples(live->GetNumberOfPoints());
        live->GetPointData()->AddArray(extra);
        auto coverage = vtkSmartPointer<vtkFloatArray>::New();
        coverage->SetName(LocalRemeshEngine::kCoverageArray);
        coverage->SetNumberOfTuples(live->GetNumberOfPoints());
        coverage->FillValue(0.0f);
        live->GetPointData()->AddArray(coverage);
        // Exact positions of the outer border, kept in a set because ids change when the output is
        // compacted.
        std::set<P3> border;
        for (vtkIdType i = 0; i < live->GetNumberOfPoints(); ++i) {
            const P3 p = positionOf(live, i);
            if (p[0] < 1e-9 || p[1] < 1e-9 || p[0] > 20 - 1e-9 || p[1] > 20 - 1e-9)
                border.insert(p);
        }

        Brush brush = smoothBrush(30.0, 0.0); // covers the whole grid
        LocalRemeshEngine engine;
        engine.bindBrush(&brush);
        int operations = 0;
        for (int stamp = 0; stamp < 4; ++stamp) {
            // The four stamps are centred at x = 10, 14, 18 and 22. The last lies outside the
            // grid, but its 30 mm radius still covers all of it.
            const auto result = engine.computeStamp(live, &brush, c.target, {10.0 + 4.0 * stamp, 10, 0});
            // The work of one stamp is limited, so a large brush reaches the target length over
            // several stamps.
            EXPECT_LE(result.newPoints.size(), static_cast<std::size_t>(LocalRemeshEngine::kMaxOperations));
            // Splits show up as new points and collapses as moved ones, so the sum is above 0 in
            // both cases.
            operations += static_cast<int>(result.newPoints.size() + result.movedPoints.size());
            // Applied before the next stamp is computed, because a result refers to the ids of the
            // mesh as it was at that moment. Skipping one would put the live mesh and the engine
            // out of step.
            ASSERT_TRUE(LocalRemeshEngine::applyStampResult(live, result));
            EXPECT_EQ(live->GetNumberOfPoints(), static_cast<vtkIdType>(engine.vertexCount()));
            EXPECT_EQ(live->GetNumberOfCells(), static_cast<vtkIdType>(engine.triangleCount()));
            // New points need a tuple in the point arrays too; VTK expects point data to have as
            // many tuples as there are points.
            EXPECT_EQ(colours->GetNumberOfTuples(), live->GetNumberOfPoints());
            EXPECT_EQ(coverage->GetNumberOfTuples(), live->GetNumberOfPoints());
        }
        EXPECT_GT(operations, 0);
        ASSERT_TRUE(engine.modified());

        auto output = engine.buildOutputMesh();
        ASSERT_NE(output, nullptr);
        // The grids start with 11 * 11 = 121 and 41 * 41 = 1681 points.
        if (c.refines)
            EXPECT_GT(output->GetNumberOfPoints(), (cells + 1) * (cells + 1));
        else
            EXPECT_LT(output->GetNumberOfPoints(), (cells + 1) * (cells + 1));
        // Marks the points that a triangle uses. Collapses leave unused points behind, and the
        // output must not contain them.
        std::vector<int> used(static_cast<std::size_t>(output->GetNumberOfPoints()), 0);
        for (vtkIdType cell = 0; cell < output->GetNumberOfCells(); ++cell) {
            vtkNew<vtkIdList> ids;
            output->GetCellPoints(cell, ids);
            ASSERT_EQ(ids->GetNumberOfIds(), 3);
            // A set drops repeated ids, so fewer than three entries would mean a triangle
            // collapsed to a line or a point.
            std::set<vtkIdType> distinct {ids->GetId(0), ids->GetId(1), ids->GetId(2)};
            EXPECT_EQ(distinct.size(), 3u);
            for (vtkIdType id : distinct)
                used[static_cast<std::size_t>(id)] = 1;
        }
        EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0);
        EXPECT_NE(output->GetPointData()->GetNormals(), nullptr);
        EXPECT_NE(output->GetPointData()->GetArray(LocalRemeshEngine::kCoverageArray), nullptr);
        ASSERT_NE(output->GetPointData()->GetScalars(), nullptr);
        // The colours have to be the active scalars again, not just present under their name, or
        // the output would lose its colouring.
        EXPECT_STREQ(output->GetPointData()->GetScalars()->GetName(), "Colors");
        // Arrays other than those the engine carries over are left out, since their values would
        // not fit the new points.
        EXPECT_EQ(output->GetPointData()->GetArray("curvature"), nullptr);
        // The open border of the mesh never moves.
        std::set<P3> kept;
        for (vtkIdType i = 0; i < output->GetNumberOfPoints(); ++i)
            kept.insert(positionOf(output, i));
        // Looked up by exact value, so a border point that moved by the smallest step or was
        // collapsed counts as lost.
        for (const P3& p : border)
            EXPECT_TRUE(kept.count(p)) << p[0] << ", " << p[1];
    }
}

// The second grid is equal to the first in shape and counts, so the refusal rests on which
// polydata the result was computed from, not on a comparison of sizes.
TEST(LocalRemeshEngine, ResultsOfAnotherPolydataAreNotApplied)
{
    auto first = testsupport::MeshFactory::flatGrid(10, 10, 2.0);
    auto second = testsupport::MeshFactory::flatGrid(10, 10, 2.0);
    Brush brush = smoothBrush(30.0, 0.0);
    LocalRemeshEngine engine;
    engine.bindBrush(&brush);
    const auto result = engine.computeStamp(first, &brush, 0.5, {10, 10, 0});
    ASSERT_FALSE(result.newPoints.empty());
    const vtkIdType points = second->GetNumberOfPoints();
    EXPECT_FALSE(LocalRemeshEngine::applyStampResult(second, result));
    // The refusal comes before the first change, so the other mesh is not left half updated.
    EXPECT_EQ(second->GetNumberOfPoints(), points);
    // The failed attempt does not use the result up; it still fits the mesh it came from.
    EXPECT_TRUE(LocalRemeshEngine::applyStampResult(first, result));
}
