#include "tools/geom/ShortEdgeCollapse.h"

#include "tools/geom/PointMerge.h"

#include "support/ProgramFlow.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Slivers a cut leaves on a noisy scan: the short edges go, the surface
// keeps every edge on one or two triangles, where merging points by distance
// alone gives edges of three.
namespace {

using Point = std::array<double, 3>;

struct Mesh {
    std::vector<Point> points;
    std::vector<std::array<vtkIdType, 3>> triangles;

    /// A flat grid of `nx` x `ny` squares of 1 mm in the plane z = `z` or,
    /// when `upright`, in the plane y = 2 from height `z` up.
    void addGrid(int nx, int ny, double z, bool upright = false)
    {
        const auto first = static_cast<vtkIdType>(points.size());
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i)
                points.push_back(upright ? Point {double(i), 2.0, z + j} : Point {double(i), double(j), z});
        const auto id = [&](int i, int j) { return first + j * (nx + 1) + i; };
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
                triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
            }
    }

    vtkSmartPointer<vtkPolyData> polyData() const
    {
        auto pts = vtkSmartPointer<vtkPoints>::New();
        pts->SetDataTypeToDouble();
        for (const Point& p : points)
            pts->InsertNextPoint(p.data());
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (const auto& t : triangles)
            polys->InsertNextCell(3, t.data());
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(pts);
        mesh->SetPolys(polys);
        return mesh;
    }
};

double shortestEdge(vtkPolyData* mesh)
{
    double shortest = 1e300;
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    auto polys = mesh->GetPolys();
    polys->InitTraversal();
    while (polys->GetNextCell(n, ids))
        for (vtkIdType k = 0; k < n; ++k) {
            double a[3], b[3];
            mesh->GetPoint(ids[k], a);
            mesh->GetPoint(ids[(k + 1) % n], b);
            shortest = std::min(shortest, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
        }
    return shortest;
}

TEST(ShortEdgeCollapseTest, SliversGoAndTheSurfaceStaysManifold)
{
    struct Case {
        std::string what;
        Mesh mesh;
        int collapsed; ///< edges expected to go
        int triangles; ///< triangles expected to be left
        bool shortLeft; ///< a short edge must stay (its collapse would break the surface)
    };
    std::vector<Case> cases;
    {
        // An interior point cut 0.001 mm from its neighbour.
        Case c {"interior sliver", {}, 1, 32 - 2, false};
        c.mesh.addGrid(4, 4, 0.0);
        c.mesh.points[7] = {2.0, 2.0 - 0.001, 0.0}; // (2, 1) next to (2, 2)
        cases.push_back(std::move(c));
    }
    {
        // A rim point 0.001 mm from the next rim point along the rim.
        Case c {"rim sliver", {}, 1, 32 - 1, false};
        c.mesh.addGrid(4, 4, 0.0);
        c.mesh.points[2] = {1.001, 0.0, 0.0};
        cases.push_back(std::move(c));
    }
    {
        // A strip one square high: every rung joins the two rims; a short
        // rung would pinch the strip into two sheets touching at a point.
        Case c {"rung of a strip", {}, 0, 8, true};
        c.mesh.addGrid(4, 1, 0.0);
        c.mesh.points[7] = {2.0, 0.001, 0.0};
        cases.push_back(std::move(c));
    }
    {
        // An upright sheet whose bottom rim stands 0.001 mm above a line of
        // edges inside a flat one: close points that share no edge stay apart.
        Case c {"sheet standing on a sheet", {}, 0, 32 + 8, false};
        c.mesh.addGrid(4, 4, 0.0);
        c.mesh.addGrid(4, 1, 0.001, true);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        const vtkSmartPointer<vtkPolyData> input = c.mesh.polyData();
        const geom::ShortEdgeCollapseResult r = geom::collapseShortEdges(input, 0.05);
        ASSERT_TRUE(r.mesh) << c.what;
        EXPECT_EQ(r.collapsedEdges, c.collapsed) << c.what;
        EXPECT_EQ(r.mesh->GetNumberOfPolys(), c.triangles) << c.what;
        EXPECT_EQ(shortestEdge(r.mesh) < 0.05, c.shortLeft) << c.what;
        EXPECT_EQ(r.keptShortEdges > 0, c.shortLeft) << c.what;
        const testsupport::SurfaceTopology before = testsupport::surfaceTopology(input);
        const testsupport::SurfaceTopology after = testsupport::surfaceTopology(r.mesh);
        EXPECT_EQ(after.nonManifoldEdges, 0) << c.what;
        EXPECT_EQ(after.parts, before.parts) << c.what;
        EXPECT_EQ(input->GetNumberOfPolys(), static_cast<vtkIdType>(c.mesh.triangles.size())) << "input kept";
    }
}

TEST(ShortEdgeCollapseTest, AJoinThatWouldTurnATriangleOverIsLeftUndone)
{
    // A fan round an inner point b, 0.04 mm from a rim point a, with a
    // sliver (b, q3, q4) whose far side passes between them: b joined into a
    // turns it over, as a cut's slivers did beside a slot's end.
    Mesh mesh;
    mesh.points = {{0.04, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {-1.0, 1.0, 0.0}, {-1.0, -1.0, 0.0},
        {0.02, -1.0, 0.0}, {0.02, -0.06, 0.0}};
    mesh.triangles = {{1, 0, 2}, {1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 0}};
    const geom::ShortEdgeCollapseResult r = geom::collapseShortEdges(mesh.polyData(), 0.05);
    ASSERT_TRUE(r.mesh);
    EXPECT_EQ(r.collapsedEdges, 0);
    EXPECT_EQ(r.keptShortEdges, 1);
    ASSERT_EQ(r.mesh->GetNumberOfPolys(), 6);
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    auto polys = r.mesh->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(n, ids);) {
        double a[3], b[3], c[3];
        r.mesh->GetPoint(ids[0], a);
        r.mesh->GetPoint(ids[1], b);
        r.mesh->GetPoint(ids[2], c);
        EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0.0) << "a triangle turned over";
    }
}

TEST(ShortEdgeCollapseTest, MergingByDistanceWouldStackThreeTrianglesOnAnEdge)
{
    // What the collapse keeps apart, merged by distance: the upright sheet's
    // rim edges land on edges inside the flat sheet, three triangles each.
    Mesh mesh;
    mesh.addGrid(4, 4, 0.0);
    mesh.addGrid(4, 1, 0.001, true);
    geom::PointMergeParams merge;
    merge.tolerance = 0.05;
    const geom::PointMergeResult merged = geom::mergePoints(mesh.polyData(), merge);
    ASSERT_TRUE(merged.mesh);
    EXPECT_GT(testsupport::surfaceTopology(merged.mesh).nonManifoldEdges, 0);
    EXPECT_EQ(testsupport::surfaceTopology(geom::collapseShortEdges(mesh.polyData(), 0.05).mesh).nonManifoldEdges, 0);
}

TEST(ShortEdgeCollapseTest, RefusesWhatIsNotAMeshOrATolerance)
{
    Mesh mesh;
    mesh.addGrid(2, 2, 0.0);
    EXPECT_FALSE(geom::collapseShortEdges(nullptr, 0.05).mesh);
    for (const double tolerance : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(geom::collapseShortEdges(mesh.polyData(), tolerance).mesh) << tolerance;
    const geom::ShortEdgeCollapseResult none = geom::collapseShortEdges(mesh.polyData(), 0.05);
    ASSERT_TRUE(none.mesh);
    EXPECT_EQ(none.collapsedEdges, 0);
    EXPECT_EQ(none.mesh->GetNumberOfPolys(), 8);
}

} // namespace
