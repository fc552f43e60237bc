/*
 * Builds a symmetric head surface by cutting the input at a plane, keeping one half, reflecting it
 * and joining the two along the cut. `generate` drives the steps in a fixed order: choose the
 * side, clip, mirror, weld, smooth around the seam, and only then orient the normals and measure
 * the result. The seam is a list of point ids taken from the welded mesh and used again on the
 * oriented surface, so both must number their points alike. The helpers keep no shared state; each
 * receives the plane as an origin and a normal that must already have unit length.
 */
#include "tools/helmet/geometry/MirrorTarget.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/HelmetMath.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"
#include "tools/helmet/geometry/SurfaceDistances.h"

#include <vtkAppendPolyData.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>
#include <unordered_map>
#include <unordered_set>

namespace {

using Vec3 = std::array<double, 3>;

// `side` and `reflect` don't normalise, so they depend on this. With the normal (0, 0, 2) left as
// it is, a point 1 mm above the plane would get side 2 and land at 1 − 4 · 2 = −7 instead of −1.
Vec3 unitNormalOr100(const Vec3& n)
{
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A NaN length fails this test and goes on to the division, which is why `generate` rejects
    // non-finite vectors before calling here.
    if (len < 1e-12)
        return {1.0, 0.0, 0.0};
    return {n[0] / len, n[1] / len, n[2] / len};
}

// Signed distance of `p` from the plane, positive on the side `n` points to; it is in mesh units
// only while `n` is a unit vector.
double side(const double p[3], const Vec3& o, const Vec3& n)
{
    return (p[0] - o[0]) * n[0] + (p[1] - o[1]) * n[1] + (p[2] - o[2]) * n[2];
}

// Moves the point back by twice its signed distance. For the plane x = 0, (3, 1, 2) has s = 6 and
// becomes (−3, 1, 2); a point on the plane stays where it is.
Vec3 reflect(const double p[3], const Vec3& o, const Vec3& n)
{
    const double s = 2.0 * side(p, o, n);
    return {p[0] - s * n[0], p[1] - s * n[1], p[2] - s * n[2]};
}

/// Median of the cell segment lengths (closing pairs included, shared edges once per cell); 1 without cells.
double medianEdgeLength(vtkPolyData* mesh)
{
    std::vector<double> lengths;
    polydata_cells::forEachCell(mesh, [&](vtkIdType npts, const vtkIdType* pts) {
        // A one-point cell would pair its point with itself and pull the median down with a zero
        // length.
        if (npts < 2)
            return;
        for (vtkIdType k = 0; k < npts; ++k) {
            double a[3], b[3];
            mesh->GetPoint(pts[k], a);
            mesh->GetPoint(pts[(k + 1) % npts], b);
            lengths.push_back(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])
                + (a[2] - b[2]) * (a[2] - b[2])));
        }
    });
    return helmet::selectMedian(lengths, 1.0);
}

// The cut is left open, without a cap, so its rim lies on the plane and can meet the rim of the
// mirrored half. Cells that cross the plane may come out as quads, hence the triangle filter.
vtkSmartPointer<vtkPolyData> clipHalf(vtkPolyData* head, const Vec3& o, const Vec3& n, bool positive)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(o.data());
    plane->SetNormal(n.data());
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(head);
    clip->SetClipFunction(plane);
    clip->SetValue(0.0);
    // The plane function has the same sign as `side`, so 0 keeps the half the normal points to and
    // 1 the other.
    clip->SetInsideOut(positive ? 0 : 1);
    auto tri = vtkSmartPointer<vtkTriangleFilter>::New();
    tri->SetInputConnection(clip->GetOutputPort());
    tri->Update();
    auto half = vtkSmartPointer<vtkPolyData>::New();
    half->DeepCopy(tri->GetOutput());
    return half;
}

// Needs a half that has points; `generate` returns before this call when the clip leaves none.
vtkSmartPointer<vtkPolyData> mirroredCopy(vtkPolyData* half, const Vec3& o, const Vec3& n)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(half);
    vtkPoints* points = copy->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const Vec3 r = reflect(p, o, n);
        points->SetPoint(i, r.data());
    }
    // SetPoint doesn't mark the points as changed, so bounds cached from the unreflected half
    // could otherwise survive.
    points->Modified();
    auto reverse = vtkSmartPointer<vtkReverseSense>::New();
    reverse->SetInputData(copy);
    // Reflection turns the winding over: (0,0), (1,0), (0,1) runs counter-clockwise, its image
    // (0,0), (−1,0), (0,1) clockwise. Without this the two halves would face opposite ways along
    // the seam.
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOn();
    reverse->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(reverse->GetOutput());
    return out;
}

// Appending only puts the halves side by side, with the rim points present twice; the cleaning
// step is what connects them. It merges points across the whole mesh, not just at the seam, so a
// large tolerance would also collapse fine detail elsewhere.
vtkSmartPointer<vtkPolyData> weld(vtkPolyData* half, vtkPolyData* mirrored, double tolerance)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(half);
    append->AddInputData(mirrored);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(append->GetOutputPort());
    clean->PointMergingOn();
    // The tolerance is a length here; VTK's default reads it as a fraction of the bounding box.
    // With a median edge of 2 mm and the factor 0.1, points within 0.2 mm merge.
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(tolerance);
    auto tri = vtkSmartPointer<vtkTriangleFilter>::New();
    tri->SetInputConnection(clean->GetOutputPort());
    tri->Update();
    auto joined = vtkSmartPointer<vtkPolyData>::New();
    joined->DeepCopy(tri->GetOutput());
    // GetPointCells in `cellNeighbours` needs these links.
    joined->BuildLinks();
    return joined;
}

/// Distinct points other than `id` of all cells that use it.
std::vector<vtkIdType> cellNeighbours(vtkPolyData* mesh, vtkIdType id, vtkIdList* cells, vtkIdList* cellPoints)
{
    std::vector<vtkIdType> out;
    mesh->GetPointCells(id, cells);
    for (vtkIdType c = 0; c < cells->GetNumberOfIds(); ++c) {
        mesh->GetCellPoints(cells->GetId(c), cellPoints);
        for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k) {
            const vtkIdType q = cellPoints->GetId(k);
            // Neighbouring triangles name the same point twice. Keeping it once gives each
            // neighbour equal weight in the smoothing mean: an inner vertex of six triangles sees
            // twelve mentions but six neighbours.
            if (q != id && std::find(out.begin(), out.end(), q) == out.end())
                out.push_back(q);
        }
    }
    return out;
}

/// Seam points (|side| < 0.1 L) and everything within `rings` cell-sharing steps of them, in visiting order.
std::vector<vtkIdType> seamBand(vtkPolyData* joined, const std::vector<vtkIdType>& seam, int rings)
{
    // Doubles as the visited set: emplace fails for a point already reached. As the queue is first
    // in, first out, the depth stored first is also the smallest.
    std::unordered_map<vtkIdType, int> depth;
    std::vector<vtkIdType> band;
    std::deque<vtkIdType> queue;
    for (vtkIdType id : seam)
        if (depth.emplace(id, 0).second) {
            band.push_back(id);
            queue.push_back(id);
        }
    auto cells = vtkSmartPointer<vtkIdList>::New();
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    while (!queue.empty()) {
        const vtkIdType id = queue.front();
        queue.pop_front();
        const int d = depth[id];
        // Points at the last depth belong to the band but aren't expanded. With 4 rings, a point
        // at depth 3 still adds its neighbours at depth 4, and those stop here; with 0 rings only
        // the seam is left.
        if (d >= rings)
            continue;
        for (vtkIdType q : cellNeighbours(joined, id, cells, cellPoints))
            if (depth.emplace(q, d + 1).second) {
                band.push_back(q);
                queue.push_back(q);
            }
    }
    return band;
}

// Only band points move, but points just outside it enter the means, so the band stays attached to
// the untouched surface. Connectivity doesn't change, so the neighbour lists are gathered once for
// all iterations.
void smoothBand(vtkPolyData* joined, const std::vector<vtkIdType>& band, const MirrorOptions& options)
{
    if (band.empty())
        return;
    auto cells = vtkSmartPointer<vtkIdList>::New();
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    std::vector<std::vector<vtkIdType>> neighbours;
    neighbours.reserve(band.size());
    for (vtkIdType id : band)
        neighbours.push_back(cellNeighbours(joined, id, cells, cellPoints));
    vtkPoints* points = joined->GetPoints();
    // New positions are held here until the whole band is computed; writing them at once would
    // make the result depend on the band's order.
    std::vector<Vec3> next(band.size());
    auto step = [&](double factor) {
        for (std::size_t b = 0; b < band.size(); ++b) {
            double p[3];
            points->GetPoint(band[b], p);
            next[b] = {p[0], p[1], p[2]};
            if (neighbours[b].empty())
                continue;
            Vec3 mean {0.0, 0.0, 0.0};
            for (vtkIdType q : neighbours[b]) {
                double x[3];
                points->GetPoint(q, x);
                for (int k = 0; k < 3; ++k)
                    mean[static_cast<std::size_t>(k)] += x[k];
            }
            for (int k = 0; k < 3; ++k) {
                const double m = mean[static_cast<std::size_t>(k)] / static_cast<double>(neighbours[b].size());
                // A positive factor pulls towards the neighbours' mean, a negative one pushes
                // away, which offsets the shrinking. With the mean held at 1, a coordinate 0 goes
                // to 0.5 with factor 0.5, then to 0.5 − 0.53 · 0.5 = 0.235 with −0.53.
                next[b][static_cast<std::size_t>(k)] = p[k] + factor * (m - p[k]);
            }
        }
        for (std::size_t b = 0; b < band.size(); ++b)
            points->SetPoint(band[b], next[b].data());
    };
    for (int it = 0; it < options.taubinIterations; ++it) {
        step(options.taubinLambda);
        step(options.taubinMu);
    }
    points->Modified();
}

double seamMirrorError(vtkPolyData* result, const std::vector<vtkIdType>& seam, const Vec3& o, const Vec3& n)
{
    std::vector<std::array<double, 3>> mirrored;
    for (vtkIdType id : seam) {
        if (id >= result->GetNumberOfPoints())
            continue;
        double p[3];
        result->GetPoint(id, p);
        mirrored.push_back(reflect(p, o, n));
    }
    if (mirrored.empty())
        return 0.0;
    std::vector<double> d = helmet::validation::signedSurfaceDistances(mirrored, result);
    // The distances are signed; a seam point 0.2 mm inside must count like one 0.2 mm outside.
    for (double& v : d)
        v = std::abs(v);
    return helmet::selectMedian(d);
}

} // namespace

// A mirror image that falls inside the head shows that the opposite side reaches further, so the
// deficit is booked on the point's own side. If the head reaches x = 3 on one side and −5 on the
// other, the image of 3 lies about 2 mm deep and adds about 2 to the plus side.
bool measureUnilateralDominance(vtkPolyData* head, const std::array<double, 3>& planeOrigin,
    const std::array<double, 3>& planeNormal, double& dominance)
{
    dominance = 0.0;
    if (!head || head->GetNumberOfPoints() == 0)
        return true;
    const Vec3 n = unitNormalOr100(planeNormal);
    const vtkIdType count = head->GetNumberOfPoints();
    std::vector<std::array<double, 3>> mirrored(static_cast<std::size_t>(count));
    std::vector<char> positive(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        head->GetPoint(i, p);
        mirrored[static_cast<std::size_t>(i)] = reflect(p, planeOrigin, n);
        positive[static_cast<std::size_t>(i)] = side(p, planeOrigin, n) >= 0.0 ? 1 : 0;
    }
    // Negative inside needs outward normals; a scan wound inwards would swap the sides.
    vtkSmartPointer<vtkPolyData> oriented = ensureOutwardNormals(head);
    const std::vector<double> d = helmet::validation::signedSurfaceDistances(mirrored, oriented);
    auto* weights = vtkFloatArray::SafeDownCast(head->GetPointData()->GetArray("curvatureAmixed"));
    // GetValue does no range check, so an array shorter than the points is ignored as a whole and
    // each weight is 1.
    if (weights && weights->GetNumberOfTuples() < count)
        weights = nullptr;
    double deficitPlus = 0.0, deficitMinus = 0.0;
    for (vtkIdType i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double w = weights ? std::max(static_cast<double>(weights->GetValue(i)), 0.0) : 1.0;
        const double c = std::max(-d[k], 0.0) * w;
        (positive[k] ? deficitPlus : deficitMinus) += c;
    }
    // For deficits of 2 (plus) and 6 (minus) this gives 4 / 8 = 0.5, and the plus side is kept.
    // The small term makes a perfectly symmetric head give 0 instead of 0 / 0.
    dominance = std::abs(deficitMinus - deficitPlus) / (deficitPlus + deficitMinus + 1e-9);
    return deficitPlus <= deficitMinus;
}

MirrorTargetResult MirrorStrategy::generate(vtkPolyData* head, const std::array<double, 3>& planeOrigin,
    const std::array<double, 3>& planeNormal, const MirrorOptions& options, double cvaiPercent)
{
    MirrorTargetResult result;
    if (!head || head->GetNumberOfPoints() == 0) {
        result.warnings.emplace_back("Bos mesh — mirror yapilamadi.");
        return result;
    }
    // A zero normal means the x plane; one that is not a number means nothing.
    for (const auto& [name, value] : {std::pair {"planeOrigin", planeOrigin}, {"planeNormal", planeNormal}}) {
        if (!geom::finitePoint(value)) {
            result.warnings.push_back(helmet::invalidParameterWarning(name));
            return result;
        }
    }
    const Vec3 o = planeOrigin;
    const Vec3 n = unitNormalOr100(planeNormal);
    const bool keepPositive = measureUnilateralDominance(head, o, n, result.dominance);
    result.keptPositiveSide = keepPositive ? 1 : 0;

    vtkSmartPointer<vtkPolyData> half = clipHalf(head, o, n, keepPositive);
    if (half->GetNumberOfPoints() == 0) {
        result.warnings.emplace_back("Plane clip bos yarim uretti — duzlem hatasi?");
        return result;
    }
    vtkSmartPointer<vtkPolyData> mirrored = mirroredCopy(half, o, n);
    // Measured on the uncut head, because clipping adds short edges along the plane that would
    // skew the median.
    const double edge = medianEdgeLength(head);
    vtkSmartPointer<vtkPolyData> joined = weld(half, mirrored, options.weldToleranceFactor * edge);

    // Collected after the weld, since merging renumbers the points.
    std::vector<vtkIdType> seam;
    for (vtkIdType i = 0; i < joined->GetNumberOfPoints(); ++i) {
        double p[3];
        joined->GetPoint(i, p);
        if (std::abs(side(p, o, n)) < 0.1 * edge)
            seam.push_back(i);
    }
    smoothBand(joined, seamBand(joined, seam, options.bandRings), options);

    // Comes after the smoothing, so that the normals belong to the final positions.
    vtkSmartPointer<vtkPolyData> surface = ensureOutwardNormals(joined);
    result.watertight = helmet::boundaryEdgeLines(surface)->GetNumberOfCells() == 0;
    result.seamMirrorErrorMm = seamMirrorError(surface, seam, o, n);

    // From here on, findings only add warnings or lower the confidence; `ok` still becomes true.
    result.lowDominance = result.dominance < options.minDominance;
    if (result.lowDominance)
        result.warnings.emplace_back(
            "Dusuk unilateral dominance — bilateral asimetri riski, mirror distorsiyon yapabilir.");
    if (cvaiPercent > options.cvaiWarnPercent)
        result.warnings.emplace_back("CVAI > %15 asiri asimetri — hybrid akisa dusulmesi onerilir.");
    if (!result.watertight)
        result.warnings.emplace_back("Birlesim su gecirmez degil — kenar loop tespit edildi.");
    result.mesh = surface;
    // For example, dominance 0.4 gives 0.4 on a closed surface and 0.28 on an open one.
    result.confidence = helmet::clampUnit(result.dominance) * (result.watertight ? 1.0 : 0.7);
    result.ok = true;
    return result;
}
