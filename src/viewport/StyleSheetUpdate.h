#pragma once

#include <QString>
#include <QWidget>

/// Sets a widget's style sheet only when the text differs. Qt re-polishes the
/// widget and its whole subtree on every set, even to the same text, and the
/// theme passes run over every tool page: setting unchanged sheets again cost
/// a few hundred milliseconds on each workspace open.
inline void updateStyleSheet(QWidget* widget, const QString& sheet)
{
    if (widget && widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}
