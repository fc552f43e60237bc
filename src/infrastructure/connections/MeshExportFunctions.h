#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>

class FileManager;

/// Writes `polyData` to `path` in the format its extension names: the text
/// from the last "." on, lower-cased: ".vtp" → FileManager::saveVTP, ".stl" →
/// FileManager::saveSTL (binary), ".obj" → FileManager::saveOBJ, anything else
/// (also no ".") → FileManager::savePLY. Returns the writer's result; false
/// without a file manager. Main thread.
bool saveMeshByExtension(FileManager* fileManager, const std::string& path, vtkSmartPointer<vtkPolyData> polyData);
