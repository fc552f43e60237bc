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
#include <iterator>
#include <limits>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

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
/// from the lower end to the upper one). An entry holds the index in its top
/// `bits` and the code below it: in 32 bits where every code of the surface
/// fits below the index, else in 64.
template <typename Entry> struct EntryLayout {
    int shift; ///< bits of the code
    Entry pack(std::size_t local, std::uint64_t code) const
    {
        return static_cast<Entry>((Entry(local) << shift) | static_cast<Entry>(code));
    }
    std::size_t local(Entry e) const { return std::size_t(e >> shift); }
    Entry code(Entry e) const { return e & ((Entry(1) << shift) - 1); }
};
/// Upper ends are named in 46 bits, so that a code (47 bits) and an index of
/// up to 16 bits fit 64.
constexpr std::uint64_t kUpperLimit = std::uint64_t(1) << 46;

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
/// polygons reaches a short run of ids (one that a chunk of 4096 points
/// holds), as on a surface numbered row by row, a chunk takes at least twice
/// that run (up to 4096 points), so that most blocks reach one or two chunks
/// and are read again rather than filed (on a generated 1M-triangle head
/// blocks reach about 2060 ids: chunks of 1024 filed half of them and read the
/// others twice, and with runs counted short only up to 2048 ids its check
/// was taken for points in no spatial order and the call took 30 % longer),
/// but no fewer than 64 chunks where smaller ones give that many, which
/// leaves every thread enough of them (30k triangles made four chunks of
/// 4096, which left half of eight threads idle); where blocks reach far
/// (points numbered in no spatial order), every block files its edges for
/// every chunk and chunks of at least 4096 points keep those lists short.
/// `typicalSpan` is the median id range of a few blocks (typicalBlockSpan).
constexpr std::size_t kShortSpan = std::size_t(1) << 12;
int chunkBits(std::size_t points, std::size_t typicalSpan)
{
    int bits = 12;
    if (typicalSpan <= kShortSpan) {
        bits = 10;
        while (bits < 12 && (std::size_t(1) << bits) < 2 * typicalSpan && (points >> (bits + 1)) >= 64)
            ++bits;
    }
    while (bits < 16 && (points >> bits) > 1024)
        ++bits;
    return bits;
}

/// What the check needs of one block of polygons: the chunks of points its
/// kept polygons' ids reach, and where it files its edges if it does. Ids of
/// neighbouring polygons are close in a scan, so a block nearly always
/// reaches one or two chunks; such a block files nothing, and the check reads
/// its polygons again for each of those chunks, which costs far less than
/// writing its edges out and reading them back. A block reaching further
/// counts its edges by chunk of the lower end as it integrates; once every
/// block has counted, it files them where the edges of each chunk lie
/// together, block after block, so that the check of a chunk reads one run
/// of memory (read from each block's own stretch instead, runs of a few
/// entries each, the check waited on their loads).
struct BlockFiling {
    std::size_t firstChunk = 0;
    std::size_t chunkCount = 0; ///< 0: no kept polygon
    bool filed = false;
    /// Per chunk from firstChunk on: the block's entries [first, end) among
    /// those of all chunks (first is 0 until they are placed).
    std::vector<std::pair<std::size_t, std::size_t>> range;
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

/// Marks `code` at its lower end: nonzero when it was marked already (an
/// edge repeated).
template <typename Entry> std::uint8_t markCode(std::uint8_t* mark, Entry code)
{
    const std::uint8_t was = mark[code];
    mark[code] = 1;
    return was;
}

/// Clears the mark of `code`'s partner (the other direction): nonzero when
/// it was not marked (an edge one way alone).
template <typename Entry> std::uint8_t clearPartner(std::uint8_t* mark, Entry code)
{
    const std::uint8_t was = mark[code ^ 1] ^ 1;
    mark[code ^ 1] = 0;
    return was;
}

/// A check's buffers for 4- and 8-byte entries, one set each, kept from
/// chunk to chunk.
template <template <typename> class Buffers> class ByEntryWidth {
public:
    template <typename Entry> Buffers<Entry>& of()
    {
        if constexpr (sizeof(Entry) == 4)
            return narrow_;
        else
            return wide_;
    }

private:
    Buffers<std::uint32_t> narrow_;
    Buffers<std::uint64_t> wide_;
};

/// Checks the edges of one chunk of points, grouped by lower end: the entries
/// are counted by lower end, placed by lower end in a buffer of their own,
/// and each lower end's few codes are marked, one byte per code, and then
/// read against their partners (the other direction). Codes are kept whole,
/// so the answer is exact; no step branches on the data or waits on a load
/// it cannot run ahead of (a table keyed by edge, probed once per entry,
/// spent most of the check waiting on its loads; sorting each lower end's
/// codes instead, on mispredicted branches). One per thread serves chunk
/// after chunk: its marks are all clear between lower ends.
class ChunkEdgeCheck {
public:
    /// True when every edge of the chunk occurs exactly once in each
    /// direction. [filedFirst, filedLast) are the entries filed for the
    /// chunk; forEachOther(visit) calls visit(local, code) for the edges of
    /// the blocks that filed none, at most `otherBound` of them.
    template <typename Entry, typename ForEachOther>
    bool paired(EntryLayout<Entry> layout, std::size_t pointsHere, const Entry* filedFirst,
        const Entry* filedLast, std::size_t otherBound, ForEachOther&& forEachOther)
    {
        Buffers<Entry>& room = buffers<Entry>();
        if (room.gathered.size() < otherBound)
            room.gathered.resize(otherBound);
        start.assign(pointsHere + 1, 0);
        std::uint32_t* count = start.data() + 1;
        Entry* gathered = room.gathered.data();
        std::size_t others = 0;
        forEachOther([&](std::size_t local, std::uint64_t code) {
            gathered[others++] = layout.pack(local, code);
            ++count[local];
        });
        for (const Entry* e = filedFirst; e < filedLast; ++e)
            ++count[layout.local(*e)];
        const std::size_t total = static_cast<std::size_t>(filedLast - filedFirst) + others;
        if (total == 0)
            return true; // a chunk of unused points
        // count[p] (start[p + 1]) becomes where lower end p's codes begin and
        // is moved on as they are placed: then [start[p], start[p + 1]) are p's.
        std::uint32_t at = 0;
        for (std::size_t p = 0; p < pointsHere; ++p)
            at += std::exchange(count[p], at);
        if (room.byLower.size() < total)
            room.byLower.resize(total);
        Entry* byLower = room.byLower.data();
        // The marks reach the highest code (with its partner): on a surface
        // numbered row by row that is a few rows, not the rest of the points.
        Entry top = 0;
        const auto place = [&](Entry e) {
            const Entry code = layout.code(e);
            top = std::max(top, code);
            byLower[count[layout.local(e)]++] = code;
        };
        std::for_each(filedFirst, filedLast, place);
        std::for_each(gathered, gathered + others, place);
        if (seen.size() <= std::size_t(top | 1))
            seen.resize(std::size_t(top | 1) + 1, 0);
        std::uint8_t* mark = seen.data();
        // A code seen twice at one lower end is an edge repeated; a code whose
        // partner is missing, an edge one way alone. Each code clears its
        // partner's mark once it has read it, so a lower end whose codes pair
        // up leaves every mark clear. A byte per code, not a bit: codes of
        // neighbouring points share words, and each bit's update waited on
        // the last.
        std::uint8_t bad = 0;
        for (std::size_t p = 0; p < pointsHere; ++p) {
            const Entry* first = byLower + start[p];
            const Entry* last = byLower + start[p + 1];
            for (const Entry* c = first; c < last; ++c)
                bad |= markCode(mark, *c);
            for (const Entry* c = first; c < last; ++c)
                bad |= clearPartner(mark, *c);
            if (bad != 0) {
                std::fill(seen.begin(), seen.end(), 0);
                return false;
            }
        }
        return true;
    }

private:
    template <typename Entry> struct Buffers {
        geom::UnfilledVector<Entry> gathered;
        geom::UnfilledVector<Entry> byLower;
    };
    template <typename Entry> Buffers<Entry>& buffers() { return room_.template of<Entry>(); }

    std::vector<std::uint32_t> start;
    std::vector<std::uint8_t> seen;
    ByEntryWidth<Buffers> room_;
};

/// ChunkEdgeCheck for a surface numbered row by row, where each lower end
/// has about three edges and the check reads them again from their blocks:
/// each lower end has kSlots slots of its own, filled as the edges are read,
/// and the few ends with more spill the rest into a list sorted afterwards
/// (counting the edges by lower end first and placing them in a second pass
/// took a third of the check there). On points numbered in no spatial order,
/// where lower ends hold from none to a dozen edges and the slots would
/// spread the writes over a far larger buffer, ChunkEdgeCheck counts and
/// places them. The marks are read as there.
class SlotEdgeCheck {
public:
    /// As ChunkEdgeCheck::paired (`otherBound` is not needed here).
    template <typename Entry, typename ForEachOther>
    bool paired(EntryLayout<Entry> layout, std::size_t pointsHere, const Entry* filedFirst,
        const Entry* filedLast, std::size_t otherBound, ForEachOther&& forEachOther)
    {
        return pairedInSlots(layout, pointsHere, filedFirst, filedLast, forEachOther);
    }

private:
    /// Codes a lower end holds in its own slots.
    static constexpr std::uint32_t kSlots = 8;

    template <typename Entry, typename ForEachOther>
    bool pairedInSlots(EntryLayout<Entry> layout, std::size_t pointsHere, const Entry* filedFirst,
        const Entry* filedLast, ForEachOther& forEachOther)
    {
        Buffers<Entry>& room = buffers<Entry>();
        if (room.slots.size() < pointsHere * kSlots)
            room.slots.resize(pointsHere * kSlots);
        start.assign(pointsHere, 0);
        std::uint32_t* held = start.data();
        Entry* slots = room.slots.data();
        room.spilled.clear();
        Entry top = 0;
        const auto put = [&](std::size_t local, Entry code) {
            const std::uint32_t k = held[local]++;
            top = std::max(top, code);
            if (k < kSlots) [[likely]]
                slots[local * kSlots + k] = code;
            else
                room.spilled.push_back(layout.pack(local, code));
        };
        forEachOther([&](std::size_t local, std::uint64_t code) { put(local, static_cast<Entry>(code)); });
        for (const Entry* e = filedFirst; e < filedLast; ++e)
            put(layout.local(*e), layout.code(*e));
        // The spilled codes of one lower end lie together, in lower end order.
        std::sort(room.spilled.begin(), room.spilled.end());
        std::uint8_t* mark = marks(top);
        std::uint8_t bad = 0;
        const Entry* spill = room.spilled.data();
        for (std::size_t p = 0; p < pointsHere; ++p) {
            const Entry* first = slots + p * kSlots;
            const Entry* last = first + std::min<std::uint32_t>(held[p], kSlots);
            const Entry* spillEnd = spill + (held[p] > kSlots ? held[p] - kSlots : 0);
            for (const Entry* c = first; c < last; ++c)
                bad |= markCode(mark, *c);
            for (const Entry* e = spill; e < spillEnd; ++e)
                bad |= markCode(mark, layout.code(*e));
            for (const Entry* c = first; c < last; ++c)
                bad |= clearPartner(mark, *c);
            for (const Entry* e = spill; e < spillEnd; ++e)
                bad |= clearPartner(mark, layout.code(*e));
            spill = spillEnd;
            if (bad != 0)
                return clearAllMarks();
        }
        return true;
    }

    /// The marks, reaching the highest code (with its partner): on a surface
    /// numbered row by row that is a few rows, not the rest of the points.
    template <typename Entry> std::uint8_t* marks(Entry top)
    {
        if (seen.size() <= std::size_t(top | 1))
            seen.resize(std::size_t(top | 1) + 1, 0);
        return seen.data();
    }
    bool clearAllMarks()
    {
        std::fill(seen.begin(), seen.end(), 0);
        return false;
    }

    template <typename Entry> struct Buffers {
        geom::UnfilledVector<Entry> slots;
        std::vector<Entry> spilled;
    };
    template <typename Entry> Buffers<Entry>& buffers() { return room_.template of<Entry>(); }

    std::vector<std::uint32_t> start;
    std::vector<std::uint8_t> seen;
    ByEntryWidth<Buffers> room_;
};

enum class PassOutcome { Ok, NotClosed, Cancelled };

/// How far ahead in the connectivity (12 triangles) the integration asks for
/// the corner points it will read. A scan whose points are numbered in no
/// spatial order sends every triangle to three far-apart points: waiting for
/// each in turn cost a third of the pass on a 270k-triangle scan.
constexpr std::ptrdiff_t kPrefetchCorners = 3 * 12;

/// Adds the triangles of polygons [first, end) to `acc` (null: no slabs),
/// notes which chunks of points their ids reach, and counts their edges by
/// chunk when they reach more than kUnfiledChunks chunks (fileBlock files
/// them). False when a kept polygon refers past the points; nothing is read
/// from the points before its ids are known to be in range.
template <typename Id, typename T>
bool countAndIntegrateBlock(const PolygonView<Id>& polys, vtkIdType first, vtkIdType end,
    vtkIdType pointCount, int bits, const ShiftedPoints<T>& point, const std::vector<double>& breaks,
    double* acc, BlockFiling& filing)
{
    const Id* conn = polys.connectivity;
    filing.chunkCount = 0;
    filing.filed = false;
    if (polys.offsets[first] == polys.offsets[end])
        return true;
    // In independent lanes, unrolled so that they stay in registers: one
    // running minimum and maximum made every id wait on the comparison
    // before it.
    constexpr int kLanes = 4;
    std::array<Id, kLanes> low, high;
    low.fill(std::numeric_limits<Id>::max());
    high.fill(std::numeric_limits<Id>::min());
    Id k = polys.offsets[first];
    for (; polys.offsets[end] - k >= kLanes; k += kLanes) {
#pragma GCC unroll 4
        for (int lane = 0; lane < kLanes; ++lane) {
            low[lane] = std::min(low[lane], conn[k + lane]);
            high[lane] = std::max(high[lane], conn[k + lane]);
        }
    }
    for (; k < polys.offsets[end]; ++k) {
        low[0] = std::min(low[0], conn[k]);
        high[0] = std::max(high[0], conn[k]);
    }
    Id lo = *std::min_element(low.begin(), low.end());
    Id hi = *std::max_element(high.begin(), high.end());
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
        // A triangle takes its corners as read: handing the fan's last corner
        // on to the next fan triangle went through the stack (splitTriangle
        // takes corners by reference), and every triangle waited on that copy.
        if (n == 3) {
            addCorners(point(static_cast<std::size_t>(ids[0])), point(static_cast<std::size_t>(ids[1])),
                point(static_cast<std::size_t>(ids[2])), breaks, acc);
            return true;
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
    if (filing.filed) {
        filing.range.resize(span);
        for (std::size_t k = 0; k < span; ++k)
            filing.range[k] = {0, count[k]};
    }
    return true;
}

/// Files the edges of polygons [first, end), which countAndIntegrateBlock
/// counted, at the places `filing` gives per chunk of lower ends.
template <typename Id, typename Entry>
void fileBlock(const PolygonView<Id>& polys, vtkIdType first, vtkIdType end, int bits,
    EntryLayout<Entry> layout, const BlockFiling& filing, Entry* entries)
{
    std::vector<std::size_t> cursor(filing.chunkCount);
    for (std::size_t k = 0; k < filing.chunkCount; ++k)
        cursor[k] = filing.range[k].first;
    const std::size_t localMask = (std::size_t(1) << bits) - 1;
    // Without branches: on a surface numbered in no spatial order an edge's
    // direction is a coin toss, which a branch guesses wrong half the time.
    const auto put = [&](Id a, Id b) {
        const auto ua = static_cast<std::size_t>(a);
        const auto ub = static_cast<std::size_t>(b);
        const std::size_t forth = ua < ub ? 1 : 0;
        const std::size_t lower = ub ^ ((ua ^ ub) & (std::size_t(0) - forth));
        const std::size_t upper = ua ^ ub ^ lower;
        const std::uint64_t code = (std::uint64_t(upper - (lower & ~localMask)) << 1) | forth;
        entries[cursor[(lower >> bits) - filing.firstChunk]++] = layout.pack(lower & localMask, code);
    };
    forEachKeptPolygon(polys, first, end, [&](const Id* ids, vtkIdType n) {
        if (n == 3) {
            put(ids[0], ids[1]);
            put(ids[1], ids[2]);
            put(ids[2], ids[0]);
            return true;
        }
        for (vtkIdType i = 0; i < n; ++i)
            put(ids[i], ids[nextCorner(i, n)]);
        return true;
    });
}

/// Checks and integrates the surface. It is closed only when every point is
/// finite and every directed edge a->b of the kept polygons occurs once and
/// its reverse b->a once (closed, manifold along edges, consistently
/// oriented). Each edge is taken under its lower end as (upper end,
/// direction), so the edges under one chunk of points answer for
/// themselves without looking anywhere else. One pass over the polygons
/// integrates and notes which chunks of points each block of polygons
/// reaches (counting the edges of the blocks that reach many); a second
/// files those blocks' edges chunk by chunk; a third checks each chunk, with
/// the edges of the blocks that filed none read again from their polygons.
/// The sums of a surface that proves open are dropped.
template <typename Id, typename T>
PassOutcome checkAndIntegrate(const PolygonView<Id>& polys, const ShiftedPoints<T>& point,
    vtkIdType pointCount, const std::vector<double>& breaks, const std::atomic<bool>* cancel,
    std::vector<double>& sums)
{
    const auto points = static_cast<std::size_t>(pointCount);
    if (points >= kUpperLimit)
        return PassOutcome::NotClosed; // more points than an edge entry can name
    const std::size_t typicalSpan = typicalBlockSpan(polys);
    const bool rowByRow = typicalSpan <= kShortSpan;
    const int bits = chunkBits(points, typicalSpan);
    const std::size_t chunks = (points + (std::size_t(1) << bits) - 1) >> bits;
    const vtkIdType blocks = (polys.cellCount + kCellBlock - 1) / kCellBlock;
    const std::size_t width = breaks.size() >= 2 ? (breaks.size() - 1) * 4 : 0;
    // One partial sum per fixed block, added in block order: the result does
    // not depend on how the blocks were scheduled.
    std::vector<double> partial(static_cast<std::size_t>(blocks) * width, 0.0);
    const Id* offsets = polys.offsets;
    std::vector<BlockFiling> filings(static_cast<std::size_t>(blocks));
    std::atomic<bool> closed {true};
    std::atomic<bool> cancelled {false};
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
                if (!countAndIntegrateBlock(polys, first, end, pointCount, bits, point, breaks, acc,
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

    // The filed entries of each chunk lie together, block after block; the
    // blocks that filed nothing are listed under each chunk they reach.
    std::vector<std::size_t> filedStart(chunks + 1, 0);
    std::vector<std::uint32_t> chunkStart(chunks + 1, 0);
    std::vector<vtkIdType> filedBlocks;
    for (vtkIdType block = 0; block < blocks; ++block) {
        const BlockFiling& f = filings[static_cast<std::size_t>(block)];
        if (f.filed)
            filedBlocks.push_back(block);
        for (std::size_t k = 0; k < f.chunkCount; ++k) {
            if (f.filed)
                filedStart[f.firstChunk + k + 1] += f.range[k].second;
            else
                ++chunkStart[f.firstChunk + k + 1];
        }
    }
    for (std::size_t k = 1; k <= chunks; ++k) {
        filedStart[k] += filedStart[k - 1];
        chunkStart[k] += chunkStart[k - 1];
    }
    std::vector<vtkIdType> chunkBlocks(chunkStart[chunks]);
    {
        std::vector<std::size_t> filedAt(filedStart.begin(), filedStart.end() - 1);
        std::vector<std::uint32_t> cursor(chunkStart.begin(), chunkStart.end() - 1);
        for (vtkIdType block = 0; block < blocks; ++block) {
            BlockFiling& f = filings[static_cast<std::size_t>(block)];
            for (std::size_t k = 0; k < f.chunkCount; ++k) {
                if (f.filed) {
                    const std::size_t n = f.range[k].second;
                    f.range[k] = {filedAt[f.firstChunk + k], filedAt[f.firstChunk + k] + n};
                    filedAt[f.firstChunk + k] += n;
                } else {
                    chunkBlocks[cursor[f.firstChunk + k]++] = block;
                }
            }
        }
    }

    const auto fileAndCheck = [&]<typename Entry, typename Check>(EntryLayout<Entry> layout, const Check*) {
        // Taken from the ordinary heap, not freshly mapped: fresh pages were
        // zeroed by the kernel on first touch in every call; the heap hands
        // the same pages back to the next call.
        const auto entries = std::make_unique_for_overwrite<Entry[]>(filedStart[chunks]);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, filedBlocks.size(), 1),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i < r.end(); ++i) {
                    const vtkIdType first = filedBlocks[i] * kCellBlock;
                    fileBlock(polys, first, std::min(polys.cellCount, first + kCellBlock), bits, layout,
                        filings[static_cast<std::size_t>(filedBlocks[i])], entries.get());
                }
            });
        tbb::enumerable_thread_specific<Check> checks;
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, chunks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
                Check& check = checks.local();
                for (std::size_t chunk = r.begin(); chunk < r.end() && closed.load(std::memory_order_relaxed);
                     ++chunk) {
                    const std::size_t firstPoint = chunk << bits;
                    const std::size_t pointsHere
                        = std::min(points, firstPoint + (std::size_t(1) << bits)) - firstPoint;
                    if (!allFinite(point.xyz + 3 * firstPoint, point.xyz + 3 * (firstPoint + pointsHere))) {
                        closed = false;
                        return;
                    }
                    // A block that filed nothing has at most one edge per corner here.
                    std::size_t otherBound = 0;
                    for (std::uint32_t i = chunkStart[chunk]; i < chunkStart[chunk + 1]; ++i) {
                        const vtkIdType first = chunkBlocks[i] * kCellBlock;
                        otherBound += static_cast<std::size_t>(
                            offsets[std::min(polys.cellCount, first + kCellBlock)] - offsets[first]);
                    }
                    const bool paired = check.paired(layout, pointsHere, entries.get() + filedStart[chunk],
                        entries.get() + filedStart[chunk + 1], otherBound, [&](auto&& visit) {
                            for (std::uint32_t i = chunkStart[chunk]; i < chunkStart[chunk + 1]; ++i) {
                                const vtkIdType first = chunkBlocks[i] * kCellBlock;
                                forEachChunkEdge(polys, first, std::min(polys.cellCount, first + kCellBlock),
                                    bits, firstPoint, visit);
                            }
                        });
                    if (!paired) {
                        closed = false;
                        return;
                    }
                }
            });
    };
    // Codes are below 2 * points: 32 bits hold them below a local index where that fits.
    // A surface numbered row by row (blocks reaching short runs of ids) checks in slots.
    const auto check = [&](const auto* kind) {
        if (points <= (std::size_t(1) << (31 - bits)))
            fileAndCheck(EntryLayout<std::uint32_t> {32 - bits}, kind);
        else
            fileAndCheck(EntryLayout<std::uint64_t> {64 - bits}, kind);
    };
    if (rowByRow)
        check(static_cast<const SlotEdgeCheck*>(nullptr));
    else
        check(static_cast<const ChunkEdgeCheck*>(nullptr));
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
