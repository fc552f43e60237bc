/*
 * Checks both directions of the bridge between a panel and the EventBus. Picks and refreshes leave
 * as published events, while predictions arrive as events and become readable through getters and
 * properties. Delivery is synchronous, so each test reads the outcome directly after the call. The
 * bridge keeps a subscription for as long as it lives, and a null bus is allowed.
 */
#include "ui/components/tools/CranialDeformityBridge.h"

#include "core/EventBus.h"
#include "core/HsdDeformityEvents.h"
#include "support/EventRecorder.h"
#include "support/LiveSubscriptionBus.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(CranialDeformityBridgeTest, SelectRecordsPublishesAndAnnouncesInOrder)
{
    // Declared before the recorder and the bridge, so it is destroyed after both of them, which
    // use it.
    EventBus bus;
    testsupport::EventRecorder recorder(bus);
    recorder.watch<HsdDeformityGroupSelectedEvent>("published");
    CranialDeformityBridge bridge(&bus);
    EXPECT_EQ(bridge.selectedGroup(), -1);

    std::vector<std::string> order;
    QObject::connect(
        &bridge, &CranialDeformityBridge::selectedGroupChanged, [&] { order.push_back("changed"); });
    // Notes how many events the recorder already held when this signal arrived. "selected 4 after
    // 1" therefore proves that the event was published before groupSelected, so a listener may
    // rely on the bus having been told.
    QObject::connect(&bridge, &CranialDeformityBridge::groupSelected, [&](int group) {
        order.push_back("selected " + std::to_string(group) + " after "
            + std::to_string(recorder.count<HsdDeformityGroupSelectedEvent>()));
    });
    bridge.select(4);

    EXPECT_EQ(bridge.selectedGroup(), 4);
    ASSERT_EQ(recorder.count<HsdDeformityGroupSelectedEvent>(), 1u);
    EXPECT_EQ(recorder.all<HsdDeformityGroupSelectedEvent>()[0].group, 4);
    EXPECT_EQ(order, (std::vector<std::string> {"changed", "selected 4 after 1"}));
}

TEST(CranialDeformityBridgeTest, EveryRefreshAsksForAMeasurement)
{
    EventBus bus;
    testsupport::EventRecorder recorder(bus);
    recorder.watch<HsdDeformityMeasureRequestedEvent>("measure");
    CranialDeformityBridge bridge(&bus);
    // Two identical refreshes must give two events; nothing is merged or skipped.
    bridge.refresh();
    bridge.refresh();
    EXPECT_EQ(recorder.count<HsdDeformityMeasureRequestedEvent>(), 2u);
}

TEST(CranialDeformityBridgeTest, PredictionsReplaceTheValuesEvenWhenInvalid)
{
    EventBus bus;
    CranialDeformityBridge bridge(&bus);
    QSignalSpy changed(&bridge, &CranialDeformityBridge::predictionChanged);

    bus.publish(HsdDeformityPredictionReadyEvent {7.5, 92.0, 3, true});
    EXPECT_DOUBLE_EQ(bridge.property("cvai").toDouble(), 7.5);
    EXPECT_DOUBLE_EQ(bridge.property("ci").toDouble(), 92.0);
    EXPECT_EQ(bridge.property("predictedGroup").toInt(), 3);
    EXPECT_TRUE(bridge.property("valid").toBool());

    // An invalid prediction overwrites 7.5, 92.0 and 3 with its zeros and still notifies, so
    // readers must look at valid and not expect the last good values to remain.
    bus.publish(HsdDeformityPredictionReadyEvent {0.0, 0.0, 0, false});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_DOUBLE_EQ(bridge.cvai(), 0.0);
    EXPECT_EQ(bridge.predictedGroup(), 0);
    EXPECT_FALSE(bridge.valid());
}

TEST(CranialDeformityBridgeTest, WithoutABusNothingIsPublishedAndPicksStillCount)
{
    CranialDeformityBridge bridge(nullptr);
    QSignalSpy selected(&bridge, &CranialDeformityBridge::groupSelected);
    // With no bus this must simply return; the selection below still updates local state and emits
    // its signal.
    bridge.refresh();
    bridge.select(2);
    EXPECT_EQ(bridge.selectedGroup(), 2);
    EXPECT_EQ(selected.count(), 1);
}

TEST(CranialDeformityBridgeTest, ADestroyedBridgeEndsItsSubscription)
{
    // This bus exposes its current subscriptions in live: one entry after construction, none once
    // the bridge is gone.
    testsupport::LiveSubscriptionBus bus;
    auto bridge = std::make_unique<CranialDeformityBridge>(&bus);
    EXPECT_EQ(bus.live.size(), 1u);
    bridge.reset();
    EXPECT_TRUE(bus.live.empty());
    bus.publish(HsdDeformityPredictionReadyEvent {5.0, 80.0, 1, true}); // reaches nothing
}
