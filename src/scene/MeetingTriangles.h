#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace mesh {

/// A triangle as corner ids into a list of points.
using CornerIds = std::array<std::int64_t, 3>;

/// The pairs (i, j), i < j, of `triangles` (corner ids into `points`) that
/// meet beyond the corners they share, by the exact test of
/// MeshLoadService::detectSelfIntersections, of which at least one is marked
/// in `asked` (one entry per triangle; every pair when it is empty).
/// Triangles whose corners lie on one line or that name a point out of range
/// are left out. Sorted; the inputs are only read. Runs in parallel (oneTBB)
/// and costs what the triangles' boxes really overlap, so a band of a large
/// mesh is searched at the band's cost; a few asked triangles are searched
/// at little more than their own.
std::vector<std::pair<std::uint32_t, std::uint32_t>> meetingTrianglePairs(
    const std::vector<std::array<double, 3>>& points, const std::vector<CornerIds>& triangles,
    const std::vector<char>& asked = {});

} // namespace mesh
