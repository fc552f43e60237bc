/*
 * Overwrites the contents of a mesh's polydata while keeping the object, so pointers held to it
 * stay valid.
 */
#include "tools/sculpt/CopyPolyDataIntoMesh.h"

#include "scene/Mesh.h"

void copyPolyDataIntoMesh(Mesh* mesh, vtkPolyData* source)
{
    if (!mesh || !source || !mesh->polyData)
        return;
    mesh->polyData->DeepCopy(source);
    mesh->polyData->Modified();
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Update();
    }
}
