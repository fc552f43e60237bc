/*
 * Checks how EventBus delivers typed events, mostly by recording handler calls in a vector and
 * comparing their order. On the main thread publish() runs the handlers before it returns; from
 * another thread it queues the delivery, and the tests pump the Qt event loop to receive it. The
 * two routes treat exceptions differently, and queued deliveries must respect subscriptions
 * removed in the meantime. Reference counts show when handlers and event copies are released.
 */
#include "core/EventBus.h"

#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QtGlobal>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct PingEvent {
    int value = 0;
};
struct NestedEvent {};

using Lifetime = EventBus::SubscriptionLifetime;

/// Collects qWarning output while alive.
class WarningCapture {
public:
    // Installs the capturing handler and remembers the previous one, which the destructor puts
    // back so that later tests log as before.
    WarningCapture() { previous_ = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    // The list is static because a Qt message handler is a plain function pointer and carries no
    // object. It outlives each capture, so a test has to clear it before use.
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            messages().push_back(text.toStdString());
    }
    QtMessageHandler previous_ = nullptr;
};

/// Publishes from a separate thread and waits until the publication is posted.
template <typename Fn>
void onWorkerThread(Fn fn)
{
    std::thread worker([&] {
        // Confirms that the publication really comes from off the main thread, as the queued route
        // is the one under test.
        EXPECT_FALSE(EventBus::isMainThread());
        fn();
    });
    worker.join();
}

class EventBusTest : public ::testing::Test {
protected:
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::vector<std::string> calls;

    // Subscribes a handler that appends its name to calls, and returns the subscription id for a
    // later unsubscribe.
    std::uint64_t record(const std::string& name, Lifetime lifetime = Lifetime::Workspace)
    {
        return bus->subscribe<PingEvent>([this, name](PingEvent&) { calls.push_back(name); }, lifetime);
    }
};

TEST_F(EventBusTest, HandlersRunInSubscriptionOrderAndShareOneEventCopy)
{
    std::vector<int> seen;
    // Each publication gets its own copy that is passed along by reference: starting from 1 the
    // handlers see 1, 11 and 21, and starting from 5 they see 5, 15 and 25.
    bus->subscribe<PingEvent>([&](PingEvent& e) { seen.push_back(e.value); e.value += 10; });
    bus->subscribe<PingEvent>([&](PingEvent& e) { seen.push_back(e.value); e.value += 10; });
    bus->subscribe<PingEvent>([&](PingEvent& e) { seen.push_back(e.value); });

    PingEvent event{1};
    bus->publish(event);
    bus->publish(PingEvent{5});

    EXPECT_EQ(seen, (std::vector<int>{1, 11, 21, 5, 15, 25}));
    EXPECT_EQ(event.value, 1) << "the publisher's own value must stay untouched";
}

TEST_F(EventBusTest, SubscriptionChangesDuringDeliveryFollowTheSnapshotRules)
{
    // The ids are captured by reference because they are assigned after the lambda that uses them
    // has been created.
    std::uint64_t idA = 0;
    std::uint64_t idC = 0;
    idA = bus->subscribe<PingEvent>([&](PingEvent&) {
        calls.push_back("A");
        bus->unsubscribe(idA); // itself: later publications skip it
        bus->unsubscribe(idC); // a later handler of this publication
    });
    // In the first round B makes the second entry and subscribes D, which is not called yet. In
    // the second round A and C are gone and B makes the first entry, so D is not subscribed again
    // and the result is B, D.
    bus->subscribe<PingEvent>([&](PingEvent&) {
        calls.push_back("B");
        if (calls.size() == 2)
            record("D"); // new subscribers wait for the next publication
    });
    idC = record("C");

    bus->publish(PingEvent{});
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));

    calls.clear();
    bus->publish(PingEvent{});
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "D"}));
}

// Publishing from inside a handler on the main thread is delivered in place, so "nested" falls
// between the two outer handlers rather than after them.
TEST_F(EventBusTest, NestedPublicationCompletesBeforeTheOuterContinues)
{
    bus->subscribe<PingEvent>([&](PingEvent&) {
        calls.push_back("outer-1");
        bus->publish(NestedEvent{});
    });
    bus->subscribe<NestedEvent>([&](NestedEvent&) { calls.push_back("nested"); });
    record("outer-2");

    bus->publish(PingEvent{});
    EXPECT_EQ(calls, (std::vector<std::string>{"outer-1", "nested", "outer-2"}));
}

TEST_F(EventBusTest, UnsubscribeReportsWhetherSomethingWasRemoved)
{
    const auto first = record("A");
    const auto second = record("B");
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);

    // Id 0 matches no subscription, and real ids differ from it, so 0 can stand for "not
    // subscribed". Removing the same id twice answers false the second time.
    EXPECT_FALSE(bus->unsubscribe(0));
    EXPECT_TRUE(bus->unsubscribe(first));
    EXPECT_FALSE(bus->unsubscribe(first));

    bus->publish(PingEvent{});
    EXPECT_EQ(calls, (std::vector<std::string>{"B"}));
}

// Clearing removes workspace subscriptions for every event type used here, NestedEvent included.
// Session entries keep their order and their ids, so session1 can still be unsubscribed
// afterwards.
TEST_F(EventBusTest, ClearSubscriptionsKeepsSessionEntriesWithTheirIdsAndOrder)
{
    const auto session1 = record("S1", Lifetime::Session);
    const auto workspace = record("W");
    record("S2", Lifetime::Session);
    bus->subscribe<NestedEvent>([&](NestedEvent&) { calls.push_back("W-nested"); });

    bus->clearSubscriptions();
    bus->publish(PingEvent{});
    bus->publish(NestedEvent{});

    EXPECT_EQ(calls, (std::vector<std::string>{"S1", "S2"}));
    EXPECT_FALSE(bus->unsubscribe(workspace));
    EXPECT_TRUE(bus->unsubscribe(session1));
}

// In direct delivery the exception reaches the publisher and ends the round, so the handler
// subscribed after the failing one is not called.
TEST_F(EventBusTest, DirectDeliveryLetsAnEscapingExceptionLeavePublish)
{
    bus->subscribe<PingEvent>([](PingEvent&) { throw std::runtime_error("handler failed"); });
    record("after");

    EXPECT_THROW(bus->publish(PingEvent{}), std::runtime_error);
    EXPECT_TRUE(calls.empty());
}

TEST_F(EventBusTest, WorkerPublicationsArriveOnTheMainThreadInOrder)
{
    std::vector<int> values;
    bool allOnMainThread = true;
    bus->subscribe<PingEvent>([&](PingEvent& e) {
        // Once false the value stays false, so a single delivery on the wrong thread cannot be
        // hidden by a later correct one.
        allOnMainThread = allOnMainThread && QThread::currentThread() == qApp->thread();
        values.push_back(e.value);
    });

    onWorkerThread([&] {
        bus->publish(PingEvent{1});
        bus->publish(PingEvent{2});
    });
    // The worker has been joined, yet nothing has arrived, because the main thread has not
    // processed events since.
    EXPECT_TRUE(values.empty()) << "off-thread publications are queued, not delivered in place";

    ASSERT_TRUE(testsupport::processEventsUntil([&] { return values.size() == 2; }));
    EXPECT_EQ(values, (std::vector<int>{1, 2}));
    EXPECT_TRUE(allOnMainThread);
}

TEST_F(EventBusTest, RemovingASubscriptionCancelsItsQueuedDelivery)
{
    record("A");
    const auto unsubscribed = record("B");
    record("C");
    record("Session", Lifetime::Session);
    record("Workspace");

    onWorkerThread([&] { bus->publish(PingEvent{}); });
    // The event is already queued when B is removed. Delivery has to check the subscription again,
    // or B would still be called between A and C.
    bus->unsubscribe(unsubscribed);

    ASSERT_TRUE(testsupport::processEventsUntil([&] { return calls.size() == 4; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "C", "Session", "Workspace"}));

    calls.clear();
    onWorkerThread([&] { bus->publish(PingEvent{}); });
    // The same holds for clearing: of the four handlers left, only the session one still receives
    // the queued event.
    bus->clearSubscriptions();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"Session"}));
}

TEST_F(EventBusTest, QueuedDeliveryLogsAThrowingHandlerAndContinues)
{
    WarningCapture capture;
    WarningCapture::messages().clear();
    bus->subscribe<PingEvent>([](PingEvent&) { throw std::runtime_error("mesh gone"); });
    // Throws something that is not a std::exception, so there is no what() text to log and the
    // warning has to say "unknown exception" instead.
    bus->subscribe<PingEvent>([](PingEvent&) { throw 42; });
    record("after");

    // No publisher is waiting further up the stack for a queued delivery, so each exception
    // becomes a warning and the remaining handlers still run.
    onWorkerThread([&] { bus->publish(PingEvent{}); });
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !calls.empty(); }));

    EXPECT_EQ(calls, (std::vector<std::string>{"after"}));
    const auto& warnings = WarningCapture::messages();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("mesh gone"), std::string::npos);
    EXPECT_NE(warnings[1].find("unknown exception"), std::string::npos);
}

TEST_F(EventBusTest, QueuedDeliveryAfterTheBusIsDestroyedReachesNoHandler)
{
    auto received = std::make_shared<int>(0);
    // The counter is shared with the handler by value, so it can still be read after the bus and
    // its handlers are destroyed.
    bus->subscribe<PingEvent>([received](PingEvent&) { ++*received; });
    onWorkerThread([&] { bus->publish(PingEvent{}); });
    bus.reset();

    QCoreApplication::processEvents();
    EXPECT_EQ(*received, 0);
}

// Carries a shared token, so its use count tells how many copies of the event exist.
struct TokenEvent {
    std::shared_ptr<int> token;
    int value = 0;
};

TEST_F(EventBusTest, QueuedHandlersShareOneEventCopyAndHandlersAndCopiesAreReleased)
{
    auto handlerState = std::make_shared<int>(0);
    std::vector<int> seen;
    bus->subscribe<TokenEvent>([handlerState](TokenEvent& e) { e.value += 10; });
    const auto second = bus->subscribe<TokenEvent>([&seen](TokenEvent& e) { seen.push_back(e.value); });
    const auto holder = bus->subscribe<TokenEvent>([handlerState](TokenEvent&) {});
    // Three owners: the local variable and the two handlers that captured it.
    EXPECT_EQ(handlerState.use_count(), 3);

    auto token = std::make_shared<int>(7);
    // The temporary event dies with the publish call, leaving the local token and the queued copy
    // as the two owners.
    onWorkerThread([&] { bus->publish(TokenEvent{token, 1}); });
    EXPECT_EQ(token.use_count(), 2) << "the queued call holds one copy of the event";
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<int>{11})) << "a later handler sees the change of an earlier one";
    EXPECT_EQ(token.use_count(), 1) << "the delivered copy is released";

    bus->unsubscribe(holder);
    bus->unsubscribe(second);
    // Removing holder frees its capture at once, which leaves the local variable and the first
    // handler. Destroying the bus then releases that handler too.
    EXPECT_EQ(handlerState.use_count(), 2) << "a removed handler is destroyed with what it holds";
    bus.reset();
    EXPECT_EQ(handlerState.use_count(), 1);
}

TEST(EventBusInstanceTest, InstanceIsAvailableOnlyWhileTheBusLives)
{
    EventBus::SetInstance(nullptr);
    EXPECT_EQ(EventBus::GetInstance(), nullptr);
    EXPECT_EQ(EventBus::TryGetInstance(), nullptr);

    auto bus = std::make_shared<EventBus>();
    EventBus::SetInstance(bus);
    EXPECT_EQ(EventBus::GetInstance(), bus);
    EXPECT_EQ(EventBus::TryGetInstance(), bus);

    // SetInstance() does not take ownership: when the last outside shared_ptr goes, both getters
    // answer null without the instance being reset by hand.
    bus.reset();
    EXPECT_EQ(EventBus::GetInstance(), nullptr);
    EXPECT_EQ(EventBus::TryGetInstance(), nullptr);
}

} // namespace
