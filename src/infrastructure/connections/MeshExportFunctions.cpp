/*
 * Both prompts end in the same mesh save dialog and differ only in the filter it opens on.
 */
#include "infrastructure/connections/MeshExportFunctions.h"

#include "ui/dialogs/MeshSaveDialog.h"

std::string promptExportSavePath(FileManager*, QWidget* parent)
{
    return ortivex::ui::saveMeshDialog(parent);
}

std::string promptStlExportSavePath(QWidget* parent)
{
    return ortivex::ui::saveMeshDialog(parent, ortivex::ui::MeshSaveFilter::Stl);
}
