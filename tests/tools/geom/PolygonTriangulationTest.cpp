#include "tools/geom/PolygonTriangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace polygon_triangulation_test {

using Contour = std::vector<std::array<double, 2>>;

double triangleArea(const geom::PolygonRegionTriangulation& t, const std::array<int, 3>& f)
{
    const auto& a = t.points[static_cast<std::size_t>(f[0])];
    const auto& b = t.points[static_cast<std::size_t>(f[1])];
    const auto& c = t.points[static_cast<std::size_t>(f[2])];
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
}

/// Total area; every triangle must turn counter-clockwise and every edge be
/// used at most once each way (a manifold cap whose neighbours agree).
double checkedArea(const geom::PolygonRegionTriangulation& t)
{
    double area = 0.0;
    std::map<std::pair<int, int>, int> directed;
    for (const auto& f : t.triangles) {
        const double a = triangleArea(t, f);
        EXPECT_GT(a, 0.0);
        area += a;
        for (int k = 0; k < 3; ++k)
            ++directed[{f[static_cast<std::size_t>(k)], f[static_cast<std::size_t>((k + 1) % 3)]}];
    }
    for (const auto& [edge, count] : directed)
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
    return area;
}

Contour square(double x0, double y0, double side, bool clockwise = false)
{
    Contour c {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    if (clockwise)
        std::swap(c[1], c[3]);
    return c;
}

TEST(PolygonTriangulationTest, RegionsNestByParityWhateverTheirWinding)
{
    struct Case {
        const char* name;
        std::vector<Contour> contours;
        double area;
    };
    // An "E": the three arms' tips and the two inner corners line up.
    const Contour e {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 4}, {5, 4}, {5, 6}, {2, 6}, {2, 8}, {6, 8}, {6, 10},
        {0, 10}, {0, 8}, {0, 6}, {0, 4}, {0, 2}};
    const std::vector<Case> cases {
        {"square", {square(0, 0, 10)}, 100.0},
        {"clockwise square", {square(0, 0, 10, true)}, 100.0},
        {"E with collinear corners", {e}, 6 * 2 + 2 * 2 + 5 * 2 + 2 * 2 + 6 * 2},
        {"ring", {square(0, 0, 10), square(3, 3, 4)}, 100.0 - 16.0},
        {"ring, same winding", {square(0, 0, 10), square(3, 3, 4, false)}, 100.0 - 16.0},
        {"island in the hole", {square(0, 0, 10), square(2, 2, 6, true), square(4, 4, 2)},
            100.0 - 36.0 + 4.0},
        {"hole touching the rim at a corner", {square(0, 0, 10), Contour {{0, 0}, {4, 2}, {2, 4}}},
            100.0 - 6.0},
        {"two letters apart", {square(0, 0, 2), square(5, 0, 2)}, 8.0},
        // Crossing contours: the overlap is enclosed twice, so outside.
        {"overlapping squares", {square(0, 0, 4), square(2, 2, 4)}, 16.0 + 16.0 - 2.0 * 4.0},
    };
    for (const Case& c : cases) {
        const geom::PolygonRegionTriangulation t = geom::triangulatePolygonRegion(c.contours);
        EXPECT_NEAR(checkedArea(t), c.area, 1e-9) << c.name;
    }
}

TEST(PolygonTriangulationTest, DegenerateAndNonFiniteContoursAreRefused)
{
    EXPECT_TRUE(geom::triangulatePolygonRegion({}).triangles.empty());
    EXPECT_TRUE(geom::triangulatePolygonRegion({Contour {{0, 0}, {1, 1}}}).triangles.empty());
    EXPECT_TRUE(geom::triangulatePolygonRegion({Contour {{0, 0}, {1, 0}, {2, 0}}}).triangles.empty());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const geom::PolygonRegionTriangulation t
        = geom::triangulatePolygonRegion({Contour {{0, 0}, {1, 0}, {nan, 1}}, square(5, 5, 1)});
    EXPECT_TRUE(t.triangles.empty());
    EXPECT_TRUE(t.points.empty());
    // A repeated point and a contour closed by repeating its first point.
    const geom::PolygonRegionTriangulation closed
        = geom::triangulatePolygonRegion({Contour {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}});
    EXPECT_NEAR(checkedArea(closed), 16.0, 1e-12);
}

// A loop with free points inside it: the hull is covered exactly, every
// triangle turning counter-clockwise, each loop side an edge; a loop that
// crosses itself, a repeated point and a non-finite one are refused.
TEST(PolygonTriangulationTest, BoundaryWithFreePointsInside)
{
    const Contour points {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {3, 1.5}, {2, 3}};
    const auto triangles = geom::triangulateWithBoundary(points, 4);
    const geom::PolygonRegionTriangulation t {points, triangles};
    EXPECT_NEAR(checkedArea(t), 16.0, 1e-12);
    EXPECT_EQ(triangles.size(), 8u); // 2 x 7 points - 4 on the hull - 2
    std::map<std::pair<int, int>, int> sides;
    for (const auto& f : triangles)
        for (int k = 0; k < 3; ++k)
            ++sides[std::minmax(f[static_cast<std::size_t>(k)], f[static_cast<std::size_t>((k + 1) % 3)])];
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sides[std::minmax(i, (i + 1) % 4)], 1) << i;

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        Contour points;
        std::size_t loop;
    } refused[] = {
        {"loop crosses itself", {{0, 0}, {4, 4}, {4, 0}, {0, 4}, {2, 1}}, 4},
        {"point repeated", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {4, 0}}, 4},
        {"point not finite", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {nan, 1}}, 4},
        {"loop of two", {{0, 0}, {4, 0}, {4, 4}}, 2},
        {"loop longer than the points", {{0, 0}, {4, 0}, {4, 4}}, 4},
    };
    for (const auto& c : refused)
        EXPECT_TRUE(geom::triangulateWithBoundary(c.points, c.loop).empty()) << c.what;
}

} // namespace polygon_triangulation_test
