// Thickening perforated surfaces: every hole of the sheet must go through a
// closed, manifold wall.
#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/hsd/HsdHoleHandlerJob.h"
#include "tools/volume/VolumeBuilder.h"
#include "tools/volume/VolumeShell.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

using testsupport::MeshFactory;
using volume::pipeline::VolumeBuilder;

struct EdgeCounts {
    long long edges = 0;
    long long open = 0; ///< used by one polygon
    long long nonManifold = 0; ///< used by more than two
};

EdgeCounts countEdges(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    for (const auto& [a, b] : geom::collectPolygonEdges(mesh).edges)
        ++uses[{std::min(a, b), std::max(a, b)}];
    EdgeCounts c;
    c.edges = static_cast<long long>(uses.size());
    for (const auto& [edge, n] : uses) {
        c.open += n == 1;
        c.nonManifold += n > 2;
    }
    return c;
}

/// Tunnels through a closed connected surface, from V - E + F = 2 - 2g.
long long genus(vtkPolyData* mesh)
{
    const long long euler = mesh->GetNumberOfPoints() - countEdges(mesh).edges + mesh->GetNumberOfPolys();
    return (2 - euler) / 2;
}

/// Checks that `shell` is closed and manifold with one tunnel per hole.
void expectClosedWithTunnels(vtkPolyData* shell, long long holes)
{
    ASSERT_NE(shell, nullptr);
    ASSERT_GT(shell->GetNumberOfPolys(), 0);
    const EdgeCounts c = countEdges(shell);
    EXPECT_EQ(c.open, 0) << "the shell is left open";
    EXPECT_EQ(c.nonManifold, 0);
    EXPECT_EQ(genus(shell), holes) << "not every hole goes through the wall";
}

} // namespace

// The hole tool's round holes (r 4 mm) over a 120 x 80 mm sheet: the cut
// leaves rim points a few thousandths of a millimetre apart, which the rim
// strip merges; the faces must follow, or each such pair leaves a small open
// triangle beside its hole. Both layouts were seen to fail that way.
TEST(PerforatedShellTest, EveryHoleOfAPerforatedSheetGoesThroughAClosedWall)
{
    for (const double gapMm : {10.0, 12.0}) {
        SCOPED_TRACE(gapMm);
        HoleParams params;
        params.minRadiusMm = params.maxRadiusMm = 4.0;
        params.bridgeGapMm = gapMm;
        const auto sheet = runHoleCutJob(MeshFactory::flatGrid(60, 40, 2.0), params, {}, {}, nullptr);
        ASSERT_NE(sheet, nullptr);
        const auto rims = geom::findBoundaryLoops(sheet, false, 3);
        const auto holes = static_cast<long long>(rims.size()) - 1; // less the sheet's own edge
        ASSERT_GT(holes, 10);
        for (const int rows : {1, 32}) {
            SCOPED_TRACE(rows);
            VolumeShellSettings settings;
            settings.rimResolution = rows;
            expectClosedWithTunnels(buildVolumeShell(sheet, settings, {}, nullptr), holes);
        }
    }
}

// The smallest case of the same: a square hole in a flat patch whose rim has
// one point 0.002 mm from the next (under the rim's merge distance for a
// 3 mm wall, far above the shell's point merge).
TEST(PerforatedShellTest, RimPointsMergedByTheStripAreJoinedInBothFaces)
{
    // 10 x 10 cells of 1 mm; removing the 8 triangles around (5, 5) opens a
    // hole whose rim runs through the 8 points around it.
    const auto grid = MeshFactory::flatGrid(10, 10, 1.0);
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->DeepCopy(grid);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < grid->GetNumberOfPolys(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        grid->GetCellPoints(c, n, ids);
        double centre[3] = {0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < n; ++k) {
            double q[3];
            grid->GetPoint(ids[k], q);
            centre[0] += q[0] / static_cast<double>(n);
            centre[1] += q[1] / static_cast<double>(n);
        }
        if (std::abs(centre[0] - 5.0) < 1.0 && std::abs(centre[1] - 5.0) < 1.0)
            continue;
        polys->InsertNextCell(n, ids);
    }
    patch->SetPolys(polys);
    // Move the rim point (6, 5) next to its rim neighbour (6, 6).
    for (vtkIdType i = 0; i < patch->GetNumberOfPoints(); ++i) {
        double q[3];
        patch->GetPoint(i, q);
        if (std::abs(q[0] - 6.0) < 1e-9 && std::abs(q[1] - 5.0) < 1e-9)
            patch->GetPoints()->SetPoint(i, 6.0, 5.998, 0.0);
    }
    ASSERT_EQ(geom::findBoundaryLoops(patch, false, 3).size(), 2u);

    const auto faces = VolumeBuilder::build({.surface = patch, .thickness = 3.0});
    ASSERT_NE(faces.inner, nullptr);
    for (const int rows : {1, 8})
        expectClosedWithTunnels(VolumeBuilder::closeRim(faces.inner, faces.outer, rows, 0, 0.55), 1);
}

// A wall far thinner than its rim's rows can hold (1e-5 mm over 64 rows on a
// 0.06 mm patch: the strip's triangles have no area) cannot be closed: the
// job refuses the shell and says how many edges stay open instead of handing
// an open wall on. A wall the rows can hold, on a patch longer than twice
// the wall is thick, is closed.
TEST(PerforatedShellTest, AShellThatCannotBeClosedIsRefused)
{
    VolumeShellSettings settings;
    settings.wallThickness = 1e-5;
    settings.rimResolution = 64;
    const auto outcome
        = runVolumeJob(MeshFactory::flatGrid(6, 6, 0.01), nullptr, settings, 0.6, {}, {}, nullptr);
    EXPECT_EQ(outcome.shell, nullptr);
    EXPECT_GT(outcome.openEdges, 0);

    settings.wallThickness = 0.2;
    const auto closed
        = runVolumeJob(MeshFactory::flatGrid(6, 6, 0.1), nullptr, settings, 0.6, {}, {}, nullptr);
    ASSERT_NE(closed.shell, nullptr);
    EXPECT_EQ(closed.openEdges, 0);
}

// A zero-area triangle left by an earlier cut (its third corner on its
// longest edge), inside the surface or on its open edge: the faces must stay
// closed around it rather than lose it and open there.
TEST(PerforatedShellTest, AZeroAreaTriangleDoesNotOpenTheShell)
{
    for (const bool onTheEdge : {false, true}) {
        SCOPED_TRACE(onTheEdge ? "on the open edge" : "inside");
        auto sheet = vtkSmartPointer<vtkPolyData>::New();
        sheet->DeepCopy(MeshFactory::flatGrid(6, 6, 1.0));
        // Find a triangle with an edge (a, b) of the kind wanted; split it at
        // the edge's midpoint m and lay the sliver (a, b, m) across the edge.
        const auto open = geom::extractBoundaryEdges(sheet, false);
        const auto isOpen = [&](vtkIdType a, vtkIdType b) {
            return std::any_of(open.begin(), open.end(), [&](const geom::DirectedEdge& e) {
                return (e.first == a && e.second == b) || (e.first == b && e.second == a);
            });
        };
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        bool placed = false;
        for (vtkIdType c = 0; c < sheet->GetNumberOfPolys(); ++c) {
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            sheet->GetCellPoints(c, n, ids);
            const vtkIdType a = ids[0], b = ids[1], r = ids[2];
            if (placed || isOpen(a, b) != onTheEdge) {
                polys->InsertNextCell(n, ids);
                continue;
            }
            double pa[3], pb[3];
            sheet->GetPoint(a, pa);
            sheet->GetPoint(b, pb);
            const vtkIdType m
                = sheet->GetPoints()->InsertNextPoint((pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2, 0.0);
            const vtkIdType halves[2][3] = {{a, m, r}, {m, b, r}};
            polys->InsertNextCell(3, halves[0]);
            polys->InsertNextCell(3, halves[1]);
            // Wound against the halves and the triangle across (a, b).
            const vtkIdType sliver[3] = {a, b, m};
            polys->InsertNextCell(3, sliver);
            placed = true;
        }
        ASSERT_TRUE(placed);
        sheet->SetPolys(polys);
        expectClosedWithTunnels(buildVolumeShell(sheet, VolumeShellSettings {}, {}, nullptr), 0);
    }
}

// A rim vertex that a cut left a ten-millionth of a millimetre off the
// straight side of its hole, with one triangle between it and its two rim
// neighbours (an ear, as the hole tool leaves on the side walls of fingers).
// The ear has area enough to be kept, but the rim smoothing lays the vertex
// on the line and leaves the ear without any: dropped then, it opened the
// shell beside the hole.
TEST(PerforatedShellTest, AnEarTheRimSmoothingFlattensDoesNotOpenTheShell)
{
    // 26 x 8 cells of 1 mm with a 22 x 2 mm hole; its lower side runs along
    // y = 3 from x = 2 to x = 24, straight enough around the ear at x = 12.5
    // for the smoothing to flatten it.
    const auto grid = MeshFactory::flatGrid(26, 8, 1.0);
    auto sheet = vtkSmartPointer<vtkPolyData>::New();
    sheet->DeepCopy(grid);
    const auto near = [&](vtkIdType i, double x, double y) {
        double q[3];
        sheet->GetPoint(i, q);
        return std::abs(q[0] - x) < 1e-9 && std::abs(q[1] - y) < 1e-9;
    };
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType a = -1, c = -1;
    bool aThenC = false;
    for (vtkIdType cell = 0; cell < grid->GetNumberOfPolys(); ++cell) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        grid->GetCellPoints(cell, n, ids);
        const std::array<double, 3> centre = testsupport::cellCentre(grid, cell);
        if (centre[0] > 2.0 && centre[0] < 24.0 && centre[1] > 3.0 && centre[1] < 5.0)
            continue;
        for (vtkIdType k = 0; k < n; ++k)
            if (near(ids[k], 12.0, 3.0) && near(ids[(k + 1) % n], 13.0, 3.0)) {
                a = ids[k];
                c = ids[(k + 1) % n];
                aThenC = true;
            } else if (near(ids[k], 13.0, 3.0) && near(ids[(k + 1) % n], 12.0, 3.0)) {
                a = ids[(k + 1) % n];
                c = ids[k];
            }
        polys->InsertNextCell(n, ids);
    }
    ASSERT_GE(a, 0);
    const vtkIdType b = sheet->GetPoints()->InsertNextPoint(12.5, 3.0 + 1e-7, 0.0);
    const vtkIdType ear[3] = {aThenC ? c : a, aThenC ? a : c, b};
    polys->InsertNextCell(3, ear);
    sheet->SetPolys(polys);
    ASSERT_EQ(geom::findBoundaryLoops(sheet, false, 3).size(), 2u);

    for (const int rows : {1, 32}) {
        SCOPED_TRACE(rows);
        VolumeShellSettings settings;
        settings.rimResolution = rows;
        const auto shell = buildVolumeShell(sheet, settings, {}, nullptr);
        expectClosedWithTunnels(shell, 1);
        const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(shell, {.expectedParts = 1});
        EXPECT_TRUE(check.passed) << check.detail;
    }
}

namespace {

/// Where perforatedSheetWithSliver lays its sliver.
enum class SliverPlace {
    EarOnTheRim, ///< beyond a rim edge of the hole, its two short edges the rim
    AlongTheRim, ///< inside the sheet, its long edge the rim
    InsideTheSheet, ///< on an edge between two triangles
};

/// A 16 x 12 mm sheet of 1 mm cells around (100, 100) mm, double precision,
/// with a 4 x 4 mm hole, and one sliver triangle on an edge (P, Q) of 1 mm
/// along x: its third corner lies 2.6e-8 mm off the edge's midpoint, so it
/// has 1.3e-8 mm^2 in double precision and none once its points are floats
/// (which are 7.6e-6 mm apart there).
vtkSmartPointer<vtkPolyData> perforatedSheetWithSliver(SliverPlace place)
{
    constexpr int nx = 16, ny = 12;
    constexpr double x0 = 96.0, y0 = 96.0, h = 2.6e-8;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            points->InsertNextPoint(x0 + i, y0 + j, 0.0);
    const auto id = [](int i, int j) { return static_cast<vtkIdType>(j * (nx + 1) + i); };
    const auto inHole = [](int i, int j) { return i >= 6 && i < 10 && j >= 4 && j < 8; };
    // The edge: the hole's lower side from (102, 100) to (103, 100), or the
    // row of edges below it.
    const int row = place == SliverPlace::InsideTheSheet ? 3 : 4;
    const vtkIdType p = id(6, row), q = id(7, row);
    std::vector<std::array<vtkIdType, 3>> tris;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            if (!inHole(i, j)) {
                tris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
                tris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
            }
    // The triangle below the edge runs Q -> P. The sliver's corner m lies
    // inside it (along the rim, inside the sheet) or across the edge, in the
    // hole (an ear).
    auto below = std::find_if(tris.begin(), tris.end(), [&](const auto& t) {
        return (t[0] == q && t[1] == p) || (t[1] == q && t[2] == p) || (t[2] == q && t[0] == p);
    });
    while ((*below)[0] != q)
        *below = {(*below)[1], (*below)[2], (*below)[0]};
    const vtkIdType r = (*below)[2];
    const double side = place == SliverPlace::EarOnTheRim ? h : -h;
    const vtkIdType m = points->InsertNextPoint(x0 + 6.5, y0 + row + side, 0.0);
    if (place == SliverPlace::EarOnTheRim) {
        tris.push_back({p, q, m});
    } else {
        *below = {q, m, r};
        tris.push_back({m, p, r});
        tris.push_back({q, p, m});
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : tris)
        polys->InsertNextCell(3, t.data());
    auto sheet = vtkSmartPointer<vtkPolyData>::New();
    sheet->SetPoints(points);
    sheet->SetPolys(polys);
    return sheet;
}

} // namespace

// A triangle a micron from flat (an ear of a vent's rim, a sliver inside the
// surface) keeps its area while the wall is built in double precision and
// has none at the shell's single-precision points: dropped there, it opened
// the shell at its three edges ("3 open edges left" under a helmet whose
// vents were cut a pixel elsewhere). The shell must close around it, with
// the helmet's tapered rims and with the rim strips, and hold no triangle
// without area.
TEST(PerforatedShellTest, ATriangleFlatOnlyInSinglePrecisionDoesNotOpenTheShell)
{
    for (const SliverPlace place :
        {SliverPlace::EarOnTheRim, SliverPlace::AlongTheRim, SliverPlace::InsideTheSheet}) {
        SCOPED_TRACE(static_cast<int>(place));
        const auto sheet = perforatedSheetWithSliver(place);
        ASSERT_EQ(geom::findBoundaryLoops(sheet, false, 3).size(), 2u);
        for (const bool helmet : {true, false}) {
            SCOPED_TRACE(helmet ? "tapered rims" : "rim strips");
            VolumeShellSettings settings;
            if (helmet) {
                settings.wallThickness = 4.0;
                settings.taperEdges = 1;
                settings.taperMinWallMm = 3.0;
            }
            const auto shell = buildVolumeShell(sheet, settings, {}, nullptr);
            expectClosedWithTunnels(shell, 1);
            const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(shell, {.expectedParts = 1});
            EXPECT_TRUE(check.passed) << check.detail;
            EXPECT_EQ(check.zeroAreaFaces, 0);
        }
    }
}
