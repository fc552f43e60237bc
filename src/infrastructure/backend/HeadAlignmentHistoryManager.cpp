#include "infrastructure/backend/HeadAlignmentHistoryManager.h"

HeadAlignmentHistoryManager::HeadAlignmentHistoryManager(EventBus* bus, UserManager* users, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_users(users)
{
}

void HeadAlignmentHistoryManager::subscribeToEvents() {}
