// Zones and clearance as an undoable pipeline step: the head frame, request
// refusals, the zone array cache, the command's undo and redo, and a target
// or history that changed while the job ran.

#include "tools/helmet/HelmetPipelineTestScene.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>



namespace {

using testsupport::HelmetPipelineTest;

// Adds a lookup by name to the shared pipeline fixture. The tests use it to tell whether zones are
// on the target, so a missing array counts as "zones not applied" or "taken back".
class HelmetZonesApplyTest : public HelmetPipelineTest {
protected:
    // Looks the array up afresh on each call and returns a borrowed pointer, null when the target
    // carries no array of that name. The mesh "helmetTarget" has to exist; a test that erases it
    // must not call this.
    vtkDataArray* targetArray(const char* name) { return mesh("helmetTarget")->polyData->GetPointData()->GetArray(name); }
};

// Table test: a row rebuilds the scene from nothing, asks for the frame and compares both the
// return value and the error key.
TEST_F(HelmetZonesApplyTest, HeadFrameFromMarkers)
{
    struct Case {
        const char* what;
        double lift;     ///< landmarks above the scan's centre, mm
        int nasionType;  ///< marker type placed in front
        bool markers;
        bool scan;
        std::string errorKey; ///< empty: frame built
    };
    // The first two rows bracket the tolerance of the ear check: landmarks 0.5 mm above the scan's
    // centre still give a frame, 1.5 mm above are refused, so the limit lies between the two.
    const Case cases[] = {
        {"centre 0.5 mm below the landmark plane", 0.5, 5, true, true, ""},
        {"centre 1.5 mm below: ears swapped", 1.5, 5, true, true, "hel_err_ears_swapped"},
        {"type 1 marker stands in for the nasion", 0.0, 1, true, true, ""},
        {"type 2 marker does not", 0.0, 2, true, true, "hel_err_markers_missing"},
        {"no markers", 0.0, 5, false, true, "hel_err_markers_missing"},
        {"no scan", 0.0, 5, true, false, "hel_err_no_scan_zones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Meshes and markers outlive a loop pass. Without clearing both, the rows "no markers" and
        // "no scan" would find what the row before them had placed.
        scene.getMeshHandler()->meshes.clear();
        scene.getHeadMarkerHandler()->markers.clear();
        if (c.scan)
            setScan();
        if (c.markers)
            placeMarkers(c.lift, c.nasionType);
        HelmetHeadFrame frame;
        std::string errorKey;
        const bool ok = handler->buildHeadFrame(frame, errorKey);
        // An empty expected key stands for success, so this line and the next also catch a refusal
        // without a reason and a frame that is built but leaves a key behind.
        EXPECT_EQ(ok, c.errorKey.empty());
        EXPECT_EQ(errorKey, c.errorKey);
        if (ok) {
            // The origin follows the landmarks and not the scan's centre: a lift of 0.5 mm has to
            // give an origin at z 0.5.
            EXPECT_NEAR(frame.origin[2], c.lift, 1e-5);
            ASSERT_TRUE(frame.headMesh);
            EXPECT_EQ(frame.headMeshFingerprint.pointCount, mesh("default")->polyData->GetNumberOfPoints());
        }
    }
}

TEST_F(HelmetZonesApplyTest, LandmarksWithinThreeDegreesGiveExactWorldAxes)
{
    struct Case {
        double noseX; ///< sideways offset of the nasion 90 mm in front
        bool exact;
    };
    // atan(4 / 90) = 2.5°, atan(6 / 90) = 3.8°.
    for (const Case& c : {Case {4.0, true}, Case {6.0, false}}) {
        // The second pass places its own set, so the markers of the first must go or two nasions
        // would be present.
        scene.getHeadMarkerHandler()->markers.clear();
        setScan();
        // The ears lie on the x axis, 150 mm apart and symmetric about 0, so straight ahead is
        // exactly +y and the nasion's sideways offset is the sole source of tilt.
        scene.getHeadMarkerHandler()->placeMarker(3, -75.0, 0.0, 0.0);
        scene.getHeadMarkerHandler()->placeMarker(4, 75.0, 0.0, 0.0);
        scene.getHeadMarkerHandler()->placeMarker(5, c.noseX, 90.0, 0.0);
        HelmetHeadFrame frame;
        std::string errorKey;
        ASSERT_TRUE(handler->buildHeadFrame(frame, errorKey));
        // Compared with == and no tolerance: at 4 mm the 2.5° tilt must be replaced by the exact
        // axis, at 6 mm the 3.8° tilt must survive in the frame.
        EXPECT_EQ(frame.forwardAxis == (std::array<double, 3> {0.0, 1.0, 0.0}), c.exact) << c.noseX;
    }
}

TEST_F(HelmetZonesApplyTest, AppliedZonesColourTheTargetAndEnterTheHistory)
{
    setUpDesign();
    requestZones(1.5, "helmet-zones-7");
    // The request starts a background job; the answer, the arrays and the history entry can be
    // checked once the job and its completion have run.
    drain();
    const auto answers = recorder.all<HelmetZonesAppliedEvent>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].success) << answers[0].errorKey;
    EXPECT_EQ(answers[0].requestId, "helmet-zones-7");
    for (const char* name : {"helmetZoneId", "helmetClearanceMm", "helmetZoneType", "helmetGrowthMm", "curvatureK2"})
        EXPECT_TRUE(targetArray(name)) << name;
    EXPECT_TRUE(mesh("helmetTarget")->mapper->GetScalarVisibility());
    EXPECT_TRUE(session().zonesApplied);
    // One request makes one undo step, however many arrays it adds to the target.
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "HelmetZonesApplyCommand");
    // The fingerprint must point at the very polydata held by the target mesh, not at a copy with
    // equal content.
    EXPECT_EQ(handler->zonesTargetFingerprint().mesh, mesh("helmetTarget")->polyData.Get());
    EXPECT_TRUE(logHas("Zone/clearance uygulandı requestId=helmet-zones-7"));
    // Progress 10 at the start, 40 and 80 from the worker.
    std::vector<int> progress;
    // The whole sequence is compared, so a missing, repeated or reordered progress step fails.
    for (const auto& e : recorder.all<BackgroundTaskProgressEvent>())
        progress.push_back(e.value);
    EXPECT_EQ(progress, (std::vector<int> {10, 40, 80}));
}

TEST_F(HelmetZonesApplyTest, RepeatedRequestReusesTheCachedArrays)
{
    setUpDesign();
    requestZones();
    drain();
    // Fetched once and read again after the later requests, so this handle has to show the
    // handler's live cache and not a snapshot.
    const auto cache = handler->zoneArrayCache();
    ASSERT_EQ(cache->zoneArrays.size(), 4u);
    // The address serves as the marker for reuse: equal values alone could also come from a second
    // computation.
    vtkDataArray* cachedClearance = cache->zoneArrays[1];
    std::vector<float> first;
    // The values are copied out because the second request may replace the array on the target,
    // and a kept pointer would then not show the first result.
    for (vtkIdType i = 0; i < targetArray("helmetClearanceMm")->GetNumberOfTuples(); ++i)
        first.push_back(static_cast<float>(targetArray("helmetClearanceMm")->GetTuple1(i)));

    requestZones();
    drain();
    EXPECT_TRUE(recorder.all<HelmetZonesAppliedEvent>().back().success);
    EXPECT_EQ(cache->zoneArrays[1].Get(), cachedClearance) << "a recomputation would have stored new copies";
    std::vector<float> second;
    for (vtkIdType i = 0; i < targetArray("helmetClearanceMm")->GetNumberOfTuples(); ++i)
        second.push_back(static_cast<float>(targetArray("helmetClearanceMm")->GetTuple1(i)));
    EXPECT_EQ(first, second);

    requestZones(1.6); // other parameters: computed anew
    drain();
    EXPECT_NE(cache->zoneArrays[1].Get(), cachedClearance);
}

TEST_F(HelmetZonesApplyTest, UndoPublishesTheEarlierParametersAndRedoTheApplied)
{
    setUpDesign();
    // Taken before the request, because applying zones turns scalar colouring on and undo has to
    // return to this state, whatever it was.
    const int scalarsBefore = mesh("helmetTarget")->mapper->GetScalarVisibility();
    requestZones(2.0);
    drain();
    ASSERT_TRUE(session().zonesApplied);

    ASSERT_TRUE(commands.undo());
    EXPECT_FALSE(session().zonesApplied);
    EXPECT_FALSE(targetArray("helmetClearanceMm"));
    EXPECT_EQ(mesh("helmetTarget")->mapper->GetScalarVisibility(), scalarsBefore);
    // The request used 2.0, so 1.5 here is the value from before it. The event and the handler's
    // own parameters must agree, or a listener would show something other than what the next
    // request starts from.
    EXPECT_DOUBLE_EQ(recorder.all<ZoneClearanceParamsEvent>().back().activeMinMm, 1.5);
    EXPECT_DOUBLE_EQ(handler->zoneParams().activeMinMm, 1.5);
    // Undo is announced with the same event type as a result: success is false, and the undone
    // flag sets it apart from a failed request.
    const auto undone = recorder.all<HelmetZonesAppliedEvent>().back();
    EXPECT_TRUE(undone.undone);
    EXPECT_FALSE(undone.success);

    // Redo restores arrays, flag and parameters without a new request or a drain, so it works
    // synchronously.
    ASSERT_TRUE(commands.redo());
    EXPECT_TRUE(session().zonesApplied);
    EXPECT_TRUE(targetArray("helmetClearanceMm"));
    EXPECT_DOUBLE_EQ(recorder.all<ZoneClearanceParamsEvent>().back().activeMinMm, 2.0);
    EXPECT_TRUE(recorder.all<HelmetZonesAppliedEvent>().back().success);
}

TEST_F(HelmetZonesApplyTest, RefusalsKeepTheRequestedParametersAndChangeNothingElse)
{
    setUpDesign();
    // The refusal is read without draining: it is sent during the request itself, before a
    // background task starts. The value 0.4 is still stored, so the user's input is not lost.
    requestZones(0.4);
    auto answer = recorder.all<HelmetZonesAppliedEvent>().back();
    EXPECT_EQ(answer.errorKey, "hel_err_bands_inconsistent");
    EXPECT_DOUBLE_EQ(session().params.activeMinMm, 0.4);
    EXPECT_DOUBLE_EQ(handler->zoneParams().activeMinMm, 0.4);
    EXPECT_TRUE(recorder.all<BackgroundTaskStartedEvent>().empty());
    EXPECT_FALSE(handler->isBusy());

    scene.getMeshHandler()->meshes.erase("helmetTarget");
    // Set by hand so that the reset further down can be seen; a flag that was already false would
    // prove nothing.
    HelmetSession::instance().setZonesApplied(true);
    requestZones();
    answer = recorder.all<HelmetZonesAppliedEvent>().back();
    EXPECT_EQ(answer.errorKey, "hel_zone_err_no_helmet");
    EXPECT_FALSE(session().zonesApplied);
    EXPECT_TRUE(logHas("Zone/clearance başarısız: " + HelmetShellPipelineHandler::trTurkish("hel_zone_err_no_helmet")));
    // Counts over the whole test: the two refused requests give two status events together.
    EXPECT_EQ(recorder.all<HelmetDesignStatusChangedEvent>().size(), 2u);
}

TEST_F(HelmetZonesApplyTest, TargetReplacedDuringTheJobIsNotTouched)
{
    setUpDesign();
    // No drain yet: the replacement below has to happen between the request and its completion,
    // which is when the target is checked again.
    requestZones();
    // A target with another point count: the computed arrays no longer fit it.
    testsupport::MeshFactory::EllipsoidParams other = head(3.0);
    other.targetTriangles = 1000;
    scene.getMeshHandler()->setMesh("helmetTarget", Mesh(testsupport::MeshFactory::ellipsoidHead(other)));
    drain();
    const auto answer = recorder.all<HelmetZonesAppliedEvent>().back();
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.errorKey, "hel_err_target_changed");
    EXPECT_FALSE(session().zonesApplied);
    EXPECT_FALSE(targetArray("helmetClearanceMm"));
    EXPECT_TRUE(commands.undoStack().empty());
    // The finished event reports that no history entry was made, matching the empty undo stack.
    EXPECT_FALSE(recorder.all<BackgroundTaskFinishedEvent>().back().recorded);
}

TEST_F(HelmetZonesApplyTest, HistoryLockedAtCompletionTakesTheAppliedZonesBack)
{
    setUpDesign();
    requestZones();
    // The helper keeps the history occupied until the predicate holds, which is when the handler
    // has answered. The completion therefore meets a locked history.
    finishWhileAnotherCommandHoldsTheHistory([this] { return !recorder.all<HelmetZonesAppliedEvent>().empty(); });
    const auto answer = recorder.all<HelmetZonesAppliedEvent>().back();
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.errorKey, "hel_err_busy");
    // Zones that cannot be recorded could not be undone later, so the arrays and the session flag
    // are rolled back and the handler is free for the next request.
    EXPECT_FALSE(targetArray("helmetClearanceMm"));
    EXPECT_FALSE(session().zonesApplied);
    EXPECT_FALSE(handler->isBusy());
    EXPECT_EQ(recorder.all<HistoryMutationRejectedEvent>().back().commandType, "HelmetZonesApplyCommand");
    EXPECT_TRUE(commands.undoStack().empty());
}

} // namespace
