#pragma once

// The updater's command line, the bundle it replaces and the version that
// bundle holds, and the package of a release row for this machine. Stateless:
// every call reads the arguments, the file system and the settings afresh.
// Reentrant; readBundleShortVersion (and so currentInstalledVersion) may block
// its caller for up to 4 s on macOS while PlistBuddy runs.

#include <QJsonObject>
#include <QString>
#include <QStringList>

/// True when one argument (program name included) equals `name` exactly.
bool hasOption(const QString& name);
/// The trimmed argument after the first `name`; empty when `name` is missing or
/// last, or the value is empty or begins with "-".
QString optionValue(const QString& name);

bool hasOption(const QStringList& arguments, const QString& name);
QString optionValue(const QStringList& arguments, const QString& name);

/// CFBundleShortVersionString of the bundle's Contents/Info.plist, trimmed, or
/// empty (no path, no file, no such key, tool missing or slower than 4 s).
QString readBundleShortVersion(const QString& bundlePath);

struct InstallTarget {
    QString destinationApp; ///< absolute path of the bundle the update writes
    QString legacyApp; ///< copy to remove after a successful install; empty when none
};

/// Where the update goes. From the process's arguments and executable folder.
InstallTarget resolveInstallTarget();
/// The same rules for given inputs: `installDir` the "--install-dir" value (may
/// be empty), `executableDir` the updater's folder, relative paths against
/// `workingDir`, `canonicalApp` the default destination.
InstallTarget resolveInstallTarget(const QString& installDir, const QString& executableDir,
    const QString& workingDir, const QString& canonicalApp);

/// --current's value; else the destination bundle's version; else the
/// settings' "Version" (organisation "Ortivex", application "OrtivexApp");
/// else "0.0.0". Never empty. --force/--repair do not change it: a repair
/// reinstalls this version or a newer one, never an older one.
QString currentInstalledVersion();

/// True under --force or --repair.
bool repairRequested();

/// The process id of the running program the swap script may wait for and
/// end: --pid's value when it is a positive number; else, in an automatic run
/// (--auto, started by the launch agent), the "ProgramPid" the program stores
/// at every start in the update settings; else 0 (none: nothing is ended). The
/// script also checks that the process still runs the program.
qint64 programPid();
