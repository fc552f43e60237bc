// The inner surface step: foam range, automatic zones with their band check,
// the liner and shell inner meshes with undo, and the fit check that follows.

#include "tools/helmet/HelmetPipelineTestScene.h"

#include <vtkPointData.h>

#include <algorithm>

namespace {

using testsupport::HelmetPipelineTest;

// Adds the inner surface request and its answer to the shared pipeline fixture. The answers come
// from the recorder, so undo and redo answers are seen there as well.
class HelmetInnerSurfaceApplyTest : public HelmetPipelineTest {
protected:
    void requestInner(double linerMm, bool apply = true) { bus->publish(InnerSurfaceApplyRequestedEvent {linerMm, apply}); }
    // Needs at least one recorded answer: call it after the handler has replied, which for a pool
    // job means after drain().
    InnerSurfaceFinishedEvent lastAnswer() const { return recorder.all<InnerSurfaceFinishedEvent>().back(); }
};

TEST_F(HelmetInnerSurfaceApplyTest, FoamThicknessLimits)
{
    // Without a target every accepted thickness reaches the target check.
    struct Case {
        double linerMm;
        std::string errorKey;
        double storedLinerMm;
    };
    // The cases run in order on one session. 6.0 and 13.0 are stored even though the target check
    // then fails, while 5.99 and 13.01 are refused before storing, so 13.0 stays.
    const Case cases[] = {
        {6.0, "hel_zone_err_no_helmet", 6.0},
        {13.0, "hel_zone_err_no_helmet", 13.0},
        {5.99, "hel_err_foam_range", 13.0},
        {13.01, "hel_err_foam_range", 13.0},
    };
    for (const Case& c : cases) {
        requestInner(c.linerMm);
        // There is no drain() here, so the refusal has to arrive while the request is being
        // published.
        EXPECT_EQ(lastAnswer().errorKey, c.errorKey) << c.linerMm;
        EXPECT_DOUBLE_EQ(session().params.linerMm, c.storedLinerMm) << c.linerMm;
    }
    EXPECT_TRUE(logHas("Offset reddedildi: " + HelmetShellPipelineHandler::trTurkish("hel_err_foam_range")));
    EXPECT_TRUE(recorder.all<BackgroundTaskStartedEvent>().empty());
}

TEST_F(HelmetInnerSurfaceApplyTest, AutomaticZonesFailuresEndTheBusyState)
{
    struct Case {
        const char* what;
        bool markers;
        double activeMinMm;
        std::string errorKey;
    };
    const Case cases[] = {
        {"no markers", false, 1.5, "hel_err_markers_missing"},
        {"bands the zones step would refuse", true, 0.4, "hel_err_bands_inconsistent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases share one scene. Clearing the markers and setting fresh meshes keeps the
        // first case from deciding the second.
        scene.getHeadMarkerHandler()->markers.clear();
        setScan();
        setTarget();
        if (c.markers)
            placeMarkers();
        // The bands travel in their own event, because the inner surface request carries only the
        // thickness and the apply flag.
        bus->publish(ZoneClearanceParamsEvent {c.activeMinMm, 2.5, 6.0, 8.0, 8.0});
        requestInner(10.0);
        drain();
        EXPECT_EQ(lastAnswer().errorKey, c.errorKey);
        EXPECT_FALSE(lastAnswer().success);
        EXPECT_TRUE(logHas("Offset auto-zones başarısız: " + HelmetShellPipelineHandler::trTurkish(c.errorKey)));
        // A failed job must still send its finished event and free the handler, or later requests
        // would be refused as busy.
        EXPECT_FALSE(recorder.all<BackgroundTaskFinishedEvent>().back().recorded);
        EXPECT_FALSE(handler->isBusy());
        EXPECT_FALSE(mesh("helmetLiner"));
        // The target itself must stay unmarked: a clearance array left behind would look like
        // applied zones.
        EXPECT_FALSE(mesh("helmetTarget")->polyData->GetPointData()->GetArray("helmetClearanceMm"));
    }
}

TEST_F(HelmetInnerSurfaceApplyTest, SurfacesWithAutomaticZonesThenAFitCheck)
{
    setUpDesign();
    requestInner(10.0);
    drain();
    const auto answer = lastAnswer();
    ASSERT_TRUE(answer.success) << answer.errorKey;
    ASSERT_TRUE(mesh("helmetLiner"));
    ASSERT_TRUE(mesh("helmetShellInner"));
    EXPECT_EQ(mesh("helmetLiner")->polyData->GetNumberOfPoints(), mesh("helmetTarget")->polyData->GetNumberOfPoints());
    EXPECT_TRUE(mesh("helmetTarget")->polyData->GetPointData()->GetArray("helmetClearanceMm"));
    const auto s = session();
    // No zones request was published, so zonesApplied shows that the inner surface step made the
    // zones itself.
    EXPECT_TRUE(s.zonesApplied && s.linerApplied && s.shellInnerApplied);
    EXPECT_TRUE(logHas("linerMm=10"));
    EXPECT_TRUE(logHas("Köpük 10.0 mm; temas yüzeyi kafa dışında ("));
    // The fit check follows the answer and is not refused as busy.
    const auto labels = recorder.labels();
    const auto inner = std::find(labels.begin(), labels.end(), "inner");
    ASSERT_NE(inner, labels.end());
    // The search starts at the inner answer, so a fit request recorded before it would not count.
    EXPECT_NE(std::find(inner, labels.end(), "fit"), labels.end());
    ASSERT_EQ(recorder.all<FitValidationRequestedEvent>().size(), 1u);
    EXPECT_EQ(recorder.all<FitValidationRequestedEvent>()[0].requestId, "helmet-fit-auto");
    EXPECT_FALSE(handler->isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());
}

TEST_F(HelmetInnerSurfaceApplyTest, HistoryLockedAtCompletionTakesTheSurfacesBack)
{
    setUpDesign();
    requestInner(10.0);
    // The job finishes while a blocking command holds the history, so its result cannot be entered
    // as an undo step.
    finishWhileAnotherCommandHoldsTheHistory([this] { return !recorder.all<InnerSurfaceFinishedEvent>().empty(); });
    EXPECT_EQ(lastAnswer().errorKey, "hel_err_busy");
    EXPECT_FALSE(mesh("helmetLiner"));
    EXPECT_FALSE(mesh("helmetShellInner"));
    // Taking the result back covers the automatic zones too, not just the two new meshes.
    EXPECT_FALSE(mesh("helmetTarget")->polyData->GetPointData()->GetArray("helmetClearanceMm"));
    EXPECT_FALSE(session().linerApplied || session().zonesApplied);
    EXPECT_TRUE(recorder.all<FitValidationRequestedEvent>().empty());
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_FALSE(handler->isBusy());
}

TEST_F(HelmetInnerSurfaceApplyTest, UndoBringsBackTheEarlierSurfacesThenNone)
{
    setUpDesign();
    // Zones are applied on their own first, which gives them a separate undo step below the
    // surfaces.
    requestZones();
    drain();
    scene.getMeshHandler()->meshes.erase("default"); // no scan: no contact floor
    // With apply false the surfaces are still built, but no fit check is requested.
    requestInner(8.0, false);
    drain();
    ASSERT_TRUE(lastAnswer().success);
    EXPECT_TRUE(logHas("Temas tabanı uygulanmadı (tarama snapshot'ı yok)"));
    EXPECT_TRUE(recorder.all<FitValidationRequestedEvent>().empty());
    double firstBounds[6];
    // The bounds are copied out now because the 12 mm request replaces this mesh.
    mesh("helmetShellInner")->polyData->GetBounds(firstBounds);

    requestInner(12.0, false);
    drain();
    ASSERT_TRUE(lastAnswer().success);
    // Three steps: the zones, the 8 mm surfaces and the 12 mm surfaces.
    ASSERT_EQ(commands.undoStack().size(), 3u);

    ASSERT_TRUE(commands.undo());
    ASSERT_TRUE(mesh("helmetShellInner"));
    double bounds[6];
    mesh("helmetShellInner")->polyData->GetBounds(bounds);
    // Index 1 is the largest x. It must equal the 8 mm value again, so undo restores the earlier
    // mesh and does not just remove the newer one.
    EXPECT_DOUBLE_EQ(bounds[1], firstBounds[1]);
    // Undo publishes an answer of its own, marked undone, so listeners can follow the change.
    EXPECT_TRUE(lastAnswer().undone);
    EXPECT_TRUE(session().linerApplied);

    ASSERT_TRUE(commands.undo());
    EXPECT_FALSE(mesh("helmetLiner"));
    EXPECT_FALSE(mesh("helmetShellInner"));
    EXPECT_FALSE(session().linerApplied);
    // The second undo takes back the first surfaces only; the zones belong to the step below.
    EXPECT_TRUE(session().zonesApplied);

    // Redo replays the 8 mm step, the one undone last.
    ASSERT_TRUE(commands.redo());
    EXPECT_TRUE(mesh("helmetShellInner"));
    EXPECT_TRUE(session().linerApplied);
}

} // namespace
