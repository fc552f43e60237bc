#include "tools/headanalysis/SlabVolumeIntegration.h"

#include "tools/geom/LargeVector.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <tuple>
#include <type_traits>

namespace headanalysis {

namespace {

/// Polygons of the surface as flat offsets and connectivity (either width).
template <typename Id> struct PolygonView {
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

/// Calls visit(ids, n) for each polygon of [first, end) that is not left out.
template <typename Id, typename Visit>
inline bool forEachKeptPolygon(const PolygonView<Id>& polys, vtkIdType first, vtkIdType end, Visit&& visit)
{
    for (vtkIdType c = first; c < end; ++c) {
        const Id* ids = polys.begin(c);
        const vtkIdType n = polys.size(c);
        if (!degenerate(ids, n) && !visit(ids, n))
            return false;
    }
    return true;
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

using Corner = std::array<double, 3>;

/// addTriangle for a triangle given by its corners, kept out of line: few
/// triangles need splitting.
[[gnu::noinline]] void splitTriangle(
    const Corner& a, const Corner& b, const Corner& c, const std::vector<double>& breaks, double* acc)
{
    Piece rest;
    for (const Corner* corner : {&a, &b, &c})
        rest.push(*corner);
    addTriangle(rest, breaks, acc);
}

/// Adds one triangle with corners a, b, c (x, y shifted to the axis) to the
/// band sums. A triangle inside one band and one quadrant, as nearly every
/// triangle of a fine scan is, adds its flux directly; the others are split.
[[gnu::always_inline]] inline void addCorners(
    const Corner& a, const Corner& b, const Corner& c, const std::vector<double>& breaks, double* acc)
{
    const double zlo = std::min({a[2], b[2], c[2]});
    const double zhi = std::max({a[2], b[2], c[2]});
    if (!(zhi > breaks.front() && zlo < breaks.back()))
        return; // also a triangle with a corner that is not finite
    std::size_t band = 0;
    while (band + 2 < breaks.size() && breaks[band + 1] <= zlo)
        ++band;
    const bool xNeg = a[0] < 0.0, yNeg = a[1] < 0.0;
    if (zlo >= breaks[band] && zhi <= breaks[band + 1] && (b[0] < 0.0) == xNeg && (c[0] < 0.0) == xNeg
        && (b[1] < 0.0) == yNeg && (c[1] < 0.0) == yNeg) {
        // q1 (+x+y), q2 (-x+y), q3 (-x-y), q4 (+x-y), as quadrantOf numbers them.
        const int q = yNeg ? (xNeg ? 2 : 3) : (xNeg ? 1 : 0);
        const double cx = (b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]);
        acc[4 * band + q] += cx * (a[0] + b[0] + c[0]) / 6.0;
        return;
    }
    splitTriangle(a, b, c, breaks, acc);
}

constexpr vtkIdType kCellBlock = 4096;
constexpr std::uint32_t kBucket = 16; ///< entries a point's group holds without counting

/// An edge filed under its lower end point: that point's index within its
/// chunk of points in the top 16 bits, then the upper end and the direction
/// (1 when the edge runs from the lower end to the upper one) below.
constexpr int kLocalShift = 48;
constexpr std::uint64_t kUpperLimit = std::uint64_t(1) << (kLocalShift - 1);

/// Points are checked in chunks of 2^bits consecutive ids: at least 4096, so
/// that a chunk's groups fit in a core's cache, and few enough chunks that
/// the table of which block files into which chunk stays small.
int chunkBits(std::size_t points)
{
    int bits = 12;
    while (bits < 16 && (points >> bits) > 1024)
        ++bits;
    return bits;
}

/// Where one block of polygons filed its edges: its own stretch of the edge
/// array (the block's share of the connectivity, so no counting pass is
/// needed to place it), sorted by chunk of the lower end. Ids of neighbouring
/// polygons are close in a scan, so a block usually meets one or two chunks:
/// one chunk's entries are filed from the front of the stretch, a second
/// one's from the back, in the same pass; more are counted first.
///
/// Where the block's ids allow, an entry takes 32 bits: the index within the
/// chunk in the top `bits`, below it the upper end counted from the chunk's
/// first point and the direction. Otherwise it takes 64 bits as two halves.
struct BlockFiling {
    std::size_t firstChunk = 0;
    bool narrow = true;
    /// Entries [first, end) of the stretch per chunk from firstChunk on.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> range;
};

constexpr std::uint64_t kCodeMask = (std::uint64_t(1) << kLocalShift) - 1; ///< upper end and direction

/// Calls visit(entry) with each entry in the 64-bit form that a block filed
/// in `stretch` as `filing` says, under `chunk`.
template <typename Visit>
inline void forEachFiledEntry(
    const std::uint32_t* stretch, const BlockFiling& filing, std::size_t chunk, int bits, Visit&& visit)
{
    const auto [first, end] = filing.range[chunk - filing.firstChunk];
    if (filing.narrow) {
        const int shift = 32 - bits;
        const std::uint64_t base = std::uint64_t(chunk << bits) << 1;
        const std::uint32_t below = (std::uint32_t(1) << shift) - 1;
        for (const std::uint32_t* e = stretch + first; e < stretch + end; ++e)
            visit((std::uint64_t(*e >> shift) << kLocalShift) | ((*e & below) + base));
        return;
    }
    for (const std::uint32_t* e = stretch + 2 * first; e < stretch + 2 * end; e += 2)
        visit(std::uint64_t(e[0]) | (std::uint64_t(e[1]) << 32));
}

/// True when every entry of a point's group occurs once and so does its
/// partner, the same edge the other way (entry ^ 1): sorted, the group must
/// read (v, back), (v, forth) for each upper end v in turn. Groups are short
/// (a point rarely has more than a dozen entries): insertion sort.
bool edgesPaired(std::uint64_t* begin, std::uint64_t* end)
{
    if ((end - begin) % 2 != 0)
        return false;
    if (end - begin > 32) {
        std::sort(begin, end);
    } else {
        for (std::uint64_t* i = begin + 1; i < end; ++i) {
            const std::uint64_t e = *i;
            std::uint64_t* j = i;
            for (; j > begin && *(j - 1) > e; --j)
                *j = *(j - 1);
            *j = e;
        }
    }
    for (std::uint64_t* b = begin; b < end; b += 2) {
        if ((b[0] & 1) != 0 || b[1] != b[0] + 1)
            return false;
    }
    return true;
}

/// The same answer without sorting, through one mark byte per upper end:
/// `mark` covers the upper ends from `lowest` on, is all zero and is left so.
/// Each entry sets the bit of its direction (one already set: the edge occurs
/// twice); then each upper end must hold both bits, except where its partner
/// entry has already found and cleared them.
bool edgesPairedMarked(
    const std::uint64_t* begin, const std::uint64_t* end, std::uint8_t* mark, std::uint64_t lowest)
{
    unsigned bad = 0;
    for (const std::uint64_t* p = begin; p < end; ++p) {
        const std::uint64_t code = *p & kCodeMask;
        std::uint8_t& m = mark[(code >> 1) - lowest];
        const auto bit = static_cast<std::uint8_t>(1u + (code & 1));
        bad |= m & bit;
        m |= bit;
    }
    for (const std::uint64_t* p = begin; p < end; ++p) {
        std::uint8_t& m = mark[((*p & kCodeMask) >> 1) - lowest];
        bad |= (m + 1u) & 2u; // 1 or 2: one direction alone
        m = 0;
    }
    return bad == 0;
}

enum class PassOutcome { Ok, NotClosed, Cancelled };

/// Files the edges of polygons [first, end) into `out` grouped by chunk of
/// their lower ends and adds their triangles to `acc` (null: no slabs).
/// False when a kept polygon refers past the points; nothing is read from
/// the points before its ids are known to be in range.
template <typename Id, typename T>
bool fileAndIntegrateBlock(const PolygonView<Id>& polys, vtkIdType first, vtkIdType end, vtkIdType pointCount,
    int bits, const ShiftedPoints<T>& point, const std::vector<double>& breaks, double* acc,
    std::uint32_t* narrowOut, std::uint32_t* wideOut, BlockFiling& filing)
{
    const Id* conn = polys.connectivity;
    if (polys.offsets[first] == polys.offsets[end]) {
        filing.range.assign(1, {0, 0});
        return true;
    }
    Id lo = std::numeric_limits<Id>::max();
    Id hi = std::numeric_limits<Id>::min();
    for (Id k = polys.offsets[first]; k < polys.offsets[end]; ++k) {
        lo = std::min(lo, conn[k]);
        hi = std::max(hi, conn[k]);
    }
    if (lo < 0 || hi >= pointCount) {
        // Polygons left out may refer anywhere; the kept ones must not.
        lo = std::numeric_limits<Id>::max();
        hi = 0;
        const bool inRange = forEachKeptPolygon(polys, first, end, [&](const Id* ids, vtkIdType n) {
            for (vtkIdType i = 0; i < n; ++i) {
                if (ids[i] < 0 || ids[i] >= pointCount)
                    return false;
                lo = std::min(lo, ids[i]);
                hi = std::max(hi, ids[i]);
            }
            return true;
        });
        if (!inRange)
            return false;
        if (lo > hi) {
            filing.range.assign(1, {0, 0});
            return true;
        }
    }
    const auto firstChunk = static_cast<std::size_t>(lo) >> bits;
    const std::size_t span = (static_cast<std::size_t>(hi) >> bits) - firstChunk + 1;
    // Every upper end lies within hi - (first point of the first chunk) of
    // its lower end's chunk start: 32 bits hold the block's entries when that fits.
    filing.narrow = static_cast<std::size_t>(hi) - (firstChunk << bits) < (std::size_t(1) << (31 - bits));
    const std::uint64_t localMask = (std::uint64_t(1) << bits) - 1;
    const auto put = [&, bits](std::size_t slot, Id a, Id b) {
        const auto lower = static_cast<std::uint64_t>(std::min(a, b));
        const auto upper = static_cast<std::uint64_t>(std::max(a, b));
        const std::uint64_t forth = a < b ? 1u : 0u;
        if (filing.narrow) {
            narrowOut[slot] = static_cast<std::uint32_t>(
                ((lower & localMask) << (32 - bits)) | ((upper - (lower & ~localMask)) << 1) | forth);
        } else {
            const std::uint64_t e = ((lower & localMask) << kLocalShift) | (upper << 1) | forth;
            wideOut[2 * slot] = static_cast<std::uint32_t>(e);
            wideOut[2 * slot + 1] = static_cast<std::uint32_t>(e >> 32);
        }
    };
    const auto chunkOf = [bits, firstChunk](Id a, Id b) {
        return (static_cast<std::size_t>(std::min(a, b)) >> bits) - firstChunk;
    };
    // One pass files (or, over more than two chunks, counts) and integrates.
    const auto capacity = static_cast<std::size_t>(polys.offsets[end] - polys.offsets[first]);
    std::size_t front = 0, back = capacity;
    std::vector<std::uint32_t> count(span > 2 ? span : 0, 0);
    filing.firstChunk = firstChunk;
    forEachKeptPolygon(polys, first, end, [&](const Id* ids, vtkIdType n) {
        if (span <= 2) {
            for (vtkIdType i = 0; i < n; ++i) {
                const Id a = ids[i];
                const Id b = ids[nextCorner(i, n)];
                const std::size_t second = chunkOf(a, b);
                back -= second;
                put(second ? back : front, a, b);
                front += 1 - second;
            }
        } else {
            for (vtkIdType i = 0; i < n; ++i)
                ++count[chunkOf(ids[i], ids[nextCorner(i, n)])];
        }
        if (!acc)
            return true;
        // Fan triangles of the polygon, each on its own.
        const auto o = point(static_cast<std::size_t>(ids[0]));
        auto prev = point(static_cast<std::size_t>(ids[1]));
        for (vtkIdType t = 1; t + 1 < n; ++t) {
            const auto next = point(static_cast<std::size_t>(ids[t + 1]));
            addCorners(o, prev, next, breaks, acc);
            prev = next;
        }
        return true;
    });
    if (span <= 2) {
        filing.range.assign(span, {0, static_cast<std::uint32_t>(front)});
        if (span == 2)
            filing.range[1] = {static_cast<std::uint32_t>(back), static_cast<std::uint32_t>(capacity)};
        return true;
    }
    filing.range.resize(span);
    std::vector<std::uint32_t> cursor(span);
    for (std::size_t k = 0, at = 0; k < span; at += count[k], ++k) {
        filing.range[k] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + count[k])};
        cursor[k] = static_cast<std::uint32_t>(at);
    }
    forEachKeptPolygon(polys, first, end, [&](const Id* ids, vtkIdType n) {
        for (vtkIdType i = 0; i < n; ++i) {
            const Id a = ids[i];
            const Id b = ids[nextCorner(i, n)];
            put(cursor[chunkOf(a, b)]++, a, b);
        }
        return true;
    });
    return true;
}

/// Checks and integrates the surface. It is closed only when every point is
/// finite and every directed edge a->b of the kept polygons occurs once and
/// its reverse b->a once (closed, manifold along edges, consistently
/// oriented). Each edge is filed under its lower end as (upper end,
/// direction), so one point's group answers for all of its edges to higher
/// points without looking anywhere else. One pass over the polygons files
/// each block's edges in a stretch of its own, sorted by chunk of points,
/// and integrates; a second pass gathers each chunk's edges from the blocks
/// that filed into it and checks its points' groups in the cache. The sums
/// of a surface that proves open are dropped.
template <typename Id, typename T>
PassOutcome checkAndIntegrate(const PolygonView<Id>& polys, const ShiftedPoints<T>& point,
    vtkIdType pointCount, const std::vector<double>& breaks, const std::atomic<bool>* cancel,
    std::vector<double>& sums)
{
    const auto points = static_cast<std::size_t>(pointCount);
    if (points >= kUpperLimit)
        return PassOutcome::NotClosed; // more points than an edge entry can name
    const int bits = chunkBits(points);
    const std::size_t chunks = (points + (std::size_t(1) << bits) - 1) >> bits;
    const vtkIdType blocks = (polys.cellCount + kCellBlock - 1) / kCellBlock;
    const std::size_t width = breaks.size() >= 2 ? (breaks.size() - 1) * 4 : 0;
    // One partial sum per fixed block, added in block order: the result does
    // not depend on how the blocks were scheduled.
    std::vector<double> partial(static_cast<std::size_t>(blocks) * width, 0.0);
    const Id* offsets = polys.offsets;
    // 32-bit entries, and room for 64-bit ones only where the point ids can
    // reach past what 32 bits hold (a fresh buffer costs a page fault per
    // page touched, which on a scan costs as much as filing the edges).
    const auto corners = static_cast<std::size_t>(offsets[polys.cellCount] - offsets[0]);
    geom::LargeBuffer<std::uint32_t> narrowEntries(corners);
    geom::LargeBuffer<std::uint32_t> wideEntries(points > (std::size_t(1) << (31 - bits)) ? 2 * corners : 0);
    std::vector<BlockFiling> filings(static_cast<std::size_t>(blocks));
    std::atomic<bool> closed {true};
    std::atomic<bool> cancelled {false};
    auto corner
        = [&](vtkIdType block) { return static_cast<std::size_t>(offsets[block * kCellBlock] - offsets[0]); };
    auto wideStretch = [&](vtkIdType block) {
        return wideEntries.size() > 0 ? wideEntries.data() + 2 * corner(block) : nullptr;
    };
    auto stretch = [&](vtkIdType block) {
        return filings[static_cast<std::size_t>(block)].narrow ? narrowEntries.data() + corner(block)
                                                               : wideStretch(block);
    };
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, blocks, 1), [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType block = r.begin(); block < r.end(); ++block) {
                if (!closed.load(std::memory_order_relaxed) || cancelled.load(std::memory_order_relaxed))
                    return;
                if (cancel && cancel->load(std::memory_order_relaxed)) {
                    cancelled = true;
                    return;
                }
                const vtkIdType first = block * kCellBlock;
                const vtkIdType end = std::min(polys.cellCount, first + kCellBlock);
                double* acc = width > 0 ? partial.data() + static_cast<std::size_t>(block) * width : nullptr;
                if (!fileAndIntegrateBlock(polys, first, end, pointCount, bits, point, breaks, acc,
                        narrowEntries.data() + corner(block), wideStretch(block),
                        filings[static_cast<std::size_t>(block)])) {
                    closed = false;
                    return;
                }
            }
        });
    if (cancelled)
        return PassOutcome::Cancelled;
    if (!closed)
        return PassOutcome::NotClosed;

    // Which blocks filed edges into each chunk, in block order.
    std::vector<std::uint32_t> chunkStart(chunks + 1, 0);
    auto forEachFiled = [&](auto&& visit) {
        for (vtkIdType block = 0; block < blocks; ++block) {
            const BlockFiling& f = filings[static_cast<std::size_t>(block)];
            for (std::size_t k = 0; k < f.range.size(); ++k) {
                if (f.range[k].second > f.range[k].first)
                    visit(f.firstChunk + k, block);
            }
        }
    };
    forEachFiled([&](std::size_t chunk, vtkIdType) { ++chunkStart[chunk + 1]; });
    for (std::size_t k = 1; k <= chunks; ++k)
        chunkStart[k] += chunkStart[k - 1];
    std::vector<vtkIdType> chunkBlocks(chunkStart[chunks]);
    {
        std::vector<std::uint32_t> cursor(chunkStart.begin(), chunkStart.end() - 1);
        forEachFiled([&](std::size_t chunk, vtkIdType block) { chunkBlocks[cursor[chunk]++] = block; });
    }

    struct ChunkScratch {
        std::vector<std::uint32_t> start; ///< per point: entries so far, or where its group starts
        std::unique_ptr<geom::LargeBuffer<std::uint64_t>> kept; ///< contents undefined, never zero-filled
        std::uint64_t* grouped(std::size_t count)
        {
            if (!kept || kept->size() < count)
                kept = std::make_unique<geom::LargeBuffer<std::uint64_t>>(count);
            return kept->data();
        }
        std::vector<std::uint8_t> mark; ///< all zero between groups
    };
    tbb::enumerable_thread_specific<ChunkScratch> scratch;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
            ChunkScratch& own = scratch.local();
            for (std::size_t chunk = r.begin(); chunk < r.end() && closed.load(std::memory_order_relaxed);
                 ++chunk) {
                const std::size_t firstPoint = chunk << bits;
                const std::size_t pointsHere
                    = std::min(points, firstPoint + (std::size_t(1) << bits)) - firstPoint;
                // x * 0 is 0 for a finite x and NaN otherwise: one sum answers for the chunk.
                T zero = 0;
                for (const T* q = point.xyz + 3 * firstPoint; q < point.xyz + 3 * (firstPoint + pointsHere);
                     ++q)
                    zero += *q * T(0);
                if (zero != T(0)) {
                    closed = false;
                    return;
                }
                auto forEachEntry = [&](auto&& visit) {
                    for (std::uint32_t i = chunkStart[chunk]; i < chunkStart[chunk + 1]; ++i) {
                        const vtkIdType block = chunkBlocks[i];
                        forEachFiledEntry(
                            stretch(block), filings[static_cast<std::size_t>(block)], chunk, bits, visit);
                    }
                };
                // A point is the lower end of a few edges: each point's group
                // goes to a bucket of its own in one pass. Where some point has
                // more than a bucket holds, the groups are counted first instead.
                own.start.assign(pointsHere + 1, 0);
                std::uint64_t* grouped = own.grouped(pointsHere * kBucket);
                std::uint64_t lowest = kCodeMask, highest = 0;
                std::uint32_t fullest = 0;
                std::size_t count = 0;
                forEachEntry([&](std::uint64_t e) {
                    const std::size_t local = e >> kLocalShift;
                    const std::uint32_t filled = own.start[local];
                    grouped[local * kBucket + std::min<std::uint32_t>(filled, kBucket - 1)] = e;
                    own.start[local] = filled + 1;
                    fullest = std::max(fullest, filled + 1);
                    lowest = std::min(lowest, (e & kCodeMask) >> 1);
                    highest = std::max(highest, (e & kCodeMask) >> 1);
                    ++count;
                });
                const bool bucketed = fullest <= kBucket;
                if (!bucketed) {
                    std::fill(own.start.begin(), own.start.end(), 0u);
                    forEachEntry([&](std::uint64_t e) { ++own.start[(e >> kLocalShift) + 1]; });
                    for (std::size_t u = 1; u <= pointsHere; ++u)
                        own.start[u] += own.start[u - 1];
                    grouped = own.grouped(count);
                    // Each start moves to its group's end: groups then run start[u - 1] .. start[u].
                    forEachEntry([&](std::uint64_t e) { grouped[own.start[e >> kLocalShift]++] = e; });
                }
                // Neighbouring points have nearby ids in a scan, so the upper
                // ends of a chunk lie in a short window: marks, else sorting.
                const std::size_t window = highest >= lowest ? highest - lowest + 1 : 0;
                const bool marked = window <= std::max<std::size_t>(65536, 2 * count);
                if (marked && own.mark.size() < window)
                    own.mark.assign(window, 0);
                for (std::size_t u = 0; u < pointsHere; ++u) {
                    std::uint64_t* b = grouped + (bucketed ? u * kBucket : (u == 0 ? 0 : own.start[u - 1]));
                    std::uint64_t* e = bucketed ? b + own.start[u] : grouped + own.start[u];
                    if (!(marked ? edgesPairedMarked(b, e, own.mark.data(), lowest) : edgesPaired(b, e))) {
                        closed = false;
                        return;
                    }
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
    const PassOutcome outcome = checkAndIntegrate(polys, shifted, pointCount, breaks, params.cancel, sums);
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
    if (surface->GetNumberOfVerts() > 0 || surface->GetNumberOfLines() > 0
        || surface->GetNumberOfStrips() > 0)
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
