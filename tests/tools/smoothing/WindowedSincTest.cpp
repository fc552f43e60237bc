#include "tools/smoothing/WindowedSinc.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

/// A stencil relation over `n` rows: point i's stencil in ascending ids.
struct Stencils {
    geom::LargeVector<std::size_t> start;
    geom::LargeVector<std::uint32_t> size;
    geom::LargeVector<std::uint32_t> ids;
};

Stencils stencilsOf(const std::vector<std::vector<std::uint32_t>>& rows)
{
    Stencils s;
    for (const auto& row : rows) {
        s.start.push_back(s.ids.size());
        s.size.push_back(static_cast<std::uint32_t>(row.size()));
        s.ids.insert(s.ids.end(), row.begin(), row.end());
    }
    return s;
}

/// The filter as its definition reads: sum of c[j] T_j(A) x by the forward
/// Chebyshev recurrence, one full array per term.
std::vector<double> referenceFilter(const std::vector<double>& xyz, const Stencils& s, int iterations,
    double passBand, const double centre[3], double length)
{
    const std::size_t n = xyz.size() / 3;
    const std::vector<double> c = windowedSincCoefficients(iterations, passBand);
    auto apply = [&](const std::vector<double>& y) {
        std::vector<double> out(y);
        for (std::size_t i = 0; i < n; ++i) {
            if (s.size[i] == 0)
                continue;
            for (int k = 0; k < 3; ++k) {
                double sum = 0.0;
                for (std::uint32_t j = 0; j < s.size[i]; ++j)
                    sum += y[3 * s.ids[s.start[i] + j] + k];
                out[3 * i + k] = 0.5 * y[3 * i + k] + 0.5 * sum / s.size[i];
            }
        }
        return out;
    };
    std::vector<double> previous(xyz.size()), current;
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            previous[3 * i + k] = (xyz[3 * i + k] - centre[k]) / length;
    current = apply(previous);
    std::vector<double> sum(xyz.size());
    for (std::size_t v = 0; v < sum.size(); ++v)
        sum[v] = c[0] * previous[v] + c[1] * current[v];
    for (int j = 2; j <= iterations; ++j) {
        std::vector<double> next = apply(current);
        for (std::size_t v = 0; v < sum.size(); ++v) {
            next[v] = 2.0 * next[v] - previous[v];
            sum[v] += c[j] * next[v];
        }
        previous.swap(current);
        current.swap(next);
    }
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            sum[3 * i + k] = sum[3 * i + k] * length + centre[k];
    return sum;
}

// The sweep takes two steps at once over blocks of rows and leaves the rows
// whose stencils reach across a block, or that are read from across one, to
// a second phase. On a relation spanning several blocks, with held rows (no
// stencil, still read by their neighbours), rows that read only two
// neighbours, and far reads in both directions, every iteration count gives
// the definition's points.
TEST(WindowedSincTest, EqualsTheChebyshevSumOnAnAsymmetricRelationAcrossBlocks)
{
    constexpr std::uint32_t kRows = 100000, kWidth = 300;
    std::vector<std::vector<std::uint32_t>> rows(kRows);
    for (std::uint32_t i = 0; i < kRows; ++i) {
        auto& row = rows[i];
        if (i % 97 == 5)
            continue; // held
        if (i % 89 == 7) { // slides between two neighbours
            row = {i == 0 ? 1 : i - 1, i + 1 < kRows ? i + 1 : i - 2};
        } else {
            for (const std::int64_t d : {-std::int64_t(kWidth) - 1, -std::int64_t(kWidth), std::int64_t(-1),
                     std::int64_t(1), std::int64_t(kWidth), std::int64_t(kWidth) + 1})
                if (const std::int64_t j = std::int64_t(i) + d; j >= 0 && j < std::int64_t(kRows))
                    row.push_back(static_cast<std::uint32_t>(j));
        }
        if (i % 1013 == 11)
            row.push_back((i + 40000) % kRows); // a far read, one way only
        std::sort(row.begin(), row.end());
        row.erase(std::unique(row.begin(), row.end()), row.end());
    }
    const Stencils s = stencilsOf(rows);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    std::vector<double> xyz(3 * std::size_t(kRows));
    for (double& v : xyz)
        v = coordinate(rng);
    const double centre[3] = {1.0, -2.0, 3.0};
    const double length = 170.0;
    for (const int iterations : {1, 2, 3, 4, 5, 30}) {
        const std::vector<double> expected = referenceFilter(xyz, s, iterations, 0.1, centre, length);
        // The blocks are sized by the threads at hand (large on one, small
        // on many): the points are the same to the bit either way.
        std::vector<geom::LargeVector<double>> byThreads;
        for (const int threads : {1, 16}) {
            geom::LargeVector<double> smoothed(xyz.begin(), xyz.end());
            tbb::task_arena(threads).execute(
                [&] { windowedSincSmooth(smoothed, s.start, s.size, s.ids, iterations, 0.1, centre, length); });
            double worst = 0.0;
            for (std::size_t v = 0; v < xyz.size(); ++v)
                worst = std::max(worst, std::abs(smoothed[v] - expected[v]));
            // Both sums in double over values below 100 mm: only rounding differs.
            EXPECT_LT(worst, 1e-9) << iterations << " on " << threads;
            byThreads.push_back(std::move(smoothed));
        }
        EXPECT_TRUE(byThreads[0] == byThreads[1]) << iterations;
    }
}

// A scan's points may come in no spatial order: every stencil then reaches
// far across the rows. The filter sweeps such points in a spatial order of
// its own and puts them back, so each point, with the same neighbours summed
// in the same order, gets the same value to the bit as in a tidy order.
TEST(WindowedSincTest, PointsInNoSpatialOrderGiveTheSameValuesToTheBit)
{
    constexpr std::uint32_t kSide = 260, kRows = kSide * kSide;
    std::vector<std::vector<std::uint32_t>> rows(kRows);
    std::vector<double> xyz(3 * std::size_t(kRows));
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (std::uint32_t i = 0; i < kRows; ++i) {
        const std::uint32_t u = i % kSide, v = i / kSide;
        xyz[3 * i] = u + jitter(rng);
        xyz[3 * i + 1] = v + jitter(rng);
        xyz[3 * i + 2] = 4.0 * std::sin(0.05 * u) * std::cos(0.07 * v) + jitter(rng);
        if (i % 97 == 5)
            continue; // held
        if (u > 0)
            rows[i].push_back(i - 1);
        if (u + 1 < kSide)
            rows[i].push_back(i + 1);
        if (v > 0)
            rows[i].push_back(i - kSide);
        if (v + 1 < kSide)
            rows[i].push_back(i + kSide);
    }
    std::vector<std::uint32_t> label(kRows);
    for (std::uint32_t i = 0; i < kRows; ++i)
        label[i] = i;
    std::shuffle(label.begin(), label.end(), rng);
    std::vector<std::vector<std::uint32_t>> shuffledRows(kRows);
    std::vector<double> shuffledXyz(xyz.size());
    for (std::uint32_t i = 0; i < kRows; ++i) {
        for (const std::uint32_t j : rows[i])
            shuffledRows[label[i]].push_back(label[j]); // same neighbours, same order
        for (int k = 0; k < 3; ++k)
            shuffledXyz[3 * std::size_t(label[i]) + k] = xyz[3 * std::size_t(i) + k];
    }
    const Stencils tidy = stencilsOf(rows), scattered = stencilsOf(shuffledRows);
    const double centre[3] = {130.0, 130.0, 0.0};
    const double length = 370.0;
    for (const int iterations : {1, 4, 30}) {
        geom::LargeVector<double> a(xyz.begin(), xyz.end()), b(shuffledXyz.begin(), shuffledXyz.end());
        windowedSincSmooth(a, tidy.start, tidy.size, tidy.ids, iterations, 0.1, centre, length);
        windowedSincSmooth(
            b, scattered.start, scattered.size, scattered.ids, iterations, 0.1, centre, length);
        std::size_t differing = 0;
        for (std::uint32_t i = 0; i < kRows; ++i)
            for (int k = 0; k < 3; ++k)
                differing += a[3 * std::size_t(i) + k] != b[3 * std::size_t(label[i]) + k];
        EXPECT_EQ(differing, 0u) << iterations;
    }
}

} // namespace
