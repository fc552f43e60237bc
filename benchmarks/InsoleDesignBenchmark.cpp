/*
 * Times three insole computations on synthetic shapes, so no scan file is read. Each benchmark
 * builds its mesh and inputs before the timed loop, and every iteration repeats the same call on
 * them, which leaves only the computation in the measured time. One value of each result goes to
 * DoNotOptimize, so the compiler must still produce it. The point count is reported as a counter
 * so that a time can be related to the mesh size.
 */
#include "support/ArchedSole.h"
#include "support/MeshFactory.h"
#include "support/SyntheticFoot.h"
#include "tools/insoles/ArchFillGeometry.h"
#include "tools/insoles/FootGeometry.h"
#include "tools/insoles/InsolesShellCreatorService.h"

#include <benchmark/benchmark.h>

#include <vtkPoints.h>

#include <cmath>
#include <vtkPolyData.h>

// Arch fill with a medial fill and a lateral press (loop masks included) on
// an arched sole of about 210k points (721 x 289);
// foot measurements with the ankle girth scan on a synthetic foot and leg of
// about 300k points (two tubes of 750 x 200 rings), and the insole shell under
// a cropped sole of about 300k points (a 550 x 550 grid, bowl-shaped).

namespace {

void BM_FootMeasurementsWithAnkleGirth(benchmark::State& state)
{
    const auto scan = testsupport::SyntheticFoot::build(750, 200);
    const insoles::FootPoint heel {20, 0, 0}, first {180, 35, 0}, fifth {180, -35, 0};
    // The frame is dereferenced unchecked, so the landmarks must define one: heel and heads form a
    // triangle 160 long and 70 wide, not a line.
    const auto frame = *insoles::footFrameFromLandmarks(heel, first, fifth, insoles::FootPoint {0, 0, 1});
    insoles::FootLandmarkSnapshot landmarks;
    landmarks.points[insoles::Heel] = heel;
    landmarks.points[insoles::FirstMetatarsalHead] = first;
    landmarks.points[insoles::FifthMetatarsalHead] = fifth;
    // The two ankle points lie 60 apart across the leg at heights 75 and 70, so the line between
    // them is slightly tilted.
    landmarks.points[insoles::MedialMalleolus]
        = insoles::FootPoint {testsupport::SyntheticFoot::kLegX, 30, 75};
    landmarks.points[insoles::LateralMalleolus]
        = insoles::FootPoint {testsupport::SyntheticFoot::kLegX, -30, 70};
    for (auto _ : state) {
        const auto m = insoles::computeFootMeasurements(landmarks, frame, scan).measurements;
        benchmark::DoNotOptimize(m.ankleGirth);
    }
    state.counters["points"] = static_cast<double>(scan->GetNumberOfPoints());
}
BENCHMARK(BM_FootMeasurementsWithAnkleGirth)->Unit(benchmark::kMillisecond);

void BM_InsoleShellUnderCroppedSole(benchmark::State& state)
{
    auto sole = testsupport::MeshFactory::flatGrid(550, 550, 0.4);
    for (vtkIdType i = 0; i < sole->GetNumberOfPoints(); ++i) {
        double p[3];
        sole->GetPoint(i, p);
        // Bowl with its lowest height, 5, at (80, 110): 10 away from there it is 5 + 0.01 * 100 =
        // 6.
        p[2] = 5.0 + 0.01 * ((p[0] - 80.0) * (p[0] - 80.0) + (p[1] - 110.0) * (p[1] - 110.0));
        sole->GetPoints()->SetPoint(i, p);
    }
    const InsolesShellCreatorService service;
    for (auto _ : state) {
        const auto shell = service.createShell(sole, InsolesShellParameters {true, 1e-6, 1});
        benchmark::DoNotOptimize(shell.Get());
    }
    state.counters["points"] = static_cast<double>(sole->GetNumberOfPoints());
}
BENCHMARK(BM_InsoleShellUnderCroppedSole)->Unit(benchmark::kMillisecond);

// Samples an ellipse at 64 equal angles and lifts each point to the dome's height there. The first
// point is not repeated at the end: k = 63 stops one step short of it. With centre (100, 20) and
// radii 40 and 15, k = 0 gives (140, 20) and k = 16 gives (100, 35).
std::vector<insoles::FootPoint> benchLoop(double cx, double cy, double rx, double ry)
{
    std::vector<insoles::FootPoint> loop;
    for (int k = 0; k < 64; ++k) {
        const double a = 2.0 * M_PI * k / 64.0;
        const double x = cx + rx * std::cos(a), y = cy + ry * std::sin(a);
        loop.push_back({x, y, testsupport::archDomeHeight(x, y)});
    }
    return loop;
}

void BM_ArchFillTwoRegions(benchmark::State& state)
{
    const auto sole = testsupport::archedSole(720);
    // The outlines do not overlap: the fill spans y 5 to 35, the press y -35 to -15.
    const std::vector<insoles::ArchFillRegionSpec> regions {
        {benchLoop(100, 20, 40, 15), 4.0, 6.0},
        {benchLoop(130, -25, 30, 10), -2.0, 5.0},
    };
    for (auto _ : state) {
        const auto result = insoles::computeArchFill(sole, testsupport::archedSoleFrame(), regions);
        benchmark::DoNotOptimize(result.maxAbsDisplacement);
    }
    state.counters["points"] = static_cast<double>(sole->GetNumberOfPoints());
}
BENCHMARK(BM_ArchFillTwoRegions)->Unit(benchmark::kMillisecond);

} // namespace
