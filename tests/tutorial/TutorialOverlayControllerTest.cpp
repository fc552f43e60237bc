/*
 * Drives the tutorial overlay at three levels. The input mask is computed from plain snapshots,
 * the controller runs with a real bridge, host widget and QML scene, and the card placement script
 * runs alone in a JavaScript engine. In the controller tests data makes a round trip: a step set
 * on the bridge shows the overlay, the QML places the card and reports its rectangle to the
 * bridge, and the mask is checked after that report. A message handler records Qt warnings, so a
 * QML problem fails a test even when the widget looks right.
 */
#include "tutorial/TutorialOverlayController.h"

#include "support/TestUtils.h"
#include "tutorial/TutorialBridge.h"

#include "scene/Lang.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJSEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

using namespace ortivex::tutorial;

// Baseline the mask cases vary one field at a time. With 8 pixels of padding the target hole
// covers x 92 to 157 and y 92 to 137, well away from the card and the help button, so a probed
// point belongs to one of them only. clickThrough and targetMissing keep their defaults.
OverlayMaskSnapshot snapshot()
{
    OverlayMaskSnapshot s;
    s.overlay = QRect(0, 0, 800, 600);
    s.card = QRect(500, 300, 200, 150);
    s.target = QRectF(100, 100, 50, 30);
    s.targetPadding = 8;
    s.help = QRect(760, 10, 20, 20);
    return s;
}

TEST(TutorialOverlayInputMask, LetsClicksThroughWhereTheStepAllows)
{
    {
        // Not click-through: everything but the grown help button, plus the card.
        const OverlayMask m = computeInputMask(snapshot());
        ASSERT_TRUE(m.apply);
        // The help button starts at (760, 10). A point 3 pixels outside that corner is still cut
        // from the mask while one 5 pixels outside is not, which pins the growth without naming
        // it.
        EXPECT_FALSE(m.region.contains(QPoint(757, 7)));
        EXPECT_TRUE(m.region.contains(QPoint(755, 5)));
        EXPECT_TRUE(m.region.contains(QPoint(120, 110))) << "the target itself takes no clicks";
    }
    {
        OverlayMaskSnapshot s = snapshot();
        s.help = QRect();
        EXPECT_FALSE(computeInputMask(s).apply) << "whole overlay: no mask";
    }
    {
        OverlayMaskSnapshot s = snapshot();
        s.clickThrough = true;
        // The first extra begins at a fractional x: 300.5 has to be floored to 300, because
        // rounding to 301 would leave pixel 300 blocking clicks. The second has no width and must
        // open no hole, which the probe at (0, 5) checks.
        s.extraTargets = {QRectF(300.5, 300, 10, 10), QRectF(0, 0, 0, 10)};
        s.card = QRect(120, 100, 100, 50); // overlaps the hole
        const OverlayMask m = computeInputMask(s);
        ASSERT_TRUE(m.apply);
        EXPECT_FALSE(m.region.contains(QPoint(93, 93))) << "padded target";
        EXPECT_TRUE(m.region.contains(QPoint(91, 91)));
        EXPECT_FALSE(m.region.contains(QPoint(300, 305))) << "extra rectangle, enclosing pixels";
        // This point lies in both the padded target and the moved card. The card therefore has to
        // be added after the holes are cut, or its buttons would go dead wherever it covers a
        // target.
        EXPECT_TRUE(m.region.contains(QPoint(130, 120))) << "the card always takes input";
        EXPECT_TRUE(m.region.contains(QPoint(0, 5)));
    }
    {
        OverlayMaskSnapshot s = snapshot();
        s.clickThrough = true;
        // Zero width makes the target empty although its height is 30. Both probes lie outside the
        // card, so only the uncut overlay area can contain them.
        s.target = QRectF(100, 100, 0, 30);
        s.extraTargets = {QRectF(300, 300, 10, 10)};
        const OverlayMask m = computeInputMask(s);
        EXPECT_TRUE(m.region.contains(QPoint(305, 305))) << "no target: extras are ignored";
        EXPECT_TRUE(m.region.contains(QPoint(100, 100)));
    }
    {
        OverlayMaskSnapshot s = snapshot();
        s.targetMissing = true;
        const OverlayMask m = computeInputMask(s);
        ASSERT_TRUE(m.apply);
        // With the target missing the region is exactly the card, so clicks anywhere else reach
        // the application. Comparing whole regions also rules out leftover holes or a help button
        // cutout.
        EXPECT_EQ(m.region, QRegion(s.card));
        s.card = QRect(0, 0, 0, 0);
        EXPECT_FALSE(computeInputMask(s).apply) << "no card yet: the overlay takes everything";
    }
}

/// Collects the warnings and critical lines logged while it lives.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Outlives each capture: the constructor does not clear it, so lines stay until take() moves
    // them out and leaves the list empty.
    static std::vector<QString> lines;
    static std::vector<QString> take() { return std::exchange(lines, {}); }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg)
            lines.push_back(message);
    }
    QtMessageHandler previous_ = nullptr;
};
std::vector<QString> LogCapture::lines;

// Searches the whole QML tree by objectName and gives null when nothing matches, so callers assert
// the result before use. The overlay must have loaded its scene, since the root object is
// dereferenced unchecked.
QQuickItem* item(QQuickWidget* overlay, const char* name)
{
    return overlay->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
}

TEST(TutorialOverlayController, OverlayFollowsTheBridgeOverItsHost)
{
    QWidget host;
    host.resize(900, 640);
    // A child widget counts as visible only while its parents are shown. Without this the hidden
    // checks would pass for the wrong reason and the visible ones could not pass.
    host.show();
    TutorialBridge bridge;
    TutorialOverlayController controller;
    controller.setBridge(&bridge);
    QSignalSpy synced(&controller, &TutorialOverlayController::geometrySynced);

    LogCapture log;
    ASSERT_TRUE(controller.attachToHost(&host));
    QQuickWidget* overlay = controller.overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(LogCapture::take().empty());
    EXPECT_EQ(overlay->size(), host.size());
    EXPECT_EQ(synced.count(), 1);
    EXPECT_FALSE(overlay->isVisible()) << "hidden until a step is on screen";

    TutorialStep step;
    step.id = "s";
    // Completion events without auto-advance give a step that waits: Continue stays disabled until
    // markStepDone().
    step.condition.autoAdvanceOnCompletion = false;
    step.condition.completionEvents = {"scan.loaded"};
    step.target.clickThrough = true;
    bridge.setActive(true);
    bridge.setStep(step, "Load a scan", "Press <b>Open</b>", "", QRectF(40, 40, 120, 30), {}, {}, 1, 3, {},
        "Start", 1, 1);
    // A filled card rectangle means that the QML has laid out the card and reported back. The mask
    // depends on that rectangle, so it is read only afterwards.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !bridge.cardRect().isEmpty(); }));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(overlay->mask().isEmpty());
    EXPECT_FALSE(overlay->mask().contains(QPoint(60, 50))) << "clicks reach the target";

    // The dim layer fades in; a loaded machine draws its frames late.
    QImage drawn;
    // The result of the wait is left unchecked on purpose of the expectations below, which then
    // report the alpha actually reached. Pixel (100, 55) is the centre of the target: 40 + 120 / 2
    // and 40 + 30 / 2.
    testsupport::processEventsUntil([&] {
        drawn = overlay->grabFramebuffer();
        return qAlpha(drawn.pixel(20, 600)) > 100;
    }, 5000);
    EXPECT_GT(qAlpha(drawn.pixel(20, 600)), 100) << "the window is dimmed";
    EXPECT_LT(qAlpha(drawn.pixel(100, 55)), 30) << "but not inside the spotlight";

    QQuickItem* cta = item(overlay, "tutorial.callout.ctaButton");
    QQuickItem* waitNote = item(overlay, "tutorial.callout.waitNote");
    ASSERT_NE(cta, nullptr);
    ASSERT_NE(waitNote, nullptr);
    EXPECT_FALSE(cta->isEnabled());
    EXPECT_TRUE(waitNote->isVisible()) << "the card says why Continue is off";
    EXPECT_EQ(waitNote->property("text").toString(), Lang::tr("tut_cta_waiting"));
    bridge.markStepDone();
    EXPECT_TRUE(cta->isEnabled());
    EXPECT_FALSE(waitNote->isVisible());
    EXPECT_NE(item(overlay, "tutorial.callout.skipButton"), nullptr);
    EXPECT_TRUE(item(overlay, "tutorial.callout.doneMark")->isVisible());
    EXPECT_TRUE(LogCapture::take().empty());

    // A step that moves on by itself once its scan is open: the button skips
    // the wait, and says so.
    step.id = "s2";
    step.condition.autoAdvanceOnCompletion = true;
    bridge.setStep(step, "Load a scan", "Press <b>Open</b>", "", QRectF(40, 40, 120, 30), {}, {}, 2, 3, {},
        "Start", 2, 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(cta->isEnabled());
    EXPECT_EQ(cta->property("text").toString(), Lang::tr("tut_cta_skip_step"));
    EXPECT_TRUE(waitNote->isVisible());
    EXPECT_EQ(waitNote->property("text").toString(), Lang::tr("tut_step_moves_on"));

    // Twice on the same host: the same overlay.
    ASSERT_TRUE(controller.attachToHost(&host));
    EXPECT_EQ(controller.overlay(), overlay);

    host.resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->size(), QSize(1000, 700));
    // One signal came from the first attach and one from this resize. The count also shows that
    // the new steps and the repeated attach to the same host emitted none.
    EXPECT_EQ(synced.count(), 2);

    bridge.setActive(false);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(overlay->mask().isEmpty());

    // Another host: the first overlay goes.
    QWidget other;
    other.resize(400, 300);
    // The old overlay pointer is compared by address only from here on. The second host is
    // declared after the controller and so is destroyed before it, taking its child overlay along;
    // the controller has to outlive its host.
    ASSERT_TRUE(controller.attachToHost(&other));
    EXPECT_NE(controller.overlay(), overlay);
    EXPECT_EQ(controller.overlay()->parentWidget(), &other);
}

TEST(TutorialOverlayController, BrokenQmlIsLoggedAndALaterAttachRetries)
{
    QWidget host;
    host.resize(300, 200);
    TutorialBridge bridge;
    TutorialOverlayController controller;
    controller.setBridge(&bridge);
    controller.setOverlaySource(QUrl(QStringLiteral("qrc:/qml_ui/OrtivexTutorial/NoSuchOverlay.qml")));
    {
        LogCapture log;
        EXPECT_FALSE(controller.attachToHost(&host));
        const std::vector<QString> lines = LogCapture::take();
        const auto head = std::find_if(lines.begin(), lines.end(),
            [](const QString& l) { return l.startsWith("[Tutorial] overlay QML failed to load:"); });
        ASSERT_NE(head, lines.end());
        // The iterator after the heading is dereferenced next, so a log that ends with the heading
        // must stop the test here.
        ASSERT_NE(head + 1, lines.end());
        EXPECT_TRUE((head + 1)->startsWith("  ")) << "each error, indented";
    }
    EXPECT_EQ(controller.overlay(), nullptr);
    EXPECT_FALSE(controller.attachToHost(nullptr));

    // A failed attach leaves no overlay behind, so the same host can be tried again once the
    // source is changed.
    controller.setOverlaySource(QUrl(QStringLiteral("qrc:/qml_ui/OrtivexTutorial/TutorialOverlay.qml")));
    EXPECT_TRUE(controller.attachToHost(&host));
    EXPECT_NE(controller.overlay(), nullptr);
}

TEST(TutorialOverlayController, WithoutABridgeTheOverlayStaysHiddenAndUnmasked)
{
    QWidget host;
    host.resize(300, 200);
    // Showing the host makes the hidden check meaningful: the overlay is invisible by its own
    // state, not because of its parent.
    host.show();
    TutorialOverlayController controller;
    LogCapture log;
    ASSERT_TRUE(controller.attachToHost(&host));
    EXPECT_TRUE(LogCapture::take().empty());
    EXPECT_FALSE(controller.overlay()->isVisible());
    EXPECT_TRUE(controller.overlay()->mask().isEmpty());
}

/// The card placement function of the overlay, run alone.
class CalloutPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(QStringLiteral(":/qml_ui/OrtivexTutorial/CalloutPlacement.js"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString source = QString::fromUtf8(file.readAll());
        source.remove(QStringLiteral(".pragma library"));
        const QJSValue result = engine.evaluate(source);
        ASSERT_FALSE(result.isError()) << result.toString().toStdString();
    }
    QPoint place(QRectF a, int w, int h, int ow, int oh, const QList<QRectF>& avoid, bool big)
    {
        QJSValue rects = engine.newArray(avoid.size());
        for (int i = 0; i < avoid.size(); ++i)
            rects.setProperty(i, rect(avoid[i]));
        // The arguments are positional and must keep the order of the script's function. If the
        // call threw, the error object would have no x or y and the result would read as (0, 0),
        // so a script error shows up as a wrong position.
        const QJSValue r = engine.globalObject().property("place").call({rect(a), w, h, ow, oh, rects, big});
        return QPoint(r.property("x").toInt(), r.property("y").toInt());
    }
    QJSValue rect(const QRectF& r)
    {
        QJSValue v = engine.newObject();
        v.setProperty("x", r.x());
        v.setProperty("y", r.y());
        v.setProperty("width", r.width());
        v.setProperty("height", r.height());
        return v;
    }
    QJSEngine engine;
};

TEST_F(CalloutPlacement, BesideTheAnchorWhereThereIsRoom)
{
    // The anchor ends at (180, 140) and the card keeps a gap of 24 both ways: 180 + 24 = 204 and
    // 140 + 24 = 164.
    EXPECT_EQ(place(QRectF(100, 100, 80, 40), 360, 200, 1280, 800, {}, false), QPoint(204, 164));
}

TEST_F(CalloutPlacement, RightPanelTargetPutsTheCardToItsLeftOffThePanel)
{
    const QRectF panel(1000, 0, 280, 800);
    const QPoint p = place(QRectF(1040, 300, 200, 40), 360, 200, 1280, 800, {panel}, false);
    // The card's left edge is 1000 - 24 - 360 = 616. Measuring the gap from the target alone would
    // give 1040 - 24 - 360 = 656, and the card's right edge at 1016 would cover 16 pixels of the
    // panel.
    EXPECT_EQ(p.x() + 360, 1000 - 24) << "left of the panel";
    EXPECT_LE(p.x() + 360, 1040);
}

TEST_F(CalloutPlacement, BigAnchorTakesTheCardInsideNextToTheAvoidPanels)
{
    const QRectF view(0, 60, 1000, 740); // the 3D view
    const QRectF dock(680, 500, 300, 280); // tool dock card inside it, bottom right
    const QPoint p = place(view, 360, 200, 1280, 800, {dock}, true);
    // That is (296, 576). The card spans y 576 to 776 and the dock y 500 to 780, so only the shift
    // to the left keeps them apart.
    EXPECT_EQ(p, QPoint(680 - 360 - 24, 800 - 200 - 24)) << "beside the dock, near the view's bottom";
}

} // namespace
