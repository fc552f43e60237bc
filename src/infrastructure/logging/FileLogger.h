#pragma once

#include "core/logging/ILogger.h"
#include "infrastructure/logging/SealedLog.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace infrastructure::logging {

/// The local event-log sink: every entry becomes one JSON line in a sealed
/// file (SealedLog.h), so no readable log stays on the clinic's disk.
///
/// Files live beside the constructor's notional path and are named
/// <prefix>_<UTC yyyymmddThhmmss>_<8 hex digits>.enc.part while written and
/// .enc once finished. Lines are sealed in chunks of 8 lines or every 250 ms:
/// a line that arrives within 250 ms of the last chunk waits for the next
/// entry or, when none comes, for the logger's flush thread, which seals it
/// 250 ms after that chunk. So the file holds every line of the run a quarter
/// second later, and a crash loses at most that quarter second. A file is
/// finished at 8 MiB or after 4 hours, then the oldest finished files beyond
/// 2000 files or 160 MiB are deleted and a new file starts with a
/// "session_start" line. A file that cannot be opened or written drops
/// entries until the next rotation, 4 hours on; the logger reports nothing
/// about its own failures.
///
/// Threading: every member may be called from any thread (one mutex guards
/// all state); log runs on the log manager's worker, the flush thread is the
/// logger's own (joined by the destructor). The file-finalised callback runs
/// after the mutex is released, on the thread that logged the rotating entry.
class FileLogger : public core::logging::ILogger {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::uint64_t kRotateBytes = 8388608; ///< 8 MiB
    static constexpr std::chrono::hours kRotateAge {4};
    static constexpr std::size_t kMaxFinishedFiles = 2000;
    static constexpr std::uint64_t kMaxFinishedBytes = 167772160; ///< 160 MiB

    /// `path`: the notional log file ("<app data>/ortivex_events.log"); its
    /// folder holds the files and its stem is their prefix. Files are sealed
    /// to `recipientKey` (default: recipientPublicKey()). `clock` replaces
    /// the steady clock of the flush and rotation times (tests); with it no
    /// flush thread runs, so lines wait for the next entry.
    explicit FileLogger(const std::string& path);
    FileLogger(const std::string& path, const LogKey& recipientKey, Clock clock = {});
    /// Unregisters from the log manager (delivering what is queued), then
    /// finishes the current file when it holds entries, else deletes it.
    ~FileLogger() override;

    void log(const std::string& event, const std::map<std::string, std::string>& fields) override;

    /// Finishes the current file when it holds entries and is at least `ms`
    /// old, prunes and starts the next one. True when the old file became
    /// ".enc". Does not call the file-finalised callback.
    bool rotateIfOlderThan(std::int64_t ms);
    /// UTF-8 path of the ".enc.part" file being written; empty when none.
    std::string currentFilePath() const;
    /// Called after a rotation by size or age finished a file; empty clears it.
    void setFileFinalizedCallback(std::function<void()> callback);

    /// The line's JSON escaping: \b \t \n \f \r \" \\, \u00xx for other
    /// control bytes; every byte from 0x20 up is copied unchanged.
    static std::string jsonEscape(const std::string& text);
    /// jsonEscape appended to `out`; growing `out` wipes its old storage.
    static void appendEscaped(std::string& out, const std::string& text);

private:
    using TimePoint = std::chrono::steady_clock::time_point;

    TimePoint now() const;
    void appendLine(std::string& line, TimePoint at);
    void flushChunk(TimePoint at);
    bool finalizeCurrentFile(TimePoint at);
    void pruneOldFiles();
    void openNewFile(TimePoint at);
    void writeSessionStart(TimePoint at);
    void rotate(TimePoint at, bool& finalised);
    /// The flush thread: seals buffered lines once the last chunk is 250 ms old.
    void sealQuietLines();

    mutable std::mutex m_mutex;
    std::string m_directory;
    std::string m_prefix;
    LogKey m_recipientKey {};
    Clock m_clock;
    std::string m_currentPath;
    SealedLogWriter m_writer;
    std::string m_buffer;
    std::uint64_t m_bufferedLines = 0;
    std::uint64_t m_linesInFile = 0;
    TimePoint m_lastFlush;
    TimePoint m_fileOpened;
    std::function<void()> m_fileFinalized;
    std::condition_variable m_linesBuffered; ///< woken by a buffered line and by the destructor
    bool m_flushThreadIdle = false; ///< waiting for a line, no chunk pending
    bool m_stopFlushing = false;
    std::thread m_flushThread; ///< not started with a clock seam
};

} // namespace infrastructure::logging
