#include "infrastructure/connections/MeshExportFunctions.h"

#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "ui/dialogs/MeshSaveDialog.h"

#include <QString>

bool saveMeshByExtension(
    FileManager* fileManager, const std::string& path, vtkSmartPointer<vtkPolyData> polyData, QString* reason)
{
    if (!fileManager)
        return false;
    const auto dot = path.rfind('.');
    const QString extension = dot == std::string::npos ? QString() : QString::fromStdString(path.substr(dot)).toLower();
    if (extension == QLatin1String(".vtp"))
        return fileManager->saveVTP(path, polyData, reason);
    if (extension == QLatin1String(".stl"))
        return fileManager->saveSTL(path, polyData, reason);
    if (extension == QLatin1String(".obj"))
        return fileManager->saveOBJ(path, polyData, reason);
    return fileManager->savePLY(path, polyData, reason);
}

QString withWriteFailureReason(const QString& message, const QString& reason)
{
    if (reason.isEmpty())
        return message;
    return message + QLatin1Char('\n') + Lang::tr("sys_write_failed_reason").arg(reason);
}

std::string promptExportSavePath(FileManager*, QWidget* parent)
{
    return ortivex::ui::saveMeshDialog(parent);
}
