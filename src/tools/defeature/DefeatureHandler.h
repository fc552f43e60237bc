#pragma once

#include "core/ITool.h"
#include "scene/MarkerHandler.h"
#include "tools/common/ToolJob.h"
#include "tools/region/RegionLoopSpline.h"

#include <vtkSmartPointer.h>

#include <array>
#include <memory>

class CommandManager;
class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class VtkWidget;
class vtkCellPicker;
class vtkPolyData;
class vtkRenderer;

namespace ortivex {
class ISceneView;
}

/// Services of the defeature tool, copied into the handler. Not owned.
struct DefeatureToolContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    VtkWidget* viewport = nullptr; ///< its scene view shows the markers and the loop and renders
    CommandManager* commandManager = nullptr;
    IMainThreadDispatcher* dispatcher = nullptr; ///< brings the worker's result to the main thread
    /// Scene view used in place of the viewport's adapter when set (hosts
    /// without a viewport widget); normally null.
    ortivex::ISceneView* sceneView = nullptr;
};

/// The defeature tool: the user places markers around a bump on the scan
/// ("default" mesh), closes them into a loop and applies; the enclosed
/// surface is cut away and replaced by a faired patch (defeatureRegion with
/// curvature continuity), undoably.
///
/// While active it follows the viewport's defeature pointer events:
/// - press on a marker starts dragging it (highlighted orange); press on the
///   scan appends a marker to an open loop, closes the loop when the press is
///   within 0.6 x the first marker's nearest spacing of it (at least 3
///   markers), or inserts a marker into the nearest segment of a closed loop;
/// - drag moves the dragged marker over the scan; release records the move
///   (unless it ended where it started);
/// - hover shows the closing segment's preview line near the first marker.
/// Every marker edit is an undoable command of category "defeature_marker";
/// a successful apply replaces the scan with ApplyDefeatureCommand, drops
/// those marker commands from the history and clears the loop.
///
/// Apply (DefeatureApplyRequestedEvent) needs the tool active, at least 3
/// markers, a scan with polydata and a dispatcher; it runs on a thread of its
/// own on a copy of the scan (one job at a time: an apply while one runs is
/// ignored). A loop enclosing no cells, a failing kernel (also one that
/// throws), a scan changed while the job ran or a refused history entry leave
/// the scan and the markers unchanged, without a message. Deactivation ends a
/// running apply at once; its late result is dropped. Clear
/// (DefeatureClearRequestedEvent) works whether active or not.
///
/// Threading: main thread, except the apply job. Destruction drops a result
/// posted later and does not wait for a running job.
class DefeatureHandler : public ITool {
public:
    explicit DefeatureHandler(const DefeatureToolContext& context);
    ~DefeatureHandler() override;
    DefeatureHandler(const DefeatureHandler&) = delete;
    DefeatureHandler& operator=(const DefeatureHandler&) = delete;

    /// Shows the loop's curve and preview line.
    void activate() override;
    /// Clears markers and loop, hides the loop actors, renders.
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the pointer, apply and clear events on the context's bus
    /// (workspace lifetime); later calls do nothing.
    void subscribeToEvents();

    void onPress(double x, double y, vtkRenderer* renderer);
    void onDrag(double x, double y, vtkRenderer* renderer);
    void onRelease();
    void onHover(double x, double y, vtkRenderer* renderer);
    void handleApply();
    /// Removes all markers, empties and opens the loop, ends a drag, renders.
    void clear();

    const MarkerHandler& markers() const { return markers_; }
    const RegionLoopSpline& loop() const { return loop_; }
    bool isLoopClosed() const { return loopClosed_; }
    int draggedMarkerId() const { return draggedId_; }
    /// Waits until no job worker of the process runs, a running apply
    /// included (tests; its result is still only posted).
    void waitForApply();

    static constexpr double kMarkerSize = 1.5; ///< mm
    static constexpr const char* kMarkerCategory = "defeature_marker";

private:
    ortivex::ISceneView* view() const;
    void render();
    int pickMarker(double x, double y, vtkRenderer* renderer);
    bool pickSurface(
        double x, double y, vtkRenderer* renderer, std::array<double, 3>& hit, bool ignoreMarkers);
    void startDrag(int id);
    void pressOnSurface(const std::array<double, 3>& p);
    void finishApply(vtkSmartPointer<vtkPolyData> result);

    DefeatureToolContext context_;
    bool subscribed_ = false;
    bool active_ = false;
    bool loopClosed_ = false;
    MarkerHandler markers_;
    RegionLoopSpline loop_;
    int draggedId_ = -1;
    std::array<double, 3> dragStart_ {0, 0, 0};
    std::array<double, 3> savedColour_ {1, 1, 1};
    double savedOpacity_ = 1.0;
    vtkSmartPointer<vtkCellPicker> markerPicker_;
    ToolJobRunner runner_; ///< last: it goes first, before what its callbacks use
};
