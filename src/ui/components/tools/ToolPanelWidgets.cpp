#include "ui/components/tools/ToolPanelWidgets.h"

#include "scene/Lang.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/VectorIcons.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>

QPushButton* makeToolPanelButton(const QString& text, const QString& styleSheet, const char* icon,
                                 const char* iconColour, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(styleSheet);
    button->setIcon(makeIcon(QString::fromLatin1(icon), QColor(QString::fromLatin1(iconColour)), 18));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* makeSectionHeader(const char* key, QWidget* parent)
{
    auto* label = new QLabel(Lang::tr(key), parent);
    styleSectionHeader(label, false);
    return label;
}

void showErrorText(QLabel* label, const QString& text, const QString& baseStyle)
{
    if (!label || text.isEmpty())
        return;
    label->setWordWrap(true);
    label->setStyleSheet(baseStyle + QStringLiteral("color:#b91c1c;"));
    label->setText(text);
    label->show();
}
