#pragma once

#include <string>

class AuthManager;
class EventBus;

/// The storage client's interface: scans to and from the clinic's cloud
/// storage. Outcomes arrive as events on the bus (MeshUploadedEvent and
/// MeshUploadProgressEvent for an upload). Threading: main thread.
class StorageManager {
public:
    /// Neither pointer is owned; either may be null.
    StorageManager(EventBus* bus, AuthManager* auth)
        : m_bus(bus)
        , m_auth(auth)
    {
    }
    virtual ~StorageManager() = default;

    /// Uploads the local file `localPath` (UTF-8) under the storage name
    /// `fileName`, without a patient, scan type or precomputed hash.
    virtual void uploadMesh(const std::string& localPath, const std::string& fileName) = 0;

    EventBus* eventBus() const { return m_bus; }
    AuthManager* authManager() const { return m_auth; }

private:
    EventBus* m_bus = nullptr;
    AuthManager* m_auth = nullptr;
};
