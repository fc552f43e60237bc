/*
 * Smooths the scan in three steps that share `working_`: prepare fills it with a deep copy, run
 * smooths that copy, and finish hands it to the mesh. The steps must come in this order, because
 * `refused_` carries the smoother's verdict from run to finish, and `recorded_` is set only once
 * the surface is installed.
 */
#include "tools/smoothing/SmoothingCommand.h"

#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "tools/smoothing/MeasurementPreservingSmoother.h"

#include <vtkPolyData.h>

#include <utility>

SmoothingCommand::SmoothingCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
    std::unique_ptr<MeasurementPreservingSmoother> smoother, SmoothingParameters parameters)
    : sceneModel_(sceneModel)
    , sceneView_(sceneView)
    , smoother_(std::move(smoother))
    , parameters_(parameters)
{
}

SmoothingCommand::~SmoothingCommand() = default;

bool SmoothingCommand::prepare()
{
    // Cleared here so that executing the command again does not inherit the previous outcome.
    recorded_ = false;
    refused_ = false;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh || !mesh->polyData || !smoother_)
        return false;
    history_.captureBefore(*mesh);
    working_ = deepCopyPolyData(mesh->polyData);
    return true;
}

void SmoothingCommand::run()
{
    if (!smoother_ || !working_)
        return;
    smoother_->setParameters(parameters_);
    refused_ = !smoother_->trySmooth(working_);
}

bool SmoothingCommand::finish()
{
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh || !working_ || refused_) {
        // Nothing was applied, so the snapshot taken by prepare has no change to undo.
        history_.release();
        working_ = nullptr;
        return false;
    }
    // The worker's object becomes the scan: no copy back.
    installDefaultMeshSurface(*mesh, std::move(working_), sceneView_);
    // Left empty so that a run without a new prepare returns early.
    working_ = nullptr;
    recorded_ = true;
    return true;
}

void SmoothingCommand::undo()
{
    if (sceneView_)
        history_.undo(sceneModel_, sceneView_);
}

void SmoothingCommand::redo()
{
    if (sceneView_)
        history_.redo(sceneModel_, sceneView_);
}

std::string SmoothingCommand::taskLabel() const
{
    return Lang::tr("sys_cmd_smoothing_busy").toStdString();
}
