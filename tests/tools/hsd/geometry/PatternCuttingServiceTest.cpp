#include "tools/hsd/geometry/PatternCuttingService.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "support/UniformNoise.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/hsd/geometry/PatternField.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangle.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using testsupport::MeshFactory;
using testsupport::surfaceArea;

/// A 20 x 20 mm triangulated plate at z = `z`, centred on (10, 10).
vtkSmartPointer<vtkPolyData> plate(double z = 0.0)
{
    auto grid = MeshFactory::flatGrid(40, 40, 0.5);
    if (z == 0.0)
        return grid;
    auto move = vtkSmartPointer<vtkTransform>::New();
    move->Translate(0.0, 0.0, z);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(grid);
    filter->SetTransform(move);
    filter->Update();
    return filter->GetOutput();
}

/// Half extents (x, y) about (10, 10) of the boundary points inside the plate.
std::array<double, 2> holeHalfExtents(vtkPolyData* mesh)
{
    std::array<double, 2> extent {0.0, 0.0};
    for (const auto& [from, to] : geom::extractBoundaryEdges(mesh, true)) {
        double p[3];
        mesh->GetPoint(from, p);
        if (std::fabs(p[0] - 10.0) > 8.0 || std::fabs(p[1] - 10.0) > 8.0)
            continue; // the plate's own rim
        extent[0] = std::max(extent[0], std::fabs(p[0] - 10.0));
        extent[1] = std::max(extent[1], std::fabs(p[1] - 10.0));
    }
    return extent;
}

PatternPoint at(double x, double y, double radius = -1.0, std::array<double, 3> normal = {0.0, 0.0, 1.0})
{
    return {{x, y, 0.0}, normal, radius};
}

/// Every cell is a triangle of three distinct points (the header promises it).
void expectProperTriangles(vtkPolyData* mesh)
{
    ASSERT_NE(mesh, nullptr);
    int bad = 0;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(n, ids);
        if (n != 3 || ids[0] == ids[1] || ids[1] == ids[2] || ids[0] == ids[2])
            ++bad;
    }
    EXPECT_EQ(bad, 0);
}

TEST(PatternCuttingServiceTest, ReturnsTheInputForNoWorkAndNullWhenCancelled)
{
    const PatternCuttingService service;
    const auto mesh = plate();
    EXPECT_EQ(service.cut(mesh, {}, 1.0, 1.0, 0.0, PatternShape::Circle, {}, nullptr).Get(), mesh.Get());
    EXPECT_EQ(service.cut(nullptr, {at(10, 10)}, 1.0, 1.0, 0.0, PatternShape::Circle, {}, nullptr), nullptr);

    std::vector<int> reports;
    const std::atomic<bool> cancelled {true};
    EXPECT_EQ(service.cut(
                  mesh, {at(10, 10)}, 1.0, 1.0, 0.0, PatternShape::Circle,
                  [&reports](int p) { reports.push_back(p); }, &cancelled),
        nullptr);
    EXPECT_EQ(reports, std::vector<int>({5}));
}

TEST(PatternCuttingServiceTest, CutsAnOpeningWithProgressAndLeavesNoArrays)
{
    const auto mesh = plate();
    const auto pointsBefore = mesh->GetNumberOfPoints();
    std::vector<int> reports;
    const std::atomic<bool> running {false};
    const auto out = PatternCuttingService().cut(
        mesh, {at(10, 10, 2.0)}, 1.0, 1.0, 0.0, PatternShape::Circle,
        [&reports](int p) { reports.push_back(p); }, &running);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(reports, std::vector<int>({5, 20, 40, 70, 85, 95}));
    EXPECT_EQ(mesh->GetNumberOfPoints(), pointsBefore); // input untouched
    EXPECT_EQ(out->GetPointData()->GetNumberOfArrays(), 0);
    EXPECT_EQ(out->GetPointData()->GetArray("PatternCutField"), nullptr);
    EXPECT_EQ(out->GetNumberOfVerts() + out->GetNumberOfLines() + out->GetNumberOfStrips(), 0);
    EXPECT_EQ(geom::findBoundaryLoops(out, false, 3).size(), 2u); // plate rim and the hole
}

// A cancel raised while the cut runs stops it at the next checkpoint.
TEST(PatternCuttingServiceTest, CancelDuringTheCutGivesNull)
{
    for (const int checkpoint : {20, 40, 70, 85}) {
        std::atomic<bool> cancel {false};
        std::vector<int> reports;
        const auto out = PatternCuttingService().cut(
            plate(), {at(10, 10, 2.0)}, 1.0, 1.0, 0.1, PatternShape::Circle,
            [&](int p) {
                reports.push_back(p);
                if (p == checkpoint)
                    cancel = true;
            },
            &cancel);
        EXPECT_EQ(out, nullptr) << checkpoint;
        EXPECT_EQ(reports.back(), checkpoint);
    }
}

// Enough points for the threaded field evaluation: every opening of a row is cut.
TEST(PatternCuttingServiceTest, CutsManyOpeningsOnWorkerThreads)
{
    const auto sheet = MeshFactory::flatGrid(200, 60, 0.5); // 24,000 triangles, 12,261 points
    std::vector<PatternPoint> row;
    for (int i = 0; i < 20; ++i)
        row.push_back(at(5.0 + 4.5 * i, 15.0, 1.5));
    const auto out
        = PatternCuttingService().cut(sheet, row, 1.0, 1.0, 0.0, PatternShape::Hexagon, {}, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(geom::findBoundaryLoops(out, false, 3).size(), 21u);
    expectProperTriangles(out);
}

// A cap liner with 20 round openings on its curved surface: the merge after
// the clip collapses some cells, which must leave the result, not stay as
// two-point polygons or triangles with a repeated corner.
TEST(PatternCuttingServiceTest, ACurvedLinerKeepsOnlyProperTriangles)
{
    const auto cap = MeshFactory::ellipsoidHead();
    double b[6];
    cap->GetBounds(b);
    std::vector<PatternPoint> openings;
    for (int i = 0; i < 20; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 20.0, tilt = 0.5 + 0.4 * (i % 2);
        const std::array<double, 3> n {std::cos(a) * std::sin(tilt), std::sin(a) * std::sin(tilt), std::cos(tilt)};
        const std::array<double, 3> c {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])};
        const std::array<double, 3> r {0.5 * (b[1] - b[0]), 0.5 * (b[3] - b[2]), 0.5 * (b[5] - b[4])};
        openings.push_back({{c[0] + r[0] * n[0], c[1] + r[1] * n[1], c[2] + r[2] * n[2]}, n, 6.0});
    }
    expectProperTriangles(PatternCuttingService().cut(cap, openings, 6.0, 6.0, 0.0, PatternShape::Circle, {}, nullptr));
}

// Input that is not a number is refused before any field or index is built.
TEST(PatternCuttingServiceTest, NonFiniteInputGivesNull)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const PatternCuttingService service;
    const auto mesh = plate();
    auto bad = vtkSmartPointer<vtkPolyData>::New();
    bad->DeepCopy(mesh);
    bad->GetPoints()->SetPoint(5, nan, 0.0, 0.0);
    EXPECT_EQ(service.cut(bad, {at(10, 10, 2.0)}, 1.0, 1.0, 0.0, PatternShape::Circle, {}, nullptr), nullptr);
    for (const PatternPoint& p : {at(nan, 10, 2.0), at(10, 10, inf), at(10, 10, 2.0, {0.0, nan, 1.0})})
        EXPECT_EQ(service.cut(mesh, {at(5, 5, 1.0), p}, 1.0, 1.0, 0.0, PatternShape::Circle, {}, nullptr), nullptr);
    EXPECT_EQ(service.cut(mesh, {at(10, 10)}, nan, 1.0, 0.0, PatternShape::Circle, {}, nullptr), nullptr);
    EXPECT_EQ(service.cut(mesh, {at(10, 10)}, 1.0, 1.0, inf, PatternShape::Circle, {}, nullptr), nullptr);
    // A negative default semi-axis has no outline, also beside openings with their own radius.
    EXPECT_EQ(service.cut(mesh, {at(10, 10, 2.0)}, -1.0, 1.0, 0.0, PatternShape::Circle, {}, nullptr), nullptr);
    EXPECT_EQ(service.cut(mesh, {at(10, 10)}, 1.0, -1.0, 0.0, PatternShape::Circle, {}, nullptr), nullptr);
}

// Outline shapes: area removed and half extents of the hole along x and y.
// With the axis +Z the frame has u = -y and v = +x, so corners of squares
// lie on the axes; a zero normal means +Z. The clip at -0.01 s (s the mean
// default semi-axis) keeps a band of 0.01 s along the outline's perimeter.
TEST(PatternCuttingServiceTest, CutsEachOutlineShape)
{
    struct Case {
        const char* name;
        PatternShape shape;
        double ru, rv, pointRadius;
        std::array<double, 3> normal;
        double area, perimeter, halfX, halfY;
    };
    const double pi = std::numbers::pi, root3 = std::sqrt(3.0);
    const double ngon36 = 18.0 * std::sin(2.0 * pi / 36.0) * 4.0,
                 ngon128 = 64.0 * std::sin(2.0 * pi / 128.0) * 4.0;
    const Case cases[] = {
        {"circle from point radius", PatternShape::Circle, 1.0, 1.0, 2.0, {0, 0, 1}, ngon128, 4 * pi, 2.0,
            2.0},
        {"adaptive circle, 36 sides", PatternShape::AdaptiveCircle, 2.0, 2.0, -1.0, {0, 0, 1}, ngon36, 4 * pi,
            2.0, 2.0},
        {"rhombus", PatternShape::Square, 2.0, 1.0, -1.0, {0, 0, 1}, 4.0, 4 * std::sqrt(5.0), 1.0, 2.0},
        {"rhombus, zero normal", PatternShape::Square, 2.0, 1.0, -1.0, {0, 0, 0}, 4.0, 4 * std::sqrt(5.0),
            1.0, 2.0},
        {"square, corners on the axes", PatternShape::Square, 2.0, 2.0, -1.0, {0, 0, 1}, 8.0,
            8 * std::sqrt(2.0), 2.0, 2.0},
        {"hexagon", PatternShape::Hexagon, 2.0, 2.0, -1.0, {0, 0, 1}, 6 * root3, 12.0, root3, 2.0},
        {"triangle", PatternShape::Triangle, 2.0, 2.0, -1.0, {0, 0, 1}, 3 * root3, 6 * root3, root3, 2.0},
    };
    const auto mesh = plate();
    const double full = surfaceArea(mesh);
    for (const auto& c : cases) {
        const auto out = PatternCuttingService().cut(
            mesh, {at(10, 10, c.pointRadius, c.normal)}, c.ru, c.rv, 0.1, c.shape, {}, nullptr);
        ASSERT_NE(out, nullptr) << c.name;
        const double kept = 0.01 * 0.5 * (c.ru + c.rv) * c.perimeter;
        // Refined to about 0.06 mm along the border: corners are cut by at most that.
        EXPECT_NEAR(full - surfaceArea(out), c.area - kept, 0.01 * c.area) << c.name;
        const auto extent = holeHalfExtents(out);
        EXPECT_NEAR(extent[0], c.halfX, 0.08) << c.name;
        EXPECT_NEAR(extent[1], c.halfY, 0.08) << c.name;
    }
}

TEST(PatternCuttingServiceTest, AdaptiveCircleSideCountFollowsTheChordTolerance)
{
    struct Case {
        PatternShape shape;
        double radius;
        int sides;
    };
    const Case cases[] = {
        {PatternShape::AdaptiveCircle, 0.1, 32},
        {PatternShape::AdaptiveCircle, 1.0, 32},
        {PatternShape::AdaptiveCircle, 2.0, 36},
        {PatternShape::AdaptiveCircle, 10.0, 76},
        {PatternShape::AdaptiveCircle, 50.0, 128},
        {PatternShape::Circle, 2.0, 128},
        {static_cast<PatternShape>(2), 2.0, 128},
        {static_cast<PatternShape>(-1), 2.0, 128},
        {PatternShape::Hexagon, 2.0, 6},
        {static_cast<PatternShape>(9), 2.0, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hsd_detail::patternSideCount(c.shape, c.radius), c.sides)
            << static_cast<int>(c.shape) << " r=" << c.radius;
}

// The prism of an opening reaches max(ru, rv) along its axis: a radius-2
// opening cuts the sheets at 0 and 1.5 mm but not the one at 2.5 mm.
TEST(PatternCuttingServiceTest, OpeningPrismReachesItsLargerSemiAxis)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(plate(0.0));
    append->AddInputData(plate(1.5));
    append->AddInputData(plate(2.5));
    append->Update();
    const auto out = PatternCuttingService().cut(
        append->GetOutput(), {at(10, 10, 2.0)}, 1.0, 1.0, 0.0, PatternShape::Circle, {}, nullptr);
    ASSERT_NE(out, nullptr);
    int holes[3] = {0, 0, 0};
    for (const auto& loop : geom::findBoundaryLoops(out, false, 3)) {
        double p[3];
        out->GetPoint(loop.front(), p);
        if (std::fabs(p[0] - 10.0) < 3.0 && std::fabs(p[1] - 10.0) < 3.0)
            ++holes[p[2] < 1.0 ? 0 : (p[2] < 2.0 ? 1 : 2)];
    }
    EXPECT_EQ(holes[0], 1);
    EXPECT_EQ(holes[1], 1);
    EXPECT_EQ(holes[2], 0);
}

// Two overlapping circles give one hole the size of their union.
TEST(PatternCuttingServiceTest, MergesOverlappingOpenings)
{
    const auto mesh = plate();
    const auto out = PatternCuttingService().cut(
        mesh, {at(9, 10, 1.5), at(11, 10, 1.5)}, 1.0, 1.0, 0.1, PatternShape::Circle, {}, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(geom::findBoundaryLoops(out, false, 3).size(), 2u);
    const double r = 1.5, d = 2.0;
    const double lens = 2 * r * r * std::acos(d / (2 * r)) - 0.5 * d * std::sqrt(4 * r * r - d * d);
    const double outsideArcs = 2.0 * r * (2.0 * std::numbers::pi - 2.0 * std::acos(d / (2 * r)));
    EXPECT_NEAR(
        surfaceArea(mesh) - surfaceArea(out), 2 * std::numbers::pi * r * r - lens - 0.01 * outsideArcs, 0.1);
}

// An opening without any size cuts nothing of positive area.
TEST(PatternCuttingServiceTest, OpeningWithoutSizeCutsNothing)
{
    const auto mesh = plate();
    const auto out = PatternCuttingService().cut(
        mesh, {at(10.2, 10.3)}, 0.0, 0.0, 0.5, PatternShape::Square, {}, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(surfaceArea(out), surfaceArea(mesh), 1e-9);
}

// Where an outline passes a hair's breadth from a corner of the scan, the
// clip put its new point next to that corner: edges of ten-thousandths of a
// millimetre beside the holes of an AFO (and triangles with a corner on the
// far edge). On a noisy 0.65 mm scan with the AFO's 4 mm holes no edge is
// shorter than a tenth of the cut's merge tolerance (0.005 x 4 mm), and
// every opening is cut.
TEST(PatternCuttingServiceTest, TheCutLeavesNoHairEdgesBesideItsOutlines)
{
    const auto scan = testsupport::withUniformNoise(MeshFactory::flatGrid(90, 90, 0.65), 0.15);
    std::vector<PatternPoint> holes;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4;
             ++j) // centres off the grid's lattice, so outlines pass corners at every distance
            holes.push_back({{8.3 + 12.17 * i, 8.1 + 12.09 * j, 0.0}, {0.0, 0.0, 1.0}, 4.0});
    const auto out
        = PatternCuttingService().cut(scan, holes, 4.0, 4.0, 4.0 / 12.0, PatternShape::Circle, {}, nullptr);
    expectProperTriangles(out);
    ASSERT_NE(out, nullptr);
    int hairEdges = 0;
    auto it = vtk::TakeSmartPointer(out->GetPolys()->NewIterator());
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(n, ids);
        double p[3][3];
        for (int c = 0; c < 3; ++c)
            out->GetPoint(ids[c], p[c]);
        for (int c = 0; c < 3; ++c) {
            const double* a = p[c];
            const double* b = p[(c + 1) % 3];
            hairEdges += std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]) < 0.002 ? 1 : 0;
        }
    }
    EXPECT_EQ(hairEdges, 0);
    EXPECT_EQ(
        geom::chainBoundaryEdges(geom::extractBoundaryEdges(out, true), out->GetNumberOfPoints()).size(),
        holes.size() + 1); // the 16 openings and the scan's own rim
}

} // namespace
