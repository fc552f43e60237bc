/*
 * Creates the small styled buttons and dot icons that tool panels assemble into rows. The builders
 * keep no state and connect no signals: the caller supplies the parent that owns the widget, adds
 * it to a layout and wires it up.
 */
#include "ui/components/tools/InsolesChipWidgets.h"

#include "ui/components/VectorIcons.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace insolechips {

QString smallLabelStyle()
{
    return QStringLiteral(
        "QLabel { color: #64748b; font-size: 11px; background: transparent; border: none; }");
}

QString iconButtonStyle()
{
    return QStringLiteral(
        "QToolButton { background: transparent; border: none; border-radius: 6px; padding: 4px; }"
        "QToolButton:hover { background: #e2e8f0; }");
}

QIcon dotIcon(const QColor& colour, bool filled)
{
    // At ratio 2 the painter works in a 10 × 10 logical area. The 7 unit circle with its 1.6 pen
    // reaches from 0.7 to 9.3, so the stroke is not cut off at the edge.
    QPixmap pixmap(20, 20);
    pixmap.setDevicePixelRatio(2.0);
    // A new pixmap has undefined content, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.6));
    painter.setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    painter.drawEllipse(QRectF(1.5, 1.5, 7.0, 7.0));
    painter.end();
    return QIcon(pixmap);
}

QToolButton* makeChip(const QString& text, const QString& toolTip, const QColor& colour,
    const QString& styleSheet, QWidget* parent)
{
    auto* chip = new QToolButton(parent);
    chip->setText(text);
    chip->setToolTip(toolTip);
    chip->setCheckable(true);
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Matches the logical size of the dot pixmap, so the dot is drawn unscaled.
    chip->setIconSize(QSize(10, 10));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(styleSheet);
    chip->setIcon(dotIcon(colour, true));
    return chip;
}

QToolButton* makeSegmentButton(
    const QString& text, const char* objectName, const QString& styleSheet, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    // The name lets a style sheet pick out one half by its id selector. Making the halves
    // exclusive is left to the caller's button group.
    button->setObjectName(QString::fromLatin1(objectName));
    button->setCheckable(true);
    button->setStyleSheet(styleSheet);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton* makeIconButton(const char* icon, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(makeIcon(QString::fromLatin1(icon), QColor(0x64, 0x74, 0x8b), 16));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(toolTip);
    button->setStyleSheet(iconButtonStyle());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace insolechips
