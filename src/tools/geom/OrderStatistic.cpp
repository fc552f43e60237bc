#include "tools/geom/OrderStatistic.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace geom {

namespace {

/// A key that orders like the value (negative values below positive ones,
/// -0 as +0).
std::uint64_t orderKey(double value)
{
    value += 0.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t(1) << 63);
}

// Digits of 11 bits: each thread's counts (16 KB) stay in its first-level
// cache and are summed in no time; 16-bit ones took 512 KB per thread.
constexpr int kDigitBits = 11;
constexpr int kNarrowingPasses = 3; ///< leaving a prefix of 33 bits
constexpr std::size_t kBins = std::size_t(1) << kDigitBits;
constexpr std::size_t kGrain = 1 << 15;

/// Counts of the digit at `shift` among the values whose key agrees with
/// `prefix` above `shift + kDigitBits` bits.
std::vector<std::size_t> digitCounts(std::span<const double> values, int shift, std::uint64_t prefix)
{
    const int above = shift + kDigitBits;
    tbb::enumerable_thread_specific<std::vector<std::size_t>> local(
        [] { return std::vector<std::size_t>(kBins, 0); });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.size(), kGrain),
        [&](const tbb::blocked_range<std::size_t>& r) {
            auto& counts = local.local();
            for (std::size_t i = r.begin(); i < r.end(); ++i) {
                const std::uint64_t key = orderKey(values[i]);
                if (above < 64 && (key >> above) != prefix)
                    continue;
                ++counts[(key >> shift) & (kBins - 1)];
            }
        });
    std::vector<std::size_t> total(kBins, 0);
    for (const auto& counts : local)
        for (std::size_t b = 0; b < kBins; ++b)
            total[b] += counts[b];
    return total;
}

} // namespace

namespace {

/// The k-th smallest value and, when it is among the values selected in the
/// last step (always unless k is 0 there), the (k-1)-th too.
struct RankPair {
    double kth = 0.0;
    bool hasPrevious = false;
    double previous = 0.0;
};

RankPair selectRank(std::span<const double> values, std::size_t k)
{
    RankPair result;
    auto pick = [&](std::vector<double>& left, std::size_t rank) {
        const auto at = left.begin() + static_cast<std::ptrdiff_t>(rank);
        std::nth_element(left.begin(), at, left.end());
        result.kth = *at;
        if (rank > 0) {
            result.hasPrevious = true;
            result.previous = *std::max_element(left.begin(), at);
        }
    };
    if (values.size() <= kGrain) {
        std::vector<double> copy(values.begin(), values.end());
        pick(copy, k);
        return result;
    }
    // The top digits of the key narrow the values down to one prefix of 33
    // bits; the rest is selected among the values of that prefix.
    std::uint64_t prefix = 0;
    int shift = 64;
    for (int pass = 0; pass < kNarrowingPasses; ++pass) {
        shift -= kDigitBits;
        const std::vector<std::size_t> counts = digitCounts(values, shift, prefix);
        std::size_t bin = 0;
        while (k >= counts[bin]) {
            k -= counts[bin];
            ++bin;
        }
        prefix = (prefix << kDigitBits) | bin;
    }
    tbb::enumerable_thread_specific<std::vector<double>> local;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.size(), kGrain),
        [&](const tbb::blocked_range<std::size_t>& r) {
            auto& mine = local.local();
            for (std::size_t i = r.begin(); i < r.end(); ++i)
                if ((orderKey(values[i]) >> shift) == prefix)
                    mine.push_back(values[i]);
        });
    std::vector<double> left;
    for (const auto& mine : local)
        left.insert(left.end(), mine.begin(), mine.end());
    pick(left, k);
    return result;
}

} // namespace

double kthSmallest(std::span<const double> values, std::size_t k)
{
    return selectRank(values, k).kth;
}

double medianOf(std::span<const double> values)
{
    if (values.empty())
        return 0.0;
    const std::size_t mid = values.size() / 2;
    const RankPair middle = selectRank(values, mid);
    if (values.size() % 2 == 1)
        return middle.kth;
    const double lower = middle.hasPrevious ? middle.previous : kthSmallest(values, mid - 1);
    return 0.5 * (lower + middle.kth);
}

} // namespace geom
