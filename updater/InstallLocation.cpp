/*
 * Decides which bundle an update replaces, which version counts as installed and which process the
 * swap may end, from the command line, the updater's folder, the disk and the stored settings. The
 * overloads that take an argument list or explicit paths hold the rules; the shorter ones fetch
 * the live values and pass them on. currentInstalledVersion() resolves the target before it reads
 * a version, so both answers concern the same bundle.
 */
#include "InstallLocation.h"

#include "SwapScript.h"
#include "UpdaterPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QXmlStreamReader>

namespace {

const QString kBundleName = QStringLiteral("Ortivex.app");
const QString kNoVersion = QStringLiteral("0.0.0");

// The string that follows <key>name</key> in a plist's top dictionary.
QString plistString(QIODevice& device, const QString& name)
{
    // Relies on a plist placing each value element directly after its key: the start element that
    // follows the matching key is the answer, and a value of another type gives an empty string.
    // Malformed XML ends the loop through atEnd() and gives an empty string too.
    QXmlStreamReader xml(&device);
    bool keyMatched = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("key")) {
            keyMatched = xml.readElementText() == name;
        } else if (keyMatched) {
            return xml.name() == QLatin1String("string") ? xml.readElementText() : QString();
        }
    }
    return {};
}

} // namespace

bool hasOption(const QStringList& arguments, const QString& name)
{
    return arguments.contains(name);
}

QString optionValue(const QStringList& arguments, const QString& name)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return {};
    const QString value = arguments.at(at + 1).trimmed();
    // In "--pid --auto" the word after --pid is the next option, so --pid counts as having no
    // value.
    if (value.isEmpty() || value.startsWith(QLatin1Char('-')))
        return {};
    return value;
}

bool hasOption(const QString& name)
{
    return hasOption(updater::updaterArguments(), name);
}

QString optionValue(const QString& name)
{
    return optionValue(updater::updaterArguments(), name);
}

QString readBundleShortVersion(const QString& bundlePath)
{
    if (bundlePath.isEmpty())
        return {};
    const QString plist = bundlePath + QStringLiteral("/Contents/Info.plist");
#ifdef Q_OS_MACOS
    QProcess tool;
    tool.start(QStringLiteral("/usr/libexec/PlistBuddy"),
        {QStringLiteral("-c"), QStringLiteral("Print :CFBundleShortVersionString"), plist});
    if (!tool.waitForFinished(4000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {}; // a tool still running is killed when `tool` goes
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
#else
    QFile file(plist);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return plistString(file, QStringLiteral("CFBundleShortVersionString")).trimmed();
#endif
}

InstallTarget resolveInstallTarget(const QString& installDir, const QString& executableDir,
    const QString& workingDir, const QString& canonicalApp)
{
    if (!installDir.isEmpty()) {
        // cleanPath drops a trailing slash, so "Foo.app/" still passes the suffix test below. With
        // "apps" and the working folder /opt the result is /opt/apps/Ortivex.app. An explicit
        // folder skips the location rules further down.
        const QString absolute = QDir::cleanPath(QDir(workingDir).absoluteFilePath(installDir));
        if (absolute.endsWith(QLatin1String(".app"), Qt::CaseInsensitive))
            return {absolute, {}};
        return {absolute + u'/' + kBundleName, {}};
    }

    QString bundle;
    const QString exeDir = QDir::cleanPath(executableDir);
    // /Applications/Ortivex.app/Contents/MacOS goes up two levels to /Applications/Ortivex.app;
    // from any other folder, a bundle lying beside the updater is taken.
    if (exeDir.endsWith(QLatin1String("/Contents/MacOS")))
        bundle = QDir::cleanPath(exeDir + QStringLiteral("/../.."));
    else if (QFileInfo(exeDir + u'/' + kBundleName).isDir())
        bundle = exeDir + u'/' + kBundleName;
    if (bundle.isEmpty())
        return {canonicalApp, {}};

    for (const char* temporary :
        {"/AppTranslocation/", "/private/var/folders/", "/var/folders/", "/TemporaryItems/"}) {
        if (bundle.contains(QLatin1String(temporary)))
            return {canonicalApp, {}};
    }
    if (bundle.startsWith(QLatin1String("/Volumes/")))
        return {canonicalApp, {}};
    // A copy in one of these folders gives way to the canonical one and is reported for removal.
    // Copies in temporary folders or on a mounted volume, handled above, are not.
    for (const char* userFolder : {"/Downloads/", "/Desktop/", "/Documents/"}) {
        if (bundle.contains(QLatin1String(userFolder)))
            return {canonicalApp, bundle};
    }
    const QString name = QFileInfo(bundle).fileName();
    // Ortivex-1.6.app gives way to the canonical bundle and becomes the legacy copy; ortivex.app
    // differs in case only and is updated where it lies.
    if (name.compare(kBundleName, Qt::CaseInsensitive) != 0
        && name.startsWith(QLatin1String("Ortivex"), Qt::CaseInsensitive) && isBundleName(name))
        return {canonicalApp, bundle};
    return {bundle, {}};
}

InstallTarget resolveInstallTarget()
{
    return resolveInstallTarget(optionValue(QStringLiteral("--install-dir")), updater::updaterExecutableDir(),
        QDir::currentPath(), updater::canonicalAppPath());
}

bool repairRequested()
{
    return hasOption(QStringLiteral("--force")) || hasOption(QStringLiteral("--repair"));
}

qint64 programPid()
{
    bool ok = false;
    const qint64 pid = optionValue(QStringLiteral("--pid")).toLongLong(&ok);
    // To kill, 0 and negative numbers mean process groups, so only a positive id may leave this
    // function.
    if (ok && pid > 0)
        return pid;
    if (!hasOption(QStringLiteral("--auto")))
        return 0;
    const qint64 stored = QSettings(QStringLiteral("Ortivex"), QStringLiteral("OrtivexApp"))
                              .value(QStringLiteral("ProgramPid"))
                              .toLongLong(&ok);
    return ok && stored > 0 ? stored : 0;
}

QString currentInstalledVersion()
{
    const QString given = optionValue(QStringLiteral("--current"));
    if (!given.isEmpty())
        return given;
    // For an updater run from a bundle in Downloads this reads the canonical bundle, because that
    // is the one to be replaced.
    const QString bundled = readBundleShortVersion(resolveInstallTarget().destinationApp);
    if (!bundled.isEmpty())
        return bundled;
    const QString stored = QSettings(QStringLiteral("Ortivex"), QStringLiteral("OrtivexApp"))
                               .value(QStringLiteral("Version"))
                               .toString()
                               .trimmed();
    return stored.isEmpty() ? kNoVersion : stored;
}
