// The tutorial overlay over a real workspace window: a step of a small flow
// shown by the orchestrator reaches the overlay through the bridge adapter;
// the overlay is drawn above the OpenGL viewport (the window goes dark around
// the target), the card is placed and reported, and the input mask leaves the
// target to the application. With ORTIVEX_TUTORIAL_OVERLAY_SNAPSHOT set the
// screen is saved there as a PNG for a look.
#include "support/ProgramHarness.h"

#include "support/TutorialMemoryRepository.h"
#include "tutorial/StepActivator.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialBridgeAdapter.h"
#include "tutorial/TutorialFlowLoader.h"
#include "tutorial/TutorialOrchestrator.h"
#include "tutorial/TutorialOverlayController.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>

using namespace ortivex::tutorial;
using testsupport::ProgramHarness;

namespace {

const char* const kOverlayFlow = R"({
  "flowId": "ue.overlay.v1",
  "chapters": [
    {"id": "load", "workspaceKey": "UE", "steps": [
      {"id": "load.open", "titleKey": "t.open", "descriptionKey": "d.open", "ctaKey": "",
       "target": {"selector": "tutorial.import.openFileButton", "clickThrough": true},
       "gesture": {"kind": "Click"},
       "condition": {"completionEvents": ["FileLoaded"], "autoAdvanceOnCompletion": false}},
      {"id": "load.done", "titleKey": "t.done"}]}
  ]})";

QImage screenImageOf(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen->grabWindow(0).toImage();
}

int greyAt(const QImage& image, QPoint p)
{
    return qGray(image.pixel(p));
}

} // namespace

TEST(TutorialOverlayEndToEnd, StepIsDrawnAboveTheViewportAndLeavesTheTargetClickable)
{
    ProgramHarness program;
    ASSERT_TRUE(program.started());
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Upper Extremity"));
    ASSERT_NE(workspace, nullptr);
    QWidget* window = workspace->window();
    window->resize(1400, 900);
    window->move(0, 0);
    program.waitUntil([] { return false; }, 300);

    TutorialFlowLoader loader;
    testsupport::TutorialMemoryRepository repository;
    repository.flows["ue-overlay-flow"] = loader.parseFlow(kOverlayFlow, "ue-overlay-flow");
    ASSERT_TRUE(loader.lastError().isEmpty()) << loader.lastError().toStdString();

    SelectorResolver resolver(workspace);
    TutorialOrchestrator orchestrator(nullptr, &repository);
    TutorialBridge bridge;
    TutorialOverlayController controller;
    controller.setBridge(&bridge);
    const std::map<std::string, QString> texts = {{"t.open", "Open a scan"},
        {"d.open", "Press **Open** and choose a scan file.\nThe tour goes on once it is loaded."},
        {"t.done", "Done"}};
    TutorialBridgeAdapter adapter(&orchestrator, &bridge, &resolver, [&](const std::string& key) {
        auto it = texts.find(key);
        return it == texts.end() ? QString::fromStdString(key) : it->second;
    });
    QObject::connect(&controller, &TutorialOverlayController::geometrySynced, &adapter,
        &TutorialBridgeAdapter::recomputeStepGeometry);
    ASSERT_TRUE(controller.attachToHost(workspace));
    resolver.setOverlayRoot(controller.overlay()->rootObject());

    // A software-rendered display composes the resized window late under
    // load: the screen before the step is the one that has stopped changing.
    QImage before = screenImageOf(window);
    for (int look = 0; look < 50; ++look) {
        program.settle(150);
        QImage now = screenImageOf(window);
        if (now == before)
            break;
        before = std::move(now);
    }
    orchestrator.start("ue-overlay-flow");
    ASSERT_EQ(bridge.stepId(), "load.open");
    const QRectF target = bridge.targetRect();
    ASSERT_GT(target.width(), 0) << "the import page's open button is found";
    ASSERT_TRUE(program.waitUntil([&] { return !bridge.cardRect().isEmpty(); }, 5000));

    QQuickWidget* overlay = controller.overlay();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->size(), workspace->size());
    EXPECT_FALSE(overlay->mask().contains(target.center().toPoint())) << "clicks reach the open button";
    EXPECT_TRUE(overlay->mask().contains(bridge.cardRect().center().toPoint()));
    QQuickItem* cta
        = overlay->rootObject()->findChild<QQuickItem*>(QStringLiteral("tutorial.callout.ctaButton"));
    ASSERT_NE(cta, nullptr);
    EXPECT_FALSE(cta->isEnabled()) << "Continue waits for the scan";

    // Dimmed over the 3D view, not inside the spotlight hole. The screen of a
    // software-rendered display lags behind; wait for the composed frame.
    VtkWidget* viewport = program.viewport();
    ASSERT_NE(viewport, nullptr);
    const QPoint inView = viewport->mapToGlobal(QPoint(viewport->width() / 4, viewport->height() * 3 / 4));
    const QPoint inHole = workspace->mapToGlobal(target.center().toPoint());
    ASSERT_TRUE(before.rect().contains(inView));
    QImage after;
    const bool dimmed = program.waitUntil(
        [&] {
            after = screenImageOf(window);
            return greyAt(after, inView) < greyAt(before, inView) * 0.7 + 1;
        },
        8000);
    if (const QByteArray path = qgetenv("ORTIVEX_TUTORIAL_OVERLAY_SNAPSHOT"); !path.isEmpty()) {
        program.waitUntil([] { return false; }, 2500); // every animation settled
        screenImageOf(window).save(QString::fromLocal8Bit(path));
        before.save(QString::fromLocal8Bit(path) + ".before.png");
    }
    EXPECT_TRUE(dimmed) << "the overlay dims the viewport: " << greyAt(after, inView) << " against "
                        << greyAt(before, inView);
    EXPECT_NEAR(greyAt(after, inHole), greyAt(before, inHole), 12) << "the target shows undimmed";

    bridge.skipClicked();
    EXPECT_FALSE(overlay->isVisible());
}
