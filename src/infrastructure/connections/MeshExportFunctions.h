#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>

class FileManager;
class QString;
class QWidget;

/// Writes `polyData` to `path` in the format its extension names: the text
/// from the last "." on, lower-cased: ".vtp" → FileManager::saveVTP, ".stl" →
/// FileManager::saveSTL (binary), ".obj" → FileManager::saveOBJ, anything else
/// (also no ".") → FileManager::savePLY. Returns the writer's result; false
/// without a file manager. `reason`, when given, receives why a write failed
/// (empty when there was no file manager or mesh). Main thread.
bool saveMeshByExtension(FileManager* fileManager, const std::string& path,
    vtkSmartPointer<vtkPolyData> polyData, QString* reason = nullptr);

/// `message` (a translated "could not write" text) with the system's reason
/// for the failed write on a second line ("Reason: No space left on device");
/// `message` alone when `reason` is empty.
QString withWriteFailureReason(const QString& message, const QString& reason);

/// The model save dialog (parent `parent`): start folder the projects folder,
/// PLY/STL/OBJ/VTP filters with the export format setting's one preselected;
/// the chosen filter's suffix is appended unless the name already ends with
/// it (any case). Returns the UTF-8 path, empty when cancelled. The file
/// manager is not used. Main thread; dialogs go through the DialogProvider.
std::string promptExportSavePath(FileManager* fileManager, QWidget* parent);
