// The alignment tool's drag, snapping, typed angles and bake, without a
// window: drags run in linear mode (no gizmo renderer).

#include "tools/alignment/AlignmentHandler.h"

#include "core/EventBus.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/ToolClickEvents.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vtkLinearTransform.h>
#include <vtkPolyData.h>

namespace {

/// A 100 mm cube shifted to (10, 20, 30) with a left-ear and an orbitale marker.
class AlignmentHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto cube = testsupport::MeshFactory::cube(100.0, 2);
        double p[3];
        for (vtkIdType i = 0; i < cube->GetNumberOfPoints(); ++i) {
            cube->GetPoint(i, p);
            cube->GetPoints()->SetPoint(i, p[0] + 10, p[1] + 20, p[2] + 30);
        }
        mesh = std::make_shared<Mesh>(cube);
        markers.placeMarker(HeadMarker::LeftEar, 60, 20, 30);
        markers.placeMarker(HeadMarker::Orbitale, 10, 70, 30);
        handler.setTargetActor(mesh->actor);
        handler.headMarkers = &markers;
        handler.activate();
    }

    std::array<double, 3> shown(vtkProp3D* actor, std::array<double, 3> p)
    {
        if (vtkLinearTransform* t = actor->GetUserTransform())
            t->TransformPoint(p.data(), p.data());
        return p;
    }
    /// Drags the Z ring in linear mode until the raw angle is `raw` (x only: 2 px per degree).
    void dragTo(double raw) { handler.updateRingRotation(static_cast<int>(std::lround(2 * raw)), 0); }

    std::shared_ptr<Mesh> mesh;
    HeadMarkerHandler markers;
    AlignmentHandler handler;
};

} // namespace

// Magnetic 30° snapping along one drag: captured within 1°, held until the
// raw angle leaves by more than 2°, then continuing from 30 without a jump.
TEST_F(AlignmentHandlerTest, DragSnapsToThirtyAndReleasesPastThirtyTwo)
{
    handler.beginRingRotation(2, 0, 0);
    ASSERT_TRUE(handler.dragging);
    EXPECT_FALSE(handler.angularMode());
    dragTo(10.0);
    EXPECT_DOUBLE_EQ(handler.axisAngles()[2], 10.0);
    struct Step {
        double raw;
        double shown;
    };
    for (const Step& s : {Step{29.5, 30.0}, Step{31.5, 30.0}, Step{32.0, 30.0}, Step{32.5, 30.0}}) {
        dragTo(s.raw);
        EXPECT_DOUBLE_EQ(handler.axisAngles()[2], s.shown) << "raw " << s.raw;
    }
    dragTo(34.5); // released: the offset of 2.5° drains by half of the 2° moved
    EXPECT_DOUBLE_EQ(handler.axisAngles()[2], 34.5 - 1.5);
    // The scan shows the snapped angle: the x axis turned by 33° about z through the centroid.
    const auto p = shown(mesh->actor, {11, 20, 30});
    EXPECT_NEAR(p[0], 10 + std::cos(33.0 * M_PI / 180), 1e-9);
    EXPECT_NEAR(p[1], 20 + std::sin(33.0 * M_PI / 180), 1e-9);
}

// A drag that starts on a multiple of 30 is not pulled back onto it.
TEST_F(AlignmentHandlerTest, DragStartingOnThirtyIsNotCapturedAgain)
{
    handler.setAngle(2, 30.0);
    handler.beginRingRotation(2, 0, 0);
    dragTo(0.5);
    EXPECT_DOUBLE_EQ(handler.axisAngles()[2], 30.5);
    handler.updateRingRotation(1, 0); // the pointer did not move: nothing
    EXPECT_DOUBLE_EQ(handler.axisAngles()[2], 30.5);
}

// Typed angles turn about the world axis through the centroid; a change
// below 1e-9 does nothing; types 0 to 4 follow, the orbitale stays.
TEST_F(AlignmentHandlerTest, TypedAngleTurnsAboutTheCentroidAndMovesGizmoMarkers)
{
    handler.beginAngleInput(1);
    handler.setAngle(1, 45.0);
    handler.setAngle(1, 90.0);
    vtkLinearTransform* turn = mesh->actor->GetUserTransform();
    ASSERT_NE(turn, nullptr);
    handler.setAngle(1, 90.0 + 1e-10);
    EXPECT_EQ(mesh->actor->GetUserTransform(), turn);
    const auto p = shown(mesh->actor, {11, 20, 30}); // +x from the centroid turns to -z about y by 90°
    EXPECT_NEAR(p[0], 10, 1e-9);
    EXPECT_NEAR(p[2], 29, 1e-9);
    EXPECT_EQ(markers.firstMarkerOfType(HeadMarker::LeftEar)->mesh->actor->GetUserTransform(), turn);
    EXPECT_EQ(markers.firstMarkerOfType(HeadMarker::Orbitale)->mesh->actor->GetUserTransform(), nullptr);
    EXPECT_TRUE(handler.gizmoAxes().empty()); // the gizmo is not shown
}

// Committing a typed angle: with a bus the tool system is asked while the
// handler still reports the drag; without one the handler bakes by itself.
TEST_F(AlignmentHandlerTest, CommitGoesThroughTheBusOrBakesDirectly)
{
    EventBus bus;
    bool draggingWhenAsked = false;
    int asked = 0;
    bus.subscribe<AlignRingRotationStoppedEvent>([&](AlignRingRotationStoppedEvent& e) {
        ++asked;
        draggingWhenAsked = handler.dragging && handler.draggedAxis == 0 && e.axis == -1;
    });
    handler.attachEventBus(&bus);
    handler.beginAngleInput(0);
    handler.setAngle(0, 90.0);
    handler.endAngleInput(0, true);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(draggingWhenAsked);
    EXPECT_FALSE(handler.dragging);
    EXPECT_NE(mesh->actor->GetUserTransform(), nullptr); // the tool system bakes

    double p0[3];
    mesh->polyData->GetPoint(0, p0);
    AlignmentHandler alone;
    alone.setTargetActor(mesh->actor);
    alone.headMarkers = &markers;
    alone.bakeUserTransform();
    EXPECT_EQ(mesh->actor->GetUserTransform(), nullptr);
    double q0[3];
    mesh->polyData->GetPoint(0, q0); // +90° about x through (10, 20, 30): y' = -z, z' = y
    EXPECT_NEAR(q0[0], p0[0], 1e-9);
    EXPECT_NEAR(q0[1] - 20, -(p0[2] - 30), 1e-9);
    EXPECT_NEAR(q0[2] - 30, p0[1] - 20, 1e-9);
    EXPECT_EQ(markers.firstMarkerOfType(HeadMarker::LeftEar)->mesh->actor->GetUserTransform(), nullptr);
    EXPECT_NE(markers.firstMarkerOfType(HeadMarker::Orbitale)->mesh->actor, nullptr);
}

// Deactivating during a drag bakes the shown turn and ends the drag.
TEST_F(AlignmentHandlerTest, DeactivateBakesARunningDrag)
{
    double before[6];
    mesh->polyData->GetBounds(before);
    handler.beginRingRotation(2, 0, 0);
    dragTo(45.0);
    handler.deactivate();
    EXPECT_FALSE(handler.dragging);
    EXPECT_EQ(mesh->actor->GetUserTransform(), nullptr);
    double after[6];
    mesh->polyData->GetBounds(after);
    EXPECT_GT(after[1] - after[0], before[1] - before[0] + 10); // the cube turned by 45° about z
}
