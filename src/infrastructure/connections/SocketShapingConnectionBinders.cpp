/*
 * Connects the flange and volume panels to the event bus. Panel signals become request events on a
 * bus that is resolved at bind time. Where an event needs panel settings, they are read from the
 * toolbox's panel at the moment of the signal, not from the panel passed to bind. In the other
 * direction, the volume tool's progress and scene changes update the toolbox's volume panel, while
 * the flange panel gets nothing back from here.
 */
#include "infrastructure/connections/SocketShapingConnectionBinders.h"

#include "core/ToolEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "scene/FileManagerEvents.h"
#include "scene/SceneEvents.h"
#include "tools/flange/FlangeRequestEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "tools/volume/VolumeRequestEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/tools/FlangeTool.h"
#include "ui/components/tools/VolumeTool.h"

#include <QCheckBox>

#include <algorithm>

namespace infrastructure::connections {

namespace {

constexpr int kFlangeToolId = 11;

// What apply sends for a control the panel lacks.
constexpr double kFallbackThicknessMm = 3.0;
constexpr double kFallbackGradientMinMm = 3.0;
constexpr double kFallbackGradientMaxMm = 6.0;
constexpr double kFallbackFalloff = 30.0;

// A null box means that the panel has no such control, and the caller's fallback then keeps the
// event complete.
double valueOr(const QDoubleSpinBox* box, double fallback)
{
    return box ? box->value() : fallback;
}

// A missing check box counts as unchecked, so an absent option is sent as switched off.
bool checkedOr(const QCheckBox* box)
{
    return box && box->isChecked();
}

// With default 4 and minimum 3 the floor is 3 and the thickness starts at 4; with default 2 and
// minimum 3 it starts at 3. A gradient minimum of 1 would be raised to 3, one of 5 stays.
void overrideThickness(VolumeTool& panel, double defaultMm, double minimumMm)
{
    // The negated comparison also returns for NaN. With -1 the whole override is skipped, so the
    // minimum has no effect either, whatever its value.
    if (!(defaultMm > 0.0))
        return;
    const double floor = minimumMm > 0.0 ? minimumMm : 0.0;
    if (LengthSpinBox* thickness = panel.thicknessBox()) {
        thickness->setMinimum(floor);
        thickness->setValue(std::max(floor, defaultMm));
    }
    if (LengthSpinBox* gradientMin = panel.gradientMinBox()) {
        gradientMin->setMinimum(floor);
        if (gradientMin->value() < floor)
            gradientMin->setValue(floor);
    }
}

/// Everything the volume tool needs for one apply, in the order it reads it.
void publishApply(EventBus* bus, const VolumeTool& panel)
{
    // The settings go out before the request, so a new setting belongs above the last publish. A
    // panel without gradient controls sends the mode as off with 3, 6 and 30.
    bus->publish(VolumeWallThicknessChangedEvent{valueOr(panel.thicknessBox(), kFallbackThicknessMm)});
    bus->publish(VolumeGradientModeEvent{checkedOr(panel.gradientCheck()),
                                         valueOr(panel.gradientMinBox(), kFallbackGradientMinMm),
                                         valueOr(panel.gradientMaxBox(), kFallbackGradientMaxMm),
                                         valueOr(panel.gradientTransitionBox(), kFallbackFalloff)});
    bus->publish(VolumeFinishChainModeEvent{checkedOr(panel.finishChainCheck())});
    bus->publish(VolumeApplyRequestedEvent{});
}

void subscribeVolumeProgress(EventBus& bus, WorkspaceTemplate* workspace)
{
    subscribePanelUpdate<VolumeApplyStartedEvent>(bus, workspace, &Toolbox::volumeTool,
                                                  [](VolumeTool& panel, const VolumeApplyStartedEvent&) {
                                                      // Busy state and an empty text at 0 percent replace
                                                      // whatever the previous run left in the progress
                                                      // display.
                                                      panel.setBusy(true);
                                                      panel.setProgress(0, QString());
                                                  });
    subscribePanelUpdate<VolumeApplyProgressEvent>(
        bus, workspace, &Toolbox::volumeTool, [](VolumeTool& panel, const VolumeApplyProgressEvent& e) {
            panel.setProgress(e.percentage, QString::fromStdString(e.text));
        });
    subscribePanelUpdate<VolumeApplyFinishedEvent>(
        bus, workspace, &Toolbox::volumeTool, [](VolumeTool& panel, const VolumeApplyFinishedEvent& e) {
            const QString message = QString::fromStdString(e.message);
            // The progress display gets the message in both cases, at 100 on success and at 0 on
            // failure. The error or notice follows as the last update. A notice that comes with a
            // failure is not shown, because the error branch is taken first.
            panel.setProgress(e.success ? 100 : 0, message);
            panel.setBusy(false);
            if (!e.success)
                panel.showError(message);
            else if (!e.notice.empty())
                panel.showStatusWarning(QString::fromStdString(e.notice));
        });
    // A failure such as "no mesh" must not outlive the scan that arrives after
    // it, nor the surface that undo or redo puts back.
    subscribePanelUpdate<DefaultMeshLoadedEvent>(bus, workspace, &Toolbox::volumeTool,
        [](VolumeTool& panel, const DefaultMeshLoadedEvent&) { panel.clearStatus(); });
    subscribePanelUpdate<DefaultMeshSurfaceReplacedEvent>(bus, workspace, &Toolbox::volumeTool,
        [](VolumeTool& panel, const DefaultMeshSurfaceReplacedEvent&) { panel.clearStatus(); });
}

} // namespace

void FlangeConnectionBinder::bind(FlangeTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    const auto [resolved, receiver] = panelWiring(panel, bus, context);
    if (!resolved)
        return;
    QObject::connect(panel, &FlangeTool::selectEdgesRequested, receiver, [resolved] {
        resolved->publish(ActiveToolChangedEvent{kFlangeToolId});
        resolved->publish(SelectFlangeEdgesRequestedEvent{});
    });
    QObject::connect(panel, &FlangeTool::applyFlangeRequested, receiver,
                     [resolved] { resolved->publish(ApplyFlangeRequestedEvent{}); });
    QPointer<WorkspaceTemplate> guard(workspace);
    // The signal carries no data, so regions and parameters are read together from the toolbox's
    // flange panel when it fires. The guard turns null with the workspace, and the panel lookup
    // then yields nothing to publish.
    QObject::connect(panel, &FlangeTool::regionChanged, receiver, [resolved, guard] {
        if (const FlangeTool* flange = toolboxPanel(guard.data(), &Toolbox::flangeTool))
            resolved->publish(FlangeRegionChangedEvent{flange->regions(), flange->flangeParameters()});
    });
}

void VolumeConnectionBinder::bind(VolumeTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context,
                                  double defaultThicknessMm, double minimumThicknessMm)
{
    const auto [resolved, receiver] = panelWiring(panel, bus, context);
    if (!resolved)
        return;
    QObject::connect(panel, &VolumeTool::volumeChanged, receiver,
                     [resolved](double mm) { resolved->publish(VolumeWallThicknessChangedEvent{mm}); });
    QObject::connect(panel, &VolumeTool::rimBulgeChanged, receiver,
                     [resolved](double value) { resolved->publish(VolumeRimBulgeChangedEvent{value}); });
    QObject::connect(panel, &VolumeTool::rimResolutionChanged, receiver,
                     [resolved](int value) { resolved->publish(VolumeRimResolutionChangedEvent{value}); });
    // Runs after the change signals are connected, so any change signal that the new limits and
    // values cause already reaches the bus.
    overrideThickness(*panel, defaultThicknessMm, minimumThicknessMm);
    QPointer<WorkspaceTemplate> guard(workspace);
    // The settings are collected at the click, not at bind time, so edits made since then are
    // included.
    QObject::connect(panel, &VolumeTool::applyVolumeRequested, receiver, [resolved, guard] {
        if (const VolumeTool* volume = toolboxPanel(guard.data(), &Toolbox::volumeTool))
            publishApply(resolved, *volume);
    });
    // Cancelling needs no settings, so it is published without looking up the panel and works even
    // when the workspace is gone.
    QObject::connect(panel, &VolumeTool::cancelRequested, receiver,
        [resolved] { resolved->publish(VolumeCancelRequestedEvent {}); });
    subscribeVolumeProgress(*resolved, workspace);
}

} // namespace infrastructure::connections
