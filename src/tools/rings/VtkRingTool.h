#pragma once

#include <array>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include "scene/Ring.h"
#include "tools/rings/ConstrictionCommand.h"
#include "tools/rings/ConstrictionStation.h"
#include "core/ITool.h"

class CommandManager;
class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// The ring tool (tool 10) of the limb workspaces: constriction rings along a
/// limb scan, each pulling the surface towards the limb axis by a fraction.
///
/// This class holds the deformation core: `refresh` restores the undeformed
/// reference copy into the working polydata and deforms it by the profile of
/// stations, so the result never accumulates over refreshes. The ring
/// placement, selection, drag and label overlay come with the ring panel.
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
    /// The constriction deformation (see class comment). Nothing unless the
    /// tool is active, has a target and a non-empty profile and
    /// ensureOriginalSnapshot succeeds. Afterwards the target holds the
    /// deformed mesh, optionally Laplacian-smoothed, and is marked modified.
    void refresh() override;
    bool isActive() const override;

    /// The ring panel's events are not wired yet: subscribes nothing.
    void subscribeToEvents();

    /// Stores a deep copy of the target as the undeformed reference when there
    /// is none yet; returns whether a target is present.
    bool ensureOriginalSnapshot();

    /// Replaces the scene's rings by copies of the snapshot's rings (their
    /// actors added to the view), restores the selection, republishes the ring
    /// labels and LoadRingConstrictionPercentageEvent (selected ring's percent,
    /// 0 when none) and renders. Nothing without the ring handler or the view.
    void restoreRingSnapshot(ConstrictionCommand::RingStateSnapshot snapshot);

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

    double entry = 20.0; ///< mm, transition zone above the highest station
    int smooth = 3;      ///< smoothing iterations after the deformation; < 1 switches it off
    int falloff = 1;     ///< 0 linear, 1 smoothstep, 2 smootherstep, 3 power ease-in-out
    double soft = 0.5;   ///< curve share (curves 1, 2) or exponent control (curve 3)

private:
    void constrictPoints();
    void smoothTarget();

    CommandManager* commandManager_;
    IMeshModule* meshModule_;
    ortivex::ISceneView* view_;
};
