#include "tools/smoothing/WindowedSinc.h"

#include "scene/MortonCode.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <numbers>

/// Chebyshev coefficients c[0..iterations] of the windowed sinc with its pass
/// band shifted by sigma so that the filter is 1 at the pass band (Newton
/// iterations on sigma, tolerance 1e-3, at most 500 steps).
std::vector<double> windowedSincCoefficients(int iterations, double passBand)
{
    const int n = iterations;
    const double pi = std::numbers::pi;
    std::vector<double> w(static_cast<std::size_t>(n) + 1), c(w.size()), derivative(w.size());
    for (int i = 0; i <= n; ++i)
        w[i] = 0.54 + 0.46 * std::cos(static_cast<double>(i) * pi / static_cast<double>(n + 1));
    const double thetaPass = std::acos(1.0 - 0.5 * passBand);
    double sigma = 0.0;
    for (int step = 0; step < 500; ++step) {
        c[0] = w[0] * (thetaPass + sigma) / pi;
        for (int i = 1; i <= n; ++i)
            c[i] = 2.0 * w[i] * std::sin(static_cast<double>(i) * (thetaPass + sigma))
                / (static_cast<double>(i) * pi);
        derivative[n] = 0.0;
        derivative[n - 1] = 0.0;
        if (n > 1)
            derivative[n - 2] = 2.0 * (n - 1) * c[n - 1];
        for (int i = n - 3; i >= 0; --i)
            derivative[i] = derivative[i + 2] + 2.0 * (i + 1) * c[i + 1];
        double f = c[0], df = derivative[0];
        for (int i = 1; i <= n; ++i) {
            const double t = i == 1 ? 1.0 - 0.5 * passBand
                                    : std::cos(static_cast<double>(i) * std::acos(1.0 - 0.5 * passBand));
            f += c[i] * t;
            df += derivative[i] * t;
        }
        if (n <= 1)
            break; // a first-order filter cannot be adjusted
        if (std::abs(f - 1.0) < 1e-3)
            break;
        sigma -= (f - 1.0) / df;
    }
    return c;
}

namespace {

/// The stencils packed for the sweeps: point i reads
/// ids[offsets[i] .. offsets[i + 1]).
template <typename Offset> struct PackedStencils {
    geom::LargeBuffer<Offset> offsets;
    geom::LargeBuffer<std::uint32_t> ids;
    PackedStencils(std::size_t n, std::size_t total)
        : offsets(n + 1)
        , ids(total)
    {
    }
};

template <typename Offset>
void packStencils(std::span<const std::size_t> stencilStart, std::span<const std::uint32_t> stencilSize,
    std::span<const std::uint32_t> stencil, PackedStencils<Offset>& packed)
{
    const std::size_t n = stencilSize.size();
    std::size_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        packed.offsets[i] = static_cast<Offset>(sum);
        sum += stencilSize[i];
    }
    packed.offsets[n] = static_cast<Offset>(sum);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i)
                std::copy_n(
                    stencil.data() + stencilStart[i], stencilSize[i], packed.ids.data() + packed.offsets[i]);
        });
}

/// Rows per block of the paired sweep at most: far more than the index span
/// of a scan's stencils, so few rows wait for the second phase.
constexpr std::size_t kSweepBlock = 1 << 14;
/// Rows per block at least.
constexpr std::size_t kSmallestSweepBlock = 1 << 11;

/// Rows per block of the paired sweep over `n` rows: the largest block that
/// still gives every thread about four blocks. Each block is swept by one
/// thread in order, so with a block or two per thread one slow or
/// descheduled thread holds up the whole sweep; a row whose reach leaves
/// its block only takes its second step later, so smaller blocks cost
/// little.
std::size_t sweepBlockRows(std::size_t n)
{
    const auto threads = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    std::size_t block = kSweepBlock;
    while (block > kSmallestSweepBlock && (n + block - 1) / block < 4 * threads)
        block /= 2;
    return block;
}
/// The lag of a row that waits for the second phase.
constexpr std::uint16_t kWaits = 0xffff;

/// When each row may take the second step of a paired sweep. The reach of
/// row i spans i, every id in its stencil and every row whose stencil holds
/// i (the relation need not be symmetric: a held point has no stencil of its
/// own but its neighbours read it). A row whose reach stays inside its block
/// gets the distance from it to the reach's upper end; any other waits.
struct SweepSchedule {
    std::size_t block;
    geom::LargeBuffer<std::uint16_t> lag;
    std::vector<std::vector<std::uint32_t>> waiting; ///< per block, ascending
    /// Per block, the largest lag of a row that does not wait.
    std::vector<std::size_t> blockLag;
    SweepSchedule(std::size_t n, std::size_t block)
        : block(block)
        , lag(n)
        , waiting((n + block - 1) / block)
        , blockLag(waiting.size(), 0)
    {
    }
};

template <typename Offset> void scheduleSweeps(const PackedStencils<Offset>& s, SweepSchedule& schedule)
{
    const std::size_t n = schedule.lag.size();
    geom::LargeBuffer<std::uint32_t> low(n), high(n);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i) {
                auto lo = static_cast<std::uint32_t>(i), hi = lo;
                for (Offset j = s.offsets[i]; j < s.offsets[i + 1]; ++j) {
                    lo = std::min(lo, s.ids[j]);
                    hi = std::max(hi, s.ids[j]);
                }
                low[i] = lo;
                high[i] = hi;
            }
        });
    // Readers outside a row's own span widen it (only where the relation is
    // not symmetric, so the exchanges are rare).
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t m = r.begin(); m < r.end(); ++m) {
                const auto reader = static_cast<std::uint32_t>(m);
                for (Offset j = s.offsets[m]; j < s.offsets[m + 1]; ++j) {
                    std::atomic_ref lo(low[s.ids[j]]);
                    std::atomic_ref hi(high[s.ids[j]]);
                    for (std::uint32_t v = lo.load(std::memory_order_relaxed);
                         reader < v && !lo.compare_exchange_weak(v, reader, std::memory_order_relaxed);) { }
                    for (std::uint32_t v = hi.load(std::memory_order_relaxed);
                         reader > v && !hi.compare_exchange_weak(v, reader, std::memory_order_relaxed);) { }
                }
            }
        });
    tbb::parallel_for(std::size_t(0), schedule.waiting.size(), [&](std::size_t b) {
        const std::size_t begin = b * schedule.block, end = std::min(n, begin + schedule.block);
        for (std::size_t j = begin; j < end; ++j) {
            if (low[j] < begin || high[j] >= end) {
                schedule.lag[j] = kWaits;
                schedule.waiting[b].push_back(static_cast<std::uint32_t>(j));
            } else {
                schedule.lag[j] = static_cast<std::uint16_t>(high[j] - j);
                schedule.blockLag[b] = std::max<std::size_t>(schedule.blockLag[b], schedule.lag[j]);
            }
        }
    });
}

template <typename Offset>
void smoothPacked(std::span<double> xyz, const PackedStencils<Offset>& s, int iterations, double passBand,
    const double centre[3], double length)
{
    const std::size_t n = xyz.size() / 3;
    const std::vector<double> c = windowedSincCoefficients(iterations, passBand);
    // The filtered points are sum over j of c[j] T_j(A) x, where x are the
    // normalised points, T_j the Chebyshev polynomials and A moves each point
    // half way to the mean of its stencil (A y = y - (y - mean) / 2). They
    // are evaluated by Clenshaw's recurrence b_k = c[k] x + 2 A b_(k+1) -
    // b_(k+2), which gives the same polynomial as the forward recurrence of
    // the T_j while reading and writing one array fewer per iteration.
    using Coordinates = geom::LargeBuffer<double>;
    Coordinates x(xyz.size()), upperStore(xyz.size()), lowerStore(xyz.size());
    Coordinates* upper = &upperStore;
    Coordinates* lower = &lowerStore;
    auto forPoints = [n](auto&& body) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i < r.end(); ++i)
                    body(i);
            });
    };
    // 1 / size for the usual stencil sizes: a load instead of a division.
    std::array<double, 32> inverses {};
    for (std::size_t k = 1; k < inverses.size(); ++k)
        inverses[k] = 1.0 / static_cast<double>(k);
    /// (A y) at point i, xyz.
    auto halfwayToMean = [&](const Coordinates& y, std::size_t i, double out[3]) {
        const double* p = y.data() + 3 * i;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        const Offset first = s.offsets[i], last = s.offsets[i + 1];
        if (first == last)
            return;
        double sum[3] = {0.0, 0.0, 0.0};
        for (Offset j = first; j < last; ++j) {
            const double* q = y.data() + 3 * std::size_t(s.ids[j]);
            sum[0] += q[0];
            sum[1] += q[1];
            sum[2] += q[2];
        }
        const auto size = static_cast<std::size_t>(last - first);
        const double inverse = size < inverses.size() ? inverses[size] : 1.0 / static_cast<double>(size);
        for (int k = 0; k < 3; ++k)
            out[k] = p[k] - 0.5 * (p[k] - sum[k] * inverse);
    };
    /// One Clenshaw step at point i: into = weight x + 2 A from - into.
    auto step = [&](double weight, const Coordinates& from, Coordinates& into, std::size_t i) {
        double a[3];
        halfwayToMean(from, i, a);
        for (int m = 0; m < 3; ++m)
            into[3 * i + m] = weight * x[3 * i + m] + 2.0 * a[m] - into[3 * i + m];
    };
    forPoints([&](std::size_t i) {
        for (int k = 0; k < 3; ++k)
            x[3 * i + k] = (xyz[3 * i + k] - centre[k]) / length;
    });
    const auto last = static_cast<std::size_t>(iterations);
    /// Writes c[0] x + A b1 - b2 at point i, mapped back to the input's frame.
    auto finish = [&](const Coordinates& b1, const Coordinates* b2, std::size_t i) {
        double a[3];
        halfwayToMean(b1, i, a);
        for (int k = 0; k < 3; ++k) {
            const double filtered = c[0] * x[3 * i + k] + a[k] - (b2 ? (*b2)[3 * i + k] : 0.0);
            xyz[3 * i + k] = filtered * length + centre[k];
        }
    };
    if (last == 1) { // b1 = c[1] x, b2 = 0
        forPoints([&](std::size_t i) {
            for (int k = 0; k < 3; ++k)
                (*upper)[3 * i + k] = c[1] * x[3 * i + k];
        });
        forPoints([&](std::size_t i) { finish(*upper, nullptr, i); });
        return;
    }
    // b_last = c[last] x; b_(last-1) = c[last-1] x + 2 c[last] A x.
    forPoints([&](std::size_t i) {
        double a[3];
        halfwayToMean(x, i, a);
        for (int k = 0; k < 3; ++k) {
            (*lower)[3 * i + k] = c[last] * x[3 * i + k];
            (*upper)[3 * i + k] = c[last - 1] * x[3 * i + k] + 2.0 * c[last] * a[k];
        }
    });
    // Steps k and k - 1 share one sweep over the rows: within a block, row j
    // takes its second step once every row it reads or that reads it has
    // taken its first (so b_(k+1) at j is no longer needed), while its data
    // is still in cache: a fixed number of rows behind the first steps, the
    // largest lag in the block, so the sweep takes no branch that depends on
    // the row. Rows whose reach leaves their block take the second step
    // after all blocks have swept. The same values as two separate sweeps,
    // with about half the memory traffic.
    std::size_t k = last - 1; // steps k - 1 down to 1 remain
    if (k > 2) {
        SweepSchedule schedule(n, sweepBlockRows(n));
        scheduleSweeps(s, schedule);
        const std::size_t blocks = schedule.waiting.size();
        for (; k > 2; k -= 2) {
            const double first = c[k - 1], second = c[k - 2];
            // upper holds b_k, lower b_(k+1); after the sweep upper holds
            // b_(k-2), lower b_(k-1).
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(0, blocks, 1),
                [&](const tbb::blocked_range<std::size_t>& r) {
                    for (std::size_t b = r.begin(); b < r.end(); ++b) {
                        const std::size_t begin = b * schedule.block, end = std::min(n, begin + schedule.block);
                        const std::size_t behind = schedule.blockLag[b];
                        for (std::size_t i = begin; i < end; ++i) {
                            step(first, *upper, *lower, i);
                            // A waiting row takes its second step in the second phase.
                            if (i >= begin + behind && schedule.lag[i - behind] != kWaits)
                                step(second, *lower, *upper, i - behind);
                        }
                        // The reach of the rest ends inside the block.
                        for (std::size_t j = end - std::min(behind, end - begin); j < end; ++j)
                            if (schedule.lag[j] != kWaits)
                                step(second, *lower, *upper, j);
                    }
                },
                tbb::simple_partitioner());
            tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
                for (const std::uint32_t j : schedule.waiting[b])
                    step(second, *lower, *upper, j);
            });
        }
    }
    for (; k-- > 1;) {
        const double weight = c[k];
        forPoints([&](std::size_t i) { step(weight, *upper, *lower, i); });
        std::swap(upper, lower);
    }
    forPoints([&](std::size_t i) { finish(*upper, lower, i); });
}

void windowedSincSmoothInOrder(std::span<double> xyz, std::span<const std::size_t> stencilStart,
    std::span<const std::uint32_t> stencilSize, std::span<const std::uint32_t> stencil, std::size_t total,
    int iterations, double passBand, const double centre[3], double length)
{
    auto smoothWith = [&](auto offset) {
        PackedStencils<decltype(offset)> packed(stencilSize.size(), total);
        packStencils(stencilStart, stencilSize, stencil, packed);
        smoothPacked(xyz, packed, iterations, passBand, centre, length);
    };
    if (total < 0xffffffffu)
        smoothWith(std::uint32_t(0));
    else
        smoothWith(std::size_t(0));
}

/// True when many stencils reach far from their own row: the points come in
/// no spatial order (as a scanner or a format may leave them), so the sweeps
/// jump through memory and the paired sweep finds few rows to pair.
bool scatteredStencils(std::span<const std::size_t> stencilStart, std::span<const std::uint32_t> stencilSize,
    std::span<const std::uint32_t> stencil)
{
    const std::size_t n = stencilSize.size();
    if (n < 2 * kSweepBlock)
        return false;
    constexpr std::size_t kNear = kSweepBlock / 4;
    const std::size_t far = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 8192), std::size_t(0),
        [&](const tbb::blocked_range<std::size_t>& r, std::size_t count) {
            for (std::size_t i = r.begin(); i < r.end(); ++i) {
                const std::uint32_t* ids = stencil.data() + stencilStart[i];
                for (std::uint32_t j = 0; j < stencilSize[i]; ++j)
                    if (ids[j] + kNear < i || ids[j] > i + kNear) {
                        ++count;
                        break;
                    }
            }
            return count;
        },
        std::plus<>());
    return far * 20 > n; // more than 5 % of the rows
}

/// A spatial order of the points (Morton order of their cells on a 2^21 grid
/// over their bounds): order[r] is the point that becomes row r.
geom::LargeBuffer<std::uint32_t> spatialOrder(std::span<const double> xyz)
{
    const std::size_t n = xyz.size() / 3;
    using Box = std::array<double, 6>;
    const Box box = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 16384),
        Box {HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL},
        [&](const tbb::blocked_range<std::size_t>& r, Box b) {
            for (std::size_t i = r.begin(); i < r.end(); ++i)
                for (int k = 0; k < 3; ++k) {
                    b[2 * k] = std::min(b[2 * k], xyz[3 * i + k]);
                    b[2 * k + 1] = std::max(b[2 * k + 1], xyz[3 * i + k]);
                }
            return b;
        },
        [](Box a, const Box& b) {
            for (int k = 0; k < 3; ++k) {
                a[2 * k] = std::min(a[2 * k], b[2 * k]);
                a[2 * k + 1] = std::max(a[2 * k + 1], b[2 * k + 1]);
            }
            return a;
        });
    struct Keyed {
        std::uint64_t key;
        std::uint32_t id;
    };
    geom::LargeBuffer<Keyed> keyed(n);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i) {
                std::uint64_t key = 0;
                for (int k = 0; k < 3; ++k)
                    key |= geom::mortonSpread(xyz[3 * i + k], box[2 * k], box[2 * k + 1]) << k;
                keyed[i] = {key, static_cast<std::uint32_t>(i)};
            }
        });
    tbb::parallel_sort(keyed.begin(), keyed.end(),
        [](const Keyed& a, const Keyed& b) { return a.key < b.key || (a.key == b.key && a.id < b.id); });
    geom::LargeBuffer<std::uint32_t> order(n);
    tbb::parallel_for(std::size_t(0), n, [&](std::size_t r) { order[r] = keyed[r].id; });
    return order;
}

} // namespace

void windowedSincSmooth(std::span<double> xyz, std::span<const std::size_t> stencilStart,
    std::span<const std::uint32_t> stencilSize, std::span<const std::uint32_t> stencil, int iterations,
    double passBand, const double centre[3], double length)
{
    std::size_t total = 0;
    for (const std::uint32_t size : stencilSize)
        total += size;
    const std::size_t n = stencilSize.size();
    // Points in no spatial order are filtered as rows in Morton order and
    // put back: every point still sums the same neighbours in the same
    // order, so the values are the same to the bit.
    if (scatteredStencils(stencilStart, stencilSize, stencil)) {
        const geom::LargeBuffer<std::uint32_t> order = spatialOrder(xyz);
        geom::LargeBuffer<std::uint32_t> rowOf(n);
        tbb::parallel_for(
            std::size_t(0), n, [&](std::size_t r) { rowOf[order[r]] = static_cast<std::uint32_t>(r); });
        geom::LargeVector<std::size_t> start(n);
        geom::LargeBuffer<std::uint32_t> size(n), ids(total);
        std::size_t sum = 0;
        for (std::size_t r = 0; r < n; ++r) {
            start[r] = sum;
            size[r] = stencilSize[order[r]];
            sum += size[r];
        }
        geom::LargeBuffer<double> rows(xyz.size());
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t row = r.begin(); row < r.end(); ++row) {
                    const std::size_t i = order[row];
                    const std::uint32_t* from = stencil.data() + stencilStart[i];
                    for (std::uint32_t j = 0; j < size[row]; ++j)
                        ids[start[row] + j] = rowOf[from[j]];
                    for (int k = 0; k < 3; ++k)
                        rows[3 * row + k] = xyz[3 * i + k];
                }
            });
        windowedSincSmoothInOrder({rows.data(), rows.size()}, {start.data(), n}, {size.data(), n},
            {ids.data(), total}, total, iterations, passBand, centre, length);
        tbb::parallel_for(std::size_t(0), n, [&](std::size_t row) {
            for (int k = 0; k < 3; ++k)
                xyz[3 * std::size_t(order[row]) + k] = rows[3 * row + k];
        });
        return;
    }
    windowedSincSmoothInOrder(
        xyz, stencilStart, stencilSize, stencil, total, iterations, passBand, centre, length);
}
