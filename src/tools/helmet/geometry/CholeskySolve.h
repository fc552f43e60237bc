#pragma once

#include <cmath>
#include <vector>

namespace helmet {

/// Solves A·x = b for a symmetric positive definite n × n matrix (row-major)
/// by Cholesky factorisation. False, leaving `x` untouched, when a diagonal
/// pivot is ≤ 1e-14 (or the sizes do not fit).
inline bool solveCholesky(const std::vector<double>& a, const std::vector<double>& b, int n, std::vector<double>& x)
{
    const auto un = static_cast<std::size_t>(n);
    if (n <= 0 || a.size() != un * un || b.size() != un)
        return false;
    std::vector<double> l(un * un, 0.0);
    for (std::size_t j = 0; j < un; ++j) {
        double d = a[j * un + j];
        for (std::size_t k = 0; k < j; ++k)
            d -= l[j * un + k] * l[j * un + k];
        if (!(d > 1e-14))
            return false;
        const double root = std::sqrt(d);
        l[j * un + j] = root;
        for (std::size_t i = j + 1; i < un; ++i) {
            double s = a[i * un + j];
            for (std::size_t k = 0; k < j; ++k)
                s -= l[i * un + k] * l[j * un + k];
            l[i * un + j] = s / root;
        }
    }
    std::vector<double> y(un);
    for (std::size_t i = 0; i < un; ++i) {
        double s = b[i];
        for (std::size_t k = 0; k < i; ++k)
            s -= l[i * un + k] * y[k];
        y[i] = s / l[i * un + i];
    }
    std::vector<double> out(un);
    for (std::size_t i = un; i-- > 0;) {
        double s = y[i];
        for (std::size_t k = i + 1; k < un; ++k)
            s -= l[k * un + i] * out[k];
        out[i] = s / l[i * un + i];
    }
    x = std::move(out);
    return true;
}

} // namespace helmet
