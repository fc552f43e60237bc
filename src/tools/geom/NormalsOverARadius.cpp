#include "tools/geom/NormalsOverARadius.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/Vec3Math.h"

#include <vtkBoundingBox.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

namespace geom {

namespace {

/// The first point in point order of each cube of `spacing` (above 0) that
/// holds points of `at`, in point order. Each point's cube is keyed by its
/// three cube coordinates, 21 bits each. Each block of points first keeps
/// the first of its own points of each key (in a small table of its own,
/// in the cache): the first point of a key is the first of its block. The
/// points of a face numbered along it share their cubes mostly with points
/// of their own block, so the blocks keep a fraction of the points (a
/// quarter on a million-triangle scan). The kept points are then filed by
/// key in one table of their places in block order that several threads
/// fill at once, each key's slot lowered to the least place of its points,
/// so the table ends up holding the first point of each key however the
/// threads interleave.
std::vector<std::size_t> firstOfEachCube(const std::vector<std::array<double, 3>>& at, double spacing)
{
    const std::size_t n = at.size();
    constexpr std::uint64_t kEmpty = ~std::uint64_t {0};
    const auto keyOf = [&](std::size_t i) {
        std::uint64_t k = 0;
        for (int axis = 0; axis < 3; ++axis)
            k = (k << 21)
                | (static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(at[i][axis] / spacing)))
                    & 0x1FFFFF);
        return k;
    };
    const auto hash = [](std::uint64_t k) {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        k *= 0xc4ceb9fe1a85ec53ULL;
        k ^= k >> 33;
        return static_cast<std::size_t>(k);
    };
    // A block's own table is at most half full.
    constexpr std::size_t kBlock = 4096;
    constexpr std::size_t kBlockMask = 2 * kBlock - 1;
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    struct Kept {
        std::uint64_t key;
        std::size_t point;
    };
    std::vector<std::vector<Kept>> kept(blocks);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1), [&](const tbb::blocked_range<std::size_t>& range) {
        std::vector<std::uint64_t> own(2 * kBlock);
        for (std::size_t b = range.begin(); b != range.end(); ++b) {
            std::fill(own.begin(), own.end(), kEmpty);
            std::vector<Kept>& mine = kept[b];
            for (std::size_t i = b * kBlock; i < std::min(n, (b + 1) * kBlock); ++i) {
                const std::uint64_t k = keyOf(i);
                for (std::size_t s = hash(k) & kBlockMask;; s = (s + 1) & kBlockMask) {
                    if (own[s] == k)
                        break;
                    if (own[s] == kEmpty) {
                        own[s] = k;
                        mine.push_back({k, i});
                        break;
                    }
                }
            }
        }
    });
    // The kept points in point order, at their places.
    std::vector<std::size_t> placeOfBlock(blocks + 1, 0);
    for (std::size_t b = 0; b < blocks; ++b)
        placeOfBlock[b] = kept[b].size();
    const std::size_t count = exclusiveScan(placeOfBlock);
    // The candidates and the table are freed before the filing ends: from
    // the heap, the next filing (the fold rounds file once a round) takes
    // their pages back without faulting them in again.
    ScratchBuffer<Kept> candidate(count);
    tbb::parallel_for(std::size_t {0}, blocks, [&](std::size_t b) {
        std::copy(kept[b].begin(), kept[b].end(), candidate.data() + placeOfBlock[b]);
        std::vector<Kept>().swap(kept[b]);
    });
    // At most half full: the probes stay short.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * count, 16));
    const std::size_t mask = size - 1;
    ScratchBuffer<std::uint64_t> table(size);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, size, 16384), [&](const tbb::blocked_range<std::size_t>& range) {
            std::fill(table.data() + range.begin(), table.data() + range.end(), kEmpty);
        });
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t c = range.begin(); c != range.end(); ++c) {
                const std::uint64_t k = candidate[c].key;
                for (std::size_t s = hash(k) & mask;; s = (s + 1) & mask) {
                    std::atomic_ref<std::uint64_t> held(table[s]);
                    std::uint64_t id = held.load(std::memory_order_relaxed);
                    if (id == kEmpty && held.compare_exchange_strong(id, c, std::memory_order_relaxed))
                        break;
                    // A slot's key is set by its first filling: it is only
                    // lowered to lesser places of the same key afterwards.
                    if (candidate[id].key != k)
                        continue;
                    while (c < id && !held.compare_exchange_weak(id, c, std::memory_order_relaxed)) { }
                    break;
                }
            }
        });
    std::vector<unsigned char> first(count, 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, size, 16384), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t s = range.begin(); s != range.end(); ++s)
                if (table[s] != kEmpty)
                    first[table[s]] = 1;
        });
    std::vector<std::size_t> sample = indicesWhere(count, [&](std::size_t c) { return first[c] != 0; });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, sample.size(), 16384),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k != range.end(); ++k)
                sample[k] = candidate[sample[k]].point;
        });
    return sample;
}

} // namespace

NormalsNearby::NormalsNearby(const std::vector<std::array<double, 3>>& at, double spacing,
    const std::vector<std::array<double, 3>>& normal)
{
    file(at, spacing, &normal);
}

NormalsNearby::NormalsNearby(const std::vector<std::array<double, 3>>& at, double spacing)
{
    file(at, spacing, nullptr);
}

void NormalsNearby::fileNormals(const std::vector<std::array<double, 3>>& normal)
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, filedPoint_.size(), 16384),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t place = range.begin(); place != range.end(); ++place)
                filed_[place].normal = normal[filedPoint_[place]];
        });
    filedPoint_ = LargeBuffer<std::size_t>();
}

void NormalsNearby::file(
    const std::vector<std::array<double, 3>>& at, double spacing, const std::vector<std::array<double, 3>>* normal)
{
    std::vector<std::size_t> sample;
    if (spacing > 0.0)
        sample = firstOfEachCube(at, spacing);
    const std::size_t cloudSize = sample.empty() ? at.size() : sample.size();
    const auto pointOf = [&](std::size_t k) { return sample.empty() ? k : sample[k]; };
    if (cloudSize == 0) {
        binStart_.assign(2, 0);
        return;
    }
    // The sums run over the points within the radius in the order a
    // vtkStaticPointLocator over them lists them (FindPointsWithinRadius:
    // bins of its footprint z, then y, then x outermost to innermost, each
    // bin's points in point order), which the rounding of the sums depends
    // on. The points are filed here in the bins that locator makes, as it
    // makes them (automatic divisions of a point per bin: the points'
    // bounds divided by vtkBoundingBox::ComputeDivisions into as many bins as
    // points, each point in the bin of its bucket index, a bin's points
    // kept in point order as its sort by bucket and id leaves them), with
    // no sort and no locator of their own: their positions and normals
    // side by side in bin order, the same points in the same order, without
    // an id list per query and a point lookup per candidate.
    constexpr std::size_t kBoundsBlock = 16384;
    std::vector<std::array<double, 6>> blockBounds((cloudSize + kBoundsBlock - 1) / kBoundsBlock);
    tbb::parallel_for(std::size_t {0}, blockBounds.size(), [&](std::size_t b) {
        std::array<double, 6> box = {at[pointOf(b * kBoundsBlock)][0], at[pointOf(b * kBoundsBlock)][0],
            at[pointOf(b * kBoundsBlock)][1], at[pointOf(b * kBoundsBlock)][1], at[pointOf(b * kBoundsBlock)][2],
            at[pointOf(b * kBoundsBlock)][2]};
        for (std::size_t k = b * kBoundsBlock; k < std::min(cloudSize, (b + 1) * kBoundsBlock); ++k)
            for (int axis = 0; axis < 3; ++axis) {
                const double x = at[pointOf(k)][axis];
                box[2 * axis] = std::min(box[2 * axis], x);
                box[2 * axis + 1] = std::max(box[2 * axis + 1], x);
            }
        blockBounds[b] = box;
    });
    double bounds[6];
    std::copy(blockBounds[0].begin(), blockBounds[0].end(), bounds);
    for (const std::array<double, 6>& box : blockBounds)
        for (int axis = 0; axis < 3; ++axis) {
            bounds[2 * axis] = std::min(bounds[2 * axis], box[2 * axis]);
            bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], box[2 * axis + 1]);
        }
    double grid[6];
    vtkBoundingBox(bounds).ComputeDivisions(static_cast<vtkIdType>(cloudSize), grid, divisions_);
    for (int axis = 0; axis < 3; ++axis) {
        origin_[axis] = grid[2 * axis];
        inverse_[axis] = 1.0 / ((grid[2 * axis + 1] - grid[2 * axis]) / static_cast<double>(divisions_[axis]));
    }
    rowBins_ = divisions_[0];
    sliceBins_ = rowBins_ * divisions_[1];
    const auto bins = static_cast<std::size_t>(sliceBins_ * divisions_[2]);
    const auto binOf = [&](const std::array<double, 3>& x) {
        long long index = 0;
        for (int axis = 2; axis >= 0; --axis) {
            const auto i = static_cast<vtkIdType>((x[axis] - origin_[axis]) * inverse_[axis]);
            index = index * divisions_[axis] + std::clamp<vtkIdType>(i, 0, divisions_[axis] - 1);
        }
        return static_cast<std::size_t>(index);
    };
    filed_ = LargeBuffer<NormalsNearbyPoint>(cloudSize);
    if (normal == nullptr)
        filedPoint_ = LargeBuffer<std::size_t>(cloudSize);
    groupByKeyInOrder<std::size_t>(
        bins, cloudSize,
        [&](std::size_t begin, std::size_t end, auto&& emit) {
            for (std::size_t k = begin; k != end; ++k)
                emit(binOf(at[pointOf(k)]), k);
        },
        binStart_,
        [&](std::size_t place, std::size_t k) {
            const std::size_t j = pointOf(k);
            filed_[place].at = at[j];
            if (normal != nullptr)
                filed_[place].normal = (*normal)[j];
            else
                filedPoint_[place] = j;
        });
}

namespace {

using vec3::Vec3;

/// What the means read of a filing: its bins, its points (positions and
/// normals) in bin order, and the radius's weights.
struct FiledView {
    const int* divisions;
    const double* origin;
    const double* inverse;
    double binSize[3]; ///< 1 / inverse, per axis
    vtkIdType sliceBins;
    vtkIdType rowBins;
    const std::size_t* binStart;
    const NormalsNearbyPoint* points;
    double radius;
    double r2;
    /// Where r2 is a power of two, d2 / r2 and d2 times its inverse (exact
    /// then) are the same real number rounded once: the same weight, for a
    /// multiplication in place of a division per point within the radius.
    bool exactInverse;
    double inverseR2;

    /// The locator's bin of a position, clamped to its bins.
    vtkIdType binIndex(double x, int axis) const
    {
        const auto i = static_cast<vtkIdType>((x - origin[axis]) * inverse[axis]);
        return std::clamp<vtkIdType>(i, 0, divisions[axis] - 1);
    }

    /// How far `x` lies outside the slab of bin `i` along `axis` (an end bin
    /// reaches on outward: the clamp files everything beyond it there), less
    /// a margin far above the rounding of a bin's edges and of the distances:
    /// no point of the bin lies nearer `x` along that axis.
    double gapToBin(double x, vtkIdType i, int axis) const
    {
        const double size = binSize[axis];
        const double below = origin[axis] + static_cast<double>(i) * size;
        const double above = origin[axis] + static_cast<double>(i + 1) * size;
        double gap = 0.0;
        if (i > 0 && x < below)
            gap = below - x;
        else if (i + 1 < divisions[axis] && x > above)
            gap = x - above;
        return std::max(0.0, gap - 1e-9 * (1.0 + std::abs(x) + size + radius));
    }

    /// The bins the ball around `p` reaches along each axis: lo..hi.
    void reach(const Vec3& p, vtkIdType lo[3], vtkIdType hi[3]) const
    {
        for (int axis = 0; axis < 3; ++axis) {
            lo[axis] = binIndex(p[axis] - radius, axis);
            hi[axis] = binIndex(p[axis] + radius, axis);
        }
    }

    /// What the radius leaves of r2 across slice `z` from `p`: negative
    /// where the slice's slab lies beyond the radius.
    double leftAcrossSlice(const Vec3& p, vtkIdType z) const
    {
        const double gz = gapToBin(p[2], z, 2);
        return r2 - gz * gz;
    }

    /// The filed points of row `y` of slice `z` (`left` as leftAcrossSlice
    /// gives it, not negative) that a query at `p` reads: the row cut to the
    /// bins of the ball's chord along it, empty where the row's slab lies
    /// beyond the radius. They hold every point within the radius there.
    std::pair<std::size_t, std::size_t> rowRead(const Vec3& p, double left, vtkIdType z, vtkIdType y) const
    {
        const double gy = gapToBin(p[1], y, 1);
        const double leftYZ = left - gy * gy;
        if (leftYZ < 0.0)
            return {0, 0};
        const double chord = std::sqrt(leftYZ) + 1e-9 * (1.0 + std::abs(p[0]) + radius);
        const vtkIdType x0 = binIndex(p[0] - chord, 0);
        const vtkIdType x1 = binIndex(p[0] + chord, 0);
        const vtkIdType row = z * sliceBins + y * rowBins;
        return {binStart[static_cast<std::size_t>(row + x0)], binStart[static_cast<std::size_t>(row + x1) + 1]};
    }

    /// The mean's weight of a point at squared distance `d2` (d2 <= r2).
    double weight(double d2) const
    {
        const double share = exactInverse ? d2 * inverseR2 : d2 / r2;
        const double u = std::max(0.0, 1.0 - share);
        return u * u;
    }

    /// The unit mean of `sum`; `own` where the normals cancel.
    static Vec3 mean(const Vec3& sum, const Vec3& own)
    {
        const double len = vec3::norm(sum);
        return len > 1e-300 ? vec3::scale(sum, 1.0 / len) : own;
    }
};

/// The means of points[k] for k in [begin, end), one query at a time: the
/// sums run over the points within the radius in bin order, those of a row
/// measured a block at a time without a branch per point (those within the
/// radius are a few of them, in no order a branch could learn), two at a
/// time where SSE2 is there, then those within are added in their order.
void averageOneByOne(const FiledView& f, const std::vector<Vec3>& at, const std::vector<std::size_t>& points,
    const std::vector<Vec3>& normal, std::size_t begin, std::size_t end, Vec3* averaged)
{
    constexpr std::ptrdiff_t kBlock = 64;
    int within[kBlock];
    double distance2[kBlock];
    for (std::size_t k = begin; k != end; ++k) {
        const Vec3& p = at[points[k]];
        const Vec3& own = normal[points[k]];
        vtkIdType lo[3], hi[3];
        f.reach(p, lo, hi);
        Vec3 sum {0.0, 0.0, 0.0};
        for (vtkIdType z = lo[2]; z <= hi[2]; ++z) {
            const double left = f.leftAcrossSlice(p, z);
            if (left < 0.0)
                continue;
            for (vtkIdType y = lo[1]; y <= hi[1]; ++y) {
                auto [m, rowEnd] = f.rowRead(p, left, z, y);
                while (m < rowEnd) {
                    const std::size_t block = m;
                    const std::size_t blockEnd = rowEnd - m > kBlock ? m + kBlock : rowEnd;
                    int kept = 0;
                    // Measured as the locator measures (it keeps d2 <= r2);
                    // the weight's distance is the same value, its
                    // differences only negated. Each lane rounds as the
                    // scalar operations do.
#if defined(__SSE2__)
                    const __m128d px = _mm_set1_pd(p[0]);
                    const __m128d py = _mm_set1_pd(p[1]);
                    const __m128d pz = _mm_set1_pd(p[2]);
                    const __m128d limit = _mm_set1_pd(f.r2);
                    for (; m + 2 <= blockEnd; m += 2) {
                        const Vec3& a = f.points[m].at;
                        const Vec3& b = f.points[m + 1].at;
                        const __m128d dx = _mm_sub_pd(px, _mm_set_pd(b[0], a[0]));
                        const __m128d dy = _mm_sub_pd(py, _mm_set_pd(b[1], a[1]));
                        const __m128d dz = _mm_sub_pd(pz, _mm_set_pd(b[2], a[2]));
                        const __m128d d2
                            = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
                        const int in = _mm_movemask_pd(_mm_cmple_pd(d2, limit));
                        within[kept] = static_cast<int>(m - block);
                        _mm_store_sd(distance2 + kept, d2);
                        kept += in & 1;
                        within[kept] = static_cast<int>(m + 1 - block);
                        _mm_storeh_pd(distance2 + kept, d2);
                        kept += in >> 1;
                    }
#endif
                    for (; m != blockEnd; ++m) {
                        const double dx = p[0] - f.points[m].at[0];
                        const double dy = p[1] - f.points[m].at[1];
                        const double dz = p[2] - f.points[m].at[2];
                        const double d2 = dx * dx + dy * dy + dz * dz;
                        within[kept] = static_cast<int>(m - block);
                        distance2[kept] = d2;
                        kept += d2 <= f.r2 ? 1 : 0;
                    }
                    for (int j = 0; j < kept; ++j) {
                        const Vec3& near = f.points[block + static_cast<std::size_t>(within[j])].normal;
                        if (vec3::dot(near, own) < 0.0)
                            continue;
                        sum = vec3::madd(sum, f.weight(distance2[j]), near);
                    }
                }
            }
        }
        averaged[k] = FiledView::mean(sum, own);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORTIVEX_NORMALS_WIDE 1

/// Queries side by side in the lanes of a 256-bit register.
constexpr int kLanes = 4;

/// The most a group of queries side by side spreads along an axis, in
/// radii: a wider group reads more rows and longer stretches of them for
/// each query than it saves by reading them once. (On a face numbered along
/// it four consecutive points spread about three edges.)
constexpr double kGroupSpread = 1.5;

/// The squared distances of filed point `m` from the queries at (x, y, z),
/// as the scalar operations round them.
__attribute__((target("avx2"), always_inline)) inline __m256d distance2(
    const FiledView& f, std::size_t m, __m256d x, __m256d y, __m256d z)
{
    const Vec3& at = f.points[m].at;
    const __m256d dx = _mm256_sub_pd(x, _mm256_broadcast_sd(&at[0]));
    const __m256d dy = _mm256_sub_pd(y, _mm256_broadcast_sd(&at[1]));
    const __m256d dz = _mm256_sub_pd(z, _mm256_broadcast_sd(&at[2]));
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz));
}

/// The means of points[k] for k in [begin, end), up to four nearby queries
/// at a time (consecutive ones within kGroupSpread radii of one another), each
/// in a lane of its own against one filed point at a time: the filed points
/// near one query are mostly near the next, and each is read and measured
/// once for all of them. Each query still reads the rows it reads by itself
/// (the group walks the union of its queries' rows; a stretch of a row is
/// measured for the lanes that read it), in the same bin order, and each
/// lane rounds as the scalar operations do (no contraction into fused
/// multiply-adds: this target has none): the same sums, bit for bit.
__attribute__((target("avx2"))) void averageSideBySide(const FiledView& f, const std::vector<Vec3>& at,
    const std::vector<std::size_t>& points, const std::vector<Vec3>& normal, std::size_t begin, std::size_t end,
    Vec3* averaged)
{
    const __m256d limit = _mm256_set1_pd(f.r2);
    const __m256d inverseR2 = _mm256_set1_pd(f.inverseR2);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    constexpr std::size_t kBlock = 64;
    std::size_t listed[kBlock];
    for (std::size_t k = begin; k < end;) {
        // The group: k and the queries after it while their box stays
        // within kGroupSpread radii along each axis. Unused lanes repeat
        // lane 0.
        int count = 1;
        {
            Vec3 lo = at[points[k]], hi = lo;
            while (count < kLanes && k + static_cast<std::size_t>(count) < end) {
                const Vec3& q = at[points[k + static_cast<std::size_t>(count)]];
                const double spread = kGroupSpread * f.radius;
                bool near = true;
                for (int axis = 0; axis < 3; ++axis)
                    near = near && std::max(hi[axis], q[axis]) - std::min(lo[axis], q[axis]) <= spread;
                if (!near)
                    break;
                for (int axis = 0; axis < 3; ++axis) {
                    lo[axis] = std::min(lo[axis], q[axis]);
                    hi[axis] = std::max(hi[axis], q[axis]);
                }
                ++count;
            }
        }
        const Vec3* p[kLanes];
        const Vec3* own[kLanes];
        for (int l = 0; l < kLanes; ++l) {
            const std::size_t query = points[k + static_cast<std::size_t>(l < count ? l : 0)];
            p[l] = &at[query];
            own[l] = &normal[query];
        }
        vtkIdType lo[kLanes][3], hi[kLanes][3];
        vtkIdType groupLo[3], groupHi[3];
        for (int l = 0; l < kLanes; ++l) {
            f.reach(*p[l], lo[l], hi[l]);
            for (int axis = 0; axis < 3; ++axis) {
                groupLo[axis] = l == 0 ? lo[l][axis] : std::min(groupLo[axis], lo[l][axis]);
                groupHi[axis] = l == 0 ? hi[l][axis] : std::max(groupHi[axis], hi[l][axis]);
            }
        }
        const __m256d px = _mm256_setr_pd((*p[0])[0], (*p[1])[0], (*p[2])[0], (*p[3])[0]);
        const __m256d py = _mm256_setr_pd((*p[0])[1], (*p[1])[1], (*p[2])[1], (*p[3])[1]);
        const __m256d pz = _mm256_setr_pd((*p[0])[2], (*p[1])[2], (*p[2])[2], (*p[3])[2]);
        const __m256d ox = _mm256_setr_pd((*own[0])[0], (*own[1])[0], (*own[2])[0], (*own[3])[0]);
        const __m256d oy = _mm256_setr_pd((*own[0])[1], (*own[1])[1], (*own[2])[1], (*own[3])[1]);
        const __m256d oz = _mm256_setr_pd((*own[0])[2], (*own[1])[2], (*own[2])[2], (*own[3])[2]);
        __m256d sx = zero, sy = zero, sz = zero;
        for (vtkIdType z = groupLo[2]; z <= groupHi[2]; ++z) {
            double left[kLanes];
            bool any = false;
            for (int l = 0; l < kLanes; ++l) {
                // Read where not below 0, as by a query by itself.
                left[l] = z >= lo[l][2] && z <= hi[l][2] ? f.leftAcrossSlice(*p[l], z) : -1.0;
                any = any || !(left[l] < 0.0);
            }
            if (!any)
                continue;
            for (vtkIdType y = groupLo[1]; y <= groupHi[1]; ++y) {
                std::size_t from[kLanes], to[kLanes];
                std::size_t first = ~std::size_t {0};
                std::size_t last = 0;
                for (int l = 0; l < kLanes; ++l) {
                    std::tie(from[l], to[l]) = !(left[l] < 0.0) && y >= lo[l][1] && y <= hi[l][1]
                        ? f.rowRead(*p[l], left[l], z, y)
                        : std::pair<std::size_t, std::size_t> {0, 0};
                    if (from[l] < to[l]) {
                        first = std::min(first, from[l]);
                        last = std::max(last, to[l]);
                    }
                }
                // The row's stretches between the ends of the lanes' reads,
                // each measured for the lanes that read it.
                for (std::size_t m = first; m < last;) {
                    std::size_t stop = last;
                    long long reads[kLanes];
                    for (int l = 0; l < kLanes; ++l) {
                        const bool reading = from[l] <= m && m < to[l];
                        reads[l] = reading ? -1 : 0;
                        if (reading)
                            stop = std::min(stop, to[l]);
                        else if (from[l] < to[l] && from[l] > m)
                            stop = std::min(stop, from[l]);
                    }
                    const __m256d lanes
                        = _mm256_castsi256_pd(_mm256_setr_epi64x(reads[0], reads[1], reads[2], reads[3]));
                    if (_mm256_movemask_pd(lanes) != 0)
                        while (m != stop) {
                            // A block of the stretch measured first, the
                            // points within the radius of some lane listed
                            // without a branch per point, then those added
                            // in their order.
                            const std::size_t blockEnd = stop - m > kBlock ? m + kBlock : stop;
                            int kept = 0;
                            for (; m != blockEnd; ++m) {
                                const __m256d d2 = distance2(f, m, px, py, pz);
                                const __m256d in = _mm256_and_pd(lanes, _mm256_cmp_pd(d2, limit, _CMP_LE_OQ));
                                listed[kept] = m;
                                kept += _mm256_movemask_pd(in) != 0 ? 1 : 0;
                            }
                            for (int j = 0; j < kept; ++j) {
                                const std::size_t c = listed[j];
                                const __m256d d2 = distance2(f, c, px, py, pz);
                                const __m256d in = _mm256_and_pd(lanes, _mm256_cmp_pd(d2, limit, _CMP_LE_OQ));
                                // Left out where the normal is against the
                                // query's own (dot < 0; not for a NaN dot,
                                // as the scalar test keeps it).
                                const Vec3& near = f.points[c].normal;
                                const __m256d nx = _mm256_set1_pd(near[0]);
                                const __m256d ny = _mm256_set1_pd(near[1]);
                                const __m256d nz = _mm256_set1_pd(near[2]);
                                const __m256d dot = _mm256_add_pd(
                                    _mm256_add_pd(_mm256_mul_pd(nx, ox), _mm256_mul_pd(ny, oy)), _mm256_mul_pd(nz, oz));
                                const __m256d keep = _mm256_and_pd(in, _mm256_cmp_pd(dot, zero, _CMP_NLT_UQ));
                                const __m256d share
                                    = f.exactInverse ? _mm256_mul_pd(d2, inverseR2) : _mm256_div_pd(d2, limit);
                                // max(1 - share, 0) is std::max(0.0, 1 -
                                // share): 0 unless above 0.
                                const __m256d u = _mm256_max_pd(_mm256_sub_pd(one, share), zero);
                                const __m256d w = _mm256_mul_pd(u, u);
                                sx = _mm256_blendv_pd(sx, _mm256_add_pd(sx, _mm256_mul_pd(w, nx)), keep);
                                sy = _mm256_blendv_pd(sy, _mm256_add_pd(sy, _mm256_mul_pd(w, ny)), keep);
                                sz = _mm256_blendv_pd(sz, _mm256_add_pd(sz, _mm256_mul_pd(w, nz)), keep);
                            }
                        }
                    m = stop;
                }
            }
        }
        double sumX[kLanes], sumY[kLanes], sumZ[kLanes];
        _mm256_storeu_pd(sumX, sx);
        _mm256_storeu_pd(sumY, sy);
        _mm256_storeu_pd(sumZ, sz);
        for (int l = 0; l < count; ++l)
            averaged[k + static_cast<std::size_t>(l)] = FiledView::mean({sumX[l], sumY[l], sumZ[l]}, *own[l]);
        k += static_cast<std::size_t>(count);
    }
}
#endif

} // namespace

std::vector<std::array<double, 3>> NormalsNearby::average(const std::vector<std::array<double, 3>>& at,
    const std::vector<std::size_t>& points, double radius, const std::vector<std::array<double, 3>>& normal,
    const std::atomic<bool>* cancel, Lanes lanes) const
{
    std::vector<Vec3> averaged(points.size());
    if (!averageInto(at, points, radius, normal, averaged.data(), cancel, lanes))
        return {};
    return averaged;
}

bool NormalsNearby::averageInto(const std::vector<std::array<double, 3>>& at, const std::vector<std::size_t>& points,
    double radius, const std::vector<std::array<double, 3>>& normal, std::array<double, 3>* into,
    const std::atomic<bool>* cancel, Lanes lanes) const
{
    const double r2 = radius * radius;
    int exponent = 0;
    const bool exactInverse = std::isfinite(r2) && std::frexp(r2, &exponent) == 0.5 && std::isnormal(1.0 / r2);
    const FiledView view {divisions_, origin_, inverse_, {1.0 / inverse_[0], 1.0 / inverse_[1], 1.0 / inverse_[2]},
        static_cast<vtkIdType>(sliceBins_), static_cast<vtkIdType>(rowBins_), binStart_.data(), filed_.data(), radius,
        r2, exactInverse, 1.0 / r2};
#if defined(ORTIVEX_NORMALS_WIDE)
    const bool sideBySide = lanes == Lanes::Widest && __builtin_cpu_supports("avx2");
#endif
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), 256),
        [&](const tbb::blocked_range<std::size_t>& range) {
            if (cancelled(cancel))
                return;
#if defined(ORTIVEX_NORMALS_WIDE)
            if (sideBySide) {
                averageSideBySide(view, at, points, normal, range.begin(), range.end(), into);
                return;
            }
#endif
            averageOneByOne(view, at, points, normal, range.begin(), range.end(), into);
        });
    return !cancelled(cancel);
}

std::vector<std::array<double, 3>> normalsOverARadius(const std::vector<std::array<double, 3>>& at,
    const std::vector<std::size_t>& points, double radius, double spacing,
    const std::vector<std::array<double, 3>>& normal, const std::atomic<bool>* cancel)
{
    return NormalsNearby(at, spacing, normal).average(at, points, radius, normal, cancel);
}

} // namespace geom
