// Head volume and area split front and back, and the cranial indices of the
// summary slice.

#include "tools/headanalysis/MeshVolumeMetrics.h"

#include "support/HeadTubes.h"
#include "support/MeshFactory.h"
#include "tools/headanalysis/CranialIndices.h"

#include <gtest/gtest.h>

#include <vtkClipPolyData.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using namespace headanalysis;
using testsupport::ellipticTube;
using testsupport::MeshFactory;
using testsupport::movedMesh;

TEST(MeshVolumeMetricsTest, CubeSplitsIntoEqualHalvesWithoutCutFaces)
{
    for (double dz : {0.0, 40.0, -40.0}) {
        SCOPED_TRACE(dz);
        const auto cube = movedMesh(MeshFactory::cube(10.0, 2), 3.0, 7.0, dz);
        const MeshVolumeMetrics m = computeMeshVolumeMetrics(cube, 0.5);
        ASSERT_TRUE(m.valid);
        EXPECT_NEAR(m.totalVolumeCm3, 1.0, 1e-9);
        EXPECT_NEAR(m.surfaceAreaCm2, 6.0, 1e-9);
        EXPECT_NEAR(m.frontVolumeCm3, 0.5, 1e-9);
        EXPECT_NEAR(m.backVolumeCm3, 0.5, 1e-9);
        EXPECT_NEAR(m.frontBackVolumeRatio, 1.0, 1e-9);
        EXPECT_NEAR(m.frontAreaCm2, 3.0, 1e-9);
        EXPECT_NEAR(m.backAreaCm2, 3.0, 1e-9);
        EXPECT_NEAR(m.frontBackAreaRatio, 1.0, 1e-9);
    }
}

TEST(MeshVolumeMetricsTest, FractionIsClampedToTheBounds)
{
    const auto cube = MeshFactory::cube(10.0, 2);
    for (double f : {-1.0, 0.0}) {
        const MeshVolumeMetrics m = computeMeshVolumeMetrics(cube, f);
        EXPECT_NEAR(m.frontVolumeCm3, 1.0, 1e-9);
        EXPECT_NEAR(m.backVolumeCm3, 0.0, 1e-9);
        EXPECT_EQ(m.frontBackVolumeRatio, 0.0);
    }
    const MeshVolumeMetrics top = computeMeshVolumeMetrics(cube, 2.0);
    EXPECT_NEAR(top.backVolumeCm3, 1.0, 1e-9);
    EXPECT_NEAR(top.frontVolumeCm3, 0.0, 1e-9);
}

TEST(MeshVolumeMetricsTest, OpenCapMeasuresTheVolumeDownToTheEarPlane)
{
    MeshFactory::EllipsoidParams p;
    p.targetTriangles = 80000;
    vtkNew<vtkPlane> plane;
    plane->SetNormal(0, 0, 1);
    vtkNew<vtkClipPolyData> clip;
    clip->SetInputData(MeshFactory::ellipsoidHead(p));
    clip->SetClipFunction(plane);
    clip->Update();
    const MeshVolumeMetrics m = computeMeshVolumeMetrics(clip->GetOutput(), 0.5);
    const double expected = 2.0 / 3.0 * std::numbers::pi * p.radiusX * p.radiusY * p.radiusZ / 1000.0;
    EXPECT_NEAR(m.totalVolumeCm3, expected, 0.005 * expected);
    EXPECT_NEAR(m.frontVolumeCm3 + m.backVolumeCm3, m.totalVolumeCm3, 1e-9 * m.totalVolumeCm3);
}

TEST(MeshVolumeMetricsTest, DegenerateMeshesGiveAnInvalidZeroRecord)
{
    auto three = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> pts;
    pts->InsertNextPoint(0, 0, 0);
    pts->InsertNextPoint(1, 0, 0);
    pts->InsertNextPoint(0, 1, 0);
    pts->InsertNextPoint(0, 1, 0); // merged by cleaning
    three->SetPoints(pts);
    for (vtkPolyData* mesh : {static_cast<vtkPolyData*>(nullptr), three.GetPointer()}) {
        const MeshVolumeMetrics m = computeMeshVolumeMetrics(mesh, 0.5);
        EXPECT_FALSE(m.valid);
        EXPECT_EQ(m.totalVolumeCm3, 0.0);
        EXPECT_EQ(m.surfaceAreaCm2, 0.0);
    }
    EXPECT_EQ(signedPrismVolume(nullptr), 0.0);
    EXPECT_EQ(surfaceArea(nullptr), 0.0);
}

TEST(CranialIndicesTest, DiagonalsAndWidthsOfTheSummarySlice)
{
    // An ellipse with half axes 65 and q turned by 60 degrees has caliper
    // widths 130 along 60 degrees and 120 along 120 degrees: CVAI 8.333 %.
    const CranialIndices skewed = computeCranialIndices(testsupport::skewedTube(130.0, 120.0));
    ASSERT_TRUE(skewed.valid);
    EXPECT_NEAR(skewed.diagonal1Mm, 130.0, 0.01);
    EXPECT_NEAR(skewed.diagonal2Mm, 120.0, 0.01);
    EXPECT_NEAR(skewed.cvaiPercent, 100.0 / 12.0, 0.01);
    EXPECT_EQ(skewed.reserved, 0.0);

    // Width 120, length 150: cephalic index 80, symmetric diagonals.
    const CranialIndices round = computeCranialIndices(ellipticTube(60.0, 75.0));
    ASSERT_TRUE(round.valid);
    EXPECT_NEAR(round.cephalicIndex, 80.0, 0.01);
    EXPECT_NEAR(round.cvaiPercent, 0.0, 1e-6);
}

TEST(CranialIndicesTest, WithoutASummarySliceUsesFortyMillimetresAboveTheBase)
{
    // Top at z = 15: no scan result. The base is the 1st percentile of the
    // point heights (-60 here); the width grows with z, so only the slice at
    // z = -20 gives CI = (40 + 0.5 x 40) x 2 / 150 x 100 = 80.
    const auto low = ellipticTube(-60.0, 75.0, [](double z) { return 40.0 + 0.5 * (z + 60.0); },
        [](double) { return 75.0; });
    const CranialIndices ci = computeCranialIndices(low);
    ASSERT_TRUE(ci.valid);
    EXPECT_NEAR(ci.cephalicIndex, 80.0, 0.05);

    EXPECT_FALSE(computeCranialIndices(nullptr).valid);
    EXPECT_FALSE(computeCranialIndices(vtkSmartPointer<vtkPolyData>::New()).valid);
}

} // namespace
