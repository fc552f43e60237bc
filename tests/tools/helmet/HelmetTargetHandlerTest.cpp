// The helmet target step driven through the bus on a scene without a
// viewport: apply requests and their single pending slot, failure answers,
// the automatic chain, the volume profile request and the undoable commit.

#include "tools/helmet/HelmetTargetHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "support/TestUtils.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>

namespace {

using testsupport::MeshFactory;

HelmetTargetApplyRequestedEvent request(const std::string& id, bool live = false)
{
    HelmetTargetApplyRequestedEvent e;
    // A live request is a preview while the sliders move; a plain one is a full build. The handler
    // treats them differently when busy and after a commit.
    e.requestId = id;
    e.live = live;
    e.coarseSampling = true; // keeps the jobs short; decimation is covered by the job's own test
    return e;
}

std::vector<std::string> meshNames(MeshModule& module)
{
    // Used to compare the whole set of meshes before and after a commit, so a leftover or a lost
    // mesh is noticed without naming it.
    std::vector<std::string> names;
    for (const auto& [name, mesh] : module.getMeshHandler()->meshes)
        names.push_back(name);
    return names;
}

class HelmetTargetHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The session and the baseline head outlive a test, so both are emptied here and again in
        // TearDown.
        HelmetSession::instance().reset();
        clearHelmetBaselineHead();
        handler = std::make_unique<HelmetTargetHandler>(&bus, &module, nullptr, &commands);
        handler->useSceneView(&view, nullptr);
        handler->subscribeToEvents();
        // The labels are what count() looks for; an event type that is not watched here would
        // always count as 0.
        events.watch<TargetShapeGeneratedEvent>("target")
            .watch<BackgroundTaskStartedEvent>("started")
            .watch<BackgroundTaskFinishedEvent>("finished")
            .watch<HelmetDesignStatusChangedEvent>("status")
            .watch<HelmetZonesApplyRequestedEvent>("zones")
            .watch<InnerSurfaceApplyRequestedEvent>("inner")
            .watch<CranialVolumeProfileReadyEvent>("profile")
            .watch<HelmetTargetCommittedEvent>("committed");
    }
    void TearDown() override
    {
        // The handler goes first, then the workers are waited for, so that none still runs when
        // the scene and the bus are destroyed.
        handler.reset();
        settle();
        HelmetSession::instance().reset();
        clearHelmetBaselineHead();
    }

    void setHead(int triangles = 12000)
    {
        module.getMeshHandler()->setMesh("default", Mesh(MeshFactory::ellipsoidHead({.targetTriangles = triangles})));
    }
    /// Lets every worker and queued completion run.
    void settle()
    {
        // Idle twice in a row: a finished job may have queued the pending request.
        int idleRounds = 0;
        // Gives up after 60 seconds, so a job that never ends fails the checks instead of hanging
        // the run.
        testsupport::processEventsUntil([this, &idleRounds] {
            // Waiting for the pool is not enough: the completion of a job is handled on the event
            // loop, and that may start the next job.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            // A test may have reset the handler already; then only the pool decides whether all is
            // idle.
            const bool idle = QThreadPool::globalInstance()->activeThreadCount() == 0 && (!handler || !handler->isBusy());
            idleRounds = idle ? idleRounds + 1 : 0;
            return idleRounds >= 2;
        }, 60000);
    }
    int count(const std::string& label) const
    {
        const auto labels = events.labels();
        return static_cast<int>(std::count(labels.begin(), labels.end(), label));
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // handler and the recorder go before the bus they are attached to.
    EventBus bus;
    MeshModule module;
    CommandManager commands;
    testsupport::RecordingSceneView view;
    testsupport::EventRecorder events {bus};
    std::unique_ptr<HelmetTargetHandler> handler;
};

TEST_F(HelmetTargetHandlerTest, ApplyShowsTheTargetAndRecordsItInTheSession)
{
    setHead();
    auto e = request("helmet-target-1");
    // A negative offset means that none was chosen, and the job then works with 10 mm.
    e.shellOffsetMm = -1.0;
    // A target index of 0 leaves the choice to the handler: the head's 92.4 is above the range, so
    // the session stores 90.
    e.headCiPct = 92.4;
    e.targetCiPct = 0.0;
    bus.publish(e);
    EXPECT_TRUE(handler->isBusy());
    settle();

    const auto answers = events.all<TargetShapeGeneratedEvent>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].success);
    EXPECT_EQ(answers[0].via, "GrowthShell");
    EXPECT_EQ(answers[0].shellOffsetMm, 10.0); // a negative offset reaches the job as 10 mm
    EXPECT_EQ(answers[0].askedGrowthMm, 10.0);
    // The ask is reported as it came, 0, and not as the 90 it was resolved to, so that a card can
    // tell whether the answer still fits its sliders.
    EXPECT_EQ(answers[0].askedCiPct, 0.0) << "the answer carries its own ask";
    EXPECT_EQ(answers[0].askedCvaiPct, e.targetCvaiPct);
    Mesh* target = handler->sceneMesh("helmetTarget");
    ASSERT_NE(target, nullptr);
    EXPECT_GT(target->polyData->GetNumberOfPoints(), 0);
    EXPECT_TRUE(view.hasProp(target->actor));
    EXPECT_EQ(count("started"), 1);
    EXPECT_EQ(count("finished"), 1);
    EXPECT_TRUE(events.all<BackgroundTaskFinishedEvent>()[0].recorded);
    // The volume profile follows a successful target without a request of its own, under the
    // target's id with "-vol" added.
    EXPECT_EQ(events.all<CranialVolumeProfileReadyEvent>().at(0).requestId, "helmet-target-1-vol");

    const HelmetSessionState s = HelmetSession::instance().snapshot();
    EXPECT_TRUE(s.targetPresent);
    EXPECT_EQ(s.targetVia, "GrowthShell");
    EXPECT_DOUBLE_EQ(s.params.targetCiPct, 90.0); // a 92.4 head held at 90
    EXPECT_TRUE(s.scanAssessment.valid);
    const auto started = std::find_if(s.log.begin(), s.log.end(), [](const std::string& line) {
        // The log has the raw −1, printed with six decimals, whereas the answer has the 10 mm that
        // were used.
        return line.find("GrowthShell hedef başlatıldı requestId=helmet-target-1 shellOffset=-1.000000") != std::string::npos;
    });
    EXPECT_NE(started, s.log.end()); // the log keeps the value that was asked for
    EXPECT_NE(s.log.back().find("Hedef uygulandı via=GrowthShell"), std::string::npos);
    // The head that the target was made from is kept as the baseline; a full apply after a commit
    // works from it.
    EXPECT_TRUE(helmetBaselineHead());
}

TEST_F(HelmetTargetHandlerTest, WithoutAHeadTheRequestFailsAndClearsTheTarget)
{
    // An earlier target is recorded first, so the test can see that the failure clears it rather
    // than leaving old data valid.
    HelmetSession::instance().setTargetResult(true, true, "Spectrum", 0.8);
    bus.publish(request("r-none"));
    settle();

    const auto answers = events.all<TargetShapeGeneratedEvent>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].success);
    // No method produced a target, so the answer names none; the session shows the same state as
    // "None".
    EXPECT_TRUE(answers[0].via.empty());
    EXPECT_EQ(answers[0].errorKey, "hel_err_target_no_head");
    EXPECT_GE(count("status"), 1);
    const HelmetSessionState s = HelmetSession::instance().snapshot();
    EXPECT_FALSE(s.targetPresent);
    EXPECT_EQ(s.targetVia, "None");
    EXPECT_NE(s.log.back().find("Hedef üretim başarısız requestId=r-none"), std::string::npos);
    EXPECT_FALSE(handler->isBusy());
}

TEST_F(HelmetTargetHandlerTest, RequestsWhileBusyEndInOneJobForTheNewest)
{
    setHead();
    // Each request asks for other figures (the sliders moved between them):
    // every answer carries the ask of the job that made it.
    const auto asking = [](const char* id, bool live, double cvai, double ci, double growth) {
        HelmetTargetApplyRequestedEvent e = request(id, live);
        e.targetCvaiPct = cvai;
        e.targetCiPct = ci;
        e.shellOffsetMm = growth;
        return e;
    };
    // "a" starts at once. "b" goes into the single pending slot and "c" takes its place, so "b" is
    // never computed and gets no answer.
    bus.publish(asking("a", false, 4.0, 83.0, 8.0));
    bus.publish(asking("b", true, 5.0, 80.0, 9.0));
    bus.publish(asking("c", true, 6.0, 77.0, 12.0));
    EXPECT_TRUE(handler->hasPendingApply());
    settle();

    std::vector<std::string> ids;
    std::vector<std::array<double, 3>> asks;
    for (const auto& e : events.all<TargetShapeGeneratedEvent>()) {
        ids.push_back(e.requestId);
        asks.push_back({e.askedCvaiPct, e.askedCiPct, e.askedGrowthMm});
    }
    // Each answer is paired with the figures of its own job: "a" still reports 4, 83 and 8
    // although the sliders had moved on by then.
    EXPECT_EQ(ids, (std::vector<std::string> {"a", "c"}));
    EXPECT_EQ(asks, (std::vector<std::array<double, 3>> {{4.0, 83.0, 8.0}, {6.0, 77.0, 12.0}}));
    EXPECT_EQ(count("started"), 1); // one continuous task for the series
    EXPECT_EQ(count("finished"), 1);
}

// A full build that follows a live preview still on the card: the card then
// says that the target is built, not previewed.
TEST_F(HelmetTargetHandlerTest, AFullBuildAfterALivePreviewSaysItBuildsTheTarget)
{
    setHead();
    bus.publish(request("preview", true));
    // Arrives while the preview runs, so it waits in the pending slot and starts when the preview
    // ends.
    bus.publish(request("build", false));
    settle();
    const auto started = events.all<BackgroundTaskStartedEvent>();
    ASSERT_FALSE(started.empty());
    // The first started event has the preview text and the last one the build text, so the label
    // changes when the kind of job does.
    EXPECT_EQ(started.front().label, Lang::tr("hel_target_busy_preview").toStdString());
    EXPECT_EQ(started.back().label, Lang::tr("hsd_target_busy").toStdString());
    // Balanced counts whatever their number: a started event without its finished one would leave
    // the card on the screen.
    EXPECT_EQ(count("started"), count("finished")); // the card goes away at the end
}

TEST_F(HelmetTargetHandlerTest, AutoChainAsksForZonesThenTheLinerOfTheMatchingAnswer)
{
    setHead();
    auto e = request("r7");
    e.autoChain = true;
    e.linerMm = 8.5;
    bus.publish(e);
    settle();

    const auto zones = events.all<HelmetZonesApplyRequestedEvent>();
    ASSERT_EQ(zones.size(), 1u);
    // The shell pipeline's handler is not present in this test, so the zones request stays
    // unanswered until the test publishes an answer itself.
    EXPECT_EQ(zones[0].requestId, "r7-auto-zones");
    EXPECT_EQ(zones[0].activeMinMm, 1.5);
    EXPECT_EQ(zones[0].activeMaxMm, 2.5);
    EXPECT_EQ(zones[0].passiveMinMm, 6.0);
    EXPECT_EQ(zones[0].passiveMaxMm, 8.0);
    EXPECT_EQ(zones[0].smoothSigmaMm, 8.0);

    // A successful answer under a foreign id must neither start the liner step nor use up the id
    // being waited for.
    bus.publish(HelmetZonesAppliedEvent {"helmet-zones-3", true, "", false});
    EXPECT_EQ(count("inner"), 0); // another request's answer is ignored
    ASSERT_TRUE(handler->pendingZonesRequestId());
    bus.publish(HelmetZonesAppliedEvent {"r7-auto-zones", true, "", false});
    // The liner request is queued rather than published from inside the answer, because the zones
    // step still counts as running at that moment and would refuse it.
    QCoreApplication::processEvents(); // the liner request follows the zones step's end
    const auto inner = events.all<InnerSurfaceApplyRequestedEvent>();
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].linerMm, 8.5);
    EXPECT_TRUE(inner[0].apply);
    // The awaited id is cleared once it has matched, so the same answer arriving twice would not
    // ask for the liner again.
    EXPECT_FALSE(handler->pendingZonesRequestId());

    // Runs the same chain a second time, now with a failed zones answer; the count of 1 is still
    // that of the first run.
    bus.publish(e);
    settle();
    bus.publish(HelmetZonesAppliedEvent {"r7-auto-zones", false, "", false});
    QCoreApplication::processEvents();
    EXPECT_EQ(count("inner"), 1); // a failed zones step ends the chain
}

TEST_F(HelmetTargetHandlerTest, VolumeProfileAnswersOnceUnderItsId)
{
    setHead();
    // An empty id is replaced by "vol-profile", so the answer can still be told apart from the
    // profile that follows a target.
    bus.publish(CranialVolumeProfileRequestedEvent {"", 0.0});
    // Unlike a target request this one is not kept for later: one job, one answer, and the id
    // "second" does not turn up.
    bus.publish(CranialVolumeProfileRequestedEvent {"second", 4.0}); // ignored while the first runs
    settle();
    const auto answers = events.all<CranialVolumeProfileReadyEvent>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].requestId, "vol-profile");
    EXPECT_TRUE(answers[0].valid);
    // The two lists run in parallel, one area for each slice height, and must have the same
    // length.
    EXPECT_EQ(answers[0].sliceZ.size(), answers[0].sliceNegativeXArea.size());
    EXPECT_GT(answers[0].totalVolume, 0.0);
}

TEST_F(HelmetTargetHandlerTest, CommitUndoRedoSwapsTheWholeScene)
{
    setHead();
    bus.publish(request("t"));
    settle();
    const std::vector<std::string> before = meshNames(module);
    ASSERT_NE(std::find(before.begin(), before.end(), "helmetTarget"), before.end());
    // The point count serves to recognise the target's surface after it has taken the place of the
    // head.
    const vtkIdType targetPoints = handler->sceneMesh("helmetTarget")->polyData->GetNumberOfPoints();

    bus.publish(HelmetTargetCommitRequestedEvent {});
    // The commit makes the target the new head and removes all other meshes, among them the target
    // under its old name.
    EXPECT_EQ(meshNames(module), (std::vector<std::string> {"default"}));
    Mesh* head = handler->sceneMesh("default");
    EXPECT_EQ(head->polyData->GetNumberOfPoints(), targetPoints);
    // The relief values describe the distance to the old head, so the array is not carried over to
    // the new one.
    EXPECT_EQ(head->polyData->GetPointData()->GetArray("HelmetReliefMm"), nullptr);
    EXPECT_TRUE(handler->isCommitted());
    EXPECT_TRUE(HelmetSession::instance().snapshot().targetCommitted);

    // Undo has to bring back every mesh, the committed flag of the handler and of the session, and
    // the actors in the view.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(meshNames(module), before);
    EXPECT_FALSE(handler->isCommitted());
    EXPECT_FALSE(HelmetSession::instance().snapshot().targetCommitted);
    EXPECT_TRUE(view.hasProp(handler->sceneMesh("default")->actor));

    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(meshNames(module), (std::vector<std::string> {"default"}));
    EXPECT_TRUE(handler->isCommitted());

    // After the commit a live preview computes nothing; a full apply works from the frozen head.
    bus.publish(request("live", true));
    // The preview is turned away without a job, as the handler is not busy right after the publish
    // call.
    EXPECT_FALSE(handler->isBusy());
    bus.publish(request("again"));
    settle();
    EXPECT_TRUE(events.all<TargetShapeGeneratedEvent>().back().success);
    EXPECT_EQ(events.all<TargetShapeGeneratedEvent>().back().requestId, "again");

    // A newly loaded scan ends the committed state and empties the baseline.
    bus.publish(DefaultMeshLoadedEvent {});
    // With a new scan neither the commit nor the frozen head has a meaning, so the handler, the
    // baseline and the session are all cleared.
    EXPECT_FALSE(handler->isCommitted());
    EXPECT_FALSE(helmetBaselineHead());
    EXPECT_FALSE(HelmetSession::instance().snapshot().targetCommitted);
}

TEST_F(HelmetTargetHandlerTest, AJobStillRunningAtTheCommitBringsNoTargetBack)
{
    setHead();
    bus.publish(request("shown"));
    settle();
    // "late" runs as a job and "queued" waits in the pending slot, so the commit meets both kinds
    // of unfinished work.
    bus.publish(request("late", true));
    bus.publish(request("queued"));
    ASSERT_TRUE(handler->isBusy());
    // The commit goes through although a job is running; it does not wait for it.
    bus.publish(HelmetTargetCommitRequestedEvent {});
    ASSERT_TRUE(handler->isCommitted());
    settle();

    EXPECT_EQ(meshNames(module), (std::vector<std::string> {"default"}));
    // The last answer is still that of "shown": the running job is dropped without an answer, and
    // the waiting one is never started.
    EXPECT_EQ(events.all<TargetShapeGeneratedEvent>().back().requestId, "shown");
    EXPECT_FALSE(handler->isBusy());
    EXPECT_FALSE(handler->hasPendingApply());
}

TEST_F(HelmetTargetHandlerTest, LockedHistoryRefusesTheCommitAndRestoresTheScene)
{
    setHead();
    bus.publish(request("t"));
    settle();
    const std::vector<std::string> before = meshNames(module);

    // Locked before the commit, and locked by a listener of the replaced head while it runs.
    for (const bool duringCommit : {false, true}) {
        SCOPED_TRACE(duringCommit ? "locked while committing" : "locked before");
        // Both counts are taken anew in each round, as the recorder keeps the events of the round
        // before.
        const int statusBefore = count("status");
        const int flipsBefore = count("committed");
        bool locked = false;
        // Takes the lock once at most. The head is replaced a second time when the commit is taken
        // back, and another begin would not be matched by the single end below.
        auto lock = [&] {
            if (!locked)
                locked = commands.beginExternalBusy();
        };
        // Runs inside the commit, after the head has been replaced and before the command is
        // recorded, which is the latest moment at which the history can still refuse.
        const std::uint64_t id = bus.subscribe<DefaultMeshSurfaceReplacedEvent>([&](DefaultMeshSurfaceReplacedEvent&) {
            if (duringCommit)
                lock();
        });
        if (!duringCommit)
            lock();
        bus.publish(HelmetTargetCommitRequestedEvent {});
        // Removed before the next round, since the listener refers to variables of this one.
        bus.unsubscribe(id);
        if (locked)
            commands.endExternalBusy();
        QCoreApplication::processEvents(); // the lock is released on the event loop
        ASSERT_FALSE(commands.isHistoryLocked());

        EXPECT_TRUE(locked);
        // In the first case the commit is refused before anything is applied. In the second it is
        // announced twice, once when applied and once when taken back.
        EXPECT_EQ(count("committed") - flipsBefore, duringCommit ? 2 : 0); // applied and taken back, or never applied
        EXPECT_EQ(meshNames(module), before);
        EXPECT_FALSE(handler->isCommitted());
        EXPECT_FALSE(HelmetSession::instance().snapshot().targetCommitted);
        // A refused commit leaves no entry, so an undo cannot return to a state that was never
        // reached.
        EXPECT_TRUE(commands.undoStack().empty());
        // The status is published even though nothing changed in the end, so that the cards redraw
        // from the real state.
        EXPECT_GT(count("status"), statusBefore);
    }
}

TEST_F(HelmetTargetHandlerTest, AJobOutlivingItsHandlerChangesNothing)
{
    setHead();
    bus.publish(request("orphan"));
    // The worker may still be computing; settle() copes with the missing handler and waits for the
    // pool alone.
    handler.reset();
    settle();
    bus.publish(request("late")); // the subscriptions ended with the handler
    settle();
    // Neither the orphaned job nor the request sent afterwards gives an answer, and the scene gets
    // no target mesh.
    EXPECT_EQ(count("target"), 0);
    EXPECT_EQ(module.getMeshHandler()->meshes.count("helmetTarget"), 0u);
}

TEST_F(HelmetTargetHandlerTest, ReliefSwitchRepaintsOnlyOnAChange)
{
    setHead();
    bus.publish(request("t"));
    settle();
    // Taken after the target is shown, so the differences below count only the paints caused by
    // the switch.
    const int renders = view.renders;
    bus.publish(HelmetClearanceMapToggledEvent {true}); // already on
    EXPECT_EQ(view.renders, renders);
    bus.publish(HelmetClearanceMapToggledEvent {false});
    // Exactly one repaint for a real change; the repeated "on" before it caused none.
    EXPECT_EQ(view.renders, renders + 1);
    EXPECT_FALSE(handler->sceneMesh("helmetTarget")->mapper->GetScalarVisibility());
}

} // namespace
