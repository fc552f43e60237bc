// The one piece that runs a tool's work off the main thread: every way a job
// can end gives exactly one answer on the main thread and hands back the gate
// and the history lease.

#include "tools/common/MeshOperationGate.h"
#include "tools/common/ToolJob.h"

#include "support/QueuedDispatcher.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <chrono>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

/// A worker the test runs by hand, so each step of a job can be staged.
struct FakeWorker {
    // One entry for each launched job: its whole worker body, held back until the test calls it.
    std::vector<std::function<void()>> bodies;
    // Makes launch throw, as starting a real thread does when the system has none left to give.
    bool refuse = false;
    void launch(std::function<void()> body)
    {
        if (refuse)
            throw std::runtime_error("no thread left");
        bodies.push_back(std::move(body));
    }
    void runAll()
    {
        // The list is moved out before the loop, so a body that launches another job appends to
        // the emptied member and not to the vector being walked. Such a new body waits for the
        // next runAll.
        auto now = std::move(bodies);
        bodies.clear();
        for (auto& body : now)
            body();
    }
};

/// What the main thread heard from one job.
struct Heard {
    std::vector<int> progress;
    // Stays empty until onResult runs, so a job that returned 0 can be told from one that gave no
    // result.
    std::optional<int> result;
    std::optional<ToolJobEnd> end;
    std::string detail;
    bool historyLockedAtResult = false;
    bool gateBusyAtResult = false;
    // Gives 0 for silence, 1 for a result or an end alone, and 2 when a job wrongly reported both.
    int answers() const { return (result ? 1 : 0) + (end ? 1 : 0); }
};

// The services hand out plain pointers to these members, so a Fixture has to outlive the runner
// built from it. The tests declare it first for that reason.
struct Fixture {
    testsupport::QueuedDispatcher dispatcher;
    CommandManager commands;
    MeshOperationGate gate;
    FakeWorker worker;

    ToolJobServices services(bool fake = true)
    {
        // The empty last member is launch. Left empty, the runner starts a thread of its own; the
        // fake worker is put in below.
        ToolJobServices s {&dispatcher, &commands, &gate, {}};
        // Captures this, so the Fixture must stay where it is while a runner can still launch.
        if (fake)
            s.launch = [this](std::function<void()> body) { worker.launch(std::move(body)); };
        return s;
    }
    // Builds a job that writes what it hears into heard, which is held by reference and must live
    // as long as a callback can still run. The staleness check, the retry and the gate callback
    // are left unset for the tests that need them.
    ToolJob<int> job(Heard& heard, std::function<int(const ToolJobControl&)> work)
    {
        ToolJob<int> j;
        j.gateOperation = "hsd_op_hole";
        j.work = std::move(work);
        j.onProgress = [&heard](int p) { heard.progress.push_back(p); };
        // The lock and the gate are read inside the callback, because the order of their release
        // around the result can't be seen afterwards.
        j.onResult = [this, &heard](int r) {
            heard.result = r;
            heard.historyLockedAtResult = commands.isHistoryLocked();
            heard.gateBusyAtResult = gate.isBusy();
        };
        j.onStopped = [&heard](ToolJobEnd end, const std::string& detail) {
            heard.end = end;
            heard.detail = detail;
        };
        return j;
    }
    bool allFree() { return !gate.isBusy() && !commands.isHistoryLocked(); }
};

TEST(ToolJob, EachEndGivesOneAnswerAndFreesGateAndLease)
{
    // Each row sets either result or end, never both, which matches the single answer the test
    // counts. The field current is what the job's stillCurrent will return.
    struct Case {
        const char* name;
        std::function<int(const ToolJobControl&)> work;
        bool current;
        std::optional<int> result;
        std::optional<ToolJobEnd> end;
        std::string detail;
    };
    // In the stale row the work succeeds and returns 3, but stillCurrent says false, so the 3 must
    // be dropped and Stale reported with an empty detail. The two throwing rows check that the
    // exception's own text arrives as the detail.
    const std::vector<Case> cases = {
        {"finished", [](const ToolJobControl& c) { c.progress(40); c.progress(90); return 7; }, true, 7, {}, ""},
        {"failed", [](const ToolJobControl&) -> int { throw std::runtime_error("mesh too coarse"); }, true, {},
            ToolJobEnd::Failed, "mesh too coarse"},
        {"out of memory", [](const ToolJobControl&) -> int { throw std::bad_alloc(); }, true, {},
            ToolJobEnd::Failed, std::bad_alloc().what()},
        {"stale", [](const ToolJobControl&) { return 3; }, false, {}, ToolJobEnd::Stale, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        Heard heard;
        {
            ToolJobRunner runner(f.services());
            ToolJob<int> job = f.job(heard, c.work);
            job.stillCurrent = [current = c.current] { return current; };
            // Gate and lease must be taken inside start: the checks below run while the body still
            // sits unrun in the fake worker.
            ASSERT_EQ(runner.start(std::move(job)), ToolJobRunner::Start::Started);
            EXPECT_TRUE(runner.running());
            EXPECT_TRUE(f.gate.isBusy());
            EXPECT_TRUE(f.commands.isHistoryLocked());
            // The body runs first and posts its messages; the dispatcher then delivers them as the
            // main thread would. In the other order the queue would still be empty and nothing
            // would be heard.
            f.worker.runAll();
            f.dispatcher.runAll();
            EXPECT_FALSE(runner.running());
        }
        // Counted after the runner's scope has closed, so an extra answer given by its destructor
        // would show up here too.
        EXPECT_EQ(heard.answers(), 1);
        EXPECT_EQ(heard.result, c.result);
        EXPECT_EQ(heard.end, c.end);
        EXPECT_EQ(heard.detail, c.detail);
        EXPECT_TRUE(f.allFree());
        // True for the finished row alone. It pins the order at the end of a job: the lease goes
        // before onResult, the gate after it.
        if (c.result) {
            EXPECT_EQ(heard.progress, (std::vector<int> {40, 90}));
            EXPECT_FALSE(heard.historyLockedAtResult) << "a command must be able to run in onResult";
            EXPECT_TRUE(heard.gateBusyAtResult) << "no other tool may start before the result is installed";
        }
    }
}

TEST(ToolJob, CancelAnswersAtOnceAndTheLateResultIsDropped)
{
    Fixture f;
    Heard heard;
    ToolJobRunner runner(f.services());
    bool sawCancel = false;
    ASSERT_EQ(runner.start(f.job(heard,
                  [&sawCancel](const ToolJobControl& c) {
                      // Runs after cancel() was called, so both ways to ask, the method and the
                      // raw flag for kernels, must already say yes. The work still runs to its
                      // end, which gives a late progress and a late result to drop.
                      sawCancel = c.cancelled() && c.cancelFlag()->load();
                      c.progress(50);
                      return 1;
                  })),
        ToolJobRunner::Start::Started);
    // The body hasn't run and the dispatcher isn't pumped before the checks below, so the answer
    // has to come from within cancel() itself.
    runner.cancel();
    EXPECT_EQ(heard.end, ToolJobEnd::Cancelled);
    EXPECT_TRUE(f.allFree());
    EXPECT_FALSE(runner.running());

    // The next job starts at once; the cancelled worker ends only after it
    // and its late progress and result are not taken for the new job's.
    Heard next;
    ASSERT_EQ(runner.start(f.job(next, [](const ToolJobControl&) { return 2; })), ToolJobRunner::Start::Started);
    // Two bodies are waiting, the cancelled one first. It reports 50 and returns 1 while the new
    // job is the runner's current one, which is the moment a mix-up could happen.
    f.worker.runAll();
    f.dispatcher.runAll();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(heard.answers(), 1);
    EXPECT_EQ(next.result, 2);
    // The new job reports no progress of its own, so an entry here could only be the cancelled
    // job's 50.
    EXPECT_TRUE(next.progress.empty());
    EXPECT_TRUE(f.allFree());
}

TEST(ToolJob, CancelReachesARunningKernelThroughItsFlag)
{
    Fixture f;
    Heard heard;
    ToolJobRunner runner(f.services(false)); // a real thread
    // Atomic because the worker thread writes it while the main thread polls it.
    std::atomic<bool> started {false};
    ASSERT_EQ(runner.start(f.job(heard,
                  [&started](const ToolJobControl& c) {
                      started = true;
                      while (!c.cancelFlag()->load())
                          std::this_thread::sleep_for(1ms);
                      return 0;
                  })),
        ToolJobRunner::Start::Started);
    // Waits until the work is inside its loop. A cancel sent earlier could be seen before the
    // kernel began and would not show that the flag reaches a running one.
    while (!started)
        std::this_thread::sleep_for(1ms);
    runner.cancel();
    EXPECT_EQ(heard.end, ToolJobEnd::Cancelled);
    EXPECT_TRUE(f.allFree());
    // The worker writes to a local of this test, so it must have ended before the test returns.
    // Once it has, whatever it posted is in the queue, and the runAll below can show that no
    // second answer comes.
    EXPECT_TRUE(ToolJobRunner::waitForWorkers(10s));
    f.dispatcher.runAll();
    EXPECT_EQ(heard.answers(), 1);
}

TEST(ToolJob, ARunnerDestroyedMidJobCallsNothingAndFreesGateAndLease)
{
    Fixture f;
    Heard heard;
    // Declared outside the runner's scope because the body writes to it after the runner is
    // destroyed.
    bool sawCancel = false;
    {
        ToolJobRunner runner(f.services());
        ASSERT_EQ(runner.start(f.job(heard,
                      [&sawCancel](const ToolJobControl& c) {
                          sawCancel = c.cancelled();
                          c.progress(10);
                          return 5;
                      })),
            ToolJobRunner::Start::Started);
    }
    // Checked before the body runs: the destructor gives back gate and lease without waiting for
    // the worker.
    EXPECT_TRUE(f.allFree());
    f.worker.runAll();
    // The body has just reported progress 10 and returned 5; neither may reach the queue.
    EXPECT_EQ(f.dispatcher.size(), 0u) << "nothing is posted for a runner that is gone";
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(heard.answers(), 0);
}

TEST(ToolJob, TheWorkerLetsGoOfTheJobsSnapshotBeforeTheResultIsPosted)
{
    // The surface a job captured is released on the worker before the main
    // thread can hear the result: never on the worker while the main thread
    // already wires the result (which may share it) into the scene.
    Fixture f;
    Heard heard;
    ToolJobRunner runner(f.services());
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    // A weak pointer adds no reference and turns null when the object is deleted, so it shows the
    // release without delaying it.
    const vtkWeakPointer<vtkPolyData> seen = snapshot.Get();
    ASSERT_EQ(runner.start(f.job(heard,
                  [snapshot](const ToolJobControl&) { return static_cast<int>(snapshot->GetNumberOfPoints()) + 7; })),
        ToolJobRunner::Start::Started);
    // Drops the test's own reference; from here the job's work holds the last one.
    snapshot = nullptr;
    ASSERT_EQ(f.worker.bodies.size(), 1u);
    // Taken out by hand instead of through runAll, which would destroy the body before returning.
    // A snapshot released only by that destruction would then go unnoticed.
    std::function<void()> body = std::move(f.worker.bodies.front());
    f.worker.bodies.clear();
    body(); // the worker's body is still alive, as a thread's is until it returns
    EXPECT_EQ(f.dispatcher.size(), 1u);
    EXPECT_FALSE(seen) << "the worker still held the snapshot when the result was posted";
    f.dispatcher.runAll();
    // The empty surface has 0 points, so the work gives 0 + 7.
    EXPECT_EQ(heard.result, 7);
}

TEST(ToolJob, AJobEndedBeforeItsWorkerKeepsWhatItsCallbacksHoldUntilTheWorkerReturns)
{
    // The callbacks share the worker's snapshot. Let go on the main thread
    // while the worker still runs, the drop would start VTK's reference walk
    // over an object the worker is changing (or let the worker delete it under
    // that walk): the main thread must hold on until the worker has returned.
    for (const bool destroyRunner : {false, true}) {
        SCOPED_TRACE(destroyRunner ? "runner destroyed" : "cancelled");
        Fixture f;
        Heard heard;
        // On the heap so that one of the two rounds can destroy it in the middle of the job.
        auto runner = std::make_unique<ToolJobRunner>(f.services());
        auto snapshot = vtkSmartPointer<vtkPolyData>::New();
        const vtkWeakPointer<vtkPolyData> seen = snapshot.Get();
        ToolJob<int> job = f.job(heard, [snapshot](const ToolJobControl&) { return 1; });
        job.onResult = [snapshot, &heard](int r) { heard.result = r; };
        job.onStopped = [snapshot, &heard](ToolJobEnd end, const std::string&) { heard.end = end; };
        job.stillCurrent = [snapshot] { return true; };
        ASSERT_EQ(runner->start(std::move(job)), ToolJobRunner::Start::Started);
        snapshot = nullptr;
        const int held = seen->GetReferenceCount();
        // One reference each for the work, onResult, onStopped and stillCurrent; the test's own
        // was dropped above. A different number would make the later comparisons meaningless.
        ASSERT_EQ(held, 4);
        if (destroyRunner)
            runner.reset();
        else
            runner->cancel();
        // Cancelling answers at once, while destroying the runner stays silent.
        EXPECT_EQ(heard.end, destroyRunner ? std::nullopt : std::optional<ToolJobEnd>(ToolJobEnd::Cancelled));
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->GetReferenceCount(), held) << "a reference was let go while the worker ran";
        // Pumping the queue must not release anything either: the worker hasn't returned, so a
        // release that was merely posted to the main thread would still come too early.
        f.dispatcher.runAll();
        EXPECT_EQ(seen->GetReferenceCount(), held);

        ASSERT_EQ(f.worker.bodies.size(), 1u);
        // The body stays alive to the end of the round, so the counts below show what it let go of
        // itself and not what its destruction frees.
        std::function<void()> body = std::move(f.worker.bodies.front());
        f.worker.bodies.clear();
        body(); // the work returns; its own capture goes first
        if (destroyRunner) {
            EXPECT_FALSE(seen) << "with the runner gone, the worker lets go of the rest";
            EXPECT_EQ(f.dispatcher.size(), 0u);
        } else {
            ASSERT_TRUE(seen);
            EXPECT_EQ(seen->GetReferenceCount(), 3) << "the callbacks are the main thread's to let go";
            // The returning worker has posted a message; delivering it is what drops the three
            // remaining references on the main thread.
            f.dispatcher.runAll();
            EXPECT_FALSE(seen);
        }
        EXPECT_EQ(heard.answers(), destroyRunner ? 0 : 1);
        EXPECT_TRUE(f.allFree());
    }
}

TEST(ToolJob, RefusedStartsSayWhyAndHoldNothing)
{
    {
        SCOPED_TRACE("failed launch");
        Fixture f;
        // The launch throws inside start(), after which the exception text must come back through
        // onStopped and start() must return normally with Refused.
        f.worker.refuse = true;
        Heard heard;
        ToolJobRunner runner(f.services());
        EXPECT_EQ(runner.start(f.job(heard, [](const ToolJobControl&) { return 1; })),
            ToolJobRunner::Start::Refused);
        EXPECT_EQ(heard.end, ToolJobEnd::LaunchFailed);
        EXPECT_EQ(heard.detail, "no thread left");
        EXPECT_TRUE(f.allFree());
        EXPECT_FALSE(runner.running());
    }
    {
        SCOPED_TRACE("locked history");
        Fixture f;
        // Held to the end of the block, so the history stays locked by someone else. That is why
        // the gate is checked alone below and not through allFree().
        CommandManager::HistoryLease other = f.commands.acquireHistoryLease();
        Heard heard;
        ToolJobRunner runner(f.services());
        EXPECT_EQ(runner.start(f.job(heard, [](const ToolJobControl&) { return 1; })),
            ToolJobRunner::Start::Refused);
        EXPECT_EQ(heard.end, ToolJobEnd::HistoryLocked);
        EXPECT_FALSE(f.gate.isBusy());
        EXPECT_TRUE(f.worker.bodies.empty());
    }
    {
        SCOPED_TRACE("no dispatcher");
        Fixture f;
        Heard heard;
        ToolJobServices services = f.services();
        // Without a dispatcher no answer could be posted back from a worker, so start() refuses
        // and reports through a direct call.
        services.dispatcher = nullptr;
        ToolJobRunner runner(services);
        EXPECT_EQ(runner.start(f.job(heard, [](const ToolJobControl&) { return 1; })),
            ToolJobRunner::Start::Refused);
        EXPECT_EQ(heard.end, ToolJobEnd::LaunchFailed);
        EXPECT_TRUE(f.allFree());
    }
    {
        SCOPED_TRACE("already running");
        Fixture f;
        Heard first, second;
        ToolJobRunner runner(f.services());
        ASSERT_EQ(runner.start(f.job(first, [](const ToolJobControl&) { return 1; })),
            ToolJobRunner::Start::Started);
        // The second job is turned away through the return value alone: none of its callbacks run
        // and no second body is launched. The first job goes on holding the runner.
        EXPECT_EQ(runner.start(f.job(second, [](const ToolJobControl&) { return 2; })),
            ToolJobRunner::Start::AlreadyRunning);
        EXPECT_EQ(second.answers(), 0);
        EXPECT_EQ(f.worker.bodies.size(), 1u);
    }
}

TEST(ToolJob, AJobWaitsAtAGateHeldByAnotherToolAndStartsWhenItIsFree)
{
    Fixture f;
    // Its address stands for the other tool as gate owner; the value is not used.
    int otherTool = 0;
    ASSERT_TRUE(f.gate.tryAcquire(&otherTool, "crop_op", nullptr, nullptr));
    Heard heard;
    std::string holder;
    ToolJobRunner runner(f.services());
    int retries = 0;
    // Builds a new job on each call because start() consumes the one it gets. The job carries a
    // copy of this function as its retry, so the same path runs again when the gate is free.
    std::function<void()> apply = [&] {
        ++retries;
        ToolJob<int> job = f.job(heard, [](const ToolJobControl&) { return 9; });
        job.retryWhenFree = apply;
        job.onGateBusy = [&holder](const std::string& name) { holder = name; };
        runner.start(std::move(job));
    };
    apply();
    EXPECT_EQ(holder, "crop_op");
    EXPECT_FALSE(runner.running());
    EXPECT_FALSE(f.commands.isHistoryLocked()) << "a waiting job holds no lease";
    EXPECT_EQ(heard.answers(), 0);

    f.gate.release(&otherTool); // the other tool is done: the waiting apply runs again
    // One call by hand and one from within release(): the retry runs directly, with no pump of the
    // dispatcher in between.
    EXPECT_EQ(retries, 2);
    EXPECT_TRUE(runner.running());
    // The gate knows the runner by its address, just as it knows the other tool by that of
    // otherTool.
    EXPECT_EQ(f.gate.owner(), &runner);
    f.worker.runAll();
    f.dispatcher.runAll();
    EXPECT_EQ(heard.result, 9);
    EXPECT_TRUE(f.allFree());
}

TEST(ToolJob, AWaitingStartOfARunnerThatIsGoneNeverRuns)
{
    Fixture f;
    int otherTool = 0;
    ASSERT_TRUE(f.gate.tryAcquire(&otherTool, "crop_op", nullptr, nullptr));
    bool retried = false;
    {
        ToolJobRunner runner(f.services());
        Heard heard;
        ToolJob<int> job = f.job(heard, [](const ToolJobControl&) { return 1; });
        job.retryWhenFree = [&retried] { retried = true; };
        // No onGateBusy is set here; the start is queued all the same.
        EXPECT_EQ(runner.start(std::move(job)), ToolJobRunner::Start::Queued);
        EXPECT_EQ(f.gate.pendingCount(), 1u);
    }
    // The destructor has to take its entry out of the gate's queue. Left there, the release below
    // would call into a runner that no longer exists.
    EXPECT_EQ(f.gate.pendingCount(), 0u);
    f.gate.release(&otherTool);
    EXPECT_FALSE(retried);
}

TEST(ToolJob, AJobStartedFromAResultKeepsTheGateUntilItEnds)
{
    Fixture f;
    Heard first, second;
    ToolJobRunner runner(f.services());
    ToolJob<int> job = f.job(first, [](const ToolJobControl&) { return 1; });
    // Replaces the callback set by the fixture and starts the next job while the first still holds
    // the gate. The runner must accept it at this point, neither as AlreadyRunning nor as Queued
    // behind itself.
    job.onResult = [&](int r) {
        first.result = r;
        EXPECT_EQ(runner.start(f.job(second, [](const ToolJobControl&) { return 2; })),
            ToolJobRunner::Start::Started);
    };
    ASSERT_EQ(runner.start(std::move(job)), ToolJobRunner::Start::Started);
    // Runs the first body alone. The second is launched during the dispatcher's run and waits for
    // the next runAll, so the checks in between see it in flight.
    f.worker.runAll();
    f.dispatcher.runAll();
    EXPECT_EQ(first.result, 1);
    EXPECT_TRUE(runner.running());
    // Ending the first job must not release the gate the second has taken over, or another tool
    // could slip in between the two.
    EXPECT_EQ(f.gate.owner(), &runner);
    f.worker.runAll();
    f.dispatcher.runAll();
    EXPECT_EQ(second.result, 2);
    EXPECT_TRUE(f.allFree());
}

TEST(ToolJob, ASurfaceRevisionSeesAnEditAndAReplacement)
{
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    const SurfaceRevision revision = SurfaceRevision::of(surface);
    EXPECT_TRUE(revision.isCurrent(surface));
    // Bumps the modification time and leaves the address alone, so comparing pointers would miss
    // this edit.
    surface->Modified();
    EXPECT_FALSE(revision.isCurrent(surface));
    auto other = vtkSmartPointer<vtkPolyData>::New();
    // Takes a fresh revision, so the earlier edit plays no part and the different object alone
    // must be noticed.
    EXPECT_FALSE(SurfaceRevision::of(surface).isCurrent(other));
    EXPECT_FALSE(revision.isCurrent(nullptr));
}

} // namespace
