#pragma once

#include <memory>

#include <vtkCellPicker.h>
#include <vtkSmartPointer.h>

#include "scene/CellLocatorCache.h"
#include "scene/IMeshModule.h"
#include "scene/MeshIdentityWatcher.h"

/// The scene model of a workspace (the only IMeshModule). Created anew for
/// every workspace; its constructor creates all fifteen scene handlers, which
/// live exactly as long as the module. Getters return non-owning pointers.
///
/// Destruction releases the identity watcher, then the handlers from the last
/// (AnchorHandler) to the first (MeshHandler).
/// Threading: main thread only.
class MeshModule : public IMeshModule {
public:
    /// Runs initialize(); an exception from it propagates.
    MeshModule();
    ~MeshModule() override;

    MeshModule(const MeshModule&) = delete;
    MeshModule& operator=(const MeshModule&) = delete;

    MeshHandler* getMeshHandler() override;
    MarkerHandler* getMarkerHandler() override;
    LineHandler* getLineHandler() override;
    PlaneHandler* getPlaneHandler() override;
    RingHandler* getRingHandler() override;
    AlignRingHandler* getAlignRingHandler() override;
    HeadMarkerHandler* getHeadMarkerHandler() override;
    AxesHandler* getAxesHandler() override;
    HeadLayerHandler* getHeadLayerHandler() override;
    SideToolAngleToolMarkerHandler* getSideToolAngleToolMarkerHandler() override;
    SideToolAngleToolLineHandler* getSideToolAngleToolLineHandler() override;
    AngleResultVisualizationHandler* getAngleResultVisualizationHandler() override;
    MarkerHandler* getSecondaryMarkerHandler() override;
    SplineMarkerHandler* getSplineMarkerHandler() override;
    AnchorHandler* getAnchorHandler() override;
    MeshIdentityWatcher* getMeshIdentityWatcher() override;

    /// Creates the handlers in this order: mesh, primary marker, secondary
    /// marker, spline marker, line, plane, ring, align ring, head marker, axes
    /// (with its Axes object), head layer, angle-tool marker, angle-tool line,
    /// angle result, anchor. Subscribes nothing.
    void initialize() override;

    /// Scene picking: a hit on an object means the picked actor is the
    /// object's actor and the picked cell id is not -1. The world point is the
    /// picker's pick position. Null arguments and absent objects are misses.
    PickedPoint getInteractionPoint(Mesh* mesh, double x, double y, vtkRenderer* renderer) override;
    PickedPoint getInteractionWithAnyMesh(double x, double y, vtkRenderer* renderer) override;
    MarkerHit getInteractionWithAnyMarker(double x, double y, vtkRenderer* renderer) override;
    AlignRingHit getInteractionWithAnyAlignRing(double x, double y, vtkRenderer* renderer) override;

    /// Scene-wide pick at display position (x, y): every mesh's polydata is
    /// offered to the picker's locator cache first, so even the first pick on
    /// a large mesh uses a locator. Returns the picker (never null), whose
    /// picked actor, cell id and pick position the caller reads.
    vtkCellPicker* pickSceneAt(double x, double y, vtkRenderer* renderer);

    /// Connects the scene model to the workspace: on `bus` the step change
    /// (markers removed, head markers hidden, rings removed); on the
    /// process-wide bus the marker grab probe, the marker click, the active
    /// tool tracking and the insole region click; then the identity watcher's
    /// and the handlers' own subscriptions. All with workspace lifetime.
    void subscribeToEvents(EventBus& bus) override;

private:
    // Event reactions (MeshModuleEvents.cpp).
    void onWorkspaceStepChanged(EventBus& bus);
    /// Selects the marker under (x, y): true when one was selected.
    bool grabMarkerAt(double x, double y, vtkRenderer* renderer);
    void onMarkerClick(double x, double y, vtkRenderer* renderer);
    void onInsolesRegionClick(double x, double y, vtkRenderer* renderer);

    // Declaration order is the ownership order; destruction runs backwards.
    std::shared_ptr<MeshHandler> meshHandler_;
    std::shared_ptr<MarkerHandler> markerHandler_;
    std::shared_ptr<LineHandler> lineHandler_;
    std::shared_ptr<PlaneHandler> planeHandler_;
    std::shared_ptr<RingHandler> ringHandler_;
    std::shared_ptr<HeadMarkerHandler> headMarkerHandler_;
    std::shared_ptr<AxesHandler> axesHandler_;
    std::shared_ptr<HeadLayerHandler> headLayerHandler_;
    std::shared_ptr<AlignRingHandler> alignRingHandler_;
    std::shared_ptr<SideToolAngleToolMarkerHandler> angleToolMarkerHandler_;
    std::shared_ptr<SideToolAngleToolLineHandler> angleToolLineHandler_;
    std::shared_ptr<AngleResultVisualizationHandler> angleResultHandler_;
    std::shared_ptr<MarkerHandler> secondaryMarkerHandler_;
    std::shared_ptr<SplineMarkerHandler> splineMarkerHandler_;
    std::shared_ptr<AnchorHandler> anchorHandler_;
    int activeToolId_ = 0;
    MeshIdentityWatcher identityWatcher_;
    vtkSmartPointer<vtkCellPicker> scenePicker_; ///< created at the first scene pick
    CellLocatorCache scenePickerCache_;
};
