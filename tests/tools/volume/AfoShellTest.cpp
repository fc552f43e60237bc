// The volume step on what an AFO is before it: a scanned leg with its foot
// (scanner noise), trimmed by an oblique rim and a front cut-out with corners,
// the rim flared, strap slots and round holes cut through the surface. The
// shell that leaves for printing must pass the product check.
#include "OuterFaceFixtures.h"
#include "ShellWallMeasures.h"
#include "scene/MeshLoadService.h"
#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"
#include "support/UniformNoise.h"
#include "tools/geom/StrapSlotGeometry.h"
#include "tools/geom/TriangleDistanceTree.h"
#include "tools/hsd/HsdHoleHandlerJob.h"
#include "tools/splint/geometry/SplintFlareGeometry.h"
#include "tools/volume/VolumeBuilder.h"
#include "tools/volume/VolumeBuilderDetail.h"
#include "tools/volume/VolumeShell.h"

#include <gtest/gtest.h>

#include <vtkBox.h>
#include <vtkClipPolyData.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

using testsupport::MeshFactory;

/// The leg of the limb workspaces with scanner noise.
vtkSmartPointer<vtkPolyData> noisyLeg(const MeshFactory::LegParams& leg)
{
    return testsupport::withUniformNoise(MeshFactory::taperedLegWithFoot(leg), 0.15);
}

/// The AFO's trim: below a plane rising towards the back, and without the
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
    belowTop->Update();
    auto shin = vtkSmartPointer<vtkBox>::New();
    shin->SetBounds(-100.0, 100.0, 15.0, 200.0, 150.0, 1000.0);
    return testsupport::withoutPart(belowTop->GetOutput(), shin);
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
    const vtkSmartPointer<vtkPolyData> holed = testsupport::withAfoHoles(surface);
    if (!holed)
        return nullptr;
    expectManifold(holed, "holes");
    return holed;
}

/// Prints the shell's crossing pairs as a whole and by where they are: by
/// height band (the polygon's centroid; the sole's 90-degree edge lies at
/// z = 0, the ankle's crease at about 80 mm, the front cut-out above 150 mm),
/// beside a rim, slot or hole (a corner within `rimMm` of an open edge of
/// `surface`) or between them.
void printCrossingsByRegion(vtkPolyData* shell, vtkPolyData* surface, double rimMm)
{
    struct Band {
        const char* name;
        double top;
    };
    const Band bands[] = {{"sole (z < 6)", 6.0}, {"foot (6-60)", 60.0}, {"ankle (60-110)", 110.0},
        {"shin (110-150)", 150.0}, {"cut-out and top (150+)", 1e300}};
    constexpr int kBands = static_cast<int>(std::size(bands));
    const testsupport::RimBand rims(surface, rimMm);
    const auto pairs
        = testsupport::crossingPairsByGroup(shell, 2 * kBands, [&](vtkIdType k, const vtkIdType* ids) {
              double z = 0.0;
              bool nearRim = false;
              for (vtkIdType m = 0; m < k; ++m) {
                  const double* p = shell->GetPoint(ids[m]);
                  z += p[2] / static_cast<double>(k);
                  nearRim = nearRim || rims.near(p);
              }
              int band = 0;
              while (band + 1 < kBands && z >= bands[band].top)
                  ++band;
              return 2 * band + (nearRim ? 1 : 0);
          });
    const auto whole = mesh::MeshLoadService {}.detectSelfIntersections(shell, {}).intersectingPairs;
    std::printf("AFO shell: %lld crossing pairs in all\n", static_cast<long long>(whole));
    for (int b = 0; b < kBands; ++b)
        std::printf("  %-24s beside rims %6lld, between rims %6lld\n", bands[b].name,
            static_cast<long long>(pairs[static_cast<std::size_t>(2 * b + 1)]),
            static_cast<long long>(pairs[static_cast<std::size_t>(2 * b)]));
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
    const auto shell = testsupport::productShell(surface, settings);
    ASSERT_NE(shell, nullptr);

    // Four walls from every rim, slot and hole: the strips and the band
    // beside them that keeps their smoothing.
    const double wallMm = settings.wallThickness;
    const auto f = testsupport::shellWallFigures(shell, surface, wallMm, 4.0 * wallMm);
    const auto crossings = testsupport::crossingPairsAwayFromRims(shell, surface, 4.0 * wallMm);
    std::printf("AFO: inner face within %.4f mm of the leg; wall median %.4f, p05 %.4f, min %.4f mm; "
                "%lld crossing pairs between the rims\n",
        f.innerMost, f.wallMedian, f.wallP05, f.wallMin, static_cast<long long>(crossings));
    printCrossingsByRegion(shell, surface, 4.0 * wallMm);
    ASSERT_GT(f.outerPoints, 0u);
    EXPECT_LE(f.innerMost, 0.02) << "the inner face left the leg";
    EXPECT_NEAR(f.wallMedian, wallMm, 0.05) << "the wall is not the set thickness";
    EXPECT_NEAR(f.wallP05, wallMm, 0.05) << "the wall is thin in places";
    EXPECT_EQ(crossings, 0) << "the wall folds into itself";
    // Nor beside them: the strips, the faces they leave and the refined
    // triangles of the slots run nowhere through each other.
    EXPECT_EQ(mesh::MeshLoadService {}.detectSelfIntersections(shell, {}).intersectingPairs, 0)
        << "the shell runs through itself beside its rims";
}

// The trim's clip leaves points a few thousandths of a millimetre inside the
// rim (on the front cut-out's lower rim: 0.004 mm) and slivers between them
// and the rim vertices. The flare moved those points by its falloff from the
// nearest rim vertices and the rim vertices by the bend at their own places
// and then along the rim by its smoothing; the two differed by more than the
// slivers' height, a sliver turned over and another folded over the face
// beside it (one crossing pair on the flared rim, split into nine by the
// strap slots' refinement and carried into the shell). The flared rim runs
// nowhere through itself and still turns outward.
TEST(AfoShellTest, TheFlareFoldsNoTrimSliverOverTheFace)
{
    const MeshFactory::LegParams leg;
    const vtkSmartPointer<vtkPolyData> surface = trimmed(noisyLeg(leg));
    ASSERT_EQ(mesh::MeshLoadService {}.detectSelfIntersections(surface, {}).intersectingPairs, 0);
    const auto flared
        = splintFlare::computeFlareAllRings(surface, splintFlare::SplintFlareParameters {}, 1.0);
    ASSERT_NE(flared, nullptr);
    EXPECT_EQ(mesh::MeshLoadService {}.detectSelfIntersections(flared, {}).intersectingPairs, 0)
        << "the flare folded the rim over itself";
    // The cut-out's lower rim (z = 150 on the front) leaves the leg's axis
    // as the flare's 15 degrees over 8 mm bend it: about 1 mm outward.
    int rimPoints = 0;
    double outward = 0.0;
    for (const auto& ring : splint::extractBoundaryRings(surface))
        for (std::size_t j = 0; j < ring.pointIds.size(); ++j) {
            const auto& p = ring.points[j];
            if (std::abs(p[2] - 150.0) > 1e-6 || p[1] < 15.0)
                continue;
            double q[3];
            flared->GetPoint(ring.pointIds[j], q);
            outward += std::hypot(q[0], q[1]) - std::hypot(p[0], p[1]);
            ++rimPoints;
        }
    ASSERT_GT(rimPoints, 10);
    EXPECT_GT(outward / rimPoints, 0.8) << "the rim did not turn outward";
}

// The hole cut leaves a dense band of edges a few thousandths to two tenths
// of a millimetre long around every hole of a 0.65 mm scan. The outer face is
// offset along normals averaged over about 2 mm; counted in passes of the
// scan's typical edge they were averaged over a fraction of a millimetre in
// that band, kept the scanner's noise there and folded the outer face beside
// each hole (38 crossing pairs on this patch, about 3,200 on the AFO leg).
TEST(AfoShellTest, TheOuterFaceDoesNotFoldBesideHolesCutIntoANoisyScan)
{
    const auto scan = testsupport::withUniformNoise(MeshFactory::flatGrid(90, 90, 0.65), 0.15); // 58 mm square
    const auto holed = testsupport::withAfoHoles(scan);
    ASSERT_NE(holed, nullptr);
    const testsupport::OffsetFaces faces = testsupport::offsetOuterFace(holed, 3.0);
    ASSERT_NE(faces.outer, nullptr);
    EXPECT_EQ(mesh::MeshLoadService {}.detectSelfIntersections(faces.outer, {}).intersectingPairs, 0);
    // Every outer point stays the set wall off the noisy patch (0.05 mm: the
    // tolerance the shell's wall is held to away from its rims).
    const geom::TriangleDistanceTree surface(faces.inner);
    std::int64_t hint = -1;
    double thinnest = 1e300;
    for (const auto& p : faces.outerPoints)
        thinnest = std::min(thinnest, std::sqrt(surface.closestDistance2(p, hint)));
    EXPECT_GT(thinnest, 3.0 - 0.05);
}
