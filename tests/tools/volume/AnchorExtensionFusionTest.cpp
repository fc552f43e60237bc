// An applied anchor extension through the volume step: a residual limb with
// the anchor tool's block and connection shell merged in (as the apply
// command merges them), split by the lower-extremity strategy, thickened by
// the volume job and fused on its worker, then judged by the product check.
#include "tools/volume/AnchorExtensionFusion.h"

#include "ShellWallMeasures.h"
#include "scene/MeshLoadService.h"
#include "scene/ProductMeshCheck.h"
#include "support/AnchorExtensionFixture.h"
#include "support/MeshFactory.h"
#include "support/BadInputMeshes.h"
#include "tools/volume/BooleanMeshOps.h"
#include "tools/volume/VolumeCompositionStrategy.h"
#include "tools/volume/VolumeHandler.h"
#include "tools/volume/VolumeShell.h"

#include <gtest/gtest.h>

#include <vtkCubeSource.h>
#include <vtkMath.h>
#include <vtkMinimalStandardRandomSequence.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>

namespace {

using testsupport::withAnchorExtension;

/// A short residual limb (dome of 15 mm, 60 mm long): a wall of about
/// 100,000 triangles after the 0.6 mm densification.
testsupport::MeshFactory::ResidualLimbParams shortStump()
{
    testsupport::MeshFactory::ResidualLimbParams p;
    p.lengthMm = 60.0;
    p.distalRadiusMm = 15.0;
    p.proximalRadiusMm = 18.0;
    p.segments = 64;
    p.rings = 40;
    return p;
}

/// What a scanner leaves on a stump: uniform radial noise of `noiseMm`, and
/// the limb tilted by `tiltDeg` about x in the scanner's pose.
vtkSmartPointer<vtkPolyData> scannedStump(double noiseMm, double tiltDeg)
{
    vtkSmartPointer<vtkPolyData> limb = testsupport::MeshFactory::residualLimb(shortStump());
    vtkNew<vtkMinimalStandardRandomSequence> random;
    random->SetSeed(7);
    vtkPoints* points = limb->GetPoints();
    for (vtkIdType i = 0; noiseMm > 0.0 && i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double r = std::hypot(p[0], p[1]);
        random->Next();
        const double scale = r > 1e-9 ? 1.0 + noiseMm * (2.0 * random->GetValue() - 1.0) / r : 1.0;
        points->SetPoint(i, p[0] * scale, p[1] * scale, p[2]);
    }
    vtkNew<vtkTransform> pose;
    pose->RotateX(tiltDeg);
    vtkNew<vtkTransformPolyDataFilter> turn;
    turn->SetInputData(limb);
    turn->SetTransform(pose);
    turn->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(turn->GetOutput());
    return out;
}

/// The volume tool's worker on `surface` with the lower-extremity strategy, as the tool runs it.
VolumeJobOutcome lowerExtremityVolume(vtkPolyData* surface, LEVolumeCompositionStrategy& strategy)
{
    auto [base, extra] = strategy.splitInput(surface);
    const VolumeShellSettings settings; // 3 mm wall
    return runVolumeJob(
        base, extra, settings, VolumeHandler::kMaxEdgeLengthMm, {}, strategy.workerComposer(), nullptr);
}

/// Largest distance from a point of `probe` to the nearest point of `mesh`, mm.
double farthestFrom(vtkPolyData* probe, vtkPolyData* mesh)
{
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    double worst = 0.0;
    for (vtkIdType i = 0; i < probe->GetNumberOfPoints(); ++i) {
        double p[3];
        probe->GetPoint(i, p);
        const double* q = mesh->GetPoint(locator->FindClosestPoint(p));
        worst = std::max(worst, std::sqrt(vtkMath::Distance2BetweenPoints(p, q)));
    }
    return worst;
}

} // namespace

TEST(AnchorExtensionFusionTest, TheExtendedSocketIsOneClosedSolidThatKeepsItsCavityOrIsRefused)
{
    const struct {
        const char* name;
        double noiseMm, tiltDeg, shiftXMm, lowerMm;
        bool mustJoin; ///< false: a refusal with its reason is accepted too
    } cases[] = {
        {"synthetic stump, block at the tip (inside the wall)", 0.0, 0.0, 0.0, 0.0, false},
        {"synthetic stump, block lowered below the wall", 0.0, 0.0, 0.0, 8.0, false},
        {"scanned stump: noise, a tilted pose, the block slid sideways", 0.2, 4.0, 3.0, 0.0, false},
        {"scanned stump, block slid sideways and lowered below the wall", 0.2, 4.0, 3.0, 8.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vtkSmartPointer<vtkPolyData> limb = scannedStump(c.noiseMm, c.tiltDeg);
        vtkSmartPointer<vtkPolyData> surface = withAnchorExtension(limb, c.shiftXMm, c.lowerMm);
        ASSERT_NE(surface, nullptr) << "the anchor tool built no connection shell";
        const vtkIdType cellsBefore = surface->GetNumberOfCells();

        LEVolumeCompositionStrategy strategy;
        const VolumeJobOutcome outcome = lowerExtremityVolume(surface, strategy);
        EXPECT_EQ(surface->GetNumberOfCells(), cellsBefore) << "the input was changed";
        if (!outcome.shell) {
            EXPECT_FALSE(c.mustJoin) << outcome.failure.detail;
            // Where the exact union cannot be built cleanly the step refuses
            // with its reason; it never hands on the wall with an open sheet.
            EXPECT_EQ(strategy.takeCompositionFailureKey(), "volume_status_anchor_not_joined_fmt");
            continue;
        }
        EXPECT_TRUE(outcome.composed);
        const mesh::ProductMeshCheckResult check
            = mesh::checkProductMesh(outcome.shell, {.expectedParts = 1});
        EXPECT_TRUE(check.passed) << check.messageKey << ": " << check.detail;
        // A noisy wall's offset must not fold, nor the union run through it:
        // a fold that the product check cannot see goes on to the printer.
        // The first case (the block's base at the synthetic stump's tip) gave
        // 6 crossing pairs while the offset's normals were averaged over
        // rings of the typical edge alone, not in space where the face is
        // finer.
        const auto crossings = mesh::MeshLoadService {}.detectSelfIntersections(outcome.shell, {});
        std::printf("%s: %lld crossing pairs\n", c.name, static_cast<long long>(crossings.intersectingPairs));
        EXPECT_EQ(crossings.intersectingPairs, 0) << "the socket runs through itself";
        // The cavity stays: the distal half of the limb lies on the socket's
        // inner face as closely as on the plain wall's (0.01 mm: round-off).
        double limbBounds[6];
        limb->GetBounds(limbBounds);
        auto dome = vtkSmartPointer<vtkPolyData>::New();
        auto domePoints = vtkSmartPointer<vtkPoints>::New();
        for (vtkIdType i = 0; i < limb->GetNumberOfPoints(); ++i)
            if (limb->GetPoint(i)[2] < limbBounds[4] + 0.5 * (limbBounds[5] - limbBounds[4]))
                domePoints->InsertNextPoint(limb->GetPoint(i));
        dome->SetPoints(domePoints);
        const VolumeJobOutcome plain
            = runVolumeJob(limb, nullptr, {}, VolumeHandler::kMaxEdgeLengthMm, {}, {}, nullptr);
        ASSERT_NE(plain.shell, nullptr);
        EXPECT_LT(farthestFrom(dome, outcome.shell), farthestFrom(dome, plain.shell) + 0.01)
            << "the distal cavity was filled";
        // The plain wall: on the limb away from its rim, the set thickness
        // on the scan, and no folds however noisy the scan.
        const auto f = testsupport::shellWallFigures(plain.shell, limb, 3.0, 12.0);
        std::printf("plain wall: inner face within %.4f mm of the limb; wall median %.4f, p05 %.4f mm\n",
            f.innerMost, f.wallMedian, f.wallP05);
        EXPECT_LE(f.innerMost, 0.02) << "the inner face left the limb";
        EXPECT_NEAR(f.wallMedian, 3.0, 0.05) << "the wall is not the set thickness";
        EXPECT_NEAR(f.wallP05, 3.0, 0.05) << "the wall is thin in places";
        EXPECT_EQ(mesh::MeshLoadService {}.detectSelfIntersections(plain.shell, {}).intersectingPairs, 0)
            << "the plain wall runs through itself";
        // A block lowered beyond the wall hangs below the plain wall's lowest
        // point, joined to it.
        double joined[6], wallOnly[6];
        outcome.shell->GetBounds(joined);
        plain.shell->GetBounds(wallOnly);
        if (c.lowerMm > 3.0)
            EXPECT_LT(joined[4], wallOnly[4] - 1.0) << "the block is not part of the socket";
    }
}

TEST(AnchorExtensionFusionTest, AnExtensionThatCannotBeJoinedIsRefusedWithItsReason)
{
    vtkSmartPointer<vtkPolyData> limb = scannedStump(0.0, 0.0);
    LEVolumeCompositionStrategy strategy;
    auto [base, extra] = strategy.splitInput(withAnchorExtension(limb, 0.0));
    ASSERT_NE(extra, nullptr);
    // A block far below the limb, without a shell: nothing joins it to the wall.
    vtkNew<vtkCubeSource> away;
    away->SetCenter(0.0, 0.0, -100.0);
    away->Update();
    auto wall = buildVolumeShell(base, VolumeShellSettings {}, {}, nullptr);
    ASSERT_NE(wall, nullptr);
    const struct {
        const char* name;
        vtkPolyData* extension;
    } cases[] = {
        {"a block that does not touch the wall", away->GetOutput()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const volume::AnchorFusionResult fused
            = volume::fuseAnchorExtension(wall, c.extension, {.limb = base});
        EXPECT_EQ(fused.solid, nullptr);
        EXPECT_FALSE(fused.failure.empty());
    }
    EXPECT_EQ(volume::fuseAnchorExtension(nullptr, extra, {.limb = base}).solid, nullptr);
    EXPECT_EQ(volume::fuseAnchorExtension(wall, extra, {.limb = nullptr}).solid, nullptr);
    // Through the strategy, the tool gets the reason's key.
    EXPECT_EQ(strategy.compose(wall, away->GetOutput()), nullptr);
    EXPECT_EQ(strategy.takeCompositionFailureKey(), "volume_status_anchor_not_joined_fmt");
    EXPECT_EQ(strategy.takeCompositionFailureKey(), "");
}

TEST(AnchorExtensionFusionTest, ACancelStopsTheFusionInsideItsBooleansWithNothingMade)
{
    vtkSmartPointer<vtkPolyData> limb = scannedStump(0.0, 0.0);
    LEVolumeCompositionStrategy strategy;
    auto [base, extra] = strategy.splitInput(withAnchorExtension(limb, 0.0));
    ASSERT_NE(extra, nullptr);
    auto wall = buildVolumeShell(base, VolumeShellSettings {}, {}, nullptr);
    ASSERT_NE(wall, nullptr);
    const auto wallBefore = testsupport::badinput::MeshSnapshot::of(wall);

    std::atomic<bool> cancel {true};
    EXPECT_EQ(volume::composeSolids(wall, nullptr, {extra}, &cancel), nullptr);
    volume::AnchorFusionResult fused = volume::fuseAnchorExtension(wall, extra, {.limb = base, .cancel = &cancel});
    EXPECT_TRUE(fused.cancelled);
    EXPECT_EQ(fused.solid, nullptr);
    EXPECT_TRUE(fused.failure.empty());

    // Set while the Booleans run (the fusion of this wall of about 100,000
    // triangles takes a few seconds), through the worker composer the tool runs.
    for (const int delayMs : {20, 300}) {
        SCOPED_TRACE(delayMs);
        cancel = false;
        std::thread canceller([&cancel, delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            cancel = true;
        });
        const VolumeWorkerComposer composer = strategy.workerComposer();
        const vtkSmartPointer<vtkPolyData> composed = composer(wall, extra, &cancel);
        canceller.join();
        EXPECT_EQ(composed, nullptr);
        EXPECT_EQ(strategy.takeCompositionFailureKey(), "") << "a cancel is no failure";
    }
    EXPECT_TRUE(testsupport::badinput::MeshSnapshot::of(wall) == wallBefore);
}
