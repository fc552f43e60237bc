#pragma once

#include <QObject>
#include <QString>

#include <memory>

class UpdatePlatform;

/// Prepares the machine for updates at every start: keeps the installed
/// version and the running program's process id in the update settings that
/// the updater reads (organisation "Ortivex", application "OrtivexApp"),
/// installs a per-user launch agent that runs the updater with "--auto" once
/// a day, and rebuilds the click-to-run bundle "Ortivex Labs Update.app" that
/// starts a forced reinstall. It does not talk to the backend.
///
/// The files go where the UpdatePlatform says: on macOS "/Applications" and
/// ~/Library/LaunchAgents with launchctl, codesign and lsregister; elsewhere
/// below the stand-in's root, with the commands recorded instead of run.
/// Every step fails silently: a file that cannot be written ends its task at
/// that step and leaves earlier steps in place; nothing is shown to the user.
///
/// Threading: main thread, synchronously during start-up.
class UpdateManager : public QObject {
    Q_OBJECT
public:
    /// Uses the platform of this build (makeNativeUpdatePlatform).
    explicit UpdateManager(QObject* parent = nullptr);
    /// Uses `platform`, which must outlive the manager.
    UpdateManager(UpdatePlatform& platform, QObject* parent = nullptr);
    ~UpdateManager() override;

    /// The launch agent's label, which also names its property-list file.
    static QString launchAgentLabel();
    /// The click-to-run bundle's identifier.
    static QString launcherBundleIdentifier();
    /// The generation of the agent's property list; a stored other one rewrites it.
    static constexpr int kLaunchAgentGeneration = 2;

    /// Stores `version` under "Version" in the update settings.
    void writeRegistryVersion(const QString& version);
    /// The stored "Version", "0.0.0" when missing.
    QString readRegistryVersion() const;
    /// Makes "Version" the running program's version (written only when it
    /// differs) and "ProgramPid" this process's id: the only process the
    /// automatic updater's swap waits for and ends.
    void enforceRegistryConsistency();
    /// The stored "ProgramPid", 0 when missing.
    qint64 readProgramPid() const;
    /// Writes and loads the launch agent when the updater's path, the stored
    /// generation or the agent file changed. Does nothing without an updater
    /// beside the executable; a failed load stores nothing, so the next start retries.
    void registerScheduledTask();
    /// Rebuilds the click-to-run bundle (property list, three localized names,
    /// launcher script 0755, icon copied once), removes the former bundle and
    /// launcher names, then signs and registers the bundle.
    void installClickToRunShortcuts();
    /// Does nothing: the launch check is made by the shell through the update service.
    void checkOnLaunch();

private:
    std::unique_ptr<UpdatePlatform> ownPlatform_;
    UpdatePlatform* platform_ = nullptr;
};
