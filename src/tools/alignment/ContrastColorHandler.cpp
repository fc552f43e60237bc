/*
 * Flips the scan between its own look and the contrast look on request. The first switch to
 * contrast saves colour and scalar visibility, and switching back consumes that saved look, so
 * each on and off pair works from a fresh copy.
 */
#include "tools/alignment/ContrastColorHandler.h"

#include <vtkActor.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSmartPointer.h>

#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"

namespace {

/// The scan when it can be drawn (actor and mapper), else null.
Mesh* drawnScan(IMeshModule& module)
{
    Mesh* mesh = scene::defaultMesh(&module);
    return mesh && mesh->actor && mesh->mapper ? mesh : nullptr;
}

} // namespace

ContrastColorHandler::ContrastColorHandler(EventBus& bus, IMeshModule& meshModule)
    : bus_(bus)
    , meshModule_(meshModule)
{
    subscription_ = bus_.subscribe<ContrastColorToggleRequestedEvent>(
        [this](ContrastColorToggleRequestedEvent&) { onToggleRequested(); });
}

ContrastColorHandler::~ContrastColorHandler()
{
    bus_.unsubscribe(subscription_);
}

void ContrastColorHandler::onToggleRequested()
{
    if (drawnScan(meshModule_)) {
        enabled_ = !enabled_;
        applyContrast(enabled_);
        bus_.publish(RenderRequestedEvent{});
    }
    // Published even when there is no drawable scan, so the requester learns that the state did
    // not change.
    bus_.publish(ContrastColorChangedEvent{enabled_});
}

void ContrastColorHandler::applyContrast(bool on)
{
    Mesh* mesh = drawnScan(meshModule_);
    if (!mesh)
        return;
    vtkProperty* property = mesh->actor->GetProperty();
    if (on) {
        // Saves only once. A second call with true would otherwise store the contrast blue as the
        // scan's own colour.
        if (!hasSavedAppearance_) {
            property->GetColor(savedColor_.data());
            savedScalarVisibility_ = mesh->mapper->GetScalarVisibility();
            hasSavedAppearance_ = true;
        }
        mesh->mapper->ScalarVisibilityOff();
        property->SetColor(kContrastColour[0], kContrastColour[1], kContrastColour[2]);
        // The copy carries over the front's other material settings, so only the colour differs on
        // the back faces.
        auto back = vtkSmartPointer<vtkProperty>::New();
        back->DeepCopy(property);
        back->SetColor(savedColor_.data());
        mesh->actor->SetBackfaceProperty(back);
        return;
    }
    if (!hasSavedAppearance_)
        return;
    mesh->mapper->SetScalarVisibility(savedScalarVisibility_);
    property->SetColor(savedColor_.data());
    // Without a backface property VTK draws both sides with the front property again.
    mesh->actor->SetBackfaceProperty(nullptr);
    hasSavedAppearance_ = false;
}
