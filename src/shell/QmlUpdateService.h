#pragma once

// The program's view of published releases: the update check (at launch, on
// demand and every four hours), the version gate that blocks an outdated
// installation, and the start of the separate updater program.
//
// Both checks ask the backend's release table "app_versions" for its newest
// row with the anonymous key only, so they work before sign-in. A release
// counts only when it is newer than the installed version and carries a
// package for this machine with an https address and a SHA-256 hash. Every
// outcome is written to the event log ("update_check", "version_gate",
// "update_start"); the key and the request headers never are.
//
// Ownership: a child of the QML bridge. Threading: main thread only; replies
// arrive on it through the bridge's network manager.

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
    /// The package of a release chosen for this machine: the address (trimmed)
    /// and its SHA-256 (trimmed, lower-cased).
    struct ReleaseArtifact {
        QString url;
        QString sha256;
    };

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
    /// Starts the updater with "--current <installed>" (and "--force" for a
    /// repair, after the user confirmed) and quits 800 ms later.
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
    /// An https:// address and a 64-character lower-case hexadecimal hash.
    static bool isAcceptableArtifact(const ReleaseArtifact& artifact);

Q_SIGNALS:
    void updateAvailableChanged();
    void latestVersionChanged();
    void updateMandatoryChanged();
    void versionGateBlockedChanged();
    void updateCheckFinished(bool hasUpdate, QString reason);
    void errorOccurred(QString error);

private:
    QNetworkReply* sendReleaseRequest(int timeoutMs);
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
