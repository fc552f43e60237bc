/*
 * Tests the unrolled torso map on which brace pads, trim lines and features are drawn and edited.
 * A small harness builds synthetic map data, picks a size where pixels equal degrees and
 * millimetres, and sends mouse events straight to the widget; the tests then compare signals,
 * design values and rendered pixels. Pads and signals use design angles, while the picture uses
 * display angles, 90 degrees higher and wrapped, which puts the back in the middle and splits the
 * front over both edges. During a drag the moves send previews and the release may send a commit.
 */
#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"

#include "scene/MeasurementUnits.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

using scoliosis::ui::ScoliosisBraceMapWidget;

namespace {

// A 400 mm tall torso of 800 mm circumference. At 402 x 440 px the plot is
// 360 x 400 px: one pixel per display degree and one per millimetre, so the
// expected pixels below are exact.
constexpr int kWidth = 402;
// The margins are 34 px on the left, 8 on the right and 20 above and below, so the plot runs from
// x 34 to 394 and from y 20 to 420.
constexpr int kHeight = 440;
// 2 * pi * r gives the 800 mm circumference, so one display degree, one pixel wide, covers about
// 2.22 mm of surface.
constexpr double kRadius = 400.0 / std::numbers::pi;
// With the 40 rows below, a cell is 10 degrees wide and 10 mm high.
constexpr int kColumns = 36;
constexpr int kRows = 40;

scoliosis::SurfaceMap grid(float value)
{
    scoliosis::SurfaceMap map;
    map.columns = kColumns;
    map.rows = kRows;
    map.zStart = 0.0;
    map.zEnd = 400.0;
    // The widget needs columns times rows values, here 1440; a grid with fewer counts as no data.
    // Row 0 is the lowest row.
    map.values.assign(static_cast<std::size_t>(kColumns * kRows), value);
    return map;
}

std::shared_ptr<scoliosis::BraceMapData> mapData()
{
    auto data = std::make_shared<scoliosis::BraceMapData>();
    data->valid = true;
    // The two grids hold different values so that a test can tell which one the widget read.
    data->deviation = grid(0.0f);
    data->anatomy = grid(20.0f);
    data->rowRadius.assign(kRows, kRadius);
    // Levels go downwards from 380 mm in steps of 15: n = 0 gives 380 and n = 4 gives 320.
    for (std::size_t n = 0; n < data->levelZ.size(); ++n)
        data->levelZ[n] = 380.0 - 15.0 * static_cast<double>(n);
    data->asisZ = 80.0;
    data->trim.upper.fill(350.0);
    data->trim.lower.fill(50.0);
    return data;
}

scoliosis::BracePad pad(double angle, double width, double height)
{
    scoliosis::BracePad p;
    p.angle = angle;
    p.width = width;
    p.height = height;
    return p;
}

// Holds its own widget, so a selection or a drag cannot carry over from one instance to another.
// The widget is never shown; events and render() reach it directly.
struct Map {
    explicit Map(
        ScoliosisBraceMapWidget::Mode mode, std::shared_ptr<const scoliosis::BraceMapData> data = mapData())
        : widget(mode)
    {
        widget.resize(kWidth, kHeight);
        widget.setMapData(std::move(data));
    }

    // `heights` gives the centre height of the pad with the same index. A shorter list leaves the
    // last pads without a place on the map.
    void setPads(std::vector<scoliosis::BracePad> pads, std::vector<double> heights)
    {
        scoliosis::BraceDesign design;
        design.valid = true;
        design.pads = std::move(pads);
        widget.setDesign(design, heights, {});
    }

    void send(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
    {
        // Moves carry no held button, so the widget has to follow a drag from the press it
        // received and not from the event's button state. A double click is sent with the button
        // down, like a press.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
            ? Qt::MouseButtons()
            : Qt::MouseButtons(button);
        QMouseEvent event(type, pos, widget.mapToGlobal(pos),
            type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    void press(QPointF pos) { send(QEvent::MouseButtonPress, pos); }
    void move(QPointF pos) { send(QEvent::MouseMove, pos); }
    void release(QPointF pos) { send(QEvent::MouseButtonRelease, pos); }
    void drag(QPointF from, QPointF to)
    {
        press(from);
        move(to);
        release(to);
    }

    /// The pixel of design angle `angle` at height `z`.
    QPointF at(double angle, double z) const
    {
        // Design angle -90, the back, becomes display angle 0 in the middle; 90, the front,
        // becomes 180 at the right edge; 180 becomes 270 and wraps to -90.
        return widget.mapToPixel(ScoliosisBraceMapWidget::wrapAngle(angle + 90.0), z);
    }

    QImage render()
    {
        // The same format and a cleared start for each render make two images comparable as a
        // whole.
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        widget.render(&image);
        return image;
    }

    ScoliosisBraceMapWidget widget;
};

// ---- geometry ----

TEST(ScoliosisBraceMapWidgetTest, HeightForWidthFollowsTheTorsoAtTrueScaleWithinItsLimits)
{
    Map map(ScoliosisBraceMapWidget::Pads);
    // 800 px of circumference for 400 mm of height, plus the 40 px margins.
    EXPECT_EQ(map.widget.heightForWidth(842), 440);
    // 442 px leaves 400 for the plot, which is half scale: 200 + 40 = 240. At 4000 px the true
    // height would be 1979 + 40, far above the cap.
    EXPECT_EQ(map.widget.heightForWidth(442), 260); // 240, raised to the least height
    EXPECT_EQ(map.widget.heightForWidth(4000), 900); // capped

    ScoliosisBraceMapWidget empty(ScoliosisBraceMapWidget::Pads);
    // A 120 mm radius has a circumference of about 754 mm. On 800 px of plot, 400 mm then take
    // about 424 px, and 424 + 40 = 464.
    EXPECT_EQ(empty.heightForWidth(842), 464); // 0-400 mm around a 120 mm radius
    EXPECT_TRUE(empty.hasHeightForWidth());
}

TEST(ScoliosisBraceMapWidgetTest, AnglesWrapIntoTheHalfOpenCircleAndTheSpineSitsInTheMiddle)
{
    // The range leaves out -180 and includes 180, so the seam has a single value: -180 and 540
    // both come out as 180.
    const std::pair<double, double> cases[] = {{0.0, 0.0}, {180.0, 180.0}, {-180.0, 180.0}, {190.0, -170.0},
        {-190.0, 170.0}, {540.0, 180.0}, {-360.0, 0.0}};
    for (const auto& [angle, wrapped] : cases)
        EXPECT_DOUBLE_EQ(ScoliosisBraceMapWidget::wrapAngle(angle), wrapped) << angle;

    Map map(ScoliosisBraceMapWidget::Pads);
    EXPECT_DOUBLE_EQ(map.at(-90.0, 400.0).x(), 34.0 + 180.0); // back: middle, top row at zMax
    EXPECT_DOUBLE_EQ(map.at(-90.0, 400.0).y(), 20.0);
    EXPECT_DOUBLE_EQ(map.at(180.0, 0.0).x(), 34.0 + 90.0); // patient's left: left half, bottom at zMin
    EXPECT_DOUBLE_EQ(map.at(180.0, 0.0).y(), 420.0);
    EXPECT_DOUBLE_EQ(map.at(0.0, 0.0).x(), 34.0 + 270.0); // right: right half
    // pixelToMap answers in display angles: x 214 is 180 px into the plot, which is angle 0, and y
    // 120 is 100 px below the top, which is 400 - 100 = 300 mm.
    const QPointF back = map.widget.pixelToMap(QPointF(214.0, 120.0));
    EXPECT_DOUBLE_EQ(back.x(), 0.0);
    EXPECT_DOUBLE_EQ(back.y(), 300.0);
}

// ---- pads: selection and hit tests ----

TEST(ScoliosisBraceMapWidgetTest, OverlappingPadsGiveTheSmallestAreaThenTheFirstListed)
{
    Map map(ScoliosisBraceMapWidget::Pads);
    // The areas are 10800, 3000 and 3000. The large pad loses on size, and the tie between the
    // other two goes to the lower index, 1.
    map.setPads(
        {pad(-90.0, 120.0, 90.0), pad(-90.0, 60.0, 50.0), pad(-90.0, 50.0, 60.0)}, {200.0, 200.0, 200.0});
    QSignalSpy selected(&map.widget, &ScoliosisBraceMapWidget::padSelected);

    const QPointF overlap = map.at(-90.0, 200.0);
    EXPECT_EQ(map.widget.hitTestPad(overlap), 1);
    map.press(overlap);
    map.release(overlap);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 1);
    // Only the large pad reaches 40 mm above the centre.
    EXPECT_EQ(map.widget.hitTestPad(map.at(-90.0, 240.0)), 0);
}

TEST(ScoliosisBraceMapWidgetTest, PressesSelectAndDeselectWithoutMovingAnything)
{
    Map map(ScoliosisBraceMapWidget::Pads);
    map.setPads(
        {pad(-90.0, 80.0, 60.0), pad(0.0, 80.0, 60.0), pad(180.0, 80.0, 60.0)}, {200.0, 200.0, 200.0});
    QSignalSpy selected(&map.widget, &ScoliosisBraceMapWidget::padSelected);
    QSignalSpy moved(&map.widget, &ScoliosisBraceMapWidget::padMoved);
    // The front at 300 mm. The pads span 170 to 230 mm, so none lies under this point.
    const QPointF empty = map.at(90.0, 300.0);

    map.press(empty); // nothing selected, nothing hit
    map.release(empty);
    EXPECT_EQ(selected.count(), 0);

    map.press(map.at(180.0, 200.0)); // press and release on a pad without moving
    map.release(map.at(180.0, 200.0));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 2);
    EXPECT_EQ(moved.count(), 0);

    map.press(empty); // empty map with pad 2 selected: deselect, no drag
    map.move(empty + QPointF(20.0, 20.0));
    map.release(empty + QPointF(20.0, 20.0));
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(1).at(0).toInt(), -1);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(map.widget.selectedPad(), -1);
}

TEST(ScoliosisBraceMapWidgetTest, SelectionOutOfRangeBecomesNoneWithoutASignal)
{
    Map map(ScoliosisBraceMapWidget::Pads);
    map.setPads({pad(-90.0, 80.0, 60.0), pad(0.0, 80.0, 60.0)}, {200.0, 200.0});
    QSignalSpy selected(&map.widget, &ScoliosisBraceMapWidget::padSelected);
    // Selecting from code is silent, as the zero count at the end confirms.
    map.widget.setSelectedPad(1);
    EXPECT_EQ(map.widget.selectedPad(), 1);
    map.widget.setSelectedPad(5);
    EXPECT_EQ(map.widget.selectedPad(), -1);
    map.widget.setSelectedPad(1);
    // Index 1 no longer exists in the shorter list, so the selection has to go with it; a stale
    // index would point past the pads.
    map.setPads({pad(-90.0, 80.0, 60.0)}, {200.0});
    EXPECT_EQ(map.widget.selectedPad(), -1);
    EXPECT_EQ(selected.count(), 0);
}

TEST(ScoliosisBraceMapWidgetTest, PadWithoutAHeightIsNeitherDrawnNorHit)
{
    Map alone(ScoliosisBraceMapWidget::Pads);
    alone.setPads({pad(-90.0, 80.0, 60.0)}, {200.0});
    Map map(ScoliosisBraceMapWidget::Pads);
    // Two pads but one height. The lists may differ in length, so a pad index has to be checked
    // against the heights before it is used there.
    map.setPads({pad(-90.0, 80.0, 60.0), pad(0.0, 80.0, 60.0)}, {200.0});

    EXPECT_EQ(map.widget.hitTestPad(map.at(0.0, 200.0)), -1);
    EXPECT_TRUE(map.widget.padOutline(1, 32).isEmpty());
    EXPECT_EQ(map.render(), alone.render());
    QSignalSpy selected(&map.widget, &ScoliosisBraceMapWidget::padSelected);
    map.press(map.at(0.0, 200.0));
    map.release(map.at(0.0, 200.0));
    EXPECT_EQ(selected.count(), 0);
}

// ---- pads: drags ----

TEST(ScoliosisBraceMapWidgetTest, MovedPadCommitsOnReleaseOnlyWhenItChanged)
{
    Map map(ScoliosisBraceMapWidget::Pads);
    map.setPads({pad(-90.0, 80.0, 60.0)}, {200.0});
    QSignalSpy moved(&map.widget, &ScoliosisBraceMapWidget::padMoved);
    const QPointF centre = map.at(-90.0, 200.0);

    map.press(centre);
    map.move(centre + QPointF(30.0, -20.0)); // 30 degrees towards the right, 20 mm up
    map.release(centre + QPointF(30.0, -20.0));
    // One preview from the move and one commit from the release.
    ASSERT_EQ(moved.count(), 2);
    EXPECT_FALSE(moved.at(0).at(3).toBool());
    EXPECT_TRUE(moved.at(1).at(3).toBool());
    EXPECT_DOUBLE_EQ(moved.at(1).at(1).toDouble(), -60.0);
    // The signal carries the change in height, 20, while padHeights() holds the resulting 220.
    EXPECT_DOUBLE_EQ(moved.at(1).at(2).toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(map.widget.padHeights()[0], 220.0);

    moved.clear(); // out and back: previews, but nothing to commit
    // The first drag left the pad here, so the second has to grab it at its new place.
    const QPointF now = map.at(-60.0, 220.0);
    map.press(now);
    map.move(now + QPointF(15.0, 0.0));
    map.move(now);
    map.release(now);
    // Two moves, two previews. The release adds nothing because the pad ended where this drag
    // began.
    ASSERT_EQ(moved.count(), 2);
    EXPECT_FALSE(moved.at(1).at(3).toBool());
}

TEST(ScoliosisBraceMapWidgetTest, PadDraggedOverTheSeamComesBackAtTheOtherEdge)
{
    Map map(ScoliosisBraceMapWidget::Pads);
    map.setPads({pad(100.0, 120.0, 60.0)}, {200.0}); // display angle -170, at the left edge
    QSignalSpy moved(&map.widget, &ScoliosisBraceMapWidget::padMoved);
    // Display angle -170 is x 44, so 30 px to the left is x 14, outside the plot. The drag has to
    // carry on beyond the map's edge.
    const QPointF centre = map.at(100.0, 200.0);
    map.drag(centre, centre - QPointF(30.0, 0.0)); // 20 degrees beyond the left edge
    ASSERT_FALSE(moved.isEmpty());
    // -170 - 30 = -200 wraps to display angle 160, which is design angle 70.
    const double angle = moved.last().at(1).toDouble();
    EXPECT_DOUBLE_EQ(angle, 70.0);
    EXPECT_DOUBLE_EQ(map.widget.design().pads[0].angle, 70.0);

    // Its centre now lies at display angle 160 (right edge); its left part is still at the left edge.
    EXPECT_EQ(map.widget.hitTestPad(map.widget.mapToPixel(160.0, 200.0)), 0);
    // From 160 to -178 it is 22 degrees across the seam, within the pad's half width. A hit test
    // using the plain difference of 338 degrees would miss it.
    EXPECT_EQ(map.widget.hitTestPad(map.widget.mapToPixel(-178.0, 200.0)), 0);
    Map without(ScoliosisBraceMapWidget::Pads);
    // Comparing with a map that has no pads shows that both parts are painted as well as hit.
    const QImage withPad = map.render(), bare = without.render();
    const QPoint right = map.widget.mapToPixel(165.0, 200.0).toPoint();
    const QPoint left = map.widget.mapToPixel(-178.0, 200.0).toPoint();
    EXPECT_NE(withPad.pixel(right), bare.pixel(right));
    EXPECT_NE(withPad.pixel(left), bare.pixel(left));
}

TEST(ScoliosisBraceMapWidgetTest, ResizeHandleClampsToTwentyAndThreeHundredAndAlwaysCommits)
{
    Map map(ScoliosisBraceMapWidget::Pads);
    map.setPads({pad(-90.0, 100.0, 80.0)}, {200.0});
    map.widget.setSelectedPad(0);
    QSignalSpy resized(&map.widget, &ScoliosisBraceMapWidget::padResized);
    QSignalSpy selected(&map.widget, &ScoliosisBraceMapWidget::padSelected);

    // A press and release on the handle without moving: one commit with the size unchanged.
    const QPointF handle = map.widget.padHandlePoint(0);
    map.press(handle);
    map.release(handle);
    // A resize commits even when nothing changed, unlike a move, which stays silent in that case.
    ASSERT_EQ(resized.count(), 1);
    EXPECT_DOUBLE_EQ(resized.at(0).at(1).toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(resized.at(0).at(2).toDouble(), 80.0);
    EXPECT_TRUE(resized.at(0).at(3).toBool());
    EXPECT_EQ(selected.count(), 0);

    resized.clear();
    const QPointF centre = map.at(-90.0, 200.0);
    // The handle point is still right, because the first press and release left the size alone.
    map.press(handle);
    // The pad's centre is at (214, 220), so this point is 195 px above it. As the centre stays
    // put, the height would become 390 mm; it stops at 300.
    map.move(QPointF(kWidth - 10.0, 25.0)); // far away
    // At the centre the size would shrink to nothing, which the lower limit of 20 prevents.
    map.move(centre); // onto the centre
    map.release(centre);
    // Two previews, then a commit that repeats the last size.
    ASSERT_EQ(resized.count(), 3);
    EXPECT_DOUBLE_EQ(resized.at(0).at(1).toDouble(), 300.0);
    EXPECT_DOUBLE_EQ(resized.at(0).at(2).toDouble(), 300.0);
    EXPECT_FALSE(resized.at(0).at(3).toBool());
    EXPECT_DOUBLE_EQ(resized.at(2).at(1).toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(resized.at(2).at(2).toDouble(), 20.0);
    EXPECT_TRUE(resized.at(2).at(3).toBool());
    EXPECT_DOUBLE_EQ(map.widget.design().pads[0].angle, -90.0); // the centre stays
}

TEST(ScoliosisBraceMapWidgetTest, DoubleClickOnEmptyMapRequestsAPadThere)
{
    Map map(ScoliosisBraceMapWidget::Pads);
    map.setPads({pad(-90.0, 80.0, 60.0)}, {200.0});
    QSignalSpy added(&map.widget, &ScoliosisBraceMapWidget::padAddRequested);
    map.send(QEvent::MouseButtonDblClick, map.at(-90.0, 200.0)); // on the pad
    map.send(QEvent::MouseButtonDblClick, QPointF(10.0, 200.0)); // left of the map
    EXPECT_EQ(added.count(), 0);
    map.send(QEvent::MouseButtonDblClick, map.at(30.0, 120.0));
    ASSERT_EQ(added.count(), 1);
    // The signal gives a design angle: the click at display angle 120 is turned back into 30.
    EXPECT_DOUBLE_EQ(added.at(0).at(0).toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(added.at(0).at(1).toDouble(), 120.0);
}

// ---- trim ----

TEST(ScoliosisBraceMapWidgetTest, TrimPointOffsetIsLimitedAndCommitsOnlyWhenChanged)
{
    Map map(ScoliosisBraceMapWidget::Trim);
    QSignalSpy trim(&map.widget, &ScoliosisBraceMapWidget::trimOffsetChanged);
    // Sector 6 at -90 and sector 2 at 90 both fit steps of 45 degrees counted from design angle 0,
    // as 270 / 45 = 6.
    const QPointF back = map.at(-90.0, 350.0); // sector 6, upper line

    map.press(back);
    map.move(back - QPointF(0.0, 200.0)); // 200 mm up, beyond the plot
    ASSERT_EQ(trim.count(), 1);
    EXPECT_EQ(trim.at(0).at(0).toInt(), 6);
    EXPECT_TRUE(trim.at(0).at(1).toBool());
    // The 200 mm pull is held at 120, in the signal and in the stored offset alike.
    EXPECT_DOUBLE_EQ(trim.at(0).at(2).toDouble(), 120.0);
    EXPECT_DOUBLE_EQ(map.widget.design().trim.upperOffsets[6], 120.0);
    map.move(back); // back to the press height
    map.release(back);
    // The second move is the second preview. It undoes the change, so the release has nothing to
    // commit.
    EXPECT_EQ(trim.count(), 2);

    const QPointF frontLower = map.at(90.0, 50.0); // sector 2 lies on the right edge
    map.press(frontLower);
    map.move(frontLower + QPointF(0.0, 300.0));
    map.release(frontLower + QPointF(0.0, 300.0));
    // One more preview and this time a commit, for the lower line, with the 300 mm pull held at
    // -120.
    ASSERT_EQ(trim.count(), 4);
    EXPECT_EQ(trim.at(3).at(0).toInt(), 2);
    EXPECT_FALSE(trim.at(3).at(1).toBool());
    EXPECT_DOUBLE_EQ(trim.at(3).at(2).toDouble(), -120.0);
    EXPECT_TRUE(trim.at(3).at(3).toBool());
}

// ---- features ----

TEST(ScoliosisBraceMapWidgetTest, FrontOpeningSplitsOverBothEdgesAndAnEmptyEmbossTextDrawsNothing)
{
    const auto render = [](const scoliosis::BraceDesign& design) {
        // A new map for each design, so the images differ by the design alone.
        Map map(ScoliosisBraceMapWidget::Features);
        map.widget.setDesign(design, {}, {});
        return map.render();
    };
    scoliosis::BraceDesign closed;
    closed.opening.type = scoliosis::OpeningType::None;
    scoliosis::BraceDesign front = closed;
    front.opening.type = scoliosis::OpeningType::Anterior;
    // 60 mm of an 800 mm circumference is 27 degrees. The front lies on the seam, so 13.5 px fall
    // at each edge: x 34 to 47.5 and x 380.5 to 394.
    front.opening.gap = 60.0; // 13.5 degrees to each side of the front
    const QImage bare = render(closed), open = render(front);
    // Scans columns from `from` up to but not including `to` and stops at the first pixel that
    // differs.
    const auto changedBetween = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = 30; y < 400; ++y)
                if (bare.pixel(x, y) != open.pixel(x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE(changedBetween(35, 48)); // left edge half band
    EXPECT_TRUE(changedBetween(381, 394)); // right edge half band
    EXPECT_FALSE(changedBetween(60, 370)); // nothing in between

    scoliosis::BraceDesign emptyText = closed;
    // Switching the emboss on is not enough: without text the image must equal the bare one, and a
    // single letter has to change it.
    emptyText.emboss.enabled = true;
    EXPECT_EQ(render(emptyText), bare);
    emptyText.emboss.text = "A";
    EXPECT_NE(render(emptyText), bare);
}

// ---- background, readout and missing data ----

TEST(ScoliosisBraceMapWidgetTest, BackgroundUnrollsTheGridAndReadoutAlwaysReadsTheDeviation)
{
    auto data = mapData();
    // Numbers one row so that a readout reveals which column it came from. Row 5 covers 50 to 60
    // mm, hence the height of 52 used below.
    for (int c = 0; c < kColumns; ++c)
        data->deviation.values[static_cast<std::size_t>(5 * kColumns + c)] = static_cast<float>(c);
    // A cell that holds no number gets a colour of its own, distinct from that of zero deviation.
    data->deviation.values[0] = std::numeric_limits<float>::quiet_NaN(); // bottom row, right side
    Map map(ScoliosisBraceMapWidget::Pads, data);
    const QImage& image = map.widget.backgroundImage();
    ASSERT_EQ(image.size(), QSize(kColumns, kRows));
    // Grid column 0 (design -180..-170) shows at display angle -90..-80: image column 9.
    EXPECT_EQ(image.pixel(9, kRows - 1), qRgb(0x78, 0x78, 0x80));
    // Image rows run downwards and grid rows upwards, so grid row 0 is image row kRows - 1, and
    // this top cell is an ordinary zero.
    EXPECT_EQ(image.pixel(9, 0), qRgb(0xdb, 0xde, 0xe3));
    EXPECT_EQ(image.pixel(8, kRows - 1), qRgb(0xdb, 0xde, 0xe3));

    // Row 5 holds its column number: design angle 0 is column 18.
    const QString here = map.widget.hoverReadout(map.at(0.0, 52.0));
    EXPECT_TRUE(here.contains(ortivex::measure::lengthValue(18.0, 1))) << here.toStdString();
    // Mode 1 colours the map from the anatomy grid, which is 20 throughout, while the readout goes
    // on reporting the deviation.
    map.widget.setBackgroundMode(1);
    EXPECT_EQ(map.widget.backgroundImage().pixel(20, 20), qRgb(0xee, 0xe4, 0xd2));
    EXPECT_EQ(map.widget.hoverReadout(map.at(0.0, 52.0)), here);

    // Painting and dragging read the image; they never rebuild it.
    const qint64 key = map.widget.backgroundImage().cacheKey();
    map.render();
    map.move(map.at(10.0, 100.0));
    map.render();
    // A QImage gets a new cache key when its pixels are changed or it is replaced by a rebuilt
    // one, so an equal key shows it was left alone.
    EXPECT_EQ(map.widget.backgroundImage().cacheKey(), key);
}

TEST(ScoliosisBraceMapWidgetTest, GridWithoutEnoughCellsCountsAsNoData)
{
    struct Case {
        const char* name;
        int columns;
        int rows;
        std::size_t values;
    };
    // With no columns or no rows the product is 0, and with negative columns it is -1440. Counting
    // the values would let these pass, so both dimensions have to be above zero as well.
    const Case cases[] = {
        {"one value short", kColumns, kRows, static_cast<std::size_t>(kColumns * kRows - 1)},
        {"no values", kColumns, kRows, 0},
        {"no columns", 0, kRows, static_cast<std::size_t>(kColumns * kRows)},
        {"negative columns", -kColumns, kRows, static_cast<std::size_t>(kColumns * kRows)},
        {"no rows", kColumns, 0, static_cast<std::size_t>(kColumns * kRows)},
    };
    for (const Case& c : cases) {
        auto data = mapData();
        // Both grids are altered alike, so neither background mode has anything to show.
        data->deviation.columns = data->anatomy.columns = c.columns;
        data->deviation.rows = data->anatomy.rows = c.rows;
        data->deviation.values.resize(c.values, 3.0f);
        data->anatomy.values.resize(c.values, 3.0f);
        Map map(ScoliosisBraceMapWidget::Pads, data);
        EXPECT_TRUE(map.widget.backgroundImage().isNull()) << c.name;
        // The readout shows a dash in place of a value. 399 mm lies in the top row, near the end
        // of the value list.
        EXPECT_TRUE(map.widget.hoverReadout(map.at(-90.0, 399.0)).contains(QStringLiteral("—"))) << c.name;
        map.widget.setBackgroundMode(1);
        EXPECT_TRUE(map.widget.backgroundImage().isNull()) << c.name;
        map.move(map.at(-90.0, 399.0)); // paints the readout
        map.render();
    }
}

TEST(ScoliosisBraceMapWidgetTest, MissingOrInvalidMapDataShowsTheEmptyMessageAndStartsNoDrag)
{
    auto invalid = mapData();
    invalid->valid = false;
    // A null pointer and data marked invalid have to behave the same.
    for (const auto& data : {std::shared_ptr<scoliosis::BraceMapData>(), invalid}) {
        Map map(ScoliosisBraceMapWidget::Pads, data);
        // A pad lies right under the press, so it is the lack of usable map data that keeps the
        // drag from starting.
        map.setPads({pad(-90.0, 80.0, 60.0)}, {200.0});
        QSignalSpy selected(&map.widget, &ScoliosisBraceMapWidget::padSelected);
        QSignalSpy moved(&map.widget, &ScoliosisBraceMapWidget::padMoved);
        QSignalSpy added(&map.widget, &ScoliosisBraceMapWidget::padAddRequested);
        const QPointF centre = map.at(-90.0, 200.0);
        map.drag(centre, centre + QPointF(20.0, 0.0));
        // Free map area at 360 mm, where a double click on valid data would request a pad.
        map.send(QEvent::MouseButtonDblClick, QPointF(60.0, 60.0));
        EXPECT_EQ(selected.count() + moved.count() + added.count(), 0);
        EXPECT_TRUE(map.widget.backgroundImage().isNull());
        EXPECT_EQ(map.widget.heightForWidth(842), 464);

        // Only the message: the frame corner keeps the widget background and the middle has text.
        const QImage image = map.render();
        const QRgb background = qRgb(0x0f, 0x17, 0x2a);
        // The plot's top left corner, where a drawn frame would have left its colour.
        EXPECT_EQ(image.pixel(34, 20), background);
        bool text = false;
        // One differing pixel in a 24 px band around the middle is enough, so the check does not
        // depend on the wording or the font.
        for (int x = 0; x < kWidth && !text; ++x)
            for (int y = kHeight / 2 - 12; y < kHeight / 2 + 12 && !text; ++y)
                text = image.pixel(x, y) != background;
        EXPECT_TRUE(text);
    }
}

} // namespace
