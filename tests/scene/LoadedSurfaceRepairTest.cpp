// The load repair's choice of an open scan's outer side: scans wound inward
// are turned, scans wound outward are left bit for bit, and a sheet with no
// clear outer side is left and counted.

#include "scene/LoadedSurfaceRepair.h"

#include "support/OpenScanFixtures.h"
#include "support/RealScanTraits.h"
#include "support/SyntheticHead.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace testsupport;

/// The triangles as corner triples, in order.
std::vector<std::array<vtkIdType, 3>> triangles(vtkPolyData* mesh)
{
    std::vector<std::array<vtkIdType, 3>> out;
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(n, ids);)
        out.push_back({ids[0], ids[1], ids[2]});
    return out;
}

/// True when every triangle of `a` winds like the same triangle of `b` (the
/// same corners in the same cyclic order).
bool windsAlike(vtkPolyData* a, vtkPolyData* b)
{
    const auto ta = triangles(a), tb = triangles(b);
    if (ta.size() != tb.size())
        return false;
    for (std::size_t i = 0; i < ta.size(); ++i) {
        const auto& x = ta[i];
        const auto& y = tb[i];
        const bool same
            = (x == y) || (x == std::array {y[1], y[2], y[0]}) || (x == std::array {y[2], y[0], y[1]});
        if (!same)
            return false;
    }
    return true;
}

vtkSmartPointer<vtkPolyData> noisyHead()
{
    const SyntheticHead head({.targetTriangles = 60000});
    return openscan::noisyCopy(head.mesh());
}

vtkSmartPointer<vtkPolyData> posedLimb()
{
    auto limb = realscan::residualLimb();
    realscan::makeScanLike(limb, 0.2, {}, true);
    return limb;
}

TEST(LoadedSurfaceRepairTest, OpenScansWoundInwardAreTurnedOutward)
{
    const struct {
        const char* name;
        std::function<vtkSmartPointer<vtkPolyData>()> make;
    } cases[] = {
        {"head open at the neck and the crown, 0.2 mm noise, a stray vertex", noisyHead},
        {"limb with an oblique rim in a scanner pose", posedLimb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkPolyData> outward = c.make();
        const vtkSmartPointer<vtkPolyData> inward = openscan::insideOut(outward);

        meshio::MeshLoadAdjustments turned;
        meshio::repairLoadedSurface(inward, turned);
        EXPECT_EQ(turned.flippedOpenShells, 1);
        EXPECT_EQ(turned.flippedShells, 0);
        EXPECT_EQ(turned.undecidedOpenShells, 0);
        EXPECT_TRUE(windsAlike(inward, outward));

        // The right way round nothing is touched: the same cell array, nothing counted.
        vtkCellArray* before = outward->GetPolys();
        const auto corners = triangles(outward);
        meshio::MeshLoadAdjustments kept;
        meshio::repairLoadedSurface(outward, kept);
        EXPECT_EQ(outward->GetPolys(), before);
        EXPECT_EQ(triangles(outward), corners);
        EXPECT_EQ(kept.flippedOpenShells, 0);
        EXPECT_EQ(kept.undecidedOpenShells, 0);
    }
}

TEST(LoadedSurfaceRepairTest, AnOpenScanWithNoClearOuterSideIsLeftAndCounted)
{
    // A noisy saddle of 7,200 triangles encloses about nothing with either winding.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "as built");
        vtkSmartPointer<vtkPolyData> sheet = openscan::noisyCopy(openscan::saddleSheet());
        if (reversed)
            sheet = openscan::insideOut(sheet);
        const auto corners = triangles(sheet);
        meshio::MeshLoadAdjustments a;
        meshio::repairLoadedSurface(sheet, a);
        EXPECT_EQ(a.undecidedOpenShells, 1);
        EXPECT_EQ(a.flippedOpenShells, 0);
        EXPECT_EQ(triangles(sheet), corners);
    }
    // A small flat piece is neither turned nor counted: no scan is that small.
    vtkSmartPointer<vtkPolyData> patch = openscan::saddleSheet(10, 0.0);
    meshio::MeshLoadAdjustments a;
    meshio::repairLoadedSurface(patch, a);
    EXPECT_EQ(a.undecidedOpenShells, 0);
    EXPECT_EQ(a.flippedOpenShells, 0);
}

TEST(LoadedSurfaceRepairTest, AnOpenPieceWithAReversedEdgeIsNeverTurned)
{
    // The inward head with one triangle turned back: its winding is not
    // consistent, so which side is outward is not the repair's to say.
    vtkSmartPointer<vtkPolyData> inward = openscan::insideOut(noisyHead());
    auto corners = triangles(inward);
    std::swap(corners[100][1], corners[100][2]);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : corners)
        polys->InsertNextCell(3, t.data());
    inward->SetPolys(polys);
    meshio::MeshLoadAdjustments a;
    meshio::repairLoadedSurface(inward, a);
    EXPECT_EQ(a.flippedOpenShells, 0);
    EXPECT_EQ(triangles(inward), corners);
}

} // namespace
