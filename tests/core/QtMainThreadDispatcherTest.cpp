/*
 * Posts closures to a dispatcher from the main thread and from a worker, then pumps the Qt event
 * loop to see what ran, in which order and on which thread. A second test destroys the dispatcher
 * while a call is still queued.
 */
#include "core/QtMainThreadDispatcher.h"

#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QThread>

#include <stdexcept>
#include <thread>
#include <vector>

TEST(QtMainThreadDispatcherTest, RunsPostedFunctionsLaterOnTheMainThreadInOrder)
{
    QtMainThreadDispatcher dispatcher;
    std::vector<int> order;
    std::vector<bool> onMain;
    auto record = [&](int value) {
        return [&, value] {
            order.push_back(value);
            onMain.push_back(QThread::currentThread() == dispatcher.thread());
        };
    };
    dispatcher.post(record(1));
    EXPECT_TRUE(order.empty()) << "never inside post";
    std::thread worker([&] {
        dispatcher.post(record(2));
        dispatcher.post([] { throw std::runtime_error("posted failure"); });
        dispatcher.post(record(3));
    });
    // Joining before the loop is pumped fixes the queue order as 1, 2, throw, 3.
    worker.join();
    dispatcher.post(nullptr);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int> {1, 2, 3})) << "a throwing call does not stop the later ones";
    EXPECT_EQ(onMain, (std::vector<bool> {true, true, true}));
}

TEST(QtMainThreadDispatcherTest, DestroyedDispatcherDropsQueuedCalls)
{
    bool ran = false;
    {
        QtMainThreadDispatcher dispatcher;
        dispatcher.post([&ran] { ran = true; });
    }
    // The predicate never holds, so events are pumped until the limit of 100 runs out.
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(ran);
}
