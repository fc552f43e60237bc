/*
 * Gives QML a single object to talk to: calls go in as methods, and most answers come back as
 * signals. Update and patient work is passed to two services created in the constructor, whose
 * signals are re-emitted unchanged, while sign-in, workspace step and administrator state are kept
 * here. One process-wide instance is published at the end of construction and withdrawn on
 * destruction. Sign-in state drives the client-log tools: a login starts an administrator check,
 * and a logout aborts a running download and closes the viewer. Methods that change state update
 * the fields first and emit afterwards, so handlers read the new values.
 */
#include "shell/QmlBridge.h"

#include "core/EventBus.h"
#include "core/logging/LogManager.h"
#include "infrastructure/backend/AuthManager.h"
#include "infrastructure/backend/UserManager.h"
#include "infrastructure/logging/ClientLogAdminService.h"
#include "infrastructure/logging/LogAdminCodes.h"
#include "infrastructure/logging/LogViewerWindow.h"
#include "scene/Lang.h"
#include "scene/MeshCache.h"
#include "scene/QmlSettingsService.h"
#include "scene/SettingsStore.h"
#include "scene/ShellEvents.h"
#include "shell/QmlIntroWindow.h"
#include "shell/QmlPatientService.h"
#include "shell/QmlUpdateService.h"
#include "ui/dialogs/DialogProvider.h"
#include "workspaces/WorkspaceCatalogue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <mutex>

namespace {

// Written only by the constructor and the destructor, each through a compare-and-exchange, so it
// can be read without the mutex.
std::atomic<QmlBridge*> s_instance {nullptr};
std::mutex s_creationMutex;

ortivex::ui::DialogProvider& desktop()
{
    return ortivex::ui::DialogProvider::instance();
}

// The time is taken in UTC, which is what makes the literal Z at the end correct. The stamp
// contains no colons, which Windows forbids in folder names, and resolves to one second.
QString logDownloadFolderName()
{
    return QStringLiteral("ortivex-logs-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

/// The text shown for a failed log download; empty for an aborted run.
QString logDownloadErrorText(const QString& code, const QString& detail)
{
    // An empty text tells the receiver of clientLogsFinished that there is nothing to report.
    if (code == logadmin::aborted)
        return {};
    // These codes take no detail, and each one doubles as the ending of its translation key, so a
    // code added to this list needs a text under the matching key. The temporary byte array lives
    // until the full expression ends, which covers the tr call.
    for (const QString* plain : {&logadmin::notSignedIn, &logadmin::sessionExpired, &logadmin::notAdmin,
             &logadmin::keyMissing, &logadmin::badKey})
        if (code == *plain)
            return Lang::tr(("st_accountpanel_logs_err_" + code).toLatin1().constData());
    if (code == logadmin::folder)
        return Lang::tr("st_accountpanel_logs_err_folder").arg(detail);
    // Every code not handled above ends up here and is reported as a network error with its
    // detail.
    return Lang::tr("st_accountpanel_logs_err_network").arg(detail);
}

} // namespace

// The order matters: the update service's callback copies the settings pointer, so that must be
// set first, and both services must exist before their signals are connected.
QmlBridge::QmlBridge(QObject* parent)
    : QObject(parent)
    , m_backend(SupabaseConfig::instance())
{
    // The bridge shows the one preference service that the settings store owns.
    m_settings = SettingsStore::instance()->settingsService();
    // The callback asks the settings service each time it is called, so a changed preference
    // counts without telling the update service.
    m_updates = new QmlUpdateService(
        &m_network, [settings = m_settings] { return settings->updateCheckOnLaunch(); }, this);
    m_updates->setBackendConfig(m_backend);
    m_patients = new QmlPatientService(this);
    forwardPreferenceSignals();
    forwardServiceSignals();

    // Published only once complete, so another thread never sees a half-built bridge.
    QmlBridge* expected = nullptr;
    // The exchange succeeds only while the slot is null, so a second bridge built directly does
    // not displace the first.
    s_instance.compare_exchange_strong(expected, this);
}

QmlBridge::~QmlBridge()
{
    QmlBridge* expected = this;
    // Clears the slot only if it holds this very bridge; destroying an unpublished one leaves the
    // published one reachable.
    s_instance.compare_exchange_strong(expected, nullptr);
}

QmlBridge* QmlBridge::instance()
{
    // The usual path once a bridge exists, taken without locking.
    if (QmlBridge* existing = s_instance.load())
        return existing;
    // Translations may be looked up off the main thread: only one caller creates
    // the bridge, and a bridge made on a worker is handed to the application's thread.
    std::lock_guard lock(s_creationMutex);
    // Checked again under the lock, because a thread that waited for the mutex may find the bridge
    // made by the previous holder.
    if (QmlBridge* existing = s_instance.load())
        return existing;
    auto* bridge = new QmlBridge;
    QCoreApplication* app = QCoreApplication::instance();
    // An object can only be moved away by the thread it belongs to, so this has to happen here, on
    // the creating thread. Child objects move along with it.
    if (app && bridge->thread() != app->thread())
        bridge->moveToThread(app->thread());
    // Reads the slot and not the local pointer, since a bridge constructed directly, without this
    // mutex, may have been published first.
    return s_instance.load();
}

// Signal-to-signal connections, so QML needs to know only the bridge. A new service signal reaches
// QML only after the bridge declares a matching signal and it is connected here.
void QmlBridge::forwardServiceSignals()
{
    connect(m_updates, &QmlUpdateService::updateAvailableChanged, this, &QmlBridge::updateAvailableChanged);
    connect(m_updates, &QmlUpdateService::latestVersionChanged, this, &QmlBridge::latestVersionChanged);
    connect(m_updates, &QmlUpdateService::updateMandatoryChanged, this, &QmlBridge::updateMandatoryChanged);
    connect(
        m_updates, &QmlUpdateService::versionGateBlockedChanged, this, &QmlBridge::versionGateBlockedChanged);
    connect(m_updates, &QmlUpdateService::updateCheckFinished, this, &QmlBridge::updateCheckFinished);
    // Update errors share this signal with the bridge's own messages, such as a folder that could
    // not be opened.
    connect(m_updates, &QmlUpdateService::errorOccurred, this, &QmlBridge::errorOccurred);

    connect(m_patients, &QmlPatientService::recentPatientsLoaded, this, &QmlBridge::recentPatientsLoaded);
    connect(m_patients, &QmlPatientService::recentPatientsError, this, &QmlBridge::recentPatientsError);
    connect(m_patients, &QmlPatientService::patientsReadFailed, this, &QmlBridge::patientsReadFailed);
    connect(m_patients, &QmlPatientService::patientSearchResults, this, &QmlBridge::patientSearchResults);
    connect(m_patients, &QmlPatientService::patientSelected, this, &QmlBridge::patientSelected);
    connect(m_patients, &QmlPatientService::patientDiseaseNamesLoaded, this,
        &QmlBridge::patientDiseaseNamesLoaded);
    connect(m_patients, &QmlPatientService::patientInfoLoaded, this, &QmlBridge::patientInfoLoaded);
    connect(m_patients, &QmlPatientService::patientCreated, this, &QmlBridge::patientCreated);
    connect(m_patients, &QmlPatientService::patientCreateFailed, this, &QmlBridge::patientCreateFailed);
    connect(m_patients, &QmlPatientService::patientUpdated, this, &QmlBridge::patientUpdated);
    connect(m_patients, &QmlPatientService::patientUpdateFailed, this, &QmlBridge::patientUpdateFailed);
    connect(m_patients, &QmlPatientService::patientDeleted, this, &QmlBridge::patientDeleted);
    connect(m_patients, &QmlPatientService::patientDeleteFailed, this, &QmlBridge::patientDeleteFailed);
    connect(
        m_patients, &QmlPatientService::availableDiseasesLoaded, this, &QmlBridge::availableDiseasesLoaded);
    connect(m_patients, &QmlPatientService::patientDiseasesLoaded, this, &QmlBridge::patientDiseasesLoaded);
    connect(m_patients, &QmlPatientService::patientDiseaseAdded, this, &QmlBridge::patientDiseaseAdded);
    connect(m_patients, &QmlPatientService::patientDiseaseRemoved, this, &QmlBridge::patientDiseaseRemoved);
    connect(m_patients, &QmlPatientService::patientNotesLoaded, this, &QmlBridge::patientNotesLoaded);
    connect(m_patients, &QmlPatientService::patientNotesUpdated, this, &QmlBridge::patientNotesUpdated);
    connect(
        m_patients, &QmlPatientService::patientNotesUpdateFailed, this, &QmlBridge::patientNotesUpdateFailed);
}

void QmlBridge::setPatientsManager(domain::PatientsManager* manager)
{
    m_patients->setPatientsManager(manager);
}

// The update service receives the new configuration at once. The log services copy address and key
// when they are built, so the configuration has to be set before the first use of logAdminService.
void QmlBridge::setBackendConfig(const SupabaseConfig& config)
{
    m_backend = config;
    m_updates->setBackendConfig(config);
    Q_EMIT backendConfigChanged();
}

QVariantMap QmlBridge::translations() const
{
    return Lang::translationsAsVariantMap();
}

// ---- workspace and step state ----

void QmlBridge::setCurrentStep(int step)
{
    // An unchanged step emits nothing, which keeps a two-way QML binding from looping.
    if (step == m_currentStep)
        return;
    m_currentStep = step;
    Q_EMIT currentStepChanged(step);
}

void QmlBridge::setWorkspaceActive(bool active)
{
    if (active == m_workspaceActive)
        return;
    m_workspaceActive = active;
    Q_EMIT workspaceActiveChanged(active);
}

void QmlBridge::loadWorkspace(const QString& workspaceName)
{
    // Name and step are both set before the first signal, so a handler never sees the new
    // workspace with the old step. There is no equality check: loading the same workspace again
    // restarts it at step 0.
    m_currentWorkspace = workspaceName;
    m_currentStep = 0;
    Q_EMIT currentWorkspaceChanged(workspaceName);
    Q_EMIT currentStepChanged(0);
    Q_EMIT workspaceLoaded(workspaceName);
}

void QmlBridge::switchTool(const QString& toolName)
{
    Q_EMIT toolSwitched(toolName);
}

void QmlBridge::nextStep()
{
    // There is no upper limit here, as the bridge does not know how many steps a workspace has.
    ++m_currentStep;
    Q_EMIT currentStepChanged(m_currentStep);
}

void QmlBridge::prevStep()
{
    // Step 0 is the floor: from 1 this goes to 0 and emits, from 0 it does nothing.
    if (m_currentStep <= 0)
        return;
    --m_currentStep;
    Q_EMIT currentStepChanged(m_currentStep);
}

void QmlBridge::openWidgetWorkspace(
    const QString& workspaceName, const QString& patientId, const QString& variant)
{
    // Only passes the request on; the current workspace and step stay as they are, unlike in
    // loadWorkspace.
    Q_EMIT widgetWorkspaceRequested(workspaceName, patientId, variant);
}

// ---- settings beyond the preferences ----

void QmlBridge::saveSettings()
{
    // Logout removes the user and workspace keys again, so their names must match the ones used
    // there.
    QSettings settings;
    settings.setValue(QStringLiteral("ui/darkMode"), m_settings->darkMode());
    settings.setValue(QStringLiteral("user/lastUser"), m_currentUser);
    settings.setValue(QStringLiteral("workspace/last"), m_currentWorkspace);
}

void QmlBridge::loadSettings()
{
    // Restores only the dark mode, false when nothing is stored. It goes through the preference
    // service and not a bridge field, because that service holds the value.
    m_settings->setDarkMode(QSettings().value(QStringLiteral("ui/darkMode"), false).toBool());
}

void QmlBridge::saveSettings(const QString& key, const QVariant& value)
{
    QSettings().setValue(key, value);
}

QVariant QmlBridge::loadSettings(const QString& key, const QVariant& defaultValue)
{
    return QSettings().value(key, defaultValue);
}

// ---- small actions ----

void QmlBridge::requestOpenSettings()
{
    Q_EMIT settingsOpenRequested();
}

void QmlBridge::restartApplication()
{
    // The first argument is the program itself, which startDetached takes separately: a list of
    // program and "-ni" becomes just "-ni".
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    // The new process applies the stored interface scale itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    // Quits only when the new process has started; otherwise the running program stays open.
    if (desktop().startDetached(QCoreApplication::applicationFilePath(), arguments, QDir::currentPath(),
            environment.toStringList()))
        desktop().quitApplication();
}

void QmlBridge::quitApplication()
{
    desktop().quitApplication();
}

void QmlBridge::openExternalUrl(const QString& url)
{
    // Other schemes, such as file:, are ignored without a message. The comparison is
    // case-sensitive, so the prefix must be in lower case.
    if (url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://")))
        desktop().openUrl(QUrl(url));
}

QString QmlBridge::pickDirectory(const QString& title, const QString& startDir)
{
    // Empty arguments select the generic title and the home folder. An empty result means that no
    // folder was chosen, and callers must check for it.
    return desktop().getExistingDirectory(QApplication::activeWindow(),
        title.isEmpty() ? Lang::tr("dlg_bridge_pick_folder") : title,
        startDir.isEmpty() ? QDir::homePath() : startDir);
}

void QmlBridge::openFolder(const QString& path)
{
    // Unlike openLogFolder, this does not create a missing folder.
    if (path.isEmpty())
        return;
    if (!desktop().openUrl(QUrl::fromLocalFile(path)))
        Q_EMIT errorOccurred(Lang::tr("dlg_bridge_log_folder_open_failed").arg(path));
}

void QmlBridge::pickClinicLogo()
{
    const QString current = m_settings->clinicLogoPath();
    // The dialog opens where the current logo lies: for /a/b/logo.png it starts in /a/b.
    const QString start = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
    const QString chosen = desktop().getOpenFileName(QApplication::activeWindow(),
        Lang::tr("dlg_bridge_pick_clinic_logo"), start, Lang::tr("dlg_bridge_image_file_filter"));
    // A cancelled dialog keeps the present logo; removing it is left to clearClinicLogo.
    if (!chosen.isEmpty())
        m_settings->setClinicLogoPath(chosen);
}

void QmlBridge::clearClinicLogo()
{
    m_settings->setClinicLogoPath(QString());
}

void QmlBridge::resetGuidedTours()
{
    // The reset is an optional callback; without one the call does nothing.
    if (m_guidedTourReset)
        m_guidedTourReset();
}

void QmlBridge::showIntroAnimation()
{
    QmlIntroWindow intro;
    intro.showIntro();
}

// ---- sign-in and session state ----

void QmlBridge::clearSessionRestorePending()
{
    // The signal is emitted only when the flag really falls, so repeated calls are silent.
    if (!m_sessionRestorePending)
        return;
    m_sessionRestorePending = false;
    Q_EMIT sessionRestorePendingChanged();
}

void QmlBridge::login(const QString& username, const QString& password)
{
    // Decides on the gate state known so far, before any other check, so a blocked version never
    // reaches the authentication manager. Each refusal in this method ends with loginFailed and
    // leaves the authenticated flag alone.
    if (m_updates->versionGateBlocked()) {
        core::logging::LogManager::instance().log("login_blocked_old_version",
            {{"current", QmlUpdateService::installedVersion().toStdString()},
                {"server", m_updates->latestVersion().toStdString()}});
        Q_EMIT loginFailed(Lang::tr("version_gate_login_blocked"));
        return;
    }
    // Asynchronous: a blocking answer takes effect at the next attempt.
    m_updates->startVersionGateCheck();
    if (!m_authManager) {
        Q_EMIT loginFailed(QStringLiteral("Authentication manager not initialized"));
        return;
    }
    if (username.isEmpty()) {
        Q_EMIT loginFailed(Lang::tr("error_enter_username"));
        return;
    }
    if (password.isEmpty()) {
        Q_EMIT loginFailed(Lang::tr("error_enter_password"));
        return;
    }
    // Reached only with both texts non-empty. They are passed on untrimmed.
    m_authManager->login(username.toStdString(), password.toStdString());
}

void QmlBridge::handleLoginSucceeded(const QString& username)
{
    m_currentUser = username;
    m_authenticated = true;
    clearSessionRestorePending();
    // Rights of a previously signed-in account must not carry over, so they are dropped before the
    // new account is checked. The authenticated flag is already true here because onAdminChecked
    // ignores a positive answer without it.
    dropPlatformAdmin();
    logAdminService()->checkAdmin();
    Q_EMIT currentUserChanged(username);
    Q_EMIT isAuthenticatedChanged(true);
    Q_EMIT loginSucceeded();
}

void QmlBridge::handleLoginFailed(const QString& reason)
{
    m_authenticated = false;
    // Emitted on every failure, even if nobody was signed in before.
    Q_EMIT isAuthenticatedChanged(false);
    Q_EMIT loginFailed(reason);
}

void QmlBridge::logout()
{
    if (m_authManager)
        m_authManager->logout();
    // Delivered at once on the main thread, before the bridge clears its own state.
    if (const std::shared_ptr<EventBus> bus = EventBus::TryGetInstance())
        bus->publish(LogoutRequestedEvent {});
    m_currentUser.clear();
    m_currentWorkspace.clear();
    m_authenticated = false;
    m_currentStep = 0;
    // Uses the field and not logAdminService(), which would create a service just to abort it. An
    // aborted run yields an empty error text, so the user sees no failure message for it.
    if (m_logAdmin)
        m_logAdmin->abort();
    dropPlatformAdmin();
    {
        // sync writes the removal out before the signals below are emitted. Other keys, such as
        // the dark mode, survive a logout.
        QSettings settings;
        settings.remove(QStringLiteral("user/lastUser"));
        settings.remove(QStringLiteral("workspace/last"));
        settings.sync();
    }
    Q_EMIT currentUserChanged(QString());
    Q_EMIT currentWorkspaceChanged(QString());
    Q_EMIT isAuthenticatedChanged(false);
    Q_EMIT currentStepChanged(0);
}

// ---- client-log tools ----

infrastructure::logging::ClientLogAdminService* QmlBridge::makeLogAdminService(QObject* parent)
{
    infrastructure::logging::ClientLogAdminService::Config config;
    config.baseUrl = m_backend.baseUrl();
    config.apiKey = m_backend.anonKey();
    // The token is fetched whenever the service asks for it, so a renewed token is picked up.
    // Without a user manager it is empty.
    config.accessTokenProvider = [this] {
        return m_userManager ? QString::fromStdString(m_userManager->getCurrentUserAuthToken()) : QString();
    };
    return new infrastructure::logging::ClientLogAdminService(std::move(config), parent, &m_network);
}

infrastructure::logging::ClientLogAdminService* QmlBridge::logAdminService()
{
    // Created on first use and then shared; connecting only at creation keeps each signal from
    // arriving twice.
    if (m_logAdmin)
        return m_logAdmin;
    using Service = infrastructure::logging::ClientLogAdminService;
    m_logAdmin = makeLogAdminService(this);
    connect(m_logAdmin, &Service::adminChecked, this, &QmlBridge::onAdminChecked);
    connect(m_logAdmin, &Service::progress, this, &QmlBridge::clientLogsProgress);
    connect(m_logAdmin, &Service::finished, this, [this](const Service::Result& result) {
        onLogDownloadFinished(
            result.ok, result.decrypted, result.failed, result.folder, result.code, result.detail);
    });
    return m_logAdmin;
}

void QmlBridge::dropPlatformAdmin()
{
    if (!m_platformAdmin)
        return;
    // Cleared before the viewer is closed and the signal goes out, because the viewer's access
    // callback and any handler read this flag.
    m_platformAdmin = false;
    if (m_logViewer)
        m_logViewer->close();
    Q_EMIT platformAdminChanged(false);
}

void QmlBridge::onAdminChecked(bool isAdmin)
{
    // An answer can arrive after a logout. A positive one then gives true and false, thus false,
    // which equals the already dropped flag, and nothing happens.
    const bool admin = isAdmin && m_authenticated;
    if (admin == m_platformAdmin)
        return;
    if (!admin) {
        dropPlatformAdmin();
        return;
    }
    m_platformAdmin = true;
    Q_EMIT platformAdminChanged(true);
}

LogViewerWindow* QmlBridge::logViewerWindow() const
{
    // The cast holds because openLogViewer stores nothing but a LogViewerWindow in this field.
    // Null stays null.
    return static_cast<LogViewerWindow*>(m_logViewer.data());
}

void QmlBridge::openLogViewer()
{
    if (!m_platformAdmin) {
        Q_EMIT errorOccurred(Lang::tr("st_accountpanel_logs_err_not_admin"));
        return;
    }
    // At most one viewer exists at a time; an open one is brought out of its minimised state and
    // to the front.
    if (m_logViewer) {
        m_logViewer->showNormal();
        m_logViewer->raise();
        m_logViewer->activateWindow();
        return;
    }
    // The viewer gets its own service, so its requests and the download's busy state do not
    // interfere. The access callback reads both flags at each call, not just on opening.
    auto* viewer = new LogViewerWindow(
        makeLogAdminService(nullptr), [this] { return m_platformAdmin && m_authenticated; }, this,
        Lang::translationsAsVariantMap(), nullptr);
    m_logViewer = viewer;
    viewer->show();
}

// Every path answers with clientLogsFinished: the refusals and a cancelled dialog directly, a
// started download through onLogDownloadFinished.
void QmlBridge::downloadClientLogs(const QString& deviceFilter, int days)
{
    infrastructure::logging::ClientLogAdminService* service = logAdminService();
    const bool busy = service->isRunning();
    if (!m_platformAdmin || busy) {
        // When both reasons apply, the busy text wins.
        Q_EMIT clientLogsFinished(false, 0, QString(),
            Lang::tr(busy ? "st_accountpanel_logs_err_busy" : "st_accountpanel_logs_err_not_admin"));
        return;
    }
    const QString picked = pickDirectory(Lang::tr("st_accountpanel_logs_pick_folder"),
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    if (picked.isEmpty()) {
        // A cancelled choice reports no success but an empty text, so it need not be shown as an
        // error.
        Q_EMIT clientLogsFinished(false, 0, QString(), QString());
        return;
    }
    service->download(deviceFilter, days, QDir(picked).filePath(logDownloadFolderName()));
}

// Success and error text are independent: with 10 files written and 2 failed, success is true and
// the text names the 2. An aborted run gives false and an empty text, so receivers must look at
// both.
void QmlBridge::onLogDownloadFinished(bool success, int written, int failed, const QString& folder,
    const QString& errorCode, const QString& errorDetail)
{
    QString error;
    if (!success)
        error = logDownloadErrorText(errorCode, errorDetail);
    else if (failed > 0)
        error = Lang::tr("st_accountpanel_logs_partial").arg(failed);
    Q_EMIT clientLogsFinished(success, written, folder, error);
}

double QmlBridge::meshCacheGb() const
{
    // Counts in units of 1073741824 bytes, so 536870912 bytes give 0.5.
    return static_cast<double>(meshCacheSizeBytes()) / static_cast<double>(1LL << 30);
}

// The leading colons select the free function; without them the name would mean this method, which
// would call itself endlessly.
void QmlBridge::clearMeshCache()
{
    ::clearMeshCache();
}

void QmlBridge::openLogFolder()
{
    const QString folder = appDataDirectory();
    // The folder may not exist yet, and it has to before the desktop can open it; for an existing
    // folder this changes nothing.
    QDir().mkpath(folder);
    if (!desktop().openUrl(QUrl::fromLocalFile(folder)))
        Q_EMIT errorOccurred(Lang::tr("dlg_bridge_log_folder_open_failed").arg(folder));
}

// ---- updates and training cases ----

bool QmlBridge::updateAvailable() const
{
    // The bridge keeps no copy of the update state. The getters read it from the service, and the
    // signals connected in forwardServiceSignals tell QML when to read again.
    return m_updates->updateAvailable();
}
QString QmlBridge::latestVersion() const
{
    return m_updates->latestVersion();
}
bool QmlBridge::updateMandatory() const
{
    return m_updates->updateMandatory();
}
bool QmlBridge::versionGateBlocked() const
{
    return m_updates->versionGateBlocked();
}
void QmlBridge::startVersionGateCheck()
{
    m_updates->startVersionGateCheck();
}
QString QmlBridge::getVersion() const
{
    return QmlUpdateService::installedVersion();
}
void QmlBridge::checkForUpdate()
{
    m_updates->checkForUpdate();
}
void QmlBridge::checkForUpdateNow()
{
    m_updates->checkForUpdateNow();
}
void QmlBridge::startUpdate(bool repair)
{
    m_updates->startUpdate(repair);
}
bool QmlBridge::updaterAvailable() const
{
    return m_updates->updaterAvailable();
}
QString QmlBridge::downloadPageUrl() const
{
    return m_updates->downloadPageUrl();
}
bool QmlBridge::hasTrainingCase(const QString& workspaceName) const
{
    return trainingCaseAvailable(workspaceName);
}

// ---- patients ----

void QmlBridge::getRecentPatients(int limit)
{
    // The patient calls return nothing; answers arrive as signals. createPatient, for example, is
    // answered by patientCreated or patientCreateFailed.
    m_patients->getRecentPatients(limit);
}
void QmlBridge::searchPatients(const QString& query)
{
    m_patients->searchPatients(query);
}
void QmlBridge::searchPatientsFiltered(const QString& query, const QString& diseaseCode)
{
    m_patients->searchPatientsFiltered(query, diseaseCode);
}
void QmlBridge::selectPatient(const QString& patientId)
{
    m_patients->selectPatient(patientId);
}
void QmlBridge::getPatientInfo(const QString& patientId)
{
    m_patients->getPatientInfo(patientId);
}
void QmlBridge::createPatient(const QString& name, const QString& tcNo)
{
    m_patients->createPatient(name, tcNo);
}
void QmlBridge::updatePatient(const QString& patientId, const QString& name, const QString& tcNo)
{
    m_patients->updatePatient(patientId, name, tcNo);
}
void QmlBridge::deletePatient(const QString& patientId)
{
    m_patients->deletePatient(patientId);
}
void QmlBridge::getAvailableDiseases()
{
    m_patients->getAvailableDiseases();
}
void QmlBridge::getPatientDiseases(const QString& patientId)
{
    m_patients->getPatientDiseases(patientId);
}
void QmlBridge::addPatientDisease(const QString& patientId, const QString& diseaseId)
{
    m_patients->addPatientDisease(patientId, diseaseId);
}
void QmlBridge::removePatientDisease(const QString& patientId, const QString& diseaseId)
{
    m_patients->removePatientDisease(patientId, diseaseId);
}
void QmlBridge::getPatientNotes(const QString& patientId)
{
    m_patients->getPatientNotes(patientId);
}
void QmlBridge::updatePatientNotes(const QString& patientId, const QString& notes)
{
    m_patients->updatePatientNotes(patientId, notes);
}

bool QmlBridge::isValidPatientId(const QString& language, const QString& value) const
{
    if (m_patientIdRules.isValid)
        return m_patientIdRules.isValid(language, value);
    // Without a rule set, only a blank id is accepted, whatever the language: two spaces are
    // valid, "123" is not.
    return value.trimmed().isEmpty();
}

QString QmlBridge::normalizePatientId(const QString& language, const QString& value) const
{
    if (m_patientIdRules.normalize)
        return m_patientIdRules.normalize(language, value);
    // Without a rule, only the outer white space is removed: " 12 3 " becomes "12 3".
    return value.trimmed();
}
