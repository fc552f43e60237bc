#pragma once

class EventBus;
class FlangeTool;
class QObject;
class VolumeTool;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Wires the flange panel, one way: "select edges" makes the flange tool (11)
/// active, then asks for the edge pick; apply becomes ApplyFlangeRequestedEvent;
/// a region or profile change publishes FlangeRegionChangedEvent with the
/// Toolbox flange panel's current regions and profile (nothing once the
/// workspace or panel is gone). Nothing without a panel or bus. `context`
/// defaults to the panel. Main thread.
struct FlangeConnectionBinder {
    static void bind(FlangeTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

/// Wires the volume panel. Thickness, rim bulge and rim resolution changes
/// become their request events. With `defaultThicknessMm` above 0 the
/// panel's wall thickness starts at max(m, default) and neither the wall
/// thickness nor the gradient minimum accepts less than m, where m is
/// `minimumThicknessMm` when above 0, else 0 (the helmet design workspace
/// passes 4 and 3; -1 keeps the panel's own defaults). Apply publishes the
/// Toolbox volume panel's complete settings (wall thickness, gradient mode,
/// finish chain) and then VolumeApplyRequestedEvent. The volume tool's
/// started, progress and finished events drive the panel's busy state,
/// progress and error text. Nothing without a panel or bus. `context`
/// defaults to the panel. Main thread.
struct VolumeConnectionBinder {
    static void bind(VolumeTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context,
                     double defaultThicknessMm, double minimumThicknessMm);
};

} // namespace infrastructure::connections
