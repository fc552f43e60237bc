/*
 * Checks what the interactor style finds under the pointer: tool arrows, perimeter rings, bridge
 * points, slice planes, meshes and head rings. Most tests place small cubes in the scene with
 * show(), turn world points into pixels with display(), and then either call a hit function
 * directly or send a hover through moveTo(). Hovers are judged by their effects: actor properties,
 * the cursor shape and the events recorded from the bus. The fixture sets the same camera for each
 * test, and the pixel and millimetre figures in the tests rest on it.
 */
#include "viewport/CustomInteractorStyle.h"

#include "core/EventBus.h"
#include "scene/AxesTranslateGizmo.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "viewport/InteractorStyleEvents.h"
#include "core/ToolType.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace {

// The position is set on the actor and not built into the mesh, so a pick has to take the actor's
// transform into account.
vtkSmartPointer<vtkActor> block(double x, double y, double z, double edge = 10.0)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(testsupport::MeshFactory::cube(edge));
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->SetPosition(x, y, z);
    return actor;
}

/// A shown 400 x 400 viewport looking down -z at the origin from 400 mm.
class PickingTest : public testing::Test {
protected:
    void SetUp() override
    {
        widget.resize(400, 400);
        widget.show();
        // Picking needs the initialised render window. A fatal failure in SetUp also keeps the
        // test body from running.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return widget.isValid(); }));
        vtkCamera* camera = widget.camera();
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(0, 0, 400);
        camera->SetViewUp(0, 1, 0);
        recorder.watch<PerimeterRingPointerEvent>("ring");
    }

    vtkRenderer* scene() { return widget.sceneLayer()->renderer(); }
    CustomInteractorStyle* style() { return widget.interactorStyle(); }
    // The clipping range is fitted to the visible actors, so it is computed again after each
    // addition; otherwise a new actor could lie outside the near and far planes.
    void show(vtkActor* actor)
    {
        scene()->AddActor(actor);
        scene()->ResetCameraClippingRange();
    }
    /// Display position of a world point.
    std::array<int, 2> display(double x, double y, double z)
    {
        // The result is in VTK display pixels, counted from the bottom left with y upwards, which
        // is also what SetEventPosition takes. A point on the view axis, such as (0, 0, 0), lands
        // in the middle of the viewport.
        scene()->SetWorldPoint(x, y, z, 1.0);
        scene()->WorldToDisplay();
        const double* d = scene()->GetDisplayPoint();
        return {static_cast<int>(std::lround(d[0])), static_cast<int>(std::lround(d[1]))};
    }
    /// A hover move (spaced past the move and hover throttles).
    void moveTo(std::array<int, 2> p)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        widget.interactor()->SetEventPosition(p[0], p[1]);
        style()->OnMouseMove();
    }

    // Declared first and so destroyed last: the widget holds a plain pointer to this bus and the
    // recorder is built on a reference to it.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    VtkWidget widget{nullptr, bus.get(), false};
    testsupport::EventRecorder recorder{*bus};
};

} // namespace

TEST_F(PickingTest, TranslateArrowsAreHitAndEmphasisedOnHover)
{
    AxesTranslateGizmo gizmo;
    gizmo.renderer = scene();
    // Two arrows for each axis, in the order +x, -x, +y, -y, +z, -z, so the axis is the index
    // divided by two. The block at (-60, 0, 0) has index 1 and gives axis 0; the one at (0, 60, 0)
    // has index 2 and gives axis 1.
    const double offsets[6][3] = {{60, 0, 0}, {-60, 0, 0}, {0, 60, 0}, {0, -60, 0}, {0, 0, 60}, {0, 0, -60}};
    for (int i = 0; i < 6; ++i) {
        gizmo.arrows[static_cast<std::size_t>(i)] = block(offsets[i][0], offsets[i][1], offsets[i][2]);
        show(gizmo.arrows[static_cast<std::size_t>(i)]);
    }
    style()->attachTranslateGizmo(&gizmo);
    const auto xArrow = display(-60, 0, 0);
    const auto yArrow = display(0, 60, 0);
    const auto empty = display(60, 60, 0);
    EXPECT_EQ(style()->hitTranslateArrow(xArrow[0], xArrow[1]), 0);
    EXPECT_EQ(style()->hitTranslateArrow(yArrow[0], yArrow[1]), 1);
    EXPECT_EQ(style()->hitTranslateArrow(empty[0], empty[1]), -1);

    style()->translateGizmoEnabled = true;
    moveTo(yArrow);
    // The pointer is over arrow 2 only, yet its partner 3 is emphasised with it, while arrows 0
    // and 4 of the other axes keep the resting values 0.95 and 0.18.
    EXPECT_DOUBLE_EQ(gizmo.arrows[2]->GetProperty()->GetOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(gizmo.arrows[3]->GetProperty()->GetAmbient(), 0.48);
    EXPECT_DOUBLE_EQ(gizmo.arrows[0]->GetProperty()->GetOpacity(), 0.95);
    EXPECT_DOUBLE_EQ(gizmo.arrows[4]->GetProperty()->GetAmbient(), 0.18);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    moveTo(empty);
    EXPECT_DOUBLE_EQ(gizmo.arrows[2]->GetProperty()->GetOpacity(), 0.95);
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);

    style()->translateGizmoEnabled = false;
    // The gizmo is local to this test while the style belongs to the fixture and lives longer, so
    // it is detached before it goes out of scope.
    style()->attachTranslateGizmo(nullptr);
    EXPECT_EQ(style()->hitTranslateArrow(xArrow[0], xArrow[1]), -1);
}

TEST_F(PickingTest, ArrowHandlesOfTheLowerLimbTools)
{
    // The blocks stand at x -90, -60, -30 and 0. The points probed below therefore fall on indices
    // 1 and 3, one in each pair, and give 0 and 1.
    for (int i = 0; i < 4; ++i) {
        style()->anchorArrowActors[static_cast<std::size_t>(i)] = block(-90.0 + 30.0 * i, -80, 0);
        show(style()->anchorArrowActors[static_cast<std::size_t>(i)]);
    }
    auto p = display(-60, -80, 0); // second actor: horizontal arrow
    EXPECT_EQ(style()->hitAnchorArrow(p[0], p[1]), 0);
    p = display(0, -80, 0); // third actor: vertical arrow
    EXPECT_EQ(style()->hitAnchorArrow(p[0], p[1]), 1);

    style()->limbArrowActors = {block(0, 80, 0), block(40, 80, 0)};
    show(style()->limbArrowActors[0]);
    show(style()->limbArrowActors[1]);
    p = display(40, 80, 0);
    EXPECT_TRUE(style()->hitLimbArrow(p[0], p[1]));
    moveTo(p);
    // The pointer is over the second limb arrow, but the first is emphasised too: the two act as
    // one handle.
    EXPECT_DOUBLE_EQ(style()->limbArrowActors[0]->GetProperty()->GetOpacity(), 1.0);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    p = display(100, 0, 0);
    EXPECT_FALSE(style()->hitLimbArrow(p[0], p[1]));
}

TEST_F(PickingTest, LeavingAPerimeterRingSendsExactlyOneLeaveEvent)
{
    auto ring = block(0, 0, 0, 40);
    show(ring);
    style()->perimeterRings.push_back({ring, 7, 2});
    style()->perimeterRingsDirty = true;
    style()->setInteractionMode(toolId(ToolType::PerimeterMeasure));

    // The first move enters the ring, the second leaves it, and the third stays outside. The third
    // must add no event, since a leave belongs to the change and not to each move off the ring.
    moveTo(display(0, 0, 20));
    moveTo(display(150, 150, 0));
    moveTo(display(160, 150, 0));
    const auto events = recorder.all<PerimeterRingPointerEvent>();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].phase, 0);
    EXPECT_EQ(events[0].ringId, 7);
    EXPECT_EQ(events[0].partId, 2);
    EXPECT_EQ(events[1].phase, 1);
    EXPECT_EQ(events[1].ringId, 7);
    // The leave event still names the ring that was left, but its part id is 0 instead of 2.
    EXPECT_EQ(events[1].partId, 0);
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);

    ring->VisibilityOff(); // hidden rings are not picked
    const auto centre = display(0, 0, 20);
    EXPECT_FALSE(style()->hitPerimeterRing(centre[0], centre[1]));
    style()->setInteractionMode(0);
}

TEST_F(PickingTest, BridgePointsAndSliceHandlesBreakTiesAsSpecified)
{
    // Points 1 and 2 at the same distance (under 14 px) from the pointer: the lower index wins.
    const auto centre = display(0, 0, 0);
    // VTK's default view angle is 30 degrees, so half of it is 15. At 400 mm the visible height is
    // 2 * 400 * tan(15°), about 214 mm, and over 400 px this makes about 0.54 mm per pixel.
    const double pixel = 400.0 * std::tan(3.14159265358979 * 15.0 / 180.0) * 2.0 / 400.0; // mm per px at z 0
    auto& handles = style()->bridgeHandles;
    // Point 0 lies outside the view, which ends about 107 mm from the centre, so only points 1 and
    // 2, both 5 px from the pointer, compete.
    handles.points = {{{200, 200, 0}, {5 * pixel, 0, 0}, {5 * pixel, 0, 0}}};
    handles.valid = {true, true, true};
    EXPECT_EQ(style()->hitBridgePoint(centre[0], centre[1]), 1);
    handles.valid[1] = false;
    EXPECT_EQ(style()->hitBridgePoint(centre[0], centre[1]), 2);
    handles.points[2] = {20 * pixel, 0, 0}; // beyond 14 px
    EXPECT_EQ(style()->hitBridgePoint(centre[0], centre[1]), -1);

    style()->slice = {};
    style()->slice.zMin = 0;
    style()->slice.zMax = 100; // tolerance 2 mm
    style()->slice.sliceZ = 50;
    style()->slice.xPlane = 10;
    style()->slice.yPlane = -10;
    const double tie[3] = {11, 40, 51}; // 1 mm from the slice and from the X plane
    // The Y plane is 50 mm away and plays no part. Of the two at 1 mm, the X plane (-3) is chosen
    // over the slice.
    EXPECT_EQ(style()->hitSlicePlane(tie), -3);
    const double nearY[3] = {30, -9.5, 0};
    // Only the Y plane is near: 0.5 mm, against 20 mm to the X plane and 50 mm to the slice.
    EXPECT_EQ(style()->hitSlicePlane(nearY), -4);
    // This plane passes through nearY itself, at distance 0 against 0.5 mm for the Y plane, and
    // the hit returns its own id, 4.
    style()->cuttingPlaneHandles = {{4, {30, -9.5, 0}, {0, 1, 0}}};
    EXPECT_EQ(style()->hitSlicePlane(nearY), 4); // a later candidate wins a tie
    const double far[3] = {40, 40, 10};
    // The nearest plane, X, is 30 mm away, far over the tolerance; -2 stands for no hit.
    EXPECT_EQ(style()->hitSlicePlane(far), -2);
}

TEST_F(PickingTest, MeshPickerCachesLocatorsOnlyForLargeMeshes)
{
    auto place = [&](int nx, int ny) {
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(testsupport::MeshFactory::quadMesh(nx, ny, 1.0));
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        // Moves the mesh by half its size to bring its middle under the view axis, where the pick
        // is made.
        actor->SetPosition(-nx / 2.0, -ny / 2.0, 0);
        show(actor);
        return actor;
    };
    const auto centre = display(0, 0, 0);
    auto small = place(63, 65); // 4095 cells
    EXPECT_TRUE(style()->meshHitTest(centre[0], centre[1]));
    EXPECT_EQ(style()->cachedLocatorCount(CustomInteractorStyle::PickPurpose::MeshHit), 0);
    // Taken out so that the next pick can meet only the larger mesh; both would lie in the plane z
    // 0.
    scene()->RemoveActor(small);
    place(64, 64); // 4096 cells: a locator after the first pick
    EXPECT_TRUE(style()->meshHitTest(centre[0], centre[1]));
    EXPECT_EQ(style()->cachedLocatorCount(CustomInteractorStyle::PickPurpose::MeshHit), 1);
    // A second pick reuses the stored locator, so the count stays at 1.
    EXPECT_TRUE(style()->meshHitTest(centre[0], centre[1]));
    EXPECT_EQ(style()->cachedLocatorCount(CustomInteractorStyle::PickPurpose::MeshHit), 1);
    // Pixel (2, 2) is 198 px from the centre on each axis, about 106 mm, while the mesh reaches
    // only 32 mm.
    EXPECT_FALSE(style()->meshHitTest(2, 2));
}

TEST_F(PickingTest, HeadRingHoverShowsACrosshairOverARing)
{
    // The callback replaces real ring geometry: left of x 100 it reports ring 1, elsewhere -1 for
    // none. The hover at x 50 is therefore on a ring and the one at x 300 is off it.
    style()->ringPickCallback = [](int x, int) { return x < 100 ? 1 : -1; };
    style()->setInteractionMode(toolId(ToolType::HeadAlignment));
    moveTo({50, 200});
    EXPECT_EQ(widget.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(style()->ringDrag.hoveredHeadRing, 1);
    moveTo({300, 200});
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
    style()->ringPickCallback = nullptr;
    style()->setInteractionMode(0);
}
