/*
 * Sends save, compare, list and delete requests for stored visits over the event bus and checks
 * the answering state events, the files in the visit store and the overlay actor in the view. A
 * save or comparison becomes held work that runs when a test calls runJobs, so the time between
 * request and completion can be inspected, while deletes, lists and turning a comparison off
 * answer at once. Save and compare need the staged analysis first; without it they are refused.
 * The busy flag, the store on disk and the overlay are the state the requests share.
 */
#include "ScoliosisHandlerFixture.h"
#include "ScoliosisStagedStates.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/Lang.h"
#include "tools/scoliosis/geometry/VisitStore.h"

#include <QDir>
#include <QFileInfo>

#include <vtkActor.h>
#include <vtkProperty.h>

namespace scoliosis_test {
namespace {

using scoliosis::ScoliosisVisitStateEvent;
using scoliosis::VisitRecord;

// The torso is loaded but not analysed after SetUp, so a test that wants a save or a comparison
// accepted has to call stageAnalysis itself.
class ScoliosisHandlerVisitsTest : public ScoliosisHandlerFixture {
protected:
    void SetUp() override
    {
        ScoliosisHandlerFixture::SetUp();
        events.watch<ScoliosisVisitStateEvent>("state");
        loadTorso();
        // A saved visit carries this file name as its `scan`, which the first test compares.
        scene.getMeshIdentityWatcher()->fileName = "torso_scan.ply";
    }

    void publishSave(const std::string& key, const std::string& note = {})
    {
        bus->publish(scoliosis::ScoliosisVisitSaveRequestedEvent {key, note});
    }
    void publishCompare(const std::string& key, const std::string& id)
    {
        bus->publish(scoliosis::ScoliosisVisitCompareRequestedEvent {key, id});
    }
    void publishDelete(const std::string& key, const std::string& id)
    {
        bus->publish(scoliosis::ScoliosisVisitDeleteRequestedEvent {key, id});
    }
    std::vector<ScoliosisVisitStateEvent> states() const { return events.all<ScoliosisVisitStateEvent>(); }
    // An empty string means either that no state came or that the last one had no text; tests that
    // need the difference count the states first.
    std::string lastMessage() const { return states().empty() ? std::string() : states().back().message; }

    /// Saves a visit of `key` through the handler and returns its id.
    std::string savedVisit(const std::string& key)
    {
        publishSave(key);
        runJobs();
        const std::vector<VisitRecord> visits = scoliosis::loadStoredVisits(QString::fromStdString(key));
        // The callers save into a patient without stored visits, so the last record is the new one
        // whatever order the store lists them in. An empty id tells them that nothing was stored.
        return visits.empty() ? std::string() : visits.back().id;
    }
    // Borrowed pointer, null without an overlay; the handler's smart pointer owns the actor.
    vtkActor* overlay() { return Access::compareActor(*handler).GetPointer(); }
};

// The scan filed with the visit must come from the torso the handler holds, even when another mesh
// has taken its place in the scene.
TEST_F(ScoliosisHandlerVisitsTest, SaveStoresTheMeasurementsAndTheAlignedTorsoNotTheWorkingMesh)
{
    stageAnalysis(*handler, 32.4);
    stageRectifiedDesign(*handler);
    // The shell has become the working mesh meanwhile.
    loadTorso(coarseAlignedTorso());
    // Counted on the handler's torso after the working mesh was swapped; the stored scan has to
    // match this number at the end.
    const vtkIdType torsoPoints = Access::torso(*handler)->GetNumberOfPoints();
    Access::pelvicObliquityDeg(*handler) = 2.5;

    publishSave("P 1", "after 6 months");
    // One save gives two states: "saving" at the request, before the job has run, and the result
    // with the fresh visit list on completion.
    ASSERT_EQ(states().size(), 1u);
    EXPECT_EQ(states()[0].message, translated("scs_visit_saving"));
    EXPECT_TRUE(Access::visitBusy(*handler));
    runJobs();

    ASSERT_EQ(states().size(), 2u);
    // A copy, because states() returns a temporary vector and a reference into it would dangle
    // after this statement.
    const ScoliosisVisitStateEvent saved = states()[1];
    EXPECT_EQ(saved.patientKey, "P 1");
    EXPECT_EQ(saved.message, translated("scs_visit_saved"));
    EXPECT_FALSE(Access::visitBusy(*handler));
    ASSERT_EQ(saved.visits.size(), 1u);
    const VisitRecord& v = saved.visits[0];
    EXPECT_TRUE(scoliosis::isValidVisitId(v.id)) << v.id;
    EXPECT_EQ(v.scan, "torso_scan.ply");
    EXPECT_EQ(v.note, "after 6 months");
    EXPECT_DOUBLE_EQ(v.mtCobb, 32.4);
    EXPECT_DOUBLE_EQ(v.pelvicObliquity, 2.5);
    EXPECT_TRUE(v.hasDesign);
    EXPECT_EQ(v.templateId, "rigo_cheneau");
    EXPECT_DOUBLE_EQ(v.maxCompression, 8.5);
    EXPECT_TRUE(v.hasScan);
    const auto scan = scoliosis::loadVisitScan(QStringLiteral("P 1"), v.id);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->GetNumberOfPoints(), torsoPoints);
}

TEST_F(ScoliosisHandlerVisitsTest, KeysThatNameNoPatientFolderAreRefused)
{
    stageAnalysis(*handler);
    // The folder name shows how a key is cleaned. In "  ../Ab c/d  " the outer spaces go, ".." and
    // both slashes become "_", and the inner space stays: "_" + "_" + "Ab c" + "_" + "d". Keys
    // that come down to nothing or to "." are refused. The two accepted keys give the two entries
    // counted at the end.
    const struct {
        std::string key;
        const char* folder; ///< the patient folder under the store's root; null: refused
    } cases[] = {
        {"", nullptr},
        {"    ", nullptr},
        {".", nullptr}, // the store's root itself
        {" . ", nullptr},
        {"  ../Ab c/d  ", "__Ab c_d"},
        {"..", "_"},
    };
    for (const auto& c : cases) {
        // Without this, a state left from the previous key could pass for the answer to this one.
        events.clear();
        publishSave(c.key);
        runJobs();
        ASSERT_FALSE(states().empty()) << c.key;
        if (!c.folder) {
            EXPECT_EQ(lastMessage(), translated("scs_visit_need_key")) << c.key;
            EXPECT_TRUE(states().back().visits.empty()) << c.key;
            continue;
        }
        EXPECT_EQ(lastMessage(), translated("scs_visit_saved")) << c.key;
        // One visit and not two for the second accepted key: the keys do not share a folder.
        EXPECT_EQ(states().back().visits.size(), 1u) << c.key;
        EXPECT_TRUE(QFileInfo(scoliosis::visitsRootDir() + "/" + c.folder).isDir()) << c.key;
    }
    // Nothing was filed beside the patient folders.
    EXPECT_EQ(
        QDir(scoliosis::visitsRootDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(),
        2);
}

TEST_F(ScoliosisHandlerVisitsTest, WhileATaskRunsSavesAndComparisonsAreDroppedDeletesAndOffStillRun)
{
    stageAnalysis(*handler);
    const std::string first = savedVisit("P");
    ASSERT_FALSE(first.empty());
    events.clear();

    publishSave("P");
    // The save job stays held from here to runJobs, which keeps the handler busy for the requests
    // that follow.
    ASSERT_EQ(heldWork.size(), 1u);
    publishSave("P");
    publishCompare("P", first);
    EXPECT_EQ(heldWork.size(), 1u);
    EXPECT_EQ(states().size(), 1u); // only "saving": the others get no answer

    // An empty id means "comparison off". It needs no job, so the answer is there right after the
    // publish, as it is for the delete below.
    publishCompare("P", {});
    ASSERT_EQ(states().size(), 2u);
    EXPECT_EQ(states()[1].message, "");
    publishDelete("P", first);
    ASSERT_EQ(states().size(), 3u);
    EXPECT_EQ(states()[2].message, translated("scs_visit_deleted"));

    runJobs();
    EXPECT_EQ(lastMessage(), translated("scs_visit_saved"));
    EXPECT_EQ(states().back().visits.size(), 1u); // the first one is gone, the new one stored
}

TEST_F(ScoliosisHandlerVisitsTest, ComparisonOverlaysTheEarlierScanWithTheChanges)
{
    stageAnalysis(*handler, 32.4, 20.0, 8.0);
    const std::string earlier = savedVisit("P");
    stageAnalysis(*handler, 28.0, 21.5, 6.4);
    events.clear();

    publishCompare("P", earlier);
    // Unlike a save, a comparison sends no state when it starts.
    EXPECT_TRUE(states().empty());
    runJobs();
    ASSERT_EQ(states().size(), 1u);
    EXPECT_EQ(states()[0].comparedVisitId, earlier);
    // Three groups of earlier value, present value and difference, counted as now minus then: 28.0
    // - 32.4 = -4.4, 21.5 - 20.0 = 1.5 and 6.4 - 8.0 = -1.6. A gain is written without a plus
    // sign.
    EXPECT_EQ(states()[0].message,
        Lang::tr("scs_visit_compare_delta")
            .arg("32.4", "28.0", "-4.4", "20.0", "21.5", "1.5", "8.0", "6.4", "-1.6")
            .toStdString());
    ASSERT_TRUE(overlay());
    EXPECT_TRUE(view.hasProp(overlay()));
    // A pickable overlay could catch clicks meant for the scan it covers.
    EXPECT_FALSE(overlay()->GetPickable());
    EXPECT_DOUBLE_EQ(overlay()->GetProperty()->GetOpacity(), 0.35);

    // Before the analysis (but aligned) the overlay comes with the plain text.
    Access::analysisReady(*handler) = false;
    // The overlay from the first comparison is still up here; the second request replaces it and
    // changes the text, as there are no present measurements to subtract from.
    events.clear();
    publishCompare("P", earlier);
    runJobs();
    EXPECT_EQ(lastMessage(), translated("scs_visit_compare_on"));

    // Another patient's list takes the overlay off the view but keeps the id.
    vtkActor* shown = overlay();
    bus->publish(scoliosis::ScoliosisVisitListRequestedEvent {"Q"});
    EXPECT_FALSE(view.hasProp(shown));
    EXPECT_FALSE(overlay());
    EXPECT_EQ(states().back().comparedVisitId, earlier);
    EXPECT_EQ(lastMessage(), "");
}

TEST_F(ScoliosisHandlerVisitsTest, DeletingTheComparedVisitTurnsTheComparisonOffFirst)
{
    stageAnalysis(*handler);
    const std::string id = savedVisit("P");
    publishCompare("P", id);
    runJobs();
    ASSERT_TRUE(overlay());
    vtkActor* shown = overlay();
    events.clear();

    publishDelete("P", id);
    // Both states come out of the one publish: first the comparison ends with an empty id, then
    // the shortened list is reported. The reverse order would announce a list without the visit
    // still named as compared.
    ASSERT_EQ(states().size(), 2u);
    EXPECT_EQ(states()[0].message, "");
    EXPECT_EQ(states()[0].comparedVisitId, "");
    EXPECT_EQ(states()[1].message, translated("scs_visit_deleted"));
    EXPECT_TRUE(states()[1].visits.empty());
    EXPECT_FALSE(view.hasProp(shown));

    // The id is gone from the store by now, so the same request reports a failure instead of a
    // second success.
    publishDelete("P", id);
    EXPECT_EQ(lastMessage(), translated("scs_visit_delete_failed"));
}

TEST_F(ScoliosisHandlerVisitsTest, RefusalsAndAVisitWithoutAScan)
{
    // No analysis is staged yet. Both requests are answered on the spot and leave no job behind;
    // the comparison is refused for the missing alignment although no visit was stored under that
    // id.
    publishSave("P");
    EXPECT_EQ(lastMessage(), translated("scs_analysis_align_first"));
    publishCompare("P", "20240315_101500");
    EXPECT_EQ(lastMessage(), translated("scs_visit_align_first"));
    EXPECT_TRUE(heldWork.empty());

    stageAnalysis(*handler);
    const std::string withScan = savedVisit("P");
    publishCompare("P", withScan);
    runJobs();
    vtkActor* shown = overlay();
    ASSERT_TRUE(shown);

    // A visit stored without its scan keeps the earlier overlay.
    VisitRecord record;
    // storeVisit writes the new id into `record`. An id left empty would turn the comparison off
    // instead of asking for this visit.
    ASSERT_TRUE(scoliosis::storeVisit(QStringLiteral("P"), record, nullptr, nullptr));
    publishCompare("P", record.id);
    runJobs();
    EXPECT_EQ(lastMessage(), translated("scs_visit_no_scan"));
    EXPECT_EQ(overlay(), shown);
    EXPECT_EQ(states().back().comparedVisitId, withScan);
    EXPECT_FALSE(Access::visitBusy(*handler));
}

TEST_F(ScoliosisHandlerVisitsTest, AFullDiskFailsTheSaveWithTheReason)
{
    stageAnalysis(*handler);
    publishSave("P");
    {
        // The guard spans the run of the job, where the file is written; the request itself was
        // accepted before the disk filled up.
        const ortivex::io::testing::ScopedDiskFull full(0);
        runJobs();
    }
    EXPECT_EQ(lastMessage(),
        Lang::tr("scs_visit_save_failed").arg(QStringLiteral("No space left on device")).toStdString());
    EXPECT_TRUE(states().back().visits.empty());
    // A busy flag left on after a failure would make the handler drop later saves and comparisons.
    EXPECT_FALSE(Access::visitBusy(*handler));
}

TEST_F(ScoliosisHandlerVisitsTest, ACompletionAfterTheHandlerIsGoneDoesNothing)
{
    stageAnalysis(*handler);
    publishSave("P");
    // Removes the "saving" state of the request, so that whatever is found after runJobs could
    // only come from the completion.
    events.clear();
    handler.reset();
    runJobs();
    EXPECT_TRUE(states().empty());
}

} // namespace
} // namespace scoliosis_test
