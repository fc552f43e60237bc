#pragma once

#include "ui/components/tools/TrimLineKind.h"

class CropTool;
class EventBus;
class QObject;

namespace infrastructure::trimline {

/// Joins the trim-line sections of the crop panel to the trim-line handler.
struct TrimLineUiConnector {
    /// Shows the section of `kind` on the panel (a kind outside 1..3 shows
    /// none), publishes the panel's trim-line and "Smooth Helmet" requests on
    /// `bus`, and routes TrimLineReadyEvent (status text, lines present or
    /// removed) and TrimLineRefStateEvent (reference ready) back to the panel
    /// while it exists. Nothing for kind None, no panel or no `context` (which
    /// ends the Qt connections). Main thread.
    static void wire(CropTool* panel, TrimLineKind kind, EventBus& bus, QObject* context);
};

} // namespace infrastructure::trimline
