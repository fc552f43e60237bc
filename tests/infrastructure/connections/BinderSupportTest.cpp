/*
 * Exercises the helpers that pass bus events on to a workspace's panel, with the crop page as the
 * panel and a small local event as the payload. Deferred delivery runs the handler later from the
 * event loop, direct delivery runs it within publish, and both must stop once the workspace is
 * destroyed. A last case covers the choice of bus when none is given.
 */
#include "infrastructure/connections/BinderSupport.h"

#include "support/TestUtils.h"
#include "ui/components/tools/CropTool.h"

#include <gtest/gtest.h>

#include <memory>

using namespace infrastructure::connections;

namespace {

struct Ping {
    int value = 0;
};

TEST(BinderSupport, DeferredUpdatesArriveInOrderAndAreDroppedOnceTheWorkspaceIsGone)
{
    EventBus bus;
    auto workspace = std::make_unique<WorkspaceTemplate>();
    std::vector<int> seen;
    subscribeDeferredPanelUpdate<Ping>(bus, workspace.get(), &Toolbox::cropTool,
                                       [&seen](CropTool&, const Ping& p) { seen.push_back(p.value); });
    bus.publish(Ping{1});
    bus.publish(Ping{2});
    EXPECT_TRUE(seen.empty()) << "nothing inside the publication";
    testsupport::processEventsUntil([&] { return seen.size() == 2; });
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));

    // Published while the workspace lives but still pending when it goes, so a handler run later
    // would be handed a freed panel.
    bus.publish(Ping{3});
    workspace.reset();
    // The condition never holds, so events keep being processed until the helper gives up, which
    // gives a stray 3 its chance to appear.
    testsupport::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(BinderSupport, DirectUpdatesRunInsideTheDeliveryWhileTheWorkspaceLives)
{
    EventBus bus;
    auto workspace = std::make_unique<WorkspaceTemplate>();
    std::vector<int> seen;
    subscribePanelUpdate<Ping>(bus, workspace.get(), &Toolbox::cropTool,
                               [&seen](CropTool&, const Ping& p) { seen.push_back(p.value); });
    bus.publish(Ping{1});
    workspace.reset();
    bus.publish(Ping{2}); // its subscriptions were not cleared: the guard stops it
    EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(BinderSupport, ResolveBusFallsBackToTheProcessBus)
{
    EventBus own;
    // The process bus is global state: cleared here so the null result does not depend on earlier
    // tests, and again at the end.
    EventBus::SetInstance(nullptr);
    EXPECT_EQ(resolveBus(nullptr), nullptr);
    EXPECT_EQ(resolveBus(&own), &own);
    auto process = std::make_shared<EventBus>();
    EventBus::SetInstance(process);
    EXPECT_EQ(resolveBus(nullptr), process.get());
    EventBus::SetInstance(nullptr);
}

} // namespace
