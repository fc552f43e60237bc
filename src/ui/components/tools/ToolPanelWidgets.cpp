#include "ui/components/tools/ToolPanelWidgets.h"

#include <cstdlib>

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/VectorIcons.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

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

QToolButton* makeSectionToggle(const QString& text, QWidget* parent)
{
    auto* toggle = new QToolButton(parent);
    toggle->setText(text);
    toggle->setCheckable(true);
    toggle->setChecked(false);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; font-size: 12px; font-weight: 600; color: #475569; padding: 3px 0; }"));
    return toggle;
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

QString stackedHeader(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char('\n'));
}

QToolButton* makeAdvancedToggle(QWidget* section, QWidget* parent)
{
    QToolButton* toggle = makeSectionToggle(Lang::tr("common_advanced_toggle"), parent);
    toggle->setStyleSheet(
        QStringLiteral("QToolButton { border: none; font-weight: 600; color: #475569; padding: 4px 0; }"));
    QObject::connect(toggle, &QToolButton::toggled, toggle, [toggle, section](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        if (section)
            section->setVisible(open);
    });
    return toggle;
}

LengthSpinBox* makeLengthSpinBox(double minMm, double maxMm, double stepMm, int decimals, double valueMm,
                                 QWidget* parent)
{
    auto* box = new LengthSpinBox(parent);
    box->setRange(minMm, maxMm);
    box->setMmSingleStep(stepMm);
    box->setMmDecimals(decimals);
    box->setValue(valueMm);
    box->setStyleSheet(spinBoxStyle(false));
    return box;
}
