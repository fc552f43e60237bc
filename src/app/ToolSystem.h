#pragma once

#include <array>

#include <vtkActor.h>
#include <vtkSmartPointer.h>

#include "app/HeadSliceLineDrag.h"

class CommandManager;
class EventBus;
class IMeshModule;
class ToolContainer;
class ToolManager;
class VtkWidget;
class WorkspaceTemplate;
class vtkRenderer;

namespace application {
class HeadClinicalController;
}

/// The switchboard between the viewport's input events and the tools.
///
/// It subscribes to the events that the interactor style, the scene model and
/// the tool panels publish and decides, from the services of the open
/// workspace, what happens: the interaction mode follows the active tool,
/// loop markers are inserted through commands and dragged with the crop loop
/// rebuilt, cutting planes are drawn, head landmarks are placed through
/// commands, and the side-tool toggles switch the active tool.
///
/// One instance lives for the whole application. The workspace bootstrap
/// writes the workspace references below and calls `init` again after every
/// workspace opening (which removed all workspace subscriptions). References
/// are not owned and may be null: every route checks what it needs and does
/// nothing, silently, without it; a pick that misses ends the route.
///
/// Subscriptions are made with workspace lifetime and their ids are not kept:
/// they end with the next `EventBus::clearSubscriptions`, so the tool system
/// must not be destroyed while they are live on a bus that is still used.
/// Threading: main thread only (bus handlers).
class ToolSystem {
public:
    /// Keeps `bus` and subscribes the routes on it (nothing for null).
    explicit ToolSystem(EventBus* bus);

    ToolSystem(const ToolSystem&) = delete;
    ToolSystem& operator=(const ToolSystem&) = delete;

    /// Subscribes the routes on `bus`, in this order: active tool change,
    /// marker insertion, head marker placement, prop addition, selected
    /// marker, crop segment drag state, marker drag, plane drawing start,
    /// update and end, the six side-tool toggles, and the head slice line
    /// press (mode 14), move and release.
    void init(EventBus& bus);

    // ---- workspace references (written by the workspace bootstrap) ----------
    ToolContainer* toolContainer = nullptr;
    ToolManager* toolManager = nullptr;
    VtkWidget* viewport = nullptr;
    IMeshModule* meshModule = nullptr;
    /// Opaque token of the open workspace's command creation; the routes that
    /// create commands run only while it is set.
    void* commandFactory = nullptr;
    CommandManager* commandManager = nullptr;
    application::HeadClinicalController* headClinicalController = nullptr;
    WorkspaceTemplate* workspace = nullptr;

    EventBus* bus = nullptr; ///< the publishing bus given to the constructor

    /// Drag of a head slice's measurement line (slice tool editing).
    HeadSlicerLineDragState sliceLineDrag;

    // ---- routes (public so that they can be driven directly) -----------------
    void onActiveToolChanged(int toolId);
    void onMarkerAddRequested(double x, double y, double z);
    void onHeadMarkerPlaceRequested(int x, int y);
    void onMarkerMouseMove(int markerId, int x, int y);
    void onPlaneDrawStarted(int x, int y);
    void onPlaneDrawUpdated(double x, double y);
    void onPlaneDrawFinished();
    /// Tool toggles: on activates `toolId`; off deactivates it only when it is
    /// the active tool (then a render is requested; otherwise nothing happens).
    void onToolToggle(int toolId, bool on);
    /// Head slice line editing (interaction mode 14): a press grabs the
    /// nearest line endpoint of the selected slice, moves slide it along the
    /// line, the release records the change as an undoable command.
    void onHeadSliceLinePress(double x, double y);
    void onHeadSlicerMouseMove(int x, int y);
    void onHeadSlicerLeftButtonUp();

    /// Rotation-ring drags of the alignment tools (interaction modes 3 and
    /// 13): the press starts the tool's ring drag, moves feed it, the stop
    /// records the alignment tool's turn as a RingAlignmentCommand (created
    /// before the bake, executed after it) and puts the scene's alignment
    /// rings around the turned scan again. Display positions in pixels.
    void onRingPressed(double x, double y);
    void onRingMouseMove(int ring, double x, double y);
    void onRingRotationStopped();
    /// Replaces the scene's alignment rings (when any are held) by new ones
    /// around the mesh "default" and shows them in the main renderer.
    void rebuildAlignRings();

private:
    void headRingPressed(double x, double y);
    void alignmentRingPressed(double x, double y);
    vtkRenderer* mainRenderer() const;
    void renderViewport() const;
    /// World point of display (x, y) on the near clipping plane; false without renderer.
    bool displayToNearPlane(double x, double y, double world[3]) const;
    /// The services a slice line drag step uses, taken from the references above.
    HeadSlicerLineDragContext sliceLineDragContext() const;
};
