#include "tools/lowerextremity/ApplyLimbLengtheningCommand.h"

#include "scene/MeshLookup.h"
#include "tools/lowerextremity/LimbLengtheningHandler.h"
#include "viewport/ISceneView.h"

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>

#include <utility>

ApplyLimbLengtheningCommand::ApplyLimbLengtheningCommand(LimbLengtheningHandler* handlerIn,
                                                         IMeshModule* meshModuleIn, ortivex::ISceneView* viewIn,
                                                         vtkSmartPointer<vtkPolyData> resultIn)
    : handler(handlerIn), meshModule(meshModuleIn), view(viewIn), result(std::move(resultIn))
{
}

ApplyLimbLengtheningCommand::~ApplyLimbLengtheningCommand() = default;

bool ApplyLimbLengtheningCommand::execute()
{
    if (!handler || !meshModule || !view)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh)
        return false;
    meshBefore = std::make_shared<Mesh>(*mesh);
    applyPolyData(result);
    handler->refreshAfterMeshChange();
    return true;
}

void ApplyLimbLengtheningCommand::undo()
{
    if (!meshBefore || !meshModule || !view)
        return;
    applyPolyData(meshBefore->polyData);
    if (handler)
        handler->refreshAfterMeshChange();
}

void ApplyLimbLengtheningCommand::redo()
{
    if (!result || !meshModule || !view)
        return;
    applyPolyData(result);
    if (handler)
        handler->refreshAfterMeshChange();
}

void ApplyLimbLengtheningCommand::applyPolyData(vtkPolyData* pd)
{
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh || !pd || !mesh->polyData)
        return;
    mesh->polyData->DeepCopy(pd);
    mesh->polyData->GetCellData()->RemoveArray("Colors");
    mesh->polyData->Modified();
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        vtkDataArray* scalars = mesh->polyData->GetPointData()->GetScalars();
        if (scalars && scalars->GetDataType() == VTK_UNSIGNED_CHAR && scalars->GetNumberOfComponents() >= 3) {
            mesh->mapper->SetScalarModeToUsePointData();
            mesh->mapper->SetColorModeToDirectScalars();
            mesh->mapper->ScalarVisibilityOn();
        } else {
            mesh->mapper->ScalarVisibilityOff();
        }
        mesh->mapper->Update();
    }
    if (view)
        view->requestRender();
}
