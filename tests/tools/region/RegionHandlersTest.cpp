/*
 * Drives the region selection and region push tools with bus events on a flat plate and checks
 * markers, loop state, overlay, mesh points and undo history. The fixture activates both handlers
 * on one scene, bus and command manager; each has its own press event type, so a click reaches one
 * tool, while undo acts on a shared history. World points are turned into display positions before
 * publishing, so a handler has to find the surface point again. The push tests follow a fixed
 * order: mark and confirm a region, place line markers, apply a preview, then clear or commit it.
 */
#include "tools/region/RegionPushHandler.h"
#include "tools/region/RegionSelectHandler.h"

#include "core/CommandManager.h"
#include "scene/SceneEvents.h"
#include "tools/MeshToolTestScene.h"
#include "tools/crop/CropTestScene.h"
#include "tools/region/LoopMarkerEditing.h"
#include "tools/region/RegionEvents.h"
#include "tools/region/RegionPush.h"
#include "scene/ToolClickEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

using croptest::Point;

namespace {

std::vector<int> ids(const MarkerHandler& handler)
{
    // Keeps the container's own iteration order, so a comparison with {1, 2, 3, 4} checks the
    // order as well as the ids.
    std::vector<int> out;
    for (const auto& [id, marker] : handler.markers)
        out.push_back(id);
    return out;
}

Point centreOf(const MarkerHandler& markers, int id)
{
    // Reads the centre of the actor's bounds, so a marker's place is checked as drawn. The id must
    // exist, since at() does not insert a missing one.
    const double* c = markers.markers.at(id)->mesh->actor->GetCenter();
    return {c[0], c[1], c[2]};
}

/// Records what the region selection hands to its strategy.
struct RecordingStrategy : IRegionDeformationStrategy {
    // The vector is borrowed and must outlive the strategy; each apply overwrites the cells of the
    // one before.
    explicit RecordingStrategy(std::vector<vtkIdType>* out) : cells(out) {}
    void apply(vtkPolyData*, const std::vector<vtkIdType>& c) override { *cells = c; }
    std::string kind() const override { return "recording"; }
    std::vector<vtkIdType>* cells;
};

/// The 60 x 60 plate seen from +z, with both region tools subscribed.
class RegionHandlersTest : public testing::Test, protected croptest::CropScene {
protected:
    RegionHandlersTest()
    {
        RegionToolContext context;
        context.scene = &module;
        context.bus = bus.get();
        context.commands = &commands;
        context.sceneView = &view;
        context.renderer = renderer;
        select = std::make_unique<RegionSelectHandler>(context);
        push = std::make_unique<RegionPushHandler>(context);
        select->subscribeToEvents();
        push->subscribeToEvents();
        select->activate();
        push->activate();
        select->setStrategy(std::make_unique<RecordingStrategy>(&strategyCells));
        recorder.watch<DefaultMeshSurfaceReplacedEvent>("replaced");
    }
    ~RegionHandlersTest() override
    {
        // The selection handler's strategy points at strategyCells, which is declared after the
        // handlers and would be destroyed before them. Resetting here ends the handlers first.
        select.reset();
        push.reset();
    }
    template <typename E>
    void at(const Point& p)
    {
        const auto d = display(p);
        bus->publish(E{d[0], d[1], renderer});
    }
    void selectClick(const Point& p) { at<RegionSelectPressEvent>(p); }
    void pushClick(const Point& p) { at<RegionPushPressEvent>(p); }
    void pushSquareRegion()
    {
        // Four corners of a 30 mm square. No fifth click near the first corner is needed, because
        // the confirm event closes the push loop itself.
        for (const Point& p : std::vector<Point>{{15, 15, 0}, {45, 15, 0}, {45, 45, 0}, {15, 45, 0}})
            pushClick(p);
        bus->publish(RegionPushConfirmRegionEvent{});
    }

    std::unique_ptr<RegionSelectHandler> select;
    std::unique_ptr<RegionPushHandler> push;
    std::vector<vtkIdType> strategyCells;
};

} // namespace

TEST(LoopMarkerEditing, OpenLineInsertsBeforeBetweenOrAfter)
{
    const std::vector<Point> line{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    // The result is the index the new point takes: 0 goes before the first point and 3, the size
    // of this line, appends. A line of one point has no segment to compare with, and the new point
    // goes after it.
    EXPECT_EQ(loopedit::openLineInsertIndex({-5, 1, 0}, line), 0);
    EXPECT_EQ(loopedit::openLineInsertIndex({5, 1, 0}, line), 1);
    EXPECT_EQ(loopedit::openLineInsertIndex({15, 1, 0}, line), 2);
    EXPECT_EQ(loopedit::openLineInsertIndex({25, 1, 0}, line), 3);
    EXPECT_EQ(loopedit::openLineInsertIndex({5, 1, 0}, {{0, 0, 0}}), 1);
}

TEST_F(RegionHandlersTest, SelectionLoopClosesNearTheFirstMarkerAndInsertsOnTheNearestSegment)
{
    // d(first) = 30: the loop closes within 18 mm.
    for (const Point& p : std::vector<Point>{{15, 15, 0}, {45, 15, 0}, {45, 45, 0}})
        selectClick(p);
    selectClick({15, 15 + 20, 0}); // 20 mm: appended
    ASSERT_EQ(ids(select->markers()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(select->isLoopClosed());
    // Both close radii are 0.6 of the distance to the first marker's nearest neighbour: 0.6 x 30 =
    // 18 at first, and 0.6 x 20 = 12 once marker 4 stands at (15, 35). This click is 10 mm away,
    // so it closes the loop and adds no marker.
    selectClick({15, 15 + 10, 0}); // now d(first) = 20, close radius 12 mm: closes
    EXPECT_TRUE(select->isLoopClosed());
    EXPECT_EQ(select->markers().markers.size(), 4u);

    // The click is 1 mm from the segment x = 45. Later markers move up by one id, so the corner at
    // y = 45 that was 3 is now 4.
    selectClick({46, 30, 0}); // near the segment 2 -> 3: becomes id 3
    ASSERT_EQ(select->markers().markers.size(), 5u);
    EXPECT_NEAR(centreOf(select->markers(), 3)[0], 46, 1e-6);
    EXPECT_NEAR(centreOf(select->markers(), 4)[1], 45, 1e-6);
    // The closing segment runs from the last marker back to the first, so appending already puts
    // the new marker between them and no id shifts.
    selectClick({13, 20, 0}); // near the closing segment: appended as 6
    EXPECT_NEAR(centreOf(select->markers(), 6)[0], 13, 1e-6);
}

TEST_F(RegionHandlersTest, PressOnAMarkerDragsItAndAStillReleaseRecordsNothing)
{
    for (const Point& p : std::vector<Point>{{15, 15, 0}, {45, 15, 0}, {45, 45, 0}})
        selectClick(p);
    vtkProperty* property = select->markers().markers.at(1)->mesh->actor->GetProperty();
    const double green = property->GetColor()[1];
    // This press also lies within the close radius of the first marker, but a hit on a marker has
    // to start a drag.
    selectClick({15, 15, 0});
    EXPECT_EQ(select->draggedMarker(), 1);
    EXPECT_DOUBLE_EQ(property->GetColor()[1], 0.55);
    bus->publish(RegionSelectReleaseEvent{});
    EXPECT_DOUBLE_EQ(property->GetColor()[1], green);
    // If the still release had recorded a move, this undo would take that back and three markers
    // would remain.
    commands.undo(); // the third insertion, not a move
    EXPECT_EQ(select->markers().markers.size(), 2u);

    selectClick({15, 15, 0});
    at<RegionSelectDragEvent>({20, 20, 0});
    bus->publish(RegionSelectReleaseEvent{});
    EXPECT_NEAR(centreOf(select->markers(), 1)[0], 20, 1e-6);
    commands.undo();
    EXPECT_NEAR(centreOf(select->markers(), 1)[0], 15, 1e-6);
}

TEST_F(RegionHandlersTest, ConfirmShowsTheCellsInsideAClosedLoopAndClearEmptiesEverything)
{
    for (const Point& p : std::vector<Point>{{15, 15, 0}, {45, 15, 0}, {45, 45, 0}, {15, 45, 0}})
        selectClick(p);
    bus->publish(RegionSelectConfirmRequestedEvent{}); // open loop: nothing
    EXPECT_TRUE(select->overlayActors().empty());
    // 5 mm from the first marker, inside its 18 mm close radius.
    selectClick({15, 20, 0});
    ASSERT_TRUE(select->isLoopClosed());
    bus->publish(RegionSelectConfirmRequestedEvent{});
    ASSERT_EQ(select->overlayActors().size(), 1u);
    // The square holds 900 mm^2 x 2 = 1800 triangles. The tolerance of 120 allows one triangle per
    // mm of the 120 mm outline, where cells may fall either way.
    EXPECT_NEAR(static_cast<double>(strategyCells.size()), 900.0 * 2, 120.0); // ~30 x 30 mm of 2 triangles per mm^2
    EXPECT_FALSE(select->overlayActors()[0]->GetPickable());

    bus->publish(RegionSelectClearRequestedEvent{});
    EXPECT_TRUE(select->markers().markers.empty());
    EXPECT_TRUE(select->overlayActors().empty());
    EXPECT_FALSE(select->isLoopClosed());
    bus->publish(RegionSelectClearRequestedEvent{}); // nothing left: still fine
}

TEST_F(RegionHandlersTest, PushConfirmClosesTheRegionAndLineModeWaitsForIt)
{
    // Line mode is refused while no region is confirmed, so the mode stays 0; confirming then
    // leaves the handler in mode 1.
    bus->publish(RegionPushSetModeEvent{1});
    EXPECT_EQ(push->mode(), 0);
    pushSquareRegion();
    EXPECT_TRUE(push->isLoopClosed());
    EXPECT_TRUE(push->isRegionConfirmed());
    EXPECT_EQ(push->mode(), 1);
    EXPECT_FALSE(push->regionCells().empty());
    pushClick({20, 30, 0});
    pushClick({40, 30, 0});
    // x = 10 is outside the square, which starts at 15: line markers are not confined to the
    // region.
    pushClick({10, 30, 0}); // before the first line marker
    EXPECT_NEAR(centreOf(push->lineMarkers(), 1)[0], 10, 1e-6);
    EXPECT_EQ(push->lineMarkers().markers.size(), 3u);
}

TEST_F(RegionHandlersTest, PushPreviewsFromTheBaseClearRestoresAndCommitUndoes)
{
    pushSquareRegion();
    const auto original = testsupport::pointsOf(scan()->polyData);
    bus->publish(RegionPushApplyEvent{2.0, 1.0}); // no line yet: the snapshot only
    EXPECT_TRUE(push->isPreviewActive());
    EXPECT_EQ(testsupport::pointsOf(scan()->polyData), original);
    pushClick({25, 30, 0});
    pushClick({35, 30, 0});
    EXPECT_EQ(push->lineMarkers().markers.size(), 0u); // no marker while the preview shows

    // Clicks are ignored while a preview shows, so it has to end before a second region can be
    // marked.
    push->reset(true);
    pushSquareRegion();
    pushClick({25, 30, 0});
    pushClick({35, 30, 0});
    bus->publish(RegionPushApplyEvent{2.0, 1.0});
    bus->publish(RegionPushApplyEvent{3.0, 1.0});
    double lowest = 0;
    // min(z, -z) is -|z|, so this finds the largest move off the plate's plane whichever way its
    // normals point.
    for (const auto& p : testsupport::pointsOf(scan()->polyData))
        lowest = std::min(lowest, std::min(p[2], -p[2]));
    EXPECT_NEAR(std::abs(lowest), 3.0, 0.2); // a push of 3 from the base, not 5

    bus->publish(RegionPushClearEvent{});
    EXPECT_EQ(testsupport::pointsOf(scan()->polyData), original);
    EXPECT_FALSE(commands.undo()); // the marker commands left the history

    pushSquareRegion();
    pushClick({25, 30, 0});
    pushClick({35, 30, 0});
    bus->publish(RegionPushApplyEvent{3.0, 1.0});
    // Taken before the commit, so the redo below is compared with exactly what the preview showed.
    const auto pushed = testsupport::pointsOf(scan()->polyData);
    bus->publish(RegionPushCommitEvent{});
    EXPECT_FALSE(push->isPreviewActive());
    // One undo takes back the whole push and the next finds nothing: a commit leaves a single
    // step, without the marker insertions.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(testsupport::pointsOf(scan()->polyData), original);
    EXPECT_FALSE(commands.undo());
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(testsupport::pointsOf(scan()->polyData), pushed);
}

TEST_F(RegionHandlersTest, ARefusedCommitKeepsThePreviewSoClearStillRestores)
{
    pushSquareRegion();
    const auto original = testsupport::pointsOf(scan()->polyData);
    pushClick({25, 30, 0});
    pushClick({35, 30, 0});
    bus->publish(RegionPushApplyEvent{3.0, 1.0});
    {
        // The commit is refused while the lease is held. The block ends the lease before the
        // clear, which then has to restore the scan from the base mesh the handler kept.
        auto lease = commands.acquireHistoryLease();
        bus->publish(RegionPushCommitEvent{});
    }
    EXPECT_TRUE(push->isPreviewActive());
    ASSERT_NE(push->baseMesh(), nullptr);
    bus->publish(RegionPushClearEvent{});
    EXPECT_EQ(testsupport::pointsOf(scan()->polyData), original);
}
