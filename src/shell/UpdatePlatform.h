#pragma once

#include <QString>
#include <QStringList>

#include <memory>

/// Where the update manager's launch tasks put their files and how they run
/// the system's tools. On macOS: "/Applications", the user's home folder and
/// the real commands (launchctl, codesign, lsregister). Elsewhere a stand-in
/// writes exactly the same files below a root folder of its own and records
/// the commands instead of running them, so the tasks can be run and checked
/// on any machine without touching the system.
///
/// Threading: main thread. Failures are reported by return values only.
class UpdatePlatform {
public:
    virtual ~UpdatePlatform() = default;

    /// The folder that holds the installed program and the click-to-run bundle
    /// ("/Applications" on macOS).
    virtual QString applicationsFolder() const = 0;
    /// The user's home folder (its "Library/LaunchAgents" holds the agent).
    virtual QString homeFolder() const = 0;
    /// The folder of the running executable (where the updater lies beside it).
    virtual QString applicationDir() const = 0;

    /// Whether the launch tasks may write or remove `path`. The stand-in
    /// allows only paths inside its root, reached without symbolic links; macOS
    /// allows everything.
    virtual bool mayWrite(const QString& path) const = 0;

    /// Runs `program` with `arguments`, waits for it and returns its exit code
    /// (-1 when it could not be started or crashed).
    virtual int run(const QString& program, const QStringList& arguments) = 0;
};

/// The stand-in used off macOS. `root` holds "Applications" and, unless
/// `home` is given, "home"; commands are recorded in order, each as the
/// program followed by its arguments, joined by blanks. "launchctl load"
/// counts as a success (exit 0), as does every other recorded command.
class StandInUpdatePlatform : public UpdatePlatform {
public:
    explicit StandInUpdatePlatform(const QString& root, const QString& home = {}, const QString& appDir = {});

    QString applicationsFolder() const override;
    QString homeFolder() const override;
    QString applicationDir() const override;
    bool mayWrite(const QString& path) const override;
    int run(const QString& program, const QStringList& arguments) override;

    QString root() const { return root_; }
    /// The commands "run" so far.
    const QStringList& commands() const { return commands_; }

private:
    bool isInside(const QString& path, const QString& folder) const;

    QString root_;
    QString home_;
    QString appDir_;
    QStringList commands_;
};

/// The updater executable beside the program in `appDir`, else one folder up
/// ("OrtivexUpdater" or "../OrtivexUpdater"), as an absolute path; empty when
/// neither exists.
QString updaterBesideApplication(const QString& appDir);

/// The platform of this build: the real one on macOS, else a stand-in rooted
/// in the application-data location ("update-stand-in").
std::unique_ptr<UpdatePlatform> makeNativeUpdatePlatform();
