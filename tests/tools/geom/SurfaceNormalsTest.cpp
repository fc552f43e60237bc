#include "tools/geom/SurfaceNormals.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkMath.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace {

using testsupport::MeshFactory;

/// Largest componentwise difference to vtkPolyDataNormals (splitting off, consistency on).
double differenceToVtkNormals(vtkPolyData* mesh, vtkFloatArray* normals)
{
    auto filter = vtkSmartPointer<vtkPolyDataNormals>::New();
    filter->SetInputData(mesh);
    filter->ComputePointNormalsOn();
    filter->ComputeCellNormalsOff();
    filter->SplittingOff();
    filter->ConsistencyOn();
    filter->AutoOrientNormalsOff();
    filter->Update();
    vtkDataArray* expected = filter->GetOutput()->GetPointData()->GetNormals();
    double largest = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, std::abs(normals->GetComponent(i, k) - expected->GetComponent(i, k)));
    return largest;
}

/// Expects orientedManifoldNormals of `mesh` to be exactly its summed polygon normals.
void expectSummedNormals(vtkPolyData* mesh)
{
    const auto oriented = geom::orientedManifoldNormals(mesh);
    const auto summed = geom::summedPolygonNormals(mesh);
    ASSERT_TRUE(oriented);
    ASSERT_EQ(oriented->GetNumberOfValues(), summed->GetNumberOfValues());
    EXPECT_TRUE(std::equal(oriented->GetPointer(0), oriented->GetPointer(0) + oriented->GetNumberOfValues(),
        summed->GetPointer(0)));
}

/// A copy of `mesh` with its points stored as floats, and one point no
/// triangle uses added when `strayPoint`.
vtkSmartPointer<vtkPolyData> floatCopy(vtkPolyData* mesh, bool strayPoint)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    auto floatPoints = vtkSmartPointer<vtkPoints>::New();
    floatPoints->SetDataTypeToFloat();
    floatPoints->DeepCopy(mesh->GetPoints());
    if (strayPoint)
        floatPoints->InsertNextPoint(1.0, 2.0, 3.0);
    copy->SetPoints(floatPoints);
    return copy;
}

/// A copy of `mesh` with triangle `cell` turned against its neighbours.
vtkSmartPointer<vtkPolyData> withTriangleTurned(vtkPolyData* mesh, vtkIdType cell)
{
    auto flipped = vtkSmartPointer<vtkPolyData>::New();
    flipped->DeepCopy(mesh);
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    flipped->GetPolys()->GetCellAtId(cell, npts, ids);
    const vtkIdType reversed[3] = {ids[0], ids[2], ids[1]};
    flipped->GetPolys()->ReplaceCellAtId(cell, 3, reversed);
    return flipped;
}

// The combined analysis gives the point normals of VTK's filter on a scan
// stored as doubles or as floats and on a mesh of quads, and none once one
// triangle is turned against its neighbours.
TEST(SurfaceNormalsTest, CombinedAnalysisNormalsMatchVtkAndNeedOneOrientation)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 4000, .noiseMm = 1.0, .seed = 3});
    const auto floatHead = floatCopy(head, false);
    ASSERT_TRUE(vtkFloatArray::SafeDownCast(floatHead->GetPoints()->GetData()));
    const auto quads = MeshFactory::quadMesh(8, 6, 2.0);
    for (vtkPolyData* mesh : {head.Get(), floatHead.Get(), quads.Get()}) {
        const auto analysis = geom::orientedNormalsAndFeatureEdgePoints(mesh, 90.0, 15.0);
        ASSERT_TRUE(analysis.normals);
        // The unit normals are stored as floats by both.
        EXPECT_LT(differenceToVtkNormals(mesh, analysis.normals), 1e-6);
    }

    const auto flipped = withTriangleTurned(head, 10);
    EXPECT_FALSE(geom::orientedNormalsAndFeatureEdgePoints(flipped, 90.0, 15.0).normals);
    EXPECT_FALSE(geom::orientedManifoldNormals(flipped));
}

// On an oriented manifold the one-pass check gives exactly the summed polygon
// normals, on a scan whose points and cells are in no spatial order and on
// quads; a third polygon on an edge (a fin, either way round) gives none.
TEST(SurfaceNormalsTest, OrientedManifoldNormalsAreTheSummedNormalsAndRefuseAFin)
{
    const auto scan = MeshFactory::scanLikeHead({.targetTriangles = 6000, .holes = 2});
    const auto quads = MeshFactory::quadMesh(8, 6, 2.0);
    for (vtkPolyData* mesh : {scan.Get(), quads.Get()})
        expectSummedNormals(mesh);
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    scan->GetPolys()->GetCellAtId(0, npts, ids);
    const vtkIdType a = ids[0], b = ids[1];
    for (const bool sameWay : {false, true}) {
        auto fin = vtkSmartPointer<vtkPolyData>::New();
        fin->DeepCopy(scan);
        const vtkIdType tip = fin->GetPoints()->InsertNextPoint(0.0, 0.0, 0.0);
        const vtkIdType side[3] = {sameWay ? a : b, sameWay ? b : a, tip};
        fin->GetPolys()->InsertNextCell(3, side);
        EXPECT_FALSE(geom::orientedManifoldNormals(fin)) << (sameWay ? "same way" : "opposite way");
    }
}

// Past a few thousand points and triangles the normals are summed per range
// of points from corners filed in blocks of triangles: across several ranges
// and blocks, over doubles and over floats with a point no triangle uses,
// they are still exactly the summed polygon normals, and one triangle turned
// in the last block still refuses the surface.
TEST(SurfaceNormalsTest, OrientedManifoldNormalsAcrossPointRangesAndTriangleBlocks)
{
    const auto scan = MeshFactory::scanLikeHead({.targetTriangles = 40000, .holes = 3, .seed = 11});
    ASSERT_GT(scan->GetNumberOfPoints(), 2 * 8192);
    ASSERT_GT(scan->GetNumberOfPolys(), 4 * 8192);
    const auto floatScan = floatCopy(scan, true);
    for (vtkPolyData* mesh : {scan.Get(), floatScan.Get()})
        expectSummedNormals(mesh);
    EXPECT_FALSE(geom::orientedManifoldNormals(withTriangleTurned(scan, scan->GetNumberOfPolys() - 1)));
}

// The sums the oriented normals are made from, normalised, are those normals
// to the bit, over doubles and over floats with a point no triangle uses,
// with the triangles' normals given or not; a surface with a triangle turned
// is measured as not oriented and keeps no sums, and one of quads is not
// measured here.
TEST(SurfaceNormalsTest, OrientedNormalSumsNormaliseToTheOrientedNormals)
{
    const auto scan = MeshFactory::scanLikeHead({.targetTriangles = 40000, .holes = 3, .seed = 11});
    const auto floatScan = floatCopy(scan, true);
    for (vtkPolyData* mesh : {scan.Get(), floatScan.Get()}) {
        const auto expected = geom::orientedManifoldNormals(mesh);
        ASSERT_TRUE(expected);
        std::vector<double> triangleNormals;
        for (vtkIdType c = 0; c < mesh->GetNumberOfPolys(); ++c) {
            vtkIdType npts = 0;
            const vtkIdType* ids = nullptr;
            mesh->GetPolys()->GetCellAtId(c, npts, ids);
            double p[3][3], n[3];
            for (int j = 0; j < 3; ++j)
                mesh->GetPoint(ids[j], p[j]);
            vtkTriangle::ComputeNormal(p[0], p[1], p[2], n);
            triangleNormals.insert(triangleNormals.end(), n, n + 3);
        }
        for (const bool given : {false, true}) {
            const auto found = geom::orientedManifoldNormalSums(
                mesh, given ? std::span<const double>(triangleNormals) : std::span<const double>());
            ASSERT_TRUE(found.measured && found.oriented);
            ASSERT_EQ(found.sums.size(), static_cast<std::size_t>(expected->GetNumberOfValues()));
            for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
                double s[3] = {found.sums[3 * i], found.sums[3 * i + 1], found.sums[3 * i + 2]};
                vtkMath::Normalize(s);
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(static_cast<float>(s[k]), expected->GetValue(3 * i + k)) << i << " given " << given;
            }
        }
    }
    const auto turned = geom::orientedManifoldNormalSums(withTriangleTurned(scan, 7), {});
    EXPECT_TRUE(turned.measured);
    EXPECT_FALSE(turned.oriented);
    EXPECT_EQ(turned.sums.size(), 0u);
    EXPECT_FALSE(geom::orientedManifoldNormalSums(MeshFactory::quadMesh(8, 6, 2.0), {}).measured);
}

} // namespace
