#pragma once

#include <array>
#include <optional>

class AlignRingHandler;
class AnchorHandler;
class AngleResultVisualizationHandler;
class AxesHandler;
class EventBus;
class HeadLayerHandler;
class HeadMarkerHandler;
class LineHandler;
class MarkerHandler;
class Mesh;
class MeshHandler;
class MeshIdentityWatcher;
class PlaneHandler;
class RingHandler;
class SideToolAngleToolLineHandler;
class SideToolAngleToolMarkerHandler;
class SplineMarkerHandler;
class vtkRenderer;

/// World point (mm) where a pick hit; empty when nothing qualifying was hit.
using PickedPoint = std::optional<std::array<double, 3>>;

/// A marker (or ring) under a display position.
struct MarkerHit {
    int id = -1;                          ///< marker id, or ring id when a ring was hit
    std::array<double, 3> point{0, 0, 0}; ///< world point of the hit, mm
    bool found = false;
};

/// An alignment ring under a display position.
struct AlignRingHit {
    int axis = -1;                        ///< 0 = x, 1 = y, 2 = z
    std::array<double, 3> point{0, 0, 0}; ///< world point of the hit, mm
    bool found = false;
};

/// The scene model of one workspace: owner of the scene handlers, which it
/// hands out as non-owning pointers valid for the module's whole life, and
/// answerer of scene-wide picking queries.
///
/// Display positions are VTK display pixels (origin bottom left) in the given
/// renderer. Threading: main thread only.
class IMeshModule {
public:
    virtual ~IMeshModule() = default;

    virtual MeshHandler* getMeshHandler() = 0;
    virtual MarkerHandler* getMarkerHandler() = 0; ///< the primary marker handler
    virtual LineHandler* getLineHandler() = 0;
    virtual PlaneHandler* getPlaneHandler() = 0;
    virtual RingHandler* getRingHandler() = 0;
    virtual AlignRingHandler* getAlignRingHandler() = 0;
    virtual HeadMarkerHandler* getHeadMarkerHandler() = 0;
    virtual AxesHandler* getAxesHandler() = 0;
    virtual HeadLayerHandler* getHeadLayerHandler() = 0;
    virtual SideToolAngleToolMarkerHandler* getSideToolAngleToolMarkerHandler() = 0;
    virtual SideToolAngleToolLineHandler* getSideToolAngleToolLineHandler() = 0;
    virtual AngleResultVisualizationHandler* getAngleResultVisualizationHandler() = 0;
    virtual MarkerHandler* getSecondaryMarkerHandler() = 0;
    virtual SplineMarkerHandler* getSplineMarkerHandler() = 0;
    virtual AnchorHandler* getAnchorHandler() = 0;
    /// The same pointer for the module's whole life.
    virtual MeshIdentityWatcher* getMeshIdentityWatcher() = 0;

    /// Creates the scene handlers (replacing and releasing any present).
    virtual void initialize() = 0;

    /// World point where the ray through (x, y) hits `mesh` among all props.
    virtual PickedPoint getInteractionPoint(Mesh* mesh, double x, double y, vtkRenderer* renderer) = 0;
    /// World point of the first mesh (in name order) under (x, y).
    virtual PickedPoint getInteractionWithAnyMesh(double x, double y, vtkRenderer* renderer) = 0;
    /// The marker, else the constriction ring, under (x, y).
    virtual MarkerHit getInteractionWithAnyMarker(double x, double y, vtkRenderer* renderer) = 0;
    /// The alignment ring under (x, y).
    virtual AlignRingHit getInteractionWithAnyAlignRing(double x, double y, vtkRenderer* renderer) = 0;

    /// Connects the scene model to `bus`; called once per workspace after construction.
    virtual void subscribeToEvents(EventBus& bus) = 0;
};
