#include "viewport/CustomInteractorStyle.h"

#include "core/EventBus.h"
#include "core/ToolType.h"
#include "core/WorkspaceStepEvents.h"
#include "shell/QmlBridge.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "viewport/ISceneView.h"
#include "viewport/InteractionPresent.h"
#include "viewport/InteractorStyleEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include <cmath>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace {

double distance(const double* a, const double* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/// A shown 400 x 400 viewport looking down -z at a 100 mm cube; the style is
/// driven through its callbacks with interactor positions set by hand, or
/// through real window events where the live button state matters.
class StyleTest : public testing::Test {
protected:
    void SetUp() override
    {
        widget.resize(400, 400);
        widget.show();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return widget.isValid(); }));
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(testsupport::MeshFactory::cube(100));
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        widget.sceneView()->addActor(actor);
        resetCamera();
        recorder.watch<CropCircleSlideEvent>("slide");
    }
    void TearDown() override { ortivex::InteractionPresent::instance().endFast(nullptr, nullptr); }

    void resetCamera()
    {
        vtkCamera* camera = widget.camera();
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(0, 0, 400);
        camera->SetViewUp(0, 1, 0);
        widget.sceneLayer()->renderer()->ResetCameraClippingRange();
    }
    void at(int x, int y) { iren()->SetEventPosition(x, y); }
    vtkRenderWindowInteractor* iren() { return widget.interactor(); }
    CustomInteractorStyle* style() { return widget.interactorStyle(); }
    double cameraDistance() { return widget.camera()->GetDistance(); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    VtkWidget widget{nullptr, bus.get(), false};
    testsupport::EventRecorder recorder{*bus};
};

} // namespace

TEST_F(StyleTest, PendingClickFiresAtThePressPointWithinFivePixels)
{
    int fired = 0;
    int firedAt[2] = {-1, -1};
    auto handler = [&] {
        ++fired;
        iren()->GetEventPosition(firedAt);
    };
    at(200, 200);
    style()->armPendingClick(handler);
    at(203, 203); // 4.2 px away: still a click
    style()->OnMouseMove();
    EXPECT_EQ(style()->GetState(), VTKIS_NONE);
    at(204, 202);
    style()->OnLeftButtonUp();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedAt[0], 200);
    EXPECT_EQ(firedAt[1], 200);
    EXPECT_EQ(iren()->GetEventPosition()[0], 204); // restored after the handler

    // Five pixels or more: the camera orbits from the press point and no click runs.
    const double before[3] = {widget.camera()->GetPosition()[0], widget.camera()->GetPosition()[1],
                              widget.camera()->GetPosition()[2]};
    at(200, 200);
    style()->armPendingClick(handler);
    at(205, 200);
    style()->OnMouseMove();
    EXPECT_EQ(style()->GetState(), VTKIS_ROTATE);
    EXPECT_FALSE(style()->hasPendingClick());
    EXPECT_GT(distance(before, widget.camera()->GetPosition()), 1e-6);
    style()->OnLeftButtonUp();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(style()->GetState(), VTKIS_NONE);
}

TEST_F(StyleTest, EscapeAndModeChangesCancelAPendingClick)
{
    int fired = 0;
    at(100, 100);
    style()->armPendingClick([&] { ++fired; });
    iren()->SetKeySym("Escape");
    style()->OnKeyPress();
    style()->OnLeftButtonUp();
    EXPECT_EQ(fired, 0);

    style()->armPendingClick([&] { ++fired; });
    style()->setInteractionMode(toolId(ToolType::Sculpt));
    EXPECT_FALSE(style()->hasPendingClick());
    style()->armPendingClick([&] { ++fired; });
    style()->setInteractionMode(toolId(ToolType::Sculpt)); // same mode keeps it
    EXPECT_TRUE(style()->hasPendingClick());
    style()->OnLeftButtonUp();
    EXPECT_EQ(fired, 1);
    style()->setInteractionMode(0);
}

TEST_F(StyleTest, ThePressThatSwitchedAToolOnInTheChromeIsIgnoredOnce)
{
    // A chrome rectangle over the top-left 100 x 50 pixels, in interactor pixels
    // (this viewport has no chrome; the chrome tests cover how the widget fills the list).
    const int h = iren()->GetSize()[1];
    style()->chromeOpaqueRects = {{0, h - 50, 100, 50}};

    widget.setVolumeMeasurementEnabled(true); // arms the guard
    at(10, h - 10);
    style()->OnLeftButtonDown();
    EXPECT_EQ(style()->GetState(), VTKIS_NONE);
    EXPECT_FALSE(style()->ignoreNextChromePress);
    style()->OnLeftButtonUp();
    style()->OnLeftButtonDown(); // the next press there is handled
    EXPECT_EQ(style()->GetState(), VTKIS_ROTATE);
    style()->OnLeftButtonUp();
}

TEST_F(StyleTest, MiddleAndRightButtonsPanAndDollyUnlessAModeBlocksThem)
{
    at(200, 200);
    style()->OnMiddleButtonDown();
    EXPECT_EQ(style()->GetState(), VTKIS_PAN);
    style()->OnMiddleButtonUp();
    style()->OnRightButtonDown();
    EXPECT_EQ(style()->GetState(), VTKIS_DOLLY);
    style()->OnRightButtonUp();

    style()->setInteractionMode(toolId(ToolType::FingerRotationSelection));
    style()->fingerLassoEditMode = true;
    style()->OnMiddleButtonDown();
    style()->OnRightButtonDown();
    EXPECT_EQ(style()->GetState(), VTKIS_NONE);
    style()->fingerLassoEditMode = false;

    style()->setInteractionMode(toolId(ToolType::HeadSlices));
    style()->headSlicerShown = true;
    const double d = cameraDistance();
    style()->OnMouseWheelForward();
    style()->OnRightButtonDown();
    EXPECT_EQ(style()->GetState(), VTKIS_NONE);
    EXPECT_DOUBLE_EQ(cameraDistance(), d);
    style()->headSlicerShown = false;
    style()->setInteractionMode(0);
}

TEST_F(StyleTest, WheelZoomsPansOrSlidesTheCropCircle)
{
    at(200, 200);
    const double start = cameraDistance();
    style()->OnMouseWheelForward();
    const double normal = cameraDistance();
    EXPECT_LT(normal, start);

    resetCamera();
    style()->zoomSensitivity = 200;
    style()->OnMouseWheelForward();
    EXPECT_LT(cameraDistance(), normal); // twice the motion factor zooms further
    style()->zoomSensitivity = 100;

    resetCamera();
    style()->invertZoom = true;
    style()->OnMouseWheelForward();
    EXPECT_GT(cameraDistance(), start);

    resetCamera();
    style()->invertZoom = false;
    style()->trackpadMode = true;
    style()->OnMouseWheelForward(); // pans: the distance stays, the focal point moves
    EXPECT_NEAR(cameraDistance(), start, 1e-6);
    EXPECT_GT(std::abs(widget.camera()->GetFocalPoint()[1]), 1e-3);
    resetCamera();
    iren()->SetControlKey(1); // with Control the trackpad zooms
    style()->OnMouseWheelForward();
    EXPECT_LT(cameraDistance(), start);
    iren()->SetControlKey(0);
    style()->trackpadMode = false;

    style()->setInteractionMode(toolId(ToolType::CropCircle));
    style()->OnMouseWheelForward();
    style()->invertZoom = true;
    style()->OnMouseWheelForward();
    style()->invertZoom = false;
    style()->setInteractionMode(0);
    const auto slides = recorder.all<CropCircleSlideEvent>();
    ASSERT_EQ(slides.size(), 2u);
    EXPECT_DOUBLE_EQ(slides[0].direction, 1.0);
    EXPECT_DOUBLE_EQ(slides[1].direction, -1.0);
}

// Real window events carry the live button state the style checks on every move.
TEST_F(StyleTest, OrbitInversionMirrorsTheDragAndFramesArePacedFast)
{
    QmlBridge::instance()->setAntiAliasing(QStringLiteral("off")); // the render-steps pass is installed
    QWindow* window = widget.windowHandle();
    ASSERT_NE(window, nullptr);
    vtkRenderer* scene = widget.sceneLayer()->renderer();
    testsupport::processEventsUntil([&] { return scene->GetPass() == widget.sceneLayer()->basicPass(); }, 2000);
    ASSERT_EQ(scene->GetPass(), widget.sceneLayer()->basicPass());

    auto orbitX = [&](bool invert) {
        resetCamera();
        style()->invertOrbitX = invert;
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(200, 200));
        QTest::mouseMove(window, QPoint(220, 200));
        EXPECT_TRUE(ortivex::InteractionPresent::instance().isFast());
        EXPECT_EQ(scene->GetPass(), nullptr); // plain path while dragging
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(220, 200));
        EXPECT_FALSE(ortivex::InteractionPresent::instance().isFast());
        EXPECT_EQ(scene->GetPass(), widget.sceneLayer()->basicPass());
        return widget.camera()->GetPosition()[0];
    };
    const double plain = orbitX(false);
    const double inverted = orbitX(true);
    style()->invertOrbitX = false;
    EXPECT_GT(std::abs(plain), 1.0);
    EXPECT_NEAR(inverted, -plain, 1e-6);
    QmlBridge::instance()->setAntiAliasing(QStringLiteral("fxaa"));
    testsupport::processEventsUntil([&] { return scene->GetPass() == nullptr; }, 2000);
}

// A viewport built ahead of its workspace sees that workspace's teardown clear
// the workspace subscriptions before it joins: its style must still leave a
// brush mode (and hide the brush circle) when the step changes.
TEST(StyleSubscriptions, AViewportBuiltAheadLeavesItsBrushModeOnAStepChange)
{
    auto bus = std::make_shared<EventBus>();
    EventBus::SetInstance(bus);
    {
        VtkWidget widget(nullptr, nullptr, false, VtkWidget::BusHookup::Later);
        bus->clearSubscriptions(); // the teardown of the workspace before
        widget.attachEventBus(bus.get());
        CustomInteractorStyle* style = widget.interactorStyle();
        style->setInteractionMode(toolId(ToolType::Sculpt));
        ASSERT_TRUE(style->sculptCursor.visible);
        bus->publish(workspaceStepChangedEvent {});
        EXPECT_EQ(style->interactionMode(), 0);
        EXPECT_FALSE(style->sculptCursor.visible);
    }
    EventBus::SetInstance(nullptr);
}
