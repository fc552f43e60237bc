#pragma once

#include <QString>

/// Style sheets shared by the workspace windows and tool panels. Each takes
/// the dark-mode flag and returns a complete Qt style sheet.

/// Rounded card: "QWidget { background-color: …; border: none; border-radius: 12px; }"
/// with "#1e293b" (dark) or "#ffffff" (light).
QString roundedPanelStyle(bool dark);

/// Rounded card with a 1-pixel border: background "#1e293b" / "#ffffff",
/// border "#475569" / "#e2e8f0".
QString borderedPanelStyle(bool dark);

/// The secondary step-navigation push button (radius 8px, padding 10px 20px,
/// weight 600, 13px, minimum width 100px), with hover, pressed and disabled states.
QString navButtonStyle(bool dark);

/// The accented step-navigation push button, same geometry as navButtonStyle.
QString accentButtonStyle(bool dark);
