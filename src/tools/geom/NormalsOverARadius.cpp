#include "tools/geom/NormalsOverARadius.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/Vec3Math.h"

#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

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
/// three cube coordinates, 21 bits each; the points are filed by key in a
/// table of point ids that several threads fill at once, each key's slot
/// lowered to the least id of its points, so the table ends up holding the
/// first point of each key however the threads interleave.
std::vector<std::size_t> firstOfEachCube(const std::vector<std::array<double, 3>>& at, double spacing)
{
    const std::size_t n = at.size();
    LargeBuffer<std::uint64_t> key(n);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                std::uint64_t k = 0;
                for (int axis = 0; axis < 3; ++axis)
                    k = (k << 21)
                        | (static_cast<std::uint64_t>(
                               static_cast<std::int64_t>(std::floor(at[i][axis] / spacing)))
                            & 0x1FFFFF);
                key[i] = k;
            }
        });
    // At most half full: the probes stay short.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(2 * n, 16));
    const std::size_t mask = size - 1;
    constexpr std::uint64_t kEmpty = ~std::uint64_t {0};
    LargeBuffer<std::uint64_t> table(size);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, size, 16384), [&](const tbb::blocked_range<std::size_t>& range) {
            std::fill(table.data() + range.begin(), table.data() + range.end(), kEmpty);
        });
    const auto home = [mask](std::uint64_t k) {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        k *= 0xc4ceb9fe1a85ec53ULL;
        k ^= k >> 33;
        return static_cast<std::size_t>(k) & mask;
    };
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const std::uint64_t k = key[i];
                for (std::size_t s = home(k);; s = (s + 1) & mask) {
                    std::atomic_ref<std::uint64_t> held(table[s]);
                    std::uint64_t id = held.load(std::memory_order_relaxed);
                    if (id == kEmpty && held.compare_exchange_strong(id, i, std::memory_order_relaxed))
                        break;
                    // A slot's key is set by its first filling: it is only
                    // lowered to lesser ids of the same key afterwards.
                    if (key[id] != k)
                        continue;
                    while (i < id && !held.compare_exchange_weak(id, i, std::memory_order_relaxed)) { }
                    break;
                }
            }
        });
    std::vector<unsigned char> first(n, 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, size, 16384), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t s = range.begin(); s != range.end(); ++s)
                if (table[s] != kEmpty)
                    first[table[s]] = 1;
        });
    return indicesWhere(n, [&](std::size_t i) { return first[i] != 0; });
}

} // namespace

NormalsNearby::NormalsNearby(const std::vector<std::array<double, 3>>& at, double spacing,
    const std::vector<std::array<double, 3>>& normal)
{
    std::vector<std::size_t> sample;
    if (spacing > 0.0)
        sample = firstOfEachCube(at, spacing);
    auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates->SetNumberOfComponents(3);
    const std::size_t cloudSize = sample.empty() ? at.size() : sample.size();
    coordinates->SetNumberOfTuples(static_cast<vtkIdType>(cloudSize));
    double* xyz = coordinates->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cloudSize, 8192),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k != range.end(); ++k)
                std::copy_n(at[sample.empty() ? k : sample[k]].data(), 3, xyz + 3 * k);
        });
    auto positions = vtkSmartPointer<vtkPoints>::New();
    positions->SetData(coordinates);
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(positions);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    // The sums run over the points within the radius in the order the
    // locator's FindPointsWithinRadius lists them (bins of its footprint z,
    // then y, then x outermost to innermost, each bin's points in the
    // locator's order), which the rounding of the sums depends on. The bins
    // are walked here over a copy of their points, positions and normals
    // side by side in bin order: the same points in the same order, without
    // an id list per query and a point lookup per candidate.
    locator->GetDivisions(divisions_);
    const double* binSize = locator->GetSpacing();
    const double* bounds = locator->GetBounds();
    for (int axis = 0; axis < 3; ++axis) {
        origin_[axis] = bounds[2 * axis];
        inverse_[axis] = 1.0 / binSize[axis];
    }
    rowBins_ = divisions_[0];
    sliceBins_ = rowBins_ * divisions_[1];
    const vtkIdType bins = sliceBins_ * divisions_[2];
    // The bins' starts: their counts summed in blocks of bins, the blocks'
    // starts in order, then each block's bins from its start (a point per
    // bin or so: the bins are as many as the points).
    binStart_ = LargeBuffer<std::size_t>(static_cast<std::size_t>(bins) + 1);
    LargeBuffer<std::size_t>& binStart = binStart_;
    constexpr vtkIdType kBinBlock = 4096;
    std::vector<std::size_t> blockStart(static_cast<std::size_t>((bins + kBinBlock - 1) / kBinBlock) + 1);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blockStart.size() - 1, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t block = range.begin(); block != range.end(); ++block) {
                const auto first = static_cast<vtkIdType>(block) * kBinBlock;
                std::size_t count = 0;
                for (vtkIdType b = first; b < std::min(bins, first + kBinBlock); ++b) {
                    binStart[static_cast<std::size_t>(b)] = static_cast<std::size_t>(locator->GetNumberOfPointsInBucket(b));
                    count += binStart[static_cast<std::size_t>(b)];
                }
                blockStart[block] = count;
            }
        });
    const std::size_t total = exclusiveScan(blockStart);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blockStart.size() - 1, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t block = range.begin(); block != range.end(); ++block) {
                const auto first = static_cast<vtkIdType>(block) * kBinBlock;
                std::size_t start = blockStart[block];
                for (vtkIdType b = first; b < std::min(bins, first + kBinBlock); ++b)
                    start += std::exchange(binStart[static_cast<std::size_t>(b)], start);
            }
        });
    binStart[static_cast<std::size_t>(bins)] = total;
    members_ = LargeBuffer<Member>(total);
    LargeBuffer<Member>& members = members_;
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, bins, 4096), [&](const tbb::blocked_range<vtkIdType>& range) {
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType b = range.begin(); b != range.end(); ++b) {
            std::size_t m = binStart[static_cast<std::size_t>(b)];
            if (m == binStart[static_cast<std::size_t>(b) + 1])
                continue;
            locator->GetBucketIds(b, ids);
            for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k, ++m) {
                const auto id = static_cast<std::size_t>(ids->GetId(k));
                const std::size_t j = sample.empty() ? id : sample[id];
                members[m] = {at[j], normal[j]};
            }
        }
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
    const LargeBuffer<std::size_t>& binStart = binStart_;
    const LargeBuffer<Member>& members = members_;
    // The locator's bin of a position, clamped to its bins.
    const auto binIndex = [&](double x, int axis) {
        const auto i = static_cast<vtkIdType>((x - origin[axis]) * inverse[axis]);
        return std::clamp<vtkIdType>(i, 0, divisions[axis] - 1);
    };
    std::vector<Vec3> averaged(points.size());
    const double r2 = radius * radius;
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
                Vec3 sum {0.0, 0.0, 0.0};
                for (vtkIdType z = lo[2]; z <= hi[2]; ++z)
                    for (vtkIdType y = lo[1]; y <= hi[1]; ++y) {
                        const vtkIdType row = z * sliceBins + y * rowBins;
                        const Member* m = members.data() + binStart[static_cast<std::size_t>(row + lo[0])];
                        const Member* end = members.data() + binStart[static_cast<std::size_t>(row + hi[0]) + 1];
                        // The row's points are measured a block at a time
                        // without a branch per point (those within the
                        // radius are a few of them, in no order a branch
                        // could learn), then those within are added in
                        // their order: the same sums.
                        while (m != end) {
                            const Member* block = m;
                            const Member* blockEnd = end - m > kBlock ? m + kBlock : end;
                            int kept = 0;
                            for (; m != blockEnd; ++m) {
                                // Measured as the locator measures (it keeps
                                // d2 <= r2); the weight's distance is the same
                                // value, its differences only negated.
                                const double dx = p[0] - m->position[0];
                                const double dy = p[1] - m->position[1];
                                const double dz = p[2] - m->position[2];
                                const double d2 = dx * dx + dy * dy + dz * dz;
                                within[kept] = static_cast<int>(m - block);
                                distance2[kept] = d2;
                                kept += d2 <= r2 ? 1 : 0;
                            }
                            for (int j = 0; j < kept; ++j) {
                                const Member& near = block[within[j]];
                                if (vec3::dot(near.normal, own) < 0.0)
                                    continue;
                                const double u = std::max(0.0, 1.0 - distance2[j] / r2);
                                sum = vec3::madd(sum, u * u, near.normal);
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
