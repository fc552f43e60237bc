/*
 * Geometry helpers around a closed crop loop and the pieces a cut leaves. A loop travels as a
 * plain vector of points whose last point joins the first, and is turned into a VTK polyline when
 * needed. The loop is checked or dragged in vector form; the resulting pieces are then filtered by
 * a plane or ranked by area and nearness. The functions keep no state between calls and return new
 * data.
 */
#include "tools/cut/CropLoopUtilities.h"

#include "scene/ExactPredicates.h"
#include "tools/helmet/geometry/SymmetryPlane.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkDataSet.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace geom {

namespace {

bool samePoint(const Point3& a, const Point3& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

using Point2 = std::array<double, 2>;

/// True when the closed segments pq and rs have a point in common.
bool segmentsMeet(const Point2& p, const Point2& q, const Point2& r, const Point2& s)
{
    // Each sign tells on which side of one segment's line an endpoint of the other lies. Opposite
    // signs on both lines mean a proper crossing. A zero means the endpoint is on the line, so
    // touching and collinear overlap are left to the box test below.
    const int o1 = exact::orient2d(p.data(), q.data(), r.data());
    const int o2 = exact::orient2d(p.data(), q.data(), s.data());
    const int o3 = exact::orient2d(r.data(), s.data(), p.data());
    const int o4 = exact::orient2d(r.data(), s.data(), q.data());
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    const auto within = [](const Point2& a, const Point2& b, const Point2& c) { // c on line ab: inside the box?
        return std::min(a[0], b[0]) <= c[0] && c[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= c[1]
               && c[1] <= std::max(a[1], b[1]);
    };
    return (o1 == 0 && within(p, q, r)) || (o2 == 0 && within(p, q, s)) || (o3 == 0 && within(r, s, p))
           || (o4 == 0 && within(r, s, q));
}

} // namespace

// Reads points in id order without following the line cells. A polyline from polylineFromPoints
// therefore comes back without a repeated closing point.
std::vector<Point3> pointsOf(vtkPolyData* polyline)
{
    std::vector<Point3> points;
    if (!polyline || !polyline->GetPoints())
        return points;
    points.resize(static_cast<std::size_t>(polyline->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < polyline->GetNumberOfPoints(); ++i)
        polyline->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    return points;
}

// Checks in order: finite coordinates, enough distinct points, then crossings of the loop
// flattened onto a plane. The order matters, since the plane fit and the orientation tests need
// finite input and a loop that spans a plane.
CutLoopFault checkCutLoop(
    const std::vector<Point3>& loop, const std::vector<Point3>& corners, const Point3* projectionNormal)
{
    for (const Point3& p : loop)
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return CutLoopFault::NonFinite;
    std::vector<Point3> distinct;
    // Corners, when given, are counted instead of the loop samples: a curve of hundreds of samples
    // through only two distinct corners is TooFewPoints. Stopping at three keeps the search
    // linear.
    for (const Point3& p : corners.empty() ? loop : corners) {
        if (std::none_of(distinct.begin(), distinct.end(), [&](const Point3& q) { return samePoint(p, q); }))
            distinct.push_back(p);
        if (distinct.size() >= 3)
            break;
    }
    if (distinct.size() < 3)
        return CutLoopFault::TooFewPoints;

    // Consecutive repeats and a repeated closing point would form zero-length segments that touch
    // their neighbours and be reported as crossings, so they are dropped first.
    std::vector<Point3> ring;
    for (const Point3& p : loop)
        if (ring.empty() || !samePoint(ring.back(), p))
            ring.push_back(p);
    while (ring.size() > 1 && samePoint(ring.front(), ring.back()))
        ring.pop_back();
    Point3 centroid {}, normal {};
    if (ring.size() < 3 || !helmet::fitPlanePca(ring, false, {}, centroid, normal))
        return CutLoopFault::TooFewPoints;
    // A caller's normal replaces the fitted one and is scaled to unit length, so a zero vector is
    // refused. The fit must still succeed, and its centroid stays the origin of the flat
    // coordinates.
    if (projectionNormal) {
        const Point3& n = *projectionNormal;
        const double size = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!std::isfinite(size) || size == 0.0)
            return CutLoopFault::NonFinite;
        normal = {n[0] / size, n[1] / size, n[2] / size};
    }
    // The helper axis must not be parallel to the normal, or u would have zero length. Normal (1,
    // 0, 0) takes the y axis, giving u = (0, 0, 1) and v = (0, -1, 0).
    const Point3 helper = std::abs(normal[0]) > 0.9 ? Point3 {0.0, 1.0, 0.0} : Point3 {1.0, 0.0, 0.0};
    Point3 u {normal[1] * helper[2] - normal[2] * helper[1], normal[2] * helper[0] - normal[0] * helper[2],
              normal[0] * helper[1] - normal[1] * helper[0]};
    const double length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& c : u)
        c /= length;
    const Point3 v {normal[1] * u[2] - normal[2] * u[1], normal[2] * u[0] - normal[0] * u[2],
                    normal[0] * u[1] - normal[1] * u[0]};
    std::vector<Point2> flat(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point3 d {ring[i][0] - centroid[0], ring[i][1] - centroid[1], ring[i][2] - centroid[2]};
        flat[i] = {d[0] * u[0] + d[1] * u[1] + d[2] * u[2], d[0] * v[0] + d[1] * v[1] + d[2] * v[2]};
    }
    const std::size_t n = flat.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Adjacent segments share an endpoint and would always meet, so j starts two further on.
        // With four points only the pairs 0-2 and 1-3 are tested; a triangle has none.
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue; // neighbours through the closing segment
            if (segmentsMeet(flat[i], flat[(i + 1) % n], flat[j], flat[(j + 1) % n]))
                return CutLoopFault::CrossesItself;
        }
    }
    return CutLoopFault::None;
}

// Closes the line by repeating point id 0 instead of storing the point twice: four points give the
// cell 0, 1, 2, 3, 0. Fewer than three points give an empty, non-null result.
vtkSmartPointer<vtkPolyData> polylineFromPoints(const std::vector<Point3>& loop)
{
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    if (loop.size() < 3)
        return polyData;
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(static_cast<vtkIdType>(loop.size() + 1));
    for (const Point3& p : loop)
        lines->InsertCellPoint(points->InsertNextPoint(p.data()));
    lines->InsertCellPoint(0);
    polyData->SetPoints(points);
    polyData->SetLines(lines);
    return polyData;
}

// Moves one point to the target and drags the others along with a Gaussian falloff over arc
// length. On a square of side 10 with widthFactor 0.25, sigma is 10: both neighbours (arc 10) take
// about 0.37 of the shift and the opposite corner (arc 20) about 0.02. A bad index, fewer than
// three points or a near-zero perimeter returns the loop unchanged.
std::vector<Point3> dragLoopPoint(const std::vector<Point3>& loop, int index, const Point3& target, double widthFactor)
{
    std::vector<Point3> result = loop;
    const auto n = static_cast<int>(loop.size());
    if (index < 0 || index >= n || n <= 2)
        return result;
    auto distance = [](const Point3& a, const Point3& b) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    };
    std::vector<double> segment(static_cast<std::size_t>(n));
    double perimeter = 0.0;
    for (int i = 0; i < n; ++i)
        perimeter += segment[static_cast<std::size_t>(i)] = distance(loop[i], loop[(i + 1) % n]);
    if (perimeter < 1e-9)
        return result;
    const Point3& dragged = loop[static_cast<std::size_t>(index)];
    const Point3 delta {target[0] - dragged[0], target[1] - dragged[1], target[2] - dragged[2]};
    // The floor keeps sigma above zero for a zero or negative factor, so the division in the
    // weight stays defined.
    const double sigma = std::max(widthFactor, 1e-6) * perimeter;
    auto move = [&](int i, double arc) {
        const double w = std::exp(-(arc / sigma) * (arc / sigma));
        for (int c = 0; c < 3; ++c)
            result[static_cast<std::size_t>(i)][c] += w * delta[c];
    };
    result[static_cast<std::size_t>(index)] = target;
    double walked = 0.0;
    for (int j = 1; j < n; ++j) {
        walked += segment[static_cast<std::size_t>((index + j - 1) % n)];
        // The shorter way round the loop counts, so the weight fades equally in both directions.
        move((index + j) % n, std::min(walked, perimeter - walked));
    }
    return result;
}

// Keeps or drops whole pieces by the side their centroid lies on; nothing is clipped. Only the
// sign of the product matters, so m need not be unit length. If no centroid is below, the piece
// with the most points is returned instead; null means there was no piece with points.
vtkSmartPointer<vtkPolyData> keepPiecesBelowPlane(
    const std::vector<vtkPolyData*>& pieces, const Point3& q, const Point3& m)
{
    if (pieces.empty())
        return nullptr;
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    bool any = false;
    vtkPolyData* largest = nullptr;
    for (vtkPolyData* piece : pieces) {
        if (!piece || piece->GetNumberOfPoints() == 0)
            continue;
        if (!largest || piece->GetNumberOfPoints() > largest->GetNumberOfPoints())
            largest = piece;
        const Point3 c = pointCentroid(piece);
        if ((c[0] - q[0]) * m[0] + (c[1] - q[1]) * m[1] + (c[2] - q[2]) * m[2] < 0.0) {
            append->AddInputData(piece);
            any = true;
        }
    }
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (any) {
        append->Update();
        result->DeepCopy(append->GetOutput());
        return result;
    }
    if (!largest)
        return nullptr;
    result->DeepCopy(largest);
    return result;
}

double polygonArea(vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPolys() || polyData->GetNumberOfPoints() == 0)
        return 0.0;
    double area = 0.0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* polys = polyData->GetPolys();
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        polys->GetCellAtId(c, ids);
        const vtkIdType n = ids->GetNumberOfIds();
        if (n < 3)
            continue;
        double p0[3];
        polyData->GetPoint(ids->GetId(0), p0);
        // Fans the polygon into triangles from its first vertex; a unit square adds 0.5 twice.
        for (vtkIdType i = 2; i < n; ++i) {
            double a[3], b[3];
            polyData->GetPoint(ids->GetId(i - 1), a);
            polyData->GetPoint(ids->GetId(i), b);
            const double u[3] = {p0[0] - a[0], p0[1] - a[1], p0[2] - a[2]};
            const double v[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
            area += 0.5 * std::sqrt(x * x + y * y + z * z);
        }
    }
    return area;
}

// The plain mean of the points, so densely sampled regions weigh more. Null or empty input gives
// the origin.
Point3 pointCentroid(vtkDataSet* dataSet)
{
    Point3 c {0.0, 0.0, 0.0};
    if (!dataSet || dataSet->GetNumberOfPoints() == 0)
        return c;
    const vtkIdType n = dataSet->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        dataSet->GetPoint(i, p);
        for (int k = 0; k < 3; ++k)
            c[k] += p[k];
    }
    for (double& v : c)
        v /= static_cast<double>(n);
    return c;
}

} // namespace geom

namespace {

/// Smallest squared distance from x to a vertex of the piece's polygon cells;
/// infinite without polys.
double nearestPolyVertex2(vtkPolyData* piece, const geom::Point3& x)
{
    double best = std::numeric_limits<double>::infinity();
    vtkCellArray* polys = piece ? piece->GetPolys() : nullptr;
    if (!polys)
        return best;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        polys->GetCellAtId(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            double p[3];
            piece->GetPoint(ids->GetId(k), p);
            best = std::min(best, (p[0] - x[0]) * (p[0] - x[0]) + (p[1] - x[1]) * (p[1] - x[1])
                    + (p[2] - x[2]) * (p[2] - x[2]));
        }
    }
    return best;
}

} // namespace

// Returns indices into pieces, so the caller's vector keeps its order. With areas 5, 9, 7 Standard
// gives 1, 2, 0; Hsd gives 0, 1, 2; Insoles with piece 2 nearest gives 2, 1, 0.
std::vector<int> orderCropPieces(const std::vector<vtkPolyData*>& pieces, CropCutKind kind, const geom::Point3& point)
{
    std::vector<double> areas;
    // Null and empty pieces get -1, which sorts them behind real ones, even those of zero area.
    for (vtkPolyData* piece : pieces)
        areas.push_back(piece && piece->GetNumberOfCells() > 0 ? geom::polygonArea(piece) : -1.0);
    std::vector<int> order(pieces.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return areas[a] > areas[b]; });
    if (kind == CropCutKind::Standard || order.size() < 2)
        return order;

    int front = 0;
    if (kind == CropCutKind::Hsd) {
        front = 0;
    } else {
        front = order.front();
        double best = std::numeric_limits<double>::infinity();
        for (int index : order) {
            if (areas[static_cast<std::size_t>(index)] <= 0.0)
                continue;
            const double d2 = nearestPolyVertex2(pieces[static_cast<std::size_t>(index)], point);
            // Candidates come largest first, so the strict comparison lets the larger piece win a
            // tie.
            if (d2 < best) {
                best = d2;
                front = index;
            }
        }
    }
    // Stable, so the remaining pieces keep their descending area order.
    std::stable_partition(order.begin(), order.end(), [front](int index) { return index == front; });
    return order;
}

CropLineSignature makeCropLineSignature(vtkPolyData* mesh, vtkPolyData* line, std::int64_t circlePointCount)
{
    CropLineSignature s;
    if (mesh) {
        s.meshPointCount = mesh->GetNumberOfPoints();
        s.meshCellCount = mesh->GetNumberOfCells();
        mesh->GetBounds(s.meshBounds.data());
    }
    if (line) {
        s.linePointCount = line->GetNumberOfPoints();
        for (vtkIdType i = 0; i < line->GetNumberOfPoints(); ++i) {
            double p[3];
            line->GetPoint(i, p);
            for (int k = 0; k < 3; ++k)
                s.lineCoordinateSums[static_cast<std::size_t>(k)] += p[k];
        }
    }
    s.circlePointCount = circlePointCount;
    return s;
}

// Doubles are compared exactly: unchanged input summed in the same order gives identical sums,
// while a NaN sum never matches, even itself.
bool sameCropLineSignature(const CropLineSignature& a, const CropLineSignature& b)
{
    return a.meshPointCount == b.meshPointCount && a.meshCellCount == b.meshCellCount
        && a.meshBounds == b.meshBounds && a.linePointCount == b.linePointCount
        && a.lineCoordinateSums == b.lineCoordinateSums && a.circlePointCount == b.circlePointCount;
}
