#include "infrastructure/backend/StorageManagerImpl.h"

StorageManagerImpl::StorageManagerImpl(EventBus* bus, AuthManager* auth, UserManager* users, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_auth(auth)
    , m_users(users)
{
}

void StorageManagerImpl::subscribeToEvents() {}
