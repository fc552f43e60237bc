/*
 * Asks the backend for its newest release row, decides whether that row may be believed and beats
 * the installed version, and starts the updater program on request. Both checks build their
 * request in sendReleaseRequest and pass the answer through trustedRelease before they read a
 * field of it. After that the update check reports through updateCheckFinished, while the version
 * gate only logs or blocks. They share the latest version and the backend settings, but each keeps
 * its own flag, so neither clears the other's. Replies arrive later, through the event loop.
 */
#include "shell/QmlUpdateService.h"

#include "core/logging/LogManager.h"
#include "infrastructure/backend/BackendRequest.h"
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

// Used when the property list gives no version. It must stay readable by parseReleaseVersion:
// isNewerVersion answers false for a version it cannot read, and no release would then count as
// newer.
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
    // Broken JSON gives a null document, which is not an array, so it ends in the same branch as
    // an answer of the wrong shape.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray() || document.array().isEmpty())
        return std::nullopt;
    return document.array().first().toObject();
}

std::optional<signedrelease::PublicKeys>& releaseKeysForTests()
{
    static std::optional<signedrelease::PublicKeys> keys;
    return keys;
}

/// The string value of `key` in the top-level dictionary of an XML property list.
QString plistString(QIODevice& device, const QString& key)
{
    // Reads forward once and stops at the first match. A key and its value are siblings, so
    // keyMatched carries the match from one element to the next. A parse error makes atEnd true,
    // which ends the loop with an empty result.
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
            // Forgets the match when leaving the top level, so a key of the same name inside a
            // nested dictionary is not taken for a top-level one.
            keyMatched = false;
            continue;
        }
        const QStringView name = xml.name();
        if (name == QLatin1String("key")) {
            keyMatched = xml.readElementText() == key;
            // readElementText has already consumed the end tag, so the EndElement branch will not
            // see it and the count is lowered here. Without this the next sibling would be counted
            // at depth 4 and skipped.
            --depth;
            continue;
        }
        if (keyMatched && name == QLatin1String("string"))
            return xml.readElementText();
        // Another element has used up the key: an integer after the wanted key yields no value,
        // and a string further on is not taken for it.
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
    // The first timeout comes one interval after construction, 4 * 60 * 60 * 1000 = 14,400,000 ms,
    // so the timer does not stand in for the check at launch.
    m_periodicTimer = new QTimer(this);
    m_periodicTimer->setInterval(kPeriodicCheckMs);
    // Goes through checkForUpdateNow, so the periodic check runs even when the launch-time check
    // is switched off.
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
    // The tag plays no part in the comparison: v1.6.0-beta gives {1, 6, 0}, the same as 1.6.0, so
    // neither is newer than the other. A tag at position 0 leaves no number and is refused.
    const qsizetype tag = version.indexOf(QRegularExpression(QStringLiteral("[+-]")));
    if (tag == 0)
        return std::nullopt;
    if (tag > 0)
        version.truncate(tag);
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    // Parts that are not given stay 0, so 1.6 equals 1.6.0.
    std::array<int, 3> numbers {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // split keeps empty parts, so 1..2 is refused here. Nine digits make at most 999,999,999,
        // below the int limit of 2,147,483,647, so toInt cannot overflow; ten digits could.
        if (part.isEmpty() || part.size() > 9)
            return std::nullopt;
        // Compares with the ASCII digits, because QChar::isDigit would also accept digits of other
        // scripts.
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
    // An unreadable version on either side means "not newer", so a malformed row can neither offer
    // an update nor close the gate.
    if (!serverVersion || !currentVersion)
        return false;
    // Arrays compare element by element as numbers: {1, 10, 0} is above {1, 9, 3}, although the
    // text "1.10.0" sorts before "1.9.3".
    return *serverVersion > *currentVersion;
}

QmlUpdateService::ReleaseArtifact QmlUpdateService::selectReleaseArtifact(const QJsonObject& release)
{
    return selectReleaseArtifact(release, QSysInfo::currentCpuArchitecture());
}

QmlUpdateService::ReleaseArtifact QmlUpdateService::selectReleaseArtifact(
    const QJsonObject& release, const QString& cpuArchitecture)
{
    return signedrelease::artifactForMachine(release, cpuArchitecture);
}

bool QmlUpdateService::isAcceptableArtifact(const ReleaseArtifact& artifact)
{
    // Looks at the form only: the package signature has to be present, but nothing is verified
    // against it here.
    if (!signedrelease::isSecurePackageUrl(artifact.url) || artifact.signature.isEmpty())
        return false;
    // A SHA-256 has 32 bytes of two hexadecimal digits each, hence 64 characters. The loop below
    // refuses upper-case digits, so the hash must arrive lower-cased.
    if (artifact.sha256.size() != 64)
        return false;
    for (const QChar c : artifact.sha256)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    return true;
}

signedrelease::PublicKeys QmlUpdateService::releaseKeys()
{
    // Read anew for each reply, so keys set or restored between two checks apply from the next
    // reply on.
    return releaseKeysForTests() ? *releaseKeysForTests() : signedrelease::builtInPublicKeys();
}

void QmlUpdateService::setReleaseKeysForTests(const signedrelease::PublicKeys& keys)
{
    releaseKeysForTests() = keys.isEmpty() ? std::nullopt : std::optional(keys);
}

// ---- installation ----

QString QmlUpdateService::installedVersion()
{
    // From /Applications/Name.app/Contents/MacOS this gives
    // /Applications/Name.app/Contents/Info.plist; cleanPath folds the ".." away as text.
    return installedVersionFrom(
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Info.plist")));
}

QString QmlUpdateService::installedVersionFrom(const QString& plistPath)
{
    // The fallback covers a file that cannot be opened, a key that is not found and a value that
    // is blank after trimming.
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
    // A test path switches the search beside the program off altogether. If nothing exists at that
    // path the result is empty, which startUpdate treats as a missing updater.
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
    // The flag is taken and cleared in one step, so it forces this check alone; left set, it would
    // carry a later launch-time check past a disabled setting. An empty m_checkOnLaunch counts as
    // off.
    const bool forced = std::exchange(m_checkNowPending, false);
    if (!forced && !(m_checkOnLaunch && m_checkOnLaunch())) {
        logEvent("update_check", {{"result", "disabled"}});
        Q_EMIT updateCheckFinished(false, QStringLiteral("disabled"));
        return;
    }
    // A null reply means nothing was sent and no finished signal will follow, so the result has to
    // be emitted here.
    QNetworkReply* reply = sendReleaseRequest(kUpdateCheckTimeoutMs, "update_check");
    if (!reply) {
        Q_EMIT updateCheckFinished(false, QStringLiteral("insecureServer"));
        return;
    }
    // With "this" as the context object Qt drops the connection when the service is destroyed, so
    // the handler cannot run on a dead object.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onUpdateCheckReply(reply); });
}

void QmlUpdateService::checkForUpdateNow()
{
    m_checkNowPending = true;
    checkForUpdate();
}

void QmlUpdateService::startVersionGateCheck()
{
    QNetworkReply* reply = sendReleaseRequest(kVersionGateTimeoutMs, "version_gate");
    if (reply)
        connect(reply, &QNetworkReply::finished, this, [this, reply] { onVersionGateReply(reply); });
}

QNetworkReply* QmlUpdateService::sendReleaseRequest(int timeoutMs, const std::string& event)
{
    // A release answer in clear could be read and changed on the way: never asked.
    if (!signedrelease::isAllowedReleaseServer(m_backend.baseUrl())) {
        logEvent(event, {{"severity", "warn"}, {"result", "insecureServer"}});
        return nullptr;
    }
    QUrl url(m_backend.baseUrl() + QStringLiteral("/rest/v1/app_versions"), QUrl::TolerantMode);
    QUrlQuery query;
    // Newest first with a limit of 1 leaves the wanted row alone in the array, which is why
    // firstRelease may simply take the first element. Newest goes by creation time, not by version
    // number.
    query.addQueryItem(QStringLiteral("select"), QStringLiteral("*"));
    query.addQueryItem(QStringLiteral("order"), QStringLiteral("created_at.desc"));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("1"));
    url.setQuery(query);
    // The anonymous key only: the user's token is never sent, so both checks work before sign-in.
    // The backend's request rules hold here too: redirects within the origin,
    // the time-out, and the size limit of a JSON answer.
    const QNetworkRequest request
        = backendrequest::authorizedRequest(url, m_backend.anonKey(), m_backend.anonKey(), timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    // Attached before control returns to the event loop, so the limit is in place before the
    // handler for the finished reply can run.
    backendrequest::limitAnswer(reply, backendrequest::kJsonAnswerLimit);
    return reply;
}

void QmlUpdateService::onUpdateCheckReply(QNetworkReply* reply)
{
    // Scheduled first so that each early return below frees the reply; it stays usable until
    // control is back in the event loop.
    reply->deleteLater();
    const auto finishWith = [this](bool hasUpdate, const char* reason) {
        Q_EMIT updateCheckFinished(hasUpdate, QString::fromLatin1(reason));
    };
    // A failed request leaves the stored offer untouched, as do the refusals below, so an update
    // found earlier stays available through a network outage.
    if (reply->error() != QNetworkReply::NoError) {
        logEvent("update_check",
            {{"severity", "warn"}, {"result", "network"}, {"error", reply->errorString().toStdString()}});
        finishWith(false, "network");
        return;
    }
    // trustedRelease sets this on each path that returns nothing, and to a string literal, so the
    // pointer is valid below and outlives the call.
    const char* refusal = nullptr;
    const std::optional<QJsonObject> release = trustedRelease(reply->readAll(), "update_check", &refusal);
    if (!release) {
        finishWith(false, refusal);
        return;
    }
    const QString version = release->value(QLatin1String("version_number")).toString();
    if (version.isEmpty()) {
        logEvent("update_check", {{"severity", "warn"}, {"result", "noData"}});
        finishWith(false, "noData");
        return;
    }
    const QString installed = installedVersion();
    // The package is examined before the versions are compared, so a release without a usable one
    // ends as "noArtifact" even when it is not newer. onVersionGateReply uses the opposite order.
    if (!isAcceptableArtifact(selectReleaseArtifact(*release))) {
        logEvent("update_check",
            {{"severity", "warn"}, {"result", "noArtifact"}, {"server", version.toStdString()},
                {"arch", QSysInfo::currentCpuArchitecture().toStdString()}});
        finishWith(false, "noArtifact");
        return;
    }
    if (isNewerVersion(version, installed)) {
        // Remembered so that updateAvailableChanged fires only on the step from false to true. The
        // three fields are set before the first signal, so a slot that reads them sees one
        // consistent release.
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
    // Also reached when the version text cannot be parsed. Only the offer is withdrawn; the latest
    // version and the mandatory flag keep their last values.
    if (m_updateAvailable) {
        m_updateAvailable = false;
        Q_EMIT updateAvailableChanged();
    }
    logEvent("update_check",
        {{"result", "upToDate"}, {"current", installed.toStdString()}, {"server", version.toStdString()}});
    finishWith(false, "upToDate");
}

std::optional<QJsonObject> QmlUpdateService::trustedRelease(
    const QByteArray& body, const std::string& event, const char** refusal)
{
    const std::optional<QJsonObject> release = firstRelease(body);
    if (!release) {
        *refusal = "noData";
        logEvent(event, {{"severity", "warn"}, {"result", *refusal}});
        return std::nullopt;
    }
    // Nothing of an unsigned or forged row counts: not its version, its
    // mandatory flag nor its package.
    const signedrelease::RowTrust trust = signedrelease::verifyReleaseRow(*release, releaseKeys());
    if (trust != signedrelease::RowTrust::Trusted) {
        *refusal = "untrusted";
        logEvent(event,
            {{"severity", "warn"}, {"result", "untrusted"}, {"reason", signedrelease::rowTrustName(trust)}});
        return std::nullopt;
    }
    return release;
}

// Failures only log and return, so an unreachable server or a refused row does not block the
// program. The row's mandatory flag is not consulted: with 1.5.1 installed, a trusted 1.6.0 with a
// usable package blocks, while 1.5.1 or 1.4.9 is logged as "upToDate".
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
    const char* refusal = nullptr;
    const std::optional<QJsonObject> release = trustedRelease(reply->readAll(), "version_gate", &refusal);
    if (!release)
        return;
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
    // A repeated hit refreshes the version above but does not announce the block again.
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
    // Looked up before the repair question, so the user is not asked to confirm something that
    // cannot start.
    const QString updater = updaterPath();
    const QString installed = installedVersion();
    if (updater.isEmpty()) {
        logEvent("update_start",
            {{"severity", "warn"}, {"result", "updaterMissing"}, {"current", installed.toStdString()}});
        Q_EMIT errorOccurred(Lang::tr("dlg_update_updater_not_found"));
        return;
    }
    auto& dialogs = ortivex::ui::DialogProvider::instance();
    // "No" is the default button, so a repair needs a deliberate choice. An answer other than
    // "Yes" leaves without a log entry or an error.
    if (repair
        && dialogs.question(QApplication::activeWindow(), QStringLiteral("Ortivex"),
               Lang::tr("dlg_update_repair_confirm"), QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return;
    QStringList arguments {QStringLiteral("--current"), installed, QStringLiteral("--pid"),
        QString::number(QCoreApplication::applicationPid())};
    if (repair)
        arguments << QStringLiteral("--force");
    // The quit below depends on this result: after a failed launch the program stays open and
    // shows the error.
    const bool started = dialogs.startDetached(updater, arguments);
    logEvent("update_start",
        {{"severity", started ? "info" : "warn"}, {"result", started ? "started" : "launchFailed"},
            {"current", installed.toStdString()}, {"repair", boolText(repair)},
            {"gate", boolText(m_versionGateBlocked)}});
    if (!started) {
        Q_EMIT errorOccurred(Lang::tr("dlg_update_updater_launch_failed"));
        return;
    }
    // The context is the application object and the lambda captures nothing, so the quit still
    // happens if the service is destroyed during the delay.
    QTimer::singleShot(kQuitAfterUpdaterStartMs, Qt::PreciseTimer, QCoreApplication::instance(),
        [] { ortivex::ui::DialogProvider::instance().quitApplication(); });
}

void QmlUpdateService::logEvent(const std::string& event, const std::map<std::string, std::string>& fields)
{
    core::logging::LogManager::instance().log(event, fields);
}
