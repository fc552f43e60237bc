#pragma once

// Fixtures of the updater's tests: scoped overrides of the process's
// arguments, folders and environment; fake application bundles and zip
// packages; a sandbox in which the swap script runs with stub process tools
// that only ever see the test's own fake application.

#include "SwapScript.h"
#include "UpdaterPlatform.h"
#include "support/UpdateSandbox.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <ostream>

/// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace updatertest {

/// Restores the platform overrides and the named environment variables on exit.
class ScopedPlatform {
public:
    ScopedPlatform();
    ~ScopedPlatform();
    ScopedPlatform& arguments(const QStringList& withoutProgramName);
    ScopedPlatform& executableDir(const QString& dir);
    ScopedPlatform& cpu(const QString& architecture);
    ScopedPlatform& env(const char* name, const QString& value);

private:
    updater::PlatformOverrides saved_;
    QList<QPair<QByteArray, std::optional<QByteArray>>> savedEnv_;
};

using testsupport::readAll;
using testsupport::sha256Hex;
using testsupport::writeFakeBundle;
using testsupport::zipFolder;

/// A file `file -b` takes for an ELF program of another processor (aarch64).
void writeForeignElf(const QString& path);

/// A folder for one swap: the installed bundle's parent ("Applications"), a
/// package root, stub pgrep/pkill/killall first on PATH, a launch log, a pid
/// file of the fake running application and an idle-time file.
class SwapSandbox {
public:
    SwapSandbox();
    bool isValid() const { return dir_.isValid(); }
    QString path(const QString& relative = {}) const;
    QString dstApp() const { return path(QStringLiteral("Applications/Ortivex.app")); }
    QString statusFile() const { return path(QStringLiteral("tmp/ortivex_update.status")); }
    /// The versions launched so far, one per line.
    QString launches() const;
    /// Values for a swap from `srcApp` into dstApp() (interactive, this machine).
    SwapScriptValues values(const QString& srcRoot, const QString& srcApp, const QString& version) const;
    /// Starts a stand-in of the running application (a sleeping process whose
    /// command is "Ortivex", as the program's is, and whose pid the stubs see);
    /// stopped by the destructor or by a SIGTERM. Returns its pid, to be handed
    /// to the script as the program's.
    qint64 startRunningApp();
    /// Another such process, the caller's to end.
    qint64 startLookalike() const;
    bool runningAppAlive() const;
    void setIdleSeconds(int seconds);
    /// Writes the script to tmp/ and runs it with bash; returns its exit code
    /// (-1 when it did not end within `timeoutMs`).
    int run(const SwapScriptValues& values, int timeoutMs = 60000);
    /// The environment the script and the updater need here.
    QProcessEnvironment environment() const;
    ~SwapSandbox();

private:
    QTemporaryDir dir_;
    qint64 runningPid_ = 0;
};

} // namespace updatertest
