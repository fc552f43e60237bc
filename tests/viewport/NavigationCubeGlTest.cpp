/*
 * Drives the navigation cube inside a real, shown VtkWidget and checks mouse input, camera swings,
 * placement, labels and visibility on live VTK objects. The fixture waits until widget and cube
 * are ready, then counts finished frames through an observer on the render window. A typical test
 * aims the camera with lookFrom, puts the interactor's event position on the cube, calls a handler
 * or sends Qt mouse events, and steps the swing by hand. Settings on QmlBridge::instance() outlive
 * a test, so changes are undone at its end or in TearDown.
 */
#include "viewport/NavigationCube.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "shell/QmlBridge.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/InteractionPresent.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include <cmath>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace {

/// A shown 400 x 400 viewport with a 100 mm cube and its navigation cube set up.
class NavCubeTest : public testing::Test {
protected:
    // Setup completes while events are processed, hence the wait before anything touches the cube.
    // The counter is attached last, so frames drawn during the wait are not counted.
    void SetUp() override
    {
        widget.resize(400, 400);
        widget.show();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return widget.isValid() && cube()->isSetUp(); }));
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(testsupport::MeshFactory::cube(100));
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        widget.sceneLayer()->renderer()->AddActor(actor);
        // A lambda without captures converts to the plain function pointer VTK takes, so the
        // counter travels as client data.
        renderCounter->SetCallback([](vtkObject*, unsigned long, void* self, void*) { ++*static_cast<int*>(self); });
        renderCounter->SetClientData(&renders);
        widget.renderWindow()->AddObserver(vtkCommand::EndEvent, renderCounter);
    }
    // googletest runs this even after a failed ASSERT. The observer has to go here: members are
    // destroyed in reverse order, so `renders` dies before the widget, and a late frame would
    // write to it.
    void TearDown() override
    {
        widget.renderWindow()->RemoveObserver(renderCounter);
        QmlBridge::instance()->setShowNavCube(true);
        ortivex::InteractionPresent::instance().endFast(nullptr, nullptr);
    }

    NavigationCube* cube() { return widget.navigationCube(); }
    vtkRenderWindowInteractor* iren() { return widget.interactor(); }
    /// Camera 400 mm from the origin along `dir` (normalised here).
    void lookFrom(double x, double y, double z, double ux = 0, double uy = 0, double uz = 1)
    {
        // The direction must not be zero. (0.05, 0.1, 1) has length 1.0062 and puts the camera
        // near (19.9, 39.8, 397.5).
        const double l = std::sqrt(x * x + y * y + z * z);
        vtkCamera* camera = widget.camera();
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(400 * x / l, 400 * y / l, 400 * z / l);
        camera->SetViewUp(ux, uy, uz);
        // The given up vector need not be exactly perpendicular, but it must not be parallel to
        // the view, so looks from above pass Y instead of the default Z.
        camera->OrthogonalizeViewUp();
        widget.sceneLayer()->renderer()->ResetCameraClippingRange();
        // The marker widget takes its orientation from the main camera while a frame is drawn;
        // without this render a pick would meet the cube in its old pose.
        widget.renderWindow()->Render();
    }
    /// The centre of the cube's viewport, in interactor pixels.
    void pointAtCubeCentre()
    {
        // The viewport is in fractions of the window with y up. The default corner (0, 0.68, 0.19,
        // 0.94) in 400 x 400 pixels gives about (38, 324).
        const auto vp = cube()->currentViewport();
        const int* size = widget.renderWindow()->GetSize();
        iren()->SetEventPosition(static_cast<int>((vp[0] + vp[2]) / 2 * size[0]),
                                 static_cast<int>((vp[1] + vp[3]) / 2 * size[1]));
    }
    // Calls the ticks directly instead of waiting for the timer. The limit of 100 makes a swing
    // that never ends fail the caller's checks rather than hang.
    void finishAnimation()
    {
        for (int i = 0; i < 100 && cube()->isAnimating(); ++i)
            cube()->onAnimationTick();
        cube()->onAnimationTick(); // stops the timer
    }
    void expectDirection(const double* expected, const char* what)
    {
        double dir[3];
        // This vector runs from the camera to the focal point. Negated, it is the side the camera
        // looks from: (0, 0, 1) for a view from above.
        widget.camera()->GetDirectionOfProjection(dir);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(-dir[k], expected[k], 1e-6) << what << " " << k;
    }

    // Declared before the widget, which gets a raw pointer to it, so the bus is destroyed after
    // the widget.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    VtkWidget widget{nullptr, bus.get(), false};
    vtkNew<vtkCallbackCommand> renderCounter;
    int renders = 0;
};

} // namespace

TEST_F(NavCubeTest, SetUpInTheTopLeftCornerWithTranslatedFacesAndTheViewportPlaneScheme)
{
    vtkOrientationMarkerWidget* marker = cube()->widget();
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->GetEnabled());
    EXPECT_FALSE(marker->GetInteractive());
    const double* vp = marker->GetViewport();
    EXPECT_NEAR(vp[0], 0.0, 1e-9);
    EXPECT_NEAR(vp[1], 0.68, 1e-9);
    EXPECT_NEAR(vp[2], 0.19, 1e-9);
    EXPECT_NEAR(vp[3], 0.94, 1e-9);
    EXPECT_EQ(widget.interactorStyle()->navigationCube, cube());
    EXPECT_EQ(cube()->label(0), Lang::tr("cube_front"));
    EXPECT_EQ(cube()->label(3), Lang::tr("cube_bot"));
    // Compared with the key itself, since a lookup that merely echoed its key would satisfy the
    // two label checks above.
    EXPECT_NE(Lang::tr("en", "cube_bot"), QStringLiteral("cube_bot"));

    vtkRenderer* markerRenderer = cube()->markerRenderer();
    // vtkOrientationMarkerWidget refits its own camera while drawing, so the scale of 0.78 is
    // checked after a frame.
    widget.renderWindow()->Render();
    EXPECT_TRUE(markerRenderer->GetActiveCamera()->GetParallelProjection());
    EXPECT_NEAR(markerRenderer->GetActiveCamera()->GetParallelScale(), 0.78, 1e-12);

    // The scheme follows the viewport plane setting, not the application theme.
    QmlBridge* bridge = QmlBridge::instance();
    const bool dark = bridge->viewportDarkPlane();
    EXPECT_EQ(cube()->darkMode(), dark);
    vtkActor* before = cube()->part(0);
    bridge->setViewportDarkPlane(!dark);
    EXPECT_EQ(cube()->darkMode(), !dark);
    EXPECT_NE(cube()->part(0), before); // parts rebuilt
    const double* bg = markerRenderer->GetBackground();
    // `dark` still holds the value from before the switch: if it was true, the scheme is now light
    // and 232 / 255 is expected.
    EXPECT_NEAR(bg[0], dark ? 232 / 255.0 : 32 / 255.0, 1e-9);
    widget.setDarkMode(dark); // the application theme does not enter
    EXPECT_EQ(cube()->darkMode(), !dark);
    bridge->setViewportDarkPlane(dark);

    bridge->setShowNavCube(false);
    EXPECT_FALSE(marker->GetEnabled());
    widget.setNavCubeVisible(true);
    EXPECT_TRUE(marker->GetEnabled());
}

TEST_F(NavCubeTest, AViewportBuiltWithTheCubeSwitchedOffKeepsItHidden)
{
    // Switched off before the widget exists, so no later change can tell it: the new viewport has
    // to read the setting itself.
    QmlBridge::instance()->setShowNavCube(false);
    VtkWidget second(nullptr, bus.get(), false);
    second.resize(200, 200);
    second.show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return second.navigationCube()->isSetUp(); }));
    EXPECT_FALSE(second.navigationCube()->widget()->GetEnabled());
}

TEST_F(NavCubeTest, HoverLightsThePartUnderThePointerAndRendersOnlyOnChange)
{
    lookFrom(0.05, 0.1, 1, 0, 1, 0); // the top face faces the viewer
    pointAtCubeCentre();
    EXPECT_TRUE(cube()->onMouseMove(iren()));
    EXPECT_EQ(cube()->hovered(), 2);
    vtkProperty* top = cube()->part(2)->GetProperty();
    EXPECT_LT(top->GetColor()[0], 0.9); // mixed towards the blue highlight
    // VTK raises the modification time when a property changes, so an equal value after the second
    // move shows it was left alone.
    const vtkMTimeType lit = top->GetMTime();
    EXPECT_TRUE(cube()->onMouseMove(iren())); // same part: nothing is recoloured
    EXPECT_EQ(top->GetMTime(), lit);

    // Lower right in interactor pixels, where y points up; the cube's viewport covers roughly x 0
    // to 76 and y 272 to 376.
    iren()->SetEventPosition(300, 100);
    renders = 0;
    EXPECT_FALSE(cube()->onMouseMove(iren()));
    EXPECT_EQ(cube()->hovered(), -1);
    EXPECT_EQ(renders, 1); // off the cube: one frame without the highlight
    EXPECT_GT(top->GetColor()[0], 0.9);
    EXPECT_FALSE(cube()->onMouseMove(iren()));
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(cube()->onLeftClick(iren())); // outside: not consumed
}

TEST_F(NavCubeTest, ClickingAFaceOrAnEdgeSwingsTheCameraToItsCanonicalView)
{
    struct Case {
        double from[3];
        double up[3];
        int part;
        double expectedDir[3];
        double expectedUp[3];
    };
    // The edge's up vector is Z with its part along the view removed: (0, 0, 1) - h * (0, h, h) =
    // (0, -0.5, 0.5), which normalises to (0, -h, h).
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {{0.05, 0.1, 1}, {0, 1, 0}, 2, {0, 0, 1}, {0, 1, 0}},       // top face
        {{0.02, 1, 1.05}, {0, 0, 1}, 6, {0, h, h}, {0, -h, h}},      // edge (0, 1, 1)
    };
    for (const Case& c : cases) {
        lookFrom(c.from[0], c.from[1], c.from[2], c.up[0], c.up[1], c.up[2]);
        // The swing may turn the camera but not zoom, so the 400 mm set by lookFrom must still be
        // there at the end.
        const double distance = widget.camera()->GetDistance();
        pointAtCubeCentre();
        ASSERT_TRUE(cube()->onLeftClick(iren())) << c.part;
        EXPECT_EQ(cube()->active(), c.part);
        EXPECT_TRUE(cube()->isAnimating());
        finishAnimation();
        expectDirection(c.expectedDir, "direction");
        const double* up = widget.camera()->GetViewUp();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(up[k], c.expectedUp[k], 1e-6) << c.part;
        EXPECT_NEAR(widget.camera()->GetDistance(), distance, 1e-6);
    }
}

TEST_F(NavCubeTest, AClickDuringASwingRestartsItFromTheCurrentPose)
{
    lookFrom(1, 0, 0);
    cube()->animateToView(0); // towards the front
    for (int i = 0; i < 10; ++i)
        cube()->onAnimationTick();
    double midway[3];
    widget.camera()->GetPosition(midway);
    cube()->animateToView(2); // now towards the top
    cube()->onAnimationTick();
    double next[3];
    widget.camera()->GetPosition(next);
    // At 400 mm from the origin, 20 mm is a turn of about 2.9 degrees, the most one tick may make
    // here.
    EXPECT_LT(std::hypot(next[0] - midway[0], next[1] - midway[1], next[2] - midway[2]), 20.0); // no jump back
    finishAnimation();
    const double top[3] = {0, 0, 1};
    expectDirection(top, "top");
    // No swing is left running at this point, so isAnimating() could turn true only through this
    // call.
    cube()->animateToView(26); // out of range: ignored
    EXPECT_FALSE(cube()->isAnimating());
}

TEST_F(NavCubeTest, TheStyleOffersPressesAndFreeMovesToTheCubeFirst)
{
    // Real window events: the style asks Qt for the live button state.
    lookFrom(0.05, 0.1, 1, 0, 1, 0);
    QWindow* window = widget.windowHandle();
    ASSERT_NE(window, nullptr);
    pointAtCubeCentre();
    const int* pos = iren()->GetEventPosition();
    const double dpr = widget.devicePixelRatioF();
    // Interactor pixels are device pixels with y up, Qt positions are logical with y down: y 324
    // becomes 400 - 1 - 324 = 75 at a ratio of 1.
    const QPoint cubeCentre(static_cast<int>(pos[0] / dpr), widget.height() - 1 - static_cast<int>(pos[1] / dpr));
    QTest::qWait(10); // past the move throttle
    QTest::mouseMove(window, cubeCentre);
    EXPECT_EQ(cube()->hovered(), 2);
    QTest::mousePress(window, Qt::LeftButton, {}, cubeCentre);
    EXPECT_EQ(widget.interactorStyle()->GetState(), VTKIS_NONE); // the cube took the press: no orbit
    EXPECT_EQ(cube()->active(), 2);
    QTest::mouseRelease(window, Qt::LeftButton, {}, cubeCentre);
    // The swing has to end first, or it would move the camera during the orbit measured below.
    finishAnimation();

    // An orbit that starts elsewhere keeps turning the camera across the cube.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(300, 300));
    ASSERT_EQ(widget.interactorStyle()->GetState(), VTKIS_ROTATE);
    double before[3];
    widget.camera()->GetPosition(before);
    QTest::mouseMove(window, cubeCentre);
    double after[3];
    widget.camera()->GetPosition(after);
    EXPECT_GT(std::hypot(after[0] - before[0], after[1] - before[1], after[2] - before[2]), 1.0);
    EXPECT_EQ(widget.interactorStyle()->GetState(), VTKIS_ROTATE);
    QTest::mouseRelease(window, Qt::LeftButton, {}, cubeCentre);
}

TEST_F(NavCubeTest, TheChromeSlotMovesTheCubeAndADegenerateSlotDoesNot)
{
    widget.setNavCubeSlot(300, 20, 80, 80);
    const double* vp = cube()->widget()->GetViewport();
    // The slot is in widget pixels from the top left: x runs from 300 / 400 to 380 / 400, y from 1
    // - 100 / 400 to 1 - 20 / 400.
    EXPECT_NEAR(vp[0], 0.75, 1e-9);
    EXPECT_NEAR(vp[1], 0.75, 1e-9);
    EXPECT_NEAR(vp[2], 0.95, 1e-9);
    EXPECT_NEAR(vp[3], 0.95, 1e-9);
    widget.resize(800, 400); // the stored slot is converted again for the new size
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return widget.width() == 800; }));
    // The same 300 pixels are now 300 / 800 of the width.
    EXPECT_NEAR(cube()->widget()->GetViewport()[0], 0.375, 1e-9);
    widget.setNavCubeSlot(10, 20, 0, 80); // stored, but the cube stays
    EXPECT_NEAR(cube()->widget()->GetViewport()[0], 0.375, 1e-9);
}

TEST_F(NavCubeTest, FacesAreRelabelledWhenTheLanguageChanges)
{
    QmlBridge* bridge = QmlBridge::instance();
    const QString before = bridge->language();
    bridge->setLanguage(QStringLiteral("en"));
    EXPECT_EQ(cube()->label(0), QStringLiteral("FRONT"));
    vtkActor* englishFront = cube()->part(0);
    bridge->setLanguage(QStringLiteral("it"));
    EXPECT_EQ(cube()->label(0), QStringLiteral("FRONTE"));
    EXPECT_EQ(cube()->label(3), QStringLiteral("BASE"));
    EXPECT_NE(cube()->part(0), englishFront); // rebuilt with the new textures
    vtkActor* italianFront = cube()->part(0);
    cube()->refreshLabels(); // nothing changed: nothing rebuilt
    EXPECT_EQ(cube()->part(0), italianFront);
    bridge->setLanguage(QStringLiteral("tr"));
    EXPECT_EQ(cube()->label(4), QStringLiteral("SOL"));
    // The checks above are EXPECTs, which do not leave the test on failure, so the language is put
    // back either way.
    bridge->setLanguage(before);
}
