/*
 * Feeds clicks, hovers, segment drags and workspace events to the crop handler over the bus and
 * checks the markers, the spline and the events it publishes in return. Positions are given in
 * plate coordinates and turned into display pixels where an event needs them. Marker and curve
 * edits go through the shared command history, so tests use commands.undo() both to check an edit
 * and to get back to a known marker set for the next step.
 */
#include "tools/crop/CropHandler.h"

#include "core/AppSessionEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/MarkerEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropTestScene.h"
#include "scene/ToolClickEvents.h"
#include "core/ViewportEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <cmath>

using croptest::Point;

namespace {

/// Markers at (10,10), (40,10), (40,40): d(first) = 30 mm, so the loop closes
/// within 18 mm of the first marker and the preview shows within 27 mm.
const std::vector<Point> kThree{{10, 10, 0}, {40, 10, 0}, {40, 40, 0}};

class CropHandlerTest : public testing::Test, protected croptest::CropHandlerScene {
protected:
    CropHandlerTest()
    {
        // Only watched event types can be read back later. The test of the drawn state adds its
        // own type, because it counts those events from its start.
        recorder.watch<CropLoopClosedEvent>("closed")
            .watch<OverlayHintRequestedEvent>("hint")
            .watch<CropOpenLineReadyEvent>("open")
            .watch<MarkersBeingDeletedEvent>("deleted")
            .watch<CropCircleCutSupportedEvent>("circle")
            .watch<CropSegmentDragStateChangedEvent>("drag");
    }
    void placeThree()
    {
        for (const Point& p : kThree)
            click(p);
    }
    void hover(const Point& p)
    {
        // The event takes pixels, so the plate position goes through the camera's projection
        // first.
        const auto d = display(p);
        bus->publish(CropMarkerHoverEvent{d[0], d[1], renderer});
    }
    Point markerAt(int id)
    {
        // Reads the centre of the actor's bounds, which matches the placed point within the tests'
        // tolerance. An unknown id throws.
        const double* c = markers()->markers.at(id)->mesh->actor->GetCenter();
        return {c[0], c[1], c[2]};
    }
    /// Display position of the curve sample halfway between two anchors.
    std::array<double, 2> midCurve(std::size_t anchor)
    {
        // Needs a following anchor, so the last one is not a valid argument: with the square's
        // four anchors only 0 to 2 work, and the closing segment is out of reach.
        const auto& a = spline.anchorSamples();
        // Integer mean of two sample indices; anchors at samples 0 and 51 would give sample 25.
        const vtkIdType i = (a[anchor] + a[anchor + 1]) / 2;
        double p[3];
        spline.curve()->GetPoint(i, p);
        return display({p[0], p[1], p[2]});
    }
    void injectSquare()
    {
        // Gives a closed loop with markers 1 to 4 in this order, without any clicks.
        bus->publish(CropInjectLoopRequestedEvent{{{15, 15, 0}, {45, 15, 0}, {45, 45, 0}, {15, 45, 0}}});
    }
};

} // namespace

TEST_F(CropHandlerTest, ClosesNearTheFirstMarkerAndShowsThePreviewFromAWiderRadius)
{
    click({10, 10, 0});
    click({40, 10, 0});
    click({10, 12, 0}); // two markers: the same click near the first adds a third
    EXPECT_EQ(markerCount(), 3);
    // Removes the extra marker, so that the next click completes the triangle on which the radii
    // below are based.
    commands.undo();
    click({40, 40, 0});
    ASSERT_EQ(markerCount(), 3);
    EXPECT_TRUE(recorder.all<CropOpenLineReadyEvent>().back().ready);

    hover({10, 10 + 25, 0}); // 25 mm: inside 0.9 d, outside 0.6 d
    EXPECT_TRUE(spline.isPreviewShown());
    // 28 mm is beyond 0.9 x 30 = 27 mm, so the preview goes away again.
    hover({10, 10 + 28, 0});
    EXPECT_FALSE(spline.isPreviewShown());
    hover({10, 10 + 25, 0});
    // The limit is 0.6 x 30 = 18 mm: 20 mm still appends a marker, while 17 mm further down closes
    // the loop.
    click({10, 10 + 20, 0}); // outside the closing radius: appended
    EXPECT_EQ(markerCount(), 4);
    EXPECT_FALSE(handler->isLoopClosed());
    // Back to three markers, so the closing click is measured against the same triangle.
    commands.undo();

    click({10, 10 + 17, 0}); // within 0.6 d: closes, no marker
    EXPECT_EQ(markerCount(), 3);
    EXPECT_TRUE(handler->isLoopClosed());
    EXPECT_TRUE(spline.isClosed());
    EXPECT_FALSE(spline.isPreviewShown());
    ASSERT_FALSE(recorder.all<CropLoopClosedEvent>().empty());
    EXPECT_TRUE(recorder.all<CropLoopClosedEvent>().back().closed);
    EXPECT_EQ(recorder.all<OverlayHintRequestedEvent>().back().text, "Loop closed — edit mode");
    commands.undo(); // reopens
    EXPECT_FALSE(handler->isLoopClosed());
}

TEST_F(CropHandlerTest, AClickOnAClosedLoopInsertsBetweenTheNearestSegmentsEnds)
{
    injectSquare(); // 1 (15,15), 2 (45,15), 3 (45,45), 4 (15,45)
    ASSERT_TRUE(handler->isLoopClosed());
    // The point lies 1 mm off the edge y = 45. The new marker takes id 4 and the markers after it
    // move up by one, so an id kept from before an insertion may name another marker.
    click({30, 46, 0}); // near the segment 3 -> 4
    ASSERT_EQ(markerCount(), 5);
    EXPECT_NEAR(markerAt(4)[0], 30, 1e-6);
    EXPECT_NEAR(markerAt(5)[0], 15, 1e-6); // the old 4 is now 5
    // On the closing segment no marker follows, so the new one goes to the end of the list as
    // number 6 and nothing is renumbered.
    click({14, 30, 0});                    // near the closing segment 5 -> 1: appended
    EXPECT_NEAR(markerAt(6)[1], 30, 1e-6);
}

TEST_F(CropHandlerTest, PressAndReleaseOnTheCurveInsertsAMarkerAndEscapeInsertsNothing)
{
    injectSquare();
    auto d = midCurve(0);
    bus->publish(CropSegmentPressEvent{d[0], d[1], renderer});
    ASSERT_TRUE(handler->isSegmentDragArmed());
    // Rounding shifts each axis by at most half a pixel, so the pointer moves about 3.5 px at most
    // and stays under the 5 px limit.
    bus->publish(CropSegmentDragMoveEvent{static_cast<int>(std::lround(d[0] + 3)), static_cast<int>(std::lround(d[1]))});
    bus->publish(CropSegmentDragEndEvent{false}); // moved under 5 px: a click
    EXPECT_EQ(markerCount(), 5);

    // The inserted marker changed the curve and its anchors, so the grab position has to be
    // computed anew.
    d = midCurve(1);
    bus->publish(CropSegmentPressEvent{d[0], d[1], renderer});
    ASSERT_TRUE(handler->isSegmentDragArmed());
    // 30 px is well past the click limit, so without Escape this would have been a real drag.
    bus->publish(CropSegmentDragMoveEvent{static_cast<int>(d[0] + 30), static_cast<int>(d[1])});
    bus->publish(CropSegmentDragEndEvent{true}); // Escape
    EXPECT_EQ(markerCount(), 5);
    EXPECT_FALSE(spline.dragActive());
    const auto drags = recorder.all<CropSegmentDragStateChangedEvent>();
    // Two presses, each with one event for its start and one for its end, the cancelled one
    // included.
    ASSERT_EQ(drags.size(), 4u);
    EXPECT_FALSE(drags.back().dragging);
}

TEST_F(CropHandlerTest, ADraggedStretchBecomesOneUndoableAdjustment)
{
    injectSquare();
    const auto d = midCurve(0);
    const auto& a = spline.anchorSamples();
    // The same index that midCurve(0) used, so the sample read here is the one under the pointer.
    const vtkIdType grabbed = (a[0] + a[1]) / 2;
    const double y0 = spline.curve()->GetPoint(grabbed)[1];
    bus->publish(CropSegmentPressEvent{d[0], d[1], renderer});
    // Display y grows upwards in VTK, so 30 px less pulls the stretch towards smaller y on the
    // plate.
    bus->publish(CropSegmentDragMoveEvent{static_cast<int>(d[0]), static_cast<int>(d[1] - 30)});
    const double dragged = spline.curve()->GetPoint(grabbed)[1];
    EXPECT_LT(dragged, y0 - 1.0);
    bus->publish(CropSegmentDragEndEvent{false});
    // A drag past the click limit moves curve samples and adds no marker.
    EXPECT_EQ(markerCount(), 4);
    ASSERT_TRUE(commands.undo());
    EXPECT_NEAR(spline.curve()->GetPoint(grabbed)[1], y0, 1e-9);
    ASSERT_TRUE(commands.redo());
    EXPECT_NEAR(spline.curve()->GetPoint(grabbed)[1], dragged, 1e-9);
}

TEST_F(CropHandlerTest, BandModeTakesTwoPointsAndOnlyHintsAtTheThird)
{
    bus->publish(CropBandCutActivateRequestedEvent{});
    ASSERT_TRUE(handler->inBandMode());
    click({10, 30, 0});
    click({50, 30, 0});
    click({30, 50, 0});
    EXPECT_EQ(markerCount(), 2);
    EXPECT_EQ(recorder.all<OverlayHintRequestedEvent>().back().text,
              "Band cut works with two points — drag the points to adjust");
    // Segment drags are refused in band mode.
    const auto d = display({30, 30, 0});
    // (30, 30) is the midpoint of the line from (10, 30) to (50, 30), so the press hits the curve
    // and is refused because of the mode, not for lack of a target.
    bus->publish(CropSegmentPressEvent{d[0], d[1], renderer});
    EXPECT_FALSE(handler->isSegmentDragArmed());
}

TEST_F(CropHandlerTest, NewCropRemovesEveryMarkerAndReportsTheCount)
{
    // With no markers there is nothing to delete, so no event may go out.
    bus->publish(CropNewRequestedEvent{});
    EXPECT_TRUE(recorder.all<MarkersBeingDeletedEvent>().empty());
    for (const Point& p : std::vector<Point>{{10, 10, 0}, {20, 10, 0}, {30, 10, 0}, {40, 10, 0}, {50, 10, 0}})
        click(p);
    bus->publish(CropNewRequestedEvent{});
    EXPECT_EQ(markerCount(), 0);
    // One event for the whole removal, carrying the number of markers, and not one event per
    // marker.
    ASSERT_EQ(recorder.all<MarkersBeingDeletedEvent>().size(), 1u);
    EXPECT_EQ(recorder.all<MarkersBeingDeletedEvent>().back().count, 5);
    EXPECT_FALSE(commands.undo()); // the marker commands left the history with the markers
}

// The panel offers Start Over only while the line has a point: the first
// point, undo back to none, redo, a new crop and a ready-made loop.
TEST_F(CropHandlerTest, TheDrawnStateFollowsTheFirstPointUndoAndANewCrop)
{
    recorder.watch<CropLineDrawnEvent>("drawn");
    // Turns the latest event into text, with "none" for no event so far, so a state that was never
    // published cannot pass for "no".
    const auto drawn = [&] {
        const auto all = recorder.all<CropLineDrawnEvent>();
        return all.empty() ? std::string("none") : std::string(all.back().drawn ? "yes" : "no");
    };
    bus->publish(CropToolActivateRequestedEvent{});
    EXPECT_EQ(drawn(), "no");
    click({10, 10, 0});
    EXPECT_EQ(drawn(), "yes") << "one point is already a line to start over";
    commands.undo();
    // commands.undo() is called directly here, so the test has to publish the event itself; the
    // handler reports the new state in response.
    bus->publish(UndoRedoPerformedEvent{}); // as the session does after each undo
    EXPECT_EQ(markerCount(), 0);
    EXPECT_EQ(drawn(), "no");
    commands.redo();
    bus->publish(UndoRedoPerformedEvent{});
    EXPECT_EQ(drawn(), "yes");
    click({40, 10, 0});
    const std::size_t published = recorder.all<CropLineDrawnEvent>().size();
    // The four are activation (no), first point (yes), undo (no) and redo (yes). An event goes out
    // when the state changes, not for each click.
    EXPECT_EQ(published, 4u) << "a second point changes nothing";
    bus->publish(CropNewRequestedEvent{});
    EXPECT_EQ(drawn(), "no");
    injectSquare();
    EXPECT_EQ(drawn(), "yes");
}

TEST_F(CropHandlerTest, WorkspaceSelectionChoosesTheStrategyAndReportsCircleSupport)
{
    bus->publish(WorkspaceSelectedEvent{"Head Socket Design"});
    bus->publish(WorkspaceSelectedEvent{"Lower Extremity"});
    const auto circle = recorder.all<CropCircleCutSupportedEvent>();
    // Each selection reports once, also when the new workspace offers no circle.
    ASSERT_EQ(circle.size(), 2u);
    EXPECT_TRUE(circle[0].supported);
    EXPECT_FALSE(circle[1].supported);
}

TEST_F(CropHandlerTest, MarkerHighlightIsRestoredOnlyForTheHighlightedMarker)
{
    placeThree();
    // The property belongs to the actor, so later reads through this pointer see the colour the
    // handler sets.
    vtkProperty* property = markers()->markers.at(2)->mesh->actor->GetProperty();
    double before[3];
    // Copies the colour, because GetColor() without an argument returns a pointer into the
    // property, whose values change with the highlight.
    property->GetColor(before);
    bus->publish(SelectedMarkerForInteractorEvent{2});
    EXPECT_DOUBLE_EQ(property->GetColor()[1], 0.55);
    // The end of a drag on marker 1 must not touch the highlight of marker 2.
    bus->publish(MarkerDragEndedEvent{1});
    EXPECT_DOUBLE_EQ(property->GetColor()[1], 0.55);
    bus->publish(MarkerDragEndedEvent{2});
    EXPECT_DOUBLE_EQ(property->GetColor()[1], before[1]);
    // -1 stands for no highlighted marker.
    EXPECT_EQ(handler->highlightedMarker(), -1);
}
