#pragma once

#include "core/ICommand.h"
#include "scene/Ring.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class IMeshModule;
class Mesh;
class RingHandler;
class VtkRingTool;
namespace ortivex {
class ISceneView;
}

/// Applies the ring constriction to the limb model as one undoable step.
///
/// Execute snapshots the rings and the whole "default" mesh, hands the rings
/// to the ring tool, which deforms the mesh from its reference copy of the
/// undeformed mesh, shrinks each ring's loop by its percentage and relabels
/// it, re-cuts every ring on the deformed mesh, renumbers them and snapshots
/// the rings again. Undo and redo install copies of the mesh snapshots and the
/// ring snapshots, so either state comes back exactly. When the ring tool
/// refuses the deformation (VtkRingTool::lastRefusal), execute changes
/// nothing, neither mesh nor rings, and returns false.
///
/// Ownership: owns its snapshots; the ring handler, mesh module, view and ring
/// tool are not owned and must outlive the command. A missing handler, module,
/// view, default mesh or an empty ring set makes execute a no-op, and undo and
/// redo then do nothing either. Publishes LabelTextChangeRequestedEvent and
/// ActorAddRequestedEvent on the process-wide bus. Main thread only.
class ConstrictionCommand : public ICommand {
public:
    /// Copies of the rings (ascending id, each with a visual of its own) and
    /// the selected ring id (-1 none).
    struct RingStateSnapshot {
        std::vector<std::pair<int, Ring>> rings;
        int selectedRingId = -1;
    };

    ConstrictionCommand(RingHandler* ringHandler, IMeshModule* meshModule, ortivex::ISceneView* view,
                        VtkRingTool* ringTool);
    ~ConstrictionCommand() override;

    bool execute() override;
    void undo() override;
    void redo() override;

    /// Copies of the ring handler's rings and its selection; empty with -1
    /// without a ring handler.
    RingStateSnapshot captureRingSnapshot() const;
    /// Copies of `handler`'s rings and its selection; empty with -1 for null.
    static RingStateSnapshot snapshotOf(const RingHandler* handler);
    /// Shrinks the rings by the tool's station fractions, re-cuts them on the
    /// default mesh (then renumbers) and relabels every ring with the length
    /// of its new cut (RingHandler::refreshRingLabels). Needs the ring
    /// handler, the ring tool and the mesh module.
    void ApplyConstrictionToRings();
    /// Restores a ring state through the ring tool, or directly in the ring
    /// handler when there is no tool.
    void applyRingSnapshot(const RingStateSnapshot& snapshot);

private:
    void loadRingsIntoTool(const std::map<int, std::shared_ptr<Ring>>& ringsById);
    void buildConstrictionStations();
    void shrinkRingsToStations(double cx, double cy, const std::map<int, double>& fractionById);
    void recreateRingsOnMesh(Mesh* mesh);

    RingHandler* ringHandler;
    IMeshModule* meshModule;
    ortivex::ISceneView* view;
    VtkRingTool* ringTool;
    DefaultMeshSurfaceHistory history;
    RingStateSnapshot before;
    RingStateSnapshot after;
};

/// Moves every point of `points` towards (cx, cy) in x and y by `fraction`
/// (z unchanged): x' = cx + (x - cx)(1 - fraction).
std::vector<Ring::Point> constrictLoop(const std::vector<Ring::Point>& points, double cx, double cy,
                                       double fraction);
