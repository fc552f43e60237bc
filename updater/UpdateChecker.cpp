/*
 * Asks the configured server for the newest release row and decides whether it should be
 * installed. check() does the network part and hands the answer to evaluate(), which works from
 * its arguments alone and can be run without a server. Each outcome reaches the callback as a flag
 * and an UpdateInfo, whose message explains a refusal. In evaluate() the order matters: the row's
 * trust comes first, then the version, then the package details.
 */
#include "UpdateChecker.h"

#include "InstallLocation.h"
#include "UpdaterPlatform.h"
#include "UpdaterText.h"

#include "core/net/AnswerLimit.h"

#include <QDebug>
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
/// The release query's transfer time-out and the largest answer taken (bytes).
constexpr int kReleaseQueryTimeoutMs = 30000;
constexpr qint64 kReleaseAnswerLimit = 1024 * 1024;
} // namespace

namespace {

QString configured(const char* environmentName, const QString& settingsKey)
{
    // The environment wins over the settings; a variable holding only blanks counts as unset.
    // These settings are stored under other names than the ones InstallLocation.cpp reads.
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
    // An empty text passes, so the caller has to check the length as well.
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// Takes its own copy of `info`, so whatever was filled in before the refusal still reaches the
// caller along with the message.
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
    // The earlier of the two signs, or -1 when neither occurs: in "1.6+a-b" the plus at 3 comes
    // before the minus at 5, so "1.6" remains.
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
        // Nine digits reach at most 999999999, which fits a quint32, so the sum below cannot
        // overflow.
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
    // No server configured, or one reached in clear: never asked, and the
    // answer still comes from the event loop, never from within check().
    const char* refusal = baseUrl.isEmpty()               ? "upd_ver_net"
        : !signedrelease::isAllowedReleaseServer(baseUrl) ? "upd_server_insecure"
                                                          : nullptr;
    if (refusal) {
        if (!baseUrl.isEmpty())
            qWarning().noquote() << "[Updater] release query refused: the server is not https with a host";
        // With `this` as context the timer is dropped if the checker is destroyed first. The
        // captured `refusal` points to a string literal and so stays valid until then.
        QTimer::singleShot(0, this, [callback, refusal] {
            UpdateInfo info;
            info.message = updTr(refusal);
            callback(false, info);
        });
        return;
    }

    // Newest first and limited to one row, so evaluate() needs to look at the first element only.
    // The single arg() call leaves percent signs within the base address alone.
    QNetworkRequest request(QUrl(QStringLiteral("%1/rest/v1/%2?select=*&order=created_at.desc&limit=1")
                                     .arg(baseUrl, QStringLiteral("app_versions")),
        QUrl::TolerantMode));
    request.setRawHeader("apikey", key);
    request.setRawHeader("Authorization", "Bearer " + key);
    // The key goes to the configured backend only: redirects stay within its
    // origin, a stalled answer ends, and a release row is small.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(kReleaseQueryTimeoutMs);
    updater::applyTestTrust(request);
    QNetworkReply* reply = m_network->get(request);
    answerlimit::limitAnswer(reply, kReleaseAnswerLimit);
    // Bound to `this`: once the checker is gone, the callback is not called.
    connect(reply, &QNetworkReply::finished, this, [reply, callback] {
        // Deleted later because this runs inside the reply's own signal; its data is still read
        // below.
        reply->deleteLater();
        // Qt reports HTTP error answers here too, not only lost connections.
        if (reply->error() != QNetworkReply::NoError) {
            UpdateInfo info;
            info.message = updTr("upd_ver_net");
            callback(false, info);
            return;
        }
        // The installed version is read now rather than when the query began, so it reflects the
        // disk at this moment.
        const auto [available, info] = evaluate(reply->readAll(), currentInstalledVersion(),
            updater::machineArchitecture(), updater::trustedReleaseKeys(), repairRequested());
        callback(available, info);
    });
}

std::pair<bool, UpdateInfo> UpdateChecker::evaluate(const QByteArray& body, const QString& installedVersion,
    const QString& architecture, const signedrelease::PublicKeys& keys, bool repair)
{
    UpdateInfo info;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // An error object in place of an array, an empty array and invalid JSON all end here.
    if (!document.isArray() || document.array().isEmpty())
        return refuse(info, "upd_ver_failed");
    const QJsonObject row = document.array().first().toObject();
    const QString published = row.value(QLatin1String("version_number")).toString();
    if (published.isEmpty())
        return refuse(info, "upd_ver_failed");
    info.version = published;
    // Nothing of an untrusted row is used: not its version, flag or package.
    const signedrelease::RowTrust trust = signedrelease::verifyReleaseRow(row, keys);
    if (trust != signedrelease::RowTrust::Trusted) {
        qWarning().noquote() << "[Updater] release row ignored:" << signedrelease::rowTrustName(trust);
        return refuse(info, "upd_release_untrusted");
    }
    const std::optional<VersionTriple> offered = parseVersion(published);
    if (!offered) {
        info.message = updTr("upd_ver_invalid").arg(published);
        return {false, info};
    }
    // An installed version that cannot be parsed counts as 0.0.0, so any higher release is offered
    // instead of the update being blocked.
    const VersionTriple installed = parseVersion(installedVersion).value_or(VersionTriple {0, 0, 0});
    // Filled in before the versions are compared, so an "up to date" result carries the notes and
    // package details too.
    info.releaseNotes = row.value(QLatin1String("release_notes")).toString();
    info.mandatory = row.value(QLatin1String("is_mandatory")).toBool(false);
    const signedrelease::Artifact artifact = signedrelease::artifactForMachine(row, architecture);
    info.downloadUrl = artifact.url;
    info.sha256 = artifact.sha256;
    info.signature = artifact.signature;
    // With 1.6.0 installed, a repair refuses 1.5.9 and accepts 1.6.0 or 1.7.0; a normal check
    // accepts only 1.7.0 of these.
    if (repair && *offered < installed) {
        info.message = updTr("upd_release_older").arg(published.trimmed(), installedVersion);
        return {false, info};
    }
    if (!repair && !(*offered > installed)) {
        info.message = updTr("upd_up_to_date").arg(installedVersion);
        return {false, info};
    }
    // Checked after the version, so a machine that needs no update is not told that a package is
    // missing.
    if (info.downloadUrl.isEmpty() || info.sha256.isEmpty())
        return refuse(info, "upd_no_pkg_os");
    if (!signedrelease::isSecurePackageUrl(info.downloadUrl))
        return refuse(info, "upd_insecure_url");
    // ASCII hexadecimal only: other Unicode digits could never match a digest.
    if (info.sha256.size() != 64 || !isLowerHex(info.sha256))
        return refuse(info, "upd_sha_unverifiable");
    // Only its presence is tested here, as the package has not been downloaded yet.
    if (info.signature.isEmpty())
        return refuse(info, "upd_sig_missing");
    return {true, info};
}
