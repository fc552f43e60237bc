// The helmet design pipeline without the interface, on a 300k-triangle
// synthetic plagiocephalic head: the target from CVAI, CI and growth, the
// zones and clearance, the liner and shell inner surface, the shell with its
// flared rim, vents and strap slots and its checks, and the STL written as
// the export writes it. The same worker functions the helmet pages' handlers
// run on the thread pool, called in the pages' order with the handlers'
// parameters. Each stage's seconds are reported as a counter.

#include "infrastructure/connections/MeshExportFunctions.h"
#include "scene/FileManager.h"
#include "support/SurfaceFolds.h"
#include "support/SyntheticHead.h"
#include "tools/helmet/HelmetPipelineMeshes.h"
#include "tools/helmet/geometry/HelmetTargetCompute.h"
#include "tools/helmet/geometry/HelmetZoneArrays.h"
#include "tools/helmet/geometry/LinerOffset.h"
#include "tools/helmet/ShellBuild.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>

namespace {

using testsupport::SyntheticHead;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// CI and CVAI of the head's widest section from its closed form (the
/// figures the target page shows from the head analysis).
struct HeadIndices {
    double ciPct = 0.0;
    double cvaiPct = 0.0;
};

HeadIndices closedFormIndices(const SyntheticHead& head)
{
    const double z = head.params().centreHeightMm;
    const double d1 = head.widthMm(z, 60.0);
    const double d2 = head.widthMm(z, 120.0);
    return {100.0 * head.mlMm(z) / head.apMm(z), 100.0 * std::abs(d1 - d2) / std::min(d1, d2)};
}

/// The head frame the zones step builds from the landmarks: origin between
/// the ears, the scan's own axes (the synthetic head is aligned).
HelmetHeadFrame headFrameOf(vtkPolyData* scan)
{
    HelmetHeadFrame frame;
    frame.headMesh = vtkSmartPointer<vtkPolyData>::New();
    frame.headMesh->DeepCopy(scan);
    frame.headMeshFingerprint = meshStateKey(scan);
    return frame;
}

void BM_HelmetWorkflowTargetToStl(benchmark::State& state)
{
    testsupport::SyntheticHeadParams params = SyntheticHead::plagiocephalic();
    params.targetTriangles = 300000;
    const SyntheticHead head(params);
    vtkPolyData* scan = head.mesh();
    const HeadIndices indices = closedFormIndices(head);
    QTemporaryDir folder;
    const std::string stlPath = QDir(folder.path()).filePath(QStringLiteral("helmet.stl")).toStdString();
    FileManager files(nullptr);

    double targetS = 0.0, zonesS = 0.0, innerS = 0.0, shellS = 0.0, exportS = 0.0;
    ShellBuildOutcome outcome;
    HelmetShellCheck check;
    LinerOffsetResult offset;
    vtkSmartPointer<vtkPolyData> targetMesh;
    bool exported = false;
    for (auto _ : state) {
        // Target: the page's request with a CVAI and a CI goal and 10 mm growth.
        auto start = Clock::now();
        HelmetTargetJobInput input;
        input.head = vtkSmartPointer<vtkPolyData>::New();
        input.head->DeepCopy(scan);
        input.landmarks.hasEars = true;
        input.landmarks.leftEar = head.leftEar();
        input.landmarks.rightEar = head.rightEar();
        input.landmarks.hasFront = true;
        input.landmarks.front = head.orbitale();
        input.sym = 1.0;
        input.ratio = 0.5;
        input.local = 0.0;
        input.targetCiPct = 82.0;
        input.targetCvaiPct = 3.0;
        input.headCiPct = indices.ciPct;
        input.headCvaiPct = indices.cvaiPct;
        input.shellOffsetMm = 10.0;
        input.coarseSampling = false;
        input.live = false;
        input.earLevelZ = 0.0;
        const HelmetTargetResult target = runHelmetTargetJob(std::move(input), {}, 0.0);
        targetS = secondsSince(start);
        if (!target.ok || !target.mesh) {
            state.SkipWithError("the target step made no target");
            return;
        }
        targetMesh = target.mesh;

        // Zones and clearance on the target.
        start = Clock::now();
        auto zoned = vtkSmartPointer<vtkPolyData>::New();
        zoned->DeepCopy(target.mesh);
        HelmetZoneArrayCache cache;
        std::string errorKey;
        if (!computeZonesAndClearance(
                zoned, HelmetZoneParams {}, headFrameOf(scan), meshStateKey(target.mesh), cache, errorKey)) {
            state.SkipWithError(("the zones step failed: " + errorKey).c_str());
            return;
        }
        zonesS = secondsSince(start);

        // Liner and shell inner surface (10 mm foam, the handler's safeguards).
        start = Clock::now();
        LinerOffsetOptions options;
        options.foamMm = 10.0;
        options.concaveFactor = 0.8;
        options.minClearanceMm = 1.0;
        options.contactFloorMm = 0.5;
        offset = computeLinerOffset(zoned, options, scan);
        innerS = secondsSince(start);
        if (!offset.ok) {
            state.SkipWithError("the inner surface step failed");
            return;
        }

        // Shell with rim, vents and strap slots 47 mm above the ears, and its checks.
        start = Clock::now();
        auto inner = vtkSmartPointer<vtkPolyData>::New();
        inner->DeepCopy(offset.shellInner);
        auto liner = vtkSmartPointer<vtkPolyData>::New();
        liner->DeepCopy(offset.liner);
        auto scanCopy = vtkSmartPointer<vtkPolyData>::New();
        scanCopy->DeepCopy(scan);
        const double slotRise = helmet::shellbuild::kStrapAboveEarMm + helmet::shellbuild::kSlotAboveStrapMm;
        std::array<double, 3> leftSlot = head.leftEar();
        std::array<double, 3> rightSlot = head.rightEar();
        leftSlot[2] += slotRise;
        rightSlot[2] += slotRise;
        outcome = {};
        check = {};
        helmet::shellbuild::buildShell(
            inner, liner, scanCopy, 4.0, true, {leftSlot, rightSlot}, outcome, check);
        shellS = secondsSince(start);
        if (!outcome.built || !outcome.shell) {
            state.SkipWithError("the shell step built no shell");
            return;
        }

        // The export's writer.
        start = Clock::now();
        exported = saveMeshByExtension(&files, stlPath, outcome.shell);
        exportS = secondsSince(start);
    }
    state.counters["target_s"] = targetS;
    state.counters["zones_s"] = zonesS;
    state.counters["inner_s"] = innerS;
    state.counters["shell_s"] = shellS;
    state.counters["export_s"] = exportS;
    state.counters["head_tris"] = static_cast<double>(scan->GetNumberOfCells());
    state.counters["shell_tris"]
        = outcome.shell ? static_cast<double>(outcome.shell->GetNumberOfCells()) : 0.0;
    state.counters["vents"] = outcome.vents;
    state.counters["watertight"] = outcome.watertight ? 1 : 0;
    state.counters["wall_ok"] = check.minWallOk ? 1 : 0;
    state.counters["min_wall_mm"] = check.minWallMm;
    // Folds step by step (neighbouring faces turning past 120 degrees) and
    // the pleats and fins of the shell (faces with an opposite face within
    // 0.2 mm), measured after the timed stages.
    using testsupport::foldedNeighbourPairs;
    state.counters["folds_scan"] = static_cast<double>(foldedNeighbourPairs(scan));
    state.counters["folds_target"] = static_cast<double>(foldedNeighbourPairs(targetMesh));
    state.counters["folds_liner"] = static_cast<double>(foldedNeighbourPairs(offset.liner));
    state.counters["folds_inner"] = static_cast<double>(foldedNeighbourPairs(offset.shellInner));
    state.counters["folds_shell"] = static_cast<double>(foldedNeighbourPairs(outcome.shell));
    state.counters["pleat_faces"] = static_cast<double>(testsupport::facesWithAnOppositeFaceWithin(outcome.shell));
    state.counters["raised_pts"] = offset.raisedCount;
    state.counters["raise_max_mm"] = offset.maxRaiseMm;
    state.counters["stl_bytes"]
        = exported ? static_cast<double>(QFileInfo(QString::fromStdString(stlPath)).size()) : 0.0;
}
BENCHMARK(BM_HelmetWorkflowTargetToStl)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The cross-section page's live preview on the same head for the hardest ask
// of the target tests, 4 % CVAI and 83 % CI, with the growth allowance in mm
// as the argument: coarse sampling, no decimation, no assessments. The
// figures it shows are reported beside its seconds.
HelmetTargetJobInput livePreviewJob(const SyntheticHead& head, const HeadIndices& indices, double growthMm)
{
    HelmetTargetJobInput input;
    input.head = vtkSmartPointer<vtkPolyData>::New();
    input.head->DeepCopy(head.mesh()); // the handler's copy of the scene's head
    input.targetCiPct = 83.0;
    input.targetCvaiPct = 4.0;
    input.headCiPct = indices.ciPct;
    input.headCvaiPct = indices.cvaiPct;
    input.shellOffsetMm = growthMm;
    input.coarseSampling = true;
    input.live = true;
    input.earLevelZ = 0.0;
    return input;
}

/// One update of the preview per iteration; `dragged`: the update follows
/// one at 1 mm less growth on the same head, as the clinician drags the
/// allowance (what the job takes from the head alone is kept between them),
/// else it is the first on the head (entering the step).
void livePreviewUpdates(benchmark::State& state, bool dragged)
{
    testsupport::SyntheticHeadParams params = SyntheticHead::plagiocephalic();
    params.targetTriangles = 300000;
    const SyntheticHead head(params);
    const HeadIndices indices = closedFormIndices(head);
    const auto growth = static_cast<double>(state.range(0));
    HelmetTargetResult preview;
    for (auto _ : state) {
        state.PauseTiming();
        clearHelmetTargetHeadWork();
        if (dragged && !runHelmetTargetJob(livePreviewJob(head, indices, growth - 1.0), {}, 0.0).ok) {
            state.SkipWithError("the drag's previous step made no target");
            return;
        }
        state.ResumeTiming();
        preview = runHelmetTargetJob(livePreviewJob(head, indices, growth), {}, 0.0);
        if (!preview.ok) {
            state.SkipWithError("the preview made no target");
            return;
        }
    }
    state.counters["cvai"] = preview.targetCvaiPct;
    state.counters["ci"] = preview.targetCiPct;
}

// A step of a drag.
void BM_HelmetTargetLivePreview(benchmark::State& state)
{
    livePreviewUpdates(state, true);
}
BENCHMARK(BM_HelmetTargetLivePreview)
    ->Arg(10)
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The first update on entering the step.
void BM_HelmetTargetLivePreviewFirstUpdate(benchmark::State& state)
{
    livePreviewUpdates(state, false);
}
BENCHMARK(BM_HelmetTargetLivePreviewFirstUpdate)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
