#pragma once

#include "core/logging/ILogger.h"
#include "infrastructure/logging/InMemoryRecords.h"

#include <QString>

#include <functional>
#include <mutex>
#include <string>

namespace infrastructure::logging {

/// The local event-log sink.
///
/// Stand-in until sealed (encrypted) log files exist: it keeps the records it
/// receives in memory and writes no file at all, so no event ever reaches the
/// disk unsealed. There is therefore never a current file, nothing rotates and
/// the finalised-file callback is never called.
///
/// Threading: log runs on the log manager's worker; the other members on any thread.
class FileLogger : public core::logging::ILogger {
public:
    /// `pathPrefix`: the event-log path (AppData + "/ortivex_events.log") from
    /// which sealed file names will be derived; only remembered here.
    explicit FileLogger(const std::string& pathPrefix);
    ~FileLogger() override;

    void log(const std::string& event, const std::map<std::string, std::string>& fields) override;

    /// Starts a new file when the current one is older than `ms`; false: no file exists.
    bool rotateIfOlderThan(qint64 ms);
    /// Path of the file being written; empty: no file exists.
    QString currentFilePath() const;
    /// Called after a file was closed; an empty function clears it.
    void setFileFinalizedCallback(std::function<void()> callback);

    const std::string& pathPrefix() const { return m_pathPrefix; }
    std::vector<InMemoryRecords::Record> records() const { return m_records.snapshot(); }

private:
    std::string m_pathPrefix;
    InMemoryRecords m_records;
    mutable std::mutex m_callbackMutex;
    std::function<void()> m_fileFinalized;
};

} // namespace infrastructure::logging
