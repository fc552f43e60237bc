/*
 * Runs the scoliosis handler through a change of scan, through scans that hold more than the
 * trunk, and through an analysis result that is not a number. Tests drive the handler by
 * publishing request events on the bus, then read its state through Access and its answers from
 * the recorded events. Extra bodies are built in the torso model's frame, appended to the torso
 * and posed together with it. Status messages are looked up by step number: 0 for dropped pieces,
 * 1 for the trunk crop, 2 for the analysis, 3 for the design.
 */
#include "ScoliosisAnalysedCase.h"

#include "scene/DisplayCount.h"
#include "scene/FileManagerEvents.h"
#include "support/MeshFactory.h"
#include "tools/scoliosis/ScoliosisReportData.h"

#include <vtkAppendPolyData.h>
#include <vtkPoints.h>

#include <limits>

namespace scoliosis_test {
namespace {

using scoliosis::ScoliosisCaseClearedEvent;

/// A tube of radius `r` standing from z0 to z1 at (x, y): an arm hanging
/// beside the trunk or a post beside the patient, in the torso model's frame.
vtkSmartPointer<vtkPolyData> post(double x, double y, double z0, double z1, double r)
{
    // The tube is made z1 - z0 long and then moved up by z0. With z0 = -100 and z1 = 600 it is 700
    // long and ends up between -100 and 600.
    vtkSmartPointer<vtkPolyData> tube = testsupport::MeshFactory::openCylinder(r, z1 - z0, 32, 40);
    vtkPoints* points = tube->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + x, p[1] + y, p[2] + z0);
    }
    return tube;
}

// Adds two ways of bringing in a scan to the analysed case: posedWith builds one with other bodies
// in it, and open loads one and announces it as a newly opened file. Tests that call loadTorso
// directly skip the announcement.
class ScoliosisNewScanTest : public ScoliosisAnalysedCase {
protected:
    void SetUp() override
    {
        ScoliosisAnalysedCase::SetUp();
        events.watch<ScoliosisCaseClearedEvent>("cleared");
    }
    /// The torso model with `extra` beside it, in the fixture's scanner pose.
    vtkSmartPointer<vtkPolyData> posedWith(std::initializer_list<vtkPolyData*> extra)
    {
        vtkSmartPointer<vtkPolyData> torso = testsupport::SyntheticTorso().build();
        std::vector<vtkPolyData*> parts {torso};
        parts.insert(parts.end(), extra.begin(), extra.end());
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        // Appending keeps each part's own points and cells without joining them, so the extras
        // stay separate bodies and the cell counts simply add up.
        for (vtkPolyData* part : parts)
            append->AddInputData(part);
        append->Update();
        vtkSmartPointer<vtkPolyData> scan = append->GetOutput();
        vtkPoints* points = scan->GetPoints();
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            double p[3];
            points->GetPoint(i, p);
            // The pose is applied once, after appending, so torso and extras keep their relative
            // positions. Extras must therefore arrive unposed. The temporary behind data() lives
            // until SetPoint returns.
            points->SetPoint(i, pose.apply({p[0], p[1], p[2]}).data());
        }
        return scan;
    }
    // The mesh has to be in place before the event, since the handler reacts to the event by
    // looking at the working mesh.
    void open(vtkSmartPointer<vtkPolyData> scan)
    {
        loadTorso(std::move(scan));
        bus->publish(DefaultMeshLoadedEvent {QStringLiteral("/scans/next.stl"), {}});
    }
};

TEST_F(ScoliosisNewScanTest, SecondScanStartsWithoutTheFirstOnesLandmarksAlignmentAndAnalysis)
{
    alignAndAnalyse();
    // The first case must hold non-default values, or the zeros and false flags expected after the
    // second scan would prove nothing.
    ASSERT_TRUE(Access::aligned(*handler));
    ASSERT_GT(Access::trunkTiltDeg(*handler), 10.0) << "the posed torso leans";

    open(posedTorso());

    EXPECT_EQ(events.count<ScoliosisCaseClearedEvent>(), 1u);
    // A new scan clears the whole case; compare the refused analysis further down, which clears
    // with analysisOnly set.
    EXPECT_FALSE(events.all<ScoliosisCaseClearedEvent>().front().analysisOnly);
    for (bool placed : Access::landmarks(*handler).placed)
        EXPECT_FALSE(placed);
    EXPECT_FALSE(Access::aligned(*handler));
    EXPECT_FALSE(Access::landmarksEstimated(*handler));
    EXPECT_FALSE(Access::analysisReady(*handler));
    EXPECT_FALSE(Access::curves(*handler).valid);
    EXPECT_FALSE(Access::design(*handler).valid);
    EXPECT_FALSE(Access::torso(*handler));
    EXPECT_EQ(Access::trunkTiltDeg(*handler), 0.0);
    EXPECT_EQ(Access::pelvicObliquityDeg(*handler), 0.0);
    const auto states = events.all<scoliosis::ScoliosisLandmarkStateEvent>();
    ASSERT_FALSE(states.empty());
    EXPECT_FALSE(states.back().aligned);
    EXPECT_FALSE(states.back().estimated);
    EXPECT_FALSE(states.back().canAlign);
}

TEST_F(ScoliosisNewScanTest, AnAnalysisFigureOfNoNumberIsNotPrinted)
{
    alignAndAnalyse();
    // The figure is spoilt after the analysis has run and publishAnalysis is called directly, so
    // no new analysis request comes between the NaN and the check.
    Access::surfaceCurves(*handler).atr = std::numeric_limits<double>::quiet_NaN();
    Access::publishAnalysis(*handler);
    EXPECT_FALSE(Access::analysisReady(*handler));
    EXPECT_EQ(events.count<scoliosis::ScoliosisAnalysisReadyEvent>(), 0u);
    ASSERT_FALSE(statusOf(2).empty());
    EXPECT_EQ(statusOf(2).back().message, trText("scs_analysis_not_finite"));
}

TEST_F(ScoliosisNewScanTest, ReportNamesTheScanAsItWasOpened)
{
    // The load reports an STL under the PLY name it caches it as.
    events.watch<scoliosis::ScoliosisReportDataReadyEvent>("report");
    loadTorso();
    // The watcher holds the PLY name, and so does the event's first path. The STL name expected in
    // the report comes solely from the event's third argument.
    scene.getMeshIdentityWatcher()->fileName = "torso_closed.ply";
    bus->publish(DefaultMeshLoadedEvent {
        QStringLiteral("/scans/torso_closed.ply"), {}, QStringLiteral("/scans/torso_closed.stl")});
    bus->publish(scoliosis::ScoliosisReportDataRequestedEvent {});
    ASSERT_EQ(events.count<scoliosis::ScoliosisReportDataReadyEvent>(), 1u);
    EXPECT_EQ(
        events.all<scoliosis::ScoliosisReportDataReadyEvent>().front().data->scanName, "torso_closed.stl");
}

TEST_F(ScoliosisNewScanTest, LargestBodyIsTheTorsoAndTheOtherPiecesAreDroppedWithANote)
{
    // Counted on a fresh build of the model, which relies on the model giving the same number of
    // cells each time.
    const vtkIdType torsoCells = testsupport::SyntheticTorso().build()->GetNumberOfPolys();
    vtkSmartPointer<vtkPolyData> object = post(450.0, 0.0, -100.0, 600.0, 30.0);
    open(posedWith({object}));

    EXPECT_EQ(workingMesh()->polyData->GetNumberOfPolys(), torsoCells);
    const auto notes = statusOf(0);
    ASSERT_FALSE(notes.empty());
    // Dropping pieces is reported as a success with a note, not as an error.
    EXPECT_TRUE(notes.back().ok);
    EXPECT_EQ(notes.back().message,
        Lang::tr("scs_scan_pieces_dropped")
            .arg(ortivex::measure::count(1), ortivex::measure::count(object->GetNumberOfPolys()))
            .toStdString());
    // Undo gives the piece back.
    commands.undo();
    EXPECT_EQ(workingMesh()->polyData->GetNumberOfPolys(), torsoCells + object->GetNumberOfPolys());
}

TEST_F(ScoliosisNewScanTest, ArmsBesideTheTrunkStopTheAnalysisAndTheDesign)
{
    // Arms hanging 40 mm beside the trunk from the axillae to below the
    // waist, joined to nothing here (a real scan joins them at the shoulders;
    // the guard looks at the sections, not at the pieces).
    vtkSmartPointer<vtkPolyData> left = post(-235.0, 0.0, 60.0, 370.0, 45.0);
    vtkSmartPointer<vtkPolyData> right = post(235.0, 0.0, 60.0, 370.0, 45.0);
    // Loaded without the opened-file event, unlike the test above where that event leads to the
    // smaller bodies being dropped. The arms have to stay in the mesh for the analysis to meet
    // them.
    loadTorso(posedWith({left, right}));
    placeTriplet();
    bus->publish(scoliosis::ScoliosisAlignRequestedEvent {});
    ASSERT_TRUE(Access::landmarksEstimated(*handler));
    // Forgets what loading and aligning published, so the counts below belong to the analysis
    // request alone.
    events.clear();

    bus->publish(scoliosis::ScoliosisAnalyzeRequestedEvent {});
    EXPECT_FALSE(Access::analysisReady(*handler));
    EXPECT_FALSE(Access::curves(*handler).valid);
    EXPECT_EQ(events.count<scoliosis::ScoliosisAnalysisReadyEvent>(), 0u) << "no deformity is printed";
    ASSERT_FALSE(statusOf(2).empty());
    EXPECT_FALSE(statusOf(2).back().ok);
    EXPECT_EQ(statusOf(2).back().message, trText("scs_analysis_more_than_trunk"));
    ASSERT_EQ(events.count<ScoliosisCaseClearedEvent>(), 1u);
    EXPECT_TRUE(events.all<ScoliosisCaseClearedEvent>().front().analysisOnly);

    // The design is refused with a message of its own under step 3, and no valid design is left
    // behind.
    bus->publish(scoliosis::ScoliosisAutoDesignRequestedEvent {"rigo_cheneau"});
    EXPECT_FALSE(Access::design(*handler).valid);
    const auto designStatus = statusOf(3);
    ASSERT_FALSE(designStatus.empty());
    EXPECT_EQ(designStatus.back().message, trText("scs_design_more_than_trunk"));
}

TEST_F(ScoliosisNewScanTest, TheDefaultTrunkCropCutsTheArmsOffAndTheAnalysisRuns)
{
    events.watch<scoliosis::ScoliosisTrunkCropSuggestedEvent>("crop suggested");
    // These arms reach down to -120, lower than the 60 of the previous test, at the same distance
    // from the trunk.
    vtkSmartPointer<vtkPolyData> left = post(-235.0, 0.0, -120.0, 370.0, 45.0);
    vtkSmartPointer<vtkPolyData> right = post(235.0, 0.0, -120.0, 370.0, 45.0);
    loadTorso(posedWith({left, right}));
    placeTriplet();
    // Before the alignment a crop request is answered with a message under step 1.
    bus->publish(scoliosis::ScoliosisTrunkCropRequestedEvent {});
    ASSERT_FALSE(statusOf(1).empty());
    EXPECT_EQ(statusOf(1).back().message, trText("scs_trunk_crop_needs_alignment"));

    bus->publish(scoliosis::ScoliosisAlignRequestedEvent {});
    ASSERT_TRUE(Access::landmarksEstimated(*handler));
    ASSERT_EQ(events.count<scoliosis::ScoliosisTrunkCropSuggestedEvent>(), 1u);
    // The suggestion is copied, as its params serve both as the crop request and as the limits
    // checked afterwards.
    const auto suggested = events.all<scoliosis::ScoliosisTrunkCropSuggestedEvent>().back();
    ASSERT_TRUE(suggested.ready);
    EXPECT_EQ(suggested.armsFound, 2);
    // Taken with the arms still on: the crop must go below this count and undo must return to it
    // exactly.
    const vtkIdType bodyCells = workingMesh()->polyData->GetNumberOfPolys();
    const std::size_t undoDepth = commands.undoStack().size();

    bus->publish(scoliosis::ScoliosisTrunkCropRequestedEvent {suggested.params});
    ASSERT_TRUE(statusOf(1).back().ok) << statusOf(1).back().message;
    EXPECT_EQ(commands.undoStack().size(), undoDepth + 1) << "one undoable step";
    EXPECT_LT(workingMesh()->polyData->GetNumberOfPolys(), bodyCells);
    double bounds[6];
    workingMesh()->polyData->GetBounds(bounds);
    // VTK orders bounds as xmin, xmax first, so index 1 is checked against the right limit and
    // index 0 against the left. The 1e-6 allows for rounding at the cut.
    EXPECT_LE(bounds[1], suggested.params.rightX + 1e-6) << "the right arm is cut off";
    EXPECT_GE(bounds[0], suggested.params.leftX - 1e-6) << "the left arm is cut off";
    ASSERT_TRUE(Access::landmarksEstimated(*handler)) << "the estimate is made again on the trunk";

    bus->publish(scoliosis::ScoliosisAnalyzeRequestedEvent {});
    EXPECT_TRUE(Access::analysisReady(*handler)) << statusOf(2).back().message;
    EXPECT_TRUE(Access::curves(*handler).valid);

    // A single undo is enough because the crop added exactly one entry to the stack.
    commands.undo();
    EXPECT_EQ(workingMesh()->polyData->GetNumberOfPolys(), bodyCells) << "undo gives the arms back";
}

} // namespace
} // namespace scoliosis_test
