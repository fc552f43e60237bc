#include "viewport/VtkWidget.h"

#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "support/QuickItemSearch.h"
#include "support/TestUtils.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/NavigationCube.h"
#include "viewport/RenderingHandler.h"
#include "workspaces/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>

#include <vtkCallbackCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace {

/// A workspace-like host: an 800 x 652 window whose viewport sits below a
/// 52-pixel toolbar band that the chrome covers.
class ChromeTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(800, 652);
        viewport->setGeometry(0, 52, 800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return viewport->isValid(); }));
        viewport->setChromeTopInset(52);
    }
    QQuickWidget* chrome() { return viewport->chromeView(); }
    CustomInteractorStyle* style() { return viewport->interactorStyle(); }
    /// Waits until the QML has reported again after the current changes.
    void settle() { QTest::qWait(50); }
    /// Gives the chrome a workspace model (as a workspace window does), waits
    /// for it to show and returns its patient bar; null when it never shows.
    QQuickItem* patientBarOfWorkspaceChrome(WorkspaceModel& model)
    {
        viewport->setWorkspaceModel(&model);
        if (!testsupport::processEventsUntil([&] { return viewport->chromeVisible(); }))
            return nullptr;
        return testsupport::findQuickItem(chrome()->rootObject(), QStringLiteral("patientBarHost"));
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    QWidget window;
    VtkWidget* viewport = new VtkWidget(&window, bus.get(), true);
};

} // namespace

TEST_F(ChromeTest, ChromeReachesIntoTheToolbarBandWhenTheWindowReservesIt)
{
    ASSERT_NE(chrome(), nullptr);
    EXPECT_EQ(chrome()->status(), QQuickWidget::Ready);
    EXPECT_EQ(chrome()->parentWidget(), &window);
    EXPECT_EQ(chrome()->geometry(), QRect(0, 0, 800, 652));
    EXPECT_TRUE(chrome()->testAttribute(Qt::WA_AlwaysStackOnTop));

    viewport->setChromeTopInset(0); // back over the viewport alone
    EXPECT_EQ(chrome()->parentWidget(), viewport);
    EXPECT_EQ(chrome()->geometry(), QRect(0, 0, 800, 600));
    viewport->setChromeTopInset(52);
    viewport->move(0, 60); // the window moved the viewport: the chrome follows
    EXPECT_EQ(chrome()->geometry(), QRect(0, 8, 800, 652));
}

TEST_F(ChromeTest, OpaqueRectanglesMaskTheChromeAndOnlyTheViewportPartsGuardTheScene)
{
    settle();
    // Chrome coordinates: the first rectangle lies in the toolbar band, the
    // second straddles the band's lower edge, the third is inside the view.
    viewport->setChromeOpaqueRects({QRect(10, 10, 100, 30), QRect(200, 40, 50, 30), QRect(20, 100, 50, 50)});
    EXPECT_TRUE(viewport->chromeVisible());
    EXPECT_TRUE(chrome()->isVisible());
    EXPECT_EQ(chrome()->mask(), QRegion(10, 10, 100, 30) + QRegion(200, 40, 50, 30) + QRegion(20, 100, 50, 50));

    // The style gets only the viewport parts, in interactor pixels (origin bottom left).
    const double dpr = viewport->devicePixelRatioF();
    ASSERT_EQ(style()->chromeOpaqueRects.size(), 2u);
    const auto& straddling = style()->chromeOpaqueRects[0];
    EXPECT_EQ(straddling.x, static_cast<int>(200 * dpr));
    EXPECT_EQ(straddling.height, static_cast<int>(18 * dpr)); // 40..70 in the chrome is 0..18 in the view
    const auto& inside = style()->chromeOpaqueRects[1];
    EXPECT_EQ(inside.y, static_cast<int>((600 - 48 - 50) * dpr));

    // Clicks inside the mask land on the chrome, anywhere else on the 3D view.
    EXPECT_EQ(QApplication::widgetAt(window.mapToGlobal(QPoint(40, 130))), chrome());
    EXPECT_EQ(QApplication::widgetAt(window.mapToGlobal(QPoint(400, 400))), viewport);

    viewport->setChromeOpaqueRects({});
    EXPECT_FALSE(viewport->chromeVisible());
    EXPECT_FALSE(chrome()->isVisible());
    EXPECT_TRUE(style()->chromeOpaqueRects.empty());
    EXPECT_EQ(QApplication::widgetAt(window.mapToGlobal(QPoint(40, 130))), viewport);
}

TEST_F(ChromeTest, ThePressThatSwitchedAToolOnInTheChromeDoesNotReachTheScene)
{
    settle();
    viewport->setChromeOpaqueRects({QRect(20, 100, 50, 50)});
    viewport->setDistanceMeasurementEnabled(true); // a chrome button switched a tool on
    ASSERT_TRUE(style()->ignoreNextChromePress);
    // The same press, seen by the scene at (40, 130) in chrome coordinates.
    const double dpr = viewport->devicePixelRatioF();
    viewport->interactor()->SetEventPosition(static_cast<int>(40 * dpr), static_cast<int>((600 - 78) * dpr));
    style()->OnLeftButtonDown();
    EXPECT_EQ(style()->GetState(), VTKIS_NONE);
    EXPECT_FALSE(style()->ignoreNextChromePress);
    style()->OnLeftButtonUp();
}

TEST_F(ChromeTest, TheQmlChromeShowsTheToolbarTheHudAndReservesTheVtkSlots)
{
    WorkspaceModel model;
    viewport->setWorkspaceModel(&model);
    // The toolbar band is covered; the nav cube and rotation HUD slots are reported.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return viewport->chromeVisible(); }));
    // The band is above the view; only the side-tool buttons and the patient
    // bar lie over it.
    QQuickItem* sideTools
        = testsupport::findQuickItem(chrome()->rootObject(), QStringLiteral("sideToolsHost"));
    ASSERT_NE(sideTools, nullptr);
    QQuickItem* patientBar
        = testsupport::findQuickItem(chrome()->rootObject(), QStringLiteral("patientBarHost"));
    ASSERT_NE(patientBar, nullptr);
    const auto sceneRect = [](QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    };
    const QRegion band(0, 0, 800, 52);
    ASSERT_TRUE(testsupport::processEventsUntil([&] {
        const QRegion mask = chrome()->mask();
        return patientBar->width() > 0 && mask.contains(sceneRect(patientBar))
            && !mask.subtracted(band).subtracted(QRegion(sceneRect(patientBar))).isEmpty();
    }));
    const QRegion overView = chrome()->mask().subtracted(band).subtracted(QRegion(sceneRect(patientBar)));
    EXPECT_EQ(chrome()->mask().intersected(band), band);
    EXPECT_TRUE(sceneRect(sideTools).contains(overView.boundingRect()));
    EXPECT_EQ(style()->chromeOpaqueRects.size(), 2u); // the side tools and the patient bar
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return viewport->navigationCube()->isSetUp(); }));
    const double* cubeVp = viewport->navigationCube()->widget()->GetViewport();
    // 112 px square, 12 px from the top right of the view (no docked card).
    EXPECT_NEAR(cubeVp[0], (800 - 12 - 112) / 800.0, 1e-9);
    EXPECT_NEAR(cubeVp[3], 1.0 - 12 / 600.0, 1e-9);

    vtkNew<vtkRenderer> hudRenderer;
    viewport->bindHudSlot(QStringLiteral("rotationHud"), hudRenderer);
    const double* hudVp = hudRenderer->GetViewport();
    EXPECT_NEAR(hudVp[0], 12 / 800.0, 1e-9);
    EXPECT_NEAR(hudVp[1], 12 / 600.0, 1e-9);
    EXPECT_NEAR(hudVp[2], (12 + 150) / 800.0, 1e-9);

    // HUD text and legend appear in a panel that joins the mask; a row click toggles it.
    QSignalSpy toggled(viewport, &VtkWidget::hudLegendRowToggled);
    viewport->setHudInfoSection(QStringLiteral("slice"), QStringLiteral("Slice 3"));
    viewport->setHudLegend(QStringLiteral("Lines"),
                           {QVariantMap{{"key", "a"}, {"label", "Axis"}, {"color", "#ff0000"}, {"on", true}}});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return style()->chromeOpaqueRects.size() == 3; }));
    EXPECT_TRUE(chrome()->mask().contains(QPoint(20, 70))); // the HUD panel's corner
    QQuickItem* row = testsupport::findQuickItem(chrome()->rootObject(), QStringLiteral("hudLegendRow_a"));
    ASSERT_NE(row, nullptr);
    // The column settles over a few frames: aim at where the row is once the mask covers it.
    auto centre = [&] { return row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint(); };
    // Under load the layout can take several frames: wait until the row stops moving.
    QPoint settled = centre();
    ASSERT_TRUE(testsupport::processEventsUntil([&] {
        QTest::qWait(50);
        const QPoint now = centre();
        const bool still = now == settled && row->width() > 0 && chrome()->mask().contains(now);
        settled = now;
        return still;
    }));
    EXPECT_EQ(QApplication::widgetAt(chrome()->mapToGlobal(centre())), chrome());
    QTest::mouseClick(chrome(), Qt::LeftButton, {}, centre());
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return toggled.count() >= 1; }, 2000));
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0).at(0).toString(), QStringLiteral("a"));
}

TEST_F(ChromeTest, TheHudPanelWrapsItsLinesBeforeThePatientBar)
{
    WorkspaceModel model;
    QQuickItem* patientBar = patientBarOfWorkspaceChrome(model);
    ASSERT_NE(patientBar, nullptr);
    // A load note as long as the Turkish ones after a scan is repaired.
    viewport->setHudInfoSection(QStringLiteral("import"),
        QStringLiteral("Nesneler: 1<br>Delikler: 2<br>İçe dönük 1 açık parça dışa çevrildi ve "
                       "79840 yinelenen nokta birleştirildi."));
    QQuickItem* hud = testsupport::findQuickItem(chrome()->rootObject(), QStringLiteral("hudPanel"));
    ASSERT_NE(hud, nullptr);
    const auto sceneRect = [](QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return hud->isVisible() && hud->width() > 0 && patientBar->width() > 0; }));
    settle();
    EXPECT_LE(sceneRect(hud).right(), sceneRect(patientBar).left())
        << "the HUD panel runs under the patient bar";
}

TEST_F(ChromeTest, AHintBannerShowsBelowThePatientBar)
{
    WorkspaceModel model;
    QQuickItem* patientBar = patientBarOfWorkspaceChrome(model);
    ASSERT_NE(patientBar, nullptr);
    bus->publish(OverlayHintRequestedEvent {"No helmet target has been created yet.", 5000});
    auto* banner = viewport->findChild<QQuickWidget*>(QStringLiteral("altKeyHintOverlay"));
    ASSERT_TRUE(banner && banner->rootObject());
    QQuickItem* pill = testsupport::findQuickItem(banner->rootObject(), QStringLiteral("hintPill"));
    ASSERT_NE(pill, nullptr);
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return banner->isVisible() && pill->isVisible() && patientBar->width() > 0; }));
    const auto onScreen = [](QWidget* view, QQuickItem* item) {
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRect(view->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    };
    EXPECT_FALSE(onScreen(banner, pill).intersects(onScreen(chrome(), patientBar)))
        << "the chrome's patient bar covers the hint";
}

TEST_F(ChromeTest, HudSlotsMoveOnlyLivingBoundTargets)
{
    vtkNew<vtkOrientationMarkerWidget> marker;
    viewport->setHudSlot(QStringLiteral("test"), 100, 152, 200, 100); // chrome y 152 is view y 100
    int renders = 0;
    vtkNew<vtkCallbackCommand> counter;
    counter->SetCallback([](vtkObject*, unsigned long, void* n, void*) { ++*static_cast<int*>(n); });
    counter->SetClientData(&renders);
    viewport->renderWindow()->AddObserver(vtkCommand::EndEvent, counter);
    viewport->layoutHudSlots();
    EXPECT_EQ(renders, 0); // no target bound: nothing moves, nothing renders
    viewport->bindHudSlot(QStringLiteral("test"), marker);
    const double* vp = marker->GetViewport();
    EXPECT_NEAR(vp[0], 100 / 800.0, 1e-9);
    EXPECT_NEAR(vp[1], 1 - 200 / 600.0, 1e-9);
    EXPECT_NEAR(vp[2], 300 / 800.0, 1e-9);
    EXPECT_NEAR(vp[3], 1 - 100 / 600.0, 1e-9);
    // The moved target is drawn with the next paint, not at once: the chrome
    // reports several slots in one layout.
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return renders > 0; }, 5000));
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(renders, 1);
    {
        vtkNew<vtkRenderer> shortLived;
        viewport->bindHudSlot(QStringLiteral("gone"), shortLived);
        viewport->setHudSlot(QStringLiteral("gone"), 0, 52, 10, 10);
    }
    viewport->layoutHudSlots(); // the destroyed target is skipped
    viewport->renderWindow()->RemoveObserver(counter);
}

TEST(VtkWidgetHud, SectionsJoinInOrderAndNotifyOnlyOnChange)
{
    VtkWidget widget(nullptr, nullptr, false);
    QSignalSpy info(&widget, &VtkWidget::hudInfoTextChanged);
    QSignalSpy legend(&widget, &VtkWidget::hudLegendChanged);
    widget.setHudInfoSection(QStringLiteral("a"), QStringLiteral("A"));
    widget.setHudInfoSection(QStringLiteral("b"), QStringLiteral("B"));
    widget.setHudInfoSection(QStringLiteral("a"), QStringLiteral("A2"));
    EXPECT_EQ(widget.hudInfoText(), QStringLiteral("A2<br>B"));
    widget.setHudInfoSection(QStringLiteral("b"), QStringLiteral("B")); // same text: no signal
    EXPECT_EQ(info.count(), 3);
    widget.setHudInfoSection(QStringLiteral("a"), QString());
    widget.setHudInfoSection(QStringLiteral("b"), QString());
    EXPECT_EQ(widget.hudInfoText(), QString());
    EXPECT_EQ(info.count(), 5);

    const QVariantList rows{QVariantMap{{"key", "x"}, {"label", "X"}, {"color", "#f00"}, {"on", true}}};
    widget.setHudLegend(QStringLiteral("T"), rows);
    widget.setHudLegend(QStringLiteral("T"), rows);
    QVariantList off = rows;
    QVariantMap row = off[0].toMap();
    row[QStringLiteral("on")] = false;
    off[0] = row;
    widget.setHudLegend(QStringLiteral("T"), off); // one row differs
    EXPECT_EQ(legend.count(), 2);
    EXPECT_EQ(widget.hudLegendRows(), off);

    // Without chrome the chrome operations do nothing.
    EXPECT_EQ(widget.chromeView(), nullptr);
    widget.setChromeOpaqueRects({QRect(0, 0, 10, 10)});
    widget.setWorkspaceModel(&widget);
    EXPECT_FALSE(widget.chromeVisible());
}

TEST(VtkWidgetHints, EveryHintTimerClearsTheBannerSoTheFirstEndsALaterHint)
{
    auto bus = std::make_shared<EventBus>();
    VtkWidget widget(nullptr, bus.get(), false);
    widget.resize(400, 300);
    widget.show();
    QSignalSpy labels(&widget, &VtkWidget::altGatedToolLabelChanged);
    QElapsedTimer clock;
    clock.start();
    bus->publish(OverlayHintRequestedEvent{"Önce", 600});
    EXPECT_EQ(widget.altGatedToolLabel(), QStringLiteral("Önce"));
    EXPECT_TRUE(widget.altHintOverlay()->isVisible());
    EXPECT_EQ(widget.altHintOverlay()->geometry(), QRect(0, 0, 400, 90));
    QTest::qWait(100);
    // The second hint's own time is far beyond the wait below, so only the
    // first hint's timer can clear it (also on a slow, instrumented build).
    bus->publish(OverlayHintRequestedEvent{"Sonra", 60000});
    EXPECT_EQ(widget.altGatedToolLabel(), QStringLiteral("Sonra"));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return widget.altGatedToolLabel().isEmpty(); }));
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(labels.count(), 3);
    EXPECT_FALSE(widget.altHintOverlay()->isVisible());
    bus->publish(OverlayHintRequestedEvent{"Aynı", 3000});
    bus->publish(OverlayHintRequestedEvent{"Aynı", 3000}); // the same text is announced again
    EXPECT_EQ(labels.count(), 5);
}
