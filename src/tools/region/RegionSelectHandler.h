#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vtkSmartPointer.h>

#include "scene/MarkerHandler.h"
#include "tools/region/RegionDeformationStrategy.h"
#include "tools/region/RegionLoopSpline.h"
#include "core/ITool.h"

class CommandManager;
class EventBus;
class IMeshModule;
class VtkWidget;
class vtkActor;
class vtkCellPicker;
class vtkRenderer;

namespace ortivex {
class ISceneView;
}

/// Services of the region tools, filled by the tool container. Not owned.
struct RegionToolContext {
    IMeshModule* scene = nullptr;
    EventBus* bus = nullptr;
    VtkWidget* viewport = nullptr; ///< renderer and scene view
    CommandManager* commands = nullptr;
    /// Used in place of the viewport's scene view and renderer when set
    /// (hosts without a viewport widget); normally null.
    ortivex::ISceneView* sceneView = nullptr;
    vtkRenderer* renderer = nullptr;

    /// The scene view to render with: `sceneView` when set, else the viewport's; null without either.
    ortivex::ISceneView* activeView() const;
    /// The renderer for overlays: `renderer` when set, else the viewport's scene layer; null without either.
    vtkRenderer* activeRenderer() const;
    /// Asks the active view for a render; nothing without one.
    void requestRender() const;
    /// The point of the "default" mesh under display (x, y) in `hit`; false
    /// without a mesh, a renderer or a hit.
    bool pickSurface(double x, double y, vtkRenderer* renderer, std::array<double, 3>& hit) const;
};

/// The region selection step: markers clicked on the scan ("default" mesh)
/// form a loop (cubes of edge 6 mm); a click near the first marker closes it,
/// markers can be dragged, and confirm shows the cells inside the loop as a
/// translucent blue overlay and hands them to the deformation strategy. Every
/// marker edit is an undoable command of category "regionselect_marker".
/// Presses, drags and hovers off the mesh do nothing; nothing is reported.
///
/// Main thread only. The destructor ends the subscriptions.
class RegionSelectHandler : public ITool {
public:
    using Point = std::array<double, 3>;

    explicit RegionSelectHandler(const RegionToolContext& context);
    ~RegionSelectHandler() override;
    RegionSelectHandler(const RegionSelectHandler&) = delete;
    RegionSelectHandler& operator=(const RegionSelectHandler&) = delete;

    /// Gives the scan to the loop as its surface and shows the loop's actors.
    void activate() override;
    void deactivate() override { active_ = false; }
    void refresh() override {}
    bool isActive() const override { return active_; }

    /// Subscribes the pointer, confirm, clear and teardown events (workspace lifetime).
    void subscribeToEvents();

    void onPress(double x, double y, vtkRenderer* renderer);
    void onDrag(double x, double y, vtkRenderer* renderer);
    void onRelease();
    void onHover(double x, double y, vtkRenderer* renderer);
    void onConfirm();
    void clear();

    const MarkerHandler& markers() const { return markers_; }
    const RegionLoopSpline& loop() const { return loop_; }
    bool isLoopClosed() const { return loopClosed_; }
    int draggedMarker() const { return draggedId_; }
    const std::vector<vtkSmartPointer<vtkActor>>& overlayActors() const { return overlays_; }
    void setStrategy(std::unique_ptr<IRegionDeformationStrategy> strategy) { strategy_ = std::move(strategy); }

    static constexpr double kMarkerSize = 3.0; ///< half the cube edge, mm
    static constexpr const char* kMarkerCategory = "regionselect_marker";

private:
    ortivex::ISceneView* view() const;
    vtkRenderer* renderer() const;
    void render();
    void clearOverlays();

    RegionToolContext context_;
    bool active_ = false;
    bool loopClosed_ = false;
    MarkerHandler markers_;
    RegionLoopSpline loop_;
    std::unique_ptr<IRegionDeformationStrategy> strategy_;
    int draggedId_ = -1;
    Point dragStart_{0, 0, 0};
    Point savedColour_{1, 1, 1};
    double savedOpacity_ = 1.0;
    std::vector<vtkSmartPointer<vtkActor>> overlays_;
    vtkSmartPointer<vtkCellPicker> markerPicker_;
    std::vector<std::uint64_t> subscriptions_;
};
