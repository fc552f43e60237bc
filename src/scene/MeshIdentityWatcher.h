#pragma once

#include <string>

class EventBus;

/// The backend identity of the scan held as the "default" mesh (file name,
/// upload hash and record id, flags). Held by value by the mesh module, which
/// hands out its address for the module's whole life.
///
/// Kept up to date by events only; readers read the members directly. A new
/// load (DefaultMeshLoadedEvent) resets everything; uploads, downloads of the
/// main mesh and cranial snapshot lookups fill in the backend identity; the
/// smoothing requests mark the scan modified. Events carry no load
/// generation, so a late upload result is taken for the current scan.
/// Threading: main thread (bus delivery), no locking.
class MeshIdentityWatcher {
public:
    /// Subscribes the handlers (workspace lifetime), each holding `this`: the
    /// watcher must outlive them; they end with the bus's clearSubscriptions.
    void subscribe(EventBus& bus);

    std::string fileName;           ///< UTF-8 file name (no folders) of the reported path of the last load
    std::string fileHash;           ///< lower-case hex MD5 from the last successful upload
    std::string backendId;          ///< upload record id, downloaded record id or snapshot's mesh upload id
    bool modified = false;          ///< smoothed since it was loaded
    bool hasCranialSnapshot = false; ///< a cranial snapshot refers to the mesh
};
