/*
 * Checks how smoothSequencePSpline treats short input, a fit without penalty and a fit with one.
 * The helper builds a sine with an alternating offset, so neighbouring samples jump and smoothing
 * has something to remove, while a straight line shows what the penalty must leave alone.
 */
#include "tools/helmet/geometry/PSplineSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<double> wavy(int m)
{
    std::vector<double> v;
    for (int i = 0; i < m; ++i)
        v.push_back(std::sin(0.7 * i) + (i % 2 ? 0.3 : -0.3));
    return v;
}

TEST(PSplineSmoothingTest, TooFewSamplesComeBackUnchanged)
{
    const std::vector<double> five {1, 5, 2, 8, 3};
    std::vector<double> out;
    // Five samples are below the minSamples of 6, yet the call reports success and hands back the
    // input, so the return value alone does not tell whether anything was smoothed.
    EXPECT_TRUE(smoothSequencePSpline(five, out, {.controlPoints = 14, .lambda = 1.0, .minSamples = 6}));
    EXPECT_EQ(out, five);
}

TEST(PSplineSmoothingTest, WithoutPenaltyAndFullBasisTheSamplesAreReproduced)
{
    const std::vector<double> in = wavy(12);
    std::vector<double> out;
    ASSERT_TRUE(smoothSequencePSpline(in, out, {.controlPoints = 40, .lambda = 0.0, .minSamples = 4}));
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], in[i], 1e-8) << i;
}

TEST(PSplineSmoothingTest, PenaltySmoothsInPlaceAndKeepsLines)
{
    std::vector<double> v = wavy(30);
    const std::vector<double> before = v;
    // Input and output are the same vector here, which is why the samples are copied beforehand.
    ASSERT_TRUE(smoothSequencePSpline(v, v, {.controlPoints = 14, .lambda = 1.0, .minSamples = 6}));
    auto roughness = [](const std::vector<double>& s) {
        double r = 0.0;
        for (std::size_t i = 1; i + 1 < s.size(); ++i)
            r += std::abs(s[i - 1] - 2 * s[i] + s[i + 1]);
        return r;
    };
    EXPECT_LT(roughness(v), 0.5 * roughness(before));

    // A straight line has no second difference: any penalty leaves it alone.
    std::vector<double> line;
    for (int i = 0; i < 20; ++i)
        line.push_back(3.0 + 0.5 * i);
    std::vector<double> out;
    ASSERT_TRUE(smoothSequencePSpline(line, out, {.controlPoints = 2, .lambda = 100.0, .minSamples = 6}));
    for (std::size_t i = 0; i < line.size(); ++i)
        EXPECT_NEAR(out[i], line[i], 1e-9);
}

} // namespace
