/*
 * Decides whether the running bundle must move to its fixed place, and carries the move out.
 * shouldRelocateToApplications() answers first; relocateBundle() then compares the two versions
 * and either goes through install() or just opens the copy already there. The process, file and
 * message work of both paths goes through the RelocationContext, while the overloads without one
 * build the Qt classes on the stack for a single call. install() prepares the new bundle under a
 * side name and swaps it in by renames, so a failed copy leaves the installed bundle untouched.
 */
#include "app/AppRelocation.h"

#include "scene/Lang.h"
#include "ui/dialogs/DialogProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>
#include <QVersionNumber>
#include <QXmlStreamReader>

#include <memory>

namespace application::relocation {

namespace {

constexpr int kVersionQueryTimeoutMs = 4000;
// Three minutes for the bundle copy. When they run out the copy counts as failed, at a point where
// the installed bundle has not been touched yet.
constexpr int kCopyTimeoutMs = 180000;
const QString kPlistTool = QStringLiteral("/usr/libexec/PlistBuddy");
const QString kLaunchServicesTool = QStringLiteral(
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister");

QString slashed(const QString& path)
{
    return QDir::fromNativeSeparators(path);
}

// Plain case-sensitive substring test. The slashes in the parts set the precision: "/Downloads/"
// matches only a whole folder name, while "/build-macos" also matches "/build-macos-arm64".
bool containsAny(const QString& path, std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        if (path.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

/// CFBundleShortVersionString of an Info.plist document, parsed directly.
QString versionFromPlistXml(const QByteArray& xml)
{
    // Broken XML also ends the loop, because atEnd() turns true on a parse error; the result is
    // then the empty string.
    QXmlStreamReader reader(xml);
    bool nextStringIsVersion = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("key")) {
            // Each key sets or clears the flag, so it stays set only from the wanted key to the
            // element right after it. For the wanted key followed by a string element holding "
            // 2.4.1 " the function returns "2.4.1"; values of other keys are passed over.
            nextStringIsVersion = reader.readElementText() == QLatin1String("CFBundleShortVersionString");
        } else if (nextStringIsVersion) {
            return reader.name() == QLatin1String("string") ? reader.readElementText().trimmed() : QString();
        }
    }
    return {};
}

// Null when the version cannot be read or does not begin with a number ("beta"); relocateBundle()
// treats null as unknown.
QVersionNumber parsedVersion(const QString& bundlePath, const RelocationContext& context)
{
    return QVersionNumber::fromString(readBundleVersion(bundlePath, context));
}

// The installing box goes away before the critical box appears, so the two do not stand on screen
// together. Without a UI the failure shows only in the returned outcome.
void fail(const RelocationContext& context, const char* messageKey)
{
    if (!context.ui)
        return;
    context.ui->hideInstalling();
    context.ui->showCritical(Lang::tr(messageKey));
}

// Runs after the new copy is in place. A bundle elsewhere under /Applications is deleted outright,
// e.g. "/Applications/Tools/Ortivex.app"; one in a user folder goes to the Trash; one anywhere
// else stays where it is. The comparison with destinationPath() keeps the copy just installed from
// being deleted.
void disposeOfRunningCopy(const QString& bundlePath, const RelocationContext& context)
{
    const QString path = slashed(bundlePath);
    if (path.startsWith(QLatin1String("/Applications/")) && QDir::cleanPath(path) != destinationPath())
        context.files.removeRecursively(bundlePath);
    else
        moveToTrashIfUserFolder(bundlePath, context.files);
}

/// Copies the bundle beside the destination and swaps it into place.
RelocationOutcome install(const QString& bundlePath, bool destinationExists, const RelocationContext& context)
{
    const QString destination = destinationPath();
    // Both side names lie in the same folder as the destination, so the swap further down consists
    // of renames and not of a second long copy.
    const QString freshCopy = destination + QStringLiteral(".new");
    const QString previous = destination + QStringLiteral(".old");
    if (context.ui) {
        context.ui->showInstalling(Lang::tr("sys_install_mac_installing"));
    }
    // A leftover from an interrupted run would otherwise mix its files with the new copy, since
    // ditto merges into an existing folder.
    if (context.files.exists(freshCopy))
        context.files.removeRecursively(freshCopy);

    // Exit code 0 alone is not enough: the executable must also be present in the copy before the
    // installed bundle is moved aside.
    const auto copy = context.processes.run(QStringLiteral("ditto"), {bundlePath, freshCopy}, kCopyTimeoutMs);
    if (!copy.finished || copy.exitCode != 0
        || !context.files.exists(freshCopy + QStringLiteral("/Contents/MacOS/Ortivex"))) {
        fail(context, "sys_install_mac_only_from_applications");
        return RelocationOutcome::CopyFailed;
    }
    // Clears the quarantine mark that macOS puts on downloaded files, while the copy still has its
    // side name. The result is ignored, so a failure here does not stop the installation.
    context.processes.run(QStringLiteral("xattr"), {QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), freshCopy},
                          -1);
    if (destinationExists) {
        // An old backup would stand in the way of the rename, so it is removed first. From the
        // rename until the new copy takes the name, the former version exists only as ".old".
        context.files.removeRecursively(previous);
        if (!context.files.rename(destination, previous)) {
            context.files.removeRecursively(freshCopy);
            fail(context, "sys_install_mac_overwrite_failed");
            return RelocationOutcome::OverwriteFailed;
        }
    }
    // If the new copy cannot take the name, the backup is renamed back so that the former version
    // can be started again, and the side copy is removed.
    if (!context.files.rename(freshCopy, destination)) {
        if (context.files.exists(previous))
            context.files.rename(previous, destination);
        context.files.removeRecursively(freshCopy);
        fail(context, "sys_install_mac_move_failed");
        return RelocationOutcome::MoveFailed;
    }
    // The backup is given up only now that the new bundle has its final name; before this point it
    // is the way back.
    context.files.removeRecursively(previous);
    context.processes.run(kLaunchServicesTool, {QStringLiteral("-f"), destination}, -1);
    if (context.ui)
        context.ui->hideInstalling();
    // The new copy is opened last, after the registration and the disposal of the old bundle, so
    // it does not start while these still change files.
    disposeOfRunningCopy(bundlePath, context);
    context.processes.startDetached(QStringLiteral("open"), {destination});
    return RelocationOutcome::Installed;
}

/// The non-modal "installing" box: a small window with the text, no buttons.
class QtRelocationUi final : public IRelocationUi {
public:
    void showInstalling(const QString& text) override
    {
        // The custom window hint with only a title leaves out the close button, so the box has no
        // control to dismiss it. The unique_ptr owns it because it has no parent.
        m_box = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        m_box->setWindowTitle(QStringLiteral("Ortivex"));
        auto* layout = new QVBoxLayout(m_box.get());
        layout->setContentsMargins(24, 20, 24, 20);
        layout->addWidget(new QLabel(text, m_box.get()));
        m_box->show();
        // The copy that follows blocks this thread, so the pending events are handled here;
        // otherwise the box would not be painted before the wait.
        QCoreApplication::processEvents();
    }

    void hideInstalling() override
    {
        if (m_box)
            m_box->hide();
    }

    void showCritical(const QString& text) override
    {
        ortivex::ui::DialogProvider::instance().critical(nullptr, QStringLiteral("Ortivex"), text);
    }

private:
    std::unique_ptr<QWidget> m_box;
};

} // namespace

// ---- production seams -----------------------------------------------------

IProcessRunner::Result QtProcessRunner::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    Result result;
    // A program that cannot be started returns the default result: not finished, exit code -1 and
    // no output.
    if (!process.waitForStarted())
        return result;
    // Any negative time-out becomes -1, which Qt takes as no limit. When the wait fails the
    // process is killed and waited for, so that it is not still running when the QProcess is
    // destroyed; its output is dropped.
    if (!process.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.finished = true;
    // A crashed program counts as finished but gets -1, so callers must test both fields, as
    // install() and readBundleVersion() do.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    return result;
}

bool QtProcessRunner::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool QtFileOperations::exists(const QString& path)
{
    return QFileInfo::exists(path);
}

bool QtFileOperations::removeRecursively(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too;
    // otherwise such a link would be reported as removed while still there.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link to a folder is not descended into: only the link is removed and the files it points
    // to survive.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool QtFileOperations::rename(const QString& from, const QString& to)
{
    return QDir().rename(from, to);
}

bool QtFileOperations::moveToTrash(const QString& path)
{
    return QFile::moveToTrash(path);
}

std::optional<QByteArray> QtFileOperations::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// ---- decisions ------------------------------------------------------------

QString destinationPath()
{
    return QStringLiteral("/Applications/Ortivex.app");
}

bool shouldRelocateToApplications(const QString& bundlePath)
{
    QtFileOperations files;
    return shouldRelocateToApplications(bundlePath, qEnvironmentVariable("ORTIVEX_SKIP_APP_RELOCATE"), files);
}

bool shouldRelocateToApplications(const QString& bundlePath, const QString& skipValue, IFileOperations& files)
{
    if (bundlePath.isEmpty())
        return false;
    bool numeric = false;
    // Surrounding blanks are allowed: " 1 " skips the relocation, while "0" and "yes" do not.
    const int skip = skipValue.trimmed().toInt(&numeric);
    if (numeric && skip != 0)
        return false;
    if (isDevelopmentBundle(bundlePath, files))
        return false;
    return QDir::cleanPath(slashed(bundlePath)) != QDir::cleanPath(destinationPath());
}

bool isDevelopmentBundle(const QString& bundlePath)
{
    QtFileOperations files;
    return isDevelopmentBundle(bundlePath, files);
}

bool isDevelopmentBundle(const QString& bundlePath, IFileOperations& files)
{
    if (bundlePath.isEmpty())
        return false;
    const QString path = slashed(bundlePath);
    if (containsAny(path, {"/build-macos", "/build-debug", "/build-release", "/ortivex-ci/", "/Ortivex_CI",
                           "/Ortivex_pkg"})) {
        return true;
    }
    // A folder named "build" below /Applications does not mark a development copy, so an installed
    // bundle is not mistaken for one.
    if (path.contains(QLatin1String("/build/")) && !path.startsWith(QLatin1String("/Applications/")))
        return true;
    const QString cleaned = QDir::cleanPath(path);
    const qsizetype slash = cleaned.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || cleaned == QLatin1String("/"))
        return false;
    // For "/work/out/Ortivex.app" the parent is "/work/out". For "/Ortivex.app" the slash is at 0
    // and left(0) would be empty, which QDir reads as the current folder, hence the explicit root.
    const QString parent = slash == 0 ? QStringLiteral("/") : cleaned.left(slash);
    return files.exists(QDir(parent).filePath(QStringLiteral("CMakeCache.txt")));
}

QString readBundleVersion(const QString& bundlePath)
{
    QtProcessRunner processes;
    QtFileOperations files;
#ifdef Q_OS_MACOS
    const bool usePlistTool = true;
#else
    const bool usePlistTool = false;
#endif
    // The UI is null because reading a version shows nothing.
    return readBundleVersion(bundlePath, RelocationContext{processes, files, nullptr, usePlistTool});
}

QString readBundleVersion(const QString& bundlePath, const RelocationContext& context)
{
    const QString plist = bundlePath + QStringLiteral("/Contents/Info.plist");
    if (!context.usePlistTool) {
        const auto bytes = context.files.readFile(plist);
        return bytes ? versionFromPlistXml(*bytes) : QString();
    }
    const auto result = context.processes.run(
        kPlistTool, {QStringLiteral("-c"), QStringLiteral("Print :CFBundleShortVersionString"), plist},
        kVersionQueryTimeoutMs);
    if (!result.finished || result.exitCode != 0)
        return {};
    return QString::fromUtf8(result.standardOutput).trimmed();
}

bool isInUserFolder(const QString& path)
{
    return containsAny(slashed(path), {"/Downloads/", "/Desktop/", "/Documents/"});
}

bool isTemporaryLocation(const QString& path)
{
    return containsAny(slashed(path), {"/AppTranslocation/", "/private/var/folders/", "/var/folders/",
                                       "/TemporaryItems/"});
}

void moveToTrashIfUserFolder(const QString& path)
{
    QtFileOperations files;
    moveToTrashIfUserFolder(path, files);
}

void moveToTrashIfUserFolder(const QString& path, IFileOperations& files)
{
    if (!isInUserFolder(path) || isTemporaryLocation(path)
        || slashed(path).startsWith(QLatin1String("/Volumes/"))) {
        return;
    }
    // The result is ignored: a bundle that cannot be moved to the Trash stays where it is and the
    // relocation still counts as successful.
    files.moveToTrash(path);
}

// ---- relocation -----------------------------------------------------------

RelocationOutcome relocateBundle(const QString& bundlePath, const RelocationContext& context)
{
    const QString destination = destinationPath();
    const bool destinationExists = context.files.exists(destination);
    const QVersionNumber sourceVersion = parsedVersion(bundlePath, context);
    const QVersionNumber destinationVersion
        = destinationExists ? parsedVersion(destination, context) : QVersionNumber();
    // Installs when nothing is there, or when the running version is known and the installed one
    // is unknown or older. The comparison goes number by number, so 1.10.0 replaces 1.9.5. Equal
    // versions, and a running bundle of unknown version, lead to opening the installed copy.
    const bool installNeeded = !destinationExists
        || (!sourceVersion.isNull()
            && (destinationVersion.isNull() || QVersionNumber::compare(sourceVersion, destinationVersion) > 0));
    if (installNeeded)
        return install(bundlePath, destinationExists, context);

    // Only the Trash rule applies here; unlike after an installation, a second copy under
    // /Applications is kept.
    moveToTrashIfUserFolder(bundlePath, context.files);
    context.processes.startDetached(QStringLiteral("open"), {destination});
    return RelocationOutcome::OpenedInstalled;
}

RelocationOutcome relocateBundle(const QString& bundlePath)
{
    QtProcessRunner processes;
    QtFileOperations files;
    QtRelocationUi ui;
#ifdef Q_OS_MACOS
    const bool usePlistTool = true;
#else
    const bool usePlistTool = false;
#endif
    return relocateBundle(bundlePath, RelocationContext{processes, files, &ui, usePlistTool});
}

} // namespace application::relocation
