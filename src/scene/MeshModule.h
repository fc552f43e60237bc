#pragma once

#include <memory>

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

    /// Scene picking is not wired yet: every query reports "nothing hit".
    PickedPoint getInteractionPoint(Mesh* mesh, double x, double y, vtkRenderer* renderer) override;
    PickedPoint getInteractionWithAnyMesh(double x, double y, vtkRenderer* renderer) override;
    MarkerHit getInteractionWithAnyMarker(double x, double y, vtkRenderer* renderer) override;
    AlignRingHit getInteractionWithAnyAlignRing(double x, double y, vtkRenderer* renderer) override;

    /// The scene-wide event reactions are not wired yet: subscribes nothing.
    void subscribeToEvents(EventBus& bus) override;

private:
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
};
