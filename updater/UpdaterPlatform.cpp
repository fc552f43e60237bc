/*
 * Answers the updater's questions about its machine: arguments, folders, processor, tools and
 * trusted keys. Four of the answers look first into one shared PlatformOverrides object and fall
 * back to Qt's value. The rest is chosen at compile time, by operating system or by the tests'
 * trust macro, so a shipped build contains none of the test branches.
 */
#include "UpdaterPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QSysInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace updater {

PlatformOverrides& platformOverrides()
{
    static PlatformOverrides overrides;
    return overrides;
}

QStringList updaterArguments()
{
    // A set override counts even when it is empty; only an unset one falls back to the process's
    // own arguments.
    const auto& o = platformOverrides();
    return o.arguments ? *o.arguments : QCoreApplication::arguments();
}

QString updaterExecutableDir()
{
    const auto& o = platformOverrides();
    return o.executableDir ? *o.executableDir : QCoreApplication::applicationDirPath();
}

QString machineArchitecture()
{
    const auto& o = platformOverrides();
    // This asks for the processor the program runs on, not the one it was built for.
    return o.cpuArchitecture ? *o.cpuArchitecture : QSysInfo::currentCpuArchitecture();
}

QString applicationsFolder()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("/Applications");
#else
    // On Linux this is usually "~/.local/share/OrtivexLabs/Applications".
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/OrtivexLabs/Applications");
#endif
}

QString canonicalAppPath()
{
    return applicationsFolder() + QStringLiteral("/Ortivex.app");
}

QString privateTempFolder()
{
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    return temp;
#else
    const uid_t uid = getuid();
    const QString folder = temp + QStringLiteral("/ortivex-update-%1").arg(uid);
    const QByteArray native = QFile::encodeName(folder);
    // An existing entry is accepted here and judged by the checks below, so a second run can use
    // the same folder, for example "/tmp/ortivex-update-1000" for user 1000.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st { };
    // lstat: a link planted under this name is never followed.
    if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid)
        return {};
    // 0077 masks the rights of group and others: a folder with mode 0755 gives 0055 and is
    // narrowed to 0700. The owner check comes first, because only the owner may change the mode.
    if ((st.st_mode & 0077) != 0 && chmod(native.constData(), 0700) != 0)
        return {};
    return folder;
#endif
}

QString standInTools()
{
#ifdef Q_OS_MACOS
    return {};
#else
    const auto& o = platformOverrides();
    return o.toolsPath ? *o.toolsPath
                       : QCoreApplication::applicationDirPath() + QStringLiteral("/ortivex-update-tools");
#endif
}

bool openBundle(const QString& bundlePath)
{
    const QString tools = standInTools();
    // An empty tools path selects the system's "open"; otherwise the script receives "open" as its
    // sub-command. True means that this process started, not that the application came up.
    if (tools.isEmpty())
        return QProcess::startDetached(QStringLiteral("open"), {bundlePath});
    return QProcess::startDetached(tools, {QStringLiteral("open"), bundlePath});
}

signedrelease::PublicKeys trustedReleaseKeys()
{
#ifdef ORTIVEX_UPDATER_TEST_TRUST
    return signedrelease::parsePublicKeys(QStringLiteral(ORTIVEX_UPDATER_TEST_RELEASE_KEY));
#else
    return signedrelease::builtInPublicKeys();
#endif
}

void applyTestTrust(QNetworkRequest& request)
{
#ifdef ORTIVEX_UPDATER_TEST_TRUST
    const QString caFile = qEnvironmentVariable("ORTIVEX_UPDATER_TEST_CA_FILE");
    if (caFile.isEmpty())
        return;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile);
    // The configuration is a copy, so it has to be set back on the request, and before the request
    // is sent.
    QSslConfiguration config = request.sslConfiguration();
    config.addCaCertificates(extra);
    request.setSslConfiguration(config);
#else
    Q_UNUSED(request);
#endif
}

void recordTestPhase(const QString& line)
{
#ifdef ORTIVEX_UPDATER_TEST_TRUST
    const QString path = qEnvironmentVariable("ORTIVEX_UPDATER_TEST_RECORD");
    if (path.isEmpty())
        return;
    QFile file(path);
    // The file is opened and closed for each line, so a test reading along sees every phase as
    // soon as it is recorded. A file that cannot be opened is passed over silently.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
#else
    Q_UNUSED(line);
#endif
}

bool closesAfterFailureForTests()
{
#ifdef ORTIVEX_UPDATER_TEST_TRUST
    return qEnvironmentVariableIsSet("ORTIVEX_UPDATER_TEST_RECORD");
#else
    return false;
#endif
}

} // namespace updater
