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

/// The least wall the helmet gate asks for as the user reads it (mm); the
/// measure passes from 2.9 mm on, its tolerance below this.
inline constexpr double kHelmetGateMinWallMm = 3.0;

/// Where a point of the aligned head frame lies on the helmet, in words:
/// front or back and left or right (more than 15 mm off the middle), or
/// the crown.
QString helmetPlaceName(const std::array<double, 3>& p);

/// The area the foam presses on the head (`areaMm2`), in the display unit's
/// area without suffix: one decimal, and as many more (at most three) as it
/// takes for a pressed area not to read as zero; "< 0.001" below that.
QString helmetCollisionAreaValue(double areaMm2);

/// Appends the translation of `key` (a text without placeholders).
void appendBlocker(std::vector<std::string>& list, const char* key);
