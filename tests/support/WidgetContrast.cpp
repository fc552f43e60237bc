#include "support/WidgetContrast.h"

#include <QColor>
#include <QHash>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace testsupport {
namespace {

double channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb)
{
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

/// `widget`'s rectangle in the grab's pixels (the grab may be scaled by the device pixel ratio).
QRect grabRect(const QImage& windowGrab, QWidget* window, QWidget* widget)
{
    const QRect logical(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const double ratio = windowGrab.devicePixelRatio();
    const QRect scaled(QPoint(int(logical.x() * ratio), int(logical.y() * ratio)),
                       QSize(int(logical.width() * ratio), int(logical.height() * ratio)));
    return scaled.intersected(windowGrab.rect());
}

} // namespace

double contrastRatio(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double paintedTextContrast(const QImage& windowGrab, QWidget* window, QWidget* widget)
{
    const QRect rect = grabRect(windowGrab, window, widget);
    if (rect.isEmpty())
        return 1.0;
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[windowGrab.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(background, it.key()));
    return best;
}

double nearWhiteShare(const QImage& windowGrab, QWidget* window, QWidget* widget)
{
    const QRect rect = grabRect(windowGrab, window, widget);
    if (rect.isEmpty())
        return 0.0;
    int light = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (QColor(windowGrab.pixel(x, y)).lightness() >= 230)
                ++light;
    return double(light) / (double(rect.width()) * rect.height());
}

} // namespace testsupport
