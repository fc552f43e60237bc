/*
 * Checks that the two import tools are found in containers of several workspace names and react to
 * events on a shared bus. The loop builds short-lived containers without registering them, for
 * lookups alone. Then a Splint container is registered, and published events change the import
 * handler's strategy and threshold and the cleanup tool's brush.
 */
#include "workspaces/ToolContainer.h"

#include "workspaces/GlobalContext.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/MeshModule.h"
#include "tools/import/ImportCleanupTool.h"
#include "tools/import/ImportHandler.h"
#include "core/ViewportEvents.h"
#include "workspaces/WorkspaceKind.h"

#include <gtest/gtest.h>

namespace {

// The import step's two tools exist in every workspace, and the workspace
// announcement reaches the import handler through the container's hook.
TEST(ImportToolsRegistration, WorkspaceSelectionConfiguresTheImportHandler)
{
    EventBus bus;
    MeshModule scene;
    CommandManager commands;
    GlobalContext context;
    context.eventBus = &bus;
    context.meshModule = &scene;
    context.commandManager = &commands;

    for (const char* name : {"Lower Extremity", "Head Socket Analyses", "Scoliosis", "Compare Models"}) {
        SCOPED_TRACE(name);
        ToolContainer container(&bus, &context, workspaceKindFromName(name));
        ASSERT_NE(container.getTool<ImportHandler>(toolId(ToolType::Import)), nullptr);
        ASSERT_NE(container.getTool<ImportCleanupTool>(toolId(ToolType::ImportCleanup)), nullptr);
    }

    ToolContainer container(&bus, &context, workspaceKindFromName("Splint"));
    container.registerAllEvents();
    auto* importHandler = container.getTool<ImportHandler>(toolId(ToolType::Import));
    auto* cleanup = container.getTool<ImportCleanupTool>(toolId(ToolType::ImportCleanup));
    bus.publish(WorkspaceSelectedEvent {"Splint"});
    EXPECT_EQ(importHandler->strategy()->name(), "SelfIntersection");
    EXPECT_DOUBLE_EQ(importHandler->openEndThreshold(), 150.0);
    // The container was built for Splint, yet the published name decides. The threshold has to be
    // overwritten too, from 150.0 to 0.0, or the previous workspace's value would linger.
    bus.publish(WorkspaceSelectedEvent {"Head Socket Analyses"});
    EXPECT_EQ(importHandler->strategy()->name(), "Shell");
    EXPECT_DOUBLE_EQ(importHandler->openEndThreshold(), 0.0);

    bus.publish(ImportCleanupBrushSizeChangedEvent {5.0});
    EXPECT_DOUBLE_EQ(cleanup->brushRadius(), 5.0);
    // Handlers are dropped while the container still exists; as the later local, it is destroyed
    // before the bus.
    bus.clearSubscriptions();
}

} // namespace
