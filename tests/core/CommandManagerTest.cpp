/*
 * Drives a CommandManager through fake commands and tasks that write each call into a shared,
 * mutex-guarded log, and compares that log and the undo and redo counts with what is expected. The
 * fixture installs an EventBus whose events go into the same log, so commands, bus events and
 * completion callbacks appear in one sequence. Queued work finishes through the Qt event loop, so
 * tests of it pump events until an entry appears. Gates hold a worker inside a job while the test
 * acts on the locked manager, and shared flags tell when a command object was destroyed.
 */
#include "core/CommandManager.h"

#include "core/EventBus.h"
#include "core/IBackgroundCommand.h"
#include "core/MarkerEvents.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// Thread-safe record of what commands, events and callbacks did, in order.
class Log {
public:
    void add(std::string entry)
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // Searches a copy taken through entries(), which locks the mutex itself. Taking the lock here
    // as well would deadlock, because std::mutex is not recursive.
    bool contains(const std::string& entry) const
    {
        const auto all = entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

using Flag = std::shared_ptr<std::atomic<bool>>;
// The flag is shared between test and command: the command sets it in its destructor, and the
// test's own reference keeps it readable after the command is gone.
Flag makeFlag() { return std::make_shared<std::atomic<bool>>(false); }

// A command whose interface answers come from public fields. Tests set these before moving the
// command into the manager, because the move leaves them with a null pointer.
class FakeCommand : public ICommand {
public:
    FakeCommand(std::shared_ptr<Log> log, std::string name) : log_(std::move(log)), name_(std::move(name)) {}
    ~FakeCommand() override
    {
        // The flag is optional; without one the destruction goes unnoticed.
        if (destroyed)
            *destroyed = true;
    }
    bool execute() override { log_->add(name_ + ".execute"); return true; }
    void undo() override { log_->add(name_ + ".undo"); }
    void redo() override { log_->add(name_ + ".redo"); }
    bool recordsInHistory() const override { return records; }
    std::string typeId() const override { return type; }
    std::string category() const override { return categoryName; }
    QJsonObject parameters() const override { return params; }

    bool records = true;
    std::string type = "FakeCommand";
    std::string categoryName;
    QJsonObject params;
    Flag destroyed;

private:
    std::shared_ptr<Log> log_;
    std::string name_;
};

/// A command that keeps every default of the interface.
class MinimalCommand : public ICommand {
public:
    bool execute() override { return true; }
    void undo() override {}
    void redo() override {}
};

/// A command that applies nothing (execute answers false) and keeps the
/// interface's recordsInHistory, as most of the program's commands do.
class NoOpCommand : public ICommand {
public:
    NoOpCommand(std::shared_ptr<Log> log, std::string name) : log_(std::move(log)), name_(std::move(name)) {}
    ~NoOpCommand() override
    {
        if (destroyed)
            *destroyed = true;
    }
    bool execute() override { log_->add(name_ + ".execute"); return false; }
    void undo() override { log_->add(name_ + ".undo"); }
    void redo() override { log_->add(name_ + ".redo"); }

    Flag destroyed;

private:
    std::shared_ptr<Log> log_;
    std::string name_;
};

// A background job with switchable outcomes. Its log entries show which of prepare, run and finish
// were reached, and the gate lets a test hold run() open for as long as it needs.
class FakeTask : public IBackgroundCommand {
public:
    FakeTask(std::shared_ptr<Log> log, std::string name) : log_(std::move(log)), name_(std::move(name)) {}
    ~FakeTask() override
    {
        if (destroyed)
            *destroyed = true;
    }
    bool prepare() override { log_->add(name_ + ".prepare"); return prepareResult; }
    void run() override
    {
        log_->add(name_ + ".run");
        // A default-constructed shared_future has no state and must not be waited on, hence the
        // check. The wait is bounded, so a gate that is not opened delays the worker for at most
        // ten seconds instead of blocking it for good.
        if (gate.valid())
            gate.wait_for(std::chrono::seconds(10));
        // Progress is reported before the possible throw, so a failing job still leaves
        // "progress:50" in the log ahead of "finished:false".
        if (progressCallback)
            progressCallback(50);
        if (throwInRun)
            throw std::runtime_error("worker failed");
    }
    bool finish() override
    {
        log_->add(name_ + ".finish");
        finished = true;
        return finishResult;
    }
    void undo() override { log_->add(name_ + ".undo"); }
    void redo() override { log_->add(name_ + ".redo"); }
    // Turns true once finish() has run, even when finish() answers false. A job with finishResult
    // = false therefore still asks to be recorded, and its absence from the history must come from
    // the failed result.
    bool recordsInHistory() const override { return finished; }
    std::string typeId() const override { return "FakeTask"; }
    std::string taskLabel() const override { return name_ + " label"; }

    bool prepareResult = true;
    bool finishResult = true;
    bool throwInRun = false;
    bool finished = false;
    std::shared_future<void> gate;
    Flag destroyed;

private:
    std::shared_ptr<Log> log_;
    std::string name_;
};

// Owns the bus, the log and the manager for one test. The manager is a member initializer, so it
// already exists when SetUp() installs the bus instance.
class CommandManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The instance does not keep the bus alive by itself; the fixture's shared_ptr does that
        // for the length of the test.
        EventBus::SetInstance(bus);
        bus->subscribe<HistoryMutationRejectedEvent>([this](HistoryMutationRejectedEvent& e) {
            log->add("rejected:" + e.operation + ":" + e.commandType);
        });
        bus->subscribe<BackgroundTaskStartedEvent>(
            [this](BackgroundTaskStartedEvent& e) { log->add("started:" + e.label); });
        bus->subscribe<BackgroundTaskProgressEvent>(
            [this](BackgroundTaskProgressEvent& e) { log->add("progress:" + std::to_string(e.value)); });
        // "finished:true" means the job entered the history; a job that failed in run() or
        // finish() logs "finished:false".
        bus->subscribe<BackgroundTaskFinishedEvent>([this](BackgroundTaskFinishedEvent& e) {
            log->add(std::string("finished:") + (e.recorded ? "true" : "false"));
        });
    }

    void TearDown() override
    {
        // Let every worker completion reach the main thread before the next test.
        testsupport::processEventsUntil([this] { return !manager || !manager->isHistoryLocked(); });
        // The manager is destroyed while the bus instance is still set. For tests that already
        // dropped the manager this reset does nothing.
        manager.reset();
        EventBus::SetInstance(nullptr);
    }

    std::unique_ptr<FakeCommand> command(const std::string& name)
    {
        return std::make_unique<FakeCommand>(log, name);
    }
    std::unique_ptr<FakeTask> task(const std::string& name) { return std::make_unique<FakeTask>(log, name); }
    // Builds a completion callback that logs, for example, "Q.done:true". It captures the fixture,
    // which is one reason why TearDown() waits for running work before the fixture goes away.
    CommandManager::CompletionCallback callback(const std::string& name)
    {
        return [this, name](bool ok) { log->add(name + ".done:" + (ok ? "true" : "false")); };
    }
    // Pumps the event loop until the exact entry is logged. Blocking the main thread instead would
    // keep queued completions from being delivered.
    bool waitFor(const std::string& entry)
    {
        return testsupport::processEventsUntil([&] { return log->contains(entry); });
    }
    // Both counts describe the active page, so the same call can give another number after a page
    // switch.
    std::size_t undoCount() const { return manager->undoStack().size(); }
    std::size_t redoCount() const { return manager->redoStack().size(); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::unique_ptr<CommandManager> manager = std::make_unique<CommandManager>();
};

using Entries = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Synchronous history

TEST_F(CommandManagerTest, ExecuteUndoRedoMoveCommandsBetweenTheStacks)
{
    // With nothing to undo or redo the calls answer false and log nothing, as the complete log
    // comparison below confirms.
    EXPECT_FALSE(manager->undo());
    EXPECT_FALSE(manager->redo());

    ASSERT_TRUE(manager->executeCommand(command("A")));
    ASSERT_TRUE(manager->executeCommand(command("B")));
    EXPECT_TRUE(manager->undo());
    EXPECT_TRUE(manager->redo());
    EXPECT_TRUE(manager->undo());
    EXPECT_EQ(redoCount(), 1u);

    // B is undone at this point, so the redo stack holds one command that a recorded command would
    // discard. N asks not to be recorded and must leave it there.
    auto unrecorded = command("N");
    unrecorded->records = false;
    unrecorded->destroyed = makeFlag();
    // The flag is copied out first, because the command can no longer be reached once it has been
    // moved.
    const Flag unrecordedGone = unrecorded->destroyed;
    EXPECT_TRUE(manager->executeCommand(std::move(unrecorded)));
    EXPECT_TRUE(*unrecordedGone);
    EXPECT_EQ(redoCount(), 1u) << "a command that changed nothing leaves the redo stack alone";

    // Recording C drops the undone B: undo [A] and redo [B] become undo [A, C] and an empty redo
    // stack.
    ASSERT_TRUE(manager->executeCommand(command("C")));
    EXPECT_EQ(redoCount(), 0u);
    EXPECT_EQ(undoCount(), 2u);
    EXPECT_EQ(log->entries(), (Entries{"A.execute", "B.execute", "B.undo", "B.redo", "B.undo",
                                       "N.execute", "C.execute"}));

    // A null command is refused with false rather than dereferenced.
    EXPECT_FALSE(manager->executeCommand(nullptr));
    EXPECT_FALSE(manager->pushCommand(nullptr));
}

// A command that did nothing must not become an undo step that does nothing:
// synchronously, through the inline async path and as a background job whose
// finish fails, it is dropped and both stacks stay as they were.
TEST_F(CommandManagerTest, ACommandThatAppliedNothingIsNotRecorded)
{
    ASSERT_TRUE(manager->executeCommand(command("A")));
    ASSERT_TRUE(manager->executeCommand(command("B")));
    ASSERT_TRUE(manager->undo());

    auto noOp = std::make_unique<NoOpCommand>(log, "N");
    noOp->destroyed = makeFlag();
    const Flag noOpGone = noOp->destroyed;
    // The result is true although execute() answered false: here it says that the command was
    // accepted and run, not that it changed something. The asynchronous path below differs, its
    // callback receives false for the same kind of command.
    EXPECT_TRUE(manager->executeCommand(std::move(noOp)));
    EXPECT_TRUE(*noOpGone);
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(redoCount(), 1u) << "a command that applied nothing leaves the redo stack alone";

    manager->executeCommandAsync(std::make_unique<NoOpCommand>(log, "Q"), callback("Q"));
    ASSERT_TRUE(waitFor("Q.done:false"));

    // This job runs through all its phases and only its finish() answers false, which covers a
    // different route from the command that is executed inline.
    auto failing = task("F");
    failing->finishResult = false;
    manager->executeCommandAsync(std::move(failing), callback("F"));
    ASSERT_TRUE(waitFor("F.done:false"));
    EXPECT_TRUE(log->contains("finished:false"));

    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(redoCount(), 1u);
    // Undo is [A] and redo is [B] after all three attempts. Had one of them been recorded, this
    // undo would log that command's name instead of "A.undo".
    ASSERT_TRUE(manager->undo());
    EXPECT_EQ(log->entries().back(), "A.undo") << "undo reaches the last real change";
}

// Pins the values a command gets when it overrides nothing: it is recorded, and it carries the
// type "UNKNOWN", an empty category and empty parameters.
TEST_F(CommandManagerTest, InterfaceDefaultsRecordAnUnknownCommand)
{
    MinimalCommand plain;
    EXPECT_TRUE(plain.recordsInHistory());
    EXPECT_EQ(plain.typeId(), "UNKNOWN");
    EXPECT_EQ(plain.category(), "");
    EXPECT_TRUE(plain.parameters().isEmpty());
    // The qualified call bypasses FakeTask's override and reaches the default label of the
    // interface.
    EXPECT_EQ(FakeTask(log, "t").IBackgroundCommand::taskLabel(), "");
}

// Pushing is for work that was already applied: the command lands on the undo stack without a call
// to execute(). Like any newly recorded command it discards the redo stack, here the undone A.
TEST_F(CommandManagerTest, PushCommandRecordsWithoutExecuting)
{
    manager->executeCommand(command("A"));
    manager->undo();
    ASSERT_TRUE(manager->pushCommand(command("P")));
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(redoCount(), 0u);
    EXPECT_FALSE(log->contains("P.execute"));
}

// The command's records field is left at true, so it is the silent call that keeps it out of the
// history. The object is destroyed before the call returns.
TEST_F(CommandManagerTest, ExecuteSilentlyNeverTouchesTheHistory)
{
    auto silent = command("S");
    silent->destroyed = makeFlag();
    const Flag gone = silent->destroyed;
    manager->executeCommandSilently(std::move(silent));
    EXPECT_TRUE(log->contains("S.execute"));
    EXPECT_TRUE(*gone);
    EXPECT_EQ(undoCount(), 0u);
}

// While a lease is held, each direct entry point must refuse, publish one rejection event, destroy
// the command it was given and leave both stacks alone. The setup leaves one command on each
// stack, so a change to either would show.
TEST_F(CommandManagerTest, LockedHistoryRefusesEveryDirectChangeOnce)
{
    manager->executeCommand(command("A"));
    manager->executeCommand(command("B"));
    manager->undo();
    log->clear();
    auto lease = manager->acquireHistoryLease();
    ASSERT_TRUE(lease);
    ASSERT_TRUE(manager->isHistoryLocked());

    struct Case {
        std::string expected;
        std::function<bool(std::unique_ptr<FakeCommand>)> attempt;
    };
    // The lambdas bring different calls to one signature. The silent call supplies its own false,
    // and the undo and redo cases ignore the command, which then dies with the lambda's parameter;
    // their rejection carries an empty command type.
    const std::vector<Case> cases = {
        {"rejected:executeCommand:FakeCommand",
         [&](auto c) { return manager->executeCommand(std::move(c)); }},
        {"rejected:executeCommandSilently:FakeCommand",
         [&](auto c) { manager->executeCommandSilently(std::move(c)); return false; }},
        {"rejected:pushCommand:FakeCommand", [&](auto c) { return manager->pushCommand(std::move(c)); }},
        {"rejected:undo:", [&](auto) { return manager->undo(); }},
        {"rejected:redo:", [&](auto) { return manager->redo(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        log->clear();
        auto refused = command("X");
        refused->destroyed = makeFlag();
        const Flag gone = refused->destroyed;
        EXPECT_FALSE(c.attempt(std::move(refused)));
        EXPECT_TRUE(*gone);
        // Comparing the whole log proves two things at once: the rejection came exactly once, and
        // X was not executed.
        EXPECT_EQ(log->entries(), Entries{c.expected});
        EXPECT_EQ(undoCount(), 1u);
        EXPECT_EQ(redoCount(), 1u);
    }
}

// ---------------------------------------------------------------------------
// Leases and busy marks

TEST_F(CommandManagerTest, LeasesAndBusyMarksCountOnce)
{
    auto lease = manager->acquireHistoryLease();
    ASSERT_TRUE(lease);
    EXPECT_FALSE(manager->acquireHistoryLease()) << "no second lease while locked";
    EXPECT_FALSE(manager->beginExternalBusy());

    lease.release();
    // The second release has no effect, so a lease gives back its hold once however often it is
    // released.
    lease.release();
    EXPECT_FALSE(manager->isHistoryLocked());
    manager->endExternalBusy(); // at 0: nothing
    EXPECT_FALSE(manager->isHistoryLocked());

    // An unmatched endExternalBusy() must not push the count below zero. If it did, this begin
    // would only bring it back to zero and the history would look unlocked.
    ASSERT_TRUE(manager->beginExternalBusy());
    EXPECT_TRUE(manager->isHistoryLocked());
    manager->endExternalBusy();
    EXPECT_FALSE(manager->isHistoryLocked());

    auto first = manager->acquireHistoryLease();
    CommandManager::HistoryLease other;
    // Moving transfers the hold: first becomes empty, other keeps the history locked, and the lock
    // is neither dropped nor counted twice on the way.
    other = std::move(first);
    EXPECT_TRUE(manager->isHistoryLocked());
    other = CommandManager::HistoryLease(); // replacing a held lease releases it
    EXPECT_FALSE(manager->isHistoryLocked());
}

TEST_F(CommandManagerTest, WorkQueuedUnderALeaseRunsInALaterTurnAfterRelease)
{
    // With nothing locked, a page request takes effect at once. The request for page 4 below is
    // made under the lease and has to wait.
    manager->requestActivePage(3);
    auto lease = manager->acquireHistoryLease();
    manager->requestActivePage(4);
    manager->executeCommandAsync(command("Q"), callback("Q"));
    EXPECT_FALSE(log->contains("Q.execute"));
    EXPECT_EQ(manager->activePage(), 3);

    // Release schedules the waiting work instead of running it, so the code that releases a lease
    // does not find commands executing inside its own call.
    lease.release();
    EXPECT_FALSE(log->contains("Q.execute")) << "the catch-up must not run inside release";
    ASSERT_TRUE(waitFor("Q.done:true"));
    EXPECT_EQ(manager->activePage(), 4) << "the page switch follows the drained queue";
    // Q ran while page 3 was still active, so page 4 starts empty and the command turns up when
    // page 3 is entered again.
    EXPECT_EQ(undoCount(), 0u);
    manager->requestActivePage(3);
    EXPECT_EQ(undoCount(), 1u) << "page 3 kept the command that ran before it was left";
}

// A lease may be released after its manager is gone. The release must not reach into the destroyed
// object, and the queued command is dropped: neither Q.execute nor its callback is logged.
TEST_F(CommandManagerTest, LeaseOutlivingTheManagerReleasesHarmlessly)
{
    auto lease = manager->acquireHistoryLease();
    manager->executeCommandAsync(command("Q"), callback("Q"));
    manager.reset();
    lease.release();
    // Gives anything that was posted a chance to run, so the empty log is not just the result of
    // checking too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log->entries().empty());
}

// ---------------------------------------------------------------------------
// Asynchronous jobs

TEST_F(CommandManagerTest, BackgroundJobsRunOneAtATimeInOrder)
{
    manager->executeCommandAsync(task("T1"), callback("T1"));
    EXPECT_TRUE(log->contains("T1.prepare")) << "prepare runs before executeCommandAsync returns";
    EXPECT_TRUE(manager->isHistoryLocked());
    manager->executeCommandAsync(task("T2"), callback("T2"));
    manager->executeCommandAsync(command("P"), callback("P"));

    ASSERT_TRUE(waitFor("P.done:true"));
    // The plain command P takes its place in the queue but has no started, progress or finished
    // events, since it runs inline rather than as a background task.
    const Entries expected = {"T1.prepare", "started:T1 label", "T1.run", "progress:50", "T1.finish",
                              "finished:true", "T1.done:true", "T2.prepare", "started:T2 label",
                              "T2.run", "progress:50", "T2.finish", "finished:true", "T2.done:true",
                              "P.execute", "P.done:true"};
    EXPECT_EQ(log->entries(), expected);
    EXPECT_EQ(undoCount(), 3u);
    EXPECT_FALSE(manager->isHistoryLocked());
}

// Covers the two ways a job can stop early. X throws in run(), so finish() is skipped but the
// finished event is still published. R is refused in prepare(), so it is not even announced as
// started. Both callbacks get false, and OK still runs afterwards.
TEST_F(CommandManagerTest, RefusedOrFailedJobsLeaveTheHistoryAndTheQueueGoesOn)
{
    auto refusing = task("R");
    refusing->prepareResult = false;
    auto throwing = task("X");
    throwing->throwInRun = true;

    manager->executeCommandAsync(std::move(throwing), callback("X"));
    manager->executeCommandAsync(std::move(refusing), callback("R"));
    manager->executeCommandAsync(task("OK"), callback("OK"));
    ASSERT_TRUE(waitFor("OK.done:true"));

    const Entries expected = {"X.prepare", "started:X label", "X.run", "progress:50",
                              "finished:false", "X.done:false", "R.prepare", "R.done:false",
                              "OK.prepare", "started:OK label", "OK.run", "progress:50",
                              "OK.finish", "finished:true", "OK.done:true"};
    EXPECT_EQ(log->entries(), expected);
    EXPECT_EQ(undoCount(), 1u);
}

TEST_F(CommandManagerTest, DirectChangesAreRefusedWhileAJobRuns)
{
    std::promise<void> open;
    auto job = task("T");
    // The gate keeps the worker inside run() until the promise is fulfilled, so the history is
    // certain to be locked during the checks below, whatever the thread timing.
    job->gate = open.get_future().share();
    manager->executeCommand(command("A"));
    manager->executeCommandAsync(std::move(job), callback("T"));

    EXPECT_FALSE(manager->executeCommand(command("B")));
    EXPECT_TRUE(log->contains("rejected:executeCommand:FakeCommand"));
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(redoCount(), 0u);

    open.set_value();
    ASSERT_TRUE(waitFor("T.done:true"));
    // The count is 2 because A and T were recorded, while the refused B was dropped and not kept
    // for later.
    EXPECT_EQ(undoCount(), 2u);
}

// Drops the manager while one job is held at its gate and another is queued. The running job may
// still end on its worker, but nobody is left to finish or record it.
TEST_F(CommandManagerTest, DestroyingTheManagerMidJobDropsItsCompletion)
{
    std::promise<void> open;
    auto running = task("T");
    running->gate = open.get_future().share();
    running->destroyed = makeFlag();
    const Flag runningGone = running->destroyed;
    auto waiting = command("W");
    waiting->destroyed = makeFlag();
    const Flag waitingGone = waiting->destroyed;

    manager->executeCommandAsync(std::move(running), callback("T"));
    manager->executeCommandAsync(std::move(waiting), callback("W"));
    // The gate is still closed here, so run() cannot have completed before the manager is
    // destroyed.
    manager.reset();
    EXPECT_TRUE(*waitingGone) << "queued jobs are released with the manager";

    open.set_value();
    // The job object must still be released after its worker is done. Waiting for its flag also
    // ensures that run() is over before the log is compared.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return runningGone->load(); }));
    // The progress event still arrives because the bus outlives the manager. T.finish, the
    // finished event, both callbacks and W.execute are absent.
    EXPECT_EQ(log->entries(), (Entries{"T.prepare", "started:T label", "T.run", "progress:50"}));
}

TEST_F(CommandManagerTest, LastPageRequestedDuringAJobWinsAfterTheQueueDrained)
{
    manager->requestActivePage(0);
    manager->executeCommand(command("page0"));

    std::promise<void> open;
    auto job = task("T");
    job->gate = open.get_future().share();
    manager->executeCommandAsync(std::move(job), callback("T"));
    manager->executeCommandAsync(command("Q"), callback("Q"));
    // Both requests come while the job holds the lock, so the active page stays 0. The later
    // request replaces the earlier one, and page 1 is not where the manager ends up.
    manager->requestActivePage(1);
    manager->requestActivePage(2);
    EXPECT_EQ(manager->activePage(), 0);

    open.set_value();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return manager->activePage() == 2; }));
    EXPECT_TRUE(log->contains("Q.done:true"));
    EXPECT_EQ(undoCount(), 0u);

    // Page 0 holds page0, T and Q in that order, so one undo reaches Q, the last of them to run.
    manager->requestActivePage(0);
    ASSERT_EQ(undoCount(), 3u) << "the job and the queued command were recorded on page 0";
    EXPECT_TRUE(manager->undo());
    EXPECT_TRUE(log->contains("Q.undo"));
}

// ---------------------------------------------------------------------------
// Pages, categories and the operation history

TEST_F(CommandManagerTest, EveryPageKeepsItsOwnHistory)
{
    manager->setActivePage(0);
    manager->executeCommand(command("A"));
    manager->executeCommand(command("B"));
    manager->undo();

    manager->setActivePage(1);
    EXPECT_EQ(undoCount(), 0u);
    EXPECT_EQ(redoCount(), 0u);
    manager->executeCommand(command("C"));

    manager->setActivePage(0);
    EXPECT_EQ(undoCount(), 1u);
    EXPECT_EQ(redoCount(), 1u);
    EXPECT_TRUE(manager->redo());
    EXPECT_EQ(log->entries().back(), "B.redo");

    manager->setActivePage(1);
    EXPECT_EQ(undoCount(), 1u);
}

// What each page holds is asked of the live stack for the active page and of
// the stored one for the others, and every change of what they hold is
// announced, page switches excepted.
TEST_F(CommandManagerTest, PagesAnswerWhatTheyHoldAndChangesAreAnnounced)
{
    int changes = 0;
    // The count goes 1 and 2 for the two executed commands, stays at 2 over the page switches,
    // then reaches 3 with the undo, 4 with the redo and 5 with the clear.
    manager->setHistoryChangedHandler([&changes] { ++changes; });
    const auto isResult = [](const ICommand& c) { return c.typeId() == "Result"; };
    const auto result = [this] {
        auto made = command("R");
        made->type = "Result";
        return made;
    };

    manager->setActivePage(0);
    manager->executeCommand(command("marker"));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(manager->pageHolds(0, isResult)) << "a command of another kind";
    manager->executeCommand(result());
    EXPECT_TRUE(manager->pageHolds(0, isResult));

    manager->setActivePage(1);
    EXPECT_EQ(changes, 2) << "a page switch changes nothing a page holds";
    EXPECT_TRUE(manager->pageHolds(0, isResult)) << "the stored stack of a page left";
    EXPECT_FALSE(manager->pageHolds(1, isResult));
    EXPECT_FALSE(manager->pageHolds(7, isResult)) << "a page never entered";

    manager->setActivePage(0);
    manager->undo();
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(manager->pageHolds(0, isResult)) << "undone work is not held";
    manager->redo();
    EXPECT_EQ(changes, 4);
    EXPECT_TRUE(manager->pageHolds(0, isResult));

    // The history is cleared from page 1, so the check on page 0 shows that stored stacks are
    // emptied too, not just the live one.
    manager->setActivePage(1);
    manager->clearHistory();
    EXPECT_EQ(changes, 5);
    EXPECT_FALSE(manager->pageHolds(0, isResult)) << "a new scan clears every page";

    // An empty handler switches the announcements off. It also drops the reference to the local
    // counter before that goes out of scope.
    manager->setHistoryChangedHandler({});
    manager->executeCommand(result());
    EXPECT_EQ(changes, 5) << "the handler was removed";
}

// The outputs start non-empty and the tag starts at 7, so it is visible that a failed restore
// overwrites them, with empty stacks and -1, instead of leaving old values behind.
TEST(PageCheckpointManagerTest, RestoringAnUnsavedPageClearsTheOutputs)
{
    PageCheckpointManager checkpoints;
    PageCheckpointManager::CommandStack undo{std::make_shared<MinimalCommand>()};
    PageCheckpointManager::CommandStack redo{std::make_shared<MinimalCommand>()};
    int tag = 7;
    EXPECT_FALSE(checkpoints.restorePageCheckpoint(5, undo, redo, tag));
    EXPECT_TRUE(undo.empty());
    EXPECT_TRUE(redo.empty());
    EXPECT_EQ(tag, -1);

    const auto shared = std::make_shared<MinimalCommand>();
    checkpoints.savePageCheckpoint(5, {shared}, {}, 3);
    EXPECT_TRUE(checkpoints.restorePageCheckpoint(5, undo, redo, tag));
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo.front(), shared) << "checkpoints share the command objects";
    EXPECT_EQ(tag, 3);
    EXPECT_TRUE(checkpoints.restorePageCheckpoint(5, undo, redo, tag)) << "the checkpoint stays stored";
}

TEST_F(CommandManagerTest, MarkerDeletionDropsMarkerCommandsEvenWhileLocked)
{
    // The manager does not listen to the bus until this call, which needs the instance that
    // SetUp() installed.
    manager->subscribeToEvents();
    const auto add = [&](const std::string& name, const std::string& category) {
        auto c = command(name);
        c->categoryName = category;
        manager->executeCommand(std::move(c));
    };
    add("m1", "marker");
    add("a", "");
    add("m2", "marker");
    add("b", "defeature_marker");
    add("m3", "marker");
    // Before the deletion undo is [m1, a, m2] and redo holds m3 and b, so marker commands have to
    // be removed from both stacks.
    manager->undo(); // m3 on the redo stack
    manager->undo(); // b on the redo stack

    // Direct changes are refused under the lease, but this removal must go through: the deleted
    // markers are something those commands could otherwise still refer to.
    auto lease = manager->acquireHistoryLease();
    bus->publish(MarkersBeingDeletedEvent{2});
    lease.release();

    ASSERT_EQ(undoCount(), 1u);
    ASSERT_EQ(redoCount(), 1u);
    // The category is matched as a whole. "defeature_marker" contains "marker" and still stays.
    EXPECT_EQ(manager->undoStack()[0]->category(), "");
    EXPECT_EQ(manager->redoStack()[0]->category(), "defeature_marker");

    manager.reset();
    bus->publish(MarkersBeingDeletedEvent{1}); // must be harmless once the manager is gone
}

// The output starts with the base records, followed by the commands on the undo stack whose "type"
// parameter is in the given list. The filter reads the parameters, not typeId(), which is
// "FakeCommand" for all of these.
TEST_F(CommandManagerTest, HistoryJsonListsBaseRecordsThenMatchingCommands)
{
    const QStringList alignmentTypes{"ROTATE_MESH", "TRANSLATE_MESH", "PLACE_HEAD_MARKER",
                                     "APPLY_HEAD_ALIGNMENT"};
    const QJsonObject base{{"type", "PLACE_HEAD_MARKER"}, {"markerType", 3}};
    manager->setBaseHistory(QJsonArray{base});

    const auto add = [&](const std::string& name, const QJsonObject& params) {
        auto c = command(name);
        c->params = params;
        manager->executeCommand(std::move(c));
    };
    const QJsonObject rotate{{"type", "ROTATE_MESH"}, {"angleDegrees", 15.0}};
    const QJsonObject translate{{"type", "TRANSLATE_MESH"}, {"tx", 1.0}};
    // Two of the six survive, rotate and translate. The others drop out for having no parameters,
    // a type outside the list, different letter case, or having been undone.
    add("rotate", rotate);
    add("empty", {});
    add("other", {{"type", "SMOOTH"}});
    add("wrongCase", {{"type", "rotate_mesh"}});
    add("translate", translate);
    add("undone", {{"type", "ROTATE_MESH"}, {"angleDegrees", 99.0}});
    manager->undo();

    EXPECT_EQ(manager->historyJson(alignmentTypes), (QJsonArray{base, rotate, translate}));
    // An empty list matches no command, while the base records are passed through unfiltered.
    EXPECT_EQ(manager->historyJson({}), QJsonArray{base});
}

// ---------------------------------------------------------------------------
// Synchronous path of a background command

TEST_F(CommandManagerTest, BackgroundCommandSynchronousPath)
{
    struct Case {
        const char* name;
        bool prepare;
        bool throws;
        bool finishResult;
        bool expected;
        Entries calls;
    };
    const std::vector<Case> cases = {
        {"refused", false, false, true, false, {"t.prepare"}},
        {"finishTrue", true, false, true, true, {"t.prepare", "t.run", "t.finish"}},
        {"finishFalse", true, false, false, false, {"t.prepare", "t.run", "t.finish"}},
        {"runThrows", true, true, true, false, {"t.prepare", "t.run"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        FakeTask t(log, "t");
        t.prepareResult = c.prepare;
        t.throwInRun = c.throws;
        t.finishResult = c.finishResult;
        EXPECT_EQ(t.execute(), c.expected);
        EXPECT_EQ(log->entries(), c.calls);
    }
}

} // namespace
