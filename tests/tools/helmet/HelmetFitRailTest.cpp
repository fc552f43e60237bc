// The pipeline's checking jobs: the fit of the foam contact surface against
// the scan and the rail measurement of the finished product against the
// baseline head, with their refusals and stale results.

#include "tools/helmet/HelmetPipelineTestScene.h"

#include "support/HelmetShellFixtures.h"
#include "tools/helmet/HelmetFitRailEvents.h"

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>

#include <cmath>

namespace {

using testsupport::HelmetPipelineTest;
using testsupport::MeshFactory;

// Runs the fit and rail jobs through the event bus as the application would: a test sets up meshes
// and session, publishes a request, calls drain() to let the background job finish and reads the
// recorded answer. Refusals are answered during publish, so those tests need no drain().
class HelmetFitRailTest : public HelmetPipelineTest {
protected:
    void SetUp() override
    {
        HelmetPipelineTest::SetUp();
        // Watching starts before any request, so answers sent during publish are caught too.
        recorder.watch<FitValidationFinishedEvent>("fitDone").watch<RailShellMeasureFinishedEvent>("railDone");
    }
    void TearDown() override
    {
        HelmetPipelineTest::TearDown();
        // The baseline head is set by a free function and not held in the scene, so it would live
        // on into the next test. RailRefusals depends on there being none.
        clearHelmetBaselineHead();
    }

    /// The scan and a foam contact surface `gap` mm outside it, with both
    /// inner surfaces recorded as applied.
    void setUpLiner(double gap = 2.0)
    {
        setScan();
        scene.getMeshHandler()->setMesh("helmetLiner", Mesh(MeshFactory::ellipsoidHead(head(gap))));
        HelmetSession::instance().setInnerSurfaces(true, true, 0);
    }
    void requestFit(const std::string& id = "helmet-fit") { bus->publish(FitValidationRequestedEvent {id}); }

    /// A committed target, a 64 mm round baseline head and, as the product,
    /// a closed 4 mm dome 6 mm off it.
    void setUpProduct()
    {
        // Without the commit the rail request is refused before anything is measured.
        HelmetSession::instance().setTargetCommitted(true);
        MeshFactory::EllipsoidParams round;
        round.radiusX = round.radiusY = round.radiusZ = 64.0;
        round.targetTriangles = 8000;
        setHelmetBaselineHead(MeshFactory::ellipsoidHead(round));
        // The default dome has its inner face 70 mm from the centre, which leaves 70 - 64 = 6 mm
        // to the head.
        scene.getMeshHandler()->setMesh("default", Mesh(testsupport::thickDome({})));
    }
    void requestRail() { bus->publish(RailShellMeasureRequestedEvent {}); }
    // Needs at least one recorded answer: call it after a refusal, or after drain() when a job was
    // started.
    RailShellMeasureFinishedEvent lastRail() { return recorder.all<RailShellMeasureFinishedEvent>().back(); }
};

TEST_F(HelmetFitRailTest, FitRefusalsInOrderLeaveSessionAndBusyStateAlone)
{
    requestFit();
    setScan(); // the scan alone: no contact surface yet
    requestFit();
    setUpLiner();
    // The test takes the busy state itself, so the third request has its scan and liner but meets
    // a step already running.
    ASSERT_TRUE(handler->tryBeginBusy("hel_busy_zones")); // another step runs
    requestFit("helmet-fit-auto");
    const auto answers = recorder.all<FitValidationFinishedEvent>();
    // Must stop the test if it fails, as the loop below indexes three answers.
    ASSERT_EQ(answers.size(), 3u);
    const char* keys[] = {"hel_err_fit_no_scan", "hel_err_fit_no_liner", "hel_err_busy"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(answers[i].skipped);
        EXPECT_EQ(answers[i].error, keys[i]);
        EXPECT_FALSE(answers[i].report.valid);
    }
    // The answer carries the id of its own request, so the sender can tell an automatic run from
    // one started by hand.
    EXPECT_EQ(answers[2].requestId, "helmet-fit-auto");
    // A refused request must not end a busy state it did not begin.
    EXPECT_TRUE(handler->isBusy()); // still the other step's
    EXPECT_FALSE(session().fit.valid);
    EXPECT_TRUE(logHas("Fit atlandı: " + HelmetShellPipelineHandler::trTurkish("hel_err_fit_no_liner")
        + " requestId=helmet-fit"));
    handler->endBusy(true);
}

TEST_F(HelmetFitRailTest, FitOfTheContactSurfaceIsRecordedWithoutZonesOrTargetArray)
{
    setUpLiner(2.0); // zones never applied; the scan carries no clearance array
    requestFit();
    drain();
    const auto answers = recorder.all<FitValidationFinishedEvent>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].skipped);
    ASSERT_TRUE(answers[0].report.valid);
    // Both surfaces are made of flat triangles, so the 2 mm gap is met only roughly.
    EXPECT_NEAR(answers[0].report.minClearanceMm, 2.0, 0.3);
    EXPECT_EQ(answers[0].report.collisionCount, 0);
    EXPECT_TRUE(session().fit.valid);
    EXPECT_TRUE(logHas("Fit (temas yüzeyi) valid=1"));
    EXPECT_TRUE(logHas("requestId=helmet-fit"));
    EXPECT_TRUE(recorder.all<BackgroundTaskFinishedEvent>().back().recorded);
    EXPECT_FALSE(handler->isBusy());
}

TEST_F(HelmetFitRailTest, AnInvalidFitIsPublishedButEndsTheBusyStateInFailure)
{
    setUpLiner(60.0); // no head vertex within 30 mm of the contact surface
    requestFit();
    drain();
    const auto answers = recorder.all<FitValidationFinishedEvent>();
    ASSERT_EQ(answers.size(), 1u);
    // An invalid fit is a job that ran and found nothing to judge; skipped is kept for requests
    // that never started.
    EXPECT_FALSE(answers[0].skipped);
    EXPECT_FALSE(answers[0].report.valid);
    EXPECT_TRUE(answers[0].report.findings.empty());
    EXPECT_FALSE(recorder.all<BackgroundTaskFinishedEvent>().back().recorded);
}

TEST_F(HelmetFitRailTest, RailRefusals)
{
    scene.getMeshHandler()->setMesh("default", Mesh(testsupport::thickDome({})));
    requestRail(); // a product exists, but the target is not committed
    EXPECT_EQ(lastRail().error, "hel_err_rail_not_committed");
    HelmetSession::instance().setTargetCommitted(true);
    requestRail(); // no baseline head in this session
    EXPECT_EQ(lastRail().error, "hel_err_rail_no_scan");
    // There is still no baseline head, yet the answer changes to the missing mesh: the product is
    // looked for before the head.
    scene.getMeshHandler()->meshes.erase("default");
    requestRail();
    EXPECT_EQ(lastRail().error, "hel_err_rail_no_mesh");
    for (const auto& answer : recorder.all<RailShellMeasureFinishedEvent>())
        EXPECT_FALSE(answer.ok);
    // All three were refused before any background job was started.
    EXPECT_TRUE(recorder.all<BackgroundTaskStartedEvent>().empty());
    EXPECT_TRUE(logHas("Rail ölçümü atlandı: " + HelmetShellPipelineHandler::trTurkish("hel_err_rail_not_committed")));
}

TEST_F(HelmetFitRailTest, RailMeasurementIsRecordedWithAHiddenCopyAndTheClearanceMap)
{
    setUpProduct();
    requestRail();
    drain();
    ASSERT_TRUE(lastRail().ok) << lastRail().error;
    const HelmetSessionState state = session();
    EXPECT_TRUE(state.railMeasured);
    EXPECT_TRUE(state.shell.watertight);
    EXPECT_TRUE(state.shell.noCompression);
    EXPECT_TRUE(state.shell.minWallOk);
    EXPECT_EQ(state.rail.partsCount, 1);
    Mesh* copy = mesh("helmetShell");
    ASSERT_NE(copy, nullptr);
    // The measured shell is stored as a mesh of its own but kept out of view.
    EXPECT_EQ(copy->actor->GetVisibility(), 0);
    vtkPolyData* clearance = handler->railClearanceMesh();
    ASSERT_NE(clearance, nullptr);
    auto* values = vtkFloatArray::SafeDownCast(clearance->GetPointData()->GetScalars());
    ASSERT_NE(values, nullptr);
    EXPECT_STREQ(values->GetName(), "Clearance");
    // One value per vertex of the baseline head: the clearance map lies on the head, not on the
    // product.
    EXPECT_EQ(values->GetNumberOfTuples(), helmetBaselineHead()->GetNumberOfPoints());
    // The fingerprint must match the product as it is now, which ties the stored map to the
    // geometry it was measured on.
    EXPECT_TRUE(handler->railHeadFingerprint().matches(mesh("default")->polyData));
    EXPECT_TRUE(logHas("Rail ölçümü watertight=1"));
    EXPECT_TRUE(recorder.all<BackgroundTaskFinishedEvent>().back().recorded);
    EXPECT_EQ(mesh(HelmetShellPipelineHandler::kThinWallMarker), nullptr)
        << "a marker beside a wall that passes";
}

// A wall below the gate's minimum is marked in the view where it was
// measured; a new measurement of a good wall takes the marker away.
TEST_F(HelmetFitRailTest, AThinWallIsMarkedWhereItWasMeasured)
{
    setUpProduct();
    testsupport::DomeParams thin;
    // Replaces the 4 mm dome with one of 2 mm under the same mesh name, so only the wall differs
    // from the passing product.
    thin.wallMm = 2.0;
    scene.getMeshHandler()->setMesh("default", Mesh(testsupport::thickDome(thin)));
    requestRail();
    drain();
    ASSERT_TRUE(lastRail().ok) << lastRail().error;
    const HelmetSessionState state = session();
    EXPECT_FALSE(state.shell.minWallOk);
    ASSERT_TRUE(state.shell.minWallAtKnown);
    // On the dome's wall: between its faces, 70 and 72 mm from the centre.
    const double r = std::sqrt(state.shell.minWallAt[0] * state.shell.minWallAt[0]
        + state.shell.minWallAt[1] * state.shell.minWallAt[1]
        + state.shell.minWallAt[2] * state.shell.minWallAt[2]);
    // The tolerance takes in both faces, 70 and 72 mm, with 0.1 mm to spare, so a point on either
    // face or between them passes.
    EXPECT_NEAR(r, 71.0, 1.1);
    Mesh* marker = mesh(HelmetShellPipelineHandler::kThinWallMarker);
    ASSERT_NE(marker, nullptr);
    double centre[3];
    marker->polyData->GetCenter(centre);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(centre[k], state.shell.minWallAt[static_cast<std::size_t>(k)], 0.5);

    scene.getMeshHandler()->setMesh("default", Mesh(testsupport::thickDome({})));
    requestRail();
    drain();
    EXPECT_TRUE(session().shell.minWallOk);
    EXPECT_EQ(mesh(HelmetShellPipelineHandler::kThinWallMarker), nullptr);
}

TEST_F(HelmetFitRailTest, AProductEditedDuringTheMeasurementIsDiscardedAndThePreviousResultKept)
{
    setUpProduct();
    HelmetShellCheck previous;
    previous.ok = true;
    HelmetRailFigures figures;
    // Measuring this dome gives 1 part, so a 7 afterwards can only be the old result.
    figures.partsCount = 7;
    HelmetSession::instance().setRailMeasurement(previous, figures, {});
    requestRail();
    vtkPolyData* product = mesh("default")->polyData;
    double p[3];
    product->GetPoint(0, p);
    // Made after the request and before drain(), so the edit falls between the start of the job
    // and the handling of its result.
    product->GetPoints()->SetPoint(0, p[0] + 1.0, p[1], p[2]);
    // SetPoint does not mark the points as changed by itself; this call does.
    product->GetPoints()->Modified();
    drain();
    EXPECT_EQ(lastRail().error, "hel_err_rail_changed");
    EXPECT_FALSE(lastRail().ok);
    EXPECT_EQ(session().rail.partsCount, 7);
    EXPECT_TRUE(session().railMeasured);
    EXPECT_TRUE(logHas("Rail ölçümü atıldı: ölçüm sırasında ürün değişti"));
    EXPECT_FALSE(handler->isBusy());
}

TEST_F(HelmetFitRailTest, AMeasurementRefusedByTheKernelClearsTheResultAndTheCopy)
{
    setUpProduct();
    HelmetShellCheck previous;
    previous.ok = true;
    HelmetSession::instance().setRailMeasurement(previous, {}, {});
    // Stands in for the copy left by an earlier measurement, so its removal can be seen.
    scene.getMeshHandler()->setMesh("helmetShell", Mesh(MeshFactory::cube()));
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    // Points without a single triangle: the mesh is there, so the request is accepted and only the
    // measurement itself refuses it, with the same key as a missing mesh.
    pointsOnly->SetPoints(testsupport::thickDome({})->GetPoints());
    scene.getMeshHandler()->setMesh("default", Mesh(pointsOnly));
    requestRail();
    drain();
    EXPECT_EQ(lastRail().error, "hel_err_rail_no_mesh");
    // Unlike an edit during the job, a refusal by the kernel drops the earlier result, since the
    // current product could not be measured.
    EXPECT_FALSE(session().railMeasured);
    EXPECT_EQ(mesh("helmetShell"), nullptr);
    // The log says failed and not skipped, which tells this case from a refusal before the start
    // although the key is the same.
    EXPECT_TRUE(logHas("Rail ölçümü başarısız: " + HelmetShellPipelineHandler::trTurkish("hel_err_rail_no_mesh")));
}

} // namespace
