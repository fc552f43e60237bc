/*
 * Covers the step that gathers the input for the narrative and for the data quality table from a
 * patient, a snapshot and the prepared slice data. The first tests call the percentile and growth
 * functions directly with dates. The later ones build a two-scan series with twoScans(), wrap it
 * with contextOf() and change single fields before calling the internal functions. All ages are
 * counted from one birth date, so that the expected figures can be worked out by hand.
 */
#include "reports/longitudinal/FollowUpNarrativeInputs.h"

#include "reports/longitudinal/LongitudinalPayloadContext.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>

using namespace cranialreport;

namespace {

const QDate kBirth(2025, 1, 1);

} // namespace

// A boy 183 days old (6.01 months: WHO median 43.31 cm, SD 1.30 cm) with a
// tape OFC of 44.0 cm sits at the 70th percentile (70.5 at exactly 6 months).
TEST(FollowUpNarrativeInputsTest, TapeOfcPercentileWithinTheWhoTable)
{
    const QDate scan = kBirth.addDays(183);
    const std::optional<double> boy = tapeOfcPercentile(44.0, kBirth, scan, 1);
    ASSERT_TRUE(boy);
    // The tolerance is tighter than the gap to the value at exactly 6 months, so the test fails if
    // the age is rounded to whole months.
    EXPECT_NEAR(*boy, 70.26, 0.01);
    const std::optional<double> girl = tapeOfcPercentile(44.0, kBirth, scan, 0);
    ASSERT_TRUE(girl);
    EXPECT_GT(*girl, 90.0); // the girls' median is a centimetre lower

    struct Refused {
        const char* why;
        double ofcCm;
        QDate birth;
        QDate scanDate;
        int sex;
    };
    // Each case differs from the accepted boy above in one value only, so a failure names the
    // condition that was lost. Both OFC limits are exclusive: 25.0 and 65.0 themselves are
    // refused.
    for (const Refused& r : {Refused {"sex not given", 44.0, kBirth, scan, -1},
             Refused {"25 months old", 44.0, kBirth, kBirth.addMonths(25), 1},
             Refused {"OFC at the lower limit", 25.0, kBirth, scan, 1},
             Refused {"OFC at the upper limit", 65.0, kBirth, scan, 1},
             Refused {"no birth date", 44.0, QDate(), scan, 1},
             Refused {"scan before birth", 44.0, kBirth, kBirth.addDays(-1), 1},
             Refused {"no scan date", 44.0, kBirth, QDate(), 1}})
        EXPECT_FALSE(tapeOfcPercentile(r.ofcCm, r.birth, r.scanDate, r.sex)) << r.why;
}

TEST(FollowUpNarrativeInputsTest, GrowthAllowanceFromAgesElseFromTheInterval)
{
    const QDate first = kBirth.addDays(122); // 4.0 months
    const QDate last = first.addDays(61);
    // Without a birth date the age is unknown and growth is taken as 1 cm per month of 30.4375
    // days.
    EXPECT_NEAR(growthAllowanceCm(first, 0, last, 0, QDate(), 1), 61 / 30.4375, 1e-12); // about 2.0 cm
    // Boys 4.0 -> 6.0 months: the WHO medians 41.6 -> 43.3 cm give about 1.7 cm.
    EXPECT_NEAR(growthAllowanceCm(first, 0, last, 0, kBirth, 1), 1.7, 0.02);
    EXPECT_DOUBLE_EQ(growthAllowanceCm(first, 0, last, 3, kBirth, 1), 0.0); // upload date
    // A reversed pair gives 0, not a negative allowance, which would narrow the scale bound of the
    // data quality table instead of widening it.
    EXPECT_DOUBLE_EQ(growthAllowanceCm(last, 0, first, 0, QDate(), 1), 0.0); // last before first
    EXPECT_DOUBLE_EQ(growthAllowanceCm(first, 0, first, 0, QDate(), 1), 0.0); // same day
    EXPECT_DOUBLE_EQ(growthAllowanceCm(QDate(), 0, last, 0, kBirth, 1), 0.0);
}

namespace {

struct Series {
    CranialPatientDemographics patient;
    CranialLongitudinalReportSnapshot snapshot;
};

Series twoScans()
{
    Series s;
    s.patient.birthDate = kBirth;
    s.patient.gender = QStringLiteral("Male");
    s.patient.tapeOfcCm = 44.0;
    for (int i = 0; i < 2; ++i) {
        CranialLongitudinalReportScan scan;
        // Gives ages of 122 and 183 days, the same dates as in the tests above, so the percentile
        // of 70.26 applies to the second scan.
        scan.scanDate = kBirth.addDays(122 + 61 * i);
        scan.dateSource = 0;
        scan.snapshotId = i == 0 ? QStringLiteral("snap-1") : QString();
        s.snapshot.scans << scan;
    }
    return s;
}

// Fills by hand what the narrative and provenance functions read. The fields must fit one another:
// the index fields point into the two scans, each slice list has one entry per scan, and pairDays
// equals 183 - 122. A test that replaces a list must keep two entries.
internal::LongitudinalPayloadContext contextOf(const Series& s)
{
    internal::LongitudinalPayloadContext c {s.patient, s.snapshot, Lang::En};
    c.scanCount = 2;
    c.baseline = 0;
    c.current = 1;
    c.deltasAllowed = true;
    c.pairDays = 61;
    c.sex = 1;
    c.slices.rows = {{}, {}};
    c.slices.local = {false, true};
    c.slices.summaries = {SliceSummary {}, SliceSummary {}};
    c.slices.sides = {FlatteningSides {0, 0, true}, FlatteningSides {1, 1, false}};
    return c;
}

} // namespace

TEST(FollowUpNarrativeInputsTest, NarrativeInputOfAPlausiblePair)
{
    const Series s = twoScans();
    const internal::LongitudinalPayloadContext c = contextOf(s);
    const FollowUpNarrativeInput in = internal::followUpNarrativeInput(c);
    EXPECT_EQ(in.scanCount, 2);
    EXPECT_EQ(in.pairDays, 61);
    EXPECT_NEAR(in.baselineAgeMonths, 122 / 30.4375, 1e-12);
    EXPECT_NEAR(in.currentAgeMonths, 183 / 30.4375, 1e-12);
    // The patient record holds a single tape OFC. It is credited to the current scan, which leaves
    // the baseline without a percentile.
    EXPECT_TRUE(in.hasCurrentOfcPercentile);
    EXPECT_NEAR(in.currentOfcPercentile, 70.26, 0.01);
    EXPECT_FALSE(in.hasBaselineOfcPercentile);
    EXPECT_EQ(in.baselineSideText, ""); // no marked asymmetry, no side
    EXPECT_FALSE(in.currentSideText.isEmpty());
    EXPECT_EQ(in.treatmentText, ""); // nothing entered
    EXPECT_EQ(in.quadrantPatternText, "");
    EXPECT_EQ(in.cvai.kind, 0);
    EXPECT_EQ(in.circumference.kind, 3); // default deltas stand in for missing series
}

TEST(FollowUpNarrativeInputsTest, NoPercentileOrAgesForAnUncomparablePair)
{
    const Series s = twoScans();
    internal::LongitudinalPayloadContext c = contextOf(s);
    c.plausibility.suppressStable = true;
    EXPECT_FALSE(internal::followUpNarrativeInput(c).hasCurrentOfcPercentile);
    // Reset so that the next check depends on deltasAllowed alone; either condition is enough to
    // withhold the percentile.
    c.plausibility.suppressStable = false;
    c.deltasAllowed = false;
    EXPECT_FALSE(internal::followUpNarrativeInput(c).hasCurrentOfcPercentile);
    c.pairDays = -1;
    const FollowUpNarrativeInput in = internal::followUpNarrativeInput(c);
    // -1 marks an unknown age, since 0 would be a valid age at birth.
    EXPECT_EQ(in.baselineAgeMonths, -1.0);
    EXPECT_EQ(in.currentAgeMonths, -1.0);
    EXPECT_FALSE(in.currentAgeText.isEmpty()); // the age text needs only the dates
}

TEST(FollowUpNarrativeInputsTest, ProvenanceFromTheScansAndTheWorkingRows)
{
    Series s = twoScans();
    s.snapshot.scans[0].label = QStringLiteral("Before");
    s.snapshot.scans[0].vertexCount = 1200;
    // This scan gets neither a label nor a vertex count, so both fallbacks are exercised: "T" with
    // its position, and the number of points in the mesh.
    s.snapshot.scans[1].mesh = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    for (int i = 0; i < 5; ++i)
        points->InsertNextPoint(i, 0, 0);
    s.snapshot.scans[1].mesh->SetPoints(points);
    internal::LongitudinalPayloadContext c = contextOf(s);
    HeadSlicerSliceRow low;
    low.roundedHeightMm = 0; // below 1 mm: not a slice level
    HeadSlicerSliceRow a;
    a.roundedHeightMm = 50;
    HeadSlicerSliceRow b;
    b.roundedHeightMm = 30;
    c.slices.rows = {{a, b}, {low, b}};
    SliceSummary summary;
    summary.valid = true;
    summary.circumference = 431.0;
    // Only a valid summary passes on its circumference. The invalid one becomes 0.0, which the
    // data quality table treats as unknown.
    c.slices.summaries = {summary, SliceSummary {}};

    const QList<ScanProvenance> list = internal::scanProvenanceList(c);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].label, "Before");
    EXPECT_EQ(list[1].label, "T2");
    EXPECT_EQ(list[0].vertexCount, 1200);
    EXPECT_EQ(list[1].vertexCount, 5); // from the mesh when not recorded
    // The levels are not sorted at this stage; the data quality table orders them when it prints
    // them.
    EXPECT_EQ(list[0].sliceLevels, QList<int>({50, 30})); // row order
    EXPECT_EQ(list[1].sliceLevels, QList<int>({30}));
    EXPECT_EQ(list[0].summaryCircumferenceMm, 431.0);
    EXPECT_EQ(list[1].summaryCircumferenceMm, 0.0);
    EXPECT_EQ(list[0].definitionVersion, 0); // cloud rows of a snapshot: version unknown
    EXPECT_EQ(list[1].definitionVersion, 2); // computed here
    EXPECT_TRUE(list[1].localCalc);
}
