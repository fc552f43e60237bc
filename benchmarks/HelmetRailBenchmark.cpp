#include "support/HelmetShellFixtures.h"
#include "support/MeshFactory.h"
#include "tools/helmet/geometry/NoCompressionCheck.h"
#include "tools/helmet/geometry/RailShellMeasurement.h"

#include <benchmark/benchmark.h>

#include <vtkPolyData.h>

namespace {

using testsupport::DomeParams;
using testsupport::MeshFactory;

/// A head of about 300,000 vertices (75 × 90 × 70 mm, 0.3 mm scan noise), built once.
vtkPolyData* head300k()
{
    static vtkSmartPointer<vtkPolyData> head
        = MeshFactory::ellipsoidHead({.targetTriangles = 600000, .noiseMm = 0.3});
    return head;
}

/// The helmet's inner surface 8 mm off the head, from 30° below the
/// head's equator up to an opening at the crown.
DomeParams helmetAround(int segments, int rings)
{
    DomeParams p;
    p.rx = 83.0;
    p.ry = 98.0;
    p.rz = 78.0;
    p.latMinDeg = -30.0;
    p.latMaxDeg = 85.0;
    p.segments = segments;
    p.rings = rings;
    return p;
}

/// A finished two-part product of about 150,000 triangles: front and back
/// halves with a 4 mm wall, 4° apart.
void BM_MeasureRailShell(benchmark::State& state)
{
    DomeParams front = helmetAround(250, 75);
    front.azFromDeg = -88.0;
    front.azToDeg = 88.0;
    DomeParams back = front;
    back.azFromDeg = 92.0;
    back.azToDeg = 268.0;
    auto frontPart = testsupport::thickDome(front);
    auto backPart = testsupport::thickDome(back);
    auto product = testsupport::combined({frontPart, backPart});
    vtkPolyData* head = head300k();
    state.counters["triangles"] = static_cast<double>(product->GetNumberOfCells());
    state.counters["headVertices"] = static_cast<double>(head->GetNumberOfPoints());
    for (auto _ : state) {
        const helmet::RailMeasurement r = helmet::measureRailShell(product, head, {});
        benchmark::DoNotOptimize(r.shell.minWallMm);
        state.counters["wallSamples"] = r.wallSamples;
        state.counters["parts"] = r.rail.partsCount;
    }
}
BENCHMARK(BM_MeasureRailShell)->Unit(benchmark::kMillisecond)->Iterations(2);

/// A 60,000-triangle open liner 8 mm off the 300k head.
void BM_CheckNoCompression(benchmark::State& state)
{
    auto liner = testsupport::openDome(helmetAround(300, 100));
    state.counters["triangles"] = static_cast<double>(liner->GetNumberOfCells());
    for (auto _ : state) {
        state.PauseTiming();
        auto head = vtkSmartPointer<vtkPolyData>::New();
        head->DeepCopy(head300k()); // the check leaves its arrays on the head
        state.ResumeTiming();
        double minClearance = 0.0;
        benchmark::DoNotOptimize(helmet::validation::checkNoCompression(head, liner, &minClearance, 0.2));
        state.counters["minClearanceMm"] = minClearance;
    }
}
BENCHMARK(BM_CheckNoCompression)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
