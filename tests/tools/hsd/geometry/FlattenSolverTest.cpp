// Laying open surfaces flat: congruence of flat input, border loops and holes,
// the failures, iteration limits, cancellation and the debug statistics line.

#include "tools/hsd/geometry/FlattenSolver.h"

#include "support/FlattenFixtures.h"
#include "support/HelmetShellFixtures.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>

namespace {

using testsupport::SheetPoint;

/// Point ids in order of first use by the triangles: the solver's vertex numbering.
std::vector<vtkIdType> firstUseOrder(vtkPolyData* mesh)
{
    // The set drops repeats while the vector keeps the order: triangles (4, 2, 7) and (2, 7, 9)
    // give 4, 2, 7, 9. Position i in the result is the mesh point behind flat.uv[i], and points
    // that no triangle uses are absent.
    std::vector<vtkIdType> order;
    std::set<vtkIdType> seen;
    // NewIterator hands over a reference that the caller owns. TakeSmartPointer adopts it without
    // adding another, so the iterator is released on return.
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        for (vtkIdType k = 0; k < n; ++k)
            if (seen.insert(ids[k]).second)
                order.push_back(ids[k]);
    }
    return order;
}

vtkSmartPointer<vtkPolyData> moved(vtkPolyData* mesh, vtkTransform* transform)
{
    vtkNew<vtkTransformPolyDataFilter> filter;
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    // The returned smart pointer takes its own reference to the output before the local filter is
    // destroyed, so the mesh outlives it.
    return filter->GetOutput();
}

/// Every pair of vertices keeps its 3D distance in the plane (tolerance mm).
void expectCongruent(vtkPolyData* mesh, const FlattenResult& flat, double tolerance)
{
    const std::vector<vtkIdType> order = firstUseOrder(mesh);
    // Must come before the loops, which index flat.uv by positions in order. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ(flat.uv.size(), order.size());
    // The strides of 7 and 5 take a sample of the pairs, which keeps the quadratic comparison
    // short. Distances are the same in a mirror image, so callers add expectNotMirrored to rule
    // that out.
    for (std::size_t i = 0; i < order.size(); i += 7) {
        for (std::size_t j = i + 1; j < order.size(); j += 5) {
            double p[3], q[3];
            mesh->GetPoint(order[i], p);
            mesh->GetPoint(order[j], q);
            const double d3 = std::sqrt(vtkMath::Distance2BetweenPoints(p, q));
            const double d2 = std::hypot(flat.uv[i][0] - flat.uv[j][0], flat.uv[i][1] - flat.uv[j][1]);
            ASSERT_NEAR(d2, d3, tolerance) << "vertices " << i << ", " << j;
        }
    }
}

/// Every plane triangle runs counter-clockwise: the image is not mirrored.
void expectNotMirrored(vtkPolyData* mesh, const FlattenResult& flat)
{
    const std::vector<vtkIdType> order = firstUseOrder(mesh);
    // The inverse of firstUseOrder: mesh point id to index in flat.uv. Unused points keep -1, but
    // the loop below reads only ids taken from triangles, so that value never becomes an index.
    std::vector<int> compact(static_cast<std::size_t>(mesh->GetNumberOfPoints()), -1);
    for (std::size_t i = 0; i < order.size(); ++i)
        compact[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        const auto& a = flat.uv[compact[ids[0]]];
        const auto& b = flat.uv[compact[ids[1]]];
        const auto& c = flat.uv[compact[ids[2]]];
        // This is twice the signed area: (0,0), (1,0), (0,1) gives 1, and swapping two corners
        // gives -1. A triangle collapsed to a line gives 0 and fails as well.
        ASSERT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0.0);
    }
}

std::array<double, 4> planeBounds(const FlattenResult& flat)
{
    // Order is min x, max x, min y, max y. The extreme starting values are replaced by the first
    // point; with no points they would remain, leaving each minimum above its maximum.
    std::array<double, 4> b {1e300, -1e300, 1e300, -1e300};
    for (const auto& p : flat.uv) {
        b[0] = std::min(b[0], p[0]);
        b[1] = std::max(b[1], p[0]);
        b[2] = std::min(b[2], p[1]);
        b[3] = std::max(b[3], p[1]);
    }
    return b;
}

TEST(FlattenSolverTest, FlatSheetComesBackCongruentAxisAlignedAndUnmirrored)
{
    // A 40 x 20 mm rectangle turned and tilted in space.
    auto grid = testsupport::MeshFactory::flatGrid(20, 10, 2.0);
    vtkNew<vtkTransform> turn;
    // vtkTransform premultiplies by default, so the points are turned about z first, then tilted
    // about x and moved last.
    turn->Translate(5.0, -3.0, 12.0);
    turn->RotateX(50.0);
    turn->RotateZ(30.0);
    auto sheet = moved(grid, turn);
    const FlattenResult flat = flattenSurfaceToPlane(sheet, 40, nullptr);
    ASSERT_TRUE(flat.ok) << flat.statusKey;
    EXPECT_TRUE(flat.statusKey.empty());
    // 40 iterations from the disc embedding leave a few micrometres.
    EXPECT_LT(flat.meanDistortionPct, 0.01);
    EXPECT_LT(flat.peakDistortionPct, 0.05);
    EXPECT_LT(flat.areaDistortionPct, 0.01);
    // The perimeter is 2 * (40 + 20) mm. The tolerance is wider than rounding in double would need
    // because the moved points carry single precision.
    EXPECT_NEAR(flat.outerPerimeterMm, 120.0, 1e-4); // float points
    EXPECT_TRUE(flat.holeLoops.empty());
    expectCongruent(sheet, flat, 0.01);
    expectNotMirrored(sheet, flat);
    // Turned onto the axes: the bounding box is the rectangle itself.
    const auto b = planeBounds(flat);
    const double w = b[1] - b[0], h = b[3] - b[2];
    // Which axis receives the long side is left open, so the sides are compared by size.
    EXPECT_NEAR(std::min(w, h), 20.0, 0.01);
    EXPECT_NEAR(std::max(w, h), 40.0, 0.01);
}

TEST(FlattenSolverTest, HolesAreReturnedAndTheirCentresStayOutOfTheResult)
{
    const auto inHole = [](const SheetPoint& c) {
        return std::hypot(c[0] - 25.0, c[1]) < 8.0 || std::hypot(c[0] + 25.0, c[1]) < 8.0;
    };
    auto disc = testsupport::flatDisc(50.0, 48, 16, inHole);
    const FlattenResult flat = flattenSurfaceToPlane(disc, 40, nullptr);
    ASSERT_TRUE(flat.ok) << flat.statusKey;
    ASSERT_EQ(flat.holeLoops.size(), 2u);
    ASSERT_EQ(flat.holePerimetersMm.size(), 2u);
    for (double perimeter : flat.holePerimetersMm) {
        // The bounds are deliberately loose because the border follows mesh edges, not the 8 mm
        // circle: above 2 * pi * 6 = 37.7 mm and below the outer border.
        EXPECT_GT(perimeter, 2.0 * 3.14159 * 6.0);
        EXPECT_LT(perimeter, flat.outerPerimeterMm);
    }
    // One plane point per point that a triangle uses; the centre of the disc
    // is used, the points inside the holes are not.
    EXPECT_EQ(flat.uv.size(), firstUseOrder(disc).size());
    // The points inside the holes are still stored in the mesh, so fewer plane points than mesh
    // points shows that they were skipped.
    EXPECT_LT(flat.uv.size(), static_cast<std::size_t>(disc->GetNumberOfPoints()));
    // The outer border is a polygon of 48 chords, 313.94 mm long, not the circle's 314.16 mm. At
    // this tolerance the circle formula would fail.
    EXPECT_NEAR(flat.outerPerimeterMm, 48 * 2.0 * 50.0 * std::sin(3.14159265358979323846 / 48), 1e-9);
    EXPECT_LT(flat.meanDistortionPct, 0.01); // a flat surface with holes lies flat again
    expectCongruent(disc, flat, 0.01);
    expectNotMirrored(disc, flat);
}

vtkSmartPointer<vtkPolyData> singleTriangle()
{
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(10, 0, 0);
    points->InsertNextPoint(0, 10, 0);
    vtkNew<vtkCellArray> cells;
    // All three corners lie on the border, so there is no interior vertex. The solver reports this
    // surface as empty, like a mesh without cells.
    const vtkIdType t[3] = {0, 1, 2};
    cells->InsertNextCell(3, t);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

TEST(FlattenSolverTest, SurfacesThatCannotBeFlattenedFailWithTheirReason)
{
    vtkNew<vtkTransform> aside;
    // The shift is far larger than the grid, so the two pieces share no points or edges.
    aside->Translate(100.0, 0.0, 0.0);
    auto grid = testsupport::MeshFactory::flatGrid(6, 6, 2.0);
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
        const char* key;
    };
    const Case cases[] = {
        {"no surface", nullptr, "hsd_flatten_err_empty"},
        {"no cells", vtkSmartPointer<vtkPolyData>::New(), "hsd_flatten_err_empty"},
        {"single triangle", singleTriangle(), "hsd_flatten_err_empty"},
        {"closed sphere",
            testsupport::MeshFactory::ellipsoidHead(
                {.radiusX = 50, .radiusY = 50, .radiusZ = 50, .targetTriangles = 2000}),
            "hsd_flatten_err_closed"},
        {"two separate pieces", testsupport::combined({grid, moved(grid, aside)}), "hsd_flatten_err_solver"},
    };
    for (const Case& c : cases) {
        const FlattenResult flat = flattenSurfaceToPlane(c.surface, 40, nullptr);
        EXPECT_FALSE(flat.ok) << c.name;
        EXPECT_EQ(flat.statusKey, c.key) << c.name;
        // A failure must leave no partial result behind: no coordinates, no loops and a zero
        // distortion.
        EXPECT_TRUE(flat.uv.empty() && flat.outerLoop.empty() && flat.holeLoops.empty()) << c.name;
        EXPECT_EQ(flat.meanDistortionPct, 0.0) << c.name;
    }
}

/// An open square tube (side 2 mm, corners at +-1) of `rings` rings along z:
/// both ends are border loops of exactly 8 mm. With `topFirst` the
/// triangles of the top end come first in the cell list.
vtkSmartPointer<vtkPolyData> squareTube(int rings, bool topFirst)
{
    const double corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    vtkNew<vtkPoints> points;
    for (int r = 0; r <= rings; ++r)
        for (const auto& c : corners)
            points->InsertNextPoint(c[0], c[1], 3.0 * r);
    vtkNew<vtkCellArray> cells;
    for (int step = 0; step < rings; ++step) {
        // Only the order of the cells changes with topFirst; point numbers and positions stay the
        // same. A difference in the result can therefore come only from which triangles are
        // visited first.
        const int r = topFirst ? rings - 1 - step : step;
        for (int i = 0; i < 4; ++i) {
            // a and b lie on ring r, c and d directly above them on the next ring. The modulo
            // closes the tube: for r = 0 and i = 3 the ids are a = 3, b = 0, c = 7, d = 4.
            const vtkIdType a = 4 * r + i, b = 4 * r + (i + 1) % 4, c = a + 4, d = b + 4;
            const vtkIdType t0[3] = {a, b, d}, t1[3] = {a, d, c};
            cells->InsertNextCell(3, t0);
            cells->InsertNextCell(3, t1);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

TEST(FlattenSolverTest, OfEqualBorderLoopsTheFirstTracedIsTheOutline)
{
    for (bool topFirst : {false, true}) {
        auto tube = squareTube(3, topFirst);
        const FlattenResult flat = flattenSurfaceToPlane(tube, 10, nullptr);
        ASSERT_TRUE(flat.ok) << flat.statusKey;
        ASSERT_EQ(flat.holeLoops.size(), 1u);
        // Exact comparison is intended. Each border has four sides of exactly 2 mm, so the sums
        // carry no rounding and the two loops really tie; length alone cannot decide between them.
        EXPECT_EQ(flat.outerPerimeterMm, 8.0);
        EXPECT_EQ(flat.holePerimetersMm[0], 8.0);
        // The loop of the first triangle's end is the outline.
        const std::vector<vtkIdType> order = firstUseOrder(tube);
        const double expectedZ = topFirst ? 9.0 : 0.0;
        // The loop holds solver vertex numbers, so each goes through the first-use order to reach
        // its mesh point. Three rings of 3 mm put the top end at z = 9.
        for (int v : flat.outerLoop)
            EXPECT_EQ(tube->GetPoint(order[static_cast<std::size_t>(v)])[2], expectedZ)
                << "top first " << topFirst;
    }
}

TEST(FlattenSolverTest, IterationRequestsAreLimitedToOneToFourHundred)
{
    auto cap = testsupport::capWithTwoHoles(60.0, 70.0, 24, 8, 0.0);
    // The lambda returns a value, which rules out ASSERT macros inside it; EXPECT reports a failed
    // run and still returns its points.
    const auto run = [&](int iterations) {
        const FlattenResult flat = flattenSurfaceToPlane(cap, iterations, nullptr);
        EXPECT_TRUE(flat.ok) << iterations;
        return flat.uv;
    };
    const auto once = run(1);
    // Coordinates are compared exactly, which also requires repeated runs on the same mesh to give
    // identical results. Requests of 0 and -5 act as 1, and 1000 acts as 400.
    EXPECT_EQ(run(0), once);
    EXPECT_EQ(run(-5), once);
    const auto most = run(400);
    EXPECT_EQ(run(1000), most);
    EXPECT_NE(most, once); // the refinement does move a curved cap
}

TEST(FlattenSolverTest, RefinementLowersTheDistortionOfACurvedCap)
{
    auto cap = testsupport::capWithTwoHoles(80.0, 60.0, 48, 16, 10.0);
    const FlattenResult first = flattenSurfaceToPlane(cap, 1, nullptr);
    const FlattenResult refined = flattenSurfaceToPlane(cap, 60, nullptr);
    ASSERT_TRUE(first.ok && refined.ok);
    EXPECT_EQ(refined.holeLoops.size(), 2u);
    // The single iteration serves as the baseline, so the test shows progress rather than just a
    // small final value.
    EXPECT_LT(refined.meanDistortionPct, first.meanDistortionPct);
    // A cap reaching 60 degrees from its pole cannot lie flat without stretching.
    EXPECT_GT(refined.meanDistortionPct, 1.0);
    EXPECT_LT(refined.meanDistortionPct, 10.0);
    EXPECT_GE(refined.peakDistortionPct, refined.meanDistortionPct);
    expectNotMirrored(cap, refined);
}

TEST(FlattenSolverTest, CancelFlagEndsTheRunAfterTheEmbedding)
{
    // The flag is set before the call, so the run has no chance to finish first and the outcome
    // does not depend on timing.
    std::atomic<bool> cancel {true};
    auto disc = testsupport::flatDisc(30.0, 24, 6);
    const FlattenResult cancelled = flattenSurfaceToPlane(disc, 40, &cancel);
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.statusKey, "hsd_flatten_err_cancelled");
    EXPECT_TRUE(cancelled.uv.empty());
    // Earlier failures are reported as they are.
    auto sphere = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 1000});
    // With the flag still set, the closed surface keeps its own error, so that check comes before
    // the flag is looked at.
    EXPECT_EQ(flattenSurfaceToPlane(sphere, 40, &cancel).statusKey, "hsd_flatten_err_closed");
    cancel = false;
    // The same disc succeeds once the flag is cleared, so the earlier refusal came from the flag
    // and not from the mesh.
    EXPECT_TRUE(flattenSurfaceToPlane(disc, 40, &cancel).ok);
}

TEST(FlattenSolverTest, DebugVariableWritesOneStatisticsLine)
{
    auto disc = testsupport::flatDisc(30.0, 24, 6);
    ::unsetenv("FLATTEN_DEBUG");
    // The variable is cleared beforehand because a value inherited from the shell would make this
    // silent run write its line.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(flattenSurfaceToPlane(disc, 5, nullptr).ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ::setenv("FLATTEN_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    // The result is kept rather than asserted at once, so the capture is closed and the variable
    // removed before a failure can leave the test. Otherwise both would carry over into later
    // tests.
    const bool ok = flattenSurfaceToPlane(disc, 5, nullptr).ok;
    const std::string line = testing::internal::GetCapturedStderr();
    ::unsetenv("FLATTEN_DEBUG");
    ASSERT_TRUE(ok);
    // regex_match must consume the whole captured text, including the newline at the end, so extra
    // output before or after the line fails too. Lengths need four decimals and percentages one.
    const std::regex format(
        R"(\[flatten\] medyan kenar=\d+\.\d{4} mm \| ham maks=\d+\.\d% \(kenar \d+\.\d{4} mm\) )"
        R"(\| p50=\d+\.\d% p90=\d+\.\d% p99=\d+\.\d% p999=\d+\.\d% \(n=\d+\)\n)");
    EXPECT_TRUE(std::regex_match(line, format)) << line;
}

} // namespace
