/*
 * Refines a triangle mesh in passes, toward the zero level of a field and around feature spheres.
 * A pass evaluates the field at the points the previous one added, marks triangles in parallel
 * from those values, then creates midpoints and child triangles serially. The steps share one
 * RefinementState, whose points are only appended to, so ids and stored values stay valid while
 * the triangle list is replaced. Evaluation must finish before marking, and the midpoints of a
 * pass must all exist before its first triangle is split. Cancellation drops the state and gives
 * null.
 */
#include "tools/geom/FieldRefinement.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/ThreadPartition.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <unordered_map>

namespace {

using Point = std::array<double, 3>;
using Triangle = std::array<vtkIdType, 3>;

// The parallel loops poll the cancel flag when their index is a multiple of this: over 200,000
// items at 0, 65536, 131072 and 196608.
constexpr std::size_t kCancelStride = 65536;

bool isCancelled(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Squared, which saves the root; limits compared with it must be squared too.
double distance2(const Point& a, const Point& b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

Point midpoint(const Point& a, const Point& b)
{
    return {(a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5, (a[2] + b[2]) * 0.5};
}

// Zero, negative zero and NaN count as the non-negative side. Corners and probes must share this
// one rule, or a triangle that merely touches the level would be judged differently by each.
bool isNegative(double value)
{
    return value < 0.0;
}

/// Spatial hash of the feature centres; a feature lives in its centre's cell only.
class FeatureHash {
public:
    // Keeps a reference to the feature list, which must outlive the hash. The cell size must be
    // positive and no smaller than the largest reach that marks() tests.
    FeatureHash(const std::vector<FieldFeature>& features, double cellSize)
        : features_(features)
        , cellSize_(cellSize)
    {
        for (std::size_t i = 0; i < features.size(); ++i) {
            const auto& c = features[i].center;
            cells_[key(cellOf(c[0]), cellOf(c[1]), cellOf(c[2]))].push_back(static_cast<int>(i));
        }
    }

    /// True when some feature near `g` is larger than the triangle (size r) and reaches it.
    bool marks(const Point& g, double r) const
    {
        const std::int64_t ci = cellOf(g[0]), cj = cellOf(g[1]), ck = cellOf(g[2]);
        // One cell to each side is enough: r is at most the longest edge e and a radius at most
        // maxR, so the reach stays within e + maxR, which refineOnce uses as the cell size. A
        // smaller cell would miss features.
        for (std::int64_t di = -1; di <= 1; ++di)
            for (std::int64_t dj = -1; dj <= 1; ++dj)
                for (std::int64_t dk = -1; dk <= 1; ++dk) {
                    const auto it = cells_.find(key(ci + di, cj + dj, ck + dk));
                    if (it == cells_.end())
                        continue;
                    for (const int index : it->second) {
                        const FieldFeature& s = features_[static_cast<std::size_t>(index)];
                        // A triangle already fine for this feature is passed over. With radius 1,
                        // r = 0.7 is skipped, while r = 0.8 is marked when the centre lies within
                        // 1.8 of g.
                        if (r <= 0.75 * s.radius)
                            continue;
                        const double reach = s.radius + r;
                        if (reach * reach >= distance2(g, s.center))
                            return true;
                    }
                }
        return false;
    }

private:
    // Floor, not truncation: -0.5 and 0.5 cell widths must fall into cells -1 and 0, where
    // truncation would put both into 0.
    std::int64_t cellOf(double x) const { return static_cast<std::int64_t>(std::floor(x / cellSize_)); }

    static std::int64_t key(std::int64_t i, std::int64_t j, std::int64_t k)
    {
        // Wrapping products, as the classic spatial hash of Teschner et al.
        const auto mul = [](std::int64_t a, std::int64_t b) {
            return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
        };
        // Different cells may share a key. That only adds candidates, which marks() rejects by
        // their real distance.
        return mul(i, 73856093) ^ mul(j, 19349663) ^ mul(k, 83492791);
    }

    const std::vector<FieldFeature>& features_;
    double cellSize_;
    std::unordered_map<std::int64_t, std::vector<int>> cells_;
};

// Invariant: points are appended, never moved or removed, so a value once evaluated belongs to its
// point for the whole run.
struct RefinementState {
    std::vector<Point> points;
    std::vector<Triangle> triangles;
    std::vector<double> values; ///< field value per point, valid for [0, evaluated)
    std::size_t evaluated = 0;
};

/// Evaluates the field at the points not yet seen. False when cancelled.
bool evaluateNewPoints(RefinementState& state, const std::function<double(const double*)>& field,
    const std::atomic<bool>* cancel, int threads)
{
    const std::size_t first = state.evaluated;
    const std::size_t count = state.points.size() - first;
    state.values.resize(state.points.size());
    // The array has its full size before the threads start, and each block writes only its own
    // slots, so no lock is needed.
    hsd_detail::runPartitioned(count, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (i % kCancelStride == 0 && isCancelled(cancel))
                return;
            state.values[first + i] = field(state.points[first + i].data());
        }
    });
    // The count advances even if blocks stopped early and left slots unfilled; on false the caller
    // must drop the state, not mark from it.
    state.evaluated = state.points.size();
    return !isCancelled(cancel);
}

double longestEdge(const RefinementState& state)
{
    double longest2 = 0.0;
    for (const auto& t : state.triangles) {
        const auto& a = state.points[static_cast<std::size_t>(t[0])];
        const auto& b = state.points[static_cast<std::size_t>(t[1])];
        const auto& c = state.points[static_cast<std::size_t>(t[2])];
        longest2 = std::max({longest2, distance2(a, b), distance2(b, c), distance2(c, a)});
    }
    return std::sqrt(longest2);
}

struct MarkContext {
    const RefinementState& state;
    const std::function<double(const double*)>& field;
    const FeatureHash* hash; ///< null when no triangle is large against the features
    double maxEdgeLength2;
    const std::atomic<bool>* cancel;
};

// The edge limit comes first and overrules the other reasons to split. The tests that call the
// field or search the hash run last, only for triangles whose corners are all on one side.
bool triangleNeedsSplit(const MarkContext& ctx, const Triangle& t)
{
    const auto& pa = ctx.state.points[static_cast<std::size_t>(t[0])];
    const auto& pb = ctx.state.points[static_cast<std::size_t>(t[1])];
    const auto& pc = ctx.state.points[static_cast<std::size_t>(t[2])];
    if (std::max({distance2(pa, pb), distance2(pb, pc), distance2(pc, pa)}) <= ctx.maxEdgeLength2)
        return false;
    const double fa = ctx.state.values[static_cast<std::size_t>(t[0])];
    const double fb = ctx.state.values[static_cast<std::size_t>(t[1])];
    const double fc = ctx.state.values[static_cast<std::size_t>(t[2])];
    const bool sign = isNegative(fa);
    if (isNegative(fb) != sign || isNegative(fc) != sign)
        return true;

    const Point g {
        (pa[0] + pb[0] + pc[0]) / 3.0, (pa[1] + pb[1] + pc[1]) / 3.0, (pa[2] + pb[2] + pc[2]) / 3.0};
    // The ball of radius r around the centroid holds the triangle, so no two of its points are
    // more than 2r apart. For an equilateral triangle of edge 1, 2r is about 1.155: corner values
    // 1.2, 1.3 and 1.5 need no probes, but a corner value of 1.0 does.
    const double r = std::sqrt(std::max({distance2(g, pa), distance2(g, pb), distance2(g, pc)}));
    // The field bounds the distance to its zero level: corner values larger
    // than the triangle's diameter prove that the level cannot cross it.
    if (2.0 * r > std::fabs(fa) || 2.0 * r > std::fabs(fb) || 2.0 * r > std::fabs(fc)) {
        const Point probes[4] = {midpoint(pa, pb), midpoint(pb, pc), midpoint(pc, pa), g};
        for (const auto& q : probes)
            if (isNegative(ctx.field(q.data())) != sign)
                return true;
    }
    return ctx.hash != nullptr && ctx.hash->marks(g, r);
}

/// Marks the triangles of [begin, end) that must be split.
void markTrianglesForRefinement(
    const MarkContext& ctx, std::vector<unsigned char>& marks, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        if (i % kCancelStride == 0 && isCancelled(ctx.cancel))
            return;
        marks[i] = triangleNeedsSplit(ctx, ctx.state.triangles[i]) ? 1 : 0;
    }
}

using MidpointMap = std::unordered_map<std::uint64_t, vtkIdType>;

// The same key for both directions, so two triangles sharing an edge find one midpoint: (3, 7) and
// (7, 3) both give 7 in the high half and 3 in the low. Ids must fit in 32 bits for keys to stay
// distinct.
std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return (hi << 32) | lo;
}

/// Gets or creates the midpoint of edge (a, b).
void fieldMidpoint(RefinementState& state, MidpointMap& midpoints, vtkIdType a, vtkIdType b)
{
    const auto [it, inserted] = midpoints.try_emplace(edgeKey(a, b), 0);
    if (!inserted)
        return;
    // The id is the size before the append; it replaces the placeholder 0 from try_emplace.
    it->second = static_cast<vtkIdType>(state.points.size());
    state.points.push_back(
        midpoint(state.points[static_cast<std::size_t>(a)], state.points[static_cast<std::size_t>(b)]));
}

// Returns -1 for an unsplit edge; 0 could not serve, being a valid point id.
vtkIdType lookupMidpoint(const MidpointMap& midpoints, vtkIdType a, vtkIdType b)
{
    const auto it = midpoints.find(edgeKey(a, b));
    return it == midpoints.end() ? -1 : it->second;
}

/// Appends the children of triangle t; all keep the parent's orientation.
void splitTriangle(
    const RefinementState& state, const MidpointMap& midpoints, const Triangle& t, std::vector<Triangle>& out)
{
    // m[k] is the midpoint of the edge from corner k to corner k+1.
    const vtkIdType m[3] = {lookupMidpoint(midpoints, t[0], t[1]), lookupMidpoint(midpoints, t[1], t[2]),
        lookupMidpoint(midpoints, t[2], t[0])};
    // Counts the split edges, whether this triangle or a neighbour was marked. Following the count
    // here keeps the mesh free of vertices in the middle of a neighbour's edge.
    const int split = (m[0] >= 0) + (m[1] >= 0) + (m[2] >= 0);
    if (split == 0) {
        out.push_back(t);
    } else if (split == 3) {
        out.push_back({t[0], m[0], m[2]});
        out.push_back({t[1], m[1], m[0]});
        out.push_back({t[2], m[2], m[1]});
        out.push_back({m[0], m[1], m[2]});
    } else if (split == 1) {
        const int k = m[0] >= 0 ? 0 : (m[1] >= 0 ? 1 : 2);
        const vtkIdType vk = t[k], vk1 = t[(k + 1) % 3], w = t[(k + 2) % 3];
        out.push_back({vk, m[k], w});
        out.push_back({m[k], vk1, w});
    } else {
        const int u = m[0] < 0 ? 0 : (m[1] < 0 ? 1 : 2); // the unsplit edge runs from corner u to u+1
        const vtkIdType vu = t[u], vu1 = t[(u + 1) % 3], vu2 = t[(u + 2) % 3];
        const vtkIdType mu1 = m[(u + 1) % 3]; // midpoint of v(u+1)-v(u+2)
        const vtkIdType mu2 = m[(u + 2) % 3]; // midpoint of v(u+2)-v(u)
        out.push_back({vu2, mu2, mu1});
        const auto& P = state.points;
        // The quadrilateral vu, vu1, mu1, mu2 is cut along its shorter diagonal. For corners
        // (0,0), (4,0), (0,2) with the first edge unsplit, mu1 is (2,1) and mu2 is (0,1): d2a is
        // 17 and d2b is 5, so the cut runs from vu to mu1. A tie takes the same cut.
        const double d2a = distance2(P[static_cast<std::size_t>(mu2)], P[static_cast<std::size_t>(vu1)]);
        const double d2b = distance2(P[static_cast<std::size_t>(mu1)], P[static_cast<std::size_t>(vu)]);
        if (d2a >= d2b) {
            out.push_back({vu, vu1, mu1});
            out.push_back({vu, mu1, mu2});
        } else {
            out.push_back({vu, vu1, mu2});
            out.push_back({vu1, mu1, mu2});
        }
    }
}

// Copies all points, used or not, so polygon ids need no remapping. Polygons that are not
// triangles or name missing points are skipped; false means no triangle was left.
bool loadMesh(vtkPolyData* mesh, RefinementState& state)
{
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
    state.points.resize(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        points->GetPoint(i, state.points[static_cast<std::size_t>(i)].data());
    vtkCellArray* polys = mesh->GetPolys();
    if (polys == nullptr)
        return false;
    state.triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(count, ids);
        if (count != 3)
            continue;
        if (std::any_of(ids, ids + 3, [n](vtkIdType id) { return id < 0 || id >= n; }))
            continue;
        state.triangles.push_back({ids[0], ids[1], ids[2]});
    }
    return !state.triangles.empty();
}

vtkSmartPointer<vtkPolyData> toPolyData(const RefinementState& state)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Set before the points are allocated: vtkPoints stores floats by default, which would round
    // the midpoints.
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(state.points.size()));
    for (std::size_t i = 0; i < state.points.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), state.points[i].data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateExact(
        static_cast<vtkIdType>(state.triangles.size()), 3 * static_cast<vtkIdType>(state.triangles.size()));
    for (const auto& t : state.triangles)
        polys->InsertNextCell(3, t.data());
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

/// One refinement pass after the field is known at every point. Returns false
/// when refinement must stop (nothing marked, budget reached or cancelled).
bool refineOnce(RefinementState& state, const std::vector<FieldFeature>& features,
    const std::function<double(const double*)>& field, double minR, double maxR, std::int64_t maxTriangles,
    double maxEdgeLength, const std::atomic<bool>* cancel, int threads, bool& cancelled)
{
    const double e = longestEdge(state);
    std::unique_ptr<FeatureHash> hash;
    // The feature test is off for a pass whose longest edge is at most 1.25 times the smallest
    // radius. For comparison, an equilateral triangle passes the size test in marks() only from an
    // edge of about 1.3 radii.
    if (e > 1.25 * minR)
        hash = std::make_unique<FeatureHash>(features, std::max(1e-6, e + maxR));

    const MarkContext ctx {state, field, hash.get(), maxEdgeLength * maxEdgeLength, cancel};
    // Bytes rather than vector<bool>, whose packed bits could not be written by several threads at
    // once.
    std::vector<unsigned char> marks(state.triangles.size(), 0);
    hsd_detail::runPartitioned(state.triangles.size(), threads,
        [&](std::size_t begin, std::size_t end) { markTrianglesForRefinement(ctx, marks, begin, end); });
    // Must precede the count: blocks that stopped early leave zeros, which would read as nothing
    // left to refine.
    if (isCancelled(cancel)) {
        cancelled = true;
        return false;
    }
    const auto marked = static_cast<std::int64_t>(std::count(marks.begin(), marks.end(), 1));
    // A pass is done whole or not at all. With 1000 triangles and 100 marked the sum is 1300; the
    // extra triangles of split neighbours are not part of it.
    if (marked == 0 || static_cast<std::int64_t>(state.triangles.size()) + 3 * marked > maxTriangles)
        return false;

    MidpointMap midpoints;
    midpoints.reserve(static_cast<std::size_t>(3 * marked));
    // Serial and in triangle order, so midpoint ids do not depend on the thread count. It finishes
    // before any split because an unmarked triangle earlier in the list may border a marked one.
    for (std::size_t i = 0; i < state.triangles.size(); ++i) {
        if (!marks[i])
            continue;
        const auto& t = state.triangles[i];
        fieldMidpoint(state, midpoints, t[0], t[1]);
        fieldMidpoint(state, midpoints, t[1], t[2]);
        fieldMidpoint(state, midpoints, t[2], t[0]);
    }
    std::vector<Triangle> refined;
    refined.reserve(state.triangles.size() + 3 * static_cast<std::size_t>(marked));
    for (const auto& t : state.triangles)
        splitTriangle(state, midpoints, t, refined);
    state.triangles.swap(refined);
    return true;
}

} // namespace

vtkSmartPointer<vtkPolyData> clipMeshByField(vtkPolyData* mesh, const std::vector<FieldFeature>& features,
    const std::function<double(const double*)>& field, int levels, std::int64_t maxTriangles,
    double maxEdgeLength, const std::atomic<bool>* cancel, int threadCount)
{
    if (mesh == nullptr || features.empty() || !field || !geom::allPointsFinite(mesh))
        return nullptr;
    // The feature hash turns centres and radii into integer cells: refuse what is not a number first.
    for (const auto& f : features) {
        if (!geom::finitePoint(f.center) || !std::isfinite(f.radius))
            return nullptr;
    }
    // Also turns a failed allocation, such as std::bad_alloc while the lists grow, into a null
    // result.
    try {
        RefinementState state;
        if (!loadMesh(mesh, state))
            return nullptr;
        double minR = std::numeric_limits<double>::infinity(), maxR = -minR;
        for (const auto& f : features) {
            minR = std::min(minR, f.radius);
            maxR = std::max(maxR, f.radius);
        }
        // Field values serve only the marking, so the midpoints of the last allowed pass are not
        // evaluated.
        for (int pass = 1; pass <= levels; ++pass) {
            if (isCancelled(cancel) || !evaluateNewPoints(state, field, cancel, threadCount))
                return nullptr;
            bool cancelled = false;
            const bool more = refineOnce(state, features, field, minR, maxR, maxTriangles, maxEdgeLength,
                cancel, threadCount, cancelled);
            if (cancelled)
                return nullptr;
            // Stopping on an empty marking or the budget is a success: the mesh refined so far is
            // returned.
            if (!more)
                break;
        }
        return toPolyData(state);
    } catch (const std::exception&) {
        // A throwing field callback: the caller keeps its unrefined mesh.
        return nullptr;
    }
}
