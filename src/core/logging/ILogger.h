#pragma once

#include <functional>
#include <map>
#include <string>

namespace core::logging {

/// Severity of a log entry. Any value outside 0..3 is named "warn".
enum class LogLevel : int {
    Debug = 0,
    Info = 1,
    Warn = 2,
    Error = 3,
};

/// A log sink. The log manager never owns a sink; a sink unregisters itself
/// (LogManager::unregisterLogger) first thing in its destructor.
class ILogger {
public:
    virtual ~ILogger() = default;

    /// One delivered entry: its UTF-8 event name and its fields. Called on the
    /// log manager's worker thread (or the caller's thread in synchronous mode)
    /// when isThreadSafe is true, otherwise inside the task handed to post.
    virtual void log(const std::string& event, const std::map<std::string, std::string>& fields) = 0;

    /// Whether log may run on whichever thread delivers the entry. Default true.
    virtual bool isThreadSafe() const { return true; }

    /// Runs `task` on the sink's own thread. Default: runs it at once when not empty.
    virtual void post(std::function<void()> task)
    {
        if (task)
            task();
    }
};

} // namespace core::logging
