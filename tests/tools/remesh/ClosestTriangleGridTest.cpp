#include "tools/remesh/ClosestTriangleGrid.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>

#include <limits>
#include <random>

namespace {

using remesh_detail::ClosestTriangleGrid;
using remesh_math::Vec3;

struct Soup {
    std::vector<Vec3> points;
    std::vector<std::array<int, 3>> triangles;
};

Soup soupOf(vtkPolyData* mesh)
{
    Soup soup;
    soup.points.resize(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        mesh->GetPoint(i, soup.points[static_cast<std::size_t>(i)].data());
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        soup.triangles.push_back(
            {static_cast<int>(ids->GetId(0)), static_cast<int>(ids->GetId(1)), static_cast<int>(ids->GetId(2))});
    }
    return soup;
}

/// Distance to the nearest triangle by sampling-free brute force: the minimum
/// over all triangles of the distance to the triangle's plane region or edges.
double bruteDistance(const Soup& soup, const Vec3& q)
{
    using namespace remesh_math;
    auto segment = [&](const Vec3& a, const Vec3& b) {
        const Vec3 ab = sub(b, a);
        const double l2 = dot(ab, ab);
        const double s = l2 > 0.0 ? std::clamp(dot(sub(q, a), ab) / l2, 0.0, 1.0) : 0.0;
        return distance(q, add(a, scale(ab, s)));
    };
    double best = std::numeric_limits<double>::infinity();
    for (const auto& t : soup.triangles) {
        const Vec3 &a = soup.points[t[0]], &b = soup.points[t[1]], &c = soup.points[t[2]];
        best = std::min({best, segment(a, b), segment(b, c), segment(c, a)});
        const Vec3 n = cross(sub(b, a), sub(c, a));
        const double ln = norm(n);
        if (ln <= 0.0)
            continue;
        const Vec3 u = scale(n, 1.0 / ln);
        const double h = dot(sub(q, a), u);
        const Vec3 p = sub(q, scale(u, h));
        // Inside when p lies on the inner side of all three edges.
        if (dot(cross(sub(b, a), sub(p, a)), n) >= 0 && dot(cross(sub(c, b), sub(p, b)), n) >= 0
            && dot(cross(sub(a, c), sub(p, c)), n) >= 0)
            best = std::min(best, std::abs(h));
    }
    return best;
}

// Queries near the surface (the remesher's case), far inside and far outside
// the grid: the grid's answer is as close as the brute-force minimum and lies
// on the surface.
TEST(ClosestTriangleGridTest, FindsTheClosestPointOfAllTrianglesNearAndFar)
{
    auto head = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 3000, .noiseMm = 0.5});
    const Soup soup = soupOf(head);
    const ClosestTriangleGrid grid(soup.points, soup.triangles);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> jitter(-3.0, 3.0);
    std::vector<Vec3> queries {{0, 0, 0}, {900, -40, 25}, {-1e4, 1e4, 3}};
    for (std::size_t i = 0; i < soup.points.size(); i += 7)
        queries.push_back({soup.points[i][0] + jitter(random), soup.points[i][1] + jitter(random),
            soup.points[i][2] + jitter(random)});
    for (const Vec3& q : queries) {
        const Vec3 c = grid.closestPoint(q);
        const double expected = bruteDistance(soup, q);
        EXPECT_NEAR(remesh_math::distance(q, c), expected, 1e-9 * (1.0 + expected));
        EXPECT_NEAR(bruteDistance(soup, c), 0.0, 1e-9);
    }
}

TEST(ClosestTriangleGridTest, DegenerateTrianglesAndEmptySetsAreHandled)
{
    // A zero-area sliver (three collinear corners) and a collapsed point.
    const ClosestTriangleGrid grid({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {9, 9, 9}}, {{{0, 1, 2}}, {{3, 3, 3}}});
    const Vec3 onSliver = grid.closestPoint({1, 5, 0});
    EXPECT_NEAR(remesh_math::distance(onSliver, {1, 0, 0}), 0.0, 1e-12);
    const Vec3 onPoint = grid.closestPoint({9, 9, 12});
    EXPECT_NEAR(remesh_math::distance(onPoint, {9, 9, 9}), 0.0, 1e-12);

    const ClosestTriangleGrid none({}, {});
    EXPECT_TRUE(none.empty());
    const Vec3 q {1, 2, 3};
    EXPECT_EQ(none.closestPoint(q), q);
}

} // namespace
