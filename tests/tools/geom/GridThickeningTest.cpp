/*
 * Checks how geom::thickenGrid offsets a point grid into a plus side and a minus side. The tests
 * build a small grid with flatGrid, pass its address in the options and compare the returned
 * normals, sides and mean thickness with values worked out by hand. Bad input is expected to come
 * back as an empty or zero-thickness result, not as an error.
 */
#include "tools/geom/GridThickening.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Vec = std::array<double, 3>;

/// Flat grid P(i, j) = (i, j, 0).
geom::PointGrid flatGrid(int rows, int columns)
{
    // Points are stored row by row, so P(i, j) sits at index i * columns + j: with 4 columns,
    // index 3 is row 0, column 3. The column thickness checks rely on this order.
    geom::PointGrid g;
    g.rows = rows;
    g.columns = columns;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            g.points.push_back({double(i), double(j), 0.0});
    for (int j = 0; j < columns; ++j)
        g.columnParameters.push_back(j);
    return g;
}

double distance(const Vec& a, const Vec& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

TEST(GridThickeningTest, DegenerateGridsGiveTheEmptyResult)
{
    // 8 points for 3 x 3 = 9 places, so the size no longer matches rows and columns.
    auto wrongLength = flatGrid(3, 3);
    wrongLength.points.pop_back();
    const geom::PointGrid cases[] = {flatGrid(1, 5), flatGrid(5, 1), wrongLength};
    for (const auto& g : cases) {
        const auto r = geom::thickenGrid({.grid = &g, .thickness = 2.0});
        EXPECT_EQ(r.rows, 0);
        EXPECT_TRUE(r.plusSide.empty());
        EXPECT_EQ(r.meanThickness, 0.0);
    }
    EXPECT_EQ(geom::thickenGrid({.thickness = 2.0}).columns, 0);
}

TEST(GridThickeningTest, FlatGridNormalsAndConstantThickness)
{
    const auto g = flatGrid(4, 5);
    const auto r = geom::thickenGrid({.grid = &g, .thickness = 3.0});
    ASSERT_EQ(r.normals.size(), 20u);
    for (std::size_t k = 0; k < r.normals.size(); ++k) {
        EXPECT_EQ(r.normals[k], (Vec {0, 0, -1})); // dC along +y, dR along +x
        EXPECT_NEAR(distance(r.plusSide[k], r.minusSide[k]), 3.0, 1e-12);
    }
    EXPECT_EQ(r.meanThickness, 3.0);

    // A negative thickness counts as zero, so both sides coincide; NaN also gives a zero mean.
    const auto flat = geom::thickenGrid({.grid = &g, .thickness = -1.0});
    EXPECT_EQ(flat.plusSide, flat.minusSide);
    EXPECT_EQ(flat.meanThickness, 0.0);
    EXPECT_EQ(geom::thickenGrid({.grid = &g, .thickness = std::nan("")}).meanThickness, 0.0);

    geom::PointGrid collapsed = g;
    for (auto& p : collapsed.points)
        p = {1, 1, 1};
    // With all points on one spot there is no direction to derive a normal from, and +z is the
    // fallback.
    EXPECT_EQ(geom::thickenGrid({.grid = &collapsed, .thickness = 1.0}).normals[7], (Vec {0, 0, 1}));
}

TEST(GridThickeningTest, ColumnThicknessFromTheCallback)
{
    auto g = flatGrid(3, 4);
    auto thickness = [](double column) { return column < 2 ? -1.0 : 2.0 * column; }; // 0, 0, 4, 6
    const auto r = geom::thickenGrid({.grid = &g, .thickness = 1.0, .thicknessAt = thickness});
    // The callback wins over the constant 1.0: (0 + 0 + 4 + 6) / 4 = 2.5.
    EXPECT_DOUBLE_EQ(r.meanThickness, 10.0 / 4.0);
    EXPECT_EQ(r.plusSide[1], g.points[1]); // negative callback: zero thickness
    EXPECT_NEAR(distance(r.plusSide[3], r.minusSide[3]), 6.0, 1e-12);

    g.columnParameters.pop_back(); // not one value per column: the constant applies
    const auto ignored = geom::thickenGrid({.grid = &g, .thickness = 1.0, .thicknessAt = thickness});
    EXPECT_EQ(ignored.meanThickness, 1.0);
    EXPECT_NEAR(distance(ignored.plusSide[3], ignored.minusSide[3]), 1.0, 1e-12);
}

TEST(GridThickeningTest, GuidanceNormalsAndSmoothingPasses)
{
    auto g = flatGrid(4, 4);
    // Length 2 on purpose: the result must be scaled to unit length.
    g.normals.assign(g.points.size(), Vec {0, 0, 2});
    const auto plain = geom::thickenGrid({.grid = &g, .thickness = 2.0});
    const auto guided = geom::thickenGrid({.grid = &g, .thickness = 2.0, .useGridNormals = true});
    EXPECT_EQ(guided.normals[5], (Vec {0, 0, 1}));
    // Exact equality needs each side to take half the thickness: both land at z = +1.
    EXPECT_EQ(guided.plusSide, plain.minusSide); // flipped normals swap the sides

    // A bent grid: more than 4 passes act like 4, negative like 0.
    auto bent = flatGrid(5, 5);
    // The slope changes from row to row, as smoothing equal normals would show no difference.
    for (auto& p : bent.points)
        p[2] = 0.3 * p[0] * p[0];
    auto normalsWith = [&](int passes) {
        return geom::thickenGrid({.grid = &bent, .thickness = 1.0, .normalSmoothingPasses = passes}).normals;
    };
    EXPECT_EQ(normalsWith(9), normalsWith(4));
    EXPECT_EQ(normalsWith(-3), normalsWith(0));
    EXPECT_NE(normalsWith(1), normalsWith(0));
    for (const auto& n : normalsWith(2))
        EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1.0, 1e-12);
}

} // namespace
