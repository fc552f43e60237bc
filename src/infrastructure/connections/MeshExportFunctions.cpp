#include "infrastructure/connections/MeshExportFunctions.h"

#include "scene/FileManager.h"
#include "ui/dialogs/MeshSaveDialog.h"

#include <QString>

bool saveMeshByExtension(FileManager* fileManager, const std::string& path, vtkSmartPointer<vtkPolyData> polyData)
{
    if (!fileManager)
        return false;
    const auto dot = path.rfind('.');
    const QString extension = dot == std::string::npos ? QString() : QString::fromStdString(path.substr(dot)).toLower();
    if (extension == QLatin1String(".vtp"))
        return fileManager->saveVTP(path, polyData);
    if (extension == QLatin1String(".stl"))
        return fileManager->saveSTL(path, polyData);
    if (extension == QLatin1String(".obj"))
        return fileManager->saveOBJ(path, polyData);
    return fileManager->savePLY(path, polyData);
}

std::string promptExportSavePath(FileManager*, QWidget* parent)
{
    return ortivex::ui::saveMeshDialog(parent);
}
