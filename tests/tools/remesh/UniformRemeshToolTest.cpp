#include "tools/remesh/UniformRemeshTool.h"

#include "scene/DensifyRemeshEvents.h"
#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/MeshToolTestScene.h"
#include "tools/remesh/RemeshToolEvents.h"
#include "tools/remesh/UniformRemeshCommand.h"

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

/// A noisy ellipsoid head stretched 3:1 along x: far from uniform, and
/// curved, so that the surface a remesh projects onto shows in its points.
vtkSmartPointer<vtkPolyData> stretchedHead(int triangles)
{
    auto head = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = triangles, .noiseMm = 0.3});
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        head->GetPoints()->SetPoint(i, 3.0 * p[0], p[1], p[2]);
    }
    head->GetPoints()->Modified();
    return head;
}

/// How long a press may take to end: a bound on waiting, not a speed goal.
/// A 210k-triangle head takes seconds, and far longer on a loaded machine.
constexpr int kRemeshWaitMs = 180000;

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
        }, kRemeshWaitMs);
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

// Above 200k triangles the kernel runs one iteration per call: one press
// still runs both of the tool's iterations, the second at the first call's
// target and projecting onto the scan (not onto the first call's result),
// and records one step.
TEST_F(UniformRemeshToolTest, LargeScanGetsBothIterationsInOnePressOnTheScan)
{
    const auto scan = stretchedHead(210000);
    ASSERT_GT(scan->GetNumberOfCells(), 200000);
    IsotropicRemeshStats first {};
    const auto once = isotropicRemesh({.iterations = 2}, scan, &first);
    ASSERT_GT(first.targetEdgeLength, 0.0);
    const auto twice = isotropicRemesh(
        {.iterations = 1, .targetEdgeLength = first.targetEdgeLength, .projectionSurface = scan}, once,
        nullptr);

    s.setScan(scan);
    EXPECT_TRUE(remesh().succeeded);
    EXPECT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_EQ(s.scan()->polyData->GetNumberOfCells(), twice->GetNumberOfCells());
    EXPECT_EQ(pointsOf(s.scan()->polyData), pointsOf(twice));
}

// A remesh pressed on the previous remesh's result, untouched since, projects
// onto the scan the first press started from; once the result was edited it
// is the surface to keep, and the remesh projects onto it.
TEST(UniformRemeshCommandTest, RepeatedPressProjectsOntoTheFirstScanUnlessTheResultWasEdited)
{
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited in between" : "untouched");
        testsupport::MeshToolTestScene s;
        const auto scan = stretchedHead(20000);
        s.setScan(scan);
        const auto lineage = std::make_shared<UniformRemeshLineage>();
        auto press = [&] {
            UniformRemeshCommand command(s.deps.sceneModel, s.deps.view(),
                std::make_unique<IsotropicRemeshParams>(
                    IsotropicRemeshParams {.iterations = 1, .targetEdgeLength = 4.0}),
                lineage);
            return command.execute();
        };
        ASSERT_TRUE(press());
        vtkPolyData* result = s.scan()->polyData;
        if (edited) {
            double p[3];
            result->GetPoint(0, p);
            result->GetPoints()->SetPoint(0, p[0] + 0.5, p[1], p[2]);
            result->GetPoints()->Modified();
        }
        auto current = vtkSmartPointer<vtkPolyData>::New();
        current->DeepCopy(result);
        const auto expected = isotropicRemesh(
            {.iterations = 1, .targetEdgeLength = 4.0, .projectionSurface = edited ? nullptr : scan.Get()},
            current, nullptr);
        if (!edited) // the scan and the first result are told apart by the points
            EXPECT_NE(pointsOf(expected),
                pointsOf(isotropicRemesh({.iterations = 1, .targetEdgeLength = 4.0}, current, nullptr)));
        ASSERT_TRUE(press());
        EXPECT_EQ(pointsOf(s.scan()->polyData), pointsOf(expected));
    }
}
