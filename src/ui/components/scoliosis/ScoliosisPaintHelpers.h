#pragma once

#include <QColor>
#include <QFont>

namespace scoliosis::ui {

/// `colour` with its alpha set to `alpha` (0-255).
inline QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

/// `font` at `points` points, bold or not.
inline QFont sizedFont(QFont font, double points, bool bold = false)
{
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace scoliosis::ui
