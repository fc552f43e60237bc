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
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>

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

// The combined analysis gives the point normals of VTK's filter on a scan
// stored as doubles or as floats and on a mesh of quads, and none once one
// triangle is turned against its neighbours.
TEST(SurfaceNormalsTest, CombinedAnalysisNormalsMatchVtkAndNeedOneOrientation)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 4000, .noiseMm = 1.0, .seed = 3});
    auto floatHead = vtkSmartPointer<vtkPolyData>::New();
    floatHead->DeepCopy(head);
    auto floatPoints = vtkSmartPointer<vtkPoints>::New();
    floatPoints->SetDataTypeToFloat();
    floatPoints->DeepCopy(head->GetPoints());
    floatHead->SetPoints(floatPoints);
    ASSERT_TRUE(vtkFloatArray::SafeDownCast(floatHead->GetPoints()->GetData()));
    const auto quads = MeshFactory::quadMesh(8, 6, 2.0);
    for (vtkPolyData* mesh : {head.Get(), floatHead.Get(), quads.Get()}) {
        const auto analysis = geom::orientedNormalsAndFeatureEdgePoints(mesh, 90.0, 15.0);
        ASSERT_TRUE(analysis.normals);
        // The unit normals are stored as floats by both.
        EXPECT_LT(differenceToVtkNormals(mesh, analysis.normals), 1e-6);
    }

    auto flipped = vtkSmartPointer<vtkPolyData>::New();
    flipped->DeepCopy(head);
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    flipped->GetPolys()->GetCellAtId(10, npts, ids);
    const vtkIdType reversed[3] = {ids[0], ids[2], ids[1]};
    flipped->GetPolys()->ReplaceCellAtId(10, 3, reversed);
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
    auto floatScan = vtkSmartPointer<vtkPolyData>::New();
    floatScan->DeepCopy(scan);
    auto floatPoints = vtkSmartPointer<vtkPoints>::New();
    floatPoints->SetDataTypeToFloat();
    floatPoints->DeepCopy(scan->GetPoints());
    floatPoints->InsertNextPoint(1.0, 2.0, 3.0);
    floatScan->SetPoints(floatPoints);
    for (vtkPolyData* mesh : {scan.Get(), floatScan.Get()})
        expectSummedNormals(mesh);
    auto flipped = vtkSmartPointer<vtkPolyData>::New();
    flipped->DeepCopy(scan);
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    const vtkIdType last = flipped->GetNumberOfPolys() - 1;
    flipped->GetPolys()->GetCellAtId(last, npts, ids);
    const vtkIdType reversed[3] = {ids[0], ids[2], ids[1]};
    flipped->GetPolys()->ReplaceCellAtId(last, 3, reversed);
    EXPECT_FALSE(geom::orientedManifoldNormals(flipped));
}

} // namespace
