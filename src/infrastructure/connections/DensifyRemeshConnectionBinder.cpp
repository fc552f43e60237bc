/*
 * Connects the import panel's mesh preparation controls to the bus, and the resulting states back
 * to the panel. Requests leave from the panel given to bind, while the answers go to the panel
 * found through the workspace, so the answers are subscribed even when bind gets no panel. Busy
 * and density states are delivered deferred, the smoothing recommendation directly. A second,
 * smaller binder does the same for the helmet smoothing state on the crop panel, with no request
 * side.
 */
#include "infrastructure/connections/DensifyRemeshConnectionBinder.h"

#include "infrastructure/connections/BinderSupport.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/Lang.h"
#include "tools/density/DensifyToolEvents.h"
#include "tools/density/MeshDensityService.h"
#include "tools/remesh/RemeshToolEvents.h"
#include "tools/smoothing/SmoothingToolEvents.h"
#include "ui/components/SmoothingComponent.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/tools/ImportTool.h"

namespace infrastructure::connections {

namespace {

constexpr int kRemeshFlashMs = 2500;
constexpr double kDensifyRatio = 1.2;

/// Density classes 0..2 (low to fine) are the panel's levels 1..3; anything
/// else is "not measured".
int densityLevel(int densityClass) { return densityClass >= 0 && densityClass <= 2 ? densityClass + 1 : 0; }

// The lambdas keep the bare bus pointer, so the bus has to outlive these connections; they end
// with the sender or with context.
void connectRequests(ImportTool* panel, EventBus* bus, QObject* context)
{
    if (SmoothingComponent* smoothing = panel->smoothingComponent())
        QObject::connect(smoothing, &SmoothingComponent::applySmoothing, context,
                         [bus](int iterations, float factor, int level) {
                             bus->publish(SmoothingRequestedEvent{iterations, factor, level});
                         });
    // The panel supplies only the target; mode and ratio are fixed here. A target of 50000 is
    // published as {0, 1.2, 50000}.
    QObject::connect(panel, &ImportTool::densifyRequested, context, [bus](qlonglong target) {
        bus->publish(DensifyRequestedEvent{0, kDensifyRatio, static_cast<std::int64_t>(target)});
    });
}

} // namespace

void DensifyRemeshConnectionBinder::bind(ImportTool* panel, EventBus* bus, WorkspaceTemplate* workspace,
                                         QObject* context)
{
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    QObject* receiver = context ? context : panel;
    // The receiver falls back to the panel, so a null context alone still connects the requests; a
    // null panel turns them off even when a context is given.
    const bool connectPanel = panel && receiver;
    if (connectPanel)
        connectRequests(panel, resolved, receiver);

    const PanelOf<ImportTool> import = &Toolbox::importTool;
    // The class is shifted before it reaches the panel: class 2 shows as level 3, class -1 as
    // level 0.
    subscribeDeferredPanelUpdate<MeshDensityCheckedEvent>(*resolved, workspace, import, [](ImportTool& p, const auto& e) {
        p.setMeshDensity(densityLevel(e.level), e.pointCount, e.meanEdgeLength);
    });
    subscribeDeferredPanelUpdate<DensifyBusyEvent>(
        *resolved, workspace, import, [](ImportTool& p, const auto& e) {
            // An empty key gives an empty note and is not looked up as a translation.
            p.setDensifyBusy(
                e.busy, e.succeeded, e.noteKey.empty() ? QString() : Lang::tr(e.noteKey.c_str()));
        });
    if (connectPanel)
        if (UniformRemeshComponent* remesh = panel->uniformRemeshComponent())
            QObject::connect(remesh, &UniformRemeshComponent::applyUniformRemesh, receiver,
                             [resolved] { resolved->publish(UniformRemeshRequestedEvent{}); });
    // The component is fetched at delivery and may be null, independently of the one connected
    // above.
    subscribeDeferredPanelUpdate<UniformRemeshBusyEvent>(*resolved, workspace, import, [](ImportTool& p, const auto& e) {
        UniformRemeshComponent* remesh = p.uniformRemeshComponent();
        if (!remesh)
            return;
        remesh->setBusy(e.busy);
        // The flash needs both the end of the work and its success, so a start event whose success
        // flag happens to be true shows nothing.
        if (!e.busy && e.succeeded)
            remesh->flashSuccess(Lang::tr("uniform_remesh_applied"), kRemeshFlashMs);
    });
    subscribeDeferredPanelUpdate<SmoothingBusyEvent>(
        *resolved, workspace, import, [](ImportTool& p, const auto& e) {
            if (SmoothingComponent* smoothing = p.smoothingComponent())
                smoothing->setBusy(e.busy, e.applied);
        });
    subscribePanelUpdate<MeshSmoothingAnalysisCompletedEvent>(
        *resolved, workspace, import, [](ImportTool& p, const auto& e) {
            SmoothingComponent* smoothing = p.smoothingComponent();
            if (!smoothing)
                return;
            // A report without a recommendation also matters: it switches off an earlier warning
            // and empties its tooltip.
            const bool recommended = e.report.recommendSmoothing;
            smoothing->setWarning(recommended, recommended ? Lang::tr("smoothing_recommended_tooltip") : QString());
        });
}

void HelmetSmoothConnectionBinder::bind(EventBus* bus, WorkspaceTemplate* workspace)
{
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    // Only the busy flag is passed on, so the crop panel learns nothing here about whether the
    // smoothing succeeded.
    subscribeDeferredPanelUpdate<HelmetSmoothBusyEvent>(
        *resolved, workspace, &Toolbox::cropTool, [](CropTool& p, const auto& e) { p.setHelmetSmoothBusy(e.busy); });
}

} // namespace infrastructure::connections
