#pragma once

#include "core/logging/ILogger.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace core::logging {

/// The process-wide entry point of the program's event log.
///
/// `log` derives a level for a named event (severityOf), queues it and hands
/// it, on a worker thread of its own, to every registered sink in
/// registration order. The queue holds at most kQueueCapacity entries: when it
/// is full the oldest entry is dropped and counted (droppedCount).
///
/// Synchronous mode (environment ORTIVEX_LOG_SYNC starting with "1", read once
/// at construction) delivers on the caller's thread instead. After shutdown
/// every entry is delivered synchronously, so records made during process exit
/// are still written.
///
/// Threading: every member may be called from any thread. A sink's `log` runs
/// on the worker thread (or its own thread through `post`); the registry mutex
/// is held for the whole delivery of one entry.
class LogManager {
public:
    struct Entry {
        std::string event;
        std::map<std::string, std::string> fields;
        LogLevel level = LogLevel::Info;
    };

    static constexpr std::size_t kQueueCapacity = 4096;

    /// The process-wide manager, created on first use, shut down at process exit.
    static LogManager& instance();

    LogManager();
    ~LogManager();
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    /// Queues one entry (fields with an empty name are left out). Never blocks on
    /// a sink in asynchronous mode.
    void log(const std::string& event, const std::map<std::string, std::string>& fields);

    /// Appends a sink; null or an already registered sink changes nothing. With
    /// `filterByLevel` the sink receives only entries at or above the minimum level.
    void registerLogger(ILogger* logger, bool filterByLevel);
    /// Waits until the queue is drained, then removes the sink; it receives nothing more.
    void unregisterLogger(ILogger* logger);
    /// Minimum level for filtered sinks (default Warn).
    void setLevel(LogLevel level);
    LogLevel level() const;
    /// Waits until every queued entry has been delivered (returns at once when the
    /// worker never started). Does not flush the sinks' own buffers.
    void flush();
    /// Entries dropped by the full queue since start; never reset.
    std::uint64_t droppedCount() const;
    /// Drains the queue and stops the worker; later entries are delivered synchronously.
    void shutdown();

    /// "debug", "info", "error" (ASCII case-insensitive); anything else is Warn.
    static LogLevel levelFromString(const std::string& text);
    /// "debug", "info", "warn", "error"; "warn" for any other value.
    static std::string levelName(LogLevel level);
    /// The level of an event: its "severity" field, else its "level" field, else
    /// rules on the lower-cased event name (fail/error/crash/exception → Error,
    /// warn → Warn, interaction, _progress, marker_ → Debug, otherwise Info).
    static LogLevel severityOf(const std::string& event, const std::map<std::string, std::string>& fields);

private:
    void dispatch(const Entry& entry);
    void ensureWorkerStarted();
    void workerLoop();
    /// Waits on the idle condition; `lock` holds the queue mutex.
    void waitUntilIdle(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_registryMutex;
    std::vector<std::pair<ILogger*, bool>> m_registrations;

    mutable std::mutex m_queueMutex;
    std::condition_variable m_workCondition;
    std::condition_variable m_idleCondition;
    std::deque<Entry> m_queue;
    std::atomic<int> m_minimumLevel{static_cast<int>(LogLevel::Warn)};
    bool m_asynchronous = true;
    bool m_workerStarted = false;
    bool m_stopping = false;
    bool m_busy = false;
    std::uint64_t m_droppedCount = 0;
    std::thread m_worker;
};

} // namespace core::logging
