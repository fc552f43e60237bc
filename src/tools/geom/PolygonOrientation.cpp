#include "tools/geom/PolygonOrientation.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/SurfaceNormals.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkPolygon.h>
#include <vtkPriorityQueue.h>
#include <vtkTypeInt64Array.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace geom {
namespace {

constexpr std::size_t kOrientCancelStride = 1 << 12;

/// Entries of the walk's edge table: no other polygon along the edge, or more than one.
constexpr vtkIdType kNoNeighbour = -1;
constexpr vtkIdType kManyNeighbours = -2;

/// The consistency walk of vtkPolyDataNormals over a copy of the polygons,
/// with the same visiting order, so that non-manifold and non-orientable
/// meshes come out as the filter leaves them too.
class OrientationWalk {
public:
    OrientationWalk(vtkPolyData* mesh, bool nonManifoldTraversal, const std::atomic<bool>* cancel)
        : points_(mesh->GetPoints())
        , nonManifold_(nonManifoldTraversal)
        , cancel_(cancel)
    {
        vtkCellArray* polys = mesh->GetPolys();
        polydata_cells::withCellArrays(polys, [this](const auto* offsets, const auto* conn, vtkIdType count) {
            offsets_.assign(offsets, offsets + count + 1);
            conn_.assign(conn, conn + offsets[count]);
        });
        buildLinks(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
        findEdgeNeighbours();
        visited_.assign(offsets_.size() - 1, 0);
        reversed_.assign(offsets_.size() - 1, 0);
    }

    /// Each piece seeded at its first polygon in cell order.
    bool orientInCellOrder()
    {
        if (cancelled(cancel_))
            return false;
        for (std::size_t c = 0; c + 1 < offsets_.size(); ++c)
            if (!visited_[c] && !traverseFrom(static_cast<vtkIdType>(c), false))
                return false;
        return true;
    }

    /// Each piece seeded at its leftmost point, in the filter's order of
    /// points (its priority queue, whose order among equal x is its own).
    bool orientFromLeftmost()
    {
        if (cancelled(cancel_))
            return false;
        const vtkIdType n = points_->GetNumberOfPoints();
        vtkNew<vtkPriorityQueue> queue;
        queue->Allocate(n);
        for (vtkIdType i = 0; i < n; ++i) {
            if (static_cast<std::size_t>(i) % (16 * kOrientCancelStride) == 0 && cancelled(cancel_))
                return false;
            queue->Insert(points_->GetPoint(i)[0], i);
        }
        // Once every polygon is visited the filter's remaining pops find nothing.
        while (queue->GetNumberOfItems() > 0 && visitedCount_ < visited_.size()) {
            vtkIdType seed = -1;
            bool reverse = false;
            do {
                if (++steps_ % kOrientCancelStride == 0 && cancelled(cancel_))
                    return false;
                bestSeedAt(queue->Pop(), seed, reverse);
            } while (queue->GetNumberOfItems() > 0 && seed < 0);
            if (seed >= 0 && !traverseFrom(seed, reverse))
                return false;
        }
        return true;
    }

    const std::vector<char>& reversed() const { return reversed_; }

private:
    /// The polygons at each point, in cell order (a polygon once per corner
    /// at the point): grouped in parallel, then each point's sorted.
    void buildLinks(std::size_t pointCount)
    {
        const std::size_t cells = offsets_.size() - 1;
        LargeVector<std::size_t> start;
        groupByKey<vtkIdType>(
            pointCount,
            [&](auto&& emit) {
                tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells, 2048),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t c = r.begin(); c != r.end(); ++c)
                            for (vtkIdType k = offsets_[c]; k < offsets_[c + 1]; ++k)
                                emit(static_cast<std::size_t>(conn_[static_cast<std::size_t>(k)]),
                                    static_cast<vtkIdType>(c));
                    });
            },
            start,
            [&](std::size_t total) {
                links_.resize(total);
                return links_.data();
            });
        linkStart_.assign(start.begin(), start.end());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pointCount, 2048),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i)
                    std::sort(links_.begin() + static_cast<std::ptrdiff_t>(linkStart_[i]),
                        links_.begin() + static_cast<std::ptrdiff_t>(linkStart_[i + 1]));
            });
    }

    vtkIdType size(vtkIdType c) const { return offsets_[c + 1] - offsets_[c]; }
    vtkIdType* corners(vtkIdType c) { return conn_.data() + offsets_[c]; }
    const vtkIdType* corners(vtkIdType c) const { return conn_.data() + offsets_[c]; }

    /// Calls visit(c) for the polygons other than `cell` with both `p1` and
    /// `p2`, in the order of `p1`'s links, once per appearance there.
    template <typename Visit>
    void forEachEdgeNeighbour(vtkIdType cell, vtkIdType p1, vtkIdType p2, Visit&& visit) const
    {
        for (std::size_t k = linkStart_[p1]; k < linkStart_[p1 + 1]; ++k) {
            const vtkIdType c = links_[k];
            if (c == cell)
                continue;
            const vtkIdType* pts = corners(c);
            if (std::find(pts, pts + size(c), p2) != pts + size(c))
                visit(c);
        }
    }

    /// For each corner j of each polygon, the one other polygon along its
    /// edge j -> j + 1, kNoNeighbour or kManyNeighbours, looked up in parallel
    /// before the walk. Reversing a polygon keeps its corners' set, so the
    /// neighbours along an edge stay those of its two end points; an entry is
    /// found again by its corner (edgeSlot).
    void findEdgeNeighbours()
    {
        edgeNeighbour_.resize(conn_.size());
        const std::size_t cells = offsets_.size() - 1;
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, cells, 2048), [&](const tbb::blocked_range<std::size_t>& r) {
                if (cancelled(cancel_))
                    return; // the walk stops before it reads the table
                for (std::size_t c = r.begin(); c != r.end(); ++c) {
                    const auto cell = static_cast<vtkIdType>(c);
                    const vtkIdType n = size(cell);
                    for (vtkIdType j = 0; j < n; ++j) {
                        vtkIdType found = kNoNeighbour;
                        forEachEdgeNeighbour(
                            cell, corners(cell)[j], corners(cell)[(j + 1) % n], [&](vtkIdType other) {
                                found = found == kNoNeighbour ? other : kManyNeighbours;
                            });
                        edgeNeighbour_[static_cast<std::size_t>(offsets_[cell] + j)] = found;
                    }
                }
            });
    }

    /// The unvisited polygon at `point` whose normal has the largest |x|
    /// (the first of equals), and whether it faces +x.
    void bestSeedAt(vtkIdType point, vtkIdType& seed, bool& reverse)
    {
        double best = 0.0;
        for (std::size_t k = linkStart_[point]; k < linkStart_[point + 1]; ++k) {
            const vtkIdType c = links_[k];
            if (visited_[c])
                continue;
            double normal[3];
            vtkPolygon::ComputeNormal(points_, static_cast<int>(size(c)), corners(c), normal);
            if (std::fabs(normal[0]) > best) {
                best = std::fabs(normal[0]);
                seed = c;
                reverse = normal[0] > 0.0;
            }
        }
    }

    void reverseCell(vtkIdType c)
    {
        std::reverse(corners(c), corners(c) + size(c));
        reversed_[c] ^= 1;
    }

    void visit(vtkIdType c)
    {
        visited_[c] = 1;
        ++visitedCount_;
    }

    /// Polygons other than `cell` with both `p1` and `p2` (its edge j, from
    /// the edge's looked-up neighbour when there is at most one), in the order
    /// of `p1`'s links, once per appearance there.
    void edgeNeighbours(vtkIdType cell, vtkIdType j, vtkIdType p1, vtkIdType p2)
    {
        neighbours_.clear();
        const vtkIdType known = edgeNeighbour_[edgeSlot(cell, j)];
        if (known == kManyNeighbours)
            forEachEdgeNeighbour(cell, p1, p2, [this](vtkIdType c) { neighbours_.push_back(c); });
        else if (known != kNoNeighbour)
            neighbours_.push_back(known);
    }

    /// The entry of edgeNeighbour_ for the edge at corner j of `cell`: corner
    /// j's own, or, once the polygon has been reversed (its edges then run the
    /// other way round), that of the corner the edge started from before.
    std::size_t edgeSlot(vtkIdType cell, vtkIdType j) const
    {
        if (!reversed_[cell])
            return static_cast<std::size_t>(offsets_[cell] + j);
        // Reversed in place: corner j holds what corner n - 1 - j held, so
        // the edge p1 -> p2 was the edge p2 -> p1 starting at corner n - 2 - j.
        const vtkIdType n = size(cell);
        const vtkIdType original = (2 * n - 2 - j) % n;
        return static_cast<std::size_t>(offsets_[cell] + original);
    }

    /// The filter's breadth-first wave from `seed`.
    bool traverseFrom(vtkIdType seed, bool reverseSeed)
    {
        if (reverseSeed)
            reverseCell(seed);
        visit(seed);
        wave_.assign(1, seed);
        while (!wave_.empty()) {
            next_.clear();
            for (vtkIdType cell : wave_) {
                if (++steps_ % kOrientCancelStride == 0 && cancelled(cancel_))
                    return false;
                spreadFrom(cell);
            }
            std::swap(wave_, next_);
        }
        return true;
    }

    void spreadFrom(vtkIdType cell)
    {
        const vtkIdType n = size(cell);
        for (vtkIdType j = 0; j < n; ++j) {
            const vtkIdType p1 = corners(cell)[j], p2 = corners(cell)[(j + 1) % n];
            edgeNeighbours(cell, j, p1, p2);
            if (neighbours_.size() != 1 && !nonManifold_)
                continue;
            for (vtkIdType other : neighbours_) {
                if (visited_[other])
                    continue;
                const vtkIdType m = size(other);
                const vtkIdType* pts = corners(other);
                vtkIdType l = 0;
                while (l < m && pts[l] != p2)
                    ++l;
                // Consistent when the neighbour runs p2 -> p1.
                if (pts[(l + 1) % m] != p1)
                    reverseCell(other);
                visit(other);
                next_.push_back(other);
            }
        }
    }

    vtkPoints* points_;
    bool nonManifold_;
    const std::atomic<bool>* cancel_;
    std::vector<vtkIdType> offsets_, conn_;
    std::vector<std::size_t> linkStart_;
    std::vector<vtkIdType> links_;
    std::vector<char> visited_, reversed_;
    std::size_t visitedCount_ = 0;
    std::size_t steps_ = 0;
    std::vector<vtkIdType> wave_, next_, neighbours_;
    std::vector<vtkIdType> edgeNeighbour_;
};

/// Whether every cell of the arrays has three corners.
template <typename Id> bool allTriangles(const Id* offsets, vtkIdType count)
{
    if (offsets[0] != 0 || offsets[count] != 3 * count)
        return false;
    return tbb::parallel_reduce(
        tbb::blocked_range<vtkIdType>(0, count, 1 << 14), true,
        [&](const tbb::blocked_range<vtkIdType>& r, bool all) {
            for (vtkIdType c = r.begin(); c != r.end() && all; ++c)
                all = offsets[c + 1] - offsets[c] == 3;
            return all;
        },
        [](bool a, bool b) { return a && b; });
}

/// What the walk reverses on a mesh of triangles, found in parallel where
/// that can be shown without walking. Shown when no triangle repeats a
/// corner and no loop of the walk's steps changes the winding an odd number
/// of times: the walk then reverses a triangle exactly when its winding
/// differs from its seed's after the seed's own turn, whatever the path it
/// comes by, so each piece needs only its seed, found as the walk finds it.
class TriangleWindings {
public:
    enum class Shown { Yes, Unknown, Cancelled };

    TriangleWindings(vtkPoints* points, bool nonManifoldTraversal, const std::atomic<bool>* cancel)
        : points_(points)
        , nonManifold_(nonManifoldTraversal)
        , cancel_(cancel)
    {
    }

    /// `conn` holds three corners per triangle. On Yes, `reversed` is the
    /// walk's, seeded at the leftmost point (autoOrient) or in cell order.
    template <typename Id>
    Shown orient(const Id* conn, std::size_t triangles, bool autoOrient, std::vector<char>& reversed)
    {
        if (!joinPieces(conn, triangles))
            return cancelled(cancel_) ? Shown::Cancelled : Shown::Unknown;
        // Per triangle, its piece (the piece's first triangle: a tree's
        // parent has a lower id than its child) and its winding against it;
        // per piece, at its first triangle: whether it is seeded and the
        // turn of its triangles of parity 0.
        // Without autoOrient each piece from its first triangle, which keeps
        // its winding; otherwise none yet.
        piece_.resize(triangles);
        parity_.resize(triangles);
        seeded_.resize(triangles);
        turn_.resize(triangles);
        parallelRange(triangles, [&](std::size_t c) {
            const auto [root, odd] = findPiece(static_cast<vtkIdType>(c));
            piece_[c] = root;
            parity_[c] = static_cast<char>(odd);
            seeded_[c] = static_cast<char>(!autoOrient && root == static_cast<vtkIdType>(c));
            turn_[c] = 0;
        });
        if (autoOrient && !seedFromLeftmost(conn, triangles))
            return cancelled(cancel_) ? Shown::Cancelled : Shown::Unknown;
        if (cancelled(cancel_))
            return Shown::Cancelled;
        reversed.resize(triangles);
        std::atomic<bool> unseeded {false};
        parallelRange(triangles, [&](std::size_t c) {
            const auto p = static_cast<std::size_t>(piece_[c]);
            reversed[c] = static_cast<char>(seeded_[p] ? turn_[p] ^ parity_[c] : 0);
            if (!seeded_[p])
                unseeded.store(true, std::memory_order_relaxed);
        });
        everyPieceSeeded_ = !unseeded.load();
        return Shown::Yes;
    }

    /// After orient gave Yes: whether every piece was seeded (a piece none
    /// of whose triangles has a normal with an x keeps its input's winding).
    bool everyPieceSeeded() const { return everyPieceSeeded_; }

    /// The triangles at each point in ascending order, once the pieces have
    /// been joined (empty before and when the corners were not distinct).
    PointTriangles takeLinks() { return linksSorted_ ? std::move(links_) : PointTriangles {}; }

private:
    template <typename Body> static void parallelRange(std::size_t count, const Body& body)
    {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i)
                    body(i);
            });
    }

    /// A side of a triangle, filed under its lower end: the other end, and
    /// the triangle with, in the lowest bit, whether it runs from the lower end.
    struct Side {
        vtkIdType high;
        vtkIdType triangleAndRun;
    };

    /// Joins every two triangles the walk steps between: the two along a
    /// side of no other triangle, or, with non-manifold traversal, every two
    /// along a side. False where a triangle repeats a corner, where a loop
    /// of steps changes the winding an odd number of times, on cancel, or
    /// where the triangles' ids do not fit in 32 bits (the walk then decides).
    /// The sides of each point are read off the triangles around it (links_,
    /// grouped here in ascending order).
    template <typename Id> bool joinPieces(const Id* conn, std::size_t triangles)
    {
        if (triangles > std::numeric_limits<std::uint32_t>::max())
            return false;
        const auto pointCount = static_cast<std::size_t>(points_->GetNumberOfPoints());
        // Grouped in the order of the triangles: each point's come ascending.
        links_.triangles = LargeBuffer<std::uint32_t>(3 * triangles);
        std::uint32_t* around = links_.triangles.data();
        groupByKeyInOrder<std::uint32_t>(
            pointCount, triangles,
            [&](std::size_t begin, std::size_t end, auto&& emit) {
                for (std::size_t c = begin; c != end; ++c) {
                    const Id* t = conn + 3 * c;
                    for (int j = 0; j < 3; ++j)
                        emit(static_cast<std::size_t>(t[j]), static_cast<std::uint32_t>(c));
                }
            },
            links_.start, [around](std::size_t at, std::uint32_t c) { around[at] = c; });
        if (cancelled(cancel_))
            return false;
        forest_.resize(triangles);
        parallelRange(triangles, [&](std::size_t c) { forest_[c] = link(static_cast<vtkIdType>(c), 0); });
        std::atomic<bool> shown {true}, repeated {false};
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pointCount, 2048),
            [&](const tbb::blocked_range<std::size_t>& r) {
                if (cancelled(cancel_)) {
                    shown.store(false, std::memory_order_relaxed);
                    return;
                }
                std::vector<Side> sides;
                for (std::size_t p = r.begin(); p != r.end(); ++p) {
                    const std::uint32_t* around = links_.triangles.data() + links_.start[p];
                    const std::uint32_t* aroundEnd = links_.triangles.data() + links_.start[p + 1];
                    // The sides of the triangles at p that p is the lower end of.
                    sides.clear();
                    const auto lower = static_cast<vtkIdType>(p);
                    for (const std::uint32_t* at = around; at != aroundEnd; ++at) {
                        const auto c = static_cast<vtkIdType>(*at);
                        const Id* t = conn + 3 * static_cast<std::size_t>(c);
                        if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) {
                            repeated.store(true, std::memory_order_relaxed);
                            continue;
                        }
                        const int j = static_cast<vtkIdType>(t[0]) == lower ? 0
                            : static_cast<vtkIdType>(t[1]) == lower         ? 1
                                                                            : 2;
                        const auto next = static_cast<vtkIdType>(t[(j + 1) % 3]);
                        const auto before = static_cast<vtkIdType>(t[(j + 2) % 3]);
                        if (next > lower)
                            sides.push_back({next, 2 * c + 1});
                        if (before > lower)
                            sides.push_back({before, 2 * c});
                    }
                    // The sides along each edge lie together once sorted by
                    // their other end (the joins' order does not change the
                    // pieces: a root is its piece's first triangle).
                    insertionSortByHigh(sides.data(), sides.data() + sides.size());
                    const Side* last = sides.data() + sides.size();
                    for (const Side* s = sides.data(); s != last;) {
                        const Side* runEnd = s + 1;
                        while (runEnd != last && runEnd->high == s->high)
                            ++runEnd;
                        const auto along = runEnd - s;
                        if (along == 2 || (along > 2 && nonManifold_)) {
                            for (const Side* a = s; a != runEnd; ++a)
                                for (const Side* o = a + 1; o != runEnd; ++o) {
                                    // The same run along the side: opposite windings.
                                    const unsigned odd
                                        = ((a->triangleAndRun ^ o->triangleAndRun) & 1) == 0 ? 1u : 0u;
                                    if (!joinPiece(a->triangleAndRun >> 1, o->triangleAndRun >> 1, odd))
                                        shown.store(false, std::memory_order_relaxed);
                                }
                        }
                        s = runEnd;
                    }
                }
            });
        // With a repeated corner the walk decides, and the normals group
        // the polygons at each point themselves.
        linksSorted_ = !repeated.load() && !cancelled(cancel_);
        return shown.load() && linksSorted_;
    }

    static void insertionSortByHigh(Side* first, Side* last)
    {
        if (last - first < 2)
            return;
        for (Side* i = first + 1; i < last; ++i) {
            const Side moving = *i;
            Side* j = i;
            for (; j != first && (j - 1)->high > moving.high; --j)
                *j = *(j - 1);
            *j = moving;
        }
    }

    /// A tree's entry: parent, and in the lowest bit whether the winding
    /// differs from the parent's.
    static std::uint64_t link(vtkIdType parent, unsigned odd)
    {
        return (static_cast<std::uint64_t>(parent) << 1) | odd;
    }

    /// The root of c's tree and c's winding against it; halves the path.
    std::pair<vtkIdType, unsigned> findPiece(vtkIdType c)
    {
        unsigned odd = 0;
        for (;;) {
            std::uint64_t word = std::atomic_ref(forest_[static_cast<std::size_t>(c)]).load();
            const auto parent = static_cast<vtkIdType>(word >> 1);
            if (parent == c)
                return {c, odd};
            const std::uint64_t up = std::atomic_ref(forest_[static_cast<std::size_t>(parent)]).load();
            const auto grand = static_cast<vtkIdType>(up >> 1);
            if (grand == parent)
                return {parent, odd ^ static_cast<unsigned>(word & 1)};
            const auto step = static_cast<unsigned>((word ^ up) & 1);
            std::atomic_ref(forest_[static_cast<std::size_t>(c)])
                .compare_exchange_strong(word, link(grand, step));
            odd ^= step;
            c = grand;
        }
    }

    /// Joins the trees of a and b, whose windings differ by `odd`; false
    /// where they are one tree already with the other difference.
    bool joinPiece(vtkIdType a, vtkIdType b, unsigned odd)
    {
        for (;;) {
            const auto [ra, pa] = findPiece(a);
            const auto [rb, pb] = findPiece(b);
            if (ra == rb)
                return (pa ^ pb) == odd;
            const vtkIdType high = std::max(ra, rb), low = std::min(ra, rb);
            std::uint64_t root = link(high, 0);
            if (std::atomic_ref(forest_[static_cast<std::size_t>(high)])
                    .compare_exchange_strong(root, link(low, pa ^ pb ^ odd)))
                return true;
        }
    }

    /// x of the normal the walk computes for triangle c.
    template <typename Id> double normalX(const Id* conn, std::size_t c) const
    {
        const vtkIdType corners[3] = {static_cast<vtkIdType>(conn[3 * c]),
            static_cast<vtkIdType>(conn[3 * c + 1]), static_cast<vtkIdType>(conn[3 * c + 2])};
        double normal[3];
        vtkPolygon::ComputeNormal(points_, 3, corners, normal);
        return normal[0];
    }

    /// The seeds of orientFromLeftmost, found run by run of points of equal
    /// x from the smallest, as its queue gives them (after the first run,
    /// only points at a triangle it could still seed: elsewhere its pops find
    /// nothing). Within a run the queue's order is its own: a run is settled
    /// here only where every triangle it could seed lies in one piece and each
    /// would give that piece the same turn. False where that does not hold, a
    /// run is long or many runs would be needed (the walk then decides).
    template <typename Id> bool seedFromLeftmost(const Id* conn, std::size_t triangles)
    {
        constexpr int kMaxRuns = 64;
        constexpr std::size_t kMaxRun = 64;
        const auto n = static_cast<std::size_t>(points_->GetNumberOfPoints());
        // Pieces left to seed: known after the first run (usually none).
        std::vector<double> nx;
        std::size_t toSeed = 0;
        return polydata_cells::withPointCoordinates(points_, [&](const auto* xyz) {
            auto xOf = [xyz](std::size_t i) { return static_cast<double>(xyz[3 * i]); };
            double after = -std::numeric_limits<double>::infinity();
            bool first = true;
            std::vector<vtkIdType> run;
            std::vector<char> open;
            for (int runs = 0; first || toSeed > 0; ++runs) {
                if (runs == kMaxRuns || cancelled(cancel_))
                    return false;
                if (!first)
                    openPoints(conn, triangles, nx, open);
                auto candidate = [&](std::size_t i) { return first || (open[i] != 0 && xOf(i) > after); };
                const double x = tbb::parallel_reduce(
                    tbb::blocked_range<std::size_t>(0, n, 1 << 14), std::numeric_limits<double>::infinity(),
                    [&](const tbb::blocked_range<std::size_t>& r, double low) {
                        for (std::size_t i = r.begin(); i != r.end(); ++i)
                            if (candidate(i) && xOf(i) < low)
                                low = xOf(i);
                        return low;
                    },
                    [](double a, double b) { return std::min(a, b); });
                if (!(x < std::numeric_limits<double>::infinity()))
                    return false;
                // The run's points in ascending order, listed in parallel.
                indicesWhereInto(n, [&](std::size_t i) { return xOf(i) == x && candidate(i); }, run);
                if (run.size() > kMaxRun)
                    return false;
                after = x;
                if (!seedRun(conn, run, nx))
                    return false;
                if (first) {
                    first = false;
                    toSeed = piecesLeft(conn, triangles, nx);
                } else if (seededNow_) {
                    --toSeed;
                }
            }
            return true;
        });
    }

    /// Per point, whether it is a corner of a triangle of an unseeded piece
    /// whose normal has an x.
    template <typename Id>
    void openPoints(
        const Id* conn, std::size_t triangles, const std::vector<double>& nx, std::vector<char>& open) const
    {
        open.assign(static_cast<std::size_t>(points_->GetNumberOfPoints()), 0);
        parallelRange(triangles, [&](std::size_t c) {
            if (seeded_[static_cast<std::size_t>(piece_[c])] || !(std::fabs(nx[c]) > 0.0))
                return;
            for (int j = 0; j < 3; ++j)
                std::atomic_ref(open[static_cast<std::size_t>(conn[3 * c + j])])
                    .store(1, std::memory_order_relaxed);
        });
    }

    /// Seeds what the run of points would seed; false where the order within
    /// the run would matter. `nx` holds every triangle's normal x, or nothing.
    template <typename Id>
    bool seedRun(const Id* conn, const std::vector<vtkIdType>& run, const std::vector<double>& nx)
    {
        seededNow_ = false;
        // The triangles at each point of the run in cell order, as the walk's
        // links: read off links_ (ascending per point once the pieces are
        // joined; each triangle once, its corners being distinct), the run's
        // points taken in ascending order.
        using At = std::pair<vtkIdType, vtkIdType>; // (point, triangle)
        std::vector<vtkIdType> points(run.begin(), run.end());
        std::sort(points.begin(), points.end());
        std::vector<At> at;
        for (std::size_t r = 0; r < points.size(); ++r) {
            if (r > 0 && points[r] == points[r - 1])
                continue;
            const auto p = static_cast<std::size_t>(points[r]);
            for (std::size_t k = links_.start[p]; k < links_.start[p + 1]; ++k)
                at.emplace_back(points[r], links_.triangles[k]);
        }
        vtkIdType runPiece = -1;
        int runTurn = -1;
        for (std::size_t k = 0; k < at.size();) {
            const vtkIdType point = at[k].first;
            double best = 0.0;
            vtkIdType seed = -1;
            double seedX = 0.0;
            for (; k < at.size() && at[k].first == point; ++k) {
                const vtkIdType c = at[k].second;
                if (seeded_[static_cast<std::size_t>(piece_[c])])
                    continue;
                const double x = nx.empty() ? normalX(conn, static_cast<std::size_t>(c))
                                            : nx[static_cast<std::size_t>(c)];
                if (!(std::fabs(x) > 0.0))
                    continue;
                if (runPiece >= 0 && piece_[c] != runPiece)
                    return false; // the run may seed either of two pieces first
                runPiece = piece_[c];
                if (std::fabs(x) > best) {
                    best = std::fabs(x);
                    seed = c;
                    seedX = x;
                }
            }
            if (seed < 0)
                continue;
            const int turn = (seedX > 0.0 ? 1 : 0) ^ parity_[static_cast<std::size_t>(seed)];
            if (runTurn >= 0 && turn != runTurn)
                return false;
            runTurn = turn;
        }
        if (runPiece >= 0) {
            seeded_[static_cast<std::size_t>(runPiece)] = 1;
            turn_[static_cast<std::size_t>(runPiece)] = static_cast<char>(runTurn);
            seededNow_ = true;
        }
        return true;
    }

    /// The pieces not seeded yet that the walk would seed (those with a
    /// triangle whose normal has an x); fills `nx` when there are any unseeded.
    template <typename Id>
    std::size_t piecesLeft(const Id* conn, std::size_t triangles, std::vector<double>& nx)
    {
        const bool any = tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, triangles, 1 << 14), false,
            [&](const tbb::blocked_range<std::size_t>& r, bool found) {
                for (std::size_t c = r.begin(); c != r.end() && !found; ++c)
                    found = !seeded_[static_cast<std::size_t>(piece_[c])];
                return found;
            },
            [](bool a, bool b) { return a || b; });
        if (!any)
            return 0;
        nx.resize(triangles);
        std::vector<char> seedable(triangles, 0);
        parallelRange(triangles, [&](std::size_t c) {
            nx[c] = normalX(conn, c);
            if (std::fabs(nx[c]) > 0.0 && !seeded_[static_cast<std::size_t>(piece_[c])])
                std::atomic_ref(seedable[static_cast<std::size_t>(piece_[c])])
                    .store(1, std::memory_order_relaxed);
        });
        return static_cast<std::size_t>(std::count(seedable.begin(), seedable.end(), char {1}));
    }

    vtkPoints* points_;
    bool nonManifold_;
    const std::atomic<bool>* cancel_;
    PointTriangles links_;
    bool linksSorted_ = false;
    // Written in full by parallel passes: no zero fill of their own.
    UnfilledVector<std::uint64_t> forest_;
    UnfilledVector<vtkIdType> piece_;
    UnfilledVector<char> parity_, seeded_, turn_;
    bool seededNow_ = false;
    bool everyPieceSeeded_ = false;
};

/// vtkPolyDataNormals on `mesh` with splitting off: walking itself when
/// `walk`, on polygons already oriented otherwise.
vtkSmartPointer<vtkPolyData> normalsFilter(vtkPolyData* mesh, const OrientPolygonsParams& params, bool walk)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(mesh);
    normals->SplittingOff();
    normals->SetConsistency(walk);
    normals->SetAutoOrientNormals(walk && params.autoOrient);
    normals->SetNonManifoldTraversal(params.nonManifoldTraversal);
    normals->SetComputePointNormals(params.pointNormals);
    normals->SetComputeCellNormals(params.cellNormals);
    abortWhenCancelled(normals, params.cancel);
    normals->Update();
    if (cancelled(params.cancel))
        return nullptr;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(normals->GetOutput());
    return out;
}

/// What normalsFilter gives without its walk, for polygons without strips:
/// its output assembled the filter's way, with the normals computed in
/// parallel to the same bits (geom/SurfaceNormals); `cellNormals` are
/// polygonCellNormals(source) when given.
vtkSmartPointer<vtkPolyData> polygonNormalsOf(vtkPolyData* source, const OrientPolygonsParams& params,
    const PointTriangles& links, vtkSmartPointer<vtkFloatArray> cellNormals)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(source->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->ShallowCopy(source->GetPolys());
    out->SetPolys(polys);
    out->SetVerts(source->GetVerts());
    out->SetLines(source->GetLines());
    out->GetPointData()->CopyNormalsOff();
    out->GetPointData()->PassData(source->GetPointData());
    out->GetCellData()->PassData(source->GetCellData());
    out->GetFieldData()->PassData(source->GetFieldData());
    if (!cellNormals && (params.pointNormals || params.cellNormals))
        cellNormals = polygonCellNormals(source);
    if (cancelled(params.cancel))
        return nullptr;
    if (params.pointNormals)
        out->GetPointData()->SetNormals(links.start.empty()
                ? filterPointNormals(source, cellNormals)
                : filterPointNormals(source, cellNormals, links.start.data(), links.triangles.data()));
    if (params.cellNormals)
        out->GetCellData()->SetNormals(cellNormals);
    if (cancelled(params.cancel))
        return nullptr;
    return out;
}

/// A copy of `polys` (of its storage type) with the cells flagged in
/// `reversed` in reverse order. 64-bit arrays are written in one parallel
/// pass, calling written(cell, corners) on each cell's copy as it is made;
/// 32-bit ones are deep-copied and their flagged cells reversed in place.
template <typename Written>
vtkSmartPointer<vtkCellArray> withCellsReversed(
    vtkCellArray* polys, const std::vector<char>& reversed, const Written& written)
{
    auto out = vtkSmartPointer<vtkCellArray>::New();
    constexpr std::size_t kGrain = 1 << 14;
    if (!polys->IsStorage64Bit()) {
        out->DeepCopy(polys);
        // Each reversal touches its own cell only.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, reversed.size(), kGrain),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t c = r.begin(); c != r.end(); ++c)
                    if (reversed[c])
                        out->ReverseCellAtId(static_cast<vtkIdType>(c));
            });
        return out;
    }
    const auto cells = static_cast<std::size_t>(polys->GetNumberOfCells());
    const vtkTypeInt64* from = polys->GetOffsetsArray64()->GetPointer(0);
    const vtkTypeInt64* conn = polys->GetConnectivityArray64()->GetPointer(0);
    auto offsets = vtkSmartPointer<vtkTypeInt64Array>::New();
    allocateLargeArray(offsets.Get(), cells + 1);
    auto ids = vtkSmartPointer<vtkTypeInt64Array>::New();
    allocateLargeArray(ids.Get(), static_cast<std::size_t>(from[cells]));
    vtkTypeInt64* o = offsets->GetPointer(0);
    vtkTypeInt64* c = ids->GetPointer(0);
    o[cells] = from[cells];
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, cells, kGrain), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t cell = r.begin(); cell != r.end(); ++cell) {
                o[cell] = from[cell];
                if (reversed[cell])
                    std::reverse_copy(conn + from[cell], conn + from[cell + 1], c + from[cell]);
                else
                    std::copy(conn + from[cell], conn + from[cell + 1], c + from[cell]);
                written(cell, static_cast<const vtkTypeInt64*>(c + from[cell]));
            }
        });
    out->SetData(offsets, ids);
    return out;
}

/// withCellsReversed of the mesh's polygons; for triangles over float or
/// double points in 64-bit arrays, their polygonCellNormals are written
/// beside the copy, from its corners while they are at hand, into `cellNormals`.
vtkSmartPointer<vtkCellArray> reversedCopy(vtkPolyData* mesh, const std::vector<char>& reversed,
    bool triangles, vtkSmartPointer<vtkFloatArray>& cellNormals)
{
    vtkCellArray* polys = mesh->GetPolys();
    vtkDataArray* coordinates = mesh->GetPoints()->GetData();
    if (!triangles || !polys->IsStorage64Bit()
        || (vtkFloatArray::SafeDownCast(coordinates) == nullptr
            && vtkDoubleArray::SafeDownCast(coordinates) == nullptr))
        return withCellsReversed(polys, reversed, [](std::size_t, const vtkTypeInt64*) {});
    float* normals = nullptr;
    cellNormals = cellNormalsToWrite(mesh, normals);
    return polydata_cells::withPointCoordinates(mesh->GetPoints(), [&](const auto* xyz) {
        return withCellsReversed(
            polys, reversed, [xyz, normals](std::size_t cell, const vtkTypeInt64* corners) {
                writeTriangleNormal(xyz, corners, normals + 3 * cell);
            });
    });
}

OrientPolygonsResult orientChecked(vtkPolyData* mesh, const OrientPolygonsParams& params)
{
    OrientPolygonsResult result;
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(mesh);
    if (mesh->GetNumberOfStrips() > 0) {
        result.mesh = normalsFilter(source, params, true);
        result.cancelled = result.mesh == nullptr;
        return result;
    }
    PointTriangles links;
    vtkSmartPointer<vtkFloatArray> cellNormals;
    if (mesh->GetNumberOfPolys() > 0) {
        std::vector<char> reversed;
        TriangleWindings::Shown shown = TriangleWindings::Shown::Unknown;
        bool triangles = false;
        polydata_cells::withCellArrays(
            mesh->GetPolys(), [&](const auto* offsets, const auto* conn, vtkIdType count) {
                triangles = allTriangles(offsets, count);
                if (!triangles)
                    return;
                TriangleWindings windings(mesh->GetPoints(), params.nonManifoldTraversal, params.cancel);
                shown = windings.orient(conn, static_cast<std::size_t>(count), params.autoOrient, reversed);
                // Then each triangle's winding is its seed's after the seed's
                // own turn: reversing a triangle reverses both its winding
                // against the seed and, exactly, its normal.
                result.sameForAnyInputWinding = shown == TriangleWindings::Shown::Yes && params.autoOrient
                    && windings.everyPieceSeeded();
                // Reversing keeps each triangle's corners: the point normals
                // sum over the same triangles at each point.
                if (params.pointNormals || params.pointTriangles)
                    links = windings.takeLinks();
            });
        if (shown == TriangleWindings::Shown::Cancelled) {
            result.cancelled = true;
            return result;
        }
        if (shown == TriangleWindings::Shown::Unknown) {
            OrientationWalk walk(mesh, params.nonManifoldTraversal, params.cancel);
            const bool done = params.autoOrient ? walk.orientFromLeftmost() : walk.orientInCellOrder();
            if (!done || cancelled(params.cancel)) {
                result.cancelled = true;
                return result;
            }
            reversed = walk.reversed();
        }
        if (cancelled(params.cancel)) {
            result.cancelled = true;
            return result;
        }
        result.reversedPolygons = tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, reversed.size(), 1 << 16), vtkIdType {0},
            [&](const tbb::blocked_range<std::size_t>& r, vtkIdType n) {
                return n + static_cast<vtkIdType>(std::count(reversed.begin() + static_cast<std::ptrdiff_t>(r.begin()),
                               reversed.begin() + static_cast<std::ptrdiff_t>(r.end()), char {1}));
            },
            [](vtkIdType a, vtkIdType b) { return a + b; });
        if (result.reversedPolygons > 0)
            source->SetPolys(reversedCopy(mesh, reversed, triangles, cellNormals));
    }
    result.mesh = mesh->GetNumberOfPolys() > 0 ? polygonNormalsOf(source, params, links, cellNormals)
                                               : normalsFilter(source, params, false);
    result.cancelled = result.mesh == nullptr;
    if (params.pointTriangles && result.mesh)
        result.pointTriangles = std::move(links);
    return result;
}

} // namespace

OrientPolygonsResult orientPolygons(vtkPolyData* mesh, const OrientPolygonsParams& params)
{
    OrientPolygonsResult result;
    if (const std::string refusal = polydata_cells::meshRefusal(mesh); !refusal.empty()) {
        result.failure = "polygon orientation: " + refusal;
        return result;
    }
    if (cancelled(params.cancel)) {
        result.cancelled = true;
        return result;
    }
    try {
        return orientChecked(mesh, params);
    } catch (const std::bad_alloc&) {
        result.failure = "polygon orientation: out of memory";
    } catch (const std::exception& e) {
        result.failure = std::string("polygon orientation: ") + e.what();
    }
    return result;
}

} // namespace geom
