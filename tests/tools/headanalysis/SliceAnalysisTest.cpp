// Slice analysis of an aligned head, the widest-slice scan and the two
// process-wide caches.

#include "tools/headanalysis/MaxCircumferenceScan.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace {

using namespace headanalysis;
using testsupport::MeshFactory;

/// An open tube from z = 0 to `top` whose round section has radius r(z).
vtkSmartPointer<vtkPolyData> tube(double top, const std::function<double(double)>& radius)
{
    auto mesh = MeshFactory::openCylinder(1.0, top, 96, static_cast<int>(top * 2) + 1); // no ring at whole millimetres
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double r = radius(p[2]);
        points->SetPoint(i, p[0] * r, p[1] * r, p[2]);
    }
    return mesh;
}

TEST(SliceAnalysisTest, HeadSliceMeasuresLengthWidthAndDiagonals)
{
    MeshFactory::EllipsoidParams p;
    p.targetTriangles = 60000;
    const auto head = MeshFactory::ellipsoidHead(p);
    const SliceMetrics s = analyzeSliceAtHeight(head, 0.3, 0.0);
    ASSERT_TRUE(s.valid);
    EXPECT_DOUBLE_EQ(s.cutZ, 0.3);
    EXPECT_NEAR(s.apLengthMm, 2 * p.radiusY, 0.1);
    EXPECT_NEAR(s.mlWidthMm, 2 * p.radiusX, 0.1);
    // Caliper width of an ellipse along angle a: 2 sqrt((rx cos a)^2 + (ry sin a)^2).
    const double diag = 2 * std::hypot(p.radiusX * 0.5, p.radiusY * std::sqrt(3.0) / 2);
    EXPECT_NEAR(s.diagonal1Mm, diag, 0.2);
    EXPECT_NEAR(s.diagonal2Mm, diag, 0.2);
    EXPECT_GT(s.perimeterMm, 500.0);
    EXPECT_FALSE(s.contour.empty());

    EXPECT_FALSE(analyzeSliceAtHeight(nullptr, 10.0).valid);
    EXPECT_FALSE(analyzeSliceAtHeight(vtkSmartPointer<vtkPolyData>::New(), 10.0).valid);
}

TEST(SliceAnalysisTest, CutStaysBetweenTheBaseAndTheTop)
{
    const auto t = tube(100.0, [](double) { return 40.0; });
    struct Case {
        double height;
        double base;
        double cutZ;
    };
    for (const Case& c : {Case {-5.0, 20.0, 20.0}, Case {std::nan(""), 20.0, 20.0}, Case {500.0, 20.0, 100.0},
             Case {30.0, 20.0, 50.0}}) {
        SCOPED_TRACE(c.height);
        const SliceMetrics s = analyzeSliceAtHeight(t, c.height, c.base);
        EXPECT_DOUBLE_EQ(s.cutZ, c.cutZ);
        EXPECT_DOUBLE_EQ(s.baseZ, c.base);
        EXPECT_TRUE(std::isnan(c.height) ? std::isnan(s.heightMm) : s.heightMm == c.height);
    }
}

TEST(SliceAnalysisTest, BaseDefaultsToTheFirstPercentileOfPointHeights)
{
    // 250 points: k = floor(2.5) = 2, the third-lowest z. The lowest two sit
    // below the body of the cloud.
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 250; ++i)
        points->InsertNextPoint(std::cos(i * 0.1) * 50, std::sin(i * 0.1) * 50, 10.0 + i * 0.1);
    points->SetPoint(17, 0, 0, -30.0);
    points->SetPoint(99, 0, 0, -20.0);
    points->SetPoint(5, 0, 0, 2.0);
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(points);
    EXPECT_DOUBLE_EQ(analyzeSliceAtHeight(cloud, 0.0).baseZ, 2.0);
}

TEST(SliceAnalysisTest, ScanVisitsEveryOtherMillimetreFromTwentyToEightyPercent)
{
    // A widening tube is widest at the last height visited, a narrowing one
    // at the first.
    struct Case {
        double top;
        int widening;
        int narrowing;
    };
    for (const Case& c : {Case {20.0, 16, 10}, Case {50.0, 40, 10}, Case {100.0, 80, 20}}) {
        SCOPED_TRACE(c.top);
        const double top = c.top;
        const auto up = scanMaxCircumference(tube(top, [](double z) { return 30.0 + z * 0.2; }));
        ASSERT_TRUE(up.found);
        EXPECT_EQ(up.heightMm, c.widening);
        EXPECT_DOUBLE_EQ(up.slice.cutZ, c.widening);
        const auto down = scanMaxCircumference(tube(top, [top](double z) { return 30.0 + (top - z) * 0.2; }));
        ASSERT_TRUE(down.found);
        EXPECT_EQ(down.heightMm, c.narrowing);
    }
    EXPECT_FALSE(scanMaxCircumference(tube(19.5, [](double) { return 30.0; })).found);
    // Perimeter just under 100 mm everywhere: nothing qualifies.
    EXPECT_FALSE(scanMaxCircumference(tube(100.0, [](double) { return 99.9 / (2 * std::numbers::pi); })).found);
    EXPECT_FALSE(scanMaxCircumference(nullptr).found);
}

// The slices are cut in parallel and taken lowest first: a noisy head gives
// the same widest slice, to the bit, on one thread and on many.
TEST(SliceAnalysisTest, TheScanIsTheSameOnOneThreadAndOnMany)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 120000, .noiseMm = 0.3});
    MaxCircumferenceScanResult serial;
    tbb::task_arena(1).execute([&] { serial = scanMaxCircumference(head); });
    ASSERT_TRUE(serial.found);
    for (int run = 0; run < 3; ++run) {
        MaxCircumferenceScanResult parallel;
        tbb::task_arena(std::max(4, tbb::info::default_concurrency())).execute([&] { parallel = scanMaxCircumference(head); });
        ASSERT_TRUE(parallel.found);
        EXPECT_EQ(parallel.heightMm, serial.heightMm);
        EXPECT_EQ(parallel.slice.perimeterMm, serial.slice.perimeterMm);
        EXPECT_EQ(parallel.slice.diagonal1Mm, serial.slice.diagonal1Mm);
        EXPECT_EQ(parallel.slice.contour.size(), serial.slice.contour.size());
    }
}

TEST(SliceAnalysisTest, CachedSliceIsReusedUntilTheMeshChanges)
{
    auto head = MeshFactory::ellipsoidHead(); // z from -70 to 70
    const SliceMetrics first = analyzeSliceAtHeightCached(head, 30);
    ASSERT_TRUE(first.valid);
    EXPECT_FALSE(analyzeSliceAtHeightCached(head, 75).valid); // above the top

    // Stretch the head upwards behind VTK's back: the modification time stays,
    // so the cache answers with the stored records, the invalid one included.
    vtkDataArray* data = head->GetPoints()->GetData();
    for (vtkIdType i = 0; i < data->GetNumberOfTuples(); ++i)
        data->SetComponent(i, 2, 2.0 * data->GetComponent(i, 2));
    EXPECT_DOUBLE_EQ(analyzeSliceAtHeightCached(head, 30).perimeterMm, first.perimeterMm);
    EXPECT_FALSE(analyzeSliceAtHeightCached(head, 75).valid);

    head->GetPoints()->Modified();
    EXPECT_GT(analyzeSliceAtHeightCached(head, 30).perimeterMm, first.perimeterMm + 10.0);
    EXPECT_TRUE(analyzeSliceAtHeightCached(head, 75).valid);
    EXPECT_FALSE(analyzeSliceAtHeightCached(nullptr, 30).valid);
}

TEST(SliceAnalysisTest, ScanCacheKeepsFourMeshStatesAndReplacesAKeyInPlace)
{
    auto mesh = tube(60.0, [](double) { return 30.0; });
    const std::uint64_t mtime = mesh->GetMTime();
    MaxCircumferenceScanResult fake;
    fake.found = true;
    fake.heightMm = 777;
    storeMaxCircumferenceScan(mesh, mtime, fake);
    EXPECT_EQ(scanMaxCircumferenceCached(mesh).heightMm, 777); // a hit, not a scan

    fake.heightMm = 778;
    storeMaxCircumferenceScan(mesh, mtime, fake); // same key: replaced, no new slot
    MaxCircumferenceScanResult notFound;
    storeMaxCircumferenceScan(mesh, mtime, notFound); // ignored
    storeMaxCircumferenceScan(nullptr, mtime, fake); // ignored
    const vtkPolyData* others[3] = {reinterpret_cast<const vtkPolyData*>(0x10),
        reinterpret_cast<const vtkPolyData*>(0x20), reinterpret_cast<const vtkPolyData*>(0x30)};
    for (const vtkPolyData* other : others)
        storeMaxCircumferenceScan(other, 1, fake);
    EXPECT_EQ(cachedMaxCircumferenceScan(mesh, mtime).heightMm, 778);

    // A fifth distinct key overwrites the oldest slot, wherever the ring stands.
    for (int i = 0; i < 4; ++i)
        storeMaxCircumferenceScan(reinterpret_cast<const vtkPolyData*>(0x100 + 0x10 * i), 1, fake);
    EXPECT_FALSE(cachedMaxCircumferenceScan(mesh, mtime).found);

    // A miss scans and stores; an edit misses again.
    const MaxCircumferenceScanResult scanned = scanMaxCircumferenceCached(mesh);
    ASSERT_TRUE(scanned.found);
    EXPECT_EQ(scanned.heightMm, scanMaxCircumference(mesh).heightMm);
    EXPECT_TRUE(cachedMaxCircumferenceScan(mesh, mtime).found);
    mesh->Modified();
    EXPECT_FALSE(cachedMaxCircumferenceScan(mesh, mesh->GetMTime()).found);
}

TEST(SliceAnalysisTest, ClearingTheCachesForgetsEveryScanAndSlice)
{
    auto head = MeshFactory::ellipsoidHead();
    const std::uint64_t mtime = head->GetMTime();
    MaxCircumferenceScanResult fake;
    fake.found = true;
    fake.heightMm = 777;
    storeMaxCircumferenceScan(head, mtime, fake);
    const SliceMetrics first = analyzeSliceAtHeightCached(head, 30);
    ASSERT_TRUE(first.valid);

    // Changed behind VTK's back, so only a cleared cache measures it anew.
    vtkDataArray* data = head->GetPoints()->GetData();
    for (vtkIdType i = 0; i < data->GetNumberOfTuples(); ++i)
        data->SetComponent(i, 2, 2.0 * data->GetComponent(i, 2));
    clearMaxCircumferenceCaches();
    EXPECT_FALSE(cachedMaxCircumferenceScan(head, mtime).found);
    EXPECT_GT(analyzeSliceAtHeightCached(head, 30).perimeterMm, first.perimeterMm + 10.0);
}

} // namespace
