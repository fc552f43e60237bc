#include "tools/volume/RimRounding.h"

#include "RimNotchFixture.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "support/ScannedLimb.h"
#include "tools/geom/BoundaryLoops.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkCylinder.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

using volume::pipeline::rimNotchesClosed;
using volume::pipeline::RimPoints;
using volume::pipeline::rimsSmoothed;

namespace {

double apart(const double a[3], const double b[3])
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

/// A 30 x 30 mm sheet of 0.5 mm cells without the cells whose centre
/// `cut` holds.
vtkSmartPointer<vtkPolyData> sheetWithout(const std::function<bool(double x, double y)>& cut)
{
    const vtkSmartPointer<vtkPolyData> grid = testsupport::MeshFactory::flatGrid(60, 60, 0.5);
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        grid->GetCellPoints(c, n, ids);
        const std::array<double, 3> centre = testsupport::cellCentre(grid, c);
        if (!cut(centre[0], centre[1]))
            kept->InsertNextCell(n, ids);
    }
    grid->SetPolys(kept);
    return grid;
}

bool onRim(vtkPolyData* mesh, vtkIdType point)
{
    for (const auto& [a, b] : geom::extractBoundaryEdges(mesh, false))
        if (a == point || b == point)
            return true;
    return false;
}

} // namespace

// The corners of a window cut into a scanned limb, and the teeth and
// notches of its edges where they step across the limb's rings, are rounded;
// nothing else moves. The inner face of the wall lies on the scan: only
// points of the window's rim move, each by less than its longer rim edge and
// along the limb's skin (a notch's point into the window, a tooth's towards
// the limb), and the limb's smooth oblique rim keeps every point. The
// cells, the point data and the input stay as they were.
TEST(RimRoundingTest, OnlyPointsAtSharpTurnsOfARimMoveAndOnlyAlongTheirRim)
{
    // In the limb's own frame: its shaft is a cylinder of radius 50 mm about z.
    const vtkSmartPointer<vtkPolyData> limb = testsupport::realscan::scannedLimbWithWindow(
        60000, 0.15, {.axis = {0.0, 0.0, 1.0}, .angleDeg = 0.0, .shift = {}});
    auto mark = vtkSmartPointer<vtkDoubleArray>::New();
    mark->SetName("mark");
    mark->SetNumberOfValues(limb->GetNumberOfPoints());
    for (vtkIdType i = 0; i < limb->GetNumberOfPoints(); ++i)
        mark->SetValue(i, double(i));
    limb->GetPointData()->AddArray(mark);
    vtkNew<vtkPolyData> before;
    before->DeepCopy(limb);

    const std::vector<std::vector<vtkIdType>> loops = geom::findBoundaryLoops(limb, false, 3);
    ASSERT_EQ(loops.size(), 2u);
    // The window is the shorter loop; the limb's open end the longer one.
    const auto& window = loops[0].size() < loops[1].size() ? loops[0] : loops[1];
    const auto& openEnd = loops[0].size() < loops[1].size() ? loops[1] : loops[0];

    const vtkSmartPointer<vtkPolyData> rounded = rimsSmoothed(limb, RimPoints::AtSharpTurns);
    ASSERT_NE(rounded, limb);
    ASSERT_EQ(rounded->GetNumberOfPoints(), limb->GetNumberOfPoints());
    EXPECT_EQ(rounded->GetPolys(), limb->GetPolys());
    EXPECT_NE(rounded->GetPointData()->GetArray("mark"), nullptr);

    std::vector<char> onWindow(std::size_t(limb->GetNumberOfPoints()), 0);
    for (const vtkIdType id : window)
        onWindow[std::size_t(id)] = 1;
    int moved = 0;
    // How far the scan's skin lies off the noise-free shaft along the window.
    double skin = 0.0, farthestMove = 0.0, farthestAcross = 0.0;
    double p[3], q[3];
    for (const vtkIdType id : window) {
        limb->GetPoint(id, p);
        skin = std::max(skin, std::abs(std::hypot(p[0], p[1]) - 50.0));

    }
    for (std::size_t k = 0; k < window.size(); ++k) {
        const vtkIdType id = window[k];
        limb->GetPoint(id, p);
        rounded->GetPoint(id, q);
        const double move = apart(p, q);
        if (move == 0.0)
            continue;
        ++moved;
        double a[3], b[3];
        limb->GetPoint(window[(k + window.size() - 1) % window.size()], a);
        limb->GetPoint(window[(k + 1) % window.size()], b);
        EXPECT_LT(move, std::max(apart(p, a), apart(p, b))) << "rim point " << id;
        farthestMove = std::max(farthestMove, move);
        farthestAcross = std::max(farthestAcross, std::abs(std::hypot(q[0], q[1]) - 50.0));
    }
    std::printf("window rim: %d of %zu points moved, at most %.3f mm; off the shaft at most %.3f mm (the scan: "
                "%.3f mm)\n",
        moved, window.size(), farthestMove, farthestAcross, skin);
    EXPECT_GT(moved, 0);
    // A moved point stays within the skin's noise off the shaft, give or
    // take the sag of a chord between rim neighbours (under 0.05 mm for 3 mm
    // on a radius of 50 mm).
    EXPECT_LT(farthestAcross, skin + 0.05);
    for (vtkIdType i = 0; i < limb->GetNumberOfPoints(); ++i) {
        if (onWindow[std::size_t(i)])
            continue;
        limb->GetPoint(i, p);
        rounded->GetPoint(i, q);
        ASSERT_EQ(apart(p, q), 0.0) << "point " << i << (std::count(openEnd.begin(), openEnd.end(), i) ? " on the open end" : "");
    }
    for (vtkIdType i = 0; i < limb->GetNumberOfPoints(); ++i) {
        limb->GetPoint(i, p);
        before->GetPoint(i, q);
        ASSERT_EQ(apart(p, q), 0.0) << "the input moved at " << i;
    }
}

// A rim that turns over more than one edge is no sharp turn, however
// tightly: the limb's oblique rim through the scan's noise, and a 4 mm
// perforation cut into a sheet of 0.6 or 1.5 mm triangles (rounded, a
// perforation of 18 points on the coarse sheet lost half a millimetre of
// its diameter), are handed back as they are.
TEST(RimRoundingTest, RoundRimsAndHolesKeepEveryPoint)
{
    const auto perforated = [](double spacing) {
        const int cells = static_cast<int>(std::lround(30.0 / spacing));
        vtkNew<vtkCylinder> hole;
        hole->SetCenter(15.0, 15.0, 0.0);
        hole->SetAxis(0.0, 0.0, 1.0);
        hole->SetRadius(2.0);
        vtkNew<vtkClipPolyData> clip;
        clip->SetInputData(testsupport::MeshFactory::flatGrid(cells, cells, spacing));
        clip->SetClipFunction(hole);
        vtkNew<vtkTriangleFilter> triangles;
        triangles->SetInputConnection(clip->GetOutputPort());
        vtkNew<vtkCleanPolyData> clean;
        clean->SetInputConnection(triangles->GetOutputPort());
        clean->Update();
        return vtkSmartPointer<vtkPolyData>(clean->GetOutput());
    };
    const std::pair<const char*, vtkSmartPointer<vtkPolyData>> cases[] = {
        {"scanned limb", testsupport::realscan::scannedResidualLimb(60000)},
        {"4 mm hole, 0.6 mm triangles", perforated(0.6)},
        {"4 mm hole, 1.5 mm triangles", perforated(1.5)},
    };
    for (const auto& [name, surface] : cases) {
        ASSERT_GE(geom::findBoundaryLoops(surface, false, 3).size(), 1u) << name;
        EXPECT_EQ(rimsSmoothed(surface, RimPoints::AtSharpTurns), surface) << name;
    }
}

// A notch of the rim narrower than the wall is closed from its tip out to
// where its sides lie a wall apart, by new triangles between its two sides:
// the surface's points and cells stay, the tip and the sides' points near
// it are no longer on the rim, the sides farther out still are.
TEST(RimRoundingTest, ANotchNarrowerThanTheWallIsClosedFromItsTipToAWallsWidth)
{
    const vtkSmartPointer<vtkPolyData> surface = testsupport::stripLeavingARimAtANarrowAngle(20.0, 0.5);
    const vtkSmartPointer<vtkPolyData> closed = rimNotchesClosed(surface, 3.0);
    ASSERT_NE(closed, surface);
    ASSERT_EQ(closed->GetNumberOfPoints(), surface->GetNumberOfPoints());
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double was[3], now[3];
        surface->GetPoint(i, was);
        closed->GetPoint(i, now);
        ASSERT_EQ(apart(was, now), 0.0) << "point " << i;
    }
    ASSERT_GT(closed->GetNumberOfPolys(), surface->GetNumberOfPolys());
    for (vtkIdType c = 0; c < surface->GetNumberOfPolys(); ++c) {
        vtkIdType n = 0, m = 0;
        const vtkIdType *was = nullptr, *now = nullptr;
        surface->GetCellPoints(c, n, was);
        closed->GetCellPoints(c, m, now);
        ASSERT_TRUE(n == m && std::equal(was, was + n, now)) << "cell " << c;
    }
    // The sheet's lower rim is its points (0, 0, z), z = -20 + k/2.
    const auto rimPoint = [](double z) { return static_cast<vtkIdType>(std::lround(2.0 * (z + 20.0))); };
    // A wall wide 3 / tan(20 degrees), about 8.2 mm, from the tip.
    for (const double z : {0.0, -1.0, -4.0, -7.0})
        EXPECT_FALSE(onRim(closed, rimPoint(z))) << "the sheet's rim at z = " << z;
    for (const double z : {-9.0, -15.0})
        EXPECT_TRUE(onRim(closed, rimPoint(z))) << "the sheet's rim at z = " << z;
}

// Openings a user cuts are wider than the wall, and a rim that is no notch
// stays as it is, however close its parts come: a hole or a slot narrower
// than the wall (it would close on itself), a window's square corners, a
// thin tooth standing out of a sheet's edge (a closing would lie over it),
// a limb's rim.
TEST(RimRoundingTest, RimsWithoutANotchNarrowerThanTheWallStayAsTheyAre)
{
    const std::pair<const char*, vtkSmartPointer<vtkPolyData>> cases[] = {
        {"2.5 mm hole",
            sheetWithout([](double x, double y) { return std::hypot(x - 15.0, y - 15.0) < 1.25; })},
        {"2 x 12 mm slot", sheetWithout([](double x, double y) {
             return std::abs(x - 15.0) < 1.0 && std::abs(y - 15.0) < 6.0;
         })},
        {"10 mm square window", sheetWithout([](double x, double y) {
             return std::abs(x - 15.0) < 5.0 && std::abs(y - 15.0) < 5.0;
         })},
        {"1 x 8 mm tooth",
            sheetWithout([](double x, double y) { return y > 22.0 && std::abs(x - 15.0) > 0.5; })},
        {"scanned limb", testsupport::realscan::scannedResidualLimb(60000)},
    };
    for (const auto& [name, surface] : cases) {
        ASSERT_GE(geom::findBoundaryLoops(surface, false, 3).size(), 1u) << name;
        EXPECT_EQ(rimNotchesClosed(surface, 3.0), surface) << name;
    }
}
