#pragma once

#include "tools/helmet/HelmetSession.h"

#include <QStringList>

#include <string>
#include <vector>

/// Everything that still blocks the export of the helmet design, in order,
/// translated into the interface language with its measured values (UTF-8).
/// Empty when the design may be exported. No side effects; pass a snapshot.
std::vector<std::string> helmetExportBlockers(const HelmetSessionState& state);

/// helmetExportBlockers as QStrings, in the same order (the manufacturing
/// gate page, the helmet connector and the export binder show these).
QStringList helmetExportBlockerKeys(const HelmetSessionState& state);

/// Appends the translation of `key` (a text without placeholders).
void appendBlocker(std::vector<std::string>& list, const char* key);
