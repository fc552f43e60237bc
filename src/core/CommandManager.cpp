#include "core/CommandManager.h"

#include "core/EventBus.h"
#include "core/IBackgroundCommand.h"
#include "core/MarkerEvents.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QMetaObject>
#include <QThreadPool>
#include <QtGlobal>

#include <algorithm>
#include <exception>

namespace {
template <typename E>
void publishEvent(E event)
{
    if (auto bus = EventBus::TryGetInstance())
        bus->publish<E>(std::move(event));
}

bool isAlive(const CommandManager::AsyncState& state)
{
    return state.alive.load(std::memory_order_acquire) && state.owner != nullptr;
}

/// Runs the worker part; false when it threw.
bool runGuarded(IBackgroundCommand& task)
{
    try {
        task.run();
        return true;
    } catch (const std::exception& e) {
        qWarning("Background command %s failed: %s", task.typeId().c_str(), e.what());
    } catch (...) {
        qWarning("Background command %s failed with an unknown exception", task.typeId().c_str());
    }
    return false;
}
} // namespace

// ---------------------------------------------------------------------------
// HistoryLease

CommandManager::HistoryLease::HistoryLease(std::shared_ptr<AsyncState> state)
    : state_(std::move(state))
{
}

CommandManager::HistoryLease::HistoryLease(HistoryLease&& other) noexcept
    : state_(std::move(other.state_))
{
}

CommandManager::HistoryLease& CommandManager::HistoryLease::operator=(HistoryLease&& other) noexcept
{
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

CommandManager::HistoryLease::~HistoryLease()
{
    release();
}

void CommandManager::HistoryLease::release()
{
    if (!state_)
        return;
    std::shared_ptr<AsyncState> state = std::move(state_);
    state_.reset();
    if (state->externalBusy > 0 && --state->externalBusy == 0)
        CommandManager::scheduleHistoryUnlocked(state);
}

// ---------------------------------------------------------------------------
// Construction

CommandManager::CommandManager()
    : asyncState_(std::make_shared<AsyncState>())
    , pageCheckpoints_(std::make_unique<PageCheckpointManager>())
{
    asyncState_->owner = this;
}

CommandManager::~CommandManager()
{
    asyncState_->alive.exchange(false, std::memory_order_acq_rel);
    asyncState_->owner = nullptr;
    // Waiting jobs die without their callbacks; swap first so a command
    // destructor cannot see a half-cleared queue.
    std::deque<AsyncJob> dropped;
    dropped.swap(asyncState_->queue);
}

// ---------------------------------------------------------------------------
// Lock and direct history changes

bool CommandManager::isHistoryLocked() const
{
    return asyncState_->running || asyncState_->externalBusy > 0;
}

bool CommandManager::rejectIfHistoryLocked(const char* operation, const ICommand* command)
{
    if (!isHistoryLocked())
        return false;
    publishEvent(HistoryMutationRejectedEvent{operation ? operation : "",
                                              command ? command->typeId() : std::string()});
    return true;
}

bool CommandManager::executeCommand(std::unique_ptr<ICommand> command)
{
    if (!command || rejectIfHistoryLocked("executeCommand", command.get()))
        return false;
    // A command that did nothing must not become an undo step that does nothing.
    const bool applied = command->execute();
    if (applied && command->recordsInHistory())
        record(std::shared_ptr<ICommand>(std::move(command)));
    return true;
}

void CommandManager::executeCommandSilently(std::unique_ptr<ICommand> command)
{
    if (!command || rejectIfHistoryLocked("executeCommandSilently", command.get()))
        return;
    command->execute();
}

bool CommandManager::pushCommand(std::unique_ptr<ICommand> command)
{
    if (!command || rejectIfHistoryLocked("pushCommand", command.get()))
        return false;
    record(std::shared_ptr<ICommand>(std::move(command)));
    return true;
}

bool CommandManager::undo()
{
    if (rejectIfHistoryLocked("undo", nullptr) || undoStack_.empty())
        return false;
    std::shared_ptr<ICommand> command = std::move(undoStack_.back());
    undoStack_.pop_back();
    if (command)
        command->undo();
    redoStack_.push_back(std::move(command));
    notifyHistoryChanged();
    return true;
}

bool CommandManager::redo()
{
    if (rejectIfHistoryLocked("redo", nullptr) || redoStack_.empty())
        return false;
    std::shared_ptr<ICommand> command = std::move(redoStack_.back());
    redoStack_.pop_back();
    if (command)
        command->redo();
    undoStack_.push_back(std::move(command));
    notifyHistoryChanged();
    return true;
}

void CommandManager::record(const std::shared_ptr<ICommand>& command)
{
    undoStack_.push_back(command);
    redoStack_.clear();
    notifyHistoryChanged();
}

void CommandManager::notifyHistoryChanged() const
{
    if (historyChanged_)
        historyChanged_();
}

bool CommandManager::pageHolds(int page, const std::function<bool(const ICommand&)>& matches) const
{
    const CommandStack* stack = page == activePage_ ? &undoStack_ : pageCheckpoints_->savedUndoStack(page);
    return stack && matches
        && std::any_of(stack->begin(), stack->end(),
            [&matches](const std::shared_ptr<ICommand>& command) { return command && matches(*command); });
}

// ---------------------------------------------------------------------------
// Categories, events and the operation history

void CommandManager::removeCommandsByCategory(const std::string& category)
{
    const auto inCategory = [&category](const std::shared_ptr<ICommand>& command) {
        return command && command->category() == category;
    };
    std::erase_if(undoStack_, inCategory);
    std::erase_if(redoStack_, inCategory);
    notifyHistoryChanged();
}

void CommandManager::subscribeToEvents()
{
    auto bus = EventBus::GetInstance();
    if (!bus)
        return;
    // The subscription lives until the next clearSubscriptions; it reaches the
    // manager through the shared state so a late event after destruction is a no-op.
    std::weak_ptr<AsyncState> weakState = asyncState_;
    bus->subscribe<MarkersBeingDeletedEvent>(
        [weakState](MarkersBeingDeletedEvent&) {
            const auto state = weakState.lock();
            if (state && isAlive(*state))
                state->owner->removeCommandsByCategory("marker");
        },
        EventBus::SubscriptionLifetime::Workspace);
}

QJsonArray CommandManager::historyJson(const QStringList& operationTypes) const
{
    QJsonArray records = baseHistory_;
    for (const auto& command : undoStack_) {
        if (!command)
            continue;
        const QJsonObject record = command->parameters();
        if (record.isEmpty())
            continue;
        if (operationTypes.contains(record.value(QStringLiteral("type")).toString(), Qt::CaseSensitive))
            records.append(record);
    }
    return records;
}

void CommandManager::clearHistory()
{
    baseHistory_ = QJsonArray();
    undoStack_.clear();
    redoStack_.clear();
    pageCheckpoints_->clear();
    notifyHistoryChanged();
}

void CommandManager::setBaseHistory(const QJsonArray& history)
{
    baseHistory_ = history;
}

// ---------------------------------------------------------------------------
// Asynchronous queue

void CommandManager::executeCommandAsync(std::unique_ptr<ICommand> command, CompletionCallback done)
{
    if (!command) {
        if (done)
            done(false);
        return;
    }
    AsyncJob job{std::shared_ptr<ICommand>(std::move(command)), std::move(done)};
    if (isHistoryLocked() || !asyncState_->queue.empty()) {
        asyncState_->queue.push_back(std::move(job));
        return;
    }
    const bool background = dynamic_cast<IBackgroundCommand*>(job.command.get()) != nullptr;
    if (background && QCoreApplication::instance()) {
        asyncState_->queue.push_back(std::move(job));
        startNextAsyncJob();
        return;
    }
    runInline(std::move(job));
}

void CommandManager::runInline(AsyncJob job)
{
    const bool applied = job.command->execute();
    const bool recorded = applied && job.command->recordsInHistory();
    if (recorded)
        record(job.command);
    if (job.callback)
        job.callback(recorded);
}

void CommandManager::startNextAsyncJob()
{
    const std::shared_ptr<AsyncState> state = asyncState_;
    if (isHistoryLocked())
        return;
    while (!state->queue.empty()) {
        AsyncJob job = std::move(state->queue.front());
        state->queue.pop_front();
        auto* task = dynamic_cast<IBackgroundCommand*>(job.command.get());
        if (task && QCoreApplication::instance()) {
            if (task->prepare()) {
                launchBackgroundJob(job.command, *task, std::move(job.callback));
                return;
            }
            if (job.callback)
                job.callback(false);
        } else {
            runInline(std::move(job));
        }
        // A callback may have started a job, taken a lease or closed the workspace.
        if (!isAlive(*state) || isHistoryLocked())
            return;
    }
}

void CommandManager::launchBackgroundJob(const std::shared_ptr<ICommand>& command,
                                         IBackgroundCommand& task, CompletionCallback callback)
{
    asyncState_->running = true;
    publishEvent(BackgroundTaskStartedEvent{task.taskLabel()});
    task.progressCallback = [](int value) { publishEvent(BackgroundTaskProgressEvent{value}); };

    auto callbackHolder = std::make_shared<CompletionCallback>(std::move(callback));
    std::shared_ptr<AsyncState> state = asyncState_;
    CommandManager* manager = this;
    IBackgroundCommand* worker = &task; // kept alive by `command`
    QThreadPool::globalInstance()->start(
        [state, command, callbackHolder, manager, worker]() mutable {
            const bool success = runGuarded(*worker);
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return;
            // The command and its callback move on to the main thread: none
            // of their VTK objects may be let go on this thread while the
            // main thread works with them.
            QMetaObject::invokeMethod(
                app,
                [state = std::move(state), command = std::move(command), callbackHolder = std::move(callbackHolder),
                    manager, success]() {
                    // The manager may have been destroyed while the job ran.
                    if (!state->alive.load(std::memory_order_acquire))
                        return;
                    manager->finishAsyncJob(command, callbackHolder, success);
                },
                Qt::QueuedConnection);
        },
        0);
}

void CommandManager::finishAsyncJob(const std::shared_ptr<ICommand>& command,
                                    const std::shared_ptr<CompletionCallback>& callback, bool success)
{
    const std::shared_ptr<AsyncState> state = asyncState_;
    bool recorded = false;
    if (success && command) {
        auto* task = dynamic_cast<IBackgroundCommand*>(command.get());
        const bool applied = !task || task->finish();
        if (applied && command->recordsInHistory()) {
            record(command);
            recorded = true;
        }
    }
    state->running = false;
    publishEvent(BackgroundTaskFinishedEvent{recorded});
    if (callback && *callback)
        (*callback)(recorded);
    if (!isAlive(*state))
        return;
    resumeAfterUnlock();
}

void CommandManager::resumeAfterUnlock()
{
    if (isHistoryLocked())
        return;
    if (!asyncState_->queue.empty()) {
        const std::shared_ptr<AsyncState> state = asyncState_;
        startNextAsyncJob();
        if (!isAlive(*state) || isHistoryLocked())
            return;
    }
    if (pagePending_) {
        pagePending_ = false;
        setActivePage(pendingPage_);
    }
}

void CommandManager::scheduleHistoryUnlocked(const std::shared_ptr<AsyncState>& state)
{
    if (!state || !isAlive(*state))
        return;
    if (state->queue.empty() && !state->owner->pagePending_)
        return;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Never resume inside the release/endExternalBusy call that unlocked.
        QMetaObject::invokeMethod(
            app,
            [state]() {
                if (isAlive(*state))
                    state->owner->resumeAfterUnlock();
            },
            Qt::QueuedConnection);
        return;
    }
    state->owner->resumeAfterUnlock();
}

// ---------------------------------------------------------------------------
// Leases and busy marks

CommandManager::HistoryLease CommandManager::acquireHistoryLease()
{
    if (isHistoryLocked())
        return {};
    ++asyncState_->externalBusy;
    return HistoryLease(asyncState_);
}

bool CommandManager::beginExternalBusy()
{
    if (isHistoryLocked())
        return false;
    ++asyncState_->externalBusy;
    return true;
}

void CommandManager::endExternalBusy()
{
    if (asyncState_->externalBusy > 0 && --asyncState_->externalBusy == 0)
        scheduleHistoryUnlocked(asyncState_);
}

// ---------------------------------------------------------------------------
// Pages

void CommandManager::setActivePage(int page)
{
    if (page == activePage_ && activePage_ != -1)
        return;
    if (activePage_ != -1)
        pageCheckpoints_->savePageCheckpoint(activePage_, undoStack_, redoStack_, 0);
    int tag = -1;
    // restorePageCheckpoint empties both stacks first, then fills them when
    // the page was visited before.
    pageCheckpoints_->restorePageCheckpoint(page, undoStack_, redoStack_, tag);
    activePage_ = page;
}

void CommandManager::requestActivePage(int page)
{
    if (isHistoryLocked()) {
        pendingPage_ = page;
        pagePending_ = true;
        return;
    }
    pagePending_ = false;
    setActivePage(page);
}
