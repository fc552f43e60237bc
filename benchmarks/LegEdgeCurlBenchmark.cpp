#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/SceneViewSpy.h"
#include "tools/lowerextremity/LegEdgeCurlHandler.h"
#include "tools/lowerextremity/LegEdgeStepEvents.h"
#include "tools/lowerextremity/geometry/LegEdgeCurlDeformation.h"
#include "tools/lowerextremity/geometry/LegEdgeCurlGeometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A cropped leg of about 600k triangles: a tube of radius 50 mm and 300 mm
// length (600 segments, 500 rings, edges of about 0.55 mm) capped at the
// bottom, open at the top, curled over a 12 mm strip along its rim.

namespace {

struct CurlBenchLeg {
    std::vector<double> points;
    std::vector<int> triangles;
    legedge::MeshView view;
    legedge::VertexTriangles adjacency;
    std::vector<legedge::RimLoop> rims;
    legedge::LegFrame frame;

    CurlBenchLeg()
    {
        const int segments = 600, rings = 500;
        for (int r = 0; r <= rings; ++r)
            for (int s = 0; s < segments; ++s) {
                const double a = 2.0 * M_PI * s / segments;
                const double bulge = 1.0 + 0.08 * std::sin(3.0 * a) * r / rings; // not perfectly round
                points.insert(points.end(),
                    {50.0 * bulge * std::cos(a), 50.0 * bulge * std::sin(a), 300.0 * r / rings});
            }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                const int a = r * segments + s, b = r * segments + (s + 1) % segments;
                triangles.insert(triangles.end(), {a, b, b + segments, a, b + segments, a + segments});
            }
        const int bottom = int(points.size() / 3);
        points.insert(points.end(), {0.0, 0.0, 0.0});
        for (int s = 0; s < segments; ++s)
            triangles.insert(triangles.end(), {bottom, (s + 1) % segments, s});
        view = {points.data(), int(points.size() / 3), triangles.data(), int(triangles.size() / 3)};
        legedge::buildVertexTriangles(view, adjacency);
        rims = legedge::extractRimLoops(view);
        frame = legedge::computeLegFrame(view, rims.front().vertexIds);
    }
};

CurlBenchLeg& curlBenchLeg()
{
    static CurlBenchLeg instance;
    return instance;
}

legedge::CurlSegments curlBenchSegments(double angle, double perimeter)
{
    legedge::CurlSegments s;
    for (int i = 0; i < 4; ++i) {
        s.starts.push_back(perimeter * i / 4.0);
        s.values.push_back({angle + 5.0 * i, 12.0});
    }
    return s;
}

/// Band data of the leg's rim for four segments around `angle`, its field cached.
struct CurlBenchBand {
    legedge::CurlField field;
    legedge::CurlWeights weights;
    legedge::CurlBand band;

    void compute(double angle)
    {
        CurlBenchLeg& l = curlBenchLeg();
        const legedge::RimLoop& rim = l.rims.front();
        legedge::computeCurlBand(l.view, l.adjacency, rim, {}, l.frame,
            curlBenchSegments(angle, rim.perimeter), 12.0, {}, weights, band, field);
    }
};

} // namespace

// Uncached surface distance from the rim up to 12 mm (fast marching over the band).
static void BM_LegEdgeBandDistances(benchmark::State& state)
{
    CurlBenchLeg& l = curlBenchLeg();
    std::vector<double> distance;
    std::vector<int> accepted;
    for (auto _ : state) {
        legedge::computeBandDistances(
            l.adjacency, {l.rims.front().vertexIds, true, {}}, distance, accepted, 12.0);
        benchmark::DoNotOptimize(accepted.data());
    }
    state.counters["band vertices"] = double(accepted.size());
}
BENCHMARK(BM_LegEdgeBandDistances)->Unit(benchmark::kMillisecond);

// One drag step: band data from the cached field for a new angle, the rest
// reset of the band vertices, the curl and the write of the band vertices.
static void BM_LegEdgeDragStep(benchmark::State& state)
{
    CurlBenchLeg& l = curlBenchLeg();
    CurlBenchBand b;
    b.compute(30.0);
    const legedge::CurlWeights& weights = b.weights;
    std::vector<double> display = l.points;
    std::vector<double> meshPoints = l.points;
    double angle = 30.0;
    for (auto _ : state) {
        angle = angle > 80.0 ? 30.0 : angle + 0.5;
        b.compute(angle);
        for (int id : weights.bandIds)
            std::copy_n(l.points.begin() + 3 * id, 3, display.begin() + 3 * id);
        legedge::applyCurl(l.view, weights, b.band, b.band.maxAngle, display.data());
        for (int id : weights.bandIds)
            std::copy_n(display.begin() + 3 * id, 3, meshPoints.begin() + 3 * id);
        benchmark::DoNotOptimize(meshPoints.data());
    }
    state.counters["band vertices"] = double(weights.bandIds.size());
}
BENCHMARK(BM_LegEdgeDragStep)->Unit(benchmark::kMillisecond);

// Quality of a 60° curl against the rest state (creases, folds, stretch, tearing).
static void BM_LegEdgeEvaluateCurl(benchmark::State& state)
{
    CurlBenchLeg& l = curlBenchLeg();
    CurlBenchBand b;
    b.compute(60.0);
    const legedge::CurlWeights& weights = b.weights;
    const legedge::CurlBand& band = b.band;
    const auto rest = legedge::captureRestState(l.view, l.adjacency, weights, 0.0);
    const auto pairs
        = legedge::findCloseVertexPairs(l.view, l.adjacency, std::max(4.0 * l.adjacency.meanEdgeLength, 1.0));
    std::vector<double> display = l.points;
    legedge::applyCurl(l.view, weights, band, band.maxAngle, display.data());
    for (auto _ : state) {
        auto report = legedge::evaluateCurl(l.view, display.data(), rest, weights, band.maxAngle, pairs);
        benchmark::DoNotOptimize(report.creaseAngle);
    }
    state.counters["rest triangles"] = double(rest.triangles.size());
}
BENCHMARK(BM_LegEdgeEvaluateCurl)->Unit(benchmark::kMillisecond);

/// A cropped leg of about 1,280,000 triangles (an open tube) in the scene
/// and the edge curl tool on it, with `dispatcher` (null: none) and its
/// workers held in `held`.
struct CurlEntryBench {
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    testsupport::SceneViewSpy view;
    CommandManager commands;
    std::function<void()> held;
    std::unique_ptr<LegEdgeCurlHandler> curl;

    explicit CurlEntryBench(IMainThreadDispatcher* dispatcher)
    {
        EventBus::SetInstance(bus);
        scene.getMeshHandler()->setMesh(
            "default", Mesh(testsupport::MeshFactory::openCylinder(50.0, 400.0, 800, 800)));
        LegEdgeCurlContext context {&scene, bus.get(), &view, &commands, {}, [](int) {}};
        context.dispatcher = dispatcher;
        context.launch = [this](std::function<void()> work) { held = std::move(work); };
        curl = std::make_unique<LegEdgeCurlHandler>(std::move(context));
        curl->subscribeToEvents();
    }
    ~CurlEntryBench()
    {
        curl.reset();
        EventBus::SetInstance(nullptr);
    }
    void enter(bool on) { bus->publish(LegEdgeStepActiveChangedEvent {on}); }
};

// What entering the Edge Curl step costs on that leg when the scan is read
// where the step is entered (a host without a dispatcher): the rim loops, the
// adjacency, the close pairs, the bands of the default curl and their rest state.
static void BM_LegEdgeCurlStepEntry(benchmark::State& state)
{
    CurlEntryBench bench(nullptr);
    for (auto _ : state) {
        bench.enter(true);
        state.PauseTiming();
        bench.enter(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LegEdgeCurlStepEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

// What entering the same step holds the main thread for in the program, where
// the scan is read on a worker: the copy handed to the worker, then taking the
// read over with the bands, the overlay and the status (the worker's part untimed).
static void BM_LegEdgeCurlStepEntryMainThread(benchmark::State& state)
{
    testsupport::QueuedDispatcher dispatcher;
    CurlEntryBench bench(&dispatcher);
    for (auto _ : state) {
        bench.enter(true);
        state.PauseTiming();
        if (auto work = std::exchange(bench.held, {}))
            work();
        state.ResumeTiming();
        dispatcher.runAll();
        state.PauseTiming();
        if (bench.curl->rims().empty())
            state.SkipWithError("the rim was not read");
        bench.enter(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LegEdgeCurlStepEntryMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();
