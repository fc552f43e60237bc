// The one filing of a triangle scan's corners against the separate passes it
// stands in for: boundary edges, median edge length, oriented-manifold check
// and point normals, to the bit.

#include "tools/geom/TriangleSurvey.h"

#include "support/MeshFactory.h"
#include "support/TransformedMesh.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/HoleFilling.h"
#include "tools/geom/SurfaceNormals.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using testsupport::MeshFactory;

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

/// The sums normalised and stored as floats, as orientedManifoldNormals stores them.
vtkSmartPointer<vtkFloatArray> normalised(vtkPolyData* mesh, const geom::TriangleNormalSums& sums)
{
    return geom::normalsWithAddedTriangles(mesh, sums);
}

bool sameBits(vtkFloatArray* a, vtkFloatArray* b)
{
    return a && b && a->GetNumberOfValues() == b->GetNumberOfValues()
        && std::memcmp(a->GetPointer(0), b->GetPointer(0), sizeof(float) * std::size_t(a->GetNumberOfValues())) == 0;
}

/// Expects the survey of `mesh` to give what the separate passes give.
void expectSurveyOf(vtkPolyData* mesh, bool oriented, const std::string& name)
{
    const auto survey = geom::surveyTriangles(mesh);
    ASSERT_TRUE(survey) << name;
    EXPECT_EQ(survey->boundaryEdges, geom::extractBoundaryEdges(mesh, false)) << name;
    EXPECT_EQ(geom::referenceEdgeLengthOf({survey->sideLengths.data(), survey->sideLengths.size()}),
        geom::referenceEdgeLength(mesh))
        << name;
    EXPECT_EQ(survey->orientedManifold, oriented) << name;
    EXPECT_EQ(survey->orientedManifold, geom::isOrientedManifold(mesh->GetPolys(), mesh->GetNumberOfPoints()))
        << name;
    ASSERT_EQ(survey->normalSums.has_value(), oriented) << name;
    if (oriented) {
        EXPECT_TRUE(sameBits(normalised(mesh, *survey->normalSums), geom::orientedManifoldNormals(mesh))) << name;
    }
}

// A scan-like head with holes over several ranges of points and blocks of
// triangles, as doubles and as floats with a point no triangle uses, and
// with its points shuffled; the same with one triangle turned against its
// neighbours (no longer oriented; its sides are still used twice) and with a
// fin on an edge (a third triangle, either way round): every finding equals
// that of the separate pass.
TEST(TriangleSurveyTest, GivesWhatTheSeparatePassesGive)
{
    const auto scan = MeshFactory::scanLikeHead({.targetTriangles = 40000, .holes = 3, .seed = 5});
    ASSERT_GT(scan->GetNumberOfPoints(), 2 * 8192);
    ASSERT_GT(scan->GetNumberOfPolys(), 4 * 8192);
    auto floatScan = copyOf(scan);
    auto floatPoints = vtkSmartPointer<vtkPoints>::New();
    floatPoints->SetDataTypeToFloat();
    floatPoints->DeepCopy(scan->GetPoints());
    floatPoints->InsertNextPoint(1.0, 2.0, 3.0);
    floatScan->SetPoints(floatPoints);
    const auto shuffled = testsupport::withShuffledPointIds(scan, 3u);
    for (const auto& [mesh, name] : {std::pair {scan.Get(), "scan"}, std::pair {floatScan.Get(), "float scan"},
             std::pair {shuffled.Get(), "shuffled"}})
        expectSurveyOf(mesh, true, name);

    auto flipped = copyOf(scan);
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    flipped->GetPolys()->GetCellAtId(20000, npts, ids);
    const vtkIdType reversed[3] = {ids[0], ids[2], ids[1]};
    flipped->GetPolys()->ReplaceCellAtId(20000, 3, reversed);
    expectSurveyOf(flipped, false, "flipped");

    scan->GetPolys()->GetCellAtId(0, npts, ids);
    const vtkIdType a = ids[0], b = ids[1];
    for (const bool sameWay : {false, true}) {
        auto fin = copyOf(scan);
        const vtkIdType tip = fin->GetPoints()->InsertNextPoint(0.0, 0.0, 0.0);
        const vtkIdType side[3] = {sameWay ? a : b, sameWay ? b : a, tip};
        fin->GetPolys()->InsertNextCell(3, side);
        expectSurveyOf(fin, false, sameWay ? "fin same way" : "fin opposite way");
    }
}

// Normals continued past a surface's first triangles: a scan's survey over
// its first triangles, the rest added, gives orientedManifoldNormals of the
// whole scan to the bit. Surfaces that are not triangles only are not
// surveyed.
TEST(TriangleSurveyTest, NormalsContinueFromTheSumsOfTheFirstTriangles)
{
    const auto scan = MeshFactory::scanLikeHead({.targetTriangles = 20000, .holes = 2, .seed = 9});
    const vtkIdType total = scan->GetNumberOfPolys();
    auto head = vtkSmartPointer<vtkPolyData>::New();
    auto firstCells = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < total - 300; ++c) {
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        scan->GetPolys()->GetCellAtId(c, npts, ids);
        firstCells->InsertNextCell(npts, ids);
    }
    head->SetPoints(scan->GetPoints());
    head->SetPolys(firstCells);
    const auto survey = geom::surveyTriangles(head);
    ASSERT_TRUE(survey && survey->normalSums);
    EXPECT_TRUE(sameBits(geom::normalsWithAddedTriangles(scan, *survey->normalSums), geom::orientedManifoldNormals(scan)));

    EXPECT_FALSE(geom::surveyTriangles(MeshFactory::quadMesh(8, 6, 2.0)));
    EXPECT_FALSE(geom::surveyTriangles(vtkSmartPointer<vtkPolyData>::New()));
}

} // namespace
