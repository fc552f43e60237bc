/*
 * Feeds gate states to the page that validates and exports a helmet, and reads back its texts,
 * colours, tooltips and signals. A test usually takes the clean state from measuredGate(), changes
 * a few fields and passes it to applySessionState(), which redraws the rows from it. In the other
 * direction, ticks, the approval note and button clicks leave the page as signals that spies
 * count. Language and unit are application-wide: the texts are looked up when the page is built,
 * so the language comes first, while a unit change makes the page draw its last state again.
 */
#include "ui/components/tools/HelmetValidateExportTool.h"

#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/tools/HelmetGateState.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kDash = QStringLiteral("\u2014");
// These are compared with whole style sheets, so a change of colour or weight in the page has to
// be repeated here. They are the light theme's values; the dark ones are written out in the theme
// test.
const QString kGood = QStringLiteral("color:#047857;font-weight:600;");
const QString kBad = QStringLiteral("color:#b91c1c;font-weight:600;");
const QString kNeutral = QStringLiteral("color:#0f172a;font-weight:600;");

// The setting is written before the notification, because the page formats its lengths again in
// response to it.
void useGateUnit(const QString& unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), unit);
    ortivex::measure::notifyUnitChanged();
}

/// A measured, closed two-part shell with a clean fit.
HelmetGateState measuredGate()
{
    // Fields not set here keep the defaults of HelmetGateState, so this state is measured but
    // neither approved nor marked ready.
    HelmetGateState s;
    s.shellBuilt = true;
    s.railMeasured = true;
    s.shellClosed = true;
    // A flag of its own beside the thickness: nothing here derives it from thinnestWallMm, so a
    // test for a thin wall has to set both.
    s.wallOk = true;
    s.thinnestWallMm = 3.5;
    s.partsCount = 2;
    // Run and valid are separate: a fit that ran but is invalid loses its figures and still lists
    // its findings.
    s.fitRun = true;
    s.fitValid = true;
    s.fitMinClearanceMm = 0.5;
    s.fitMedianClearanceMm = 2.25;
    return s;
}

QLabel* rowText(QCheckBox* box)
{
    // The text of a checklist row is a label beside the box, not the box's own text. findChild()
    // returns the first label under their common parent, so this relies on the row having a parent
    // widget of its own.
    return box->parentWidget()->findChild<QLabel*>();
}

class HelmetValidateExportToolTest : public ::testing::Test {
protected:
    // The panel's texts are looked up when it is built, before SetUp.
    static void SetUpTestSuite()
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        useGateUnit(QStringLiteral("mm"));
    }
    // The stored unit outlasts a test, and the next page is built after this call, so it starts in
    // millimetres again.
    void TearDown() override { useGateUnit(QStringLiteral("mm")); }

    HelmetValidateExportTool tool;
};

} // namespace

TEST_F(HelmetValidateExportToolTest, BeforeTheFirstStateEveryRowIsEmptyAndNothingIsListed)
{
    EXPECT_TRUE(tool.readinessBadge()->text().isEmpty());
    for (QLabel* value : {tool.integrityValue(), tool.partsValue(), tool.wallValue(),
             tool.minClearanceValue(), tool.medianClearanceValue(), tool.pressureAreaValue(),
             tool.deepestPressureValue(), tool.donningValue()})
        EXPECT_EQ(value->text(), kDash);
    // isHidden() is used because the page is not shown here: isVisible() would be false for all
    // its labels and prove nothing.
    EXPECT_FALSE(tool.railSummaryLabel()->isHidden());
    EXPECT_TRUE(tool.railSummaryLabel()->text().startsWith("Not measured yet."));
    EXPECT_TRUE(tool.fitWarningsLabel()->isHidden());
    EXPECT_TRUE(tool.synostosisWarningLabel()->isHidden());
    EXPECT_TRUE(tool.approvedByLabel()->isHidden());
    EXPECT_TRUE(tool.blockersLabel()->isHidden());
    EXPECT_TRUE(tool.exportHelmetButton()->toolTip().isEmpty());
    // This tick stays locked until a state allows it, which the row click test relies on.
    EXPECT_FALSE(tool.fitCheck()->isEnabled());
    // The outputs are never disabled by the page.
    for (QPushButton* button :
        {tool.exportHelmetButton(), tool.reportButton(), tool.exportLocksButton(), tool.exportScanButton()})
        EXPECT_TRUE(button->isEnabled());
}

TEST_F(HelmetValidateExportToolTest, PartsRowNamesTheSplitAndTheLockPieces)
{
    struct Case {
        int parts;
        int locks;
        const char* text;
        bool good;
    };
    // Exactly two parts is the good result: one part has no split and three are too many. Lock
    // pieces are added to the text but do not change the verdict, as 2 parts with 1 lock piece
    // shows.
    for (const Case& c : {Case {1, 0, "ONE PIECE \u2014 no split cut", false}, Case {2, 0, "2 parts", true},
             Case {3, 2, "3 parts \u00b7 +2 lock parts", false},
             Case {2, 1, "2 parts \u00b7 +1 lock part", true}}) {
        HelmetGateState s = measuredGate();
        s.partsCount = c.parts;
        s.lockPartsCount = c.locks;
        // The same page takes all the cases in turn, so each state must fully replace the text and
        // colour of the one before.
        tool.applySessionState(s);
        EXPECT_EQ(tool.partsValue()->text(), QString::fromUtf8(c.text)) << c.parts;
        EXPECT_EQ(tool.partsValue()->styleSheet(), c.good ? kGood : kBad) << c.parts;
    }
}

TEST_F(HelmetValidateExportToolTest, ClearanceAndPressureRowsJudgeAtTheirLimits)
{
    struct Case {
        double minClearance;
        double deepest;
        std::int64_t collisions;
        bool minGood;
        bool deepestGood;
        bool areaGood;
    };
    // The noise band is -0.15 mm inclusive; a penetration of exactly 0 is clean.
    for (const Case& c : {Case {-0.15, 0.0, 0, true, true, true}, Case {-0.16, 0.2, 3, false, false, false},
             Case {1.0, 0.0, 1, true, true, false}}) {
        HelmetGateState s = measuredGate();
        s.fitMinClearanceMm = c.minClearance;
        s.fitDeepestPenetrationMm = c.deepest;
        // The area row is coloured by this count and not by the area: all three cases have 250
        // mm², yet the row is green at 0 collisions and red at 1.
        s.fitCollisionCount = c.collisions;
        // Given in mm² and shown in cm²: 250 / 100 = 2.5.
        s.fitCollisionAreaMm2 = 250.0;
        tool.applySessionState(s);
        EXPECT_EQ(tool.minClearanceValue()->styleSheet(), c.minGood ? kGood : kBad) << c.minClearance;
        EXPECT_EQ(tool.deepestPressureValue()->styleSheet(), c.deepestGood ? kGood : kBad) << c.deepest;
        EXPECT_EQ(tool.pressureAreaValue()->styleSheet(), c.areaGood ? kGood : kBad) << c.collisions;
        EXPECT_EQ(tool.pressureAreaValue()->text(), QString::fromUtf8("2.5 cm\u00b2"));
    }
    EXPECT_EQ(tool.medianClearanceValue()->text(), "2.25 mm");
    // The median is shown for information and gets no verdict, hence the neutral colour.
    EXPECT_EQ(tool.medianClearanceValue()->styleSheet(), kNeutral);
}

TEST_F(HelmetValidateExportToolTest, AnInvalidFitShowsNoFiguresButStillListsItsFindings)
{
    HelmetGateState s = measuredGate();
    s.fitValid = false;
    // A known code gets the page's own wording, so "loose" is replaced. The unknown NEW_CODE falls
    // back to the text it carries, so a new finding is not lost. With the collision left out,
    // three findings give two lines.
    s.fitFindings = {{2, "COLLISION", "collision text", 1.0}, {1, "LOOSE_HOLD", "loose", 5.0},
        {1, "NEW_CODE", "A finding without a translation", 0.0}};
    tool.applySessionState(s);
    for (QLabel* value : {tool.minClearanceValue(), tool.pressureAreaValue(), tool.deepestPressureValue(),
             tool.medianClearanceValue()})
        EXPECT_EQ(value->text(), kDash);
    // A dash must not keep a verdict colour, or a missing figure would look like a passed or
    // failed one.
    EXPECT_EQ(tool.minClearanceValue()->styleSheet(), kNeutral);
    ASSERT_FALSE(tool.fitWarningsLabel()->isHidden());
    const QStringList lines = tool.fitWarningsLabel()->text().split('\n');
    ASSERT_EQ(lines.size(), 2); // the collision is shown by the pressure rows, never as a warning
    EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("\u2022 Helmet is loose on the holding area")));
    EXPECT_EQ(lines[1], QString::fromUtf8("\u2022 A finding without a translation"));

    // The findings are still in the state, but without a run they are not listed, and the label is
    // emptied as well as hidden.
    s.fitRun = false;
    tool.applySessionState(s);
    EXPECT_TRUE(tool.fitWarningsLabel()->isHidden());
    EXPECT_TRUE(tool.fitWarningsLabel()->text().isEmpty());
}

TEST_F(HelmetValidateExportToolTest, ShellIntegrityWallDonningAndTheMeasurementHint)
{
    HelmetGateState s = measuredGate();
    // Excluded seats do not alter the wall figure; they are mentioned in its tooltip.
    s.excludedLockSeats = 2;
    s.donningAssessed = true;
    s.undercutMm = 0.0;
    tool.applySessionState(s);
    EXPECT_EQ(tool.integrityValue()->text(), "Closed solid");
    EXPECT_EQ(tool.wallValue()->text(), "3.50 mm (min 3.00 mm)");
    EXPECT_EQ(tool.wallValue()->styleSheet(), kGood);
    EXPECT_TRUE(tool.wallValue()->toolTip().startsWith("Lid lock seats (2) excluded"));
    EXPECT_EQ(tool.donningValue()->text(), "No undercut");
    // The hint goes away once the shell is measured and closed; an open shell brings it back with
    // its count of loops.
    EXPECT_TRUE(tool.railSummaryLabel()->isHidden());

    s.shellClosed = false;
    s.openEdgeLoops = 3;
    // The wall thickness stays at 3.5 in the state while the shell is open, so the dash below
    // comes from the page's own check.
    s.undercutMm = 2.0;
    tool.applySessionState(s);
    EXPECT_EQ(tool.integrityValue()->text(), QString::fromUtf8("OPEN \u00b7 3 open edges"));
    EXPECT_EQ(tool.integrityValue()->styleSheet(), kBad);
    EXPECT_EQ(tool.wallValue()->text(), kDash); // the wall of an open shell means nothing
    EXPECT_TRUE(tool.wallValue()->toolTip().isEmpty());
    EXPECT_EQ(tool.donningValue()->text(), "Will not pass over the head (undercut 2.00 mm)");
    EXPECT_FALSE(tool.railSummaryLabel()->isHidden());
    EXPECT_TRUE(tool.railSummaryLabel()->text().contains("3 open edge loop(s)"));

    // Verification takes precedence over the assessment: the 2 mm undercut is still in the state,
    // yet the row reads as verified.
    s.openingVerified = true;
    // Without a built shell the integrity and parts rows fall back to dashes, although partsCount
    // is still 2, and the hint returns to its first wording despite the three open loops.
    s.shellBuilt = false;
    s.railMeasured = false;
    tool.applySessionState(s);
    EXPECT_EQ(tool.donningValue()->text(), "Opening verified");
    EXPECT_EQ(tool.integrityValue()->text(), kDash);
    EXPECT_EQ(tool.partsValue()->text(), kDash);
    EXPECT_TRUE(tool.railSummaryLabel()->text().startsWith("Not measured yet."));
}

TEST_F(HelmetValidateExportToolTest, ApplyingAStateShowsTicksAndApprovalWithoutEmitting)
{
    QSignalSpy checklist(&tool, &HelmetValidateExportTool::checklistChanged);
    QSignalSpy suture(&tool, &HelmetValidateExportTool::sutureConfirmChanged);
    QSignalSpy approval(&tool, &HelmetValidateExportTool::approvalChanged);

    HelmetGateState s;
    // Sets all six checklist ticks, so each box has to change when the state is applied.
    s.checkAlign = s.checkMetrics = s.checkTarget = s.checkTrimZones = s.checkFit = s.checkParentInfo = true;
    s.sutureConfirmed = true;
    s.orthotistApproved = true;
    s.approvalNote = "cap fits";
    s.approvedAt = "2026-03-01T10:15:00";
    s.synostosisFlagged = true;
    s.lambdoidFinding = true;
    s.lambdoidRight = true;
    s.sagittalFinding = true;
    tool.applySessionState(s);

    // A signal here would send loaded data back as if the user had just edited it.
    EXPECT_EQ(checklist.count() + suture.count() + approval.count(), 0);
    for (QCheckBox* box : {tool.alignCheck(), tool.metricsCheck(), tool.targetCheck(), tool.trimZonesCheck(),
             tool.fitCheck(), tool.parentInfoCheck(), tool.sutureCheck(), tool.approvalCheck()})
        EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(tool.approvalNoteEdit()->text(), "cap fits");
    EXPECT_FALSE(tool.approvedByLabel()->isHidden());
    // The approval line needs no name: the time is shown and a dash stands in for the approver.
    EXPECT_EQ(tool.approvedByLabel()->text(),
        QString::fromUtf8("Approved by: \u2014 \u00b7 2026-03-01T10:15:00")); // no stored approver
    EXPECT_FALSE(tool.synostosisWarningLabel()->isHidden());
    // The side comes from lambdoidRight, and both findings are joined in one sentence.
    EXPECT_TRUE(tool.synostosisWarningLabel()->text().contains(
        "(right) \u2014 rule out lambdoid synostosis; CI < 75: rule out sagittal synostosis."));
    // Were the blocking to last, later clicks by the user would be lost.
    EXPECT_FALSE(tool.alignCheck()->signalsBlocked()); // the blocking ends with the call

    // Going back to a default state must be just as silent, and it hides the warning and the
    // approval line again.
    tool.applySessionState(HelmetGateState {});
    EXPECT_EQ(checklist.count() + suture.count() + approval.count(), 0);
    EXPECT_TRUE(tool.synostosisWarningLabel()->isHidden());
    EXPECT_TRUE(tool.approvedByLabel()->isHidden());
}

TEST_F(HelmetValidateExportToolTest, ClickingARowTextTogglesItsBoxUnlessTheBoxIsLocked)
{
    QSignalSpy checklist(&tool, &HelmetValidateExportTool::checklistChanged);
    QSignalSpy approval(&tool, &HelmetValidateExportTool::approvalChanged);
    QSignalSpy suture(&tool, &HelmetValidateExportTool::sutureConfirmChanged);

    // No state has been applied, so the fit box is still locked; a click on its text must not get
    // round that.
    QTest::mouseClick(rowText(tool.fitCheck()), Qt::LeftButton);
    EXPECT_FALSE(tool.fitCheck()->isChecked());
    EXPECT_EQ(checklist.count(), 0);

    QTest::mouseClick(rowText(tool.trimZonesCheck()), Qt::LeftButton);
    EXPECT_TRUE(tool.trimZonesCheck()->isChecked());
    ASSERT_EQ(checklist.count(), 1);
    // One signal carries all six ticks, not just the changed one, so the receiver can store them
    // as a set. Trim zones is at index 3.
    const QList<QVariant> ticks = checklist.first();
    EXPECT_EQ((QList<bool> {ticks[0].toBool(), ticks[1].toBool(), ticks[2].toBool(), ticks[3].toBool(),
                  ticks[4].toBool(), ticks[5].toBool()}),
        (QList<bool> {false, false, false, true, false, false}));

    // The suture confirmation has a signal of its own and is not part of the six ticks.
    QTest::mouseClick(rowText(tool.sutureCheck()), Qt::LeftButton);
    ASSERT_EQ(suture.count(), 1);
    EXPECT_TRUE(suture.first()[0].toBool());

    // Setting the text from code does not count as finished editing, so nothing is sent yet; the
    // tick below sends the note along with it, in a single signal.
    tool.approvalNoteEdit()->setText("checked with the parents");
    QTest::mouseClick(rowText(tool.approvalCheck()), Qt::LeftButton);
    ASSERT_EQ(approval.count(), 1);
    EXPECT_TRUE(approval.first()[0].toBool());
    EXPECT_EQ(approval.first()[1].toString(), "checked with the parents");
}

TEST_F(HelmetValidateExportToolTest, BadgeBlockersAndExportTooltipFollowTheGate)
{
    int blockerCalls = 0;
    HelmetGateState s = measuredGate();
    // The blockers are a function and not a finished list, so the lengths in them are formatted in
    // the unit that holds at the time of drawing.
    s.blockers = [&blockerCalls] {
        ++blockerCalls;
        return QStringList {"No orthotist approval", QString("Thin wall %1").arg(ortivex::measure::mm(2.0))};
    };
    tool.applySessionState(s);
    EXPECT_EQ(tool.readinessBadge()->text(), "Manufacturing blocked \u2014 2 items (listed below)");
    EXPECT_TRUE(tool.readinessBadge()->styleSheet().contains("color:#991b1b"));
    EXPECT_FALSE(tool.blockersLabel()->isHidden());
    // The label puts a bullet before each blocker; the export button's tooltip lists the same
    // lines without them.
    EXPECT_EQ(tool.blockersLabel()->text(), "\u2022 No orthotist approval\n\u2022 Thin wall 2.00 mm");
    EXPECT_EQ(tool.exportHelmetButton()->toolTip(), "No orthotist approval\nThin wall 2.00 mm");

    // A unit change renders the last state again: lengths and the blockers in inches.
    useGateUnit(QStringLiteral("in"));
    // One call for the applied state and one for the unit change: the label and the tooltip share
    // a single result per drawing.
    EXPECT_EQ(blockerCalls, 2);
    // 2.0 / 25.4 = 0.079, shown as 0.08. In the same way the 3.5 mm wall gives 0.14, its 3.0 mm
    // minimum 0.12 and the 2.25 mm median 0.09.
    EXPECT_EQ(tool.blockersLabel()->text(), "\u2022 No orthotist approval\n\u2022 Thin wall 0.08 in");
    EXPECT_EQ(tool.wallValue()->text(), "0.14 in (min 0.12 in)");
    EXPECT_EQ(tool.medianClearanceValue()->text(), "0.09 in");

    s.ready = true;
    // The page keeps its last state, and TearDown() makes it draw that state after this body has
    // ended. The function that refers to blockerCalls must therefore be replaced by then. An empty
    // function is allowed and means no blockers.
    s.blockers = nullptr;
    tool.applySessionState(s);
    EXPECT_EQ(tool.readinessBadge()->text(), "\u2713 Ready for manufacturing \u2014 all checks passed");
    EXPECT_TRUE(tool.readinessBadge()->styleSheet().contains("color:#065f46"));
    EXPECT_TRUE(tool.blockersLabel()->isHidden());
    EXPECT_TRUE(tool.blockersLabel()->text().isEmpty());
    EXPECT_TRUE(tool.exportHelmetButton()->toolTip().isEmpty());
}

// One open edge, one lock piece, one blocker: the singular ("1 item(s)" before).
TEST_F(HelmetValidateExportToolTest, ACountOfOneTakesTheSingular)
{
    HelmetGateState s = measuredGate();
    s.shellClosed = false;
    s.openEdgeLoops = 1;
    // The parts row is filled for an open shell too, unlike the wall row, so all three singulars
    // can be checked with one state.
    s.lockPartsCount = 1;
    s.blockers = [] { return QStringList {"No orthotist approval"}; };
    tool.applySessionState(s);
    EXPECT_EQ(tool.integrityValue()->text(), QString::fromUtf8("OPEN \u00b7 1 open edge"));
    EXPECT_EQ(tool.partsValue()->text(), QString::fromUtf8("2 parts \u00b7 +1 lock part"));
    EXPECT_EQ(tool.readinessBadge()->text(), QString::fromUtf8("Manufacturing blocked \u2014 1 item (listed below)"));
}

TEST_F(HelmetValidateExportToolTest, ButtonsAndTheNoteSendTheirRequests)
{
    QSignalSpy fit(&tool, &HelmetValidateExportTool::fitRequested);
    QSignalSpy report(&tool, &HelmetValidateExportTool::reportRequested);
    QSignalSpy helmet(&tool, &HelmetValidateExportTool::exportHelmetRequested);
    QSignalSpy scan(&tool, &HelmetValidateExportTool::exportScanRequested);
    QSignalSpy locks(&tool, &HelmetValidateExportTool::exportLocksRequested);
    QSignalSpy approval(&tool, &HelmetValidateExportTool::approvalChanged);
    // The measure button is the one that asks for the fit. No state has been applied, so the
    // clicks also show that the buttons work from the start.
    tool.measureButton()->click();
    tool.reportButton()->click();
    tool.exportHelmetButton()->click();
    tool.exportScanButton()->click();
    tool.exportLocksButton()->click();
    EXPECT_EQ((QList<int> {static_cast<int>(fit.count()), static_cast<int>(report.count()),
                  static_cast<int>(helmet.count()), static_cast<int>(scan.count()),
                  static_cast<int>(locks.count())}),
        (QList<int> {1, 1, 1, 1, 1}));

    tool.approvalNoteEdit()->setText("note");
    // setText() does not emit this signal, so it is sent by hand, as the field does on Enter or
    // when it loses the focus.
    Q_EMIT tool.approvalNoteEdit()->editingFinished();
    ASSERT_EQ(approval.count(), 1);
    // The note and the tick share one signal, so a changed note goes out with the current tick,
    // here still unset.
    EXPECT_FALSE(approval.first()[0].toBool());
    EXPECT_EQ(approval.first()[1].toString(), "note");
}

TEST_F(HelmetValidateExportToolTest, AThemeChangeKeepsTheJudgedValuesAndTheWarningsReadable)
{
    HelmetGateState s = measuredGate();
    // Well below the -0.15 mm limit, so this row is red while the integrity row is green, and both
    // verdict colours go through the theme change.
    s.fitMinClearanceMm = -1.0;
    s.synostosisFlagged = true;
    s.sagittalFinding = true;
    tool.applySessionState(s);
    // Kept for comparison, since the warning must look the same in the dark theme.
    const QString warningStyle = tool.synostosisWarningLabel()->styleSheet();

    applyToolPanelTheme(&tool, true); // as the page host does, then the page's own pass
    // Called after the general pass, which restyles the panel as a whole; this one then has to
    // leave the verdict colours in place, in lighter shades for the dark background.
    tool.setDarkMode(true);
    EXPECT_EQ(tool.integrityValue()->styleSheet(), "color:#34d399;font-weight:600;");
    EXPECT_EQ(tool.minClearanceValue()->styleSheet(), "color:#f87171;font-weight:600;");
    EXPECT_EQ(tool.synostosisWarningLabel()->styleSheet(), warningStyle);

    applyToolPanelTheme(&tool, false);
    tool.setDarkMode(false);
    // The way back must restore the exact light styles, with no trace of the dark ones.
    EXPECT_EQ(tool.integrityValue()->styleSheet(), kGood);
    EXPECT_EQ(tool.minClearanceValue()->styleSheet(), kBad);
    EXPECT_EQ(tool.statusLabel()->styleSheet(), hintLabelStyle());
}

// The tool dock widens to a page's minimum width; at that width no checklist
// or result text may run past the panel's inner view (Italian has the
// longest texts).
TEST(HelmetValidateExportToolWidth, AtItsMinimumWidthNoTextIsCut)
{
    // Set before the panel is built, because its texts are looked up then. The inner block
    // destroys the panel before English is restored.
    QmlBridge::instance()->setLanguage(QStringLiteral("it"));
    {
        HelmetValidateExportTool panel;
        // The narrowest width the panel asks for, with height to spare, so that width is what is
        // put to the test.
        panel.resize(panel.minimumSizeHint().width(), 1200);
        panel.show();
        // Positions and sizes are final once the layout has run.
        QApplication::processEvents();
        const QWidget* view = panel.findChild<QScrollArea*>()->viewport();
        for (const QWidget* text : panel.findChildren<QWidget*>()) {
            const auto* label = qobject_cast<const QLabel*>(text);
            // Labels that wrap can grow downwards and are skipped, as are hidden widgets. Check
            // boxes and one-line labels remain, which have no other way than to run past the edge.
            if (!text->isVisible() || !(qobject_cast<const QCheckBox*>(text) || (label && !label->wordWrap())))
                continue;
            // The right edge of the text in the view's coordinates: a label at x = 20 with a width
            // of 300 ends at 320, so the view must be at least 320 wide.
            EXPECT_LE(text->mapTo(view, QPoint(text->width(), 0)).x(), view->width())
                << text->property("text").toString().toStdString();
        }
    }
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
}
