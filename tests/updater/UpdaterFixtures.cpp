#include "UpdaterFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>

namespace updatertest {

ScopedPlatform::ScopedPlatform()
    : saved_(updater::platformOverrides())
{
}

ScopedPlatform::~ScopedPlatform()
{
    updater::platformOverrides() = saved_;
    for (auto it = savedEnv_.crbegin(); it != savedEnv_.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

ScopedPlatform& ScopedPlatform::arguments(const QStringList& withoutProgramName)
{
    updater::platformOverrides().arguments
        = QStringList {QStringLiteral("OrtivexUpdater")} + withoutProgramName;
    return *this;
}

ScopedPlatform& ScopedPlatform::executableDir(const QString& dir)
{
    updater::platformOverrides().executableDir = dir;
    return *this;
}

ScopedPlatform& ScopedPlatform::cpu(const QString& architecture)
{
    updater::platformOverrides().cpuArchitecture = architecture;
    return *this;
}

ScopedPlatform& ScopedPlatform::env(const char* name, const QString& value)
{
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(name))
        previous = qgetenv(name);
    savedEnv_.append({QByteArray(name), previous});
    qputenv(name, value.toUtf8());
    return *this;
}

static bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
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
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"), plist);
    const QByteArray program = "#!/bin/bash\necho '" + version.toUtf8()
        + "' >> \"${ORTIVEX_TEST_LAUNCH_LOG:-/dev/null}\"\nexit " + QByteArray::number(exitCode) + "\n";
    writeFile(bundle + QStringLiteral("/Contents/MacOS/Ortivex"), program, true);
}

void writeForeignElf(const QString& path)
{
    QByteArray header(64, '\0');
    const char ident[] = {0x7f, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* little endian */, 1 /* version */};
    for (size_t i = 0; i < sizeof ident; ++i)
        header[qsizetype(i)] = ident[i];
    header[16] = 2; // e_type: executable
    header[18] = char(183); // e_machine: AArch64
    header[20] = 1; // e_version
    writeFile(path, header, true);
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

// pgrep -x NAME: alive when NAME is the application and the pid file's process
// lives; pkill -x / killall -TERM: SIGTERM to that process only. The real
// tools would match any process of that name on the machine.
static const char* const kPgrepStub = R"SH(#!/bin/bash
name="${@: -1}"
case "$name" in Ortivex|QOrtivexApp) ;; *) exit 1 ;; esac
pid="$(cat "$ORTIVEX_TEST_APP_PIDFILE" 2>/dev/null)"
[ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
)SH";
static const char* const kKillStub = R"SH(#!/bin/bash
name="${@: -1}"
case "$name" in Ortivex|QOrtivexApp) ;; *) exit 1 ;; esac
pid="$(cat "$ORTIVEX_TEST_APP_PIDFILE" 2>/dev/null)"
[ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null
)SH";

SwapSandbox::SwapSandbox()
{
    QDir(dir_.path()).mkpath(QStringLiteral("tmp"));
    QDir(dir_.path()).mkpath(QStringLiteral("Applications"));
    writeFile(path(QStringLiteral("bin/pgrep")), kPgrepStub, true);
    writeFile(path(QStringLiteral("bin/pkill")), kKillStub, true);
    writeFile(path(QStringLiteral("bin/killall")), kKillStub, true);
}

SwapSandbox::~SwapSandbox()
{
    if (runningPid_ > 0)
        ::kill(static_cast<pid_t>(runningPid_), SIGKILL);
}

QString SwapSandbox::path(const QString& relative) const
{
    return relative.isEmpty() ? dir_.path() : dir_.path() + u'/' + relative;
}

QString SwapSandbox::launches() const
{
    return QString::fromUtf8(readAll(path(QStringLiteral("launches.log"))));
}

SwapScriptValues SwapSandbox::values(
    const QString& srcRoot, const QString& srcApp, const QString& version) const
{
    SwapScriptValues v;
    v.srcApp = srcApp;
    v.dstApp = dstApp();
    v.srcRoot = srcRoot;
    v.expectVer = version;
    v.expectArch = updater::machineArchitecture();
    v.statusFile = statusFile();
    v.canonicalApp = dstApp();
    v.standInTools = updater::standInTools();
    return v;
}

void SwapSandbox::startRunningApp()
{
    QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("120")}, {}, &runningPid_);
    writeFile(path(QStringLiteral("app.pid")), QByteArray::number(runningPid_));
}

bool SwapSandbox::runningAppAlive() const
{
    // The detached sleep is reaped by init once it ends, so kill(0) tells.
    return runningPid_ > 0 && ::kill(static_cast<pid_t>(runningPid_), 0) == 0;
}

void SwapSandbox::setIdleSeconds(int seconds)
{
    writeFile(path(QStringLiteral("idle")), QByteArray::number(seconds));
}

QProcessEnvironment SwapSandbox::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(
        QStringLiteral("PATH"), path(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
    env.insert(QStringLiteral("ORTIVEX_TEST_APP_PIDFILE"), path(QStringLiteral("app.pid")));
    env.insert(QStringLiteral("ORTIVEX_TEST_LAUNCH_LOG"), path(QStringLiteral("launches.log")));
    env.insert(QStringLiteral("ORTIVEX_UPDATER_IDLE_FILE"), path(QStringLiteral("idle")));
    return env;
}

int SwapSandbox::run(const SwapScriptValues& values, int timeoutMs)
{
    const QString script = path(QStringLiteral("tmp/ortivex_apply_update.sh"));
    writeFile(script, swapScriptText(values).toUtf8(), true);
    QProcess bash;
    bash.setProcessEnvironment(environment());
    bash.start(QStringLiteral("/bin/bash"), {script});
    if (!bash.waitForFinished(timeoutMs)) {
        bash.kill();
        bash.waitForFinished();
        return -1;
    }
    return bash.exitCode();
}

} // namespace updatertest
