#pragma once

#include "ui/components/tools/SculptTool.h"

#include <QObject>

class EventBus;

namespace infrastructure::connections {

/// Wires the sculpt panel. Brush requests go straight to the mesh editing
/// controller's slots of the same meaning, arguments unchanged (receiver:
/// the controller; only when there is one). The undo-last-stroke request is
/// the workspace's general undo of the app session controller (only when
/// there is one). The region-mode switch and its confirm/clear buttons always
/// publish: SetActiveToolEvent 43 (region select) or 15 (paint),
/// RegionSelectConfirmRequestedEvent, RegionSelectClearRequestedEvent, on
/// `bus` or, when it is null, on the process-wide bus as it is at emission
/// (nothing without one). Nothing without a panel. Main thread.
///
/// The controllers are template parameters because they belong to the
/// application layer above this one.
struct SculptConnectionBinder {
    template <class Controller, class Session>
    static void bind(SculptTool* panel, Controller* controller, Session* appSession, EventBus* bus)
    {
        if (!panel)
            return;
        if (controller)
            connectBrushRequests(panel, controller);
        if (appSession)
            QObject::connect(panel, &SculptTool::undoLastStrokeRequested, appSession, &Session::onUndoRequested);
        bindRegionMode(panel, bus);
    }

    /// The region-mode part alone (no controllers involved).
    static void bindRegionMode(SculptTool* panel, EventBus* bus);

private:
    template <class Controller>
    static void connectBrushRequests(SculptTool* panel, Controller* controller)
    {
        using P = SculptTool;
        using C = Controller;
        QObject::connect(panel, &P::sculptActivateRequested, controller, &C::onSculptToolActivateRequested);
        QObject::connect(panel, &P::applySculptRequested, controller, &C::onApplySculptRequested);
        QObject::connect(panel, &P::sculptSizeChanged, controller, &C::onSculptSizeChanged);
        QObject::connect(panel, &P::sculptStrengthChanged, controller, &C::onSculptStrengthChanged);
        QObject::connect(panel, &P::sculptTypeChanged, controller, &C::onSculptTypeChanged);
        QObject::connect(panel, &P::brushColorChanged, controller, &C::onBrushColorChanged);
        QObject::connect(panel, &P::transitionMultiplierChanged, controller, &C::onTransitionMultiplierChanged);
        QObject::connect(panel, &P::smoothingPassesChanged, controller, &C::onSmoothingPassesChanged);
        QObject::connect(panel, &P::parametricFalloffChanged, controller, &C::onParametricFalloffChanged);
        QObject::connect(panel, &P::addBrushRequested, controller, &C::onAddBrushRequested);
        QObject::connect(panel, &P::removeBrushRequested, controller, &C::onRemoveBrushRequested);
        QObject::connect(panel, &P::activeBrushChanged, controller, &C::onActiveBrushChanged);
        QObject::connect(panel, &P::requestBrushSettings, controller, &C::onRequestBrushSettings);
    }
};

} // namespace infrastructure::connections
