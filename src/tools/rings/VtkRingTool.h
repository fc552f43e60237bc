#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include "core/ITool.h"
#include "scene/Ring.h"
#include "tools/rings/ConstrictionCommand.h"
#include "tools/rings/ConstrictionGeometry.h"
#include "tools/rings/ConstrictionStation.h"

class CommandManager;
class IMeshModule;
class RingHandler;
class vtkRenderer;
namespace ortivex {
class ISceneView;
}

/// The ring tool (tool 10) of the limb workspaces: constriction rings along a
/// limb scan, each pulling the surface towards the limb axis by a fraction.
///
/// The deformation: `refresh` restores the undeformed reference copy into the
/// working polydata and deforms it by the profile of stations, so the result
/// never accumulates over refreshes. The reference copy is taken at the first
/// constriction after the ring table was empty; until the table empties again
/// every apply starts from it, so edits other tools made in between are
/// replaced (undo brings them back).
///
/// The interaction: a first click on the model (mode 9) places a group of five
/// rings downwards, a single-add request one more; rings are numbered 1..n
/// from the top, selected by a click (mode 10), dragged up and down, deleted,
/// and applied through ConstrictionCommand. Ring placement and drags are
/// undoable (RingCommand, a local move command); deletion is not. The panel is
/// reached only through events (RingUiStateChangedEvent,
/// LoadRingConstrictionPercentageEvent, ConstrictionCompletedEvent).
///
/// Geometry in millimetres; heights are z. Ownership: the working polydata
/// (`target`) belongs to the scene and is only watched (it becomes null when
/// the scene drops it); the reference copy, ring copies and profile are owned.
/// Services are not owned. Main thread only.
class VtkRingTool : public ITool {
public:
    VtkRingTool(CommandManager* commandManager, IMeshModule* meshModule, ortivex::ISceneView* view);
    ~VtkRingTool() override;

    VtkRingTool(const VtkRingTool&) = delete;
    VtkRingTool& operator=(const VtkRingTool&) = delete;

    /// Sets the active flag; deforms nothing by itself.
    void activate() override;
    /// Clears the active flag; restores nothing by itself.
    void deactivate() override;
    /// The constriction deformation (see class comment, rings::constrictSurface).
    /// Nothing unless the tool is active, has a target and a non-empty
    /// profile and ensureOriginalSnapshot succeeds. Afterwards the target
    /// holds the deformed mesh, optionally Laplacian-smoothed, and is marked
    /// modified; when the kernel refuses, the target is left as it was and
    /// `lastRefusal` says why (empty after a deformation).
    void refresh() override;
    bool isActive() const override;

    /// Subscribes, once, the ring panel's and the viewport's ring events on the
    /// process-wide bus with workspace lifetime; the subscriptions end with
    /// the tool.
    void subscribeToEvents();

    /// Copies of all rings (ascending number) and the selected number; empty
    /// with -1 without a ring handler.
    ConstrictionCommand::RingStateSnapshot captureRingSnapshot() const;
    /// New labels for every ring with a tube (number, perimeter of its points,
    /// percentage line once applied), anchored at the tube centre, and the
    /// ring colours.
    void refreshRingLabels();
    /// RingUiStateChangedEvent with one row per ring, ascending number.
    void publishRingUiState();
    /// The tool-wide settings and the percentage of every ring with a tube,
    /// e.g. "entry=20.0000|smooth=3|falloff=1|soft=0.5000|r1:c=10.0000".
    std::string describeSettings() const;
    /// Selects ring `number` (colours, its percentage to the panel, ring list).
    void selectRing(int number);
    /// Removes ring `number` (not recorded in the history) and renumbers.
    void deleteRing(int number);
    /// One drag step of the selected ring to the model height under the
    /// display position; false when nothing moved (miss, dead band, throttle).
    bool moveSelectedRing(double x, double y);

    /// Placement click in mode 9 (display pixels).
    void placeRingsAt(double x, double y);
    /// Selection click in mode 10 (display pixels).
    void selectRingAt(double x, double y);
    /// End of a constrained drag: records the move when a step moved the ring.
    void endMove();
    /// Applies the constriction of all rings as one undoable step, or reports
    /// why nothing was done (no rings, settings already applied).
    void applyConstriction();

    /// Viewport services, set by the tool container (null in unit tests).
    std::function<vtkRenderer*()> rendererSource;
    std::function<void(int)> interactionModeSetter;
    /// Picks the "default" mesh at a display position; defaults to the scene
    /// module's pick through the renderer.
    std::function<std::optional<std::array<double, 3>>(double, double)> surfacePicker;

    /// Stores a deep copy of the target as the undeformed reference when there
    /// is none yet; returns whether a target is present.
    bool ensureOriginalSnapshot();

    /// Replaces the scene's rings by copies of the snapshot's rings (their
    /// actors added to the view), restores the selection, republishes the ring
    /// labels and LoadRingConstrictionPercentageEvent (selected ring's percent,
    /// 0 when none) and renders. Nothing without the ring handler or the view.
    void restoreRingSnapshot(ConstrictionCommand::RingStateSnapshot snapshot);

    /// The profile, entry and falloff settings as the constriction kernel takes them.
    rings::ConstrictionProfile constrictionProfile() const;
    /// Constriction fraction at height z from the profile (highest station
    /// first): 0 above the entry zone, eased in over `entry` mm above the top
    /// station, eased between neighbouring stations, the lowest station's
    /// fraction below it. 0 for an empty profile.
    double profileValue(double z) const;
    /// Transition curve on t in [0, 1] selected by `falloff`: 0 linear,
    /// 2 smootherstep blended with linear by `soft`, 3 power ease-in-out with
    /// exponent (1 - soft) * 4 + 2, any other value smoothstep blended by `soft`.
    double ease(double t) const;

    bool active = false;
    vtkWeakPointer<vtkPolyData> target;     ///< working polydata, deformed in place (not owned)
    vtkSmartPointer<vtkPolyData> undeformed; ///< reference copy of the target before any deformation
    std::vector<Ring> ringCopies;           ///< copies of the rings being applied
    std::vector<int> ringIds;               ///< their ids, same order
    std::vector<ConstrictionStation> profile; ///< stations in decreasing height
    std::array<double, 2> axisCentre{0.0, 0.0}; ///< mean station centre, recomputed by refresh
    std::string lastRefusal; ///< why the last refresh deformed nothing; empty after a deformation

    double entry = 20.0; ///< mm, transition zone above the highest station
    int smooth = 3;      ///< smoothing iterations after the deformation; < 1 switches it off
    int falloff = 1;     ///< 0 linear, 1 smoothstep, 2 smootherstep, 3 power ease-in-out
    double soft = 0.5;   ///< curve share (curves 1, 2) or exponent control (curve 3)

    bool singleAddPending = false;  ///< the next placement click adds one ring
    std::string lastAppliedState;   ///< describeSettings of the last apply
    double lastMoveZ = std::numeric_limits<double>::quiet_NaN();
    std::chrono::steady_clock::time_point lastMoveTime{};
    bool moving = false;
    bool moved = false;
    ConstrictionCommand::RingStateSnapshot moveStartSnapshot;

    static constexpr int kPlacementMode = 9;
    static constexpr int kConstrictionMode = 10;

private:
    RingHandler* ringHandler() const;
    std::optional<std::array<double, 3>> pickDefaultMesh(double x, double y) const;
    void setInteractionMode(int mode);
    void render();
    void publishSelectedPercent();

    CommandManager* commandManager_;
    IMeshModule* meshModule_;
    ortivex::ISceneView* view_;
    std::vector<std::uint64_t> subscriptions_;
};
