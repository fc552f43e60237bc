/*
 * Connects the insole panels to their tools through the event bus, in both directions. Panel
 * signals become published events; tool state comes back through subscriptions that look the panel
 * up in the workspace's toolbox, except the shell result, which goes to the panel given at bind
 * time. Two further handlers watch the workspace's step changes and publish whether an insole step
 * is current. The signal handlers hold the bus as a plain pointer, so it must outlive the
 * connections.
 */
#include "infrastructure/connections/InsolesConnectionBinders.h"

#include "infrastructure/connections/BinderSupport.h"
#include "tools/insoles/InsolesArchFillEvents.h"
#include "tools/insoles/InsolesLandmarkEvents.h"
#include "tools/insoles/InsolesRegionSelectionEvents.h"
#include "tools/insoles/InsolesShellEvents.h"
#include "ui/components/tools/InsolesArchFillTool.h"
#include "ui/components/tools/InsolesMeasureTool.h"
#include "ui/components/tools/InsolesRegionSelectionTool.h"
#include "ui/components/tools/InsolesShellTool.h"

#include <optional>

namespace infrastructure::connections {

namespace {

// Landmarks are numbered 0 to 8; the number serves both as the InsolesLandmark value and as the
// bit position in `placedMask`.
constexpr int kInsoleLandmarkCount = 9;

void subscribeInsolesAlignStates(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<InsolesAlignTool> align = &Toolbox::insolesAlignTool;
    // The active landmark is cleared whichever landmark was placed; the next state event sets it
    // anew from `activeLandmark`.
    subscribePanelUpdate<InsolesLandmarkPlacedEvent>(
        bus, workspace, align, [](InsolesAlignTool& panel, const auto&) { panel.clearActiveLandmark(); });
    subscribePanelUpdate<InsolesAlignStateChangedEvent>(
        bus, workspace, align, [](InsolesAlignTool& panel, const auto& e) {
            // Each landmark is set on every event, placed or not, so one that was removed loses
            // its mark too. With `placedMask` 5 (binary 101), landmarks 0 and 2 show as placed and
            // the other seven as not placed.
            for (int i = 0; i < kInsoleLandmarkCount; ++i)
                panel.setLandmarkPlaced(static_cast<InsolesLandmark>(i), (e.placedMask & (1 << i)) != 0);
            panel.setAlignState(
                e.requiredPlaced, e.requiredTotal, e.canAlign, QString::fromStdString(e.status));
            panel.setRearfootSectionVisible(e.aligned);
            // Before alignment the section is hidden and the angle in the event is ignored, so the
            // panel keeps the angle it had.
            if (e.aligned)
                panel.setRearfootAngle(e.rearfootAngle);
            panel.setActiveLandmark(e.activeLandmark);
        });
}

// One event feeds two panels, so this looks them up itself instead of going through
// subscribePanelUpdate, which serves a single panel type.
void subscribeInsolesMeasurements(EventBus& bus, WorkspaceTemplate* workspace)
{
    // The bus may deliver after the workspace is gone; the QPointer then reads as null instead of
    // dangling.
    QPointer<WorkspaceTemplate> guard(workspace);
    bus.subscribe<InsolesMeasurementsUpdatedEvent>(
        [guard](InsolesMeasurementsUpdatedEvent& e) {
            // The arch fill panel comes first because the missing measurement panel below ends the
            // handler; in the other order it would also cost the arch fill panel its height.
            if (auto* archFill
                = toolboxPanel<InsolesArchFillTool>(guard.data(), &Toolbox::insolesArchFillTool)) {
                const double arch = e.measurements.archHeight;
                // Only a measured, positive height is passed on. A present 12.5 arrives as 12.5; a
                // present 0.0, or any value marked as not present, arrives as nullopt, which also
                // replaces a height shown earlier.
                archFill->setArchHeight(e.measurements.archHeightPresent && arch > 0.0
                        ? std::optional<double>(arch)
                        : std::nullopt);
            }
            auto* measure = toolboxPanel<InsolesMeasureTool>(guard.data(), &Toolbox::insolesMeasureTool);
            if (!measure)
                return;
            measure->setMeasurements(e.measurements);
            measure->setSuggestions(e.suggestions);
            measure->setStatusText(QString::fromStdString(e.message));
        },
        EventBus::SubscriptionLifetime::Workspace);
}

// Each call adds one more connection, so calling it twice for the same workspace would publish
// every step event twice.
void watchInsolesLandmarkSteps(WorkspaceTemplate* workspace, EventBus* bus)
{
    // The workspace is both sender and context, so the connection ends with it and the captured
    // pointer is valid whenever the handler runs.
    QObject::connect(workspace, &WorkspaceTemplate::stepChanged, workspace, [workspace, bus](int step) {
        // The list is read at each change, so a changed set of steps is matched by its current ids
        // and not by those at bind time.
        const QStringList steps = workspace->toolIds();
        // An index outside the list, such as -1 or 4 in a list of 4, gives an empty id. It matches
        // neither step, so both flags go out as false and the tool learns that its steps were
        // left.
        const QString id = step >= 0 && step < steps.size() ? steps.at(step) : QString();
        bus->publish(InsolesLandmarkStepActiveEvent {
            id == QLatin1String("insoles_align"), id == QLatin1String("insoles_measure")});
    });
}

// Shared by the panel's change signal and the re-send on step entry, so both describe a region's
// fill in the same form.
InsolesArchFillParamsChangedEvent archFillParamsEvent(
    InsolesArchRegion region, const InsolesArchFillParams& params)
{
    // The unit travels as a flag: 1 becomes true, any other value false. The amount is not
    // converted here, so the receiver has to read it together with that flag.
    return {static_cast<int>(region), params.amount, params.unit == 1, params.blendWidth};
}

void watchInsolesArchFillStep(WorkspaceTemplate* workspace, EventBus* bus)
{
    QObject::connect(workspace, &WorkspaceTemplate::stepChanged, workspace, [workspace, bus](int step) {
        const QStringList steps = workspace->toolIds();
        const bool active
            = step >= 0 && step < steps.size() && steps.at(step) == QLatin1String("insoles_arch_fill");
        // A toolbox without the arch fill panel skips only the re-send; the step event below is
        // still published.
        if (active) {
            if (const InsolesArchFillTool* panel
                = toolboxPanel<InsolesArchFillTool>(workspace, &Toolbox::insolesArchFillTool)) {
                for (InsolesArchRegion region : {InsolesArchRegion::Medial, InsolesArchRegion::Lateral}) {
                    bus->publish(InsolesArchFillRegionEnabledEvent {
                        static_cast<int>(region), panel->isRegionEnabled(region)});
                    bus->publish(archFillParamsEvent(region, panel->fillParams(region)));
                }
            }
        }
        // Published last, so that on entry the switches and parameters have gone out before the
        // step is reported as active. On every other step change it goes out alone, with false.
        bus->publish(InsolesArchFillStepActiveEvent {active});
    });
}

void bindInsolesShell(InsolesShellTool* shellPanel, EventBus* resolved, QObject* context)
{
    // Without usable wiring the result subscription is skipped as well, not just the button.
    const PanelWiring wiring = panelWiring(shellPanel, resolved, context);
    if (!wiring)
        return;
    QObject::connect(shellPanel, &InsolesShellTool::applyShellRequested, wiring.receiver,
        [resolved] { resolved->publish(ApplyInsolesShellRequestedEvent {}); });
    // The subscription belongs to the workspace's lifetime, not the panel's, and may outlast the
    // panel. The QPointer turns a late result into a no-op.
    QPointer<InsolesShellTool> panel(shellPanel);
    resolved->subscribe<InsolesShellAppliedEvent>(
        [panel](InsolesShellAppliedEvent& e) {
            if (panel)
                panel->setResult(e.success, QString::fromStdString(e.message));
        },
        EventBus::SubscriptionLifetime::Workspace);
}

} // namespace

void InsolesConnectionBinder::bind(
    InsolesRegionSelectionTool* regionPanel, InsolesShellTool* shellPanel, EventBus* bus, QObject* context)
{
    // Resolved once for both panels, so their requests go to the same bus.
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    // The wiring is scoped to this block: a missing region panel does not keep the shell panel
    // below from being wired.
    if (const PanelWiring wiring = panelWiring(regionPanel, resolved, context)) {
        using T = InsolesRegionSelectionTool;
        QObject::connect(
            regionPanel, &T::regionSelected, wiring.receiver, [resolved](const std::string& regionId) {
                resolved->publish(SelectedInsolesRegionEvent {regionId});
            });
        // Apply and reverse share one event type and differ only in its flag: false applies the
        // selection as it is, true reverses it.
        QObject::connect(regionPanel, &T::applySelectionRequested, wiring.receiver,
            [resolved] { resolved->publish(ApplyInsolesRegionSelectionRequestedEvent {false}); });
        QObject::connect(regionPanel, &T::reverseSelectionRequested, wiring.receiver,
            [resolved] { resolved->publish(ApplyInsolesRegionSelectionRequestedEvent {true}); });
    }
    bindInsolesShell(shellPanel, resolved, context);
}

void InsolesArchFillConnectionBinder::bind(
    InsolesArchFillTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    // The bus is passed unresolved; from here on only `wiring.bus` is used, for the requests, the
    // state subscription and the step watch alike.
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    EventBus* b = wiring.bus;
    QObject* receiver = wiring.receiver;
    using T = InsolesArchFillTool;
    QObject::connect(panel, &T::regionEnabledChanged, receiver, [b](InsolesArchRegion region, bool enabled) {
        b->publish(InsolesArchFillRegionEnabledEvent {static_cast<int>(region), enabled});
    });
    QObject::connect(panel, &T::suggestRegionRequested, receiver,
        [b] { b->publish(InsolesArchFillSuggestRequestedEvent {}); });
    QObject::connect(panel, &T::resetRegionRequested, receiver,
        [b] { b->publish(InsolesArchFillClearRequestedEvent {}); });
    QObject::connect(panel, &T::splineEditToggled, receiver,
        [b](bool editing) { b->publish(InsolesArchFillSplineEditEvent {editing}); });
    // The signal names one region, so one event goes out per changed region; step entry sends
    // both.
    QObject::connect(panel, &T::fillParamsChanged, receiver,
        [b](InsolesArchRegion region, const InsolesArchFillParams& params) {
            b->publish(archFillParamsEvent(region, params));
        });
    QObject::connect(panel, &T::previewToggled, receiver,
        [b](bool visible) { b->publish(InsolesArchFillPreviewToggledEvent {visible}); });
    QObject::connect(
        panel, &T::applyRequested, receiver, [b] { b->publish(InsolesArchFillApplyRequestedEvent {}); });
    // The tool's `status` is the text of its last suggestion or clear (the
    // region message); `previewStatus` that of its last preview or apply.
    subscribePanelUpdate<InsolesArchFillStateEvent>(
        *b, workspace, &Toolbox::insolesArchFillTool, [](InsolesArchFillTool& target, const auto& e) {
            target.setRegionReady(InsolesArchRegion::Medial, e.medialReady);
            target.setRegionReady(InsolesArchRegion::Lateral, e.lateralReady);
            target.setSplineEditing(e.editing);
            target.setPreviewVisible(e.previewOn);
            target.setRegionMessage(QString::fromStdString(e.status));
            target.setStatusText(QString::fromStdString(e.previewStatus));
        });
    if (workspace)
        watchInsolesArchFillStep(workspace, b);
}

// The two panels and the step watch are independent: each is wired when its own pointer is given,
// whatever the others are.
EventBus* InsolesAlignConnectionBinder::bindAll(InsolesAlignTool* alignPanel,
    InsolesMeasureTool* measurePanel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return nullptr;
    if (alignPanel)
        bindAlign(alignPanel, resolved, workspace, context);
    if (measurePanel)
        bindMeasure(measurePanel, resolved, workspace, context);
    if (workspace)
        watchInsolesLandmarkSteps(workspace, resolved);
    // Not null once a bus was found, even if neither panel was given; the template `bind`
    // therefore checks the alignment panel itself before connecting the controller.
    return resolved;
}

void InsolesAlignConnectionBinder::bindAlign(
    InsolesAlignTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    EventBus* b = wiring.bus;
    QObject* receiver = wiring.receiver;
    using T = InsolesAlignTool;
    // The number sent is the one the state event uses as bit position, so a request for landmark 3
    // is answered by bit 3 of `placedMask`.
    QObject::connect(panel, &T::pickLandmarkRequested, receiver, [b](InsolesLandmark which) {
        b->publish(InsolesLandmarkPickRequestedEvent {static_cast<int>(which)});
    });
    QObject::connect(panel, &T::optionalLandmarksToggled, receiver,
        [b](bool open) { b->publish(InsolesOptionalLandmarksToggledEvent {open}); });
    QObject::connect(panel, &T::alignRequested, receiver, [b] { b->publish(InsolesAlignRequestedEvent {}); });
    QObject::connect(
        panel, &T::clearRequested, receiver, [b] { b->publish(InsolesLandmarksClearRequestedEvent {}); });
    QObject::connect(panel, &T::footSideChanged, receiver,
        [b](InsolesFootSide side) { b->publish(InsolesFootSideChangedEvent {static_cast<int>(side)}); });
    // Changing the angle only asks for a preview; the apply signal further down sends the separate
    // request event with the final degrees.
    QObject::connect(panel, &T::rearfootAngleChanged, receiver,
        [b](double degrees) { b->publish(InsolesRearfootPreviewEvent {degrees}); });
    QObject::connect(panel, &T::flipRequested, receiver, [b] { b->publish(InsolesFlipRequestedEvent {}); });
    QObject::connect(panel, &T::rearfootAngleApplyRequested, receiver,
        [b](double degrees) { b->publish(InsolesRearfootAngleRequestedEvent {degrees}); });
    // Activate and apply are the two ends of one fine-tune toggle, true and false. Qt calls slots
    // in connection order, and the template `bind` connects the controller after this, so the
    // event is published before the controller acts.
    QObject::connect(
        panel, &T::gizmoActivateRequested, receiver, [b] { b->publish(InsolesFineTuneToggledEvent {true}); });
    QObject::connect(
        panel, &T::gizmoApplyRequested, receiver, [b] { b->publish(InsolesFineTuneToggledEvent {false}); });
    // Reached only with a wired panel, although the updates go to the panel found in the toolbox
    // and not to `panel`.
    subscribeInsolesAlignStates(*b, workspace);
}

void InsolesAlignConnectionBinder::bindMeasure(
    InsolesMeasureTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    EventBus* b = wiring.bus;
    QObject::connect(panel, &InsolesMeasureTool::recomputeRequested, wiring.receiver,
        [b] { b->publish(InsolesMeasurementsRequestedEvent {}); });
    QObject::connect(panel, &InsolesMeasureTool::overlayToggled, wiring.receiver,
        [b](bool visible) { b->publish(InsolesMeasureOverlayToggledEvent {visible}); });
    // As with alignment, no measurement panel at bind time means no subscription, and then the
    // arch fill panel gets no arch height from here either.
    subscribeInsolesMeasurements(*b, workspace);
}

} // namespace infrastructure::connections
