// The pure rules of the head clinical controller: the heights of the volume
// table, the automatic slice heights and the focus camera distance, and the
// volume worker on a cube.

#include "app/HeadClinicalController.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace {

using application::automaticSliceHeights;
using application::focusCameraDistance;
using application::volumeTableHeights;

TEST(HeadClinicalHelpersTest, VolumeTableHeightsAddABaseAndDropNearDuplicates)
{
    struct Case {
        QList<double> slices;
        double zmin, zmax;
        std::vector<double> expected;
    };
    const std::vector<Case> cases {
        {{10.0, 30.0, 10.0 + 5e-5}, -5.0, 80.0, {0.0, 10.0, 30.0}}, // base 0 inside the range
        {{3.0}, 5.0, 80.0, {3.0, 5.0}}, // base zmin when 0 is outside
        {{10.0}, 10.0, 80.0, {10.0}}, // slice at the bottom: one height
        {{}, -5.0, 5.0, {0.0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volumeTableHeights(c.slices, c.zmin, c.zmax), c.expected) << "zmin " << c.zmin;
}

TEST(HeadClinicalHelpersTest, AutomaticHeightsIncludeTheWidestSlice)
{
    EXPECT_EQ(automaticSliceHeights(52), (std::vector<double> {0, 10, 20, 30, 40, 52, 60}));
    EXPECT_EQ(automaticSliceHeights(30), (std::vector<double> {0, 10, 20, 30, 40, 60}));
    EXPECT_EQ(automaticSliceHeights(std::nullopt), (std::vector<double> {0, 10, 20, 30, 40, 60}));
}

TEST(HeadClinicalHelpersTest, FocusDistanceFollowsTheContourExtent)
{
    EXPECT_NEAR(focusCameraDistance(100.0, 30.0), 268.7, 0.05); // 1.2 x 60 / tan 15°
    EXPECT_DOUBLE_EQ(focusCameraDistance(20.0, 30.0), 250.0); // never closer than 250 mm
    EXPECT_DOUBLE_EQ(focusCameraDistance(0.5, 30.0), 300.0); // no usable contour
}

TEST(HeadClinicalHelpersTest, SliceVolumesClampToTheMeshRange)
{
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->Translate(0.0, 0.0, 55.0); // cube from z = 5 to 105
    auto f = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    f->SetInputData(testsupport::MeshFactory::cube(100.0, 2));
    f->SetTransform(t);
    f->Update();
    const auto result = application::computeSliceVolumes(f->GetOutput(), {3.0, 5.0, 25.0}, {5.0, 105.0});
    ASSERT_EQ(result.volumes.size(), 2u);
    for (const auto* list : {&result.volumes, &result.q1, &result.q2, &result.q3, &result.q4})
        EXPECT_EQ((*list)[0], 0.0); // 3..5 lies below the mesh
    EXPECT_NEAR(result.volumes[1], 100.0 * 100.0 * 20.0, 1e-3);
    EXPECT_NEAR(result.q3[1], 50.0 * 50.0 * 20.0, 1e-3);
}

TEST(HeadClinicalHelpersTest, CancelledSliceVolumesStopWithEmptyLists)
{
    const std::atomic<bool> cancel {true};
    const auto result = application::computeSliceVolumes(
        testsupport::MeshFactory::cube(100.0, 2), {0.0, 10.0, 20.0}, {-50.0, 50.0}, &cancel);
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(result.volumes.empty());
    EXPECT_TRUE(result.q1.empty());
}

} // namespace
