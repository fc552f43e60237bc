#pragma once

#include <map>
#include <memory>
#include <string>

#include "scene/IMeshHandler.h"
#include "scene/Mesh.h"

/// The scene's meshes by name. "default" is the workspace's main mesh (the
/// scan under edit); tools store derived surfaces under other names. Users
/// read and change the map directly; a name that is absent yields no mesh and
/// every user of "default" must check for that.
///
/// Threading: main thread only.
class MeshHandler : public IMeshHandler {
public:
    MeshHandler() = default;
    ~MeshHandler() override = default;

    /// Stores a copy of `mesh` (see Mesh's copy constructor: new VTK objects)
    /// under `name`, releasing any mesh stored there before. The caller's mesh
    /// is untouched, so one snapshot can be restored any number of times. The
    /// stored copy has a new actor: whoever shows the mesh must add it.
    void setMesh(const std::string& name, const Mesh& mesh);

    std::map<std::string, std::shared_ptr<Mesh>> meshes; ///< name -> mesh, key order
};
