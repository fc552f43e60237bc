#include "scene/LoadedSurfaceRepair.h"

#include "scene/ExactPredicates.h"
#include "scene/LargeVector.h"
#include "scene/LoadedFaces.h"
#include "scene/MeshRegions.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace meshio {

namespace {

using Triangle = std::array<vtkIdType, 3>;

/// Triangles as a list: while unchanged, a view of the mesh's own cells
/// (nothing copied on a clean scan); copied out at the first change.
class TriangleList {
public:
    void view(const Triangle* triangles, std::size_t count)
    {
        data_ = triangles;
        size_ = count;
    }
    std::size_t size() const { return size_; }
    const Triangle& operator[](std::size_t t) const { return data_[t]; }
    const Triangle& back() const { return data_[size_ - 1]; }
    const Triangle* begin() const { return data_; }
    const Triangle* end() const { return data_ + size_; }
    bool viewed() const { return !owned_ && size_ > 0; }

    Triangle& edit(std::size_t t)
    {
        own();
        return storage_[t];
    }
    void push_back(const Triangle& t)
    {
        own();
        storage_.push_back(t);
        follow();
    }
    void resize(std::size_t count)
    {
        own();
        storage_.resize(count);
        follow();
    }
    void reserve(std::size_t count)
    {
        own();
        storage_.reserve(count);
        follow();
    }

private:
    void own()
    {
        if (owned_)
            return;
        storage_.assign(data_, data_ + size_);
        owned_ = true;
        follow();
    }
    void follow()
    {
        data_ = storage_.data();
        size_ = storage_.size();
    }

    const Triangle* data_ = nullptr;
    std::size_t size_ = 0;
    geom::UnfilledVector<Triangle> storage_;
    bool owned_ = false;
};

/// The triangles of a mesh with, for each, the cell id it came from. While
/// the triangles are the mesh's cells in order, `origin` stays empty (cell
/// `firstCellId + t`) until own() lists it for a change.
struct Faces {
    TriangleList corners;
    geom::UnfilledVector<vtkIdType> origin;
    vtkIdType firstCellId = 0;

    void own()
    {
        if (!origin.empty() || corners.size() == 0)
            return;
        origin.resize(corners.size());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, origin.size(), 1 << 14),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t t = r.begin(); t != r.end(); ++t)
                    origin[t] = firstCellId + vtkIdType(t);
            });
        corners.reserve(corners.size());
    }
};

struct EdgeKey {
    vtkIdType a, b; // a < b
    bool operator==(const EdgeKey& o) const { return a == o.a && b == o.b; }
};
EdgeKey edgeKey(vtkIdType u, vtkIdType v)
{
    return u < v ? EdgeKey {u, v} : EdgeKey {v, u};
}

struct EdgeHash {
    std::size_t operator()(const EdgeKey& e) const
    {
        return std::hash<vtkIdType>()(e.a) * 0x9E3779B97F4A7C15ull ^ std::hash<vtkIdType>()(e.b);
    }
};

Faces readFaces(vtkPolyData* mesh, vtkIdType firstCellId)
{
    static_assert(sizeof(Triangle) == 3 * sizeof(vtkIdType));
    Faces faces;
    faces.firstCellId = firstCellId;
    mesh::withRawCells(mesh->GetPolys(), [&](const auto* offsets, const auto* connectivity, vtkIdType count) {
        using Id = std::remove_cv_t<std::remove_pointer_t<decltype(connectivity)>>;
        if (vtkIdType(offsets[count]) == 3 * count) { // all triangles, as triangulateLoadedFaces leaves them
            if constexpr (std::is_same_v<Id, vtkIdType>) {
                faces.corners.view(reinterpret_cast<const Triangle*>(connectivity), std::size_t(count));
                return;
            }
            faces.corners.resize(std::size_t(count));
            faces.own();
            tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, count, 1 << 14),
                [&](const tbb::blocked_range<vtkIdType>& r) {
                    for (vtkIdType c = r.begin(); c != r.end(); ++c) {
                        const auto* ids = connectivity + 3 * c;
                        faces.corners.edit(std::size_t(c))
                            = {vtkIdType(ids[0]), vtkIdType(ids[1]), vtkIdType(ids[2])};
                    }
                });
            return;
        }
        faces.corners.reserve(std::size_t(count));
        faces.origin.reserve(std::size_t(count));
        for (vtkIdType c = 0; c < count; ++c) {
            if (offsets[c + 1] - offsets[c] != 3)
                continue; // triangulateLoadedFaces leaves none
            const auto* ids = connectivity + offsets[c];
            faces.corners.push_back({vtkIdType(ids[0]), vtkIdType(ids[1]), vtkIdType(ids[2])});
            faces.origin.push_back(firstCellId + c);
        }
    });
    return faces;
}

struct Vec {
    double x[3];
};

/// The mesh's points as doubles: the passes below visit every corner several
/// times, and a virtual call per corner costs more than the arithmetic done
/// with it. Float and double coordinates are read in place (a float widens
/// to the double GetPoint gives); others are copied out once.
class PointTable {
public:
    explicit PointTable(vtkPoints* points)
        : count_(std::size_t(points->GetNumberOfPoints()))
    {
        vtkDataArray* data = points->GetData();
        if (data->GetNumberOfComponents() == 3) {
            if (auto* f = vtkFloatArray::FastDownCast(data)) {
                floats_ = f->GetPointer(0);
                return;
            }
            if (auto* d = vtkDoubleArray::FastDownCast(data)) {
                doubles_ = d->GetPointer(0);
                return;
            }
        }
        xyz_.resize(count_);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count_, 1 << 14),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i)
                    points->GetPoint(vtkIdType(i), xyz_[i].x);
            });
    }
    Vec operator[](vtkIdType id) const
    {
        const std::size_t i = 3 * std::size_t(id);
        if (floats_)
            return {{double(floats_[i]), double(floats_[i + 1]), double(floats_[i + 2])}};
        if (doubles_)
            return {{doubles_[i], doubles_[i + 1], doubles_[i + 2]}};
        return xyz_[std::size_t(id)];
    }
    std::size_t size() const { return count_; }

private:
    std::size_t count_;
    const float* floats_ = nullptr;
    const double* doubles_ = nullptr;
    geom::UnfilledVector<Vec> xyz_;
};

/// Removes every face whose corner set repeats an earlier face's; returns how
/// many. Faces are bucketed by their lowest corner (counted and placed from
/// several threads), so only faces that share it are compared; a bucket is
/// ordered by corner set, then file order, so the first face of a repeated
/// set stays.
std::int64_t removeDuplicates(Faces& faces, std::size_t pointCount)
{
    const std::size_t count = faces.corners.size();
    const auto range = [](std::size_t n) { return tbb::blocked_range<std::size_t>(0, n, 1 << 14); };
    const auto sorted = std::make_unique_for_overwrite<Triangle[]>(count);
    std::vector<std::size_t> offsets(pointCount + 1, 0);
    tbb::parallel_for(range(count), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t t = r.begin(); t != r.end(); ++t) {
            Triangle& s = sorted[t];
            s = faces.corners[t];
            std::sort(s.begin(), s.end());
            std::atomic_ref(offsets[std::size_t(s[0]) + 1]).fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (std::size_t v = 0; v < pointCount; ++v)
        offsets[v + 1] += offsets[v];
    const auto order = std::make_unique_for_overwrite<std::size_t[]>(count);
    {
        std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
        tbb::parallel_for(range(count), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t t = r.begin(); t != r.end(); ++t)
                order[std::atomic_ref(fill[std::size_t(sorted[t][0])]).fetch_add(1, std::memory_order_relaxed)]
                    = t;
        });
    }
    std::vector<char> repeated(count, 0);
    std::atomic<std::int64_t> removed {0};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pointCount, 1 << 12),
        [&](const tbb::blocked_range<std::size_t>& r) {
            const auto before = [&](std::size_t a, std::size_t b) {
                return sorted[a] < sorted[b] || (sorted[a] == sorted[b] && a < b);
            };
            std::int64_t local = 0;
            for (std::size_t v = r.begin(); v != r.end(); ++v) {
                std::size_t* first = order.get() + offsets[v];
                std::size_t* last = order.get() + offsets[v + 1];
                if (last - first < 2)
                    continue;
                // A bucket mostly holds the few faces of one point: an
                // insertion sort, which needs no buffer.
                if (last - first > 32)
                    std::sort(first, last, before);
                else
                    for (std::size_t* i = first + 1; i != last; ++i)
                        for (std::size_t* j = i; j != first && before(*j, *(j - 1)); --j)
                            std::swap(*j, *(j - 1));
                for (std::size_t* i = first + 1; i != last; ++i)
                    if (sorted[*i] == sorted[*(i - 1)]) {
                        repeated[*i] = 1;
                        ++local;
                    }
            }
            removed += local;
        });
    if (removed == 0)
        return 0;
    faces.own();
    std::size_t kept = 0;
    for (std::size_t t = 0; t < count; ++t) {
        if (repeated[t])
            continue;
        faces.corners.edit(kept) = faces.corners[t];
        faces.origin[kept] = faces.origin[t];
        ++kept;
    }
    faces.corners.resize(kept);
    faces.origin.resize(kept);
    return removed;
}

bool isSliver(const PointTable& points, const Triangle& t)
{
    return geom::exact::collinear(points[t[0]].x, points[t[1]].x, points[t[2]].x);
}

double squaredDistance(const PointTable& points, vtkIdType u, vtkIdType v)
{
    const Vec &a = points[u], &b = points[v];
    double s = 0.0;
    for (int k = 0; k < 3; ++k)
        s += (a.x[k] - b.x[k]) * (a.x[k] - b.x[k]);
    return s;
}

/// Rotates `t` so that its longest edge runs from corner 0 to corner 1; the
/// corner then at 2 lies between them.
Triangle longestEdgeFirst(const PointTable& points, Triangle t)
{
    int best = 0;
    double bestLength = -1.0;
    for (int k = 0; k < 3; ++k) {
        const double length = squaredDistance(points, t[k], t[(k + 1) % 3]);
        if (length > bestLength) {
            bestLength = length;
            best = k;
        }
    }
    std::rotate(t.begin(), t.begin() + best, t.end());
    return t;
}

/// Folds slivers onto their longest edge. Each pass collapses every sliver
/// whose longest edge has exactly one other face, a proper one untouched in
/// this pass; slivers stacked on each other need several passes. What is left
/// after the last pass is dropped. True when there was a sliver, so the
/// faces changed.
///
/// Whether a face is a sliver is decided once for every face (in parallel)
/// and again only for the faces a split changes: corners never move here.
bool collapseSlivers(const PointTable& points, Faces& faces, MeshLoadAdjustments& adjustments)
{
    std::vector<char> sliver(faces.corners.size(), 0);
    std::atomic<bool> any {false};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.corners.size(), 1 << 14),
        [&](const tbb::blocked_range<std::size_t>& r) {
            bool found = false;
            for (std::size_t t = r.begin(); t != r.end(); ++t)
                if (isSliver(points, faces.corners[t]))
                    sliver[t] = found = true;
            if (found)
                any = true;
        });
    if (!any)
        return false;
    faces.own();

    std::vector<char> alive(faces.corners.size(), 1);
    std::vector<char> onLongEdge(points.size(), 0); // an end of some sliver's longest edge
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<std::size_t> slivers;
        for (std::size_t t = 0; t < faces.corners.size(); ++t)
            if (alive[t] && sliver[t])
                slivers.push_back(t);
        if (slivers.empty())
            break;
        std::unordered_map<EdgeKey, std::vector<std::size_t>, EdgeHash> across;
        std::fill(onLongEdge.begin(), onLongEdge.end(), 0);
        for (std::size_t s : slivers) {
            const Triangle t = longestEdgeFirst(points, faces.corners[s]);
            across[edgeKey(t[0], t[1])];
            onLongEdge[std::size_t(t[0])] = onLongEdge[std::size_t(t[1])] = 1;
        }
        for (std::size_t t = 0; t < faces.corners.size(); ++t) {
            if (!alive[t])
                continue;
            const Triangle& f = faces.corners[t];
            for (int k = 0; k < 3; ++k) {
                const vtkIdType u = f[k], v = f[(k + 1) % 3];
                if (!onLongEdge[std::size_t(u)] || !onLongEdge[std::size_t(v)])
                    continue;
                auto found = across.find(edgeKey(u, v));
                if (found != across.end())
                    found->second.push_back(t);
            }
        }
        std::vector<char> touched(faces.corners.size(), 0);
        bool progress = false;
        for (std::size_t s : slivers) {
            const Triangle t = longestEdgeFirst(points, faces.corners[s]);
            const auto& users = across[edgeKey(t[0], t[1])];
            std::vector<std::size_t> others;
            bool changedNearby = false; // a face on this edge changed in this pass: the map is stale
            for (std::size_t u : users) {
                if (u == s)
                    continue;
                changedNearby = changedNearby || touched[u];
                if (alive[u])
                    others.push_back(u);
            }
            if (touched[s] || changedNearby || others.size() > 1)
                continue;
            if (others.size() == 1) {
                const std::size_t n = others[0];
                if (sliver[n])
                    continue;
                // Split the face across at the sliver's middle corner, keeping its winding.
                Triangle f = faces.corners[n];
                while (!(edgeKey(f[0], f[1]) == edgeKey(t[0], t[1])))
                    std::rotate(f.begin(), f.begin() + 1, f.end());
                const vtkIdType middle = t[2];
                faces.corners.edit(n) = {f[0], middle, f[2]};
                faces.corners.push_back({middle, f[1], f[2]});
                faces.origin.push_back(faces.origin[n]);
                sliver[n] = isSliver(points, faces.corners[n]);
                sliver.push_back(isSliver(points, faces.corners.back()));
                alive.push_back(1);
                touched.push_back(1);
                touched[n] = 1;
            }
            alive[s] = 0; // on an open border the sliver just goes: the border keeps its shape
            touched[s] = 1;
            ++adjustments.collapsedSlivers;
            progress = true;
        }
        if (!progress)
            break;
    }
    for (std::size_t t = 0; t < faces.corners.size(); ++t)
        if (alive[t] && sliver[t]) {
            alive[t] = 0;
            ++adjustments.skippedFaces;
        }
    std::size_t kept = 0;
    for (std::size_t t = 0; t < faces.corners.size(); ++t) {
        if (!alive[t])
            continue;
        faces.corners.edit(kept) = faces.corners[t];
        faces.origin[kept] = faces.origin[t];
        ++kept;
    }
    faces.corners.resize(kept);
    faces.origin.resize(kept);
    return true;
}

/// Connected pieces of faces, joined from several threads at once: every
/// link hangs a root under a lower one, so each piece ends with its lowest
/// face as its root, whatever order the links came in.
class ConcurrentPieces {
public:
    explicit ConcurrentPieces(std::size_t count)
        : parent_(count)
    {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 14),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i)
                    parent_[i] = i;
            });
    }

    void prefetch(std::size_t i) const { __builtin_prefetch(&parent_[i]); }

    /// Every face's root, written over the links in parallel (each entry
    /// then names its piece's lowest face); the pieces are not joined after.
    std::size_t* rootsInPlace()
    {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, parent_.size(), 1 << 14),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t t = r.begin(); t != r.end(); ++t)
                    parent(t).store(root(t), std::memory_order_relaxed);
            });
        return parent_.data();
    }

    std::size_t root(std::size_t i)
    {
        for (;;) {
            const std::size_t p = parent(i).load(std::memory_order_relaxed);
            if (p == i)
                return i;
            const std::size_t g = parent(p).load(std::memory_order_relaxed);
            if (g != p) // path halving: g is an ancestor of i whatever others link meanwhile
                parent(i).compare_exchange_weak(const_cast<std::size_t&>(p), g, std::memory_order_relaxed);
            i = g;
        }
    }

    void join(std::size_t a, std::size_t b)
    {
        for (;;) {
            a = root(a);
            b = root(b);
            if (a == b)
                return;
            if (a < b)
                std::swap(a, b);
            std::size_t expected = a; // a is a root, and higher: it goes under b
            if (parent(a).compare_exchange_strong(expected, b, std::memory_order_relaxed))
                return;
        }
    }

private:
    std::atomic_ref<std::size_t> parent(std::size_t i) { return std::atomic_ref(parent_[i]); }

    geom::LargeBuffer<std::size_t> parent_;
};

/// How firmly an open piece's capped volume must lean to one side, as
/// V / A^1.5 (V its volume closed by a cone from the centre of its rim, A its
/// area): a hemisphere gives 0.13, a limb open at one end about 0.08, a hand
/// 0.05, a flat or saddle-shaped sheet close to 0. Below it the piece's outer
/// side is not decided.
constexpr double kOpenSideLean = 0.01;
/// An undecided open piece is said only when it could be a scan: this many
/// faces and a tenth of all faces at least. Debris and sheets of a few
/// hundred faces have no side a measurement depends on.
constexpr std::size_t kUndecidedPieceFaces = 1000;

/// Bits of a face's mark in orientShells: one per border edge (corner k to
/// k + 1), and one for an edge shared by more than two faces or wound the
/// same way in both.
constexpr unsigned char kBorderEdges = 0x7;
constexpr unsigned char kInconsistentEdge = 0x8;

/// One side of a face at its lower end, as linkFaces files it: its upper
/// end, its face, whether it runs from the lower end to the upper, and the
/// face's corner it starts at. Ordered by upper end, face, direction. The
/// narrow form (8 bytes) serves fewer than 2^32 points and 2^29 faces.
struct NarrowHalfEdge {
    using End = std::uint32_t;
    std::uint32_t upperEnd;
    std::uint32_t bits; // face << 3 | corner << 1 | forward
    NarrowHalfEdge(vtkIdType upper, std::size_t face, bool forward, unsigned corner)
        : upperEnd(static_cast<std::uint32_t>(upper))
        , bits(static_cast<std::uint32_t>(face << 3 | corner << 1 | (forward ? 1u : 0u)))
    {
    }
    NarrowHalfEdge() = default;
    vtkIdType upper() const { return upperEnd; }
    std::size_t face() const { return bits >> 3; }
    bool forward() const { return (bits & 1u) != 0; }
    unsigned corner() const { return (bits >> 1) & 3u; }
    bool operator<(const NarrowHalfEdge& o) const
    {
        // Without the corner bits the order is by face, then direction.
        return upperEnd != o.upperEnd ? upperEnd < o.upperEnd : (bits & ~6u) < (o.bits & ~6u);
    }
};

struct WideHalfEdge {
    using End = vtkIdType;
    vtkIdType upperEnd;
    std::size_t faceId;
    bool runsUp;
    unsigned char startCorner;
    WideHalfEdge(vtkIdType upper, std::size_t face, bool forward, unsigned corner)
        : upperEnd(upper)
        , faceId(face)
        , runsUp(forward)
        , startCorner(static_cast<unsigned char>(corner))
    {
    }
    WideHalfEdge() = default;
    vtkIdType upper() const { return upperEnd; }
    std::size_t face() const { return faceId; }
    bool forward() const { return runsUp; }
    unsigned corner() const { return startCorner; }
    bool operator<(const WideHalfEdge& o) const
    {
        return upperEnd != o.upperEnd ? upperEnd < o.upperEnd
            : faceId != o.faceId      ? faceId < o.faceId
                                      : runsUp < o.runsUp;
    }
};

/// The faces joined into pieces across their shared edges, with per face the
/// kBorderEdges and kInconsistentEdge bits of its edges (see orientShells).
struct FaceLinks {
    explicit FaceLinks(std::size_t count)
        : pieces(count)
        , mark(count, 0)
    {
    }
    ConcurrentPieces pieces;
    std::vector<unsigned char> mark;
    /// Two faces have the same three corners: removeDuplicates has work.
    bool repeatedCorners = false;
    /// The block the half-edges were filed in, kept for orientShells' sums:
    /// its pages are faulted in once.
    geom::ScratchBuffer<std::byte> scratch;
};

/// Lower ends per band in linkFaces: a band's half-edges sort in a buffer
/// that stays in the cache.
constexpr int kBandBits = 8;
/// How many lower ends ahead the faces to join are fetched: they lie
/// anywhere in memory, so their misses overlap with the work on this one.
constexpr std::size_t kLinkAhead = 4;

/// Half-edges are filed by lower end in two steps, neither with a counter
/// shared between threads: blocks of faces first file theirs by band of 256
/// lower ends (each block counts its own), then each band is sorted by lower
/// end in a small buffer of its own, and each lower end's few half-edges by
/// upper end. Two faces with the same corners meet on every edge with the
/// same third corner, which the sorted half-edges show at the cost of one
/// look per shared edge.
template <class HalfEdge> void linkFaces(const Faces& faces, std::size_t pointCount, FaceLinks& links)
{
    using End = typename HalfEdge::End;
    struct Filed {
        HalfEdge half;
        End lower;
    };
    constexpr std::size_t bandSize = std::size_t(1) << kBandBits;
    ConcurrentPieces& pieces = links.pieces;
    std::vector<unsigned char>& mark = links.mark;
    const std::size_t count = faces.corners.size();
    const std::size_t bands = (pointCount >> kBandBits) + 1;
    const std::size_t blockFaces = std::max<std::size_t>(std::size_t(1) << 13, (count + 63) / 64);
    const std::size_t blocks = (count + blockFaces - 1) / blockFaces;
    const auto eachHalfEdge = [&](std::size_t block, auto&& visit) {
        for (std::size_t t = block * blockFaces; t < std::min(count, (block + 1) * blockFaces); ++t)
            for (int k = 0; k < 3; ++k) {
                const vtkIdType u = faces.corners[t][k], v = faces.corners[t][(k + 1) % 3];
                visit(t, k, std::min(u, v), std::max(u, v), u < v);
            }
    };

    // Per block and band the count, then the place of the block's first half-edge of the band.
    std::vector<std::size_t> cursor(blocks * bands, 0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t* row = cursor.data() + b * bands;
        eachHalfEdge(b, [&](std::size_t, int, vtkIdType lower, vtkIdType, bool) {
            ++row[std::size_t(lower) >> kBandBits];
        });
    });
    std::vector<std::size_t> bandStart(bands + 1, 0);
    std::size_t at = 0;
    for (std::size_t band = 0; band < bands; ++band) {
        bandStart[band] = at;
        for (std::size_t b = 0; b < blocks; ++b)
            at += std::exchange(cursor[b * bands + band], at);
    }
    bandStart[bands] = at;
    // Small pages up to a scan of about 900k faces: a fresh huge page may
    // first wait on the kernel compacting memory (on a busy machine, in some
    // runs about once per open of a 100k scan), a wait the faults of small
    // pages, spread over the threads that write them, never have.
    links.scratch = geom::ScratchBuffer<std::byte>(std::max<std::size_t>(3 * count * sizeof(Filed), 16 * count));
    Filed* const filed = reinterpret_cast<Filed*>(links.scratch.data());
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t* row = cursor.data() + b * bands;
        eachHalfEdge(b, [&](std::size_t t, int k, vtkIdType lower, vtkIdType upper, bool forward) {
            filed[row[std::size_t(lower) >> kBandBits]++]
                = {HalfEdge(upper, t, forward, unsigned(k)), static_cast<End>(lower)};
        });
    });

    std::atomic<bool> repeated {false};
    const auto third = [&](const HalfEdge& h) { return faces.corners[h.face()][(h.corner() + 2) % 3]; };
    // The half-edges of one lower end, sorted: joins the faces on each edge
    // and marks the edges that are not shared by two faces wound apart.
    const auto linkEnd = [&](HalfEdge* first, HalfEdge* last) {
        std::sort(first, last);
        for (HalfEdge* i = first; i != last;) {
            HalfEdge* j = i + 1;
            while (j != last && j->upper() == i->upper())
                ++j;
            const bool paired = j - i == 2 && i->forward() != (i + 1)->forward();
            for (HalfEdge* k = i; k != j; ++k) {
                if (!paired) {
                    const unsigned char bit
                        = j - i == 1 ? static_cast<unsigned char>(1u << k->corner()) : kInconsistentEdge;
                    std::atomic_ref<unsigned char>(mark[k->face()]).fetch_or(bit, std::memory_order_relaxed);
                }
                if (k != i) // the first face of the edge is the one the others join
                    pieces.join(k->face(), i->face());
            }
            for (HalfEdge* k = i; k + 1 < j; ++k)
                for (HalfEdge* l = k + 1; l != j; ++l)
                    if (third(*k) == third(*l))
                        repeated.store(true, std::memory_order_relaxed);
            i = j;
        }
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bands, 4), [&](const tbb::blocked_range<std::size_t>& r) {
        std::vector<HalfEdge> sorted;
        std::array<std::size_t, bandSize + 1> end {};
        for (std::size_t band = r.begin(); band != r.end(); ++band) {
            const Filed* first = filed + bandStart[band];
            const Filed* last = filed + bandStart[band + 1];
            end.fill(0);
            for (const Filed* f = first; f != last; ++f)
                ++end[(std::size_t(f->lower) & (bandSize - 1)) + 1];
            for (std::size_t p = 0; p < bandSize; ++p)
                end[p + 1] += end[p];
            sorted.resize(std::size_t(last - first));
            for (const Filed* f = first; f != last; ++f)
                sorted[end[std::size_t(f->lower) & (bandSize - 1)]++] = f->half;
            // end[p] is now one past the half-edges of lower end p of the band.
            const auto from = [&](std::size_t p) { return p == 0 ? std::size_t(0) : end[p - 1]; };
            for (std::size_t p = 0; p < bandSize; ++p) {
                if (p + kLinkAhead < bandSize)
                    for (std::size_t h = from(p + kLinkAhead); h != end[p + kLinkAhead]; ++h) {
                        pieces.prefetch(sorted[h].face());
                        __builtin_prefetch(&faces.corners[sorted[h].face()]);
                    }
                linkEnd(sorted.data() + from(p), sorted.data() + end[p]);
            }
        }
    });
    links.repeatedCorners = repeated;
}

/// Joins the faces that share an edge into pieces and marks their edges.
FaceLinks linkFaces(const Faces& faces, std::size_t pointCount)
{
    const std::size_t count = faces.corners.size();
    FaceLinks links(count);
    if (pointCount < (std::size_t(1) << 32) && count < (std::size_t(1) << 29))
        linkFaces<NarrowHalfEdge>(faces, pointCount, links);
    else
        linkFaces<WideHalfEdge>(faces, pointCount, links);
    return links;
}

/// Turns outward every consistently wound shell that encloses a negative
/// volume; returns the flipped faces' marks (empty when none).
///
/// A closed shell's volume is its enclosed volume. An open one (a scan with
/// its neck, wrist or rim left open) is closed for the test by a cone from
/// the mean of its border edges' first corners over every border edge: the
/// volume terms are taken about that apex, so the cone's own terms vanish.
/// Such a piece is turned only when the volume leans clearly to the inward
/// side (kOpenSideLean); a piece that leans to neither side is counted in
/// `undecidedOpenShells` when it is large enough to be a scan.
///
/// `links` are those of `faces` as they are. Apexes, volumes and areas are
/// summed in face order, as a single thread would, so their signs do not
/// depend on the threads.
std::vector<char> orientShells(
    const PointTable& points, Faces& faces, FaceLinks& links, MeshLoadAdjustments& adjustments)
{
    const std::size_t count = faces.corners.size();
    ConcurrentPieces& pieces = links.pieces;
    const std::vector<unsigned char>& mark = links.mark;
    const auto range
        = [](std::size_t n, std::size_t grain) { return tbb::blocked_range<std::size_t>(0, n, grain); };

    // Each piece's root is its lowest face, so walking the faces in order
    // meets it first: the roots are numbered there, and every face's entry
    // becomes its piece's number.
    std::size_t* pieceOf = pieces.rootsInPlace();
    struct Piece {
        std::size_t root = 0;
        unsigned char mark = 0;
        std::size_t faces = 0;
        std::size_t borderEdges = 0;
        Vec origin {}; // of the volume terms: a point of the shell, or the apex of an open one
        double volume = 0.0; // six times the signed volume
        double area = 0.0; // twice the area, open pieces only
    };
    std::vector<Piece> piece;
    for (std::size_t t = 0; t < count; ++t) {
        if (pieceOf[t] == t) {
            pieceOf[t] = piece.size();
            piece.push_back({.root = t});
        } else {
            pieceOf[t] = pieceOf[pieceOf[t]];
        }
        Piece& p = piece[pieceOf[t]];
        p.mark |= mark[t];
        ++p.faces;
        for (int k = 0; k < 3; ++k)
            if (mark[t] & (1u << k)) {
                ++p.borderEdges;
                for (int d = 0; d < 3; ++d)
                    p.origin.x[d] += points[faces.corners[t][k]].x[d];
            }
    }
    if (piece.size() > 1)
        adjustments.separateShells = std::int64_t(piece.size());
    for (Piece& p : piece) {
        if (p.borderEdges == 0)
            p.origin = points[faces.corners[p.root][0]]; // a point of the shell keeps the terms small
        else
            for (double& x : p.origin.x)
                x /= double(p.borderEdges);
    }

    double* const term = reinterpret_cast<double*>(links.scratch.data()); // the filing is done with
    double* const area = term + count;
    tbb::parallel_for(range(count, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t t = r.begin(); t != r.end(); ++t) {
            const Piece& owner = piece[pieceOf[t]];
            Vec p[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = points[faces.corners[t][k]];
                for (int d = 0; d < 3; ++d)
                    p[k].x[d] -= owner.origin.x[d];
            }
            term[t] = p[0].x[0] * (p[1].x[1] * p[2].x[2] - p[1].x[2] * p[2].x[1])
                - p[0].x[1] * (p[1].x[0] * p[2].x[2] - p[1].x[2] * p[2].x[0])
                + p[0].x[2] * (p[1].x[0] * p[2].x[1] - p[1].x[1] * p[2].x[0]);
            area[t] = 0.0;
            if (owner.borderEdges == 0)
                continue;
            double e1[3], e2[3];
            for (int d = 0; d < 3; ++d) {
                e1[d] = p[1].x[d] - p[0].x[d];
                e2[d] = p[2].x[d] - p[0].x[d];
            }
            const double n[3] = {
                e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            area[t] = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        }
    });
    for (std::size_t t = 0; t < count; ++t) {
        Piece& p = piece[pieceOf[t]];
        p.volume += term[t];
        p.area += area[t];
    }

    std::vector<char> turn(piece.size(), 0);
    bool anyTurned = false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const Piece& p = piece[i];
        if (p.mark & kInconsistentEdge)
            continue;
        if (p.borderEdges == 0) {
            turn[i] = p.volume < 0.0;
            adjustments.flippedShells += turn[i];
        } else {
            const double volume = p.volume / 6.0, surface = p.area / 2.0;
            const double lean = surface > 0.0 ? volume / std::pow(surface, 1.5) : 0.0;
            turn[i] = lean <= -kOpenSideLean;
            adjustments.flippedOpenShells += turn[i];
            if (std::abs(lean) < kOpenSideLean && p.faces >= kUndecidedPieceFaces && 10 * p.faces >= count)
                ++adjustments.undecidedOpenShells;
        }
        anyTurned = anyTurned || turn[i];
    }
    std::vector<char> flipped;
    if (!anyTurned)
        return flipped;
    flipped.assign(count, 0);
    faces.own();
    for (std::size_t t = 0; t < count; ++t)
        if (turn[pieceOf[t]]) {
            flipped[t] = 1;
            Triangle& f = faces.corners.edit(t);
            std::swap(f[1], f[2]);
        }
    return flipped;
}

/// Negates the normals of the points and cells of flipped faces.
void flipNormals(vtkPolyData* mesh, const Faces& faces, const std::vector<char>& flipped)
{
    if (vtkDataArray* normals = mesh->GetPointData()->GetNormals()) {
        std::vector<char> done(std::size_t(mesh->GetNumberOfPoints()), 0);
        for (std::size_t t = 0; t < faces.corners.size(); ++t) {
            if (!flipped[t])
                continue;
            for (vtkIdType id : faces.corners[t]) {
                if (done[std::size_t(id)])
                    continue;
                done[std::size_t(id)] = 1;
                for (int c = 0; c < normals->GetNumberOfComponents(); ++c)
                    normals->SetComponent(id, c, -normals->GetComponent(id, c));
            }
        }
        normals->Modified();
    }
    if (vtkDataArray* normals = mesh->GetCellData()->GetNormals()) {
        const vtkIdType first = mesh->GetNumberOfVerts() + mesh->GetNumberOfLines();
        for (std::size_t t = 0; t < faces.corners.size(); ++t) {
            if (!flipped[t])
                continue;
            const vtkIdType cell = first + vtkIdType(t);
            for (int c = 0; c < normals->GetNumberOfComponents(); ++c)
                normals->SetComponent(cell, c, -normals->GetComponent(cell, c));
        }
        normals->Modified();
    }
}

} // namespace

void repairLoadedSurface(vtkPolyData* mesh, MeshLoadAdjustments& adjustments)
{
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPolys() == 0)
        return;
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType keptCells = mesh->GetNumberOfVerts() + mesh->GetNumberOfLines();
    Faces faces = readFaces(mesh, keptCells);
    const std::size_t before = faces.corners.size();
    const MeshLoadAdjustments counted = adjustments;

    const PointTable table(points);
    // The links of the faces as read serve the turning unless a repair
    // changes the faces: on a clean scan the faces are bucketed once.
    FaceLinks links = linkFaces(faces, table.size());
    bool relink = false;
    if (links.repeatedCorners) {
        adjustments.removedDuplicateFaces += removeDuplicates(faces, table.size());
        relink = true;
    }
    relink = collapseSlivers(table, faces, adjustments) || relink;
    if (relink)
        links = linkFaces(faces, table.size());
    const std::vector<char> flipped = orientShells(table, faces, links, adjustments);

    const bool changed = faces.corners.size() != before
        || adjustments.collapsedSlivers != counted.collapsedSlivers
        || adjustments.removedDuplicateFaces != counted.removedDuplicateFaces || !flipped.empty();
    if (!changed)
        return;
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    triangles->AllocateExact(vtkIdType(faces.corners.size()), 3 * vtkIdType(faces.corners.size()));
    for (const Triangle& t : faces.corners)
        triangles->InsertNextCell(3, t.data());
    faces.own();
    remapLoadedCellData(mesh, keptCells, faces.origin);
    mesh->SetPolys(triangles);
    mesh->DeleteCells();
    if (!flipped.empty())
        flipNormals(mesh, faces, flipped);
}

} // namespace meshio
