#include "tools/insoles/ApplyInsolesShellCommand.h"

#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "viewport/ISceneView.h"

#include <vtkProperty.h>

#include <utility>

ApplyInsolesShellCommand::ApplyInsolesShellCommand(MeshModule* meshModuleIn, ortivex::ISceneView* viewIn,
                                                   const IInsolesShellCreatorService* shellServiceIn,
                                                   InsolesShellParameters parametersIn, std::string sourceNameIn,
                                                   std::string shellNameIn)
    : meshModule(meshModuleIn),
      view(viewIn),
      shellService(shellServiceIn),
      parameters(parametersIn),
      sourceName(std::move(sourceNameIn)),
      shellName(std::move(shellNameIn))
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

    Mesh* existing = scene::findMesh(meshModule, shellName);
    hadPreviousShell = existing != nullptr;
    previousShell = existing ? std::make_shared<Mesh>(*existing) : nullptr;

    vtkSmartPointer<vtkPolyData> shell = shellService->createShell(source->polyData, parameters);
    if (!shell || shell->GetNumberOfPoints() < 1)
        return false;

    Mesh built(shell);
    if (source->actor && built.actor) {
        // The shell takes the scan's colour and material.
        auto property = vtkSmartPointer<vtkProperty>::New();
        property->DeepCopy(source->actor->GetProperty());
        built.actor->SetProperty(property);
    }
    replaceShellMesh(built);
    Mesh* stored = scene::findMesh(meshModule, shellName);
    createdShell = stored ? std::make_shared<Mesh>(*stored) : nullptr;
    return true;
}

void ApplyInsolesShellCommand::replaceShellMesh(const Mesh& mesh)
{
    MeshHandler* handler = meshModule ? meshModule->getMeshHandler() : nullptr;
    if (!handler)
        return;
    if (Mesh* old = scene::findMesh(meshModule, shellName)) {
        if (old->actor && view && view->hasProp(old->actor))
            view->removeActor(old->actor);
        handler->meshes.erase(shellName);
    }
    handler->setMesh(shellName, mesh);
    Mesh* stored = scene::findMesh(meshModule, shellName);
    if (stored && stored->actor && view)
        view->addActor(stored->actor);
    if (view)
        view->requestRender();
}

void ApplyInsolesShellCommand::removeShellMesh()
{
    MeshHandler* handler = meshModule ? meshModule->getMeshHandler() : nullptr;
    if (!handler || !view)
        return;
    Mesh* shell = scene::findMesh(meshModule, shellName);
    if (!shell)
        return;
    if (shell->actor && view->hasProp(shell->actor))
        view->removeActor(shell->actor);
    handler->meshes.erase(shellName);
    view->requestRender();
}

void ApplyInsolesShellCommand::undo()
{
    if (!meshModule || !view || !meshModule->getMeshHandler())
        return;
    if (!createdShell) {
        if (Mesh* shell = scene::findMesh(meshModule, shellName))
            createdShell = std::make_shared<Mesh>(*shell);
    }
    if (hadPreviousShell && previousShell)
        replaceShellMesh(*previousShell);
    else
        removeShellMesh();
}

void ApplyInsolesShellCommand::redo()
{
    if (!createdShell || !meshModule || !view)
        return;
    replaceShellMesh(*createdShell);
}
