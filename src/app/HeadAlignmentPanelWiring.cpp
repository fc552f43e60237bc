#include "app/HeadAlignmentPanelWiring.h"

#include "app/HeadClinicalController.h"
#include "app/MeshAdoptionEvents.h"
#include "core/HeadAlignmentEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "ui/components/tools/HeadAlignmentTool.h"

namespace infrastructure::connections {

void wireHeadAlignmentPanel(WorkspaceTemplate* workspace, application::HeadClinicalController* controller, EventBus* bus,
                            QObject* context)
{
    using Panel = HeadAlignmentTool;
    const PanelOf<Panel> align = &Toolbox::headAlignmentTool;
    HeadAlignmentTool* panel = toolboxPanel(workspace, align);
    if (!panel)
        return;
    if (controller) {
        QObject* owner = context ? context : panel;
        QObject::connect(panel, &Panel::HeadAlignmentRequested, owner,
                         [controller](bool on) { controller->onHeadAlignmentRequested(on); });
        QObject::connect(panel, &Panel::HeadMarkerRequested, owner,
                         [controller](int type) { controller->onHeadMarkerRequested(type); });
        QObject::connect(panel, &Panel::ShowCoordinateAxesRequested, owner,
                         [controller](bool on) { controller->onCoordinateAxesToggled(on); });
        QObject::connect(panel, &Panel::ShowWidgetAxesRequested, owner,
                         [controller](bool on) { controller->onWidgetAxesToggled(on); });
        QObject::connect(panel, &Panel::markerSizeChanged, owner,
                         [controller](double size) { controller->onMarkerSizeChanged(size); });
        QObject::connect(panel, &Panel::translateModeToggled, owner,
                         [controller](bool on) { controller->onTranslateModeToggled(on); });
        QObject::connect(panel, &Panel::rotationRingsToggled, owner,
                         [controller](bool on) { controller->onHeadRotationRingsToggled(on); });
        QObject::connect(panel, &Panel::resetMarkersRequested, owner,
                         [controller] { controller->onResetMarkersRequested(); });
    }
    if (EventBus* target = resolveBus(bus)) {
        subscribePanelUpdate<HeadAlignmentMidlineCheckEvent>(*target, workspace, align, [](Panel& p, const auto& e) {
            p.setMidlineWarning(e.exceedsTolerance, e.earDistanceDifferenceMm);
        });
        // A new scan drops its markers: the guide starts again from the left ear.
        subscribePanelUpdate<HeadMarkersResetEvent>(*target, workspace, align,
                                                    [](Panel& p, const auto&) { p.resetPlacementGuide(); });
    }
}

} // namespace infrastructure::connections
