#include "infrastructure/backend/HeadAlignmentHistorySyncService.h"

HeadAlignmentHistorySyncService::HeadAlignmentHistorySyncService(EventBus* bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void HeadAlignmentHistorySyncService::setFileManager(CommandManager* commandManager, FileManager* fileManager)
{
    m_commandManager = commandManager;
    m_fileManager = fileManager;
}

void HeadAlignmentHistorySyncService::subscribeToEvents() {}
