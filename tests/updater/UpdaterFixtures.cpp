#include "UpdaterFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>

namespace updatertest {

ScopedPlatform::ScopedPlatform()
    : saved_(updater::platformOverrides())
{
}

ScopedPlatform::~ScopedPlatform()
{
    updater::platformOverrides() = saved_;
    // Undone from last to first because env() adds an entry for every call. For a variable that
    // was unset and then set to a and b, the entries hold "unset" and "a"; going backwards ends at
    // unset, going forwards would leave a behind.
    for (auto it = savedEnv_.crbegin(); it != savedEnv_.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

// Replaces the whole list and puts a program name first, where a process's own argument list has
// it.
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
    // Stays empty when the variable is not set, which qgetenv() alone could not tell from one set
    // to an empty value.
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(name))
        previous = qgetenv(name);
    savedEnv_.append({QByteArray(name), previous});
    qputenv(name, value.toUtf8());
    return *this;
}

void writeForeignElf(const QString& path)
{
    // 64 bytes are the size of a 64-bit ELF header. The fields set below are little endian, so the
    // low byte goes first and the zeros already there serve as the higher bytes.
    QByteArray header(64, '\0');
    const char ident[] = {0x7f, 'E', 'L', 'F', 2 /* 64-bit */, 1 /* little endian */, 1 /* version */};
    for (size_t i = 0; i < sizeof ident; ++i)
        header[qsizetype(i)] = ident[i];
    header[16] = 2; // e_type: executable
    header[18] = char(183); // e_machine: AArch64
    header[20] = 1; // e_version
    testsupport::writeFileAt(path, header, true);
}

SwapSandbox::SwapSandbox()
{
    QDir(dir_.path()).mkpath(QStringLiteral("tmp"));
    QDir(dir_.path()).mkpath(QStringLiteral("Applications"));
    testsupport::writeStandInProcessTools(path(QStringLiteral("bin")));
}

SwapSandbox::~SwapSandbox()
{
    // The check matters beyond tidiness: kill() with pid 0 signals the caller's whole process
    // group, and with -1 every process it may signal.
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

qint64 SwapSandbox::startLookalike() const
{
    const QString program = path(QStringLiteral("proc/Ortivex"));
    // The copy is made once and reused by later calls. It is sleep under the name Ortivex, because
    // the process has to carry the application's name.
    if (!QFileInfo::exists(program)) {
        QDir().mkpath(path(QStringLiteral("proc")));
        QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), program);
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    qint64 pid = 0;
    // Detached, so that it outlives the function; a QProcess object would kill its child when
    // destroyed. Left alone, it ends after 120 seconds.
    QProcess::startDetached(program, {QStringLiteral("120")}, {}, &pid);
    return pid;
}

// Only the latest pid is remembered for the destructor and the pid file, so call this once per
// sandbox.
qint64 SwapSandbox::startRunningApp()
{
    runningPid_ = startLookalike();
    testsupport::writeFileAt(path(QStringLiteral("app.pid")), QByteArray::number(runningPid_));
    return runningPid_;
}

bool SwapSandbox::runningAppAlive() const
{
    // The detached sleep is reaped by init once it ends, so kill(0) tells.
    return runningPid_ > 0 && ::kill(static_cast<pid_t>(runningPid_), 0) == 0;
}

void SwapSandbox::setIdleSeconds(int seconds)
{
    testsupport::writeFileAt(path(QStringLiteral("idle")), QByteArray::number(seconds));
}

QProcessEnvironment SwapSandbox::environment() const
{
    return testsupport::updateSandboxEnvironment(dir_.path(), QProcessEnvironment::systemEnvironment());
}

int SwapSandbox::run(const SwapScriptValues& values, int timeoutMs)
{
    const QString script = path(QStringLiteral("tmp/ortivex_apply_update.sh"));
    testsupport::writeFileAt(script, swapScriptText(values).toUtf8(), true);
    QProcess bash;
    bash.setProcessEnvironment(environment());
    bash.start(QStringLiteral("/bin/bash"), {script});
    // Also false when bash could not be started, so -1 covers that case as well as the timeout.
    if (!bash.waitForFinished(timeoutMs)) {
        bash.kill();
        bash.waitForFinished();
        return -1;
    }
    return bash.exitCode();
}

} // namespace updatertest
