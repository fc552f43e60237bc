/*
 * Checks the push of a mesh region against its normals, from the weight of a single point up to
 * the undoable command. The first test calls regionPushOffset directly with a fixed normal, so
 * each weight can be worked out by hand. The following ones run pushRegionAlongNormals on whole
 * balls and compare copied point lists from before and after, because the result has to be a
 * separate mesh and the input must stay as it was. The last test skips the computation and hands a
 * prepared mesh to ApplyRegionPushCommand to see execute, undo and redo in a scene.
 */
#include "tools/region/ApplyRegionPushCommand.h"
#include "tools/region/RegionPush.h"

#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "tools/MeshToolTestScene.h"

#include <gtest/gtest.h>

#include <vtkMath.h>
#include <vtkPolyData.h>

#include <cmath>
#include <memory>
#include <limits>

namespace {

using testsupport::MeshFactory;
using testsupport::pointsOf;

// The line runs along the x axis from 0 to 10 and the loop is a rectangle 10 away from it on all
// four sides, so a weight depends on the distance to the line alone.
const std::vector<RegionPushPoint> kLine {{0, 0, 0}, {10, 0, 0}};
const std::vector<RegionPushPoint> kLoop {{-10, -10, 0}, {20, -10, 0}, {20, 10, 0}, {-10, 10, 0}};
// Unit length, so the offset's z is directly the pushed distance.
const RegionPushPoint kUp {0, 0, 1};

TEST(RegionPushTest, OffsetWeightsFollowTheSmoothstepBetweenLineAndLoop)
{
    struct Case {
        const char* name;
        RegionPushPoint point;
        std::vector<RegionPushPoint> line, loop;
        // The weight is the smoothstep raised to the profile. At s = 0.5 it is 0.25 * (3 - 1) =
        // 0.5, and profile 2 squares that to 0.25; squaring s first would give about 0.156
        // instead. Where a point is at distance 0 from both line and loop, the line wins with
        // weight 1. Without a line the weight is 0.
        double profile, expectedWeight;
    };
    // (5, 5, 0) lies 5 mm from the line and 5 mm from the loop: s = 0.5.
    const Case cases[] = {
        {"on the line", {5, 0, 0}, kLine, kLoop, 1.0, 1.0},
        {"on the loop", {5, 10, 0}, kLine, kLoop, 1.0, 0.0},
        {"half way", {5, 5, 0}, kLine, kLoop, 1.0, 0.5},
        {"half way, profile 2", {5, 5, 0}, kLine, kLoop, 2.0, 0.25},
        {"line marker on the loop", {-10, -10, 0}, {{-10, -10, 0}}, kLoop, 2.0, 1.0},
        {"no line", {5, 5, 0}, {}, kLoop, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegionPushPoint offset = regionPushOffset(c.point, kUp, c.line, c.loop, 3.0, c.profile);
        // A positive depth goes against the normal, hence the minus: half way, 3.0 * 0.5 gives z =
        // -1.5.
        EXPECT_NEAR(offset[2], -3.0 * c.expectedWeight, 1e-12);
        EXPECT_EQ(offset[0], 0.0);
    }
}

TEST(RegionPushTest, RegionPointsMoveTowardTheCentreAndOthersStay)
{
    auto ball = MeshFactory::ellipsoidHead({.radiusX = 50, .radiusY = 50, .radiusZ = 50, .targetTriangles = 4000});
    // The region: every cell with a point above z = 40; the push line crosses the top.
    std::vector<vtkIdType> region;
    // One flag per point, set for all corners of a region cell. A corner below z = 40 counts too
    // when its cell has another corner above.
    std::vector<char> moved(static_cast<std::size_t>(ball->GetNumberOfPoints()), 0);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < ball->GetNumberOfCells(); ++c) {
        ball->GetCellPoints(c, ids);
        bool high = false;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            high = high || ball->GetPoint(ids->GetId(k))[2] > 40.0;
        if (high) {
            region.push_back(c);
            for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
                moved[static_cast<std::size_t>(ids->GetId(k))] = 1;
        }
    }
    region.push_back(ball->GetNumberOfCells()); // out of range: skipped
    // The loop markers lie on the ball, as 30² + 40² = 50²; the ends of the line float about 1
    // above it.
    const std::vector<RegionPushPoint> loop {{30, 0, 40}, {0, 30, 40}, {-30, 0, 40}, {0, -30, 40}};
    const std::vector<RegionPushPoint> line {{-10, 0, 50}, {10, 0, 50}};
    const auto before = pointsOf(ball);

    auto pushed = pushRegionAlongNormals(ball, region, loop, line, 4.0, 1.0);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pointsOf(ball), before); // the base is not touched
    const auto after = pointsOf(pushed);
    double deepest = 0.0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const double r0 = vtkMath::Norm(before[i].data()), r1 = vtkMath::Norm(after[i].data());
        if (!moved[i]) {
            // Compared exactly, since a point outside the region has to keep its coordinates bit
            // for bit.
            EXPECT_EQ(after[i], before[i]);
            continue;
        }
        EXPECT_LE(r1, r0 + 1e-9); // inward, never outward
        deepest = std::max(deepest, r0 - r1);
    }
    // The full depth is reached only where the weight is 1, so the largest drop in radius has to
    // come close to 4.
    EXPECT_NEAR(deepest, 4.0, 0.3); // the top vertex lies on the push line

    // Outward with a negative depth.
    auto raised = pushRegionAlongNormals(ball, region, loop, line, -4.0, 1.0);
    const auto top = pointsOf(raised);
    for (std::size_t i = 0; i < top.size(); ++i)
        EXPECT_GE(vtkMath::Norm(top[i].data()), vtkMath::Norm(before[i].data()) - 1e-9);
}

TEST(RegionPushTest, NothingToDoGivesAnEqualCopy)
{
    auto ball = MeshFactory::ellipsoidHead({.radiusX = 50, .radiusY = 50, .radiusZ = 50, .targetTriangles = 2000});
    const std::vector<vtkIdType> cells {0, 1, 2};
    // Each call leaves out one thing: depth, cells, loop or line. The other arguments are usable,
    // so a failure points at one early exit.
    for (auto pushed : {pushRegionAlongNormals(ball, cells, kLoop, kLine, 0.0, 1.0),
             pushRegionAlongNormals(ball, {}, kLoop, kLine, 2.0, 1.0),
             pushRegionAlongNormals(ball, cells, {}, kLine, 2.0, 1.0),
             pushRegionAlongNormals(ball, cells, kLoop, {}, 2.0, 1.0)}) {
        ASSERT_TRUE(pushed);
        // A copy even when nothing moves, so the caller never gets the input mesh itself back.
        EXPECT_NE(pushed.Get(), ball.Get());
        EXPECT_EQ(pointsOf(pushed), pointsOf(ball));
    }
    // Without a mesh there is nothing to copy, and the result is null.
    EXPECT_FALSE(pushRegionAlongNormals(nullptr, cells, kLoop, kLine, 2.0, 1.0));
}

TEST(RegionPushTest, ADepthOrProfileThatIsNotANumberIsRefused)
{
    auto ball = MeshFactory::ellipsoidHead({.radiusX = 50, .radiusY = 50, .radiusZ = 50, .targetTriangles = 2000});
    const std::vector<vtkIdType> cells {0, 1, 2};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // In each pair one value is bad and the other valid, so depth and profile are checked
    // independently.
    const std::pair<double, double> refused[] {{nan, 1.0}, {inf, 1.0}, {2.0, nan}, {2.0, 0.0}, {2.0, -1.0}};
    for (const auto& [depth, profile] : refused)
        EXPECT_FALSE(pushRegionAlongNormals(ball, cells, kLoop, kLine, depth, profile)) << depth << " " << profile;
    // The sign of the depth is free, and a profile between 0 and 1 is allowed: it lifts a weight
    // of 0.5 to about 0.81.
    EXPECT_TRUE(pushRegionAlongNormals(ball, cells, kLoop, kLine, -2.0, 0.3)); // pulls out, wide falloff
}

TEST(RegionPushTest, CommandAppliesAndUndoesThePush)
{
    testsupport::MeshToolTestScene scene;
    auto base = MeshFactory::flatGrid(4, 4, 1.0);
    scene.setScan(base);
    scene.view.addActor(scene.scan()->actor);
    auto pushedGrid = vtkSmartPointer<vtkPolyData>::New();
    pushedGrid->DeepCopy(base);
    // The grid has 5 x 5 points, so id 12 is the middle one at (2, 2, 0); it is lowered by 1.
    pushedGrid->GetPoints()->SetPoint(12, 2, 2, -1);
    auto holder = std::make_shared<vtkSmartPointer<vtkPolyData>>(pushedGrid);
    scene.recorder.watch<DefaultMeshSurfaceReplacedEvent>("replaced");
    vtkPolyData* meshObject = scene.scan()->polyData;

    ASSERT_TRUE(scene.commands.executeCommand(
        std::make_unique<ApplyRegionPushCommand>(&scene.scene, &scene.view, base, holder)));
    EXPECT_EQ(scene.scan()->polyData.Get(), meshObject); // same object, new geometry
    EXPECT_EQ(pointsOf(scene.scan()->polyData), pointsOf(pushedGrid));
    // The actor was already in the view before the command ran; a count of 2 would mean it was
    // added again.
    EXPECT_EQ(scene.view.shown(scene.scan()->actor), 1);

    scene.commands.undo();
    EXPECT_EQ(pointsOf(scene.scan()->polyData), pointsOf(base));
    scene.commands.redo();
    EXPECT_EQ(pointsOf(scene.scan()->polyData), pointsOf(pushedGrid));
    // One event each for execute, undo and redo.
    EXPECT_EQ(scene.recorder.count<DefaultMeshSurfaceReplacedEvent>(), 3u);
    EXPECT_GE(scene.view.renders, 3);
}

} // namespace
