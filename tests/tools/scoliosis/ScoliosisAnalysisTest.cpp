#include "ScoliosisAnalysedCase.h"

#include "core/CommandManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace scoliosis_test {
namespace {

using scoliosis::ClinicalData;
using scoliosis::LandmarkIndex;
using scoliosis::LandmarkSet;
using scoliosis::ScoliosisAlignedEvent;
using scoliosis::ScoliosisAnalysisReadyEvent;
using scoliosis::Vec3;

constexpr double kDeg = 180.0 / 3.14159265358979323846;

/// Distance from `p` to the nearest point of `mesh`.
double nearestPointDistance(vtkPolyData* mesh, const Vec3& p)
{
    double best = std::numeric_limits<double>::max();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double q[3];
        mesh->GetPoint(i, q);
        best = std::min(best, std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]));
    }
    return best;
}

class ScoliosisAnalysisTest : public ScoliosisAnalysedCase {
protected:
    /// The pose's rotation applied to a direction of the torso model.
    Vec3 turned(const Vec3& v) const
    {
        const Vec3 moved = pose.apply(v), origin = pose.apply({0.0, 0.0, 0.0});
        return {moved[0] - origin[0], moved[1] - origin[1], moved[2] - origin[2]};
    }
    void align() { bus->publish(scoliosis::ScoliosisAlignRequestedEvent {}); }
};

TEST_F(ScoliosisAnalysisTest, TripletAlignsThePosedScanInOneStepAndReportsItsPose)
{
    loadTorso();
    const std::vector<double> posed = coordinatesOf(workingMesh()->polyData);
    // C7 asked for, then each click asks for the next; the third aligns.
    bus->publish(scoliosis::ScoliosisLandmarkPickRequestedEvent {0});
    for (int i = 0; i < 3; ++i)
        click(scanPoint(i));

    // The scanner leaves the torso leaning about 35 degrees: the torso's own
    // axis is the vertical reference, so the alignment stands it upright and
    // reports the lean it removed, with the pelvis level across that axis.
    const scoliosis::PrincipalFrame own = scoliosis::principalFrame(testsupport::SyntheticTorso().build());
    const Vec3 up = turned(own.mainAxis);
    const Vec3 asisLine = turned({1.0, 0.0, 0.0});
    const double obliquity
        = std::asin(std::abs(asisLine[0] * up[0] + asisLine[1] * up[1] + asisLine[2] * up[2])) * kDeg;
    const double tilt = std::acos(turned({0.0, 0.0, 1.0})[2]) * kDeg;
    ASSERT_EQ(events.count<ScoliosisAlignedEvent>(), 1u);
    const ScoliosisAlignedEvent done = events.all<ScoliosisAlignedEvent>().front();
    EXPECT_TRUE(done.ok);
    // The torso's principal axis stands within a fraction of a degree of its
    // model's z (the hump and the curve lean it a little); the pose's own
    // tilt of z is what the figure says.
    EXPECT_NEAR(done.obliquityDeg, obliquity, 0.05) << "the clicks lie exactly on the posed landmarks";
    EXPECT_NEAR(done.tiltDeg, tilt, 1.0);
    EXPECT_GT(done.tiltDeg, 20.0) << "the pose leans the torso";
    EXPECT_EQ(done.message,
        Lang::tr("scs_align_done")
            .arg(QString::number(done.obliquityDeg, 'f', 1), QString::number(done.tiltDeg, 'f', 1))
            .toStdString());
    const scoliosis::PrincipalFrame standing = scoliosis::principalFrame(workingMesh()->polyData);
    EXPECT_LT(std::acos(std::abs(standing.mainAxis[2])) * kDeg, 0.05) << "aligned on its own axis";
    EXPECT_EQ(Access::pelvicObliquityDeg(*handler), done.obliquityDeg);
    EXPECT_EQ(statusOf(1).back().message, done.message);
    EXPECT_EQ(lastLandmarkState(), trText("scs_aligned_estimated"));

    // One undo step; the clicks followed the scan into the frame: the ASIS
    // line runs along x at height 0, and every click still lies on the surface
    // (2 mm rings of 240 points: the nearest vertex is within 2 mm).
    EXPECT_EQ(commands.undoStack().size(), 1u);
    EXPECT_TRUE(Access::aligned(*handler));
    const LandmarkSet& moved = Access::landmarks(*handler);
    const Vec3 left = moved.at(LandmarkIndex::AsisLeft), right = moved.at(LandmarkIndex::AsisRight);
    EXPECT_NEAR(right[0] - left[0], 2.0 * testsupport::SyntheticTorso::kAsisX, 1e-6);
    EXPECT_NEAR(right[1] - left[1], 0.0, 1e-6);
    EXPECT_NEAR(left[2], 0.0, 1e-6);
    EXPECT_NEAR(right[2], 0.0, 1e-6);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(nearestPointDistance(workingMesh()->polyData, moved.point[std::size_t(i)]), 2.0)
            << "click " << i;

    // The estimate and the working copy for the jobs are ready.
    EXPECT_TRUE(Access::landmarksEstimated(*handler));
    ASSERT_TRUE(Access::torso(*handler));
    EXPECT_EQ(Access::torso(*handler)->GetNumberOfPoints(), workingMesh()->polyData->GetNumberOfPoints());
    EXPECT_NE(Access::torso(*handler).GetPointer(), workingMesh()->polyData.GetPointer());
    EXPECT_FALSE(Access::torsoProfile(*handler).empty());
    ASSERT_TRUE(Access::torsoNormals(*handler));
    EXPECT_EQ(
        Access::torsoNormals(*handler)->size(), std::size_t(Access::torso(*handler)->GetNumberOfPoints()));
    EXPECT_TRUE(Access::mouldInput(*handler));

    // Undo puts the scan back where the scanner left it; redo moves it again.
    const std::vector<double> aligned = coordinatesOf(workingMesh()->polyData);
    ASSERT_NE(aligned, posed);
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(coordinatesOf(workingMesh()->polyData), posed);
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(coordinatesOf(workingMesh()->polyData), aligned);
}

TEST_F(ScoliosisAnalysisTest, RealigningWithTheSameClicksMovesAlmostNothingAndClearsTheDesign)
{
    loadTorso();
    placeTriplet();
    align();
    const std::vector<double> first = coordinatesOf(workingMesh()->polyData);
    Access::design(*handler).valid = true;
    align();
    EXPECT_FALSE(Access::design(*handler).valid);
    EXPECT_EQ(commands.undoStack().size(), 2u);
    const std::vector<double> second = coordinatesOf(workingMesh()->polyData);
    double moved = 0.0;
    for (std::size_t i = 0; i < first.size(); ++i)
        moved = std::max(moved, std::abs(second[i] - first[i]));
    // The origin is the centre of the scan's points near the ASIS height,
    // which the first alignment already put at 0: what is left is rounding.
    EXPECT_LT(moved, 0.01);
    EXPECT_NEAR(events.all<ScoliosisAlignedEvent>().back().obliquityDeg, 0.0, 1e-6);
}

TEST_F(ScoliosisAnalysisTest, AnglesAreWrittenWithAPointInEveryLanguage)
{
    struct LanguageReset {
        ~LanguageReset() { Lang::setLanguageSource({}); }
    } reset;
    loadTorso();
    placeTriplet();
    for (const char* language : {"tr", "it"}) {
        SCOPED_TRACE(language);
        Lang::setLanguageSource([language] { return QString::fromLatin1(language); });
        events.clear();
        align();
        const ScoliosisAlignedEvent done = events.all<ScoliosisAlignedEvent>().back();
        const QString obliquity = QString::number(done.obliquityDeg, 'f', 1);
        ASSERT_TRUE(obliquity.contains('.')) << obliquity.toStdString();
        const QString tilt = QString::number(done.tiltDeg, 'f', 1);
        EXPECT_EQ(done.message, Lang::tr("scs_align_done").arg(obliquity, tilt).toStdString());
        EXPECT_NE(done.message, Lang::tr("en", "scs_align_done").arg(obliquity, tilt).toStdString())
            << "the language's own text";
    }
}

TEST_F(ScoliosisAnalysisTest, AlignmentWhileTheHistoryIsHeldChangesNothing)
{
    loadTorso();
    placeTriplet();
    const LandmarkSet clicked = Access::landmarks(*handler);
    const std::vector<double> posed = coordinatesOf(workingMesh()->polyData);
    Access::design(*handler).valid = true;
    Access::clinical(*handler).age = 13.0;
    const int generation = Access::mouldRequestId(*handler);

    CommandManager::HistoryLease lease = commands.acquireHistoryLease(); // as a shell build holds it
    align();
    EXPECT_EQ(events.count<ScoliosisAlignedEvent>(), 0u);
    ASSERT_EQ(statusOf(1).size(), 1u);
    EXPECT_FALSE(statusOf(1).back().ok);
    EXPECT_EQ(statusOf(1).back().message, trText("scs_align_busy"));
    EXPECT_EQ(Access::landmarks(*handler).point, clicked.point);
    EXPECT_FALSE(Access::aligned(*handler));
    EXPECT_FALSE(Access::landmarksEstimated(*handler));
    EXPECT_TRUE(Access::design(*handler).valid);
    EXPECT_EQ(Access::mouldRequestId(*handler), generation);
    EXPECT_EQ(coordinatesOf(workingMesh()->polyData), posed);
    EXPECT_TRUE(commands.undoStack().empty());

    lease.release();
    align();
    EXPECT_TRUE(Access::aligned(*handler));
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

TEST_F(ScoliosisAnalysisTest, RefusedRequestsLeaveTheStateAsItWas)
{
    struct Case {
        const char* name;
        bool scan;
        bool triplet;
        bool sameAsis; ///< both ASIS at one point: no ASIS line, no landmark frame
        bool estimate; ///< the landmark estimate request instead of the alignment
        const char* key;
        bool alignedEventNotOk;
    };
    const Case cases[] = {
        {"no scan", false, true, false, false, "scs_import_scan_first", false},
        {"no scan, estimate", false, true, false, true, "scs_import_scan_first", false},
        {"C7 only", true, false, false, false, "scs_align_needs_triplet", false},
        {"C7 only, estimate", true, false, false, true, "scs_estimate_needs_triplet", false},
        {"no frame", true, true, true, false, "scs_align_frame_failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.getMeshHandler()->meshes.erase("default");
        createHandler();
        events.clear();
        if (c.scan)
            loadTorso();
        placeTriplet();
        LandmarkSet& set = Access::landmarks(*handler);
        if (!c.triplet)
            set.placed[1] = set.placed[2] = false;
        if (c.sameAsis)
            set.point[2] = set.point[1];
        const LandmarkSet before = set;
        const std::vector<double> xyz
            = c.scan ? coordinatesOf(workingMesh()->polyData) : std::vector<double> {};

        if (c.estimate)
            bus->publish(scoliosis::ScoliosisAutoLandmarksRequestedEvent {});
        else
            align();
        EXPECT_EQ(lastLandmarkState(), trText(c.key));
        const auto alignedEvents = events.all<ScoliosisAlignedEvent>();
        if (c.alignedEventNotOk) {
            ASSERT_EQ(alignedEvents.size(), 1u);
            EXPECT_FALSE(alignedEvents[0].ok);
            EXPECT_EQ(alignedEvents[0].obliquityDeg, 0.0);
            EXPECT_EQ(alignedEvents[0].message, trText("scs_align_frame_failed_short"));
        } else {
            EXPECT_TRUE(alignedEvents.empty());
        }
        EXPECT_FALSE(Access::aligned(*handler));
        EXPECT_FALSE(Access::landmarksEstimated(*handler));
        EXPECT_EQ(Access::landmarks(*handler).point, before.point);
        EXPECT_EQ(Access::landmarks(*handler).placed, before.placed);
        EXPECT_TRUE(commands.undoStack().empty());
        if (c.scan) {
            EXPECT_EQ(coordinatesOf(workingMesh()->polyData), xyz);
        }
    }
}

TEST_F(ScoliosisAnalysisTest, AnalysisPublishesTheSurfaceAndMergedCurvesWithTheIndication)
{
    loadTorso();
    placeTriplet();
    // Without an estimate the analysis refuses on its own page.
    Access::landmarks(*handler).placed[0] = false;
    bus->publish(scoliosis::ScoliosisAnalyzeRequestedEvent {});
    EXPECT_EQ(events.count<ScoliosisAnalysisReadyEvent>(), 0u);
    ASSERT_FALSE(statusOf(2).empty());
    EXPECT_FALSE(statusOf(2).back().ok);
    EXPECT_EQ(statusOf(2).back().message, trText("scs_analysis_align_first"));

    // With the triplet the analysis aligns and estimates first.
    placeTriplet();
    events.clear();
    bus->publish(scoliosis::ScoliosisAnalyzeRequestedEvent {});
    EXPECT_TRUE(Access::aligned(*handler));
    ASSERT_EQ(events.count<ScoliosisAnalysisReadyEvent>(), 1u);
    const ScoliosisAnalysisReadyEvent surface = events.all<ScoliosisAnalysisReadyEvent>().back();
    EXPECT_TRUE(surface.surface.valid);
    EXPECT_TRUE(surface.curves.valid);
    EXPECT_FALSE(surface.curves.radiographMerged);
    EXPECT_FALSE(surface.surface.rotation.empty()) << "the trunk rotation of the sections";
    // The model raises the right back by a 10 mm hump: the back turns there.
    EXPECT_GT(surface.surface.atr, 0.0);
    EXPECT_GT(surface.surface.ribHump, 0.0);
    EXPECT_NE(surface.treatment.kind, scoliosis::kIndicationUnknown);
    EXPECT_EQ(surface.message,
        Lang::tr("scs_analysis_result")
            .arg(QString::number(surface.curves.mainThoracic.cobb, 'f', 1),
                QString::number(surface.curves.thoracolumbar.cobb, 'f', 1),
                QString::number(surface.curves.atr, 'f', 1))
            .toStdString());
    EXPECT_TRUE(statusOf(2).back().ok);
    EXPECT_EQ(statusOf(2).back().message, surface.message);

    // A radiograph and a pattern chosen by the clinician: only the merge and
    // the grading are redone, the surface values stay.
    ClinicalData clinical;
    clinical.radiographCurves.push_back({scoliosis::CurveRegion::MainThoracic, 32.0, 5, 11, 8, true});
    clinical.age = 12.0;
    clinical.rigoOverride = 4;
    events.clear();
    bus->publish(scoliosis::ScoliosisClinicalDataChangedEvent {clinical});
    ASSERT_EQ(events.count<ScoliosisAnalysisReadyEvent>(), 1u);
    const ScoliosisAnalysisReadyEvent merged = events.all<ScoliosisAnalysisReadyEvent>().back();
    EXPECT_EQ(merged.surface.mainThoracic.cobb, surface.surface.mainThoracic.cobb);
    EXPECT_EQ(merged.curves.mainThoracic.cobb, 32.0);
    EXPECT_TRUE(merged.curves.proximalStructural == (merged.curves.proximalThoracic.cobb >= 25.0));
    EXPECT_EQ(merged.curves.rigoType, 4);
    EXPECT_TRUE(merged.treatment.fromRadiograph);
    EXPECT_EQ(merged.clinical.age, 12.0);
    EXPECT_EQ(
        merged.message.rfind(Lang::tr("scs_analysis_result_rx").section('%', 0, 0).toStdString(), 0), 0u)
        << merged.message;
    EXPECT_NE(merged.message.find("32.0"), std::string::npos) << merged.message;
}

TEST_F(ScoliosisAnalysisTest, ClinicalDataBeforeTheAnalysisRunsIt)
{
    loadTorso();
    placeTriplet();
    ClinicalData clinical;
    bus->publish(scoliosis::ScoliosisClinicalDataChangedEvent {clinical});
    EXPECT_EQ(events.count<ScoliosisAnalysisReadyEvent>(), 0u) << "nothing estimated yet";
    align();
    clinical.age = 14.0;
    bus->publish(scoliosis::ScoliosisClinicalDataChangedEvent {clinical});
    ASSERT_EQ(events.count<ScoliosisAnalysisReadyEvent>(), 1u);
    EXPECT_TRUE(Access::analysisReady(*handler));
    EXPECT_EQ(events.all<ScoliosisAnalysisReadyEvent>().back().clinical.age, 14.0);
}

TEST_F(ScoliosisAnalysisTest, MovingAFrameLandmarkRealignsAndAnotherOneReestimates)
{
    alignAndAnalyse();
    Access::design(*handler).valid = true;
    Access::mouldRunning(*handler) = true; // a run is under way: the request waits for it

    // The left axilla clicked again: a new estimate, the analysis rerun, a mould run asked for.
    Access::landmarks(*handler).place(
        LandmarkIndex::AxillaLeft, Access::analysisLandmarks(*handler).axillaLeft);
    Access::onLandmarkEdited(*handler, 4);
    EXPECT_EQ(commands.undoStack().size(), 1u) << "no realignment";
    EXPECT_EQ(events.count<ScoliosisAnalysisReadyEvent>(), 1u);
    EXPECT_TRUE(Access::mouldRerun(*handler));

    // ASIS-L 10 mm higher tilts the landmark frame by about 3 degrees: realigned.
    Vec3 asis = Access::landmarks(*handler).at(LandmarkIndex::AsisLeft);
    asis[2] += 10.0;
    Access::landmarks(*handler).place(LandmarkIndex::AsisLeft, asis);
    Access::onLandmarkEdited(*handler, 1);
    EXPECT_EQ(commands.undoStack().size(), 2u);
    EXPECT_NEAR(events.all<ScoliosisAlignedEvent>().back().obliquityDeg,
        std::asin(10.0 / std::hypot(10.0, 2.0 * testsupport::SyntheticTorso::kAsisX)) * kDeg, 1e-6);
    EXPECT_FALSE(Access::design(*handler).valid) << "a new alignment clears the design";
}

TEST_F(ScoliosisAnalysisTest, AStandingScanWithNoiseAndAStrayVertexGivesTheModelsCurve)
{
    // A patient standing in the scanner: turned 70 degrees about the
    // scanner's vertical, leaning a few degrees, far from its origin.
    pose = {{0.1, 0.05, 1.0}, 70.0, {300.0, -150.0, 900.0}};
    const auto analyse = [&](vtkSmartPointer<vtkPolyData> surface) {
        scene.getMeshHandler()->meshes.erase("default");
        createHandler();
        events.clear();
        loadTorso(std::move(surface));
        placeTriplet();
        bus->publish(scoliosis::ScoliosisAnalyzeRequestedEvent {});
        EXPECT_TRUE(Access::aligned(*handler));
        EXPECT_TRUE(Access::landmarksEstimated(*handler));
        EXPECT_EQ(events.count<ScoliosisAnalysisReadyEvent>(), 1u);
        return Access::surfaceCurves(*handler);
    };
    const double truth = torsoModel.spineCobbAngle();
    vtkSmartPointer<vtkPolyData> clean = testsupport::SyntheticTorso().build();
    testsupport::realscan::makeScanLike(clean, 0.0, pose, false);
    const scoliosis::CurveSummary cleanCurves = analyse(clean);
    ASSERT_TRUE(cleanCurves.valid);

    // Scanner noise and a vertex left in the air 400 mm off the torso.
    vtkSmartPointer<vtkPolyData> scan = testsupport::SyntheticTorso().build();
    testsupport::realscan::makeScanLike(scan, 0.4, pose, true);
    const scoliosis::CurveSummary curves = analyse(scan);
    ASSERT_TRUE(curves.valid);
    // The model's Cobb-like angle is that of the continuous curve; the
    // tilts between level points two levels apart read up to 2 degrees less.
    for (const scoliosis::CurveSummary* c : {&cleanCurves, &curves}) {
        EXPECT_TRUE(c->mainThoracic.convexRight);
        EXPECT_NEAR(c->mainThoracic.cobb, truth, 2.5);
    }
    EXPECT_NEAR(curves.atr, cleanCurves.atr, 1.0) << "0.4 mm of noise against a 10 mm hump";
}

} // namespace
} // namespace scoliosis_test
