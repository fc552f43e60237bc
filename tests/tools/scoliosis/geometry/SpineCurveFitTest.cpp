#include "tools/scoliosis/geometry/SpineCurveFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using scoliosis::robustLocalQuadratic;

std::vector<double> heights(int n)
{
    std::vector<double> z;
    for (int i = 0; i < n; ++i)
        z.push_back(5.0 * i);
    return z;
}

TEST(SpineCurveFitTest, KeepsAQuadraticAndOutvotesAMisreadRow)
{
    const std::vector<double> z = heights(60);
    std::vector<double> x;
    for (const double h : z)
        x.push_back(3.0 + 0.02 * h - 1e-4 * h * h);
    // A local quadratic reproduces a quadratic exactly, the ends included.
    const std::vector<double> fitted = robustLocalQuadratic(z, x, 40.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(fitted[i], x[i], 1e-9) << i;

    // One row 12 mm off (an arm's row, a stray vertex) is outvoted: its
    // neighbours stay on the curve and it is pulled back onto it.
    std::vector<double> misread = x;
    misread[30] += 12.0;
    const std::vector<double> robust = robustLocalQuadratic(z, misread, 40.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(robust[i], x[i], 0.05) << i;
    // Without the robustness passes the same row bends the curve.
    EXPECT_GT(std::abs(robustLocalQuadratic(z, misread, 40.0, 0)[31] - x[31]), 1.0);

    // Rows of no trust are fitted without pulling.
    std::vector<double> trust(x.size(), 1.0);
    trust[30] = 0.0;
    EXPECT_NEAR(robustLocalQuadratic(z, misread, 40.0, 0, trust)[30], x[30], 1e-9);
}

TEST(SpineCurveFitTest, InputItCannotFitComesBackUnchanged)
{
    const std::vector<double> z = heights(10);
    const std::vector<double> x(10, 2.0);
    EXPECT_EQ(robustLocalQuadratic(z, {1.0, 2.0}, 10.0), (std::vector<double> {1.0, 2.0}));
    EXPECT_EQ(robustLocalQuadratic({0.0, 1.0, 2.0}, x, 10.0), x) << "lengths differ";
    EXPECT_EQ(robustLocalQuadratic(z, x, 0.0), x);
    EXPECT_EQ(robustLocalQuadratic(z, x, std::nan("")), x);
    EXPECT_EQ(robustLocalQuadratic(z, x, 10.0, 2, {1.0}), x) << "trust of another length";
    // A window holding only the sample itself keeps it.
    std::vector<double> steps {0.0, 10.0, 0.0, 10.0};
    EXPECT_EQ(robustLocalQuadratic({0.0, 100.0, 200.0, 300.0}, steps, 5.0), steps);
}

} // namespace
