#pragma once

#include <string>

class QWidget;

namespace ortivex::ui {

/// Save dialog for a model file (through the dialog provider): title
/// "sys_file_dialog_save_model", start folder projectsDirectory(), filters
/// PLY, STL, OBJ, VTP with the export format's filter preselected. The
/// suffix of the filter chosen is appended unless the name already ends
/// with it (any case). Returns the path, or "" when cancelled.
std::string saveMeshDialog(QWidget* parent);

} // namespace ortivex::ui
