/*
 * Checks the slice view mostly by rendering it to an image and sampling single pixels. Two helpers
 * sort a pixel by its red channel: 200 and above but not background is a grid line, below 200 is
 * ink. The grid step and the closed-outline test are static functions and are called directly with
 * numbers.
 */
#include "ui/components/tools/SliceContourView.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

const QColor kSliceBackground("#ffffff");

QImage renderSlice(SliceContourView& view, int w, int h)
{
    view.resize(w, h);
    return view.grab().toImage();
}

SliceContourView::Contour sliceOutline(double x0, double y0, double x1, double y1)
{
    return {{QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)}, QColor("#16a34a"), false};
}

/// A grid line passes here: lighter than ink, yet not plain background.
bool sliceGridded(const QImage& image, int x, int y)
{
    const QColor colour(image.pixel(x, y));
    return colour != kSliceBackground && colour.red() >= 200;
}

/// Darker than the grid: something drawn in the label colour passes here.
bool sliceInked(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y)).red() < 200;
}

} // namespace

TEST(SliceContourViewTest, GridStepKeepsLinesAtLeast24PixelsApart)
{
    struct Case {
        double pixelsPerMm;
        double step;
    };
    // 24 divided by the scale is the smallest step allowed, and the result is a round step at or
    // above it: 1.32 px/mm needs 18.2 mm and gets 20, 4.8 needs exactly 5 and gets 5. At 0.01 that
    // would be 2400 mm, but the step stops at 500.
    for (const Case& c : {Case {1.32, 20.0}, Case {4.8, 5.0}, Case {2.4, 10.0}, Case {0.96, 25.0},
             Case {0.3, 100.0}, Case {0.01, 500.0}}) {
        EXPECT_DOUBLE_EQ(SliceContourView::gridStepMm(c.pixelsPerMm), c.step) << c.pixelsPerMm;
    }
}

TEST(SliceContourViewTest, OutlinesCloseOnlyWhenTheEndsMeet)
{
    // The gap back to the start is 10, no longer than the sides, so the outline counts as closed.
    const QList<QPointF> polygon {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(SliceContourView::closesLoop(polygon));
    const QList<QPointF> openCut {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}};
    EXPECT_FALSE(SliceContourView::closesLoop(openCut)); // 8 apart, median segment 1
    EXPECT_FALSE(SliceContourView::closesLoop({{2, 2}, {2, 2}, {2, 2}})); // no length at all
    EXPECT_FALSE(SliceContourView::closesLoop({{2, 2}}));
}

TEST(SliceContourViewTest, WithoutPointsOrRoomTheViewShowsThePlainGrid)
{
    SliceContourView view;
    EXPECT_EQ(view.minimumHeight(), 162);
    QImage empty = renderSlice(view, 200, 200);
    EXPECT_TRUE(sliceGridded(empty, 28, 150));
    EXPECT_TRUE(sliceGridded(empty, 100, 56));
    // Row 150 is plain at x = 40, so the hit at x = 28 belongs to a vertical line.
    EXPECT_EQ(QColor(empty.pixel(40, 150)), kSliceBackground);

    view.setContours({sliceOutline(0, 0, 10, 10), {{}, Qt::red, false}});
    // The plot keeps 18 px free on both sides, so a width of 36 leaves nothing to draw in.
    QImage narrow = renderSlice(view, 36, 200);
    EXPECT_TRUE(sliceGridded(narrow, 28, 150));
}

TEST(SliceContourViewTest, MidlineSitsAtZeroOrAtTheOutlinesOwnCentre)
{
    SliceContourView view;
    // 110 mm in a 300 px view: 2.4 px/mm, 10 mm grid, plot from x = 18.
    view.setContours({sliceOutline(10, 0, 120, 110)});
    QImage right = renderSlice(view, 300, 300);
    // (65 - 10) * 2.4 + 18 = 150. Zero lies outside 10 to 120, so the centre is used.
    EXPECT_TRUE(sliceInked(right, 150, 4)); // 65 mm, the outlines' centre
    EXPECT_FALSE(sliceInked(right, 18 + 24, 4));

    view.setContours({sliceOutline(-40, 0, 70, 110)});
    QImage straddling = renderSlice(view, 300, 300);
    // Here zero lies within the outline, 40 mm from its left edge, and 40 * 2.4 = 96.
    EXPECT_TRUE(sliceInked(straddling, 18 + 96, 4)); // x = 0 mm
    EXPECT_FALSE(sliceInked(straddling, 150, 4));
}

TEST(SliceContourViewTest, DarkModeChangesTheBackground)
{
    SliceContourView view;
    view.setDarkMode(true);
    EXPECT_EQ(QColor(renderSlice(view, 100, 100).pixel(40, 40)), QColor("#0f172a"));
}
