/*
 * Holds the visible parts of the anchor extension, the block with its connection shell and the
 * four arrow handles, and shows or removes them through events on the bus. The preview is replaced
 * as a whole: clear takes the old actors out of the scene, createBlock adds a new block, and
 * setShell adds the shell once its geometry is known. The arrows are built once and then moved,
 * shown and hidden.
 */
#include "tools/lowerextremity/AnchorExtensionPreview.h"

#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "scene/Anchor.h"
#include "scene/Mesh.h"
#include "scene/SceneEvents.h"
#include "tools/lowerextremity/AnchorExtensionEvents.h"

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <cmath>

namespace {

template <typename E> void anchorPublish(EventBus* bus, E event)
{
    // Without a bus the event is dropped, while the geometry and the actors are still built.
    if (bus)
        bus->publish(std::move(event));
}

} // namespace

vtkActor* AnchorPreview::blockActor() const
{
    return anchor && anchor->mesh ? anchor->mesh->actor.Get() : nullptr;
}

// Returns the block's world bounds after positioning, which the handler takes as its real size, or
// all zeros when the anchor has no actor. A previous block must be cleared beforehand.
std::array<double, 6> AnchorPreview::createBlock(
    double centreX, double centreY, double blockTop, double blockHeight, double sizeX, double sizeY)
{
    anchor = std::make_shared<Anchor>(sizeX, sizeY, blockHeight, adapterDirectory);
    vtkActor* actor = blockActor();
    std::array<double, 6> b {};
    if (!actor)
        return b;
    actor->GetBounds(b.data());
    const double* pos = actor->GetPosition();
    // Shifts by the distance between the wanted centre and the current one, so the shape need not
    // be centred on its own origin. Bounds x 0 to 40 with centreX 100 shift by 80, giving 80 to
    // 120.
    actor->SetPosition(pos[0] + centreX - (b[0] + b[1]) / 2, pos[1] + centreY - (b[2] + b[3]) / 2,
        pos[2] + blockTop - blockHeight / 2 - (b[4] + b[5]) / 2);
    actor->GetProperty()->SetColor(0.2, 0.6, 1.0);
    actor->GetProperty()->SetOpacity(0.85);
    actor->GetProperty()->SetLineWidth(2);
    anchorPublish(bus, ActorAddRequestedEvent {actor});
    actor->GetBounds(b.data());
    anchorPublish(bus, AnchorExtensionInitialSizeEvent {std::abs(b[1] - b[0]), std::abs(b[3] - b[2])});
    return b;
}

void AnchorPreview::clear()
{
    bool removed = false;
    if (vtkActor* actor = blockActor()) {
        // Removal is announced while the anchor still holds the actor; the reset comes after.
        anchorPublish(bus, ActorRemoveRequestedEvent {actor});
        removed = true;
    }
    anchor.reset();
    if (shellActor) {
        anchorPublish(bus, ActorRemoveRequestedEvent {shellActor});
        shellActor = nullptr;
        shell = nullptr;
        removed = true;
    }
    if (removed)
        anchorPublish(bus, RenderRequestedEvent {});
}

void AnchorPreview::setShell(vtkSmartPointer<vtkPolyData> newShell)
{
    // A null or empty shell changes nothing, so shell stays null after a clear and callers can
    // test it.
    if (!newShell || newShell->GetNumberOfCells() == 0)
        return;
    shell = std::move(newShell);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(shell);
    shellActor = vtkSmartPointer<vtkActor>::New();
    shellActor->SetMapper(mapper);
    shellActor->GetProperty()->SetColor(0.95, 0.75, 0.2);
    shellActor->GetProperty()->SetOpacity(0.7);
    shellActor->GetProperty()->BackfaceCullingOff();
    // VTK pickers skip the shell, so it does not block picks on what lies behind it.
    shellActor->PickableOff();
    anchorPublish(bus, ActorAddRequestedEvent {shellActor});
}

AnchorArrowGizmo::AnchorArrowGizmo()
{
    auto source = vtkSmartPointer<vtkArrowSource>::New();
    source->SetTipLength(0.35);
    source->SetTipRadius(0.12);
    source->SetShaftRadius(0.05);
    source->SetTipResolution(16);
    source->SetShaftResolution(16);
    const double angles[4] = {0.0, 180.0, 90.0, -90.0};
    for (int i = 0; i < 4; ++i) {
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(source->GetOutputPort());
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        if (i < 2)
            actor->GetProperty()->SetColor(1.0, 0.25, 0.25);
        else
            actor->GetProperty()->SetColor(0.25, 1.0, 0.25);
        actor->GetProperty()->SetOpacity(0.9);
        actor->SetScale(8.0);
        // The source arrow points along +X, so these turns give +X, -X, +Y and -Y, the order in
        // which setArrowHandles expects them. The unit-length arrow is scaled to 8 mm.
        actor->RotateZ(angles[i]);
        actor->VisibilityOff();
        arrows[i] = actor;
    }
}

void AnchorArrowGizmo::place(double cx, double cy, double top, double halfX, double halfY)
{
    arrows[0]->SetPosition(cx + halfX + 3.0, cy, top);
    arrows[1]->SetPosition(cx - halfX - 3.0 - 8.0, cy, top);
    arrows[2]->SetPosition(cx, cy + halfY + 3.0, top);
    arrows[3]->SetPosition(cx, cy - halfY - 3.0 - 8.0, top);
}

void AnchorArrowGizmo::show(double cx, double cy, double top, double halfX, double halfY)
{
    place(cx, cy, top, halfX, halfY);
    // Repeated calls move the arrows without adding them to the scene twice. Rendering is left to
    // the caller, whereas update requests it itself.
    if (!shown) {
        for (auto& arrow : arrows)
            anchorPublish(bus, ActorAddRequestedEvent {arrow});
    }
    for (auto& arrow : arrows)
        arrow->VisibilityOn();
    shown = true;
}

void AnchorArrowGizmo::update(double cx, double cy, double top, double halfX, double halfY)
{
    if (!shown)
        return;
    place(cx, cy, top, halfX, halfY);
    anchorPublish(bus, RenderRequestedEvent {});
}

void AnchorArrowGizmo::hide()
{
    if (!shown)
        return;
    for (auto& arrow : arrows) {
        anchorPublish(bus, ActorRemoveRequestedEvent {arrow});
        arrow->VisibilityOff();
    }
    shown = false;
}
