#include "shell/QmlUpdateService.h"

#include "core/logging/LogManager.h"
#include "scene/Lang.h"
#include "shell/UpdatePlatform.h"
#include "ui/dialogs/DialogProvider.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <utility>

namespace {

const QString kBuiltInVersion = QStringLiteral("1.5.1");

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

/// The first "app_versions" row of a reply body; nothing when the body is not
/// a JSON array or the array is empty. A first element that is not an object
/// reads as an empty row.
std::optional<QJsonObject> firstRelease(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray() || document.array().isEmpty())
        return std::nullopt;
    return document.array().first().toObject();
}

QmlUpdateService::ReleaseArtifact readArtifactPair(
    const QJsonObject& release, const char* urlKey, const char* hashKey)
{
    return {release.value(QLatin1String(urlKey)).toString().trimmed(),
        release.value(QLatin1String(hashKey)).toString().trimmed().toLower()};
}

bool isComplete(const QmlUpdateService::ReleaseArtifact& artifact)
{
    return !artifact.url.isEmpty() && !artifact.sha256.isEmpty();
}

/// The string value of `key` in the top-level dictionary of an XML property list.
QString plistString(QIODevice& device, const QString& key)
{
    QXmlStreamReader xml(&device);
    int depth = 0;
    bool keyMatched = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        // <plist><dict><key>… : entries of the top-level dictionary sit at depth 3.
        if (depth != 3) {
            keyMatched = false;
            continue;
        }
        const QStringView name = xml.name();
        if (name == QLatin1String("key")) {
            keyMatched = xml.readElementText() == key;
            --depth;
            continue;
        }
        if (keyMatched && name == QLatin1String("string"))
            return xml.readElementText();
        keyMatched = false;
    }
    return {};
}

} // namespace

QmlUpdateService::QmlUpdateService(
    QNetworkAccessManager* manager, std::function<bool()> checkOnLaunch, QObject* parent)
    : QObject(parent)
    , m_network(manager)
    , m_checkOnLaunch(std::move(checkOnLaunch))
    , m_backend(SupabaseConfig::instance())
{
    m_periodicTimer = new QTimer(this);
    m_periodicTimer->setInterval(kPeriodicCheckMs);
    connect(m_periodicTimer, &QTimer::timeout, this, &QmlUpdateService::checkForUpdateNow);
    m_periodicTimer->start();
}

// ---- versions and packages ----

std::optional<std::array<int, 3>> QmlUpdateService::parseReleaseVersion(const QString& text)
{
    QString version = text.trimmed();
    if (version.isEmpty())
        return std::nullopt;
    if (version.front() == QLatin1Char('v') || version.front() == QLatin1Char('V'))
        version.remove(0, 1);
    if (version.isEmpty())
        return std::nullopt;
    const qsizetype tag = version.indexOf(QRegularExpression(QStringLiteral("[+-]")));
    if (tag == 0)
        return std::nullopt;
    if (tag > 0)
        version.truncate(tag);
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    std::array<int, 3> numbers {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        numbers[static_cast<std::size_t>(i)] = part.toInt();
    }
    return numbers;
}

bool QmlUpdateService::isNewerVersion(const QString& server, const QString& current)
{
    const auto serverVersion = parseReleaseVersion(server);
    const auto currentVersion = parseReleaseVersion(current);
    if (!serverVersion || !currentVersion)
        return false;
    return *serverVersion > *currentVersion;
}

QmlUpdateService::ReleaseArtifact QmlUpdateService::selectReleaseArtifact(const QJsonObject& release)
{
    return selectReleaseArtifact(release, QSysInfo::currentCpuArchitecture());
}

QmlUpdateService::ReleaseArtifact QmlUpdateService::selectReleaseArtifact(
    const QJsonObject& release, const QString& cpuArchitecture)
{
    if (cpuArchitecture.contains(QLatin1String("arm"))) {
        const ReleaseArtifact arm
            = readArtifactPair(release, "download_url_macos_arm64", "sha256_macos_arm64");
        if (isComplete(arm))
            return arm;
    }
    const ReleaseArtifact intel
        = readArtifactPair(release, "download_url_macos_x86_64", "sha256_macos_x86_64");
    if (isComplete(intel))
        return intel;
    return readArtifactPair(release, "download_url_macos", "sha256_macos");
}

bool QmlUpdateService::isAcceptableArtifact(const ReleaseArtifact& artifact)
{
    if (artifact.url.isEmpty() || !artifact.url.startsWith(QLatin1String("https://")))
        return false;
    if (artifact.sha256.size() != 64)
        return false;
    for (const QChar c : artifact.sha256)
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    return true;
}

// ---- installation ----

QString QmlUpdateService::installedVersion()
{
    return installedVersionFrom(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Info.plist")));
}

QString QmlUpdateService::installedVersionFrom(const QString& plistPath)
{
    QFile file(plistPath);
    QString version;
    if (file.open(QIODevice::ReadOnly))
        version = plistString(file, QStringLiteral("CFBundleShortVersionString")).trimmed();
    return version.isEmpty() ? kBuiltInVersion : version;
}

namespace {
QString& updaterPathForTests()
{
    static QString path;
    return path;
}
} // namespace

void QmlUpdateService::setUpdaterPathForTests(const QString& path)
{
    updaterPathForTests() = path;
}

QString QmlUpdateService::updaterPath()
{
    if (!updaterPathForTests().isEmpty())
        return QFileInfo::exists(updaterPathForTests()) ? updaterPathForTests() : QString();
    return updaterBesideApplication(QCoreApplication::applicationDirPath());
}

QString QmlUpdateService::downloadPageUrl() const
{
    return m_backend.baseUrl() + QStringLiteral("/downloads/");
}

// ---- the two checks ----

void QmlUpdateService::checkForUpdate()
{
    const bool forced = std::exchange(m_checkNowPending, false);
    if (!forced && !(m_checkOnLaunch && m_checkOnLaunch())) {
        logEvent("update_check", {{"result", "disabled"}});
        Q_EMIT updateCheckFinished(false, QStringLiteral("disabled"));
        return;
    }
    QNetworkReply* reply = sendReleaseRequest(kUpdateCheckTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onUpdateCheckReply(reply); });
}

void QmlUpdateService::checkForUpdateNow()
{
    m_checkNowPending = true;
    checkForUpdate();
}

void QmlUpdateService::startVersionGateCheck()
{
    QNetworkReply* reply = sendReleaseRequest(kVersionGateTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onVersionGateReply(reply); });
}

QNetworkReply* QmlUpdateService::sendReleaseRequest(int timeoutMs)
{
    QUrl url(m_backend.baseUrl() + QStringLiteral("/rest/v1/app_versions"), QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
    query.addQueryItem(QStringLiteral("order"), QStringLiteral("created_at.desc"));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1"));
    url.setQuery(query);
    QNetworkRequest request(url);
    // The anonymous key only: the user's token is never sent, so both checks work before sign-in.
    request.setRawHeader("apikey", m_backend.anonKey());
    request.setRawHeader("Authorization", QByteArray("Bearer ") + m_backend.anonKey());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    return m_network->get(request);
}

void QmlUpdateService::onUpdateCheckReply(QNetworkReply* reply)
{
    reply->deleteLater();
    const auto finishWith = [this](bool hasUpdate, const char* reason) {
        Q_EMIT updateCheckFinished(hasUpdate, QString::fromLatin1(reason));
    };
    if (reply->error() != QNetworkReply::NoError) {
        logEvent("update_check",
            {{"severity", "warn"}, {"result", "network"}, {"error", reply->errorString().toStdString()}});
        finishWith(false, "network");
        return;
    }
    const std::optional<QJsonObject> release = firstRelease(reply->readAll());
    const QString version = release ? release->value(QLatin1String("version_number")).toString() : QString();
    if (!release || version.isEmpty()) {
        logEvent("update_check", {{"severity", "warn"}, {"result", "noData"}});
        finishWith(false, "noData");
        return;
    }
    const QString installed = installedVersion();
    if (!isAcceptableArtifact(selectReleaseArtifact(*release))) {
        logEvent("update_check",
            {{"severity", "warn"}, {"result", "noArtifact"}, {"server", version.toStdString()},
                {"arch", QSysInfo::currentCpuArchitecture().toStdString()}});
        finishWith(false, "noArtifact");
        return;
    }
    if (isNewerVersion(version, installed)) {
        const bool wasAvailable = m_updateAvailable;
        m_latestVersion = version;
        m_updateMandatory = release->value(QLatin1String("is_mandatory")).toBool(false);
        m_updateAvailable = true;
        Q_EMIT latestVersionChanged();
        Q_EMIT updateMandatoryChanged();
        if (!wasAvailable)
            Q_EMIT updateAvailableChanged();
        logEvent("update_check",
            {{"result", "available"}, {"current", installed.toStdString()}, {"server", version.toStdString()},
                {"mandatory", boolText(m_updateMandatory)}});
        finishWith(true, "available");
        return;
    }
    if (m_updateAvailable) {
        m_updateAvailable = false;
        Q_EMIT updateAvailableChanged();
    }
    logEvent("update_check",
        {{"result", "upToDate"}, {"current", installed.toStdString()}, {"server", version.toStdString()}});
    finishWith(false, "upToDate");
}

void QmlUpdateService::onVersionGateReply(QNetworkReply* reply)
{
    reply->deleteLater();
    const QString installed = installedVersion();
    if (reply->error() != QNetworkReply::NoError) {
        logEvent("version_gate",
            {{"severity", "warn"}, {"result", "unreachable"}, {"error", reply->errorString().toStdString()},
                {"current", installed.toStdString()}});
        return;
    }
    const std::optional<QJsonObject> release = firstRelease(reply->readAll());
    if (!release) {
        logEvent("version_gate", {{"severity", "warn"}, {"result", "noData"}});
        return;
    }
    const QString version = release->value(QLatin1String("version_number")).toString();
    if (!isNewerVersion(version, installed)) {
        logEvent("version_gate",
            {{"result", "upToDate"}, {"current", installed.toStdString()},
                {"server", version.toStdString()}});
        return;
    }
    if (!isAcceptableArtifact(selectReleaseArtifact(*release))) {
        logEvent("version_gate",
            {{"severity", "warn"}, {"result", "noArtifact"}, {"current", installed.toStdString()},
                {"server", version.toStdString()},
                {"arch", QSysInfo::currentCpuArchitecture().toStdString()}});
        return;
    }
    m_latestVersion = version;
    Q_EMIT latestVersionChanged();
    if (!m_versionGateBlocked) {
        m_versionGateBlocked = true;
        Q_EMIT versionGateBlockedChanged();
    }
    logEvent("version_gate",
        {{"severity", "warn"}, {"result", "blocked"}, {"current", installed.toStdString()},
            {"server", version.toStdString()}});
}

// ---- the updater ----

void QmlUpdateService::startUpdate(bool repair)
{
    const QString updater = updaterPath();
    const QString installed = installedVersion();
    if (updater.isEmpty()) {
        logEvent("update_start",
            {{"severity", "warn"}, {"result", "updaterMissing"}, {"current", installed.toStdString()}});
        Q_EMIT errorOccurred(Lang::tr("dlg_update_updater_not_found"));
        return;
    }
    auto& dialogs = ortivex::ui::DialogProvider::instance();
    if (repair
        && dialogs.question(QApplication::activeWindow(), QStringLiteral("Ortivex"),
               Lang::tr("dlg_update_repair_confirm"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return;
    QStringList arguments {QStringLiteral("--current"), installed};
    if (repair)
        arguments << QStringLiteral("--force");
    const bool started = dialogs.startDetached(updater, arguments);
    logEvent("update_start",
        {{"severity", started ? "info" : "warn"}, {"result", started ? "started" : "launchFailed"},
            {"current", installed.toStdString()}, {"repair", boolText(repair)},
            {"gate", boolText(m_versionGateBlocked)}});
    if (!started) {
        Q_EMIT errorOccurred(Lang::tr("dlg_update_updater_launch_failed"));
        return;
    }
    QTimer::singleShot(kQuitAfterUpdaterStartMs, Qt::PreciseTimer, QCoreApplication::instance(),
        [] { ortivex::ui::DialogProvider::instance().quitApplication(); });
}

void QmlUpdateService::logEvent(const std::string& event, const std::map<std::string, std::string>& fields)
{
    core::logging::LogManager::instance().log(event, fields);
}
