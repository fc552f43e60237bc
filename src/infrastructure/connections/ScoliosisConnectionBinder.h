#pragma once

#include <QString>

class EventBus;
class QObject;
class WorkspaceTemplate;

namespace scoliosis::ui {
class ScoliosisClinicalPanel;
}

namespace scoliosis {

/// The pad the user selected in the scoliosis panel (its list or a map), -1
/// for none. Published by the scoliosis binder for whoever follows the
/// selection; the panel keeps its own selection.
struct ScoliosisPadUserSelectedEvent {
    int padIndex = -1;
};

} // namespace scoliosis

namespace infrastructure::connections {

/// Joins the scoliosis workspace's clinical panel to the scoliosis handler.
///
/// Panel side: every request signal is published on `bus` (or the
/// process-wide bus) as its request event; a landmark pick (index 0 and up)
/// and every pad placement first make the scoliosis handler the active tool.
/// The brace, mould and design-file exports and the design-file import ask
/// for their file first (the proposed names carry the training prefix in a
/// training case); a cancelled dialog publishes nothing. The report request
/// runs the clinical report flow (ScoliosisReportFlow.h), which also runs
/// after every successful brace or mould export, one event-loop turn later,
/// writing beside the exported file.
///
/// Bus side: the handler's states reach the panel inside the delivery while
/// the panel exists; a tutorial step of the scoliosis flows scrolls the panel
/// to its control. Subscriptions last until the next workspace opens.
///
/// Nothing is wired without a panel or a bus. `context` (default: the panel)
/// ends the Qt connections; `workspace` parents the dialogs and the report's
/// overlay. Main thread.
struct ScoliosisConnectionBinder {
    static void bind(scoliosis::ui::ScoliosisClinicalPanel* panel, EventBus* bus,
        WorkspaceTemplate* workspace, QObject* context);
};

/// `name` with the translated training prefix in front while a training case
/// is active; unchanged otherwise.
QString trainingPrefixedName(const QString& name);

} // namespace infrastructure::connections
