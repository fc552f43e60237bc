#pragma once

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "domain/PatientsManagerImpl.h"
#include "scene/FileManager.h"
#include "scene/MeshModule.h"
#include "shell/UpdateManager.h"
#include "viewport/VtkWidget.h"
#include "workspaces/GlobalContext.h"

#include <memory>

namespace testsupport {

/// A complete service record on `bus`, as the stateful connectors demand it
/// (every service from the bus to the patients manager set), with a hidden
/// viewport. The bus must outlive it. Needs OpenGL (gl tests); main thread.
struct ConnectorServices {
    explicit ConnectorServices(EventBus& bus)
        : viewport(nullptr, &bus, false)
        , files(&bus)
        , patients(domain::createPatientsManager(&bus, nullptr, nullptr))
    {
        context.eventBus = &bus;
        context.vtkWidget = &viewport;
        context.fileManager = &files;
        context.meshModule = &meshes;
        context.commandManager = &commands;
        context.updateManager = &updates;
        context.mainThreadDispatcher = &dispatcher;
        context.patientsManager = patients.get();
    }

    VtkWidget viewport;
    FileManager files;
    MeshModule meshes;
    CommandManager commands;
    UpdateManager updates;
    QtMainThreadDispatcher dispatcher;
    std::unique_ptr<domain::PatientsManager> patients;
    GlobalContext context;
};

} // namespace testsupport
