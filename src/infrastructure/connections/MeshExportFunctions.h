#pragma once

#include "scene/ProductMeshSave.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <QString>

#include <string>

class FileManager;
class QString;
class QWidget;

/// The model save dialog (parent `parent`): start folder the projects folder,
/// PLY/STL/OBJ/VTP filters with the export format setting's one preselected;
/// the chosen filter's suffix is appended unless the name already ends with
/// it (any case). Returns the UTF-8 path, empty when cancelled. The file
/// manager is not used. Main thread; dialogs go through the DialogProvider.
std::string promptExportSavePath(FileManager* fileManager, QWidget* parent);
/// The same dialog opening on the STL filter, for the exports that promise an STL file.
std::string promptStlExportSavePath(QWidget* parent);
