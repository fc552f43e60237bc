/*
 * Checks the hinge panel as a source of preview requests and as a display of busy, queued and
 * progress states. Buttons, boxes, the slider and the dial are driven directly, and a signal spy
 * records the eight arguments that each request carries. Parameter edits send a request at once,
 * whereas choosing a side waits for the next one. The remaining tests cover clamping, the link
 * between dial and angle box, and the advanced section.
 */
#include "ui/components/tools/HsdHingeTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/LengthSpinBox.h"

#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class HsdHingeToolTest : public ::testing::Test {
protected:
    // Runs before each test, so every one starts from English and millimetres whatever the stored
    // settings held.
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        ortivex::measure::notifyUnitChanged();
    }
    // These four are locked together while a cut runs or waits; the parameter boxes are
    // deliberately not among them.
    QList<QWidget*> actions() const
    {
        return {tool.sideCombo(), tool.previewButton(), tool.applyButton(), tool.clearButton()};
    }
    bool actionsEnabled() const
    {
        bool all = true;
        for (QWidget* w : actions())
            all = all && w->isEnabled();
        return all;
    }
    // Not the negation of actionsEnabled(): if only some of the four are enabled, both helpers
    // return false, so a half-updated panel fails either check.
    bool actionsDisabled() const
    {
        bool none = true;
        for (QWidget* w : actions())
            none = none && !w->isEnabled();
        return none;
    }
    // Asks whether the bar would be visible if the panel were, because the panel itself is never
    // shown here.
    bool barShown() const { return tool.progressBar()->isVisibleTo(&tool); }

    HsdHingeTool tool;
};

} // namespace

TEST_F(HsdHingeToolTest, PreviewCarriesEveryPanelValueAndTheSideAloneEmitsNothing)
{
    QSignalSpy spy(&tool, &HsdHingeTool::autoGenerateRequested);
    tool.previewButton()->click();
    ASSERT_EQ(spy.count(), 1);
    // takeFirst() also empties the spy, which lets the counts below start again from 0. The
    // arguments are side, cut count, middle length, bridge gap, hole radius, H length, position
    // shift and angle, in that order.
    const QList<QVariant> defaults = spy.takeFirst();
    EXPECT_FALSE(defaults.at(0).toBool());
    EXPECT_EQ(defaults.at(1).toInt(), 5);
    EXPECT_DOUBLE_EQ(defaults.at(2).toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(defaults.at(3).toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(defaults.at(4).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(defaults.at(5).toDouble(), 32.0);
    EXPECT_DOUBLE_EQ(defaults.at(6).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(defaults.at(7).toDouble(), -6.0);

    tool.sideCombo()->setCurrentIndex(1);
    EXPECT_EQ(spy.count(), 0);

    // Each parameter change re-emits with the values at that moment.
    tool.cutCountBox()->setValue(7);
    tool.midLengthBox()->setValue(42.0);
    tool.bridgeGapBox()->setValue(3.5);
    tool.holeRadiusBox()->setValue(1.2);
    tool.hLengthBox()->setValue(50.0);
    tool.angleBox()->setValue(12.0);
    // Six boxes changed, six requests: no edit may be merged with another or sent twice.
    EXPECT_EQ(spy.count(), 6);
    tool.previewButton()->click();
    const QList<QVariant> last = spy.last();
    // The side picked earlier without a signal shows up now, as true for combo index 1.
    EXPECT_TRUE(last.at(0).toBool());
    EXPECT_EQ(last.at(1).toInt(), 7);
    EXPECT_DOUBLE_EQ(last.at(2).toDouble(), 42.0);
    EXPECT_DOUBLE_EQ(last.at(3).toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(last.at(4).toDouble(), 1.2);
    EXPECT_DOUBLE_EQ(last.at(5).toDouble(), 50.0);
    EXPECT_DOUBLE_EQ(last.at(7).toDouble(), 12.0);
}

TEST_F(HsdHingeToolTest, EverySliderPositionRequestsAPreviewWithThatShift)
{
    QSignalSpy spy(&tool, &HsdHingeTool::autoGenerateRequested);
    // Starts at 1 because the slider already stands at 0, and setting an unchanged value emits
    // nothing. One slider step is a shift of 1.0, so request i carries i + 1.
    for (int v = 1; v <= 10; ++v)
        tool.hPositionSlider()->setValue(v);
    ASSERT_EQ(spy.count(), 10);
    for (int i = 0; i < spy.count(); ++i)
        EXPECT_DOUBLE_EQ(spy.at(i).at(6).toDouble(), i + 1.0);
}

TEST_F(HsdHingeToolTest, ValuesAreClampedToTheirBoxRanges)
{
    struct Case {
        QDoubleSpinBox* box;
        double typed;
        double kept;
    };
    // Each box is tried below its floor and above its ceiling, for example 0.0 is kept as 1.0 and
    // 500.0 as 200.0 for the middle length. The object name in the failure message tells which box
    // broke.
    const Case cases[] = {
        {tool.midLengthBox(), 0.0, 1.0},
        {tool.midLengthBox(), 500.0, 200.0},
        {tool.bridgeGapBox(), -3.0, 0.0},
        {tool.bridgeGapBox(), 80.0, 50.0},
        {tool.holeRadiusBox(), 0.0, 0.1},
        {tool.holeRadiusBox(), 12.0, 10.0},
        {tool.hLengthBox(), 5.0, 10.0},
        {tool.hLengthBox(), 130.0, 120.0},
        {tool.angleBox(), -90.0, -45.0},
        {tool.angleBox(), 60.0, 45.0},
    };
    QSignalSpy spy(&tool, &HsdHingeTool::autoGenerateRequested);
    for (const Case& c : cases) {
        c.box->setValue(c.typed);
        EXPECT_DOUBLE_EQ(c.box->value(), c.kept) << c.box->objectName().toStdString() << " " << c.typed;
    }
    tool.cutCountBox()->setValue(0);
    EXPECT_EQ(tool.cutCountBox()->value(), 1);
    tool.cutCountBox()->setValue(99);
    EXPECT_EQ(tool.cutCountBox()->value(), 60);
    tool.hPositionSlider()->setValue(-70);
    EXPECT_EQ(tool.hPositionSlider()->value(), -40);
    // The request must carry the clamped slider position, not the -70 that was asked for.
    EXPECT_DOUBLE_EQ(spy.last().at(6).toDouble(), -40.0);
}

TEST_F(HsdHingeToolTest, DialAndAngleBoxFollowEachOtherWithoutLoops)
{
    QSignalSpy spy(&tool, &HsdHingeTool::autoGenerateRequested);
    tool.angleBox()->setValue(-6.4);
    // The dial holds whole degrees, so it shows the nearest one while the box keeps the exact
    // angle. Writing the dial back would cut -6.4 to -6.0 and send a second request.
    EXPECT_EQ(tool.angleDial()->value(), -6);
    EXPECT_DOUBLE_EQ(tool.angleBox()->value(), -6.4); // the dial does not write back
    EXPECT_EQ(spy.count(), 1);

    tool.angleDial()->setValue(10);
    EXPECT_DOUBLE_EQ(tool.angleBox()->value(), 10.0);
    ASSERT_EQ(spy.count(), 2); // one request for the turn, through the box
    EXPECT_DOUBLE_EQ(spy.last().at(7).toDouble(), 10.0);

    // Negative halves are where rounding rules differ: rounding half up would give -2 here.
    tool.angleBox()->setValue(-2.5); // half away from zero
    EXPECT_EQ(tool.angleDial()->value(), -3);
}

TEST_F(HsdHingeToolTest, BusyQueuedAndProgressStates)
{
    EXPECT_TRUE(actionsEnabled());
    EXPECT_FALSE(barShown());

    tool.setBusy(true);
    EXPECT_TRUE(actionsDisabled());
    // Starting a cut shows the bar empty and in its blue style.
    EXPECT_TRUE(barShown());
    EXPECT_EQ(tool.progressBar()->value(), 0);
    EXPECT_TRUE(tool.progressBar()->styleSheet().contains("#3b82f6"));
    // The parameters stay live while a cut runs.
    QSignalSpy spy(&tool, &HsdHingeTool::autoGenerateRequested);
    EXPECT_TRUE(tool.cutCountBox()->isEnabled());
    tool.cutCountBox()->setValue(9);
    EXPECT_EQ(spy.count(), 1);

    // Progress outside 0 to 100 is clamped, not rejected. Ending on 0 also matters below: the full
    // bar in the queued state then has to come from showQueued() itself.
    tool.setProgress(150);
    EXPECT_EQ(tool.progressBar()->value(), 100);
    tool.setProgress(-5);
    EXPECT_EQ(tool.progressBar()->value(), 0);

    // Waiting looks different from running: the bar is full and red, the given text is shown, and
    // the actions stay locked.
    tool.showQueued(QStringLiteral("Holes in progress — queued"));
    EXPECT_TRUE(actionsDisabled());
    EXPECT_EQ(tool.statusLabel()->text(), "Holes in progress — queued");
    EXPECT_TRUE(barShown());
    EXPECT_EQ(tool.progressBar()->value(), 100);
    EXPECT_TRUE(tool.progressBar()->styleSheet().contains("#ef4444"));

    tool.setBusy(true); // the queued cut starts: blue again, from 0
    EXPECT_TRUE(tool.progressBar()->styleSheet().contains("#3b82f6"));
    EXPECT_EQ(tool.progressBar()->value(), 0);

    // Going idle has to undo everything at once, unlocking the actions and hiding the bar.
    tool.setBusy(false);
    EXPECT_TRUE(actionsEnabled());
    EXPECT_FALSE(barShown());
}

TEST_F(HsdHingeToolTest, AdvancedToggleShowsTheFiveRows)
{
    EXPECT_FALSE(tool.advancedBox()->isVisibleTo(&tool));
    EXPECT_EQ(tool.advancedToggle()->arrowType(), Qt::RightArrow);
    // Setting the checked state, not clicking, shows that the section follows the toggle state
    // however it is changed.
    tool.advancedToggle()->setChecked(true);
    EXPECT_TRUE(tool.advancedBox()->isVisibleTo(&tool));
    EXPECT_EQ(tool.advancedToggle()->arrowType(), Qt::DownArrow);
    // The list type is spelled out because the boxes are of different classes and a plain brace
    // list could not deduce a common pointer type. Sharing the advanced box as parent is what
    // makes the rows hide with it.
    for (QWidget* row : std::initializer_list<QWidget*> {tool.cutCountBox(), tool.midLengthBox(),
             tool.bridgeGapBox(), tool.holeRadiusBox(), tool.hLengthBox()})
        EXPECT_EQ(row->parentWidget(), tool.advancedBox());
    tool.advancedToggle()->setChecked(false);
    EXPECT_FALSE(tool.advancedBox()->isVisibleTo(&tool));
    EXPECT_EQ(tool.advancedToggle()->arrowType(), Qt::RightArrow);
}
