/*
 * Drives SculptTool through its own widgets and checks what it shows and what it emits. The
 * fixture writes the per-brush signals into one text log, so the tests compare content and order
 * together, while calls such as setBrushSettings() and removeBrushItem() play the controller's
 * part. Strokes and undo steps arrive as events on a private EventBus. Some emissions are deferred
 * to the event loop, so tests that do not run the loop see just the immediate ones. The last test
 * checks SculptFalloffCanvas by itself, its curve values and its plot area.
 */
#include "ui/components/tools/SculptTool.h"

#include "core/EventBus.h"
#include "scene/MeasurementUnits.h"
#include "scene/MeshEditingEvents.h"
#include "shell/QmlBridge.h"
#include "support/TestUtils.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/tools/SculptFalloffCanvas.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stores the unit first and notifies second, since listeners read the setting when they are told.
// The setting is process-wide and outlives the test, which is why TearDown() puts mm back.
void setUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

/// The panel with its controls found by type and layout order, and a log of
/// the per-brush signals in emission order.
class SculptToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setUnit("mm");
        // The bus is installed before the panel is built, so the panel works with this test's bus.
        EventBus::SetInstance(bus);
        tool = std::make_unique<SculptTool>();
        modeTabs = child<QTabBar>("sculptModeTabs");
        typeTabs = child<QTabBar>("sculptTypeTabs");
        sizeSlider = child<QSlider>("sculptSizeSlider");
        strengthSlider = child<QSlider>("sculptStrengthSlider");
        sizeBox = child<QSpinBox>("sculptSizeBox");
        strengthBox = child<LengthSpinBox>("sculptStrengthBox");
        // Index 0 is x1, 1 is x2 and 2 is k, the order in which the falloff tests use these
        // arrays.
        for (int i = 0; i < 3; ++i) {
            falloffSliders[i] = child<QSlider>(QStringLiteral("sculptFalloffSlider%1").arg(i));
            falloffBoxes[i] = child<QDoubleSpinBox>(QStringLiteral("sculptFalloffBox%1").arg(i));
        }
        brushList = child<QListWidget>("sculptBrushList");
        historyList = child<QListWidget>("sculptHistoryList");
        canvas = tool->findChild<SculptFalloffCanvas*>();
        removeButton = child<QToolButton>("sculptRemoveBrushButton");
        historyToggle = child<QToolButton>("sculptHistoryToggle");
        falloffToggle = child<QToolButton>("sculptFalloffToggle");
        // Recording starts once the panel is complete, so the log holds what is emitted from here
        // on.
        record();
    }
    void TearDown() override
    {
        // The panel is destroyed while its bus is still installed; clearing the bus and the
        // instance follows.
        tool.reset();
        bus->clearSubscriptions();
        EventBus::SetInstance(nullptr);
        setUnit("mm");
    }

    template <class W>
    W* child(const QString& name) const
    {
        W* w = tool->findChild<W*>(name);
        // A missing widget fails the test but does not stop it, because the ASSERT macros need a
        // function returning void. The null pointer is still returned, so a later use of it would
        // crash.
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    // Turns each signal into one line, a word followed by the brush index and the values, such as
    // "size 0 42". The panel is the context object of each connection, so the connections end with
    // it.
    void record()
    {
        auto* t = tool.get();
        const auto add = [this](std::string s) { log.push_back(std::move(s)); };
        QObject::connect(t, &SculptTool::sculptTypeChanged, t,
                         [add](int b, int v) { add("type " + std::to_string(b) + " " + std::to_string(v)); });
        QObject::connect(t, &SculptTool::sculptStrengthChanged, t, [add](int b, double v) {
            // QString::number() drops trailing zeros, so 3.7 is logged as "3.7" where
            // std::to_string() would write "3.700000".
            add("strength " + std::to_string(b) + " " + QString::number(v).toStdString());
        });
        QObject::connect(t, &SculptTool::sculptSizeChanged, t,
                         [add](int b, int v) { add("size " + std::to_string(b) + " " + std::to_string(v)); });
        QObject::connect(t, &SculptTool::parametricFalloffChanged, t, [add](int b, double x1, double x2, double k) {
            add(QStringLiteral("falloff %1 %2 %3 %4").arg(b).arg(x1).arg(x2).arg(k).toStdString());
        });
        QObject::connect(t, &SculptTool::activeBrushChanged, t,
                         [add](int b) { add("active " + std::to_string(b)); });
        QObject::connect(t, &SculptTool::requestBrushSettings, t,
                         [add](int b) { add("settings " + std::to_string(b)); });
        QObject::connect(t, &SculptTool::removeBrushRequested, t,
                         [add](int b) { add("remove " + std::to_string(b)); });
        QObject::connect(t, &SculptTool::undoLastStrokeRequested, t, [add] { add("undo"); });
        QObject::connect(t, &SculptTool::paintModeActivated, t, [add] { add("paint mode"); });
        QObject::connect(t, &SculptTool::regionSelectModeActivated, t, [add] { add("region mode"); });
    }

    /// Shows brush `index` (made active first) with the given falloff.
    void showFalloff(double x1, double x2, double k)
    {
        // Uses the active index because settings for another brush are not shown. Type 0, size 10
        // and strength 0 match the panel's starting state, so only the falloff differs.
        tool->setBrushSettings(tool->activeBrushIndex(), 0, 10, Qt::red, 25, 0.0, 0.4f, x1, x2, k);
    }
    void stroke() { bus->publish(SculptStrokeAppliedEvent {}); }
    QStringList rowTexts() const
    {
        QStringList out;
        for (int i = 0; i < brushList->count(); ++i)
            out << brushList->item(i)->text();
        return out;
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<SculptTool> tool;
    std::vector<std::string> log;
    QTabBar* modeTabs = nullptr;
    QTabBar* typeTabs = nullptr;
    QSlider* sizeSlider = nullptr;
    QSlider* strengthSlider = nullptr;
    QSlider* falloffSliders[3] = {};
    QSpinBox* sizeBox = nullptr;
    LengthSpinBox* strengthBox = nullptr;
    QDoubleSpinBox* falloffBoxes[3] = {};
    QListWidget* brushList = nullptr;
    QListWidget* historyList = nullptr;
    SculptFalloffCanvas* canvas = nullptr;
    QToolButton* removeButton = nullptr;
    QToolButton* historyToggle = nullptr;
    QToolButton* falloffToggle = nullptr;
};

TEST_F(SculptToolTest, StartsAsOneRaiseBrushAndAsksForItsSettings)
{
    EXPECT_EQ(rowTexts(), QStringList {"Brush 1 - Raise"});
    EXPECT_EQ(brushList->currentRow(), 0);
    EXPECT_FALSE(removeButton->isEnabled());
    EXPECT_FALSE(tool->isModeSwitchVisible());
    EXPECT_EQ(sizeBox->value(), 10);
    EXPECT_EQ(falloffBoxes[1]->value(), 1.0);
    EXPECT_TRUE(log.empty()) << "building emits nothing";
    // The first settings request is deferred to the event loop, which leaves a controller time to
    // connect after construction.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !log.empty(); }, 2000));
    EXPECT_EQ(log, (std::vector<std::string> {"settings 0"}));
}

TEST_F(SculptToolTest, TypeChangeSetsTheStrengthASmoothBrushStartsWith)
{
    // Type 2 is Smooth. It would do nothing at strength 0, so the panel moves it to 5 mm; the
    // slider counts tenths of a millimetre, hence 50.
    typeTabs->setCurrentIndex(2);
    EXPECT_EQ(strengthSlider->value(), 50);
    EXPECT_DOUBLE_EQ(strengthBox->value(), 5.0);
    typeTabs->setCurrentIndex(0);
    strengthSlider->setValue(50);
    log.clear();
    typeTabs->setCurrentIndex(2); // already 5 mm: no strength signal
    typeTabs->setCurrentIndex(1);
    // The strength is reported when it really changes: Smooth finds 5 mm already set and is
    // silent, whereas Carve takes it back to 0 and says so after the type.
    EXPECT_EQ(log, (std::vector<std::string> {"type 0 2", "type 0 1", "strength 0 0"}));
    EXPECT_EQ(rowTexts(), QStringList {"Brush 1 - Carve"});
}

TEST_F(SculptToolTest, StrengthAndSizeControlsFollowEachOtherAndEmitOnce)
{
    strengthSlider->setValue(37);
    EXPECT_DOUBLE_EQ(strengthBox->value(), 3.7);
    strengthBox->setValue(2.46);
    // 2.46 mm is 24.6 slider steps, rounded to 25. That rounding must not flow back into the box,
    // so the log below has 2.46 and not 2.5.
    EXPECT_EQ(strengthSlider->value(), 25);
    sizeBox->setValue(42);
    EXPECT_EQ(sizeSlider->value(), 42);
    EXPECT_EQ(log, (std::vector<std::string> {"strength 0 3.7", "strength 0 2.46", "size 0 42"}));
}

TEST_F(SculptToolTest, FalloffKeepsX1BelowX2ByMovingTheOtherEnd)
{
    // `box` is the end being edited, 0 for x1 and 1 for x2. `otherSlider` is the opposite end's
    // slider position in hundredths, so 0.71 is 71.
    struct Case {
        int box;
        double value, x1Before, x2Before;
        double x1, x2;
        int otherSlider;
    };
    // The edited end keeps its value and the other gives way to leave a gap of 0.01. Raising x1 to
    // 0.70 past an x2 of 0.65 pushes x2 to 0.71, and lowering x2 to 0.05 pulls x1 to 0.04. Equal
    // ends, 0.95 and 0.95, also count as too close. In the last two cases the gap is already 0.01
    // or more, so nothing else moves.
    for (const Case c : {Case {0, 0.70, 0.30, 0.65, 0.70, 0.71, 71}, Case {1, 0.05, 0.30, 1.0, 0.04, 0.05, 4},
             Case {0, 0.95, 0.30, 0.95, 0.95, 0.96, 96}, Case {0, 0.20, 0.10, 0.80, 0.20, 0.80, 80},
             Case {1, 0.31, 0.30, 0.90, 0.30, 0.31, 30}}) {
        showFalloff(c.x1Before, c.x2Before, 2.0);
        log.clear();
        falloffBoxes[c.box]->setValue(c.value);
        const std::string what = "box " + std::to_string(c.box) + " to " + std::to_string(c.value);
        EXPECT_DOUBLE_EQ(falloffBoxes[0]->value(), c.x1) << what;
        EXPECT_DOUBLE_EQ(falloffBoxes[1]->value(), c.x2) << what;
        EXPECT_EQ(falloffSliders[1 - c.box]->value(), c.otherSlider) << what;
        // Both ends may move, but a single signal reports the final pair, so a listener does not
        // see a state with x1 above x2.
        EXPECT_EQ(log, (std::vector<std::string> {QStringLiteral("falloff 0 %1 %2 2").arg(c.x1).arg(c.x2).toStdString()}))
            << what;
        EXPECT_DOUBLE_EQ(canvas->x1, c.x1) << what;
        EXPECT_DOUBLE_EQ(canvas->x2, c.x2) << what;
    }
    // A slider drag goes through its box: one emission with the box value.
    log.clear();
    // The k slider also counts hundredths, so 250 is 2.5. The 0.3 and 0.31 are left from the last
    // case above.
    falloffSliders[2]->setValue(250);
    EXPECT_EQ(log, (std::vector<std::string> {"falloff 0 0.3 0.31 2.5"}));
}

TEST_F(SculptToolTest, SettingsShowSilentlyAndOnlyForTheActiveBrush)
{
    tool->addBrushItem(1, "#00ff00", Qt::green);
    log.clear();
    tool->setBrushSettings(1, 1, 55, Qt::blue, 3, 7.5, 0.6f, 0.2, 0.6, 3.0); // not the active brush
    EXPECT_EQ(sizeBox->value(), 10);
    // -1 means that no settings have been shown yet; the call for brush 1 was ignored while brush
    // 0 is active.
    EXPECT_EQ(tool->shownSettings().index, -1);
    tool->setBrushSettings(0, 9, 55, Qt::blue, 3, 7.5, 0.6f, 0.2, 0.6, 3.0);
    // Showing stored settings must not emit, or they would be sent back to the controller as if
    // the user had changed them.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(typeTabs->currentIndex(), 2) << "type clamped";
    EXPECT_EQ(sizeSlider->value(), 55);
    EXPECT_EQ(strengthSlider->value(), 75);
    EXPECT_DOUBLE_EQ(strengthBox->value(), 7.5);
    EXPECT_EQ(falloffSliders[0]->value(), 20);
    EXPECT_EQ(falloffSliders[2]->value(), 300);
    EXPECT_DOUBLE_EQ(canvas->k, 3.0);
    EXPECT_EQ(tool->brushColor(), QColor(Qt::blue));
    // The clamped type is also what the panel remembers, not the 9 it was given.
    EXPECT_EQ(tool->shownSettings().type, 2);
}

TEST_F(SculptToolTest, BrushRowsRenumberAndTheRemoveButtonNeedsTwo)
{
    tool->addBrushItem(1, "#00ff00", Qt::green);
    EXPECT_TRUE(removeButton->isEnabled());
    tool->addBrushItem(2, "#0000ff", Qt::blue);
    EXPECT_EQ(brushList->currentRow(), 0) << "adding keeps the current row";
    tool->selectBrushRow(1);
    // A type change applies to the active brush, so selecting a row first decides which row text
    // changes.
    typeTabs->setCurrentIndex(2);
    tool->selectBrushRow(2);
    typeTabs->setCurrentIndex(1);
    tool->selectBrushRow(7); // out of range: nothing
    EXPECT_EQ(rowTexts(), (QStringList {"Brush 1 - Raise", "Brush 2 - Smooth", "Brush 3 - Carve"}));
    tool->selectBrushRow(0);
    log.clear();
    removeButton->click();
    // The row stays until removeBrushItem() is called, so panel and controller cannot disagree if
    // the removal does not take place.
    EXPECT_EQ(log, (std::vector<std::string> {"remove 0"})) << "the panel asks, the controller removes";
    EXPECT_EQ(brushList->count(), 3);

    tool->removeBrushItem(0);
    // Row texts are number plus type. The types move up with their brushes and the numbers start
    // again at 1.
    EXPECT_EQ(rowTexts(), (QStringList {"Brush 1 - Smooth", "Brush 2 - Carve"}));
    EXPECT_EQ(tool->activeBrushIndex(), 0) << "the brush now in the removed row's place is shown";
    tool->removeBrushItem(5);
    EXPECT_EQ(brushList->count(), 2);
    tool->removeBrushItem(1);
    EXPECT_FALSE(removeButton->isEnabled());
    EXPECT_EQ(tool->items().size(), 1);
}

TEST_F(SculptToolTest, RemovingARowKeepsTheActiveBrushOnTheCurrentRow)
{
    struct Case {
        int active, removed, expectedActive;
        bool reported;
    };
    // Four rows; Qt moves the current row before the removal, so these catch a
    // panel whose active index and current row drift apart.
    for (const Case c : {Case {0, 0, 0, true}, Case {1, 1, 1, true}, Case {3, 3, 0, true}, Case {2, 0, 1, true},
             Case {1, 3, 1, false}}) {
        // Returns to a single row before each case and then adds three, so the cases do not depend
        // on what the previous one left.
        while (brushList->count() > 1)
            tool->removeBrushItem(brushList->count() - 1);
        for (int i = 1; i < 4; ++i)
            tool->addBrushItem(i, "#00ff00", Qt::green);
        tool->selectBrushRow(c.active);
        log.clear();
        tool->removeBrushItem(c.removed);
        const std::string what = "active " + std::to_string(c.active) + ", remove " + std::to_string(c.removed);
        EXPECT_EQ(tool->activeBrushIndex(), c.expectedActive) << what;
        EXPECT_EQ(brushList->currentRow(), c.expectedActive) << what;
        // The new index is announced before its settings are requested, so the answer already
        // meets the right active brush.
        const std::vector<std::string> reported {
            "active " + std::to_string(c.expectedActive), "settings " + std::to_string(c.expectedActive)};
        EXPECT_EQ(log, c.reported ? reported : std::vector<std::string> {}) << what;
    }
}

TEST_F(SculptToolTest, BrushListIsAtMostThreeRowsHigh)
{
    // Falls back to 24 when the list gives no usable row height. With 24, one row makes the list
    // 30 high and three or more make it 78.
    const int row = brushList->sizeHintForRow(0) > 0 ? brushList->sizeHintForRow(0) : 24;
    EXPECT_EQ(brushList->height(), row + 6);
    for (int i = 1; i < 5; ++i)
        tool->addBrushItem(i, "#00ff00", Qt::green);
    EXPECT_EQ(brushList->height(), 3 * row + 6);
    // Removes from the end, so the remaining indices stay valid during the loop.
    for (int i = 4; i > 0; --i)
        tool->removeBrushItem(i);
    EXPECT_EQ(brushList->height(), row + 6);
}

TEST_F(SculptToolTest, DoubleClickReRequestsOrSelectsAndOpensTheFalloff)
{
    tool->addBrushItem(1, "#00ff00", Qt::green);
    log.clear();
    Q_EMIT brushList->itemDoubleClicked(brushList->item(0));
    // The row was already active, so no "active" line appears, just a new request for its
    // settings.
    EXPECT_EQ(log, (std::vector<std::string> {"settings 0"}));
    EXPECT_TRUE(falloffToggle->isChecked());
    log.clear();
    // The signal is emitted by hand, with no click before it to move the current row, so the
    // handler itself must select the brush.
    Q_EMIT brushList->itemDoubleClicked(brushList->item(1));
    EXPECT_EQ(log, (std::vector<std::string> {"active 1", "settings 1"}));
}

TEST_F(SculptToolTest, PaintHistoryListsStrokesFromTheFirstShow)
{
    stroke(); // before the first show: not subscribed yet
    tool->show();
    EXPECT_EQ(historyList->count(), 0);
    stroke();
    stroke();
    // These values go into the next row's text, which records the brush as it was when the stroke
    // landed.
    typeTabs->setCurrentIndex(1);
    sizeBox->setValue(12);
    strengthBox->setValue(1.5);
    stroke();
    ASSERT_EQ(historyList->count(), 3);
    EXPECT_EQ(historyList->item(2)->text(), "3. Carve · size 12 · 1.5 mm");
    EXPECT_EQ(historyToggle->text(), "Paint History (3)");
    setUnit("in");
    stroke();
    // 1.5 mm is about 0.059 in. Earlier rows keep their text when the unit changes, as the mm row
    // returning after the redo shows further down.
    EXPECT_EQ(historyList->item(3)->text(), "4. Carve · size 12 · 0.06 in");

    // The list is the history's: Undo Last Paint asks the history, and a row goes when its stroke
    // was undone, by the button or by Ctrl+Z alike; a redo brings it back.
    log.clear();
    child<QPushButton>("sculptUndoButton")->click();
    EXPECT_EQ(log, (std::vector<std::string> {"undo"}));
    // A click merely asks. The row goes when the history reports the undo, so a request that
    // undoes nothing leaves the list right.
    EXPECT_EQ(historyList->count(), 4) << "nothing undone yet";
    // True means that a stroke was undone and false that one was redone.
    bus->publish(SculptStrokeHistoryMovedEvent {true});
    EXPECT_EQ(historyList->count(), 3);
    bus->publish(SculptStrokeHistoryMovedEvent {true}); // Ctrl+Z
    EXPECT_EQ(historyToggle->text(), "Paint History (2)");
    bus->publish(SculptStrokeHistoryMovedEvent {false}); // redo
    ASSERT_EQ(historyList->count(), 3);
    EXPECT_EQ(historyList->item(2)->text(), "3. Carve · size 12 · 1.5 mm");
    auto* clear = child<QPushButton>("sculptHistoryClearButton");
    clear->click();
    // The one entry is the earlier "undo", so clearing the list does not undo any strokes.
    EXPECT_EQ(log.size(), 1u) << "the history's Clear emits nothing";
    EXPECT_EQ(historyList->count(), 0);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(historyToggle->text(), "Paint History");
}

TEST_F(SculptToolTest, StageHintFollowsTheHistoryAndTheType)
{
    auto* hint = child<QLabel>("sculptStageHint");
    auto* strengthLabel = child<QLabel>("sculptStrengthLabel");
    ASSERT_TRUE(hint->text().contains("① Paint the area")) << hint->text().toStdString();
    EXPECT_TRUE(hint->text().startsWith("<span style='font-weight:700; color:#0369a1;'>① Paint"));
    ASSERT_NE(strengthLabel, nullptr);
    EXPECT_FALSE(strengthLabel->styleSheet().contains("#0369a1"));
    // Called directly because this panel has not been shown, and before its first show it does not
    // listen for strokes on the bus.
    tool->onStrokeApplied();
    EXPECT_TRUE(hint->text().endsWith("<span style='font-weight:700; color:#0369a1;'>② Shape with Strength</span>"));
    EXPECT_TRUE(strengthLabel->styleSheet().contains("#0369a1"));
    // Smooth has no separate paint and shape stages, so one line replaces both and the strength
    // label loses its highlight.
    typeTabs->setCurrentIndex(2);
    EXPECT_EQ(hint->text(),
              "<span style='font-weight:700; color:#0369a1;'>Smoothing acts directly while you drag</span>");
    EXPECT_FALSE(strengthLabel->styleSheet().contains("#0369a1"));
}

TEST_F(SculptToolTest, ModeSwitchShowsTheRegionGroupAndHidingReturnsToPaintSilently)
{
    auto* regionGroup = child<QGroupBox>("sculptRegionGroup");
    auto* paintSection = child<QWidget>("sculptPaintSection");
    tool->setModeSwitchVisible(true);
    EXPECT_TRUE(tool->isModeSwitchVisible());
    modeTabs->setCurrentIndex(1);
    // isHidden() is used because the panel itself is not shown here, and isVisible() would be
    // false for both sections.
    EXPECT_FALSE(regionGroup->isHidden());
    EXPECT_TRUE(paintSection->isHidden());
    tool->setModeSwitchVisible(false);
    EXPECT_EQ(modeTabs->currentIndex(), 0);
    EXPECT_TRUE(regionGroup->isHidden());
    EXPECT_FALSE(paintSection->isHidden());
    // The return to the paint tab adds no "paint mode" line: hiding the switch is not a choice of
    // the user.
    EXPECT_EQ(log, (std::vector<std::string> {"region mode"}));
}

TEST_F(SculptToolTest, ActivationFollowsAShowUnlessHiddenAgainAtOnce)
{
    QSignalSpy activate(tool.get(), &SculptTool::sculptActivateRequested);
    tool->show();
    tool->hide();
    // The condition is never true, so this simply runs the event loop for 50 ms and gives a
    // wrongly pending activation time to fire.
    testsupport::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(activate.count(), 0);
    tool->show();
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return activate.count() == 1; }, 2000));
}

TEST(SculptFalloffCanvas, CurveValuesAcrossTheParameters)
{
    SculptFalloffCanvas canvas;
    struct Case {
        double x1, x2, k, d, value, tolerance;
    };
    // Tolerances: exact where the curve is flat, else the smootherstep's value
    // computed by hand to four places.
    for (const Case c : {Case {0.0, 1.0, 1.0, 0.0, 1.0, 0.0}, Case {0.0, 1.0, 1.0, 0.5, 0.5, 1e-12},
             Case {0.0, 1.0, 1.0, 1.0, 0.0, 0.0}, Case {0.5, 0.51, 1.0, 0.49, 1.0, 0.0},
             Case {0.5, 0.51, 1.0, 0.52, 0.0, 0.0}, Case {0.0, 1.0, 5.0, 0.5, 0.9997, 1e-4},
             Case {0.0, 1.0, 0.2, 0.5, 0.0177, 1e-4}, Case {0.4, 0.4, 1.0, 0.4, 1.0, 0.0},
             Case {0.4, 0.4, 1.0, 0.4001, 0.0, 0.0}}) {
        canvas.x1 = c.x1;
        canvas.x2 = c.x2;
        canvas.k = c.k;
        EXPECT_NEAR(canvas.valueAt(c.d), c.value, c.tolerance) << c.x1 << " " << c.x2 << " " << c.k << " at " << c.d;
    }
    canvas.resize(200, 60);
    // The margins are 14 left, right and below and 26 above, so 200 wide leaves 172 and 80 high
    // leaves 40. A minimum height keeps the plot from collapsing in a low widget; at 150 the real
    // height counts and 110 remain.
    EXPECT_EQ(canvas.plotRect(), QRectF(14, 26, 172, 40)) << "laid out as if 80 high";
    canvas.resize(200, 150);
    EXPECT_EQ(canvas.plotRect(), QRectF(14, 26, 172, 110));
}

} // namespace
