/*
 * Makes one pipeline step reversible by saving what it is about to overwrite. execute() records
 * the earlier surfaces and, if zones are included, the target's point data and mapper settings,
 * then calls apply(), which redo() reuses. undo() and revertSilently() share revert(), which
 * snapshots the session for redo() before restoring the saved state. The target is looked up anew
 * by layer name and altered only while unchangedTarget() confirms it is still the captured mesh.
 */
#include "tools/helmet/HelmetInnerSurfaceApplyCommand.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <sstream>

namespace {

void styleSurface(Mesh* mesh, double r, double g, double b, double opacity)
{
    if (!mesh || !mesh->actor)
        return;
    // Visible scalars would override the actor's colour, so the mapper must stop using them before
    // a flat colour can show.
    if (mesh->mapper)
        mesh->mapper->ScalarVisibilityOff();
    mesh->actor->GetProperty()->SetColor(r, g, b);
    mesh->actor->GetProperty()->SetOpacity(opacity);
}

} // namespace

HelmetInnerSurfaceApplyCommand::HelmetInnerSurfaceApplyCommand(IMeshModule* meshModule,
    ortivex::ISceneView* sceneView, EventBus* bus, vtkSmartPointer<vtkPolyData> liner,
    vtkSmartPointer<vtkPolyData> shellInner, vtkSmartPointer<vtkPolyData> resultTarget,
    const HelmetPipelineState& beforeState, int concaveClampedCount, double linerMm)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , bus_(bus)
    , liner_(std::move(liner))
    , shellInner_(std::move(shellInner))
    , resultTarget_(std::move(resultTarget))
    , beforeState_(beforeState)
    , concaveClampedCount_(concaveClampedCount)
    , linerMm_(linerMm)
{
}

Mesh* HelmetInnerSurfaceApplyCommand::meshNamed(const std::string& name) const
{
    return findSceneMesh(meshHandler(), name);
}

MeshHandler* HelmetInnerSurfaceApplyCommand::meshHandler() const
{
    return meshModule_ ? meshModule_->getMeshHandler() : nullptr;
}

Mesh* HelmetInnerSurfaceApplyCommand::unchangedTarget() const
{
    // The layer may by now hold other poly data or none. targetMesh_ is a weak pointer and reads
    // null once the captured object is gone, so the comparison fails. A mesh captured without a
    // point array has count -1 while VTK reports 0 points, so it never counts as unchanged.
    Mesh* target = meshNamed(currentHelmetTargetLayer());
    if (!target || !target->polyData || target->polyData.Get() != targetMesh_.Get()
        || target->polyData->GetNumberOfPoints() != targetPointCount_)
        return nullptr;
    return target;
}

void HelmetInnerSurfaceApplyCommand::apply()
{
    if (zonesIncluded_) {
        if (Mesh* target = unchangedTarget()) {
            copyNamedPointArrays(resultTarget_, target->polyData);
            if (target->mapper)
                target->mapper->Modified();
            applyClearanceColouring(target);
        }
    }
    // The scene keeps its own deep copies (MeshHandler::setMesh).
    putSceneMesh(meshHandler(), sceneView_, "helmetLiner", Mesh(liner_));
    putSceneMesh(meshHandler(), sceneView_, "helmetShellInner", Mesh(shellInner_));
    styleSurface(meshNamed("helmetLiner"), 0.25, 0.55, 0.95, 0.45);
    styleSurface(meshNamed("helmetShellInner"), 0.55, 0.55, 0.55, 0.85);
}

bool HelmetInnerSurfaceApplyCommand::execute()
{
    if (!meshModule_ || !meshModule_->getMeshHandler() || !liner_ || !shellInner_)
        return false;
    // The earlier surface must be copied before apply() erases its entry. When there was none,
    // hadLiner_ stays false and revert() removes the new surface instead.
    if (Mesh* liner = meshNamed("helmetLiner")) {
        hadLiner_ = true;
        previousLiner_ = std::make_shared<Mesh>(*liner);
    }
    if (Mesh* shellInner = meshNamed("helmetShellInner")) {
        hadShellInner_ = true;
        previousShellInner_ = std::make_shared<Mesh>(*shellInner);
    }
    Mesh* target = meshNamed(currentHelmetTargetLayer());
    // Without the clearance array in the result, or without a live target, the target is neither
    // captured here nor altered by apply() and revert().
    zonesIncluded_ = resultTarget_ && resultTarget_->GetPointData()
        && resultTarget_->GetPointData()->GetArray("helmetClearanceMm") && target && target->polyData;
    if (zonesIncluded_) {
        // Has to precede apply(), which adds arrays, switches the active scalars and replaces
        // lookup table and opacity. unchangedTarget() also needs targetMesh_ and targetPointCount_
        // by then, or it would refuse the target.
        CapturedPointData captured = capturePointData(target->polyData);
        savedPointData_ = captured.pointData;
        targetMesh_ = captured.mesh;
        targetPointCount_ = captured.pointCount;
        savedMapperState_ = captureMapperState(target);
    }
    apply();
    HelmetSession& session = HelmetSession::instance();
    if (zonesIncluded_)
        session.setZonesApplied(true);
    session.setInnerSurfaces(true, true, concaveClampedCount_);
    std::ostringstream line;
    line << "Offset OK liner+shellInner clamped=" << concaveClampedCount_ << " linerMm=" << linerMm_;
    session.appendLog(line.str());
    applied_ = true;
    return true;
}

void HelmetInnerSurfaceApplyCommand::revert(bool publish)
{
    HelmetSession& session = HelmetSession::instance();
    // Taken at undo time rather than at the end of execute(), so redo() brings back the session as
    // it stood just before the undo. It must run before restorePipelineState() below.
    afterState_ = session.capturePipelineState();
    hasAfterState_ = true;
    if (hadLiner_ && previousLiner_)
        putSceneMesh(meshHandler(), sceneView_, "helmetLiner", *previousLiner_);
    else
        removeSceneMeshFrom(meshHandler(), sceneView_, "helmetLiner");
    if (hadShellInner_ && previousShellInner_)
        putSceneMesh(meshHandler(), sceneView_, "helmetShellInner", *previousShellInner_);
    else
        removeSceneMeshFrom(meshHandler(), sceneView_, "helmetShellInner");
    if (zonesIncluded_ && savedPointData_) {
        if (Mesh* target = unchangedTarget()) {
            // Deep copying replaces the whole set: the added arrays go, the earlier active scalars
            // return, and savedPointData_ stays independent for a further undo.
            target->polyData->GetPointData()->DeepCopy(savedPointData_);
            target->polyData->Modified();
            restoreMapperState(target, savedMapperState_);
            if (target->mapper)
                target->mapper->Modified();
        }
    }
    session.restorePipelineState(beforeState_);
    if (publish) {
        session.appendLog("Liner ofset geri alındı");
        if (bus_) {
            bus_->publish(HelmetDesignStatusChangedEvent {});
            bus_->publish(InnerSurfaceFinishedEvent {false, std::string(), 0, true});
        }
    }
    if (sceneView_)
        sceneView_->requestRender();
}

void HelmetInnerSurfaceApplyCommand::undo() { revert(true); }

void HelmetInnerSurfaceApplyCommand::revertSilently()
{
    revert(false);
    // Makes recordsInHistory() answer false, which a plain undo() does not do.
    applied_ = false;
}

void HelmetInnerSurfaceApplyCommand::redo()
{
    if (!hasAfterState_)
        return;
    apply();
    HelmetSession& session = HelmetSession::instance();
    session.restorePipelineState(afterState_);
    session.appendLog("Liner ofset yeniden uygulandı");
    if (bus_) {
        bus_->publish(HelmetDesignStatusChangedEvent {});
        bus_->publish(InnerSurfaceFinishedEvent {true, std::string(), concaveClampedCount_, false});
    }
    if (sceneView_)
        sceneView_->requestRender();
}
