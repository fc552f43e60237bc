#include "tools/remesh/UniformRemeshTool.h"

#include "scene/DensifyRemeshEvents.h"
#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/MeshToolTestScene.h"
#include "tools/remesh/RemeshToolEvents.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>

namespace {

using testsupport::pointsOf;

/// A grid stretched 4:1 along x: edges of 4, 1 and about 4.1 mm, far from uniform.
vtkSmartPointer<vtkPolyData> stretchedGrid()
{
    auto grid = testsupport::MeshFactory::flatGrid(12, 12, 1.0);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        double p[3];
        grid->GetPoint(i, p);
        grid->GetPoints()->SetPoint(i, 4.0 * p[0], p[1], p[2]);
    }
    return grid;
}

class UniformRemeshToolTest : public testing::Test {
protected:
    UniformRemeshToolTest()
    {
        s.recorder.watch<UniformRemeshBusyEvent>("busy").watch<DefaultMeshSurfaceReplacedEvent>("replaced");
        tool.registerEvents();
    }

    UniformRemeshBusyEvent remesh()
    {
        s.bus->publish(UniformRemeshRequestedEvent {});
        testsupport::processEventsUntil([&] {
            auto busy = s.recorder.all<UniformRemeshBusyEvent>();
            return busy.size() >= 2 && !busy.back().busy;
        });
        const auto busy = s.recorder.all<UniformRemeshBusyEvent>();
        EXPECT_EQ(busy.size(), 2u);
        EXPECT_TRUE(busy.front().busy);
        EXPECT_FALSE(busy.front().succeeded);
        return busy.back();
    }

    testsupport::MeshToolTestScene s;
    UniformRemeshTool tool {&s.deps};
};

} // namespace

TEST_F(UniformRemeshToolTest, WithoutScanReportsFailure)
{
    const UniformRemeshBusyEvent end = remesh();
    EXPECT_FALSE(end.busy);
    EXPECT_FALSE(end.succeeded);
}

TEST_F(UniformRemeshToolTest, AlreadyUniformScanAddsNothing)
{
    s.setScan(testsupport::MeshFactory::flatGrid(20, 20, 1.0));
    vtkPolyData* before = s.scan()->polyData;
    EXPECT_FALSE(remesh().succeeded);
    EXPECT_TRUE(s.commands.undoStack().empty());
    EXPECT_EQ(s.scan()->polyData.Get(), before);
    EXPECT_EQ(s.recorder.count<DefaultMeshSurfaceReplacedEvent>(), 0u);
}

TEST_F(UniformRemeshToolTest, RemeshIsRecordedAndUndoRestoresTheTrianglesExactly)
{
    s.setScan(stretchedGrid());
    const auto original = pointsOf(s.scan()->polyData);
    const vtkIdType originalCells = s.scan()->polyData->GetNumberOfCells();
    EXPECT_TRUE(remesh().succeeded);
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_EQ(s.commands.undoStack().back()->typeId(), "UNIFORM_REMESH");
    EXPECT_EQ(s.recorder.count<DefaultMeshSurfaceReplacedEvent>(), 1u);
    const auto remeshed = pointsOf(s.scan()->polyData);
    const vtkIdType remeshedCells = s.scan()->polyData->GetNumberOfCells();
    EXPECT_NE(remeshedCells, originalCells);

    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_EQ(s.scan()->polyData->GetNumberOfCells(), originalCells);
    ASSERT_TRUE(s.commands.redo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), remeshed);
    EXPECT_EQ(s.scan()->polyData->GetNumberOfCells(), remeshedCells);
    EXPECT_EQ(s.recorder.count<DefaultMeshSurfaceReplacedEvent>(), 3u);
}
