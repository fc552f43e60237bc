/*
 * Runs the marker commands of the region selection through a CommandManager and checks markers,
 * view and loop curve after execute, undo and redo. The commands work on objects owned by the
 * fixture and passed as pointers, so the tests read the outcome from those objects. Markers are
 * looked up by id, and ids follow the order around the loop, which means an insert or its undo
 * renumbers the markers behind it.
 */
#include "tools/region/RegionSelectMarkerCommands.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "support/RecordingSceneView.h"
#include "tools/region/RegionLoopSpline.h"

#include <gtest/gtest.h>

#include <vtkActor.h>

#include <memory>

namespace {

using Point = std::array<double, 3>;

class RegionSelectMarkerCommandsTest : public testing::Test {
protected:
    RegionSelectMarkerCommandsTest() { EventBus::SetInstance(bus); }

    // The index is a position counted from 0, while ids count from 1: insert(1, p) makes marker 2.
    void insert(int index, Point p)
    {
        history.executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
            &markers, &view, &loop, index, p, 1.5, "defeature_marker"));
    }
    // Reads the position from the actor, so it checks what is displayed. An id that does not exist
    // makes at() throw and fails the test.
    double xOf(int id) { return markers.markers.at(id)->mesh->actor->GetCenter()[0]; }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    CommandManager history;
    MarkerHandler markers;
    testsupport::RecordingSceneView view;
    RegionLoopSpline loop;
    // The close command sets and resets this flag through a pointer.
    bool closed = false;
};

} // namespace

TEST_F(RegionSelectMarkerCommandsTest, InsertUndoRedoKeepsIdsInLoopOrder)
{
    insert(0, {0, 0, 0});
    insert(1, {20, 0, 0});
    insert(1, {10, 0, 0}); // into the segment 1 -> 2
    ASSERT_EQ(markers.markers.size(), 3u);
    // The new marker takes id 2 and the one at x = 20 moves up from 2 to 3.
    EXPECT_DOUBLE_EQ(xOf(2), 10);
    EXPECT_DOUBLE_EQ(xOf(3), 20);
    EXPECT_TRUE(view.hasProp(markers.markers.at(2)->mesh->actor));
    EXPECT_EQ(view.shown(loop.curveActor()), 1) << "re-added, never doubled";
    EXPECT_TRUE(loop.curveActor()->GetVisibility());
    EXPECT_EQ(history.undoStack().back()->category(), "defeature_marker");
    EXPECT_EQ(history.undoStack().back()->typeId(), "RegionSelectInsertMarkerCommand");

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(markers.markers.size(), 2u);
    // Undo closes the gap again, so x = 20 is back under id 2.
    EXPECT_DOUBLE_EQ(xOf(2), 20);
    ASSERT_TRUE(history.redo());
    EXPECT_DOUBLE_EQ(xOf(2), 10);
    EXPECT_DOUBLE_EQ(xOf(3), 20);

    // Back to one marker: the curve through the markers is hidden, not left stale.
    history.undo();
    history.undo();
    EXPECT_EQ(markers.markers.size(), 1u);
    EXPECT_FALSE(loop.curveActor()->GetVisibility());
}

TEST_F(RegionSelectMarkerCommandsTest, MoveAndCloseLoop)
{
    insert(0, {0, 0, 0});
    insert(1, {20, 0, 0});
    insert(2, {10, 10, 0});
    history.executeCommand(std::make_unique<RegionSelectMoveMarkerCommand>(
        &markers, &view, &loop, 3, Point {0, 0, 0}, Point {5, 0, 0}, "defeature_marker"));
    // The two points act as a displacement, not as positions: 10 + (5 - 0) = 15.
    EXPECT_DOUBLE_EQ(xOf(3), 15);
    history.undo();
    EXPECT_DOUBLE_EQ(xOf(3), 10);

    history.executeCommand(
        std::make_unique<RegionSelectCloseLoopCommand>(&closed, &markers, &view, &loop, "region_marker"));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(loop.isClosed());
    EXPECT_EQ(history.undoStack().back()->category(), "region_marker");
    history.undo();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(loop.isClosed());

    // A move of a marker that is gone moves nothing and still rebuilds.
    RegionSelectMoveMarkerCommand missing(&markers, &view, &loop, 42, Point {0, 0, 0}, Point {1, 1, 1}, "x");
    const int renders = view.renders;
    EXPECT_FALSE(missing.execute());
    EXPECT_EQ(view.renders, renders + 1);
}
