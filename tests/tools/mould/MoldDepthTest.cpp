/*
 * Runs computeMoldDepth on small meshes with known answers: a flat grid split by a straight line,
 * and a sphere split at its equator. Each test picks a region by cell centroid, passes it in with
 * a loop, and compares the returned copy's heights and its depth array with values worked out by
 * hand. The copy keeps the input's point numbering, which lets the tests look a point up on the
 * flat input and read its raise from the result.
 */
#include "tools/mould/MoldDepth.h"

#include "support/MeshFactory.h"

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkSphereSource.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Loop = std::vector<std::array<double, 3>>;

/// Cells whose centroid satisfies `inside`.
template <typename F> std::vector<vtkIdType> cellsWhere(vtkPolyData* mesh, F inside)
{
    std::vector<vtkIdType> cells;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        double centroid[3] = {0, 0, 0};
        // The mean of the corners decides, so a cell goes wholly to one side of a border even when
        // some of its corners lie on it.
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            for (int a = 0; a < 3; ++a)
                centroid[a] += mesh->GetPoint(ids->GetId(k))[a] / ids->GetNumberOfIds();
        if (inside(centroid))
            cells.push_back(c);
    }
    return cells;
}

/// "MoldDepth" of `mesh` at the point that lies at (x, y) on the flat `grid` it was computed from.
double depthAt(vtkPolyData* mesh, vtkPolyData* grid, double x, double y)
{
    // The position is searched on the grid and the value read from the mesh under the same point
    // id, since the mesh's own points may have moved. The caller must make sure that the array
    // exists. A position that is no grid point gives -1, which no raise can equal.
    vtkDataArray* depth = mesh->GetPointData()->GetArray(kMoldDepthArrayName);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        const double* p = grid->GetPoint(i);
        if (std::abs(p[0] - x) < 1e-9 && std::abs(p[1] - y) < 1e-9)
            return depth->GetTuple1(i);
    }
    return -1.0;
}

// A 40 x 40 mm grid; the loop runs along x = 20 (there and back); the side x > 20 is raised.
struct GridMould {
    vtkSmartPointer<vtkPolyData> grid = testsupport::MeshFactory::flatGrid(40, 40, 1.0);
    // Members are initialised in the order of declaration, so the grid has to stay above this
    // line.
    std::vector<vtkIdType> right = cellsWhere(grid, [](const double* c) { return c[0] > 20.0; });
    // The line overshoots the grid by 10 at both ends, so the distance from a grid point to the
    // loop is simply its distance from x = 20.
    Loop loop {{20, -10, 0}, {20, 50, 0}};
};

TEST(MoldDepth, RaiseFadesInOverTheBandFromTheLoop)
{
    GridMould m;
    struct Case {
        double band, x, expected;
    };
    // depth 5; smoothstep(0.5) = 0.5; points on the loop stay unless there is no band.
    for (const Case& c : {Case {8, 20, 0}, Case {8, 24, 2.5}, Case {8, 30, 5}, Case {8, 10, 0},
             Case {0, 20, 5}, Case {0, 21, 5}, Case {0, 10, 0}}) {
        // Zero relaxation leaves the bare fade. With a band of 8, x = 24 is halfway and gets 2.5,
        // x = 30 is past the band and gets the full 5, and x = 10 lies outside the region.
        auto raised = computeMoldDepth(m.grid, m.right, m.loop, 0, 5.0, c.band);
        ASSERT_NE(raised->GetPointData()->GetArray(kMoldDepthArrayName), nullptr);
        EXPECT_NEAR(depthAt(raised, m.grid, c.x, 20), c.expected, 1e-5) << c.band << " " << c.x;
        EXPECT_EQ(raised->GetPointData()->GetScalars()->GetName(), std::string(kMoldDepthArrayName));
    }
    EXPECT_EQ(m.grid->GetPointData()->GetArray(kMoldDepthArrayName), nullptr); // input untouched
    // A row has 41 points, so this index is the point (24, 20), which the results with a band of 8
    // raise by 2.5.
    EXPECT_EQ(m.grid->GetPoint(24 + 20 * 41)[2], 0.0);
}

TEST(MoldDepth, RelaxationSmoothsOnlyTheBandAndRecordsNoNegativeRaise)
{
    GridMould m;
    auto sharp = computeMoldDepth(m.grid, m.right, m.loop, 0, 5.0, 8.0);
    auto relaxed = computeMoldDepth(m.grid, m.right, m.loop, 10, 5.0, 8.0);
    for (vtkIdType i = 0; i < relaxed->GetNumberOfPoints(); ++i) {
        const double x = m.grid->GetPoint(i)[0];
        EXPECT_GE(relaxed->GetPointData()->GetArray(kMoldDepthArrayName)->GetTuple1(i), 0.0);
        if (std::abs(x - 20.0) < 1e-9 || x >= 28.0 - 1e-9 || x < 20.0) // on the loop, full raise or outside
            EXPECT_DOUBLE_EQ(relaxed->GetPoint(i)[2], sharp->GetPoint(i)[2]);
    }
    // (x 24 sits at the band's middle, where smoothstep is symmetric: relaxing leaves it.)
    EXPECT_GT(depthAt(relaxed, m.grid, 22, 20), depthAt(sharp, m.grid, 22, 20)); // the curve's foot is lifted
}

TEST(MoldDepth, EarlyReturnsGiveAPlainCopy)
{
    GridMould m;
    EXPECT_EQ(computeMoldDepth(nullptr, m.right, m.loop, 8, 5.0, 8.0), nullptr);
    // An earlier "MoldDepth" on the input never survives into the copy.
    auto stale = vtkSmartPointer<vtkPolyData>::New();
    stale->DeepCopy(m.grid);
    auto earlier = computeMoldDepth(m.grid, m.right, m.loop, 0, 5.0, 8.0);
    // Only the array is taken over while the points stay flat, so if it survived into a copy, the
    // range check below would find a maximum of 5.
    stale->GetPointData()->AddArray(earlier->GetPointData()->GetArray(kMoldDepthArrayName));
    struct Case {
        const char* what;
        std::vector<vtkIdType> cells;
        Loop loop;
        double depth;
    };
    for (const Case& c :
        {Case {"depth 0", m.right, m.loop, 0.0}, Case {"no loop", m.right, {}, 5.0},
            Case {"no region", {}, m.loop, 5.0}, Case {"ids outside the mesh", {-1, 1 << 30}, m.loop, 5.0}}) {
        auto copy = computeMoldDepth(stale, c.cells, c.loop, 8, c.depth, 8.0);
        ASSERT_NE(copy, nullptr) << c.what;
        EXPECT_EQ(copy->GetNumberOfPoints(), m.grid->GetNumberOfPoints()) << c.what;
        vtkDataArray* depth = copy->GetPointData()->GetArray(kMoldDepthArrayName);
        if (depth) // the out-of-range ids leave an all-zero array
            EXPECT_EQ(depth->GetRange()[1], 0.0) << c.what;
        else
            EXPECT_STRNE(c.what, "ids outside the mesh");
        for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i)
            ASSERT_EQ(copy->GetPoint(i)[2], 0.0) << c.what;
    }
}

TEST(MoldDepth, RaisesOutwardWhateverWayTheNormalsFace)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(50.0);
    source->SetThetaResolution(48);
    source->SetPhiResolution(48);
    source->Update();
    auto reversed = vtkSmartPointer<vtkReverseSense>::New();
    reversed->SetInputConnection(source->GetOutputPort());
    // Turning the winding makes normals computed from the faces point inward, while the shape
    // stays the same.
    reversed->ReverseCellsOn();
    reversed->Update();
    for (vtkPolyData* sphere : {source->GetOutput(), reversed->GetOutput()}) {
        auto top = cellsWhere(sphere, [](const double* c) { return c[2] > 10.0; });
        Loop equator;
        for (int i = 0; i < 64; ++i)
            equator.push_back({50 * std::cos(i * M_PI / 32), 50 * std::sin(i * M_PI / 32), 0.0});
        auto raised = computeMoldDepth(sphere, top, equator, 0, 4.0, 0.0);
        vtkDataArray* depth = raised->GetPointData()->GetArray(kMoldDepthArrayName);
        ASSERT_NE(depth, nullptr);
        EXPECT_NEAR(depth->GetRange()[1], 4.0, 1e-5);
        const double* pole = raised->GetPoint(0); // the sphere source's north pole
        // The radius of 50 plus the raise of 4 gives 54; a raise along an inward normal would give
        // 46.
        EXPECT_NEAR(pole[2], 54.0, 1e-6);
    }
}

} // namespace
