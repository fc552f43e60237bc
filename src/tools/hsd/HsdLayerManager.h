#pragma once

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class EventBus;
class IMeshModule;
class Mesh;
class VtkWidget;
class vtkPolyData;
struct HsdLayerDeleteRequestedEvent;
struct HsdLayerDuplicatedEvent;
struct HsdLayerMirrorRequestedEvent;
struct HsdLayerRotateRequestedEvent;
struct HsdLayerScaleRequestedEvent;
struct HsdLayerVisibilityChangedEvent;

namespace ortivex {
class ISceneView;
}

/// Layer transforms about the bounding-box centre of the input, each into a
/// new polydata (null for a null input); the input is not modified.
/// Mirror along axis 0 (x), 1 (y) or 2 (z) (any other axis: x), with the
/// triangles' order reversed so that they keep facing out.
vtkSmartPointer<vtkPolyData> mirrorLayerPolyData(vtkPolyData* input, int axis);
/// Rotation by `angleDeg` degrees about x (axis 0), y (axis 1) or z (any other).
vtkSmartPointer<vtkPolyData> rotateLayerPolyData(vtkPolyData* input, int axis, double angleDeg);
/// Uniform scale; a factor ≤ 0 counts as 1.
vtkSmartPointer<vtkPolyData> scaleLayerPolyData(vtkPolyData* input, double factor);

/// Carries out the helmet layers panel's requests on the scene: each layer is
/// a mesh of the mesh handler (layer 1 "default", layer n "hsd_layer_<n>")
/// that is duplicated, mirrored, rotated, scaled, shown, hidden or deleted.
/// The changes go straight to the meshes and are not recorded in the command
/// history; `HsdLayersChangedEvent` follows a duplicate, a transform and a
/// delete. Requests for layers that do not exist are ignored (a delete still
/// announces the change); layer 1 is never deleted.
///
/// Main thread only. The collaborators are not owned and must outlive it;
/// each may be null (nothing is shown or rendered without a view).
class HsdLayerManager {
public:
    HsdLayerManager(EventBus* bus, IMeshModule* meshModule, VtkWidget* viewport);
    /// The same with a scene view in place of the viewport widget.
    HsdLayerManager(EventBus* bus, IMeshModule* meshModule, ortivex::ISceneView* view);
    ~HsdLayerManager();
    HsdLayerManager(const HsdLayerManager&) = delete;
    HsdLayerManager& operator=(const HsdLayerManager&) = delete;

    /// Subscribes the six layer requests once; later calls do nothing.
    void subscribeToEvents();

    /// The scene name of a layer: "default" for 1, "hsd_layer_<n>" otherwise.
    static std::string layerName(int layerId);

    void duplicate(const HsdLayerDuplicatedEvent& event);
    void mirror(const HsdLayerMirrorRequestedEvent& event);
    void rotate(const HsdLayerRotateRequestedEvent& event);
    void scale(const HsdLayerScaleRequestedEvent& event);
    void remove(const HsdLayerDeleteRequestedEvent& event);
    void setVisible(const HsdLayerVisibilityChangedEvent& event);

private:
    Mesh* layer(int layerId) const;
    /// Replaces the layer's geometry in place by the transform's result and
    /// announces it; nothing when the layer or the result is missing.
    void transformLayer(
        int layerId, const std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData*)>& transform);
    void render();
    void announce();

    EventBus* bus_ = nullptr;
    IMeshModule* meshModule_ = nullptr;
    VtkWidget* viewport_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    bool subscribed_ = false;
    std::vector<std::uint64_t> subscriptions_;
};
