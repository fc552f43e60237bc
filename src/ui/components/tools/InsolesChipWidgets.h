#pragma once

// Small builders shared by the insole alignment and arch fill panels: the
// chips with their painted dot, the two-button segment and the 16 px icon
// buttons. Main thread only.

#include <QString>

class QColor;
class QIcon;
class QToolButton;
class QWidget;

namespace insolechips {

/// "QToolButton { … }" sheet of an 11 px secondary label.
QString smallLabelStyle();
/// Transparent 16 px icon button sheet.
QString iconButtonStyle();

/// A 10 px dot in `colour` on a 20 × 20 pixmap at device pixel ratio 2,
/// filled or only outlined.
QIcon dotIcon(const QColor& colour, bool filled);

/// A checkable chip with `text`, `toolTip`, the dot of `colour` (filled) and
/// the pointing-hand cursor, in the chip sheet `styleSheet`.
QToolButton* makeChip(const QString& text, const QString& toolTip, const QColor& colour,
    const QString& styleSheet, QWidget* parent);

/// A checkable segment half ("segLeft" or "segRight") in `styleSheet`.
QToolButton* makeSegmentButton(
    const QString& text, const char* objectName, const QString& styleSheet, QWidget* parent);

/// A 16 px icon button drawn in #64748b with `toolTip`.
QToolButton* makeIconButton(const char* icon, const QString& toolTip, QWidget* parent);

} // namespace insolechips
