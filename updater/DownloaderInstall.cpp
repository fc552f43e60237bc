// The install task of Downloader: verification (checksum, signature, entries),
// unpacking, the link check and the hand-over to the swap script. Runs on a
// pool thread; reports only through postState.

#include "Downloader.h"

#include "InstallLocation.h"
#include "PackageEntries.h"
#include "SwapScript.h"
#include "UpdateChecker.h"
#include "UpdaterPlatform.h"
#include "UpdaterText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

namespace {

constexpr int kToolTimeoutMs = 120000;
constexpr int kStatusPolls = 300;
constexpr int kStatusPollMs = 1000;
constexpr int kSliceMs = 100;

// Runs one unpacking tool to its end (exit code 0 within the time-out).
// Returns false when it fails, times out or `stop` is raised; `error`
// receives its standard error. A tool still running is killed.
bool runTool(
    const QString& program, const QStringList& arguments, const std::atomic_bool& stop, QString* error)
{
    QProcess tool;
    tool.start(program, arguments);
    bool finished = false;
    if (tool.waitForStarted()) {
        for (int waited = 0; waited < kToolTimeoutMs && !stop.load(); waited += kSliceMs) {
            if (tool.waitForFinished(kSliceMs)) {
                finished = true;
                break;
            }
        }
    }
    *error = QString::fromLocal8Bit(tool.readAllStandardError());
    if (!finished) {
        tool.kill();
        tool.waitForFinished(1000);
        return false;
    }
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The published version as "major.minor.patch" (so "v1.6+build" is "1.6.0");
// a text that is no version unchanged.
QString expectedBundleVersion(const QString& published)
{
    const std::optional<VersionTriple> triple = parseVersion(published);
    if (!triple)
        return published;
    return QStringLiteral("%1.%2.%3").arg((*triple)[0]).arg((*triple)[1]).arg((*triple)[2]);
}

} // namespace

void Downloader::runInstall()
{
    const QString tempFolder = m_tempFolder;
    postState(updTr("upd_verifying"), kKeepPhase, 0);
    if (!verifyChecksum()) {
        postState(updTr("upd_verify_failed"), -1, 1);
        QFile::remove(m_packagePath);
        return;
    }
    // Only a package signed with a release key is ever unpacked.
    if (!verifySignature()) {
        postState(updTr("upd_signature_failed"), -1, 1);
        QFile::remove(m_packagePath);
        return;
    }
    const PackageEntryCheck entries = checkPackageEntries(m_packagePath);
    if (!entries.accepted()) {
        postState(entries.readable ? updTr("upd_entry_refused").arg(entries.refusedEntry)
                                   : updTr("upd_zip_unreadable"),
            -1, 1);
        QFile::remove(m_packagePath);
        return;
    }

    const QString extractFolder = tempFolder + QStringLiteral("/OrtivexExtract");
    QDir(extractFolder).removeRecursively();
    QDir().mkpath(extractFolder);

    QString error;
    bool unpacked = runTool(QStringLiteral("ditto"),
        {QStringLiteral("-x"), QStringLiteral("-k"), m_packagePath, extractFolder}, m_stop, &error);
    if (!unpacked) {
        QString unzipError;
        unpacked = runTool(QStringLiteral("unzip"),
            {QStringLiteral("-o"), m_packagePath, QStringLiteral("-d"), extractFolder}, m_stop, &unzipError);
        if (!unpacked) {
            // Each tool's message without its closing line feed, one per line.
            error = error.trimmed();
            unzipError = unzipError.trimmed();
            if (!unzipError.isEmpty()) {
                if (!error.isEmpty())
                    error += u'\n';
                error += unzipError;
            }
            QString detail = error.trimmed();
            if (detail.isEmpty())
                detail = updTr("upd_unzip_missing");
            postState(updTr("upd_zip_failed_detail").arg(detail), -1, 1);
            QFile::remove(m_packagePath);
            return;
        }
    }
    QFile::remove(m_packagePath);
    if (stopRequested())
        return; // the updater is ending: nothing is handed over

    const QString packageRoot = findPackageRoot(extractFolder);
    postState(updTr("upd_preparing"), 3, 0);
    runSwapScript(packageRoot, tempFolder);
}

void Downloader::runSwapScript(const QString& packageRoot, const QString& tempFolder)
{
    if (stopRequested())
        return;
    const QString newBundle = findNewBundle(packageRoot);
    if (newBundle.isEmpty()) {
        postState(updTr("upd_app_not_found"), -1, 1);
        return;
    }
    const QString link = escapingLink(newBundle);
    if (!link.isEmpty()) {
        postState(updTr("upd_link_refused").arg(link), -1, 1);
        QDir(packageRoot).removeRecursively();
        return;
    }

    const InstallTarget target = resolveInstallTarget();
    const QString scriptPath = tempFolder + QStringLiteral("/ortivex_apply_update.sh");
    const QString statusPath = tempFolder + QStringLiteral("/ortivex_update.status");
    QFile::remove(statusPath);

    SwapScriptValues values;
    values.srcApp = newBundle;
    values.dstApp = target.destinationApp;
    values.legacyApp = target.legacyApp;
    values.srcRoot = packageRoot;
    values.expectVer = expectedBundleVersion(m_version);
    values.expectArch = updater::machineArchitecture();
    values.appPid = programPid();
    values.autoMode = autoMode;
    values.statusFile = statusPath;
    values.canonicalApp = updater::canonicalAppPath();
    values.standInTools = updater::standInTools();

    // Written whole or not at all: a half-written script is never started.
    QSaveFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Text)
        || script.write(swapScriptText(values).toUtf8()) < 0 || !script.commit()) {
        postState(updTr("upd_script_create_failed"), -1, 1);
        return;
    }
    QFile::setPermissions(scriptPath,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);

    if (stopRequested())
        return;
    QProcess bash;
    bash.setProgram(QStringLiteral("/bin/bash"));
    bash.setArguments({scriptPath});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), tempFolder); // the log lands in the private folder
    bash.setProcessEnvironment(environment);
    if (!bash.startDetached()) {
        postState(updTr("upd_script_start_failed"), -1, 1);
        return;
    }
    postState(updTr("upd_applying_restart"), kKeepPhase, 0);

    if (autoMode) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT done(); }, Qt::QueuedConnection);
        return;
    }

    for (int poll = 0; poll < kStatusPolls; ++poll) {
        for (int slept = 0; slept < kStatusPollMs; slept += kSliceMs) {
            if (stopRequested())
                return;
            QThread::msleep(kSliceMs);
        }
        QFile status(statusPath);
        if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        switch (swapOutcomeFromStatus(QString::fromUtf8(status.readAll()))) {
        case SwapOutcome::Succeeded:
            postState(updTr("upd_install_done"), kKeepPhase, 0);
            return;
        case SwapOutcome::Deferred:
            m_installDeferred.store(true); // read once the task has ended: not shown as done
            postState(updTr("upd_install_deferred"), kKeepPhase, 0);
            return;
        case SwapOutcome::Failed:
            postState(updTr("upd_apply_failed_kept"), -1, 1);
            return;
        case SwapOutcome::Pending:
            break;
        }
    }
    postState(updTr("upd_install_timeout_kept"), -1, 1);
}
