/*
 * Carries one remesh of the default mesh through three phases that hand over through members:
 * prepare fills the working copy and picks the projection surface, run turns them into a result,
 * and finish installs or drops it. The shared lineage is read in prepare and written in finish,
 * which lets one command's outcome steer the next one's projection.
 */
#include "tools/remesh/UniformRemeshCommand.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "viewport/ISceneView.h"

#include <vtkPolyData.h>

#include <utility>

UniformRemeshCommand::UniformRemeshCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
    std::unique_ptr<IsotropicRemeshParams> parameters, std::shared_ptr<UniformRemeshLineage> lineage)
    : sceneModel_(sceneModel)
    , sceneView_(sceneView)
    , parameters_(std::move(parameters))
    , lineage_(std::move(lineage))
{
}

UniformRemeshCommand::~UniformRemeshCommand() = default;

bool UniformRemeshCommand::prepare()
{
    recorded_ = false;
    if (!sceneModel_ || !sceneView_ || !parameters_)
        return false;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh || !mesh->polyData)
        return false;
    history_.captureBefore(*mesh);
    working_ = deepCopyPolyData(mesh->polyData);
    // Pointer and modification time must both match: a replaced surface fails the first test, one
    // edited in place the second. The weak pointer turns null when its surface is destroyed, so a
    // reused address cannot match.
    const bool continuesLineage = lineage_ && lineage_->scan && lineage_->installed
        && lineage_->installed.Get() == mesh->polyData.Get()
        && mesh->polyData->GetMTime() == lineage_->installedTime;
    scan_ = continuesLineage ? lineage_->scan : working_;
    return true;
}

void UniformRemeshCommand::run()
{
    if (!parameters_ || !working_)
        return;
    stats_ = IsotropicRemeshStats {};
    kernelCalls_ = 0;
    IsotropicRemeshParams params = *parameters_;
    // When both pointers name the working copy, null makes the kernel project onto its own input.
    params.projectionSurface = scan_ == working_ ? nullptr : scan_.Get();
    result_ = isotropicRemeshAllIterations(params, working_, &stats_, &kernelCalls_);
}

bool UniformRemeshCommand::finish()
{
    // Where scan_ names the same object, its reference keeps the copy alive for the lineage.
    working_ = nullptr;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    const bool unchanged = !result_ || result_->GetNumberOfCells() == 0
        || (result_->GetNumberOfCells() == stats_.inputCells
            && result_->GetNumberOfPoints() == stats_.inputPoints);
    if (unchanged || !mesh) {
        history_.release();
        result_ = nullptr;
        scan_ = nullptr;
        return false;
    }
    installDefaultMeshSurface(*mesh, std::move(result_), sceneView_);
    result_ = nullptr;
    if (lineage_) {
        lineage_->scan = scan_;
        lineage_->installed = mesh->polyData;
        // Read after the install, so the next prepare finds this same time on an untouched
        // surface.
        lineage_->installedTime = mesh->polyData ? mesh->polyData->GetMTime() : 0;
    }
    scan_ = nullptr;
    recorded_ = true;
    return true;
}

void UniformRemeshCommand::undo()
{
    history_.undo(sceneModel_, sceneView_);
}

void UniformRemeshCommand::redo()
{
    history_.redo(sceneModel_, sceneView_);
}

std::string UniformRemeshCommand::taskLabel() const
{
    return Lang::tr("uniform_remesh_busy").toStdString();
}
