/*
 * Sends densify requests over the event bus and checks the scan, the undo history and the order of
 * the events that come back. A request is framed by two busy events, the second carrying the
 * outcome; in between, a replaced event appears only if the scan changed, and a density event if
 * there was a scan to measure. Results arrive later, so the tests pump the Qt event loop until the
 * closing busy event.
 */
#include "tools/density/DensifyTool.h"

#include "scene/DensifyRemeshEvents.h"
#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/MeshToolTestScene.h"
#include "tools/density/DensifyCommand.h"
#include "tools/density/DensifyToolEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Labels = std::vector<std::string>;
using testsupport::pointsOf;

class DensifyToolTest : public testing::Test {
protected:
    DensifyToolTest()
    {
        // The labels record the order of events across types, which the tests compare as one list.
        s.recorder.watch<DensifyBusyEvent>("busy")
            .watch<MeshDensityCheckedEvent>("density")
            .watch<DefaultMeshSurfaceReplacedEvent>("replaced");
        tool.registerEvents();
    }

    /// Publishes the request and waits for the closing busy event.
    void densify(DensifyRequestedEvent request)
    {
        s.bus->publish(request);
        ASSERT_TRUE(testsupport::processEventsUntil([&] {
            // Only the latest busy event is looked at. A closing event from an earlier request
            // could match too, so the recorder is cleared before a second request in the same
            // test.
            auto busy = s.recorder.all<DensifyBusyEvent>();
            return !busy.empty() && !busy.back().busy;
        }));
    }

    testsupport::MeshToolTestScene s;
    // Declared after the scene whose deps it points to, so it is built later and destroyed first.
    DensifyTool tool {&s.deps};
};

} // namespace

TEST_F(DensifyToolTest, WithoutScanReportsBusyAndFailureOnly)
{
    // A first value of 1 asks for one linear level; the tests with 0 there go by the edge length
    // in second place.
    densify({1, 1.2, 0});
    EXPECT_EQ(s.recorder.labels(), (Labels {"busy", "busy"}));
    const auto busy = s.recorder.all<DensifyBusyEvent>();
    EXPECT_TRUE(busy[0].busy);
    EXPECT_FALSE(busy[0].succeeded);
    EXPECT_FALSE(busy[1].busy);
    EXPECT_FALSE(busy[1].succeeded);
}

TEST_F(DensifyToolTest, DensifiedScanIsRecordedAndUndoable)
{
    s.setScan(testsupport::MeshFactory::flatGrid(10, 10, 2.0));
    const auto original = pointsOf(s.scan()->polyData);
    densify({1, 1.2, 0});

    EXPECT_EQ(s.recorder.labels(), (Labels {"busy", "replaced", "density", "busy"}));
    EXPECT_TRUE(s.recorder.all<DensifyBusyEvent>().back().succeeded);
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_EQ(s.commands.undoStack().back()->typeId(), "DENSIFY");
    EXPECT_EQ(s.scan()->polyData->GetNumberOfCells(), 800); // one linear level: 4 x 200
    // The grid has 10 x 10 squares of two triangles, 200 in all, and the level splits each into
    // four.
    EXPECT_EQ(s.recorder.all<MeshDensityCheckedEvent>().back().triangleCount, 800);

    s.recorder.clear();
    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_EQ(s.recorder.all<MeshDensityCheckedEvent>().back().triangleCount, 200);
    ASSERT_TRUE(s.commands.redo());
    EXPECT_EQ(s.scan()->polyData->GetNumberOfCells(), 800);
    // Undo and redo each announce the new surface and then its density, so listeners need not know
    // that the change came from the history.
    EXPECT_EQ(s.recorder.labels(), (Labels {"replaced", "density", "replaced", "density"}));
}

// An edge length far above the grid's needs nothing: the result keeps the
// triangle count, so nothing is applied or recorded.
TEST_F(DensifyToolTest, UnchangedResultIsNeitherAppliedNorRecorded)
{
    s.setScan(testsupport::MeshFactory::flatGrid(10, 10, 1.0));
    // Kept as an address: the check at the end wants the very same polydata object, not an equal
    // copy.
    vtkPolyData* before = s.scan()->polyData;
    densify({0, 20.0, 0});

    EXPECT_EQ(s.recorder.labels(), (Labels {"busy", "density", "busy"}));
    EXPECT_FALSE(s.recorder.all<DensifyBusyEvent>().back().succeeded);
    // The density is reported even though nothing was applied, with the unchanged count.
    EXPECT_EQ(s.recorder.all<MeshDensityCheckedEvent>().back().triangleCount, 200);
    EXPECT_TRUE(s.commands.undoStack().empty());
    EXPECT_EQ(s.scan()->polyData.Get(), before);
}

// A 0.5 mm scan under the 1.2 mm target of the import panel: nothing is
// decimated, applied or recorded, and the panel is told why.
TEST_F(DensifyToolTest, AScanFinerThanTheTargetIsLeftAloneWithANote)
{
    // The grid's edges are 0.5 mm, its diagonals about 0.71 mm, all below the 1.2 mm target.
    s.setScan(testsupport::MeshFactory::flatGrid(40, 40, 0.5));
    const auto original = pointsOf(s.scan()->polyData);
    densify({0, 1.2, 0});

    EXPECT_EQ(s.recorder.labels(), (Labels {"busy", "density", "busy"}));
    const DensifyBusyEvent done = s.recorder.all<DensifyBusyEvent>().back();
    EXPECT_FALSE(done.succeeded);
    EXPECT_EQ(done.noteKey, "densify_already_fine");
    EXPECT_TRUE(s.commands.undoStack().empty());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);

    s.recorder.clear();
    // At 2 mm spacing the edges exceed the same target, so this request has something to split and
    // carries no note.
    s.setScan(testsupport::MeshFactory::flatGrid(10, 10, 2.0));
    densify({0, 1.2, 0});
    EXPECT_TRUE(s.recorder.all<DensifyBusyEvent>().back().succeeded);
    EXPECT_TRUE(s.recorder.all<DensifyBusyEvent>().back().noteKey.empty()) << "a coarse scan is densified";
}
