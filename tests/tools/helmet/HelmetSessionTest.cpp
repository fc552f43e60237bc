/*
 * Checks the rules that the process-wide HelmetSession keeps between design steps: what a setter
 * stores, which later results it clears and when the revision moves. The tests call setters
 * through the fixture and read the outcome from snapshots. The order of calls matters throughout,
 * because recording an earlier step discards work that was built on it. The last test covers the
 * baseline head, which is held outside the session.
 */
#include "tools/helmet/HelmetSession.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using helmet::validation::FitFinding;
using helmet::validation::FitReport;

// The session is a singleton shared by every test in the process, so it is reset on both sides of
// each test.
class HelmetSessionTest : public ::testing::Test {
protected:
    void SetUp() override { session().reset(); }
    void TearDown() override { session().reset(); }
    static HelmetSession& session() { return HelmetSession::instance(); }
    // Returns a snapshot by value. It does not follow later setters, so tests take a new one after
    // each change.
    static HelmetSessionState state() { return session().snapshot(); }

    /// A state with every step done and signed off.
    static void completeDesign()
    {
        // The calls follow the design order. The target result must come first because it clears
        // everything after it, and the checklist must follow the fit because the fit tick is
        // accepted only with a clean fit.
        session().setTargetResult(true, true, "GrowthShell", 0.8);
        session().setInnerSurfaces(true, true, 0);
        HelmetShellCheck shell;
        shell.ok = true;
        shell.watertight = true;
        session().setShellResult(shell);
        session().setFitValidation(cleanFit());
        session().setExportChecklist(true, true, true, true, true, true);
        session().setOrthotistApproval(true, "ok", "Ayşe");
    }

    // The result counts as clean only while minClearance is at least -0.15; tests pass lower
    // values to get a failing fit without collisions.
    static FitReport cleanFit(double minClearance = 0.5)
    {
        FitReport fit;
        fit.valid = true;
        fit.minClearanceMm = minClearance;
        fit.medianClearanceMm = 2.0;
        return fit;
    }
};

TEST_F(HelmetSessionTest, ResetRestoresDefaultsWithOneLogLine)
{
    completeDesign();
    session().appendLog("x");
    session().reset();
    const auto s = state();
    const auto& p = s.params;
    EXPECT_EQ((std::vector<double> {p.targetAlpha, p.ciCorrectionStrength, p.spectrumFactor, p.targetCiPct, p.linerMm,
                  p.wallMm, p.activeMinMm, p.activeMaxMm, p.passiveMinMm, p.passiveMaxMm, p.smoothSigmaMm}),
        (std::vector<double> {1.0, 0.0, 0.0, 82.0, 10.0, 4.0, 1.5, 2.5, 6.0, 8.0, 8.0}));
    EXPECT_EQ(s.targetVia, "None");
    EXPECT_EQ(s.scanAssessment.ciClass, 1);
    EXPECT_EQ(s.targetAssessment.ciClass, 1);
    EXPECT_FALSE(s.checklist.align || s.checklist.fit || s.checklist.parentInfo);
    EXPECT_FALSE(s.orthotistApproved);
    // The revision starts again from zero and does not count the reset as a change.
    EXPECT_EQ(s.revision, 0u);
    // The earlier lines and the "x" are gone; the one left is written by the reset itself.
    ASSERT_EQ(s.log.size(), 1u);
    // A pattern is used since the time differs per run. Two spaces separate it from the text.
    EXPECT_TRUE(std::regex_match(s.log[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d  Oturum sıfırlandı)")));
}

TEST_F(HelmetSessionTest, TargetResultClearsEverythingDownstream)
{
    CranialShapeAssessment scan;
    scan.cvaiPct = 7.0;
    session().setScanAssessment(scan);
    completeDesign();
    CranialShapeAssessment target;
    target.valid = true;
    // Set after completeDesign, whose target result would otherwise have cleared it.
    session().setTargetAssessment(target);
    const auto revision = state().revision;

    // Absence wins over the other arguments: watertight true and confidence 0.7 are passed, yet
    // false and 0.0 are stored.
    session().setTargetResult(false, true, "", 0.7);
    const auto s = state();
    EXPECT_FALSE(s.targetPresent);
    EXPECT_EQ(s.targetConfidence, 0.0);
    EXPECT_FALSE(s.targetWatertight);
    EXPECT_EQ(s.targetVia, "None");
    EXPECT_FALSE(s.targetAssessment.valid);
    // The scan assessment describes the input head, not the target, so it survives.
    EXPECT_EQ(s.scanAssessment.cvaiPct, 7.0);
    EXPECT_FALSE(s.zonesApplied || s.linerApplied || s.shellInnerApplied || s.shell.ok || s.fitRun);
    EXPECT_FALSE(s.orthotistApproved);
    EXPECT_TRUE(s.approverName.empty());
    // Withdrawing the approval removes the name but leaves the note.
    EXPECT_EQ(s.approvalNote, "ok");
    EXPECT_FALSE(s.checklist.align || s.checklist.fit);
    EXPECT_TRUE(s.seatSummary.empty());
    // One call is one revision step, however many results it clears.
    EXPECT_EQ(s.revision, revision + 1);

    session().setTargetResult(true, false, "", 0.7);
    // An empty source reads "Unknown" for a present target and "None" for an absent one.
    EXPECT_EQ(state().targetVia, "Unknown");
    EXPECT_EQ(state().targetConfidence, 0.7);
}

TEST_F(HelmetSessionTest, StepSettersClearOnlyLaterSteps)
{
    session().setInnerSurfaces(false, true, 3);
    // Zones were not set after the reset: recording the inner surfaces marks them as applied too.
    EXPECT_TRUE(state().zonesApplied);
    EXPECT_TRUE(state().shellInnerApplied);
    // Setting the zones again discards the surfaces built on them, even though the flag was
    // already true.
    session().setZonesApplied(true);
    EXPECT_FALSE(state().linerApplied || state().shellInnerApplied);

    session().setFitValidation(cleanFit());
    session().setShellBuilt(false);
    EXPECT_TRUE(state().fitRun); // the fit survives a shell rebuild

    session().setRailMeasurement({.ok = true, .watertight = true}, {.partsCount = 2}, cleanFit());
    EXPECT_TRUE(state().railMeasured);
    HelmetShellCheck failed;
    // Watertight is true here while ok stays false, to see which of the two decides.
    failed.watertight = true;
    failed.minWallMm = 1.2;
    failed.minClearanceMm = -0.3;
    failed.donningUndercutMm = 2.0;
    failed.donningClosedRingLevels = 4;
    failed.volumeOk = true;
    session().setShellResult(failed);
    auto s = state();
    EXPECT_TRUE(s.railMeasured);
    // A check that is not ok cannot count as watertight, but its measured figures are kept for
    // display.
    EXPECT_FALSE(s.shell.watertight);
    EXPECT_EQ(s.shell.minWallMm, 1.2);
    EXPECT_EQ(s.shell.minClearanceMm, -0.3);
    EXPECT_EQ(s.shell.donningUndercutMm, 2.0);
    EXPECT_EQ(s.shell.donningClosedRingLevels, 4);
    EXPECT_TRUE(s.shell.volumeOk);

    const auto revision = s.revision;
    EXPECT_TRUE(session().invalidateRailMeasurement());
    EXPECT_FALSE(state().railMeasured || state().fitRun);
    EXPECT_EQ(state().revision, revision + 1);
    // The first call returns true because there was a measurement to drop. The second finds none,
    // returns false and leaves the revision alone, so repeated calls do not look like new changes.
    EXPECT_FALSE(session().invalidateRailMeasurement());
    EXPECT_EQ(state().revision, revision + 1);
}

TEST_F(HelmetSessionTest, FitTickNeedsACleanFit)
{
    struct Case {
        const char* name;
        FitReport fit;
        bool tick;
    };
    FitReport colliding = cleanFit();
    colliding.collisionCount = 1;
    FitReport blocking = cleanFit();
    // Severity 2 blocks the tick; the severity 1 finding below does not.
    blocking.findings.push_back(FitFinding {.severity = 2, .code = "LOOSE_HOLD"});
    FitReport warning = cleanFit();
    warning.findings.push_back(FitFinding {.severity = 1, .code = "POINT_CONTACT"});
    // The limit is inclusive: -0.15 still gets the tick and -0.1501 does not.
    const Case cases[] = {
        {"exactly at the noise band", cleanFit(-0.15), true},
        {"below the noise band", cleanFit(-0.1501), false},
        {"collision", colliding, false},
        {"blocking finding", blocking, false},
        {"warning only", warning, true},
        {"invalid", FitReport {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session().reset();
        session().setFitValidation(c.fit);
        // A clean fit sets the tick by itself, before the checklist is touched.
        EXPECT_EQ(state().checklist.fit, c.tick);
        session().setExportChecklist(true, true, true, true, false, true);
        // The checklist call passes false for the fit, yet a clean result keeps its tick: the
        // stored fit decides, not the caller.
        EXPECT_EQ(state().checklist.fit, c.tick);
    }
    session().reset();
    session().setExportChecklist(true, true, true, true, true, true);
    // The other way round, asking for the tick without any fit result has no effect, while the
    // other checks are taken as given.
    EXPECT_FALSE(state().checklist.fit);
    EXPECT_TRUE(state().checklist.parentInfo);
}

TEST_F(HelmetSessionTest, FirstApproverIsKeptUntilRevoked)
{
    session().setOrthotistApproval(true, "first", "Ayşe");
    const auto first = state();
    session().setOrthotistApproval(true, "second", "Mehmet");
    auto s = state();
    EXPECT_EQ(s.approverName, "Ayşe");
    // Approving again does not move the signature to the second person or time; only the note is
    // replaced.
    EXPECT_EQ(s.approvedAt, first.approvedAt);
    EXPECT_FALSE(s.approvedAt.empty());
    EXPECT_EQ(s.approvalNote, "second");
    session().setOrthotistApproval(false, "revoked", "Mehmet");
    s = state();
    EXPECT_FALSE(s.orthotistApproved);
    EXPECT_TRUE(s.approverName.empty() && s.approvedAt.empty());
    EXPECT_EQ(s.approvalNote, "revoked");
    // Approval is not a design change, so neither granting nor revoking it moves the revision.
    EXPECT_EQ(s.revision, 0u);
}

TEST_F(HelmetSessionTest, SeatSummaryTexts)
{
    FitReport colliding = cleanFit();
    colliding.collisionCount = 3;
    colliding.collisionAreaMm2 = 250.0;
    colliding.deepestMm = 0.8;
    // Keeps the collision figures, so the expected text shows that validity is looked at before
    // collisions.
    FitReport invalid = colliding;
    invalid.valid = false;
    // The area is stored in mm² and shown in cm²: 250 becomes 2.50.
    const std::pair<FitReport, std::string> cases[] = {
        {colliding, "Gömülme: 2.50 cm², en derin 0.80 mm"},
        {invalid, "Oturma kontrolü geçersiz"},
        {cleanFit(-0.2), "En küçük boşluk gürültü bandı altında: -0.20 mm"},
        {cleanFit(0.5), "Oturma temiz — min 0.50 mm, medyan 2.00 mm"},
    };
    for (const auto& [fit, text] : cases) {
        session().setFitValidation(fit);
        EXPECT_EQ(state().seatSummary, text);
        // Available means that a check was run, so it is true for the invalid report as well.
        EXPECT_TRUE(state().seat.available);
        EXPECT_EQ(state().seat.collisionCount, fit.collisionCount);
    }
}

TEST_F(HelmetSessionTest, PipelineStateRoundTripsAndDropsTheRailMeasurement)
{
    auto params = state().params;
    params.linerMm = 12.0;
    session().setDesignParameters(params);
    session().setInnerSurfaces(true, true, 0);
    session().setFitValidation(cleanFit());
    const auto saved = session().capturePipelineState();

    FitReport later = cleanFit(-1.0);
    // Replaces the stored fit with the -1.0 one, so the 0.5 found after the restore must come from
    // the saved state.
    session().setRailMeasurement({.ok = true}, {.partsCount = 2}, later);
    const auto revision = state().revision;
    session().restorePipelineState(saved);
    const auto s = state();
    EXPECT_EQ(s.params.linerMm, 12.0);
    EXPECT_TRUE(s.zonesApplied && s.linerApplied && s.shellInnerApplied && s.fitRun);
    EXPECT_FALSE(s.railMeasured);
    EXPECT_EQ(s.rail.partsCount, 2); // the figures stay, the measurement does not count
    EXPECT_EQ(s.fit.minClearanceMm, 0.5);
    // Restoring moves the revision forward instead of back to the saved number, so it counts as a
    // new change.
    EXPECT_EQ(s.revision, revision + 1);
    EXPECT_FALSE(s.seatSummary.empty());
}

TEST_F(HelmetSessionTest, ExportRevisionTargetLayerAndConfirmation)
{
    session().setTargetResult(true, true, "Mirror", 0.5);
    session().markExported();
    EXPECT_FALSE(hasUnexportedHelmetChanges(state()));
    // Even setting a step flag after the export counts as a change not yet exported.
    session().setZonesApplied(true);
    EXPECT_TRUE(hasUnexportedHelmetChanges(state()));

    EXPECT_EQ(currentHelmetTargetLayer(), "helmetTarget");
    // Once committed, the target is read from the "default" layer instead of its own.
    session().setTargetCommitted(true);
    EXPECT_EQ(currentHelmetTargetLayer(), "default");

    session().setSutureConfirmation(true, "Dr. Kaya");
    EXPECT_EQ(state().sutureConfirmedBy, "Dr. Kaya");
    // Withdrawing clears the name even though one is passed.
    session().setSutureConfirmation(false, "Dr. Kaya");
    EXPECT_TRUE(state().sutureConfirmedBy.empty());
}

TEST(HelmetBaselineHeadTest, SlotHoldsTheHeadIndependentOfTheSession)
{
    const auto head = testsupport::MeshFactory::cube();
    setHelmetBaselineHead(head);
    // The reset leaves the slot alone, so whoever fills it must clear it, or the head stays for
    // the rest of the process.
    HelmetSession::instance().reset();
    // Compares pointers: the slot holds the same object, not a copy.
    EXPECT_EQ(helmetBaselineHead(), head);
    clearHelmetBaselineHead();
    EXPECT_EQ(helmetBaselineHead(), nullptr);
}

} // namespace
