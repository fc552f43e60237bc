/*
 * Builds a shell from the source scan and swaps it into the mesh module through the history, which
 * undo and redo then replay. execute settles the success flag and the callback around buildShell,
 * so an early return, a failure and an exception all report.
 */
#include "tools/insoles/ApplyInsolesShellCommand.h"

#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "viewport/ISceneView.h"

#include <vtkProperty.h>

#include <utility>

// The history's style reads the member shellName, not the moved-from parameter, so shellName must
// stay declared before history.
ApplyInsolesShellCommand::ApplyInsolesShellCommand(IMeshModule* meshModuleIn, ortivex::ISceneView* viewIn,
    const IInsolesShellCreatorService* shellServiceIn, InsolesShellParameters parametersIn,
    std::string sourceNameIn, std::string shellNameIn)
    : meshModule(meshModuleIn)
    , view(viewIn)
    , shellService(shellServiceIn)
    , parameters(parametersIn)
    , sourceName(std::move(sourceNameIn))
    , shellName(std::move(shellNameIn))
    , history(SurfaceSwapStyle {.meshName = shellName, .restoreWholeMesh = true, .announce = false})
{
}

ApplyInsolesShellCommand::~ApplyInsolesShellCommand() = default;

bool ApplyInsolesShellCommand::execute()
{
    succeeded = false;
    try {
        succeeded = buildShell();
    } catch (...) {
        if (onFinished)
            onFinished(false);
        throw;
    }
    if (onFinished)
        onFinished(succeeded);
    return succeeded;
}

bool ApplyInsolesShellCommand::buildShell()
{
    if (!meshModule || !view || !shellService || !meshModule->getMeshHandler())
        return false;
    Mesh* source = scene::findMesh(meshModule, sourceName);
    if (!source || !source->polyData)
        return false;

    // Has to come before installMesh, or undo would bring back the new shell instead of the
    // earlier entry.
    history.captureBeforeEntry(meshModule);

    vtkSmartPointer<vtkPolyData> shell = shellService->createShell(source->polyData, parameters);
    if (!shell || shell->GetNumberOfPoints() < 1)
        return false;

    Mesh built(shell);
    if (source->actor && built.actor) {
        // The shell takes the scan's colour and material.
        auto property = vtkSmartPointer<vtkProperty>::New();
        // A deep copy keeps later changes to the scan's property from showing on the shell.
        property->DeepCopy(source->actor->GetProperty());
        built.actor->SetProperty(property);
    }
    history.installMesh(meshModule, view, built);
    return true;
}

void ApplyInsolesShellCommand::undo()
{
    if (meshModule && view)
        history.undo(meshModule, view);
}

void ApplyInsolesShellCommand::redo()
{
    if (meshModule && view)
        history.redo(meshModule, view);
}
