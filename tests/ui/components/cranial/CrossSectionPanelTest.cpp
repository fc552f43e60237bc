/*
 * Exercises the cross-section panel through its setters, widgets and signals, with no handler
 * behind it. Measurements, preparation progress, plane position, curves and bump regions come in
 * through setters, and the panel answers with signals that spies count. A target can be applied
 * only after preparation has succeeded and while no build is running. The target sliders hold
 * whole numbers in tenths, so 25 stands for a CVAI of 2.5% and 840 for a CI of 84.0. The fixture
 * sets language and unit first, because the expected texts are in English and in mm.
 */
#include "ui/components/cranial/CrossSectionPanel.h"

#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/tools/SliceContourView.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Holds one panel per test, built before SetUp() runs and still locked, as no preparation has been
// reported yet.
class CrossSectionPanelTest : public ::testing::Test {
protected:
    // The panel's texts are looked up when it is built, before SetUp.
    static void SetUpTestSuite() { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }
    void SetUp() override
    {
        // Set again for each test, since a test may switch the language and fail before it
        // switches back.
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        // Writing a setting notifies nobody, so the change is announced to the panel, which
        // already exists.
        ortivex::measure::notifyUnitChanged();
    }

    // Reports a preparation that has finished and succeeded; this unlocks Apply and the height
    // slider.
    void makeReady() { panel.setPrepProgress(100, QString(), true, true); }

    CrossSectionPanel panel;
};

using Curve = CrossSectionPanel::SectionCurve;

// Gives four corners without repeating the first, so a perimeter of four sides includes the
// closing edge.
Curve square(int kind, double side)
{
    return {kind, {{0.0, 0.0}, {side, 0.0}, {side, side}, {0.0, side}}};
}

} // namespace

TEST_F(CrossSectionPanelTest, MeasuredCvaiCapsAndDefaultsTheTarget)
{
    struct Case {
        double cvai;
        int maximum;
        int value;
        int level;
        bool suspect;
    };
    for (const Case& c :
        {Case {4.2, 42, 25, 2, false}, Case {12.0, 120, 70, 3, false}, Case {30.0, 250, 250, 3, true},
            Case {3.5, 35, 25, 2, false}, Case {6.25, 63, 25, 3, false}, Case {2.0, 20, 20, 1, false}}) {
        // A new panel for each case, so the default cannot depend on the measurement before it.
        CrossSectionPanel fresh;
        fresh.setScanMetrics(true, c.cvai, 80.0);
        EXPECT_EQ(fresh.targetCvaiSlider()->maximum(), c.maximum) << c.cvai;
        EXPECT_EQ(fresh.targetCvaiSlider()->value(), c.value) << c.cvai;
        EXPECT_EQ(fresh.cvaiLevel(), c.level) << c.cvai;
        EXPECT_EQ(fresh.metricsSuspect(), c.suspect) << c.cvai;
    }
    panel.setScanMetrics(true, 4.2, 80.0);
    EXPECT_EQ(panel.targetCvaiValueLabel()->text(), "2.5%");
    EXPECT_EQ(panel.cvaiValueLabel()->text(), "4.2%");
    QmlBridge::instance()->setLanguage(QStringLiteral("tr")); // Turkish writes the sign first
    // The metrics are set again after the language change, and the label is then written in the
    // new language's format.
    panel.setScanMetrics(true, 4.2, 80.0);
    EXPECT_EQ(panel.cvaiValueLabel()->text(),
        QStringLiteral("%4") + ortivex::measure::decimalSeparator() + QStringLiteral("2"));
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
    panel.setScanMetrics(true, 4.2, 80.0);
    // The high value follows a normal one, so the hint has to appear on an update as well.
    panel.setScanMetrics(true, 30.0, 80.0);
    EXPECT_EQ(panel.metricsHintLabel()->text(), "Extreme metrics — check alignment or scan quality.");
}

// Level 1 covers 75.0 and 80.0, while 90.0 is already level 2, so the lower bound belongs to the
// normal range and the upper one does not. Outside it the target goes to a bound: 95.0 gives 900
// and 70.0 gives 750. A CI of 0.0 gives 700.
TEST_F(CrossSectionPanelTest, MeasuredCiDefaultsToTheNearestNormalBound)
{
    struct Case {
        double ci;
        int value;
        int level;
    };
    for (const Case& c : {Case {95.0, 900, 2}, Case {70.0, 750, 2}, Case {80.0, 800, 1}, Case {0.0, 700, 2},
             Case {90.0, 900, 2}, Case {75.0, 750, 1}}) {
        CrossSectionPanel fresh;
        fresh.setScanMetrics(true, 5.0, c.ci);
        EXPECT_EQ(fresh.targetCiSlider()->value(), c.value) << c.ci;
        EXPECT_EQ(fresh.ciLevel(), c.level) << c.ci;
    }
}

TEST_F(CrossSectionPanelTest, ADraggedSliderKeepsItsValueAndInvalidMetricsHandItBack)
{
    panel.setScanMetrics(true, 12.0, 80.0);
    // triggerAction() acts like a key or mouse step, which setValue() does not. One step takes the
    // default of 70 to 69.
    panel.targetCvaiSlider()->triggerAction(QAbstractSlider::SliderSingleStepSub); // the user moves it
    const int dragged = panel.targetCvaiSlider()->value();
    EXPECT_EQ(dragged, 69);

    panel.setScanMetrics(true, 10.0, 80.0);
    // The new maximum of 100 still has room for 69, so the user's choice stays.
    EXPECT_EQ(panel.targetCvaiSlider()->value(), 69);
    EXPECT_EQ(panel.targetCvaiSlider()->maximum(), 100);

    // The numbers passed along with false are not shown. This call also ends the user's hold on
    // the slider, which the next valid measurement shows.
    panel.setScanMetrics(false, 10.0, 80.0);
    EXPECT_EQ(panel.cvaiValueLabel()->text(), "—");
    EXPECT_EQ(panel.ciValueLabel()->text(), "—");
    EXPECT_EQ(panel.cvaiLevel(), 0);
    EXPECT_EQ(panel.targetCvaiSlider()->value(), 69); // left alone
    panel.setScanMetrics(true, 12.0, 80.0);
    EXPECT_EQ(panel.targetCvaiSlider()->value(), 70); // follows the measurement again
}

TEST_F(CrossSectionPanelTest, PreparationStatesLockAndUnlockTheTarget)
{
    // A new panel is locked from the start and gives the reason in the result label.
    EXPECT_FALSE(panel.applyButton()->isEnabled());
    EXPECT_EQ(panel.resultLabel()->text(),
        "Preparation is running (section and CVAI/CI measurement). This button unlocks when it finishes.");

    panel.setPrepProgress(42, QString(), false, false);
    EXPECT_EQ(panel.progressBar()->value(), 42);
    EXPECT_EQ(panel.preparingLabel()->text(), "Preparing… 42%");
    // The bar stops at 100, but the label repeats the reported 150. A text of its own replaces the
    // word "Preparing".
    panel.setPrepProgress(150, QStringLiteral("Section"), false, false);
    EXPECT_EQ(panel.progressBar()->value(), 100);
    EXPECT_EQ(panel.preparingLabel()->text(), "Section  (150%)");

    // Finished but not successful: the controls stay locked even though the progress has reached
    // 100.
    panel.setPrepProgress(100, QString(), true, false);
    EXPECT_EQ(panel.preparingLabel()->text(), "Preparation failed");
    EXPECT_FALSE(panel.applyButton()->isEnabled());
    EXPECT_FALSE(panel.planeSlider()->isEnabled());
    EXPECT_TRUE(panel.applyButton()->toolTip().startsWith("Preparation failed. Check"));
    EXPECT_TRUE(panel.resultLabel()->text().startsWith("Preparation is running")); // a shown text stays

    makeReady();
    EXPECT_TRUE(panel.applyButton()->isEnabled());
    EXPECT_TRUE(panel.planeSlider()->isEnabled());
    EXPECT_TRUE(panel.resultLabel()->text().isEmpty()); // the lock reason goes with the lock
    EXPECT_TRUE(panel.progressBar()->isHidden());
}

TEST_F(CrossSectionPanelTest, ApplyOnlyWhenReadyAndIdle)
{
    QSignalSpy apply(&panel, &CrossSectionPanel::applyTargetRequested);
    QSignalSpy drawing(&panel, &CrossSectionPanel::bumpRegionModeToggled);
    panel.applyButton()->click(); // disabled: nothing
    EXPECT_EQ(apply.count(), 0);

    makeReady();
    // Moved before Apply, so the request has to carry 4.0 at position 5.
    panel.growthSlider()->setValue(4);
    panel.bumpDrawButton()->click();
    panel.applyButton()->click();
    ASSERT_EQ(apply.count(), 1);
    // takeFirst() also empties the spy, so the count after the second click starts from 0.
    const QList<QVariant> args = apply.takeFirst();
    EXPECT_DOUBLE_EQ(args[3].toDouble(), 82.0);
    EXPECT_DOUBLE_EQ(args[4].toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(args[5].toDouble(), 4.0);
    // The last argument tells a build (false) from a live preview (true).
    EXPECT_FALSE(args[6].toBool());
    EXPECT_TRUE(panel.isTargetBusy());
    EXPECT_FALSE(panel.bumpDrawButton()->isChecked());
    EXPECT_EQ(drawing.count(), 2); // on, then off by Apply
    EXPECT_EQ(panel.resultLabel()->text(), "Building future head + helmet shell…");

    panel.applyButton()->click(); // busy
    EXPECT_EQ(apply.count(), 0);
    // The panel stays busy until it is told otherwise; here the test plays the part of the code
    // that finishes the build.
    panel.setTargetBusy(false);
    EXPECT_TRUE(panel.applyButton()->isEnabled());
}

// Three quick moves have to end in one request with the last values, 84.0 and 3.0. The preview is
// sent after a short delay, and hiding the panel before it has passed cancels it.
TEST_F(CrossSectionPanelTest, SliderBurstsSendOneLivePreviewOnlyWhileVisible)
{
    makeReady();
    panel.show();
    QSignalSpy apply(&panel, &CrossSectionPanel::applyTargetRequested);
    panel.targetCiSlider()->setValue(830);
    panel.targetCiSlider()->setValue(840);
    panel.growthSlider()->setValue(3);
    ASSERT_TRUE(apply.wait(1000));
    // wait() returns at the first signal, so this extra time lets a wrong second one show up.
    QTest::qWait(300);
    ASSERT_EQ(apply.count(), 1);
    EXPECT_DOUBLE_EQ(apply.first()[3].toDouble(), 84.0);
    EXPECT_DOUBLE_EQ(apply.first()[5].toDouble(), 3.0);
    EXPECT_TRUE(apply.first()[6].toBool());

    apply.clear();
    panel.targetCiSlider()->setValue(850);
    panel.hide();
    QTest::qWait(300);
    EXPECT_EQ(apply.count(), 0);
}

// A slider moved just before Build: the build takes its value, and no
// preview follows it (it would replace the built target).
TEST_F(CrossSectionPanelTest, BuildRightAfterASliderMoveSendsNoPreviewAfterIt)
{
    makeReady();
    panel.show();
    QSignalSpy apply(&panel, &CrossSectionPanel::applyTargetRequested);
    panel.growthSlider()->setValue(5);
    panel.applyButton()->click();
    // Gives a preview still pending from the slider move time to show up.
    QTest::qWait(400);
    ASSERT_EQ(apply.count(), 1);
    EXPECT_DOUBLE_EQ(apply.first()[5].toDouble(), 5.0);
    EXPECT_FALSE(apply.first()[6].toBool());
}

TEST_F(CrossSectionPanelTest, BumpRegionListFollowsTheHandler)
{
    // Three regions with the one at index 1 being edited. Indexes count from 0 and names from 1,
    // so index 1 reads "Bump 2".
    panel.setBumpRegions(3, 1);
    ASSERT_EQ(panel.bumpList()->count(), 3);
    EXPECT_EQ(panel.bumpList()->item(0)->text(), "Bump 1");
    EXPECT_EQ(panel.bumpList()->item(1)->text(), "Bump 2 — editing");
    EXPECT_EQ(panel.bumpList()->currentRow(), 1);
    EXPECT_EQ(panel.bumpClearButton()->text(), "Clear (3)");
    EXPECT_TRUE(panel.bumpEditButton()->isEnabled());

    QSignalSpy edit(&panel, &CrossSectionPanel::bumpRegionEditRequested);
    panel.bumpEditButton()->click();
    ASSERT_EQ(edit.count(), 1);
    // The signal carries the list row, counted from 0, and not the number in the name.
    EXPECT_EQ(edit.first()[0].toInt(), 1);

    // An index of -1 means that no region is being edited.
    panel.setBumpRegions(0, -1);
    EXPECT_EQ(panel.bumpList()->count(), 0);
    EXPECT_FALSE(panel.bumpClearButton()->isEnabled());
    EXPECT_EQ(panel.bumpClearButton()->text(), "Clear");
    EXPECT_FALSE(panel.bumpEditButton()->isEnabled());
    EXPECT_FALSE(panel.bumpDeleteButton()->isEnabled());
}

TEST_F(CrossSectionPanelTest, HidingEndsDrawingSilently)
{
    panel.show();
    panel.bumpDrawButton()->click();
    panel.setBumpLoopFinishable(true);
    EXPECT_TRUE(panel.bumpFinishButton()->isEnabled());
    // Created after the draw button was clicked, so it counts only what hiding sends.
    QSignalSpy drawing(&panel, &CrossSectionPanel::bumpRegionModeToggled);
    panel.hide();
    EXPECT_EQ(drawing.count(), 0);
    EXPECT_FALSE(panel.bumpDrawButton()->isChecked());
    EXPECT_EQ(panel.bumpDrawButton()->text(), "Draw bump region");
    EXPECT_FALSE(panel.bumpFinishButton()->isEnabled());
    EXPECT_TRUE(panel.bumpSubPanel()->isHidden());
}

// Six curves go in and four are drawn. The measures come from the last curve of kind 1, with a
// side of 100: a perimeter of 4 x 100 = 400 mm, not the 200 of the first one or the 480 of the
// largest square.
TEST_F(CrossSectionPanelTest, SectionCurvesAreDrawnAndTheLastScanCurveMeasured)
{
    panel.setSectionContours(2,
        {square(1, 50.0), square(0, 10.0), square(90, 120.0), square(5, 80.0), square(-2, 10.0),
            square(1, 100.0)});
    const QList<SliceContourView::Contour>& drawn = panel.sectionView()->contours();
    ASSERT_EQ(drawn.size(), 4);
    EXPECT_EQ(drawn[1].color, QColor("#ea580c"));
    EXPECT_TRUE(drawn[2].dashed);
    EXPECT_FALSE(drawn[3].dashed);
    EXPECT_DOUBLE_EQ(panel.circumferenceMm(), 400.0);
    EXPECT_DOUBLE_EQ(panel.widthMm(), 100.0);
    EXPECT_DOUBLE_EQ(panel.apMm(), 100.0);
    EXPECT_EQ(panel.circumferenceLabel()->text(), "400.00 mm");

    panel.setSectionContours(1, {square(1, 10.0)}); // another axis: ignored
    EXPECT_EQ(panel.sectionView()->contours().size(), 4);

    // The only curve of kind 1 has a single point, so there is no length to measure; the earlier
    // 400 mm must not remain.
    panel.setSectionContours(2, {square(90, 120.0), Curve {1, {{3.0, 4.0}}}});
    EXPECT_DOUBLE_EQ(panel.circumferenceMm(), 0.0);
    EXPECT_EQ(panel.widthLabel()->text(), "0.00 mm");
}

TEST_F(CrossSectionPanelTest, HeightSliderMapsToThePlaneOnlyOnceItsExtentIsKnown)
{
    QSignalSpy moved(&panel, &CrossSectionPanel::planePositionChanged);
    // No extent has been given yet, so the slider value stands for no height and nothing is sent.
    panel.planeSlider()->setValue(300);
    EXPECT_EQ(moved.count(), 0);

    // The slider counts thousandths of the extent: 150 between 0 and 200 is 750. Setting the state
    // moves the slider without a signal, so the sender gets no echo.
    panel.setPlaneState(0, -50, 50, 0, -60, 60, 150.0, 0.0, 200.0);
    EXPECT_EQ(panel.planeSlider()->value(), 750);
    EXPECT_EQ(moved.count(), 0);
    panel.planeSlider()->setValue(250);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.first()[0].toInt(), 2);
    // 250 thousandths of 0 to 200.
    EXPECT_DOUBLE_EQ(moved.first()[1].toDouble(), 50.0);

    // Both ends are 10, so no slider value can stand for a distinct height, and moving it sends
    // nothing.
    panel.setPlaneState(0, 0, 0, 0, 0, 0, 5.0, 10.0, 10.0); // empty extent
    panel.planeSlider()->setValue(600);
    EXPECT_EQ(moved.count(), 1);
}

// The first click uses up the permission: another request needs setCommitTargetEnabled(true)
// again, so a double click cannot commit twice.
TEST_F(CrossSectionPanelTest, ConfirmDisablesItselfBeforeAsking)
{
    QSignalSpy commit(&panel, &CrossSectionPanel::commitTargetRequested);
    panel.setCommitTargetEnabled(true);
    panel.commitButton()->click();
    EXPECT_EQ(commit.count(), 1);
    EXPECT_FALSE(panel.commitButton()->isEnabled());
    EXPECT_EQ(panel.commitButton()->toolTip(),
        "Generate a preview first with “Build future head + helmet”. After confirming, this button is "
        "disabled again (undo with Ctrl+Z).");
}

TEST_F(CrossSectionPanelTest, LegendShowsWhileAMapExistsAndTheBoxIsChecked)
{
    // isVisible() is true only when the parents are shown too, so the panel has to be on screen.
    panel.show();
    panel.setHeatmapRange(true, 2.04, 7.5);
    EXPECT_TRUE(panel.heatmapLegend()->isVisible());
    EXPECT_EQ(panel.pressureLabel()->text(), "Pressure · 2.0 mm");
    EXPECT_EQ(panel.gapLabel()->text(), "Gap · 7.5 mm");
    QSignalSpy toggled(&panel, &CrossSectionPanel::clearanceMapToggled);
    panel.heatmapCheck()->click();
    EXPECT_FALSE(panel.heatmapLegend()->isVisible());
    EXPECT_EQ(toggled.count(), 1);
    // Checks the box again, so that the legend is hidden below by the missing map and not by the
    // box.
    panel.heatmapCheck()->click();
    panel.setHeatmapRange(false, 0, 0);
    EXPECT_FALSE(panel.heatmapLegend()->isVisible());
}

TEST_F(CrossSectionPanelTest, ThemeKeepsTheLevelColoursAndTheGradientHasSixStops)
{
    // A CVAI of 7.0 takes the colour of its level, in a dark and a light variant, while a CI of 80
    // is shown in the plain text colour.
    panel.setScanMetrics(true, 7.0, 80.0);
    panel.setDarkMode(true);
    EXPECT_TRUE(panel.cvaiValueLabel()->styleSheet().contains("#f87171"));
    EXPECT_TRUE(panel.ciValueLabel()->styleSheet().contains("#f1f5f9"));
    EXPECT_TRUE(panel.sectionView()->darkMode());
    panel.setDarkMode(false);
    EXPECT_TRUE(panel.cvaiValueLabel()->styleSheet().contains("#b91c1c"));

    // Six colours at equal steps of 1/5, with the positions written to two decimals.
    EXPECT_EQ(heatmapGradientStyle(),
        QByteArray("background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0.00 #b35806,stop:0.20 #e08214,"
                   "stop:0.40 #fdb863,stop:0.60 #92c5de,stop:0.80 #4393c3,stop:1.00 #2166ac);"));
}
