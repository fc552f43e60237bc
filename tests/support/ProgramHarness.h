#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AppShellWindow;
class ApplicationManager;
class EventBus;
class QWidget;
class VtkWidget;
class WorkspaceTemplate;
class vtkPolyData;
struct WorkspaceRuntime;

namespace testsupport {

class ScriptedDialogProvider;
class ScopedDialogProvider;

/// The whole program, started as main() starts it with "-ni" (no intro):
/// ApplicationManager with its composition root, the shell window on its QML
/// shell page, and the 3D view
/// the program builds ahead for the next workspace. The test drives the event
/// loop (through the wait functions) where main() would call exec(), and
/// works the program through its own widgets: the shell's workspace opening, panel
/// buttons, mouse and keys on the window.
///
/// File and message dialogs are answered by a scripted provider (dialogs()),
/// installed before start-up, so no modal dialog blocks.
///
/// The program creates its own QApplication, so tests that use the harness
/// live in tests/program/ (binary test_program_gl, whose main creates no
/// application) and run under a display (each test starts its own Xvfb,
/// support/PrivateDisplay.h). ctest runs each test in its own process; one
/// harness per process. Main thread only.
class ProgramHarness {
public:
    /// Starts the program; started() tells whether the welcome page came up.
    /// Every shipped tour is marked skipped, except the flows named in
    /// `toursLeftToRun` (file names without ".json", e.g. "rur-flow"), whose
    /// stored progress is left as it was, so they start on their
    /// workspace's first show as for a first-time user.
    explicit ProgramHarness(const QStringList& toursLeftToRun = {});
    /// Shuts the program down as it does after its event loop ends.
    ~ProgramHarness();
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    /// True once the shell window shows the welcome page.
    bool started() const;

    ApplicationManager& program() const { return *program_; }
    AppShellWindow* shell() const;
    EventBus* bus() const;
    ScriptedDialogProvider& dialogs() const;
    /// The open workspace's objects (viewport, file manager, mesh module, …).
    const WorkspaceRuntime& runtime() const;
    WorkspaceTemplate* workspace() const;
    VtkWidget* viewport() const;

    /// Runs the event loop until `predicate` holds or `timeoutMs` passed; its last value.
    bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 10000) const;
    /// Runs the event loop for `ms` milliseconds.
    void settle(int ms = 50) const;

    /// Waits until the 3D view for the next workspace has been built behind
    /// the welcome page (the program starts this shortly after start-up).
    bool waitForPreparedViewport(int timeoutMs = 30000) const;
    /// Whether that preparation has finished (waitForPreparedViewport's condition).
    bool preparationFinished() const;
    /// The view built ahead, while one waits for a workspace (it may still be
    /// preparing).
    VtkWidget* preparedViewport() const;

    /// Opens workspace `name` (`variant` for the CNC/3D variants) as the
    /// welcome screen does without a selected patient, and waits until the
    /// workspace is built and shown in the active window.
    /// Null when the shell page is not showing or the workspace did not come up.
    WorkspaceTemplate* openWorkspace(const QString& name, const QString& variant = {});
    /// Closes the open workspace as its close button does, answers the
    /// confirmation with yes and waits until the welcome page shows, the
    /// shell holds no workspace page and the widgets the program let go of
    /// are deleted. False without a workspace or when that did not happen.
    bool closeWorkspace();

    /// Presses the import page's "open model file" button and answers its
    /// file dialog with `path`. True when the loaded scan became the default
    /// mesh (false for a refused file: the scene stays as it was). An empty
    /// `path` cancels the dialog.
    bool openScanFromImportPage(const QString& path);
    /// Writes a head-sized test scan (MeshFactory::ellipsoidHead) as binary
    /// PLY named `name` in the temporary folder; its path, or "" on failure.
    static QString writeHeadScan(const QString& name = QStringLiteral("head-scan.ply"));
    /// The same for a leg cut at both ends (MeshFactory::openCylinder, 50 mm
    /// radius, 300 mm long): two open rims.
    static QString writeLegScan(const QString& name = QStringLiteral("leg-scan.ply"));
    /// Writes `mesh` as binary PLY named `name` in the temporary folder; its path, or "" on failure.
    static QString writeScan(vtkPolyData* mesh, const QString& name);
    /// Goes to the next step as the step rail's Next does; waits for the page.
    void nextStep();

    /// A widget of type T named `objectName` (any name when empty) in any
    /// window of the program (shell, workspace, docked or floating tool
    /// panels); null when there is none.
    template <typename T> T* find(const QString& objectName = {}) const
    {
        return qobject_cast<T*>(findWidget(objectName, &T::staticMetaObject));
    }

    /// A left click as the user makes it: pressed and released on the shell
    /// window at `pos` of `widget` (so whatever lies on top at that point gets
    /// it). False when another widget covers `widget` there.
    bool clickOn(QWidget* widget, QPoint pos) const;
    /// Where the centre of the default mesh's bounds shows in the viewport
    /// (Qt pixels of the viewport widget); (-1, -1) without a mesh.
    QPoint defaultMeshOnScreen() const;

private:
    QWidget* findWidget(const QString& objectName, const QMetaObject* type) const;

    std::unique_ptr<ScopedDialogProvider> dialogs_;
    std::unique_ptr<ApplicationManager> program_;
};

} // namespace testsupport
