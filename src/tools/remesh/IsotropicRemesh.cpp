#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "tools/remesh/IsotropicRemesh.h"

#include "scene/GeometryInputChecks.h"
#include "tools/remesh/ClosestTriangleGrid.h"
#include "tools/remesh/RemeshInput.h"
#include "tools/remesh/RemeshMath.h"
#include "tools/remesh/VertexColorTransfer.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <queue>
#include <tuple>
#include <vector>

using remesh_detail::ClosestTriangleGrid;
using remesh_detail::copyOf;
using remesh_math::Vec3;

namespace {

using EdgeKey = std::uint64_t;
constexpr double kTiny = 1e-14;
constexpr std::size_t kMaxPoints = 536870911;
constexpr std::size_t kGrain = 2048;

EdgeKey edgeKey(int a, int b)
{
    if (a > b)
        std::swap(a, b);
    return (static_cast<EdgeKey>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}
int keyLow(EdgeKey k)
{
    return static_cast<int>(k >> 32);
}
int keyHigh(EdgeKey k)
{
    return static_cast<int>(k & 0xffffffffu);
}

/// The edges a pass works through, in the order `Before` gives: the pass's
/// first edges sorted once, side by side, and the few pushed later on a
/// heap, popped as one queue. Popping from the sorted run costs no heap
/// work, which is most of a pass's pops.
template <class Entry, class Before> class EdgeQueue {
public:
    explicit EdgeQueue(std::vector<Entry> first)
        : sorted_(std::move(first))
    {
        tbb::parallel_sort(sorted_.begin(), sorted_.end(), Before {});
    }
    bool empty() const { return next_ == sorted_.size() && later_.empty(); }
    Entry pop()
    {
        if (next_ < sorted_.size() && (later_.empty() || !Before {}(later_.top(), sorted_[next_])))
            return sorted_[next_++];
        Entry top = later_.top();
        later_.pop();
        return top;
    }
    void push(const Entry& entry) { later_.push(entry); }

private:
    struct After {
        bool operator()(const Entry& x, const Entry& y) const { return Before {}(y, x); }
    };
    std::vector<Entry> sorted_;
    std::size_t next_ = 0;
    std::priority_queue<Entry, std::vector<Entry>, After> later_;
};

using SplitEntry = std::pair<double, EdgeKey>;
/// Longest first; among equal lengths the larger key first.
using SplitQueue = EdgeQueue<SplitEntry, std::greater<SplitEntry>>;

/// Working mesh of one remesh call: triangle records are never removed
/// (alive flags), vertex-triangle lists are compacted lazily by their readers.
class IsotropicRemesher {
public:
    std::vector<Vec3> points;
    std::vector<std::array<int, 3>> triangles;
    std::vector<std::uint8_t> triangleAlive;
    std::vector<std::uint8_t> vertexUsed;
    std::vector<std::uint8_t> vertexLocked;
    std::vector<std::vector<int>> vertexTriangles;
    /// Set where a vertex's triangle list may hold dead, foreign or repeated
    /// records; a clean list is left alone by `compact`.
    std::vector<std::uint8_t> vertexListDirty;
    std::int64_t liveTriangleCount = 0;
    std::size_t maxTriangleRecords = 0;
    /// Every 3-point cell of the input with valid ids (degenerate ones too): the surface projected onto.
    std::vector<std::array<int, 3>> sourceTriangles;

    bool build(vtkPolyData* input);
    void lockVertices();
    std::vector<EdgeKey> collectEdges() const;
    /// Every current edge with its length, in key order.
    std::vector<std::pair<double, EdgeKey>> measuredEdges() const;
    double edgeLength(int a, int b) const { return remesh_math::distance(points[a], points[b]); }
    void splitPass(double high);
    void collapsePass(double low, double high);
    void flipPass();
    /// Flips the edges that fail the angle test where that widens the pair's
    /// smallest angle, folds the surface no further and, for a pair without a
    /// corner under 35 degrees, takes it no farther off `surface`.
    void delaunayPass(const ClosestTriangleGrid& surface);
    void tangentialRelaxation();
    void projectToSurface(const ClosestTriangleGrid& surface);
    /// Moves the free corners of triangles under 25 degrees to the middle of
    /// their neighbours on `surface`, where that widens the angles around them.
    void easeSmallAngles(const ClosestTriangleGrid& surface);
    vtkSmartPointer<vtkPolyData> output() const;

private:
    struct EdgeFaces {
        int count = 0;
        int first[2] = {-1, -1};
    };

    /// The two triangles of an edge (a, b): tA runs a -> b, tB runs b -> a;
    /// c and d are their third corners.
    struct FlipQuad {
        int a, b, c, d, tA, tB;
    };

    std::vector<int> neighboursA_;
    std::vector<int> neighboursB_;

    bool contains(int t, int v) const
    {
        const auto& tri = triangles[t];
        return tri[0] == v || tri[1] == v || tri[2] == v;
    }
    Vec3 normal(int t) const
    {
        const auto& tri = triangles[t];
        return remesh_math::triangleNormal(points[tri[0]], points[tri[1]], points[tri[2]]);
    }
    Vec3 normalWithMoved(int t, int v, const Vec3& at) const;
    void compact(int v);
    /// Compacts the triangle list of every used vertex, side by side.
    void compactAll();
    EdgeFaces edgeTriangles(int a, int b);
    void vertexNeighbours(int v, std::vector<int>& out);
    /// As edgeTriangles and vertexNeighbours, reading a's (v's) list as it
    /// is: it must be compact. Safe beside other readers.
    EdgeFaces facesOf(int a, int b) const;
    void neighboursOf(int v, std::vector<int>& out) const;
    int addTriangle(int a, int b, int c);
    void splitEdge(int a, int b, const EdgeFaces& faces, double length, double high, SplitQueue& queue);
    /// 0: `from` may collapse into `to`; 1: refused, an edge would be longer
    /// than `high`; 2: refused, a triangle would turn over. `from`'s list must be compact.
    int collapseRefusal(
        int from, int to, const std::vector<int>& fromNeighbours, int t1, int t2, double high) const;
    /// Which end of edge a-b collapses into which (false: the edge stays),
    /// from the edge's triangles and both ends' neighbours; a's and b's
    /// lists must be compact.
    bool collapseWay(int a, int b, const EdgeFaces& faces, const std::vector<int>& neighboursA,
        const std::vector<int>& neighboursB, double high, int& from, int& to) const;
    void applyCollapse(int from, int to, int t1, int t2);
    /// True when moving the end that a collapse of a-b tries first (a, or b
    /// when a is locked) would stretch one of its edges beyond `high`;
    /// `firstNeighbours` are that end's neighbours.
    bool firstTryStretches(int a, int b, const std::vector<int>& firstNeighbours, double high) const;
    bool collapseEdge(int a, int b, double high, int& survivor);
    /// The quad around edge a-b, reading a's list as it is (it must be compact).
    bool quadOf(int a, int b, FlipQuad& quad) const;
    bool flipQuad(int a, int b, FlipQuad& quad);
    /// Why the quad's edge flips: 0 it does not, 1 for valence, 2 for a poor
    /// triangle. The lists of its four corners must be compact.
    int flipReason(const FlipQuad& q, const std::vector<int>& valence) const;
    /// False where the new diagonal exists already or a locked corner would
    /// be left with only rim edges; the corners' lists must be compact.
    bool flipFits(const FlipQuad& q) const;
    void applyFlip(const FlipQuad& q);
    /// True when the quad's flipped pair has its centres, summed, no farther
    /// from the surface than the pair now.
    bool flipStaysOnSurface(const FlipQuad& q, const ClosestTriangleGrid& surface) const;
    bool tryFlip(int a, int b, std::vector<int>& valence, FlipQuad& q);
    bool flipKeepsOrientation(int a, int b, int c, int d, int tA, int tB) const;
    bool moveKeepsOrientation(int v, const Vec3& trial);
};

void IsotropicRemesher::compact(int v)
{
    if (!vertexListDirty[v])
        return;
    vertexListDirty[v] = 0;
    auto& list = vertexTriangles[v];
    std::size_t kept = 0;
    for (std::size_t r = 0; r < list.size(); ++r) {
        const int t = list[r];
        if (!triangleAlive[t] || !contains(t, v))
            continue;
        // A record can be listed twice after a flip brings a vertex back into it.
        if (std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept), t)
            != list.begin() + static_cast<std::ptrdiff_t>(kept))
            continue;
        list[kept++] = t;
    }
    list.resize(kept);
}

void IsotropicRemesher::compactAll()
{
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), kGrain), [&](const auto& r) {
        for (std::size_t v = r.begin(); v != r.end(); ++v)
            if (vertexUsed[v])
                compact(static_cast<int>(v)); // touches only v's own list
    });
}

IsotropicRemesher::EdgeFaces IsotropicRemesher::edgeTriangles(int a, int b)
{
    compact(a);
    return facesOf(a, b);
}

IsotropicRemesher::EdgeFaces IsotropicRemesher::facesOf(int a, int b) const
{
    EdgeFaces faces;
    for (int t : vertexTriangles[a]) {
        if (!contains(t, b))
            continue;
        if (faces.count < 2)
            faces.first[faces.count] = t;
        ++faces.count;
    }
    return faces;
}

void IsotropicRemesher::vertexNeighbours(int v, std::vector<int>& out)
{
    compact(v);
    neighboursOf(v, out);
}

void IsotropicRemesher::neighboursOf(int v, std::vector<int>& out) const
{
    out.clear();
    for (int t : vertexTriangles[v])
        for (int c : triangles[t])
            if (c != v && std::find(out.begin(), out.end(), c) == out.end())
                out.push_back(c);
}

int IsotropicRemesher::addTriangle(int a, int b, int c)
{
    const int t = static_cast<int>(triangles.size());
    triangles.push_back({a, b, c});
    triangleAlive.push_back(1);
    vertexTriangles[a].push_back(t);
    vertexTriangles[b].push_back(t);
    vertexTriangles[c].push_back(t);
    ++liveTriangleCount;
    return t;
}

Vec3 IsotropicRemesher::normalWithMoved(int t, int v, const Vec3& at) const
{
    const auto& tri = triangles[t];
    const Vec3& p0 = tri[0] == v ? at : points[tri[0]];
    const Vec3& p1 = tri[1] == v ? at : points[tri[1]];
    const Vec3& p2 = tri[2] == v ? at : points[tri[2]];
    return remesh_math::triangleNormal(p0, p1, p2);
}

/// The points of `input` and every 3-point cell with valid ids (degenerate
/// ones too), in cell order; false when there are no points or too many.
bool readSurface(vtkPolyData* input, std::vector<Vec3>& points, std::vector<std::array<int, 3>>& triangles)
{
    const vtkIdType pointCount = input->GetNumberOfPoints();
    if (pointCount < 1 || static_cast<std::size_t>(pointCount) > kMaxPoints || input->GetNumberOfCells() < 1)
        return false;
    points.resize(static_cast<std::size_t>(pointCount));
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, pointCount, kGrain), [&](const auto& r) {
        for (vtkIdType i = r.begin(); i != r.end(); ++i)
            input->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    });
    vtkCellArray* polys = input->GetPolys();
    const vtkIdType cells = polys ? polys->GetNumberOfCells() : 0;
    triangles.reserve(static_cast<std::size_t>(cells));
    // 64-bit storage is read in place; other storage goes through an id list
    // (the cell array's own scratch cell is not safe to share between calls).
    const bool direct = polys && polys->IsStorage64Bit();
    const vtkIdType* offsets = direct ? polys->GetOffsetsArray64()->GetPointer(0) : nullptr;
    const vtkIdType* connectivity = direct ? polys->GetConnectivityArray64()->GetPointer(0) : nullptr;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < cells; ++c) {
        vtkIdType size = 0;
        const vtkIdType* cell = nullptr;
        if (direct) {
            size = offsets[c + 1] - offsets[c];
            cell = connectivity + offsets[c];
        } else {
            polys->GetCellAtId(c, ids);
            size = ids->GetNumberOfIds();
            cell = ids->GetPointer(0);
        }
        if (size != 3)
            continue;
        const vtkIdType a = cell[0], b = cell[1], d = cell[2];
        if (a < 0 || b < 0 || d < 0 || a >= pointCount || b >= pointCount || d >= pointCount)
            continue;
        triangles.push_back({static_cast<int>(a), static_cast<int>(b), static_cast<int>(d)});
    }
    return true;
}

bool IsotropicRemesher::build(vtkPolyData* input)
{
    if (!readSurface(input, points, sourceTriangles))
        return false;
    vertexUsed.assign(points.size(), 0);
    vertexLocked.assign(points.size(), 0);
    vertexListDirty.assign(points.size(), 1);
    triangles.reserve(sourceTriangles.size());
    triangleAlive.reserve(sourceTriangles.size());
    for (const auto& tri : sourceTriangles) {
        const int a = tri[0], b = tri[1], d = tri[2];
        if (a == b || b == d || a == d)
            continue;
        triangles.push_back(tri);
        vertexUsed[a] = vertexUsed[b] = vertexUsed[d] = 1;
    }
    // Vertex-triangle lists sized once, filled in triangle order.
    std::vector<int> uses(points.size(), 0);
    for (const auto& tri : triangles)
        for (int c : tri)
            ++uses[c];
    vertexTriangles.resize(points.size());
    for (std::size_t v = 0; v < points.size(); ++v)
        vertexTriangles[v].reserve(static_cast<std::size_t>(uses[v]) + 2);
    for (std::size_t t = 0; t < triangles.size(); ++t)
        for (int c : triangles[t])
            vertexTriangles[c].push_back(static_cast<int>(t));
    triangleAlive.assign(triangles.size(), 1);
    liveTriangleCount = static_cast<std::int64_t>(triangles.size());
    maxTriangleRecords = std::max<std::size_t>(4'000'000, 8 * triangles.size());
    return !triangles.empty();
}

void IsotropicRemesher::lockVertices()
{
    // A vertex is locked when one of its edges is not used by exactly two
    // triangles in opposite directions. Each vertex judges its own edges from
    // its triangle list (the edge's other end sees the same triangles).
    tbb::enumerable_thread_specific<std::vector<std::pair<int, std::uint8_t>>> scratch;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), kGrain), [&](const auto& r) {
        auto& edges = scratch.local();
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const int v = static_cast<int>(i);
            edges.clear();
            for (int t : vertexTriangles[v]) {
                const auto& tri = triangles[t];
                const int k = tri[0] == v ? 0 : (tri[1] == v ? 1 : 2);
                edges.push_back({tri[(k + 1) % 3], 1}); // leaves v
                edges.push_back({tri[(k + 2) % 3], 0}); // enters v
            }
            std::sort(edges.begin(), edges.end());
            for (std::size_t e = 0; e < edges.size();) {
                std::size_t f = e + 1;
                while (f < edges.size() && edges[f].first == edges[e].first)
                    ++f;
                if (!(f - e == 2 && edges[e].second != edges[e + 1].second)) {
                    vertexLocked[v] = 1;
                    break;
                }
                e = f;
            }
        }
    });
}

std::vector<EdgeKey> IsotropicRemesher::collectEdges() const
{
    // Each vertex lists its edges to higher-numbered neighbours, read from its
    // triangle list without compacting it; laid out vertex by vertex, the keys
    // come out sorted and unique without a global sort.
    const std::size_t n = points.size();
    auto higherNeighbours = [&](std::size_t v, std::vector<int>& out) {
        out.clear();
        for (int t : vertexTriangles[v]) {
            if (!triangleAlive[t] || !contains(t, static_cast<int>(v)))
                continue;
            for (int c : triangles[t])
                if (c > static_cast<int>(v))
                    out.push_back(c);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    };
    // Blocks of vertices list their keys side by side, each into its own
    // run; the runs are then laid end to end in block order.
    constexpr std::size_t kBlock = 4096;
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<std::vector<EdgeKey>> runs(blocks);
    tbb::enumerable_thread_specific<std::vector<int>> scratch;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1), [&](const auto& r) {
        auto& around = scratch.local();
        for (std::size_t block = r.begin(); block != r.end(); ++block) {
            auto& run = runs[block];
            run.reserve(3 * kBlock + 64);
            for (std::size_t v = block * kBlock; v < std::min(n, (block + 1) * kBlock); ++v) {
                higherNeighbours(v, around);
                for (int c : around)
                    run.push_back(edgeKey(static_cast<int>(v), c));
            }
        }
    });
    std::vector<std::size_t> start(blocks + 1, 0);
    for (std::size_t block = 0; block < blocks; ++block)
        start[block + 1] = start[block] + runs[block].size();
    std::vector<EdgeKey> keys(start[blocks]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1), [&](const auto& r) {
        for (std::size_t block = r.begin(); block != r.end(); ++block)
            std::copy(runs[block].begin(), runs[block].end(),
                keys.begin() + static_cast<std::ptrdiff_t>(start[block]));
    });
    return keys;
}

std::vector<std::pair<double, EdgeKey>> IsotropicRemesher::measuredEdges() const
{
    const std::vector<EdgeKey> keys = collectEdges();
    std::vector<std::pair<double, EdgeKey>> edges(keys.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, keys.size(), kGrain), [&](const auto& r) {
        for (std::size_t e = r.begin(); e != r.end(); ++e)
            edges[e] = {edgeLength(keyLow(keys[e]), keyHigh(keys[e])), keys[e]};
    });
    return edges;
}

// ---- split ---------------------------------------------------------------

void IsotropicRemesher::splitEdge(
    int a, int b, const EdgeFaces& faces, double length, double high, SplitQueue& queue)
{
    const int m = static_cast<int>(points.size());
    points.push_back(remesh_math::scale(remesh_math::add(points[a], points[b]), 0.5));
    vertexUsed.push_back(1);
    vertexLocked.push_back(faces.count == 1 ? 1 : 0);
    vertexTriangles.emplace_back();
    vertexListDirty.push_back(0);

    int opposite[2] = {-1, -1};
    for (int k = 0; k < faces.count; ++k) {
        const int t = faces.first[k];
        const auto tri = triangles[t];
        int i = 0;
        while (!((tri[i] == a && tri[(i + 1) % 3] == b) || (tri[i] == b && tri[(i + 1) % 3] == a)))
            ++i;
        const int x = tri[i], y = tri[(i + 1) % 3], o = tri[(i + 2) % 3];
        triangleAlive[t] = 0;
        vertexListDirty[x] = vertexListDirty[y] = vertexListDirty[o] = 1;
        --liveTriangleCount;
        addTriangle(x, m, o);
        addTriangle(m, y, o);
        opposite[k] = o;
    }
    for (int end : {a, b}) {
        const double l = edgeLength(end, m);
        if (l > high)
            queue.push({l, edgeKey(end, m)});
    }
    for (int k = 0; k < faces.count; ++k) {
        const double l = edgeLength(opposite[k], m);
        if (l > high && l < 0.9 * length)
            queue.push({l, edgeKey(opposite[k], m)});
    }
}

void IsotropicRemesher::splitPass(double high)
{
    std::vector<SplitEntry> initial;
    for (const auto& [l, k] : measuredEdges())
        if (l > high)
            initial.push_back({l, k});
    // Room for the splits already known (each adds a vertex and up to four triangles).
    points.reserve(points.size() + initial.size());
    vertexUsed.reserve(points.size() + initial.size());
    vertexLocked.reserve(points.size() + initial.size());
    vertexTriangles.reserve(points.size() + initial.size());
    vertexListDirty.reserve(points.size() + initial.size());
    triangles.reserve(triangles.size() + 4 * initial.size());
    triangleAlive.reserve(triangles.size() + 4 * initial.size());
    SplitQueue queue(std::move(initial));
    while (!queue.empty() && triangles.size() < maxTriangleRecords && points.size() < kMaxPoints) {
        const EdgeKey key = queue.pop().second;
        const int a = keyLow(key), b = keyHigh(key);
        if (!vertexUsed[a] || !vertexUsed[b])
            continue;
        const double length = edgeLength(a, b);
        if (!(length > high))
            continue;
        const EdgeFaces faces = edgeTriangles(a, b);
        if (faces.count < 1 || faces.count > 2)
            continue; // non-manifold edges are never split
        splitEdge(a, b, faces, length, high, queue);
    }
}

// ---- collapse ------------------------------------------------------------

int IsotropicRemesher::collapseRefusal(
    int from, int to, const std::vector<int>& fromNeighbours, int t1, int t2, double high) const
{
    for (int n : fromNeighbours)
        if (n != to && edgeLength(n, to) > high)
            return 1;
    for (int t : vertexTriangles[from]) {
        if (t == t1 || t == t2)
            continue;
        const Vec3 before = normal(t);
        const double lb = remesh_math::norm(before);
        if (lb <= kTiny)
            continue;
        const Vec3 after = normalWithMoved(t, from, points[to]);
        const double la = remesh_math::norm(after);
        if (la <= kTiny || remesh_math::dot(before, after) / (lb * la) <= 0.0)
            return 2;
    }
    return 0;
}

void IsotropicRemesher::applyCollapse(int from, int to, int t1, int t2)
{
    triangleAlive[t1] = 0;
    triangleAlive[t2] = 0;
    for (int t : {t1, t2})
        for (int c : triangles[t])
            vertexListDirty[c] = 1;
    liveTriangleCount -= 2;
    for (int t : vertexTriangles[from]) {
        if (t == t1 || t == t2)
            continue;
        for (int& c : triangles[t])
            if (c == from)
                c = to;
        vertexTriangles[to].push_back(t);
    }
    vertexTriangles[from].clear();
    vertexUsed[from] = 0;
}

bool IsotropicRemesher::collapseWay(int a, int b, const EdgeFaces& faces, const std::vector<int>& neighboursA,
    const std::vector<int>& neighboursB, double high, int& from, int& to) const
{
    if (faces.count != 2 || (vertexLocked[a] && vertexLocked[b]))
        return false;
    // The survivor keeps |Na| + |Nb| - 4 neighbours: at least three unless
    // both ends have only three. A vertex of three neighbours (a point
    // scanned twice, just beside itself) is collapsed like any other.
    if (neighboursA.size() < 3 || neighboursB.size() < 3 || neighboursA.size() + neighboursB.size() < 7)
        return false;
    const auto shared = std::count_if(neighboursA.begin(), neighboursA.end(),
        [&](int n) { return std::find(neighboursB.begin(), neighboursB.end(), n) != neighboursB.end(); });
    if (shared != 2)
        return false; // link condition
    const int t1 = faces.first[0], t2 = faces.first[1];
    if (vertexLocked[b] || vertexLocked[a]) {
        from = vertexLocked[b] ? a : b;
        to = vertexLocked[b] ? b : a;
        return collapseRefusal(from, to, from == a ? neighboursA : neighboursB, t1, t2, high) == 0;
    }
    from = a;
    to = b;
    const int refused = collapseRefusal(a, b, neighboursA, t1, t2, high);
    if (refused == 0)
        return true;
    // Refused for a stretched edge, the edge stays: collapsing those the other
    // way round as well thins the surface below its target density (about 9 %
    // fewer triangles on a scan), and its chords then stray farther from the
    // scan. Refused for a flipped triangle, b into a moves the other end,
    // whose neighbours lie elsewhere, so it is tried that way.
    if (refused == 1)
        return false;
    from = b;
    to = a;
    return collapseRefusal(b, a, neighboursB, t1, t2, high) == 0;
}

bool IsotropicRemesher::firstTryStretches(
    int a, int b, const std::vector<int>& firstNeighbours, double high) const
{
    const int to = vertexLocked[a] ? a : b;
    for (int n : firstNeighbours)
        if (n != to && edgeLength(n, to) > high)
            return true;
    return false;
}

bool IsotropicRemesher::collapseEdge(int a, int b, double high, int& survivor)
{
    if (vertexLocked[a] && vertexLocked[b])
        return false;
    // The end moved first is a, or b when a is locked; refused for a
    // stretched edge that way, the edge stays whatever else holds.
    std::vector<int>& first = vertexLocked[a] ? neighboursB_ : neighboursA_;
    vertexNeighbours(vertexLocked[a] ? b : a, first);
    if (firstTryStretches(a, b, first, high))
        return false;
    const EdgeFaces faces = edgeTriangles(a, b);
    if (faces.count != 2)
        return false;
    vertexNeighbours(vertexLocked[a] ? a : b, vertexLocked[a] ? neighboursA_ : neighboursB_);
    int from = -1, to = -1;
    if (!collapseWay(a, b, faces, neighboursA_, neighboursB_, high, from, to))
        return false;
    applyCollapse(from, to, faces.first[0], faces.first[1]);
    survivor = to;
    return true;
}

void IsotropicRemesher::collapsePass(double low, double high)
{
    // Queue entries: length, edge, and what the edge was found to need when
    // the pass began (Judge: a try; StaysWhileBothKept: it stays while
    // neither end's triangles change; StaysWhileAKept / StaysWhileBKept: a
    // collapse would stretch that end's edges, so it stays while that end's
    // triangles do not change).
    enum Found : std::uint8_t { Judge, StaysWhileBothKept, StaysWhileAKept, StaysWhileBKept };
    using Entry = std::tuple<double, EdgeKey, std::uint8_t>;
    std::vector<Entry> initial;
    for (const auto& [l, k] : measuredEdges())
        if (l < low)
            initial.push_back({l, k, Judge});
    // Collapses never move a point, so an edge whose ends keep their
    // triangles until it comes off the queue is judged as it would be now:
    // every short edge is judged here side by side, and only those whose
    // ends a collapse has reached since are judged again in turn. Most short
    // edges stay (a collapse would stretch a neighbour's edge), and the
    // result is the same as judging each one in turn.
    compactAll();
    tbb::enumerable_thread_specific<std::pair<std::vector<int>, std::vector<int>>> scratch;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, initial.size(), kGrain / 4), [&](const auto& r) {
        auto& [na, nb] = scratch.local();
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const EdgeKey key = std::get<1>(initial[i]);
            const int a = keyLow(key), b = keyHigh(key);
            auto& found = std::get<2>(initial[i]);
            if (vertexLocked[a] && vertexLocked[b]) {
                found = StaysWhileBothKept;
                continue;
            }
            neighboursOf(a, na);
            neighboursOf(b, nb);
            if (firstTryStretches(a, b, vertexLocked[a] ? nb : na, high)) {
                found = vertexLocked[a] ? StaysWhileBKept : StaysWhileAKept;
                continue;
            }
            int from = -1, to = -1;
            found = collapseWay(a, b, facesOf(a, b), na, nb, high, from, to) ? Judge : StaysWhileBothKept;
        }
    });
    std::vector<std::uint8_t> reached(points.size(), 0);
    // Shortest first; among equal lengths the smaller key first.
    EdgeQueue<Entry, std::less<Entry>> queue(std::move(initial));
    std::vector<int> around;
    while (!queue.empty()) {
        const auto [length, key, found] = queue.pop();
        const int a = keyLow(key), b = keyHigh(key);
        if (!vertexUsed[a] || !vertexUsed[b] || !(edgeLength(a, b) < low))
            continue;
        if ((found == StaysWhileBothKept && !reached[a] && !reached[b])
            || (found == StaysWhileAKept && !reached[a]) || (found == StaysWhileBKept && !reached[b]))
            continue;
        int survivor = -1;
        if (!collapseEdge(a, b, high, survivor))
            continue;
        vertexNeighbours(survivor, around);
        reached[survivor] = 1;
        for (int n : around) {
            reached[n] = 1;
            const double l = edgeLength(survivor, n);
            if (l < low)
                queue.push({l, edgeKey(survivor, n), false});
        }
    }
}

// ---- flip ----------------------------------------------------------------

namespace flip_rules {

double angleAt(const Vec3& apex, const Vec3& p, const Vec3& q)
{
    const Vec3 u = remesh_math::sub(p, apex), v = remesh_math::sub(q, apex);
    const double lu = remesh_math::norm(u), lv = remesh_math::norm(v);
    if (lu <= kTiny || lv <= kTiny)
        return 0.0;
    return std::acos(std::clamp(remesh_math::dot(u, v) / (lu * lv), -1.0, 1.0));
}

double smallestAngle(const Vec3& p, const Vec3& q, const Vec3& r)
{
    return std::min({angleAt(p, q, r), angleAt(q, r, p), angleAt(r, p, q)});
}

/// True when the angles at c and d facing the edge a-b of the quad (a, b, c)
/// + (b, a, d) add up to more than pi (the edge fails the Delaunay test): the
/// sine of their sum, from the corners' cross and dot products, is negative.
bool oppositeAnglesExceedPi(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d)
{
    const Vec3 ca = remesh_math::sub(a, c), cb = remesh_math::sub(b, c);
    const Vec3 da = remesh_math::sub(a, d), db = remesh_math::sub(b, d);
    const double sinC = remesh_math::norm(remesh_math::cross(ca, cb)), cosC = remesh_math::dot(ca, cb);
    const double sinD = remesh_math::norm(remesh_math::cross(da, db)), cosD = remesh_math::dot(da, db);
    return sinC * cosD + cosC * sinD < 0.0;
}

/// Degenerate, needle-like (longest edge > 4 x shortest) or with an angle above 160 degrees.
bool poorTriangle(const Vec3& p, const Vec3& q, const Vec3& r)
{
    const double e[3]
        = {remesh_math::distance(p, q), remesh_math::distance(q, r), remesh_math::distance(r, p)};
    const double shortest = std::min({e[0], e[1], e[2]});
    const double longest = std::max({e[0], e[1], e[2]});
    if (shortest <= kTiny || longest > 4.0 * shortest)
        return true;
    const Vec3* corners[3] = {&p, &q, &r};
    for (int i = 0; i < 3; ++i) {
        const Vec3 u = remesh_math::sub(*corners[(i + 1) % 3], *corners[i]);
        const Vec3 v = remesh_math::sub(*corners[(i + 2) % 3], *corners[i]);
        const double lu = remesh_math::norm(u), lv = remesh_math::norm(v);
        if (lu <= kTiny || lv <= kTiny)
            continue;
        if (remesh_math::dot(u, v) / (lu * lv) < -0.9396926207859084)
            return true;
    }
    return false;
}

/// The angle between the normals of triangles (p, q, r) and (q, p, s), which
/// share the edge p-q; 0 when either is degenerate.
double foldAngle(const Vec3& p, const Vec3& q, const Vec3& r, const Vec3& s)
{
    const Vec3 n1 = remesh_math::triangleNormal(p, q, r), n2 = remesh_math::triangleNormal(q, p, s);
    const double l = remesh_math::norm(n1) * remesh_math::norm(n2);
    if (!(l > kTiny))
        return 0.0;
    return std::acos(std::clamp(remesh_math::dot(n1, n2) / l, -1.0, 1.0));
}

/// True when flipping edge a-b of the quad (a, b, c) + (b, a, d) to c-d would
/// fold the quad by more than two degrees beyond its fold now. On a noisy scan
/// such a diagonal runs across a ridge or valley between its four points on
/// the scan, and the two new triangles leave the scan between their corners.
/// Flips made for valence alone are refused then. The slack keeps the valence
/// flips that barely bend the quad, on which the evenness of the edge lengths
/// rests: refused outright, the lengths spread about 10 % more.
bool foldsFurther(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d)
{
    constexpr double kFoldAllowance = 2.0 * std::numbers::pi / 180.0;
    return foldAngle(d, c, a, b) > foldAngle(a, b, c, d) + kFoldAllowance;
}

int deviation(int valence, bool locked, int ideal)
{
    return std::abs(valence + (locked ? 2 : 0) - ideal);
}

} // namespace flip_rules

bool IsotropicRemesher::flipKeepsOrientation(int a, int b, int c, int d, int tA, int tB) const
{
    using namespace remesh_math;
    const Vec3 &A = points[a], &B = points[b], &C = points[c], &D = points[d];
    const Vec3 n1 = cross(sub(B, A), sub(C, A)), n2 = cross(sub(A, B), sub(D, B));
    const Vec3 n3 = cross(sub(D, A), sub(C, A)), n4 = cross(sub(B, D), sub(C, D));
    const double l1 = norm(n1), l2 = norm(n2), l3 = norm(n3), l4 = norm(n4);
    if (l1 <= kTiny || l2 <= kTiny || l3 <= kTiny || l4 <= kTiny)
        return false;
    const Vec3 m = add(scale(n1, 1.0 / l1), scale(n2, 1.0 / l2));
    const Vec3 u3 = scale(n3, 1.0 / l3), u4 = scale(n4, 1.0 / l4);
    if (!(dot(u3, m) > 0.0) || !(dot(u4, m) > 0.0))
        return false;
    // Triangles beside the new ones must keep facing the same way.
    auto agrees = [&](int hub, int p, int q, const Vec3& reference) {
        for (int t : vertexTriangles[hub]) {
            if (t == tA || t == tB || !(contains(t, p) || contains(t, q)))
                continue;
            const Vec3 nt = normal(t);
            const double lt = norm(nt);
            if (lt > kTiny && !(dot(nt, reference) / lt > 0.0))
                return false;
        }
        return true;
    };
    return agrees(a, d, c, u3) && agrees(b, d, c, u4);
}

bool IsotropicRemesher::flipQuad(int a, int b, FlipQuad& quad)
{
    if (!vertexUsed[a] || !vertexUsed[b])
        return false;
    compact(a);
    if (!quadOf(a, b, quad))
        return false;
    compact(b);
    compact(quad.c);
    compact(quad.d);
    return true;
}

bool IsotropicRemesher::quadOf(int a, int b, FlipQuad& quad) const
{
    const EdgeFaces faces = facesOf(a, b);
    if (faces.count != 2)
        return false;
    auto follows = [&](int t, int x, int y) {
        const auto& tri = triangles[t];
        for (int i = 0; i < 3; ++i)
            if (tri[i] == x && tri[(i + 1) % 3] == y)
                return true;
        return false;
    };
    quad = {a, b, -1, -1, -1, -1};
    for (int t : faces.first) {
        if (quad.tA < 0 && follows(t, a, b))
            quad.tA = t;
        else if (quad.tB < 0 && follows(t, b, a))
            quad.tB = t;
    }
    if (quad.tA < 0 || quad.tB < 0 || quad.tA == quad.tB)
        return false;
    auto third = [&](int t) {
        for (int corner : triangles[t])
            if (corner != a && corner != b)
                return corner;
        return -1;
    };
    quad.c = third(quad.tA);
    quad.d = third(quad.tB);
    return quad.c >= 0 && quad.d >= 0 && quad.c != quad.d;
}

bool IsotropicRemesher::flipFits(const FlipQuad& q) const
{
    const int a = q.a, b = q.b, c = q.c, d = q.d;
    if (facesOf(c, d).count > 0)
        return false; // the new edge is there already
    // A locked end whose two other quad edges are both on the rim would be
    // left without an inner edge.
    if (vertexLocked[b] && facesOf(b, c).count == 1 && facesOf(d, b).count == 1)
        return false;
    return !(vertexLocked[a] && facesOf(a, d).count == 1 && facesOf(c, a).count == 1);
}

int IsotropicRemesher::flipReason(const FlipQuad& q, const std::vector<int>& valence) const
{
    const int a = q.a, b = q.b, c = q.c, d = q.d;
    const Vec3 &A = points[a], &B = points[b], &C = points[c], &D = points[d];
    const bool poor = flip_rules::poorTriangle(A, B, C) || flip_rules::poorTriangle(B, A, D);
    // Most edges are settled by the valences alone, so those are read first.
    if (!poor) {
        if (valence[a] < 4 || valence[b] < 4)
            return 0;
        auto dev
            = [&](int v, int ideal) { return flip_rules::deviation(valence[v], vertexLocked[v], ideal); };
        const int after = dev(a, 7) + dev(b, 7) + dev(c, 5) + dev(d, 5);
        const int before = dev(a, 6) + dev(b, 6) + dev(c, 6) + dev(d, 6);
        if (!(after < before))
            return 0;
    }
    if (!flipFits(q))
        return 0;
    // An edge that already meets the angle test is flipped for shape or
    // valence; one that does not only for valence, and only while the pair
    // keeps at least half its smallest angle (the angle test alone would
    // leave the valences of a near-regular mesh, and so its edge lengths, as
    // uneven as the scan's).
    if (!flip_rules::oppositeAnglesExceedPi(A, B, C, D)) {
        if (poor)
            return 0;
        const double before
            = std::min(flip_rules::smallestAngle(A, B, C), flip_rules::smallestAngle(B, A, D));
        const double after = std::min(flip_rules::smallestAngle(A, D, C), flip_rules::smallestAngle(D, B, C));
        if (after < 0.5 * before)
            return 0;
    }
    if (!poor && flip_rules::foldsFurther(A, B, C, D))
        return 0;
    if (!flipKeepsOrientation(a, b, c, d, q.tA, q.tB))
        return 0;
    return poor ? 2 : 1;
}

void IsotropicRemesher::applyFlip(const FlipQuad& q)
{
    const int a = q.a, b = q.b, c = q.c, d = q.d;
    vertexListDirty[a] = vertexListDirty[b] = vertexListDirty[c] = vertexListDirty[d] = 1;
    triangles[q.tA] = {a, d, c};
    triangles[q.tB] = {d, b, c};
    vertexTriangles[d].push_back(q.tA);
    vertexTriangles[c].push_back(q.tB);
}

bool IsotropicRemesher::tryFlip(int a, int b, std::vector<int>& valence, FlipQuad& q)
{
    if (!flipQuad(a, b, q))
        return false;
    const int reason = flipReason(q, valence);
    if (reason == 0)
        return false;
    applyFlip(q);
    if (reason == 1) { // a flip for a poor triangle leaves the valences of this pass as they were
        --valence[q.a];
        --valence[q.b];
        ++valence[q.c];
        ++valence[q.d];
    }
    return true;
}

void IsotropicRemesher::flipPass()
{
    std::vector<int> valence(points.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), kGrain), [&](const auto& r) {
        for (std::size_t v = r.begin(); v != r.end(); ++v) {
            if (!vertexUsed[v])
                continue;
            compact(static_cast<int>(v)); // touches only v's own list
            const int n = static_cast<int>(vertexTriangles[v].size());
            valence[v] = n + (vertexLocked[v] && n > 0 ? 1 : 0);
        }
    });
    // An edge's flip depends only on the triangles and valences of its quad's
    // corners: every edge is judged here side by side on the mesh as the
    // pass finds it, and in the walk only edges whose quad a flip has reached
    // since are judged again. Most edges stay, and the result is the same as
    // judging each one in turn.
    const std::vector<EdgeKey> edges = collectEdges();
    std::vector<std::array<int, 2>> quadCorners(edges.size(), {-1, -1});
    std::vector<std::uint8_t> flips(edges.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, edges.size(), kGrain), [&](const auto& r) {
        for (std::size_t e = r.begin(); e != r.end(); ++e) {
            const int a = keyLow(edges[e]), b = keyHigh(edges[e]);
            FlipQuad q;
            if (!vertexUsed[a] || !vertexUsed[b] || !quadOf(a, b, q))
                continue;
            quadCorners[e] = {q.c, q.d};
            flips[e] = flipReason(q, valence) != 0 ? 1 : 0;
        }
    });
    std::vector<std::uint8_t> reached(points.size(), 0);
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const int a = keyLow(edges[e]), b = keyHigh(edges[e]);
        const auto [c, d] = quadCorners[e];
        if (!flips[e] && !reached[a] && !reached[b] && (c < 0 || (!reached[c] && !reached[d])))
            continue;
        FlipQuad q;
        if (!tryFlip(a, b, valence, q))
            continue;
        reached[q.a] = reached[q.b] = reached[q.c] = reached[q.d] = 1;
    }
}

bool IsotropicRemesher::flipStaysOnSurface(const FlipQuad& q, const ClosestTriangleGrid& surface) const
{
    auto off = [&](int x, int y, int z) {
        const Vec3 centre = remesh_math::scale(
            remesh_math::add(remesh_math::add(points[x], points[y]), points[z]), 1.0 / 3.0);
        return remesh_math::distance(surface.closestPoint(centre), centre);
    };
    return off(q.a, q.d, q.c) + off(q.d, q.b, q.c) <= off(q.a, q.b, q.c) + off(q.b, q.a, q.d);
}

void IsotropicRemesher::delaunayPass(const ClosestTriangleGrid& surface)
{
    // The edges failing the angle test are found side by side on clean
    // triangle lists, with whether their flip may be made (flips move no
    // point, so that holds while the quad stays); then they are flipped in
    // key order, each judged again on the mesh as the flips before it left it.
    compactAll();
    const std::vector<EdgeKey> edges = collectEdges();
    std::vector<std::uint8_t> failing(edges.size(), 0);
    std::vector<std::array<int, 2>> quadCorners(edges.size(), {-1, -1});
    // A pair with a corner under 35 degrees is flipped even where its
    // triangles end up a little farther off the surface; a better shaped
    // pair only where they do not (on a noisy scan such flips pile up into
    // a surface that strays from the scan between the corners).
    constexpr double kThin = 35.0 * std::numbers::pi / 180.0;
    auto mayFlip = [&](const FlipQuad& q) {
        const double smallest = std::min(flip_rules::smallestAngle(points[q.a], points[q.b], points[q.c]),
            flip_rules::smallestAngle(points[q.b], points[q.a], points[q.d]));
        return smallest < kThin || flipStaysOnSurface(q, surface);
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, edges.size(), kGrain / 4), [&](const auto& r) {
        for (std::size_t e = r.begin(); e != r.end(); ++e) {
            FlipQuad q;
            if (quadOf(keyLow(edges[e]), keyHigh(edges[e]), q)
                && flip_rules::oppositeAnglesExceedPi(points[q.a], points[q.b], points[q.c], points[q.d])
                && mayFlip(q)) {
                failing[e] = 1;
                quadCorners[e] = {q.c, q.d};
            }
        }
    });
    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!failing[e])
            continue;
        FlipQuad q;
        if (!flipQuad(keyLow(edges[e]), keyHigh(edges[e]), q))
            continue;
        const int a = q.a, b = q.b, c = q.c, d = q.d;
        const Vec3 &A = points[a], &B = points[b], &C = points[c], &D = points[d];
        if (!flip_rules::oppositeAnglesExceedPi(A, B, C, D) || !flipFits(q))
            continue;
        if ((quadCorners[e][0] != c || quadCorners[e][1] != d) && !mayFlip(q))
            continue;
        const double before
            = std::min(flip_rules::smallestAngle(A, B, C), flip_rules::smallestAngle(B, A, D));
        const double after = std::min(flip_rules::smallestAngle(A, D, C), flip_rules::smallestAngle(D, B, C));
        if (!(after > before) || flip_rules::foldsFurther(A, B, C, D)
            || !flipKeepsOrientation(a, b, c, d, q.tA, q.tB))
            continue;
        applyFlip(q);
    }
}

// ---- relaxation and projection -------------------------------------------

bool IsotropicRemesher::moveKeepsOrientation(int v, const Vec3& trial)
{
    for (int t : vertexTriangles[v]) {
        const Vec3 before = normal(t);
        const double lb = remesh_math::norm(before);
        if (lb <= kTiny)
            continue;
        const Vec3 after = normalWithMoved(t, v, trial);
        const double la = remesh_math::norm(after);
        if (la <= kTiny || remesh_math::dot(before, after) / (lb * la) <= 0.0)
            return false;
    }
    return true;
}

void IsotropicRemesher::tangentialRelaxation()
{
    const std::size_t n = points.size();
    std::vector<Vec3> target(n);
    std::vector<std::uint8_t> marked(n, 0);
    tbb::enumerable_thread_specific<std::vector<int>> scratch;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kGrain), [&](const auto& r) {
        auto& around = scratch.local();
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const int v = static_cast<int>(i);
            if (!vertexUsed[v] || vertexLocked[v])
                continue;
            vertexNeighbours(v, around); // compacts only v's own list
            if (around.size() < 3)
                continue;
            Vec3 centre {0, 0, 0};
            for (int q : around)
                centre = remesh_math::add(centre, points[q]);
            centre = remesh_math::scale(centre, 1.0 / static_cast<double>(around.size()));
            Vec3 nsum {0, 0, 0};
            for (int t : vertexTriangles[v])
                nsum = remesh_math::add(nsum, normal(t));
            const double ln = remesh_math::norm(nsum);
            if (ln <= kTiny)
                continue;
            const Vec3 u = remesh_math::scale(nsum, 1.0 / ln);
            const double h = remesh_math::dot(u, remesh_math::sub(points[v], centre));
            target[v] = remesh_math::add(centre, remesh_math::scale(u, h));
            marked[v] = 1;
        }
    });
    for (std::size_t i = 0; i < n; ++i) {
        if (!marked[i])
            continue;
        const int v = static_cast<int>(i);
        compact(v);
        const Vec3 old = points[v];
        const Vec3 step = remesh_math::sub(target[v], old);
        for (double f = 1.0; f > 0.03; f *= 0.5) {
            const Vec3 trial = remesh_math::add(old, remesh_math::scale(step, f));
            if (moveKeepsOrientation(v, trial)) {
                points[v] = trial;
                break;
            }
        }
    }
}

void IsotropicRemesher::projectToSurface(const ClosestTriangleGrid& surface)
{
    if (surface.empty())
        return;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), kGrain / 4), [&](const auto& r) {
        for (std::size_t v = r.begin(); v != r.end(); ++v)
            if (vertexUsed[v] && !vertexLocked[v])
                points[v] = surface.closestPoint(points[v]);
    });
}

/// The smallest corner angle of the triangles of `v`'s (compact) list, with
/// `v` placed at `at`.
double smallestAngleAround(const IsotropicRemesher& mesh, int v, const Vec3& at)
{
    double smallest = std::numbers::pi;
    for (int t : mesh.vertexTriangles[v]) {
        const auto& tri = mesh.triangles[t];
        const Vec3& p0 = tri[0] == v ? at : mesh.points[tri[0]];
        const Vec3& p1 = tri[1] == v ? at : mesh.points[tri[1]];
        const Vec3& p2 = tri[2] == v ? at : mesh.points[tri[2]];
        smallest = std::min(smallest, flip_rules::smallestAngle(p0, p1, p2));
    }
    return smallest;
}

void IsotropicRemesher::easeSmallAngles(const ClosestTriangleGrid& surface)
{
    // The few triangles left with a corner under 25 degrees once the flips
    // are done: each free corner of theirs moves to the middle of its
    // neighbours, back on the surface, when that widens the smallest angle
    // around it and turns no triangle over.
    const double cosLimit = std::cos(25.0 * std::numbers::pi / 180.0);
    tbb::enumerable_thread_specific<std::vector<int>> found;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), kGrain), [&](const auto& r) {
        auto& corners = found.local();
        for (std::size_t t = r.begin(); t != r.end(); ++t) {
            if (!triangleAlive[t])
                continue;
            const auto& tri = triangles[t];
            for (int k = 0; k < 3; ++k) {
                const Vec3 u = remesh_math::sub(points[tri[(k + 1) % 3]], points[tri[k]]);
                const Vec3 w = remesh_math::sub(points[tri[(k + 2) % 3]], points[tri[k]]);
                const double l = remesh_math::norm(u) * remesh_math::norm(w);
                if (l > kTiny && remesh_math::dot(u, w) > cosLimit * l) {
                    for (int c : tri)
                        if (!vertexLocked[c])
                            corners.push_back(c);
                    break;
                }
            }
        }
    });
    std::vector<int> corners;
    for (const auto& part : found)
        corners.insert(corners.end(), part.begin(), part.end());
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    std::vector<int> around;
    for (int v : corners) {
        vertexNeighbours(v, around);
        if (around.size() < 3)
            continue;
        Vec3 centre {0, 0, 0};
        for (int q : around)
            centre = remesh_math::add(centre, points[q]);
        const Vec3 trial
            = surface.closestPoint(remesh_math::scale(centre, 1.0 / static_cast<double>(around.size())));
        if (smallestAngleAround(*this, v, trial) > smallestAngleAround(*this, v, points[v])
            && moveKeepsOrientation(v, trial))
            points[v] = trial;
    }
}

vtkSmartPointer<vtkPolyData> IsotropicRemesher::output() const
{
    std::vector<vtkIdType> newId(points.size(), -1);
    for (std::size_t t = 0; t < triangles.size(); ++t)
        if (triangleAlive[t])
            for (int c : triangles[t])
                newId[c] = 0;
    vtkIdType next = 0;
    for (auto& id : newId)
        if (id == 0)
            id = next++;
    auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(next);
    float* xyz = coordinates->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), kGrain), [&](const auto& r) {
        for (std::size_t v = r.begin(); v != r.end(); ++v)
            if (newId[v] >= 0)
                for (int k = 0; k < 3; ++k)
                    xyz[3 * newId[v] + k] = static_cast<float>(points[v][k]);
    });
    auto outPoints = vtkSmartPointer<vtkPoints>::New();
    outPoints->SetData(coordinates);

    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(liveTriangleCount + 1);
    connectivity->SetNumberOfValues(3 * liveTriangleCount);
    vtkIdType* offset = offsets->GetPointer(0);
    vtkIdType* corner = connectivity->GetPointer(0);
    vtkIdType cell = 0;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (!triangleAlive[t])
            continue;
        offset[cell] = 3 * cell;
        for (int k = 0; k < 3; ++k)
            corner[3 * cell + k] = newId[triangles[t][k]];
        ++cell;
    }
    offset[cell] = 3 * cell;
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(outPoints);
    result->SetPolys(polys);
    return result;
}

/// The triangles of `surface` as a grid for projecting onto, when it has
/// usable triangles.
std::optional<ClosestTriangleGrid> gridOf(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfCells() == 0 || !geom::pointsUsable(surface))
        return std::nullopt;
    std::vector<Vec3> points;
    std::vector<std::array<int, 3>> triangles;
    vtkSmartPointer<vtkPolyData> working = remesh_detail::triangleInput(surface);
    if (!working || !readSurface(working, points, triangles) || triangles.empty())
        return std::nullopt;
    return ClosestTriangleGrid(std::move(points), std::move(triangles));
}

/// What the calls of one remesh spread over several calls share: the grid
/// of the surface every later call projects onto, built by the first call
/// that needs it, and whether a call's result needs its links (only the
/// last one's does).
struct SharedCall {
    vtkPolyData* surface = nullptr;
    std::optional<ClosestTriangleGrid> grid;
    bool built = false;
    bool buildLinks = true;

    const ClosestTriangleGrid* gridFor(vtkPolyData* asked)
    {
        if (!asked || asked != surface)
            return nullptr;
        if (!built) {
            grid = gridOf(surface);
            built = true;
        }
        return grid ? &*grid : nullptr;
    }
};

vtkSmartPointer<vtkPolyData> remeshWorkingInput(const IsotropicRemeshParams& params, vtkPolyData* input,
    vtkPolyData* working, IsotropicRemeshStats* stats, SharedCall* shared)
{
    IsotropicRemesher mesh;
    if (!mesh.build(working))
        return copyOf(input);
    mesh.lockVertices();

    const std::vector<EdgeKey> edges = mesh.collectEdges();
    double total = 0.0;
    for (EdgeKey k : edges)
        total += mesh.edgeLength(keyLow(k), keyHigh(k));
    const double mean = edges.empty() ? 0.0 : total / static_cast<double>(edges.size());
    if (!(mean > 0.0))
        return copyOf(input);
    const double target = params.targetEdgeLength > 0.0 ? params.targetEdgeLength : mean;
    if (stats)
        stats->targetEdgeLength = target;

    // The surface vertices are projected onto: the triangles of the given
    // surface when it is usable, else the remesher's own input triangles.
    std::optional<ClosestTriangleGrid> ownGrid;
    const ClosestTriangleGrid* given = shared ? shared->gridFor(params.projectionSurface) : nullptr;
    if (!given) {
        ownGrid = gridOf(params.projectionSurface);
        if (!ownGrid)
            ownGrid.emplace(mesh.points, std::move(mesh.sourceTriangles));
    }
    const ClosestTriangleGrid& surface = given ? *given : *ownGrid;
    const double high = target * 4.0 / 3.0;
    const double low = target * 0.8;

    const int iterations = remesh_detail::iterationsFor(params.iterations, mesh.liveTriangleCount);
    for (int i = 0; i < iterations; ++i) {
        mesh.splitPass(high);
        mesh.collapsePass(low, high);
        mesh.flipPass();
        mesh.tangentialRelaxation();
        mesh.projectToSurface(surface);
        mesh.delaunayPass(surface);
        mesh.easeSmallAngles(surface);
    }

    auto result = mesh.output();
    if (result->GetNumberOfCells() == 0)
        return copyOf(input);
    if (!shared || shared->buildLinks)
        result->BuildLinks();
    if (remesh_detail::hasTransferableColors(working)) {
        working->BuildCells();
        auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator->SetDataSet(working);
        locator->BuildLocator();
        remesh_detail::transferVertexColors(working, result, locator);
    }
    if (stats) {
        stats->outputPoints = result->GetNumberOfPoints();
        stats->outputCells = result->GetNumberOfCells();
    }
    return result;
}

vtkSmartPointer<vtkPolyData> remeshOnce(
    const IsotropicRemeshParams& params, vtkPolyData* input, IsotropicRemeshStats* stats, SharedCall* shared)
{
    if (!input)
        return vtkSmartPointer<vtkPolyData>::New();
    // Nothing to remesh, a non-finite point or a box out of scale, or a target
    // that is not a number: the input comes back unchanged with zero counts.
    if (input->GetNumberOfCells() == 0 || !geom::pointsUsable(input) || std::isnan(params.targetEdgeLength))
        return copyOf(input);
    try {
        auto working = remesh_detail::triangleInput(input);
        if (!working)
            return copyOf(input);
        if (stats) {
            stats->inputPoints = working->GetNumberOfPoints();
            stats->inputCells = working->GetNumberOfCells();
        }
        if (params.targetEdgeLength <= 0.0 && working->GetPoints() && working->GetNumberOfCells() >= 50) {
            const double mean = remesh_detail::uniformMeanEdge(working);
            if (mean > 0.0) {
                if (stats) {
                    stats->targetEdgeLength = mean;
                    stats->outputPoints = stats->inputPoints;
                    stats->outputCells = stats->inputCells;
                }
                return copyOf(input);
            }
        }
        return remeshWorkingInput(params, input, working, stats, shared);
    } catch (const std::exception&) {
        // Out of memory on a huge scan: hand back the input unchanged and
        // report equal counts, so callers treat it as an unchanged mesh.
        if (stats) {
            stats->outputPoints = stats->inputPoints;
            stats->outputCells = stats->inputCells;
        }
        return copyOf(input);
    }
}

} // namespace

vtkSmartPointer<vtkPolyData> isotropicRemesh(
    const IsotropicRemeshParams& params, vtkPolyData* input, IsotropicRemeshStats* stats)
{
    return remeshOnce(params, input, stats, nullptr);
}

vtkSmartPointer<vtkPolyData> isotropicRemeshAllIterations(
    const IsotropicRemeshParams& params, vtkPolyData* input, IsotropicRemeshStats* stats, int* calls)
{
    IsotropicRemeshParams call = params;
    // The first call projects onto its own input when no surface is given,
    // which is the surface of the later calls too: one grid serves them all.
    if (!call.projectionSurface)
        call.projectionSurface = input;
    SharedCall shared;
    shared.surface = call.projectionSurface;
    IsotropicRemeshStats total {};
    int made = 0;
    vtkSmartPointer<vtkPolyData> current;
    bool currentLinked = true;
    int done = 0;
    do {
        vtkPolyData* from = current ? current.Get() : input;
        call.iterations
            = remesh_detail::iterationsFor(params.iterations - done, from ? from->GetNumberOfCells() : 0);
        shared.buildLinks = done + std::max(call.iterations, 1) >= params.iterations;
        IsotropicRemeshStats callStats {};
        auto next = remeshOnce(call, from, &callStats, &shared);
        ++made;
        const bool changed = next && next->GetNumberOfCells() > 0 && callStats.outputCells > 0
            && (callStats.outputCells != callStats.inputCells
                || callStats.outputPoints != callStats.inputPoints);
        if (made == 1) {
            total = callStats;
            current = next;
            currentLinked = shared.buildLinks || !changed;
            call.targetEdgeLength = callStats.targetEdgeLength;
        } else if (changed) {
            current = next;
            currentLinked = shared.buildLinks;
            total.outputPoints = callStats.outputPoints;
            total.outputCells = callStats.outputCells;
        }
        if (!changed || !(call.targetEdgeLength > 0.0))
            break;
        done += std::max(call.iterations, 1);
    } while (done < params.iterations);
    if (current && !currentLinked)
        current->BuildLinks();
    if (stats)
        *stats = total;
    if (calls)
        *calls = made;
    return current;
}
