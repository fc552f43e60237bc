#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace infrastructure::logging {

/// The last records a sink received, kept in memory only (nothing is written
/// to disk or sent). Bounded: the oldest record goes when the buffer is full.
/// Thread-safe.
class InMemoryRecords {
public:
    struct Record {
        std::string event;
        std::map<std::string, std::string> fields;
    };

    explicit InMemoryRecords(std::size_t capacity = 1000) : m_capacity(capacity) {}

    void add(const std::string& event, const std::map<std::string, std::string>& fields)
    {
        std::lock_guard lock(m_mutex);
        if (m_capacity == 0)
            return;
        if (m_records.size() >= m_capacity)
            m_records.pop_front();
        m_records.push_back({event, fields});
    }

    std::vector<Record> snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return {m_records.begin(), m_records.end()};
    }

private:
    mutable std::mutex m_mutex;
    std::deque<Record> m_records;
    std::size_t m_capacity;
};

} // namespace infrastructure::logging
