/*
 * Swaps a finished job's point arrays onto the live target and back. The first run saves the
 * target's point data, mapper state, identity and point count, and undo and redo act only while
 * that same object is in place. The session state travels with the mesh: undo records the current
 * state for redo, then restores the one from before the request. Redo therefore needs an earlier
 * undo, and it reuses what the first run saved.
 */
#include "tools/helmet/HelmetZonesApplyCommand.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "viewport/ISceneView.h"

#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

HelmetZonesApplyCommand::HelmetZonesApplyCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
    EventBus* bus, vtkSmartPointer<vtkPolyData> resultPolyData, const HelmetPipelineState& beforeState,
    std::string requestId)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , bus_(bus)
    , resultPolyData_(std::move(resultPolyData))
    , beforeState_(beforeState)
    , requestId_(std::move(requestId))
{
}

Mesh* HelmetZonesApplyCommand::target() const
{
    Mesh* mesh = findSceneMesh(meshModule_ ? meshModule_->getMeshHandler() : nullptr, currentHelmetTargetLayer());
    return mesh && mesh->polyData ? mesh : nullptr;
}

// Compares the object itself as well as its size, since a replacement can have the same number of
// points. The weak pointer turns null when the old mesh is destroyed, so a new mesh at the same
// address does not match.
Mesh* HelmetZonesApplyCommand::unchangedTarget() const
{
    Mesh* mesh = target();
    if (!mesh || !savedPointData_ || targetPointCount_ < 0 || mesh->polyData.Get() != targetMesh_.Get()
        || mesh->polyData->GetNumberOfPoints() != targetPointCount_)
        return nullptr;
    return mesh;
}

void HelmetZonesApplyCommand::apply(Mesh* mesh)
{
    copyNamedPointArrays(resultPolyData_, mesh->polyData);
    if (mesh->mapper)
        mesh->mapper->Modified();
    applyClearanceColouring(mesh);
}

bool HelmetZonesApplyCommand::execute()
{
    Mesh* mesh = target();
    if (!mesh || !resultPolyData_ || mesh->polyData->GetNumberOfPoints() != resultPolyData_->GetNumberOfPoints())
        return false;
    // Has to come before apply, otherwise undo would bring back the new arrays and colouring.
    CapturedPointData captured = capturePointData(mesh->polyData);
    savedPointData_ = captured.pointData;
    targetMesh_ = captured.mesh;
    targetPointCount_ = captured.pointCount;
    savedMapperState_ = captureMapperState(mesh);
    apply(mesh);
    HelmetSession::instance().setZonesApplied(true);
    HelmetSession::instance().appendLog("Zone/clearance uygulandı requestId=" + requestId_);
    applied_ = true;
    return true;
}

bool HelmetZonesApplyCommand::revert(bool publish)
{
    Mesh* mesh = unchangedTarget();
    if (!mesh)
        return false;
    HelmetSession& session = HelmetSession::instance();
    // Read before restorePipelineState below overwrites it; redo puts this state back.
    afterState_ = session.capturePipelineState();
    hasAfterState_ = true;
    // A deep copy keeps the saved data separate from the live mesh, so it still holds the earlier
    // arrays for another undo after a redo.
    mesh->polyData->GetPointData()->DeepCopy(savedPointData_);
    mesh->polyData->Modified();
    restoreMapperState(mesh, savedMapperState_);
    if (mesh->mapper)
        mesh->mapper->Modified();
    session.restorePipelineState(beforeState_);
    if (publish) {
        session.appendLog("Zone/clearance geri alındı requestId=" + requestId_);
        publishChange(true);
    }
    if (sceneView_)
        sceneView_->requestRender();
    return true;
}

void HelmetZonesApplyCommand::undo() { revert(true); }

void HelmetZonesApplyCommand::revertSilently()
{
    revert(false);
    applied_ = false;
}

void HelmetZonesApplyCommand::redo()
{
    if (!hasAfterState_)
        return;
    Mesh* mesh = unchangedTarget();
    if (!mesh || !resultPolyData_ || resultPolyData_->GetNumberOfPoints() != mesh->polyData->GetNumberOfPoints())
        return;
    apply(mesh);
    HelmetSession& session = HelmetSession::instance();
    session.restorePipelineState(afterState_);
    session.appendLog("Zone/clearance yeniden uygulandı requestId=" + requestId_);
    publishChange(false);
    if (sceneView_)
        sceneView_->requestRender();
}

void HelmetZonesApplyCommand::publishChange(bool undone)
{
    if (!bus_)
        return;
    // Read from the session, so callers restore the pipeline state first; otherwise the panels
    // would get the values being left.
    const HelmetDesignParameters params = HelmetSession::instance().snapshot().params;
    bus_->publish(ZoneClearanceParamsEvent {
        params.activeMinMm, params.activeMaxMm, params.passiveMinMm, params.passiveMaxMm, params.smoothSigmaMm});
    bus_->publish(HelmetDesignStatusChangedEvent {});
    // An undo is sent as not applied, with an empty error key and the last flag set, which tells
    // it from a failure.
    bus_->publish(HelmetZonesAppliedEvent {requestId_, !undone, std::string(), undone});
}
