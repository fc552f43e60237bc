/*
 * Checks how MeshOperationGate lets one owner at a time hold the gate and restarts refused owners
 * later. An owner is known by its address, so the tests pass addresses of local ints whose values
 * do not matter. A refused request can leave a restart callback, which release runs once the gate
 * is free; the callback has to call tryAcquire itself to take the gate.
 */
#include "tools/common/MeshOperationGate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MeshOperationGate, SameOwnerIsRefusedWithoutQueueingOrBusyCallback)
{
    MeshOperationGate gate;
    int a = 0;
    int busyCalls = 0;
    EXPECT_TRUE(gate.tryAcquire(&a, "crop_op", nullptr, nullptr));
    // The holder asking again is neither queued nor told the gate is busy, so the later release
    // has no restart to run and leaves the gate free with an empty name.
    EXPECT_FALSE(gate.tryAcquire(&a, "crop_op", [] {}, [&](const std::string&) { ++busyCalls; }));
    EXPECT_EQ(gate.pendingCount(), 0u);
    EXPECT_EQ(busyCalls, 0);
    gate.release(&a);
    EXPECT_FALSE(gate.isBusy());
    EXPECT_EQ(gate.operationName(), "");
}

TEST(MeshOperationGate, WaitersRestartInFirstRequestOrderAndAReRequestKeepsItsPlace)
{
    MeshOperationGate gate;
    int holder = 0, first = 0, second = 0;
    std::vector<std::string> log;
    std::string busyName;
    ASSERT_TRUE(gate.tryAcquire(&holder, "hsd_op_hole", nullptr, nullptr));
    auto restart = [&](const void* owner, std::string tag) {
        // The owner and tag are copied because the callback runs after restart has returned.
        return [&gate, &log, owner, tag] {
            log.push_back(tag);
            EXPECT_TRUE(gate.tryAcquire(owner, "crop_op", nullptr, nullptr)); // the gate is free again
        };
    };
    EXPECT_FALSE(gate.tryAcquire(&first, "crop_op", restart(&first, "first-old"),
                                 [&](const std::string& name) { busyName = name; }));
    EXPECT_EQ(busyName, "hsd_op_hole");
    EXPECT_FALSE(gate.tryAcquire(&second, "x", restart(&second, "second"), nullptr));
    // The repeated request replaces the stored callback but keeps the place in the queue, so two
    // wait instead of three and "first-old" is never logged.
    EXPECT_FALSE(gate.tryAcquire(&first, "crop_op", restart(&first, "first-new"), nullptr));
    EXPECT_EQ(gate.pendingCount(), 2u);

    gate.release(&holder);
    EXPECT_EQ(log, (std::vector<std::string>{"first-new"}));
    EXPECT_EQ(gate.owner(), &first);
    gate.release(&first);
    EXPECT_EQ(log, (std::vector<std::string>{"first-new", "second"}));
    gate.release(&second);
    EXPECT_FALSE(gate.isBusy());
}

TEST(MeshOperationGate, AWaitingStartThatFindsNothingToDoDoesNotStrandTheOnesBehindIt)
{
    MeshOperationGate gate;
    int holder = 0, idle = 0, apply = 0;
    bool applied = false;
    ASSERT_TRUE(gate.tryAcquire(&holder, "hsd_op_lid", nullptr, nullptr));
    EXPECT_FALSE(gate.tryAcquire(&idle, "hsd_op_hole", [] { /* nothing left to cut */ }, nullptr));
    EXPECT_FALSE(gate.tryAcquire(
        &apply, "crop_op", [&] { applied = gate.tryAcquire(&apply, "crop_op", nullptr, nullptr); }, nullptr));
    // One release has to get past both waiters: idle's callback leaves the gate free, so apply's
    // runs next and takes it.
    gate.release(&holder);
    EXPECT_TRUE(applied);
    EXPECT_EQ(gate.owner(), &apply);
    EXPECT_EQ(gate.pendingCount(), 0u);
}

// An operation that releases twice (its end and a late error path) once
// freed the gate another operation had taken in between.
TEST(MeshOperationGate, OnlyTheHolderReleases)
{
    MeshOperationGate gate;
    int first = 0, second = 0, third = 0;
    ASSERT_TRUE(gate.tryAcquire(&first, "crop_op", nullptr, nullptr));
    bool thirdStarted = false;
    // This callback sets a flag without acquiring, which leaves the gate free for second after
    // first releases.
    EXPECT_FALSE(gate.tryAcquire(&third, "hsd_op_hole", [&] { thirdStarted = true; }, nullptr));
    EXPECT_FALSE(gate.release(&second)) << "not the holder";
    EXPECT_EQ(gate.owner(), &first);
    EXPECT_FALSE(thirdStarted);
    EXPECT_TRUE(gate.release(&first));
    EXPECT_TRUE(thirdStarted);
    ASSERT_TRUE(gate.tryAcquire(&second, "hsd_op_lid", nullptr, nullptr));
    EXPECT_FALSE(gate.release(&first)) << "a second release of an ended operation";
    EXPECT_TRUE(gate.isBusy());
    EXPECT_EQ(gate.owner(), &second);
    EXPECT_EQ(gate.operationName(), "hsd_op_lid");
    EXPECT_TRUE(gate.release(&second));
    EXPECT_FALSE(gate.release(&second));
    EXPECT_FALSE(gate.isBusy());
}
