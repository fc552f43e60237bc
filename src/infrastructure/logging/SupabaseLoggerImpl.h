#pragma once

#include "core/logging/ILogger.h"
#include "infrastructure/logging/InMemoryRecords.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <string>

class EventBus;
class QNetworkAccessManager;

/// Telemetry sink: one row per log entry for the backend's events table.
///
/// Stand-in until the backend client exists: it keeps the rows in memory and
/// sends nothing. The providers give the user id, access token and session id
/// of the signed-in user; each may be empty.
///
/// Threading: log runs on the log manager's worker; the rest on the main thread.
class SupabaseLoggerImpl : public QObject, public core::logging::ILogger {
    Q_OBJECT
public:
    SupabaseLoggerImpl(EventBus* bus, const std::string& userId, QObject* parent,
                       QNetworkAccessManager* network = nullptr);
    ~SupabaseLoggerImpl() override;

    void log(const std::string& event, const std::map<std::string, std::string>& fields) override;

    void setUserIdProvider(std::function<std::string()> provider);
    void setAuthTokenProvider(std::function<std::string()> provider);
    void setSessionIdProvider(std::function<std::string()> provider);

    std::vector<infrastructure::logging::InMemoryRecords::Record> records() const
    {
        return m_records.snapshot();
    }

private:
    EventBus* m_bus = nullptr;
    std::string m_defaultUserId;
    infrastructure::logging::InMemoryRecords m_records;
    std::mutex m_providerMutex;
    std::function<std::string()> m_userIdProvider;
    std::function<std::string()> m_authTokenProvider;
    std::function<std::string()> m_sessionIdProvider;
};
