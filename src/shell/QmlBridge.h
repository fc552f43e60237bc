#pragma once

// The one object through which the QML shell reaches the program, and through
// which code outside the shell reads the user's preferences. A process-wide
// singleton: the first bridge constructed becomes the instance, and instance()
// creates one (without parent) when none exists yet, so it never returns null.
//
// It shows every desktop preference of the settings service as a property of
// the same name (read through its getters, written through its setters, its
// change signals forwarded one to one), and adds the shell's own state: the
// signed-in user, the workspace and step, whether a workspace page shows,
// whether a session restore is pending and whether the user is a platform
// administrator. It owns the update service and the patient service and
// mirrors their state and signals; the client-log administration service is
// created on first use. Desktop services, file dialogs and message boxes go
// through ortivex::ui::DialogProvider.
//
// Ownership: the instance lives until the process ends. Threading: main thread;
// instance() may be called from any thread (a bridge created on a worker is
// moved to the application's thread).

#include "infrastructure/backend/SupabaseConfig.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class AuthManager;
class LogViewerWindow;
class QmlPatientService;
class QmlSettingsService;
class QmlUpdateService;
class QWidget;
class UserManager;

namespace domain {
class PatientsManager;
}
namespace infrastructure::logging {
class ClientLogAdminService;
}

class QmlBridge : public QObject {
    Q_OBJECT
    // ---- the desktop preferences (QmlSettingsService) ----
    Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY darkModeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    /// The language the program starts in when none was chosen (the system's, or ORTIVEX_DEFAULT_LANGUAGE).
    Q_PROPERTY(QString defaultLanguage READ defaultLanguage CONSTANT)
    Q_PROPERTY(bool viewportDarkPlane READ viewportDarkPlane WRITE setViewportDarkPlane NOTIFY
            viewportDarkPlaneChanged)
    Q_PROPERTY(bool invertOrbitX READ invertOrbitX WRITE setInvertOrbitX NOTIFY invertOrbitXChanged)
    Q_PROPERTY(bool invertOrbitY READ invertOrbitY WRITE setInvertOrbitY NOTIFY invertOrbitYChanged)
    Q_PROPERTY(bool invertZoom READ invertZoom WRITE setInvertZoom NOTIFY invertZoomChanged)
    Q_PROPERTY(bool showNavCube READ showNavCube WRITE setShowNavCube NOTIFY showNavCubeChanged)
    Q_PROPERTY(bool showCornerAxes READ showCornerAxes WRITE setShowCornerAxes NOTIFY showCornerAxesChanged)
    Q_PROPERTY(
        QString viewportCursor READ viewportCursor WRITE setViewportCursor NOTIFY viewportCursorChanged)
    Q_PROPERTY(QString clinicName READ clinicName WRITE setClinicName NOTIFY clinicNameChanged)
    Q_PROPERTY(
        QString clinicLogoPath READ clinicLogoPath WRITE setClinicLogoPath NOTIFY clinicLogoPathChanged)
    Q_PROPERTY(int lightIntensity READ lightIntensity WRITE setLightIntensity NOTIFY lightIntensityChanged)
    Q_PROPERTY(int fillLightRatio READ fillLightRatio WRITE setFillLightRatio NOTIFY fillLightRatioChanged)
    Q_PROPERTY(int warmth READ warmth WRITE setWarmth NOTIFY warmthChanged)
    Q_PROPERTY(int ambient READ ambient WRITE setAmbient NOTIFY ambientChanged)
    Q_PROPERTY(int diffuse READ diffuse WRITE setDiffuse NOTIFY diffuseChanged)
    Q_PROPERTY(int specular READ specular WRITE setSpecular NOTIFY specularChanged)
    Q_PROPERTY(int specularPower READ specularPower WRITE setSpecularPower NOTIFY specularPowerChanged)
    Q_PROPERTY(bool ssaoEnabled READ ssaoEnabled WRITE setSsaoEnabled NOTIFY ssaoEnabledChanged)
    Q_PROPERTY(int ssaoRadius READ ssaoRadius WRITE setSsaoRadius NOTIFY ssaoRadiusChanged)
    Q_PROPERTY(QString antiAliasing READ antiAliasing WRITE setAntiAliasing NOTIFY antiAliasingChanged)
    Q_PROPERTY(bool forceSoftwareRender READ forceSoftwareRender WRITE setForceSoftwareRender NOTIFY
            forceSoftwareRenderChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool updateCheckOnLaunch READ updateCheckOnLaunch WRITE setUpdateCheckOnLaunch NOTIFY
            updateCheckOnLaunchChanged)
    Q_PROPERTY(QString logLevel READ logLevel WRITE setLogLevel NOTIFY logLevelChanged)
    Q_PROPERTY(QString accentColor READ accentColor WRITE setAccentColor NOTIFY accentColorChanged)
    Q_PROPERTY(QString uiDensity READ uiDensity WRITE setUiDensity NOTIFY uiDensityChanged)
    Q_PROPERTY(int uiScale READ uiScale WRITE setUiScale NOTIFY uiScaleChanged)
    Q_PROPERTY(
        int orbitSensitivity READ orbitSensitivity WRITE setOrbitSensitivity NOTIFY orbitSensitivityChanged)
    Q_PROPERTY(
        int zoomSensitivity READ zoomSensitivity WRITE setZoomSensitivity NOTIFY zoomSensitivityChanged)
    Q_PROPERTY(QString inputDevice READ inputDevice WRITE setInputDevice NOTIFY inputDeviceChanged)
    Q_PROPERTY(bool showPerfHud READ showPerfHud WRITE setShowPerfHud NOTIFY showPerfHudChanged)
    Q_PROPERTY(QString clinicianName READ clinicianName WRITE setClinicianName NOTIFY clinicianNameChanged)
    Q_PROPERTY(
        bool anonymisePatient READ anonymisePatient WRITE setAnonymisePatient NOTIFY anonymisePatientChanged)
    Q_PROPERTY(
        QString measurementUnit READ measurementUnit WRITE setMeasurementUnit NOTIFY measurementUnitChanged)
    Q_PROPERTY(QString projectRoot READ projectRoot WRITE setProjectRoot NOTIFY projectRootChanged)
    Q_PROPERTY(
        int autosaveMinutes READ autosaveMinutes WRITE setAutosaveMinutes NOTIFY autosaveMinutesChanged)
    Q_PROPERTY(QString exportFormat READ exportFormat WRITE setExportFormat NOTIFY exportFormatChanged)
    Q_PROPERTY(int cacheLimitGb READ cacheLimitGb WRITE setCacheLimitGb NOTIFY cacheLimitGbChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode WRITE setOfflineMode NOTIFY offlineModeChanged)
    Q_PROPERTY(int uiScaleApplied READ uiScaleApplied NOTIFY uiScaleAppliedChanged)

    // ---- shell state ----
    Q_PROPERTY(QString currentUser READ currentUser NOTIFY currentUserChanged)
    Q_PROPERTY(QString currentWorkspace READ currentWorkspace NOTIFY currentWorkspaceChanged)
    Q_PROPERTY(int currentStep READ currentStep WRITE setCurrentStep NOTIFY currentStepChanged)
    Q_PROPERTY(
        bool workspaceActive READ workspaceActive WRITE setWorkspaceActive NOTIFY workspaceActiveChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool sessionRestorePending READ sessionRestorePending NOTIFY sessionRestorePendingChanged)
    Q_PROPERTY(bool backendConfigured READ backendConfigured NOTIFY backendConfigChanged)
    Q_PROPERTY(bool platformAdmin READ platformAdmin NOTIFY platformAdminChanged)

    // ---- the update service's state ----
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY latestVersionChanged)
    Q_PROPERTY(bool updateMandatory READ updateMandatory NOTIFY updateMandatoryChanged)
    Q_PROPERTY(bool versionGateBlocked READ versionGateBlocked NOTIFY versionGateBlockedChanged)

    Q_PROPERTY(QVariantMap translations READ translations CONSTANT)

public:
    /// Records itself as the instance if none exists, then creates the update
    /// and patient services and forwards every preference, update and patient
    /// signal under the same name.
    explicit QmlBridge(QObject* parent = nullptr);
    ~QmlBridge() override;

    /// The process-wide bridge, created on first use.
    static QmlBridge* instance();

    // ---- wiring (the shell window, once, before the QML shell loads) ----
    void setAuthManager(AuthManager* manager) { m_authManager = manager; }
    void setUserManager(UserManager* manager) { m_userManager = manager; }
    void setPatientsManager(domain::PatientsManager* manager);
    /// The backend used by the update checks and the log services (the
    /// configured one unless set; tests point it at a local server).
    void setBackendConfig(const SupabaseConfig& config);
    /// Forgets every skipped and finished guided tour; set by start-up, which
    /// owns the tutorial engine. Returns the number of tours forgotten.
    void setGuidedTourReset(std::function<int()> reset) { m_guidedTourReset = std::move(reset); }

    /// The patient identifier rules of the patient records, by interface
    /// language (installed by start-up, which reaches the records' code).
    struct PatientIdRules {
        std::function<bool(const QString& language, const QString& value)> isValid;
        std::function<QString(const QString& language, const QString& value)> normalize;
    };
    void setPatientIdRules(PatientIdRules rules) { m_patientIdRules = std::move(rules); }

    QmlSettingsService* settingsService() const { return m_settings; }
    QmlUpdateService* updateService() const { return m_updates; }
    QmlPatientService* patientService() const { return m_patients; }

    // ---- preferences ----
    bool darkMode() const;
    void setDarkMode(bool value);
    QString language() const;
    QString defaultLanguage() const;
    void setLanguage(const QString& value);
    bool viewportDarkPlane() const;
    void setViewportDarkPlane(bool value);
    bool invertOrbitX() const;
    void setInvertOrbitX(bool value);
    bool invertOrbitY() const;
    void setInvertOrbitY(bool value);
    bool invertZoom() const;
    void setInvertZoom(bool value);
    bool showNavCube() const;
    void setShowNavCube(bool value);
    bool showCornerAxes() const;
    void setShowCornerAxes(bool value);
    QString viewportCursor() const;
    void setViewportCursor(const QString& value);
    QString clinicName() const;
    void setClinicName(const QString& value);
    QString clinicLogoPath() const;
    void setClinicLogoPath(const QString& value);
    int lightIntensity() const;
    void setLightIntensity(int value);
    int fillLightRatio() const;
    void setFillLightRatio(int value);
    int warmth() const;
    void setWarmth(int value);
    int ambient() const;
    void setAmbient(int value);
    int diffuse() const;
    void setDiffuse(int value);
    int specular() const;
    void setSpecular(int value);
    int specularPower() const;
    void setSpecularPower(int value);
    bool ssaoEnabled() const;
    void setSsaoEnabled(bool value);
    int ssaoRadius() const;
    void setSsaoRadius(int value);
    QString antiAliasing() const;
    void setAntiAliasing(const QString& value);
    bool forceSoftwareRender() const;
    void setForceSoftwareRender(bool value);
    bool reduceMotion() const;
    void setReduceMotion(bool value);
    bool updateCheckOnLaunch() const;
    void setUpdateCheckOnLaunch(bool value);
    QString logLevel() const;
    void setLogLevel(const QString& value);
    QString accentColor() const;
    void setAccentColor(const QString& value);
    QString uiDensity() const;
    void setUiDensity(const QString& value);
    int uiScale() const;
    void setUiScale(int value);
    int orbitSensitivity() const;
    void setOrbitSensitivity(int value);
    int zoomSensitivity() const;
    void setZoomSensitivity(int value);
    QString inputDevice() const;
    void setInputDevice(const QString& value);
    bool showPerfHud() const;
    void setShowPerfHud(bool value);
    QString clinicianName() const;
    void setClinicianName(const QString& value);
    bool anonymisePatient() const;
    void setAnonymisePatient(bool value);
    QString measurementUnit() const;
    void setMeasurementUnit(const QString& value);
    QString projectRoot() const;
    void setProjectRoot(const QString& value);
    int autosaveMinutes() const;
    void setAutosaveMinutes(int value);
    QString exportFormat() const;
    void setExportFormat(const QString& value);
    int cacheLimitGb() const;
    void setCacheLimitGb(int value);
    bool offlineMode() const;
    void setOfflineMode(bool value);
    int uiScaleApplied() const;
    void setUiScaleApplied(int value);

    // ---- shell state ----
    QString currentUser() const { return m_currentUser; }
    QString currentWorkspace() const { return m_currentWorkspace; }
    int currentStep() const { return m_currentStep; }
    /// Emits currentStepChanged when the value differs.
    void setCurrentStep(int step);
    bool workspaceActive() const { return m_workspaceActive; }
    /// The shell window's page stack shows a workspace page; signals a change.
    void setWorkspaceActive(bool active);
    bool isAuthenticated() const { return m_authenticated; }
    /// True from start until a stored session's restore has ended or a sign-in succeeded.
    bool sessionRestorePending() const { return m_sessionRestorePending; }
    /// Whether a clinic server (address and key) is configured; without one
    /// nobody can sign in.
    bool backendConfigured() const { return m_backend.isConfigured(); }
    /// When pending, clears the flag and emits sessionRestorePendingChanged.
    void clearSessionRestorePending();
    bool platformAdmin() const { return m_platformAdmin; }

    bool updateAvailable() const;
    QString latestVersion() const;
    bool updateMandatory() const;
    bool versionGateBlocked() const;
    /// The launch-time version gate (start-up calls it once).
    void startVersionGateCheck();

    /// The whole translation table: language → key → text (Lang::translationsAsVariantMap).
    QVariantMap translations() const;

    // ---- sign-in results (the shell window, from the controller hub) ----
    void handleLoginSucceeded(const QString& username);
    void handleLoginFailed(const QString& reason);

    // ---- client-log administration ----
    /// A new administration service for the configured backend, with the
    /// signed-in user's access token, parented to `parent`.
    infrastructure::logging::ClientLogAdminService* makeLogAdminService(QObject* parent);
    /// The bridge's own administration service, created and connected on first use.
    infrastructure::logging::ClientLogAdminService* logAdminService();
    /// The open log viewer window, or null.
    LogViewerWindow* logViewerWindow() const;

    // ---- invokables of the shell ----
    /// Starts a detached copy of the program with the same arguments, without
    /// QT_SCALE_FACTOR in its environment, and quits when that started.
    Q_INVOKABLE void restartApplication();
    /// Ends the program (the "Quit" of the version gate and of a mandatory
    /// update): QML's own Qt.quit() reaches no application from this window.
    Q_INVOKABLE void quitApplication();
    Q_INVOKABLE void requestOpenSettings();
    Q_INVOKABLE void pickClinicLogo();
    Q_INVOKABLE void clearClinicLogo();
    /// Opens only "https://" and "http://" addresses (exact prefixes); ignores anything else.
    Q_INVOKABLE void openExternalUrl(const QString& url);
    Q_INVOKABLE void resetGuidedTours();
    /// The chosen folder, or an empty string when cancelled.
    Q_INVOKABLE QString pickDirectory(const QString& title, const QString& startDir);
    Q_INVOKABLE void openFolder(const QString& path);
    /// Writes "ui/darkMode", "user/lastUser" and "workspace/last".
    Q_INVOKABLE void saveSettings();
    /// Reads "ui/darkMode" back into the dark-mode preference.
    Q_INVOKABLE void loadSettings();
    Q_INVOKABLE void saveSettings(const QString& key, const QVariant& value);
    Q_INVOKABLE QVariant loadSettings(const QString& key, const QVariant& defaultValue);
    Q_INVOKABLE void showIntroAnimation();
    Q_INVOKABLE void loadWorkspace(const QString& workspaceName);
    Q_INVOKABLE void switchTool(const QString& toolName);
    Q_INVOKABLE void nextStep();
    Q_INVOKABLE void prevStep();
    Q_INVOKABLE void openWidgetWorkspace(
        const QString& workspaceName, const QString& patientId, const QString& variant = QString());

    // ---- sign-in ----
    Q_INVOKABLE void login(const QString& username, const QString& password);
    Q_INVOKABLE void logout();

    // ---- client logs ----
    Q_INVOKABLE void openLogFolder();
    Q_INVOKABLE void downloadClientLogs(const QString& deviceFilter, int days);
    Q_INVOKABLE void openLogViewer();

    // ---- mesh cache ----
    /// Size of the local mesh cache in GiB (0 without the folder).
    Q_INVOKABLE double meshCacheGb() const;
    /// Empties the local mesh cache (files only; see clearMeshCache in scene).
    Q_INVOKABLE void clearMeshCache();

    // ---- updates ----
    Q_INVOKABLE QString getVersion() const;
    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void checkForUpdateNow();
    Q_INVOKABLE void startUpdate(bool repair = false);
    Q_INVOKABLE bool updaterAvailable() const;
    Q_INVOKABLE QString downloadPageUrl() const;
    Q_INVOKABLE bool hasTrainingCase(const QString& workspaceName) const;

    // ---- patients ----
    Q_INVOKABLE void getRecentPatients(int limit = 5);
    Q_INVOKABLE void searchPatients(const QString& query);
    Q_INVOKABLE void searchPatientsFiltered(const QString& query, const QString& diseaseCode);
    Q_INVOKABLE void selectPatient(const QString& patientId);
    Q_INVOKABLE void getPatientInfo(const QString& patientId);
    Q_INVOKABLE void createPatient(const QString& name, const QString& tcNo);
    Q_INVOKABLE void updatePatient(const QString& patientId, const QString& name, const QString& tcNo);
    Q_INVOKABLE void deletePatient(const QString& patientId);
    Q_INVOKABLE void getAvailableDiseases();
    Q_INVOKABLE void getPatientDiseases(const QString& patientId);
    Q_INVOKABLE void addPatientDisease(const QString& patientId, const QString& diseaseId);
    Q_INVOKABLE void removePatientDisease(const QString& patientId, const QString& diseaseId);
    Q_INVOKABLE void getPatientNotes(const QString& patientId);
    Q_INVOKABLE void updatePatientNotes(const QString& patientId, const QString& notes);
    /// Answered at once by the identifier rules; without rules only an empty
    /// identifier is valid and normalising trims.
    Q_INVOKABLE bool isValidPatientId(const QString& language, const QString& value) const;
    Q_INVOKABLE QString normalizePatientId(const QString& language, const QString& value) const;

Q_SIGNALS:
    void darkModeChanged(bool enabled);
    void languageChanged(QString lang);
    void viewportDarkPlaneChanged(bool dark);
    void invertOrbitXChanged(bool invert);
    void invertOrbitYChanged(bool invert);
    void invertZoomChanged(bool invert);
    void showNavCubeChanged(bool show);
    void showCornerAxesChanged(bool show);
    void viewportCursorChanged(QString cursor);
    void clinicNameChanged(QString name);
    void clinicLogoPathChanged(QString path);
    void lightIntensityChanged(int v);
    void fillLightRatioChanged(int v);
    void warmthChanged(int v);
    void ambientChanged(int v);
    void diffuseChanged(int v);
    void specularChanged(int v);
    void specularPowerChanged(int v);
    void ssaoEnabledChanged(bool enabled);
    void ssaoRadiusChanged(int v);
    void antiAliasingChanged(QString mode);
    void forceSoftwareRenderChanged(bool force);
    void reduceMotionChanged(bool reduce);
    void updateCheckOnLaunchChanged(bool enabled);
    void logLevelChanged(QString level);
    void accentColorChanged(QString colour);
    void uiDensityChanged(QString density);
    void uiScaleChanged(int v);
    void orbitSensitivityChanged(int v);
    void zoomSensitivityChanged(int v);
    void inputDeviceChanged(QString device);
    void showPerfHudChanged(bool show);
    void clinicianNameChanged(QString name);
    void anonymisePatientChanged(bool on);
    void measurementUnitChanged(QString unit);
    void projectRootChanged(QString path);
    void autosaveMinutesChanged(int minutes);
    void exportFormatChanged(QString format);
    void cacheLimitGbChanged(int gb);
    void offlineModeChanged(bool offline);
    void uiScaleAppliedChanged(int v);
    void settingsOpenRequested();
    void currentUserChanged(QString user);
    void currentWorkspaceChanged(QString workspace);
    void currentStepChanged(int step);
    void workspaceActiveChanged(bool active);
    void isAuthenticatedChanged(bool authenticated);
    void loginSucceeded();
    void loginFailed(QString error);
    void workspaceLoaded(QString workspaceName);
    void toolSwitched(QString toolName);
    void errorOccurred(QString error);
    /// Emitted by the shell window when it returns to the welcome page.
    void navigateToWelcomeRequested();
    void widgetWorkspaceRequested(QString workspaceName, QString patientId, QString variant);
    void recentPatientsLoaded(QVariantList patients);
    void recentPatientsError(QString error);
    /// A read of the clinic's patients failed: `error` says why (never shown as "no patients").
    void patientsReadFailed(QString error);
    void patientSearchResults(QVariantList patients);
    void patientSelected(QString patientId, QString patientName, QVariantList diseases);
    void patientDiseaseNamesLoaded(QString patientId, QString diseaseNames);
    void patientInfoLoaded(QString patientId, QString name, QString tcNo);
    void patientCreated(QString patientId);
    void patientCreateFailed(QString error);
    void patientUpdated();
    void patientUpdateFailed(QString error);
    void patientDeleted();
    void patientDeleteFailed(QString error);
    void availableDiseasesLoaded(QVariantList diseases);
    void patientDiseasesLoaded(QString patientId, QVariantList diseases);
    void patientDiseaseAdded();
    void patientDiseaseRemoved();
    void patientNotesLoaded(QString patientId, QString notes);
    void patientNotesUpdated();
    void patientNotesUpdateFailed(QString error);
    void updateAvailableChanged();
    void latestVersionChanged();
    void updateMandatoryChanged();
    void versionGateBlockedChanged();
    void sessionRestorePendingChanged();
    void backendConfigChanged();
    void updateCheckFinished(bool hasUpdate, QString reason);
    void platformAdminChanged(bool admin);
    void clientLogsProgress(int done, int total);
    void clientLogsFinished(bool ok, int count, QString folder, QString error);

private:
    void forwardPreferenceSignals();
    void forwardServiceSignals();
    /// Clears a set administrator flag: closes the log viewer, then emits false.
    void dropPlatformAdmin();
    void onAdminChecked(bool isAdmin);
    void onLogDownloadFinished(bool success, int written, int failed, const QString& folder,
        const QString& errorCode, const QString& errorDetail);

    AuthManager* m_authManager = nullptr;
    UserManager* m_userManager = nullptr;
    QNetworkAccessManager m_network;
    SupabaseConfig m_backend;
    QmlSettingsService* m_settings = nullptr;
    QmlUpdateService* m_updates = nullptr;
    QmlPatientService* m_patients = nullptr;
    infrastructure::logging::ClientLogAdminService* m_logAdmin = nullptr;
    QPointer<QWidget> m_logViewer; ///< the LogViewerWindow
    std::function<int()> m_guidedTourReset;
    PatientIdRules m_patientIdRules;
    bool m_platformAdmin = false;
    QString m_currentUser;
    QString m_currentWorkspace;
    int m_currentStep = 0;
    bool m_workspaceActive = false;
    bool m_authenticated = false;
    bool m_sessionRestorePending = true;
};
