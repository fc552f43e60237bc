#pragma once

// The program's view of published releases: the update check (at launch, on
// demand and every four hours), the version gate that blocks an outdated
// installation, and the start of the separate updater program.
//
// Both checks ask the backend's release table "app_versions" for its newest
// row with the anonymous key only, so they work before sign-in; a backend
// that is not https with a host (a loopback address excepted) is not asked.
// A release counts only when its row is signed with a release key (an
// unsigned or forged row is ignored, with its reason in the log), it is newer
// than the installed version and it carries a package for this machine with
// an https address with a host, a SHA-256 hash and a package signature. Every
// outcome is written to the event log ("update_check", "version_gate",
// "update_start"); the key and the request headers never are.
//
// Ownership: a child of the QML bridge. Threading: main thread only; replies
// arrive on it through the bridge's network manager.

#include "core/update/ReleaseSignature.h"
#include "infrastructure/backend/SupabaseConfig.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class QmlUpdateService : public QObject {
    Q_OBJECT
public:
    /// The package of a release chosen for this machine: the address and its
    /// signature (trimmed) and its SHA-256 (trimmed, lower-cased).
    using ReleaseArtifact = signedrelease::Artifact;

    static constexpr int kPeriodicCheckMs = 4 * 60 * 60 * 1000;
    static constexpr int kUpdateCheckTimeoutMs = 20000;
    static constexpr int kVersionGateTimeoutMs = 15000;
    static constexpr int kQuitAfterUpdaterStartMs = 800;

    /// `checkOnLaunch` says whether the launch-time check is enabled (read at
    /// each check). Starts the periodic check. The backend is the configured one.
    QmlUpdateService(QNetworkAccessManager* manager, std::function<bool()> checkOnLaunch, QObject* parent);

    /// The backend asked by both checks (tests point it at a local server).
    void setBackendConfig(const SupabaseConfig& config) { m_backend = config; }
    const SupabaseConfig& backendConfig() const { return m_backend; }

    bool updateAvailable() const { return m_updateAvailable; }
    /// The "version_number" of the last "available" check or "blocked" gate, as sent.
    QString latestVersion() const { return m_latestVersion; }
    bool updateMandatory() const { return m_updateMandatory; }
    /// Set once the gate found a newer release with a usable package; never cleared.
    bool versionGateBlocked() const { return m_versionGateBlocked; }

    /// The launch-time check: sends nothing (finishing with "disabled") when
    /// checks at launch are off, unless called through checkForUpdateNow.
    void checkForUpdate();
    /// Always asks the server.
    void checkForUpdateNow();
    /// Sends the version gate's request.
    void startVersionGateCheck();
    /// Starts the updater with "--current <installed>" and "--pid <this
    /// process>" (the only process its swap may end), and "--force" for a
    /// repair after the user confirmed; quits 800 ms later.
    void startUpdate(bool repair);
    bool updaterAvailable() const { return !updaterPath().isEmpty(); }
    /// "<app dir>/OrtivexUpdater", else "<app dir>/../OrtivexUpdater"; empty when neither exists.
    static QString updaterPath();
    /// For tests: the updater updaterPath() gives instead (an update installed
    /// into a sandbox bundle); empty restores the search beside the program.
    static void setUpdaterPathForTests(const QString& path);
    /// The backend base URL followed by "/downloads/".
    QString downloadPageUrl() const;
    /// "CFBundleShortVersionString" of the bundle's Contents/Info.plist, else "1.5.1".
    static QString installedVersion();
    /// The same read from the property list at `plistPath`.
    static QString installedVersionFrom(const QString& plistPath);

    /// (major, minor, patch) of "[v]N[.N[.N]][(-|+)tag]", each 1 to 9 digits; nothing when invalid.
    static std::optional<std::array<int, 3>> parseReleaseVersion(const QString& text);
    /// True when both are valid and `server` is the higher version.
    static bool isNewerVersion(const QString& server, const QString& current);
    /// The package for this machine: ARM prefers arm64, then x86_64; others
    /// x86_64; then the generic pair as it is.
    static ReleaseArtifact selectReleaseArtifact(const QJsonObject& release);
    /// The same for a given CPU architecture name (as QSysInfo gives it).
    static ReleaseArtifact selectReleaseArtifact(const QJsonObject& release, const QString& cpuArchitecture);
    /// An https:// address with a host, a 64-character lower-case hexadecimal
    /// hash and a package signature.
    static bool isAcceptableArtifact(const ReleaseArtifact& artifact);
    /// The release keys rows must be signed with: the built-in ones, or for
    /// tests the keys set here (empty restores the built-in ones).
    static signedrelease::PublicKeys releaseKeys();
    static void setReleaseKeysForTests(const signedrelease::PublicKeys& keys);

Q_SIGNALS:
    void updateAvailableChanged();
    void latestVersionChanged();
    void updateMandatoryChanged();
    void versionGateBlockedChanged();
    void updateCheckFinished(bool hasUpdate, QString reason);
    void errorOccurred(QString error);

private:
    /// The request, or nothing (logged under `event`) when the backend is not
    /// https with a host or loopback.
    QNetworkReply* sendReleaseRequest(int timeoutMs, const std::string& event);
    /// The first row of a reply body when it is signed with a release key;
    /// otherwise nothing, with `refusal` "noData" or "untrusted", logged under
    /// `event` (an untrusted row with its reason).
    std::optional<QJsonObject> trustedRelease(
        const QByteArray& body, const std::string& event, const char** refusal);
    void onUpdateCheckReply(QNetworkReply* reply);
    void onVersionGateReply(QNetworkReply* reply);
    static void logEvent(const std::string& event, const std::map<std::string, std::string>& fields);

    QNetworkAccessManager* m_network = nullptr;
    std::function<bool()> m_checkOnLaunch;
    SupabaseConfig m_backend;
    QTimer* m_periodicTimer = nullptr;
    bool m_updateAvailable = false;
    QString m_latestVersion;
    bool m_updateMandatory = false;
    bool m_versionGateBlocked = false;
    bool m_checkNowPending = false;
};
