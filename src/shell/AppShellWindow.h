#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>

class AuthManager;
class EventBus;
class QLabel;
class QStackedWidget;
class UserManager;
class WorkspaceTemplate;
namespace application {
class ControllerHub;
}
namespace domain {
class PatientsManager;
}

/// The program's main window: the welcome page, and the open workspace.
///
/// The welcome page lists the nine workspaces (Lower Extremity and AFO with
/// their CNC and 3D variants). Choosing one creates the workspace window
/// through createWorkspace and emits setupBackendRequested with it; this
/// window keeps ownership of the workspace it shows (showWorkspaceWidget).
///
/// Closing the window first runs the before-close handler, when one is set,
/// and closes only once the handler calls its completion function. The window
/// geometry is saved under `ui/appShellGeometry` when it closes.
///
/// Threading: main thread.
class AppShellWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit AppShellWindow(QWidget* parent = nullptr);
    ~AppShellWindow() override;

    /// Registers the QML singletons, keeps the services, shows the welcome page
    /// and shows the window maximised. Every pointer may be null.
    void initialize(AuthManager* auth, domain::PatientsManager* patients, UserManager* users,
                    application::ControllerHub* hub, EventBus* bus);

    /// Applies `ui/darkMode` (default false) and the geometry saved under
    /// `ui/appShellGeometry`, or a default size when the window is not maximised.
    void restoreSavedState();

    /// Run when the window is asked to close; it closes once `done` is called.
    /// An empty function clears it.
    void setBeforeCloseHandler(std::function<void(std::function<void()> done)> handler);

    bool darkMode() const { return m_darkMode; }

    /// Shows the welcome page, titled "Ortivex Labs".
    void showWelcome();
    /// Titles the window "Ortivex Labs - " and the workspace's name in the
    /// interface language (again whenever the language changes).
    void setWorkspaceTitle(const QString& workspaceName);
    /// The welcome page's name of workspace `name` in the interface language
    /// (the name itself for a workspace without a translated title).
    static QString workspaceDisplayName(const QString& name);
    /// Makes `workspace` the current page; a different previous workspace
    /// widget is removed and deleted later. Null is ignored.
    void showWorkspaceWidget(QWidget* workspace);
    /// The workspace widget currently held (null on start).
    QWidget* currentWorkspaceWidget() const { return m_workspace; }
    /// Whether the welcome page is the current page.
    bool isShowingWelcome() const;

    /// Creates the workspace `name` (with `variant`) and emits setupBackendRequested;
    /// unknown names are ignored. What the welcome page's buttons call.
    void openWorkspace(const QString& name, const QString& variant);

public slots:
    void setDarkMode(bool enabled);

signals:
    void shellDarkModeChanged(bool enabled);
    void setupBackendRequested(WorkspaceTemplate* workspace, QString workspaceName);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildWelcomePage();
    void applyWelcomeTheme();
    void retranslateWelcome();
    /// Covers the welcome page with "Preparing workspace…" and draws it at once.
    void showOpeningFeedback();

    QStackedWidget* m_stack = nullptr;
    QWidget* m_welcomePage = nullptr;
    QLabel* m_welcomeTitle = nullptr;
    QLabel* m_welcomeSubtitle = nullptr;
    QLabel* m_openingCard = nullptr; ///< shown over the welcome page while a workspace is opened
    QPointer<QWidget> m_workspace;
    QString m_workspaceName; ///< the workspace the title names; empty on the welcome page
    bool m_darkMode = false;
    bool m_closeApproved = false;
    bool m_closeInProgress = false;
    std::function<void(std::function<void()>)> m_beforeClose;
    EventBus* m_bus = nullptr;
    application::ControllerHub* m_hub = nullptr;
};
