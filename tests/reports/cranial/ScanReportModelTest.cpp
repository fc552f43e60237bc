#include "reports/cranial/ScanReportModel.h"

#include "core/EventBus.h"
#include "core/HsdDeformityEvents.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/SyntheticHead.h"
#include "support/TransformedMesh.h"
#include "tools/hsd/HsdDeformityHandler.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

using namespace cranialreport;

namespace {

HeadSlicerSliceRow slicerRow(int level, double circumference, double d1 = 140.0, double d2 = 140.0)
{
    HeadSlicerSliceRow row;
    row.roundedHeightMm = level;
    row.heightMm = level;
    row.apChordMm = 160.0;
    row.mlChordMm = 128.0;
    row.diagonal1Mm = d1;
    row.diagonal2Mm = d2;
    row.hullPerimeterMm = circumference;
    row.slabVolumeMm3 = 50000.0;
    row.q1VolumeMm3 = row.q2VolumeMm3 = row.q3VolumeMm3 = row.q4VolumeMm3 = 12500.0;
    return row;
}

QList<int> levelsOf(const ScanReportScan& scan)
{
    QList<int> levels;
    for (const ScanReportSliceRow& row : scan.slices)
        levels << row.level;
    return levels;
}

/// A tall aligned head: every level up to about 110 mm can be measured.
vtkSmartPointer<vtkPolyData> tallHead()
{
    static const vtkSmartPointer<vtkPolyData> head
        = testsupport::MeshFactory::ellipsoidHead({.radiusX = 70.0, .radiusY = 85.0, .radiusZ = 120.0});
    return head;
}

CranialPatientDemographics patientBornOn(const QDate& birth)
{
    CranialPatientDemographics patient;
    patient.birthDate = birth;
    patient.gender = QStringLiteral("Erkek");
    return patient;
}

} // namespace

TEST(ScanReportModelTest, SlicerRowsAreAcceptedOncePerLevelAboveTheLimits)
{
    ScanReportInput input;
    input.metrics = {slicerRow(50, 420.0, 150.0, 140.0), slicerRow(40, 410.0), slicerRow(50, 999.0),
        slicerRow(60, 99.9), slicerRow(0, 400.0), slicerRow(30, 380.0)};
    const ScanReportScan scan = measureReportScan(input, {}, {}, true);

    ASSERT_EQ(levelsOf(scan), (QList<int> {30, 40, 50}));
    const ScanReportSliceRow& row50 = scan.slices[2];
    EXPECT_DOUBLE_EQ(row50.circumference, 420.0); // the first entry of level 50 wins
    EXPECT_DOUBLE_EQ(row50.cephalicIndex, 80.0);
    EXPECT_DOUBLE_EQ(row50.cva, 10.0);
    EXPECT_NEAR(row50.cvai, 10.0 / 140.0 * 100.0, 1e-9);
    EXPECT_TRUE(row50.hasQuadrants);
    EXPECT_EQ(row50.slabFromLevel, 40);
    EXPECT_EQ(scan.slices[0].slabFromLevel, 0);
    // No mesh: no contours, no height, no widest slice, nothing measured.
    EXPECT_TRUE(row50.contour.empty());
    EXPECT_EQ(scan.headHeightMm, 0.0);
    EXPECT_FALSE(scan.hasMaxCircumference);
    EXPECT_FALSE(scan.volumes.valid);
    EXPECT_FALSE(scan.earShift.valid);
    EXPECT_FALSE(scan.frontalAngle.has_value());
}

TEST(ScanReportModelTest, MaximumCircumferenceRowIsMarkedOrMeasured)
{
    ScanReportInput near;
    near.metrics = {slicerRow(69, 400.0), slicerRow(71, 395.0), slicerRow(73, 390.0)};
    near.maxSlice = slicerRow(71, 430.0);
    near.hasMaxSlice = true;
    const ScanReportScan marked = measureReportScan(near, {}, {}, true);
    EXPECT_EQ(marked.maxCircumferenceLevel, 71);
    EXPECT_TRUE(marked.slices[1].isMaxCircumference);
    EXPECT_DOUBLE_EQ(marked.maxCircumferenceCm, 43.0);

    // Rows 2 mm off are other planes: without a mesh to measure the widest
    // slice on, no row stands for it.
    near.metrics = {slicerRow(69, 400.0), slicerRow(73, 390.0)};
    const ScanReportScan unmarked = measureReportScan(near, {}, {}, true);
    EXPECT_EQ(unmarked.maxCircumferenceLevel, 0);
    EXPECT_FALSE(unmarked.slices[0].isMaxCircumference || unmarked.slices[1].isMaxCircumference);
    EXPECT_DOUBLE_EQ(unmarked.maxCircumferenceCm, 43.0);

    ScanReportInput far = near;
    far.mesh = tallHead();
    far.metrics = {slicerRow(60, 400.0), slicerRow(80, 390.0)};
    const ScanReportScan inserted = measureReportScan(far, {}, {}, true);
    ASSERT_EQ(levelsOf(inserted), (QList<int> {60, 71, 80}));
    EXPECT_TRUE(inserted.slices[1].isMaxCircumference);
    EXPECT_TRUE(inserted.slices[1].measuredForReport);
    EXPECT_FALSE(inserted.slices[1].contour.empty());
    EXPECT_EQ(inserted.slices[2].slabFromLevel, 60); // slab starts are not recomputed
    EXPECT_EQ(inserted.maxCircumferenceLevel, 71);

    // Without ensureMaxRow (the previous scan of a pair) only the value is kept.
    const ScanReportScan previous = measureReportScan(far, {}, {}, false);
    EXPECT_EQ(levelsOf(previous), (QList<int> {60, 80}));
    EXPECT_TRUE(previous.hasMaxCircumference);
    EXPECT_EQ(previous.maxCircumferenceLevel, 0);
}

TEST(ScanReportModelTest, SummaryLevelPrefersTheWidestThenTheLowerLevel)
{
    ScanReportInput input;
    input.metrics = {slicerRow(60, 420.0), slicerRow(50, 420.0), slicerRow(40, 410.0)};
    const ScanReportScan scan = measureReportScan(input, {}, {}, false);
    EXPECT_EQ(chooseSummaryLevel(scan.slices), 50);
    EXPECT_EQ(chooseSummaryLevel(scan.slices, {40, 60}), 60);
    EXPECT_EQ(chooseSummaryLevel(scan.slices, {45}), 0);
    EXPECT_EQ(chooseSummaryLevel({}), 0);
}

TEST(ScanReportModelTest, FlatteningSidesOfTheSummaryRow)
{
    struct Case {
        double d1, d2, q3, q4;
        int diagonalSide, quadrantSide;
        bool noAsymmetry;
    };
    for (const Case& c : {Case {140.0, 142.9, 100000, 96000, 0, 0, true},
             Case {140.0, 146.0, 100000, 96000, 2, 0, false}, Case {140.0, 146.0, 100000, 94000, 2, 1, false},
             Case {150.0, 140.0, 94000, 100000, 1, 2, false}}) {
        ScanReportSliceRow row;
        row.diagonal1 = c.d1;
        row.diagonal2 = c.d2;
        row.q1 = row.q2 = 100000;
        row.q3 = c.q3;
        row.q4 = c.q4;
        const FlatteningSides sides = flatteningSidesOf(&row);
        EXPECT_EQ(sides.axisSide, c.diagonalSide) << c.d2 << " " << c.q4;
        EXPECT_EQ(sides.quadrantSide, c.quadrantSide) << c.d2 << " " << c.q4;
        EXPECT_EQ(sides.noMarkedAsymmetry, c.noAsymmetry);
    }
    EXPECT_EQ(flatteningSidesOf(nullptr).axisSide, 0);
}

TEST(ScanReportModelTest, SingleScanModelOnAHead)
{
    CranialPatientDemographics patient = patientBornOn(QDate(2025, 1, 1));
    patient.evalDate = QDate(2025, 7, 1);
    patient.tapeOfcCm = 44.5;
    ScanReportInput input;
    input.mesh = tallHead();
    input.metrics = {slicerRow(30, 480.0), slicerRow(50, 470.0)};
    input.presetImages.insert(QStringLiteral("top"), QImage(900, 600, QImage::Format_RGB32));
    input.presetImages.insert(QStringLiteral("front"), QImage());
    input.manualImages.insert(QStringLiteral("photo"), QImage(3000, 2000, QImage::Format_RGB32));

    const ScanReportModel model = assembleSingleScanModel(patient, input);
    EXPECT_FALSE(model.isComparison);
    EXPECT_EQ(model.sex, 1);
    EXPECT_NEAR(model.current.ageMonths, 181 / 30.4375, 1e-9); // no scan date: the evaluation date
    EXPECT_TRUE(model.current.hasTapeOfc);
    EXPECT_NEAR(model.current.headHeightMm, 120.0, 0.5);
    EXPECT_TRUE(model.current.hasMaxCircumference);
    EXPECT_GT(model.current.maxCircumferenceLevel, 0);
    EXPECT_EQ(model.levels, levelsOf(model.current));
    // The head's widest slice, the cross-section panel's level, sums the scan up.
    EXPECT_EQ(model.currentSummaryLevel, model.current.maxCircumferenceLevel);
    EXPECT_TRUE(model.current.volumes.valid);
    EXPECT_TRUE(model.current.mirror.found);
    EXPECT_EQ(model.current.presetImages.value(QStringLiteral("top")).size(), QSize(900, 600));
    EXPECT_FALSE(model.current.presetImages.contains(QStringLiteral("front")));
    EXPECT_EQ(model.current.manualImages.value(QStringLiteral("photo")).size(), QSize(1200, 800));
}

// An upload date prints as the scan's date, marked, but gives no interval:
// it says when the file arrived, not when the head was scanned.
TEST(ScanReportModelTest, AnUploadDateGivesNoInterval)
{
    ScanReportInput previous;
    previous.scanDate = QDate(2025, 5, 1);
    previous.metrics = {slicerRow(40, 420.0)};
    ScanReportInput current = previous;
    current.scanDate = QDate(2025, 8, 1);
    EXPECT_EQ(assembleComparisonModel({}, previous, current).intervalDays, 92);
    current.dateFromUpload = true;
    const ScanReportModel model = assembleComparisonModel({}, previous, current);
    EXPECT_TRUE(model.current.dateFromUpload);
    EXPECT_EQ(model.current.scanDate, QDate(2025, 8, 1));
    EXPECT_EQ(model.intervalDays, -1);
}

TEST(ScanReportModelTest, ComparisonCompletesLevelsAndSharesTheSummary)
{
    const CranialPatientDemographics patient = patientBornOn(QDate(2025, 1, 1));
    ScanReportInput previous;
    previous.scanDate = QDate(2025, 5, 1);
    previous.metrics = {slicerRow(30, 400.0), slicerRow(40, 405.0)}; // no mesh: slicer levels only
    ScanReportInput current;
    current.scanDate = QDate(2025, 8, 1);
    current.mesh = tallHead();
    current.metrics = {slicerRow(40, 430.0), slicerRow(50, 440.0)};
    current.maxSlice = slicerRow(50, 440.0);
    current.hasMaxSlice = true;

    const auto [earlier, later] = orderScanInputsByDate(current, previous);
    EXPECT_EQ(earlier.scanDate, previous.scanDate);
    const ScanReportModel model = assembleComparisonModel(patient, earlier, later);
    EXPECT_TRUE(model.isComparison);
    EXPECT_EQ(model.levels, (QList<int> {30, 40, 50}));
    EXPECT_EQ(levelsOf(model.previous), (QList<int> {30, 40}));
    EXPECT_EQ(levelsOf(model.current), (QList<int> {30, 40, 50})); // 30 measured on the mesh
    EXPECT_TRUE(model.current.slices[0].measuredForReport);
    EXPECT_TRUE(model.summaryLevelShared);
    EXPECT_EQ(model.currentSummaryLevel, model.previousSummaryLevel);
    EXPECT_TRUE(model.currentSummaryLevel == 30 || model.currentSummaryLevel == 40);
    EXPECT_EQ(model.intervalDays, 92);
    EXPECT_EQ(model.plausibilityInput.pairDays, 92);
    EXPECT_DOUBLE_EQ(model.plausibilityInput.currentOfcCm, 44.0);
    EXPECT_GT(model.plausibilityInput.baselineAgeMonths, 0.0);

    // Previous scan with neither mesh nor rows: no common level.
    ScanReportInput empty;
    const ScanReportModel lonely = assembleComparisonModel(patient, empty, current);
    EXPECT_FALSE(lonely.summaryLevelShared);
    EXPECT_EQ(lonely.previousSummaryLevel, 0);
    EXPECT_EQ(lonely.currentSummaryLevel, chooseSummaryLevel(lonely.current.slices));
    EXPECT_EQ(lonely.intervalDays, -1);
    EXPECT_EQ(lonely.plausibilityInput.baselineAgeMonths, -1.0);
    EXPECT_EQ(lonely.previous.ageMonths, -1.0);

    // Unknown dates keep the caller's order.
    const auto [first, second] = orderScanInputsByDate(current, empty);
    EXPECT_EQ(first.scanDate, current.scanDate);
    EXPECT_FALSE(second.scanDate.isValid());
}

TEST(ScanReportModelTest, ParentTrend)
{
    ScanReportModel model;
    model.isComparison = true;
    model.previous.scanDate = QDate(2025, 1, 1);
    model.current.scanDate = QDate(2025, 3, 1);
    model.previousSummaryLevel = model.currentSummaryLevel = 40;
    const auto withCvai = [&model](double previous, double current) {
        ScanReportSliceRow p, c;
        p.level = c.level = 40;
        p.cvai = previous;
        c.cvai = current;
        model.previous.slices = {p};
        model.current.slices = {c};
        return parentTrend(model);
    };
    EXPECT_EQ(withCvai(6.0, 4.0), 2);
    EXPECT_EQ(withCvai(6.0, 4.1), 1);
    EXPECT_EQ(withCvai(6.0, 8.0), 3);
    EXPECT_EQ(withCvai(-1.0, 4.0), 0);
    model.current.scanDate = model.previous.scanDate;
    EXPECT_EQ(withCvai(6.0, 4.0), 0); // same day
    model.current.scanDate = QDate(2025, 3, 1);
    model.plausibility.suppressStable = true;
    EXPECT_EQ(withCvai(6.0, 4.0), 0);
    model.plausibility.suppressStable = false;
    model.summaryLevelShared = false;
    EXPECT_EQ(withCvai(6.0, 4.0), 0);
}

namespace {

/// The plagiocephalic head with its vault 18 mm in front of the ear midpoint,
/// as the ears of a real head sit behind the middle of its length: the head
/// slicer's ML chord through the ear midpoint then falls short of the head's
/// width, the caliper width does not.
struct ForwardVaultHead {
    static constexpr double kForwardMm = 18.0;
    testsupport::SyntheticHead head {[] {
        testsupport::SyntheticHeadParams params = testsupport::SyntheticHead::plagiocephalic();
        params.targetTriangles = 60000;
        return params;
    }()};
    vtkSmartPointer<vtkPolyData> mesh = testsupport::turnedAndMoved(head.mesh(), 0.0, 0.0, kForwardMm, 0.0);

    /// The slicer's row at `level`: AP and ML chords through (0, 0), the
    /// diagonals and the perimeter of the section (closed forms of the
    /// sheared ellipse moved forward).
    HeadSlicerSliceRow slicerRowAt(int level) const
    {
        const testsupport::SyntheticHeadParams& p = head.params();
        const double s = head.apMm(level) / (2.0 * p.halfLengthMm);
        const double a = p.halfWidthMm, b = p.halfLengthMm, k = p.skew, d = kForwardMm;
        // x on the line y = 0: x²/a² + (k x + d)²/b² = s².
        const double qa = 1.0 / (a * a) + k * k / (b * b);
        const double qb = 2.0 * k * d / (b * b);
        const double qc = d * d / (b * b) - s * s;
        HeadSlicerSliceRow row;
        row.roundedHeightMm = level;
        row.heightMm = level;
        row.apChordMm = 2.0 * b * s;
        row.mlChordMm = std::sqrt(qb * qb - 4.0 * qa * qc) / qa;
        row.diagonal1Mm = head.widthMm(level, 60.0);
        row.diagonal2Mm = head.widthMm(level, 120.0);
        row.hullPerimeterMm = head.perimeterMm(level);
        return row;
    }
    double closedFormCi() const
    {
        const double z = head.params().centreHeightMm;
        return head.widthMm(z, 0.0) / head.widthMm(z, 90.0) * 100.0;
    }
    double closedFormCvai() const
    {
        const double z = head.params().centreHeightMm;
        const double d1 = head.widthMm(z, 60.0), d2 = head.widthMm(z, 120.0);
        return (std::max(d1, d2) - std::min(d1, d2)) / std::min(d1, d2) * 100.0;
    }
};

} // namespace

// The single-scan report (slicer rows from the head alignment page), the
// comparison report (rows it measures itself) and the deformity step print
// one CI and one CVAI: the caliper measure, equal to the closed form. A row
// prints the caliper AP and ML too, so its CI is its own ML over its AP.
TEST(ScanReportModelTest, EveryReportAndTheDeformityStepShowOneCephalicIndex)
{
    const ForwardVaultHead fixture;
    const int level = static_cast<int>(fixture.head.params().centreHeightMm);
    const HeadSlicerSliceRow equator = fixture.slicerRowAt(level);
    ASSERT_GT(std::abs(equator.mlChordMm / equator.apChordMm * 100.0 - fixture.closedFormCi()), 1.0)
        << "the fixture does not separate chords from calipers";

    ScanReportInput single;
    single.mesh = fixture.mesh;
    single.metrics = {fixture.slicerRowAt(level - 10), equator, fixture.slicerRowAt(level + 20)};
    const ScanReportModel singleModel = assembleSingleScanModel({}, single);
    const ScanReportSliceRow* singleRow = findSliceRow(singleModel.current, singleModel.currentSummaryLevel);
    ASSERT_NE(singleRow, nullptr);
    const ScanReportSliceRow* equatorRow = findSliceRow(singleModel.current, level);
    ASSERT_NE(equatorRow, nullptr);
    EXPECT_GT(std::abs(equatorRow->mlWidth - equator.mlChordMm), 1.0) << "the slicer's chord is not printed";
    EXPECT_NEAR(equatorRow->cephalicIndex, equatorRow->mlWidth / equatorRow->apLength * 100.0, 1e-9);

    ScanReportInput previous;
    previous.mesh = fixture.mesh;
    ScanReportInput current = previous;
    const ScanReportModel pair = assembleComparisonModel({}, previous, current);
    const ScanReportSliceRow* pairRow = findSliceRow(pair.current, pair.currentSummaryLevel);
    ASSERT_NE(pairRow, nullptr);

    EventBus bus;
    MeshModule module;
    module.getMeshHandler()->setMesh("default", Mesh(fixture.mesh));
    testsupport::EventRecorder events {bus};
    events.watch<HsdDeformityPredictionReadyEvent>("prediction");
    HsdDeformityHandler deformity({&bus, &module});
    deformity.registerEvents();
    bus.publish(HsdDeformityMeasureRequestedEvent {});
    ASSERT_EQ(events.count<HsdDeformityPredictionReadyEvent>(), 1u);
    const auto step = events.all<HsdDeformityPredictionReadyEvent>()[0];
    ASSERT_TRUE(step.valid);

    // 0.1 point: the mesh's polygon sections against the smooth ellipse.
    struct Reading {
        const char* where;
        double ci, cvai;
    };
    for (const Reading& r : {Reading {"single-scan report", singleRow->cephalicIndex, singleRow->cvai},
             Reading {"comparison report", pairRow->cephalicIndex, pairRow->cvai},
             Reading {"deformity step", step.cephalicIndex, step.cvai}}) {
        EXPECT_NEAR(r.ci, fixture.closedFormCi(), 0.1) << r.where;
        EXPECT_NEAR(r.cvai, fixture.closedFormCvai(), 0.1) << r.where;
        EXPECT_NEAR(r.ci, step.cephalicIndex, 0.1) << r.where;
        EXPECT_NEAR(r.cvai, step.cvai, 0.1) << r.where;
    }
    std::printf("CI closed form %.2f, slicer chords %.2f, single %.2f, comparison %.2f, deformity %.2f\n",
        fixture.closedFormCi(), equator.mlChordMm / equator.apChordMm * 100.0, singleRow->cephalicIndex,
        pairRow->cephalicIndex, step.cephalicIndex);
}

// Ears placed 0.3 mm apart front to back on a plagiocephalic head: the report
// prints their shift, not the midline estimate that reads the skewed vault as
// a turned head.
TEST(ScanReportModelTest, EarShiftIsMeasuredBetweenPlacedEars)
{
    const ForwardVaultHead fixture;
    ScanReportInput input;
    input.mesh = fixture.mesh;
    const ScanReportScan estimated = measureReportScan(input, {}, {}, false);
    ASSERT_TRUE(estimated.earShift.valid);
    EXPECT_FALSE(estimated.earShift.fromLandmarks);

    const double halfWidth = fixture.head.params().halfWidthMm;
    input.ears = {{-halfWidth, 0.0, 0.0}, {halfWidth, 0.3, 0.0}, true};
    const ScanReportScan placed = measureReportScan(input, {}, {}, false);
    std::printf("ear shift: midline estimate %.1f mm, placed ears %.1f mm\n", estimated.earShift.shiftMm,
        placed.earShift.shiftMm);
    ASSERT_TRUE(placed.earShift.valid);
    EXPECT_TRUE(placed.earShift.fromLandmarks);
    EXPECT_NEAR(placed.earShift.shiftMm, 0.3, 1e-9);
    EXPECT_TRUE(placed.earShift.rightForward);

    input.ears.right = input.ears.left; // ears on one spot: not a placement, the estimate stands
    EXPECT_FALSE(measureReportScan(input, {}, {}, false).earShift.fromLandmarks);
}
