#pragma once

#include <QString>

#include "workspaces/WorkspaceKind.h"

class CommandFactory;
class CommandManager;
class ContrastColorHandler;
class FileManager;
class MeshAdoptionService;
class MeshModule;
class MeshQuickSaveService;
class ToolContainer;
class ToolManager;
class VtkWidget;
class WorkspaceTemplate;
struct GlobalContext;

/// The objects of the open workspace, held by value by the application
/// manager and filled by the workspace bootstrap.
///
/// Owned: everything from `context` to `meshAdoption`; `viewport` is deleted
/// by `teardown` (at shutdown its Qt parent, the workspace widget, deletes
/// it); `workspace` belongs to the shell window. The destructor releases the
/// owned objects in reverse declaration order and leaves workspace and
/// viewport alone. Main thread only.
struct WorkspaceRuntime {
    WorkspaceRuntime() = default;
    ~WorkspaceRuntime();
    WorkspaceRuntime(const WorkspaceRuntime&) = delete;
    WorkspaceRuntime& operator=(const WorkspaceRuntime&) = delete;

    /// Releases, in this order: mesh adoption, contrast colour handler, tool
    /// manager, tool container, quick save, command factory, command manager,
    /// mesh module, file manager, global context; then removes the viewport
    /// from the workspace's viewport card, unparents and deletes it; then
    /// clears the name, the kind flags and the kind name. `workspace` and
    /// `loadedFilePath` stay.
    void teardown();
    /// Releases the owned objects in reverse declaration order (what the
    /// destructor does); workspace, viewport and the strings stay.
    void release();

    WorkspaceTemplate* workspace = nullptr;
    VtkWidget* viewport = nullptr;
    GlobalContext* context = nullptr;
    FileManager* fileManager = nullptr;
    MeshModule* meshModule = nullptr;
    CommandManager* commandManager = nullptr;
    CommandFactory* commandFactory = nullptr;
    ToolContainer* toolContainer = nullptr;
    ToolManager* toolManager = nullptr;
    ContrastColorHandler* contrastColorHandler = nullptr;
    MeshQuickSaveService* quickSave = nullptr;
    MeshAdoptionService* meshAdoption = nullptr;
    QString workspaceName;
    QString loadedFilePath; ///< last mesh file loaded; kept across workspaces
    WorkspaceKind kind;     ///< all flags false while no workspace is built
    QString kindName;

private:
    void releaseOwned();
};
