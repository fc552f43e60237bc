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

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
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
                normals_[place] = normal[filedPoint_[place]];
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
    coordinates_ = LargeBuffer<double>(3 * cloudSize);
    normals_ = LargeBuffer<std::array<double, 3>>(cloudSize);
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
            for (std::size_t axis = 0; axis < 3; ++axis)
                coordinates_[axis * cloudSize + place] = at[j][axis];
            if (normal != nullptr)
                normals_[place] = (*normal)[j];
            else
                filedPoint_[place] = j;
        });
}

std::vector<std::array<double, 3>> NormalsNearby::average(const std::vector<std::array<double, 3>>& at,
    const std::vector<std::size_t>& points, double radius, const std::vector<std::array<double, 3>>& normal,
    const std::atomic<bool>* cancel) const
{
    using vec3::Vec3;
    const int* divisions = divisions_;
    const double* origin = origin_;
    const double* inverse = inverse_;
    const auto sliceBins = static_cast<vtkIdType>(sliceBins_);
    const auto rowBins = static_cast<vtkIdType>(rowBins_);
    const LargeVector<std::size_t>& binStart = binStart_;
    const std::size_t filed = normals_.size();
    const double* xs = coordinates_.data();
    const double* ys = xs + filed;
    const double* zs = ys + filed;
    const Vec3* normals = normals_.data();
    // The locator's bin of a position, clamped to its bins.
    const auto binIndex = [&](double x, int axis) {
        const auto i = static_cast<vtkIdType>((x - origin[axis]) * inverse[axis]);
        return std::clamp<vtkIdType>(i, 0, divisions[axis] - 1);
    };
    // How far `x` lies outside the slab of bin `i` along `axis` (an end bin
    // reaches on outward: the clamp files everything beyond it there), less
    // a margin far above the rounding of a bin's edges and of the distances:
    // no point of the bin lies nearer `x` along that axis.
    const auto gapToBin = [&](double x, vtkIdType i, int axis) {
        const double size = 1.0 / inverse[axis];
        const double below = origin[axis] + static_cast<double>(i) * size;
        const double above = origin[axis] + static_cast<double>(i + 1) * size;
        double gap = 0.0;
        if (i > 0 && x < below)
            gap = below - x;
        else if (i + 1 < divisions[axis] && x > above)
            gap = x - above;
        return std::max(0.0, gap - 1e-9 * (1.0 + std::abs(x) + size + radius));
    };
    std::vector<Vec3> averaged(points.size());
    const double r2 = radius * radius;
    // Where r2 is a power of two, d2 / r2 and d2 times its inverse (exact
    // then) are the same real number rounded once: the same weight, for a
    // multiplication in place of a division per point within the radius.
    int exponent = 0;
    const bool exactInverse = std::isfinite(r2) && std::frexp(r2, &exponent) == 0.5 && std::isnormal(1.0 / r2);
    const double inverseR2 = 1.0 / r2;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), 256),
        [&](const tbb::blocked_range<std::size_t>& range) {
            if (cancelled(cancel))
                return;
            constexpr std::ptrdiff_t kBlock = 64;
            int within[kBlock];
            double distance2[kBlock];
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                const Vec3& p = at[points[k]];
                const Vec3& own = normal[points[k]];
                vtkIdType lo[3], hi[3];
                for (int axis = 0; axis < 3; ++axis) {
                    lo[axis] = binIndex(p[axis] - radius, axis);
                    hi[axis] = binIndex(p[axis] + radius, axis);
                }
                // Only the bins the ball reaches are read: the slices and
                // rows whose slab lies beyond the radius are passed over,
                // and each row is cut to the bins of the ball's chord along
                // it. They hold no point within the radius, so the sums add
                // the same points in the same order.
                Vec3 sum {0.0, 0.0, 0.0};
                for (vtkIdType z = lo[2]; z <= hi[2]; ++z) {
                    const double gz = gapToBin(p[2], z, 2);
                    const double leftZ = r2 - gz * gz;
                    if (leftZ < 0.0)
                        continue;
                    for (vtkIdType y = lo[1]; y <= hi[1]; ++y) {
                        const double gy = gapToBin(p[1], y, 1);
                        const double leftYZ = leftZ - gy * gy;
                        if (leftYZ < 0.0)
                            continue;
                        const double chord = std::sqrt(leftYZ) + 1e-9 * (1.0 + std::abs(p[0]) + radius);
                        const vtkIdType x0 = binIndex(p[0] - chord, 0);
                        const vtkIdType x1 = binIndex(p[0] + chord, 0);
                        const vtkIdType row = z * sliceBins + y * rowBins;
                        std::size_t m = binStart[static_cast<std::size_t>(row + x0)];
                        const std::size_t end = binStart[static_cast<std::size_t>(row + x1) + 1];
                        // The row's points are measured a block at a time
                        // without a branch per point (those within the
                        // radius are a few of them, in no order a branch
                        // could learn), two at a time where SSE2 is there,
                        // then those within are added in their order: the
                        // same sums.
                        while (m != end) {
                            const std::size_t block = m;
                            const std::size_t blockEnd = end - m > kBlock ? m + kBlock : end;
                            int kept = 0;
                            // Measured as the locator measures (it keeps
                            // d2 <= r2); the weight's distance is the same
                            // value, its differences only negated. Each lane
                            // rounds as the scalar operations do.
#if defined(__SSE2__)
                            const __m128d px = _mm_set1_pd(p[0]);
                            const __m128d py = _mm_set1_pd(p[1]);
                            const __m128d pz = _mm_set1_pd(p[2]);
                            const __m128d limit = _mm_set1_pd(r2);
                            for (; m + 2 <= blockEnd; m += 2) {
                                const __m128d dx = _mm_sub_pd(px, _mm_loadu_pd(xs + m));
                                const __m128d dy = _mm_sub_pd(py, _mm_loadu_pd(ys + m));
                                const __m128d dz = _mm_sub_pd(pz, _mm_loadu_pd(zs + m));
                                const __m128d d2 = _mm_add_pd(
                                    _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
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
                                const double dx = p[0] - xs[m];
                                const double dy = p[1] - ys[m];
                                const double dz = p[2] - zs[m];
                                const double d2 = dx * dx + dy * dy + dz * dz;
                                within[kept] = static_cast<int>(m - block);
                                distance2[kept] = d2;
                                kept += d2 <= r2 ? 1 : 0;
                            }
                            for (int j = 0; j < kept; ++j) {
                                const Vec3& near = normals[block + static_cast<std::size_t>(within[j])];
                                if (vec3::dot(near, own) < 0.0)
                                    continue;
                                const double share = exactInverse ? distance2[j] * inverseR2 : distance2[j] / r2;
                                const double u = std::max(0.0, 1.0 - share);
                                sum = vec3::madd(sum, u * u, near);
                            }
                        }
                    }
                }
                const double len = vec3::norm(sum);
                averaged[k] = len > 1e-300 ? vec3::scale(sum, 1.0 / len) : own;
            }
        });
    if (cancelled(cancel))
        return {};
    return averaged;
}

std::vector<std::array<double, 3>> normalsOverARadius(const std::vector<std::array<double, 3>>& at,
    const std::vector<std::size_t>& points, double radius, double spacing,
    const std::vector<std::array<double, 3>>& normal, const std::atomic<bool>* cancel)
{
    return NormalsNearby(at, spacing, normal).average(at, points, radius, normal, cancel);
}

} // namespace geom
