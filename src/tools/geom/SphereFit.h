#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>

namespace geom {

/// Least-squares algebraic sphere x² + y² + z² = a·x + b·y + c·z + e through
/// `count` points, `pointAt(i)` giving point i as std::array<double, 3>: the
/// 4 × 4 normal equations solved by Gaussian elimination with partial
/// pivoting. Returns {a, b, c, e} (centre (a, b, c)/2, radius² e + |centre|²),
/// or nothing when a pivot falls below 1e-12 (too few or degenerate points).
template <typename PointAt>
std::optional<std::array<double, 4>> fitAlgebraicSphere(std::size_t count, PointAt&& pointAt)
{
    double m[4][5] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const std::array<double, 3> p = pointAt(i);
        const double row[4] = {p[0], p[1], p[2], 1.0};
        const double rhs = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                m[r][c] += row[r] * row[c];
            m[r][4] += row[r] * rhs;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col]))
                pivot = r;
        if (std::abs(m[pivot][col]) < 1e-12)
            return std::nullopt;
        std::swap(m[col], m[pivot]);
        for (int r = col + 1; r < 4; ++r) {
            const double f = m[r][col] / m[col][col];
            for (int c = col; c < 5; ++c)
                m[r][c] -= f * m[col][c];
        }
    }
    std::array<double, 4> x {};
    for (int r = 3; r >= 0; --r) {
        double s = m[r][4];
        for (int c = r + 1; c < 4; ++c)
            s -= m[r][c] * x[c];
        x[r] = s / m[r][r];
    }
    return x;
}

} // namespace geom
