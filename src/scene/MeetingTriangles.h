#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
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

/// meetingTrianglePairs over one list of triangles whose corners move
/// between searches, as a relaxation moves a few points a round. The boxes
/// and the tree over them are made once; each search then updates only the
/// triangles it is asked about and looks from them alone, so a round costs
/// its asked triangles, not the whole list.
class MovingTrianglePairs {
public:
    /// The triangles at `points` as they are now; both are copied or read
    /// only here.
    MovingTrianglePairs(std::span<const std::array<double, 3>> points, std::vector<CornerIds> triangles);
    ~MovingTrianglePairs();
    MovingTrianglePairs(const MovingTrianglePairs&) = delete;
    MovingTrianglePairs& operator=(const MovingTrianglePairs&) = delete;

    const std::vector<CornerIds>& triangles() const;

    /// meetingTrianglePairs(points, triangles(), asked) over the triangles
    /// still kept, the same pairs in the same order, where `asked` (one
    /// entry per triangle) marks at least every kept triangle with a corner
    /// that moved since the construction or the last search; an empty
    /// `asked`, while nothing moved, asks for every pair. Once `enough`
    /// pairs are found the search stops: what it returns then is at least
    /// `enough` of those pairs, in no order, for a caller that only needs
    /// to know there are that many.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(std::span<const std::array<double, 3>> points,
        const std::vector<char>& asked, std::size_t enough = std::numeric_limits<std::size_t>::max());

    /// Every pair of the triangles still kept at `points`, sorted, from
    /// `before`, every such pair at the last search: the pairs of triangles
    /// marked in `asked` (as for pairs(), at least every kept triangle with a
    /// corner that moved since) are searched again, the others' kept.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairsAfterMoves(
        std::span<const std::array<double, 3>> points, std::vector<std::pair<std::uint32_t, std::uint32_t>> before,
        const std::vector<char>& asked);

    /// Takes every triangle to `points` as they are now: their boxes and
    /// verdicts, and the tree refitted to them (planted again where a box
    /// stops or starts being finite). A search after it, with nothing moved
    /// since, finds the pairs one made from `points` would.
    void moveAll(std::span<const std::array<double, 3>> points);

    /// Leaves the triangles without a mark in `keep` out of every later
    /// search (their corners may then move unasked). Their ids stay.
    void keepOnly(const std::vector<char>& keep);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace mesh
