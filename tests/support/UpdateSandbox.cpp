#include "support/UpdateSandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace testsupport {

bool writeFileAt(const QString& path, const QByteArray& bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (executable)
        file.setPermissions(
            file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return true;
}

void writeFakeBundle(const QString& bundle, const QString& version, int exitCode)
{
    QByteArray plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                       "\t<key>CFBundleName</key>\n\t<string>Ortivex</string>\n";
    if (!version.isEmpty())
        plist += "\t<key>CFBundleShortVersionString</key>\n\t<string>" + version.toUtf8() + "</string>\n";
    plist += "</dict>\n</plist>\n";
    writeFileAt(bundle + QStringLiteral("/Contents/Info.plist"), plist);
    const QByteArray program = "#!/bin/bash\necho '" + version.toUtf8()
        + "' >> \"${ORTIVEX_TEST_LAUNCH_LOG:-/dev/null}\"\nexit " + QByteArray::number(exitCode) + "\n";
    writeFileAt(bundle + QStringLiteral("/Contents/MacOS/Ortivex"), program, true);
}

bool zipFolder(const QString& folder, const QStringList& entries, const QString& zipPath)
{
    QFile::remove(zipPath);
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(
        QStringLiteral("zip"), QStringList {QStringLiteral("-q"), QStringLiteral("-r"), zipPath} + entries);
    return zip.waitForFinished(30000) && zip.exitCode() == 0;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// pgrep -x NAME: alive when NAME is the application and the pid file's process
// lives; pkill -x / killall -TERM: SIGTERM to that process only. The real
// tools would match any process of that name on the machine.
const char* const kPgrepStub = R"SH(#!/bin/bash
name="${@: -1}"
case "$name" in Ortivex|QOrtivexApp) ;; *) exit 1 ;; esac
pid="$(cat "$ORTIVEX_TEST_APP_PIDFILE" 2>/dev/null)"
[ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
)SH";
const char* const kKillStub = R"SH(#!/bin/bash
name="${@: -1}"
case "$name" in Ortivex|QOrtivexApp) ;; *) exit 1 ;; esac
pid="$(cat "$ORTIVEX_TEST_APP_PIDFILE" 2>/dev/null)"
[ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
)SH";

} // namespace

void writeStandInProcessTools(const QString& binFolder)
{
    writeFileAt(binFolder + QStringLiteral("/pgrep"), kPgrepStub, true);
    writeFileAt(binFolder + QStringLiteral("/pkill"), kKillStub, true);
    writeFileAt(binFolder + QStringLiteral("/killall"), kKillStub, true);
}

QProcessEnvironment updateSandboxEnvironment(const QString& root, QProcessEnvironment env)
{
    env.insert(QStringLiteral("PATH"), root + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("ORTIVEX_TEST_APP_PIDFILE"), root + QStringLiteral("/app.pid"));
    env.insert(QStringLiteral("ORTIVEX_TEST_LAUNCH_LOG"), root + QStringLiteral("/launches.log"));
    env.insert(QStringLiteral("ORTIVEX_UPDATER_IDLE_FILE"), root + QStringLiteral("/idle"));
    return env;
}

} // namespace testsupport
