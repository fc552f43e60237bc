#include "UpdateChecker.h"

#include "InstallLocation.h"
#include "UpdaterPlatform.h"
#include "UpdaterText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {

QString configured(const char* environmentName, const QString& settingsKey)
{
    const QString fromEnvironment = qEnvironmentVariable(environmentName).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QSettings(QStringLiteral("OrtivexLabs"), QStringLiteral("Ortivex"))
        .value(settingsKey)
        .toString()
        .trimmed();
}

bool isLowerHex(const QString& text)
{
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

std::pair<bool, UpdateInfo> refuse(UpdateInfo info, const char* key)
{
    info.message = updTr(key);
    return {false, info};
}

} // namespace

std::optional<VersionTriple> parseVersion(const QString& text)
{
    QString rest = text.trimmed();
    if (rest.startsWith(u'v') || rest.startsWith(u'V'))
        rest.remove(0, 1);
    const qsizetype cut = [&] {
        const qsizetype plus = rest.indexOf(u'+');
        const qsizetype minus = rest.indexOf(u'-');
        if (plus < 0)
            return minus;
        return minus < 0 ? plus : std::min(plus, minus);
    }();
    if (cut >= 0)
        rest.truncate(cut);
    if (rest.isEmpty())
        return std::nullopt;
    const QStringList parts = rest.split(u'.');
    if (parts.size() > 3)
        return std::nullopt;
    VersionTriple triple {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        quint32 value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + static_cast<quint32>(c.unicode() - u'0');
        }
        triple[static_cast<size_t>(i)] = value;
    }
    return triple;
}

UpdateChecker::UpdateChecker(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

void UpdateChecker::check(Callback callback)
{
    Q_ASSERT(callback);
    QString baseUrl = configured("ORTIVEX_BACKEND_URL", QStringLiteral("backend/url"));
    while (baseUrl.endsWith(u'/'))
        baseUrl.chop(1);
    const QByteArray key = configured("ORTIVEX_BACKEND_ANON_KEY", QStringLiteral("backend/anonKey")).toUtf8();
    if (baseUrl.isEmpty()) {
        // No server configured: the same answer as an unreachable one, never from within check().
        QTimer::singleShot(0, this, [callback] {
            UpdateInfo info;
            info.message = updTr("upd_ver_net");
            callback(false, info);
        });
        return;
    }

    QNetworkRequest request(QUrl(QStringLiteral("%1/rest/v1/%2?select=*&order=created_at.desc&limit=1")
                                     .arg(baseUrl, QStringLiteral("app_versions")),
        QUrl::TolerantMode));
    request.setRawHeader("apikey", key);
    request.setRawHeader("Authorization", "Bearer " + key);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    updater::applyTestTrust(request);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, callback] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            UpdateInfo info;
            info.message = updTr("upd_ver_net");
            callback(false, info);
            return;
        }
        const auto [available, info]
            = evaluate(reply->readAll(), currentInstalledVersion(), updater::machineArchitecture());
        callback(available, info);
    });
}

std::pair<bool, UpdateInfo> UpdateChecker::evaluate(
    const QByteArray& body, const QString& installedVersion, const QString& architecture)
{
    UpdateInfo info;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray() || document.array().isEmpty())
        return refuse(info, "upd_ver_failed");
    const QJsonObject row = document.array().first().toObject();
    const QString published = row.value(QLatin1String("version_number")).toString();
    if (published.isEmpty())
        return refuse(info, "upd_ver_failed");
    info.version = published;
    const std::optional<VersionTriple> release = parseVersion(published);
    if (!release) {
        info.message = updTr("upd_ver_invalid").arg(published);
        return {false, info};
    }
    const VersionTriple installed = parseVersion(installedVersion).value_or(VersionTriple {0, 0, 0});
    info.releaseNotes = row.value(QLatin1String("release_notes")).toString();
    info.mandatory = row.value(QLatin1String("is_mandatory")).toBool(false);
    const ReleaseArtifact artifact = releaseArtifactForMachine(row, architecture);
    info.downloadUrl = artifact.url;
    info.sha256 = artifact.sha256;
    if (!(*release > installed)) {
        info.message = updTr("upd_up_to_date").arg(installedVersion);
        return {false, info};
    }
    if (info.downloadUrl.isEmpty() || info.sha256.isEmpty())
        return refuse(info, "upd_no_pkg_os");
    if (!info.downloadUrl.startsWith(QLatin1String("https://")))
        return refuse(info, "upd_insecure_url");
    // ASCII hexadecimal only: other Unicode digits could never match a digest.
    if (info.sha256.size() != 64 || !isLowerHex(info.sha256))
        return refuse(info, "upd_sha_unverifiable");
    return {true, info};
}
