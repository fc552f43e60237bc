#pragma once

#include <map>
#include <memory>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkSmartPointer.h>

class vtkRenderer;

/// The thin red tube that marks one horizontal slice of the head scan in the
/// head slicer step. Its three VTK parts are wired like a scene mesh's
/// (mapper input = polydata, actor mapper = mapper); only the actor is added
/// to a renderer, by the head slicer controller. Held through std::shared_ptr
/// in the head layer handler, one per slice id. Millimetres. Main thread only.
class HeadLayer {
public:
    /// Builds the parts, sets `z` and a tube radius of 0.55 mm, then
    /// setContour(contour) and applyStyle().
    HeadLayer(vtkPolyData* contour, double z);

    /// With a contour of at least two points the polydata becomes a tube
    /// around it (radius tubeRadius, 12 sides, capped, constant radius) and
    /// the mapper resolves coincident topology by polygon offset; otherwise
    /// the polydata becomes empty, so nothing is drawn.
    void setContour(vtkPolyData* contour);
    /// Opaque, lit, evenly red surface: colour (1.0, 0.05, 0.05), opacity 1,
    /// ambient 0.55, diffuse 0.45, specular 0.05.
    void applyStyle();

    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    double z = 0.0;            ///< height of the marked slice, mm
    double tubeRadius = 0.55;  ///< mm
};

/// Head layers by slice id, ascending; at most one per slice.
using HeadLayerMap = std::map<int, std::shared_ptr<HeadLayer>>;

/// Creates a layer for `contour` at `z` and stores it under `sliceId`,
/// replacing (and releasing) a layer stored there; returns the new layer.
/// The replaced layer's actor is not removed from any renderer.
std::shared_ptr<HeadLayer> storeHeadLayer(HeadLayerMap& layers, int sliceId, vtkPolyData* contour, double z);
/// Removes and releases the layer of `sliceId`; false when there was none.
bool eraseHeadLayer(HeadLayerMap& layers, int sliceId);
/// Removes every layer's actor from `renderer` (skipped for null), then
/// empties the map.
void clearHeadLayers(HeadLayerMap& layers, vtkRenderer* renderer);
