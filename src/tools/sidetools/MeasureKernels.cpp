/*
 * Turns picked points and a surface mesh into angles, path lengths, box volumes and plane
 * sections. A surface path is built in stages: the picks snap to mesh vertices, a graph search
 * links those over the edges, and the vertex path is resampled and pulled taut against the surface
 * before its length is taken. Volumes and sections come from VTK filters, and their geometry is
 * copied into polydata of the result's own. The functions share constants but no state. Input is
 * screened in the public functions, because helpers such as the graph search index by the given
 * vertices without checking them.
 */
#include "tools/sidetools/MeasureKernels.h"

#include "scene/GeometryInputChecks.h"
#include "scene/SegmentChains.h"

#include <vtkCellArray.h>
#include <vtkClipClosedSurface.h>
#include <vtkCutter.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkTriangleFilter.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <utility>

namespace measuretool {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinLeg = 1e-9;
// Caps the cost of relaxing: a sweep does one closest-point query per inner point, so 400 segments
// mean at most 399 queries a sweep.
constexpr int kMaxRelaxSegments = 400;
constexpr int kMaxRelaxSweeps = 300;

double distance(const Point3& a, const Point3& b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Keeps the same order as the true distance without the square root, so it serves for
// nearest-point comparisons, not for lengths.
double distanceSquared(const Point3& a, const Point3& b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

/// Angle between u and v in degrees over the components flagged in `use`.
std::optional<double> legAngle(const Point3& u, const Point3& v, const std::array<bool, 3>& use)
{
    // Leaving a component out of the three sums projects both legs onto the plane of the other
    // two.
    double dot = 0, uu = 0, vv = 0;
    for (int k = 0; k < 3; ++k) {
        if (!use[k])
            continue;
        dot += u[k] * v[k];
        uu += u[k] * u[k];
        vv += v[k] * v[k];
    }
    const double lu = std::sqrt(uu);
    const double lv = std::sqrt(vv);
    // A leg this short has no reliable direction, and the division below would blow up or give
    // NaN. The test runs on the projected lengths, so a leg along z loses its XY angle but keeps
    // the others.
    if (lu < kMinLeg || lv < kMinLeg)
        return std::nullopt;
    // Rounding can push the cosine of parallel legs just past 1, where acos returns NaN, hence the
    // clamp. Legs (1,0,0) and (1,1,0) give 1 / 1.4142 = 0.7071, so 45 degrees.
    return std::acos(std::clamp(dot / (lu * lv), -1.0, 1.0)) * 180.0 / kPi;
}

double listLength(const std::vector<Point3>& points)
{
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += distance(points[i - 1], points[i]);
    return total;
}

/// The shortest path over the mesh's edges (Euclidean edge lengths) from
/// vertex `from` to vertex `to`, both included; empty when `to` cannot be
/// reached. The edges come from the polygon and line cells. The search stops
/// as soon as `to` is settled.
std::vector<vtkIdType> shortestVertexPath(vtkPolyData* mesh, vtkIdType from, vtkIdType to)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    // Adjacency is stored flat: the neighbours of vertex v sit in neighbours[offsets[v]] up to,
    // but not including, neighbours[offsets[v + 1]]. The extra entry lets the last vertex be read
    // the same way.
    std::vector<vtkIdType> offsets(static_cast<std::size_t>(n) + 1, 0);
    const auto forEachEdge = [mesh](auto&& visit) {
        for (vtkCellArray* cells : {mesh->GetPolys(), mesh->GetLines()}) {
            if (!cells)
                continue;
            const bool closed = cells == mesh->GetPolys();
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            for (cells->InitTraversal(); cells->GetNextCell(count, ids);) {
                for (vtkIdType k = 0; k + 1 < count; ++k)
                    visit(ids[k], ids[k + 1]);
                // Polygons need the edge from last to first point, poly lines do not. With two
                // points that edge would only repeat the one already visited.
                if (closed && count > 2)
                    visit(ids[count - 1], ids[0]);
            }
        }
    };
    // First pass counts the degree of each vertex one slot to the right, so the running sum turns
    // counts into start positions. A lone triangle gives 0,2,2,2 and then 0,2,4,6. An edge shared
    // by two polygons is counted twice, which costs space but does not change the shortest path.
    forEachEdge([&](vtkIdType a, vtkIdType b) {
        if (a >= 0 && a < n && b >= 0 && b < n && a != b) {
            ++offsets[static_cast<std::size_t>(a) + 1];
            ++offsets[static_cast<std::size_t>(b) + 1];
        }
    });
    for (std::size_t i = 1; i < offsets.size(); ++i)
        offsets[i] += offsets[i - 1];
    std::vector<vtkIdType> neighbours(static_cast<std::size_t>(offsets.back()));
    std::vector<vtkIdType> fill(offsets.begin(), offsets.end() - 1);
    // Second pass writes the neighbours. Its filter must match that of the counting pass exactly,
    // or the write positions in fill would run into the next vertex's range.
    forEachEdge([&](vtkIdType a, vtkIdType b) {
        if (a >= 0 && a < n && b >= 0 && b < n && a != b) {
            neighbours[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++)] = b;
            neighbours[static_cast<std::size_t>(fill[static_cast<std::size_t>(b)]++)] = a;
        }
    });

    vtkPoints* points = mesh->GetPoints();
    std::vector<double> distanceTo(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
    std::vector<vtkIdType> previous(static_cast<std::size_t>(n), -1);
    using Entry = std::pair<double, vtkIdType>;
    // Ordered with the smallest distance on top. The queue cannot lower an entry in place, so an
    // improved vertex is pushed again.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    distanceTo[static_cast<std::size_t>(from)] = 0;
    open.push({0.0, from});
    while (!open.empty()) {
        const auto [d, v] = open.top();
        open.pop();
        // An entry longer than the recorded distance was superseded by a later push, and its
        // vertex has already been expanded from the shorter one.
        if (d > distanceTo[static_cast<std::size_t>(v)])
            continue;
        // Edge lengths are never negative, so the distance of a vertex taken from the top is final
        // and the rest of the mesh need not be searched.
        if (v == to)
            break;
        Point3 pv {};
        points->GetPoint(v, pv.data());
        for (vtkIdType k = offsets[static_cast<std::size_t>(v)]; k < offsets[static_cast<std::size_t>(v) + 1];
             ++k) {
            const vtkIdType w = neighbours[static_cast<std::size_t>(k)];
            Point3 pw {};
            points->GetPoint(w, pw.data());
            const double candidate = d + distance(pv, pw);
            if (candidate < distanceTo[static_cast<std::size_t>(w)]) {
                distanceTo[static_cast<std::size_t>(w)] = candidate;
                previous[static_cast<std::size_t>(w)] = v;
                open.push({candidate, w});
            }
        }
    }
    std::vector<vtkIdType> path;
    // Still infinite means that the two vertices lie in unconnected parts of the mesh; the caller
    // reads the empty path as a sign to go straight.
    if (!std::isfinite(distanceTo[static_cast<std::size_t>(to)]))
        return path;
    // Walks back from the target. The start vertex keeps -1 as its predecessor, since no candidate
    // can be shorter than 0, and that ends the loop.
    for (vtkIdType v = to; v != -1; v = previous[static_cast<std::size_t>(v)])
        path.push_back(v);
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

// Both legs are taken from the vertex outwards, so a straight line through it gives 180 and not 0.
// The projected angles can differ widely from the spatial one: legs (1,0,5) and (0,1,5) are 90
// degrees apart in XY but about 15.9 in space (cosine 25/26).
AngleSet computeAngles(const Point3& a, const Point3& vertex, const Point3& c)
{
    const Point3 u {a[0] - vertex[0], a[1] - vertex[1], a[2] - vertex[2]};
    const Point3 v {c[0] - vertex[0], c[1] - vertex[1], c[2] - vertex[2]};
    AngleSet angles;
    angles.angle3d = legAngle(u, v, {true, true, true});
    angles.angleXY = legAngle(u, v, {true, true, false});
    angles.angleYZ = legAngle(u, v, {false, true, true});
    angles.angleXZ = legAngle(u, v, {true, false, true});
    return angles;
}

vtkSmartPointer<vtkPolyData> polylineFromPoints(const std::vector<Point3>& points)
{
    auto polyline = vtkSmartPointer<vtkPolyData>::New();
    auto coords = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default, which would round the picks and make a length read back
    // from the polydata differ from one computed on the input.
    coords->SetDataTypeToDouble();
    coords->SetNumberOfPoints(static_cast<vtkIdType>(points.size()));
    auto line = vtkSmartPointer<vtkIdList>::New();
    line->SetNumberOfIds(static_cast<vtkIdType>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        coords->SetPoint(static_cast<vtkIdType>(i), points[i].data());
        line->SetId(static_cast<vtkIdType>(i), static_cast<vtkIdType>(i));
    }
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(line);
    polyline->SetPoints(coords);
    polyline->SetLines(lines);
    return polyline;
}

// Follows point order and ignores the cells, so it suits polydata holding one line in that order,
// as polylineFromPoints builds it. A closing segment counts only if the first point is repeated at
// the end.
double polylineLength(vtkPolyData* polyline)
{
    if (!polyline || !polyline->GetPoints() || polyline->GetNumberOfPoints() < 2)
        return 0;
    double total = 0;
    Point3 previous {};
    polyline->GetPoint(0, previous.data());
    for (vtkIdType i = 1; i < polyline->GetNumberOfPoints(); ++i) {
        Point3 current {};
        polyline->GetPoint(i, current.data());
        total += distance(previous, current);
        previous = current;
    }
    return total;
}

SurfaceSegment straightSegment(const Point3& a, const Point3& b)
{
    return {polylineFromPoints({a, b}), distance(a, b)};
}

std::vector<Point3> resamplePolyline(const std::vector<Point3>& points, int segments)
{
    const double total = listLength(points);
    // Written as a negated comparison so that a NaN length is refused along with zero.
    if (points.size() < 2 || segments <= 0 || !(total > 0))
        return points;
    std::vector<Point3> result;
    result.reserve(static_cast<std::size_t>(segments) + 1);
    result.push_back(points.front());
    std::size_t segment = 1;
    double segmentStart = 0; // arc length at points[segment - 1]
    // Targets grow with j, so the search for the containing segment only moves forward. For x = 0,
    // 1, 4 and four segments the targets are 1, 2 and 3: the first ends segment one, and the
    // second lies (2 - 1) / 3 of the way along segment two, at x = 2. Inner input points are
    // generally not kept, so corners may be cut.
    for (int j = 1; j < segments; ++j) {
        const double target = total * j / segments;
        while (segment + 1 < points.size()
            && segmentStart + distance(points[segment - 1], points[segment]) < target) {
            segmentStart += distance(points[segment - 1], points[segment]);
            ++segment;
        }
        const Point3& p = points[segment - 1];
        const Point3& q = points[segment];
        const double length = distance(p, q);
        const double t = length > 0 ? std::clamp((target - segmentStart) / length, 0.0, 1.0) : 0.0;
        result.push_back({p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t});
    }
    // The last point is copied rather than interpolated, so the end stays exact.
    result.push_back(points.back());
    return result;
}

std::vector<Point3> relaxPathOnSurface(vtkPolyData* mesh, const std::vector<Point3>& points)
{
    if (!mesh || !mesh->GetPolys() || mesh->GetNumberOfPolys() == 0 || points.size() < 3
        || !geom::allPointsUsable(points) || !geom::allPointsFinite(mesh))
        return points;
    const double total = listLength(points);
    if (!(total > 0))
        return points;
    // Short paths are refined to 20 segments so they can bend with the surface; longer ones keep
    // their segment count up to the cap. 5 points give 20, 101 give 100 and 1000 give 400.
    const int n = points.size() <= 20 ? 20 : std::min(static_cast<int>(points.size()) - 1, kMaxRelaxSegments);
    std::vector<Point3> path = resamplePolyline(points, n);
    if (path.size() <= 2)
        return points;

    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    // The queries below then reuse the structure just built, which holds because the mesh does not
    // change during the sweeps.
    locator->UseExistingSearchStructureOn();

    // Half the mean segment length limits a single move, so a point cannot leap past its
    // neighbours' spacing. A path of 40 mm in 20 segments has 2 mm segments and a limit of 1 mm.
    const double maxStep = total / n * 0.5;
    const double tolerance = total * 1e-6;
    for (int sweep = 0; sweep < kMaxRelaxSweeps; ++sweep) {
        double maxMove = 0;
        // The loop skips both ends, which pins the path to the picks. Points are updated in place,
        // so each one already sees its predecessor's new position from this sweep.
        for (std::size_t i = 1; i + 1 < path.size(); ++i) {
            const Point3& previous = path[i - 1];
            const Point3& next = path[i + 1];
            Point3& current = path[i];
            Point3 move {};
            // Goes half of the way to the midpoint of the two neighbours, which shortens the path
            // and evens out the spacing.
            for (int k = 0; k < 3; ++k)
                move[k] = ((previous[k] + next[k]) * 0.5 - current[k]) * 0.5;
            const double length = std::sqrt(move[0] * move[0] + move[1] * move[1] + move[2] * move[2]);
            if (length > maxStep && length > 0) {
                for (double& m : move)
                    m *= maxStep / length;
            }
            double target[3] = {current[0] + move[0], current[1] + move[1], current[2] + move[2]};
            double closest[3];
            vtkIdType cellId = -1;
            int subId = 0;
            double dist2 = 0;
            // The step can leave a curved surface, so the target is brought back to the nearest
            // place on the mesh.
            locator->FindClosestPoint(target, closest, cellId, subId, dist2);
            if (cellId < 0)
                continue;
            const Point3 moved {closest[0], closest[1], closest[2]};
            // Measured after the projection and before the point is overwritten: a pull straight
            // off the surface that lands back in place counts as no movement, so the sweeps can
            // settle.
            maxMove = std::max(maxMove, distance(current, moved));
            current = moved;
        }
        if (maxMove < tolerance)
            break;
    }
    return path;
}

SurfaceSegment computeGeodesicPath(vtkPolyData* mesh, const Point3& a, const Point3& b)
{
    if (!geom::usablePoint(a) || !geom::usablePoint(b))
        return {};
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() <= 2 || !geom::allPointsFinite(mesh))
        return straightSegment(a, b);
    // Two queries: one pass over the points costs less than building a locator.
    vtkIdType ia = -1;
    vtkIdType ib = -1;
    double bestA = std::numeric_limits<double>::infinity();
    double bestB = bestA;
    // Strict comparisons keep the lowest vertex index on a tie, and one pass serves both picks.
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        Point3 p {};
        mesh->GetPoint(i, p.data());
        const double da = distanceSquared(p, a);
        const double db = distanceSquared(p, b);
        if (da < bestA) {
            bestA = da;
            ia = i;
        }
        if (db < bestB) {
            bestB = db;
            ib = i;
        }
    }
    if (ia < 0 || ib < 0 || ia == ib)
        return straightSegment(a, b);

    const std::vector<vtkIdType> vertexPath = shortestVertexPath(mesh, ia, ib);
    if (vertexPath.size() <= 1)
        return straightSegment(a, b);

    std::vector<Point3> points(vertexPath.size());
    for (std::size_t i = 0; i < vertexPath.size(); ++i)
        mesh->GetPoint(vertexPath[i], points[i].data());
    if (distanceSquared(points.front(), a) > distanceSquared(points.back(), a))
        std::reverse(points.begin(), points.end());
    // The end vertices are replaced by the picks themselves, not kept beside them, which avoids a
    // small detour through the snapped vertex. A path of two vertices thus becomes the straight
    // line a to b, which the relaxing step returns as it is.
    points.front() = a;
    points.back() = b;
    vtkSmartPointer<vtkPolyData> path = polylineFromPoints(relaxPathOnSurface(mesh, points));
    // The length is taken from the relaxed path, so it belongs to the line that is shown and not
    // to the longer edge path.
    return {path, polylineLength(path)};
}

BoxVolumeResult measureVolumeInBox(vtkPolyData* mesh, const Box& box)
{
    BoxVolumeResult result;
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0 || !geom::allPointsFinite(mesh))
        return result;
    for (int axis = 0; axis < 3; ++axis) {
        // The two limits of an axis are packed into one point to reuse the coordinate check. The
        // strict comparison also refuses a flat box, such as y from 5 to 5.
        if (!geom::usablePoint({box[2 * axis], box[2 * axis + 1], 0.0})
            || !(box[2 * axis] < box[2 * axis + 1]))
            return result;
    }
    auto planes = vtkSmartPointer<vtkPlaneCollection>::New();
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            double origin[3] = {0, 0, 0};
            double normal[3] = {0, 0, 0};
            origin[axis] = box[2 * axis + side];
            // The clipper keeps the side the normal points to, so the normals face into the box.
            // For x from 2 to 5 the planes are x = 2 with normal +1 and x = 5 with normal -1,
            // leaving the part between.
            normal[axis] = side == 0 ? 1.0 : -1.0;
            auto plane = vtkSmartPointer<vtkPlane>::New();
            plane->SetOrigin(origin);
            plane->SetNormal(normal);
            planes->AddItem(plane);
        }
    }
    auto clip = vtkSmartPointer<vtkClipClosedSurface>::New();
    clip->SetInputData(mesh);
    clip->SetClippingPlanes(planes);
    // The cut openings must be capped, because a volume is only defined for a closed surface.
    clip->GenerateFacesOn();
    clip->SetScalarModeToNone();
    clip->Update();
    // vtkMassProperties works on triangles, so larger polygons in the clipped surface are split
    // first.
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clip->GetOutputPort());
    triangles->Update();
    vtkPolyData* piece = triangles->GetOutput();

    // Set before looking at the piece: a box that misses the mesh is a valid measurement of 0 with
    // an empty polydata, unlike refused input, where clipped stays null.
    result.valid = true;
    result.clipped = vtkSmartPointer<vtkPolyData>::New();
    if (piece && piece->GetNumberOfCells() > 0) {
        auto mass = vtkSmartPointer<vtkMassProperties>::New();
        mass->SetInputData(piece);
        mass->Update();
        result.volume = mass->GetVolume();
        result.surfaceArea = mass->GetSurfaceArea();
        result.clipped->DeepCopy(piece);
    }
    return result;
}

namespace {

/// The chain holding the point nearest to `seed`; -1 when there is none.
int nearestChain(vtkPolyData* contour, const std::vector<mesh::IdChain>& chains, const Point3& seed)
{
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t c = 0; c < chains.size(); ++c) {
        // Compares contour points, not the segments between them. The strict test below keeps the
        // earlier chain on a tie.
        for (vtkIdType id : chains[c]) {
            Point3 p {};
            contour->GetPoint(id, p.data());
            const double d = distanceSquared(p, seed);
            if (d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(c);
            }
        }
    }
    return best;
}

/// The chain's points in order, closed by repeating the first when open.
std::vector<Point3> closedChainPoints(vtkPolyData* contour, const mesh::IdChain& chain)
{
    std::vector<Point3> points;
    if (chain.size() < 2)
        return points;
    points.reserve(chain.size() + 1);
    for (vtkIdType id : chain) {
        Point3 p {};
        contour->GetPoint(id, p.data());
        points.push_back(p);
    }
    // A closed chain already ends with the id it starts with. An open one with ids 5, 8, 9 comes
    // out as four points, the first repeated.
    if (chain.front() != chain.back())
        points.push_back(points.front());
    return points;
}

} // namespace

SectionCut cutNearestSection(
    vtkPolyData* mesh, const Point3& origin, const Point3& normal, const Point3& seed)
{
    SectionCut cut;
    const double normalLength
        = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // The negated comparison also catches a NaN length, and the finite test catches an infinite
    // one; either would spoil the division that makes the unit normal.
    if (!mesh || mesh->GetNumberOfPoints() < 3 || !(normalLength >= 1e-9) || !std::isfinite(normalLength)
        || !geom::usablePoint(origin) || !geom::usablePoint(seed) || !geom::allPointsFinite(mesh))
        return cut;
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(origin.data());
    plane->SetNormal(normal[0] / normalLength, normal[1] / normalLength, normal[2] / normalLength);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    // The plane function is the signed distance to the plane, so its zero level is the section
    // itself.
    cutter->SetValue(0, 0.0);
    cutter->Update();
    vtkPolyData* contour = cutter->GetOutput();
    if (!contour || contour->GetNumberOfPoints() < 3 || !contour->GetLines()
        || contour->GetNumberOfLines() == 0)
        return cut;

    // The shared chaining joins the cut's segments however long the loop is
    // (a stripper would split dense sections into pieces).
    std::vector<mesh::IdSegment> segments;
    segments.reserve(static_cast<std::size_t>(contour->GetNumberOfLines()));
    vtkCellArray* lines = contour->GetLines();
    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (lines->InitTraversal(); lines->GetNextCell(cell);) {
        // A line cell may hold more than two points, so it is broken into pairs: ids 3, 7, 9
        // become (3,7) and (7,9).
        for (vtkIdType i = 1; i < cell->GetNumberOfIds(); ++i)
            segments.push_back({cell->GetId(i - 1), cell->GetId(i)});
    }
    const std::vector<mesh::IdChain> chains = mesh::chainSegments(segments, contour->GetNumberOfPoints());
    const int chosen = nearestChain(contour, chains, seed);
    if (chosen < 0)
        return cut;
    const std::vector<Point3> loopPoints
        = closedChainPoints(contour, chains[static_cast<std::size_t>(chosen)]);
    if (loopPoints.size() <= 2)
        return cut;

    cut.loop = polylineFromPoints(loopPoints);
    cut.perimeter = polylineLength(cut.loop);
    // Counting the repeated point would weigh the start twice. For a square with corners at 0 and
    // 2 the four corners average to 1, while five entries starting at 0 would give 0.8. This is a
    // mean of points, so densely sampled stretches pull it towards them.
    const std::size_t count = loopPoints.size() - 1; // without the closing repeat
    Point3 sum {0, 0, 0};
    cut.maxYPoint = loopPoints.front();
    cut.maxXPoint = loopPoints.front();
    for (std::size_t i = 0; i < count; ++i) {
        const Point3& p = loopPoints[i];
        for (int k = 0; k < 3; ++k)
            sum[k] += p[k];
        if (p[1] > cut.maxYPoint[1])
            cut.maxYPoint = p;
        if (p[0] > cut.maxXPoint[0])
            cut.maxXPoint = p;
    }
    cut.centroid = {sum[0] / count, sum[1] / count, sum[2] / count};

    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(cut.loop);
    tube->SetRadius(0.8);
    tube->SetNumberOfSides(10);
    tube->Update();
    cut.tube = vtkSmartPointer<vtkPolyData>::New();
    // The copy detaches the tube from the filter, which goes away when the function returns.
    cut.tube->DeepCopy(tube->GetOutput());
    // Set last, so the early returns above hand back a cut that is still marked invalid.
    cut.valid = true;
    return cut;
}

} // namespace measuretool
