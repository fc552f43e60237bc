/*
 * Runs a mesh repair in three stages, with the scene touched only in the first and last. The first
 * stage copies the surface, the second works on that copy alone, and the third installs the result
 * if the scene still holds the surface that was copied.
 */
#include "infrastructure/connections/MakeWatertightCommand.h"

#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "tools/export/ExportStrategy.h"

#include <vtkPolyData.h>

MakeWatertightCommand::MakeWatertightCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
                                             std::unique_ptr<IExportStrategy> strategy)
    : meshModule_(meshModule), sceneView_(sceneView), strategy_(std::move(strategy))
{
}

MakeWatertightCommand::~MakeWatertightCommand() = default;

bool MakeWatertightCommand::prepare()
{
    succeeded_ = false;
    result_ = nullptr;
    if (!meshModule_ || !sceneView_ || !strategy_)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh || !mesh->polyData)
        return false;
    history_.captureBefore(*mesh);
    // Holding a reference keeps the old surface alive, so no new surface can get its address and
    // pass the pointer comparison in `finish`.
    source_ = mesh->polyData;
    input_ = deepCopyPolyData(mesh->polyData);
    return true;
}

void MakeWatertightCommand::computeBackground()
{
    const auto progress = [this](int percent) {
        if (progressCallback)
            progressCallback(percent);
    };
    // Cleared so that a reason from an earlier run is not reported for this one.
    failure_.clear();
    result_ = strategy_ ? strategy_->makeWatertight(input_, progress, &failure_) : nullptr;
}

bool MakeWatertightCommand::finish()
{
    input_ = nullptr;
    Mesh* mesh = scene::defaultMesh(meshModule_);
    // A result with 3 points is refused, one with 4 is accepted.
    const bool usable = result_ && result_->GetNumberOfPoints() > 3;
    // Another edit may have replaced the surface while the worker ran; the
    // repair of the older copy must not overwrite it.
    const bool unchanged = mesh && mesh->polyData == source_;
    source_ = nullptr;
    if (!usable || !unchanged) {
        // The reason is written only when the repair itself gave nothing usable; after a replaced
        // surface the caller's string stays untouched.
        if (failureOut_ && !usable)
            *failureOut_ = failure_;
        history_.release();
        result_ = nullptr;
        return false;
    }
    installDefaultMeshSurface(*mesh, result_, sceneView_);
    result_ = nullptr;
    succeeded_ = true;
    return true;
}

void MakeWatertightCommand::undo()
{
    if (meshModule_)
        history_.undo(meshModule_, sceneView_);
}

void MakeWatertightCommand::redo()
{
    if (meshModule_)
        history_.redo(meshModule_, sceneView_);
}

std::string MakeWatertightCommand::taskLabel() const
{
    return Lang::tr("sys_cmd_make_watertight_busy").toStdString();
}
