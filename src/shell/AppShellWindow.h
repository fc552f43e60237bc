#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <string>

class AuthManager;
class BusyOverlay;
class EventBus;
class QQmlApplicationEngine;
class QQuickWidget;
class QQuickWindow;
class QScreen;
class QStackedWidget;
class QTimer;
class UserManager;
class WorkspaceTemplate;
namespace application {
class ControllerHub;
}
namespace domain {
class PatientsManager;
}

/// The program's one main window: a stack holding the QML shell page
/// (sign-in, welcome screen, settings, version gate) and at most one
/// workspace page (a workspace window or the model comparison window).
///
/// It owns the application shortcuts (Ctrl+D dark mode, Ctrl+, settings,
/// Ctrl+Q quit, F11 maximise), keeps its geometry under `ui/appShellGeometry`
/// (saved at most once per 250 ms pause, clamped to the screen when restored),
/// covers itself with a notice when it is too small to be usable and with a
/// busy card while work holds the main thread (showBusySign), and turns
/// the first close into an orderly shutdown: a closing overlay stays up while
/// the before-close handler sends pending logs; its completion, the overlay's
/// close-now button or a second close posts the quit, and 3 s later the event
/// loop is left in any case.
///
/// The QML bridge is reached through its meta-object by name, so the window
/// works with whichever bridge members exist.
///
/// Ownership: the window never deletes the services it is given. It owns the
/// workspace page (replaced pages are deleted later). Threading: main thread.
class AppShellWindow : public QMainWindow {
    Q_OBJECT
public:
    using BeforeCloseHandler = std::function<void(std::function<void()>)>;
    /// Builds the comparison window for the bus and the patient id (UTF-8);
    /// the window is a QWidget with `setDarkMode(bool)` and `backRequested()`.
    using ComparePageFactory = std::function<QWidget*(EventBus*, const std::string&)>;
    /// Makes the patient with this id the registry's current patient when it
    /// is not already.
    using PatientSelector = std::function<void(const QString&)>;

    /// How a launch request is opened: the variant without its training
    /// prefix, whether it is a training case, the patient id the workspace is
    /// opened for ("training" in a training case), the id published with
    /// CurrentPatientChangedEvent (empty for "dev") and whether the registry
    /// is told about the patient.
    struct LaunchPlan {
        QString variant;
        bool training = false;
        QString patientId;
        QString publishedPatientId;
        bool selectsPatient = false;
    };
    static LaunchPlan planLaunch(const QString& patientId, const QString& variant);

    static constexpr int kMinimumWidth = 1024;
    static constexpr int kMinimumHeight = 600;
    static constexpr int kGeometrySaveDelayMs = 250;
    static constexpr int kForcedExitDelayMs = 3000;

    /// `rect` grown to the minimum size, shrunk to `available` and moved inside it.
    static QRect clampRect(const QRect& rect, const QRect& available);
    /// 82 % of `available` (at least the minimum size), centred, then clamped.
    static QRect defaultRect(const QRect& available);

    explicit AppShellWindow(QWidget* parent = nullptr);
    ~AppShellWindow() override;

    void setBeforeCloseHandler(BeforeCloseHandler handler);
    void setComparePageFactory(ComparePageFactory factory) { m_compareFactory = std::move(factory); }
    void setPatientSelector(PatientSelector selector) { m_selectPatient = std::move(selector); }
    /// The patient registry registered as the QML singleton "PatientRegistry"
    /// when the shell page loads (not owned; set before initializeShell).
    void setPatientRegistry(QObject* registry) { m_patientRegistry = registry; }
    /// Replaces how the quit is scheduled (tests); empty restores the real one.
    void setQuitScheduler(std::function<void()> scheduler) { m_quitScheduler = std::move(scheduler); }

    /// Hands the services to the bridge, registers the QML singletons, loads
    /// the shell page and shows the window, at once with "-ni" among the
    /// process arguments, else once the intro has finished. Every pointer may be null.
    void initializeShell(AuthManager* auth, domain::PatientsManager* patients, UserManager* users,
        application::ControllerHub* hub, EventBus* bus);
    /// Applies `ui/darkMode` (default false) and restores the geometry again.
    void applySavedAppearance();

    /// Restores `ui/appShellGeometry`, or 82 % of the primary screen centred.
    void restoreSavedGeometry();
    /// `rect` clamped to the available area of `screen` (else of the screen at
    /// its centre, else the primary one); unchanged without any screen.
    QRect clampToAvailableGeometry(const QRect& rect, QScreen* screen = nullptr) const;

    /// Makes the shell page current, titles the window "Ortivex Labs" and
    /// tells the QML shell to return to its welcome view.
    void showWelcome();
    /// Makes `page` the current page; a different previous workspace page is
    /// removed and deleted later. Null is ignored.
    void showWorkspacePage(QWidget* page);
    /// Removes `page` from the window and deletes it later, when it is the
    /// workspace page held; the shell page shows then. Nothing otherwise.
    void releaseWorkspacePage(QWidget* page);
    /// Titles the window "Ortivex Labs - " and the workspace's name in the
    /// interface language (again whenever the language changes).
    void setWorkspaceTitle(const QString& workspaceName);
    /// The welcome screen's name of workspace `name` in the interface language
    /// (the name itself for a workspace without a translated title).
    static QString workspaceDisplayName(const QString& name);
    /// Covers the whole window with the busy card (`label`, the generic text
    /// when empty) and paints it before returning, for work that holds the
    /// main thread next: building or tearing down a workspace, preparing the
    /// next one. Counted: the card, which blocks input, stays until as many
    /// hideBusySign calls came (one too many does nothing); a call while it
    /// shows keeps its label.
    void showBusySign(const QString& label = {});
    void hideBusySign();
    /// The busy card for work the program does ahead of the user in short
    /// parts between turns of the event loop (the next workspace's view):
    /// shown as showBusySign shows it, but clicks and keys go through it to
    /// the page, and the first of them takes the card away until the work
    /// ends. Counted like showBusySign.
    void showBackgroundBusySign();
    void hideBackgroundBusySign();
    /// Paints the busy card at once if it is up (after a page switch).
    void drawBusySignNow();
    /// The window's busy card (null until first shown).
    BusyOverlay* busySign() const { return m_busySign; }
    bool busySignShown() const { return m_busySignHolds > 0; }
    /// The workspace page currently held (null on start).
    QWidget* currentWorkspaceWidget() const { return m_workspacePage; }
    /// Whether the shell page is the current page.
    bool isShowingWelcome() const;
    QQuickWidget* shellPage() const { return m_shellPage; }
    QQuickWidget* tooSmallOverlay() const { return m_tooSmallOverlay; }
    QQuickWidget* closingOverlay() const { return m_closingOverlay; }
    bool closeRequested() const { return m_closeRequested; }
    bool quitScheduled() const { return m_quitScheduled; }
    bool darkMode() const { return m_darkMode; }

public slots:
    void setDarkMode(bool enabled);
    bool isDarkModeEnabled() const { return m_darkMode; }
    void onOpenWidgetWorkspace(
        const QString& workspaceName, const QString& patientId, const QString& variant);
    void onOpenWidgetWorkspace(const QString& workspaceName, const QString& patientId)
    {
        onOpenWidgetWorkspace(workspaceName, patientId, QString());
    }
    void onLoginSuccess(const QString& username);
    void onLoginFailed(const QString& reason);
    void onIntroFinished();
    /// Sets the bridge's dark mode (Ctrl+D, workspace toggles); it comes back
    /// through the bridge's darkModeChanged. Without that bridge property the
    /// window's look is set directly.
    void setBridgeDarkMode(bool enabled);

signals:
    void shellDarkModeChanged(bool enabled);
    void setupBackendRequested(WorkspaceTemplate* workspace, QString workspaceName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void closeNowRequested();
    void saveGeometryToSettings();

private:
    void createShortcuts();
    void createTooSmallOverlay();
    void updateTooSmallOverlay();
    void showClosingOverlay();
    void scheduleQuit();
    void showMainWindow();
    void startIntro();
    bool bridgeDarkMode() const;

    QTimer* m_geometrySaveTimer = nullptr;
    QQuickWidget* m_tooSmallOverlay = nullptr;
    QQuickWidget* m_closingOverlay = nullptr;
    /// Whether the card lets input through: it is up for background work only.
    void updateBusySignInput();

    BusyOverlay* m_busySign = nullptr;
    int m_busySignHolds = 0;
    int m_backgroundBusyHolds = 0;
    bool m_backgroundBusyDismissed = false; ///< the user's input took the background card away
    BeforeCloseHandler m_beforeClose;
    bool m_closeRequested = false;
    bool m_quitScheduled = false;
    QStackedWidget* m_stack = nullptr;
    QQuickWidget* m_shellPage = nullptr;
    QPointer<QWidget> m_workspacePage;
    QQmlApplicationEngine* m_introEngine = nullptr;
    QPointer<QQuickWindow> m_introWindow;
    bool m_darkMode = false;
    application::ControllerHub* m_hub = nullptr;
    EventBus* m_bus = nullptr;
    ComparePageFactory m_compareFactory;
    PatientSelector m_selectPatient;
    QObject* m_patientRegistry = nullptr;
    std::function<void()> m_quitScheduler;
    QString m_workspaceName; ///< the workspace the title names; empty on the shell page
};
