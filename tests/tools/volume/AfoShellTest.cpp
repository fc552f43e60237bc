// The volume step on what an AFO is before it: a scanned leg with its foot
// (scanner noise), trimmed by an oblique rim and a front cut-out with corners,
// the rim flared, strap slots and round holes cut through the surface. The
// shell that leaves for printing must pass the product check.
#include "ShellWallMeasures.h"
#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"
#include "tools/geom/StrapSlotGeometry.h"
#include "tools/hsd/HsdHoleHandlerJob.h"
#include "tools/splint/geometry/SplintFlareGeometry.h"
#include "tools/volume/VolumeShell.h"

#include <gtest/gtest.h>

#include <vtkBox.h>
#include <vtkClipPolyData.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

using testsupport::MeshFactory;

/// The leg of the limb workspaces with 0.15 mm of uniform noise on every
/// coordinate (fixed seed).
vtkSmartPointer<vtkPolyData> noisyLeg(const MeshFactory::LegParams& leg)
{
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->DeepCopy(MeshFactory::taperedLegWithFoot(leg));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.15, 0.15);
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        double q[3];
        scan->GetPoint(i, q);
        for (double& v : q)
            v += noise(rng);
        scan->GetPoints()->SetPoint(i, q);
    }
    return scan;
}

/// The trim of an AFO: below a plane rising towards the back, and without the
/// front of the shin above 150 mm (a cut-out whose lower edge meets the sides
/// in two corners).
vtkSmartPointer<vtkPolyData> trimmed(vtkPolyData* scan)
{
    auto top = vtkSmartPointer<vtkPlane>::New();
    top->SetOrigin(0.0, 0.0, 280.0);
    top->SetNormal(0.0, 0.35, 1.0);
    auto belowTop = vtkSmartPointer<vtkClipPolyData>::New();
    belowTop->SetInputData(scan);
    belowTop->SetClipFunction(top);
    belowTop->InsideOutOn();
    auto shin = vtkSmartPointer<vtkBox>::New();
    shin->SetBounds(-100.0, 100.0, 15.0, 200.0, 150.0, 1000.0);
    auto withoutShin = vtkSmartPointer<vtkClipPolyData>::New();
    withoutShin->SetInputConnection(belowTop->GetOutputPort());
    withoutShin->SetClipFunction(shin);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(withoutShin->GetOutputPort());
    triangles->Update();
    return triangles->GetOutput();
}

/// The open surface the volume step gets; each step's own result is checked
/// to be edge-manifold (gtest expectations), so that a fault shows where it
/// is made.
vtkSmartPointer<vtkPolyData> afoBeforeVolume()
{
    const MeshFactory::LegParams leg;
    const auto expectManifold = [](vtkPolyData* surface, const char* step) {
        const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(surface, {.expectedParts = 0});
        EXPECT_EQ(check.nonManifoldEdges, 0) << step << ": " << check.detail;
        EXPECT_EQ(check.duplicateFaces, 0) << step << ": " << check.detail;
    };
    vtkSmartPointer<vtkPolyData> surface = trimmed(noisyLeg(leg));
    auto flared = splintFlare::computeFlareAllRings(surface, splintFlare::SplintFlareParameters {}, 1.0);
    EXPECT_NE(flared, nullptr) << "the flare";
    if (flared)
        surface = flared;
    std::vector<StrapSlot> straps;
    for (const double z : {120.0, 220.0}) { // on the lateral side, along the leg
        StrapSlot s;
        s.position = {MeshFactory::legRadiusAt(leg, z), 0.0, z};
        s.normal = {1.0, 0.0, 0.0};
        s.direction = {0.0, 0.0, 1.0};
        straps.push_back(s);
    }
    surface = splint::cutStrapSlots(surface, straps);
    EXPECT_NE(surface, nullptr) << "the strap slots";
    if (!surface)
        return nullptr;
    expectManifold(surface, "strap slots");
    HoleParams holes;
    holes.minRadiusMm = holes.maxRadiusMm = 4.0;
    holes.bridgeGapMm = 12.0;
    const HoleCutJobResult holed = runHoleCut(surface, holes, {}, {}, nullptr);
    EXPECT_NE(holed.mesh, nullptr) << holed.failure;
    if (!holed.mesh)
        return nullptr;
    expectManifold(holed.mesh, "holes");
    return holed.mesh;
}

} // namespace

// Found on an AFO: the hole cut merged rim points of the trimmed, flared
// surface that lie a few hundredths of a millimetre apart without sharing an
// edge, and the shell carried every such spot on both faces (hundreds of
// edges of three or more triangles, repeated faces). Between the rims, slots
// and holes the wall has the set thickness and the inner face lies on the
// leg, noise and the ankle's bend included, and nothing runs through itself.
TEST(AfoShellTest, AfoWithSlotsAndHolesThickensIntoAProductShell)
{
    const vtkSmartPointer<vtkPolyData> surface = afoBeforeVolume();
    ASSERT_NE(surface, nullptr);
    const VolumeShellSettings settings; // 3 mm wall
    const auto shell = buildVolumeShell(surface, settings, {}, nullptr);
    ASSERT_NE(shell, nullptr);
    const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(shell, {.expectedParts = 1});
    EXPECT_TRUE(check.passed) << check.messageKey << ": " << check.detail;

    // Four walls from every rim, slot and hole: the strips and the band
    // beside them that keeps their smoothing.
    const double wallMm = settings.wallThickness;
    const auto f = testsupport::shellWallFigures(shell, surface, wallMm, 4.0 * wallMm);
    const auto crossings = testsupport::crossingPairsAwayFromRims(shell, surface, 4.0 * wallMm);
    std::printf("AFO: inner face within %.4f mm of the leg; wall median %.4f, p05 %.4f, min %.4f mm; "
                "%lld crossing pairs between the rims\n",
        f.innerMost, f.wallMedian, f.wallP05, f.wallMin, static_cast<long long>(crossings));
    ASSERT_GT(f.outerPoints, 0u);
    EXPECT_LE(f.innerMost, 0.02) << "the inner face left the leg";
    EXPECT_NEAR(f.wallMedian, wallMm, 0.05) << "the wall is not the set thickness";
    EXPECT_NEAR(f.wallP05, wallMm, 0.05) << "the wall is thin in places";
    EXPECT_EQ(crossings, 0) << "the wall folds into itself";
}
