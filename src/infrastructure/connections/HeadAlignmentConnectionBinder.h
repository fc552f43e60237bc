#pragma once

#include "core/HeadAlignmentEvents.h"
#include "core/ToolEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "ui/components/tools/HeadAlignmentTool.h"

#include <QObject>
#include <QPointer>

class AlignmentPersistenceService;
class EventBus;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the head alignment step to the head clinical controller. The
/// controller is a template parameter because it belongs to the application
/// layer above this one; it must be a QObject (it is held through a guarded
/// pointer, so a controller destroyed before the panel is skipped).
struct HeadAlignmentConnectionBinder {
    /// Bus side, for the workspace's lifetime on `bus` (else the process-wide
    /// bus; nothing without one): every finished alignment and every replayed
    /// alignment history has the controller (when given) cut the head slices
    /// again on the moved head; the midline check shows or hides the panel's
    /// warning (the deviation is kept when it is hidden); a reset of the head
    /// markers restarts the panel's placement guide. Panel updates reach the
    /// panel through workspace, Toolbox and page, each tested for null.
    template <class Controller>
    static void bindBusSubscriptions(EventBus* bus, Controller* controller, WorkspaceTemplate* workspace)
    {
        EventBus* target = resolveBus(bus);
        if (!target)
            return;
        if (controller) {
            const QPointer<Controller> guard(controller);
            const auto reslice = [guard](auto&) {
                if (guard)
                    guard->reapplySlicesAfterAlignment();
            };
            target->subscribe<AlignmentOperationCompletedEvent>(
                reslice, EventBus::SubscriptionLifetime::Workspace);
            target->subscribe<HeadAlignmentHistoryReplayedEvent>(
                reslice, EventBus::SubscriptionLifetime::Workspace);
        }
        bindPanelUpdates(*target, workspace);
    }

    /// Panel side: the panel's alignment, marker, axes, marker size,
    /// translate, rotation ring and reset requests go straight to the
    /// controller's operations (only with a controller); saving and loading an
    /// alignment write and open a history file through `persistence` (only
    /// with one), with the workspace as the dialogs' parent; the single-PDF export stages the
    /// capture page's manual photos (when the workspace has that page) and
    /// requests the cranial PDF. Nothing without a panel. `context` (default:
    /// the panel) ends the connections. Main thread.
    template <class Controller>
    static void bind(HeadAlignmentTool* panel, Controller* controller, EventBus* bus,
        AlignmentPersistenceService* persistence, WorkspaceTemplate* workspace, QObject* context)
    {
        if (!panel)
            return;
        QObject* owner = context ? context : panel;
        bindServiceRequests(panel, bus, persistence, workspace, owner);
        if (controller)
            connectControllerRequests(panel, QPointer<Controller>(controller), owner);
    }

private:
    static void bindPanelUpdates(EventBus& bus, WorkspaceTemplate* workspace);
    static void bindServiceRequests(HeadAlignmentTool* panel, EventBus* bus,
        AlignmentPersistenceService* persistence, WorkspaceTemplate* workspace, QObject* owner);

    template <class Controller>
    static void connectControllerRequests(HeadAlignmentTool* panel, QPointer<Controller> c, QObject* owner)
    {
        using P = HeadAlignmentTool;
        using C = Controller;
        forwardWhileAlive(panel, &P::HeadAlignmentRequested, owner, c, &C::onHeadAlignmentRequested);
        forwardWhileAlive(panel, &P::HeadMarkerRequested, owner, c, &C::onHeadMarkerRequested);
        forwardWhileAlive(panel, &P::ShowCoordinateAxesRequested, owner, c, &C::onCoordinateAxesToggled);
        forwardWhileAlive(panel, &P::ShowWidgetAxesRequested, owner, c, &C::onWidgetAxesToggled);
        forwardWhileAlive(panel, &P::markerSizeChanged, owner, c, &C::onMarkerSizeChanged);
        forwardWhileAlive(panel, &P::translateModeToggled, owner, c, &C::onTranslateModeToggled);
        forwardWhileAlive(panel, &P::rotationRingsToggled, owner, c, &C::onHeadRotationRingsToggled);
        forwardWhileAlive(panel, &P::resetMarkersRequested, owner, c, &C::onResetMarkersRequested);
    }
};

} // namespace infrastructure::connections
