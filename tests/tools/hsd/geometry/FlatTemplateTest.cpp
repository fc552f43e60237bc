// The 1:1 template page: sizes at 300 DPI, fill and outlines, the scale bar,
// the caption strip, rejected contours and contour smoothing.

#include "tools/hsd/geometry/FlatTemplate.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <vector>

namespace {

// One millimetre is 11.811 pixels, so the usual 10 mm margin ends at pixel 118.1. The tests
// convert with this factor and then truncate or round to a pixel index.
constexpr double kPixelsPerMm = 300.0 / 25.4;

/// A closed axis-aligned rectangle, counter-clockwise, `perSide` points per side.
QPolygonF rectangle(double x0, double y0, double w, double h, int perSide = 1)
{
    QPolygonF out;
    const QPointF corners[4] = {{x0, y0}, {x0 + w, y0}, {x0 + w, y0 + h}, {x0, y0 + h}};
    // Each side emits its starting corner but not its end, which the next side supplies, so no
    // point is doubled and the closing point is not repeated. With perSide = 2 a 10 mm side gives
    // points at 0 and 5 mm. The cast keeps k / perSide from becoming an integer division, which
    // would put all of a side's points on its corner.
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < perSide; ++k)
            out << corners[side]
                    + (corners[(side + 1) % 4] - corners[side]) * (static_cast<double>(k) / perSide);
    return out;
}

FlatTemplateOptions options(double marginMm = 10.0, double lineWidthMm = 0.4, bool imperial = false)
{
    // The caption is not set here; the caption test adds it to the returned options itself.
    FlatTemplateOptions o;
    o.dpi = 300.0;
    o.marginMm = marginMm;
    o.lineWidthMm = lineWidthMm;
    o.imperial = imperial;
    return o;
}

bool dark(const QImage& image, int x, int y)
{
    // The threshold separates ink from fill: the outline colour has a grey value of 17, while the
    // page tint has about 241 and so counts as light, like white paper.
    return qGray(image.pixel(x, y)) < 128;
}

/// Centres of the runs of dark pixels in row y between x0 and x1.
std::vector<double> darkRuns(const QImage& image, int y, int x0, int x1)
{
    std::vector<double> centres;
    int start = -1;
    // The loop takes one extra step to x1, where d is false without reading the pixel, so a run
    // that touches the end of the range is still closed. The order of the two conditions also lets
    // x1 equal the image width. Dark pixels 4, 5 and 6 start a run at 4, end it at x = 7 and give
    // the centre 0.5 * (4 + 7 - 1) = 5.
    for (int x = x0; x <= x1; ++x) {
        const bool d = x < x1 && dark(image, x, y);
        if (d && start < 0)
            start = x;
        if (!d && start >= 0) {
            centres.push_back(0.5 * (start + x - 1));
            start = -1;
        }
    }
    return centres;
}

TEST(FlatTemplateTest, PageIsTheOutlinePlusMarginsAndStripAt300Dpi)
{
    // The page adds two 10 mm margins and a 22 mm strip: 100 x 60 mm becomes 120 x 102 mm. Pixel
    // sizes are rounded up, so 120 mm = 1417.3 pixels gives 1418 and 142 mm = 1677.2 pixels gives
    // 1678.
    struct Case {
        double w, h;
        int pixelsW, pixelsH;
        double pageW, pageH;
    };
    for (const Case c :
        {Case {100.0, 60.0, 1418, 1205, 120.0, 102.0}, Case {150.0, 100.0, 2008, 1678, 170.0, 142.0}}) {
        // The outline starts away from the origin, at (-20, 5), to show that its position does not
        // affect the page size.
        const FlatTemplateImage page = renderFlatTemplate({rectangle(-20.0, 5.0, c.w, c.h)}, options());
        ASSERT_FALSE(page.image.isNull()) << page.error.toStdString();
        EXPECT_TRUE(page.error.isEmpty());
        EXPECT_EQ(page.image.width(), c.pixelsW);
        EXPECT_EQ(page.image.height(), c.pixelsH);
        EXPECT_EQ(page.image.format(), QImage::Format_RGB32);
        // 300 dots per inch divided by 0.0254 m is 11811.02; QImage stores whole dots per metre. A
        // print at actual size relies on this value.
        EXPECT_EQ(page.image.dotsPerMeterX(), 11811);
        EXPECT_EQ(page.image.dotsPerMeterY(), 11811);
        EXPECT_DOUBLE_EQ(page.pageWidthMm, c.pageW);
        EXPECT_DOUBLE_EQ(page.pageHeightMm, c.pageH);
    }
}

TEST(FlatTemplateTest, OutlineIsTintedHolesStayWhiteAndContoursAreInked)
{
    // Outline 100 x 60 mm at the origin, a 40 x 20 mm hole in its middle.
    const FlatTemplateImage page = renderFlatTemplate(
        {rectangle(0.0, 0.0, 100.0, 60.0), rectangle(30.0, 20.0, 40.0, 20.0)}, options());
    ASSERT_FALSE(page.image.isNull());
    // Template mm to pixels: y flipped, one margin (10 mm) from the top-left corner.
    const auto pixel = [&](double x, double y) {
        return QColor(page.image.pixel(
            static_cast<int>((x + 10.0) * kPixelsPerMm), static_cast<int>((60.0 - y + 10.0) * kPixelsPerMm)));
    };
    EXPECT_EQ(pixel(15.0, 30.0), QColor(0xef, 0xf2, 0xf6)); // inside the outline
    // Both contours come from rectangle() and run the same way round, so the hole has to stay
    // white without relying on an opposite winding.
    EXPECT_EQ(pixel(50.0, 30.0), QColor(Qt::white)); // inside the hole
    EXPECT_EQ(pixel(-5.0, 30.0), QColor(Qt::white)); // margin
    EXPECT_EQ(pixel(0.0, 30.0), QColor(0x11, 0x11, 0x11)); // outline, 0.4 mm = 4.7 px wide
    EXPECT_EQ(pixel(30.0, 30.0), QColor(0x11, 0x11, 0x11)); // hole contour
    // The y flip puts y = 60 at 10 mm from the top, pixel row 118; without it this sample would
    // land on the bottom edge.
    EXPECT_EQ(pixel(50.0, 60.0), QColor(0x11, 0x11, 0x11)); // top of the outline is at the top of the page
}

TEST(FlatTemplateTest, ThinLinesAreStillOnePixelWide)
{
    const FlatTemplateImage page
        = renderFlatTemplate({rectangle(0.0, 0.0, 100.0, 60.0)}, options(10.0, 0.05));
    ASSERT_FALSE(page.image.isNull());
    // Row 40 mm crosses the left edge of the outline at half its height, away from the corners,
    // where a second line would darken the sample.
    const int row = static_cast<int>(40.0 * kPixelsPerMm);
    const int column = static_cast<int>(10.0 * kPixelsPerMm);
    // The line is only 0.05 mm = 0.59 pixels wide as requested, and its ink may be spread over
    // neighbouring columns. Taking the darkest of three pixels avoids depending on which one
    // receives most of it.
    int darkest = 255;
    for (int x = column - 1; x <= column + 1; ++x)
        darkest = std::min(darkest, qGray(page.image.pixel(x, row)));
    EXPECT_LT(darkest, 160);
}

TEST(FlatTemplateTest, ScaleBarIsFiftyMillimetresOrOneInch)
{
    struct Case {
        bool imperial;
        double barPixels;
        std::size_t ticks;
    };
    // The metric bar has a tick every 10 mm, six with both ends, over 590.6 pixels. The inch bar
    // is 300 pixels long with five ticks, one every quarter inch.
    for (const Case c : {Case {false, 50.0 * kPixelsPerMm, 6}, Case {true, 300.0, 5}}) {
        const FlatTemplateImage page
            = renderFlatTemplate({rectangle(0.0, 0.0, 100.0, 60.0)}, options(10.0, 0.4, c.imperial));
        ASSERT_FALSE(page.image.isNull());
        // The bar line lies 8 mm below the margin under the drawing, from one margin in.
        const double barY = (60.0 + 2 * 10.0 + 8.0) * kPixelsPerMm;
        const double x0 = 10.0 * kPixelsPerMm;
        // The scan ends 20 pixels past the bar, so a bar that is too long or an extra tick just
        // beyond its end would show up, while the rest of the strip is ignored.
        const int right = static_cast<int>(x0 + c.barPixels + 20);
        // 1 mm above the line every tick shows; 2 mm above only the two end ticks.
        const std::vector<double> ticks
            = darkRuns(page.image, static_cast<int>(barY - kPixelsPerMm), 0, right);
        ASSERT_EQ(ticks.size(), c.ticks) << "imperial " << c.imperial;
        EXPECT_NEAR(ticks.front(), x0, 1.5);
        EXPECT_NEAR(ticks.back() - ticks.front(), c.barPixels, 1.5);
        EXPECT_EQ(darkRuns(page.image, static_cast<int>(barY - 2.0 * kPixelsPerMm), 0, right).size(), 2u);
        const std::vector<double> line = darkRuns(page.image, static_cast<int>(std::lround(barY)), 0, right);
        // Tick marks would merge into this run, so a gap anywhere in the bar is what raises the
        // count above one.
        ASSERT_EQ(line.size(), 1u); // one continuous bar
    }
}

TEST(FlatTemplateTest, CaptionIsDrawnRightOfTheScaleBarOnlyWhenGiven)
{
    const auto inkRightOfBar = [](const QString& caption) {
        FlatTemplateOptions o = options();
        o.caption = caption;
        const FlatTemplateImage page = renderFlatTemplate({rectangle(0.0, 0.0, 150.0, 60.0)}, o);
        // The region starts below the drawing and its lower margin, at 80 mm, and 4 mm to the
        // right of the 50 mm bar, at 64 mm. It runs to the page edges.
        const int top = static_cast<int>((60.0 + 20.0) * kPixelsPerMm);
        const int left = static_cast<int>((10.0 + 50.0 + 4.0) * kPixelsPerMm);
        int ink = 0;
        for (int y = top; y < page.image.height(); ++y)
            for (int x = left; x < page.image.width(); ++x)
                ink += dark(page.image, x, y) ? 1 : 0;
        return ink;
    };
    // Zero ink without a caption proves that the region holds nothing else, so the ink counted in
    // the next call belongs to the caption. That call asks for a loose minimum because glyph
    // pixels depend on the font in use.
    EXPECT_EQ(inkRightOfBar(QString()), 0);
    EXPECT_GT(inkRightOfBar(QStringLiteral("150.0 x 60.0 mm")), 50);
}

TEST(FlatTemplateTest, RejectedContoursGiveNoImageAndTheirReason)
{
    struct Case {
        const char* name;
        QList<QPolygonF> contours;
        const char* error;
        // Tells whether a page size is still reported with the error. Only the outline that is too
        // large has one; the other rejected inputs leave the width at zero or below.
        bool sized;
    };
    const QPolygonF twoPoints {QPointF(0, 0), QPointF(10, 0)};
    // The second row has a usable rectangle after the bad contour, which shows that a later
    // contour does not stand in for the outline. The third has enough points, but all on one line,
    // so it encloses no area.
    const Case cases[] = {
        {"no contours", {}, "empty", false},
        {"first contour of two points", {twoPoints, rectangle(0, 0, 10, 10)}, "empty", false},
        {"flat outline", {QPolygonF {QPointF(0, 0), QPointF(5, 0), QPointF(10, 0)}}, "degenerate", false},
        {"2 m outline", {rectangle(0, 0, 2000.0, 2000.0)}, "too_large", true},
    };
    for (const Case& c : cases) {
        const FlatTemplateImage page = renderFlatTemplate(c.contours, options());
        EXPECT_TRUE(page.image.isNull()) << c.name;
        EXPECT_EQ(page.error.toStdString(), c.error) << c.name;
        EXPECT_EQ(page.pageWidthMm > 0.0, c.sized) << c.name;
    }
}

/// A circle of radius 20 mm with 0.3 mm stair steps, `n` points.
QPolygonF steppedCircle(int n)
{
    QPolygonF out;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * i / n;
        // Even points lie at 19.7 mm and odd ones at 20.3 mm. With an even n the steps alternate
        // all the way round; with n = 7 the first and last points are neighbours at the same
        // radius.
        const double r = 20.0 + (i % 2 ? 0.3 : -0.3);
        out << QPointF(r * std::cos(a), r * std::sin(a));
    }
    return out;
}

TEST(SmoothContoursTest, PointsMoveAtMostTheLimitAndShortContoursStay)
{
    const QPolygonF seven = steppedCircle(7);
    const QPolygonF stepped = steppedCircle(64);
    const QList<QPolygonF> input {stepped, seven};

    // A limit of zero or less switches smoothing off and gives the contours back as they were.
    EXPECT_EQ(smoothContours(input, 0.0), input);
    EXPECT_EQ(smoothContours(input, -1.0), input);

    const QList<QPolygonF> smoothed = smoothContours(input, 0.4);
    ASSERT_EQ(smoothed.size(), 2);
    EXPECT_EQ(smoothed[1], seven); // 7 points are never smoothed
    ASSERT_EQ(smoothed[0].size(), stepped.size());
    double largest = 0.0;
    for (qsizetype i = 0; i < stepped.size(); ++i) {
        const QPointF d = smoothed[0][i] - stepped[i];
        largest = std::max(largest, std::hypot(d.x(), d.y()));
    }
    EXPECT_LE(largest, 0.4 + 1e-12);
    // Points sit 0.3 mm off the middle radius, so a shift above 0.25 mm means that the zigzag was
    // nearly levelled; the 0.4 mm limit leaves room for that.
    EXPECT_GT(largest, 0.25); // the steps were taken out
    // A tight limit holds as well.
    const QList<QPolygonF> tight = smoothContours({stepped}, 0.05);
    // Here the limit is smaller than the 0.3 mm steps, so it is the limit, not the smoothing
    // itself, that has to hold the points back.
    for (qsizetype i = 0; i < stepped.size(); ++i) {
        const QPointF d = tight[0][i] - stepped[i];
        EXPECT_LE(std::hypot(d.x(), d.y()), 0.05 + 1e-12);
    }
}

} // namespace
