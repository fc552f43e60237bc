#pragma once

#include "core/ICommand.h"

#include <vtkType.h>

#include <array>
#include <vector>

class EventBus;
class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// One vertex moved by the symmetry mode's brush or fill.
struct SandStrokeVertex {
    vtkIdType index = 0;
    std::array<double, 3> before{0.0, 0.0, 0.0}; ///< position at the last baseline (mm)
    std::array<double, 3> after{0.0, 0.0, 0.0};  ///< position at commit time (mm)
};

/// The committed symmetry work on the head as one undoable step: undo puts
/// the recorded vertices of the scene mesh "default" back to their baseline
/// positions, redo to their committed ones. Execute changes nothing (the
/// committed positions are already on the mesh).
///
/// After undo and redo it publishes HsdLayersChangedEvent (when a bus is set)
/// and asks the scene view to render (when set). A missing mesh or points make
/// undo and redo no-ops; indices beyond the mesh's current point count are
/// skipped. Main thread only; the pointers are not owned.
class CranialSandStrokeCommand : public ICommand {
public:
    CranialSandStrokeCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView, EventBus* bus,
                             std::vector<SandStrokeVertex> vertices);

    bool execute() override { return true; }
    void undo() override { applyPositions(false); }
    void redo() override { applyPositions(true); }
    bool recordsInHistory() const override { return true; }
    std::string typeId() const override { return "CranialSandStrokeCommand"; }

    const std::vector<SandStrokeVertex>& vertices() const { return vertices_; }

private:
    void applyPositions(bool after);

    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    EventBus* bus_ = nullptr;
    std::vector<SandStrokeVertex> vertices_;
};
