/*
 * Exercises the undoable command that adds one region marker, first through the command manager
 * and then by calling it directly. The command changes the marker handler and, if it has one, the
 * scene view, and it remembers the id it was given so that undo can find that marker again. The
 * tests follow ids, positions and the spy's record through execute, undo and redo.
 */
#include "tools/insoles/InsolesMarkerAddForRegionCommand.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Marker.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "support/SceneViewSpy.h"

#include <gtest/gtest.h>

namespace {

// Lists the ids in the container's own order; the tests compare whole lists, so an extra or a
// missing marker fails too.
std::vector<int> ids(const MarkerHandler& handler)
{
    std::vector<int> out;
    for (const auto& entry : handler.markers)
        out.push_back(entry.first);
    return out;
}

// Copies the values at once, because the pointer returned by GetCenter refers to storage inside
// the actor.
std::array<double, 3> centre(const MarkerHandler& handler, int id)
{
    const double* c = handler.markers.at(id)->mesh->actor->GetCenter();
    return {c[0], c[1], c[2]};
}

class InsolesMarkerAddForRegionCommandTest : public ::testing::Test {
protected:
    // Just x varies, which is enough to tell the markers apart after a redo.
    std::unique_ptr<InsolesMarkerAddForRegionCommand> add(double x)
    {
        return std::make_unique<InsolesMarkerAddForRegionCommand>(
            &markers, &view, std::array<double, 3> {x, 2.0, 3.0});
    }

    // The manager is declared last and so destroyed first: its history holds commands with
    // pointers to the marker handler and the view.
    MarkerHandler markers;
    testsupport::SceneViewSpy view;
    CommandManager manager;
};

TEST_F(InsolesMarkerAddForRegionCommandTest, UndoRemovesInReverseAndRedoAddsAgain)
{
    manager.executeCommand(add(10.0));
    manager.executeCommand(add(20.0));
    EXPECT_EQ(ids(markers), (std::vector<int> {1, 2}));
    EXPECT_EQ(view.shown.size(), 2u);
    EXPECT_NEAR(centre(markers, 1)[0], 10.0, 1e-6);

    manager.undo();
    EXPECT_EQ(ids(markers), std::vector<int> {1});
    manager.undo();
    EXPECT_TRUE(markers.markers.empty());
    EXPECT_TRUE(view.shown.empty());

    manager.redo();
    manager.redo();
    EXPECT_EQ(ids(markers), (std::vector<int> {1, 2}));
    EXPECT_NEAR(centre(markers, 1)[0], 10.0, 1e-6);
    EXPECT_NEAR(centre(markers, 2)[0], 20.0, 1e-6);
}

// Undo takes away the marker this command added, even when a newer marker
// with a larger id exists (the region tool adds and removes markers outside
// this command's history entry).
TEST_F(InsolesMarkerAddForRegionCommandTest, UndoRemovesItsOwnMarkerNotTheNewest)
{
    auto cmd = add(10.0);
    cmd->execute();
    EXPECT_EQ(cmd->addedMarkerId(), 1);
    // Added behind the command's back with a larger id, so an undo that removed the highest id
    // would take this one.
    markers.addMarker(5, 50.0, 0.0, 0.0, 4.0);

    cmd->undo();
    EXPECT_EQ(ids(markers), std::vector<int> {5});
    cmd->undo(); // nothing left of this command's
    EXPECT_EQ(ids(markers), std::vector<int> {5});

    cmd->redo(); // comes back under the next free id, which the next undo removes
    // The id is one above the highest in use, 5 + 1; the freed 1 is not reused. The command
    // therefore has to store the new id on each redo.
    EXPECT_EQ(cmd->addedMarkerId(), 6);
    EXPECT_NEAR(centre(markers, 6)[0], 10.0, 1e-6);
    cmd->undo();
    EXPECT_EQ(ids(markers), std::vector<int> {5});
}

TEST_F(InsolesMarkerAddForRegionCommandTest, WithoutAViewOnlyTheHandlerChanges)
{
    InsolesMarkerAddForRegionCommand cmd(&markers, nullptr, {1.0, 2.0, 3.0});
    // The argument replaces the default radius, giving a width of 2 * 2.5 = 5 before faceting.
    cmd.execute(2.5);
    ASSERT_EQ(ids(markers), std::vector<int> {1});
    double b[6];
    markers.markers.at(1)->mesh->actor->GetBounds(b);
    EXPECT_NEAR(b[1] - b[0], 5.0, 0.3) << "a sphere of radius 2.5 (faceted, so a little narrower)";
    cmd.undo();
    EXPECT_TRUE(markers.markers.empty());
    // The spy was never handed to this command, so it must have stayed idle.
    EXPECT_EQ(view.renders, 0);

    // The opposite case: with a view but no marker handler, execute and undo do nothing and do not
    // ask for a render either.
    InsolesMarkerAddForRegionCommand orphan(nullptr, &view, {0.0, 0.0, 0.0});
    orphan.execute();
    orphan.undo();
    EXPECT_EQ(view.renders, 0);
}

} // namespace
