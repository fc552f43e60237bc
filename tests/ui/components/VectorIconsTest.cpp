#include "ui/components/VectorIcons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace {

/// The icon's only image, in device pixels.
QImage iconImage(const QString& name, int size)
{
    const QIcon icon = makeIcon(name, QColor(QStringLiteral("#3b82f6")), size);
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_EQ(sizes.size(), 1);
    return icon.pixmap(QSize(size, size), 2.0).toImage();
}

/// Alpha at a logical point (device pixel = 2 x logical).
int alphaAt(const QImage& image, double x, double y)
{
    return qAlpha(image.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)));
}

TEST(VectorIcons, PixmapIsTwiceTheSizeWithRatioTwo)
{
    for (int size : {18, 24}) {
        const QIcon icon = makeIcon(QStringLiteral("check"), Qt::black, size);
        const QPixmap pixmap = icon.pixmap(QSize(size, size), 2.0);
        EXPECT_EQ(pixmap.size(), QSize(2 * size, 2 * size)) << size;
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
    }
}

TEST(VectorIcons, DrawingScalesWithTheGrid)
{
    // The check mark's corner is at grid (10, 18): logical (10, 18) at 24, (7.5, 13.5) at 18.
    const QImage big = iconImage(QStringLiteral("check"), 24);
    EXPECT_GT(alphaAt(big, 10, 18), 128);
    EXPECT_EQ(alphaAt(big, 3, 3), 0);
    const QImage small = iconImage(QStringLiteral("check"), 18);
    EXPECT_GT(alphaAt(small, 7.5, 13.5), 128);
    EXPECT_EQ(alphaAt(small, 10, 16), 0); // below the scaled corner
}

TEST(VectorIcons, UnknownNamesGiveTheFallbackCircle)
{
    const QImage eye = iconImage(QStringLiteral("eye"), 24);
    const QImage fallback = iconImage(QStringLiteral("Eye"), 24);
    EXPECT_EQ(fallback, iconImage(QStringLiteral("no-such-icon"), 24));
    EXPECT_NE(fallback, eye);
    EXPECT_GT(alphaAt(fallback, 16, 12), 128); // on the circle of radius 4
    EXPECT_EQ(alphaAt(fallback, 12, 12), 0);   // hollow
    EXPECT_EQ(alphaAt(fallback, 4, 12), 0);    // where the eye's corner is
    EXPECT_GT(alphaAt(eye, 4, 12), 0);
}

TEST(VectorIcons, ContrastFillsTheRightHalf)
{
    const QImage contrast = iconImage(QStringLiteral("contrast"), 24);
    EXPECT_GT(alphaAt(contrast, 15, 12), 200); // inside the filled right half
    EXPECT_EQ(alphaAt(contrast, 9, 12), 0);    // the left half stays open
}

} // namespace
