/*
 * Drives an HsdLayersBridge through its public methods and through events, then compares the layer
 * list, the Qt signals and the published events with what is expected. The fixture puts the bridge
 * and an EventRecorder on one EventBus, so a call such as duplicateActive() can be checked both in
 * the bridge's own state and in the order of the recorded labels. Tests clear the recorder after
 * their setup steps, so the labels compared later come from the step under test. Two tests work
 * without the fixture: one passes a null bus, the other counts live subscriptions.
 */
#include "ui/components/tools/HsdLayersBridge.h"

#include "core/EventBus.h"
#include "core/HelmetLayerPanelEvents.h"
#include "core/ViewportEvents.h"
#include "shell/QmlBridge.h"
#include "support/EventRecorder.h"
#include "support/LiveSubscriptionBus.h"

#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class HsdLayersBridgeTest : public ::testing::Test {
protected:
    // The recorder subscribes before the bridge exists, so events published from the bridge's
    // constructor onwards would be recorded too. The labels given here are the strings that
    // recorder.labels() returns in publishing order.
    void SetUp() override
    {
        // QmlBridge is a process-wide instance, so a language left by another test would still be
        // in force. The names compared below, such as "Layer 1 copy", are English.
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        recorder.watch<HsdLayerDuplicatedEvent>("duplicated")
            .watch<HsdLayerActiveChangedEvent>("active")
            .watch<HsdLayerDeleteRequestedEvent>("delete")
            .watch<HsdLayerMirrorRequestedEvent>("mirror")
            .watch<HsdLayerRotateRequestedEvent>("rotate")
            .watch<HsdLayerScaleRequestedEvent>("scale")
            .watch<HsdSymmetryToggleRequestedEvent>("symmetry")
            .watch<HelmetCurvatureToggleRequestedEvent>("curvature");
        bridge = std::make_unique<HsdLayersBridge>(&bus);
    }

    /// "id name color active" per row, in list order.
    std::vector<std::string> rows() const
    {
        // A row ends in " kept" when its deletable flag is false, besides the " active" mark: the
        // initial list gives "1 Layer 1 #2563eb active kept".
        std::vector<std::string> out;
        for (const QVariant& entry : bridge->layers()) {
            const QVariantMap row = entry.toMap();
            out.push_back(QStringLiteral("%1 %2 %3%4%5")
                              .arg(row.value("id").toInt())
                              .arg(row.value("name").toString(), row.value("color").toString(),
                                  row.value("active").toBool() ? QStringLiteral(" active") : QString(),
                                  row.value("deletable").toBool() ? QString() : QStringLiteral(" kept"))
                              .toStdString());
        }
        return out;
    }

    // Members are destroyed in reverse order: the bridge goes first, then the recorder, then the
    // bus that both were given. Keep the bus declared first.
    EventBus bus;
    testsupport::EventRecorder recorder {bus};
    std::unique_ptr<HsdLayersBridge> bridge;
};

} // namespace

TEST_F(HsdLayersBridgeTest, CopiesAreNamedUniquelyNewestFirstWithTheirColours)
{
    // A new bridge already holds layer 1, active and not deletable.
    EXPECT_EQ(rows(), (std::vector<std::string> {"1 Layer 1 #2563eb active kept"}));
    bridge->duplicateActive();
    // Going back to layer 1 makes the second copy share its source with the first. "Layer 1 copy"
    // is taken by then, so layer 3 becomes "Layer 1 copy 2".
    bridge->setActive(1);
    bridge->duplicateActive();
    EXPECT_EQ(rows(),
        (std::vector<std::string> {
            "3 Layer 1 copy 2 #16a34a active", "2 Layer 1 copy #ef4444", "1 Layer 1 #2563eb kept"}));
    EXPECT_EQ(bridge->activeId(), 3);

    // A copy of a copy appends to the source's own name, so layer 2 gives "Layer 1 copy copy"
    // under the next id, 4.
    bridge->setActive(2);
    bridge->duplicateActive();
    EXPECT_EQ(bridge->layers().first().toMap().value("name").toString(), "Layer 1 copy copy");
    const auto duplicated = recorder.all<HsdLayerDuplicatedEvent>();
    ASSERT_EQ(duplicated.size(), 3u);
    EXPECT_EQ(duplicated[2].sourceLayerId, 2);
    EXPECT_EQ(duplicated[2].newLayerId, 4);

    // The palette repeats after eight layers.
    EXPECT_EQ(HsdLayersBridge::layerColor(9), "#2563eb");
    // Ids start at 1, so id 9 lands on the first colour again; 0, below the range, gives the first
    // colour as well.
    EXPECT_EQ(HsdLayersBridge::layerColor(0), "#2563eb");
}

TEST_F(HsdLayersBridgeTest, ViewportDuplicateRequestsCopyTheActiveLayer)
{
    // The request event carries no layer id; the bridge copies whichever layer is active, here
    // layer 1, and the copy with id 2 becomes active.
    bus.publish(HsdLayerDuplicateActiveRequestedEvent {});
    EXPECT_EQ(bridge->activeId(), 2);
    EXPECT_EQ(recorder.count<HsdLayerDuplicatedEvent>(), 1u);
}

TEST_F(HsdLayersBridgeTest, RemovalKeepsTheHeadModelAndHandsOverTheActiveLayer)
{
    QSignalSpy changed(bridge.get(), &HsdLayersBridge::layersChanged);
    // Layer 1 cannot be removed: the call changes no list and publishes nothing, not even a
    // refused request.
    bridge->remove(1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(recorder.labels().empty());

    bridge->duplicateActive(); // 2
    bridge->duplicateActive(); // 3, active
    recorder.clear();
    bridge->remove(2); // not active: only the delete request
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"delete"}));
    EXPECT_EQ(bridge->activeId(), 3);

    recorder.clear();
    bridge->remove(3); // the last copy: layer 1 becomes active again
    // The delete request goes out before the new active layer is announced, and the test fixes
    // that order.
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"delete", "active"}));
    EXPECT_EQ(recorder.all<HsdLayerDeleteRequestedEvent>()[0].layerId, 3);
    EXPECT_EQ(recorder.all<HsdLayerActiveChangedEvent>()[0].layerId, 1);
    EXPECT_EQ(rows(), (std::vector<std::string> {"1 Layer 1 #2563eb active kept"}));

    recorder.clear();
    // An id that is not in the list is ignored without an event.
    bridge->remove(42);
    EXPECT_TRUE(recorder.labels().empty());
}

TEST_F(HsdLayersBridgeTest, ActivatingTheActiveOrAnUnknownLayerSaysNothing)
{
    bridge->duplicateActive();
    recorder.clear();
    QSignalSpy changed(bridge.get(), &HsdLayersBridge::layersChanged);
    // Layer 2 is already active after the copy; 7, -1 and 0 name no layer. All four leave the
    // state, the signal count and the event log untouched.
    for (int id : {2, 7, -1, 0}) {
        bridge->setActive(id);
        EXPECT_EQ(bridge->activeId(), 2) << id;
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(recorder.labels().empty());

    bridge->setActive(1);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(recorder.count<HsdLayerActiveChangedEvent>(), 1u);
    EXPECT_EQ(recorder.all<HsdLayerActiveChangedEvent>()[0].layerId, 1);
}

TEST_F(HsdLayersBridgeTest, OperationsApplyToTheActiveLayer)
{
    bridge->duplicateActive();
    // These calls take no layer id. The bridge fills in the active one, which is 2 because
    // duplicating activates the copy.
    bridge->mirror(1);
    bridge->rotate(0, -15.0);
    bridge->scale(1.05);
    const auto mirror = recorder.all<HsdLayerMirrorRequestedEvent>();
    const auto rotate = recorder.all<HsdLayerRotateRequestedEvent>();
    const auto scale = recorder.all<HsdLayerScaleRequestedEvent>();
    ASSERT_EQ(mirror.size(), 1u);
    ASSERT_EQ(rotate.size(), 1u);
    ASSERT_EQ(scale.size(), 1u);
    EXPECT_EQ(mirror[0].layerId, 2);
    EXPECT_EQ(mirror[0].axis, 1);
    EXPECT_EQ(rotate[0].layerId, 2);
    EXPECT_EQ(rotate[0].axis, 0);
    EXPECT_DOUBLE_EQ(rotate[0].angleDeg, -15.0);
    EXPECT_EQ(scale[0].layerId, 2);
    EXPECT_DOUBLE_EQ(scale[0].factor, 1.05);
}

TEST_F(HsdLayersBridgeTest, TheTwoMapsExcludeEachOther)
{
    bridge->setSymmetryMap(true);
    recorder.clear();
    bridge->setCurvatureMap(true);
    // Turning one map on first publishes the other one's switch-off, so a listener handling events
    // in order never sees both on.
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"symmetry", "curvature"}));
    EXPECT_FALSE(recorder.all<HsdSymmetryToggleRequestedEvent>()[0].on);
    const auto curvature = recorder.all<HelmetCurvatureToggleRequestedEvent>()[0];
    EXPECT_TRUE(curvature.on);
    EXPECT_EQ(curvature.mode, 1);
    EXPECT_FALSE(bridge->symmetryOn());
    EXPECT_TRUE(bridge->curvatureOn());

    recorder.clear();
    bridge->setCurvatureMap(true); // unchanged
    // Switching a map off does not bring the other one back: the one event recorded here is the
    // curvature change.
    bridge->setCurvatureMap(false);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"curvature"}));
}

TEST_F(HsdLayersBridgeTest, FollowsTheCranialStep)
{
    QSignalSpy activeChanged(bridge.get(), &HsdLayersBridge::activeChanged);
    bus.publish(HsdCranialStepActiveChangedEvent {true});
    // The repeated event carries the same value, so activeChanged is emitted once for the two.
    bus.publish(HsdCranialStepActiveChangedEvent {true});
    EXPECT_TRUE(bridge->active());
    EXPECT_EQ(activeChanged.count(), 1);
}

TEST(HsdLayersBridgeWithoutBus, KeepsItsStateButPublishesNothing)
{
    // With a null bus the list, the flags and the Qt signals still work; publishing is skipped,
    // and mirror(), which changes no state checked here, simply returns.
    HsdLayersBridge bridge(nullptr);
    QSignalSpy symmetry(&bridge, &HsdLayersBridge::symmetryChanged);
    bridge.duplicateActive();
    bridge.setSymmetryMap(true);
    bridge.mirror(0);
    EXPECT_EQ(bridge.layers().size(), 2);
    EXPECT_TRUE(bridge.symmetryOn());
    EXPECT_EQ(symmetry.count(), 1);
}

TEST(HsdLayersBridgeLifetime, ADestroyedBridgeEndsBothSubscriptions)
{
    testsupport::LiveSubscriptionBus bus;
    auto bridge = std::make_unique<HsdLayersBridge>(&bus);
    EXPECT_EQ(bus.live.size(), 2u);
    bridge.reset();
    EXPECT_TRUE(bus.live.empty());
    // Publishing after the bridge is gone would call into a destroyed object if either handler
    // were still registered.
    bus.publish(HsdLayerDuplicateActiveRequestedEvent {});
    bus.publish(HsdCranialStepActiveChangedEvent {true});
}
