// The two style appliers of the widget theme: section headers and whole tool pages.
#include "ui/components/PanelStyles.h"

#include "scene/Lang.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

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
    page->setStyleSheet(pageBackgroundStyle(dark));

    const QString titleSheet = toolPageTitleStyle(dark);
    const QString labelColour = dark ? QStringLiteral("#e2e8f0") : QStringLiteral("#1e293b");
    for (QLabel* label : page->findChildren<QLabel*>()) {
        if (label->parentWidget() == page || label->objectName().contains(QLatin1String("Title"), Qt::CaseInsensitive)) {
            label->setStyleSheet(titleSheet);
        } else if (!label->styleSheet().contains(QLatin1String("color:"))) {
            // The appended text itself contains "color:", so a second pass leaves the label alone.
            label->setStyleSheet(label->styleSheet() + QStringLiteral(" color: ") + labelColour + QLatin1Char(';'));
        }
    }

    const QString linkSheet = linkButtonStyle(dark);
    for (QPushButton* button : page->findChildren<QPushButton*>()) {
        button->setStyleSheet(linkSheet);
        button->setFlat(true);
    }

    const QString cardSheet = toolCardStyle(dark);
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != page && child->layout() && !markedNoCard(child))
            child->setStyleSheet(cardSheet);
    }
}
