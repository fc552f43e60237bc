#include "support/HelmetShellFixtures.h"
#include "support/MeshFactory.h"
#include "tools/hsd/LidLockPlacement.h"
#include "tools/volume/VolumeCompositionStrategy.h"
#include "tools/volume/VolumeHandler.h"
#include "tools/volume/VolumeShell.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <cmath>
#include <numbers>

namespace {

// The volume tool's whole worker job on an open socket of 300,000 triangles
// (radius 50 mm, 300 mm long; edges 0.63 x 1 mm): densification to 0.6 mm
// edges, the 3 mm wall, rim closing.
void BM_VolumeJobOpenSocket(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> socket
        = testsupport::MeshFactory::openCylinder(50.0, 300.0, 500, 300);
    VolumeShellSettings settings;
    settings.finishChain = state.range(0) != 0;
    vtkIdType cells = 0;
    for (auto _ : state) {
        const VolumeJobOutcome outcome
            = runVolumeJob(socket, nullptr, settings, VolumeHandler::kMaxEdgeLengthMm, {}, {}, nullptr);
        if (!outcome.shell)
            state.SkipWithError("no shell");
        cells = outcome.shell ? outcome.shell->GetNumberOfCells() : 0;
    }
    state.counters["input_triangles"] = static_cast<double>(socket->GetNumberOfCells());
    state.counters["shell_triangles"] = static_cast<double>(cells);
}
BENCHMARK(BM_VolumeJobOpenSocket)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The same job on the scan of the limb workspaces: a leg standing on its foot
// of about 300,000 triangles (384 segments x 390 rings), thickened whole.
void BM_VolumeJobLegWithFoot(benchmark::State& state)
{
    static const vtkSmartPointer<vtkPolyData> leg = [] {
        testsupport::MeshFactory::LegParams p;
        p.segments = 384;
        p.rings = 390;
        return testsupport::MeshFactory::taperedLegWithFoot(p);
    }();
    const VolumeShellSettings settings;
    vtkIdType cells = 0;
    for (auto _ : state) {
        const VolumeJobOutcome outcome
            = runVolumeJob(leg, nullptr, settings, VolumeHandler::kMaxEdgeLengthMm, {}, {}, nullptr);
        if (!outcome.shell)
            state.SkipWithError("no shell");
        cells = outcome.shell ? outcome.shell->GetNumberOfCells() : 0;
    }
    state.counters["input_triangles"] = static_cast<double>(leg->GetNumberOfCells());
    state.counters["shell_triangles"] = static_cast<double>(cells);
}
BENCHMARK(BM_VolumeJobLegWithFoot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The helmet composition with two lid seats (right and left) on a closed
// helmet wall of about 1,000,000 triangles: two lock fits, the closed-shell
// check and the exact union of the frames, pads and keepers with the wall.
void BM_ComposeWithLidSeatsHelmet(benchmark::State& state)
{
    testsupport::DomeParams p;
    p.latMinDeg = 12.0;
    p.latMaxDeg = 52.0;
    p.segments = 1000;
    p.rings = 250;
    static const vtkSmartPointer<vtkPolyData> shell = testsupport::thickDome(p);
    std::vector<LidSeatEntry> seats;
    {
        auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator->SetDataSet(shell);
        locator->BuildLocator();
        const double lat = 32.0 * std::numbers::pi / 180.0;
        for (const double side : {1.0, -1.0}) {
            LidSeatEntry entry;
            entry.seat.rightSide = side > 0.0;
            entry.seat.anchor = {side * 74.0 * std::cos(lat), 0.0, 74.0 * std::sin(lat)};
            entry.seat.seamNormal = {0.0, 1.0, 0.0};
            entry.seat.cutWidthMm = 0.8;
            entry.seat.frame = computeLidLockFrame(shell, locator, entry.seat.anchor, entry.seat.seamNormal);
            seats.push_back(entry);
        }
    }
    vtkIdType cells = 0;
    for (auto _ : state) {
        vtkSmartPointer<vtkPolyData> composed = composeWithLidSeats(seats, {}, shell);
        if (!composed)
            state.SkipWithError("composition failed");
        cells = composed ? composed->GetNumberOfCells() : 0;
    }
    state.counters["shell_triangles"] = static_cast<double>(shell->GetNumberOfCells());
    state.counters["result_triangles"] = static_cast<double>(cells);
    clearLidLockMeshes();
}
BENCHMARK(BM_ComposeWithLidSeatsHelmet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
