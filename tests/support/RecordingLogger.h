#pragma once

#include "core/logging/ILogger.h"
#include "core/logging/LogManager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

/// Registers itself (unfiltered) with the process-wide log manager for its
/// lifetime and keeps every record it receives. records() flushes first.
class RecordingLogger : public core::logging::ILogger {
public:
    struct Record {
        std::string event;
        std::map<std::string, std::string> fields;
    };

    RecordingLogger() { core::logging::LogManager::instance().registerLogger(this, false); }
    ~RecordingLogger() override { core::logging::LogManager::instance().unregisterLogger(this); }

    void log(const std::string& event, const std::map<std::string, std::string>& fields) override
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back({event, fields});
    }

    std::vector<Record> records()
    {
        core::logging::LogManager::instance().flush();
        std::lock_guard lock(m_mutex);
        return m_records;
    }

    /// Records named `event`, in arrival order.
    std::vector<Record> named(const std::string& event)
    {
        std::vector<Record> matching;
        for (const Record& r : records()) {
            if (r.event == event)
                matching.push_back(r);
        }
        return matching;
    }

private:
    std::mutex m_mutex;
    std::vector<Record> m_records;
};

} // namespace testsupport
