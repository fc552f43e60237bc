#pragma once

#include "core/CommandManager.h"

#include <vtkType.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class IMainThreadDispatcher;
class MeshOperationGate;
class vtkPolyData;

/// How a job ended when it handed back no result.
enum class ToolJobEnd {
    Failed,        ///< the work threw; the detail is the exception's text
    Cancelled,     ///< cancel() or the runner's owner asked it to stop
    Stale,         ///< the surface it worked on changed before the result came back
    HistoryLocked, ///< the undo history was locked, so nothing started
    LaunchFailed,  ///< no worker could be started (or no dispatcher was given)
};

/// What the work of a job sees on its worker thread.
///
/// `cancelFlag` goes into the kernel's params, so the kernel stops inside its
/// own loops; `progress` reaches the job's onProgress on the main thread
/// while the job is still the runner's current one, and is dropped after.
class ToolJobControl {
public:
    bool cancelled() const { return cancel_->load(std::memory_order_relaxed); }
    const std::atomic<bool>* cancelFlag() const { return cancel_.get(); }
    void progress(int percent) const;

private:
    friend class ToolJobRunner;
    struct Channel;
    ToolJobControl(std::shared_ptr<Channel> channel, std::uint64_t id, std::shared_ptr<std::atomic<bool>> cancel)
        : channel_(std::move(channel))
        , id_(id)
        , cancel_(std::move(cancel))
    {
    }
    std::shared_ptr<Channel> channel_;
    std::uint64_t id_ = 0;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

/// The surface a job snapshots, told apart from any later one: the polydata's
/// address together with its modification time (VTK's times only grow, so a
/// new polydata at a recycled address still differs).
struct SurfaceRevision {
    const vtkPolyData* surface = nullptr;
    vtkMTimeType stamp = 0;

    static SurfaceRevision of(const vtkPolyData* surface);
    /// True when `now` is the same, unmodified polydata (false for null).
    bool isCurrent(const vtkPolyData* now) const;
};

/// Services a runner works with; none is owned. The dispatcher must outlive
/// the runner (workers that finish later find the runner gone and drop their
/// result without touching it).
struct ToolJobServices {
    IMainThreadDispatcher* dispatcher = nullptr; ///< required: results come back through it
    CommandManager* commands = nullptr;          ///< lends the history lease; null: no lease
    MeshOperationGate* gate = nullptr;           ///< shared by the tools of a container; null: no gate
    /// Starts `work` on a worker; throws when it cannot. Empty: a thread of
    /// its own per job (tests pass a fake that runs it at once or later).
    std::function<void(std::function<void()> work)> launch;
};

/// One job: what runs on the worker and what the main thread hears back.
///
/// The work runs on a worker thread with a `ToolJobControl`; it must use only
/// what it captured by value (its own snapshot of the surface and params),
/// never the handler, which may be gone by the time it ends. Every callback
/// runs on the main thread.
///
/// A VTK object the work captures is the worker's alone while it runs: a deep
/// copy made before the start, moved into the capture, with no other holder
/// left on the main thread (no local that outlives the start, no member). A
/// reference let go on the main thread meanwhile starts VTK's reference walk
/// over an object the worker is changing. The callbacks may hold it too: the
/// runner keeps them until the worker has returned, also after a cancel.
template <class Result> struct ToolJob {
    /// The operation's name at the gate ("hsd_op_hole"); empty: the gate is
    /// not taken. While another tool holds the gate, the job is not started:
    /// `retryWhenFree` waits at the gate (one per runner, the newest wins)
    /// and `onGateBusy` hears the holder's name.
    std::string gateOperation;
    std::function<void()> retryWhenFree;
    std::function<void(const std::string& holder)> onGateBusy;
    /// Whether the undo history stays locked while the work runs.
    bool leaseHistory = true;

    std::function<Result(const ToolJobControl&)> work;
    /// Asked before onResult; false ends the job as Stale (the surface moved on).
    std::function<bool()> stillCurrent;
    std::function<void(int percent)> onProgress;
    /// The result, with the lease already given back (so a command can be
    /// executed) and the gate still held (released right after).
    std::function<void(Result)> onResult;
    /// Every other end: failure, cancel, stale result, locked history, failed launch.
    std::function<void(ToolJobEnd, const std::string& detail)> onStopped;
};

/// Runs a tool's work off the main thread, one job at a time per runner.
///
/// `start` takes the gate (when the job names an operation) and the history
/// lease, then hands the work to a worker. Exactly one of onResult and
/// onStopped runs for every job that got past the gate, always on the main
/// thread, and the gate and the lease are given back on every path: result,
/// failure, exception, cancel, stale result, locked history, failed launch and
/// the runner's destruction. `cancel` answers at once: the job ends as
/// Cancelled, gate and lease are free for the next operation, and the worker,
/// told through its cancel flag, has its late result dropped. The destructor
/// neither waits for a worker nor calls back.
///
/// Main thread only (apart from what ToolJobControl does on the worker).
class ToolJobRunner {
public:
    enum class Start {
        Started,        ///< the work runs; one of onResult / onStopped will follow
        Queued,         ///< another tool holds the gate; retryWhenFree waits there
        AlreadyRunning, ///< this runner's job runs; nothing was called
        Refused,        ///< onStopped has already run (HistoryLocked or LaunchFailed)
    };

    explicit ToolJobRunner(ToolJobServices services);
    ~ToolJobRunner();
    ToolJobRunner(const ToolJobRunner&) = delete;
    ToolJobRunner& operator=(const ToolJobRunner&) = delete;

    template <class Result> Start start(ToolJob<Result> job);

    /// Ends the running job as Cancelled (onStopped runs now) and drops a
    /// start waiting at the gate. Nothing happens when no job runs.
    void cancel();
    bool running() const { return running_ != nullptr; }

    /// Waits until every worker of every runner in the process has returned,
    /// at most `timeout`; true when none is left. For the program's exit,
    /// after the workspaces (and so the runners, which cancel) are gone.
    static bool waitForWorkers(std::chrono::milliseconds timeout);

private:
    friend class ToolJobControl; // reports progress
    struct Running;
    using Deliver = std::function<void(std::shared_ptr<void>)>;

    Start begin(const std::string& gateOperation, std::function<void()> retry,
        std::function<void(const std::string&)> onGateBusy, bool leaseHistory,
        std::function<std::shared_ptr<void>(const ToolJobControl&)> work, std::function<bool()> stillCurrent,
        std::function<void(int)> onProgress, Deliver onResult,
        std::function<void(ToolJobEnd, const std::string&)> onStopped);
    void finish(std::uint64_t id, std::shared_ptr<void> result, bool failed, const std::string& error);
    void progress(std::uint64_t id, int percent);
    /// Takes the running job off the runner and gives back the lease; the gate stays.
    std::unique_ptr<Running> detach();
    void releaseGate(bool held);
    /// releaseGate for a job that ended, unless a job started from its
    /// callbacks took the hold over.
    void releaseEndedGate(bool held);

    ToolJobServices services_;
    std::shared_ptr<ToolJobControl::Channel> channel_;
    std::unique_ptr<Running> running_;
    std::uint64_t nextId_ = 0;
    bool gateHandedOn_ = false;
};

template <class Result> ToolJobRunner::Start ToolJobRunner::start(ToolJob<Result> job)
{
    auto work = [work = std::move(job.work)](const ToolJobControl& control) -> std::shared_ptr<void> {
        return std::make_shared<Result>(work(control));
    };
    Deliver deliver = [onResult = std::move(job.onResult)](std::shared_ptr<void> result) {
        if (onResult)
            onResult(std::move(*std::static_pointer_cast<Result>(result)));
    };
    return begin(job.gateOperation, std::move(job.retryWhenFree), std::move(job.onGateBusy), job.leaseHistory,
        std::move(work), std::move(job.stillCurrent), std::move(job.onProgress), std::move(deliver),
        std::move(job.onStopped));
}
