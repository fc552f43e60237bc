#pragma once

/// The backend identity of the scan held as the "default" mesh (file name,
/// upload id, flags). Held by value by the mesh module, which hands out its
/// address for the module's whole life.
class MeshIdentityWatcher {
};
