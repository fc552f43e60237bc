#pragma once

#include "core/ICommand.h"

#include <cstdint>
#include <string>
#include <vector>

class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// One point's cleanup-mask value before and after a brush stroke.
struct MaskChange {
    std::int64_t index = 0; ///< point id
    float before = 0.0f;
    float after = 0.0f;
};

/// Published after a stroke command changed the cleanup mask (undo or redo),
/// so the cleanup tool can colour the mask again.
struct CleanupMaskChangedEvent { };

/// One finished stroke of the cleanup brush, recorded already painted
/// (CommandManager::pushCommand), holding only the values it changed.
///
/// execute and redo write the after values, undo the before values, into the
/// "cleanupMask" float array of the scene mesh "default" (indices below the
/// mask size only); then the mask and the polydata are marked modified,
/// CleanupMaskChangedEvent is published on the process-wide bus and the view
/// renders. Without a mesh module, a default mesh or a float mask nothing
/// happens. The module and view are not owned. Main thread only.
class CleanupMaskStrokeCommand : public ICommand {
public:
    CleanupMaskStrokeCommand(
        IMeshModule* meshModule, ortivex::ISceneView* view, std::vector<MaskChange> changes);

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "CLEANUP_MASK_STROKE"; }

    const std::vector<MaskChange>& changes() const { return changes_; }

private:
    void write(bool after);

    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    std::vector<MaskChange> changes_;
};
