#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vtkSmartPointer.h>

#include "scene/Axes.h"
#include "scene/AxesTranslateGizmo.h"

class CommandManager;
class EventBus;
class IAxesDragHost;
class MeshModule;
class vtkActor;
class vtkRenderer;

/// Scene handler of the world axes and of the translate drag along them.
/// Created once per workspace by the mesh module; it builds its own `Axes`
/// object at construction and shares it by pointer with whoever shows it.
///
/// The translate drag: the viewport's interactor style publishes
/// AxesTranslateStartedEvent, AxesTranslateEvent steps and
/// AxesTranslateStoppedEvent. While the drag runs the scene mesh "default"
/// and every head marker follow through their actors' user transforms (the
/// geometry is untouched) and frames go through the fast, throttled path;
/// the stop records the whole offset as one TranslateMeshCommand, which
/// bakes it into the geometry, and full quality comes back. The arrows are
/// rebuilt around the mesh after every drag, undo, redo and alignment step.
///
/// Drag state: idle is dragging false, axis -1 and a zero offset. Missing
/// collaborators make the affected reaction do nothing; nothing is reported.
/// Threading: main thread only.
class AxesHandler {
public:
    AxesHandler();
    ~AxesHandler();

    AxesHandler(const AxesHandler&) = delete;
    AxesHandler& operator=(const AxesHandler&) = delete;

    /// Subscribes, with workspace lifetime, the drag start, step and stop,
    /// undo/redo and alignment-completed reactions on `bus`. The pointers are
    /// not owned and may be null; they must outlive the subscriptions or this
    /// handler (the reactions of a destroyed handler do nothing). `host` (the
    /// viewport's frame pacing and the translate command, AxesDragHost) is
    /// kept; without it the drag does nothing.
    void registerEvents(EventBus& bus, CommandManager* commands, MeshModule* meshModule,
                        std::shared_ptr<IAxesDragHost> host);

    /// Shows the translate arrows around `meshActor` in `renderer`: creates
    /// the gizmo when missing, clears it and rebuilds it there. Nothing when
    /// either is null.
    void showTranslateGizmo(vtkSmartPointer<vtkRenderer> renderer, vtkSmartPointer<vtkActor> meshActor);

    // ---- reactions (public so that they can be driven directly) -------------
    void onTranslateStarted(int axis);
    /// `delta` mm along `axis`; ignored outside a drag or for an axis outside 0..2.
    void onTranslate(int axis, double delta);
    void onTranslateStopped();
    /// Undo, redo or a finished alignment step: rebuild a complete gizmo.
    void onSceneMoved();

    bool dragging = false;                  ///< a translate drag is running
    int axis = -1;                          ///< dragged axis: 0 = x, 1 = y, 2 = z, -1 none
    std::array<double, 3> offset{0, 0, 0};  ///< translation of the current drag, mm
    std::shared_ptr<Axes> axes;             ///< never null
    std::unique_ptr<AxesTranslateGizmo> gizmo; ///< null until first shown

private:
    EventBus* bus_ = nullptr;
    CommandManager* commands_ = nullptr;
    MeshModule* meshModule_ = nullptr;
    std::shared_ptr<IAxesDragHost> host_;
    /// Lets the bus's copies of the reactions see that this handler is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
