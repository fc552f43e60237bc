#pragma once

#include "ui/components/tools/AlignExportTools.h"

#include <QObject>

class EventBus;
class VtkWidget;

namespace infrastructure::connections {

/// The align panel's activate, apply and flip requests straight to the
/// editing controller's slots of the same names (receiver: the controller).
/// Nothing without panel or controller. Main thread.
struct AlignConnectionBinder {
    template <class Controller>
    static void bind(AlignTool* panel, Controller* controller)
    {
        if (!panel || !controller)
            return;
        QObject::connect(panel, &AlignTool::alignActivateRequested, controller,
                         &Controller::onAlignToolActivateRequested);
        QObject::connect(panel, &AlignTool::applyAlignRequested, controller, &Controller::onApplyAlignRequested);
        QObject::connect(panel, &AlignTool::alignFlipRequested, controller, &Controller::onAlignFlipRequested);
    }
};

/// The viewport's angle, distance, perimeter and volume measurement switches
/// to toggle requests carrying the new state, on the resolved bus. Nothing
/// without a viewport or bus. `context` defaults to the viewport. Main thread.
struct VtkWidgetConnectionBinder {
    static void bind(VtkWidget* viewport, EventBus* bus, QObject* context);
};

} // namespace infrastructure::connections
