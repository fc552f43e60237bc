/*
 * Frees the objects of an open workspace along two paths. The destructor goes through release(),
 * while teardown() goes through releaseOwned() and then also deletes the viewport. Both null each
 * pointer they free, so the destructor finds nothing left to delete after a teardown.
 */
#include "app/WorkspaceRuntime.h"

#include "app/CommandFactory.h"
#include "workspaces/GlobalContext.h"
#include "app/MeshAdoptionService.h"
#include "core/CommandManager.h"
#include "core/ToolManager.h"
#include "scene/FileManager.h"
#include "scene/MeshModule.h"
#include "app/MeshQuickSaveService.h"
#include "tools/alignment/ContrastColorHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QHBoxLayout>

namespace {

// Taking the pointer by reference lets the member itself become null; a null member passes through
// harmlessly.
template <typename T>
void destroy(T*& object)
{
    delete object;
    object = nullptr;
}

} // namespace

WorkspaceRuntime::~WorkspaceRuntime()
{
    release();
}

void WorkspaceRuntime::release()
{
    // Reverse declaration order; the widgets belong to the shell window.
    destroy(meshAdoption);
    destroy(quickSave);
    destroy(contrastColorHandler);
    destroy(toolManager);
    destroy(toolContainer);
    destroy(commandFactory);
    destroy(commandManager);
    destroy(meshModule);
    destroy(fileManager);
    destroy(context);
}

// Unlike release(), quickSave outlives the tool manager and tool container here.
void WorkspaceRuntime::releaseOwned()
{
    destroy(meshAdoption);
    destroy(contrastColorHandler);
    destroy(toolManager);
    destroy(toolContainer);
    destroy(quickSave);
    destroy(commandFactory);
    destroy(commandManager);
    destroy(meshModule);
    destroy(fileManager);
    destroy(context);
}

void WorkspaceRuntime::teardown()
{
    releaseOwned();
    // A non-null workspace is dereferenced below, so it must still be alive; with a null one the
    // viewport is deleted all the same.
    if (viewport) {
        if (workspace) {
            workspace->detachViewport(); // a Toolbox docked in the viewport must not go with it
            if (workspace->viewportCardLayout())
                workspace->viewportCardLayout()->removeWidget(viewport);
        }
        // removeWidget() ends only the layout's hold; the widget keeps its Qt parent until this
        // call.
        viewport->setParent(nullptr);
        delete viewport;
        viewport = nullptr;
    }
    workspaceName.clear();
    kind = WorkspaceKind{};
    kindName.clear();
}
