#pragma once

// Qt style sheets of the widget side: the shell window, the workspace windows,
// the tool page host and the tool panels. Each function returns a complete,
// single-line sheet; where a function takes `dark`, it has a dark and a light
// form, otherwise it has one (light) form. The application-wide sheet set at
// start-up is spinBoxStyle(false), so every spin box starts light.
//
// The sheets are filled from fixed colour palettes (CSS hex texts): accent
// "#4a90e2", window text "#e2e8f0" / "#1e293b", panels "#1e293b" / "#ffffff".
//
// Threading: the sheet functions are pure and may run on any thread; the two
// appliers (styleSectionHeader, applyToolPageTheme) touch widgets and run on
// the main thread.

#include <QString>

class QLabel;
class QWidget;

// ---- windows, pages and tool pages -----------------------------------------

/// The shell's QMainWindow: a vertical gradient (dark) or a flat background (light).
QString mainWindowStyle(bool dark);
/// A page's bare background: "background-color: #0f172a;" or "#f8fafc".
QString pageBackgroundStyle(bool dark);
/// A tool page's title label (14px, weight 600).
QString toolPageTitleStyle(bool dark);
/// A card-like child of a tool page (radius 10px).
QString toolCardStyle(bool dark);
/// A flat, link-like push button on a tool page.
QString linkButtonStyle(bool dark);
/// The tool page host (QStackedWidget) and its transparent children.
QString toolStackStyle(bool dark);
/// The big red "SOON" label of a placeholder page.
QString soonLabelStyle();

// ---- workspace window ------------------------------------------------------

/// Borderless rounded panel: "#1e293b" (dark) or "#ffffff" (light), radius 12px.
QString roundedPanelStyle(bool dark);
/// Rounded panel with a 1-pixel border "#475569" (dark) or "#e2e8f0" (light).
QString borderedPanelStyle(bool dark);
/// The step navigation button (radius 8px, padding 10px 20px, 13px, min width 100px).
QString navButtonStyle(bool dark);
/// The accented ("#4a90e2") step navigation button, same geometry.
QString accentButtonStyle(bool dark);

// ---- tool panel buttons ----------------------------------------------------

/// A tool panel push button of `variant`, compared exactly (case-sensitive):
/// "primary", "toggle", "destructive", "ghost" and "secondary-dark" (the
/// secondary button on the dark theme's panels); any other name, "secondary"
/// included, gives the secondary sheet. Every variant but "ghost" starts with
/// the common 144-character base (radius 8px, padding 9px 14px, 13px, weight
/// 600, min height 34px, transparent 1.5px border). Light forms otherwise.
QString buttonStyleSheet(const QString& variant);
QString primaryButtonStyle();
QString secondaryButtonStyle();
QString toggleButtonStyle();
QString destructiveButtonStyle();
/// "primary" when `primary`, else "secondary".
QString buttonStyle(bool primary);

// ---- tool panel labels, lists and inputs -----------------------------------

QString hintLabelStyle();
QString emptyStateLabelStyle();
QString groupBoxStyle();
/// listWidgetStyle(false).
QString listWidgetStyle();
/// A tool panel's list (QListWidget) with the colours its item-widget rows
/// take: their labels (a label with the dynamic property "muted" set true in
/// the muted colour) and tool buttons, unless they set a colour of their own.
QString listWidgetStyle(bool dark);
QString captionLabelStyle();
QString infoBadgeLabelStyle();
/// A horizontal QSlider: blue groove fill and round 14px handle.
QString sliderStyle(bool dark);
/// QSpinBox and QDoubleSpinBox, with the ":/src/resources/spin_plus.svg" and
/// ":/src/resources/spin_minus.svg" arrows.
QString spinBoxStyle(bool dark);
/// A data table (QTableView and subclasses): alternating rows, a bold header
/// with an underline, a slim vertical scroll bar, radius 8px.
QString dataTableStyle(bool dark);
/// A collapsed section's header toggle (a flat QToolButton): muted bold text,
/// "#475569" light, "#94a3b8" dark.
QString sectionToggleStyle(bool dark);
/// The "Advanced settings" toggle: as sectionToggleStyle in the panel's font
/// size, padding 4px.
QString advancedToggleStyle(bool dark);
/// A callout label: amber for `kind` exactly "warning", blue (information)
/// for any other kind.
QString calloutLabelStyle(bool dark, const QString& kind);

// ---- appliers --------------------------------------------------------------

/// Gives `label` the section-header look: its text upper-cased for the current
/// language (Turkish i → İ), a copy of its font at 10px, weight 600 and letter
/// spacing 1.2, and a muted colour. Nothing for a null label.
void styleSectionHeader(QLabel* label, bool dark);

/// Themes a tool page that is not scrollable: the page gets the page
/// background; each QLabel below it gets the title sheet when it is a direct
/// child of the page or its object name contains "Title" (any case), otherwise
/// the label colour is appended to its sheet unless that already sets
/// "color:"; each QPushButton below it becomes a flat link button; each direct
/// child with a layout, unless marked "noCard" (a true dynamic property or the
/// object name), gets the card sheet. Applying it again adds nothing. Nothing
/// for a null page.
void applyToolPageTheme(QWidget* page, bool dark);

/// The theme pass over a framed tool panel's controls: every label, group box,
/// spin box, slider, radio button, check box, combo box and progress bar below
/// `panel` gets the theme's sheet in place of its own (a label keeps only its
/// text colour and a transparent background). A list without a sheet or with
/// listWidgetStyle's takes listWidgetStyle(dark) with the spin box rules, and
/// the labels of its rows keep their sheets (the list's gives their colour);
/// lists with a sheet of their own keep it. A label whose dynamic property
/// "themeKeepsLook" is true (a warning badge) keeps its sheet, and a section
/// toggle with sectionToggleStyle's or advancedToggleStyle's sheet takes that
/// sheet's form for `dark`. A secondary button (secondaryButtonStyle's sheet,
/// or its dark form "secondary-dark") takes the form for `dark`; any other
/// push button is restyled only when its own sheet is empty or holds
/// "background-color: white", "#f8fafc" or "#f5f5f5"; primary and other
/// styled buttons keep theirs.
/// Nothing for a null panel.
void applyToolPanelTheme(QWidget* panel, bool dark);
