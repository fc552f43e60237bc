// The shell build step: its request gates, the solid with its checks on a
// worker, the fallback to the plain solid, the figures of the answer and the
// job a session reset drops; and the export audit line.

// Before any Qt header: the vent plan has a member named like a Qt keyword macro.
#include "tools/helmet/geometry/HelmetAssembly.h"

#include "tools/helmet/HelmetPipelineTestScene.h"

#include "support/CapLiner.h"
#include "tools/helmet/geometry/DonningCheck.h"
#include "tools/helmet/ShellBuild.h"

#include <vtkActor.h>
#include <vtkPolyData.h>

namespace {

using testsupport::HelmetPipelineTest;
using testsupport::MeshFactory;
using namespace helmet::shellbuild;

// Matches a fragment rather than the whole text, so a test can name the fixed part of a message
// whose figures vary from run to run.
bool hasWarning(const std::vector<std::string>& warnings, const std::string& text)
{
    return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.find(text) != std::string::npos; });
}

// Expected once when openings are asked for without both ear markers, and absent when the request
// wants no openings.
const char* const kEarWarning = "kulak işaretleri yok";

// ---------------------------------------------------------------------------
// The pure steps

TEST(ShellBuildStepsTest, FailedOpeningsFallBackToThePlainSolid)
{
    SolidHelmetResult plain;
    plain.solid = MeshFactory::cube(40.0, 2);
    plain.ok = true;
    plain.watertight = true;
    plain.minWallMm = 3.4;
    plain.warnings = {"düz"};
    helmet::shell::HelmetAssemblyResult assembly;
    assembly.valid = false;
    // A non-zero plan with a failed assembly separates vents planned from vents cut: the outcome
    // below has to report 0, not 9.
    assembly.ventCount = 9; // planned, but the assembly failed
    assembly.messages = {"montaj"};

    ShellBuildOutcome outcome;
    // takeShell fills the outcome and returns a reference to the solid result the shell came from.
    // The reference points into its arguments, so plain and assembly must outlive it; the checks
    // compare addresses because equal contents would not prove which one was chosen.
    const SolidHelmetResult& used = takeShell(outcome, plain, &assembly);
    EXPECT_EQ(&used, &plain);
    EXPECT_EQ(outcome.shell, plain.solid);
    EXPECT_TRUE(outcome.built);
    EXPECT_EQ(outcome.vents, 0);
    EXPECT_EQ(outcome.openAreaFraction, 0.0);
    // The order is part of the contract: the assembly's own messages, then the notice of the
    // fallback, then the warnings of the plain solid that was used in the end.
    EXPECT_EQ(outcome.warnings, (std::vector<std::string> {
        "montaj", "havalandırma delikleri açılamadı — deliksiz kabuk üretildi", "düz"}));

    // A valid assembly gives its own shell and the solid result inside it.
    assembly.valid = true;
    // A cube of another size than the plain one, with its own vent share and wall minimum, so a
    // value taken from the wrong result would show.
    assembly.shell = MeshFactory::cube(50.0, 2);
    assembly.watertight = true;
    assembly.openAreaFraction = 0.12;
    assembly.solidResult.minWallMm = 2.5;
    ShellBuildOutcome opened;
    EXPECT_EQ(&takeShell(opened, plain, &assembly), &assembly.solidResult);
    EXPECT_EQ(opened.shell, assembly.shell);
    EXPECT_EQ(opened.vents, 9);
    EXPECT_DOUBLE_EQ(opened.openAreaFraction, 0.12);
    // The plain solid's "düz" does not appear, because its warnings are taken over only when its
    // shell is used.
    EXPECT_EQ(opened.warnings, std::vector<std::string> {"montaj"});

    // Without a solid at all the build fails with its own warning.
    plain.ok = false;
    // A null assembly stands for a build in which no openings were attempted; with plain.ok also
    // false nothing is left to fall back to.
    ShellBuildOutcome failed;
    takeShell(failed, plain, nullptr);
    EXPECT_FALSE(failed.built);
    // Just the last entry is checked, so the failure text must come after whatever else was
    // gathered.
    EXPECT_EQ(failed.warnings.back(), "katı kabuk üretilemedi");
}

TEST(ShellBuildStepsTest, TheFinishedRimWallCountsWithATenthOfAMillimetreGrace)
{
    // One row holds the two measured minima and the builder's verdict, followed by what checkWall
    // must make of them against a 3 mm target.
    struct Case {
        double builderMin;
        double rimMin; // −1: not measured
        bool builderOk;
        double expectedMin;
        bool expectedOk;
    };
    // The result is the smaller of the two minima, with a negative rim value left out. For 3.5 and
    // 2.89 the minimum is 2.89, under the limit of 3.0 − 0.1 = 2.9, so the row fails although the
    // builder said yes; 2.9 itself passes.
    const Case cases[] = {
        {3.5, 2.89, true, 2.89, false}, // the thin rim overrides the builder's verdict
        {3.5, 2.9, true, 2.9, true},    // exactly the target less 0.1 passes
        {3.5, -1.0, true, 3.5, true},   // not measured
        {3.2, 4.0, true, 3.2, true},    // a thicker rim does not hide the thinner builder minimum
        {2.5, 3.5, false, 2.5, false},
    };
    for (const Case& c : cases) {
        SolidHelmetResult solid;
        solid.minWallMm = c.builderMin;
        solid.finalTrimlineWallMinMm = c.rimMin;
        solid.minWallOk = c.builderOk;
        ShellBuildOutcome outcome;
        // The wall check is exercised on an outcome that already has a shell, as it would be after
        // takeShell succeeded.
        outcome.built = true;
        HelmetShellCheck check;
        checkWall(solid, 3.0, outcome, check);
        // Names a failing row by its rim value, which differs in every row.
        SCOPED_TRACE(c.rimMin);
        EXPECT_DOUBLE_EQ(check.minWallMm, c.expectedMin);
        EXPECT_EQ(check.minWallOk, c.expectedOk);
        // The verdict and the warning go together: a passing wall adds no text, and a failing one
        // adds some.
        EXPECT_EQ(outcome.warnings.empty(), c.expectedOk);
    }
    SolidHelmetResult thin;
    thin.minWallMm = 3.5;
    thin.finalTrimlineWallMinMm = 2.89;
    thin.minWallOk = true;
    ShellBuildOutcome outcome;
    outcome.built = true;
    HelmetShellCheck check;
    checkWall(thin, 3.0, outcome, check);
    // The text quotes the full 3 mm target, not the 2.9 mm at which the check really starts to
    // fail, and the smaller rim value rather than the builder's 3.5.
    EXPECT_EQ(outcome.warnings, std::vector<std::string> {"duvar kalınlığı ihlali: min=2.89 mm (eşik 3 mm)"});
}

TEST(ShellBuildStepsTest, AVerifiedSlitAnswersNoUndercutButTheWarningNamesIt)
{
    // An undercut of 4.5 mm with a verified opening: the head (148×175) is larger than the opening
    // (140×170), yet the slit makes donning possible.
    helmet::validation::DonningReport report;
    report.assessed = true;
    report.undercutMm = 4.5;
    report.openingVerified = true;
    report.narrowestSlitMm = 7.8;
    report.openingSizeXMm = 140;
    report.openingSizeYMm = 170;
    report.headSizeXMm = 148;
    report.headSizeYMm = 175;
    ShellBuildOutcome outcome;
    HelmetShellCheck check;
    recordDonning(report, outcome, check);
    // The slit of 7.8 mm is printed as 7: the figure is cut down, not rounded, so the text does
    // not promise more room than was measured.
    EXPECT_EQ(outcome.warnings, std::vector<std::string> {"takılabilirlik: alt kesim 4.5 mm (açıklık 140×170 / kafa "
                                                          "148×175 mm) — takma açıklığı doğrulandı (en dar yarık 7 mm)"});
    EXPECT_TRUE(check.donningOpen);
    // The check keeps the measured 4.5 mm while the answer event reports 0, so a reader of the
    // event sees no obstacle once the opening is verified. Both values are intended; do not make
    // them equal.
    EXPECT_DOUBLE_EQ(check.donningUndercutMm, 4.5);
    EXPECT_EQ(builtShellEvent(outcome, check).donningUndercutMm, 0.0);

    // The same undercut without a verified opening. Now the warning ends with the number of closed
    // ring levels, and the event passes the 4.5 mm on.
    report.openingVerified = false;
    report.closedRingLevels = 2;
    ShellBuildOutcome closed;
    HelmetShellCheck closedCheck;
    recordDonning(report, closed, closedCheck);
    EXPECT_TRUE(hasWarning(closed.warnings, "— kapalı halka 2 seviyede — menteşe/yan kesik gerekli"));
    EXPECT_DOUBLE_EQ(builtShellEvent(closed, closedCheck).donningUndercutMm, 4.5);
}

TEST(ShellBuildStepsTest, OptionsAndHeadCircumference)
{
    // A wall of 0 selects the 4 mm default. The 3 mm minimum target does not follow the wall: it
    // is still 3 with a 5.5 mm wall.
    EXPECT_DOUBLE_EQ(solidOptions(0.0).wallMm, 4.0);
    EXPECT_DOUBLE_EQ(solidOptions(5.5).wallMm, 5.5);
    EXPECT_DOUBLE_EQ(solidOptions(5.5).minWallTargetMm, 3.0);
    // The length comes in as millimetres and goes out as centimetres, 420 mm giving 42.0. The
    // limit is strict, and a false flag gives 0 even with a usable length; 0 therefore means that
    // there is no figure.
    EXPECT_EQ(headCircumferenceCm(true, 100.0), 0.0); // exactly 100 mm is not enough
    EXPECT_DOUBLE_EQ(headCircumferenceCm(true, 420.0), 42.0);
    EXPECT_EQ(headCircumferenceCm(false, 420.0), 0.0);
}

TEST(ShellBuildStepsTest, StrapSlotSeedsNeedBothEars)
{
    // Covers the three ways to miss a pair: no handler at all, one ear only, and then both. A
    // single seed is never returned for a single ear.
    HeadMarkerHandler markers;
    EXPECT_TRUE(strapSlotSeeds(nullptr).empty());
    markers.placeMarker(4, 70.0, 5.0, 10.0); // right ear only
    EXPECT_TRUE(strapSlotSeeds(&markers).empty());
    // The left ear (marker 3) is placed after the right one (marker 4) on purpose, to show that
    // the seeds are sorted by side and not by time.
    markers.placeMarker(3, -70.0, 2.0, 12.0);
    const auto seeds = strapSlotSeeds(&markers);
    ASSERT_EQ(seeds.size(), 2u);
    EXPECT_NEAR(seeds[0][0], -70.0, 1e-9); // left ear first, whatever the placement order
    // Each seed lies 47 mm above its ear marker at the same x: z = 12 becomes 59 on the left, and
    // z = 10 becomes 57 on the right.
    EXPECT_NEAR(seeds[0][2], 12.0 + 47.0, 1e-9);
    EXPECT_NEAR(seeds[1][0], 70.0, 1e-9);
    EXPECT_NEAR(seeds[1][2], 10.0 + 47.0, 1e-9);
}

// ---------------------------------------------------------------------------
// The step in the pipeline handler

class HelmetShellBuildTest : public HelmetPipelineTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first; the recorder is then told to keep the build answers,
        // which answers() reads back.
        HelmetPipelineTest::SetUp();
        recorder.watch<ShellBuildFinishedEvent>("shellDone");
    }
    /// The head and, 6 mm outside it and open below z = −5, the two offset
    /// surfaces, recorded as applied.
    void setUpSurfaces()
    {
        // One cap serves as both surfaces, since the build needs them present and the 6 mm gap
        // known. The session flag is set by hand because the offset step itself does not run here.
        setScan();
        const auto cap = testsupport::capLiner({.rimZ = -5.0, .targetTriangles = 6000});
        scene.getMeshHandler()->setMesh("helmetLiner", Mesh(cap));
        scene.getMeshHandler()->setMesh("helmetShellInner", Mesh(cap));
        HelmetSession::instance().setInnerSurfaces(true, true, 0);
    }
    // By default the request names no wall (0), which leaves the session's value in force, and
    // asks for openings.
    void requestShell(double wallMm = 0.0, bool withOpenings = true)
    {
        bus->publish(ShellBuildRequestedEvent {wallMm, withOpenings});
    }
    std::vector<ShellBuildFinishedEvent> answers() { return recorder.all<ShellBuildFinishedEvent>(); }
};

TEST_F(HelmetShellBuildTest, RefusalsInOrderLeaveSessionAndBusyStateAlone)
{
    // Three requests, each stopped by a different gate. First the offset step is missing; then the
    // surfaces are there but the scan is erased; last everything is present but another step holds
    // the busy state.
    setScan(); // a scan, but no offset step yet
    requestShell();
    setUpSurfaces();
    // Erased straight from the mesh map, so the session still believes that the inner surfaces are
    // applied and the scan gate is the one that answers.
    scene.getMeshHandler()->meshes.erase("default");
    requestShell();
    setScan();
    ASSERT_TRUE(handler->tryBeginBusy("hel_busy_fit")); // another step runs
    requestShell(5.0);
    // Read without a drain: a refusal is answered inside the publish call, not through a worker.
    const auto refused = answers();
    ASSERT_EQ(refused.size(), 3u);
    const char* keys[] = {"hel_err_shell_need_offset", "hel_err_shell_no_scan", "hel_err_busy"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(refused[i].error, keys[i]);
        EXPECT_FALSE(refused[i].ok);
        // A refused answer carries zero figures and no warnings, just the error key, so nothing in
        // it can be mistaken for a measurement.
        EXPECT_EQ(refused[i].minClearanceMm, 0.0);
        EXPECT_TRUE(refused[i].warnings.empty());
    }
    // A refusal must not end a busy state it did not begin, or the step that is running would lose
    // its lock.
    EXPECT_TRUE(handler->isBusy()); // still the other step's
    // The third request asked for 5 mm; the session still has 4, so the wall is written only after
    // the gates are passed.
    EXPECT_DOUBLE_EQ(session().params.wallMm, 4.0); // a refused request stores no wall
    EXPECT_FALSE(session().shell.ok);
    EXPECT_TRUE(logHas("Kabuk isteği reddedildi: "
        + HelmetShellPipelineHandler::trTurkish("hel_err_shell_need_offset")));
    // Ends the step the test itself began; the drain then shows that none of the refused requests
    // had left a job behind.
    handler->endBusy(true);
    drain();
    EXPECT_EQ(mesh("helmetShell"), nullptr);
}

TEST_F(HelmetShellBuildTest, BuildsShowsAndRecordsTheShell)
{
    setUpSurfaces();
    // One marker makes strapSlotSeeds return nothing, so the build goes on without strap slots and
    // says so in a warning.
    scene.getHeadMarkerHandler()->placeMarker(3, -75.0, 0.0, 0.0); // one ear: no seeds
    requestShell(0.0);
    // Both flags are up as soon as publish returns, before the worker has delivered anything; the
    // second stands for the hold on the command history.
    EXPECT_TRUE(handler->isBusy());
    EXPECT_TRUE(handler->holdsExternalBusy());
    drain();

    const auto done = answers();
    ASSERT_EQ(done.size(), 1u);
    const ShellBuildFinishedEvent& answer = done[0];
    // On failure the message shows the first warning, or the error key if there is none.
    EXPECT_TRUE(answer.ok) << (answer.warnings.empty() ? answer.error : answer.warnings.front());
    EXPECT_TRUE(answer.error.empty());
    // Counted rather than searched for, because the ear warning must not be repeated.
    EXPECT_EQ(std::count_if(answer.warnings.begin(), answer.warnings.end(),
                  [](const std::string& w) { return w.find(kEarWarning) != std::string::npos; }),
        1);
    EXPECT_TRUE(answer.noCompression);
    // A tolerance of 1 mm, since both surfaces are triangle meshes and the distance between them
    // is not exactly 6 everywhere.
    EXPECT_NEAR(answer.minClearanceMm, 6.0, 1.0); // the cap sits 6 mm off the head
    EXPECT_GT(answer.vents, 0);
    EXPECT_TRUE(answer.watertight);
    EXPECT_GT(answer.minWallMm, 0.0);
    // The test does not fix whether the wall passes; it requires that the verdict and the warning
    // text agree either way.
    EXPECT_EQ(answer.minWallOk, !hasWarning(answer.warnings, "duvar kalınlığı ihlali: min="));

    // The session's wall stayed at 4 mm; the shell and its check are stored.
    const HelmetSessionState state = session();
    EXPECT_DOUBLE_EQ(state.params.wallMm, 4.0);
    EXPECT_TRUE(state.shell.ok);
    // Exact comparison is right here: the session and the answer must hold the same computed
    // number, not two separate measurements.
    EXPECT_EQ(state.shell.minWallMm, answer.minWallMm);
    EXPECT_EQ(state.shell.noCompression, answer.noCompression);
    Mesh* shell = mesh("helmetShell");
    ASSERT_NE(shell, nullptr);
    EXPECT_GT(shell->polyData->GetNumberOfPoints(), 0);
    // The shell is shown but cannot be picked, so clicks in the scene pass it by.
    EXPECT_EQ(shell->actor->GetVisibility(), 1);
    EXPECT_EQ(shell->actor->GetPickable(), 0);
    EXPECT_TRUE(logHas("Kabuk: kulak işaretleri yok"));
    EXPECT_TRUE(logHas("Kabuk üretildi vents="));
    EXPECT_FALSE(handler->isBusy());
    EXPECT_FALSE(handler->holdsExternalBusy());
    // The task ends as recorded, in contrast to one that a reset cuts short.
    EXPECT_TRUE(recorder.all<BackgroundTaskFinishedEvent>().back().recorded);
}

TEST_F(HelmetShellBuildTest, AWallInTheRequestIsStoredInTheSession)
{
    setUpSurfaces();
    requestShell(5.0, false);
    // Checked before the drain: the wall is stored when the request is accepted, not when the
    // build is done.
    EXPECT_DOUBLE_EQ(session().params.wallMm, 5.0);
    drain();
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0].vents, 0); // no openings asked for
    // No ear is marked here either, yet the warning stays away because ears matter only to the
    // openings.
    EXPECT_FALSE(hasWarning(answers()[0].warnings, kEarWarning));
}

TEST_F(HelmetShellBuildTest, AResetDuringTheBuildDropsTheJob)
{
    setUpSurfaces();
    requestShell();
    ASSERT_TRUE(handler->isBusy());
    // The reset frees the busy state at once, without waiting for the worker.
    bus->publish(HelmetSessionResetEvent {});
    EXPECT_FALSE(handler->isBusy());
    EXPECT_FALSE(handler->holdsExternalBusy());
    // Lets the worker of the dropped job finish. Its late result must leave no answer, no mesh, no
    // stored check and no log line.
    drain();
    EXPECT_TRUE(answers().empty());
    EXPECT_EQ(mesh("helmetShell"), nullptr);
    EXPECT_FALSE(session().shell.ok);
    EXPECT_FALSE(logHas("Kabuk"));
}

// ---------------------------------------------------------------------------
// Export audit

TEST_F(HelmetShellBuildTest, ExportAuditLines)
{
    HelmetSession& s = HelmetSession::instance();
    // Approved without a name or a note, which is why the audit line further down shows "?" before
    // the time of approval.
    s.setOrthotistApproval(true, "", "");
    // Read after the approval, so that the comparison below sees just the effect of the export
    // events.
    const std::uint64_t before = session().exportedRevision;
    // A failed export logs the path and the reason, but no design figures, and does not mark the
    // revision as exported.
    bus->publish(HelmetExportFinishedEvent {false, "/tmp/k.stl", "helmetShell", "dosya yazılamadı"});
    EXPECT_TRUE(logHas("Export BAŞARISIZ mesh=helmetShell path=/tmp/k.stl neden=dosya yazılamadı"));
    EXPECT_FALSE(logHas("liner="));
    EXPECT_EQ(session().exportedRevision, before);

    bus->publish(HelmetExportFinishedEvent {true, "/tmp/k.stl", "helmetShell", ""});
    const HelmetSessionState state = session();
    // A successful export writes the design parameters next to the file. The two minima are 0
    // because no shell was built in this test.
    EXPECT_TRUE(logHas("Export OK mesh=helmetShell path=/tmp/k.stl liner=10mm wall=4mm active=[1.5,2.5] "
                       "passive=[6,8] minWall=0 minClearance=0 onay=?@"
        + state.approvedAt));
    // The exported revision catches up with the current one, which is how the session can tell an
    // exported design from one changed since.
    EXPECT_EQ(state.exportedRevision, state.revision);
    // A lower bound only, so further status events from the steps above do not break the test.
    EXPECT_GE(recorder.count<HelmetDesignStatusChangedEvent>(), 2u);
}

} // namespace
