#include "tools/volume/RimRounding.h"

#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/LargeVector.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace volume::pipeline {

namespace {

/// Rounds and share of the rims' smoothing (rimsSmoothed).
constexpr int kRimSmoothRounds = 3;
constexpr double kRimSmoothShare = 0.5;
/// A rim point's move is left undone where a triangle around it would turn
/// by more than this (cosine) from where it was before the smoothing.
constexpr double kRimSmoothTurnCosine = 0.5;
/// A rim corner: where the rim seen this far (mm) to either side of a point
/// turns by more than the angle of this cosine (about 50 degrees).
constexpr double kCornerScaleMm = 3.0;
constexpr double kCornerTurnCosine = 0.65;
/// A sharp turn of a rim: from its one rim edge before a point to the one
/// after by more than the angle of this cosine (90 degrees).
constexpr double kSharpTurnCosine = 0.0;

/// A sharp crease beside a rim: points within this far (mm) of a rim where
/// two triangles around them turn from each other by more than the angle
/// of this cosine (90 degrees).
constexpr double kCreaseReachMm = 3.0;
constexpr double kCreaseTurnCosine = 0.0;

/// A triangle closing a rim's notch turns from each surface triangle on the
/// rim edges it closes by less than the angle of this cosine (120 degrees):
/// across a notch between a sheet's rim and the edge of a strip standing
/// square to it, the closing lies in the strip's plane, square to the sheet;
/// one folded back further lies over the surface (a thin tooth standing out
/// of the rim), not across an opening.
constexpr double kNotchSideCosine = -0.5;

using Point3 = std::array<double, 3>;

/// Twice the area vector of the triangle of `ids` at `at`.
Point3 areaVector(const std::vector<Point3>& at, const vtkIdType* ids)
{
    const Point3 &a = at[static_cast<std::size_t>(ids[0])], &b = at[static_cast<std::size_t>(ids[1])],
                 &c = at[static_cast<std::size_t>(ids[2])];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

/// Calls `visit` with the corner ids of each triangle around point `i`
/// (`links` with its links built) until it answers false; false then.
template <typename Visit>
bool everyTriangleAt(vtkPolyData* links, vtkIdList* cells, vtkIdType i, Visit&& visit)
{
    links->GetPointCells(i, cells);
    for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
        vtkIdType m = 0;
        const vtkIdType* ids = nullptr;
        links->GetCellPoints(cells->GetId(c), m, ids);
        if (m == 3 && !visit(ids))
            return false;
    }
    return true;
}

/// Whether every triangle around point `i` keeps its side, within
/// kRimSmoothTurnCosine, from the points `before` to the points `at`.
bool keepsItsSide(vtkPolyData* links, vtkIdList* cells, const std::vector<Point3>& before,
    const std::vector<Point3>& at, vtkIdType i)
{
    return everyTriangleAt(links, cells, i, [&](const vtkIdType* ids) {
        const Point3 was = areaVector(before, ids), now = areaVector(at, ids);
        const double dot = was[0] * now[0] + was[1] * now[1] + was[2] * now[2];
        const double lengths = std::sqrt((was[0] * was[0] + was[1] * was[1] + was[2] * was[2])
            * (now[0] * now[0] + now[1] * now[1] + now[2] * now[2]));
        return lengths > 0.0 && dot > kRimSmoothTurnCosine * lengths;
    });
}

/// `mesh`'s cells and data on the points `at`.
vtkSmartPointer<vtkPolyData> movedTo(vtkPolyData* mesh, const std::vector<Point3>& at)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(at.size()));
    for (std::size_t i = 0; i < at.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), at[i].data());
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(mesh);
    out->SetPoints(points);
    return out;
}

/// Each rim point's two neighbours along its rim (-1 for none) and how many
/// rim edges it has (up to 3: more than one rim line meets there; 0 off the
/// rims), and the rim points in ascending order. Only the rim points have
/// neighbours: no other point's are read.
struct RimNeighbours {
    geom::UnfilledVector<std::array<vtkIdType, 2>> along;
    std::vector<char> count;
    std::vector<vtkIdType> points;
};

RimNeighbours rimNeighbours(vtkPolyData* mesh, const std::vector<geom::DirectedEdge>& edges)
{
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    RimNeighbours rim {geom::UnfilledVector<std::array<vtkIdType, 2>>(n), std::vector<char>(n, 0), {}};
    rim.points.reserve(2 * edges.size());
    for (const auto& [a, b] : edges)
        for (const vtkIdType p : {a, b}) {
            rim.along[static_cast<std::size_t>(p)] = {-1, -1};
            rim.points.push_back(p);
        }
    std::sort(rim.points.begin(), rim.points.end());
    rim.points.erase(std::unique(rim.points.begin(), rim.points.end()), rim.points.end());
    for (const auto& [a, b] : edges)
        for (const auto& [p, q] : {std::pair {a, b}, std::pair {b, a}}) {
            const auto i = static_cast<std::size_t>(p);
            if (rim.count[i] < 2)
                rim.along[i][static_cast<std::size_t>(rim.count[i])] = q;
            rim.count[i] = static_cast<char>(std::min(rim.count[i] + 1, 3));
        }
    return rim;
}

/// The rim point `reachMm` or more along the rim from point `i`, leaving it
/// by its neighbour `side`; the last point reached where the rim line ends
/// or meets another.
vtkIdType alongTheRim(vtkPolyData* mesh, const RimNeighbours& rim, vtkIdType i, int side, double reachMm)
{
    vtkIdType previous = i;
    vtkIdType at = rim.along[static_cast<std::size_t>(i)][static_cast<std::size_t>(side)];
    double walked = 0.0;
    Point3 p {}, q {};
    mesh->GetPoint(previous, p.data());
    for (std::size_t steps = 0; at >= 0 && steps < rim.count.size(); ++steps) {
        mesh->GetPoint(at, q.data());
        walked += std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]);
        const auto& next = rim.along[static_cast<std::size_t>(at)];
        if (walked >= reachMm || rim.count[static_cast<std::size_t>(at)] != 2)
            return at;
        const vtkIdType following = next[0] == previous ? next[1] : next[0];
        previous = at;
        at = following;
        p = q;
    }
    return previous;
}

/// Whether the way from `back` through `p` to `ahead` turns at `p` by more
/// than the angle of `cosine`.
bool turnsAt(vtkPolyData* mesh, vtkIdType back, vtkIdType p, vtkIdType ahead, double cosine)
{
    Point3 b {}, at {}, a {};
    mesh->GetPoint(back, b.data());
    mesh->GetPoint(p, at.data());
    mesh->GetPoint(ahead, a.data());
    const Point3 u {at[0] - b[0], at[1] - b[1], at[2] - b[2]};
    const Point3 v {a[0] - at[0], a[1] - at[1], a[2] - at[2]};
    const double lengths = std::hypot(u[0], u[1], u[2]) * std::hypot(v[0], v[1], v[2]);
    return lengths > 0.0 && u[0] * v[0] + u[1] * v[1] + u[2] * v[2] < cosine * lengths;
}

/// The rim points where their rim turns by more than kSharpTurnCosine from
/// the rim edge before the point to the one after: a corner of a window, the
/// teeth and notches a cut leaves where it steps across the scan's rows.
std::vector<char> sharpTurns(vtkPolyData* mesh, const RimNeighbours& rim)
{
    std::vector<char> sharp(rim.count.size(), 0);
    for (const vtkIdType p : rim.points) {
        const auto i = static_cast<std::size_t>(p);
        sharp[i] = rim.count[i] == 2 && turnsAt(mesh, rim.along[i][0], p, rim.along[i][1], kSharpTurnCosine);
    }
    return sharp;
}

/// The rim points at a corner of their rim: where the rim, seen
/// kCornerScaleMm to either side, turns by more than kCornerTurnCosine
/// (a trim line meeting the opening's edge), and those within
/// kCornerScaleMm of such a point along the rim.
std::vector<char> rimCorners(vtkPolyData* mesh, const RimNeighbours& rim)
{
    const std::size_t n = rim.count.size();
    std::vector<char> corner(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (rim.count[i] != 2)
            continue;
        const auto id = static_cast<vtkIdType>(i);
        corner[i] = turnsAt(mesh, alongTheRim(mesh, rim, id, 0, kCornerScaleMm), id,
            alongTheRim(mesh, rim, id, 1, kCornerScaleMm), kCornerTurnCosine);
    }
    std::vector<char> near = corner;
    for (std::size_t i = 0; i < n; ++i) {
        if (!corner[i])
            continue;
        for (int side = 0; side < 2; ++side) {
            vtkIdType previous = static_cast<vtkIdType>(i);
            vtkIdType at = rim.along[i][static_cast<std::size_t>(side)];
            const vtkIdType end = alongTheRim(mesh, rim, previous, side, kCornerScaleMm);
            for (std::size_t steps = 0; at >= 0 && steps < n; ++steps) {
                near[static_cast<std::size_t>(at)] = 1;
                if (at == end)
                    break;
                const auto& next = rim.along[static_cast<std::size_t>(at)];
                const vtkIdType following = next[0] == previous ? next[1] : next[0];
                previous = at;
                at = following;
            }
        }
    }
    return near;
}

/// The rim edges of `mesh`; none for a null mesh or one without polygons.
std::vector<geom::DirectedEdge> rimEdgesOf(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPolys() == 0)
        return {};
    return geom::extractBoundaryEdges(mesh, false);
}

/// Every point of `mesh` in double, read in parallel (GetPoint's values).
std::vector<Point3> pointsOf(vtkPolyData* mesh)
{
    return builder_detail::readPoints(mesh);
}

/// Point `i` of `mesh`, for the few a look along a rim reads.
Point3 pointOf(vtkPolyData* mesh, vtkIdType i)
{
    Point3 p {};
    mesh->GetPoint(i, p.data());
    return p;
}

/// Each rim point's next and previous point along its rim, in the rim
/// edges' own direction; -1 for both where the point is not on exactly one
/// rim edge in and one out (where rims meet). Only the rim edges' ends have
/// entries: the look along a rim and the notches' closing read no other, so
/// that a surface of millions of points is not filled for a rim of a few
/// thousand.
struct DirectedRim {
    geom::UnfilledVector<vtkIdType> next, prev;
};

DirectedRim directedRim(std::size_t n, const std::vector<geom::DirectedEdge>& edges)
{
    DirectedRim rim {geom::UnfilledVector<vtkIdType>(n), geom::UnfilledVector<vtkIdType>(n)};
    geom::UnfilledVector<char> out(n), in(n);
    for (const auto& edge : edges)
        for (const vtkIdType end : {edge.first, edge.second}) {
            const auto i = static_cast<std::size_t>(end);
            rim.next[i] = rim.prev[i] = -1;
            out[i] = in[i] = 0;
        }
    for (const auto& [a, b] : edges) {
        rim.next[static_cast<std::size_t>(a)] = b;
        rim.prev[static_cast<std::size_t>(b)] = a;
        ++out[static_cast<std::size_t>(a)];
        ++in[static_cast<std::size_t>(b)];
    }
    for (const auto& edge : edges)
        for (const vtkIdType end : {edge.first, edge.second}) {
            const auto i = static_cast<std::size_t>(end);
            if (out[i] != 1 || in[i] != 1 || rim.next[i] == rim.prev[i]) {
                rim.next[i] = -1;
                rim.prev[i] = -1;
            }
        }
    return rim;
}

double apartMm(const Point3& a, const Point3& b)
{
    return builder_detail::length(builder_detail::sub(a, b));
}

/// The rim point `reachMm` or more along the rim from `from`, stepping by
/// `step` (DirectedRim::next or prev); -1 where the rim ends, meets another
/// or comes back to `from` first.
vtkIdType rimPointAlong(
    vtkPolyData* mesh, const geom::UnfilledVector<vtkIdType>& step, vtkIdType from, double reachMm)
{
    double walked = 0.0;
    vtkIdType p = from;
    for (std::size_t steps = 0; steps < step.size(); ++steps) {
        const vtkIdType q = step[static_cast<std::size_t>(p)];
        if (q < 0 || q == from)
            return -1;
        walked += apartMm(pointOf(mesh, p), pointOf(mesh, q));
        if (walked >= reachMm)
            return q;
        p = q;
    }
    return -1;
}

/// Unit normal of the triangle (a, b, c) at `at`; zero for one without area.
Point3 unitNormal(const std::vector<Point3>& at, vtkIdType a, vtkIdType b, vtkIdType c)
{
    const vtkIdType ids[3] = {a, b, c};
    const Point3 v = areaVector(at, ids);
    const double l = std::hypot(v[0], v[1], v[2]);
    return l > 0.0 ? Point3 {v[0] / l, v[1] / l, v[2] / l} : Point3 {0.0, 0.0, 0.0};
}

/// One triangle closing a notch and the surface cell on a rim edge it closes.
struct NotchTriangle {
    std::array<vtkIdType, 3> corners;
    vtkIdType besideCell;
};

/// The triangles closing the notch whose tip is rim point `tip`: from the
/// tip outwards, each time over the shorter of the two next diagonals, as
/// long as it is shorter than `widthMm`; empty where the sides are not
/// closer than `widthMm` beside the tip, where a triangle turns from the
/// surface beside it (kNotchSideCosine) and where the rim would close on
/// itself. `rim` is updated to the closed rim when triangles are given.
std::vector<NotchTriangle> notchClosing(vtkPolyData* links, vtkIdList* cells, const std::vector<Point3>& at,
    DirectedRim& rim, vtkIdType tip, double widthMm)
{
    const auto cellOn = [&](vtkIdType a, vtkIdType b) {
        links->GetCellEdgeNeighbors(-1, a, b, cells);
        return cells->GetNumberOfIds() == 1 ? cells->GetId(0) : vtkIdType {-1};
    };
    // Whether the triangle (a, b, c) keeps the side of the surface cell `beside`.
    const auto keepsSide = [&](vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType beside) {
        if (beside < 0)
            return false;
        vtkIdType m = 0;
        const vtkIdType* ids = nullptr;
        links->GetCellPoints(beside, m, ids);
        if (m != 3)
            return false;
        const Point3 n = unitNormal(at, a, b, c), s = unitNormal(at, ids[0], ids[1], ids[2]);
        return n[0] * s[0] + n[1] * s[1] + n[2] * s[2] > kNotchSideCosine;
    };
    const auto far = [&](vtkIdType a, vtkIdType b) {
        return apartMm(at[static_cast<std::size_t>(a)], at[static_cast<std::size_t>(b)]);
    };
    vtkIdType left = rim.prev[static_cast<std::size_t>(tip)], right = rim.next[static_cast<std::size_t>(tip)];
    const vtkIdType leftCell = cellOn(left, tip), rightCell = cellOn(tip, right);
    if (!(far(left, right) < widthMm) || !keepsSide(tip, left, right, leftCell)
        || !keepsSide(tip, left, right, rightCell))
        return {};
    std::vector<NotchTriangle> closing {{{tip, left, right}, leftCell}};
    std::vector<vtkIdType> inside {tip};
    for (std::size_t steps = 0; steps < at.size(); ++steps) {
        const vtkIdType nextLeft = rim.prev[static_cast<std::size_t>(left)];
        const vtkIdType nextRight = rim.next[static_cast<std::size_t>(right)];
        if (nextLeft < 0 || nextRight < 0 || nextRight == left || nextLeft == right)
            return {}; // the rim closes on itself: a hole narrower than the wall
        const bool leftward = far(nextLeft, right) <= far(left, nextRight);
        if (!((leftward ? far(nextLeft, right) : far(left, nextRight)) < widthMm))
            break;
        // The triangle takes the rim edge from `corner` to `left`, or from `right` to `corner`.
        const vtkIdType corner = leftward ? nextLeft : nextRight;
        const vtkIdType beside = leftward ? cellOn(corner, left) : cellOn(right, corner);
        if (!keepsSide(left, corner, right, beside))
            return {};
        closing.push_back({{left, corner, right}, beside});
        vtkIdType& side = leftward ? left : right;
        inside.push_back(side);
        side = corner;
    }
    if (rim.next[static_cast<std::size_t>(right)] == left)
        return {}; // two rim edges would be left on the same two points
    for (vtkIdType p : inside)
        rim.next[static_cast<std::size_t>(p)] = rim.prev[static_cast<std::size_t>(p)] = -1;
    rim.next[static_cast<std::size_t>(left)] = right;
    rim.prev[static_cast<std::size_t>(right)] = left;
    return closing;
}

/// rimsSmoothed on `mesh` whose rim edges are `edges`.
vtkSmartPointer<vtkPolyData> rimsSmoothedAlong(
    vtkSmartPointer<vtkPolyData> mesh, RimPoints which, const std::vector<geom::DirectedEdge>& edges)
{
    if (edges.empty())
        return mesh;
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    const RimNeighbours rim = rimNeighbours(mesh, edges);
    const auto& along = rim.along;
    std::vector<char> count = rim.count;
    if (which != RimPoints::All) {
        const std::vector<char> marked
            = which == RimPoints::AtCorners ? rimCorners(mesh, rim) : sharpTurns(mesh, rim);
        for (const vtkIdType p : rim.points)
            if (!marked[static_cast<std::size_t>(p)])
                count[static_cast<std::size_t>(p)] = 0;
    }
    // Most rims have no corner: the surface is then handed back as it is.
    if (std::none_of(rim.points.begin(), rim.points.end(),
            [&](vtkIdType p) { return count[static_cast<std::size_t>(p)] == 2; }))
        return mesh;
    std::vector<Point3> at = pointsOf(mesh);
    auto links = vtkSmartPointer<vtkPolyData>::New();
    links->ShallowCopy(mesh);
    links->BuildLinks();
    auto cells = vtkSmartPointer<vtkIdList>::New();
    // Each triangle around a rim point keeps its side as it was before.
    const std::vector<Point3> before = at;
    bool moved = false;
    for (int round = 0; round < kRimSmoothRounds; ++round)
        for (std::size_t i = 0; i < n; ++i) {
            if (count[i] != 2)
                continue;
            const Point3 &p = at[static_cast<std::size_t>(along[i][0])], &q = at[static_cast<std::size_t>(along[i][1])];
            const Point3 old = at[i];
            for (int k = 0; k < 3; ++k)
                at[i][static_cast<std::size_t>(k)]
                    += kRimSmoothShare * (0.5 * (p[static_cast<std::size_t>(k)] + q[static_cast<std::size_t>(k)]) - old[static_cast<std::size_t>(k)]);
            if (keepsItsSide(links, cells, before, at, static_cast<vtkIdType>(i)))
                moved = true;
            else
                at[i] = old;
        }
    return moved ? movedTo(mesh, at) : mesh;
}

/// rimNotchesClosed on `mesh` whose rim edges are `edges`.
vtkSmartPointer<vtkPolyData> rimNotchesClosedAlong(
    vtkSmartPointer<vtkPolyData> mesh, double widthMm, const std::vector<geom::DirectedEdge>& edges)
{
    if (!(widthMm > 0.0) || !std::isfinite(widthMm) || !mesh || mesh->GetNumberOfStrips() > 0 || edges.empty())
        return mesh;
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    DirectedRim rim = directedRim(n, edges);
    // A notch's tip: the rim a wall's width along it to either side lies
    // closer than a wall across. The narrowest are closed first. The look
    // reads the rims' points only; all are read where a notch is closed.
    const auto across = [&](vtkIdType p) {
        const vtkIdType a = rimPointAlong(mesh, rim.prev, p, widthMm);
        const vtkIdType b = rimPointAlong(mesh, rim.next, p, widthMm);
        return a < 0 || b < 0 || a == b ? std::numeric_limits<double>::infinity()
                                        : apartMm(pointOf(mesh, a), pointOf(mesh, b));
    };
    std::vector<std::pair<double, vtkIdType>> tips;
    for (const auto& [a, b] : edges)
        if (rim.next[static_cast<std::size_t>(a)] >= 0)
            if (const double gap = across(a); gap < widthMm)
                tips.emplace_back(gap, a);
    if (tips.empty())
        return mesh;
    const std::vector<Point3> at = pointsOf(mesh);
    std::sort(tips.begin(), tips.end());
    auto links = vtkSmartPointer<vtkPolyData>::New();
    links->ShallowCopy(mesh);
    links->BuildLinks();
    auto cells = vtkSmartPointer<vtkIdList>::New();
    std::vector<NotchTriangle> added;
    for (const auto& [gap, tip] : tips) {
        // A tip inside a notch closed before is no rim point any more.
        if (rim.next[static_cast<std::size_t>(tip)] < 0 || !(across(tip) < widthMm))
            continue;
        std::vector<NotchTriangle> closing = notchClosing(links, cells, at, rim, tip, widthMm);
        added.insert(added.end(), closing.begin(), closing.end());
    }
    if (added.empty())
        return mesh;
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(mesh->GetPolys());
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(mesh);
    vtkCellData* from = mesh->GetCellData();
    auto data = vtkSmartPointer<vtkCellData>::New();
    const vtkIdType before = mesh->GetNumberOfCells();
    data->CopyAllocate(from, before + static_cast<vtkIdType>(added.size()));
    for (vtkIdType c = 0; c < before; ++c)
        data->CopyData(from, c, c);
    for (std::size_t k = 0; k < added.size(); ++k) {
        polys->InsertNextCell(3, added[k].corners.data());
        data->CopyData(from, added[k].besideCell, before + static_cast<vtkIdType>(k));
    }
    out->SetPolys(polys);
    out->GetCellData()->ShallowCopy(data);
    return out;
}

} // namespace

vtkSmartPointer<vtkPolyData> rimsSmoothed(vtkSmartPointer<vtkPolyData> mesh, RimPoints which)
{
    return rimsSmoothedAlong(mesh, which, rimEdgesOf(mesh));
}

vtkSmartPointer<vtkPolyData> creasesBesideRimsRounded(vtkSmartPointer<vtkPolyData> mesh)
{
    const std::vector<geom::DirectedEdge> edges = rimEdgesOf(mesh);
    if (edges.empty())
        return mesh;
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    std::vector<Point3> at = pointsOf(mesh);
    auto rimPoints = vtkSmartPointer<vtkPoints>::New();
    rimPoints->SetDataTypeToDouble();
    for (const auto& [a, b] : edges)
        rimPoints->InsertNextPoint(at[static_cast<std::size_t>(a)].data());
    vtkNew<vtkPolyData> rims;
    rims->SetPoints(rimPoints);
    vtkNew<vtkStaticPointLocator> nearRim;
    nearRim->SetDataSet(rims);
    nearRim->BuildLocator();
    auto links = vtkSmartPointer<vtkPolyData>::New();
    links->ShallowCopy(mesh);
    links->BuildLinks();
    auto cells = vtkSmartPointer<vtkIdList>::New();
    // The points on a sharp crease beside a rim.
    std::vector<char> crease(n, 0);
    std::vector<Point3> normals;
    double d2 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (nearRim->FindClosestPointWithinRadius(kCreaseReachMm, at[i].data(), d2) < 0)
            continue;
        normals.clear();
        everyTriangleAt(links, cells, static_cast<vtkIdType>(i), [&](const vtkIdType* ids) {
            const Point3 a = areaVector(at, ids);
            if (const double l = std::hypot(a[0], a[1], a[2]); l > 0.0)
                normals.push_back({a[0] / l, a[1] / l, a[2] / l});
            return true;
        });
        for (std::size_t u = 0; u < normals.size() && !crease[i]; ++u)
            for (std::size_t v = u + 1; v < normals.size() && !crease[i]; ++v)
                crease[i] = normals[u][0] * normals[v][0] + normals[u][1] * normals[v][1]
                        + normals[u][2] * normals[v][2]
                    < kCreaseTurnCosine;
    }
    const std::vector<Point3> before = at;
    bool moved = false;
    for (int round = 0; round < kRimSmoothRounds; ++round)
        for (std::size_t i = 0; i < n; ++i) {
            if (!crease[i])
                continue;
            Point3 sum {0.0, 0.0, 0.0};
            int count = 0;
            everyTriangleAt(links, cells, static_cast<vtkIdType>(i), [&](const vtkIdType* ids) {
                for (int k = 0; k < 3; ++k)
                    if (ids[k] != static_cast<vtkIdType>(i)) {
                        const Point3& q = at[static_cast<std::size_t>(ids[k])];
                        sum = {sum[0] + q[0], sum[1] + q[1], sum[2] + q[2]};
                        ++count;
                    }
                return true;
            });
            if (count == 0)
                continue;
            const Point3 old = at[i];
            for (std::size_t k = 0; k < 3; ++k)
                at[i][k] += kRimSmoothShare * (sum[k] / count - old[k]);
            if (keepsItsSide(links, cells, before, at, static_cast<vtkIdType>(i)))
                moved = true;
            else
                at[i] = old;
        }
    return moved ? movedTo(mesh, at) : mesh;
}

vtkSmartPointer<vtkPolyData> rimNotchesClosed(vtkSmartPointer<vtkPolyData> mesh, double widthMm)
{
    return rimNotchesClosedAlong(mesh, widthMm, rimEdgesOf(mesh));
}

vtkSmartPointer<vtkPolyData> rimsReadiedForWall(vtkSmartPointer<vtkPolyData> mesh, double widthMm)
{
    const std::vector<geom::DirectedEdge> edges = rimEdgesOf(mesh);
    vtkSmartPointer<vtkPolyData> closed = rimNotchesClosedAlong(mesh, widthMm, edges);
    // Most surfaces have no such notch: their rims are those found already.
    if (closed == mesh)
        return rimsSmoothedAlong(closed, RimPoints::AtSharpTurns, edges);
    return rimsSmoothedAlong(closed, RimPoints::AtSharpTurns, rimEdgesOf(closed));
}

} // namespace volume::pipeline
