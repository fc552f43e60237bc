#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <vtkActor2D.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkSmartPointer.h>

#include "core/ITool.h"

class CommandManager;
class EventBus;
class IMeshModule;
class VtkWidget;
class vtkRenderer;
namespace ortivex {
class ISceneView;
}

/// Services of the lasso cleanup tool; not owned, any may be null. Built by
/// the tool container and outliving the tool.
struct SideToolCleanupContext {
    VtkWidget* viewport = nullptr;
    IMeshModule* meshModule = nullptr;
    EventBus* eventBus = nullptr;
    CommandManager* commandManager = nullptr;
    /// Renderer and scene view used in place of the viewport's when set
    /// (hosts without a viewport widget); normally null.
    vtkRenderer* renderer = nullptr;
    ortivex::ISceneView* sceneView = nullptr;
};

/// The lasso cleanup side tool (tool 52). While active, a loop dragged over
/// the viewport is drawn as a red line; on release every cell of the scene
/// mesh "default" with a vertex projecting inside the loop is removed, hidden
/// and back-facing parts included, as one undoable CleanupCommand.
///
/// A lasso of fewer than 3 points, or one that encloses no vertex, changes
/// nothing and creates no command. A locked history refuses the command and
/// the mesh stays as it is. Lasso events while inactive are ignored.
/// Subscriptions use the workspace lifetime; the destructor removes them.
/// Main thread only.
class SideToolCleanupTool : public ITool {
public:
    explicit SideToolCleanupTool(const SideToolCleanupContext& context);
    ~SideToolCleanupTool() override;
    SideToolCleanupTool(const SideToolCleanupTool&) = delete;
    SideToolCleanupTool& operator=(const SideToolCleanupTool&) = delete;

    void activate() override;
    /// Ends any lasso and removes the overlay from the renderer.
    void deactivate() override;
    void refresh() override {}
    bool isActive() const override { return active; }

    /// Subscribes the three lasso events once; later calls do nothing.
    void registerEvents();

    void onLassoStarted(double x, double y);
    void onLassoUpdated(double x, double y);
    void onLassoFinished();
    /// Removes the cells inside the current lasso (see the class comment).
    void applyLassoCleanup();
    void resetLasso();

    /// Called by the cleanup command after it was applied, undone or redone
    /// (the workspace bootstrap recalculates dependent results there).
    std::function<void()> onApplied;
    bool lassoInProgress = false;
    std::vector<std::array<double, 2>> lassoPoints; ///< display pixels, drawing order
    vtkSmartPointer<vtkPolyData> overlayPolyData;
    vtkSmartPointer<vtkActor2D> overlayActor;
    vtkSmartPointer<vtkPolyDataMapper2D> overlayMapper;

private:
    void ensureLassoOverlay();
    void updateLassoOverlay(bool closed);
    void render();
    vtkRenderer* renderer() const;
    ortivex::ISceneView* sceneView() const;

    SideToolCleanupContext context;
    bool active = false;
    bool eventsRegistered = false;
    std::vector<std::uint64_t> subscriptionIds;
};
