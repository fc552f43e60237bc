#pragma once

#include "core/ICommand.h"
#include "tools/helmet/HelmetPipelineMeshes.h"
#include "tools/helmet/HelmetSession.h"

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <cstdint>
#include <string>

class EventBus;
class IMeshModule;
class Mesh;
class vtkPointData;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Puts the zone arrays of a finished zones job ("helmetZoneId",
/// "helmetClearanceMm", "helmetZoneType", "helmetGrowthMm" and the curvature
/// arrays) on the live helmet target and colours it by clearance; undo puts
/// the target's earlier point data, display and pipeline state back.
///
/// The target is looked up by currentHelmetTargetLayer at every operation.
/// execute applies nothing when the target is missing or its point count
/// differs from the result's (the target changed during the job); undo and
/// redo do nothing once the target was replaced. Undo and redo publish
/// ZoneClearanceParamsEvent (the session's values), HelmetDesignStatusChangedEvent
/// and HelmetZonesAppliedEvent. Main thread only.
class HelmetZonesApplyCommand : public ICommand {
public:
    HelmetZonesApplyCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView, EventBus* bus,
        vtkSmartPointer<vtkPolyData> resultPolyData, const HelmetPipelineState& beforeState, std::string requestId);

    /// True when the arrays were put on the target.
    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return applied_; }
    std::string typeId() const override { return "HelmetZonesApplyCommand"; }

    /// Takes the change back without any publication (a history that refused
    /// the command); the session returns to the state before the request.
    void revertSilently();

private:
    Mesh* target() const;
    /// The target while it is still the object the arrays were put on.
    Mesh* unchangedTarget() const;
    void apply(Mesh* target);
    bool revert(bool publishChange);
    void publishChange(bool undone);

    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    EventBus* bus_ = nullptr;
    vtkSmartPointer<vtkPolyData> resultPolyData_;
    vtkSmartPointer<vtkPointData> savedPointData_;
    vtkWeakPointer<vtkPolyData> targetMesh_;
    std::int64_t targetPointCount_ = -1;
    MapperState savedMapperState_;
    HelmetPipelineState beforeState_;
    HelmetPipelineState afterState_;
    bool hasAfterState_ = false;
    std::string requestId_;
    bool applied_ = false;
};
