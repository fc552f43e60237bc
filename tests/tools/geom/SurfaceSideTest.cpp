#include "tools/geom/SurfaceSide.h"

#include "support/HelmetShellFixtures.h"

#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace {

using Point = geom::SurfaceSide::Point;

/// A regular tetrahedron of circumradius 10·√3 mm, outward oriented: its
/// edges (70.5° dihedral) and corners are sharper than any vent rim, so the
/// normal of the nearest face alone misjudges points beside them.
vtkSmartPointer<vtkPolyData> tetrahedron()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const Point& p :
        {Point {10, 10, 10}, Point {10, -10, -10}, Point {-10, 10, -10}, Point {-10, -10, 10}})
        points->InsertNextPoint(p.data());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const std::array<vtkIdType, 3>& t :
        {std::array<vtkIdType, 3> {0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}})
        cells->InsertNextCell(3, t.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

struct Verdicts {
    int judged = 0;
    int wrong = 0;
    int wrongByNearestFace = 0; ///< what the nearest face's own normal would say
};

/// Judges every probe of a grid over `box` at its closest point and compares
/// with `inside` (skipping probes within `margin` of where `inside` changes,
/// as `nearBoundary` tells).
Verdicts judgeGrid(vtkPolyData* mesh, const std::array<double, 6>& box, double step,
    const std::function<bool(const Point&)>& inside, const std::function<bool(const Point&)>& nearBoundary)
{
    const geom::SurfaceSide side(mesh);
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    Verdicts v;
    for (double x = box[0]; x <= box[1]; x += step)
        for (double y = box[2]; y <= box[3]; y += step)
            for (double z = box[4]; z <= box[5]; z += step) {
                Point p {x, y, z};
                if (nearBoundary(p))
                    continue;
                Point q {};
                vtkIdType id = -1;
                int subId = 0;
                double d2 = 0.0;
                locator->FindClosestPoint(p.data(), q.data(), cell, id, subId, d2);
                const bool expected = inside(p);
                ++v.judged;
                v.wrong += (side.side(p, id, q) < 0.0) != expected;
                double n[3];
                double c0[3], c1[3], c2[3];
                mesh->GetPoint(mesh->GetCell(id)->GetPointId(0), c0);
                mesh->GetPoint(mesh->GetCell(id)->GetPointId(1), c1);
                mesh->GetPoint(mesh->GetCell(id)->GetPointId(2), c2);
                const double e1[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};
                const double e2[3] = {c2[0] - c0[0], c2[1] - c0[1], c2[2] - c0[2]};
                n[0] = e1[1] * e2[2] - e1[2] * e2[1];
                n[1] = e1[2] * e2[0] - e1[0] * e2[2];
                n[2] = e1[0] * e2[1] - e1[1] * e2[0];
                const double faceSide = (p[0] - q[0]) * n[0] + (p[1] - q[1]) * n[1] + (p[2] - q[2]) * n[2];
                v.wrongByNearestFace += (faceSide < 0.0) != expected;
            }
    return v;
}

} // namespace

// Beside the sharp edges and corners of a tetrahedron the nearest face's own
// normal gets the side wrong; the pseudo-normal of the closest feature never.
TEST(SurfaceSide, SharpEdgesAndCornersOfAConvexSolid)
{
    auto mesh = tetrahedron();
    // Outward unit normals n and offsets d of the faces: inside when n·p < d for all four.
    const double d = 10.0 / std::sqrt(3.0);
    const std::array<Point, 4> planes {
        Point {1, 1, -1}, Point {1, -1, 1}, Point {-1, 1, 1}, Point {-1, -1, -1}};
    const auto height = [&](const Point& p, const Point& n) {
        return (n[0] * p[0] + n[1] * p[1] + n[2] * p[2]) / std::sqrt(3.0) - d;
    };
    const auto inside = [&](const Point& p) {
        for (const Point& n : planes)
            if (height(p, n) >= 0.0)
                return false;
        return true;
    };
    const auto nearBoundary = [&](const Point& p) {
        double highest = -1e30;
        for (const Point& n : planes)
            highest = std::max(highest, height(p, n));
        return std::abs(highest) < 1e-6;
    };
    const Verdicts v = judgeGrid(mesh, {-16, 16, -16, 16, -16, 16}, 0.73, inside, nearBoundary);
    EXPECT_GT(v.judged, 80000);
    EXPECT_GT(v.wrongByNearestFace, 0) << "the probes miss the sharp edges";
    EXPECT_EQ(v.wrong, 0);
}

// A concave inner face, rim and top opening walled at right angles: a thick
// dome (inner radius 70 mm, wall 4 mm) probed on a grid through its wall.
TEST(SurfaceSide, ThickDomeWithItsOpenings)
{
    testsupport::DomeParams dome;
    dome.segments = 48;
    dome.rings = 20;
    auto mesh = testsupport::thickDome(dome);
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    // Facets lie up to 0.2 mm inside the round surfaces on this coarse dome.
    const auto radius = [](const Point& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); };
    const auto latitude = [&](const Point& p) { return std::asin(p[2] / std::max(radius(p), 1e-9)) / kDeg; };
    const auto inside = [&](const Point& p) {
        const double r = radius(p);
        return r > 70.0 && r < 74.0 && p[2] > 0.0 && latitude(p) < dome.latMaxDeg;
    };
    const auto nearBoundary = [&](const Point& p) {
        const double r = radius(p);
        const double lat = latitude(p);
        return std::abs(r - 70.0) < 0.5 || std::abs(r - 74.0) < 0.5 || std::abs(p[2]) < 0.5
            || std::abs(lat - dome.latMaxDeg) < 0.5;
    };
    const Verdicts v = judgeGrid(mesh, {-80, 80, -80, 80, -10, 80}, 1.9, inside, nearBoundary);
    EXPECT_GT(v.judged, 50000);
    EXPECT_EQ(v.wrong, 0);
}

TEST(SurfaceSide, AnUnknownTriangleSaysNothing)
{
    const geom::SurfaceSide side(tetrahedron());
    EXPECT_EQ(side.triangleCount(), 4);
    EXPECT_EQ(side.side({0, 0, 0}, 4, {10, 10, 10}), 0.0);
    EXPECT_EQ(side.side({0, 0, 0}, -1, {10, 10, 10}), 0.0);
    EXPECT_EQ(geom::SurfaceSide(nullptr).triangleCount(), 0);
}
