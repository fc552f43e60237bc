/*
 * Verifies how a workspace name becomes a set of tools and how those tools are connected to the
 * event bus. A name is turned into a kind, the kind decides what a container creates, and
 * registerAllEvents then adds subscriptions to those made during construction. The tests compare
 * tool ids with hand-written sets, count subscriptions through a bus subclass, or publish events
 * and look at the tools' state. Buses, contexts and command managers are declared before the
 * containers that use them, so they outlive them. The last test covers the mesh operation gate
 * alone.
 */
#include "workspaces/ToolContainer.h"

#include "workspaces/GlobalContext.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/crop/CropSpline.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/headanalysis/HeadAnalysisBackends.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/smoothing/ISmoothingStrategy.h"
#include "tools/smoothing/SmoothingTool.h"
#include "tools/sculpt/SculptHandler.h"
#include "tools/sidetools/SideToolCleanupTool.h"
#include "tools/sidetools/SideToolLocalInflateTool.h"
#include "tools/sidetools/SideToolLocalRemeshTool.h"
#include "tools/sidetools/SideToolLocalSmoothTool.h"
#include "tools/sculpt/SculptEvents.h"
#include "core/ViewportEvents.h"
#include "viewport/BrushStrokeEvents.h"
#include "workspaces/WorkspaceKind.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <typeindex>

namespace {

/// Counts the subscriptions made per event type.
class CountingBus : public EventBus {
public:
    // Counts first, then leaves the real subscription to the base class, so events published on
    // this bus are still delivered. Nothing lowers a count, so it means subscriptions ever made,
    // not those still active.
    std::uint64_t subscribe_generic(const std::type_index& type, std::shared_ptr<void> handler,
                                    SubscriptionLifetime lifetime) override
    {
        ++counts[type];
        return EventBus::subscribe_generic(type, std::move(handler), lifetime);
    }
    template <typename E>
    int count() const
    {
        // A lookup with find keeps the method const and adds no entry for a type nobody subscribed
        // to, which counts as 0.
        auto it = counts.find(std::type_index(typeid(E)));
        return it == counts.end() ? 0 : it->second;
    }
    int total() const
    {
        int sum = 0;
        for (const auto& [type, n] : counts)
            sum += n;
        return sum;
    }
    std::map<std::type_index, int> counts;
};

// The ids are copied out, so the result stays valid when the container passed in is a temporary.
std::set<int> toolIdsOf(const ToolContainer& container)
{
    std::set<int> ids;
    for (const auto& [id, tool] : container.tools)
        ids.insert(id);
    return ids;
}

// The first set is taken by value: the insertion changes a copy, and a constant such as kEvery can
// be passed.
std::set<int> unite(std::set<int> a, const std::set<int>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// The tool ids of each kind as the creation table defines them.
const std::set<int> kEvery{1, 2, 3, 6, 12, 13, 15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 43, 44, 51, 52};
// Ids a workspace gets on top of kEvery. No id here repeats one from kEvery, but rows may share
// ids, as 55 does in five of them.
const std::map<QString, std::set<int>> kAdded{
    {"Lower Extremity", {10, 11, 31, 32, 35, 42, 54, 55}},
    {"Upper Extremity", {10, 11, 19}},
    {"Selection", {10, 11, 19}},
    {"Head Socket Analyses", {45, 46, 48, 49, 55, 57, 58, 61}},
    {"Head Socket Design", {35, 45, 46, 48, 49, 55, 57, 58, 61}},
    {"Splint", {27, 28, 34, 35, 36, 37, 39, 41, 46}},
    {"AFO", {27, 28, 35, 37, 41, 46, 53, 54, 55, 59}},
    {"Insoles", {29, 30, 53, 55, 59, 63, 64}},
    {"Scoliosis", {62}},
};

// Ids found in both sets. When the result equals one of the inputs, that input is a subset of the
// other, which the creation test uses as its check.
std::set<int> intersect(const std::set<int>& a, const std::set<int>& b)
{
    std::set<int> out;
    for (int id : a) {
        if (b.count(id))
            out.insert(id);
    }
    return out;
}

} // namespace

TEST(WorkspaceKind, NameDecidesExactlyOneFlag)
{
    using Flag = bool WorkspaceKind::*;
    // Two names may share a flag, as Upper Extremity and Selection do. A name that differs only in
    // case, or is empty, has to fall through to otherWorkspace.
    const std::vector<std::pair<QString, Flag>> table{
        {"Lower Extremity", &WorkspaceKind::lowerExtremity},
        {"Upper Extremity", &WorkspaceKind::upperExtremity},
        {"Selection", &WorkspaceKind::upperExtremity},
        {"Head Socket Analyses", &WorkspaceKind::headAnalysis},
        {"Head Socket Design", &WorkspaceKind::headDesign},
        {"Splint", &WorkspaceKind::splint},
        {"AFO", &WorkspaceKind::afo},
        {"Insoles", &WorkspaceKind::insoles},
        {"Scoliosis", &WorkspaceKind::scoliosis},
        {"Compare Models", &WorkspaceKind::otherWorkspace},
        {"lower extremity", &WorkspaceKind::otherWorkspace}, // case-sensitive
        {"", &WorkspaceKind::otherWorkspace},
    };
    // Needs each flag of WorkspaceKind: one left out here could be set beside the expected one and
    // the sum would still be 1.
    const Flag all[] = {&WorkspaceKind::otherWorkspace, &WorkspaceKind::lowerExtremity, &WorkspaceKind::upperExtremity,
                        &WorkspaceKind::headAnalysis,   &WorkspaceKind::headDesign,     &WorkspaceKind::splint,
                        &WorkspaceKind::afo,            &WorkspaceKind::insoles,        &WorkspaceKind::scoliosis};
    for (const auto& [name, expected] : table) {
        const WorkspaceKind kind = workspaceKindFromName(name);
        int set = 0;
        for (Flag flag : all)
            set += kind.*flag ? 1 : 0;
        EXPECT_EQ(set, 1) << name.toStdString();
        EXPECT_TRUE(kind.*expected) << name.toStdString();
        // The name is kept as given, even when it is not a known one.
        EXPECT_EQ(kind.name, name);
    }
}

TEST(ToolContainer, CreatesTheToolsOfEachKind)
{
    EventBus bus;
    GlobalContext context;
    context.eventBus = &bus;
    // An unknown name gets every tool whose logic exists; each kind gets its
    // share of those.
    const std::set<int> existing
        = toolIdsOf(ToolContainer(&bus, &context, workspaceKindFromName("Compare Models")));
    std::set<int> all = kEvery;
    for (const auto& [name, added] : kAdded)
        all = unite(all, added);
    // 21 common ids and 30 distinct added ones. Ids shared between rows count once, so a mistyped
    // id in either table tends to show up here.
    EXPECT_EQ(all.size(), 51u);
    // A subset test: the container for an unknown name must not hold an id that the tables lack.
    EXPECT_EQ(intersect(existing, all), existing);
    EXPECT_TRUE(existing.count(toolId(ToolType::Smoothing)));

    for (const auto& [name, added] : kAdded) {
        ToolContainer container(&bus, &context, workspaceKindFromName(name));
        // The expectation is limited to the tools that exist. Scoliosis, for example, may have at
        // most 22 ids: the 21 common ones and 62.
        EXPECT_EQ(toolIdsOf(container), intersect(existing, unite(kEvery, added))) << name.toStdString();
        const bool head = name.startsWith("Head Socket");
        EXPECT_EQ(container.headSlicerService != nullptr, head) << name.toStdString();
        EXPECT_NE(container.getSupportTool<CropSpline>(SupportToolIds::CropSpline), nullptr);
        EXPECT_NE(container.meshOperationGate(), nullptr);
        EXPECT_NE(container.footLandmarkStore(), nullptr);
    }
}

TEST(ToolContainer, HeadAnalysisWorkspaceAnswersTheBackendRequests)
{
    EventBus bus;
    GlobalContext context;
    context.eventBus = &bus;
    int answers = 0;
    // Both kinds of answer raise the same counter, so the checks below depend on the order of the
    // requests.
    bus.subscribe<AsymmetryCalculatedEvent>([&](AsymmetryCalculatedEvent&) { ++answers; });
    bus.subscribe<TrigonocephalyCalculatedEvent>([&](TrigonocephalyCalculatedEvent&) { ++answers; });
    {
        // The design container is registered on the same bus but has no backends, so the answers
        // counted below come from the analysis container.
        ToolContainer design(&bus, &context, workspaceKindFromName("Head Socket Design"));
        design.registerAllEvents();
        EXPECT_EQ(design.headAnalysisBackends(), nullptr);
        ToolContainer analysis(&bus, &context, workspaceKindFromName("Head Socket Analyses"));
        ASSERT_NE(analysis.headAnalysisBackends(), nullptr);
        // The first request raises the count to 1 and the second leaves it there. After
        // registration the same asymmetry request raises it to 2. The null arguments do not keep
        // an answer from being sent.
        bus.publish(TrigonocephalyCalculationRequestedEvent {"t", nullptr, nullptr}); // subscribed at creation
        bus.publish(AsymmetryCalculationRequestedEvent {"a", nullptr, nullptr}); // not before registration
        EXPECT_EQ(answers, 1);
        analysis.registerAllEvents();
        bus.publish(AsymmetryCalculationRequestedEvent {"a", nullptr, nullptr});
        EXPECT_EQ(answers, 2);
    }
    // Gone with the workspace.
    bus.publish(AsymmetryCalculationRequestedEvent {"a", nullptr, nullptr});
    // The analysis container was destroyed at the end of the block, so this last request must find
    // no handler and the count stays at 2.
    EXPECT_EQ(answers, 2);
}

TEST(ToolContainer, LookupsCheckIdAndType)
{
    EventBus bus;
    GlobalContext context;
    ToolContainer container(&bus, &context, workspaceKindFromName("Compare Models"));
    // None of these ids occurs in kEvery or kAdded, so even the container with all existing tools
    // must return null for them.
    for (int unused : {4, 9, 14, 33, 40})
        EXPECT_EQ(container.getTool<ITool>(unused), nullptr) << unused;
    EXPECT_NE(container.getTool<AlignmentHandler>(toolId(ToolType::Alignment)), nullptr);
    EXPECT_EQ(container.getTool<SmoothingTool>(toolId(ToolType::Alignment)), nullptr); // id 3 is the alignment tool
    // Support tools have ids of their own: 1 is a regular tool id in kEvery, but here it finds
    // nothing.
    EXPECT_EQ(container.getSupportTool<CropSpline>(1), nullptr);
}

TEST(ToolContainer, WorkspaceSelectionChoosesTheSmoothingStrategyUntilSubscriptionsAreCleared)
{
    EventBus bus;
    GlobalContext context;
    context.eventBus = &bus;
    ToolContainer container(&bus, &context, workspaceKindFromName("Lower Extremity"));
    container.registerAllEvents();
    auto* smoothing = container.getTool<SmoothingTool>(toolId(ToolType::Smoothing));
    ASSERT_NE(smoothing, nullptr);
    // Registration alone does not pick a strategy, although the container was built for Lower
    // Extremity; that takes the published event.
    EXPECT_EQ(smoothing->strategy()->name(), "Standard");

    bus.publish(WorkspaceSelectedEvent{"Lower Extremity"});
    EXPECT_EQ(smoothing->strategy()->name(), "Leg");
    // The name in the event counts, not the kind the container was built with.
    bus.publish(WorkspaceSelectedEvent{"Head Socket Design"});
    EXPECT_EQ(smoothing->strategy()->name(), "Cranial");

    bus.clearSubscriptions();
    bus.publish(WorkspaceSelectedEvent{"Lower Extremity"});
    // Had the handler survived the clearing, this event would have switched the strategy back to
    // Leg.
    EXPECT_EQ(smoothing->strategy()->name(), "Cranial");
}

TEST(ToolContainer, HeadDesignOwnsTheHelmetPipelineAndReleasesItsHistoryLock)
{
    CountingBus bus;
    // Declared outside the block below, so that the lock can still be queried after the container
    // is gone.
    CommandManager commands;
    GlobalContext context;
    context.eventBus = &bus;
    context.commandManager = &commands;
    EXPECT_EQ(ToolContainer(&bus, &context, workspaceKindFromName("Head Socket Analyses")).helmetShellPipeline(),
              nullptr);
    {
        ToolContainer design(&bus, &context, workspaceKindFromName("Head Socket Design"));
        ASSERT_NE(design.helmetShellPipeline(), nullptr);
        design.registerAllEvents();
        EXPECT_EQ(bus.count<HelmetZonesApplyRequestedEvent>(), 1);
        EXPECT_EQ(bus.count<HelmetDesignStatusChangedEvent>(), 1);
        // A job still running when the workspace closes.
        ASSERT_TRUE(design.helmetShellPipeline()->tryBeginBusy("hel_busy_zones"));
        EXPECT_TRUE(commands.isHistoryLocked());
    }
    // The busy job was never ended by the test, so the lock can only have been released by the
    // container's destruction. Otherwise undo history would stay locked for the next workspace.
    EXPECT_FALSE(commands.isHistoryLocked());
}

TEST(ToolContainer, RegistrationSkipsAbsentToolsAndNeedsTheSmoothingTool)
{
    {
        CountingBus bus;
        GlobalContext context;
        context.eventBus = &bus;
        ToolContainer scoliosis(&bus, &context, workspaceKindFromName("Scoliosis"));
        // Construction may already subscribe, so the total is compared with this value and not
        // with zero.
        const int before = bus.total();
        scoliosis.registerAllEvents();
        EXPECT_GT(bus.total(), before);
        // Hooks for sculpt, smoothing, volume and import (those that exist) and
        // the crop tool's own subscription; none for mould, flare or foot
        // alignment, which this workspace lacks.
        int hooked = 0;
        // Adds 1 for each of the five tools that was created, so the expected count adapts to the
        // tools present. The comparison is exact: one extra hook for an absent tool would make it
        // fail.
        for (int id : {toolId(ToolType::Sculpt), toolId(ToolType::Smoothing), toolId(ToolType::Volume),
                       toolId(ToolType::Import), toolId(ToolType::Crop)})
            hooked += scoliosis.getTool<ITool>(id) ? 1 : 0;
        EXPECT_EQ(bus.count<WorkspaceSelectedEvent>(), hooked);
    }
    {
        // Without a smoothing tool under 16 nothing at all is registered.
        CountingBus bus;
        GlobalContext context;
        context.eventBus = &bus;
        ToolContainer foreign(&bus, &context, workspaceKindFromName("Compare Models"));
        // Removed before registration, because registerAllEvents looks for the smoothing tool when
        // it is called.
        foreign.tools.erase(toolId(ToolType::Smoothing));
        const int before = bus.total();
        foreign.registerAllEvents();
        EXPECT_EQ(bus.total(), before);
    }
}

TEST(ToolContainer, SculptAndLassoCleanupToolsAreFiledAndWired)
{
    CountingBus bus;
    GlobalContext context;
    context.eventBus = &bus;
    ToolContainer container(&bus, &context, workspaceKindFromName("Insoles"));
    auto* sculpt = container.getTool<SculptHandler>(toolId(ToolType::Sculpt));
    ASSERT_NE(sculpt, nullptr);
    ASSERT_NE(container.getTool<SideToolCleanupTool>(toolId(ToolType::LassoCleanup)), nullptr);
    container.registerAllEvents();
    // Exactly one each: a second subscription would make the tool handle the same lasso event
    // twice.
    EXPECT_EQ(bus.count<LassoCleanupStartedEvent>(), 1);
    EXPECT_EQ(bus.count<LassoCleanupFinishedEvent>(), 1);
    bus.publish(WorkspaceSelectedEvent{"Insoles"});
    EXPECT_EQ(sculpt->workspaceKind, SculptWorkspaceKind::Insoles);
    EXPECT_STREQ(sculpt->strategy->name(), "INSOLES");
}

TEST(ToolContainer, LocalBrushToolsAreFiledUnderTheirModesAndSubscribeTheirOwnEvents)
{
    CountingBus bus;
    GlobalContext context;
    context.eventBus = &bus;
    // "LE" is not among the names in the kind table, so this container is not limited to the Lower
    // Extremity set.
    ToolContainer container(&bus, &context, workspaceKindFromName("LE"));
    ASSERT_NE(container.getTool<SideToolLocalSmoothTool>(toolId(ToolType::LocalSmooth)), nullptr);
    ASSERT_NE(container.getTool<SideToolLocalRemeshTool>(toolId(ToolType::LocalRemesh)), nullptr);
    ASSERT_NE(container.getTool<SideToolLocalInflateTool>(toolId(ToolType::LocalInflate)), nullptr);
    container.registerAllEvents();
    EXPECT_EQ(bus.count<LocalSmoothPaintStartEvent>(), 1);
    EXPECT_EQ(bus.count<LocalRemeshTargetDensityChangedEvent>(), 1);
    EXPECT_EQ(bus.count<LocalInflateAmountChangedEvent>(), 1);
    // A lower bound, since tools other than the three brushes may listen for the target mesh as
    // well.
    EXPECT_GE(bus.count<SculptSetTargetMeshEvent>(), 3);
}

TEST(MeshOperationGate, QueuedStartsDieWithTheGate)
{
    int ran = 0;
    // Only the addresses matter: they tell the gate that two different owners are asking.
    int holder = 0, waiter = 0;
    {
        MeshOperationGate dropped;
        ASSERT_TRUE(dropped.tryAcquire(&holder, "crop_op", nullptr, nullptr));
        // The gate is held, so this is refused and the callback is left waiting. The holder never
        // releases; the gate is destroyed instead, and that must not run the callback.
        EXPECT_FALSE(dropped.tryAcquire(&waiter, "hsd_op_lid", [&] { ++ran; }, nullptr));
    }
    EXPECT_EQ(ran, 0);
}
