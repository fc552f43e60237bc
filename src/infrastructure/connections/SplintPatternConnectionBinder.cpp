/*
 * Turns the pattern panel's signals into requests on one resolved bus, and the events of the
 * generation and apply jobs into panel state and busy overlay events. The two directions are
 * separate entry points: bind wires the requests, bindProgressBridges subscribes to the answers,
 * and neither calls the other. Both jobs run through one template, bridgeJob, and differ in their
 * event types, texts and panel setters. A request handler leaves the panel alone; its progress
 * changes when the job events arrive.
 */
#include "infrastructure/connections/SplintPatternConnectionBinder.h"

#include "core/CommandManager.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "infrastructure/connections/BinderSupport.h"
#include "scene/Lang.h"
#include "tools/splint/RegionSplineEditor.h"
#include "tools/splint/SplintPatternEvents.h"
#include "ui/components/tools/SplintPatternTool.h"

namespace infrastructure::connections {

namespace {

/// The pattern request of the region (true) or whole-surface (false) button.
auto patternRequest(EventBus* bus, bool insideRegion)
{
    // Captures by value, because the returned handler outlives this call. The flag is fixed here,
    // once per button, so the two signals can share one signature and one event type.
    return [bus, insideRegion](
               double spacing, double borderOffset, int shapeSides, double shapeWidth, double shapeHeight) {
        bus->publish(GeneratePatternForWholeObjectRequestedEvent {
            spacing, borderOffset, shapeSides, shapeWidth, shapeHeight, insideRegion});
    };
}

void connectPatternRequests(SplintPatternTool* panel, EventBus* bus, QObject* context)
{
    using T = SplintPatternTool;
    const auto forward
        = [panel, context](auto signal, auto publish) { QObject::connect(panel, signal, context, publish); };
    forward(&T::generateRegionCurvesRequested,
        [bus](double offsetMm) { bus->publish(RegionGenerateRequestedEvent {offsetMm}); });
    // Same handler as for the whole surface below; true here is the one difference between the two
    // requests.
    forward(&T::generateRegionPatternRequested, patternRequest(bus, true));
    forward(&T::clearSplinesRequested, [bus] { bus->publish(ClearRegionSplinesRequestedEvent {}); });
    // Both events go out on the same bus, the tool switch first, so a subscriber there hears of
    // the new tool before it is asked to activate.
    forward(&T::patternActivateRequested, [bus] {
        bus->publish(ActiveToolChangedEvent {toolId(ToolType::SplintPattern)});
        bus->publish(SplintPatternActivateRequestedEvent {});
    });
    forward(&T::applyPatternRequested, [bus] { bus->publish(ApplyPatternRequestedEvent {}); });
    forward(&T::generatePatternForWholeObjectRequested, patternRequest(bus, false));
}

/// The panel setters of one of the two jobs (generation or apply).
struct PatternJobSetters {
    // Pointers to members rather than bound calls: the panel they act on is looked up afresh at
    // each event.
    void (SplintPatternTool::*setBusy)(bool);
    void (SplintPatternTool::*setProgress)(int, const QString&);
};

/// Subscribes the start, progress and finish of one job: each is first
/// re-published for the busy overlay, then shown on the panel.
template <class Started, class Progress, class Finished>
void bridgeJob(EventBus& bus, WorkspaceTemplate* workspace, const char* busyKey, const QString& startText,
    PatternJobSetters job)
{
    const PanelOf<SplintPatternTool> pattern = &Toolbox::splintPatternTool;
    // The QPointer turns null when the workspace is destroyed, so a late event finds no panel
    // instead of a dangling one. The key is stored as a bare pointer and must stay valid as long
    // as the subscription, which string literals do.
    bus.subscribe<Started>(
        [guard = QPointer<WorkspaceTemplate>(workspace), pattern, busyKey, startText, job](Started&) {
            // The key is translated at each start, so the overlay text is looked up when the job
            // begins and not when the subscription is made.
            publishOnProcessBus(BackgroundTaskStartedEvent {Lang::tr(busyKey).toStdString()});
            // Skipped when no panel is found; the overlay event above has already gone out by
            // then.
            if (SplintPatternTool* panel = toolboxPanel(guard.data(), pattern)) {
                (panel->*job.setBusy)(true);
                (panel->*job.setProgress)(0, startText);
            }
        },
        EventBus::SubscriptionLifetime::Workspace);
    bus.subscribe<Progress>(
        [guard = QPointer<WorkspaceTemplate>(workspace), pattern, job](Progress& e) {
            publishOnProcessBus(BackgroundTaskProgressEvent {e.percent});
            if (SplintPatternTool* panel = toolboxPanel(guard.data(), pattern))
                (panel->*job.setProgress)(e.percent, QString::fromStdString(e.message));
        },
        EventBus::SubscriptionLifetime::Workspace);
    bus.subscribe<Finished>(
        [guard = QPointer<WorkspaceTemplate>(workspace), pattern, job](Finished& e) {
            // Sent before the panel check, so the overlay also hears of the end of a job whose
            // panel has gone.
            publishOnProcessBus(BackgroundTaskFinishedEvent {e.success});
            if (SplintPatternTool* panel = toolboxPanel(guard.data(), pattern)) {
                (panel->*job.setProgress)(e.success ? 100 : 0, QString::fromStdString(e.message));
                (panel->*job.setBusy)(false);
            }
        },
        EventBus::SubscriptionLifetime::Workspace);
}

} // namespace

void SplintPatternConnectionBinder::bind(SplintPatternTool* panel, EventBus* bus, QObject* context)
{
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    connectPatternRequests(panel, wiring.bus, wiring.receiver);
}

void SplintPatternConnectionBinder::bindProgressBridges(
    SplintPatternTool* panel, EventBus* bus, WorkspaceTemplate* workspace)
{
    // A missing panel gives a null bus as well, so the one test below covers both cases.
    EventBus* resolved = panel ? resolveBus(bus) : nullptr;
    if (!resolved)
        return;
    // The first status lines are fixed, as the tool's own progress texts are.
    bridgeJob<WholeObjectPatternStartedEvent, WholeObjectPatternProgressEvent,
        WholeObjectPatternFinishedEvent>(*resolved, workspace, "splint_pattern_busy_generate",
        QStringLiteral("Pattern: 0%"),
        {&SplintPatternTool::setPatternBusy, &SplintPatternTool::setPatternProgress});
    // Uses the apply setters, so a running apply job does not change the busy state or progress
    // that the generation setters control.
    bridgeJob<ApplyPatternStartedEvent, ApplyPatternProgressEvent, ApplyPatternFinishedEvent>(*resolved,
        workspace, "splint_pattern_busy_apply", QStringLiteral("Apply: 0%"),
        {&SplintPatternTool::setApplyBusy, &SplintPatternTool::setApplyProgress});
    // The region curves have no start or progress events here, so this is a plain panel update
    // without the overlay.
    subscribePanelUpdate<RegionSplinesGeneratedEvent>(*resolved, workspace, &Toolbox::splintPatternTool,
        [](SplintPatternTool& panel, const auto& e) { panel.onRegionSplinesGenerated(e.count); });
}

} // namespace infrastructure::connections
