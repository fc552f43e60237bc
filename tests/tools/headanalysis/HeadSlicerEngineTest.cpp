// The head slicer engine on meshes with known answers: slices of a cube (a
// square contour) and slab volumes of a cube and an ellipsoid.

#include "tools/headanalysis/HeadSlicer.h"

#include "scene/LoadedSurfaceRepair.h"
#include "support/HeadTubes.h"
#include "support/MeshFactory.h"
#include "support/OpenScanFixtures.h"
#include "support/SyntheticHead.h"
#include "tools/headanalysis/CranialIndices.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <gtest/gtest.h>

#include <vtkCutter.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

using testsupport::MeshFactory;

vtkSmartPointer<vtkPolyData> shifted(vtkPolyData* mesh, double dz)
{
    return testsupport::movedMesh(mesh, 0.0, 0.0, dz);
}

TEST(HeadSlicerEngineTest, SquareSliceOfACubeIsMeasuredAboutTheVerticalAxis)
{
    HeadSlicer slicer;
    slicer.setMesh(MeshFactory::cube(100.0, 4), false);
    const int id = slicer.addSlice(10.0);
    const HeadSlicer::SliceRecord* s = slicer.findSlice(id);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->hasContour);
    // The cut of a cube is exact: every value follows from the 100 mm square.
    EXPECT_NEAR(s->apChordMm, 100.0, 1e-6);
    EXPECT_NEAR(s->mlChordMm, 100.0, 1e-6);
    EXPECT_NEAR(
        s->diagonal1Mm, 100.0 * (std::cos(std::numbers::pi / 3) + std::sin(std::numbers::pi / 3)), 1e-6);
    EXPECT_NEAR(s->rminMm, 100.0, 1e-6);
    EXPECT_NEAR(s->rmaxMm, 100.0 * std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(s->hullPerimeterMm, 400.0, 1e-6);
    EXPECT_EQ(slicer.sliceActors(id).size(), 9u);
    EXPECT_EQ(slicer.measurementLabels(id).size(), 9u);
}

TEST(HeadSlicerEngineTest, SliceAboveTheHeadHasNoContourButKeepsItsId)
{
    HeadSlicer slicer;
    EXPECT_EQ(slicer.addSlice(0.0), -1); // no mesh yet
    slicer.setMesh(MeshFactory::cube(100.0, 2), false);
    const int id = slicer.addSlice(80.0);
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(slicer.findSlice(id)->hasContour);
    EXPECT_TRUE(slicer.sliceActors(id).empty());
    EXPECT_TRUE(slicer.collectSliceRows().empty());
    EXPECT_TRUE(slicer.setSliceHeight(id, 0.0)); // moved into the cube: measured now
    EXPECT_TRUE(slicer.findSlice(id)->hasContour);
    EXPECT_FALSE(slicer.setSliceHeight(7, 0.0));
}

TEST(HeadSlicerEngineTest, SlabAndQuadrantVolumesOfACube)
{
    HeadSlicer slicer;
    slicer.setMesh(MeshFactory::cube(100.0, 3), false);
    // A cube clipped by axis planes is exact up to rounding.
    EXPECT_NEAR(slicer.volumeBetweenHeights(-20.0, 30.0), 500000.0, 1e-3);
    const double axis[2] = {0.0, 0.0};
    const HeadSlicer::QuadrantVolumes q = slicer.quadrantVolumes(axis, -20.0, 30.0);
    for (double v : {q.q1VolumeMm3, q.q2VolumeMm3, q.q3VolumeMm3, q.q4VolumeMm3})
        EXPECT_NEAR(v, 125000.0, 1e-3);
    EXPECT_NEAR(q.totalVolumeMm3, 500000.0, 1e-3);
    const double offAxis[2] = {25.0, 0.0};
    EXPECT_NEAR(slicer.quadrantVolumes(offAxis, -20.0, 30.0).q1VolumeMm3, 25.0 * 50.0 * 50.0, 1e-3);
    EXPECT_DOUBLE_EQ(slicer.volumeBetweenHeights(60.0, 70.0), 0.0); // above the cube
}

TEST(HeadSlicerEngineTest, SliceRowsPairEachSliceWithTheSlabBelowIt)
{
    HeadSlicer slicer;
    slicer.setMesh(shifted(MeshFactory::cube(100.0, 3), 40.0), false); // z from -10 to 90
    slicer.addSlice(30.0);
    slicer.addSlice(10.0);
    slicer.addSlice(120.0); // misses the head: no row
    const auto rows = slicer.collectSliceRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].roundedHeightMm, 10);
    EXPECT_NEAR(rows[0].slabVolumeMm3, 100.0 * 100.0 * 10.0, 1e-3); // from max(zmin, 0) = 0
    EXPECT_NEAR(rows[1].slabVolumeMm3, 100.0 * 100.0 * 20.0, 1e-3);
    EXPECT_NEAR(rows[1].totalVolumeMm3, rows[1].slabVolumeMm3, 1e-3);
}

// The automatic placement builds its slices on a worker's copy of the scan
// and hands them to the workspace engine: every figure and the slice table
// must be those of slices cut by the engine itself. A noisy head, as a scan
// is, with a height above it (no loop) among the heights.
TEST(HeadSlicerEngineTest, SlicesBuiltOnACopyAreTheSlicesCutHere)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 40000, .noiseMm = 0.4});
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(head);
    HeadSlicer here;
    here.setMesh(head, false);
    HeadSlicer worker;
    worker.setMesh(copy, false);
    HeadSlicer adopted;
    adopted.setMesh(head, false);
    for (double z : {0.0, 20.0, 52.0, 60.0, 95.0}) {
        SCOPED_TRACE(z);
        const HeadSlicer::SliceRecord& a = *here.findSlice(here.addSlice(z));
        const int id = adopted.adoptSlice(*worker.findSlice(worker.addSlice(z)));
        const HeadSlicer::SliceRecord& b = *adopted.findSlice(id);
        EXPECT_EQ(b.id, a.id);
        ASSERT_EQ(b.hasContour, a.hasContour);
        EXPECT_EQ(a.hasContour, z < 70.0);
        if (!a.hasContour)
            continue;
        EXPECT_EQ(b.contourPolyData->GetNumberOfPoints(), a.contourPolyData->GetNumberOfPoints());
        for (auto [x, y] : {std::pair {a.apChordMm, b.apChordMm}, {a.mlChordMm, b.mlChordMm},
                 {a.diagonal1Mm, b.diagonal1Mm}, {a.diagonal2Mm, b.diagonal2Mm}, {a.rminMm, b.rminMm},
                 {a.rmaxMm, b.rmaxMm}, {a.hullPerimeterMm, b.hullPerimeterMm}})
            EXPECT_EQ(x, y); // the same cut of the same points: exactly
        ASSERT_NE(b.cutter, nullptr);
        EXPECT_EQ(b.cutter->GetInput(), head.Get())
            << "the adopted slice cuts this engine's mesh from now on";
        EXPECT_EQ(here.cutChain(z).size(), static_cast<std::size_t>(a.contourPolyData->GetNumberOfPoints()));
    }
    const double axis[2] = {0.0, 0.0};
    const auto volumes = worker.slabVolumes(worker.sliceRowSlabs(), axis, nullptr);
    ASSERT_TRUE(volumes);
    EXPECT_EQ(adopted.sliceRowSlabs(), here.sliceRowSlabs());
    const auto expected = here.collectSliceRows();
    const auto got = adopted.sliceRowsWithVolumes(*volumes);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].heightMm, expected[k].heightMm);
        EXPECT_EQ(got[k].apChordMm, expected[k].apChordMm);
        EXPECT_DOUBLE_EQ(got[k].slabVolumeMm3, expected[k].slabVolumeMm3);
        EXPECT_DOUBLE_EQ(got[k].q3VolumeMm3, expected[k].q3VolumeMm3);
    }
}

TEST(HeadSlicerEngineTest, EllipsoidSlabVolumeIsCloseToTheAnalyticValue)
{
    HeadSlicer slicer;
    slicer.setMesh(MeshFactory::ellipsoidHead({.targetTriangles = 40000}), false);
    const double halfVolume = 2.0 / 3.0 * std::numbers::pi * 75.0 * 90.0 * 70.0;
    // The tessellation lies inside the true surface: within 1 %.
    EXPECT_NEAR(slicer.volumeBetweenHeights(0.0, 70.0), halfVolume, 0.01 * halfVolume);
}

TEST(HeadSlicerEngineTest, MaximumCircumferenceScanRange)
{
    // Too low a head is never scanned.
    EXPECT_FALSE(headanalysis::scanMaxCircumference(shifted(MeshFactory::cube(100.0, 2), -35.0)).found);
    // A cube from z = -10 to 90: slices from 18 to 72 mm; each square is
    // measured on its smooth resampling, a little over 400 mm.
    const auto result = headanalysis::scanMaxCircumference(shifted(MeshFactory::cube(100.0, 2), 40.0));
    ASSERT_TRUE(result.found);
    EXPECT_GE(result.heightMm, 18);
    EXPECT_LE(result.heightMm, 72);
    EXPECT_EQ(result.heightMm % 2, 0);
    EXPECT_GT(result.slice.perimeterMm, 400.0);
    EXPECT_LT(result.slice.perimeterMm, 421.0);
}

TEST(HeadSlicerEngineTest, CranialIndicesOfASymmetricHead)
{
    auto head = shifted(MeshFactory::ellipsoidHead({.targetTriangles = 40000}), 20.0);
    const CranialIndices indices = computeCranialIndices(head);
    ASSERT_TRUE(indices.valid);
    EXPECT_NEAR(indices.cephalicIndex, 150.0 / 180.0 * 100.0, 1.5); // width / length of the widest slice
    EXPECT_LT(indices.cvaiPercent, 0.5); // mirror-symmetric
    EXPECT_FALSE(computeCranialIndices(vtkSmartPointer<vtkPolyData>::New()).valid);
}

TEST(HeadSlicerEngineTest, AnOpenScanWoundInsideOutMeasuresAsTheRightWayRoundOnceLoaded)
{
    // Open at the neck and the crown, with scanner noise: the quadrant volumes
    // clip and cap the surface, so they follow its winding.
    const testsupport::SyntheticHead head({.targetTriangles = 60000});
    const vtkSmartPointer<vtkPolyData> outward = testsupport::openscan::noisyCopy(head.mesh());
    const vtkSmartPointer<vtkPolyData> inward = testsupport::openscan::insideOut(outward);
    meshio::MeshLoadAdjustments adjustments;
    meshio::repairLoadedSurface(inward, adjustments);
    ASSERT_EQ(adjustments.flippedOpenShells, 1);

    HeadSlicer right, loaded;
    right.setMesh(outward, false);
    loaded.setMesh(inward, false);
    const double centre[2] = {4.0, -6.0};
    for (const auto& [lower, upper] : {std::pair {-20.0, 10.0}, {10.0, 40.0}, {40.0, 80.0}}) {
        SCOPED_TRACE(lower);
        const HeadSlicer::QuadrantVolumes a = right.quadrantVolumes(centre, lower, upper);
        const HeadSlicer::QuadrantVolumes b = loaded.quadrantVolumes(centre, lower, upper);
        ASSERT_GT(a.totalVolumeMm3, 0.0);
        for (const auto& [x, y] : {std::pair {a.q1VolumeMm3, b.q1VolumeMm3}, {a.q2VolumeMm3, b.q2VolumeMm3},
                 {a.q3VolumeMm3, b.q3VolumeMm3}, {a.q4VolumeMm3, b.q4VolumeMm3},
                 {a.totalVolumeMm3, b.totalVolumeMm3}})
            EXPECT_NEAR(y, x, 0.005 * x); // the 0.5 % a clinician reads between two loads of one scan
    }
}

} // namespace
