/*
 * Keeps what the program leaves on the user's system in step with the running version: the version
 * and process id in the settings, a launchd job that starts the updater, and a small launcher
 * bundle in the applications folder. The functions at the top build the file texts; the two
 * installing methods write them and then run the system tools. Folders, write permission and
 * commands come from platform_, so a substitute platform can redirect them, whereas the settings
 * go straight to QSettings. A required write that fails ends its method, and the next call starts
 * over.
 */
#include "shell/UpdateManager.h"

#include "core/io/AtomicFileWrite.h"
#include "ortivex/Version.h"
#include "shell/UpdatePlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kAppVersion = QStringLiteral(ORTIVEX_VERSION_STRING);
const QString kBundleName = QStringLiteral("Ortivex Labs Update.app");
// The former names serve only to find and delete what still stands under them; nothing is written
// with them.
const QString kFormerBundleName = QStringLiteral("Ortivex Güncelleme.app");
const QString kLauncherName = QStringLiteral("OrtivexLabsUpdate");
const QString kFormerLauncherName = QStringLiteral("OrtivexGuncelleme");
// Given as a full path because the tool lies inside a framework, outside the usual command search
// path.
const QString kLaunchServices = QStringLiteral("/System/Library/Frameworks/CoreServices.framework/Frameworks/"
                                               "LaunchServices.framework/Support/lsregister");

QSettings updateSettings()
{
    // Names the organisation and application itself, so the store does not depend on what
    // QCoreApplication was told. QSettings cannot be copied; the object is built directly in the
    // caller.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ortivex"),
        QStringLiteral("OrtivexApp"));
}

QString plistFrame(const QString& dictBody)
{
    // The body goes in as it is, so a caller must escape any value that may hold XML characters.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n"
                          "<dict>\n")
        + dictBody + QStringLiteral("</dict>\n</plist>\n");
}

QString launchAgentPlist(const QString& updaterPath)
{
    // The path is escaped because a folder such as "A & B" would otherwise break the XML. It is an
    // argument of its own, so spaces need no quotes. 86400 seconds is 24 * 60 * 60, one run a day,
    // and RunAtLoad false keeps loading the job from starting it. After a change to this text
    // kLaunchAgentGeneration has to change too, or registerScheduledTask keeps the existing file.
    return plistFrame(QStringLiteral("  <key>Label</key>\n"
                                     "  <string>%1</string>\n"
                                     "  <key>ProgramArguments</key>\n"
                                     "  <array>\n"
                                     "    <string>%2</string>\n"
                                     "    <string>--auto</string>\n"
                                     "  </array>\n"
                                     "  <key>RunAtLoad</key>\n"
                                     "  <false/>\n"
                                     "  <key>StartInterval</key>\n"
                                     "  <integer>86400</integer>\n"
                                     "  <key>ProcessType</key>\n"
                                     "  <string>Background</string>\n")
                          .arg(UpdateManager::launchAgentLabel(), updaterPath.toHtmlEscaped()));
}

QString bundlePlist()
{
    // Several values must match what installClickToRunShortcuts writes: the executable is the
    // script's file name, AppIcon stands for AppIcon.icns, and the three localizations are the
    // .lproj folders. LSHasLocalizedDisplayName makes the system look up the translated names
    // there.
    return plistFrame(QStringLiteral("  <key>CFBundleName</key><string>Ortivex Labs Update</string>\n"
                                     "  <key>CFBundleDisplayName</key><string>Ortivex Labs Update</string>\n"
                                     "  <key>LSHasLocalizedDisplayName</key><true/>\n"
                                     "  <key>CFBundleDevelopmentRegion</key><string>en</string>\n"
                                     "  <key>CFBundleLocalizations</key><array><string>en</string>"
                                     "<string>tr</string><string>it</string></array>\n"
                                     "  <key>CFBundleIdentifier</key><string>%1</string>\n"
                                     "  <key>CFBundleVersion</key><string>2</string>\n"
                                     "  <key>CFBundlePackageType</key><string>APPL</string>\n"
                                     "  <key>CFBundleExecutable</key><string>%2</string>\n"
                                     "  <key>CFBundleIconFile</key><string>AppIcon</string>\n"
                                     "  <key>LSMinimumSystemVersion</key><string>11.0</string>\n"
                                     "  <key>NSHighResolutionCapable</key><true/>\n")
                          .arg(UpdateManager::launcherBundleIdentifier(), kLauncherName));
}

// Starts the installed updater with "--force"; without it, says so in the
// user's first preferred language and exits with 1.
QString launcherScript()
{
    return QStringLiteral(
        "#!/bin/bash\n"
        "UPDATER=\"/Applications/Ortivex.app/Contents/MacOS/OrtivexUpdater\"\n"
        "if [ ! -x \"$UPDATER\" ]; then\n"
        "  case \"$(defaults read -g AppleLanguages 2>/dev/null | sed -n '2p' | tr -dc 'a-z' | cut -c1-2)\" "
        "in\n"
        "    tr) T='Ortivex Labs Güncelleme'; M='Ortivex Uygulamalar klasöründe yok. Ortivex.app dosyasını "
        "Uygulamalar klasörüne sürükleyin.'; B='Tamam' ;;\n"
        "    it) T='Aggiornamento Ortivex Labs'; M='Ortivex non è nella cartella Applicazioni. Trascini "
        "Ortivex.app nella cartella Applicazioni.'; B='OK' ;;\n"
        "    *)  T='Ortivex Labs Update'; M='Ortivex is not in the Applications folder. Drag Ortivex.app "
        "into "
        "the Applications folder.'; B='OK' ;;\n"
        "  esac\n"
        "  osascript -e \"display dialog \\\"$M\\\" buttons {\\\"$B\\\"} default button 1 with title "
        "\\\"$T\\\" with icon stop\"\n"
        "  exit 1\n"
        "fi\n"
        "exec \"$UPDATER\" --force\n");
}

} // namespace

// platform_ takes its pointer from ownPlatform_, so the class must declare ownPlatform_ first:
// members are initialised in the order of declaration.
UpdateManager::UpdateManager(QObject* parent)
    : QObject(parent)
    , ownPlatform_(makeNativeUpdatePlatform())
    , platform_(ownPlatform_.get())
{
}

// The platform is borrowed and ownPlatform_ stays empty, so the caller must keep it alive as long
// as this object.
UpdateManager::UpdateManager(UpdatePlatform& platform, QObject* parent)
    : QObject(parent)
    , platform_(&platform)
{
}

UpdateManager::~UpdateManager() = default;

QString UpdateManager::launchAgentLabel()
{
    // Serves both as the job's label and as the name of its file. registerScheduledTask unloads
    // only the file of the present label, so a new label would leave a job loaded under the old
    // one.
    return QStringLiteral("com.ortivexlabs.ortivex.updater");
}

QString UpdateManager::launcherBundleIdentifier()
{
    return QStringLiteral("com.ortivexlabs.ortivex.update-launcher");
}

void UpdateManager::writeRegistryVersion(const QString& version)
{
    QSettings settings = updateSettings();
    settings.setValue(QStringLiteral("Version"), version);
    settings.sync();
}

QString UpdateManager::readRegistryVersion() const
{
    // The default "0.0.0" lets a first start look like a version mismatch, which makes
    // enforceRegistryConsistency store the real one.
    return updateSettings().value(QStringLiteral("Version"), QStringLiteral("0.0.0")).toString();
}

void UpdateManager::enforceRegistryConsistency()
{
    // Any difference counts, not just an older entry: with 1.6.0 stored and 1.5.1 running, 1.5.1
    // is written.
    if (readRegistryVersion() != kAppVersion)
        writeRegistryVersion(kAppVersion);
    QSettings settings = updateSettings();
    // Written on each call, since a process id is valid for one run only.
    settings.setValue(QStringLiteral("ProgramPid"), QCoreApplication::applicationPid());
    settings.sync();
}

qint64 UpdateManager::readProgramPid() const
{
    // Gives 0 when nothing is stored or the value is not a number. Otherwise it is the id last
    // written, whose process may have ended since.
    return updateSettings().value(QStringLiteral("ProgramPid"), 0).toLongLong();
}

void UpdateManager::registerScheduledTask()
{
    const QString found = updaterBesideApplication(platform_->applicationDir());
    if (found.isEmpty())
        return;
    // Cleaned so that the same updater gives the same text each time; a leftover ".." would make
    // the comparison below fail without need.
    const QString updater = QDir::cleanPath(found);

    const QString agents = platform_->homeFolder() + QStringLiteral("/Library/LaunchAgents");
    const QString plistPath = agents + QLatin1Char('/') + launchAgentLabel() + QStringLiteral(".plist");
    // This joined text is only compared and stored; the job file lists the path and "--auto" as
    // separate arguments.
    const QString command = updater + QStringLiteral(" --auto");
    QSettings settings = updateSettings();
    // Skips the work only when path, generation and file all agree. A moved program changes the
    // command and a deleted file fails the last test, so both register again; an edit inside the
    // file goes unnoticed.
    if (settings.value(QStringLiteral("UpdateLaunchAgentCommand")).toString() == command
        && settings.value(QStringLiteral("UpdateLaunchAgentPlistGen")).toInt() == kLaunchAgentGeneration
        && QFileInfo::exists(plistPath))
        return;

    // Asked before mkpath, so a refusal leaves no new folder behind.
    if (!platform_->mayWrite(plistPath))
        return;
    QDir().mkpath(agents);
    if (!ortivex::io::writeFileAtomically(plistPath, launchAgentPlist(updater).toUtf8()))
        return;
    // launchd keeps the definition it has loaded, so the old job must go before the new file is
    // loaded. The result is ignored because on a first registration there is nothing to unload.
    platform_->run(QStringLiteral("launchctl"), {QStringLiteral("unload"), plistPath});
    if (platform_->run(QStringLiteral("launchctl"), {QStringLiteral("load"), plistPath}) != 0)
        return; // nothing stored: the next start tries again
    settings.setValue(QStringLiteral("UpdateLaunchAgentCommand"), command);
    settings.setValue(QStringLiteral("UpdateLaunchAgentPlistGen"), kLaunchAgentGeneration);
    settings.setValue(QStringLiteral("UpdateLaunchAgentRegistered"), true);
    settings.sync();
}

void UpdateManager::installClickToRunShortcuts()
{
    const QString applications = platform_->applicationsFolder();
    const QString former = applications + QLatin1Char('/') + kFormerBundleName;
    // A failed removal is not an error; the new bundle is written beside the old one.
    if (QFileInfo::exists(former) && platform_->mayWrite(former))
        QDir(former).removeRecursively();

    const QString bundle = applications + QLatin1Char('/') + kBundleName;
    const QString contents = bundle + QStringLiteral("/Contents");
    const QString resources = contents + QStringLiteral("/Resources");
    const QString launcher = contents + QStringLiteral("/MacOS/") + kLauncherName;
    // Writes one file or makes one folder of the bundle; false ends the task.
    const auto writeBytes = [this](const QString& path, const QByteArray& bytes) {
        return platform_->mayWrite(path) && ortivex::io::writeFileAtomically(path, bytes).ok;
    };
    const auto write
        = [&writeBytes](const QString& path, const QString& text) { return writeBytes(path, text.toUtf8()); };
    const auto makeFolder
        = [this](const QString& path) { return platform_->mayWrite(path) && QDir().mkpath(path); };
    if (!platform_->mayWrite(contents))
        return; // a stand-in root reached through a link, or outside it
    if (!makeFolder(contents + QStringLiteral("/MacOS")) || !makeFolder(resources))
        return;

    // The bundle's texts are rewritten on each call, with no stored mark as for the launchd job,
    // so changed contents arrive at the next call.
    if (!write(contents + QStringLiteral("/Info.plist"), bundlePlist()))
        return;
    const std::pair<const char*, QString> names[]
        = {{"en", QStringLiteral("Ortivex Labs Update")}, {"tr", QStringLiteral("Ortivex Labs Güncelleme")},
            {"it", QStringLiteral("Aggiornamento Ortivex Labs")}};
    // Both %1 markers take the same name, so tr.lproj gets the Turkish one for the bundle name and
    // the display name. A name must hold no double quote, which would end the string early.
    for (const auto& [language, name] : names) {
        const QString folder
            = resources + QLatin1Char('/') + QLatin1String(language) + QStringLiteral(".lproj");
        if (!makeFolder(folder)
            || !write(folder + QStringLiteral("/InfoPlist.strings"),
                QStringLiteral("CFBundleName = \"%1\";\nCFBundleDisplayName = \"%1\";\n").arg(name)))
            return;
    }
    if (!write(launcher, launcherScript()))
        return;
    // Equals mode 0755. Without the execute bits the system could not start the bundle's
    // executable.
    QFile::setPermissions(launcher,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther);
    // Removed only once the new launcher is written, and before signing, so that the signature
    // does not cover a file that then disappears.
    QFile::remove(contents + QStringLiteral("/MacOS/") + kFormerLauncherName);

    const QString icon = resources + QStringLiteral("/AppIcon.icns");
    // The icon is optional: an existing one is kept, the first source found is the only one tried,
    // and a failed copy does not stop the steps below.
    if (!QFileInfo::exists(icon)) {
        const QString installed = applications + QStringLiteral("/Ortivex.app/Contents/Resources/");
        for (const QString& source :
            {installed + QStringLiteral("AppIcon.icns"), installed + QStringLiteral("Ortivex.icns")}) {
            if (QFileInfo::exists(source)) {
                QFile file(source);
                if (file.open(QIODevice::ReadOnly))
                    writeBytes(icon, file.readAll());
                break;
            }
        }
    }
    // Signing comes after the last change, because a signature covers the bundle's files and a
    // later write would invalidate it. The identity "-" means an ad-hoc signature, which needs no
    // certificate.
    platform_->run(QStringLiteral("codesign"),
        {QStringLiteral("--force"), QStringLiteral("-s"), QStringLiteral("-"), bundle});
    // Registers the finished bundle again by force, so that the system picks up its present name
    // and icon.
    platform_->run(kLaunchServices, {QStringLiteral("-f"), bundle});
}

void UpdateManager::checkOnLaunch() {}
