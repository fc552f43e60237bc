#include "tools/common/ToolJob.h"

#include "core/IMainThreadDispatcher.h"
#include "tools/common/MeshOperationGate.h"

#include <vtkPolyData.h>

#include <condition_variable>
#include <exception>
#include <map>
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
    /// Jobs that ended before their worker returned (cancelled, or their
    /// runner destroyed), by id, under the mutex: kept, never called again,
    /// until the worker has let go of its work. The runner drops one when its
    /// worker reports; once the runner is gone, the worker drops its own. What
    /// is left goes with the channel, whose last holder is the main thread or
    /// a worker that has returned.
    std::map<std::uint64_t, std::shared_ptr<void>> ended;

    void keepUntilReturned(std::uint64_t id, std::shared_ptr<void> job)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended.emplace(id, std::move(job));
    }
    /// Drops the ended job `id`, outside the lock (its callbacks' captures may be large).
    void dropEnded(std::uint64_t id)
    {
        std::shared_ptr<void> job;
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = takeEndedLocked(id);
        }
    }
    /// Takes the ended job `id` (null when there is none), to be dropped outside the lock.
    std::shared_ptr<void> takeEndedLocked(std::uint64_t id)
    {
        const auto it = ended.find(id);
        if (it == ended.end())
            return nullptr;
        std::shared_ptr<void> job = std::move(it->second);
        ended.erase(it);
        return job;
    }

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

/// A job from its start until its worker has returned. Its callbacks often
/// capture what the work captured too (a snapshot, a plan it fills in), so
/// they are let go only once the worker has let go of its own: a job that
/// ends before its worker (cancel, the runner's destruction) is kept, without
/// being called again, until the worker reports. Dropping a reference to a
/// VTK object on the main thread while a worker still uses it would start
/// VTK's reference walk over an object graph the worker is changing, or
/// leave the worker to delete it under that walk.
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
    if (services_.gate)
        services_.gate->cancelPending(this);
    bool held = false;
    std::unique_ptr<Running> running;
    if (running_) {
        running_->cancel->store(true);
        held = running_->gateHeld;
        running = detach();
    }
    {
        std::lock_guard<std::mutex> lock(channel_->mutex);
        channel_->dispatcher = nullptr;
        if (running) { // left to its worker
            const std::uint64_t id = running->id;
            channel_->ended.emplace(id, std::shared_ptr<Running>(std::move(running)));
        }
    }
    releaseGate(held);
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
        std::shared_ptr<void> orphaned;
        {
            std::lock_guard<std::mutex> lock(channel->mutex);
            if (channel->dispatcher) {
                channel->dispatcher->post([channel, id, result = std::move(result), failed, error]() mutable {
                    if (channel->runner) {
                        channel->runner->finish(id, std::move(result), failed, error);
                        return;
                    }
                    channel->dropEnded(id); // the runner went after the worker had posted
                });
            } else {
                orphaned = channel->takeEndedLocked(id); // the runner is gone: nobody else will
            }
        }
        orphaned = nullptr;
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
    if (!running_ || running_->id != id) {
        // Cancelled: the late result is dropped, and the job, kept while its
        // worker ran, goes with it.
        channel_->dropEnded(id);
        return;
    }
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
    std::shared_ptr<Running> ended = detach();
    channel_->keepUntilReturned(ended->id, ended);
    const GateRelease gate {[this, held = ended->gateHeld] { releaseEndedGate(held); }};
    if (ended->onStopped)
        ended->onStopped(ToolJobEnd::Cancelled, std::string());
}

bool ToolJobRunner::waitForWorkers(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(workers().mutex);
    return workers().idle.wait_for(lock, timeout, [] { return workers().running == 0; });
}
