// The pure parts of the helmet target: the section choice of the spectrum
// fallback, the decimation count, the relief transfer, and one full target
// computation on an ellipsoid head.

#include "tools/helmet/geometry/HelmetReliefField.h"
#include "tools/helmet/geometry/HelmetTargetCompute.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"

#include "support/MeshFactory.h"
#include "support/RealScanTraits.h"
#include "support/SyntheticHead.h"
#include "tools/headanalysis/CranialIndices.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellLocator.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkQuadricDecimation.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using testsupport::MeshFactory;

TEST(HelmetTargetComputeTest, SectionChoiceFollowsTheRequestedShape)
{
    struct Case {
        const char* what;
        double sym, ratio, local, targetCi, targetCvai, headCi, headCvai;
        double alpha, desiredCi, minWeight, maxWeight, damping;
    };
    const Case cases[] = {
        {"no target CVAI: sym clamped", 1.4, 0.3, -1.0, 0.0, -1.0, 82.0, 8.0, 1.0, 82.0, 0.3, 0.3, 1.0},
        {"target CVAI 5 of 8", 1.0, 0.3, 0.25, 0.0, 5.0, 82.0, 8.0, 0.375, 82.0, 0.3, 0.3, 0.75},
        {"target CVAI above the head's", 1.0, 0.3, 2.0, 0.0, 9.0, 82.0, 8.0, 0.0, 82.0, 0.3, 0.3, 0.0},
        {"wide head held at 90, weight raised", 1.0, 0.2, 0.0, 0.0, -1.0, 93.0, 8.0, 1.0, 90.0, 0.85, 0.85, 1.0},
        {"0.3 off the target CI: weight kept", 1.0, 0.2, 0.0, 75.0, -1.0, 75.3, 8.0, 1.0, 75.0, 0.2, 0.2, 1.0},
        {"nothing measured", 1.0, 0.6, 0.0, 0.0, -1.0, 0.0, 0.0, 1.0, 80.0, 0.0, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpectrumSectionChoice s =
            spectrumSectionChoice(c.sym, c.ratio, c.local, c.targetCi, c.targetCvai, c.headCi, c.headCvai);
        EXPECT_NEAR(s.alpha, c.alpha, 1e-12);
        EXPECT_NEAR(s.desiredCi, c.desiredCi, 1e-12);
        EXPECT_GE(s.ciWeight, c.minWeight - 1e-12);
        EXPECT_LE(s.ciWeight, c.maxWeight + 1e-12);
        EXPECT_NEAR(s.harmonicDamping, c.damping, 1e-12);
    }
    EXPECT_DOUBLE_EQ(requestedTargetCi(0.0, 92.4, 82.0), 90.0);
    EXPECT_DOUBLE_EQ(requestedTargetCi(0.0, 70.0, 82.0), 75.0);
    EXPECT_DOUBLE_EQ(requestedTargetCi(0.0, 0.0, 82.0), 82.0);
}

TEST(HelmetTargetComputeTest, AMissOfMoreThanTheToleranceEitherWayIsAMiss)
{
    struct Case {
        const char* what;
        double askedCvai, askedCi, headCvai, builtCvai, builtCi;
        bool cvai, ci;
    };
    const Case cases[] = {
        {"both within half a point", 4.0, 83.0, 7.5, 4.5, 82.5, false, false},
        {"CVAI above the ask", 4.0, 83.0, 7.5, 4.6, 83.0, true, false},
        {"CVAI below the ask", 4.0, 83.0, 7.5, 3.4, 83.0, true, false},
        {"CI below the ask", 4.0, 83.0, 7.5, 4.0, 82.4, false, true},
        {"CI above the ask", 4.0, 77.0, 7.5, 4.0, 78.9, false, true},
        {"CVAI asked above the head's: a lower CVAI meets it", 8.0, 80.0, 7.5, 6.0, 80.0, false, false},
        {"CVAI asked above the head's: a higher one does not", 8.0, 80.0, 7.5, 8.6, 80.0, true, false},
        {"no CVAI asked, CI not measured", -1.0, 83.0, 7.5, 1.0, 0.0, false, false},
        {"no CI asked", 4.0, 0.0, 7.5, 4.0, 90.0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TargetAskMiss miss = targetAskMiss(c.askedCvai, c.askedCi, c.headCvai, c.builtCvai, c.builtCi);
        EXPECT_EQ(miss.cvai, c.cvai);
        EXPECT_EQ(miss.ci, c.ci);
        EXPECT_EQ(miss.any(), c.cvai || c.ci);
    }
}

TEST(HelmetTargetComputeTest, DecimationAimsAtOneTrianglePerSevenTenthsSquareMillimetre)
{
    EXPECT_EQ(targetDecimationCount(40000.0, 100000), 57599); // 57 599.99... truncated
    EXPECT_EQ(targetDecimationCount(40000.0, 50000), 0);       // would not reduce
    EXPECT_EQ(targetDecimationCount(0.0, 1000), 0);
    EXPECT_EQ(targetDecimationCount(100.0, 0), 0);
}

vtkSmartPointer<vtkPolyData> decimated(vtkPolyData* mesh)
{
    auto decimate = vtkSmartPointer<vtkQuadricDecimation>::New();
    decimate->SetInputData(mesh);
    decimate->SetTargetReduction(0.6);
    decimate->Update();
    return decimate->GetOutput();
}

TEST(HelmetTargetComputeTest, ReliefIsCopiedOrCarriedToTheNearestPoint)
{
    auto full = MeshFactory::ellipsoidHead({.targetTriangles = 4000});
    std::vector<float> relief(static_cast<std::size_t>(full->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < full->GetNumberOfPoints(); ++i)
        relief[static_cast<std::size_t>(i)] = static_cast<float>(full->GetPoint(i)[2]); // height as relief

    const ReliefFieldResult same = attachReliefField(full, full, relief, 0.4);
    EXPECT_TRUE(same.valid);
    EXPECT_EQ(same.minMm, 0.0);
    EXPECT_EQ(same.maxMm, 1.0); // the colour range never ends below 1 mm
    auto* copied = vtkFloatArray::SafeDownCast(full->GetPointData()->GetArray("HelmetReliefMm"));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetValue(17), relief[17]);

    auto coarse = decimated(full);
    ASSERT_LT(coarse->GetNumberOfPoints(), full->GetNumberOfPoints());
    const ReliefFieldResult carried = attachReliefField(coarse, full, relief, 6.5);
    EXPECT_TRUE(carried.valid);
    EXPECT_EQ(carried.maxMm, 6.5);
    auto* values = vtkFloatArray::SafeDownCast(coarse->GetPointData()->GetArray("HelmetReliefMm"));
    ASSERT_NE(values, nullptr);
    // Each value is the height of a nearby full-resolution point: within an edge length of its own height.
    for (vtkIdType i = 0; i < coarse->GetNumberOfPoints(); ++i)
        ASSERT_NEAR(values->GetValue(i), coarse->GetPoint(i)[2], 8.0) << "point " << i;

    // A second call replaces the array; a short value list attaches nothing and keeps it.
    attachReliefField(coarse, full, relief, 1.0);
    int named = 0;
    for (int a = 0; a < coarse->GetPointData()->GetNumberOfArrays(); ++a)
        named += std::string(coarse->GetPointData()->GetArrayName(a) ? coarse->GetPointData()->GetArrayName(a) : "")
                 == "HelmetReliefMm";
    EXPECT_EQ(named, 1);
    vtkDataArray* kept = coarse->GetPointData()->GetArray("HelmetReliefMm");
    std::vector<float> shortList(relief.begin(), relief.end() - 1);
    EXPECT_FALSE(attachReliefField(coarse, full, shortList, 1.0).valid);
    EXPECT_EQ(coarse->GetPointData()->GetArray("HelmetReliefMm"), kept);
}

TEST(HelmetTargetComputeTest, FullJobDecimatesCarriesReliefAndAssessesBothHeads)
{
    HelmetTargetJobInput input;
    input.head = MeshFactory::ellipsoidHead({.targetTriangles = 120000});
    input.targetCvaiPct = -1.0;
    input.targetCiPct = 95.0; // a wider head: the symmetric ellipsoid has to grow
    input.coarseSampling = false;
    input.earLevelZ = std::numeric_limits<double>::quiet_NaN();
    std::vector<int> progress;
    const HelmetTargetResult r =
        runHelmetTargetJob(input, [&progress](int p) { progress.push_back(p); }, 1234.0);

    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.via, "GrowthShell");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 40);
    EXPECT_TRUE(r.watertight);
    EXPECT_TRUE(r.profileValid);
    // The ellipsoid's surface is far below 120 000 x 0.694 mm², so the target is decimated.
    EXPECT_LT(r.mesh->GetNumberOfPolys(), input.head->GetNumberOfPolys());
    EXPECT_TRUE(r.reliefValid);
    EXPECT_EQ(r.mesh->GetPointData()->GetArray("HelmetReliefMm")->GetNumberOfTuples(), r.mesh->GetNumberOfPoints());
    ASSERT_TRUE(r.scanAssessment && r.targetAssessment);
    EXPECT_EQ(r.scanAssessment->assessedAtSecs, 1234.0);
    EXPECT_EQ(r.targetAssessment->assessedAtSecs, 1234.0);
    EXPECT_GT(input.head->GetNumberOfPoints(), 0); // the job's input head is left alone
}

TEST(HelmetTargetComputeTest, LivePreviewSkipsAssessmentsAndDecimation)
{
    HelmetTargetJobInput input;
    input.head = MeshFactory::ellipsoidHead({.targetTriangles = 20000});
    input.coarseSampling = true;
    input.live = true;
    input.earLevelZ = std::numeric_limits<double>::quiet_NaN();
    const HelmetTargetResult r = runHelmetTargetJob(input, {}, 0.0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.mesh->GetNumberOfPoints(), input.head->GetNumberOfPoints()); // growth shell keeps the scan's points
    EXPECT_FALSE(r.scanAssessment);
    EXPECT_FALSE(r.targetAssessment);
}

TEST(HelmetTargetComputeTest, WithoutARadialFieldTheMirrorTargetIsUsed)
{
    // A flat sheet has no head sections: the growth shell gives nothing and
    // the spectrum declines, so the mirror of the sheet is the target.
    std::vector<int> progress;
    const HelmetTargetResult r = computeHelmetTarget(MeshFactory::flatGrid(60, 60, 2.0), true, {},
        [&progress](int p) { progress.push_back(p); }, 1.0, 0.5, 0.0, 0.0, -1.0, 0.0, 0.0, 10.0, CalvariaLandmarks {},
        std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.via, "Mirror");
    EXPECT_EQ(progress, (std::vector<int> {40, 70}));
    EXPECT_EQ(r.targetCiPct, 0.0);
    EXPECT_EQ(r.targetCvaiPct, 0.0);
    EXPECT_FALSE(r.calvariaMesh); // the crop refused the sheet and said so
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_EQ(r.warnings.back(), "kalvarya kırpma geçersiz — tam kafa ile devam edildi");
}

// A second head 400 mm to the side is no part of the head: the target is
// computed on the largest shell, and the warning says the rest was set aside.
TEST(HelmetTargetComputeTest, ASecondShellBesideTheHeadIsSetAsideAndSaid)
{
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 8000});
    auto twins = vtkSmartPointer<vtkAppendPolyData>::New();
    twins->AddInputData(head);
    auto move = vtkSmartPointer<vtkTransform>::New();
    move->Translate(400.0, 0.0, 0.0);
    auto moved = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    moved->SetInputData(head);
    moved->SetTransform(move);
    twins->AddInputConnection(moved->GetOutputPort());
    twins->Update();
    HelmetTargetJobInput input;
    input.targetCvaiPct = -1.0;
    input.earLevelZ = std::numeric_limits<double>::quiet_NaN();
    input.head = head;
    const HelmetTargetResult single = runHelmetTargetJob(input, {}, 0.0);
    input.head = twins->GetOutput();
    const HelmetTargetResult r = runHelmetTargetJob(input, {}, 0.0);
    ASSERT_TRUE(single.ok);
    ASSERT_TRUE(r.ok);
    EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), helmet::setAsideShellsWarning(1)), r.warnings.end());
    double b[6];
    r.mesh->GetBounds(b);
    EXPECT_LT(b[1], 200.0); // the target covers the first head only
    EXPECT_NEAR(r.mesh->GetNumberOfPoints(), single.mesh->GetNumberOfPoints(), 0.02 * single.mesh->GetNumberOfPoints());
}

TEST(HelmetTargetComputeTest, NoHeadGivesNoTarget)
{
    const HelmetTargetResult r = computeHelmetTarget(vtkSmartPointer<vtkPolyData>::New(), true, {}, {}, 1.0, 0.0,
        0.0, 0.0, -1.0, 0.0, 0.0, 10.0, CalvariaLandmarks {}, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.mesh);
    EXPECT_FALSE(computeVolumeProfileResult(nullptr, 4.0).profileValid);
}

} // namespace

namespace {

/// The plagiocephalic test head (CVAI about 7.5 %, CI about 79 %), light
/// enough for several full target runs.
vtkSmartPointer<vtkPolyData> plagiocephalicHead()
{
    static const testsupport::SyntheticHead head([] {
        testsupport::SyntheticHeadParams params = testsupport::SyntheticHead::plagiocephalic();
        params.targetTriangles = 60000;
        return params;
    }());
    return head.mesh();
}

HelmetTargetJobInput plagiocephalicJob(double targetCvaiPct, double targetCiPct, double shellOffsetMm)
{
    HelmetTargetJobInput input;
    input.head = plagiocephalicHead();
    input.targetCvaiPct = targetCvaiPct;
    input.targetCiPct = targetCiPct;
    input.shellOffsetMm = shellOffsetMm;
    input.coarseSampling = false;
    input.earLevelZ = 0.0;
    return input;
}

} // namespace

// The built target reaches the asked CVAI and CI as the cross-section panel
// measures them (caliper widths of the widest section), and the result
// carries those measured figures of head and target.
TEST(HelmetTargetComputeTest, TargetReachesTheAskedCvaiAndCiAsThePanelMeasuresThem)
{
    const CranialIndices head = computeCranialIndices(plagiocephalicHead());
    ASSERT_TRUE(head.valid);
    struct Ask {
        double cvai, ci, growthMm;
    };
    // Rows three to eight with a growth allowance (the request's default is
    // 10 mm, the panel's largest 20 mm), which lifts the flat side past the
    // symmetric shape when not steered; a CI asked above the head's then
    // lifts the flat side too, and 2.0 % / 85 % was built as 1.51 % with 4 mm
    // and 3.05 % with 10 mm when the two indices were steered apart. The
    // allowance's ramp (none below 1 mm of growth, all of it from 4 mm) makes
    // each figure a near cliff of the shell's input: 4.0 % / 83 % with 10 mm
    // was built as 3.59 % / 84.79 % when the inputs themselves were steered.
    // The last row is the panel's own first ask for this head: a CVAI 5
    // points below the head's but not under 2.5, the head's CI, no allowance.
    // Within 0.3 point: the steering stops within 0.15, the decimation of the
    // full run moves the figures a little.
    constexpr double kWithin = 0.3;
    for (const Ask ask : {Ask {4.0, 82.0, 0.0}, Ask {2.0, 85.0, 0.0}, Ask {4.0, 81.0, 4.0},
             Ask {2.0, 85.0, 4.0}, Ask {0.0, 0.0, 10.0}, Ask {2.0, 85.0, 10.0}, Ask {4.0, 83.0, 10.0},
             Ask {4.0, 83.0, 20.0}, Ask {2.5, 79.2, 0.0}}) {
        SCOPED_TRACE(
            testing::Message() << "CVAI " << ask.cvai << " CI " << ask.ci << " growth " << ask.growthMm);
        const HelmetTargetResult r
            = runHelmetTargetJob(plagiocephalicJob(ask.cvai, ask.ci, ask.growthMm), {}, 0.0);
        ASSERT_TRUE(r.ok);
        const CranialIndices built = computeCranialIndices(r.mesh);
        std::printf(
            "asked CVAI %.1f CI %.1f growth %.0f: head %.2f / %.2f, built %.2f / %.2f (result %.2f / %.2f)\n",
            ask.cvai, ask.ci, ask.growthMm, head.cvaiPercent, head.cephalicIndex, built.cvaiPercent,
            built.cephalicIndex, r.targetCvaiPct, r.targetCiPct);
        EXPECT_NEAR(built.cvaiPercent, ask.cvai, kWithin);
        if (ask.ci > 0.0) {
            EXPECT_NEAR(built.cephalicIndex, ask.ci, kWithin);
        }
        EXPECT_NEAR(r.targetCvaiPct, built.cvaiPercent, 1e-9) << "the result prints the built target's CVAI";
        EXPECT_NEAR(r.targetCiPct, built.cephalicIndex, 1e-9) << "the result prints the built target's CI";
        EXPECT_NEAR(r.headCvaiPct, head.cvaiPercent, 1e-9);
        EXPECT_NEAR(r.headCiPct, head.cephalicIndex, 1e-9);
    }
}

// The same head as a scanner gives it: 0.3 mm of noise on every point (the
// caliper widths the steering measures wobble with it) and a stray vertex
// far off; the asked figures near the page's usual ask are still met.
TEST(HelmetTargetComputeTest, OnAScanLikeHeadTheTargetStillReachesTheAsk)
{
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->DeepCopy(plagiocephalicHead());
    testsupport::realscan::makeScanLike(scan, 0.3, {.angleDeg = 0.0, .shift = {0.0, 0.0, 0.0}}, true);
    const CranialIndices head = computeCranialIndices(scan);
    ASSERT_TRUE(head.valid);
    HelmetTargetJobInput input = plagiocephalicJob(4.0, 83.0, 10.0);
    input.head = scan;
    const HelmetTargetResult r = runHelmetTargetJob(input, {}, 0.0);
    ASSERT_TRUE(r.ok);
    const CranialIndices built = computeCranialIndices(r.mesh);
    std::printf("scan-like head %.2f / %.2f, asked 4.0 / 83.0 with 10 mm: built %.2f / %.2f\n",
        head.cvaiPercent, head.cephalicIndex, built.cvaiPercent, built.cephalicIndex);
    EXPECT_NEAR(built.cvaiPercent, 4.0, 0.3);
    EXPECT_NEAR(built.cephalicIndex, 83.0, 0.3);
    EXPECT_NEAR(r.targetCvaiPct, built.cvaiPercent, 1e-9);
    EXPECT_NEAR(r.targetCiPct, built.cephalicIndex, 1e-9);
}

// No correction asked (the target CVAI above the head's, no target CI): the
// target is the head itself, in the live preview and in the full run.
TEST(HelmetTargetComputeTest, WithoutACorrectionTheTargetIsTheHead)
{
    vtkPolyData* head = plagiocephalicHead();
    const auto furthestFrom = [](vtkPolyData* surface, vtkPolyData* points) {
        vtkNew<vtkCellLocator> locator;
        locator->SetDataSet(surface);
        locator->BuildLocator();
        double worst = 0.0;
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            double closest[3], d2 = 0.0;
            vtkIdType cell = -1;
            int sub = 0;
            locator->FindClosestPoint(points->GetPoint(i), closest, cell, sub, d2);
            worst = std::max(worst, std::sqrt(d2));
        }
        return worst;
    };
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live preview" : "full run");
        HelmetTargetJobInput input = plagiocephalicJob(20.0, 0.0, 10.0);
        input.live = live;
        input.coarseSampling = live;
        const HelmetTargetResult r = runHelmetTargetJob(input, {}, 0.0);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.headUnchanged);
        const double worst = std::max(furthestFrom(head, r.mesh), furthestFrom(r.mesh, head));
        std::printf("no correction (%s): furthest %.4f mm\n", live ? "live" : "full", worst);
        EXPECT_LE(worst, 0.01);
        EXPECT_NEAR(r.targetCvaiPct, r.headCvaiPct, 1e-9);
        EXPECT_NEAR(r.targetCiPct, r.headCiPct, 1e-9);
    }
}

// The live preview (coarse sampling) lands where the build does for the
// hardest asks of the table: 4.0 % / 83 % with 10 and 20 mm of growth were
// previewed 0.3 and 0.6 point off while the build met them. An ask growth
// cannot give (a CI well below the head's: the lengthening and its allowance
// even the head out below the asked CVAI) is said to be out of reach.
TEST(HelmetTargetComputeTest, ThePreviewShowsWhatTheBuildGives)
{
    struct Ask {
        double cvai, ci, growthMm;
        bool met;
    };
    for (const Ask ask :
        {Ask {4.0, 83.0, 10.0, true}, Ask {4.0, 83.0, 20.0, true}, Ask {5.0, 77.0, 10.0, false}}) {
        SCOPED_TRACE(
            testing::Message() << "CVAI " << ask.cvai << " CI " << ask.ci << " growth " << ask.growthMm);
        HelmetTargetJobInput live = plagiocephalicJob(ask.cvai, ask.ci, ask.growthMm);
        live.coarseSampling = true;
        live.live = true;
        const HelmetTargetResult preview = runHelmetTargetJob(live, {}, 0.0);
        const HelmetTargetResult build
            = runHelmetTargetJob(plagiocephalicJob(ask.cvai, ask.ci, ask.growthMm), {}, 0.0);
        ASSERT_TRUE(preview.ok);
        ASSERT_TRUE(build.ok);
        std::printf("asked %.1f / %.1f / %.0f: preview %.2f / %.2f, build %.2f / %.2f\n", ask.cvai, ask.ci,
            ask.growthMm, preview.targetCvaiPct, preview.targetCiPct, build.targetCvaiPct, build.targetCiPct);
        for (const HelmetTargetResult* r : {&preview, &build}) {
            const TargetAskMiss miss
                = targetAskMiss(ask.cvai, ask.ci, r->headCvaiPct, r->targetCvaiPct, r->targetCiPct);
            EXPECT_EQ(miss.any(), !ask.met);
            EXPECT_EQ(r->cvaiOutOfReach, !ask.met);
            if (ask.met) {
                EXPECT_NEAR(r->targetCvaiPct, ask.cvai, 0.3);
                EXPECT_NEAR(r->targetCiPct, ask.ci, 0.3);
            }
        }
        EXPECT_NEAR(preview.targetCvaiPct, build.targetCvaiPct, kTargetIndexTolerancePct);
        EXPECT_NEAR(preview.targetCiPct, build.targetCiPct, kTargetIndexTolerancePct);
    }
}

// The live preview keeps what it takes from the head alone from one step of
// a drag to the next. Each step must give what a job on a fresh start gives,
// to the bit: another ask on the same head, the same head with one point
// moved (a new head, not the kept one), other ear landmarks (another crop).
TEST(HelmetTargetComputeTest, EachStepOfADragGivesWhatAFreshJobGives)
{
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->DeepCopy(plagiocephalicHead());
    double p[3];
    moved->GetPoint(100, p);
    moved->GetPoints()->SetPoint(100, p[0] + 1.0, p[1], p[2]);
    struct Step {
        const char* name;
        vtkSmartPointer<vtkPolyData> head;
        double growthMm;
        bool ears;
    };
    const std::vector<Step> drag {{"first step", plagiocephalicHead(), 10.0, false},
        {"more growth", plagiocephalicHead(), 14.0, false}, {"a point moved", moved, 14.0, false},
        {"ear landmarks", moved, 14.0, true}};
    const auto job = [](const Step& step) {
        HelmetTargetJobInput input = plagiocephalicJob(4.0, 83.0, step.growthMm);
        input.head = vtkSmartPointer<vtkPolyData>::New();
        input.head->DeepCopy(step.head); // the handler copies the scene's head for every job
        input.coarseSampling = true;
        input.live = true;
        if (step.ears) {
            double b[6];
            step.head->GetBounds(b);
            input.landmarks.hasEars = true;
            input.landmarks.leftEar = {b[0], 0.5 * (b[2] + b[3]), 0.0};
            input.landmarks.rightEar = {b[1], 0.5 * (b[2] + b[3]), 0.0};
        }
        return runHelmetTargetJob(std::move(input), {}, 0.0);
    };
    clearHelmetTargetHeadWork();
    std::vector<HelmetTargetResult> dragged;
    for (const Step& step : drag)
        dragged.push_back(job(step));
    for (std::size_t k = 0; k < drag.size(); ++k) {
        SCOPED_TRACE(drag[k].name);
        clearHelmetTargetHeadWork();
        const HelmetTargetResult fresh = job(drag[k]);
        const HelmetTargetResult& step = dragged[k];
        ASSERT_TRUE(fresh.ok);
        ASSERT_TRUE(step.ok);
        EXPECT_EQ(step.targetCvaiPct, fresh.targetCvaiPct);
        EXPECT_EQ(step.targetCiPct, fresh.targetCiPct);
        EXPECT_EQ(step.headCvaiPct, fresh.headCvaiPct);
        EXPECT_EQ(step.headCiPct, fresh.headCiPct);
        EXPECT_EQ(step.warnings, fresh.warnings);
        ASSERT_EQ(step.mesh->GetNumberOfPoints(), fresh.mesh->GetNumberOfPoints());
        bool same = true;
        for (vtkIdType i = 0; i < fresh.mesh->GetNumberOfPoints() && same; ++i)
            for (int a = 0; a < 3; ++a)
                same = same && step.mesh->GetPoint(i)[a] == fresh.mesh->GetPoint(i)[a];
        EXPECT_TRUE(same);
        ASSERT_EQ(static_cast<bool>(step.calvariaMesh), static_cast<bool>(fresh.calvariaMesh));
        if (fresh.calvariaMesh)
            EXPECT_EQ(step.calvariaMesh->GetNumberOfPoints(), fresh.calvariaMesh->GetNumberOfPoints());
    }
    EXPECT_NE(dragged[0].targetCiPct, dragged[1].targetCiPct); // the asks differ
}
