#pragma once

#include <memory>
#include <string>

#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"

namespace scene {

/// The mesh stored under `name` in the module's mesh handler, or null when
/// the module, its mesh handler or the entry is missing. Not owned by the caller;
/// valid until the entry is replaced or erased. Main thread only.
inline Mesh* findMesh(IMeshModule* module, const std::string& name)
{
    MeshHandler* handler = module ? module->getMeshHandler() : nullptr;
    if (!handler)
        return nullptr;
    auto it = handler->meshes.find(name);
    return it != handler->meshes.end() ? it->second.get() : nullptr;
}

/// The workspace's main mesh ("default"), looked up anew on every call.
inline Mesh* defaultMesh(IMeshModule* module)
{
    return findMesh(module, "default");
}

/// defaultMesh for callers that keep the mesh beyond the lookup (shared
/// ownership with the mesh handler); null as defaultMesh.
inline std::shared_ptr<Mesh> sharedDefaultMesh(IMeshModule* module)
{
    MeshHandler* handler = module ? module->getMeshHandler() : nullptr;
    if (!handler)
        return nullptr;
    auto it = handler->meshes.find("default");
    return it != handler->meshes.end() ? it->second : nullptr;
}

} // namespace scene
