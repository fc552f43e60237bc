#pragma once

#include <QString>

#include <string>

class QWidget;

namespace ortivex::ui {

/// Save dialog for a model file (through the dialog provider, which opens it
/// in the last folder used): title "sys_file_dialog_save_model", filters
/// PLY, STL, OBJ, VTP with the export format's filter preselected. A name
/// typed with one of those suffixes (any case) keeps it, whatever the filter
/// says, and the file is written in that format; a name without one gets the
/// chosen filter's suffix. Returns the path, or "" when cancelled.
std::string saveMeshDialog(QWidget* parent);

/// The file formats a save dialog can open on.
enum class MeshSaveFilter { FromSettings, Stl };

/// saveMeshDialog opening on `filter`: FromSettings is the export format's
/// filter, Stl the STL filter (buttons that promise an STL file).
std::string saveMeshDialog(QWidget* parent, MeshSaveFilter filter);

/// The save dialogs' model filters in the interface language, PLY, STL, OBJ
/// and VTP, joined by ";;".
QString modelSaveFilters();
/// The one of them for `suffix` (".stl", any case).
QString modelSaveFilter(const QString& suffix);

} // namespace ortivex::ui
