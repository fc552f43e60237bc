// What the program keeps after its workspaces close: the program started as
// main() starts it (tests/support/ProgramHarness.h), each workspace opened and
// closed five times in a row with a scan loaded and its main steps worked
// (every step visited, the limb shells built on the volume page), and the
// resident memory printed on the welcome page and after each close. After the
// volume step of a limb workspace the process's CPU time over a few idle
// seconds is printed as well.
//
// Resident memory is VmRSS of /proc/self/status after malloc_trim(0), so that
// heap pages glibc keeps for reuse do not count as held; the figure before
// that trim (what the program itself gives back) is printed beside it. Figures only: nothing
// is asserted (the gl tests check that the scene and its pipelines are gone).
//
//   build/benchmarks/ortivex_workspace_memory [cycles] [head-triangles] [workspace name part]
//
// Needs a display (ORTIVEX_TEST_OWN_DISPLAY=1 starts a private Xvfb).
#include "IdleMeasure.h"
#include "support/LimbFlowSteps.h"
#include "support/MeshFactory.h"
#include "support/PrivateDisplay.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/TestSandbox.h"

#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <vtkPolyData.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

using testsupport::MeshFactory;
using testsupport::ProgramFlow;
using testsupport::ProgramHarness;

namespace {

double residentMegabytes(bool trim = true)
{
    if (trim)
        malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

/// What glibc's heap holds: the bytes in use, the free bytes it keeps in its
/// arenas (what fragmentation costs), the bytes in mmapped blocks and the
/// number of arenas (one per thread that allocated, up to glibc's limit).
std::string heapSummary()
{
    const struct mallinfo2 info = mallinfo2();
    char* text = nullptr;
    std::size_t size = 0;
    int arenas = 0;
    if (FILE* stream = open_memstream(&text, &size)) {
        malloc_info(0, stream);
        std::fclose(stream);
        for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
            ++arenas;
        std::free(text);
    }
    char line[160];
    std::snprintf(line, sizeof line, "heap %.0f MB in use, %.0f MB free in %d arenas, %.0f MB mmapped",
        info.uordblks / 1048576.0, info.fordblks / 1048576.0, arenas, info.hblkhd / 1048576.0);
    return line;
}

/// The share of one core the process used over `ms` of idle event loop (percent).
double idleCpuPercent(int ms)
{
    return 100.0 * benchsupport::idleCpuSeconds(ms) / (ms / 1000.0);
}

struct Workspace {
    const char* name;
    const char* variant;
    bool limb; ///< leg scan and the volume step applied
};

/// Opens `ws`, loads its scan, visits every step (the volume step of a limb
/// workspace applied), closes it. False when the workspace did not open or
/// close. The idle figures are taken without the flow, whose heartbeat would
/// count as the program's work.
bool cycle(ProgramHarness& program, const Workspace& ws, vtkPolyData* scan, bool reportIdle)
{
    std::optional<ProgramFlow> flow(std::in_place, program, QStringLiteral("workspace-memory-screens"));
    if (!testsupport::openWorkspaceWithScan(program, *flow, QString::fromLatin1(ws.name), scan,
            QStringLiteral("memory-scan.ply"), QString::fromLatin1(ws.variant)))
        return false;
    WorkspaceTemplate* workspace = program.workspace();
    const QStringList steps = workspace->toolIds();
    if (ws.limb) {
        testsupport::alignRimUpFromPage(program, *flow);
        testsupport::applyVolumeFromPage(program, *flow, 900000);
        if (reportIdle) {
            flow.reset();
            for (int window = 1; window <= 3; ++window)
                std::printf("    idle CPU after the volume step, seconds %d-%d: %.1f %% of a core\n",
                    5 * window - 5, 5 * window, idleCpuPercent(5000));
            flow.emplace(program, QStringLiteral("workspace-memory-screens"));
        }
    }
    for (int i = workspace->workspaceModel()->currentStep() + 1; i < steps.size(); ++i)
        flow->goToStep(steps.at(i));
    program.settle(300);
    flow.reset();
    if (!program.closeWorkspace())
        return false;
    program.settle(500);
    if (reportIdle) {
        program.settle(3000); // the view and panels for the next workspace are built ahead meanwhile
        std::printf(
            "    idle CPU on the welcome page after closing: %.1f %% of a core\n", idleCpuPercent(3000));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 5;
    const int headTriangles = argc > 2 ? std::atoi(argv[2]) : 300000;
    const std::string only = argc > 3 ? argv[3] : ""; // a part of the workspace names to run
    testsupport::PrivateDisplay display;
    if (!display.isValid()) {
        std::fprintf(stderr, "%s\n", display.error().c_str());
        return 2;
    }
    testsupport::TestSandbox sandbox;
    ProgramHarness program;
    if (!program.started() || !program.waitForPreparedViewport()) {
        std::fprintf(stderr, "the welcome page did not come up\n");
        return 2;
    }
    // The scans this program hands to the workspaces live through the run:
    // made before the welcome page is measured, they count in every figure.
    MeshFactory::EllipsoidParams headParams;
    headParams.targetTriangles = headTriangles;
    headParams.noiseMm = 0.3;
    const auto head = MeshFactory::ellipsoidHead(headParams);
    const auto leg = MeshFactory::taperedLegWithFoot();
    program.settle(1000);
    const double welcome = residentMegabytes();
    std::printf("welcome page: %.0f MB, idle CPU %.1f %% of a core; %s\n", welcome, idleCpuPercent(3000),
        heapSummary().c_str());

    const std::vector<Workspace> workspaces = {
        {"Head Socket Analyses", "", false},
        {"Head Socket Design", "", false},
        {"Lower Extremity", "", true},
        {"Upper Extremity", "", true},
        {"AFO", "", true},
    };
    for (const Workspace& ws : workspaces) {
        if (!only.empty() && std::string(ws.name).find(only) == std::string::npos)
            continue;
        std::printf("%s:\n", ws.name);
        for (int i = 0; i < cycles; ++i) {
            if (!cycle(program, ws, ws.limb ? leg : head, ws.limb && i == 0)) {
                std::printf("    cycle %d did not complete\n", i + 1);
                break;
            }
            const double untrimmed = residentMegabytes(false);
            const double now = residentMegabytes();
            std::printf(
                "    after close %d: %.0f MB (%+.0f %% of the welcome page), %.0f MB before the trim; %s\n",
                i + 1, now, 100.0 * (now - welcome) / welcome, untrimmed, heapSummary().c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
