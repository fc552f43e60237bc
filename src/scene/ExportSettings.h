#pragma once

#include <QString>

/// The export file format chosen in the settings (`data/exportFormat`):
/// exactly "obj", "ply-bin", "ply-ascii" or "stl-bin"; an unset key or any
/// other value (also a differently cased one) reads as "ply-bin".
/// Main thread (reads the application's settings).
QString exportFormatSetting();

/// Start folder of the mesh save dialogs: the setting `paths/projects`,
/// trimmed, when it names an existing directory; else the user's Documents
/// folder plus "/Ortivex" when that exists; else the Documents folder itself
/// (empty when the platform has none). Creates no folder.
QString projectsDirectory();
