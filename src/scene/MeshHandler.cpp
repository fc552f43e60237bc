#include "scene/MeshHandler.h"

void MeshHandler::setMesh(const std::string& name, const Mesh& mesh)
{
    meshes[name] = std::make_shared<Mesh>(mesh);
}
