// Head volume and area split front and back, and the cranial indices of the
// summary slice.

#include "tools/headanalysis/MeshVolumeMetrics.h"

#include "support/HeadTubes.h"
#include "support/MeshFactory.h"
#include "tools/headanalysis/CranialIndices.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkCubeSource.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace headanalysis;
using testsupport::ellipticTube;
using testsupport::MeshFactory;
using testsupport::movedMesh;

TEST(MeshVolumeMetricsTest, CubeSplitsIntoEqualHalvesWithoutCutFaces)
{
    // The cube straddles z = 0, then lies wholly above it, then wholly below. Volumes must come
    // out positive and equal each time, so they can't depend on the height of the mesh.
    for (double dz : {0.0, 40.0, -40.0}) {
        SCOPED_TRACE(dz);
        const auto cube = movedMesh(MeshFactory::cube(10.0, 2), 3.0, 7.0, dz);
        const MeshVolumeMetrics m = computeMeshVolumeMetrics(cube, 0.5);
        ASSERT_TRUE(m.valid);
        // A 10 mm cube holds 1000 mm³ = 1 cm³ and has 600 mm² = 6 cm² of surface.
        EXPECT_NEAR(m.totalVolumeCm3, 1.0, 1e-9);
        EXPECT_NEAR(m.surfaceAreaCm2, 6.0, 1e-9);
        EXPECT_NEAR(m.frontVolumeCm3, 0.5, 1e-9);
        EXPECT_NEAR(m.backVolumeCm3, 0.5, 1e-9);
        EXPECT_NEAR(m.frontBackVolumeRatio, 1.0, 1e-9);
        // Each half has one whole face and four half faces, 1 + 4 x 0.5 = 3 cm². Counting the cut
        // face would make it 4.
        EXPECT_NEAR(m.frontAreaCm2, 3.0, 1e-9);
        EXPECT_NEAR(m.backAreaCm2, 3.0, 1e-9);
        EXPECT_NEAR(m.frontBackAreaRatio, 1.0, 1e-9);
    }
}

TEST(MeshVolumeMetricsTest, FractionIsClampedToTheBounds)
{
    const auto cube = MeshFactory::cube(10.0, 2);
    // Both fractions put the split at the lowest y, so the whole cube counts as front: front is
    // the side of larger y. With nothing behind the plane the ratio is reported as 0 instead of
    // dividing by zero.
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
    // The plane passes through the origin by default and the clip keeps the side its normal points
    // to, so what remains is the upper half with an open rim at z = 0.
    vtkNew<vtkPlane> plane;
    plane->SetNormal(0, 0, 1);
    vtkNew<vtkClipPolyData> clip;
    clip->SetInputData(MeshFactory::ellipsoidHead(p));
    clip->SetClipFunction(plane);
    clip->Update();
    const MeshVolumeMetrics m = computeMeshVolumeMetrics(clip->GetOutput(), 0.5);
    // Half an ellipsoid is 2/3 x pi x a x b x c, and dividing by 1000 turns mm³ into cm³. The
    // missing base costs no volume because it lies in z = 0. The 0.5 % tolerance covers the
    // facets, whereas the two halves must add up to the total almost exactly.
    const double expected = 2.0 / 3.0 * std::numbers::pi * p.radiusX * p.radiusY * p.radiusZ / 1000.0;
    EXPECT_NEAR(m.totalVolumeCm3, expected, 0.005 * expected);
    EXPECT_NEAR(m.frontVolumeCm3 + m.backVolumeCm3, m.totalVolumeCm3, 1e-9 * m.totalVolumeCm3);
}

/// The metrics measured step by step on clipped copies: the cleaned,
/// triangulated mesh, its two halves from clipHalfAtY, each measured with
/// signedPrismVolume and surfaceArea.
MeshVolumeMetrics measuredOnClippedHalves(vtkPolyData* mesh, double fraction)
{
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(mesh);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(clean->GetOutputPort());
    triangles->Update();
    // The filter owns this output, so the pointer is good only inside this function.
    vtkPolyData* copy = triangles->GetOutput();
    double b[6];
    copy->GetBounds(b);
    // The bounds come from the cleaned copy, so unused points can't shift the split. For a cube
    // from y = 2 to 12, a fraction of 0.25 gives 2 + 0.25 x 10 = 4.5.
    const double splitY = b[2] + std::clamp(fraction, 0.0, 1.0) * (b[3] - b[2]);
    const auto front = clipHalfAtY(copy, splitY, true);
    const auto back = clipHalfAtY(copy, splitY, false);
    // Only volumes and areas are filled in; valid and the two ratios keep their defaults and must
    // not be compared.
    MeshVolumeMetrics m;
    m.totalVolumeCm3 = signedPrismVolume(copy) / 1000.0;
    m.frontVolumeCm3 = signedPrismVolume(front) / 1000.0;
    m.backVolumeCm3 = signedPrismVolume(back) / 1000.0;
    m.surfaceAreaCm2 = surfaceArea(copy) / 100.0;
    m.frontAreaCm2 = surfaceArea(front) / 100.0;
    m.backAreaCm2 = surfaceArea(back) / 100.0;
    return m;
}

vtkSmartPointer<vtkPolyData> withFloatPoints(vtkPolyData* mesh)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    vtkNew<vtkPoints> points;
    // The type has to be set before the copy: DeepCopy converts the values into the array that is
    // already there, which is what rounds them to float.
    points->SetDataTypeToFloat();
    points->DeepCopy(mesh->GetPoints());
    // The new points replace those of the copy, so the mesh passed in keeps its own precision.
    out->SetPoints(points);
    return out;
}

/// Every triangle on points of its own, plus one unused point far in front:
/// cleaning merges the copies and drops the stray point.
vtkSmartPointer<vtkPolyData> triangleSoup(vtkPolyData* mesh)
{
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> polys;
    const vtkIdType n = mesh->GetNumberOfCells();
    for (vtkIdType c = 0; c < n; ++c) {
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(c, npts, ids);
        // This opens a cell of npts corners, and exactly that many InsertCellPoint calls have to
        // follow.
        polys->InsertNextCell(npts);
        for (vtkIdType i = 0; i < npts; ++i)
            polys->InsertCellPoint(points->InsertNextPoint(mesh->GetPoint(ids[i])));
    }
    // If this point counted towards the bounds, they would reach y = 1000 and the split would move
    // far forwards, changing both halves.
    points->InsertNextPoint(0.0, 1000.0, 0.0);
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

// The one-pass measurement equals the clipped halves measured one by one to
// 1e-9 relative: closed and open heads with double and float points, the split
// plane through rows of vertices and through a whole face, a triangle soup
// with a stray point, and quads (cleaned and triangulated first).
TEST(MeshVolumeMetricsTest, EqualsTheClippedHalvesMeasuredOneByOne)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 20000, .noiseMm = 0.5});
    vtkNew<vtkPlane> ear;
    ear->SetNormal(0, 0, 1);
    vtkNew<vtkClipPolyData> clip;
    // Raising the head by 20 mm before the cut makes the cap more than half a head, with its rim
    // still at z = 0.
    clip->SetInputData(movedMesh(head, 0.0, 0.0, 20.0));
    clip->SetClipFunction(ear);
    clip->Update();
    vtkSmartPointer<vtkPolyData> cap = clip->GetOutput();
    // The cube spans y = 2 to 12. Fractions 0 and 1 lay the split on a whole face, 0.5 puts it at
    // y = 7 through a row of vertices, and 0.25 cuts between them at 4.5.
    const auto cube = movedMesh(MeshFactory::cube(10.0, 2), 3.0, 7.0, 40.0);
    vtkNew<vtkCubeSource> box;
    // The box spans y = -3 to 17 and z = 5 to 35. vtkCubeSource makes quads, so this case depends
    // on the triangulation step.
    box->SetCenter(3.0, 7.0, 20.0);
    box->SetXLength(10.0);
    box->SetYLength(20.0);
    box->SetZLength(30.0);
    box->Update();
    const auto smooth = MeshFactory::ellipsoidHead({.targetTriangles = 5000});

    struct Case {
        std::string name;
        vtkSmartPointer<vtkPolyData> mesh;
        std::vector<double> fractions;
    };
    const std::vector<Case> cases {
        {"closed head", movedMesh(head, 1.5, -2.0, 25.0), {0.5, 0.31}},
        {"closed head, float points", withFloatPoints(movedMesh(head, 1.5, -2.0, 25.0)), {0.5, 0.31}},
        {"open cap", cap, {0.5, 0.8}},
        {"open cap, float points", withFloatPoints(cap), {0.5}},
        {"cube cut through vertices and faces", cube, {0.0, 0.25, 0.5, 1.0}},
        {"smooth head cut through a vertex ring", movedMesh(smooth, 0.0, 0.0, 30.0), {0.5}},
        {"triangle soup", triangleSoup(movedMesh(head, 0.0, 0.0, 25.0)), {0.5}},
        {"quads", box->GetOutput(), {0.5, 0.0}},
    };
    for (const Case& c : cases) {
        for (const double f : c.fractions) {
            SCOPED_TRACE(c.name + " at " + std::to_string(f));
            const MeshVolumeMetrics expected = measuredOnClippedHalves(c.mesh, f);
            const MeshVolumeMetrics got = computeMeshVolumeMetrics(c.mesh, f);
            ASSERT_TRUE(got.valid);
            const double values[][2] = {{got.totalVolumeCm3, expected.totalVolumeCm3},
                {got.frontVolumeCm3, expected.frontVolumeCm3}, {got.backVolumeCm3, expected.backVolumeCm3},
                {got.surfaceAreaCm2, expected.surfaceAreaCm2}, {got.frontAreaCm2, expected.frontAreaCm2},
                {got.backAreaCm2, expected.backAreaCm2}};
            // The tolerance is relative, but the reference is taken as at least 1e-3. An empty
            // half, such as the back at fraction 0, is thus allowed 1e-12 instead of having to
            // match zero exactly.
            for (const auto& [value, reference] : values)
                EXPECT_NEAR(value, reference, 1e-9 * std::max(std::abs(reference), 1e-3));
            // Guards against agreement by accident, with both ways measuring nothing.
            EXPECT_GT(expected.totalVolumeCm3, 0.0);
        }
    }
}

TEST(MeshVolumeMetricsTest, DegenerateMeshesGiveAnInvalidZeroRecord)
{
    // Four points but only three distinct ones, and no cells at all, so there is no surface to
    // measure.
    auto three = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> pts;
    pts->InsertNextPoint(0, 0, 0);
    pts->InsertNextPoint(1, 0, 0);
    pts->InsertNextPoint(0, 1, 0);
    pts->InsertNextPoint(0, 1, 0); // merged by cleaning
    three->SetPoints(pts);
    // The cast gives both entries of the list the same type, which the loop needs to deduce it.
    for (vtkPolyData* mesh : {static_cast<vtkPolyData*>(nullptr), three.GetPointer()}) {
        const MeshVolumeMetrics m = computeMeshVolumeMetrics(mesh, 0.5);
        EXPECT_FALSE(m.valid);
        EXPECT_EQ(m.totalVolumeCm3, 0.0);
        EXPECT_EQ(m.surfaceAreaCm2, 0.0);
    }
    // The two helpers accept null on their own as well and return 0.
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
    // The difference is taken relative to the smaller diagonal: (130 - 120) / 120 = 1/12, or 8.333
    // %. Dividing by the larger would give 7.69 %.
    EXPECT_NEAR(skewed.cvaiPercent, 100.0 / 12.0, 0.01);
    EXPECT_EQ(skewed.reserved, 0.0);

    // Width 120, length 150: cephalic index 80, symmetric diagonals.
    const CranialIndices round = computeCranialIndices(ellipticTube(60.0, 75.0));
    ASSERT_TRUE(round.valid);
    // Width runs along x and length along y: 120 / 150 x 100 = 80. The section is symmetric about
    // both axes, so the two diagonals are equal and CVAI is zero.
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
    // The check pins the slice height closely: 1 mm higher widens the section by 1 mm and raises
    // the index by about 0.67, so 0.05 allows less than 0.1 mm of error.
    EXPECT_NEAR(ci.cephalicIndex, 80.0, 0.05);

    // A null mesh and one without points both give an invalid record.
    EXPECT_FALSE(computeCranialIndices(nullptr).valid);
    EXPECT_FALSE(computeCranialIndices(vtkSmartPointer<vtkPolyData>::New()).valid);
}

} // namespace
