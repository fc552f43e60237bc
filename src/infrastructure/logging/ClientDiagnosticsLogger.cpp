#include "infrastructure/logging/ClientDiagnosticsLogger.h"

#include "core/logging/LogManager.h"

#include <QSettings>
#include <QUuid>

namespace {

QString storedOrNewDeviceId()
{
    QSettings settings;
    const QString key = QStringLiteral("diag/deviceId");
    QString id = settings.value(key).toString().trimmed();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(key, id);
    }
    return id;
}

} // namespace

ClientDiagnosticsLogger::ClientDiagnosticsLogger(QObject* parent, QNetworkAccessManager*)
    : QObject(parent)
    , m_deviceId(storedOrNewDeviceId())
{
}

ClientDiagnosticsLogger::~ClientDiagnosticsLogger()
{
    core::logging::LogManager::instance().unregisterLogger(this);
}

void ClientDiagnosticsLogger::log(const std::string& event, const std::map<std::string, std::string>& fields)
{
    m_records.add(event, fields);
}

void ClientDiagnosticsLogger::setUserIdProvider(std::function<std::string()> provider)
{
    std::lock_guard lock(m_providerMutex);
    m_userIdProvider = std::move(provider);
}
