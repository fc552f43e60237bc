#pragma once

#include "core/logging/ILogger.h"
#include "infrastructure/logging/InMemoryRecords.h"

#include <QObject>
#include <QString>

#include <functional>
#include <mutex>
#include <string>

class QNetworkAccessManager;

/// Sink of the plain diagnostics rows (device, launch, version, platform, user).
///
/// Stand-in until the backend client exists: it keeps the rows in memory and
/// sends nothing. Its device id identifies the installation: the setting
/// `diag/deviceId`, created once as a new random id when missing.
///
/// Threading: log runs on the log manager's worker; the rest on the main thread.
class ClientDiagnosticsLogger : public QObject, public core::logging::ILogger {
    Q_OBJECT
public:
    explicit ClientDiagnosticsLogger(QObject* parent, QNetworkAccessManager* network = nullptr);
    ~ClientDiagnosticsLogger() override;

    void log(const std::string& event, const std::map<std::string, std::string>& fields) override;

    /// Gives the signed-in user's id (empty when nobody is); may be empty.
    void setUserIdProvider(std::function<std::string()> provider);

    QString deviceId() const { return m_deviceId; }
    std::vector<infrastructure::logging::InMemoryRecords::Record> records() const
    {
        return m_records.snapshot();
    }

private:
    QString m_deviceId;
    infrastructure::logging::InMemoryRecords m_records;
    std::mutex m_providerMutex;
    std::function<std::string()> m_userIdProvider;
};
