#include "tools/alignment/AlignmentPersistenceService.h"

AlignmentPersistenceService::AlignmentPersistenceService(QObject* parent)
    : QObject(parent)
{
}

void AlignmentPersistenceService::setDependencies(CommandManager* commandManager, IMeshModule* meshModule,
                                                  VtkWidget* viewport, ToolContainer* toolContainer,
                                                  ToolManager* toolManager)
{
    m_commandManager = commandManager;
    m_meshModule = meshModule;
    m_viewport = viewport;
    m_toolContainer = toolContainer;
    m_toolManager = toolManager;
}

void AlignmentPersistenceService::subscribeToEvents(EventBus*) {}
