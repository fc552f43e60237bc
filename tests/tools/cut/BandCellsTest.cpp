#include "tools/cut/CutBandService.h"
#include "support/MeshFactory.h"
#include "tools/cut/CutTestShapes.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

/// Distance = x - cut for every point of `mesh`: a straight cut at x = cut.
std::vector<double> planeDistances(vtkPolyData* mesh, double cut)
{
    std::vector<double> d;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        d.push_back(mesh->GetPoint(i)[0] - cut);
    return d;
}

TEST(BandCellsTest, StraddleRuleCountsZeroAsPositive)
{
    auto triangle = cuttest::unitTriangle();
    EXPECT_EQ(CutBandService::bandCellMask(triangle, {-1, 0, 2}, {0}), (std::vector<char> {1}));
    EXPECT_EQ(CutBandService::bandCellMask(triangle, {0, 0, 2}, {0}), (std::vector<char> {0}));
    EXPECT_EQ(CutBandService::bandCellMask(triangle, {-1, 0, 2}, {-1}), (std::vector<char> {0})); // bad seed ignored
}

TEST(BandCellsTest, FloodStartsNextToASeedOnOneSide)
{
    auto grid = MeshFactory::flatGrid(10, 10, 1.0);
    const auto d = planeDistances(grid, 5.5); // cuts the column of squares 5..6
    // Seed: cell 0 of row 0, square (4, 0), wholly on the negative side but next to the cut.
    const vtkIdType seed = 2 * 4;
    const auto mask = CutBandService::bandCellMask(grid, d, {seed});
    EXPECT_EQ(mask[static_cast<std::size_t>(seed)], 0);
    int count = 0;
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c)
        if (mask[static_cast<std::size_t>(c)]) {
            ++count;
            double b[6];
            grid->GetCell(c)->GetBounds(b);
            EXPECT_TRUE(b[0] < 5.5 && b[1] > 5.5);
        }
    EXPECT_EQ(count, 20); // both triangles of the crossed square in every row
}

TEST(BandCellsTest, TrimmedMaskStopsPastTheLineStart)
{
    auto grid = MeshFactory::flatGrid(20, 10, 1.0);
    // A line along y = 5.5 from x = 10 to x = 19; its start points toward -x.
    std::vector<double> d;
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i)
        d.push_back(grid->GetPoint(i)[1] - 5.5);
    auto curve = vtkSmartPointer<vtkPoints>::New();
    curve->InsertNextPoint(10, 5.5, 0);
    curve->InsertNextPoint(19, 5.5, 0);
    const vtkIdType seed = 5 * 40 + 2 * 15; // a straddling cell of the row y in [5, 6] at x = 15
    const auto mask = CutBandService::trimmedBandCellMask(grid, d, {seed}, curve, nullptr, 1.0);
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        double b[6];
        grid->GetCell(c)->GetBounds(b);
        if (b[1] <= 7.0) { // wholly 3 mm or more behind the start
            EXPECT_EQ(mask[static_cast<std::size_t>(c)], 0) << c;
        }
        if (b[2] == 5.0 && b[0] >= 10.0 && b[1] <= 19.0) {
            EXPECT_EQ(mask[static_cast<std::size_t>(c)], 1) << c;
        }
    }
}

TEST(BandCellsTest, NearMaskUsesAStrictTolerance)
{
    auto triangle = cuttest::unitTriangle();
    EXPECT_EQ(CutBandService::nearBandCellMask(triangle, {0.5, 2, 3}, 0.5), (std::vector<char> {0}));
    EXPECT_EQ(CutBandService::nearBandCellMask(triangle, {0.5, -0.4, 3}, 0.5), (std::vector<char> {1}));
}

TEST(BandCellsTest, SidesAreLabelledAndDisconnectedPiecesTakeTheirLowestCellsLabel)
{
    auto left = MeshFactory::flatGrid(10, 4, 1.0);
    // A second piece far away at x in [100, 104], not crossed by the cut; its
    // first cell's farthest vertex has a positive distance.
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(left);
    append->AddInputData(cuttest::translated(MeshFactory::flatGrid(4, 4, 1.0), 100));
    append->Update();
    vtkPolyData* mesh = append->GetOutput();

    const auto d = planeDistances(mesh, 5.5);
    const auto mask = CutBandService::bandCellMask(mesh, d, {2 * 5});
    const auto labels = CutBandService::labelWholeSides(mesh, d, mask);
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        double b[6];
        mesh->GetCell(c)->GetBounds(b);
        const auto i = static_cast<std::size_t>(c);
        if (mask[i])
            EXPECT_EQ(labels[i], 0);
        else if (b[1] <= 5.5)
            EXPECT_EQ(labels[i], -1) << c;
        else
            EXPECT_EQ(labels[i], 1) << c; // right of the cut, and the whole far piece
    }
}

/// A torus about the z axis (tube centre radius 30 mm, tube radius 10 mm),
/// `columns` quads around z by 24 around the tube; the quads of column i lie
/// between the angles (i + 0.5 - columns / 2) and (i + 1.5 - columns / 2) x 2 pi / columns,
/// so that column columns / 2 - 1 straddles the angle 0. Cell c lies in column c / 48.
vtkSmartPointer<vtkPolyData> torus(int columns)
{
    const int around = 24;
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < around; ++j) {
            const double t = 2.0 * M_PI * (i + 0.5 - columns / 2) / columns;
            const double f = 2.0 * M_PI * j / around;
            points->InsertNextPoint((30 + 10 * std::cos(f)) * std::cos(t),
                (30 + 10 * std::cos(f)) * std::sin(t), 10 * std::sin(f));
        }
    auto id = [&](int i, int j) { return static_cast<vtkIdType>((i % columns) * around + (j % around)); };
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < around; ++j) {
            const vtkIdType a[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
            const vtkIdType b[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

TEST(BandCellsTest, LoopThatDoesNotSplitTheSurfaceLabelsBySpreadFromBothSides)
{
    // A loop round the tube of a torus leaves it in one piece: the labels
    // spread from both sides of the band round the ring and meet opposite it.
    const int columns = 48;
    const auto ring = torus(columns);
    std::vector<double> d; // the angle about z in (-pi, pi): negative behind the loop
    for (vtkIdType i = 0; i < ring->GetNumberOfPoints(); ++i) {
        const double* p = ring->GetPoint(i);
        d.push_back(std::atan2(p[1], p[0]));
    }
    const int bandColumn = columns / 2 - 1;
    const auto mask = CutBandService::bandCellMask(ring, d, {2 * 24 * bandColumn});
    const auto labels = CutBandService::labelWholeSides(ring, d, mask);
    int bandCells = 0;
    for (vtkIdType c = 0; c < ring->GetNumberOfCells(); ++c) {
        const auto i = static_cast<std::size_t>(c);
        const int column = static_cast<int>(c / 48);
        SCOPED_TRACE(column);
        if (column == bandColumn) {
            EXPECT_EQ(mask[i], 1);
            EXPECT_EQ(labels[i], 0);
            ++bandCells;
            continue;
        }
        EXPECT_EQ(mask[i], 0);
        EXPECT_NE(labels[i], 0); // every cell is reached
        const int ahead = (column - bandColumn + columns) % columns; // columns past the loop
        if (ahead <= 20)
            EXPECT_EQ(labels[i], 1); // reached first from the front of the band
        else if (ahead >= columns - 20)
            EXPECT_EQ(labels[i], -1); // reached first from behind it
    }
    EXPECT_EQ(bandCells, 48);
}

} // namespace
