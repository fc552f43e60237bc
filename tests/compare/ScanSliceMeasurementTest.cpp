// A comparison scan measured at its slice levels, on a clean head and on one
// with what real scans bring (noise, a stray vertex in the air).

#include "compare/ScanSliceMeasurement.h"

#include "compare/ComparePairRules.h"
#include "support/MeshFactory.h"
#include "support/RealScanTraits.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

/// Ramanujan's perimeter of the ellipse with half axes a and b.
double ellipsePerimeter(double a, double b)
{
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return 3.14159265358979323846 * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
}

/// The default ellipsoid head (half axes 75, 90, 70 mm, centred at the origin).
vtkSmartPointer<vtkPolyData> sliceHead()
{
    return testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 40000});
}

/// The rows at `levels` only (the measurement adds the head's widest slice).
QList<HeadSlicerSliceRow> rowsAt(const QList<HeadSlicerSliceRow>& rows, const QList<int>& levels)
{
    QList<HeadSlicerSliceRow> kept;
    for (const HeadSlicerSliceRow& row : rows)
        if (levels.contains(row.roundedHeightMm))
            kept << row;
    return kept;
}

} // namespace

TEST(ScanSliceMeasurement, RowsAtTheLevelsTheHeadReaches)
{
    const auto head = sliceHead();
    const vtkIdType points = head->GetNumberOfPoints();
    int widest = 0;
    const QList<HeadSlicerSliceRow> rows
        = measureSliceRows(head, {60, 30, 0, -10, 40, 30, 50, 75}, nullptr, &widest);
    EXPECT_EQ(head->GetNumberOfPoints(), points) << "input unchanged";
    // The widest slice of the head, the panel's level: the lowest level the
    // search cuts (14 mm, a fifth of the height), as the head narrows upwards.
    EXPECT_EQ(widest, 14);
    ASSERT_EQ(sliceRowLevels(rows), (QList<int> {14, 30, 40, 50, 60})) << "75 is above the crown (z 70)";
    for (const HeadSlicerSliceRow& row : rows) {
        const double shrink = std::sqrt(1.0 - (row.heightMm / 70.0) * (row.heightMm / 70.0));
        const double expected = ellipsePerimeter(75.0 * shrink, 90.0 * shrink);
        // The cut of a faceted ellipsoid lies a little inside the smooth one.
        EXPECT_NEAR(row.hullPerimeterMm, expected, 0.015 * expected) << row.roundedHeightMm;
        EXPECT_NEAR(row.apChordMm, 180.0 * shrink, 0.015 * 180.0 * shrink) << row.roundedHeightMm;
        EXPECT_GT(row.slabVolumeMm3, 0.0);
    }
}

TEST(ScanSliceMeasurement, ScannerNoiseAndAStrayVertexChangeLittle)
{
    const auto clean = sliceHead();
    auto scanned = sliceHead();
    // Scanner noise and the lone vertex a scanner leaves 400 mm off the head; no pose (the scan is aligned).
    testsupport::realscan::makeScanLike(
        scanned, 0.3, testsupport::realscan::ScannerPose {{0, 0, 1}, 0.0, {0, 0, 0}}, true);
    // The levels as the workspace picks them: only those the surface spans with 4 mm to spare.
    const QList<int> levels = levelsWithinMesh(scanned, defaultSliceLevels(), 4.0);
    ASSERT_EQ(levels, levelsWithinMesh(clean, defaultSliceLevels(), 4.0));
    const QList<HeadSlicerSliceRow> reference = rowsAt(measureSliceRows(clean, levels), levels);
    const QList<HeadSlicerSliceRow> rows = rowsAt(measureSliceRows(scanned, levels), levels);
    ASSERT_EQ(sliceRowLevels(rows), sliceRowLevels(reference));
    for (int i = 0; i < rows.size(); ++i) {
        // The hull rides on the outward noise peaks, as a tape does: about 2 sigma out, 2 pi x 0.6 mm longer.
        EXPECT_NEAR(rows[i].hullPerimeterMm, reference[i].hullPerimeterMm, 4.0) << rows[i].roundedHeightMm;
        EXPECT_NEAR(rows[i].diagonal1Mm, reference[i].diagonal1Mm, 1.5) << rows[i].roundedHeightMm;
    }
}

TEST(ScanSliceMeasurement, ADebrisShellBesideTheHeadIsLeftOutAsTheReportLeavesItOut)
{
    // A clump of hair 30 mm off the side of the head, at the height of the 40 mm slice:
    // near enough to pass the far-point check, a face shell of its own.
    const auto clean = sliceHead();
    vtkNew<vtkSphereSource> clump;
    clump->SetCenter(100.0, 0.0, 40.0);
    clump->SetRadius(10.0);
    clump->SetThetaResolution(16);
    clump->SetPhiResolution(12);
    vtkNew<vtkAppendPolyData> append;
    append->AddInputData(clean);
    append->AddInputConnection(clump->GetOutputPort());
    append->Update();
    vtkSmartPointer<vtkPolyData> scanned = append->GetOutput();

    const QList<HeadSlicerSliceRow> reference = rowsAt(measureSliceRows(clean, {30, 40, 50}), {30, 40, 50});
    const QList<HeadSlicerSliceRow> rows = rowsAt(measureSliceRows(scanned, {30, 40, 50}), {30, 40, 50});
    ASSERT_EQ(sliceRowLevels(rows), sliceRowLevels(reference));
    ASSERT_EQ(sliceRowLevels(rows), (QList<int> {30, 40, 50}));
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i].hullPerimeterMm, reference[i].hullPerimeterMm, 0.5) << rows[i].roundedHeightMm;
        EXPECT_NEAR(rows[i].mlChordMm, reference[i].mlChordMm, 0.5) << rows[i].roundedHeightMm;
        EXPECT_NEAR(rows[i].diagonal1Mm, reference[i].diagonal1Mm, 0.5) << rows[i].roundedHeightMm;
        // The clump's 4 cm3 would swell the slabs it sits in by about 3 %.
        EXPECT_NEAR(rows[i].slabVolumeMm3, reference[i].slabVolumeMm3, 0.005 * reference[i].slabVolumeMm3)
            << rows[i].roundedHeightMm;
    }
}

TEST(ScanSliceMeasurement, RefusesWhatCannotBeMeasured)
{
    EXPECT_TRUE(measureSliceRows(nullptr, defaultSliceLevels()).isEmpty());
    EXPECT_TRUE(measureSliceRows(vtkSmartPointer<vtkPolyData>::New(), defaultSliceLevels()).isEmpty());
    const auto broken = sliceHead();
    broken->GetPoints()->SetPoint(0, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    EXPECT_TRUE(measureSliceRows(broken, defaultSliceLevels()).isEmpty());
    const std::atomic<bool> cancel {true};
    EXPECT_TRUE(measureSliceRows(sliceHead(), defaultSliceLevels(), &cancel).isEmpty());
}
