#include "tools/headanalysis/SlabVolumeIntegration.h"

#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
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

constexpr vtkIdType kCellBlock = 1024;

/// The check takes each edge under its lower end point as that point's index
/// within its chunk of points and a code: the upper end counted from the
/// chunk's first point, times 2, plus the direction (1 when the edge runs
/// from the lower end to the upper one). A filed edge in 64 bits holds the
/// index in the top 16 bits and below it the same code with the upper end
/// counted from 0.
constexpr int kLocalShift = 48;
/// Upper ends are named in 46 bits, so that a key of the check's table (upper
/// end, lower end's index in up to 16 bits, two direction bits) fits 64.
constexpr std::uint64_t kUpperLimit = std::uint64_t(1) << 46;
constexpr std::uint64_t kCodeMask = (std::uint64_t(1) << kLocalShift) - 1; ///< upper end and direction

/// The median, over up to 15 blocks of polygons spread over the surface, of
/// the range of point ids a block refers to (its highest id less its lowest).
/// The samples are read in parallel: read in turn they took a tenth of the
/// whole call on a 30k-triangle head (half its blocks are sampled there).
template <typename Id> std::size_t typicalBlockSpan(const PolygonView<Id>& polys)
{
    constexpr vtkIdType kSamples = 15;
    const vtkIdType blocks = (polys.cellCount + kCellBlock - 1) / kCellBlock;
    const vtkIdType samples = std::min<vtkIdType>(blocks, kSamples);
    constexpr auto kNone = std::numeric_limits<std::size_t>::max();
    std::array<std::size_t, kSamples> sampled;
    sampled.fill(kNone);
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, samples, 1), [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType k = r.begin(); k < r.end(); ++k) {
                const vtkIdType first = (blocks * (2 * k + 1) / (2 * samples)) * kCellBlock;
                const vtkIdType end = std::min(polys.cellCount, first + kCellBlock);
                if (polys.offsets[first] == polys.offsets[end])
                    continue;
                const auto [lo, hi] = std::minmax_element(
                    polys.connectivity + polys.offsets[first], polys.connectivity + polys.offsets[end]);
                sampled[static_cast<std::size_t>(k)]
                    = static_cast<std::size_t>(*hi) - static_cast<std::size_t>(*lo);
            }
        });
    std::vector<std::size_t> spans;
    std::copy_if(
        sampled.begin(), sampled.end(), std::back_inserter(spans), [](std::size_t v) { return v != kNone; });
    if (spans.empty())
        return 0;
    std::nth_element(spans.begin(), spans.begin() + spans.size() / 2, spans.end());
    return spans[spans.size() / 2];
}

/// Points are checked in chunks of 2^bits consecutive ids, few enough that
/// the table of which block meets which chunk stays small. Where a block of
/// polygons reaches a short run of ids, as on a surface numbered row by row,
/// chunks of 1024 points keep each thread's edge table small (64 KiB) and
/// give a small surface enough chunks for every thread (30k triangles made
/// four chunks of 4096, which left half of eight threads idle); where blocks reach far
/// (points numbered in no spatial order), every block files its edges for
/// every chunk and chunks of at least 4096 points keep those lists short.
/// `typicalSpan` is the median id range of a few blocks (typicalBlockSpan).
int chunkBits(std::size_t points, std::size_t typicalSpan)
{
    int bits = typicalSpan <= (std::size_t(1) << 11) ? 10 : 12;
    while (bits < 16 && (points >> bits) > 1024)
        ++bits;
    return bits;
}

/// What the check needs of one block of polygons: the chunks of points its
/// kept polygons' ids reach, and where it filed its edges if it did. Ids of
/// neighbouring polygons are close in a scan, so a block nearly always
/// reaches one or two chunks; such a block files nothing, and the check reads
/// its polygons again for each of those chunks, which costs far less than
/// writing its edges out and reading them back. A block reaching further
/// files its edges, counted by chunk of the lower end, in its own stretch of
/// the edge array (the block's share of the connectivity, so no counting
/// pass over the whole surface is needed to place it).
///
/// Where the block's ids allow, a filed entry takes 32 bits: the index within
/// the chunk in the top `bits`, below it the code. Otherwise it takes 64 bits
/// as two halves of the 64-bit form, with the upper end counted from 0.
struct BlockFiling {
    std::size_t firstChunk = 0;
    std::size_t chunkCount = 0; ///< 0: no kept polygon
    bool filed = false;
    bool narrow = true;
    /// Entries [first, end) of the stretch per chunk from firstChunk on.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> range;
};

/// Blocks reaching at most this many chunks are read again instead of filed.
constexpr std::size_t kUnfiledChunks = 2;

/// Calls visit(local, code) for each edge of the kept polygons of
/// [first, end) whose lower end lies in the chunk starting at `chunkBase`.
template <typename Id, typename Visit>
inline void forEachChunkEdge(const PolygonView<Id>& polys, vtkIdType first, vtkIdType end, int bits,
    std::size_t chunkBase, Visit&& visit)
{
    const auto chunk = chunkBase >> bits;
    const auto edge = [&](std::size_t a, std::size_t b) {
        const std::size_t lower = std::min(a, b);
        if ((lower >> bits) == chunk)
            visit(lower - chunkBase, (std::uint64_t(std::max(a, b) - chunkBase) << 1) | (a < b ? 1u : 0u));
    };
    forEachKeptPolygon(polys, first, end, [&](const Id* ids, vtkIdType n) {
        if (n == 3) {
            const auto a = static_cast<std::size_t>(ids[0]);
            const auto b = static_cast<std::size_t>(ids[1]);
            const auto c = static_cast<std::size_t>(ids[2]);
            edge(a, b);
            edge(b, c);
            edge(c, a);
            return true;
        }
        for (vtkIdType i = 0; i < n; ++i)
            edge(static_cast<std::size_t>(ids[i]), static_cast<std::size_t>(ids[nextCorner(i, n)]));
        return true;
    });
}

/// Calls visit(local, code) with each entry a block filed in `stretch` under
/// `chunk`.
template <typename Visit>
inline void forEachFiledEntry(
    const std::uint32_t* stretch, const BlockFiling& filing, std::size_t chunk, int bits, Visit&& visit)
{
    const auto [first, end] = filing.range[chunk - filing.firstChunk];
    if (filing.narrow) {
        const int shift = 32 - bits;
        const std::uint32_t below = (std::uint32_t(1) << shift) - 1;
        for (const std::uint32_t* e = stretch + first; e < stretch + end; ++e)
            visit(std::size_t(*e >> shift), std::uint64_t(*e & below));
        return;
    }
    const std::uint64_t base = std::uint64_t(chunk << bits) << 1;
    for (const std::uint32_t* e = stretch + 2 * first; e < stretch + 2 * end; e += 2) {
        const std::uint64_t entry = std::uint64_t(e[0]) | (std::uint64_t(e[1]) << 32);
        visit(std::size_t(entry >> kLocalShift), (entry & kCodeMask) - base);
    }
}

/// True when no value of [begin, end) is infinite or NaN: x * 0 is 0 for a
/// finite x and NaN otherwise, summed in independent lanes so that the loop
/// vectorises.
template <typename T> bool allFinite(const T* begin, const T* end)
{
    constexpr int kLanes = 8;
    std::array<T, kLanes> lane {};
    const T* q = begin;
    for (; end - q >= kLanes; q += kLanes) {
        for (int k = 0; k < kLanes; ++k)
            lane[k] += q[k] * T(0);
    }
    T zero = 0;
    for (; q < end; ++q)
        zero += *q * T(0);
    for (const T v : lane)
        zero += v;
    return zero == T(0);
}

/// The edges of one chunk of points, each under its key (upper end counted
/// from the chunk's first point, then the lower end's index within the chunk)
/// with one bit per direction seen, in an open-addressed table with linear
/// probing. Keys are stored whole, so the answer is exact. A slot takes 32
/// bits where every key of the chunk fits 30 (upper ends within 2^(30 - bits)
/// of the chunk's first point, as on any surface of up to a quarter of a
/// million points) and 64 bits otherwise: the probes miss the cache, and the
/// narrow table is half the size. One table per thread serves chunk after
/// chunk: it is all zero between chunks.
class ChunkEdgeTable {
public:
    /// True when every edge of the chunk occurs exactly once in each
    /// direction. `upperReach` bounds the upper ends counted from the chunk's
    /// first point; `filedHere` is how many entries the blocks filed for
    /// it. forEachEntry(visit) calls visit(local, code) for each entry of
    /// the chunk and may be called again: a table that fills up
    /// grows and the chunk is taken anew.
    template <typename ForEachEntry>
    bool paired(std::size_t pointsHere, std::size_t filedHere, int bits, std::size_t upperReach,
        ForEachEntry&& forEachEntry)
    {
        if (upperReach <= (std::size_t(1) << (30 - bits)))
            return pairedIn(narrow, pointsHere, filedHere, bits, forEachEntry);
        return pairedIn(wide, pointsHere, filedHere, bits, forEachEntry);
    }

private:
    template <typename Slot> struct Slots {
        std::vector<Slot> slots;
        int shift = 64;

        void resize(std::size_t count)
        {
            slots.assign(count, 0);
            shift = 64 - std::countr_zero(count);
        }
    };

    template <typename Slot, typename ForEachEntry>
    static bool pairedIn(
        Slots<Slot>& room, std::size_t pointsHere, std::size_t filedHere, int bits, ForEachEntry& forEachEntry)
    {
        // About three edges per point on a scan: a quarter to a half full.
        // Where points are numbered in no spatial order, the chunks of low
        // ids hold nearly every edge of their points (an edge is taken
        // under its lower end) and the filed entries, two per edge, size
        // the table instead: at three quarters full its probes grew long.
        if (const std::size_t wanted = std::bit_ceil(std::max<std::size_t>({8 * pointsHere, filedHere, 1024}));
            room.slots.size() < wanted)
            room.resize(wanted);
        for (;;) {
            Slot* table = room.slots.data();
            const int shift = room.shift;
            const std::size_t mask = room.slots.size() - 1;
            const std::size_t limit = room.slots.size() / 4 * 3;
            std::size_t used = 0;
            Slot bad = 0;
            bool full = false;
            forEachEntry([&](std::size_t local, std::uint64_t code) {
                const auto key = static_cast<Slot>(((code >> 1) << bits) | local);
                const auto bit = static_cast<Slot>(1 + (code & 1));
                for (std::size_t i = (std::uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift;;
                     i = (i + 1) & mask) {
                    const Slot slot = table[i];
                    if (slot == 0) {
                        if (used == limit) {
                            full = true;
                            return;
                        }
                        table[i] = static_cast<Slot>((key << 2) | bit);
                        ++used;
                        return;
                    }
                    if ((slot >> 2) == key) {
                        bad |= slot & bit; // this direction seen before
                        table[i] = slot | bit;
                        return;
                    }
                }
            });
            // Each edge must have been seen both ways (direction bits 3; 1 or
            // 2 is one way alone, 0 an empty slot); the table is emptied. A
            // chunk of unused points left it empty.
            if (used > 0) {
                for (std::size_t i = 0; i <= mask; ++i) {
                    bad |= ((table[i] & 3) + 1) & 2;
                    table[i] = 0;
                }
            }
            if (!full)
                return bad == 0;
            room.resize(2 * room.slots.size());
        }
    }

    Slots<std::uint32_t> narrow;
    Slots<std::uint64_t> wide;
};

enum class PassOutcome { Ok, NotClosed, Cancelled };

/// How far ahead in the connectivity (12 triangles) the integration asks for
/// the corner points it will read. A scan whose points are numbered in no
/// spatial order sends every triangle to three far-apart points: waiting for
/// each in turn cost a third of the pass on a 270k-triangle scan.
constexpr std::ptrdiff_t kPrefetchCorners = 3 * 12;

/// Adds the triangles of polygons [first, end) to `acc` (null: no slabs),
/// notes which chunks of points their ids reach, and files their edges into
/// `narrowOut` or `wideOut` when they reach more than kUnfiledChunks chunks.
/// False when a kept polygon refers past the points; nothing is read from
/// the points before its ids are known to be in range.
template <typename Id, typename T>
bool fileAndIntegrateBlock(const PolygonView<Id>& polys, vtkIdType first, vtkIdType end, vtkIdType pointCount,
    int bits, const ShiftedPoints<T>& point, const std::vector<double>& breaks, double* acc,
    std::uint32_t* narrowOut, std::uint32_t* wideOut, BlockFiling& filing)
{
    const Id* conn = polys.connectivity;
    filing.chunkCount = 0;
    filing.filed = false;
    if (polys.offsets[first] == polys.offsets[end])
        return true;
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
        if (lo > hi)
            return true;
    }
    const auto firstChunk = static_cast<std::size_t>(lo) >> bits;
    const std::size_t span = (static_cast<std::size_t>(hi) >> bits) - firstChunk + 1;
    filing.firstChunk = firstChunk;
    filing.chunkCount = span;
    filing.filed = span > kUnfiledChunks;
    const auto chunkOf = [bits, firstChunk](Id a, Id b) {
        return (static_cast<std::size_t>(std::min(a, b)) >> bits) - firstChunk;
    };
    // One pass counts the edges per chunk if they are to be filed, and integrates.
    const Id* connEnd = conn + polys.offsets[end];
    std::vector<std::uint32_t> count(filing.filed ? span : 0, 0);
    forEachKeptPolygon(polys, first, end, [&](const Id* ids, vtkIdType n) {
        if (filing.filed) {
            if (n == 3) {
                ++count[chunkOf(ids[0], ids[1])];
                ++count[chunkOf(ids[1], ids[2])];
                ++count[chunkOf(ids[2], ids[0])];
            } else {
                for (vtkIdType i = 0; i < n; ++i)
                    ++count[chunkOf(ids[i], ids[nextCorner(i, n)])];
            }
        }
        if (!acc)
            return true;
        // Only ids inside the block are read, and only points that exist are
        // asked for (a polygon left out may refer anywhere).
        if (ids + kPrefetchCorners + 3 <= connEnd) {
            for (int k = 0; k < 3; ++k) {
                const auto ahead = static_cast<std::size_t>(ids[kPrefetchCorners + k]);
                if (ahead < static_cast<std::size_t>(pointCount))
                    __builtin_prefetch(point.xyz + 3 * ahead);
            }
        }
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
    if (!filing.filed)
        return true;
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
    filing.range.resize(span);
    std::vector<std::uint32_t> cursor(span);
    for (std::size_t k = 0, at = 0; k < span; at += count[k], ++k) {
        filing.range[k] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(at + count[k])};
        cursor[k] = static_cast<std::uint32_t>(at);
    }
    forEachKeptPolygon(polys, first, end, [&](const Id* ids, vtkIdType n) {
        if (n == 3) {
            put(cursor[chunkOf(ids[0], ids[1])]++, ids[0], ids[1]);
            put(cursor[chunkOf(ids[1], ids[2])]++, ids[1], ids[2]);
            put(cursor[chunkOf(ids[2], ids[0])]++, ids[2], ids[0]);
            return true;
        }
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
/// oriented). Each edge is taken under its lower end as (upper end,
/// direction), so the edges under one chunk of points answer for
/// themselves without looking anywhere else. One pass over the polygons
/// integrates and notes which chunks of points each block of polygons
/// reaches (filing the edges of the rare block that reaches many); a second
/// pass gathers each chunk's edges from the blocks that reach it and checks
/// them in a table that stays in the cache. The sums of a surface that
/// proves open are dropped.
template <typename Id, typename T>
PassOutcome checkAndIntegrate(const PolygonView<Id>& polys, const ShiftedPoints<T>& point,
    vtkIdType pointCount, const std::vector<double>& breaks, const std::atomic<bool>* cancel,
    std::vector<double>& sums)
{
    const auto points = static_cast<std::size_t>(pointCount);
    if (points >= kUpperLimit)
        return PassOutcome::NotClosed; // more points than an edge entry can name
    const int bits = chunkBits(points, typicalBlockSpan(polys));
    const std::size_t chunks = (points + (std::size_t(1) << bits) - 1) >> bits;
    const vtkIdType blocks = (polys.cellCount + kCellBlock - 1) / kCellBlock;
    const std::size_t width = breaks.size() >= 2 ? (breaks.size() - 1) * 4 : 0;
    // One partial sum per fixed block, added in block order: the result does
    // not depend on how the blocks were scheduled.
    std::vector<double> partial(static_cast<std::size_t>(blocks) * width, 0.0);
    const Id* offsets = polys.offsets;
    // Room for every block's entries: only the pages of blocks that file are
    // ever touched. 64-bit room only where the point ids can reach past what
    // 32 bits hold. Taken from the ordinary heap, not freshly mapped: a
    // surface in no spatial order files nearly every block, and fresh pages
    // were zeroed by the kernel on first touch in every call (a twentieth of
    // the work on a 270k-triangle scan); the heap hands the same pages back
    // to the next call.
    const auto corners = static_cast<std::size_t>(offsets[polys.cellCount] - offsets[0]);
    const std::size_t wideCount = points > (std::size_t(1) << (31 - bits)) ? 2 * corners : 0;
    const auto narrowEntries = std::make_unique_for_overwrite<std::uint32_t[]>(corners);
    const auto wideEntries = std::make_unique_for_overwrite<std::uint32_t[]>(wideCount);
    std::vector<BlockFiling> filings(static_cast<std::size_t>(blocks));
    std::atomic<bool> closed {true};
    std::atomic<bool> cancelled {false};
    auto corner
        = [&](vtkIdType block) { return static_cast<std::size_t>(offsets[block * kCellBlock] - offsets[0]); };
    auto wideStretch
        = [&](vtkIdType block) { return wideCount > 0 ? wideEntries.get() + 2 * corner(block) : nullptr; };
    auto stretch = [&](vtkIdType block) {
        return filings[static_cast<std::size_t>(block)].narrow ? narrowEntries.get() + corner(block)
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
                        narrowEntries.get() + corner(block), wideStretch(block),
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

    // Which blocks reach each chunk, in block order; a block that filed
    // counts only where it filed something.
    std::vector<std::uint32_t> chunkStart(chunks + 1, 0);
    auto forEachReach = [&](auto&& visit) {
        for (vtkIdType block = 0; block < blocks; ++block) {
            const BlockFiling& f = filings[static_cast<std::size_t>(block)];
            for (std::size_t k = 0; k < f.chunkCount; ++k) {
                if (!f.filed || f.range[k].second > f.range[k].first)
                    visit(f.firstChunk + k, block);
            }
        }
    };
    forEachReach([&](std::size_t chunk, vtkIdType) { ++chunkStart[chunk + 1]; });
    for (std::size_t k = 1; k <= chunks; ++k)
        chunkStart[k] += chunkStart[k - 1];
    std::vector<vtkIdType> chunkBlocks(chunkStart[chunks]);
    {
        std::vector<std::uint32_t> cursor(chunkStart.begin(), chunkStart.end() - 1);
        forEachReach([&](std::size_t chunk, vtkIdType block) { chunkBlocks[cursor[chunk]++] = block; });
    }

    tbb::enumerable_thread_specific<ChunkEdgeTable> tables;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
            ChunkEdgeTable& table = tables.local();
            for (std::size_t chunk = r.begin(); chunk < r.end() && closed.load(std::memory_order_relaxed);
                 ++chunk) {
                const std::size_t firstPoint = chunk << bits;
                const std::size_t pointsHere
                    = std::min(points, firstPoint + (std::size_t(1) << bits)) - firstPoint;
                if (!allFinite(point.xyz + 3 * firstPoint, point.xyz + 3 * (firstPoint + pointsHere))) {
                    closed = false;
                    return;
                }
                std::size_t filedHere = 0;
                for (std::uint32_t i = chunkStart[chunk]; i < chunkStart[chunk + 1]; ++i) {
                    const BlockFiling& f = filings[static_cast<std::size_t>(chunkBlocks[i])];
                    if (f.filed)
                        filedHere += f.range[chunk - f.firstChunk].second - f.range[chunk - f.firstChunk].first;
                }
                const bool paired = table.paired(pointsHere, filedHere, bits, points - firstPoint, [&](auto&& visit) {
                    for (std::uint32_t i = chunkStart[chunk]; i < chunkStart[chunk + 1]; ++i) {
                        const vtkIdType block = chunkBlocks[i];
                        const BlockFiling& f = filings[static_cast<std::size_t>(block)];
                        if (f.filed) {
                            forEachFiledEntry(stretch(block), f, chunk, bits, visit);
                        } else {
                            const vtkIdType first = block * kCellBlock;
                            forEachChunkEdge(polys, first, std::min(polys.cellCount, first + kCellBlock),
                                bits, firstPoint, visit);
                        }
                    }
                });
                if (!paired) {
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
