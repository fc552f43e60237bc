/*
 * Connects the shell events to the shell builder and the scene. An apply request runs refresh,
 * which checks its inputs, hands a command to the history and publishes the outcome. A refresh
 * request runs rebuildShownShell, which swaps the shown mesh directly and stays silent. Both paths
 * share the mesh names and shellParameters, so a rebuilt shell has the same settings as an applied
 * one.
 */
#include "tools/insoles/InsolesShellHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "tools/insoles/ApplyInsolesShellCommand.h"
#include "tools/insoles/InsolesShellCreatorService.h"
#include "tools/insoles/InsolesShellEvents.h"
#include "tools/sculpt/SculptEvents.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkProperty.h>

#include <memory>

namespace {

constexpr const char* kShellSourceName = "default";
constexpr const char* kShellMeshName = "insoles_shell";

// The values are positional and must follow the order in which the fields are declared.
InsolesShellParameters shellParameters()
{
    return InsolesShellParameters {true, 1e-6, 1, kInsoleBaseThicknessMm};
}

} // namespace

InsolesShellHandler::InsolesShellHandler(InsolesShellContext context)
    : context_(context)
{
}

// The subscribed callbacks capture `this`, so they have to leave the bus before the handler is
// gone. The bus must therefore outlive the handler.
InsolesShellHandler::~InsolesShellHandler()
{
    if (context_.bus)
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
}

void InsolesShellHandler::subscribeToEvents()
{
    // A second round of subscriptions would build the shell twice for one request.
    if (!context_.bus || !subscriptions_.empty())
        return;
    subscriptions_.push_back(context_.bus->subscribe<ApplyInsolesShellRequestedEvent>(
        [this](ApplyInsolesShellRequestedEvent&) { refresh(); }));
    subscriptions_.push_back(context_.bus->subscribe<InsolesShellRefreshRequestedEvent>(
        [this](InsolesShellRefreshRequestedEvent&) { rebuildShownShell(); }));
}

// `messageKey` is a translation key, not the text itself. Without a bus the outcome is dropped.
void InsolesShellHandler::publishApplied(bool success, const char* messageKey)
{
    if (context_.bus)
        context_.bus->publish(InsolesShellAppliedEvent {success, Lang::tr(messageKey).toStdString()});
}

// Every check comes before the command is made, and each early exit publishes its own reason, so a
// failed check leaves the scene and the history untouched.
void InsolesShellHandler::refresh()
{
    Mesh* scan = context_.meshModule && context_.meshModule->getMeshHandler()
        ? scene::findMesh(context_.meshModule, kShellSourceName)
        : nullptr;
    if (!scan || !scan->polyData) {
        publishApplied(false, "ins_shell_no_mesh");
        return;
    }
    if (!context_.commands) {
        publishApplied(false, "ins_shell_failed");
        return;
    }
    // Asked here as well as in createShell, whose null result cannot tell a refused surface from
    // one without an open edge.
    if (insoles::shellSourceRefusal(scan->polyData)) {
        publishApplied(false, "ins_shell_refused");
        return;
    }
    // The command receives the address of `service_` and a callback that captures `this`; both are
    // valid only while the handler lives.
    auto command = std::make_unique<ApplyInsolesShellCommand>(context_.meshModule, context_.sceneView,
        &service_, shellParameters(), kShellSourceName, kShellMeshName);
    // Has to be set before the move below, which leaves `command` empty.
    command->onFinished
        = [this](bool built) { publishApplied(built, built ? "ins_shell_done" : "ins_shell_failed"); };
    // A locked history destroys the command unrun: its callback never comes.
    if (!context_.commands->executeCommand(std::move(command)))
        publishApplied(false, "ins_shell_busy");
}

// The new shell is built and checked before the old one is touched, which is why a failure leaves
// the view as it was.
void InsolesShellHandler::rebuildShownShell()
{
    MeshHandler* handler = context_.meshModule ? context_.meshModule->getMeshHandler() : nullptr;
    if (!handler)
        return;
    Mesh* oldShell = scene::findMesh(context_.meshModule, kShellMeshName);
    Mesh* scan = scene::findMesh(context_.meshModule, kShellSourceName);
    if (!oldShell || !scan || !scan->polyData)
        return;
    vtkSmartPointer<vtkPolyData> shell = service_.createShell(scan->polyData, shellParameters());
    if (!shell || shell->GetNumberOfPoints() == 0)
        return;

    Mesh rebuilt(shell);
    if (scan->actor) {
        // The shell gets its own copy of the scan's look. With a shared property, a later colour
        // change on one would show on both.
        auto property = vtkSmartPointer<vtkProperty>::New();
        property->DeepCopy(scan->actor->GetProperty());
        rebuilt.actor->SetProperty(property);
    }
    // The old actor must leave the view while `oldShell` can still be used; after the erase below
    // that pointer is not read again.
    if (context_.sceneView && oldShell->actor && context_.sceneView->hasProp(oldShell->actor))
        context_.sceneView->removeActor(oldShell->actor);
    handler->meshes.erase(kShellMeshName);
    handler->setMesh(kShellMeshName, rebuilt);
    if (context_.sceneView) {
        // The actor is read back from the handler's map, so the view shows the one belonging to
        // the stored mesh.
        context_.sceneView->addActor(handler->meshes.at(kShellMeshName)->actor);
        context_.sceneView->requestRender();
    }
}
