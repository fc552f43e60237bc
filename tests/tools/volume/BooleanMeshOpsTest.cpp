#include "tools/volume/BooleanMeshOps.h"
#include "support/MeshMeasures.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <numbers>

namespace {

using testsupport::signedVolume;

vtkSmartPointer<vtkPolyData> sphere(double x, double radius = 10.0, double endPhi = 180.0)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetCenter(x, 0.0, 0.0);
    source->SetRadius(radius);
    source->SetThetaResolution(32);
    source->SetPhiResolution(24);
    source->SetEndPhi(endPhi);
    source->Update();
    return source->GetOutput();
}

vtkSmartPointer<vtkPolyData> fromCells(vtkPoints* points, const std::vector<std::vector<vtkIdType>>& cells,
    const std::vector<std::vector<vtkIdType>>& lines = {})
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& c : cells)
        polys->InsertNextCell(static_cast<vtkIdType>(c.size()), c.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    if (!lines.empty()) {
        auto lineCells = vtkSmartPointer<vtkCellArray>::New();
        for (const auto& l : lines)
            lineCells->InsertNextCell(static_cast<vtkIdType>(l.size()), l.data());
        mesh->SetLines(lineCells);
    }
    return mesh;
}

/// A sphere whose every other face is stored reversed.
vtkSmartPointer<vtkPolyData> mixedOrientationSphere()
{
    const auto s = sphere(0.0);
    std::vector<std::vector<vtkIdType>> cells;
    auto it = vtk::TakeSmartPointer(s->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        std::vector<vtkIdType> c(ids, ids + n);
        if (cells.size() % 2 == 1)
            std::reverse(c.begin(), c.end());
        cells.push_back(c);
    }
    return fromCells(s->GetPoints(), cells);
}

/// Two tetrahedra sharing the edge 0-1 (used four times).
vtkSmartPointer<vtkPolyData> tetrahedraSharingAnEdge()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    const double p[6][3] = {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 0.5, 1}, {0.5, -1, 0}, {0.5, -0.5, -1}};
    for (const auto& q : p)
        points->InsertNextPoint(q);
    return fromCells(
        points, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}, {0, 1, 4}, {0, 5, 1}, {1, 5, 4}, {0, 4, 5}});
}

TEST(BooleanMeshOpsTest, RecognisesClosedManifolds)
{
    const auto closed = sphere(0.0);
    const auto withLine = fromCells(closed->GetPoints(), {}, {{0, 1}});
    auto sphereAndLine = vtkSmartPointer<vtkAppendPolyData>::New();
    sphereAndLine->AddInputData(closed);
    sphereAndLine->AddInputData(withLine);
    sphereAndLine->Update();
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        bool closed;
    };
    const Case cases[] = {
        {"closed sphere", closed, true},
        {"open hemisphere", sphere(0.0, 10.0, 90.0), false},
        {"edge used four times", tetrahedraSharingAnEdge(), false},
        {"line cell", vtkSmartPointer<vtkPolyData>(sphereAndLine->GetOutput()), false},
        {"null", nullptr, false},
        {"no cells", vtkSmartPointer<vtkPolyData>::New(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(volume::isClosedManifold(c.mesh), c.closed) << c.name;
}

// Converting and converting back: a fresh, outward oriented copy, also of a
// closed mesh stored with mixed face orientation.
TEST(BooleanMeshOpsTest, ComposeWithoutOperandsReturnsTheOrientedBase)
{
    for (const auto& base : {sphere(0.0), mixedOrientationSphere()}) {
        const double reference = std::fabs(signedVolume(sphere(0.0)));
        const auto out = volume::composeSolids(base, nullptr, {});
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out.Get(), base.Get());
        EXPECT_EQ(out->GetPoints()->GetDataType(), VTK_DOUBLE);
        EXPECT_TRUE(volume::isClosedManifold(out));
        EXPECT_NEAR(signedVolume(out), reference, 1e-6 * reference);
    }
}

TEST(BooleanMeshOpsTest, UnitesAndSubtractsClosedMeshes)
{
    const double one = signedVolume(sphere(0.0));
    // Disjoint spheres: two closed components.
    const auto apart = volume::composeSolids(sphere(0.0), nullptr, {sphere(30.0)});
    ASSERT_NE(apart, nullptr);
    EXPECT_TRUE(volume::isClosedManifold(apart));
    EXPECT_NEAR(signedVolume(apart), 2.0 * one, 1e-6 * one);

    // Overlapping spheres: between one and two volumes; the base minus a cut loses volume.
    const auto united = volume::composeSolids(sphere(0.0), nullptr, {nullptr, sphere(10.0)});
    ASSERT_NE(united, nullptr);
    EXPECT_TRUE(volume::isClosedManifold(united));
    EXPECT_GT(signedVolume(united), 1.3 * one);
    EXPECT_LT(signedVolume(united), 1.9 * one);

    const auto bitten = volume::composeSolids(sphere(0.0), sphere(10.0), {});
    ASSERT_NE(bitten, nullptr);
    EXPECT_TRUE(volume::isClosedManifold(bitten));
    EXPECT_GT(signedVolume(bitten), 0.1 * one);
    EXPECT_LT(signedVolume(bitten), 0.7 * one);
}

TEST(BooleanMeshOpsTest, RefusesOpenOrBrokenInputs)
{
    const auto hemisphere = sphere(5.0, 10.0, 90.0);
    EXPECT_EQ(volume::composeSolids(hemisphere, nullptr, {}), nullptr);
    EXPECT_EQ(volume::composeSolids(nullptr, nullptr, {}), nullptr);
    // An open addition fails the whole composition, even after a union that worked.
    EXPECT_EQ(volume::composeSolids(sphere(0.0), nullptr, {sphere(30.0), hemisphere}), nullptr);
    EXPECT_EQ(volume::composeSolids(sphere(0.0), hemisphere, {}), nullptr);
    EXPECT_EQ(volume::composeSolids(tetrahedraSharingAnEdge(), nullptr, {}), nullptr);
}

} // namespace
