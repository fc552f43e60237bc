#include "tools/common/ToolJob.h"

#include "core/IMainThreadDispatcher.h"
#include "tools/common/MeshOperationGate.h"

#include <vtkPolyData.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {

/// Workers of every runner still inside their work, for waitForWorkers.
struct WorkerCount {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

WorkerCount& workers()
{
    static WorkerCount* count = new WorkerCount; // never destroyed: workers may end after static destruction began
    return *count;
}

/// Counts one worker from its launch to the end of its work, on every path.
class WorkerTicket {
public:
    WorkerTicket()
    {
        std::lock_guard<std::mutex> lock(workers().mutex);
        ++workers().running;
    }
    ~WorkerTicket()
    {
        std::lock_guard<std::mutex> lock(workers().mutex);
        if (--workers().running == 0)
            workers().idle.notify_all();
    }
    WorkerTicket(const WorkerTicket&) = delete;
    WorkerTicket& operator=(const WorkerTicket&) = delete;
};

} // namespace

/// The way back from a worker to its runner. The dispatcher pointer is read
/// by workers and cleared by the runner's destructor, under the mutex; the
/// runner pointer is only read and cleared on the main thread.
struct ToolJobControl::Channel {
    std::mutex mutex;
    IMainThreadDispatcher* dispatcher = nullptr;
    ToolJobRunner* runner = nullptr;

    /// Posts `call` to the runner on the main thread; dropped once the runner is gone.
    void post(std::function<void(ToolJobRunner&)> call, const std::shared_ptr<Channel>& self)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!dispatcher)
            return;
        dispatcher->post([self, call = std::move(call)] {
            if (self->runner)
                call(*self->runner);
        });
    }
};

void ToolJobControl::progress(int percent) const
{
    if (channel_)
        channel_->post([id = id_, percent](ToolJobRunner& runner) { runner.progress(id, percent); }, channel_);
}

SurfaceRevision SurfaceRevision::of(const vtkPolyData* surface)
{
    return {surface, surface ? const_cast<vtkPolyData*>(surface)->GetMTime() : 0};
}

bool SurfaceRevision::isCurrent(const vtkPolyData* now) const
{
    return now && now == surface && const_cast<vtkPolyData*>(now)->GetMTime() == stamp;
}

struct ToolJobRunner::Running {
    std::uint64_t id = 0;
    std::shared_ptr<std::atomic<bool>> cancel;
    bool gateHeld = false;
    CommandManager::HistoryLease lease;
    std::function<bool()> stillCurrent;
    std::function<void(int)> onProgress;
    Deliver onResult;
    std::function<void(ToolJobEnd, const std::string&)> onStopped;
};

ToolJobRunner::ToolJobRunner(ToolJobServices services)
    : services_(std::move(services))
    , channel_(std::make_shared<ToolJobControl::Channel>())
{
    channel_->dispatcher = services_.dispatcher;
    channel_->runner = this;
}

ToolJobRunner::~ToolJobRunner()
{
    channel_->runner = nullptr;
    {
        std::lock_guard<std::mutex> lock(channel_->mutex);
        channel_->dispatcher = nullptr;
    }
    if (services_.gate)
        services_.gate->cancelPending(this);
    if (running_) {
        running_->cancel->store(true);
        const bool held = running_->gateHeld;
        detach();
        releaseGate(held);
    }
}

ToolJobRunner::Start ToolJobRunner::begin(const std::string& gateOperation, std::function<void()> retry,
    std::function<void(const std::string&)> onGateBusy, bool leaseHistory,
    std::function<std::shared_ptr<void>(const ToolJobControl&)> work, std::function<bool()> stillCurrent,
    std::function<void(int)> onProgress, Deliver onResult, std::function<void(ToolJobEnd, const std::string&)> onStopped)
{
    if (running_)
        return Start::AlreadyRunning;
    const auto refuse = [&](ToolJobEnd end, const std::string& detail) {
        if (onStopped)
            onStopped(end, detail);
        return Start::Refused;
    };
    bool gateHeld = false;
    if (services_.gate && !gateOperation.empty() && services_.gate->isBusy() && services_.gate->owner() == this) {
        // Started from a callback of the job that just ended, which still
        // holds the gate: the new job takes the hold over.
        gateHeld = true;
        gateHandedOn_ = true;
    } else if (services_.gate && !gateOperation.empty()) {
        // The waiting start runs only while this runner exists (its destructor also drops it).
        auto waiting = [channel = channel_, retry = std::move(retry)] {
            if (channel->runner && retry)
                retry();
        };
        if (!services_.gate->tryAcquire(this, gateOperation, std::move(waiting), std::move(onGateBusy)))
            return Start::Queued;
        gateHeld = true;
    }
    if (!services_.dispatcher) {
        releaseGate(gateHeld);
        return refuse(ToolJobEnd::LaunchFailed, "no main-thread dispatcher");
    }
    CommandManager::HistoryLease lease;
    if (leaseHistory && services_.commands) {
        lease = services_.commands->acquireHistoryLease();
        if (!lease) {
            releaseGate(gateHeld);
            return refuse(ToolJobEnd::HistoryLocked, std::string());
        }
    }

    auto job = std::make_unique<Running>();
    job->id = ++nextId_;
    job->cancel = std::make_shared<std::atomic<bool>>(false);
    job->gateHeld = gateHeld;
    job->lease = std::move(lease);
    job->stillCurrent = std::move(stillCurrent);
    job->onProgress = std::move(onProgress);
    job->onResult = std::move(onResult);
    job->onStopped = std::move(onStopped);
    running_ = std::move(job);

    auto ticket = std::make_shared<WorkerTicket>();
    auto body = [ticket, channel = channel_, id = running_->id, cancel = running_->cancel,
                    work = std::move(work)]() mutable {
        const ToolJobControl control(channel, id, cancel);
        std::shared_ptr<void> result;
        bool failed = false;
        std::string error;
        try {
            result = work(control);
        } catch (const std::exception& e) {
            failed = true;
            error = e.what();
        } catch (...) {
            failed = true;
            error = "unknown exception";
        }
        // What the work captured (its snapshot of the surface, a plan it
        // shares with its result) is let go here, before the result can reach
        // the main thread. Released later, a last VTK reference would be
        // dropped on this thread while the main thread already wires the
        // result into the scene, and VTK's reference counting and pipeline
        // links are not safe on two threads at once.
        work = nullptr;
        channel->post([id, result = std::move(result), failed, error](ToolJobRunner& runner) mutable {
            runner.finish(id, std::move(result), failed, error);
        }, channel);
    };
    try {
        if (services_.launch)
            services_.launch(std::move(body));
        else
            std::thread(std::move(body)).detach();
    } catch (const std::exception& e) {
        const std::unique_ptr<Running> ended = detach();
        if (ended->onStopped)
            ended->onStopped(ToolJobEnd::LaunchFailed, e.what());
        releaseGate(ended->gateHeld);
        return Start::Refused;
    } catch (...) {
        const std::unique_ptr<Running> ended = detach();
        if (ended->onStopped)
            ended->onStopped(ToolJobEnd::LaunchFailed, "unknown exception");
        releaseGate(ended->gateHeld);
        return Start::Refused;
    }
    return Start::Started;
}

std::unique_ptr<ToolJobRunner::Running> ToolJobRunner::detach()
{
    std::unique_ptr<Running> ended = std::move(running_);
    if (ended)
        ended->lease.release();
    return ended;
}

void ToolJobRunner::releaseEndedGate(bool held)
{
    if (gateHandedOn_) {
        gateHandedOn_ = false; // the next job, started from a callback, holds it now
        return;
    }
    releaseGate(held);
}

void ToolJobRunner::releaseGate(bool held)
{
    if (held && services_.gate)
        services_.gate->release(this); // may start the next waiting operation
}

namespace {

/// Releases the gate when the callbacks are done, also when one throws.
struct GateRelease {
    std::function<void()> release;
    ~GateRelease() { release(); }
};

} // namespace

void ToolJobRunner::finish(std::uint64_t id, std::shared_ptr<void> result, bool failed, const std::string& error)
{
    if (!running_ || running_->id != id)
        return; // cancelled or replaced: the late result is dropped
    const std::unique_ptr<Running> ended = detach();
    const GateRelease gate {[this, held = ended->gateHeld] { releaseEndedGate(held); }};
    if (failed || !result) {
        if (ended->onStopped)
            ended->onStopped(ToolJobEnd::Failed, error);
    } else if (ended->stillCurrent && !ended->stillCurrent()) {
        if (ended->onStopped)
            ended->onStopped(ToolJobEnd::Stale, std::string());
    } else if (ended->onResult) {
        ended->onResult(std::move(result));
    }
}

void ToolJobRunner::progress(std::uint64_t id, int percent)
{
    if (running_ && running_->id == id && running_->onProgress)
        running_->onProgress(percent);
}

void ToolJobRunner::cancel()
{
    if (services_.gate)
        services_.gate->cancelPending(this);
    if (!running_)
        return;
    running_->cancel->store(true);
    const std::unique_ptr<Running> ended = detach();
    const GateRelease gate {[this, held = ended->gateHeld] { releaseEndedGate(held); }};
    if (ended->onStopped)
        ended->onStopped(ToolJobEnd::Cancelled, std::string());
}

bool ToolJobRunner::waitForWorkers(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(workers().mutex);
    return workers().idle.wait_for(lock, timeout, [] { return workers().running == 0; });
}
