/*
 * Builds Qt style sheet texts for windows, pages, buttons, labels, lists, inputs and tables from
 * fixed templates and colours. Where a function takes the dark flag it chooses between two colours
 * or two templates, and QString::arg then puts the colours in for the numbered markers. Tool panel
 * buttons share one path: buttonStyleSheet joins a common base with the rules of the named
 * variant, and the short button functions only hand it a name. The text is returned by value and
 * setting it on a widget is left to the caller. Nothing is kept between calls, so their order does
 * not matter and equal arguments give equal text.
 */
#include "ui/components/PanelStyles.h"

// The templates are single-line sheets; their runs of four spaces are kept as
// they are so that the sheets compare equal wherever they are checked.

namespace {

// Both candidates must be Latin-1 texts; the CSS colours passed here are plain ASCII, so
// fromLatin1 converts them without loss.
QString pick(bool dark, const char* darkValue, const char* lightValue)
{
    return QString::fromLatin1(dark ? darkValue : lightValue);
}

// Geometry shared by the variants that buttonStyleSheet appends to it. The border is present but
// transparent, so a variant only has to set border-color to show it and the button does not change
// size. The minimum height counts the content alone: 34px plus twice 9px of padding makes 52px
// before the border.
const char* const kButtonBase = "QPushButton{border-radius:8px;padding:9px 14px;font-size:13px;font-weight:600;"
                                "min-height:34px;text-align:center;border:1.5px solid transparent;}";

} // namespace

// ---- windows, pages and tool pages -----------------------------------------

QString mainWindowStyle(bool dark)
{
    // The themes need separate templates because the dark one takes two gradient stops and a text
    // colour, the light one a flat colour and a text colour. The gradient runs from y 0 to y 1,
    // top to bottom, and ends in #0f172a, the colour pageBackgroundStyle gives a dark page.
    if (dark) {
        return QStringLiteral("QMainWindow {    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                              "stop:1 %2);    color: %3;}")
            .arg(QStringLiteral("#1d2939"), QStringLiteral("#0f172a"), QStringLiteral("#e2e8f0"));
    }
    return QStringLiteral("QMainWindow {    background-color: %1;    color: %2;}")
        .arg(QStringLiteral("#f8fafc"), QStringLiteral("#1e293b"));
}

QString pageBackgroundStyle(bool dark)
{
    // A bare declaration without a selector: Qt applies it to the widget it is set on and, through
    // the cascade, to the widgets below it. Rules with braces cannot simply be appended to this
    // text, because the mixture does not parse as a style sheet.
    return QStringLiteral("background-color: %1;").arg(pick(dark, "#0f172a", "#f8fafc"));
}

QString toolPageTitleStyle(bool dark)
{
    // Background, border and margin are written out because a QLabel is also matched by QWidget
    // rules in sheets further up, such as toolCardStyle's. The label's own sheet takes precedence
    // over those of its ancestors, but only for the properties it names.
    return QStringLiteral("QLabel {    font-weight: 600;    font-size: 14px;    color: %1;    padding: 12px 16px 8px "
                          "16px;    margin: 0px;    background-color: transparent;    border: none;    "
                          "letter-spacing: 0.2px;}")
        .arg(pick(dark, "#e2e8f0", "#1d2939"));
}

QString toolCardStyle(bool dark)
{
    // The two forms share their geometry, so a change to radius, margin or padding has to be made
    // in both. The QWidget selector also matches the widgets inside the card, which take these
    // values unless a nearer sheet overrides them.
    if (dark) {
        return QStringLiteral("QWidget {    background: %1;    border: 1px solid %2;    border-radius: 10px;    "
                              "margin: 6px 12px;    padding: 12px;}")
            .arg(QStringLiteral("#334155"), QStringLiteral("rgba(71, 85, 105, 0.6)"));
    }
    return QStringLiteral("QWidget {    background-color: %1;    border: 1px solid %2;    border-radius: 10px;    "
                          "margin: 6px 12px;    padding: 12px;}")
        .arg(QStringLiteral("#f9fafb"), QStringLiteral("#e4e7ec"));
}

QString linkButtonStyle(bool dark)
{
    // The hover colour is the accent in both themes, so only the resting text colour goes through
    // pick.
    return QStringLiteral("QPushButton {    background-color: transparent;    border: none;    padding: 0;    "
                          "color: %1;    text-align: left;}QPushButton:hover {    color: %2;}"
                          "QPushButton::indicator {    width: 0px; height: 0px;}")
        .arg(pick(dark, "#e2e8f0", "#1e293b"), QStringLiteral("#4a90e2"));
}

QString toolStackStyle(bool dark)
{
    // The QWidget rule matches widgets at any depth below the host, so a page's content takes its
    // text colour from %2 unless a nearer sheet sets one.
    return QStringLiteral("QStackedWidget {    background-color: %1;    border: none;    border-radius: 12px;}"
                          "QWidget {    background-color: transparent;    border: none;    color: %2;}")
        .arg(pick(dark, "#0f172a", "#ffffff"), pick(dark, "#e2e8f0", "#2c3e50"));
}

QString soonLabelStyle()
{
    return QStringLiteral("QLabel {    font-size: 48px;    font-weight: bold;    color: %1;    background: "
                          "transparent;    border: none;    letter-spacing: 4px;    padding: 60px;}")
        .arg(QStringLiteral("#ef4444"));
}

// ---- workspace window ------------------------------------------------------

QString roundedPanelStyle(bool dark)
{
    // Nested widgets match the QWidget selector too, so a child that should not repeat the panel's
    // fill and rounded corners needs a sheet of its own.
    return QStringLiteral("QWidget { background-color: %1; border: none; border-radius: 12px; }")
        .arg(pick(dark, "#1e293b", "#ffffff"));
}

QString borderedPanelStyle(bool dark)
{
    // As in roundedPanelStyle the rule reaches nested widgets, and here that includes the 1px
    // border.
    return QStringLiteral("QWidget { background-color: %1; border: 1px solid %2; border-radius: 12px; }")
        .arg(pick(dark, "#1e293b", "#ffffff"), pick(dark, "#475569", "#e2e8f0"));
}

QString navButtonStyle(bool dark)
{
    if (dark) {
        // Markers may repeat: %5 colours both the border and the text on hover. The minimum width
        // counts the content alone, so the narrowest button is 100 + 2 * 20 = 140px wide, and
        // 142px with this form's 1px border on each side; the light form has no border.
        return QStringLiteral(
                   "QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                   "padding: 10px 20px; font-weight: 600; font-size: 13px; min-width: 100px; }"
                   "QPushButton:hover { background-color: %4; border-color: %5; color: %5; }"
                   "QPushButton:disabled { background-color: %6; color: %7; border-color: %8; }")
            .arg(QStringLiteral("#334155"), QStringLiteral("#e2e8f0"), QStringLiteral("rgba(71, 85, 105, 0.6)"),
                 QStringLiteral("rgba(71, 85, 105, 0.9)"), QStringLiteral("#4a90e2"),
                 QStringLiteral("rgba(30, 41, 59, 0.3)"), QStringLiteral("#94a3b8"),
                 QStringLiteral("rgba(71, 85, 105, 0.3)"));
    }
    // The disabled button keeps the normal background colour as its text colour.
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 8px; "
                          "padding: 10px 20px; font-weight: 600; font-size: 13px; min-width: 100px; }"
                          "QPushButton:hover { background-color: %2; }"
                          "QPushButton:disabled { background-color: %3; color: %1; }")
        .arg(QStringLiteral("#6c757d"), QStringLiteral("#5a6268"), QStringLiteral("#e9ecef"));
}

QString accentButtonStyle(bool dark)
{
    // The hover rule names %3 again, so the border stays as it was and only the fill changes. The
    // disabled colours are the same as navButtonStyle's, so the two kinds of button look alike
    // while disabled; keep them in step.
    if (dark) {
        return QStringLiteral(
                   "QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                   "padding: 10px 20px; font-weight: 600; font-size: 13px; min-width: 100px; }"
                   "QPushButton:hover { background-color: %4; border-color: %3; }"
                   "QPushButton:disabled { background-color: %5; color: %6; border-color: %7; }")
            .arg(QStringLiteral("#4a90e2"), QStringLiteral("#ffffff"), QStringLiteral("#357abd"),
                 QStringLiteral("#3b7dd6"), QStringLiteral("rgba(30, 41, 59, 0.3)"), QStringLiteral("#94a3b8"),
                 QStringLiteral("rgba(71, 85, 105, 0.3)"));
    }
    // The disabled text needs its own marker here. navButtonStyle can reuse %1 because that is its
    // grey fill, while here %1 is the accent and would give a disabled button blue text.
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 8px; "
                          "padding: 10px 20px; font-weight: 600; font-size: 13px; min-width: 100px; }"
                          "QPushButton:hover { background-color: %2; }"
                          "QPushButton:disabled { background-color: %3; color: %4; }")
        .arg(QStringLiteral("#4a90e2"), QStringLiteral("#357abd"), QStringLiteral("#e9ecef"),
             QStringLiteral("#6c757d"));
}

// ---- tool panel buttons ----------------------------------------------------

QString buttonStyleSheet(const QString& variant)
{
    // Returns before the base is added, since this variant has its own smaller geometry,
    // left-aligned text and no border: 30px of content plus twice 7px of padding is 44px at least.
    if (variant == QLatin1String("ghost")) {
        return QStringLiteral("QPushButton{background:transparent;color:%1;border:none;border-radius:6px;"
                              "text-align:left;padding:7px 10px;font-size:12px;min-height:30px;font-weight:500;}"
                              "QPushButton:hover{background:%2;}QPushButton:disabled{color:%3;}")
            .arg(QStringLiteral("#1e293b"), QStringLiteral("#f1f5f9"), QStringLiteral("#94a3b8"));
    }
    QString variantSheet;
    if (variant == QLatin1String("primary")) {
        // Sets no border-color, so the base's transparent border stays and the button shows no
        // outline.
        variantSheet = QStringLiteral("QPushButton{background:%1;color:#ffffff;}QPushButton:hover{background:%2;}"
                                      "QPushButton:pressed{background:%3;}"
                                      "QPushButton:disabled{background:%4;color:%5;}")
                           .arg(QStringLiteral("#4a90e2"), QStringLiteral("#5a9fe5"), QStringLiteral("#357abd"),
                                QStringLiteral("#cbd5e1"), QStringLiteral("#94a3b8"));
    } else if (variant == QLatin1String("toggle")) {
        // The state rules weigh the same, so the later one wins where two apply. A checked button
        // under the mouse keeps the accent fill %4 because :checked follows :hover. A checked
        // button that is disabled gets the white fill and grey text of the last rule but keeps the
        // accent border, which that rule does not name.
        variantSheet = QStringLiteral("QPushButton{background:#ffffff;color:%1;border-color:%2;}"
                                      "QPushButton:hover{background:%3;}"
                                      "QPushButton:checked{background:%4;color:#ffffff;border-color:%4;}"
                                      "QPushButton:disabled{color:%5;background:#ffffff;}")
                           .arg(QStringLiteral("#1e293b"), QStringLiteral("#cbd5e1"), QStringLiteral("#eff6ff"),
                                QStringLiteral("#4a90e2"), QStringLiteral("#94a3b8"));
    } else if (variant == QLatin1String("destructive")) {
        // Pressed uses the same fill as hover, so a press under the mouse brings no further
        // change; the red border comes from the hover rule alone.
        variantSheet = QStringLiteral("QPushButton{background:#ffffff;color:%1;border-color:%2;}"
                                      "QPushButton:hover{background:%3;border-color:%1;}"
                                      "QPushButton:pressed{background:%3;}"
                                      "QPushButton:disabled{color:%4;border-color:%5;background:#ffffff;}")
                           .arg(QStringLiteral("#ef4444"), QStringLiteral("#cbd5e1"), QStringLiteral("#fef2f2"),
                                QStringLiteral("#94a3b8"), QStringLiteral("#e2e8f0"));
    } else if (variant == QLatin1String("secondary-dark")) {
        // The secondary button on the dark theme's panels: no white block there.
        variantSheet = QStringLiteral("QPushButton{background:%1;color:%2;border-color:%3;}"
                                      "QPushButton:hover{background:%4;border-color:%2;}"
                                      "QPushButton:pressed{background:%5;}"
                                      "QPushButton:disabled{color:%6;border-color:%7;background:%1;}")
                           .arg(QStringLiteral("#1e293b"), QStringLiteral("#93c5fd"), QStringLiteral("#475569"),
                                QStringLiteral("#273449"), QStringLiteral("#0f172a"), QStringLiteral("#64748b"),
                                QStringLiteral("#334155"));
    } else {
        // Also reached by an unknown or empty name or one in other letter case, so a misspelt
        // variant shows up as a secondary button and not as an error. On a press under the mouse
        // %4 replaces the hover fill, while the accent border from hover stays.
        variantSheet = QStringLiteral("QPushButton{background:#ffffff;color:%1;border-color:%2;}"
                                      "QPushButton:hover{background:%3;border-color:%1;}"
                                      "QPushButton:pressed{background:%4;}"
                                      "QPushButton:disabled{color:%5;border-color:%6;background:#ffffff;}")
                           .arg(QStringLiteral("#4a90e2"), QStringLiteral("#cbd5e1"), QStringLiteral("#eff6ff"),
                                QStringLiteral("#e2e8f0"), QStringLiteral("#94a3b8"), QStringLiteral("#e2e8f0"));
    }
    // The base has to come first. Its border shorthand includes a transparent colour, and placed
    // after the variant's rule of equal weight it would wipe out the variant's border-color.
    return QString::fromLatin1(kButtonBase) + variantSheet;
}

QString primaryButtonStyle() { return buttonStyleSheet(QStringLiteral("primary")); }
QString secondaryButtonStyle() { return buttonStyleSheet(QStringLiteral("secondary")); }
QString toggleButtonStyle() { return buttonStyleSheet(QStringLiteral("toggle")); }
QString destructiveButtonStyle() { return buttonStyleSheet(QStringLiteral("destructive")); }

QString buttonStyle(bool primary)
{
    return buttonStyleSheet(primary ? QStringLiteral("primary") : QStringLiteral("secondary"));
}

// ---- tool panel labels, lists and inputs -----------------------------------

QString hintLabelStyle()
{
    // border-left must follow border: none, because the shorthand resets all four sides and would
    // remove the coloured edge if it came later.
    return QStringLiteral("QLabel {    color: %1;    background: %2;    border: none;    border-left: 3px solid "
                          "%3;    border-radius: 4px;    padding: 6px 10px;    font-size: 12px;}")
        .arg(QStringLiteral("#475569"), QStringLiteral("#f1f5f9"), QStringLiteral("#cbd5e1"));
}

QString emptyStateLabelStyle()
{
    // The qproperty- entry writes the label's alignment property when the style is applied to the
    // label. Replacing the sheet later therefore does not bring back the earlier alignment.
    return QStringLiteral("QLabel {    color: %1;    font-style: italic;    font-size: 12px;    padding: 12px;    "
                          "qproperty-alignment: AlignCenter;}")
        .arg(QStringLiteral("#94a3b8"));
}

QString groupBoxStyle()
{
    // The title is placed from the margin rectangle, so margin-top is what makes room for it above
    // the content.
    return QStringLiteral("QGroupBox {    font-weight: 600;    font-size: 10px;    color: %1;    border: none;    "
                          "margin-top: 8px;    padding-top: 2px;}QGroupBox::title {    subcontrol-origin: margin;"
                          "    subcontrol-position: top left;    padding: 0 2px;}")
        .arg(QStringLiteral("#64748b"));
}

QString listWidgetStyle()
{
    return listWidgetStyle(false);
}

// The attribute selector is more specific than the plain QLabel one, so muted labels get %5
// whatever the order of the rules. It is evaluated when the label is polished: a "muted" property
// changed afterwards shows only once the style is applied again. The selected text colour %4 is
// for text the list draws itself; labels in item widgets keep %2 on a selected row, and their
// transparent background lets the selection show through.
QString listWidgetStyle(bool dark)
{
    // Rows drawn as item widgets take their text colours from here, so a row
    // added after a theme pass still matches its list.
    return QStringLiteral(
        "QListWidget {    background: %1;    color: %2;    border: none;    border-radius: 6px;"
        "    font-size: 12px;}QListWidget::item { padding: 4px; border-radius: 4px; }"
        "QListWidget::item:selected {    background: %3;    color: %4;}"
        "QListWidget QLabel { color: %2; background: transparent; }"
        "QListWidget QLabel[muted=\"true\"] { color: %5; }"
        "QListWidget QToolButton { color: %2; }")
        .arg(pick(dark, "#0f172a", "#f1f5f9"), pick(dark, "#e2e8f0", "#1e293b"),
            pick(dark, "#1e3a5f", "#dbeafe"), pick(dark, "#f8fafc", "#1e293b"),
            pick(dark, "#94a3b8", "#475569"));
}

QString sectionToggleStyle(bool dark)
{
    // The same muted pair as %5 in listWidgetStyle and the colour in advancedToggleStyle; change
    // them together if they are to keep matching.
    return QStringLiteral(
        "QToolButton { border: none; font-size: 12px; font-weight: 600; color: %1; padding: 3px 0; }")
        .arg(pick(dark, "#94a3b8", "#475569"));
}

QString advancedToggleStyle(bool dark)
{
    return QStringLiteral("QToolButton { border: none; font-weight: 600; color: %1; padding: 4px 0; }")
        .arg(pick(dark, "#94a3b8", "#475569"));
}

QString captionLabelStyle()
{
    return QStringLiteral("QLabel {    color: #64748b;    font-size: 12px;    padding: 0 0 6px 0;}");
}

QString infoBadgeLabelStyle()
{
    return QStringLiteral("QLabel {    color: %1;    background: %2;    border: 1px solid %3;    border-radius: "
                          "6px;    padding: 6px 10px;    font-size: 12px;    font-weight: 500;}")
        .arg(QStringLiteral("#1e40af"), QStringLiteral("#dbeafe"), QStringLiteral("#93c5fd"));
}

QString sliderStyle(bool dark)
{
    // The negative margin lets the handle stand out of the groove: 5px of groove plus 5px above
    // and below leaves 15px for the 14px handle, and a radius of 7px, half its size, makes it
    // round. Only the light theme shows a hover change, as the dark handle has the same colour in
    // both rules. The rules match horizontal sliders only.
    return QStringLiteral("QSlider::groove:horizontal { border: none; height: 5px; background: %1; border-radius: "
                          "3px; }QSlider::sub-page:horizontal { background: %2; border-radius: 3px; }"
                          "QSlider::handle:horizontal { background: %3; border: none; width: 14px; height: 14px;"
                          "    margin: -5px 0; border-radius: 7px; }"
                          "QSlider::handle:horizontal:hover { background: %4; }")
        .arg(pick(dark, "#334155", "#e2e8f0"), pick(dark, "#60a5fa", "#3b82f6"), pick(dark, "#60a5fa", "#3b82f6"),
             pick(dark, "#60a5fa", "#2563eb"));
}

QString spinBoxStyle(bool dark)
{
    // Type selectors match subclasses, so a LengthSpinBox is styled by the QDoubleSpinBox rules.
    // The height limits count the content, so with 1px of padding above and below the box is 26 to
    // 28px high. %3 is both the focus fill and the button hover fill, so hovering a button of a
    // focused box makes no visible difference.
    return QStringLiteral(
               "QSpinBox, QDoubleSpinBox { background: %1; color: %2; border: none;    border-radius: 6px; "
               "padding: 1px 6px;    min-height: 24px; max-height: 26px; }"
               "QSpinBox:focus, QDoubleSpinBox:focus { background: %3; }"
               "QSpinBox::up-button, QDoubleSpinBox::up-button,QSpinBox::down-button, "
               "QDoubleSpinBox::down-button {    background: transparent; border: none; width: 14px; height: "
               "12px;    margin: 0px 1px; border-radius: 3px; }"
               "QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover,QSpinBox::down-button:hover, "
               "QDoubleSpinBox::down-button:hover {    background: %3; }"
               "QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {    image: url(:/src/resources/spin_plus.svg); "
               "width: 8px; height: 8px; }"
               "QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {    image: url(:/src/resources/spin_minus.svg); "
               "width: 8px; height: 8px; }")
        .arg(pick(dark, "#0f1b2d", "#f1f5f9"), pick(dark, "#e2e8f0", "#1e293b"), pick(dark, "#16243a", "#e2e8f0"));
}

QString calloutLabelStyle(bool dark, const QString& kind)
{
    // Compared with case, so "Warning" gives the blue form.
    const bool warning = kind == QLatin1String("warning");
    const QString background = warning ? pick(dark, "#2a2310", "#fffbeb") : pick(dark, "#10243f", "#eff6ff");
    // The amber edge is the one colour here without a dark form. For example, a dark warning gets
    // background #2a2310, edge #f59e0b and text #fcd34d.
    const QString edge = warning ? QStringLiteral("#f59e0b") : pick(dark, "#60a5fa", "#3b82f6");
    const QString text = warning ? pick(dark, "#fcd34d", "#b45309") : pick(dark, "#bfdbfe", "#1e40af");
    return QStringLiteral("QLabel { background: %1; border: none; border-left: 3px solid %2;    border-radius: 4px; "
                          "padding: 6px 10px; color: %3; font-size: 12px; }")
        .arg(background, edge, text);
}

QString dataTableStyle(bool dark)
{
    // Hides the file's pick inside this function and captures the theme, so the calls below name
    // only the two colours. It returns a view, not a copy, so it must be given texts that outlive
    // the call, as string literals do.
    const auto pick = [dark](const char* d, const char* l) { return QLatin1String(dark ? d : l); };
    // The markers are filled in two steps. The first arg call supplies nine texts for %1 to %9 and
    // leaves %10, which Qt reads as one two-digit marker and not as %1 followed by a 0. The second
    // call fills the lowest marker left, %10, the scroll bar handle, so it has to stay last:
    // placed first, it would fill %1.
    return QStringLiteral(
               "QTableView { background: %1; alternate-background-color: %2; color: %3; border: 1px solid %4;"
               " border-radius: 8px; gridline-color: transparent; outline: none; }"
               "QTableView::item { border: none; padding: 2px 3px; }"
               "QTableView::item:selected { background: %5; color: %6; }"
               "QHeaderView::section { background: %7; color: %8; padding: 5px 3px; border: none;"
               " border-bottom: 2px solid %9; font-weight: 700; font-size: 11px; }"
               "QScrollBar:vertical { width: 8px; background: transparent; }"
               "QScrollBar::handle:vertical { background: %10; border-radius: 4px; min-height: 24px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }")
        .arg(pick("#162032", "#ffffff"), pick("#1e293b", "#f8fafc"), pick("#cbd5e1", "#334155"),
             pick("#2d3748", "#e2e8f0"), pick("#1d4ed8", "#dbeafe"), pick("#ffffff", "#1e293b"),
             pick("#1e293b", "#f8f9fa"), pick("#e2e8f0", "#1e293b"), pick("#334155", "#e2e8f0"))
        .arg(pick("#475569", "#cbd5e1"));
}
