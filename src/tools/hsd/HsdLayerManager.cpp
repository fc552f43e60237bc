/*
 * Turns layer requests from the event bus into direct changes of the scene's meshes. Once
 * subscribeToEvents has run, each request reaches a handler that finds its mesh by the name
 * derived from the layer id. Mirror, rotate and scale share one path: a free function computes new
 * geometry about the bounding-box centre, and transformLayer copies it back into the layer's
 * existing polydata. Handlers end by asking the view for a render, and all but the visibility
 * change then announce that the layers changed.
 */
#include "tools/hsd/HsdLayerManager.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "tools/hsd/HsdLayerEvents.h"
#include "viewport/ISceneView.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkReverseSense.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace {

/// `input` moved by `operation` about the centre of its bounding box, into a
/// new polydata.
vtkSmartPointer<vtkPolyData> transformAboutCentre(
    vtkPolyData* input, const std::function<void(vtkTransform*)>& operation)
{
    if (!input)
        return nullptr;
    double bounds[6];
    input->GetBounds(bounds);
    const double c[3]
        = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // Makes each later call act after the earlier ones, so points move to the origin, undergo the
    // operation and move back. In VTK's default order the sequence would be reversed. With x
    // bounds 10 to 30 the centre is 20, and a scale by 2 takes x = 30 to 10, then 20, then 40.
    transform->PostMultiply();
    transform->Translate(-c[0], -c[1], -c[2]);
    operation(transform);
    transform->Translate(c[0], c[1], c[2]);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(input);
    filter->SetTransform(transform);
    filter->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(filter->GetOutput());
    return result;
}

} // namespace

vtkSmartPointer<vtkPolyData> mirrorLayerPolyData(vtkPolyData* input, int axis)
{
    auto mirrored = transformAboutCentre(input, [axis](vtkTransform* t) {
        // Exactly one factor is -1: axis 1 gives (1, -1, 1), axis 2 gives (1, 1, -1) and any other
        // value (-1, 1, 1).
        t->Scale(axis == 1 ? 1.0 : (axis == 2 ? 1.0 : -1.0), axis == 1 ? -1.0 : 1.0, axis == 2 ? -1.0 : 1.0);
    });
    if (!mirrored)
        return nullptr;
    // A mirror turns the triangles inside out; reversing them keeps them facing out.
    auto reverse = vtkSmartPointer<vtkReverseSense>::New();
    reverse->SetInputData(mirrored);
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOn();
    reverse->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(reverse->GetOutput());
    return result;
}

vtkSmartPointer<vtkPolyData> rotateLayerPolyData(vtkPolyData* input, int axis, double angleDeg)
{
    return transformAboutCentre(input, [axis, angleDeg](vtkTransform* t) {
        if (axis == 0)
            t->RotateX(angleDeg);
        else if (axis == 1)
            t->RotateY(angleDeg);
        else
            t->RotateZ(angleDeg);
    });
}

vtkSmartPointer<vtkPolyData> scaleLayerPolyData(vtkPolyData* input, double factor)
{
    // Zero would collapse the layer to a point and a negative factor would turn it inside out. NaN
    // fails the comparison too and leaves the size unchanged.
    const double f = factor > 0.0 ? factor : 1.0;
    return transformAboutCentre(input, [f](vtkTransform* t) { t->Scale(f, f, f); });
}

// Sets only viewport_, as the other constructor sets only view_; the methods ask the viewport for
// its scene view when there is one and use view_ otherwise.
HsdLayerManager::HsdLayerManager(EventBus* bus, IMeshModule* meshModule, VtkWidget* viewport)
    : bus_(bus)
    , meshModule_(meshModule)
    , viewport_(viewport)
{
}

HsdLayerManager::HsdLayerManager(EventBus* bus, IMeshModule* meshModule, ortivex::ISceneView* view)
    : bus_(bus)
    , meshModule_(meshModule)
    , view_(view)
{
}

HsdLayerManager::~HsdLayerManager()
{
    // The subscribed lambdas hold `this`, so they must be gone from the bus before the object is.
    if (bus_)
        for (std::uint64_t id : subscriptions_)
            bus_->unsubscribe(id);
}

void HsdLayerManager::subscribeToEvents()
{
    // A second round of subscriptions would carry out each request twice, turning a rotation by 90
    // degrees into 180. Without a bus the flag stays false.
    if (subscribed_ || !bus_)
        return;
    subscribed_ = true;
    subscriptions_.push_back(bus_->subscribe<HsdLayerDuplicatedEvent>([this](auto& e) { duplicate(e); }));
    subscriptions_.push_back(bus_->subscribe<HsdLayerMirrorRequestedEvent>([this](auto& e) { mirror(e); }));
    subscriptions_.push_back(bus_->subscribe<HsdLayerRotateRequestedEvent>([this](auto& e) { rotate(e); }));
    subscriptions_.push_back(bus_->subscribe<HsdLayerScaleRequestedEvent>([this](auto& e) { scale(e); }));
    subscriptions_.push_back(bus_->subscribe<HsdLayerDeleteRequestedEvent>([this](auto& e) { remove(e); }));
    subscriptions_.push_back(
        bus_->subscribe<HsdLayerVisibilityChangedEvent>([this](auto& e) { setVisible(e); }));
}

std::string HsdLayerManager::layerName(int layerId)
{
    // Id 3 gives "hsd_layer_3"; zero and negative ids get the prefix as well.
    return layerId == 1 ? std::string("default") : "hsd_layer_" + std::to_string(layerId);
}

Mesh* HsdLayerManager::layer(int layerId) const
{
    MeshHandler* handler = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    if (!handler)
        return nullptr;
    // find, unlike the map's operator[], does not create an entry for an unknown layer.
    auto found = handler->meshes.find(layerName(layerId));
    return found != handler->meshes.end() ? found->second.get() : nullptr;
}

void HsdLayerManager::duplicate(const HsdLayerDuplicatedEvent& event)
{
    MeshHandler* handler = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    if (!handler)
        return;
    Mesh* source = layer(event.sourceLayerId);
    // An unknown source falls back to the base layer, so a duplicate request is dropped only when
    // that is missing too.
    if (!source)
        source = layer(1);
    if (!source)
        return;
    const std::string name = layerName(event.newLayerId);
    handler->setMesh(name, *source);
    // Looked up again, because the actor to show is that of the handler's new mesh, not the
    // source's.
    Mesh* copy = layer(event.newLayerId);
    ortivex::ISceneView* view = viewport_ ? viewport_->sceneView() : view_;
    if (copy && copy->actor && view) {
        view->addActor(copy->actor);
        // The copy starts hidden and appears once a visibility request turns it on.
        copy->actor->SetVisibility(0);
    }
    render();
    announce();
}

void HsdLayerManager::transformLayer(
    int layerId, const std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData*)>& transform)
{
    Mesh* mesh = layer(layerId);
    if (!mesh || !mesh->polyData)
        return;
    // The result is a separate polydata, so a null one leaves the layer untouched, with no render
    // and no announcement.
    vtkSmartPointer<vtkPolyData> result = transform(mesh->polyData);
    if (!result)
        return;
    // The same object keeps its identity, so the mapper and everyone holding
    // the polydata see the new geometry.
    mesh->polyData->DeepCopy(result);
    mesh->polyData->Modified();
    if (mesh->mapper)
        mesh->mapper->Update();
    render();
    announce();
}

void HsdLayerManager::mirror(const HsdLayerMirrorRequestedEvent& event)
{
    transformLayer(event.layerId, [&](vtkPolyData* p) { return mirrorLayerPolyData(p, event.axis); });
}

void HsdLayerManager::rotate(const HsdLayerRotateRequestedEvent& event)
{
    // Rotations add up, since each result replaces the geometry the next request starts from: two
    // requests for 30 degrees about the same axis turn the layer by 60.
    transformLayer(
        event.layerId, [&](vtkPolyData* p) { return rotateLayerPolyData(p, event.axis, event.angleDeg); });
}

void HsdLayerManager::scale(const HsdLayerScaleRequestedEvent& event)
{
    transformLayer(event.layerId, [&](vtkPolyData* p) { return scaleLayerPolyData(p, event.factor); });
}

void HsdLayerManager::remove(const HsdLayerDeleteRequestedEvent& event)
{
    // The base layer has to stay, as duplicate falls back on it.
    if (event.layerId == 1)
        return;
    Mesh* mesh = layer(event.layerId);
    ortivex::ISceneView* view = viewport_ ? viewport_->sceneView() : view_;
    // The actor is reached through the mesh, so it must leave the view before the erase below
    // drops the mesh.
    if (mesh && mesh->actor && view)
        view->removeActor(mesh->actor);
    // Erasing a name that is not there does nothing, so an unknown id still gets through to the
    // announcement.
    if (MeshHandler* handler = meshModule_ ? meshModule_->getMeshHandler() : nullptr)
        handler->meshes.erase(layerName(event.layerId));
    render();
    announce();
}

void HsdLayerManager::setVisible(const HsdLayerVisibilityChangedEvent& event)
{
    Mesh* mesh = layer(event.layerId);
    if (!mesh || !mesh->actor)
        return;
    // Touches the actor only; the geometry stays as it is and no layer change is announced.
    mesh->actor->SetVisibility(event.visible ? 1 : 0);
    render();
}

void HsdLayerManager::render()
{
    if (ortivex::ISceneView* view = viewport_ ? viewport_->sceneView() : view_)
        view->requestRender();
}

void HsdLayerManager::announce()
{
    if (bus_)
        bus_->publish(HsdLayersChangedEvent {});
}
