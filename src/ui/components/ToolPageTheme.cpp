// The style appliers of the widget theme: section headers, whole tool pages and the controls of tool panels.
#include "ui/components/PanelStyles.h"

#include "scene/Lang.h"
#include "viewport/StyleSheetUpdate.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

#include <initializer_list>
#include <utility>

namespace {

bool markedNoCard(const QWidget* widget)
{
    return widget->property("noCard").toBool() || widget->objectName() == QLatin1String("noCard");
}

} // namespace

void styleSectionHeader(QLabel* label, bool dark)
{
    if (!label)
        return;
    label->setText(Lang::toUpperForLanguage(label->text(), Lang::currentLanguage()));
    QFont font = label->font();
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: transparent; border: none; padding: 8px 0 3px 2px; margin: 0; }")
            .arg(dark ? QStringLiteral("#94a3b8") : QStringLiteral("#64748b")));
}

void applyToolPageTheme(QWidget* page, bool dark)
{
    if (!page)
        return;
    updateStyleSheet(page, pageBackgroundStyle(dark));

    const QString titleSheet = toolPageTitleStyle(dark);
    const QString labelColour = dark ? QStringLiteral("#e2e8f0") : QStringLiteral("#1e293b");
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->parentWidget() == page || label->objectName().contains(QLatin1String("Title"), Qt::CaseInsensitive)) {
            updateStyleSheet(label, titleSheet);
        } else if (!label->styleSheet().contains(QLatin1String("color:"))) {
            // The appended text itself contains "color:", so a second pass leaves the label alone.
            label->setStyleSheet(label->styleSheet() + QStringLiteral(" color: ") + labelColour + QLatin1Char(';'));
        }
    }

    const QString linkSheet = linkButtonStyle(dark);
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        updateStyleSheet(button, linkSheet);
        button->setFlat(true);
    }

    const QString cardSheet = toolCardStyle(dark);
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != page && child->layout() && !markedNoCard(child))
            updateStyleSheet(child, cardSheet);
    }
}

namespace {

/// Fills the %1, %2 ... of `sheet` with the dark or the light colour of each pair.
QString themed(const char* sheet, bool dark, std::initializer_list<std::pair<const char*, const char*>> colours)
{
    QString text = QString::fromLatin1(sheet);
    for (const auto& [darkColour, lightColour] : colours)
        text = text.arg(QLatin1String(dark ? darkColour : lightColour));
    return text;
}

QString groupBoxThemeStyle(bool dark)
{
    return themed("QGroupBox { color: %1; border: 1px solid %2; border-radius: 6px; margin-top: 8px; padding-top: 4px; }"
                  "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; color: %1; }",
                  dark, {{"#94a3b8", "#64748b"}, {"#404040", "#e2e8f0"}});
}

QString spinBoxThemeStyle(bool dark)
{
    return themed("QAbstractSpinBox { background: %1; color: %2; border: 1px solid %3; border-radius: 4px;"
                  " padding: 2px 4px; }"
                  "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { background: %4; border: none; }",
                  dark, {{"#1e293b", "#ffffff"}, {"#e2e8f0", "#334155"}, {"#404040", "#e2e8f0"}, {"#1f242a", "#f5f5f5"}});
}

QString sliderThemeStyle(bool dark)
{
    return themed("QSlider::groove:horizontal { background: %1; height: 4px; border-radius: 2px; }"
                  "QSlider::sub-page:horizontal { background: #3b82f6; border-radius: 2px; }"
                  "QSlider::handle:horizontal { background: #3b82f6; width: 16px; height: 16px;"
                  " margin: -6px 0; border-radius: 8px; border: none; }",
                  dark, {{"#404040", "#e2e8f0"}});
}

QString radioThemeStyle(bool dark)
{
    return themed("QRadioButton { color: %1; background: transparent; spacing: 6px; }"
                  "QRadioButton::indicator { width: 16px; height: 16px; border-radius: 8px;"
                  " border: 2px solid %2; background: %3; }"
                  "QRadioButton::indicator:checked { background: #3b82f6; border-color: #3b82f6; }"
                  "QRadioButton::indicator:hover { border-color: #3b82f6; }"
                  "QRadioButton:checked { color: %4; font-weight: 600; }",
                  dark, {{"#cbd5e1", "#334155"}, {"#404040", "#cbd5e1"}, {"#1e293b", "white"}, {"#e2e8f0", "#1e293b"}});
}

QString checkBoxThemeStyle(bool dark)
{
    return themed("QCheckBox { color: %1; background: transparent; spacing: 6px; }"
                  "QCheckBox::indicator { width: 16px; height: 16px; border-radius: 3px;"
                  " border: 1px solid %2; background: %3; }"
                  "QCheckBox::indicator:checked { background: #3b82f6; border-color: #3b82f6; }",
                  dark, {{"#cbd5e1", "#475569"}, {"#404040", "#cbd5e1"}, {"#1e293b", "#ffffff"}});
}

QString comboBoxThemeStyle(bool dark)
{
    // A styled drop-down loses the style's arrow: a chevron in a muted colour
    // of the theme keeps the box reading as a choice.
    return themed(
        "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 2px 8px; }"
        "QComboBox::drop-down { border: none; width: 18px; }"
        "QComboBox::down-arrow { image: url(:/src/resources/combo_arrow_%5.svg); width: 10px; height: 6px; }"
        "QComboBox QAbstractItemView { background: %4; color: %2; selection-background-color: #3b82f6;"
        " border: 1px solid %3; }",
        dark,
        {{"#1e293b", "#ffffff"}, {"#e2e8f0", "#334155"}, {"#404040", "#e2e8f0"}, {"#1f242a", "#ffffff"},
            {"dark", "light"}});
}

QString progressBarThemeStyle(bool dark)
{
    return themed("QProgressBar { background: %1; border: %2; border-radius: 4px; color: %3; text-align: center; }"
                  "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                  " stop:0 #3b82f6, stop:1 #22c55e); border-radius: 4px; }",
                  dark, {{"#1e293b", "#e2e8f0"}, {"1px solid #404040", "none"}, {"#e2e8f0", "#475569"}});
}

QString plainButtonThemeStyle(bool dark)
{
    if (dark)
        return QStringLiteral("QPushButton { background-color: #1e293b; color: #cbd5e1; border: 1px solid #404040;"
                              " border-radius: 6px; padding: 6px 12px; }"
                              "QPushButton:hover { background-color: #1f242a; border-color: #3b82f6; }"
                              "QPushButton:disabled { background-color: #0f172a; color: #505050; }");
    return QStringLiteral("QPushButton { background-color: #f5f5f5; color: #475569; border: 1px solid #e0e0e0;"
                          " border-radius: 6px; padding: 6px 12px; }"
                          "QPushButton:hover { background-color: #e2e8f0; }"
                          "QPushButton:disabled { background-color: #f1f5f9; color: #94a3b8; }");
}

/// A push button the theme may restyle: one without a sheet of its own, one
/// whose sheet is a plain light button, or one the theme styled before (in
/// either form, so that switching back from dark reaches it again).
bool isPlainButton(const QPushButton* button)
{
    const QString sheet = button->styleSheet();
    return sheet.isEmpty() || sheet == plainButtonThemeStyle(true) || sheet.contains(QLatin1String("background-color: white"))
        || sheet.contains(QLatin1String("background-color: #f8fafc"))
        || sheet.contains(QLatin1String("background-color: #f5f5f5"));
}

/// A list the theme may restyle: one without a sheet of its own or one with
/// the shared list sheet in either form (the theme's own included). Lists
/// with a look of their own (the photo lists, the sculpt lists) keep it.
bool isPlainList(const QListWidget* list)
{
    const QString sheet = list->styleSheet();
    return sheet.isEmpty() || sheet.startsWith(listWidgetStyle(false))
        || sheet.startsWith(listWidgetStyle(true));
}

/// Whether `widget` is part of a row of one of `lists`.
bool insideList(QWidget* widget, const QList<QListWidget*>& lists)
{
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* list = qobject_cast<QListWidget*>(w))
            return lists.contains(list);
    return false;
}

template <typename W>
void styleAll(QWidget* panel, const QString& sheet)
{
    for (W* widget : panel->findChildren<W*>())
        updateStyleSheet(widget, sheet);
}

/// Plain lists take the list sheet with the spin box rules for their row
/// widgets; their row labels are left to that sheet, so rows added later
/// look as the ones there now. Returns the lists styled.
QList<QListWidget*> styleLists(QWidget* panel, bool dark)
{
    QList<QListWidget*> lists;
    const QString sheet = listWidgetStyle(dark) + spinBoxThemeStyle(dark);
    for (QListWidget* list : panel->findChildren<QListWidget*>()) {
        if (!isPlainList(list))
            continue;
        updateStyleSheet(list, sheet);
        lists.append(list);
    }
    return lists;
}

} // namespace

void applyToolPanelTheme(QWidget* panel, bool dark)
{
    if (!panel)
        return;
    const QList<QListWidget*> lists = styleLists(panel, dark);
    const QString labelSheet = themed("color: %1; background: transparent;", dark, {{"#cbd5e1", "#475569"}});
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (!insideList(label, lists) && !label->property("themeKeepsLook").toBool())
            updateStyleSheet(label, labelSheet);
    for (QToolButton* toggle : panel->findChildren<QToolButton*>()) {
        const QString sheet = toggle->styleSheet();
        if (sheet == sectionToggleStyle(false) || sheet == sectionToggleStyle(true))
            updateStyleSheet(toggle, sectionToggleStyle(dark));
        else if (sheet == advancedToggleStyle(false) || sheet == advancedToggleStyle(true))
            updateStyleSheet(toggle, advancedToggleStyle(dark));
    }
    styleAll<QGroupBox>(panel, groupBoxThemeStyle(dark));
    styleAll<QAbstractSpinBox>(panel, spinBoxThemeStyle(dark));
    styleAll<QSlider>(panel, sliderThemeStyle(dark));
    styleAll<QRadioButton>(panel, radioThemeStyle(dark));
    styleAll<QCheckBox>(panel, checkBoxThemeStyle(dark));
    styleAll<QComboBox>(panel, comboBoxThemeStyle(dark));
    styleAll<QProgressBar>(panel, progressBarThemeStyle(dark));
    const QString buttonSheet = plainButtonThemeStyle(dark);
    // Secondary buttons take the theme's form of their own sheet, in both directions.
    const QString secondaryLight = secondaryButtonStyle();
    const QString secondaryDark = buttonStyleSheet(QStringLiteral("secondary-dark"));
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        const QString sheet = button->styleSheet();
        if (sheet == secondaryLight || sheet == secondaryDark)
            updateStyleSheet(button, dark ? secondaryDark : secondaryLight);
        else if (isPlainButton(button))
            updateStyleSheet(button, buttonSheet);
    }
}
