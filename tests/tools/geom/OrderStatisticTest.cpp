// The parallel order statistic against std::nth_element, which it replaces
// in the median of edge lengths and umbrella deviations.

#include "tools/geom/OrderStatistic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

double nthElement(std::vector<double> values, std::size_t k)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

// Sizes on both sides of the serial cut-off; values spread over many
// exponents, of one sign or both, mostly equal, or differing only in their
// last bits (so the counting passes leave many candidates), or in two
// halves (so the two middle values of an even count lie apart).
TEST(OrderStatisticTest, EqualsNthElement)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Case {
        std::string what;
        std::vector<double> values;
    };
    std::vector<Case> cases;
    for (const std::size_t n : {std::size_t(1), std::size_t(7), std::size_t(40000), std::size_t(200001)}) {
        Case lengths {"edge lengths " + std::to_string(n), {}};
        Case signedValues {"both signs " + std::to_string(n), {}};
        Case ties {"ties " + std::to_string(n), {}};
        Case close {"last bits " + std::to_string(n), {}};
        Case halves {"halves " + std::to_string(n), {}};
        for (std::size_t i = 0; i < n; ++i) {
            lengths.values.push_back(0.3 + unit(rng));
            signedValues.values.push_back(
                std::pow(10.0, 6.0 * unit(rng) - 3.0) * (unit(rng) < 0.5 ? -1.0 : 1.0));
            ties.values.push_back(i % 3 == 0 ? 0.5 : (i % 3 == 1 ? 0.0 : -0.0));
            close.values.push_back(
                std::nextafter(1.0, 2.0 + static_cast<double>(i % 11)) + 1e-15 * static_cast<double>(i % 97));
            halves.values.push_back(i % 2 == 0 ? 3.0 : 1.5);
        }
        for (Case* c : {&lengths, &signedValues, &ties, &close, &halves})
            cases.push_back(std::move(*c));
    }
    for (const Case& c : cases) {
        const std::size_t n = c.values.size();
        for (const std::size_t k : {std::size_t(0), n / 2, n - 1, (n - 1) / 2})
            EXPECT_EQ(geom::kthSmallest(c.values, k), nthElement(c.values, k)) << c.what << " k " << k;
        const double lower = nthElement(c.values, n / 2 == 0 ? 0 : n / 2 - 1);
        const double upper = nthElement(c.values, n / 2);
        EXPECT_EQ(geom::medianOf(c.values), n % 2 == 1 ? upper : 0.5 * (lower + upper)) << c.what;
    }
    EXPECT_EQ(geom::medianOf(std::vector<double> {}), 0.0);
}

} // namespace
