#include "tools/geom/FieldRefinement.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "tools/geom/BoundaryLoops.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

const std::vector<FieldFeature> kFarFeature {{{1000.0, 1000.0, 0.0}, 0.01}};

vtkSmartPointer<vtkPolyData> makeMesh(
    const std::vector<std::array<double, 3>>& points, const std::vector<std::array<vtkIdType, 3>>& triangles)
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : points)
        pts->InsertNextPoint(p.data());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : triangles)
        cells->InsertNextCell(3, t.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(pts);
    mesh->SetPolys(cells);
    return mesh;
}

/// Longest edge of the triangles whose corners the field separates.
double longestStraddlingEdge(vtkPolyData* mesh, const std::function<double(const double*)>& field)
{
    double longest = 0.0;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            mesh->GetPoint(ids[k], p[k]);
        const bool neg0 = field(p[0]) < 0, neg1 = field(p[1]) < 0, neg2 = field(p[2]) < 0;
        if (neg0 == neg1 && neg1 == neg2)
            continue;
        for (int k = 0; k < 3; ++k)
            longest = std::max(longest, std::sqrt(vtkMath::Distance2BetweenPoints(p[k], p[(k + 1) % 3])));
    }
    return longest;
}

TEST(FieldRefinementTest, RefusesWhatCannotBeRefined)
{
    const auto grid = MeshFactory::flatGrid(4, 4, 1.0);
    const auto field = [](const double* q) { return q[0] - 1.3; };
    std::atomic<bool> cancelled {true};
    auto lines = vtkSmartPointer<vtkPolyData>::New();
    lines->SetPoints(grid->GetPoints());

    EXPECT_EQ(clipMeshByField(nullptr, kFarFeature, field, 3, 1000000, 0.1, nullptr, 1), nullptr);
    EXPECT_EQ(clipMeshByField(grid, {}, field, 3, 1000000, 0.1, nullptr, 1), nullptr);
    EXPECT_EQ(clipMeshByField(lines, kFarFeature, field, 3, 1000000, 0.1, nullptr, 1), nullptr);
    // An empty callback is refused instead of throwing std::bad_function_call.
    EXPECT_EQ(clipMeshByField(grid, kFarFeature, {}, 3, 1000000, 0.1, nullptr, 1), nullptr);
    EXPECT_EQ(clipMeshByField(grid, kFarFeature, field, 3, 1000000, 0.1, &cancelled, 1), nullptr);
    const auto throwing = [](const double*) -> double { throw std::runtime_error("field"); };
    EXPECT_EQ(clipMeshByField(grid, kFarFeature, throwing, 3, 1000000, 0.1, nullptr, 1), nullptr);
}

TEST(FieldRefinementTest, ZeroLevelsCopiesTheTrianglesWithDoublePoints)
{
    auto grid = MeshFactory::flatGrid(4, 4, 1.0);
    const auto out = clipMeshByField(
        grid, kFarFeature, [](const double* q) { return q[0] - 1.3; }, 0, 1000000, 0.1, nullptr, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out.Get(), grid.Get());
    EXPECT_EQ(out->GetPoints()->GetDataType(), VTK_DOUBLE);
    EXPECT_EQ(out->GetNumberOfPoints(), grid->GetNumberOfPoints());
    EXPECT_EQ(out->GetNumberOfPolys(), grid->GetNumberOfPolys());
    EXPECT_EQ(out->GetPointData()->GetNumberOfArrays(), 0);
}

// The mesh comes back unchanged when nothing needs refining: a positive
// field with a far feature, edges already short, or a budget too small.
TEST(FieldRefinementTest, LeavesTrianglesAloneWhenNothingIsMarkedOrBudgetIsShort)
{
    const auto grid = MeshFactory::flatGrid(8, 8, 1.0);
    const auto plane = [](const double* q) { return q[0] - 3.3; };
    struct Case {
        const char* name;
        std::function<double(const double*)> field;
        double maxEdge;
        std::int64_t budget;
    };
    const Case cases[] = {
        {"positive field", [](const double*) { return 50.0; }, 0.01, 1000000},
        {"edges already short", plane, 2.0, 1000000},
        {"budget short", plane, 0.01, grid->GetNumberOfPolys() + 2},
    };
    for (const auto& c : cases) {
        const auto out = clipMeshByField(grid, kFarFeature, c.field, 5, c.budget, c.maxEdge, nullptr, 1);
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(out->GetNumberOfPolys(), grid->GetNumberOfPolys()) << c.name;
        EXPECT_EQ(out->GetNumberOfPoints(), grid->GetNumberOfPoints()) << c.name;
    }
}

// Refinement along a zero level stays conforming (no hanging vertex: the only
// boundary is the grid's rim), keeps the surface and shortens the crossing
// edges by half per pass; serial and threaded runs agree.
TEST(FieldRefinementTest, RefinesAlongTheZeroLevelConformingly)
{
    const auto grid = MeshFactory::flatGrid(40, 40, 1.0); // 3,200 triangles
    const auto circle = [](const double* q) { return std::hypot(q[0] - 20.0, q[1] - 20.0) - 7.3; };
    const auto serial = clipMeshByField(grid, kFarFeature, circle, 3, 1000000, 0.1, nullptr, 1);
    ASSERT_NE(serial, nullptr);
    EXPECT_GT(serial->GetNumberOfPolys(), grid->GetNumberOfPolys());
    EXPECT_NEAR(testsupport::surfaceArea(serial), 1600.0, 1e-6);
    const auto loops = geom::extractBoundaryLoops(serial, false);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_NEAR(geom::loopLength(serial, loops[0].ids, true), 160.0, 1e-9);
    // Three halvings of the grid's 1.41 mm diagonals.
    EXPECT_LE(longestStraddlingEdge(serial, circle), std::sqrt(2.0) / 8.0 + 1e-9);

    const auto big = MeshFactory::flatGrid(100, 100, 1.0); // 20,000 triangles: above the parallel threshold
    const auto one = clipMeshByField(big, kFarFeature, circle, 2, 1000000, 0.1, nullptr, 1);
    const auto four = clipMeshByField(big, kFarFeature, circle, 2, 1000000, 0.1, nullptr, 4);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(one->GetNumberOfPoints(), four->GetNumberOfPoints());
    EXPECT_EQ(one->GetNumberOfPolys(), four->GetNumberOfPolys());
}

// Triangle A straddles the zero level, its neighbour B does not: A is split
// into 4 and B into 2 at the midpoint of the shared edge, all keeping the
// parents' orientation.
TEST(FieldRefinementTest, SplitsANeighbourAtTheSharedMidpoint)
{
    const auto mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    const auto nearCorner = [](const double* q) { return std::hypot(q[0] - 1.0, q[1]) - 0.3; };
    const auto out = clipMeshByField(mesh, kFarFeature, nearCorner, 1, 1000, 0.01, nullptr, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetNumberOfPoints(), 7);
    EXPECT_EQ(out->GetNumberOfPolys(), 6);
    EXPECT_NEAR(testsupport::surfaceArea(out), 1.0, 1e-12);
    EXPECT_EQ(geom::extractBoundaryEdges(out, true).size(), 6u); // the square's sides, 2 of them split
    auto it = vtk::TakeSmartPointer(out->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        double a[3], b[3], c[3], normal[3];
        out->GetPoint(ids[0], a);
        out->GetPoint(ids[1], b);
        out->GetPoint(ids[2], c);
        vtkTriangle::ComputeNormal(a, b, c, normal);
        EXPECT_GT(normal[2], 0.99);
    }
}

// A small feature inside one large triangle far from the zero level: the
// triangles around it are split pass after pass until they are small
// against the feature (r <= 0.75 x 0.5).
TEST(FieldRefinementTest, RefinesAroundASmallFeature)
{
    const auto mesh = makeMesh({{0, 0, 0}, {40, 0, 0}, {0, 40, 0}}, {{0, 1, 2}});
    const std::vector<FieldFeature> feature {{{10.0, 10.0, 0.0}, 0.5}};
    const auto out = clipMeshByField(
        mesh, feature, [](const double*) { return 1000.0; }, 12, 1000000, 0.01, nullptr, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(testsupport::surfaceArea(out), 800.0, 1e-9);
    // The triangle holding the feature centre is no longer than 2 x 0.375 across.
    double smallest = 1e9;
    auto it = vtk::TakeSmartPointer(out->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            out->GetPoint(ids[k], p[k]);
        const double centre[3] = {10.0, 10.0, 0.0};
        double closest[3], pcoords[3], dist2 = 0.0, weights[3];
        auto tri = vtkSmartPointer<vtkTriangle>::New();
        for (int k = 0; k < 3; ++k)
            tri->GetPoints()->SetPoint(k, p[k]);
        int subId = 0;
        if (tri->EvaluatePosition(centre, closest, subId, pcoords, dist2, weights) == 1 && dist2 < 1e-12) {
            const double g[3] = {(p[0][0] + p[1][0] + p[2][0]) / 3, (p[0][1] + p[1][1] + p[2][1]) / 3, 0.0};
            double r = 0.0;
            for (int k = 0; k < 3; ++k)
                r = std::max(r, std::sqrt(vtkMath::Distance2BetweenPoints(g, p[k])));
            smallest = std::min(smallest, r);
        }
    }
    EXPECT_LE(smallest, 0.375);
    EXPECT_LT(out->GetNumberOfPolys(), 2000); // refinement stays local
}

} // namespace
