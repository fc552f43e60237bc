// The candidate search of the self-intersection detection against a plain
// sweep over the triangle boxes: every pair whose boxes touch is tested once,
// far from the origin too (where the tree's boxes are rounded), whatever cells
// come before the triangles; repeats are found by their corner positions.
#include "scene/MeshLoadService.h"

#include "support/MeshFactory.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Box = std::array<double, 6>;

/// Pairs of triangles of `mesh` whose boxes overlap once the first is widened
/// by 1e-6 mm, by a sweep along x (every other cell is skipped).
std::int64_t sweptCandidatePairs(vtkPolyData* mesh)
{
    std::vector<Box> boxes;
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(n, ids);) {
        if (n != 3)
            continue;
        Box b {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
        for (int k = 0; k < 3; ++k) {
            double p[3];
            mesh->GetPoint(ids[k], p);
            for (std::size_t a = 0; a < 3; ++a) {
                b[2 * a] = std::min(b[2 * a], p[a]);
                b[2 * a + 1] = std::max(b[2 * a + 1], p[a]);
            }
        }
        boxes.push_back(b);
    }
    std::sort(boxes.begin(), boxes.end());
    std::int64_t pairs = 0;
    const double* flat = boxes.front().data(); // six values a box, contiguous
    const std::size_t count = boxes.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double* a = flat + 6 * i;
        for (std::size_t j = i + 1; j < count && flat[6 * j] <= a[1] + 1e-6; ++j) {
            const double* b = flat + 6 * j;
            pairs += a[0] - 1e-6 <= b[1] && a[2] - 1e-6 <= b[3] && b[2] <= a[3] + 1e-6 && a[4] - 1e-6 <= b[5]
                && b[4] <= a[5] + 1e-6;
        }
    }
    return pairs;
}

/// A gently bumped sheet of `columns` x `rows` squares, each split in two, its
/// corners jittered in double precision and moved by `origin` on every axis;
/// a vertex cell and a line come before its triangles and a quad after them.
vtkSmartPointer<vtkPolyData> sheetAmongOtherCells(int columns, int rows, double origin)
{
    auto mesh = testsupport::MeshFactory::flatGrid(columns, rows, 0.37);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-0.08, 0.08);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType p = 0; p < mesh->GetNumberOfPoints(); ++p) {
        double x[3];
        mesh->GetPoint(p, x);
        points->InsertNextPoint(origin + x[0] + jitter(random), origin + x[1] + jitter(random),
            origin + 0.05 * std::sin(0.8 * x[0]) * std::cos(0.5 * x[1]) + 0.1 * jitter(random));
    }
    mesh->SetPoints(points);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType lone = 0;
    verts->InsertNextCell(1, &lone);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType segment[2] = {0, mesh->GetNumberOfPoints() - 1};
    lines->InsertNextCell(2, segment);
    const vtkIdType quad[4] = {0, 1, vtkIdType(columns) + 2, vtkIdType(columns) + 1};
    mesh->GetPolys()->InsertNextCell(4, quad);
    mesh->SetVerts(verts);
    mesh->SetLines(lines);
    return mesh;
}

TEST(SelfIntersectionCandidatesTest, EveryTouchingPairIsTestedOnceNearAndFarFromTheOrigin)
{
    // 33,800 triangles: enough for the tree's parallel top levels. Far from
    // the origin the shared corners lie between float values, where a node box
    // rounded the wrong way would lose its touching neighbours.
    for (const double origin : {0.0, 54321.123456789, -987654.3210987}) {
        SCOPED_TRACE(origin);
        const auto sheet = sheetAmongOtherCells(130, 130, origin);
        const mesh::SelfIntersectionReport r = mesh::MeshLoadService().detectSelfIntersections(sheet, {});
        EXPECT_EQ(r.processedTriangles, 2 * 130 * 130);
        EXPECT_EQ(r.testedPairs, sweptCandidatePairs(sheet));
        EXPECT_EQ(r.intersectingPairs, 0);
        EXPECT_EQ(r.degenerateTriangles, 0);
        EXPECT_EQ(r.repeatedTriangles, 0);
    }
}

TEST(SelfIntersectionCandidatesTest, RepeatsAreFoundByPositionWhateverTheirIdsOrderOrSignOfZero)
{
    // One triangle on the axes, then copies on their own points: turned,
    // reversed, with -0 for 0, and a flood of plain copies; a last triangle on
    // the first one's edge along x, turned up out of its plane, is no repeat
    // and crosses nothing.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto add = [&](std::array<std::array<double, 3>, 3> corners) {
        vtkIdType ids[3];
        for (int k = 0; k < 3; ++k)
            ids[k] = points->InsertNextPoint(corners[std::size_t(k)].data());
        polys->InsertNextCell(3, ids);
    };
    const std::array<double, 3> o {0.0, 0.0, 0.0}, x {10.0, 0.0, 0.0}, y {0.0, 10.0, 0.0};
    add({o, x, y});
    add({x, y, o});
    add({y, x, o});
    add({std::array<double, 3> {-0.0, 0.0, -0.0}, x, y});
    constexpr int kFlood = 20000;
    for (int k = 0; k < kFlood; ++k)
        add({o, x, y});
    const vtkIdType up[3] = {0, 1, points->InsertNextPoint(0.0, 10.0, 5.0)}; // on the first one's o and x
    polys->InsertNextCell(3, up);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);

    const mesh::SelfIntersectionReport r = mesh::MeshLoadService().detectSelfIntersections(mesh, {});
    EXPECT_EQ(r.repeatedTriangles, 3 + kFlood);
    EXPECT_EQ(r.degenerateTriangles, 0);
    EXPECT_EQ(r.processedTriangles, 5 + kFlood);
    EXPECT_EQ(r.testedPairs, 1);
    EXPECT_EQ(r.intersectingPairs, 0);
}

} // namespace
