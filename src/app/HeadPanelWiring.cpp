/*
 * Connects the head alignment and head slicer panels of a workspace to the controller that carries
 * out their requests, and feeds bus events back into the panels. Control runs from a panel signal
 * through a small lambda to one controller method, while updates return through subscriptions that
 * look the panel up by its toolbox member. Both functions do nothing when the workspace has no
 * such panel. Controller and bus are each optional: the signals are connected without a bus, and
 * the subscriptions are made without a controller. Each call adds its connections anew, so a panel
 * should be wired once.
 */
#include "app/HeadPanelWiring.h"

#include "app/HeadClinicalController.h"
#include "app/MeshAdoptionEvents.h"
#include "core/HeadAlignmentEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "infrastructure/connections/ExportConnectionBinder.h"
#include "tools/alignment/AlignmentPersistenceService.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QPointer>

namespace infrastructure::connections {

// Loading and PDF export do not need the controller and are connected before it is tested, so they
// work for a panel wired without one. Loading is connected only when a persistence service is
// given.
void wireHeadAlignmentPanel(WorkspaceTemplate* workspace, application::HeadClinicalController* controller,
    AlignmentPersistenceService* persistence, EventBus* bus, QObject* context)
{
    using Panel = HeadAlignmentTool;
    // This member pointer serves twice: it finds the panel now, and it tells the bus subscriptions
    // below which panel to update.
    const PanelOf<Panel> align = &Toolbox::headAlignmentTool;
    HeadAlignmentTool* panel = toolboxPanel(workspace, align);
    if (!panel)
        return;
    // Qt drops a connection when its sender or this owner is destroyed. The lambdas hold the
    // controller as a plain pointer, so it has to live at least as long as the connections do.
    QObject* owner = context ? context : panel;
    // A QPointer turns null when the workspace is destroyed, so the lambdas never keep a dangling
    // window pointer.
    const QPointer<WorkspaceTemplate> window(workspace);
    if (persistence)
        QObject::connect(panel, &Panel::loadAlignmentRequested, owner,
            [service = QPointer<AlignmentPersistenceService>(persistence), window] {
                // The service may be deleted while the panel lives on; the request is then
                // ignored.
                if (service)
                    service->loadFromFile(window);
            });
    QObject::connect(panel, &Panel::exportSinglePdfRequested, owner, [window] { requestCranialPdf(window); });
    if (controller) {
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
    // The subscriptions depend only on a bus being resolved, so they sit outside the controller
    // block.
    if (EventBus* target = resolveBus(bus)) {
        subscribePanelUpdate<HeadAlignmentMidlineCheckEvent>(*target, workspace, align, [](Panel& p, const auto& e) {
            p.setMidlineWarning(e.exceedsTolerance, e.earDistanceDifferenceMm);
        });
        // A new scan drops its markers: the guide starts again from the left ear.
        subscribePanelUpdate<HeadMarkersResetEvent>(*target, workspace, align,
                                                    [](Panel& p, const auto&) { p.resetPlacementGuide(); });
    }
}

// Works like the alignment wiring, but apart from the reset subscription everything here needs the
// controller. The captured controller must outlive these connections too.
void wireHeadSlicerPanel(WorkspaceTemplate* workspace, application::HeadClinicalController* controller,
                         EventBus* bus, QObject* context)
{
    using Panel = HeadSlicerTool;
    const PanelOf<Panel> slicerOf = &Toolbox::headSlicerTool;
    Panel* panel = toolboxPanel(workspace, slicerOf);
    if (!panel)
        return;
    if (controller) {
        QObject* owner = context ? context : panel;
        QObject::connect(panel, &Panel::addLayerRequested, owner,
                         [controller](double z) { controller->onAddLayerRequested(z); });
        // The same controller method returns at once if slices exist or a placement is running, so
        // repeated requests do not start a second one.
        QObject::connect(panel, &Panel::autoSlicesRequested, owner,
                         [controller] { controller->autoPopulateSlicesIfEmpty(); });
        QObject::connect(panel, &Panel::removeLayerRequested, owner,
                         [controller](double z) { controller->onRemoveLayerRequested(z); });
        // Carries both the old and the new height, because the panel names a slice by its z and
        // the old value is needed to find it.
        QObject::connect(panel, &Panel::layerZChanged, owner,
                         [controller](double from, double to) { controller->onLayerZChanged(from, to); });
        QObject::connect(panel, &Panel::showPlanesToggled, owner,
                         [controller](bool on) { controller->onShowPlanesToggled(on); });
        QObject::connect(panel, &Panel::legendToggled, owner,
                         [controller](bool on) { controller->onLegendToggled(on); });
        QObject::connect(panel, &Panel::showCoordinateAxesToggled, owner,
                         [controller](bool on) { controller->onCoordinateAxesToggled(on); });
        // Focus also goes by height: the controller looks up the slice id from z and leaves the
        // scene unchanged when none matches.
        QObject::connect(panel, &Panel::focusSliceRequested, owner,
                         [controller](double z) { controller->onFocusSliceRequested(z); });
        QObject::connect(panel, &Panel::unfocusSliceRequested, owner,
                         [controller] { controller->onUnfocusSliceRequested(); });
        QObject::connect(panel, &Panel::headSlicerEditModeToggled, owner,
                         [controller](bool on) { controller->onEditModeToggled(on); });
        // The key is the overlay's short name, such as "AP" or "Rmin"; the controller ignores a
        // key it does not know.
        QObject::connect(panel, &Panel::headSlicerOverlayVisibilityChanged, owner,
                         [controller](const QString& key, bool on) { controller->onOverlayVisibilityChanged(key, on); });
    }
    // Empties the panel's slice list on a reset event, even when no controller was given.
    if (EventBus* target = resolveBus(bus)) {
        subscribePanelUpdate<HeadSlicesResetEvent>(*target, workspace, slicerOf,
                                                   [](Panel& p, const auto&) { p.resetSlices(); });
    }
}

} // namespace infrastructure::connections
