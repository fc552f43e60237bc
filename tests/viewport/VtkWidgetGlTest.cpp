/*
 * Checks a viewport widget that draws a scene layer and an overlay layer through one shared camera
 * and talks to the rest of the program over an event bus. Most tests use a fixture in which the
 * widget and an event recorder share a private bus: a test publishes an event and reads the
 * widget's state, or calls a setter and reads the recorded events and Qt signals. Other tests
 * build their own widget to cover a missing bus, one attached late, or an environment variable
 * read around construction. Desktop settings come from a bridge obtained through a static
 * instance, so tests that change it put several values back.
 */
#include "viewport/VtkWidget.h"

#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/Lang.h"
#include "scene/SceneEvents.h"
#include "shell/QmlBridge.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "core/ToolType.h"
#include "core/ViewportEvents.h"
#include "viewport/VtkSceneViewAdapter.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include <vtkActor.h>
#include <vtkActor2DCollection.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMatrix4x4.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRendererCollection.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

namespace {

// Wraps a mesh in a mapper and an actor. The data is set directly on the mapper, without an
// upstream filter, and the reference counts keep mapper and mesh alive for as long as the returned
// actor lives.
vtkSmartPointer<vtkActor> meshActor(vtkSmartPointer<vtkPolyData> polyData)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyData);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

/// A widget on its own bus, with a recorder of what it publishes.
class VtkWidgetTest : public testing::Test {
protected:
    // The widget gets the bus as a raw pointer, so the bus has to exist first. The recorder starts
    // watching in the body, after the widget is built, so events published during construction are
    // not in its counts. The short labels let a test compare the order of different event types.
    VtkWidgetTest()
        : widget(nullptr, bus.get(), false)
    {
        recorder.watch<SetActiveToolEvent>("tool")
            .watch<RenderRequestedEvent>("render")
            .watch<ContrastColorToggleRequestedEvent>("contrast")
            .watch<BodyPreviewVisibilityToggledEvent>("preview")
            .watch<LocalSmoothBrushSizeChangedEvent>("smoothSize")
            .watch<VolumeMeasureBoxChangedEvent>("box");
    }

    // Both helpers ask the widget for the renderer at the time of the call and return a pointer
    // the test does not own.
    vtkRenderer* scene() { return widget.sceneLayer()->renderer(); }
    vtkRenderer* overlay() { return widget.overlayLayer()->renderer(); }

    // The order of these three members matters: they are built top to bottom, so the bus exists
    // when the widget takes its pointer, and destroyed bottom to top, so recorder and widget go
    // before the fixture's hold on the bus.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    VtkWidget widget;
    testsupport::EventRecorder recorder{*bus};
};

} // namespace

// Pins down the state right after construction, before the widget is shown or any setting is
// applied.
TEST_F(VtkWidgetTest, BuildsTwoLayersSharingOneCamera)
{
    vtkGenericOpenGLRenderWindow* window = widget.renderWindow();
    EXPECT_EQ(window->GetNumberOfLayers(), 2);
    EXPECT_EQ(window->GetMultiSamples(), 0);
    vtkRendererCollection* renderers = window->GetRenderers();
    // At least two, not exactly two: further renderers may share the window, but the scene must
    // come first and the overlay second.
    ASSERT_GE(renderers->GetNumberOfItems(), 2);
    EXPECT_EQ(renderers->GetItemAsObject(0), scene());
    EXPECT_EQ(renderers->GetItemAsObject(1), overlay());
    EXPECT_EQ(scene()->GetLayer(), 0);
    EXPECT_EQ(overlay()->GetLayer(), 1);
    EXPECT_FALSE(overlay()->GetInteractive());
    // The overlay keeps the colours the scene has already drawn but starts with a fresh depth
    // buffer, so its props appear on top even where scene geometry is nearer to the camera.
    EXPECT_TRUE(overlay()->GetPreserveColorBuffer());
    EXPECT_FALSE(overlay()->GetPreserveDepthBuffer());
    EXPECT_EQ(scene()->GetActiveCamera(), widget.camera());
    EXPECT_EQ(overlay()->GetActiveCamera(), widget.camera());
    // A new VTK camera sits at (0, 0, 1), so this shows that construction has not moved it.
    EXPECT_DOUBLE_EQ(widget.camera()->GetPosition()[2], 1.0);

    CustomInteractorStyle* style = widget.interactorStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(widget.interactor()->GetInteractorStyle(), style);
    EXPECT_EQ(style->sceneRenderer(), scene());
    EXPECT_EQ(style->eventBus, bus.get());
    // Six hidden brush circles and the FPS text live on the scene layer.
    int hiddenCircles = 0;
    vtkActor2DCollection* overlays2d = scene()->GetActors2D();
    // The collection keeps one internal cursor, which has to be rewound before GetNextActor2D
    // walks the list. The FPS text is left out of the count because it is a hidden 2D actor too
    // and would make the total seven.
    overlays2d->InitTraversal();
    while (vtkActor2D* a = overlays2d->GetNextActor2D())
        hiddenCircles += (a != widget.fpsText() && !a->GetVisibility()) ? 1 : 0;
    EXPECT_EQ(hiddenCircles, 6);
    EXPECT_FALSE(widget.fpsText()->GetVisibility());
    EXPECT_FALSE(widget.cornerAxes()->GetEnabled());
    EXPECT_FALSE(widget.testAttribute(Qt::WA_Hover));
    EXPECT_FALSE(widget.enableTouchEventProcessing());
}

// The shifted key goes first, so a count of 0 followed by 1 shows that just the plain key
// published. sendEvent delivers synchronously, so the counts can be read without running the event
// loop.
TEST_F(VtkWidgetTest, CKeyAloneAsksForTheContrastToggle)
{
    QKeyEvent shiftC(QEvent::KeyPress, Qt::Key_C, Qt::ShiftModifier, QStringLiteral("C"));
    QCoreApplication::sendEvent(&widget, &shiftC);
    EXPECT_EQ(recorder.count<ContrastColorToggleRequestedEvent>(), 0u);
    QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    QCoreApplication::sendEvent(&widget, &c);
    EXPECT_EQ(recorder.count<ContrastColorToggleRequestedEvent>(), 1u);
}

// Repeating a value must stay silent: two calls with true give one signal and one bus event, which
// keeps listeners that write the value back from looping.
TEST_F(VtkWidgetTest, BodyPreviewVisibilityChangesOnlyOnce)
{
    QSignalSpy spy(&widget, &VtkWidget::bodyPreviewVisibleChanged);
    widget.setBodyPreviewVisible(true);
    widget.setBodyPreviewVisible(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(recorder.count<BodyPreviewVisibilityToggledEvent>(), 1u);
    EXPECT_TRUE(widget.bodyPreviewVisible());

    QSignalSpy available(&widget, &VtkWidget::bodyPreviewAvailableChanged);
    widget.setBodyPreviewAvailable(false); // already false
    widget.setBodyPreviewAvailable(true);
    EXPECT_EQ(available.count(), 1);
}

TEST_F(VtkWidgetTest, BrushAndPlainToolSwitches)
{
    CustomInteractorStyle* style = widget.interactorStyle();
    QSignalSpy smooth(&widget, &VtkWidget::localSmoothEnabledChanged);

    // Switching on publishes a tool request and also arms the flag that makes the style skip the
    // next press in the chrome area.
    widget.setLocalSmoothEnabled(true);
    ASSERT_EQ(recorder.count<SetActiveToolEvent>(), 1u);
    EXPECT_EQ(recorder.all<SetActiveToolEvent>()[0].toolId, toolId(ToolType::LocalSmooth));
    EXPECT_TRUE(style->ignoreNextChromePress);

    // Switching off while another tool is the style's mode publishes nothing.
    recorder.clear();
    // The style's mode is set by hand here and below, because the setter compares against it when
    // switching off and publishes only if its own tool is the current mode.
    style->setInteractionMode(toolId(ToolType::Sculpt));
    widget.setLocalSmoothEnabled(false);
    EXPECT_TRUE(recorder.labels().empty());

    style->setInteractionMode(toolId(ToolType::LocalSmooth));
    widget.setLocalSmoothEnabled(false);
    // The tool request with id 0, meaning no tool, has to come before the render request, so that
    // the redraw follows the change.
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"tool", "render"}));
    EXPECT_EQ(recorder.all<SetActiveToolEvent>()[0].toolId, 0);
    // Three calls, three signals: on, off under another tool, off under its own tool. The signal
    // is sent even for the call that published nothing.
    EXPECT_EQ(smooth.count(), 3);

    recorder.clear();
    QSignalSpy lasso(&widget, &VtkWidget::lassoCleanupEnabledChanged);
    widget.setLassoCleanupEnabled(true);
    EXPECT_EQ(recorder.all<SetActiveToolEvent>().at(0).toolId, toolId(ToolType::LassoCleanup));
    EXPECT_EQ(lasso.count(), 1);

    // One call has two effects: the style's cursor takes the new world radius directly, and the
    // bus carries the same value to other listeners.
    widget.setLocalSmoothBrushSize(12.5);
    EXPECT_DOUBLE_EQ(style->localSmoothCursor.worldRadius, 12.5);
    EXPECT_DOUBLE_EQ(recorder.all<LocalSmoothBrushSizeChangedEvent>().at(0).value, 12.5);
    widget.setVolumeRegionBounds(1, 2, 3, 4, 5, 6);
    EXPECT_DOUBLE_EQ(recorder.all<VolumeMeasureBoxChangedEvent>().at(0).zMax, 6);
}

TEST_F(VtkWidgetTest, FollowsTheActiveToolIntoItsModeAndAltLabel)
{
    QSignalSpy mode(&widget, &VtkWidget::activeToolModeChanged);
    QSignalSpy label(&widget, &VtkWidget::altGatedToolLabelChanged);
    // Mode and label are independent: distance measuring has a mode but raises no label change,
    // while the finger axis tool has a label and an empty mode. That gives two mode signals but
    // one label signal.
    bus->publish(ActiveToolChangedEvent{toolId(ToolType::DistanceMeasure)});
    EXPECT_EQ(widget.activeToolMode(), QStringLiteral("distance"));
    bus->publish(ActiveToolChangedEvent{toolId(ToolType::FingerRotationSelection)});
    EXPECT_TRUE(widget.activeToolMode().isEmpty());
    EXPECT_EQ(widget.altGatedToolLabel(), Lang::tr("altkey_tool_finger_axis"));
    // Rules out a missing translation: the line above would still match if the lookup handed back
    // the key itself.
    EXPECT_NE(widget.altGatedToolLabel(), QStringLiteral("altkey_tool_finger_axis"));
    EXPECT_EQ(mode.count(), 2);
    EXPECT_EQ(label.count(), 1);

    bus->publish(ActiveToolChangedEvent{toolId(ToolType::LocalInflate)});
    bus->publish(ToolsDeactivatedEvent{});
    EXPECT_TRUE(widget.activeToolMode().isEmpty());
    EXPECT_TRUE(widget.altGatedToolLabel().isEmpty()); // cleared by the inflate tool, not the deactivation
    bus->publish(ToolsDeactivatedEvent{});
    // Three more events raise the count only from 2 to 4, so one of them announced no mode change.
    EXPECT_EQ(mode.count(), 4);
}

// Props requested over the bus land on the overlay and must not show up in the scene. Actors added
// through the scene view take another path, and a separate event type removes them.
TEST_F(VtkWidgetTest, PropRequestsReachTheirLayers)
{
    auto guide = meshActor(testsupport::MeshFactory::cube(10));
    bus->publish(PropAddRequestedEvent{guide});
    EXPECT_TRUE(overlay()->HasViewProp(guide));
    EXPECT_FALSE(scene()->HasViewProp(guide));
    bus->publish(PropRemoveRequestedEvent{guide});
    EXPECT_FALSE(overlay()->HasViewProp(guide));

    auto marker = meshActor(testsupport::MeshFactory::cube(10));
    widget.sceneView()->addActor(marker);
    EXPECT_TRUE(widget.sceneView()->hasProp(marker));
    bus->publish(ActorRemoveRequestedEvent{marker});
    EXPECT_FALSE(widget.sceneView()->hasProp(marker));
}

// A viewport prepared ahead of its workspace joins the bus only when attached,
// so a teardown that clears the bus in between leaves its subscriptions intact.
TEST(VtkWidgetLateBus, SubscribesWhenAttached)
{
    auto bus = std::make_shared<EventBus>();
    // Built with no bus and told to expect one later, so the request published next must leave the
    // overlay empty.
    VtkWidget widget(nullptr, nullptr, false, VtkWidget::BusHookup::Later);
    auto guide = meshActor(testsupport::MeshFactory::cube(10));
    bus->publish(PropAddRequestedEvent{guide});
    EXPECT_FALSE(widget.overlayLayer()->renderer()->HasViewProp(guide));

    // Stands for the teardown: a widget that had already subscribed would lose its handlers here
    // and miss the requests below.
    bus->clearSubscriptions();
    widget.attachEventBus(bus.get());
    widget.attachEventBus(bus.get()); // once only
    bus->publish(PropAddRequestedEvent{guide});
    EXPECT_TRUE(widget.overlayLayer()->renderer()->HasViewProp(guide));
    bus->publish(PropRemoveRequestedEvent{guide});
    EXPECT_FALSE(widget.overlayLayer()->renderer()->HasViewProp(guide));
}

TEST(VtkWidgetWithoutBus, ShowsItsOverlaysAndReactsToNothing)
{
    auto bus = std::make_shared<EventBus>();
    // A global bus is installed so that the test can tell whether a widget built without a bus
    // falls back to it. Both directions are checked: the tool event must not reach the widget, and
    // the widget's own actions must not reach the recorder.
    EventBus::SetInstance(bus);
    {
        VtkWidget widget(nullptr, nullptr, false);
        testsupport::EventRecorder recorder(*bus);
        recorder.watch<SetActiveToolEvent>("tool").watch<ContrastColorToggleRequestedEvent>("contrast");
        bus->publish(ActiveToolChangedEvent{toolId(ToolType::AngleMeasure)});
        EXPECT_TRUE(widget.activeToolMode().isEmpty());
        QSignalSpy cleanup(&widget, &VtkWidget::manualCleanupEnabledChanged);
        widget.setManualCleanupEnabled(true);
        QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
        QCoreApplication::sendEvent(&widget, &c);
        EXPECT_TRUE(recorder.labels().empty());
        EXPECT_EQ(cleanup.count(), 1); // the signal still tells the panels
        EXPECT_NE(widget.fpsText(), nullptr);
        EXPECT_NE(widget.cornerAxes(), nullptr);
    }
    // Runs after the inner scope has destroyed widget and recorder, and takes the global bus away
    // again so that later tests do not find it.
    EventBus::SetInstance(nullptr);
}

TEST_F(VtkWidgetTest, ResetCameraFramesTheVisibleScene)
{
    widget.camera()->SetPosition(3, 4, 5);
    // With no visible prop there are no bounds to frame, so the camera must stay where it was put
    // instead of jumping to a position computed from empty bounds.
    widget.resetCameraToScene(); // nothing visible: unchanged
    EXPECT_DOUBLE_EQ(widget.camera()->GetPosition()[0], 3.0);

    auto cube = meshActor(testsupport::MeshFactory::cube(100)); // centred at the origin
    scene()->AddActor(cube);
    widget.resetCameraToScene();
    const double* position = widget.camera()->GetPosition();
    // The camera looks from +y with z up, at 1.5 times the diagonal of the bounds. For the 100
    // cube the diagonal is about 173.2, so y becomes about 259.8.
    const double diagonal = std::sqrt(3.0) * 100.0;
    EXPECT_NEAR(position[0], 0.0, 1e-6);
    EXPECT_NEAR(position[1], 1.5 * diagonal, 1e-6);
    EXPECT_NEAR(position[2], 0.0, 1e-6);
    EXPECT_NEAR(widget.camera()->GetViewUp()[2], 1.0, 1e-9);
}

TEST_F(VtkWidgetTest, ResetCameraKeepsALongLimbInView)
{
    // A 400 mm forearm standing along z in a wide view: every corner of its
    // bounds projects inside the view, in both directions.
    widget.resize(640, 360);
    auto limb = meshActor(testsupport::MeshFactory::openCylinder(30.0, 400.0));
    scene()->AddActor(limb);
    widget.resetCameraToScene();
    // The aspect ratio is passed in explicitly to match the 640 x 360 size, about 1.78, and -1 to
    // 1 is the depth range of the projected result.
    vtkMatrix4x4* projection
        = widget.camera()->GetCompositeProjectionTransformMatrix(640.0 / 360.0, -1.0, 1.0);
    const double* b = limb->GetBounds();
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the counter choose minimum or maximum for x, y and z. Corner 5 is
        // binary 101, so it takes b[1], b[2] and b[5]: largest x, smallest y, largest z.
        const double world[4] = {b[corner & 1], b[2 + ((corner >> 1) & 1)], b[4 + ((corner >> 2) & 1)], 1.0};
        double view[4];
        projection->MultiplyPoint(world, view);
        // Dividing by the fourth component applies the perspective. Afterwards the view spans -1
        // to 1 in both directions, so a larger magnitude lies outside it.
        EXPECT_LE(std::abs(view[0] / view[3]), 1.0) << "corner " << corner << " leaves the view sideways";
        EXPECT_LE(std::abs(view[1] / view[3]), 1.0) << "corner " << corner << " leaves the view vertically";
    }
}

TEST_F(VtkWidgetTest, HeadSlicerTooltipStaysInsideTheWidget)
{
    widget.resize(400, 300);
    // The point is 5 pixels from the right edge. With the 16-pixel offset seen further down the
    // label would start at 411 in a 400-pixel widget, so it has to be pushed back.
    widget.showHeadSlicerHoverTooltip(true, QStringLiteral("Slice 3: 412.5 mm"), 395.0, 298.0);
    auto* label = widget.findChild<QLabel*>(QStringLiteral("headSlicerHoverTooltip"));
    ASSERT_NE(label, nullptr);
    // The widget itself is never shown, so isVisible would be false in any case. isVisibleTo tells
    // whether the label would appear together with its parent.
    EXPECT_TRUE(label->isVisibleTo(&widget));
    EXPECT_LE(label->x() + label->width(), widget.width());
    EXPECT_GE(label->y(), 0);
    EXPECT_LE(label->y() + label->height(), widget.height());

    widget.showHeadSlicerHoverTooltip(true, QStringLiteral("A"), 10.0, 200.0);
    // The y passed in counts from the bottom, as in VTK, while the label counts from the top: 300
    // - 200 = 100, plus an offset of 12, gives 112. In x, 10 plus 16 gives 26.
    EXPECT_EQ(label->pos(), QPoint(26, 300 - 200 + 12));
    // An empty text hides the label even though the visible flag is true.
    widget.showHeadSlicerHoverTooltip(true, QString(), 10.0, 200.0);
    EXPECT_FALSE(label->isVisibleTo(&widget));
}

TEST_F(VtkWidgetTest, SceneViewAdapterForwardsAndFocusesTheCamera)
{
    ortivex::ISceneView* view = widget.sceneView();
    widget.camera()->SetPosition(10, 20, 130);
    widget.camera()->SetFocalPoint(10, 20, 30);
    const double bounds[6] = {0, 100, -10, 10, 50, 70};
    // The focal point moves to the centre of the bounds, (50, 0, 60), and the camera keeps its
    // offset of (0, 0, 100) from it, which puts its z at 60 + 100 = 160.
    view->focusCameraOnBounds(bounds);
    EXPECT_DOUBLE_EQ(widget.camera()->GetFocalPoint()[0], 50.0);
    EXPECT_DOUBLE_EQ(widget.camera()->GetFocalPoint()[2], 60.0);
    EXPECT_DOUBLE_EQ(widget.camera()->GetPosition()[2], 160.0); // same direction and distance
    EXPECT_FALSE(view->hasProp(nullptr));
    // Passes if it merely returns: adding a null actor must be tolerated.
    view->addActor(nullptr);

    ortivex::VtkSceneViewAdapter orphan(nullptr); // no widget: every operation is a no-op
    auto actor = meshActor(testsupport::MeshFactory::cube(10));
    orphan.addActor(actor);
    orphan.requestRender();
    orphan.focusCameraOnBounds(bounds);
    EXPECT_FALSE(orphan.hasProp(actor));
}

TEST_F(VtkWidgetTest, DesktopSettingsReachStyleLayersOverlaysAndCursor)
{
    // Orbit 5 and zoom 250 lie outside the accepted ranges and arrive at the style as 20 and 200,
    // so out-of-range preferences are limited on the way.
    QmlBridge* bridge = QmlBridge::instance();
    bridge->setOrbitSensitivity(5);
    bridge->setZoomSensitivity(250);
    bridge->setInputDevice(QStringLiteral("trackpad"));
    bridge->setInvertZoom(true);
    bridge->setViewportCursor(QStringLiteral("crosshair"));
    bridge->setShowCornerAxes(true);
    bridge->setShowPerfHud(true);
    bridge->setViewportDarkPlane(false);
    widget.applyDesktopSettings();

    CustomInteractorStyle* style = widget.interactorStyle();
    EXPECT_EQ(style->orbitSensitivity, 20);
    EXPECT_EQ(style->zoomSensitivity, 200);
    EXPECT_TRUE(style->trackpadMode);
    EXPECT_TRUE(style->invertZoom);
    EXPECT_EQ(widget.cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(widget.cornerAxes()->GetEnabled());
    EXPECT_TRUE(widget.fpsText()->GetVisibility());
    // With the dark plane off the background is light and the lights run at their plain strength;
    // switching it on further down raises the boost to 1.1.
    EXPECT_NEAR(scene()->GetBackground()[0], 0.88, 1e-12);
    EXPECT_DOUBLE_EQ(widget.sceneLayer()->lightBoost(), 1.0);

    // A hover cursor of the style wins while it lasts; the default returns to the preference.
    style->setCursorShape(VTK_CURSOR_HAND);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    style->setCursorShape(VTK_CURSOR_DEFAULT);
    EXPECT_EQ(widget.cursor().shape(), Qt::CrossCursor);

    bridge->setViewportCursor(QStringLiteral("arrow")); // applied at once through the signal
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
    bridge->setShowPerfHud(false);
    EXPECT_FALSE(widget.fpsText()->GetVisibility());
    bridge->setViewportDarkPlane(true);
    EXPECT_DOUBLE_EQ(widget.sceneLayer()->lightBoost(), 1.1);
    // The bridge is shared through instance(), so values left switched on here would reach widgets
    // in later tests.
    bridge->setInvertZoom(false);
    bridge->setInputDevice(QStringLiteral("mouse"));
    bridge->setShowCornerAxes(false);
}

TEST_F(VtkWidgetTest, SliderBurstsApplyOnceOnTheNextTurn)
{
    QmlBridge* bridge = QmlBridge::instance();
    bridge->setAmbient(30);
    // Gives both layers a known start value of 30, so the check after the burst can tell an old
    // value from a new one.
    widget.applyDesktopSettings();
    for (int value = 41; value <= 50; ++value)
        bridge->setAmbient(value);
    // No event loop has run since the ten changes, so the layer still holds 30. This is what keeps
    // a dragged slider from updating the layers at each step.
    EXPECT_EQ(widget.sceneLayer()->settings().ambient, 30); // not yet applied
    testsupport::processEventsUntil([&] { return widget.sceneLayer()->settings().ambient == 50; }, 2000);
    // Only the last value of the burst counts. The wait watches the scene layer alone, so the
    // overlay check below also shows that both layers are updated together.
    EXPECT_EQ(widget.sceneLayer()->settings().ambient, 50);
    EXPECT_EQ(widget.overlayLayer()->settings().ambient, 50);
    bridge->setAmbient(30);
}

TEST_F(VtkWidgetTest, CountsVisiblePolygonsOfTheSceneLayerOnly)
{
    // Three equal cubes, of which one may count: the second is hidden and the third is on the
    // overlay. Counting either of them would double the result.
    auto cube = meshActor(testsupport::MeshFactory::cube(10));
    auto hidden = meshActor(testsupport::MeshFactory::cube(10));
    hidden->VisibilityOff();
    scene()->AddActor(cube);
    scene()->AddActor(hidden);
    overlay()->AddActor(meshActor(testsupport::MeshFactory::cube(10)));
    const auto polys = vtkPolyData::SafeDownCast(cube->GetMapper()->GetInput())->GetNumberOfPolys();
    EXPECT_EQ(widget.countSceneTriangles(), polys);
}

TEST(VtkWidgetFrameTrace, AttachesAnObserverOnlyWhenAsked)
{
    ::setenv("ORTIVEX_FRAME_TRACE", "", 1);
    {
        VtkWidget widget(nullptr, nullptr, false);
        // The variable is set but empty, which must count as off, the same as not asking for a
        // trace.
        EXPECT_FALSE(widget.renderWindow()->HasObserver(vtkCommand::StartEvent));
    }
    ::setenv("ORTIVEX_FRAME_TRACE", "1", 1);
    {
        // A new widget is needed after the change, because the observer is expected to be there as
        // soon as construction ends.
        VtkWidget widget(nullptr, nullptr, false);
        EXPECT_TRUE(widget.renderWindow()->HasObserver(vtkCommand::StartEvent));
    }
    ::unsetenv("ORTIVEX_FRAME_TRACE");
}

TEST_F(VtkWidgetTest, ShownWidgetRendersBothLayers)
{
    int frames = 0;
    auto counter = vtkSmartPointer<vtkCallbackCommand>::New();
    counter->SetClientData(&frames);
    counter->SetCallback([](vtkObject*, unsigned long, void* n, void*) { ++*static_cast<int*>(n); });
    // Observing the scene renderer rather than the window counts the passes of that one layer.
    scene()->AddObserver(vtkCommand::EndEvent, counter);
    widget.resize(320, 240);
    widget.show();
    // Renders start with the widget's first paint.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return widget.isValid() && frames > 0; }));
    auto cube = meshActor(testsupport::MeshFactory::cube(50));
    widget.sceneLayer()->setActorStyle(cube, RenderingHandler::Clay);
    widget.sceneView()->addActor(cube);
    widget.resetCameraToScene();
    // Start-up paints have already raised the counter, so it is cleared to make sure the next
    // check sees a frame caused by requestRender.
    frames = 0;
    widget.sceneView()->requestRender();
    EXPECT_GE(frames, 1); // outside a drag the render is immediate
    // The condition is never true, so this just runs the event loop for 100 ms and lets pending
    // paints finish.
    testsupport::processEventsUntil([] { return false; }, 100);
    // Six faces of two triangles each.
    EXPECT_EQ(widget.countSceneTriangles(), 12);
}

TEST_F(VtkWidgetTest, PerfHudRestartsItsCounterAndKeepsTheLastRateWithoutFrames)
{
    widget.setPerfHudVisible(true);
    EXPECT_TRUE(widget.fpsText()->GetVisibility());
    auto* timer = widget.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);

    // Called directly from the same thread, the update runs before invokeMethod returns, so the
    // test need not wait for the 500 ms timer.
    QMetaObject::invokeMethod(&widget, "updateFpsDisplay"); // under 400 ms: the text waits
    EXPECT_STREQ(widget.fpsText()->GetInput(), "FPS: --");
    // Long enough to pass the 400 ms minimum, yet short of the timer's 500 ms, so the explicit
    // call below is meant to be the first update that changes the text.
    QTest::qWait(420);
    QMetaObject::invokeMethod(&widget, "updateFpsDisplay"); // no frame rendered: the start value
    // The widget was never shown, so no frame was counted. The text then shows the starting rate
    // of 60 instead of 0, and 0 triangles for the empty scene.
    EXPECT_EQ(QString::fromUtf8(widget.fpsText()->GetInput()), QString::fromUtf8("FPS: 60  \u00B7  0 tri"));
    EXPECT_NEAR(widget.fpsText()->GetTextProperty()->GetColor()[1], 0.85, 1e-12);

    widget.setPerfHudVisible(false);
    // Hiding the text must also stop the timer, or it would go on waking the application for a
    // display nobody sees.
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(widget.fpsText()->GetVisibility());
}
