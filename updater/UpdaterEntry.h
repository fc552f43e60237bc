#pragma once

// The updater's entry: options, the two run modes (interactive, with the
// download window and tray notices; automatic, headless) and their time
// limits. The exit status is always 0; outcomes reach the user through a
// message box, the tray, the download window and the swap script's status.

#include <QString>

/// The usage text printed for --help / -h (fixed, not translated).
QString updaterUsageText();

/// Runs the updater as main() does and returns its exit status (0).
int runUpdater(int argc, char** argv);

/// The tray icon file: the first of the fixed candidates beside `appDir` that
/// exists and loads as a non-empty icon; empty when none does.
QString trayIconFile(const QString& appDir);
