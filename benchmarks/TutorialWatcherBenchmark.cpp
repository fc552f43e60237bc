#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "tools/crop/CropEvents.h"
#include "tutorial/StepCompletionWatcher.h"

#include <benchmark/benchmark.h>

#include <memory>

// What one bus event costs a workspace window's tutorial engine: the watcher
// holds every completion rule for the window's life, so each published tool
// event runs its rules' extractors and a few hash look-ups. Armed with a
// typical step's keys; "hit" events produce an expected key, "miss" events
// only unexpected ones.
static void BM_TutorialWatcherDelivery(benchmark::State& state)
{
    const bool hit = state.range(0) != 0;
    auto bus = std::make_shared<EventBus>();
    ortivex::tutorial::StepCompletionWatcher watcher(bus);
    std::int64_t reported = 0;
    watcher.onCompletion = [&](const std::string&) { ++reported; };
    watcher.setExpectedKeys(
        {"CropApplyFinished:success", "HeadMarkerPlaced:LeftEar", "TutorialCtaClicked:ue.crop"});
    CropApplyFinishedEvent crop;
    crop.success = hit;
    for (auto _ : state) {
        bus->publish(crop);
        bus->publish(HeadMarkerPlacedEvent {hit ? 3 : 4});
    }
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["reported"] = static_cast<double>(reported);
}
BENCHMARK(BM_TutorialWatcherDelivery)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
