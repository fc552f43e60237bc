// The shell pipeline's shared machinery: one job at a time, the history lock,
// stale results after a reset or the handler's end, invalidation by changes
// made elsewhere, and the small event rows.

#include "tools/helmet/HelmetPipelineTestScene.h"

#include "scene/FileManagerEvents.h"
#include "scene/ShellEvents.h"
#include "tools/hsd/HsdHingeEvents.h"
#include "tools/hsd/HsdLidEvents.h"
#include "tools/volume/VolumeEvents.h"

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>

namespace {

using testsupport::HelmetPipelineTest;

/// Moves every point of `mesh` up by `dz` mm (its points change identity-wise).
void liftPoints(vtkPolyData* mesh, double dz)
{
    // The points are rewritten in place: the count and the triangles stay, only z changes. This
    // gives a mesh that differs from the recorded one solely in its coordinates.
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        mesh->GetPoints()->SetPoint(i, p[0], p[1], p[2] + dz);
    }
    // vtkPoints::SetPoint does not raise the modification time, so it is raised once after the
    // loop.
    mesh->GetPoints()->Modified();
}

class HelmetShellPipelineHandlerTest : public HelmetPipelineTest {
protected:
    /// Zones applied for real, and a rail measurement of the current scan.
    void applyZonesAndMeasureRail()
    {
        // The zones go through the real step, request and drain, so that the handler itself knows
        // the target they belong to; a flag set in the session would not give it that.
        setUpDesign();
        requestZones();
        drain();
        ASSERT_TRUE(session().zonesApplied);
        HelmetShellCheck shell;
        shell.ok = true;
        // The rail result is written directly into the session, as no rail measurement is run in
        // these tests.
        HelmetSession::instance().setRailMeasurement(shell, HelmetRailFigures {}, {});
        // Because the measurement was bypassed, the fingerprint of its scan must be stored by
        // hand. Later checks compare the scan with this value; without it an unchanged scan could
        // not be recognised.
        handler->railHeadFingerprint() = meshFingerprint(mesh("default")->polyData);
        // Any mesh will do as the measured product: the tests only ask whether it is still in the
        // scene.
        scene.getMeshHandler()->setMesh("helmetShell", Mesh(testsupport::MeshFactory::cube()));
    }
};

TEST_F(HelmetShellPipelineHandlerTest, SecondRequestWhileAJobRunsIsRefusedWithoutTaskEvents)
{
    setUpDesign();
    // The first request occupies the handler before publish returns, so the second meets a running
    // job and is answered at once, ahead of the first.
    requestZones(1.5, "first");
    requestZones(1.5, "second");
    auto answers = recorder.all<HelmetZonesAppliedEvent>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].requestId, "second");
    EXPECT_EQ(answers[0].errorKey, "hel_err_busy");
    // The refused request starts no task, so the progress display still belongs to the first one.
    EXPECT_EQ(recorder.all<BackgroundTaskStartedEvent>().size(), 1u);
    EXPECT_TRUE(commands.isHistoryLocked()); // the running job holds the external busy

    drain();
    // After the drain the first request has its own successful answer, and the lock on the history
    // is gone together with the busy state.
    answers = recorder.all<HelmetZonesAppliedEvent>();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].success);
    EXPECT_FALSE(handler->isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());
    EXPECT_TRUE(recorder.all<BackgroundTaskFinishedEvent>().back().recorded);
}

TEST_F(HelmetShellPipelineHandlerTest, LockedHistoryRefusesTheStepAndNamesTheBusyKey)
{
    setUpDesign();
    // The lock is taken by the test, not by a job: the handler is idle but must refuse all the
    // same.
    ASSERT_TRUE(commands.beginExternalBusy());
    requestZones();
    const auto rejected = recorder.all<HistoryMutationRejectedEvent>();
    ASSERT_EQ(rejected.size(), 1u);
    // The rejected operation is named by the busy text key of the step, and the command type is
    // empty because no command was involved.
    EXPECT_EQ(rejected[0].operation, "hel_busy_zones");
    EXPECT_EQ(rejected[0].commandType, "");
    EXPECT_EQ(recorder.all<HelmetZonesAppliedEvent>().back().errorKey, "hel_err_busy");
    EXPECT_TRUE(recorder.all<BackgroundTaskStartedEvent>().empty());
    EXPECT_FALSE(handler->isBusy());
    EXPECT_TRUE(logHas("Zone/clearance reddedildi: " + HelmetShellPipelineHandler::trTurkish("hel_err_busy")));
    // Given back by the test, which took it; the handler must not release a lock it does not own.
    commands.endExternalBusy();
}

TEST_F(HelmetShellPipelineHandlerTest, NewScanDuringAJobEndsItAtOnceAndDropsItsResult)
{
    setUpDesign();
    requestZones();
    // Published while the worker still has the zones job. The task is closed within this call, as
    // not recorded, and the history is unlocked.
    bus->publish(DefaultMeshLoadedEvent {});
    const auto finished = recorder.all<BackgroundTaskFinishedEvent>();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0].recorded);
    EXPECT_FALSE(commands.isHistoryLocked());
    // Taken after the reset and before the drain, so progress reported late by the old worker
    // would raise the count.
    const size_t progressBefore = recorder.all<BackgroundTaskProgressEvent>().size();

    drain();
    EXPECT_TRUE(recorder.all<HelmetZonesAppliedEvent>().empty());
    EXPECT_EQ(recorder.all<BackgroundTaskProgressEvent>().size(), progressBefore);
    EXPECT_EQ(recorder.all<BackgroundTaskFinishedEvent>().size(), 1u);
    // The result of the old job would have been written onto this target as an array; its absence
    // shows that the mesh was not touched.
    EXPECT_FALSE(mesh("helmetTarget")->polyData->GetPointData()->GetArray("helmetClearanceMm"));
    const auto log = session().log;
    // The exact size matters: the dropped job adds no line after the one about the reset.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].find("Yeni tarama yüklendi — kask oturumu sıfırlandı"), std::string::npos);
}

TEST_F(HelmetShellPipelineHandlerTest, DestroyingTheHandlerGivesBackItsExternalBusy)
{
    setUpDesign();
    requestZones();
    ASSERT_TRUE(commands.isHistoryLocked());
    // Destroyed in the middle of a job. Its hold on the history has to be returned here, or undo
    // would stay locked with nobody left to release it.
    handler.reset();
    EXPECT_FALSE(commands.isHistoryLocked());
    // The worker may still finish after the handler is gone; its completion must find no receiver.
    drain();
    EXPECT_TRUE(recorder.all<HelmetZonesAppliedEvent>().empty());
    // No subscription is left behind: a request now reaches nobody.
    requestZones();
    EXPECT_TRUE(recorder.all<HelmetZonesAppliedEvent>().empty());
}

TEST_F(HelmetShellPipelineHandlerTest, HingeInvalidatesChangedTargetButKeepsRailOfUnchangedScan)
{
    applyZonesAndMeasureRail();
    // Only the target is moved, not the scan, so the two invalidation checks have to come to
    // different results.
    liftPoints(mesh("helmetTarget")->polyData, 1.0);

    // A failed hinge step triggers no check, although the target already differs from the one the
    // zones were made for.
    bus->publish(HsdHingeApplyFinishedEvent {false, "hsd_hinge_status_cut_failed"});
    EXPECT_TRUE(session().zonesApplied);

    bus->publish(HsdHingeApplyFinishedEvent {true, "hsd_hinge_status_applied"});
    const auto s = session();
    // The changed target clears the zones, and the session clears the steps that build on them,
    // the liner and the rail figures.
    EXPECT_FALSE(s.zonesApplied);
    EXPECT_FALSE(s.linerApplied);
    EXPECT_FALSE(s.railMeasured); // a later step of the zones, cleared by the session
    EXPECT_TRUE(logHas("Hedef mesh bölge/ofset sonrası değişti (menteşe)"));
    // The scan did not change: the measured product stays in the scene.
    EXPECT_FALSE(logHas("Rail ölçümü geçersiz"));
    EXPECT_TRUE(mesh("helmetShell"));
}

TEST_F(HelmetShellPipelineHandlerTest, PreflightWithUnchangedMeshesChangesNothing)
{
    applyZonesAndMeasureRail();
    // The length of the log is the measure: a check that finds equal fingerprints must not even
    // write a line.
    const size_t lines = session().log.size();
    bus->publish(HelmetExportPreflightEvent {});
    EXPECT_EQ(session().log.size(), lines);
    EXPECT_TRUE(session().zonesApplied);
    EXPECT_TRUE(session().railMeasured);
}

TEST_F(HelmetShellPipelineHandlerTest, VolumeApplyOnAChangedScanDropsTheRailMeasurementAndShell)
{
    applyZonesAndMeasureRail();
    bus->publish(VolumeApplyFinishedEvent {true, ""});
    EXPECT_TRUE(session().railMeasured); // unchanged scan keeps it

    // Now the scan itself differs from the stored fingerprint. The apply event reports failure,
    // yet the check runs, since it looks at the mesh and not at the outcome of the step.
    liftPoints(mesh("default")->polyData, 2.0);
    bus->publish(VolumeApplyFinishedEvent {false, ""});
    EXPECT_FALSE(session().railMeasured);
    EXPECT_FALSE(mesh("helmetShell"));
    EXPECT_TRUE(logHas("Rail ölçümü geçersiz (hacim)"));
    EXPECT_TRUE(session().zonesApplied); // the target did not change
}

TEST_F(HelmetShellPipelineHandlerTest, VolumeApplyOnACommittedTargetAsksForANewRailMeasurement)
{
    // Set directly in the session; a committed target is the condition for the follow-up
    // measurement, and no meshes are needed for it.
    HelmetSession::instance().setTargetCommitted(true);
    bus->publish(VolumeApplyFinishedEvent {true, ""});
    EXPECT_TRUE(recorder.all<RailShellMeasureRequestedEvent>().empty()); // queued, not at once
    drain();
    EXPECT_EQ(recorder.all<RailShellMeasureRequestedEvent>().size(), 1u);

    // A failed apply asks for nothing, so the count stays at 1 even after a second drain.
    bus->publish(VolumeApplyFinishedEvent {false, ""});
    drain();
    EXPECT_EQ(recorder.all<RailShellMeasureRequestedEvent>().size(), 1u);
}

// The wall the report states is the one Volume built; a failed apply keeps the last.
TEST_F(HelmetShellPipelineHandlerTest, TheWallVolumeBuiltIsTheDesignsWall)
{
    // The third field is the wall that was built; 5.0 replaces the value in the session.
    bus->publish(VolumeApplyFinishedEvent {true, "", 5.0});
    EXPECT_DOUBLE_EQ(HelmetSession::instance().snapshot().params.wallMm, 5.0);
    // The failed event carries 0.0, which must not overwrite the 5.0; the next successful one then
    // sets 4.5.
    bus->publish(VolumeApplyFinishedEvent {false, "", 0.0});
    EXPECT_DOUBLE_EQ(HelmetSession::instance().snapshot().params.wallMm, 5.0);
    bus->publish(VolumeApplyFinishedEvent {true, "", 4.5});
    EXPECT_DOUBLE_EQ(HelmetSession::instance().snapshot().params.wallMm, 4.5);
}

TEST_F(HelmetShellPipelineHandlerTest, ApprovalLogLines)
{
    // The approver is kept apart from the event's fields because the event has none: the name in
    // the log line comes from the session.
    struct Case {
        bool approved;
        std::string storedApprover;
        std::string note;
        std::string expectedEnd;
    };
    // A name is added in brackets to an approval only. The third row stores a name too, but a
    // rejection shows the note and leaves the name out.
    const Case cases[] = {
        {true, "", "", "Ortezist onayı: ONAYLANDI"},
        {true, "Ayşe", "", "Ortezist onayı: ONAYLANDI (Ayşe)"},
        {false, "Ayşe", "kenar keskin", "Ortezist onayı: RED / kaldırıldı — kenar keskin"},
    };
    for (const Case& c : cases) {
        HelmetSession::instance().reset();
        HelmetSession::instance().setOrthotistApproval(c.approved, c.note, c.storedApprover);
        bus->publish(HelmetOrthotistApprovalEvent {c.approved, c.note});
        const std::string line = session().log.back();
        // Compares the tail of the line, because its head is a time that changes with every run.
        EXPECT_EQ(line.substr(line.size() - c.expectedEnd.size()), c.expectedEnd);
        // The timestamp fills positions 0 to 18, the blanks 19 and 20, and the text begins at 21.
        EXPECT_EQ(line.substr(19, 2), "  ") << "timestamp, two blanks, text";
    }
}

TEST_F(HelmetShellPipelineHandlerTest, ClearanceColoursNeedTheClearanceArray)
{
    setTarget();
    Mesh* target = mesh("helmetTarget");
    // A target without zones has no clearance values, so the switch has nothing to paint and
    // leaves the mapper as it is.
    bus->publish(HelmetZoneColorsToggleEvent {true});
    EXPECT_FALSE(target->mapper->GetScalarVisibility());

    auto clearance = vtkSmartPointer<vtkFloatArray>::New();
    clearance->SetName("helmetClearanceMm");
    // One value for each point, as point data needs; the constant 2.0 is enough because only the
    // visibility is checked.
    clearance->SetNumberOfTuples(target->polyData->GetNumberOfPoints());
    clearance->Fill(2.0f);
    target->polyData->GetPointData()->AddArray(clearance);
    bus->publish(HelmetZoneColorsToggleEvent {true});
    EXPECT_TRUE(target->mapper->GetScalarVisibility());
    bus->publish(HelmetZoneColorsToggleEvent {false});
    EXPECT_FALSE(target->mapper->GetScalarVisibility());
}

TEST_F(HelmetShellPipelineHandlerTest, LidSeatsTakeTheFrameAxesAndAreClearedByAnUndefinedEvent)
{
    HsdLidSeatDefinedEvent event;
    event.defined = true;
    LidSeatEntry entry;
    // The frame lists the centre first, then the normal, across and along. The seat keeps them as
    // W, U and V, so a mix-up of the order would swap axes below.
    entry.seat.frame = LidLockFrame {{1, 2, 3}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    // Two equal entries give two seats: they are taken one by one, without merging duplicates.
    event.seats = {entry, entry};
    bus->publish(event);
    ASSERT_EQ(handler->lidSeats().size(), 2u);
    const LidSeat& seat = handler->lidSeats()[0];
    EXPECT_EQ(seat.center, (std::array<double, 3> {1, 2, 3}));
    EXPECT_EQ(seat.axisU, (std::array<double, 3> {1, 0, 0})); // across
    EXPECT_EQ(seat.axisV, (std::array<double, 3> {0, 1, 0})); // along
    EXPECT_EQ(seat.axisW, (std::array<double, 3> {0, 0, 1})); // normal
    // The test sets no sizes, so these are fixed figures of the seat box. It is not centred along
    // the normal: 20 mm lie below the centre and 35 mm above it, 55 mm in all.
    EXPECT_EQ((std::array<double, 4> {seat.halfExtentU, seat.halfExtentV, seat.minW, seat.maxW}),
        (std::array<double, 4> {28.0, 11.0, -20.0, 35.0}));

    // A default event has defined unset and no seats, which means that the lid seats are gone, not
    // that nothing changed.
    bus->publish(HsdLidSeatDefinedEvent {});
    EXPECT_TRUE(handler->lidSeats().empty());
}

TEST_F(HelmetShellPipelineHandlerTest, BuiltShellIsShownUntilARailMeasurementSucceeds)
{
    scene.getMeshHandler()->setMesh("helmetShell", Mesh(testsupport::MeshFactory::cube()));
    vtkActor* actor = mesh("helmetShell")->actor;
    // Hidden by hand first, so that being visible afterwards can only come from the handler.
    actor->SetVisibility(0);
    HelmetShellCheck shell;
    shell.ok = true;
    HelmetSession::instance().setShellResult(shell);
    // The session was written directly, so the status event is published here to make the handler
    // look at it again.
    bus->publish(HelmetDesignStatusChangedEvent {});
    EXPECT_TRUE(actor->GetVisibility());

    // With a successful rail measurement the session holds a measured product, and the shell built
    // earlier is hidden instead of removed.
    HelmetSession::instance().setRailMeasurement(shell, HelmetRailFigures {}, {});
    bus->publish(HelmetDesignStatusChangedEvent {});
    EXPECT_FALSE(actor->GetVisibility());
}

TEST_F(HelmetShellPipelineHandlerTest, PatientChangeResetsTheSessionWithItsReason)
{
    // One applied step is enough to see the reset; it is set without a job so that the handler
    // stays idle.
    HelmetSession::instance().setZonesApplied(true);
    bus->publish(CurrentPatientChangedEvent {"P-17"});
    EXPECT_FALSE(session().zonesApplied);
    EXPECT_TRUE(logHas("Hasta değişti (P-17) — kask oturumu sıfırlandı"));
    // A reset while idle closes no task, since a finished event without a started one would
    // confuse its listeners.
    EXPECT_TRUE(recorder.all<BackgroundTaskFinishedEvent>().empty()); // nothing was running
}

} // namespace
