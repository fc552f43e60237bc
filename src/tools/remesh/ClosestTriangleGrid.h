#pragma once

#include "tools/remesh/RemeshMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace remesh_detail {

using remesh_math::Vec3;

/// Closest points on a fixed triangle set (the remesher's input surface):
/// triangles are binned by bounding box into a hashed uniform grid, and a query
/// visits only the bins within its best distance so far, so the answer is the
/// exact closest point over all triangles.
class ClosestTriangleGrid {
public:
    ClosestTriangleGrid(std::vector<Vec3> points, std::vector<std::array<int, 3>> triangles);

    bool empty() const { return triangles_.empty(); }

    /// The closest point on the triangles to `q` (`q` itself when there are none).
    Vec3 closestPoint(const Vec3& q) const;

private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t begin = 0;
        std::uint32_t end = 0; // 0: empty slot
    };

    std::vector<Vec3> points_;
    std::vector<std::array<int, 3>> triangles_;
    std::vector<int> binTriangles_;
    std::vector<Slot> slots_;
    Vec3 lo_ {0, 0, 0};
    Vec3 hi_ {0, 0, 0};
    double cell_ = 1.0;

    static std::uint64_t hashOf(std::uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return key;
    }
    std::int64_t binCount(int axis) const { return static_cast<std::int64_t>((hi_[axis] - lo_[axis]) / cell_) + 1; }
    std::array<std::int64_t, 3> binOf(const Vec3& p) const
    {
        std::array<std::int64_t, 3> bin {};
        for (int k = 0; k < 3; ++k)
            bin[k] = std::clamp<std::int64_t>(
                static_cast<std::int64_t>(std::floor((p[k] - lo_[k]) / cell_)), 0, binCount(k) - 1);
        return bin;
    }
    static std::uint64_t binKey(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        return (static_cast<std::uint64_t>(x) << 42) | (static_cast<std::uint64_t>(y) << 21)
            | static_cast<std::uint64_t>(z);
    }
    std::pair<std::array<std::int64_t, 3>, std::array<std::int64_t, 3>> binRange(std::size_t t) const
    {
        const auto& tri = triangles_[t];
        Vec3 a = points_[tri[0]], b = a;
        for (int c = 1; c < 3; ++c)
            for (int k = 0; k < 3; ++k) {
                a[k] = std::min(a[k], points_[tri[c]][k]);
                b[k] = std::max(b[k], points_[tri[c]][k]);
            }
        return {binOf(a), binOf(b)};
    }
    const Slot* find(std::uint64_t key) const
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t s = hashOf(key) & mask;; s = (s + 1) & mask) {
            if (slots_[s].end == 0)
                return nullptr;
            if (slots_[s].key == key)
                return &slots_[s];
        }
    }
};

} // namespace remesh_detail
