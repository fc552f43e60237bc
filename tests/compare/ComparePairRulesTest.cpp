// The comparison's pure rules: the A/B pair, slice levels, a scan's CVAI, the
// verdict against the baseline and the status line.

#include "compare/ComparePairRules.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <limits>

#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace {

HeadSlicerSliceRow row(int level, double d1, double d2, double circumference = 420.0)
{
    HeadSlicerSliceRow r;
    r.roundedHeightMm = level;
    r.heightMm = level;
    r.diagonal1Mm = d1;
    r.diagonal2Mm = d2;
    r.hullPerimeterMm = circumference;
    return r;
}

/// A head-sized ellipsoid lifted so that z runs from 0 to 68 mm.
vtkSmartPointer<vtkPolyData> headFromZeroTo68()
{
    testsupport::MeshFactory::EllipsoidParams p;
    p.radiusZ = 34.0;
    auto mesh = testsupport::MeshFactory::ellipsoidHead(p);
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double x[3];
        points->GetPoint(i, x);
        points->SetPoint(i, x[0], x[1], x[2] + 34.0);
    }
    mesh->Modified();
    return mesh;
}

} // namespace

TEST(ComparePairRules, PairStaysValidAndApart)
{
    struct Case {
        const char* rule;
        ComparePair result;
        ComparePair expected;
    };
    const Case cases[] = {
        {"normalise 3 panels (2,2)", normaliseComparePair({2, 2}, 3), {2, 1}},
        {"normalise 1 panel (0,0)", normaliseComparePair({0, 0}, 1), {0, 0}},
        {"normalise no panels", normaliseComparePair({3, 1}, 0), {0, 0}},
        {"normalise clamps beyond the end", normaliseComparePair({4, 7}, 3), {2, 1}},
        {"normalise clamps below 0", normaliseComparePair({-1, 1}, 3), {0, 1}},
        {"select 3 panels, both 2, first changed", selectComparePair({0, 2}, 3, 2, 2, true), {2, 1}},
        {"select 3 panels, both 0, second changed", selectComparePair({0, 1}, 3, 0, 0, false), {1, 0}},
        {"select with one panel", selectComparePair({0, 1}, 1, 0, 0, true), {0, 0}},
        {"select a free pair", selectComparePair({0, 1}, 4, 3, 1, true), {3, 1}},
        {"removal before both", adjustComparePairAfterRemoval({2, 3}, 0), {1, 2}},
        {"removal of the first's panel", adjustComparePairAfterRemoval({1, 3}, 1), {0, 2}},
        {"removal of panel 0 held by first", adjustComparePairAfterRemoval({0, 2}, 0), {0, 1}},
        {"removal after both", adjustComparePairAfterRemoval({0, 1}, 3), {0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.first, c.expected.first) << c.rule;
        EXPECT_EQ(c.result.second, c.expected.second) << c.rule;
    }
}

TEST(ComparePairRules, SliceLevelsAreDistinctPositiveAndAscending)
{
    EXPECT_EQ(defaultSliceLevels(), (QList<int> {30, 40, 50, 60, 70}));
    EXPECT_EQ(sliceRowLevels({row(45, 1, 1), row(0, 1, 1), row(35, 1, 1), row(45, 2, 2), row(-5, 1, 1)}),
        (QList<int> {35, 45}));
    EXPECT_EQ(
        mergeSliceLevels(defaultSliceLevels(), {45, 35, 0, 40}), (QList<int> {30, 35, 40, 45, 50, 60, 70}));
    EXPECT_TRUE(mergeSliceLevels({}, {-3, 0}).isEmpty());
}

TEST(ComparePairRules, LevelsWithinMeshKeepWhatTheSurfaceSpans)
{
    const auto head = headFromZeroTo68();
    EXPECT_EQ(levelsWithinMesh(head, defaultSliceLevels(), 4.0), (QList<int> {30, 40, 50, 60}))
        << "70 + 4 > 68";
    EXPECT_EQ(levelsWithinMesh(head, {60, 0, 35, 63, 66}, 4.0), (QList<int> {60, 35, 63}))
        << "given order kept";

    // A scanner's stray point far above the crown is no part of the surface.
    head->GetPoints()->InsertNextPoint(0.0, 0.0, 200.0);
    head->Modified();
    EXPECT_EQ(levelsWithinMesh(head, defaultSliceLevels(), 4.0), (QList<int> {30, 40, 50, 60}));

    EXPECT_TRUE(levelsWithinMesh(nullptr, defaultSliceLevels(), 4.0).isEmpty());
    EXPECT_TRUE(levelsWithinMesh(vtkSmartPointer<vtkPolyData>::New(), defaultSliceLevels(), 4.0).isEmpty());
}

TEST(ComparePairRules, ScanCvaiPrefersTheSummarySliceOverTheAsymmetryResult)
{
    const QList<HeadSlicerSliceRow> rows {row(40, 150.0, 140.0), row(50, 140.0, 150.0), row(60, 0.0, 150.0)};
    const ScanCvai fromSlice = scanCvai(rows, 50, true, 3.0);
    EXPECT_TRUE(fromSlice.found && fromSlice.fromSlice);
    EXPECT_NEAR(fromSlice.value, 10.0 / 140.0 * 100.0, 1e-9);

    const ScanCvai degenerate = scanCvai(rows, 60, true, 3.0);
    EXPECT_TRUE(degenerate.found && degenerate.fromSlice);
    EXPECT_DOUBLE_EQ(degenerate.value, -1.0) << "a diagonal not above 1e-6 gives no value, not the asymmetry";

    const ScanCvai noLevel = scanCvai(rows, 0, true, 3.0);
    EXPECT_TRUE(noLevel.found && !noLevel.fromSlice);
    EXPECT_DOUBLE_EQ(noLevel.value, 3.0);
    EXPECT_FALSE(scanCvai({row(50, 150, 140, 0.0)}, 50, false, 0.0).found)
        << "no circumference, no asymmetry";
}

TEST(ComparePairRules, VerdictOfTheNewestScanAgainstTheBaseline)
{
    struct Case {
        double before;
        double now;
        bool samePlane;
        bool sameDay;
        const char* key;
    };
    const Case cases[] = {
        {3.4, 3.6, true, false, "crp_stable_class_boundary"},
        {5.0, 5.3, true, false, "clr_stable_noise_band"},
        {5.0, 6.0, true, false, "clr_measurement_change"},
        {3.6, 6.0, true, false, "cri_worsening"},
        {9.0, 8.0, true, false, "cri_improving"},
        {12.0, 11.2, true, false, "clr_measurement_change"},
        {6.0, 3.6, true, false, "cri_improving"},
        {9.0, 8.0, true, true, "crp_measurement_uncertainty_same_day"},
        {9.0, 8.0, false, false, "crp_different_slice_planes_direction_uncertain"},
        {-1.0, 8.0, true, true, "crp_no_data"},
        {9.0, -1.0, false, false, "crp_no_data"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(comparisonVerdictKey({c.before, c.now, c.samePlane, c.sameDay}), c.key)
            << c.before << " -> " << c.now;
    }
}

TEST(ComparePairRules, DeltaTextShowsNoDataAsADash)
{
    const QString delta
        = comparisonDeltaText(1, 3, {5.0, 6.04, true, false}, QStringLiteral("measurement change"), true);
    EXPECT_EQ(delta, Lang::tr("cmp_summary_delta").arg(1).arg(3).arg("5.0", "6.0", "measurement change"));

    const QString noData
        = comparisonDeltaText(1, 2, {-1.0, 4.0, true, false}, QStringLiteral("no data"), false);
    EXPECT_FALSE(noData.contains(QStringLiteral("-1.0")));
    EXPECT_TRUE(noData.contains(QStringLiteral("—→4.0")));
    EXPECT_TRUE(noData.endsWith(Lang::tr("cmp_summary_auto_base")));

    const ortivex::measure::DecimalSeparatorScope italian(QStringLiteral(","));
    EXPECT_EQ(comparisonDeltaText(1, 3, {5.0, 6.04, true, false}, QStringLiteral("x"), true).toStdString(),
        Lang::tr("cmp_summary_delta").arg(1).arg(3).arg("5,0", "6,0", "x").toStdString())
        << "the figures take the language's decimal separator";
}

// A CVAI, diagonal or asymmetry result that is not a finite number is no
// data: never a value on a card, a figure in the caption or a verdict.
TEST(ComparePairRules, NonFiniteValuesAreNoData)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf}) {
        EXPECT_FALSE(scanCvai({}, 0, true, bad).found) << bad;
        const ScanCvai diagonal = scanCvai({row(50, bad, 140.0)}, 50, true, 3.0);
        EXPECT_DOUBLE_EQ(diagonal.value, -1.0) << bad;
        EXPECT_STREQ(comparisonVerdictKey({bad, 4.0, true, false}), "crp_no_data") << bad;
        EXPECT_STREQ(comparisonVerdictKey({6.0, bad, true, false}), "crp_no_data") << bad;
        const QString text = comparisonDeltaText(1, 2, {bad, 4.0, true, false}, QStringLiteral("v"), true);
        EXPECT_FALSE(text.contains(QStringLiteral("nan")) || text.contains(QStringLiteral("inf")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("—→4.0"))) << text.toStdString();
    }
}

TEST(ComparePairRules, StatusLineFollowsTheScansMeasurements)
{
    const auto slices = [](const char* source, int count) {
        return Lang::tr("cmp_status_slices").arg(Lang::tr(source)).arg(count);
    };
    struct Case {
        const char* state;
        ScanMeasurementState in;
        QString text;
        int kind;
    };
    const Case cases[] = {
        // A cloud scan not yet answered is querying, even while a local measurement runs.
        {"cloud, unanswered", {.cloudKey = true, .measuring = true}, Lang::tr("cmp_status_querying_cloud"),
            1},
        {"cloud, answered empty, measuring",
            {.cloudKey = true, .cloudSnapshotKnown = true, .measuring = true},
            Lang::tr("cmp_status_computing"), 1},
        {"local, nothing", {}, Lang::tr("cmp_status_no_measurement"), 2},
        {"cloud rows and views",
            {.cloudKey = true, .sliceRowCount = 5, .sliceSource = 2, .hasImages = true, .imagesSource = 2},
            slices("cmp_src_cloud", 5), 0},
        {"main flow rows, no views", {.sliceRowCount = 7, .sliceSource = 3},
            slices("cmp_src_rur_tools", 7) + Lang::tr("cmp_status_no_views"), 1},
        {"local rows, panel views, PCA",
            {.sliceRowCount = 4,
                .sliceSource = 1,
                .hasImages = true,
                .imagesSource = 1,
                .pcaAlignmentOnly = true},
            slices("cmp_src_local", 4) + Lang::tr("cmp_status_panel_views") + Lang::tr("cmp_status_pca"), 1},
        {"rows of an unknown source",
            {.sliceRowCount = 2, .sliceSource = 0, .hasImages = true, .imagesSource = 2},
            slices("cmp_src_measurement", 2), 1},
    };
    for (const Case& c : cases) {
        const MeasurementStatus status = measurementStatusText(c.in);
        EXPECT_EQ(status.text, c.text) << c.state;
        EXPECT_EQ(status.kind, c.kind) << c.state;
    }
}
