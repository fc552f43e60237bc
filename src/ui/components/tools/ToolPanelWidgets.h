#pragma once

// Small builders shared by the tool panels: the styled push button with its
// painted icon, and the section header label. Main thread only.

#include <QIcon>
#include <QString>

class LengthSpinBox;
class QFontMetrics;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

/// A push button with `styleSheet`, an 18-pixel icon `icon` painted in
/// `iconColour` (a CSS colour text) and the pointing-hand cursor. On the
/// primary sheet (primaryButtonStyle) the icon takes the button's text
/// colours instead (primaryButtonIcon), whatever `iconColour` says.
/// The 18-pixel icon `icon` (a VectorIcons name) for a primary button: white,
/// and "#94a3b8" while the button is disabled, as its text.
QIcon primaryButtonIcon(const char* icon);

QPushButton* makeToolPanelButton(const QString& text, const QString& styleSheet, const char* icon,
                                 const char* iconColour, QWidget* parent);

/// A push button with the translation of `key`, `styleSheet` (none when it is
/// empty), the pointing-hand cursor and, when `tooltipKey` is given, the
/// translation of `tooltipKey` as its tooltip.
QPushButton* makeStyledButton(const char* key, const QString& styleSheet, const char* tooltipKey, QWidget* parent);

/// A label with the translation of `key` in the light section-header look.
QLabel* makeSectionHeader(const char* key, QWidget* parent);

/// A table header text broken into as few lines as fit `width` pixels in
/// `metrics`: words are put on a line while they fit, so that the columns of
/// a narrow tool panel fit their headers without growing them taller than
/// needed; a word wider than `width` has a line of its own.
QString wrappedHeader(const QString& text, const QFontMetrics& metrics, int width);

/// A collapsed section header: a flat, checkable tool button with `text` beside
/// an arrow that points right (closed); the caller shows its section on toggle
/// and sets the arrow down while open.
QToolButton* makeSectionToggle(const QString& text, QWidget* parent);

/// Turns `label` into an error line: word wrap on, style `baseStyle` followed
/// by "color:#b91c1c;", the text set and the label shown. Nothing when the
/// label is null or the text empty (the label keeps its previous state).
void showErrorText(QLabel* label, const QString& text, const QString& baseStyle);

/// The "Advanced Settings" toggle of a tool panel: a checkable, auto-raised
/// tool button with its arrow right while closed; toggling it shows or hides
/// `section` and turns the arrow down while open.
QToolButton* makeAdvancedToggle(QWidget* section, QWidget* parent);

/// A length box in millimetres (shown in the current unit) with its range,
/// single step, millimetre decimals and value set in that order, in the light
/// spin-box look.
LengthSpinBox* makeLengthSpinBox(double minMm, double maxMm, double stepMm, int decimals, double valueMm,
                                 QWidget* parent);

/// A list with an empty-state label laid over it (a stacked layout showing
/// both, margins 0): the label, in the empty-state look, centred, word-wrapped
/// and transparent for the mouse, reads `emptyText`. The caller shows the label
/// exactly while the list has no rows. Returns the host holding both.
QWidget* makeListWithEmptyLabel(QListWidget** list, QLabel** emptyLabel, const QString& emptyText,
                                QWidget* parent);

/// A word-wrapped caption (subtitle or hint) in the caption look.
QLabel* makeCaptionLabel(const QString& text, QWidget* parent);

/// The status line and progress bar of a tool run: both shown exactly while
/// `busy`; starting a run drops the red of an earlier error from the line.
void showRunBusy(QLabel* status, QProgressBar* bar, bool busy);
/// `percent` clamped to 0-100 on the bar; the line shows `text`, or the
/// translation of `formatKey` with %1 = the clamped percentage when `text` is empty.
void showRunProgress(QLabel* status, QProgressBar* bar, int percent, const QString& text, const char* formatKey);
