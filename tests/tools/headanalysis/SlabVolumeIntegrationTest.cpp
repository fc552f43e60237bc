// Slab and quadrant volumes by direct integration against the clip-and-cap
// measurement they replace, and the surfaces they refuse.

#include "tools/headanalysis/SlabVolumeIntegration.h"

#include "support/MeshFactory.h"
#include "tools/headanalysis/ClippedSlabVolume.h"
#include "tools/headanalysis/HeadSlicer.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using headanalysis::integrateSlabVolumes;
using headanalysis::SlabVolumeStatus;
using testsupport::MeshFactory;

/// Slab and quadrant volumes by clipping: slab, q1, q2, q3, q4.
std::array<double, 5> clippedSlab(vtkPolyData* mesh, double lo, double hi, double cx, double cy)
{
    const auto v = headanalysis::clippedSlabAndQuadrants(mesh, lo, hi, cx, cy);
    return {v.volumeMm3, v.q1VolumeMm3, v.q2VolumeMm3, v.q3VolumeMm3, v.q4VolumeMm3};
}

vtkSmartPointer<vtkPolyData> reversed(vtkPolyData* mesh)
{
    vtkNew<vtkReverseSense> reverse;
    reverse->SetInputData(mesh);
    reverse->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(reverse->GetOutput());
    return out;
}

// A noisy closed head, slabs across the whole height (one from the bottom
// pole, one reaching past the top, one overlapping others) and an axis off
// the origin: every volume equals the clipped one to 1e-9 relative (both are
// exact up to rounding). The same surface turned inside out gives the same
// volumes (clipping it instead caps the cuts with the wrong orientation).
TEST(SlabVolumeIntegrationTest, EqualsClipAndCapMeasurement)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 20000, .noiseMm = 0.5});
    double b[6];
    head->GetBounds(b);
    const std::vector<std::pair<double, double>> slabs {
        {b[4], -30.0}, {-30.0, 0.0}, {0.0, 12.5}, {12.5, 40.0}, {40.0, b[5] + 5.0}, {-10.0, 20.0}};
    const double cx = 3.25, cy = -7.5;
    const auto result = integrateSlabVolumes(head, {.slabs = slabs, .axisX = cx, .axisY = cy});
    ASSERT_EQ(result.status, SlabVolumeStatus::Ok);
    ASSERT_EQ(result.slabs.size(), slabs.size());
    const auto inverted = integrateSlabVolumes(reversed(head), {.slabs = slabs, .axisX = cx, .axisY = cy});
    ASSERT_EQ(inverted.status, SlabVolumeStatus::Ok);
    for (std::size_t i = 0; i < slabs.size(); ++i) {
        const auto expected = clippedSlab(head, slabs[i].first, slabs[i].second, cx, cy);
        for (const auto& got : {result.slabs[i], inverted.slabs[i]}) {
            const double values[5] = {got.volumeMm3, got.q1VolumeMm3, got.q2VolumeMm3, got.q3VolumeMm3,
                got.q4VolumeMm3};
            for (int k = 0; k < 5; ++k) {
                ASSERT_GT(expected[k], 1000.0);
                EXPECT_NEAR(values[k], expected[k], 1e-9 * expected[k]) << "slab " << i << " value " << k;
            }
        }
    }
}

TEST(SlabVolumeIntegrationTest, EmptyOrInvertedSlabsAndEmptyMeshGiveZeros)
{
    const auto cube = MeshFactory::cube(100.0, 3);
    const auto result = integrateSlabVolumes(cube,
        {.slabs = {{10.0, 10.0}, {20.0, -20.0}, {std::numeric_limits<double>::quiet_NaN(), 5.0}, {60.0, 80.0},
             {-20.0, 30.0}}});
    ASSERT_EQ(result.status, SlabVolumeStatus::Ok);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(result.slabs[i].volumeMm3, 0.0);
    EXPECT_NEAR(result.slabs[4].volumeMm3, 500000.0, 1e-6);
    EXPECT_NEAR(result.slabs[4].q2VolumeMm3, 125000.0, 1e-6);

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    const auto none = integrateSlabVolumes(empty, {.slabs = {{0.0, 1.0}}});
    ASSERT_EQ(none.status, SlabVolumeStatus::Ok);
    EXPECT_EQ(none.slabs.at(0).volumeMm3, 0.0);
}

// Open surfaces and non-finite points are not integrated; the head slicer then
// measures them by clipping as before, so its numbers do not change.
TEST(SlabVolumeIntegrationTest, RefusesOpenOrNonFiniteSurfacesAndTheSlicerClipsThem)
{
    const auto tube = MeshFactory::openCylinder(50.0, 100.0, 32, 20);
    EXPECT_EQ(integrateSlabVolumes(tube, {.slabs = {{10.0, 50.0}}}).status, SlabVolumeStatus::NotClosed);

    auto broken = vtkSmartPointer<vtkPolyData>::New();
    broken->DeepCopy(MeshFactory::cube(100.0, 2));
    broken->GetPoints()->SetPoint(0, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    EXPECT_EQ(integrateSlabVolumes(broken, {.slabs = {{0.0, 10.0}}}).status, SlabVolumeStatus::NotClosed);

    HeadSlicer slicer;
    slicer.setMesh(tube, false);
    const auto expected = clippedSlab(tube, 10.0, 50.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(slicer.volumeBetweenHeights(10.0, 50.0), expected[0]);
    const double axis[2] = {0.0, 0.0};
    EXPECT_DOUBLE_EQ(slicer.quadrantVolumes(axis, 10.0, 50.0).q3VolumeMm3, expected[3]);
}

TEST(SlabVolumeIntegrationTest, RaisedCancelFlagStopsTheIntegration)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 50000});
    const std::atomic<bool> cancel {true};
    const auto result = integrateSlabVolumes(head, {.slabs = {{0.0, 10.0}}, .cancel = &cancel});
    EXPECT_EQ(result.status, SlabVolumeStatus::Cancelled);
    EXPECT_TRUE(result.slabs.empty());

    HeadSlicer slicer;
    slicer.setMesh(head, false);
    const double axis[2] = {0.0, 0.0};
    EXPECT_FALSE(slicer.slabVolumes({{0.0, 10.0}}, axis, &cancel).has_value());
}

} // namespace
