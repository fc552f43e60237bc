#pragma once

// Small line icons for tool panel buttons, painted at run time instead of
// being loaded from image files.

#include <QColor>
#include <QIcon>
#include <QString>

/// Paints the icon `name` (compared exactly, case-sensitive: "eye", "eye_off",
/// "crop", "back", "ring", "plus", "edit", "shell", "align", "check", "close",
/// "trash", "folder", "repair", "export", "density", "cleanup", "lighting",
/// "contrast", "document", "camera", "retake") in `colour` at `size` logical pixels; any other
/// name gives a small circle. The drawing sits on a 24-unit grid scaled to
/// `size` and uses a 1.7-pixel round pen; the only image is a pixmap of twice
/// the size with device pixel ratio 2, so lines stay crisp on high-density
/// screens. Painted anew on every call; main thread.
QIcon makeIcon(const QString& name, const QColor& colour, int size);
