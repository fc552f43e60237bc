#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "app/ControllerDeps.h"
#include "viewport/RenderingHandler.h"

namespace application {

/// The session-wide reactions of the open workspace: dark mode, undo and
/// redo, the return to the welcome page, step changes (background auto-save
/// when leaving a cranial step, no tool left active, per-step history, gizmo
/// clean-up, viewport visibility), render style and settings, the body
/// preview, and exporting the head mesh as PLY.
///
/// A child of the controller hub for the whole run; the hub binds it to each
/// workspace's services (`bind`) and installs the three hooks. Every slot
/// does nothing, silently, when a service it needs is not bound. Exceptions
/// of a tool's deactivate are swallowed.
///
/// Threading: main thread only (slots and bus handlers).
class AppSessionController : public QObject {
    Q_OBJECT
public:
    explicit AppSessionController(QObject* parent = nullptr);

    /// Takes a copy of the workspace's services and forgets the previous
    /// workspace's current step (-1), so the first step change of the new
    /// workspace never counts as leaving a step.
    void bind(const ControllerDeps& deps);
    const ControllerDeps& dependencies() const { return deps_; }

    /// Subscribes (workspace lifetime) BodyPreviewVisibilityToggledEvent and
    /// WorkspaceSelectedEvent on the bound bus; nothing without one.
    void subscribeToEventBus();

    /// The workspace's Escape predicate: backs out of one level of a leg edge
    /// curl edit (true consumes the key); false without that tool.
    bool settleLegEdgeCurl();

    QString workspaceName; ///< the open workspace's display name
    int lastStep = -1;     ///< the current step; -1 before the first step change

    std::function<void()> stepEnteredHook;    ///< run after a step was entered
    std::function<void()> historyChangedHook; ///< run after undo/redo on the head slicer step
    std::function<void()> stepLeftHook;       ///< run after the clean-up of a step change

public slots:
    /// Applies the mode to the workspace and the viewport, stores it in
    /// `ui/darkMode` and tells the shell (workspaceDarkModeChanged).
    void onDarkModeToggled(bool enabled);
    /// The shell changed the mode (and stored it): applies it only.
    void onShellDarkModeChanged(bool enabled);
    void onFileSaved(std::string filePath);
    /// Asks for a PLY file name and writes the "default" mesh there; a write
    /// that fails shows a translated warning.
    void onHeadExportPlyRequested();
    void onRenderStyleChanged(int styleIndex);
    void onRenderSettingsChanged(RenderSettings settings);
    void onUndoRequested();
    void onRedoRequested();
    void onWelcomeScreenRequested();
    void onWorkspaceStepChanged(int step);

signals:
    void workspaceDarkModeChanged(bool enabled);
    void navigateToWelcomeRequested();
    void loginSucceeded(QString email);
    void loginFailed(QString message);

private:
    void applyDarkMode(bool enabled);
    void requestAutoSaveOnLeaving(int step);
    void deactivateActiveTool();
    void clearTranslateGizmo();
    void renderViewport();
    void afterHistoryMove();
    void publishUndoRedoEvents();
    void publishEmptyUndoHint();
    /// The controller's bus, else the process bus (kept alive in `processBus`); may be null.
    EventBus* sessionBus(std::shared_ptr<EventBus>& processBus) const;

    ControllerDeps deps_;
};

} // namespace application
