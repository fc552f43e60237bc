// What the program does at rest: the CPU time of the whole process (every
// thread: the main thread, Qt Quick's and Mesa's software renderer threads)
// over 10 s without input, as a share of one core. The program is started as
// main() starts it (tests/support/ProgramHarness.h), pointed at the local
// test backend and signed in with the demo account; the Qt Quick pages are
// drawn by the software scene graph and the 3D view by Mesa's software
// OpenGL under a private Xvfb, as on a clinic laptop without a graphics
// driver. The goal is under 2 % of a core in each case.
//
//   build/benchmarks/ortivex_idle_cpu [--benchmark_filter=...]
//
// Cases, in this order (the workspace case opens its workspace itself):
//   IdleCpu/SignedInWelcomePage   the welcome page with the server online
//   IdleCpu/LimbWorkspaceAfterVolume  a lower-limb workspace with a leg
//       scan, aligned and given its shell on the volume page, left there
//
// The counter core_percent is the figure; the iteration time is the CPU
// time the program used in the 10 s. ORTIVEX_WAKE_CENSUS lists what woke
// the main thread meanwhile.
#include "IdleMeasure.h"
#include "support/ClinicProgram.h"
#include "support/LimbFlowSteps.h"
#include "support/MeshFactory.h"
#include "support/PrivateDisplay.h"
#include "support/TestSandbox.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <vtkPolyData.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

using testsupport::ProgramFlow;
using testsupport::SignedOutProgram;

namespace {

constexpr int kIdleWindowMs = 10000;

void measureIdle(benchmark::State& state)
{
    double used = 0.0;
    for (auto _ : state) {
        used = benchsupport::idleCpuSeconds(kIdleWindowMs);
        state.SetIterationTime(used);
    }
    state.counters["core_percent"] = 100.0 * used / (kIdleWindowMs / 1000.0);
}

/// The program of the run: signed in on the welcome page once the first
/// case asks for it.
struct Run {
    std::unique_ptr<SignedOutProgram> clinic;
    bool signedIn = false;
    bool workspaceReady = false;
};

bool signIn(Run& run)
{
    if (run.signedIn)
        return true;
    run.clinic = std::make_unique<SignedOutProgram>();
    if (!run.clinic->backend.isValid() || !run.clinic->program->started()) {
        std::fprintf(stderr, "the test backend or the program did not start\n");
        return false;
    }
    testsupport::ProgramHarness& program = *run.clinic->program;
    ProgramFlow& flow = *run.clinic->flow;
    if (!run.clinic->signIn(run.clinic->backend.password())
        || !program.waitUntil(
            [&] { return flow.quickItem(QStringLiteral("recordsStatus")) != nullptr; }, 30000)) {
        std::fprintf(stderr, "the welcome page did not show the server online after signing in\n");
        return false;
    }
    program.waitForPreparedViewport();
    // The flow's heartbeat would count as the program's work.
    run.clinic->flow.reset();
    program.settle(3000); // the patient list and the welcome page's first frames
    run.signedIn = true;
    return true;
}

bool openLimbWorkspaceAfterVolume(Run& run)
{
    if (run.workspaceReady)
        return true;
    if (!signIn(run))
        return false;
    testsupport::ProgramHarness& program = *run.clinic->program;
    const auto leg = testsupport::MeshFactory::taperedLegWithFoot();
    {
        ProgramFlow flow(program, QStringLiteral("idle-cpu-screens"));
        if (!testsupport::openWorkspaceWithScan(
                program, flow, QStringLiteral("Lower Extremity"), leg, QStringLiteral("idle-leg.ply"))
            || !testsupport::alignRimUpFromPage(program, flow)
            || std::isnan(testsupport::applyVolumeFromPage(program, flow))) {
            std::fprintf(stderr, "the lower-limb workspace did not reach its shell\n");
            return false;
        }
    }
    program.settle(3000); // the volume page's read-outs and the first frames after it
    run.workspaceReady = true;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!qEnvironmentVariableIsSet("ORTIVEX_SCENEGRAPH_BACKEND"))
        qputenv("ORTIVEX_SCENEGRAPH_BACKEND", "software");
    testsupport::PrivateDisplay display;
    if (!display.isValid()) {
        std::fprintf(stderr, "%s\n", display.error().c_str());
        return 2;
    }
    testsupport::TestSandbox sandbox;
    Run run;
    // Each case brings the program where it is measured (false when it did not get there).
    const std::pair<const char*, bool (*)(Run&)> cases[] = {
        {"IdleCpu/SignedInWelcomePage", signIn},
        {"IdleCpu/LimbWorkspaceAfterVolume", openLimbWorkspaceAfterVolume},
    };
    for (const auto& [name, reach] : cases) {
        benchmark::RegisterBenchmark(name,
            [&run, reach = reach](benchmark::State& state) {
                if (!reach(run)) {
                    state.SkipWithError("the program did not get there");
                    for (auto _ : state) { }
                    return;
                }
                measureIdle(state);
            })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    run.clinic.reset();
    return 0;
}
