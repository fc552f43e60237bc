#include "tools/headanalysis/SlabVolumeIntegration.h"

#include "tools/geom/LargeVector.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>

namespace headanalysis {

namespace {

/// Polygons of the surface as flat offsets and connectivity (either width).
template <typename Id>
struct PolygonView {
    const Id* offsets = nullptr;
    const Id* connectivity = nullptr;
    vtkIdType cellCount = 0;

    vtkIdType size(vtkIdType c) const { return static_cast<vtkIdType>(offsets[c + 1] - offsets[c]); }
    const Id* begin(vtkIdType c) const { return connectivity + offsets[c]; }
};

/// A polygon with repeated consecutive corners or fewer than three corners
/// encloses no area and joins no edges; it is left out.
template <typename Id> inline bool degenerate(const Id* ids, vtkIdType n)
{
    if (n == 3)
        return ids[0] == ids[1] || ids[1] == ids[2] || ids[2] == ids[0];
    if (n < 3)
        return true;
    if (ids[n - 1] == ids[0])
        return true;
    for (vtkIdType i = 0; i + 1 < n; ++i) {
        if (ids[i] == ids[i + 1])
            return true;
    }
    return false;
}

/// The corner after corner i of an n-gon (no division: this runs for every
/// edge of the surface several times).
inline vtkIdType nextCorner(vtkIdType i, vtkIdType n)
{
    return i + 1 < n ? i + 1 : 0;
}

/// Point coordinates as stored, read shifted by (-cx, -cy, 0).
template <typename T> struct ShiftedPoints {
    const T* xyz = nullptr;
    double cx = 0.0;
    double cy = 0.0;

    std::array<double, 3> operator()(std::size_t id) const
    {
        const T* q = xyz + 3 * id;
        return {static_cast<double>(q[0]) - cx, static_cast<double>(q[1]) - cy, static_cast<double>(q[2])};
    }
};

/// A small convex polygon being split by axis-aligned planes.
struct Piece {
    static constexpr int capacity = 32;
    std::array<std::array<double, 3>, capacity> p;
    int n = 0;

    void push(const std::array<double, 3>& q)
    {
        if (n < capacity)
            p[n++] = q;
    }
    /// Copies only the used corners (a whole copy would move 768 bytes).
    void assign(const Piece& other)
    {
        std::copy(other.p.begin(), other.p.begin() + other.n, p.begin());
        n = other.n;
    }
};

/// Splits `in` at coordinate `axis` = `value` into the part below and the part
/// at or above; intersection points get exactly `value` on that axis.
void splitPiece(const Piece& in, int axis, double value, Piece& below, Piece& above)
{
    below.n = 0;
    above.n = 0;
    for (int i = 0; i < in.n; ++i) {
        const auto& a = in.p[i];
        const auto& b = in.p[(i + 1) % in.n];
        const bool aBelow = a[axis] < value;
        const bool bBelow = b[axis] < value;
        (aBelow ? below : above).push(a);
        if (aBelow != bBelow) {
            const double t = (value - a[axis]) / (b[axis] - a[axis]);
            std::array<double, 3> q;
            for (int k = 0; k < 3; ++k)
                q[k] = a[k] + t * (b[k] - a[k]);
            q[axis] = value;
            below.push(q);
            above.push(q);
        }
    }
}

/// Flux of (x, 0, 0) through a planar polygon (x already relative to cx):
/// the fan's triangles each give n_x * area * mean x = c_x * (x0 + x1 + x2) / 6.
double xFlux(const Piece& piece)
{
    double sum = 0.0;
    const auto& o = piece.p[0];
    for (int i = 1; i + 1 < piece.n; ++i) {
        const auto& a = piece.p[i];
        const auto& b = piece.p[i + 1];
        const double cx = (a[1] - o[1]) * (b[2] - o[2]) - (a[2] - o[2]) * (b[1] - o[1]);
        sum += cx * (o[0] + a[0] + b[0]);
    }
    return sum / 6.0;
}

/// Quadrant index of a piece entirely on one side of x = 0 and y = 0, in the
/// order q1 (+x+y), q2 (-x+y), q3 (-x-y), q4 (+x-y); -1 when it straddles.
int quadrantOf(const Piece& piece)
{
    bool xNeg = false, xPos = false, yNeg = false, yPos = false;
    for (int i = 0; i < piece.n; ++i) {
        (piece.p[i][0] < 0.0 ? xNeg : xPos) = true;
        (piece.p[i][1] < 0.0 ? yNeg : yPos) = true;
    }
    if ((xNeg && xPos) || (yNeg && yPos))
        return -1;
    if (yPos)
        return xPos ? 0 : 1;
    return xNeg ? 2 : 3;
}

/// Adds the flux of a band piece to that band's four quadrant sums.
void addBandPiece(const Piece& piece, double* quadrants)
{
    const int q = quadrantOf(piece);
    if (q >= 0) {
        quadrants[q] += xFlux(piece);
        return;
    }
    Piece left, right, part[2];
    splitPiece(piece, 0, 0.0, left, right);
    for (const auto& [half, upper, lower] : {std::tuple {&right, 0, 3}, std::tuple {&left, 1, 2}}) {
        if (half->n < 3)
            continue;
        splitPiece(*half, 1, 0.0, part[0], part[1]);
        if (part[1].n >= 3)
            quadrants[upper] += xFlux(part[1]);
        if (part[0].n >= 3)
            quadrants[lower] += xFlux(part[0]);
    }
}

/// Adds one triangle (x, y shifted to the axis) to the band sums: bands
/// between consecutive breakpoints x 4 quadrants.
void addTriangle(Piece& rest, const std::vector<double>& breaks, double* acc)
{
    const std::size_t bandCount = breaks.size() - 1;
    const double zlo = std::min({rest.p[0][2], rest.p[1][2], rest.p[2][2]});
    const double zhi = std::max({rest.p[0][2], rest.p[1][2], rest.p[2][2]});
    if (!(zhi > breaks.front() && zlo < breaks.back()))
        return; // also a triangle with a corner that is not finite
    std::size_t band
        = static_cast<std::size_t>(std::upper_bound(breaks.begin(), breaks.end(), zlo) - breaks.begin());
    band = std::min(band == 0 ? 0 : band - 1, bandCount - 1);
    if (zlo >= breaks[band] && zhi <= breaks[band + 1]) {
        // Most triangles lie inside one band: no z split.
        addBandPiece(rest, acc + 4 * band);
        return;
    }
    Piece below, above;
    if (zlo < breaks[band]) {
        splitPiece(rest, 2, breaks[band], below, above);
        rest.assign(above);
    }
    for (; band < bandCount && rest.n >= 3; ++band) {
        if (zhi <= breaks[band + 1]) {
            addBandPiece(rest, acc + 4 * band);
            break;
        }
        splitPiece(rest, 2, breaks[band + 1], below, above);
        if (below.n >= 3)
            addBandPiece(below, acc + 4 * band);
        rest.assign(above);
    }
}

constexpr vtkIdType kCellBlock = 4096;

/// True when every entry of a point's group occurs once and so does its
/// partner, the same edge the other way (entry ^ 1): sorted, the group must
/// read (v, back), (v, forth) for each upper end v in turn. Groups are short
/// (a point rarely has more than a dozen entries): insertion sort.
template <typename Entry> bool edgesPaired(Entry* begin, Entry* end)
{
    if (end - begin > 32) {
        std::sort(begin, end);
    } else {
        for (Entry* i = begin + 1; i < end; ++i) {
            const Entry e = *i;
            Entry* j = i;
            for (; j > begin && *(j - 1) > e; --j)
                *j = *(j - 1);
            *j = e;
        }
    }
    bool fine = (end - begin) % 2 == 0;
    for (Entry* b = begin; fine && b < end; b += 2)
        fine = (b[0] & 1) == 0 && b[1] == b[0] + 1;
    return fine;
}

/// Where one block of polygons files its edges in the groups of their lower
/// ends. Ids of neighbouring polygons are close in a scan, so a block counts
/// its edges per point in a window of ids of its own and reserves each
/// point's share with one atomic add; the fill then needs no atomics. A
/// block whose ids spread too wide reserves a slot per edge instead.
struct EdgeSlots {
    std::size_t lowest = 0; ///< first point of the window
    bool perCorner = false; ///< slot holds one entry per edge, in order
    std::vector<std::uint32_t> slot; ///< next slot per window point, or per edge
};

/// Counts the edges of polygons [first, end) into `start` (the group of
/// point u counted at u + 1) and fills `own`; false when a polygon refers
/// past the points.
template <typename Id, typename Counts>
bool reserveEdgeSlots(const PolygonView<Id>& polys, vtkIdType first, vtkIdType end, vtkIdType pointCount,
    Counts& start, EdgeSlots& own)
{
    Id lo = std::numeric_limits<Id>::max();
    Id hi = 0;
    std::size_t edges = 0;
    for (vtkIdType c = first; c < end; ++c) {
        const Id* ids = polys.begin(c);
        const vtkIdType n = polys.size(c);
        if (degenerate(ids, n))
            continue;
        for (vtkIdType i = 0; i < n; ++i) {
            if (ids[i] < 0 || ids[i] >= pointCount)
                return false;
            lo = std::min(lo, ids[i]);
            hi = std::max(hi, ids[i]);
        }
        edges += static_cast<std::size_t>(n);
    }
    if (edges == 0)
        return true;
    auto forEachLower = [&](auto&& visit) {
        for (vtkIdType c = first; c < end; ++c) {
            const Id* ids = polys.begin(c);
            const vtkIdType n = polys.size(c);
            if (degenerate(ids, n))
                continue;
            for (vtkIdType i = 0; i < n; ++i)
                visit(static_cast<std::size_t>(std::min(ids[i], ids[nextCorner(i, n)])));
        }
    };
    const auto window = static_cast<std::size_t>(hi - lo) + 1;
    if (window > 4 * edges) {
        own.perCorner = true;
        own.slot.resize(edges);
        std::size_t corner = 0;
        forEachLower([&](std::size_t lower) {
            own.slot[corner++] = std::atomic_ref(start[lower + 1]).fetch_add(1, std::memory_order_relaxed);
        });
        return true;
    }
    own.lowest = static_cast<std::size_t>(lo);
    own.slot.assign(window, 0);
    forEachLower([&](std::size_t lower) { ++own.slot[lower - own.lowest]; });
    for (std::size_t k = 0; k < window; ++k) {
        if (own.slot[k] > 0)
            own.slot[k] = std::atomic_ref(start[own.lowest + k + 1])
                              .fetch_add(own.slot[k], std::memory_order_relaxed);
    }
    return true;
}

constexpr std::size_t kPointChunk = 65536;

/// In-place running sums (entry i becomes the sum of entries 0 … i), in
/// parallel over fixed chunks: chunk totals first, then each chunk offset.
void runningSums(geom::LargeBuffer<std::uint32_t>& values)
{
    const std::size_t n = values.size();
    const std::size_t chunks = (n + kPointChunk - 1) / kPointChunk;
    std::vector<std::uint32_t> base(chunks + 1, 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t c = r.begin(); c < r.end(); ++c) {
                std::uint32_t sum = 0;
                for (std::size_t i = c * kPointChunk; i < std::min(n, (c + 1) * kPointChunk); ++i)
                    sum += values[i];
                base[c + 1] = sum;
            }
        });
    for (std::size_t c = 1; c <= chunks; ++c)
        base[c] += base[c - 1];
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t c = r.begin(); c < r.end(); ++c) {
                std::uint32_t sum = base[c];
                for (std::size_t i = c * kPointChunk; i < std::min(n, (c + 1) * kPointChunk); ++i)
                    values[i] = sum += values[i];
            }
        });
}

enum class PassOutcome { Ok, NotClosed, Cancelled };

/// Checks and integrates the surface. It is closed only when every point is
/// finite and every directed edge a->b of the kept polygons occurs once and
/// its reverse b->a once (closed, manifold along edges, consistently
/// oriented). Each edge is filed under its lower end as (upper end,
/// direction), so one point's group answers for all of its edges to higher
/// points without looking anywhere else. The first pass over the polygons
/// counts the groups, the second files the edges and integrates, so the
/// polygons are read twice in all; the sums of a surface that then proves
/// open are dropped.
template <typename Entry, typename Id, typename T>
PassOutcome checkAndIntegrate(const PolygonView<Id>& polys, const ShiftedPoints<T>& point,
    vtkIdType pointCount, const std::vector<double>& breaks, const std::atomic<bool>* cancel,
    std::vector<double>& sums)
{
    const auto points = static_cast<std::size_t>(pointCount);
    const vtkIdType blocks = (polys.cellCount + kCellBlock - 1) / kCellBlock;
    const std::size_t width = breaks.size() >= 2 ? (breaks.size() - 1) * 4 : 0;
    // One partial sum per fixed block, added in block order: the result does
    // not depend on how the blocks were scheduled.
    std::vector<double> partial(static_cast<std::size_t>(blocks) * width, 0.0);
    geom::LargeBuffer<std::uint32_t> start(points + 1);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points + 1, kPointChunk),
        [&](const tbb::blocked_range<std::size_t>& r) {
            std::fill(start.data() + r.begin(), start.data() + r.end(), 0u);
        });
    std::vector<EdgeSlots> slots(static_cast<std::size_t>(blocks));
    std::atomic<bool> closed {true};
    std::atomic<bool> cancelled {false};
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, blocks, 1), [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType block = r.begin(); block < r.end(); ++block) {
                const vtkIdType first = block * kCellBlock;
                const vtkIdType end = std::min(polys.cellCount, first + kCellBlock);
                if (!reserveEdgeSlots(
                        polys, first, end, pointCount, start, slots[static_cast<std::size_t>(block)])) {
                    closed = false;
                    return;
                }
            }
        });
    if (!closed)
        return PassOutcome::NotClosed;
    runningSums(start);

    // Every id is known to be in range now: file the edges and integrate.
    geom::LargeBuffer<Entry> entries(start[points]);
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, blocks, 1), [&](const tbb::blocked_range<vtkIdType>& r) {
        for (vtkIdType block = r.begin(); block < r.end(); ++block) {
            if (cancelled.load(std::memory_order_relaxed) || (cancel && cancel->load(std::memory_order_relaxed))) {
                cancelled = true;
                return;
            }
            EdgeSlots& own = slots[static_cast<std::size_t>(block)];
            double* acc = partial.data() + static_cast<std::size_t>(block) * width;
            const vtkIdType end = std::min(polys.cellCount, (block + 1) * kCellBlock);
            std::size_t corner = 0;
            for (vtkIdType c = block * kCellBlock; c < end; ++c) {
                const Id* ids = polys.begin(c);
                const vtkIdType n = polys.size(c);
                if (degenerate(ids, n))
                    continue;
                for (vtkIdType i = 0; i < n; ++i, ++corner) {
                    const Id a = ids[i];
                    const Id b = ids[nextCorner(i, n)];
                    const auto lower = static_cast<std::size_t>(std::min(a, b));
                    const auto upper = static_cast<Entry>(std::max(a, b));
                    const std::uint32_t slot
                        = own.perCorner ? own.slot[corner] : own.slot[lower - own.lowest]++;
                    entries[start[lower] + slot] = static_cast<Entry>((upper << 1) | (a < b ? 1 : 0));
                }
                if (width == 0)
                    continue;
                // Fan triangles of the polygon, each split on its own.
                for (vtkIdType t = 1; t + 1 < n; ++t) {
                    Piece rest;
                    for (const Id id : {ids[0], ids[t], ids[t + 1]})
                        rest.push(point(static_cast<std::size_t>(id)));
                    addTriangle(rest, breaks, acc);
                }
            }
            own.slot = {};
        }
    });
    if (cancelled)
        return PassOutcome::Cancelled;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, points, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t u = r.begin(); u < r.end() && closed.load(std::memory_order_relaxed); ++u) {
                const T* q = point.xyz + 3 * u;
                Entry* b = entries.data() + start[u];
                Entry* e = entries.data() + start[u + 1];
                if (!(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2])
                        && edgesPaired(b, e))) {
                    closed = false;
                    return;
                }
            }
        });
    if (!closed)
        return PassOutcome::NotClosed;
    sums.assign(width, 0.0);
    for (vtkIdType block = 0; block < blocks; ++block) {
        const double* acc = partial.data() + static_cast<std::size_t>(block) * width;
        for (std::size_t k = 0; k < width; ++k)
            sums[k] += acc[k];
    }
    return PassOutcome::Ok;
}

template <typename Id, typename T>
SlabVolumeResult integrate(
    const PolygonView<Id>& polys, const T* xyz, vtkIdType pointCount, const SlabVolumeParams& params)
{
    auto valid = [](const std::pair<double, double>& s) {
        return std::isfinite(s.first) && std::isfinite(s.second) && s.first < s.second;
    };
    std::vector<double> breaks;
    for (const auto& s : params.slabs) {
        if (valid(s)) {
            breaks.push_back(s.first);
            breaks.push_back(s.second);
        }
    }
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    const ShiftedPoints<T> shifted {xyz, params.axisX, params.axisY};
    std::vector<double> sums;
    // Edge entries in 32 bits where the point ids leave room for the direction.
    const PassOutcome outcome = pointCount < (vtkIdType(1) << 31)
        ? checkAndIntegrate<std::uint32_t>(polys, shifted, pointCount, breaks, params.cancel, sums)
        : checkAndIntegrate<std::uint64_t>(polys, shifted, pointCount, breaks, params.cancel, sums);
    SlabVolumeResult result;
    if (outcome != PassOutcome::Ok) {
        result.status
            = outcome == PassOutcome::NotClosed ? SlabVolumeStatus::NotClosed : SlabVolumeStatus::Cancelled;
        return result;
    }
    result.slabs.resize(params.slabs.size());
    for (std::size_t i = 0; i < params.slabs.size(); ++i) {
        if (!valid(params.slabs[i]))
            continue;
        const auto first = static_cast<std::size_t>(
            std::lower_bound(breaks.begin(), breaks.end(), params.slabs[i].first) - breaks.begin());
        const auto last = static_cast<std::size_t>(
            std::lower_bound(breaks.begin(), breaks.end(), params.slabs[i].second) - breaks.begin());
        double q[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t band = first; band < last; ++band) {
            for (int k = 0; k < 4; ++k)
                q[k] += sums[4 * band + k];
        }
        SlabVolume& slab = result.slabs[i];
        slab.volumeMm3 = std::abs(q[0] + q[1] + q[2] + q[3]);
        slab.q1VolumeMm3 = std::abs(q[0]);
        slab.q2VolumeMm3 = std::abs(q[1]);
        slab.q3VolumeMm3 = std::abs(q[2]);
        slab.q4VolumeMm3 = std::abs(q[3]);
    }
    return result;
}

} // namespace

SlabVolumeResult integrateSlabVolumes(vtkPolyData* surface, const SlabVolumeParams& params)
{
    if (!surface || surface->GetNumberOfCells() == 0 || !surface->GetPoints()) {
        SlabVolumeResult empty;
        empty.slabs.resize(params.slabs.size());
        return empty;
    }
    if (surface->GetNumberOfVerts() > 0 || surface->GetNumberOfLines() > 0 || surface->GetNumberOfStrips() > 0)
        return {SlabVolumeStatus::NotClosed, {}};
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    return polydata_cells::withPointCoordinates(surface->GetPoints(), [&](const auto* xyz) {
        return polydata_cells::withCellArrays(
            surface->GetPolys(), [&](const auto* offsets, const auto* connectivity, vtkIdType cells) {
                using Id = std::remove_const_t<std::remove_pointer_t<decltype(offsets)>>;
                return integrate(PolygonView<Id> {offsets, connectivity, cells}, xyz, pointCount, params);
            });
    });
}

} // namespace headanalysis
