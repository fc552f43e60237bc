// The import fill-holes path end to end on a scan-like surface: the patch of
// every hole, merged into the scan, closes it without sliver triangles.

#include "tools/import/ImportMeshService.h"

#include "scene/ProductMeshCheck.h"
#include "support/PunchedHead.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/HoleTriangulation.h"
#include "tools/import/PatchMerge.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

namespace {

using testsupport::punchedHead;

/// Polygons on each edge.
std::map<std::pair<vtkIdType, vtkIdType>, int> edgeUses(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        for (vtkIdType i = 0; i < n; ++i)
            ++uses[std::minmax(ids[i], ids[(i + 1) % n])];
    }
    return uses;
}

/// Edges used by exactly one polygon.
int boundaryEdgeCount(vtkPolyData* mesh)
{
    const auto uses = edgeUses(mesh);
    return static_cast<int>(std::count_if(uses.begin(), uses.end(), [](const auto& e) { return e.second == 1; }));
}

/// Edges used by more than two polygons.
int overusedEdgeCount(vtkPolyData* mesh)
{
    const auto uses = edgeUses(mesh);
    return static_cast<int>(
        std::count_if(uses.begin(), uses.end(), [](const auto& e) { return e.second > 2; }));
}

/// Smallest corner angle in degrees over all triangles.
double minimumAngleDeg(vtkPolyData* mesh)
{
    double smallest = 180.0;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        if (n != 3)
            continue;
        std::array<std::array<double, 3>, 3> p;
        for (int i = 0; i < 3; ++i)
            mesh->GetPoint(ids[i], p[i].data());
        for (int i = 0; i < 3; ++i) {
            const auto& a = p[i];
            const auto& b = p[(i + 1) % 3];
            const auto& c = p[(i + 2) % 3];
            const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            const double cr[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double angle = std::atan2(std::hypot(cr[0], cr[1], cr[2]), u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
            smallest = std::min(smallest, angle * 180.0 / std::numbers::pi);
        }
    }
    return smallest;
}

// Jagged holes in a noisy head: small round ones, and large ones that run
// into each other over the curved crown (their rims fold over themselves in
// their mean plane). After the patch is merged no boundary edge is left, no
// edge carries three triangles, and no patch triangle has a corner of
// (almost) zero degrees. The large holes' rims are saw-toothed: a triangle of
// the scan on two rim edges already joins their outer ends, so the patch
// may not close that tooth with an ear of its own and has to fan around the
// tooth's reflex tip, which costs some of the smallest corner.
TEST(HoleFillMergeTest, EveryPatchedHoleIsClosedWithoutSlivers)
{
    struct Case {
        int triangles;
        double holeRadiusMm;
        double minAngleDeg;
    };
    for (const Case c : {Case {100000, 9.0, 1.0}, Case {30000, 20.0, 0.5}}) {
        SCOPED_TRACE(c.holeRadiusMm);
        const auto scan = punchedHead(c.triangles, 10, c.holeRadiusMm);
        ASSERT_GE(geom::findBoundaryLoops(scan, false, 3).size(), 7u);

        const ImportMeshService service;
        const HolePatchResult patch = service.buildHolePatch(scan, 1000.0, 0.0);
        ASSERT_TRUE(patch.error.empty()) << patch.error;
        ASSERT_NE(patch.patch, nullptr);
        EXPECT_GT(minimumAngleDeg(patch.patch), c.minAngleDeg);
        const auto merged = service.appendPatch(scan, patch.patch);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(boundaryEdgeCount(merged), 0);
        EXPECT_EQ(overusedEdgeCount(merged), 0);
        EXPECT_TRUE(geom::findBoundaryLoops(merged, false, 3).empty());
    }
}

// A saddle-shaped rim, whose height swings nearly as much as its radius, is
// spanned edge for edge without slivers, and new points stay within the budget.
TEST(HoleFillMergeTest, SurfaceTriangulationSpansASaddleRim)
{
    std::vector<std::array<double, 3>> rim;
    for (int i = 0; i < 60; ++i) {
        const double t = 2.0 * std::numbers::pi * i / 60;
        rim.push_back({20.0 * std::cos(t), 20.0 * std::sin(t), 15.0 * std::cos(2.0 * t)});
    }
    const auto patch = geom::triangulateHoleLoop(rim, 200);
    ASSERT_NE(patch, nullptr);
    EXPECT_TRUE(geom::patchSpansLoop(patch, rim.size(), 1.0));
    EXPECT_GT(patch->GetNumberOfPoints(), 60);
    EXPECT_LE(patch->GetNumberOfPoints(), 60 + 200);
    EXPECT_EQ(geom::triangulateHoleLoop({{0, 0, 0}, {1, 0, 0}}, 10), nullptr);
}

// The loop triangulation never uses a forbidden diagonal: a flat rhombus
// takes its other diagonal, and with both forbidden it is fanned around a
// new centre point. Every patch still spans the rim exactly.
TEST(HoleFillMergeTest, SurfaceTriangulationAvoidsForbiddenDiagonals)
{
    const std::vector<std::array<double, 3>> rhombus {{0, -3, 0}, {8, 0, 0}, {0, 3, 0}, {-8, 0, 0}};
    struct Case {
        std::vector<std::pair<int, int>> forbidden;
        int points;
    };
    for (const Case& c : {Case {{{0, 2}}, 4}, Case {{{1, 3}}, 4}, Case {{{0, 2}, {3, 1}}, 5}}) {
        SCOPED_TRACE(c.points);
        const auto patch = geom::triangulateHoleLoop(rhombus, 1, c.forbidden);
        ASSERT_NE(patch, nullptr);
        EXPECT_TRUE(geom::patchSpansLoop(patch, rhombus.size(), 0.01));
        EXPECT_EQ(patch->GetNumberOfPoints(), c.points);
        auto it = vtk::TakeSmartPointer(patch->GetPolys()->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(n, ids);
            for (vtkIdType i = 0; i < n; ++i) {
                const vtkIdType u = ids[i];
                const vtkIdType v = ids[(i + 1) % n];
                for (const auto& [a, b] : c.forbidden)
                    EXPECT_FALSE((u == a && v == b) || (u == b && v == a)) << a << "-" << b;
            }
        }
    }
}

/// The two triangles of a surface folded along the short diagonal of a
/// rhombus (0-2), leaving the rhombus rim as one hole whose short diagonal
/// the surface already has; `lift` raises the long diagonal's ends.
vtkSmartPointer<vtkPolyData> foldedRhombus(double lift)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p :
        std::vector<std::array<double, 3>> {{0, -3, 0}, {8, 0, lift}, {0, 3, 0}, {-8, 0, lift}})
        points->InsertNextPoint(p.data());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType a[3] = {0, 2, 1};
    const vtkIdType b[3] = {0, 3, 2};
    cells->InsertNextCell(3, a);
    cells->InsertNextCell(3, b);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

// A hole bridged by an edge of the scan between two rim points that are not
// neighbours on the rim: the planar patch would take that same chord (the
// rhombus' short diagonal), so the patch is built on the surface without it.
// Merged by the fast path, the result is the closed tetrahedron.
TEST(HoleFillMergeTest, PatchNeverRepeatsAnEdgeTheScanHasAcrossTheHole)
{
    for (const double lift : {2.0, 0.5}) {
        SCOPED_TRACE(lift);
        const auto scan = foldedRhombus(lift);
        const ImportMeshService service;
        const HolePatchResult patch = service.buildHolePatch(scan, 1000.0, 0.0);
        ASSERT_TRUE(patch.error.empty()) << patch.error;
        ASSERT_NE(patch.patch, nullptr);
        const auto fast = mergePatchIntoScan(scan, patch.patch);
        ASSERT_NE(fast, nullptr);
        const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(fast);
        EXPECT_TRUE(check.passed) << check.detail;
        EXPECT_EQ(overusedEdgeCount(fast), 0);
        EXPECT_TRUE(geom::findBoundaryLoops(fast, false, 3).empty());
    }
}

} // namespace
