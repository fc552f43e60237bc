#pragma once

#include "core/ICommand.h"
#include "core/PageCheckpointManager.h"

#include <QJsonArray>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IBackgroundCommand;

/// A history change was refused because the history is locked.
struct HistoryMutationRejectedEvent {
    std::string operation;   ///< "executeCommand", "executeCommandSilently", "pushCommand", "undo" or "redo"
    std::string commandType; ///< typeId of the refused command, empty without one
};

/// A background job's worker part is about to start (busy overlay shows `label`).
struct BackgroundTaskStartedEvent {
    std::string label; ///< the command's taskLabel, already translated
    /// The publisher works on the main thread right after publishing, so no
    /// timer can fire before it ends: the overlay's card is painted before
    /// the (main-thread) publication returns instead of after its delay.
    bool holdsMainThread = false;
};

/// A running background job reported progress (may be published from a worker thread).
struct BackgroundTaskProgressEvent {
    int value = 0; ///< as passed to the command's progressCallback
};

/// A background job completed on the main thread.
struct BackgroundTaskFinishedEvent {
    bool recorded = false; ///< whether the finished command entered the undo stack
};

/// Undo/redo history of one workspace and the only way commands are applied.
///
/// Plain commands run at once; background commands (IBackgroundCommand) run
/// one at a time with `run` on Qt's global thread pool. While a background job
/// runs, or while history leases / external busy marks are held, the history
/// is locked: executeCommand, executeCommandSilently, pushCommand, undo and
/// redo are refused (HistoryMutationRejectedEvent, command destroyed),
/// asynchronous commands wait in a FIFO queue and page switches requested with
/// requestActivePage wait. When the lock goes away the queue resumes first,
/// then the last requested page switch is carried out.
///
/// Each page (workspace step) keeps its own stacks through PageCheckpointManager.
///
/// Threading: every member is called on the main thread. Events go through
/// EventBus::TryGetInstance (nothing is published without a bus).
///
/// Lifetime: one per workspace. Destroying it drops queued jobs without
/// calling their callbacks; a worker still running completes but its result
/// is discarded (no finish, no event, no callback). Leases may outlive it.
class CommandManager {
public:
    using CommandStack = std::vector<std::shared_ptr<ICommand>>;
    using CompletionCallback = std::function<void(bool)>;

    /// A queued asynchronous command and its completion callback (may be empty).
    struct AsyncJob {
        std::shared_ptr<ICommand> command;
        CompletionCallback callback;
    };

    /// State shared with leases, queued calls and worker jobs; outlives the
    /// manager while any of them holds it. Only `alive` is touched off the
    /// main thread.
    struct AsyncState {
        std::atomic<bool> alive{true};    ///< false once the manager is destroyed
        bool running = false;             ///< a background job's run or completion is outstanding
        std::deque<AsyncJob> queue;       ///< waiting jobs, first in first out
        int externalBusy = 0;             ///< leases and busy marks held
        CommandManager* owner = nullptr;  ///< cleared by the manager's destructor
    };

    /// Move-only token that locks the history while held. An empty lease
    /// (returned when the history was already locked) locks nothing and tests
    /// false. Releasing (or destroying) it unlocks once; when that was the
    /// last lock, the queue and a pending page switch are resumed in a later
    /// turn of the event loop.
    class HistoryLease {
    public:
        HistoryLease() = default;
        HistoryLease(HistoryLease&& other) noexcept;
        HistoryLease& operator=(HistoryLease&& other) noexcept;
        HistoryLease(const HistoryLease&) = delete;
        HistoryLease& operator=(const HistoryLease&) = delete;
        ~HistoryLease();

        /// Gives the lock back; an empty lease does nothing.
        void release();
        /// True while the lease holds the lock.
        explicit operator bool() const { return static_cast<bool>(state_); }

    private:
        friend class CommandManager;
        explicit HistoryLease(std::shared_ptr<AsyncState> state);
        std::shared_ptr<AsyncState> state_;
    };

    CommandManager();
    ~CommandManager();
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    /// True while a background job runs or a lease / busy mark is held.
    bool isHistoryLocked() const;
    /// False when unlocked; otherwise publishes HistoryMutationRejectedEvent
    /// (`operation`, the command's typeId or empty) and returns true.
    bool rejectIfHistoryLocked(const char* operation, const ICommand* command);

    /// Runs and records a command. False (command destroyed) when null or the
    /// history is locked; otherwise true. The command is recorded only when
    /// execute answered true and recordsInHistory agrees; otherwise it is
    /// destroyed and the stacks stay.
    bool executeCommand(std::unique_ptr<ICommand> command);
    /// Runs a command without recording it (unless the history is locked),
    /// then destroys it. The stacks are never touched.
    void executeCommandSilently(std::unique_ptr<ICommand> command);
    /// Records a command its creator already applied (no execute). False
    /// (command destroyed) when null or the history is locked.
    bool pushCommand(std::unique_ptr<ICommand> command);

    /// Reverts the newest command. False when locked (rejection published) or
    /// when the undo stack is empty (nothing published).
    bool undo();
    /// Applies the next undone command again; mirror image of undo.
    bool redo();

    /// Empties the redo stack; the undo stack stays.
    void clearRedoHistory() { redoStack_.clear(); }

    /// Removes every command of `category` from both stacks, keeping the order
    /// of the others. Allowed while the history is locked.
    void removeCommandsByCategory(const std::string& category);
    /// Subscribes (Workspace lifetime, process-wide bus) to
    /// MarkersBeingDeletedEvent, which removes the "marker" commands.
    void subscribeToEvents();

    /// The base history followed by the non-empty parameters() records of the
    /// undo stack (oldest first) whose "type" is in `operationTypes` (case-sensitive).
    QJsonArray historyJson(const QStringList& operationTypes) const;
    /// Replaces the records that stand before the undo stack (loaded history).
    void setBaseHistory(const QJsonArray& history);
    /// Drops every step of every page (both stacks, the pages' saved stacks)
    /// and the base history: used when the scan they act on is replaced, so
    /// that no undo can apply the previous scan's steps to its successor.
    /// Allowed while the history is locked; a running job still finishes.
    void clearHistory();

    /// Runs `command` asynchronously; `done` (may be empty) receives whether
    /// it was recorded, false for null, refused or failed commands (execute,
    /// or a background command's finish, answered false). Queued
    /// while the history is locked or other jobs wait. A background command
    /// with a Qt application object prepares at once and runs on the pool;
    /// anything else runs inline.
    void executeCommandAsync(std::unique_ptr<ICommand> command, CompletionCallback done = {});

    /// A lease that locks the history until released; empty when the history
    /// is already locked.
    HistoryLease acquireHistoryLease();
    /// Marks an outside long operation; false (nothing marked) when the
    /// history is locked. Pair every true with endExternalBusy.
    bool beginExternalBusy();
    /// Ends a busy mark; does nothing at 0.
    void endExternalBusy();

    /// Switches the history to `page`. Does nothing when `page` is already the
    /// active page (and not -1). Otherwise stores the current stacks as the
    /// active page's checkpoint (tag 0; skipped while no page is active),
    /// empties them and takes the stacks saved for `page`, if any. Ignores the
    /// lock: callers that must wait use requestActivePage.
    void setActivePage(int page);
    /// Switches now when unlocked, else remembers `page` (the last request wins)
    /// and switches once the lock and the queue are gone.
    void requestActivePage(int page);
    /// The active page, -1 before the first switch.
    int activePage() const { return activePage_; }

    /// Whether the undo stack of `page` (the live one for the active page, the
    /// stored one for any other) holds a command `matches` accepts: the work
    /// done on that workspace step and not taken back. False for a page that
    /// holds nothing.
    bool pageHolds(int page, const std::function<bool(const ICommand&)>& matches) const;
    /// Called (main thread) after every change of what the pages' undo stacks
    /// hold: a command recorded, undone or redone, a category removed, the
    /// history cleared; not on page switches, which move stacks without
    /// changing them. One handler; a new one replaces it, an empty one removes it.
    void setHistoryChangedHandler(std::function<void()> handler) { historyChanged_ = std::move(handler); }

    /// Read access to the stacks (back = newest / next to redo).
    const CommandStack& undoStack() const { return undoStack_; }
    const CommandStack& redoStack() const { return redoStack_; }

private:
    void startNextAsyncJob();
    void finishAsyncJob(const std::shared_ptr<ICommand>& command,
                        const std::shared_ptr<CompletionCallback>& callback, bool success);
    static void scheduleHistoryUnlocked(const std::shared_ptr<AsyncState>& state);

    /// Runs a job on the calling thread and records it; calls its callback.
    void runInline(AsyncJob job);
    /// Starts the background job's worker part; locks the history.
    void launchBackgroundJob(const std::shared_ptr<ICommand>& command, IBackgroundCommand& task,
                             CompletionCallback callback);
    /// After the lock went away: resume the queue, then a pending page switch.
    void resumeAfterUnlock();
    void record(const std::shared_ptr<ICommand>& command);
    void notifyHistoryChanged() const;

    std::shared_ptr<AsyncState> asyncState_;
    int pendingPage_ = 0;
    bool pagePending_ = false;
    CommandStack undoStack_;
    CommandStack redoStack_;
    int activePage_ = -1;
    std::unique_ptr<PageCheckpointManager> pageCheckpoints_;
    QJsonArray baseHistory_;
    std::function<void()> historyChanged_;
};
