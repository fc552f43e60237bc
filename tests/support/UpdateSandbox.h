#pragma once
// Pieces of an update's sandbox shared by the updater's tests and the
// program's end-to-end tests: fake application bundles, zip packages and the
// stand-ins of the process tools the swap script calls, which only ever see
// the test's own fake application.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

/// Writes `bytes` to `path`, making its folder; executable for everyone when asked.
bool writeFileAt(const QString& path, const QByteArray& bytes, bool executable = false);
/// Writes <bundle>/Contents/Info.plist with `version` (none when empty) and an
/// executable Contents/MacOS/Ortivex: a script that appends "<version>" to the
/// file named by ORTIVEX_TEST_LAUNCH_LOG and exits with `exitCode`.
void writeFakeBundle(const QString& bundle, const QString& version, int exitCode = 0);
/// Zips the entries (paths relative to `folder`) into `zipPath` with zip -r.
bool zipFolder(const QString& folder, const QStringList& entries, const QString& zipPath);
QString sha256Hex(const QByteArray& bytes);
QByteArray readAll(const QString& path);

/// Writes the stand-ins of pgrep, pkill and killall into `binFolder`: they
/// see only the process whose pid the file ORTIVEX_TEST_APP_PIDFILE names
/// (as "Ortivex"), never another process of the machine.
void writeStandInProcessTools(const QString& binFolder);
/// `base` with the sandbox `root`'s tools first on PATH, its tmp/ as TMPDIR,
/// and ORTIVEX_TEST_APP_PIDFILE, ORTIVEX_TEST_LAUNCH_LOG and
/// ORTIVEX_UPDATER_IDLE_FILE inside it.
QProcessEnvironment updateSandboxEnvironment(const QString& root, QProcessEnvironment base);

} // namespace testsupport
