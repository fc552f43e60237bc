/*
 * Builds one Qt style sheet text for integer and decimal spin boxes by picking six colours for the
 * dark or light look and filling them into a fixed template.
 */
#include "shell/AppStyle.h"

QString spinBoxStyle(bool dark)
{
    const QString background = dark ? QStringLiteral("#1e293b") : QStringLiteral("#ffffff");
    const QString text = dark ? QStringLiteral("#e2e8f0") : QStringLiteral("#1e293b");
    const QString border = dark ? QStringLiteral("#475569") : QStringLiteral("#cbd5e1");
    const QString focus = dark ? QStringLiteral("#60a5fa") : QStringLiteral("#3b82f6");
    const QString button = dark ? QStringLiteral("#334155") : QStringLiteral("#f1f5f9");
    const QString disabled = dark ? QStringLiteral("#64748b") : QStringLiteral("#94a3b8");
    // The six arguments fill %1 to %6 by position, so their order must match the template. %3 is
    // used twice, as the border and as the fill of a hovered step button, so changing the border
    // colour changes both.
    return QStringLiteral(
               "QSpinBox, QDoubleSpinBox { background-color: %1; color: %2; border: 1px solid %3;"
               " border-radius: 6px; padding: 3px 6px; min-height: 22px; }"
               "QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid %4; }"
               "QSpinBox:disabled, QDoubleSpinBox:disabled { color: %6; }"
               "QSpinBox::up-button, QDoubleSpinBox::up-button, QSpinBox::down-button,"
               " QDoubleSpinBox::down-button { background-color: %5; border: none; width: 16px; }"
               "QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover, QSpinBox::down-button:hover,"
               " QDoubleSpinBox::down-button:hover { background-color: %3; }")
        .arg(background, text, border, focus, button, disabled);
}
