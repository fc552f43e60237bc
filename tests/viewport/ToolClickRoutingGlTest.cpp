// The interactor style's per-mode routing, driven by synthetic interactor
// events on a hidden viewport and observed through the events it publishes.

#include "viewport/CustomInteractorStyle.h"

#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "tools/crop/CropEvents.h"
#include "viewport/BrushStrokeEvents.h"
#include "viewport/RenderingHandler.h"
#include "scene/ToolClickEvents.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include <chrono>
#include <thread>

#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace {

/// A hidden 400 x 400 viewport looking at a 100 x 100 mm grid from +z, with
/// its style publishing on a bus that is also the process-wide one.
class ToolClickRoutingTest : public testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        buttons.resize(10, 10);
        widget = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        style = widget->interactorStyle();
        iren = widget->interactor();
        renderer = widget->sceneLayer()->renderer();
        widget->renderWindow()->SetSize(400, 400);
        grid = std::make_shared<Mesh>(testsupport::MeshFactory::flatGrid(100, 100, 1.0));
        renderer->AddActor(grid->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(50, 50, 0);
        camera->SetPosition(50, 50, 300);
        camera->SetViewUp(0, 1, 0);
        renderer->ResetCameraClippingRange();
    }

    void TearDown() override
    {
        bus->clearSubscriptions();
        widget.reset();
    }

    void setEvent(int x, int y, bool alt, int repeat = 0)
    {
        iren->SetEventInformation(x, y, 0, 0, 0, repeat);
        iren->SetAltKey(alt ? 1 : 0);
    }
    // Qt's live button state is what the style asks about missed releases;
    // a hidden window's synthetic presses keep it as a real pointer would.
    void holdButton(Qt::MouseButton button) { QTest::mousePress(&buttons, button, {}, QPoint(1, 1)); }
    void letGo(Qt::MouseButton button) { QTest::mouseRelease(&buttons, button, {}, QPoint(1, 1)); }

    void press(int x, int y, bool alt = false, int repeat = 0)
    {
        holdButton(Qt::LeftButton);
        setEvent(x, y, alt, repeat);
        iren->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    }
    void move(int x, int y, bool alt = false)
    {
        // Idle moves closer than the move and hover intervals are dropped by design.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        setEvent(x, y, alt);
        iren->InvokeEvent(vtkCommand::MouseMoveEvent);
    }
    void release(int x, int y, bool alt = false)
    {
        letGo(Qt::LeftButton);
        setEvent(x, y, alt);
        iren->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
    }
    void rightPress(int x, int y)
    {
        holdButton(Qt::RightButton);
        setEvent(x, y, false);
        iren->InvokeEvent(vtkCommand::RightButtonPressEvent);
    }
    void rightRelease(int x, int y)
    {
        letGo(Qt::RightButton);
        setEvent(x, y, false);
        iren->InvokeEvent(vtkCommand::RightButtonReleaseEvent);
    }
    void key(const char* sym)
    {
        iren->SetKeySym(sym);
        iren->InvokeEvent(vtkCommand::KeyPressEvent);
    }
    void click(int x, int y) { press(x, y); release(x, y); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    QWindow buttons;
    std::unique_ptr<VtkWidget> widget;
    CustomInteractorStyle* style = nullptr;
    vtkRenderWindowInteractor* iren = nullptr;
    vtkRenderer* renderer = nullptr;
    std::shared_ptr<Mesh> grid;
    testsupport::EventRecorder recorder{*bus};
};

} // namespace

// A click fires at the press position once the button comes up within the
// drag threshold; a drag orbits and fires nothing; Escape drops a pending click.
TEST_F(ToolClickRoutingTest, ClickVersusDragAndEscape)
{
    recorder.watch<ClickedOnObjectForRingEvent>("ring");
    style->setInteractionMode(9);

    press(200, 200);
    move(202, 202);
    release(203, 202);
    ASSERT_EQ(recorder.count<ClickedOnObjectForRingEvent>(), 1u);
    EXPECT_EQ(recorder.all<ClickedOnObjectForRingEvent>()[0].x, 200.0);

    press(200, 200);
    move(210, 200);
    release(210, 200);
    press(200, 200);
    key("Escape");
    release(200, 200);
    EXPECT_EQ(recorder.count<ClickedOnObjectForRingEvent>(), 1u);
}

// Head alignment: the press reports a possible ring grab, the click asks for a landmark.
TEST_F(ToolClickRoutingTest, HeadAlignmentClickAsksForALandmark)
{
    recorder.watch<ClickedOnObjectEvent>("clicked").watch<HeadMarkerPlaceRequestedEvent>("place");
    style->setInteractionMode(13);
    click(120, 140);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"clicked", "place"}));
    const auto place = recorder.all<HeadMarkerPlaceRequestedEvent>()[0];
    EXPECT_EQ(place.x, 120);
    EXPECT_EQ(place.y, 140);
}

// Bump region editing: a double click closes the outline once and clicks nothing.
TEST_F(ToolClickRoutingTest, BumpRegionDoubleClickClosesOnce)
{
    recorder.watch<HsdBumpRegionCloseRequestedEvent>("close")
        .watch<HsdBumpRegionClickedEvent>("clicked")
        .watch<HsdBumpRegionGrabProbeEvent>("probe");
    style->setInteractionMode(60);
    press(200, 200);
    release(200, 200);
    press(200, 200, false, 1);
    release(200, 200);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"probe", "clicked", "close"}));
    key("Return");
    EXPECT_EQ(recorder.count<HsdBumpRegionCloseRequestedEvent>(), 2u);
}

// A grab answered by the tool drags; a release outside the view (the button
// is up at the next move) drops the grab without an end event.
TEST_F(ToolClickRoutingTest, GrabbedRegionMarkerIsDroppedSilently)
{
    recorder.watch<HsdHoleRegionMarkerDragEndEvent>("end").watch<HsdHoleRegionClickedEvent>("clicked");
    bus->subscribe<HsdHoleRegionGrabProbeEvent>([this](HsdHoleRegionGrabProbeEvent&) {
        style->grabbedHoleRegionMarker = 2;
    });
    style->setInteractionMode(47);
    press(200, 200);
    EXPECT_EQ(style->grabbedHoleRegionMarker, 2);
    letGo(Qt::LeftButton); // released outside the view: the style never hears of it
    move(230, 230);        // ends the camera motion the press started
    move(231, 230);
    EXPECT_EQ(style->grabbedHoleRegionMarker, -1);
    setEvent(231, 230, false);
    iren->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
    EXPECT_TRUE(recorder.labels().empty());

    recorder.watch<HsdHoleRegionMarkerDragEvent>("drag");
    press(200, 200);
    move(210, 200);
    release(210, 200);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"drag", "end"}));
}

// Palmar cut: a press on the scan without a handle inserts a handle at the
// release point when the pointer stayed within 4 pixels; a longer drag orbits.
TEST_F(ToolClickRoutingTest, PalmarCutInsertsAtTheReleasePoint)
{
    recorder.watch<PalmarCutHandleInsertEvent>("insert").watch<PalmarCutHandleClickEvent>("probe");
    style->setInteractionMode(36);
    press(200, 200);
    move(202, 201);
    release(203, 202);
    ASSERT_EQ(recorder.count<PalmarCutHandleInsertEvent>(), 1u);
    EXPECT_EQ(recorder.all<PalmarCutHandleInsertEvent>()[0].x, 203);
    EXPECT_EQ(recorder.all<PalmarCutHandleInsertEvent>()[0].y, 202);

    press(200, 200);
    move(210, 200);
    release(210, 200);
    EXPECT_EQ(recorder.count<PalmarCutHandleInsertEvent>(), 1u);
    EXPECT_EQ(recorder.count<PalmarCutHandleClickEvent>(), 2u);
}

// Drawing plane and constriction act only with Alt; without it the left
// button only orbits.
TEST_F(ToolClickRoutingTest, AltOnlyModes)
{
    recorder.watch<PlaneDrawStartedEvent>("start")
        .watch<PlaneDrawUpdatedEvent>("update")
        .watch<PlaneDrawFinishedEvent>("finish")
        .watch<RingConstrainedMoveBeginEvent>("ringBegin")
        .watch<RingConstrainedMoveEvent>("ringMove")
        .watch<RingConstrainedMoveEndEvent>("ringEnd");
    style->setInteractionMode(8);
    press(100, 100);
    move(150, 150);
    release(150, 150);
    EXPECT_TRUE(recorder.labels().empty());
    EXPECT_EQ(style->GetState(), VTKIS_NONE);
    press(100, 100, true);
    move(150, 150, true);
    release(150, 150, true);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"start", "update", "finish"}));

    recorder.clear();
    style->setInteractionMode(10);
    press(100, 100);
    move(150, 150);
    release(150, 150);
    EXPECT_TRUE(recorder.labels().empty());
    press(100, 100, true);
    move(150, 150, true);
    release(150, 150, true);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"ringBegin", "ringMove", "ringEnd"}));
}

// Marker mode: Escape during a segment drag ends it once as cancelled; the
// release then ends nothing.
TEST_F(ToolClickRoutingTest, EscapeCancelsACropSegmentDrag)
{
    recorder.watch<CropSegmentDragEndEvent>("end").watch<MarkerGrabProbeEvent>("probe");
    bus->subscribe<CropSegmentPressEvent>([this](CropSegmentPressEvent&) { style->cropSegmentDragging = true; });
    style->setInteractionMode(4);
    press(200, 200);
    key("Escape");
    release(200, 200);
    ASSERT_EQ(recorder.labels(), (std::vector<std::string>{"end"}));
    EXPECT_TRUE(recorder.all<CropSegmentDragEndEvent>()[0].cancelled);
}

// Landmark picks of the AFO alignment and the insole landmarks are the same event.
TEST_F(ToolClickRoutingTest, LandmarkModesShareOneEvent)
{
    recorder.watch<AfoAlignPointPickedEvent>("landmark");
    for (int mode : {59, 63}) {
        style->setInteractionMode(mode);
        click(200, 200);
    }
    const auto picks = recorder.all<AfoAlignPointPickedEvent>();
    ASSERT_EQ(picks.size(), 2u);
    for (const auto& pick : picks) {
        EXPECT_NEAR(pick.point[0], 50.0, 0.5);
        EXPECT_GE(pick.cellId, 0);
    }
}

// The cleanup brush paints only on the scan; a restore stroke whose button
// went up outside the view ends at the next move.
TEST_F(ToolClickRoutingTest, CleanupBrushStrokes)
{
    recorder.watch<ImportCleanupStartedEvent>("start").watch<ImportCleanupFinishedEvent>("finish");
    style->setInteractionMode(2);
    EXPECT_TRUE(style->cleanupCursor.visible);
    rightPress(5, 5); // beside the scan: the camera dollies instead
    EXPECT_EQ(style->GetState(), VTKIS_DOLLY);
    rightRelease(5, 5);
    EXPECT_TRUE(recorder.labels().empty());
    rightPress(200, 200);
    ASSERT_EQ(recorder.count<ImportCleanupStartedEvent>(), 1u);
    EXPECT_TRUE(recorder.all<ImportCleanupStartedEvent>()[0].rightButton);
    letGo(Qt::RightButton); // released outside the view
    move(210, 210);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"start", "finish"}));
    EXPECT_FALSE(style->cleanupCursor.paintingRight);
}

// Without a bus most modes ignore the press, while the measurement, strap,
// region and slice modes hand it to the camera.
TEST_F(ToolClickRoutingTest, WithoutBusSomeModesStillOrbit)
{
    style->eventBus = nullptr;
    for (int mode : {43, 47}) {
        style->setInteractionMode(mode);
        press(200, 200);
        EXPECT_EQ(style->GetState() == VTKIS_ROTATE, mode == 47) << mode;
        release(200, 200);
    }
}

// The mode switch shows exactly the cursor of the brush mode and sets the
// picking switches of the measurement modes.
TEST_F(ToolClickRoutingTest, ModeSwitchCursorsAndPicking)
{
    style->setInteractionMode(15);
    EXPECT_TRUE(style->sculptCursor.visible);
    style->setInteractionMode(26);
    EXPECT_FALSE(style->sculptCursor.visible);
    EXPECT_TRUE(style->localInflateCursor.visible);
    style->setInteractionMode(22);
    EXPECT_FALSE(style->localInflateCursor.visible);
    EXPECT_TRUE(style->anglePickingEnabled);
    style->setInteractionMode(21);
    EXPECT_FALSE(style->anglePickingEnabled);
    EXPECT_TRUE(style->distancePickingEnabled);
    EXPECT_TRUE(style->perimeterMode);

    // Switching to the mode already set keeps a pending click.
    style->setInteractionMode(9);
    press(200, 200);
    style->setInteractionMode(9);
    EXPECT_TRUE(style->hasPendingClick());
    style->setInteractionMode(29);
    EXPECT_FALSE(style->hasPendingClick());
}

// 10 mm at 200 mm from a 30 degree camera in an 800 pixel high view is about 74.6 pixels.
TEST_F(ToolClickRoutingTest, BrushCursorShowsTheWorldRadius)
{
    widget->renderWindow()->SetSize(800, 800);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetViewAngle(30.0);
    camera->SetPosition(50, 50, 200);
    style->setInteractionMode(24);
    ASSERT_TRUE(style->localSmoothCursor.source);
    EXPECT_NEAR(style->localSmoothCursor.source->GetRadius(), 74.64, 0.01);
    const double* position = style->localSmoothCursor.actor->GetPosition();
    EXPECT_EQ(position[0], 400.0);
    EXPECT_EQ(position[1], 400.0);
}
