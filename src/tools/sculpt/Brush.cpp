#include "tools/sculpt/Brush.h"

#include <cmath>

namespace {

double smootherstep(double u)
{
    return u * u * u * (u * (u * 6.0 - 15.0) + 10.0);
}

} // namespace

double Brush::getFalloff(double d, double r)
{
    if (d >= r)
        return 0.0;
    if (d <= 0.0)
        return 1.0;
    return 1.0 - smootherstep(d / r);
}

double Brush::getParametricFalloff(double t, double x1, double x2, double k)
{
    if (t <= x1)
        return 1.0;
    if (t >= x2)
        return 0.0;
    if (std::abs(x2 - x1) < 1e-9)
        return 0.0;
    double u = (t - x1) / (x2 - x1);
    if (k != 1.0)
        u = std::pow(u, k);
    return 1.0 - smootherstep(u);
}
