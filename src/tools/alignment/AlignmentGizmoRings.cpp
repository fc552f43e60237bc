// The corner ring gizmo of the alignment tool: an orientation-marker overlay
// in the lower-left corner holding three rings, its picking and its look.

#include "tools/alignment/AlignmentHandler.h"

#include <vtkActor.h>
#include <vtkObjectFactory.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPropAssembly.h>
#include <vtkCellPicker.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

#include "scene/AlignRing.h"
#include "scene/Mesh.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/RotationAngleIndicator.h"

namespace {

/// The marker widget with access to its own overlay renderer (VTK 9.1 has no getter).
class GizmoMarkerWidget : public vtkOrientationMarkerWidget {
public:
    static GizmoMarkerWidget* New();
    vtkTypeMacro(GizmoMarkerWidget, vtkOrientationMarkerWidget)
    vtkRenderer* markerRenderer() const { return Renderer; }

protected:
    GizmoMarkerWidget() = default;
    ~GizmoMarkerWidget() override = default;
};
vtkStandardNewMacro(GizmoMarkerWidget);

vtkActor* ringActor(const std::unique_ptr<AlignRing>& ring)
{
    return ring && ring->mesh ? ring->mesh->actor.Get() : nullptr;
}

} // namespace

void AlignmentHandler::addRing(int axis)
{
    auto& slot = rings_[static_cast<std::size_t>(axis)];
    slot = std::make_unique<AlignRing>(axis, 10.0, 1.2);
    vtkActor* actor = ringActor(slot);
    if (!actor)
        return;
    actor->PickableOn();
    actor->GetProperty()->SetOpacity(0.6);
    actor->GetProperty()->SetLineWidth(1.4f);
    assembly_->AddPart(actor);
}

void AlignmentHandler::showRotationRings(vtkRenderWindowInteractor* interactor, vtkRenderer* renderer)
{
    if (!interactor || !renderer)
        return;
    if (widget_) {
        widget_->SetEnabled(0);
        widget_ = nullptr;
    }
    assembly_ = vtkSmartPointer<vtkPropAssembly>::New();
    hoveredAxis_ = -1;
    for (int axis = 0; axis < 3; ++axis)
        addRing(axis);

    widget_ = vtkSmartPointer<GizmoMarkerWidget>::New();
    widget_->SetOrientationMarker(assembly_);
    widget_->KeyPressActivationOff(); // no VTK "i" key: only the program's keys act
    widget_->SetInteractor(interactor);
    // The gizmo's camera follows the camera of the scene it sits over.
    widget_->SetDefaultRenderer(renderer);
    widget_->SetCurrentRenderer(renderer);
    widget_->SetViewport(0.0, 0.0, 0.35, 0.35);
    widget_->SetEnabled(0);
    widget_->InteractiveOff();
    widget_->SetEnabled(1);
    widget_->SetInteractive(0);

    axisAngles_ = {0.0, 0.0, 0.0};
    turns_.clear();
    indicator_ = std::make_unique<RotationAngleIndicator>(std::make_unique<TransientRotationAngleStrategy>(), 7.6);
    indicator_->attach(gizmoRenderer());
    ownRings = true;
    updateRingAppearance();
    GizmoAngleTargetRegistry::instance().setActive(this);
    if (vtkRenderWindow* window = interactor->GetRenderWindow())
        window->Render();
}

void AlignmentHandler::hideRotationRings()
{
    GizmoAngleTargetRegistry::instance().clearIfActive(this);
    indicator_.reset();
    if (widget_) {
        widget_->SetEnabled(0);
        widget_ = nullptr;
    }
    assembly_ = nullptr;
    for (auto& ring : rings_)
        ring.reset();
    hoveredAxis_ = -1;
    ownRings = false;
    dragging = false;
    draggedAxis = -1;
    axisAngles_ = {0.0, 0.0, 0.0};
    turns_.clear();
}

vtkRenderer* AlignmentHandler::gizmoRenderer() const
{
    auto* widget = GizmoMarkerWidget::SafeDownCast(widget_);
    return widget ? widget->markerRenderer() : nullptr;
}

void AlignmentHandler::updateRingAppearance()
{
    ringdrag::applyRingAppearance({ringActor(rings_[0]), ringActor(rings_[1]), ringActor(rings_[2])}, hoveredAxis_);
}

int AlignmentHandler::pickRotationRing(int x, int y, vtkRenderer* renderer)
{
    if (!ownRings || !renderer || !widget_)
        return -1;
    vtkRenderWindow* window = renderer->GetRenderWindow();
    const int* size = window ? window->GetSize() : nullptr;
    if (!size || size[0] == 0 || size[1] == 0)
        return -1;
    vtkRenderer* pickRenderer = gizmoRenderer();
    if (!pickRenderer) {
        vtkRendererCollection* all = window->GetRenderers();
        all->InitTraversal();
        while (vtkRenderer* candidate = all->GetNextItem()) {
            if (candidate->GetLayer() > 0 && candidate->HasViewProp(assembly_)) {
                pickRenderer = candidate;
                break;
            }
        }
        if (!pickRenderer)
            return -1;
    }
    // A software cell pick: it needs no rendered selection buffer, so it also
    // answers in a window that has not been shown yet.
    auto picker = vtkSmartPointer<vtkCellPicker>::New();
    picker->SetTolerance(0.006);
    picker->PickFromListOn();
    for (const auto& ring : rings_) {
        if (vtkActor* actor = ringActor(ring))
            picker->AddPickList(actor);
    }
    int result = -1;
    if (picker->Pick(x, y, 0.0, pickRenderer)) {
        vtkActor* pickedActor = picker->GetActor();
        for (int axis = 0; axis < 3; ++axis) {
            vtkActor* actor = ringActor(rings_[static_cast<std::size_t>(axis)]);
            if (actor && actor == pickedActor)
                result = axis;
        }
    }
    hoveredAxis_ = result;
    updateRingAppearance();
    return result;
}
