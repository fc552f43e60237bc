/*
 * Carries each logged event from the calling thread to the registered sinks. An entry gets its
 * level, goes into a bounded queue and is taken out by one worker thread, which is started by the
 * first queued entry; in synchronous mode and after shutdown the caller delivers it directly. The
 * queue mutex guards the queue and the worker's state, the registry mutex guards the list of
 * sinks, and the queue mutex is released before delivery, so a slow sink does not hold up callers
 * that only queue.
 */
#include "core/logging/LogManager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace core::logging {

namespace {

std::string asciiLower(std::string text)
{
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which bytes of UTF-8 text can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> needles)
{
    return std::any_of(needles.begin(), needles.end(),
                       [&](const char* n) { return text.find(n) != std::string::npos; });
}

bool synchronousModeRequested()
{
    // Only the first character counts: "1" and "10" switch the mode on, "true" does not.
    const char* value = std::getenv("ORTIVEX_LOG_SYNC");
    return value && value[0] == '1';
}

} // namespace

LogManager& LogManager::instance()
{
    static LogManager manager;
    return manager;
}

LogManager::LogManager()
    : m_asynchronous(!synchronousModeRequested())
{
}

LogManager::~LogManager()
{
    shutdown();
}

void LogManager::log(const std::string& event, const std::map<std::string, std::string>& fields)
{
    Entry entry;
    entry.event = event;
    entry.fields = fields;
    entry.fields.erase(std::string());
    entry.level = severityOf(event, entry.fields);

    if (!m_asynchronous) {
        dispatch(entry);
        return;
    }
    ensureWorkerStarted();
    std::unique_lock lock(m_queueMutex);
    // Checked again under the lock, since shutdown may have run after the worker check above. An
    // entry queued now would have no worker to deliver it.
    if (m_stopping) {
        lock.unlock();
        dispatch(entry);
        return;
    }
    // With 4096 entries waiting, the next one pushes out the oldest, so the size stays at 4096 and
    // the newest events survive.
    if (m_queue.size() >= kQueueCapacity) {
        m_queue.pop_front();
        ++m_droppedCount;
    }
    m_queue.push_back(std::move(entry));
    m_workCondition.notify_one();
}

void LogManager::registerLogger(ILogger* logger, bool filterByLevel)
{
    if (!logger)
        return;
    std::lock_guard lock(m_registryMutex);
    // A sink registered twice keeps the filter setting of its first registration.
    const bool known = std::any_of(m_registrations.begin(), m_registrations.end(),
                                   [&](const auto& r) { return r.first == logger; });
    if (!known)
        m_registrations.emplace_back(logger, filterByLevel);
}

void LogManager::unregisterLogger(ILogger* logger)
{
    if (!logger)
        return;
    // Must come before the registry lock: the worker needs that mutex to deliver, so waiting for
    // it while holding the mutex would never end.
    flush();
    std::lock_guard lock(m_registryMutex);
    std::erase_if(m_registrations, [&](const auto& r) { return r.first == logger; });
}

void LogManager::setLevel(LogLevel level)
{
    m_minimumLevel.store(static_cast<int>(level));
}

LogLevel LogManager::level() const
{
    return static_cast<LogLevel>(m_minimumLevel.load());
}

void LogManager::flush()
{
    std::unique_lock lock(m_queueMutex);
    if (!m_workerStarted)
        return;
    waitUntilIdle(lock);
}

std::uint64_t LogManager::droppedCount() const
{
    std::lock_guard lock(m_queueMutex);
    return m_droppedCount;
}

void LogManager::shutdown()
{
    std::unique_lock lock(m_queueMutex);
    if (m_workerStarted)
        waitUntilIdle(lock);
    m_stopping = true;
    m_workCondition.notify_all();
    // Moved out under the lock but joined after unlocking, because the worker needs the queue
    // mutex to leave its loop. A second call finds no joinable thread and returns.
    std::thread worker = std::move(m_worker);
    m_workerStarted = false;
    lock.unlock();
    if (worker.joinable())
        worker.join();
}

void LogManager::waitUntilIdle(std::unique_lock<std::mutex>& lock)
{
    // An empty queue is not enough: the worker removes an entry before delivering it, and m_busy
    // covers that gap.
    m_idleCondition.wait(lock, [this] { return (m_queue.empty() && !m_busy) || m_stopping; });
}

LogLevel LogManager::levelFromString(const std::string& text)
{
    const std::string lower = asciiLower(text);
    if (lower == "debug")
        return LogLevel::Debug;
    if (lower == "info")
        return LogLevel::Info;
    if (lower == "error")
        return LogLevel::Error;
    return LogLevel::Warn;
}

std::string LogManager::levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Error: return "error";
    case LogLevel::Warn: break;
    }
    return "warn";
}

LogLevel LogManager::severityOf(const std::string& event, const std::map<std::string, std::string>& fields)
{
    auto explicitField = fields.find("severity");
    if (explicitField == fields.end())
        explicitField = fields.find("level");
    // An empty "severity" field still hides a "level" field; the event name then decides.
    if (explicitField != fields.end() && !explicitField->second.empty())
        return levelFromString(explicitField->second);

    const std::string name = asciiLower(event);
    // The order of the tests decides mixed names: "marker_save_failed" contains both "marker_" and
    // "fail" and becomes Error.
    if (containsAny(name, {"fail", "error", "crash", "exception"}))
        return LogLevel::Error;
    if (containsAny(name, {"warn"}))
        return LogLevel::Warn;
    if (containsAny(name, {"interaction", "_progress", "marker_"}))
        return LogLevel::Debug;
    return LogLevel::Info;
}

void LogManager::dispatch(const Entry& entry)
{
    const int minimum = m_minimumLevel.load();
    std::lock_guard lock(m_registryMutex);
    for (const auto& [sink, filtered] : m_registrations) {
        if (!sink)
            continue;
        if (filtered && static_cast<int>(entry.level) < minimum)
            continue;
        if (sink->isThreadSafe()) {
            sink->log(entry.event, entry.fields);
        } else {
            // The task owns copies of the event and fields, because the sink may run it after this
            // entry is gone.
            sink->post([sink = sink, event = entry.event, fields = entry.fields] { sink->log(event, fields); });
        }
    }
}

void LogManager::ensureWorkerStarted()
{
    std::lock_guard lock(m_queueMutex);
    if (m_workerStarted || m_stopping)
        return;
    m_workerStarted = true;
    m_worker = std::thread([this] { workerLoop(); });
}

void LogManager::workerLoop()
{
    std::unique_lock lock(m_queueMutex);
    for (;;) {
        if (!m_stopping)
            m_workCondition.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        // Reached with an empty queue only when stopping, so entries still queued at shutdown are
        // delivered before the thread ends.
        if (m_queue.empty()) {
            m_idleCondition.notify_all();
            return;
        }
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        dispatch(entry);
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idleCondition.notify_all();
    }
}

} // namespace core::logging
