/*
 * Drives a BusyOverlay on a 400 x 300 host by publishing task events on a bus of its own, then
 * checks when the overlay blocks input, when its card appears and what the card says. Starts and
 * finishes are counted together with the direct blocking-task calls, and the overlay hides when
 * the count is back at zero. A refused history change is explained by a hint event when no task
 * runs, and on the card while one does.
 */
#include "viewport/BusyOverlay.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"
#include "core/OverlayHintRequestedEvent.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class BusyOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(400, 300);
        overlay = new BusyOverlay(&host);
        overlay->registerEvents(bus);
        host.show();
    }

    void start(const std::string& label = {}) { bus.publish(BackgroundTaskStartedEvent {label}); }
    void finish() { bus.publish(BackgroundTaskFinishedEvent {}); }
    // Searches by the text currently set, not by object name. Hidden labels are found too, so a
    // test that needs the label on screen checks isVisible() as well; null means that no label has
    // the text.
    QLabel* label(const QString& name) const
    {
        for (QLabel* l : overlay->findChildren<QLabel*>())
            if (l->text() == name)
                return l;
        return nullptr;
    }
    QProgressBar* bar() const { return overlay->findChild<QProgressBar*>(); }
    QWidget* card() const { return overlay->findChild<QWidget*>(QStringLiteral("busyOverlayCard")); }

    // Declared before the host and so destroyed after it: the host deletes its child overlay while
    // the bus the overlay subscribed to still exists.
    EventBus bus;
    QWidget host;
    BusyOverlay* overlay = nullptr;
};

TEST_F(BusyOverlayTest, ShortTaskBlocksInputButNeverShowsTheCard)
{
    start("Indexing");
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), host.rect());
    // (200, 150) is the middle of the host, where the card would appear. With the card hidden, the
    // overlay itself is the deepest visible widget there.
    EXPECT_EQ(host.childAt(200, 150), overlay) << "the overlay takes the pointer over the whole viewport";
    // No event loop turn lies between the start and the finish, so a delay timer cannot fire and
    // the result does not depend on the machine's speed.
    EXPECT_FALSE(overlay->isCardShown());
    EXPECT_FALSE(card()->isVisible());
    finish();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->isCardShown());
}

TEST_F(BusyOverlayTest, CardAppearsAfterTheDelayWithTheTaskLabel)
{
    start("Indexing surface");
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return overlay->isCardShown(); }, 2000));
    EXPECT_TRUE(card()->isVisible());
    EXPECT_NE(label(QStringLiteral("Indexing surface")), nullptr);
    const QRect c = card()->geometry();
    // One pixel of tolerance because QRect::center() works in whole numbers: a card 100 px wide
    // starting at x 150 gives (150 + 249) / 2 = 199.
    EXPECT_NEAR(c.center().x(), 200, 1);
    EXPECT_NEAR(c.center().y(), 150, 1);

    // A second start while shown changes the label at once, without a new delay.
    start();
    EXPECT_TRUE(overlay->isCardShown());
    // A start without a label replaces the earlier task's text with the general one.
    EXPECT_NE(label(Lang::tr("dlg_busy_processing")), nullptr);
}

TEST_F(BusyOverlayTest, CountsStartsAgainstFinishes)
{
    finish(); // a finish without a start changes nothing
    // The count must stop at 0. At -1, the next start would only bring it back to 0, as if no task
    // were running.
    EXPECT_EQ(overlay->activeTaskCount(), 0);
    EXPECT_FALSE(overlay->isVisible());

    start();
    start();
    finish();
    EXPECT_EQ(overlay->activeTaskCount(), 1);
    EXPECT_TRUE(overlay->isVisible());
    finish();
    EXPECT_EQ(overlay->activeTaskCount(), 0);
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(BusyOverlayTest, ProgressClampsAndReturnsToTheBusyIndicator)
{
    start();
    bus.publish(BackgroundTaskProgressEvent {150});
    EXPECT_EQ(bar()->maximum(), 100);
    EXPECT_EQ(bar()->value(), 100);
    bus.publish(BackgroundTaskProgressEvent {-1});
    // A maximum of 0, with the minimum also 0, is how QProgressBar shows its moving busy
    // indicator; a negative progress value asks for it.
    EXPECT_EQ(bar()->maximum(), 0);
    bus.publish(BackgroundTaskProgressEvent {40});
    EXPECT_EQ(bar()->value(), 40);
    start();
    EXPECT_EQ(bar()->maximum(), 0) << "a new task starts with the busy indicator";
}

TEST_F(BusyOverlayTest, RefusedHistoryChangeWithoutTaskBecomesAViewportHint)
{
    testsupport::EventRecorder recorder(bus);
    recorder.watch<OverlayHintRequestedEvent>("hint");
    bus.publish(HistoryMutationRejectedEvent {"undo", ""});
    const auto hints = recorder.all<OverlayHintRequestedEvent>();
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(QString::fromStdString(hints[0].text), Lang::tr("history_locked_hint"));
    EXPECT_EQ(hints[0].durationMs, 3000);
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(BusyOverlayTest, RefusedHistoryChangeDuringATaskShowsTheCardWithTheHintAtOnce)
{
    testsupport::EventRecorder recorder(bus);
    recorder.watch<OverlayHintRequestedEvent>("hint");
    start();
    ASSERT_FALSE(overlay->isCardShown());
    bus.publish(HistoryMutationRejectedEvent {"executeCommand", ""});
    EXPECT_TRUE(overlay->isCardShown()) << "no 150 ms wait once a refusal needs explaining";
    QLabel* hint = label(Lang::tr("history_locked_hint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    // While the card carries the explanation, no hint event is sent as well, so the user does not
    // see it twice.
    EXPECT_EQ(recorder.count<OverlayHintRequestedEvent>(), 0u);

    finish();
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FALSE(overlay->isVisible());
    // The task ending at once must not take the explanation with the card.
    const auto hints = recorder.all<OverlayHintRequestedEvent>();
    ASSERT_EQ(hints.size(), 1u) << "the refusal vanished with the card";
    EXPECT_EQ(QString::fromStdString(hints[0].text), Lang::tr("history_locked_hint"));
    // A range and not a fixed time: the hint that follows the card may be shorter than the 3000 ms
    // used without a task, but it must last for some time.
    EXPECT_GT(hints[0].durationMs, 0);
    EXPECT_LE(hints[0].durationMs, 3000);
}

TEST_F(BusyOverlayTest, DestroyedOverlayNoLongerListens)
{
    // Deleting a child widget also takes it out of its parent's list, so the host does not delete
    // it a second time.
    delete overlay;
    overlay = nullptr;
    start(); // would crash on a dangling subscription
    finish();
    SUCCEED();
}

} // namespace

namespace {

/// Counts the paint events `watched` receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QObject* watched) { watched->installEventFilter(this); }
    int paints = 0;

protected:
    // Sees only events sent to the watched widget itself; paints of its child widgets are not
    // counted.
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // False passes the event on. True would swallow the paint, and the overlay would never be
        // drawn.
        return false;
    }
};

} // namespace

TEST_F(BusyOverlayTest, BlockingTaskPaintsTheCardBeforeReturningAndCountsWithBusTasks)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host)); // a window not on screen paints nothing
    PaintCounter counter(overlay);
    overlay->beginBlockingTask(QStringLiteral("Opening workspace"));
    // No event loop turn: the work that follows holds the main thread.
    EXPECT_TRUE(overlay->isCardShown());
    EXPECT_TRUE(card()->isVisible());
    EXPECT_GE(counter.paints, 1) << "the card must be on screen before the blocking work starts";
    EXPECT_NE(label(QStringLiteral("Opening workspace")), nullptr);

    // The bus task starts before the blocking one ends, so the count goes 1, 2, 1, 0 and the
    // overlay must stay up in between.
    start("Indexing");
    overlay->endBlockingTask();
    EXPECT_TRUE(overlay->isVisible()) << "a bus task still runs";
    finish();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(overlay->activeTaskCount(), 0);
}
