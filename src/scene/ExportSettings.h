#pragma once

#include <QString>

/// The export file format chosen in the settings (`data/exportFormat`):
/// exactly "obj", "ply-bin", "ply-ascii" or "stl-bin"; an unset key or any
/// other value (also a differently cased one) reads as "ply-bin".
/// Main thread (reads the application's settings).
QString exportFormatSetting();

/// The projects folder: the setting `paths/projects`, trimmed, when it names
/// an existing directory; else the user's Documents folder plus "/Ortivex"
/// when that exists; else the Documents folder when it exists; else the home
/// folder. Always an existing folder; creates none.
QString projectsDirectory();

/// Where every file dialog of the program opens: the folder of the last file
/// chosen in any of them (the preference `paths/lastFolder`, kept across
/// runs) while it exists, else projectsDirectory().
QString fileDialogFolder();
/// Remembers the folder of `chosenPath` (a file, or a folder itself) for the
/// next file dialog; nothing for an empty path.
void rememberFileDialogFolder(const QString& chosenPath);
