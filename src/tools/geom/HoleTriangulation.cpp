#include "tools/geom/HoleTriangulation.h"

#include "tools/geom/HoleFilling.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace geom {

namespace {

using Vec3 = std::array<double, 3>;
using Triangle = std::array<int, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// The corner angle at `at` between the directions to `p` and `q`, radians.
double cornerAngle(const Vec3& at, const Vec3& p, const Vec3& q)
{
    const Vec3 u = sub(p, at);
    const Vec3 v = sub(q, at);
    return std::atan2(length(cross(u, v)), dot(u, v));
}

double smallestCorner(const Vec3& a, const Vec3& b, const Vec3& c)
{
    return std::min({cornerAngle(a, b, c), cornerAngle(b, c, a), cornerAngle(c, a, b)});
}

/// smallestCorner(a, b, c) < limit for a limit below a right angle. A corner
/// whose sine and cosine parts put it clearly off the limit is settled by
/// their ratio against the limit's tangent (with a margin far above their
/// rounding); only a corner near the limit is measured. `slope` is
/// tan(limit), found once by the caller for all its triangles.
bool hasCornerBelow(const Vec3& a, const Vec3& b, const Vec3& c, double limit, double slope)
{
    if (!(limit > 0.0 && limit < 1.5))
        return smallestCorner(a, b, c) < limit;
    const auto below = [&](const Vec3& at, const Vec3& p, const Vec3& q) {
        const Vec3 u = sub(p, at);
        const Vec3 v = sub(q, at);
        const double sine = length(cross(u, v));
        const double cosine = dot(u, v);
        if (cosine <= 0.0 && sine > 0.0)
            return false; // a right angle or more
        if (cosine > 0.0 && sine > slope * cosine * (1.0 + 1e-6))
            return false;
        if (cosine > 0.0 && sine < slope * cosine * (1.0 - 1e-6))
            return true;
        return cornerAngle(at, p, q) < limit;
    };
    return below(a, b, c) || below(b, c, a) || below(c, a, b);
}

double area(const Vec3& a, const Vec3& b, const Vec3& c) { return 0.5 * length(cross(sub(b, a), sub(c, a))); }

std::uint64_t edgeKey(int a, int b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return (lo << 32) | hi;
}

using EdgeSet = std::unordered_set<std::uint64_t>;

/// Triangulation of the loop polygon without new points (O(n^3) dynamic
/// programming over the sub-polygons i..k): the triangulation whose smallest
/// corner is largest, ties broken by the smaller area. No diagonal in
/// `forbidden` is used; empty when every triangulation needs one.
std::vector<Triangle> triangulateLoop(const std::vector<Vec3>& p, const EdgeSet& forbidden)
{
    const int n = static_cast<int>(p.size());
    const auto at = [n](int i, int k) { return static_cast<std::size_t>(i) * n + k; };
    std::vector<double> angle(static_cast<std::size_t>(n) * n, std::numbers::pi);
    std::vector<double> areas(static_cast<std::size_t>(n) * n, 0.0);
    std::vector<int> split(static_cast<std::size_t>(n) * n, -1);
    for (int gap = 2; gap < n; ++gap) {
        for (int i = 0; i + gap < n; ++i) {
            const int k = i + gap;
            double bestAngle = -1.0, bestArea = 0.0;
            for (int m = i + 1; m < k; ++m) {
                const double a = std::min({angle[at(i, m)], angle[at(m, k)], smallestCorner(p[i], p[m], p[k])});
                const double s = areas[at(i, m)] + areas[at(m, k)] + area(p[i], p[m], p[k]);
                if (a > bestAngle + 1e-12 || (a > bestAngle - 1e-12 && s < bestArea)) {
                    bestAngle = a;
                    bestArea = s;
                    split[at(i, k)] = m;
                }
            }
            // A sub-polygon closed by a forbidden diagonal (or with no valid
            // split) is never chosen: -1 loses to every real angle.
            const bool closedByLoopEdge = i == 0 && k == n - 1;
            if (split[at(i, k)] < 0 || (!closedByLoopEdge && forbidden.count(edgeKey(i, k)) != 0)) {
                bestAngle = -1.0;
                split[at(i, k)] = -1;
            }
            angle[at(i, k)] = bestAngle;
            areas[at(i, k)] = bestArea;
        }
    }
    if (split[at(0, n - 1)] < 0)
        return {};
    std::vector<Triangle> triangles;
    std::vector<std::pair<int, int>> pending {{0, n - 1}};
    while (!pending.empty()) {
        const auto [i, k] = pending.back();
        pending.pop_back();
        if (k - i < 2)
            continue;
        const int m = split[at(i, k)];
        triangles.push_back({i, m, k});
        pending.emplace_back(i, m);
        pending.emplace_back(m, k);
    }
    return triangles;
}

/// Growing patch: points (loop first), local edge-length targets, triangles
/// and the triangles on each edge.
class Refiner {
public:
    /// `points`: the loop's `loopSize` points, then any interior ones (their
    /// target length is the mean of the loop's).
    /// `forbidden`: edges between loop points that no flip may create.
    Refiner(
        std::vector<Vec3> points, std::vector<Triangle> triangles, std::size_t loopSize, EdgeSet forbidden)
        : p_(std::move(points))
        , t_(std::move(triangles))
        , loopSize_(loopSize)
        , forbidden_(std::move(forbidden))
    {
        sigma_.resize(p_.size());
        double mean = 0.0;
        for (std::size_t i = 0; i < loopSize_; ++i) {
            const Vec3& prev = p_[(i + loopSize_ - 1) % loopSize_];
            const Vec3& next = p_[(i + 1) % loopSize_];
            sigma_[i] = 0.5 * (length(sub(p_[i], prev)) + length(sub(p_[i], next)));
            mean += sigma_[i] / static_cast<double>(loopSize_);
        }
        std::fill(sigma_.begin() + static_cast<std::ptrdiff_t>(loopSize_), sigma_.end(), mean);
        for (std::size_t t = 0; t < t_.size(); ++t) {
            for (int e = 0; e < 3; ++e)
                attach(t_[t][e], t_[t][(e + 1) % 3], static_cast<int>(t));
        }
    }

    /// Splits and flips until no triangle is large for its place or the
    /// budget of new points is spent.
    void refine(int budget)
    {
        const std::size_t limit = loopSize_ + static_cast<std::size_t>(std::max(budget, 0));
        for (int pass = 0; pass < 64; ++pass) {
            bool split = false;
            const std::size_t count = t_.size();
            for (std::size_t t = 0; t < count && p_.size() < limit; ++t)
                split = splitIfLarge(static_cast<int>(t)) || split;
            if (!split)
                break;
            relaxAll();
        }
    }

    vtkSmartPointer<vtkPolyData> toPolyData() const
    {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        points->SetNumberOfPoints(static_cast<vtkIdType>(p_.size()));
        auto flags = vtkSmartPointer<vtkDoubleArray>::New();
        flags->SetName(kHoleFillInteriorArray);
        flags->SetNumberOfTuples(static_cast<vtkIdType>(p_.size()));
        for (std::size_t i = 0; i < p_.size(); ++i) {
            points->SetPoint(static_cast<vtkIdType>(i), p_[i].data());
            flags->SetValue(static_cast<vtkIdType>(i), i < loopSize_ ? 0.0 : 1.0);
        }
        auto cells = vtkSmartPointer<vtkCellArray>::New();
        for (const Triangle& t : t_) {
            const vtkIdType ids[3] = {t[0], t[1], t[2]};
            cells->InsertNextCell(3, ids);
        }
        auto patch = vtkSmartPointer<vtkPolyData>::New();
        patch->SetPoints(points);
        patch->SetPolys(cells);
        patch->GetPointData()->AddArray(flags);
        return patch;
    }

private:
    void attach(int a, int b, int t)
    {
        auto [it, added] = edges_.try_emplace(edgeKey(a, b), std::array<int, 2> {t, -1});
        if (!added)
            it->second[1] = t;
    }
    void replace(int a, int b, int from, int to)
    {
        auto& pair = edges_[edgeKey(a, b)];
        for (int& s : pair) {
            if (s == from) {
                s = to;
                return;
            }
        }
    }

    /// Liepa's density test: split at the centroid when it lies farther than
    /// the local target length (times 1/sqrt 2) from every corner.
    bool splitIfLarge(int t)
    {
        const auto [a, b, c] = t_[t];
        const Vec3 centre {(p_[a][0] + p_[b][0] + p_[c][0]) / 3.0, (p_[a][1] + p_[b][1] + p_[c][1]) / 3.0,
            (p_[a][2] + p_[b][2] + p_[c][2]) / 3.0};
        const double s = (sigma_[a] + sigma_[b] + sigma_[c]) / 3.0;
        for (const int m : {a, b, c}) {
            const double d = std::numbers::sqrt2 * length(sub(centre, p_[m]));
            if (d <= s || d <= sigma_[m])
                return false;
        }
        const int q = static_cast<int>(p_.size());
        p_.push_back(centre);
        sigma_.push_back(s);
        const int t1 = static_cast<int>(t_.size());
        const int t2 = t1 + 1;
        t_[t] = {a, b, q};
        t_.push_back({b, c, q});
        t_.push_back({c, a, q});
        replace(b, c, t, t1);
        replace(c, a, t, t2);
        edges_[edgeKey(a, q)] = {t, t2};
        edges_[edgeKey(b, q)] = {t, t1};
        edges_[edgeKey(c, q)] = {t1, t2};
        for (const auto& [u, v] : {std::pair {a, b}, std::pair {b, c}, std::pair {c, a}})
            flipIfNotDelaunay(u, v, 0);
        return true;
    }

    /// The corner of triangle t that is not u or v, and whether t runs u -> v.
    std::pair<int, bool> opposite(int t, int u, int v) const
    {
        const Triangle& tri = t_[t];
        for (int e = 0; e < 3; ++e) {
            if (tri[e] != u && tri[e] != v)
                return {tri[e], tri[(e + 1) % 3] == u};
        }
        return {-1, false};
    }

    /// Flips edge u-v when the two corners facing it add up to more than pi
    /// (the surface form of the empty-circumcircle rule); then checks the four
    /// edges around the new diagonal. Loop edges (one triangle) never flip.
    void flipIfNotDelaunay(int u, int v, int depth)
    {
        auto found = edges_.find(edgeKey(u, v));
        if (found == edges_.end() || found->second[1] < 0 || depth > 32)
            return;
        int t1 = found->second[0];
        int t2 = found->second[1];
        auto [x, t1Forward] = opposite(t1, u, v);
        auto [y, t2Forward] = opposite(t2, u, v);
        if (x < 0 || y < 0 || x == y || t1Forward == t2Forward || edges_.count(edgeKey(x, y))
            || forbidden_.count(edgeKey(x, y)))
            return;
        if (!t1Forward) { // make t1 the triangle running u -> v
            std::swap(t1, t2);
            std::swap(x, y);
        }
        if (cornerAngle(p_[x], p_[u], p_[v]) + cornerAngle(p_[y], p_[u], p_[v]) <= std::numbers::pi + 1e-9)
            return;
        // t1 = (u, v, x), t2 = (v, u, y)  ->  (u, y, x) and (y, v, x).
        t_[t1] = {u, y, x};
        t_[t2] = {y, v, x};
        edges_.erase(found);
        edges_[edgeKey(x, y)] = {t1, t2};
        replace(u, y, t2, t1);
        replace(v, x, t1, t2);
        for (const auto& [a, b] : {std::pair {u, y}, std::pair {y, v}, std::pair {v, x}, std::pair {x, u}})
            flipIfNotDelaunay(a, b, depth + 1);
    }

    void relaxAll()
    {
        std::vector<std::uint64_t> keys;
        keys.reserve(edges_.size());
        for (const auto& [key, pair] : edges_)
            keys.push_back(key);
        for (const std::uint64_t key : keys)
            flipIfNotDelaunay(static_cast<int>(key >> 32), static_cast<int>(key & 0xffffffffu), 0);
    }

    std::vector<Vec3> p_;
    std::vector<Triangle> t_;
    std::size_t loopSize_ = 0;
    std::vector<double> sigma_;
    EdgeSet forbidden_;
    std::unordered_map<std::uint64_t, std::array<int, 2>> edges_;
};

constexpr int kDynamicProgrammingLimit = 1500;

} // namespace

bool patchSpansLoop(vtkPolyData* patch, std::size_t loopSize, double minAngleDeg)
{
    if (!patch || !patch->GetPolys() || !patch->GetPoints() || patch->GetNumberOfPoints() < static_cast<vtkIdType>(loopSize))
        return false;
    const double minAngle = minAngleDeg * std::numbers::pi / 180.0;
    const double slope = std::tan(minAngle);
    // Every side's key, sorted: each edge's uses are a run of equal keys.
    std::vector<std::uint64_t> sides;
    sides.reserve(3 * static_cast<std::size_t>(patch->GetNumberOfPolys()));
    auto it = vtk::TakeSmartPointer(patch->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        if (n != 3)
            return false;
        Vec3 corner[3];
        for (int i = 0; i < 3; ++i)
            patch->GetPoint(ids[i], corner[i].data());
        if (hasCornerBelow(corner[0], corner[1], corner[2], minAngle, slope))
            return false;
        for (int i = 0; i < 3; ++i)
            sides.push_back(edgeKey(static_cast<int>(ids[i]), static_cast<int>(ids[(i + 1) % 3])));
    }
    std::sort(sides.begin(), sides.end());
    std::size_t loopEdges = 0;
    for (std::size_t i = 0; i < sides.size();) {
        const std::uint64_t key = sides[i];
        std::size_t j = i;
        while (j < sides.size() && sides[j] == key)
            ++j;
        const auto count = j - i;
        i = j;
        const auto a = static_cast<std::size_t>(key >> 32);
        const auto b = static_cast<std::size_t>(key & 0xffffffffu);
        const bool onLoop = b < loopSize && (b == a + 1 || (a == 0 && b == loopSize - 1));
        if (count != (onLoop ? 1u : 2u))
            return false;
        loopEdges += onLoop ? 1 : 0;
    }
    return loopEdges == loopSize;
}

vtkSmartPointer<vtkPolyData> triangulateHoleLoop(const std::vector<std::array<double, 3>>& loop, int budget,
    const std::vector<std::pair<int, int>>& forbidden)
{
    const std::size_t n = loop.size();
    if (n < 3)
        return nullptr;
    EdgeSet forbiddenEdges;
    for (const auto& [a, b] : forbidden) {
        if (a >= 0 && b >= 0 && a != b && static_cast<std::size_t>(std::max(a, b)) < n)
            forbiddenEdges.insert(edgeKey(a, b));
    }
    std::vector<Vec3> points(loop.begin(), loop.end());
    std::vector<Triangle> triangles;
    if (n <= static_cast<std::size_t>(kDynamicProgrammingLimit))
        triangles = triangulateLoop(points, forbiddenEdges);
    // Long loops, and loops that no triangulation of their corners alone
    // spans without a forbidden diagonal, are fanned around their centroid.
    if (triangles.empty()) {
        Vec3 centre {0.0, 0.0, 0.0};
        for (const Vec3& q : points)
            for (int k = 0; k < 3; ++k)
                centre[k] += q[k] / static_cast<double>(n);
        points.push_back(centre);
        for (std::size_t i = 0; i < n; ++i)
            triangles.push_back({static_cast<int>(i), static_cast<int>((i + 1) % n), static_cast<int>(n)});
    }
    Refiner refiner(std::move(points), std::move(triangles), n, std::move(forbiddenEdges));
    refiner.refine(budget);
    return refiner.toPolyData();
}

} // namespace geom
