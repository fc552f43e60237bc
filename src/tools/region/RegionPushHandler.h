#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include "scene/MarkerHandler.h"
#include "tools/region/RegionLoopSpline.h"
#include "tools/region/RegionSelectHandler.h" // RegionToolContext
#include "core/ITool.h"

class vtkActor;
class vtkCellLocator;
class vtkCellPicker;
class vtkPolyData;
class vtkRenderer;

/// The region push step: the user outlines a region of the scan with a
/// closed loop of markers, confirms it, draws a push line inside it, and
/// previews the surface pushed along its normals (full depth on the line,
/// none at the loop) at a depth and falloff profile. The preview is computed
/// from a snapshot of the scan taken at the first apply, so later applies do
/// not accumulate; commit turns it into one undoable ApplyRegionPushCommand,
/// clear puts the snapshot back. Marker edits are undoable commands of
/// category "regionpush_marker", dropped from the history at commit and clear.
/// Actions whose preconditions fail do nothing; nothing is reported.
///
/// Main thread only; the push is computed in the event handler. The
/// destructor ends the subscriptions.
class RegionPushHandler : public ITool {
public:
    using Point = std::array<double, 3>;

    explicit RegionPushHandler(const RegionToolContext& context);
    ~RegionPushHandler() override;
    RegionPushHandler(const RegionPushHandler&) = delete;
    RegionPushHandler& operator=(const RegionPushHandler&) = delete;

    void activate() override;
    void deactivate() override { active_ = false; }
    void refresh() override {}
    bool isActive() const override { return active_; }

    void subscribeToEvents();

    void onPress(double x, double y, vtkRenderer* renderer);
    void onDrag(double x, double y, vtkRenderer* renderer);
    void onRelease();
    void onHover(double x, double y, vtkRenderer* renderer);
    void onSetMode(int mode);
    void onConfirmRegion();
    void onApply(double depth, double profile);
    void onCommit();
    void reset(bool restore);

    int mode() const { return mode_; }
    bool isLoopClosed() const { return loopClosed_; }
    bool isRegionConfirmed() const { return regionConfirmed_; }
    bool isPreviewActive() const { return previewActive_; }
    const std::vector<vtkIdType>& regionCells() const { return regionCells_; }
    const MarkerHandler& regionMarkers() const { return regionMarkers_; }
    const MarkerHandler& lineMarkers() const { return lineMarkers_; }
    vtkPolyData* baseMesh() const { return baseMesh_; }
    double depth() const { return depth_; }

    static constexpr double kMarkerSize = 3.0; ///< sphere radius, mm
    static constexpr const char* kMarkerCategory = "regionpush_marker";

private:
    ortivex::ISceneView* view() const;
    vtkRenderer* renderer() const;
    void render();
    void attachSurface();
    void beginMarkerDrag(int id, int group);
    MarkerHandler& group(int index) { return index == 1 ? lineMarkers_ : regionMarkers_; }
    RegionLoopSpline& curve(int index) { return index == 1 ? lineCurve_ : regionCurve_; }
    void rebuildCurve(int group);
    void selectRegion();
    void clearOverlays();
    std::vector<Point> projectedMarkerPositions(const MarkerHandler& markers) const;
    bool pushFromBase();
    void showPreviewMesh(vtkPolyData* polyData);
    void snapMarkersToSurface(vtkPolyData* polyData);
    void recomputePreview();

    RegionToolContext context_;
    bool active_ = false;
    int mode_ = 0;
    bool loopClosed_ = false;
    bool regionConfirmed_ = false;
    std::vector<vtkIdType> regionCells_;
    MarkerHandler regionMarkers_;
    MarkerHandler lineMarkers_;
    RegionLoopSpline regionCurve_;
    RegionLoopSpline lineCurve_;
    int draggedId_ = -1;
    int draggedGroup_ = -1;
    Point dragStart_{0, 0, 0};
    bool previewActive_ = false;
    double depth_ = 0.0;
    double profile_ = 1.0;
    vtkSmartPointer<vtkPolyData> baseMesh_;
    vtkSmartPointer<vtkCellLocator> baseLocator_;
    vtkSmartPointer<vtkPolyData> pushedMesh_;
    std::vector<vtkSmartPointer<vtkActor>> overlays_;
    vtkSmartPointer<vtkCellPicker> markerPicker_;
    std::vector<std::uint64_t> subscriptions_;
};
