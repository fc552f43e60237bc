/*
 * Registers recording sinks with a LogManager, logs events by name and compares what arrived.
 * Entries pass through a queue to a worker thread, so a test calls flush or shutdown before it
 * reads a sink's final list. A sink can stall that worker inside a delivery, which lets a test
 * overfill the queue without racing it. Severity is checked apart from the queue, through
 * severityOf alone.
 */
#include "core/logging/LogManager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using core::logging::ILogger;
using core::logging::LogLevel;
using core::logging::LogManager;

namespace {

/// Keeps event names; optionally blocks in its first delivery until released.
class HoldingSink : public ILogger {
public:
    explicit HoldingSink(bool holdFirst = false) : m_holding(holdFirst) {}

    void log(const std::string& event, const std::map<std::string, std::string>&) override
    {
        std::unique_lock lock(m_mutex);
        m_events.push_back(event);
        m_entered = true;
        m_changed.notify_all();
        // The wait gives up m_mutex while the sink holds, so events(), waitUntilEntered() and
        // release() can still lock it. With m_holding false it returns at once, so deliveries
        // after release() no longer block.
        m_changed.wait(lock, [this] { return !m_holding; });
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    std::vector<std::string> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    bool m_holding = false;
    bool m_entered = false;
};

} // namespace

TEST(LogManager, SeverityOfEvents)
{
    struct Case {
        const char* event;
        std::map<std::string, std::string> fields;
        LogLevel level;
    };
    // An unknown severity such as "critical" comes out as Warn. An empty one does not hand over to
    // the level field beside it: export_error stays Error although its level says debug.
    const Case cases[] = {
        {"app_launch", {}, LogLevel::Info},
        {"mesh_upload_failed", {}, LogLevel::Error},
        {"unclean_shutdown", {}, LogLevel::Info},
        {"crash_report_pending", {}, LogLevel::Error},
        {"vtk_warning", {}, LogLevel::Warn},
        {"vtk_error", {}, LogLevel::Error},
        {"mesh_interaction", {}, LogLevel::Debug},
        {"mesh_upload_progress", {}, LogLevel::Debug},
        {"marker_added", {{"severity", "info"}}, LogLevel::Info}, // explicit field wins
        {"x", {{"level", "DEBUG"}}, LogLevel::Debug},
        {"x", {{"severity", "critical"}}, LogLevel::Warn},
        {"export_error", {{"severity", ""}, {"level", "debug"}}, LogLevel::Error}, // empty severity: name rules
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogManager::severityOf(c.event, c.fields), c.level) << c.event;
}

TEST(LogManager, FilteredSinksGetOnlyEntriesAtOrAboveTheLevel)
{
    LogManager manager;
    HoldingSink all;
    HoldingSink filtered;
    manager.registerLogger(&all, false);
    manager.registerLogger(&filtered, true);
    manager.registerLogger(&all, true); // a second registration changes nothing
    manager.log("app_launch", {});
    manager.log("vtk_warning", {});
    manager.log("export_failed", {{"", "dropped field"}});
    manager.flush();
    EXPECT_EQ(all.events(), (std::vector<std::string>{"app_launch", "vtk_warning", "export_failed"}));
    EXPECT_EQ(filtered.events(), (std::vector<std::string>{"vtk_warning", "export_failed"}));
    // The sinks are declared after the manager and so are destroyed before it; they must be
    // unregistered while they still exist.
    manager.unregisterLogger(&all);
    manager.unregisterLogger(&filtered);
}

TEST(LogManager, FullQueueDropsTheOldestEntriesAndCountsThem)
{
    LogManager manager;
    HoldingSink sink(true);
    manager.registerLogger(&sink, false);
    manager.log("first", {});
    sink.waitUntilEntered(); // the worker is now stuck in the first delivery
    const std::size_t extra = 10;
    // "first" has already left the queue, so these entries alone fill it. With 10 more than it
    // holds, entry_0 to entry_9 are pushed out, and the sink ends with "first" followed by
    // entry_10 onwards.
    for (std::size_t i = 0; i < LogManager::kQueueCapacity + extra; ++i)
        manager.log("entry_" + std::to_string(i), {});
    EXPECT_EQ(manager.droppedCount(), extra);
    sink.release();
    manager.flush();
    const auto events = sink.events();
    ASSERT_EQ(events.size(), 1 + LogManager::kQueueCapacity);
    EXPECT_EQ(events[1], "entry_" + std::to_string(extra)); // the oldest ten went
    manager.unregisterLogger(&sink);
}

TEST(LogManager, AfterShutdownEntriesAreDeliveredAtOnce)
{
    LogManager manager;
    HoldingSink sink;
    manager.registerLogger(&sink, false);
    manager.log("before", {});
    // No flush precedes the check: shutdown itself has to deliver "before", and the next log call
    // has to deliver "during_exit" before it returns.
    manager.shutdown();
    manager.log("during_exit", {});
    EXPECT_EQ(sink.events(), (std::vector<std::string>{"before", "during_exit"}));
    manager.unregisterLogger(&sink);
}
