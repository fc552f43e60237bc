#include "tools/geom/EdgeSubdivision.h"

#include "support/BadInputMeshes.h"
#include "support/RealScanTraits.h"
#include "tools/geom/MeshEquality.h"

#include <gtest/gtest.h>

#include <vtkAdaptiveSubdivisionFilter.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::equality::expectSameMesh;

/// The filter as the density service runs it: one pass, edge limit only.
vtkSmartPointer<vtkPolyData> vtkSubdivided(vtkPolyData* mesh, double maxEdge)
{
    auto filter = vtkSmartPointer<vtkAdaptiveSubdivisionFilter>::New();
    filter->SetInputData(mesh);
    filter->SetMaximumEdgeLength(maxEdge);
    filter->SetMaximumTriangleArea(1e299);
    filter->SetMaximumNumberOfPasses(1);
    filter->Update();
    return filter->GetOutput();
}

vtkSmartPointer<vtkPolyData> fromTriangles(const std::vector<std::array<double, 3>>& xyz,
    const std::vector<std::array<vtkIdType, 3>>& triangles, int pointType = VTK_DOUBLE)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(pointType);
    for (const auto& p : xyz)
        points->InsertNextPoint(p.data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : triangles)
        polys->InsertNextCell(3, t.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

/// Isosceles triangles whose two long legs are split, in all three corner
/// rotations, with the apex centred (the two diagonals of the quadrilateral
/// left over are equally long) or moved 0.3 mm either way (one is shorter).
vtkSmartPointer<vtkPolyData> quadrilateralDiagonals()
{
    std::vector<std::array<double, 3>> xyz;
    std::vector<std::array<vtkIdType, 3>> triangles;
    double x0 = 0.0;
    for (const double shift : {0.0, -0.3, 0.3})
        for (int rotation = 0; rotation < 3; ++rotation) {
            const std::array<double, 3> corners[3]
                = {{x0, 0, 0}, {x0 + 1.0 + shift, 3.0, 0}, {x0 + 2.0, 0, 0}};
            const auto base = static_cast<vtkIdType>(xyz.size());
            for (int k = 0; k < 3; ++k)
                xyz.push_back(corners[(k + rotation) % 3]);
            triangles.push_back({base, base + 1, base + 2});
            x0 += 5.0;
        }
    return fromTriangles(xyz, triangles);
}

/// Midpoints that the merge must find among earlier points: an input point
/// at the midpoint of a long edge (a T-junction), an input point given twice
/// (the lower id wins), a triangle with two equal corners whose two long
/// edges share their midpoint, and a neighbour across a split edge.
vtkSmartPointer<vtkPolyData> coincidentMidpoints()
{
    const std::vector<std::array<double, 3>> xyz {{0, 0, 0}, {4, 0, 0}, {2, 4, 0}, {2, 0, 0}, {3, -1, 0},
        {1, -1, 0}, {2, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 5, 0}, {6, 3, 0}};
    const std::vector<std::array<vtkIdType, 3>> triangles {
        {6, 5, 4}, {0, 1, 2}, {3, 4, 5}, {7, 8, 9}, {2, 1, 10}, {1, 9, 10}};
    return fromTriangles(xyz, triangles);
}

/// A limb as a scan gives it (noise, a scanner pose, a stray vertex, the
/// oblique rim), with its point normals, an integer label per point and a
/// value per cell, in double or float points.
vtkSmartPointer<vtkPolyData> scanLikeLimb(int pointType)
{
    auto limb = testsupport::realscan::residualLimb(60, 40);
    testsupport::realscan::makeScanLike(limb, 0.2, {}, true);
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(limb);
    normals->SplittingOff();
    normals->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(normals->GetOutput());
    if (pointType == VTK_FLOAT) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToFloat();
        points->DeepCopy(mesh->GetPoints());
        mesh->SetPoints(points);
    }
    auto label = vtkSmartPointer<vtkIntArray>::New();
    label->SetName("label");
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        label->InsertNextValue(static_cast<int>(i % 13));
    mesh->GetPointData()->AddArray(label);
    auto value = vtkSmartPointer<vtkFloatArray>::New();
    value->SetName("value");
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c)
        value->InsertNextValue(static_cast<float>(c) * 0.5f);
    mesh->GetCellData()->AddArray(value);
    return mesh;
}

/// The scan-like limb with a vert and a line before its triangles: the
/// filter leaves them out and takes each triangle's cell data by its place
/// among the polygons.
vtkSmartPointer<vtkPolyData> withVertsAndLines()
{
    auto mesh = scanLikeLimb(VTK_DOUBLE);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType vert[1] = {mesh->GetNumberOfPoints() - 1};
    verts->InsertNextCell(1, vert);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[3] = {3, 4, 5};
    lines->InsertNextCell(3, line);
    mesh->SetVerts(verts);
    mesh->SetLines(lines);
    auto* value = vtkFloatArray::SafeDownCast(mesh->GetCellData()->GetArray("value"));
    value->InsertNextValue(-1.0f);
    value->InsertNextValue(-2.0f);
    return mesh;
}

struct SubdivisionCase {
    std::string name;
    vtkSmartPointer<vtkPolyData> mesh;
    double maxEdge;
};

TEST(EdgeSubdivisionTest, GivesWhatVtkAdaptiveSubdivisionGives)
{
    auto pointsOnly = testsupport::badinput::oneTriangle();
    pointsOnly->SetPolys(vtkSmartPointer<vtkCellArray>::New());
    // Limits between the limb's segment (5.2 mm) and ring (6.6 mm) spacing
    // mix every case; 0.1 mm splits every edge, 100 mm none.
    const std::vector<SubdivisionCase> cases {
        {"scan-like limb", scanLikeLimb(VTK_DOUBLE), 6.0},
        {"scan-like limb, float points", scanLikeLimb(VTK_FLOAT), 6.0},
        {"scan-like limb, shorter limit", scanLikeLimb(VTK_FLOAT), 5.3},
        {"every edge split", scanLikeLimb(VTK_DOUBLE), 0.1},
        {"no edge split", scanLikeLimb(VTK_DOUBLE), 100.0},
        {"quadrilateral diagonals", quadrilateralDiagonals(), 2.5},
        {"coincident midpoints", coincidentMidpoints(), 3.0},
        {"coincident midpoints, float",
            fromTriangles(
                {{0, 0, 0}, {0.1, 0, 0}, {0.1, 0.1, 0}, {0.05, 0, 0}}, {{0, 1, 2}, {3, 2, 0}}, VTK_FLOAT),
            0.01},
        {"verts and lines", withVertsAndLines(), 6.0},
        {"one triangle", testsupport::badinput::oneTriangle(), 1e-3},
        {"no triangles", pointsOnly, 1.0},
    };
    for (const SubdivisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = vtkSubdivided(c.mesh, c.maxEdge);
        const auto split = geom::subdivideLongEdges(c.mesh, {.maxEdgeLength = c.maxEdge});
        ASSERT_TRUE(split.failure.empty()) << split.failure;
        expectSameMesh(expected, split.mesh);
    }
}

TEST(EdgeSubdivisionTest, RefusesWhatItCannotSplitAndLeavesTheInputAlone)
{
    const auto head = testsupport::badinput::smallHead();
    for (const auto& c : testsupport::badinput::hostileMeshes(head)) {
        SCOPED_TRACE(c.name);
        const auto before = testsupport::badinput::MeshSnapshot::of(c.mesh);
        const auto split = geom::subdivideLongEdges(c.mesh, {.maxEdgeLength = 1.0});
        EXPECT_TRUE(split.mesh || !split.failure.empty());
        EXPECT_TRUE(testsupport::badinput::MeshSnapshot::of(c.mesh) == before);
    }
    auto quad = testsupport::badinput::oneTriangle();
    const vtkIdType corners[4] = {0, 1, 2, 0};
    quad->GetPolys()->InsertNextCell(4, corners);
    auto outside = testsupport::badinput::oneTriangle();
    const vtkIdType missing[3] = {0, 1, 7};
    outside->GetPolys()->InsertNextCell(3, missing);
    auto integers = testsupport::badinput::oneTriangle();
    auto intPoints = vtkSmartPointer<vtkPoints>::New();
    intPoints->SetDataTypeToInt();
    intPoints->DeepCopy(integers->GetPoints());
    integers->SetPoints(intPoints);
    for (vtkPolyData* mesh : {quad.Get(), outside.Get(), integers.Get(), static_cast<vtkPolyData*>(nullptr)})
        EXPECT_FALSE(geom::subdivideLongEdges(mesh, {}).failure.empty());
    for (const double limit : {0.0, -1.0, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(geom::subdivideLongEdges(head, {.maxEdgeLength = limit}).failure.empty()) << limit;
}

TEST(EdgeSubdivisionTest, ACancelGivesNoMesh)
{
    const auto limb = testsupport::realscan::residualLimb(800, 600);
    std::atomic<bool> cancel {true};
    auto split = geom::subdivideLongEdges(limb, {.maxEdgeLength = 0.1, .cancel = &cancel});
    EXPECT_TRUE(split.cancelled);
    EXPECT_FALSE(split.mesh);

    cancel = false;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = true;
    });
    split = geom::subdivideLongEdges(limb, {.maxEdgeLength = 0.1, .cancel = &cancel});
    canceller.join();
    // About 1M triangles, each cut in four, take far longer than the delay.
    EXPECT_TRUE(split.cancelled);
    EXPECT_FALSE(split.mesh);
}

} // namespace
