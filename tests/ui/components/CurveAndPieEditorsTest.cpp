/*
 * Sends synthetic mouse events straight to a curve editor and a pie selector, then compares the
 * resulting points, angles and signal counts with worked numbers; the curve's own interpolation is
 * tested without a widget. The two fixtures fix the widget size and turn curve values or angles
 * into pixels, so a change to a widget's margins or radii must be repeated in them. State carries
 * over within a test: later steps rely on the points, regions and selection left by earlier ones,
 * and a drag needs its press before its moves.
 */
#include "ui/components/CurveEditorWidget.h"
#include "ui/components/PieChartRegionSelector.h"

#include "scene/ControlCurve.h"
#include "scene/MeasurementUnits.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// sendEvent delivers synchronously, so the widget's new state can be checked on the next line
// without running an event loop or showing the widget.
void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt reports the buttons still held after the event: none after a release, but the pressed one
    // during a move, which is how a widget can tell a drag from hovering.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// ---- control curve -------------------------------------------------------------------------

TEST(ControlCurveTest, InterpolatesWithoutOvershootAndClamps)
{
    // With no points the curve falls back to yMin.
    ControlCurve none;
    none.yMin = 2;
    none.yMax = 5;
    EXPECT_DOUBLE_EQ(none.valueAt(0.4), 2.0);

    // A single point gives a constant, and the result is still clamped to the range: 7 becomes
    // yMax, 5.
    ControlCurve one {{{0.3, 7.0}}, false, -5.0, 5.0};
    EXPECT_DOUBLE_EQ(one.valueAt(0.9), 5.0);

    // A smooth curve through these three points could rise above 10 beside the peak. The 101
    // samples check that it does not, with 1e-12 left for rounding.
    ControlCurve peak {{{0, 0}, {0.5, 10}, {1, 0}}, false, -15, 15};
    EXPECT_DOUBLE_EQ(peak.valueAt(0.5), 10.0);
    for (int i = 0; i <= 100; ++i)
        EXPECT_LE(peak.valueAt(i / 100.0), 10.0 + 1e-12);

    // Beyond the last point the end value holds, so 1.7 gives 10 rather than an extrapolated 17.
    ControlCurve line {{{0, 0}, {1, 10}}, false, -15, 15};
    EXPECT_NEAR(line.valueAt(0.37), 3.7, 1e-12) << "a straight line is reproduced exactly";
    EXPECT_DOUBLE_EQ(line.valueAt(1.7), 10.0);

    // The period is 1: both 1.25 and -0.75 wrap to 0.25.
    ControlCurve periodic {{{0, 1}, {0.4, 3}, {1, 1}}, true, -15, 15};
    EXPECT_NEAR(periodic.valueAt(1.25), periodic.valueAt(0.25), 1e-12);
    EXPECT_NEAR(periodic.valueAt(-0.75), periodic.valueAt(0.25), 1e-12);

    // Two points at one x make a segment of zero width; the first point's value is expected, not a
    // division by zero.
    ControlCurve doubled {{{0.5, 2}, {0.5, 6}}, false, -15, 15};
    EXPECT_DOUBLE_EQ(doubled.valueAt(0.5), 2.0);
}

// ---- curve editor --------------------------------------------------------------------------

class CurveEditorTest : public ::testing::Test {
protected:
    void SetUp() override { editor.resize(320, 160); } // plot 264 x 114 from (44, 24)
    // Turns curve coordinates into widget pixels. Pixel y grows downwards, hence the subtraction
    // from the plot's bottom, 138. For a range of 0 to 1, at(0.5, 0.5) is (44 + 132, 138 - 57) =
    // (176, 81). The range is read from the current curve, so call setCurve first.
    QPointF at(double x, double y) const
    {
        const ControlCurve c = editor.curve();
        return {44 + x * 264, 24 + 114 - (y - c.yMin) / (c.yMax - c.yMin) * 114};
    }
    CurveEditorWidget editor;
};

TEST_F(CurveEditorTest, AxisLabelsTakeTheLanguagesDecimalSeparator)
{
    editor.setCurve({{{0, 0}, {1, 0}}, false, -15, 15});
    // Has to be a named local that outlives the axisLabels call; a temporary would end before the
    // labels are formatted. They are expected as y from top to bottom with one decimal, then x
    // from left to right with two.
    const ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
    EXPECT_EQ(editor.axisLabels(), (QStringList {"15,0", "7,5", "0,0", "-7,5", "-15,0", "0,00", "0,25", "0,50",
                                       "0,75", "1,00"}));
}

TEST_F(CurveEditorTest, ClicksAddPointsClampedIntoThePlot)
{
    QSignalSpy changed(&editor, &CurveEditorWidget::curveChanged);
    // Pixel 20 lies left of the plot, which starts at 44, so x clamps to 0.
    mouse(&editor, QEvent::MouseButtonPress, QPointF(20, 80)); // left margin, far from both points
    mouse(&editor, QEvent::MouseButtonRelease, QPointF(20, 80));
    // x is (176 - 44) / 264 = 0.5, and y clamps to the top of the range, 1.
    mouse(&editor, QEvent::MouseButtonPress, QPointF(176, 5)); // above the plot
    ASSERT_EQ(changed.count(), 2);
    const auto pts = editor.curve().points;
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_DOUBLE_EQ(pts[0].first, 0.0);
    EXPECT_DOUBLE_EQ(pts[2].first, 0.5);
    EXPECT_DOUBLE_EQ(pts[2].second, 1.0);
    // The order is checked as non-strict because the first click put its point at x = 0, where
    // another may already lie.
    for (std::size_t i = 1; i < pts.size(); ++i)
        EXPECT_LE(pts[i - 1].first, pts[i].first);
}

TEST_F(CurveEditorTest, DragStaysBetweenNeighboursAndRightClickKeepsTwoPoints)
{
    editor.setCurve({{{0, 0}, {0.5, 0.5}, {1, 0}}, false, 0, 1});
    QSignalSpy changed(&editor, &CurveEditorWidget::curveChanged);
    mouse(&editor, QEvent::MouseButtonPress, at(0.5, 0.5));
    mouse(&editor, QEvent::MouseMove, at(1.2, 0.8));
    // Both moves clamp to the same place, yet each still counts as a change.
    mouse(&editor, QEvent::MouseMove, at(1.4, 0.8));
    mouse(&editor, QEvent::MouseButtonRelease, at(1.4, 0.8));
    EXPECT_EQ(changed.count(), 3) << "one per move and one at the release";
    // The dragged point stops 1e-4 short of its neighbour at x = 1, so the two never share an x.
    // The tolerance of 0.01 on y is a little over one pixel, 1 / 114.
    EXPECT_NEAR(editor.curve().points[1].first, 1.0 - 1e-4, 1e-12);
    EXPECT_NEAR(editor.curve().points[1].second, 0.8, 0.01);

    mouse(&editor, QEvent::MouseButtonPress, at(0, 0), Qt::RightButton);
    EXPECT_EQ(editor.curve().points.size(), 2u) << "an end point of three can go";
    mouse(&editor, QEvent::MouseButtonPress, at(1, 0), Qt::RightButton);
    EXPECT_EQ(editor.curve().points.size(), 2u) << "two points are the minimum";
}

TEST_F(CurveEditorTest, PeriodicEndsShareOneValueAndStayPinned)
{
    // Ends that differ are averaged on setCurve: (0.2 + 0.6) / 2 = 0.4.
    editor.setCurve({{{0, 0.2}, {0.5, 0.5}, {1, 0.6}}, true, 0, 1});
    EXPECT_DOUBLE_EQ(editor.curve().points.front().second, 0.4);
    EXPECT_DOUBLE_EQ(editor.curve().points.back().second, 0.4);
    mouse(&editor, QEvent::MouseButtonPress, at(0, 0.4));
    // A single move takes the end from 0.4 to (0.4 + 1.0) / 2 = 0.7. Another move to the same
    // place would bring it nearer to 1, so the number of move events matters here. The x of 0.3 is
    // ignored.
    mouse(&editor, QEvent::MouseMove, at(0.3, 1.0));
    mouse(&editor, QEvent::MouseButtonRelease, at(0.3, 1.0));
    const auto pts = editor.curve().points;
    EXPECT_DOUBLE_EQ(pts.front().first, 0.0);
    EXPECT_NEAR(pts.front().second, 0.7, 0.01) << "the end follows half-way per move";
    EXPECT_DOUBLE_EQ(pts.front().second, pts.back().second);
    mouse(&editor, QEvent::MouseButtonPress, at(1, pts.back().second), Qt::RightButton);
    EXPECT_EQ(editor.curve().points.size(), 3u) << "periodic ends cannot be removed";
}

TEST_F(CurveEditorTest, NormalisesSetCurveAndFlattensOnDoubleClick)
{
    // An empty list becomes a flat line at yMin, and a lone point a flat line at its own height;
    // both run from 0 to 1.
    editor.setCurve({{}, false, 2, 5});
    EXPECT_EQ(editor.curve().points, (std::vector<std::pair<double, double>> {{0, 2}, {1, 2}}));
    editor.setCurve({{{0.6, 3}}, false, 2, 5});
    EXPECT_EQ(editor.curve().points, (std::vector<std::pair<double, double>> {{0, 3}, {1, 3}}));

    editor.setCurve({{{0, 3}, {0.5, 4.5}, {1, 2}}, false, 2, 5});
    QSignalSpy changed(&editor, &CurveEditorWidget::curveChanged);
    // The flat level expected is 3, the height of the first point, not the mean of the three.
    mouse(&editor, QEvent::MouseButtonDblClick, QPointF(5, 5)); // far from every point
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(editor.curve().points, (std::vector<std::pair<double, double>> {{0, 3}, {1, 3}}));
    // The requested level is clamped to yMax.
    editor.resetFlat(99);
    EXPECT_DOUBLE_EQ(editor.curve().points[0].second, 5.0);
}

// ---- pie-chart region selector -------------------------------------------------------------

std::vector<std::pair<double, double>> angles(const PieChartRegionSelector& pie)
{
    // Pairs come in storage order, which is not the order around the circle once a region has been
    // squeezed in.
    std::vector<std::pair<double, double>> out;
    for (const FlangeRegion& r : pie.regions())
        out.emplace_back(r.startAngle, r.endAngle);
    return out;
}

FlangeRegion region(double s, double e)
{
    FlangeRegion r;
    r.startAngle = s;
    r.endAngle = e;
    return r;
}

TEST(PieChartRegionSelectorTest, AddPlacesNewRegionsInGapsOrShrinksTheLargest)
{
    PieChartRegionSelector pie;
    QSignalSpy changed(&pie, &PieChartRegionSelector::regionsChanged);
    // The angles asked for are ignored: the first region takes the full circle, and the next one
    // takes its last 45°.
    pie.addRegion(region(10, 20));
    EXPECT_EQ(angles(pie), (std::vector<std::pair<double, double>> {{0, 360}}));
    pie.addRegion({});
    EXPECT_EQ(angles(pie), (std::vector<std::pair<double, double>> {{0, 315}, {315, 360}}));
    pie.addRegion({}); // no gap: the largest [0, 315] gives up its last 45°
    EXPECT_EQ(angles(pie), (std::vector<std::pair<double, double>> {{0, 270}, {315, 360}, {270, 315}}));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(pie.displaySlices().size(), 3u);

    // Keep shrinking until the largest region cannot give 10° and keep its own 10°.
    int added = 3;
    // Regions of at least 10° allow 36 at most on the circle, so 40 rounds are enough to reach the
    // point where the count stops growing.
    for (int i = 0; i < 40; ++i) {
        pie.addRegion({});
        if (static_cast<int>(pie.regions().size()) == added)
            break;
        added = static_cast<int>(pie.regions().size());
    }
    const int before = changed.count();
    pie.addRegion({});
    EXPECT_EQ(changed.count(), before) << "nothing is added when no place can be made";
    for (const FlangeRegion& r : pie.regions()) {
        // Adding 360 before the modulo handles a region that crosses 0°: 350 to 10 gives 20. A
        // full circle, 0 to 360, gives 0 and is read as 360 below.
        const double span = std::fmod(r.endAngle - r.startAngle + 360.0, 360.0);
        EXPECT_GE(span == 0.0 ? 360.0 : span, 10.0 - 1e-9);
    }
}

TEST(PieChartRegionSelectorTest, NewRegionsAreCentredInTheLargestGap)
{
    struct Case {
        int regionsBefore; ///< regions added to an empty selector
        int removed;       ///< the one removed to open a gap
        std::pair<double, double> added;
    };
    // In the second case [315, 360] remains, so the gap runs from 0 to 315 with its middle at
    // 157.5; 30° to each side gives 127.5 to 187.5.
    const Case cases[] = {
        {3, 2, {270, 315}},    // a 45° gap is filled exactly
        {2, 0, {127.5, 187.5}}, // a 315° gap gets 60° in its middle
    };
    for (const Case& c : cases) {
        PieChartRegionSelector pie;
        for (int i = 0; i < c.regionsBefore; ++i)
            pie.addRegion({});
        pie.removeRegion(c.removed);
        pie.addRegion({});
        // A new region is appended, so it is the last one whatever its angle.
        EXPECT_EQ(angles(pie).back(), c.added) << c.regionsBefore << " " << c.removed;
    }
}

TEST(PieChartRegionSelectorTest, RemovingShiftsTheSelectionBeforeAnnouncingTheChange)
{
    PieChartRegionSelector pie;
    for (int i = 0; i < 3; ++i)
        pie.addRegion({});
    pie.setSelectedRegion(2);
    // Recording starts after setSelectedRegion, so that the initial selection is not in the list.
    std::vector<QString> order;
    QObject::connect(&pie, &PieChartRegionSelector::regionSelected,
                     [&](int i) { order.push_back(QStringLiteral("selected %1").arg(i)); });
    QObject::connect(&pie, &PieChartRegionSelector::regionsChanged, [&] { order.push_back("changed"); });
    // Region 2 is selected and becomes 1 when region 0 goes. Removing 1 then removes the selected
    // region itself, giving -1. Index 5 does not exist and must emit nothing.
    pie.removeRegion(0);
    pie.removeRegion(1);
    pie.removeRegion(5);
    EXPECT_EQ(order, (std::vector<QString> {"selected 1", "changed", "selected -1", "changed"}));

    FlangeRegion settings;
    settings.startAngle = 100;
    settings.endAngle = 120;
    settings.flareAngle = 30;
    // One above the largest 8-bit channel value, which makes the slice's QColor invalid.
    settings.red = 256;
    const auto stored = pie.regions()[0];
    // Takes over the settings but keeps the stored angles, so 100 and 120 must not appear.
    pie.updateRegion(0, settings);
    EXPECT_EQ(pie.regions()[0].startAngle, stored.startAngle);
    EXPECT_EQ(pie.regions()[0].endAngle, stored.endAngle);
    EXPECT_EQ(pie.regions()[0].flareAngle, 30);
    EXPECT_FALSE(pie.displaySlices()[0].color.isValid());
}

class PieDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pie.resize(400, 400); // centre (200, 200), R 180, ring middle 135
        pie.addRegion({});
        pie.addRegion({}); // [0, 315] and [315, 360]
    }
    // Angles start at the top and run clockwise: 0° is (200, 65) and 90° is (335, 200) at the
    // default radius.
    QPointF ringPoint(double angle, double radius = 135) const
    {
        const double rad = angle * M_PI / 180.0;
        return {200 + radius * std::sin(rad), 200 - radius * std::cos(rad)};
    }
    PieChartRegionSelector pie;
};

TEST_F(PieDragTest, SharedBoundaryMovesBothInQuarterDegreesAndKeepsTenDegrees)
{
    pie.setSelectedRegion(1);
    mouse(&pie, QEvent::MouseButtonPress, ringPoint(315)); // start handle, shared with region 0's end
    // Snaps to the nearest quarter degree: 299.9 becomes 300.
    mouse(&pie, QEvent::MouseMove, ringPoint(299.9));
    auto a = angles(pie);
    EXPECT_DOUBLE_EQ(a[1].first, 300.0);
    EXPECT_DOUBLE_EQ(a[0].second, 300.0);
    EXPECT_DOUBLE_EQ(a[0].first, 0.0) << "the neighbour's other boundary stays";
    // Region 1 ends at 360 and must keep 10°, so the shared boundary stops at 350 for both
    // regions.
    mouse(&pie, QEvent::MouseMove, ringPoint(355)); // would leave region 1 with 5°
    a = angles(pie);
    EXPECT_DOUBLE_EQ(a[1].first, 350.0);
    EXPECT_DOUBLE_EQ(a[0].second, 350.0);
    mouse(&pie, QEvent::MouseButtonRelease, ringPoint(355));
}

TEST_F(PieDragTest, MovedRegionStopsWhereItWouldOverlap)
{
    pie.addRegion({}); // [0, 270], [315, 360], [270, 315]
    pie.removeRegion(2);
    // Pressing in the middle of [315, 360] grabs the whole region. Moving by -87.5° would put it
    // at 227.5 to 272.5, over region 0, so it stops against that region's end at 270 and keeps its
    // width of 45°.
    mouse(&pie, QEvent::MouseButtonPress, ringPoint(337.5));
    ASSERT_EQ(pie.selectedRegion(), 1);
    mouse(&pie, QEvent::MouseMove, ringPoint(250));
    mouse(&pie, QEvent::MouseButtonRelease, ringPoint(250));
    EXPECT_EQ(angles(pie)[1], std::make_pair(270.0, 315.0));
}

TEST_F(PieDragTest, PressOnTheRingSelectsAndOutsideClearsTheSelection)
{
    // Created after SetUp, so the count covers just the two presses.
    QSignalSpy selected(&pie, &PieChartRegionSelector::regionSelected);
    mouse(&pie, QEvent::MouseButtonPress, ringPoint(90));
    mouse(&pie, QEvent::MouseButtonRelease, ringPoint(90));
    EXPECT_EQ(pie.selectedRegion(), 0);
    mouse(&pie, QEvent::MouseButtonPress, QPointF(200, 200)); // the centre disc
    EXPECT_EQ(pie.selectedRegion(), -1);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(1).at(0).toInt(), -1);
}

} // namespace
