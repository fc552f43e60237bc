#pragma once

#include "tools/splint/geometry/RegionSplineGeometry.h"
#include "viewport/IRegionMarkerLookup.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <unordered_map>
#include <vector>

class EventBus;
class IMeshModule;
class VtkWidget;
class vtkActor;
class vtkProp;
class vtkRenderer;

/// The number of region splines after a generation.
struct RegionSplinesGeneratedEvent {
    int count = 0;
};

/// The region splines of the pattern tool: generated from the shell's open
/// borders, drawn as green curves with a red sphere marker (radius 2) on
/// every control point, edited by dragging markers over the surface, and
/// turned into the set of mesh points inside the outlined regions.
///
/// Marker ids run 0, 1, 2, ... over all splines in order and are renumbered
/// on every redraw. The clear operations remove only the actors; the splines
/// stay. The current mesh is the "default" one. Main thread only.
class RegionSplineEditor : public IRegionMarkerLookup {
public:
    RegionSplineEditor(EventBus* bus, IMeshModule* meshModule, VtkWidget* viewport);
    /// For hosts without a viewport widget: draws into `renderer` (may be null).
    RegionSplineEditor(EventBus* bus, IMeshModule* meshModule, vtkRenderer* renderer);
    ~RegionSplineEditor() override;

    RegionSplineEditor(const RegionSplineEditor&) = delete;
    RegionSplineEditor& operator=(const RegionSplineEditor&) = delete;

    /// Builds the splines anew from the "default" mesh (offset 0, spacing
    /// 10), draws them and publishes RegionSplinesGeneratedEvent; nothing
    /// without that mesh.
    void generate();
    void drawCurves();
    void drawMarkers();
    void clearMarkers();
    void clearCurveActors();
    /// Drags marker `id` to the surface point under display (x, y) and
    /// rebuilds its spline; nothing when no surface point is there.
    void moveMarker(int id, double x, double y);
    /// Marks the control points of marker `id` selected and highlights it yellow.
    void selectMarker(int id);
    int markerIdForActor(const vtkProp* actor) const override;

    /// The ids (ascending, each once) of the "default" mesh's points in the
    /// regions that the splines close off from the open border: a band of
    /// half width max(2.5 typical edges, `minHalfWidthMm`) around every
    /// curve is a barrier; components of the remaining cells that reach an
    /// open border are left out (with no open border, every non-barrier
    /// cell counts). Empty without splines or mesh.
    std::vector<vtkIdType> collectEnclosedPointIds(double minHalfWidthMm) const;

    const std::vector<RegionSpline>& splines() const { return splines_; }
    /// For callers that lay splines out themselves (and tests); draws nothing.
    void setSplines(std::vector<RegionSpline> splines) { splines_ = std::move(splines); }
    const std::vector<vtkSmartPointer<vtkActor>>& markerActors() const { return markerActors_; }
    const std::vector<vtkSmartPointer<vtkActor>>& curveActors() const { return curveActors_; }

private:
    vtkRenderer* renderer() const;
    void renderWindow() const;

    EventBus* bus_ = nullptr;
    IMeshModule* meshModule_ = nullptr;
    VtkWidget* viewport_ = nullptr;
    vtkRenderer* fixedRenderer_ = nullptr;
    std::vector<RegionSpline> splines_;
    std::vector<vtkSmartPointer<vtkActor>> markerActors_;
    std::vector<vtkSmartPointer<vtkActor>> curveActors_;
    std::unordered_map<const vtkProp*, int> markerIdByActor_;
    std::unordered_map<int, vtkSmartPointer<vtkActor>> actorByMarkerId_;
};
