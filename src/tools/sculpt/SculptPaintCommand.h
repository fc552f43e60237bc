#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"
#include "tools/sculpt/Brush.h"

class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// One sculpt drag as an undo step. `execute` (at the press) snapshots the
/// scene mesh "default" and the brush's mask; undo restores both and cuts the
/// brush's regions back to their count at the press, keeping what it replaced
/// for redo. Snapshots replace the whole polydata content in the mesh's own
/// polydata object; dabs are not replayed. Undo and redo publish SculptSetTargetMeshEvent,
/// InsolesShellRefreshRequestedEvent, then SculptStrokeHistoryMovedEvent.
///
/// The brush is held weakly: once it is destroyed (removed from the list or
/// replaced on a new scan) undo and redo restore the mesh only.
/// The mesh module and the view must outlive the command. Main thread only.
class SculptPaintCommand : public ICommand {
public:
    SculptPaintCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView, std::weak_ptr<Brush> brush,
                       std::int32_t regionCountBefore);

    bool execute() override;
    void undo() override;
    void redo() override;

private:
    void publishTargetChanged() const;
    void publishHistoryMoved(bool undone) const;

    IMeshModule* meshModule;
    ortivex::ISceneView* sceneView;
    std::weak_ptr<Brush> brush;
    std::int32_t regionCountBefore;
    DefaultMeshSurfaceHistory history;
    std::vector<PaintedRegion> regionsAfter;
    std::vector<float> maskBefore;
    std::vector<float> maskAfter;
};
