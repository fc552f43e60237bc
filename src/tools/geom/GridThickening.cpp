/*
 * Turns a grid of points into two sheets, offset to either side along unit normals. Normals are
 * first estimated from neighbouring points, then averaged, and only then used for the offset, so
 * both sheets and the returned normals agree. Points, normals and sheets share one row-major
 * index, from which the column and its half thickness are recovered.
 */
#include "tools/geom/GridThickening.h"

#include <algorithm>
#include <cmath>

namespace geom {
namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double length(const Vec& a)
{
    return std::sqrt(dot(a, a));
}
bool finite(const Vec& a)
{
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}
Vec scaled(const Vec& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
/// max(x, 0) that also maps NaN to 0, so a bad thickness never poisons the sheets.
double nonNegative(double x)
{
    // NaN fails the comparison and so gives 0.
    return x > 0.0 ? x : 0.0;
}

std::vector<Vec> rawNormals(const PointGrid& g, bool guided)
{
    const int rows = g.rows, cols = g.columns;
    std::vector<Vec> normals(g.points.size());
    auto at = [&](int i, int j) -> const Vec& { return g.points[static_cast<std::size_t>(i * cols + j)]; };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const auto idx = static_cast<std::size_t>(i * cols + j);
            // Clamping makes the difference one-sided at a border: with 4 columns, j = 2 uses
            // columns 3 and 1, j = 0 uses 1 and 0. The differing spans do not matter, as only the
            // direction of the cross product is kept.
            const Vec dC = sub(at(i, std::min(j + 1, cols - 1)), at(i, std::max(j - 1, 0)));
            const Vec dR = sub(at(std::min(i + 1, rows - 1), j), at(std::max(i - 1, 0), j));
            const Vec* guide = guided ? &g.normals[idx] : nullptr;
            const double guideLength = guide ? length(*guide) : 0.0;
            const bool guideUsable = guide && finite(*guide) && std::isfinite(guideLength);
            Vec fallback {0, 0, 1};
            // The fallback stands in where the differences are parallel or vanish, as at
            // coincident points, and so have no usable cross product.
            if (guideUsable && guideLength > 1e-12)
                fallback = scaled(*guide, 1.0 / guideLength);
            const Vec raw = cross(dC, dR);
            const double rawLength = length(raw);
            Vec n = std::isfinite(rawLength) && rawLength > 1e-12 ? scaled(raw, 1.0 / rawLength) : fallback;
            // Only the sign follows the guide; the direction still comes from the points.
            if (guideUsable && guideLength > 1e-9 && dot(n, *guide) < 0.0)
                n = scaled(n, -1.0);
            normals[idx] = finite(n) ? n : fallback;
        }
    return normals;
}

// Each pass reads one array and writes the other, so no point sees a neighbour already averaged in
// the same pass. Zero passes return the input.
std::vector<Vec> smoothNormals(std::vector<Vec> normals, int rows, int cols, int passes)
{
    std::vector<Vec> next(normals.size());
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                Vec sum {0, 0, 0};
                int count = 0;
                // The block is cut at the borders: in a 3 x 3 grid a corner averages 4 normals, an
                // edge point 6 and the centre 9, its own included.
                for (int r = std::max(i - 1, 0); r <= std::min(i + 1, rows - 1); ++r)
                    for (int c = std::max(j - 1, 0); c <= std::min(j + 1, cols - 1); ++c) {
                        const Vec& n = normals[static_cast<std::size_t>(r * cols + c)];
                        if (!finite(n))
                            continue;
                        sum = {sum[0] + n[0], sum[1] + n[1], sum[2] + n[2]};
                        ++count;
                    }
                const auto idx = static_cast<std::size_t>(i * cols + j);
                const Vec mean = count > 0 ? scaled(sum, 1.0 / count) : Vec {0, 0, 0};
                const double len = length(mean);
                // Opposed normals can cancel to a mean near zero, which has no direction; the
                // point then keeps its previous normal.
                next[idx] = finite(mean) && std::isfinite(len) && len > 1e-12 ? scaled(mean, 1.0 / len)
                                                                              : normals[idx];
            }
        normals.swap(next);
    }
    return normals;
}

} // namespace

ThickenedGrid thickenGrid(const GridThickenParams& params)
{
    ThickenedGrid out;
    const PointGrid* g = params.grid;
    // Rows and columns are checked before the casts, so no negative number becomes a huge size.
    if (!g || g->rows <= 1 || g->columns <= 1
        || g->points.size() != static_cast<std::size_t>(g->rows) * static_cast<std::size_t>(g->columns))
        return out;
    const bool guided = params.useGridNormals && g->normals.size() == g->points.size();
    const int passes = std::clamp(params.normalSmoothingPasses, 0, 4);
    out.rows = g->rows;
    out.columns = g->columns;
    out.normals = smoothNormals(rawNormals(*g, guided), g->rows, g->columns, passes);

    std::vector<double> half(static_cast<std::size_t>(g->columns), nonNegative(params.thickness) * 0.5);
    out.meanThickness = nonNegative(params.thickness);
    // The callback runs once per column and replaces the constant thickness. Results of 2 and 4
    // for two columns give halves 1 and 2 and a mean of 3; negative or NaN results count as 0.
    if (params.thicknessAt && g->columnParameters.size() == static_cast<std::size_t>(g->columns)) {
        double total = 0.0;
        for (int j = 0; j < g->columns; ++j) {
            half[static_cast<std::size_t>(j)] = nonNegative(params.thicknessAt(g->columnParameters[j])) * 0.5;
            total += 2.0 * half[static_cast<std::size_t>(j)];
        }
        out.meanThickness = total / g->columns;
    }

    out.plusSide.resize(g->points.size());
    out.minusSide.resize(g->points.size());
    for (std::size_t idx = 0; idx < g->points.size(); ++idx) {
        // The remainder is the column: with 5 columns, index 13 is row 2, column 3. At zero
        // thickness both sheets coincide with the grid.
        const double h = half[idx % static_cast<std::size_t>(g->columns)];
        const Vec& p = g->points[idx];
        const Vec& n = out.normals[idx];
        out.plusSide[idx] = {p[0] + n[0] * h, p[1] + n[1] * h, p[2] + n[2] * h};
        out.minusSide[idx] = {p[0] - n[0] * h, p[1] - n[1] * h, p[2] - n[2] * h};
    }
    return out;
}

} // namespace geom
