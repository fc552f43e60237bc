/*
 * Checks how a HelmetSessionState turns into the HelmetGateState and how the export page shows the
 * result. The tests start from the rail-ready helper state, change some fields, convert it with
 * helmetGateState and compare. The page test also feeds the gate state to HelmetValidateExportTool
 * and takes its expected texts from helmetExportBlockerKeys on the same session state. Language
 * and unit are application-wide, so the fixture pins both before a test.
 */
#include "tools/helmet/HelmetGateStateBuild.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "support/HelmetStates.h"
#include "tools/helmet/HelmetExportBlockers.h"
#include "ui/components/tools/HelmetValidateExportTool.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

void useUnit(const QString& unit)
{
    // The setting is stored before the notification, so a listener that reads it when notified
    // finds the new unit.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), unit);
    ortivex::measure::notifyUnitChanged();
}

class HelmetGateStateBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        useUnit(QStringLiteral("mm"));
    }
    // The unit lives in QSettings and outlasts the test; the page test ends in inches, so it is
    // put back here.
    void TearDown() override { useUnit(QStringLiteral("mm")); }
};

} // namespace

TEST_F(HelmetGateStateBuildTest, TheGateReadsTheSessionFieldsUnderTheirOwnNames)
{
    HelmetSessionState s = testsupport::railReadyHelmetState();
    s.rail.openEdgeLoops = 1;
    s.rail.smallPartsCount = 2;
    s.rail.lockCount = 4;
    s.shell.minWallMm = 3.4;
    s.shell.donningUndercutMm = 1.5;
    s.shell.donningOpen = true;
    s.fit.deepestMm = 0.3;
    s.fit.collisionCount = 7;
    s.fit.collisionAreaMm2 = 120.0;
    s.fit.medianClearanceMm = 2.0;
    s.fit.findings.push_back({2, "LOOSE_HOLD", "gevşek", 5.0, {}});
    // Alternating ticks make a swap of two neighbouring checks visible.
    s.checklist = {true, false, true, false, true, false};
    s.synostosis = {.screened = true, .suspected = true, .lambdoid = true, .lambdoidRight = true};
    s.approverName = "Dr. A";
    s.approvedAt = "2026-01-02T03:04:05";

    const HelmetGateState g = helmetGateState(s);
    EXPECT_TRUE(g.shellBuilt && g.shellClosed && g.wallOk && g.railMeasured);
    EXPECT_EQ(g.openEdgeLoops, 1);
    EXPECT_EQ(g.partsCount, 2);
    // lockCount 4 arrives as excludedLockSeats, while lockPartsCount is 2: the two lock figures
    // must not be mixed up.
    EXPECT_EQ(g.lockPartsCount, 2);
    EXPECT_EQ(g.excludedLockSeats, 4);
    EXPECT_DOUBLE_EQ(g.thinnestWallMm, 3.4);
    EXPECT_DOUBLE_EQ(g.undercutMm, 1.5);
    EXPECT_TRUE(g.openingVerified);
    EXPECT_DOUBLE_EQ(g.fitDeepestPenetrationMm, 0.3);
    EXPECT_EQ(g.fitCollisionCount, 7);
    EXPECT_DOUBLE_EQ(g.fitCollisionAreaMm2, 120.0);
    EXPECT_DOUBLE_EQ(g.fitMedianClearanceMm, 2.0);
    ASSERT_EQ(g.fitFindings.size(), 1u);
    EXPECT_EQ(g.fitFindings[0].code, "LOOSE_HOLD");
    EXPECT_EQ(g.fitFindings[0].message, "gevşek");
    // The extra parentheses keep the commas inside the braces from splitting the macro arguments.
    EXPECT_EQ((std::vector<bool> {g.checkAlign, g.checkMetrics, g.checkTarget, g.checkTrimZones, g.checkFit,
                  g.checkParentInfo}),
        (std::vector<bool> {true, false, true, false, true, false}));
    EXPECT_TRUE(g.synostosisFlagged && g.lambdoidFinding && g.lambdoidRight);
    EXPECT_FALSE(g.sagittalFinding);
    EXPECT_EQ(g.approvedBy, "Dr. A");
    EXPECT_EQ(g.approvedAt, "2026-01-02T03:04:05");
}

TEST_F(HelmetGateStateBuildTest, AReadyDesignShowsTheGreenBadgeAndABlockedOneListsEveryBlocker)
{
    HelmetValidateExportTool page;
    page.applySessionState(helmetGateState(testsupport::railReadyHelmetState()));
    EXPECT_EQ(page.readinessBadge()->text(), Lang::tr("hsd_validate_ready"));
    // isHidden reads the label's own flag. The page is never shown, so isVisible would be false in
    // both states.
    EXPECT_TRUE(page.blockersLabel()->isHidden());
    EXPECT_TRUE(page.exportHelmetButton()->toolTip().isEmpty());

    HelmetSessionState blocked = testsupport::railReadyHelmetState();
    blocked.orthotistApproved = false;
    blocked.shell.minWallOk = false;
    blocked.shell.minWallMm = 2.54;
    const HelmetGateState gate = helmetGateState(blocked);
    EXPECT_FALSE(gate.ready);
    const QStringList expected = helmetExportBlockerKeys(blocked);
    // One blocker for the withdrawn approval and one for the thin wall.
    ASSERT_EQ(expected.size(), 2);
    page.applySessionState(gate);
    EXPECT_EQ(page.readinessBadge()->text(), Lang::tr("hsd_validate_blocked_count").arg(2));
    // The join puts a bullet before the second entry only, so the first gets its own; the tooltip
    // below has none.
    EXPECT_EQ(
        page.blockersLabel()->text(), QStringLiteral("\u2022 ") + expected.join(QStringLiteral("\n\u2022 ")));
    EXPECT_EQ(page.exportHelmetButton()->toolTip(), expected.join('\n'));

    // The blocker texts are produced again in the new unit, from the page's own copy.
    const QString before = page.blockersLabel()->text();
    useUnit(QStringLiteral("in"));
    EXPECT_NE(page.blockersLabel()->text(), before);
    // The keys are built again because expected still holds the millimetre texts.
    EXPECT_EQ(page.blockersLabel()->text(),
        QStringLiteral("\u2022 ") + helmetExportBlockerKeys(blocked).join(QStringLiteral("\n\u2022 ")));
}
