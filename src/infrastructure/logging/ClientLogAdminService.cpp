#include "infrastructure/logging/ClientLogAdminService.h"

#include "infrastructure/logging/LogAdminCodes.h"

#include <QDir>
#include <QTimer>

#include <utility>

namespace infrastructure::logging {

ClientLogAdminService::ClientLogAdminService(Config config, QObject* parent, QNetworkAccessManager* network)
    : QObject(parent)
    , m_config(std::move(config))
    , m_network(network)
{
}

void ClientLogAdminService::checkAdmin()
{
    const QString token = m_config.accessToken ? m_config.accessToken() : QString();
    if (token.isEmpty()) {
        Q_EMIT adminChecked(false);
        return;
    }
    const int generation = m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            Q_EMIT adminChecked(false);
    });
}

bool ClientLogAdminService::download(const QString&, int, const QString& folder)
{
    if (m_running)
        return false;
    m_running = true;
    const int generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, folder] {
        if (generation != m_generation)
            return;
        Result result;
        result.folder = folder;
        if (!QDir().mkpath(folder)) {
            result.errorCode = logadmin::folder;
            result.errorDetail = folder;
        } else {
            result.errorCode = logadmin::network;
            result.errorDetail = QStringLiteral("no backend connection");
        }
        finish(std::move(result));
    });
    return true;
}

void ClientLogAdminService::abort()
{
    ++m_generation;
    if (!m_running)
        return;
    Result result;
    result.errorCode = logadmin::aborted;
    finish(std::move(result));
}

void ClientLogAdminService::finish(Result result)
{
    m_running = false;
    Q_EMIT finished(std::move(result));
}

} // namespace infrastructure::logging
