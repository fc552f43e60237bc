/*
 * Replaces the toe end of a foot surface with a toe box and fills the gap between them with a
 * triangulated band. Both meshes are moved into a local frame whose z axis is the plane normal;
 * there the foot is cut at z = -band and the box at z = 0. The boundary loop of each cut is
 * extracted, turned the same way round and resampled to equal counts, so that interpolated rings
 * can be laid between them. Stitching needs point ids, so the loops enter the shared point list
 * before any triangle is made. The merged result goes back to world coordinates.
 */
#include "tools/lowerextremity/geometry/ToeCapJoin.h"

#include "scene/GeometryInputChecks.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkDataArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkMatrix4x4.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkStripper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace toecap {
namespace {

double joinDot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double joinDistance(const Vec3& a, const Vec3& b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/// Index of the point of `loop` whose angle around the loop's x-y centroid is
/// closest to that of `reference`'s first point around its centroid.
std::size_t angularStart(const ToeLoop& loop, const ToeLoop& reference)
{
    auto centroid = [](const ToeLoop& l) {
        double cx = 0.0, cy = 0.0;
        for (const Vec3& p : l.points) {
            cx += p[0];
            cy += p[1];
        }
        const double n = static_cast<double>(l.points.size());
        return std::array<double, 2> {cx / n, cy / n};
    };
    // Each loop is measured around its own centroid, so a sideways offset between the two loops
    // does not shift the match. Both loops must have points: an empty one would divide by zero,
    // and the callers check the size first.
    const auto rc = centroid(reference);
    const double refAngle = std::atan2(reference.points[0][1] - rc[1], reference.points[0][0] - rc[0]);
    const auto lc = centroid(loop);
    std::size_t best = 0;
    double bestDiff = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < loop.points.size(); ++i) {
        const double a = std::atan2(loop.points[i][1] - lc[1], loop.points[i][0] - lc[0]) - refAngle;
        // Wraps the difference into 0 to pi, so angles on either side of the ±pi seam count as
        // close: 3.1 and -3.1 differ by 6.2 raw but by about 0.08 wrapped.
        const double diff = std::abs(std::atan2(std::sin(a), std::cos(a)));
        if (diff < bestDiff) {
            bestDiff = diff;
            best = i;
        }
    }
    return best;
}

void rotateLoop(ToeLoop& loop, std::size_t start)
{
    std::rotate(
        loop.points.begin(), loop.points.begin() + static_cast<std::ptrdiff_t>(start), loop.points.end());
    // Ids turn along with the points to keep the pairs matched. A loop that has not been given ids
    // yet has an empty list and turns its points only.
    if (loop.ids.size() == loop.points.size())
        std::rotate(loop.ids.begin(), loop.ids.begin() + static_cast<std::ptrdiff_t>(start), loop.ids.end());
}

// Returns n + 1 fractions of the perimeter; the extra last entry stands for the return to the
// first point. A triangle with sides 3, 4 and 5 gives 0, 0.25, 0.583 and 1.
std::vector<double> normalisedArcLengths(const ToeLoop& loop)
{
    const std::size_t n = loop.points.size();
    std::vector<double> t(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        t[i + 1] = t[i] + joinDistance(loop.points[i], loop.points[(i + 1) % n]);
    // When all points coincide the divisor becomes 1, which leaves values near zero instead of
    // NaN, so the comparisons in stitchLoops still work.
    const double total = t[n] < 1e-12 ? 1.0 : t[n];
    for (double& v : t)
        v /= total;
    return t;
}

vtkSmartPointer<vtkPolyData> clipAtZ(vtkPolyData* input, double z, bool keepAbove, bool clippedPart = false)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, z);
    // The clipper keeps the side the normal points to, so flipping the normal selects the part
    // below z.
    plane->SetNormal(0.0, 0.0, keepAbove ? 1.0 : -1.0);
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(input);
    clip->SetClipFunction(plane);
    clip->SetGenerateClippedOutput(clippedPart);
    clip->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(clippedPart ? clip->GetClippedOutput() : clip->GetOutput());
    return out;
}

/// The piece of `front` that holds its highest point, and the other pieces.
void splitToePart(vtkPolyData* front, vtkSmartPointer<vtkPolyData>& toe, vtkSmartPointer<vtkPolyData>& sides)
{
    auto all = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    all->SetInputData(front);
    all->SetExtractionModeToAllRegions();
    all->ColorRegionsOn();
    all->Update();
    // With a single region the toe is simply `front` itself, not a copy, and `sides` stays null;
    // the caller has to test for that.
    const int regions = all->GetNumberOfExtractedRegions();
    toe = front;
    sides = nullptr;
    if (regions <= 1)
        return;
    vtkPolyData* labelled = all->GetOutput();
    vtkDataArray* regionIds = labelled->GetPointData()->GetArray("RegionId");
    vtkIdType top = 0;
    for (vtkIdType i = 1; i < labelled->GetNumberOfPoints(); ++i) {
        // Height is local z, the distance along the plane normal, so the top point is the one
        // farthest out on the toe side. Points are read from the labelled output because the
        // region ids are in that output's order.
        if (labelled->GetPoint(i)[2] > labelled->GetPoint(top)[2])
            top = i;
    }
    const int toeRegion = regionIds ? static_cast<int>(regionIds->GetTuple1(top)) : 0;
    // Runs the filter again on `front`, taking either the toe region alone or all regions except
    // it, so the two results together cover every region.
    auto pick = [&](bool toePiece) {
        auto extract = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
        extract->SetInputData(front);
        extract->SetExtractionModeToSpecifiedRegions();
        for (int r = 0; r < regions; ++r) {
            if ((r == toeRegion) == toePiece)
                extract->AddSpecifiedRegion(r);
        }
        extract->Update();
        auto out = vtkSmartPointer<vtkPolyData>::New();
        out->DeepCopy(extract->GetOutput());
        return out;
    };
    toe = pick(true);
    sides = pick(false);
}

} // namespace

vtkSmartPointer<vtkPolyData> transformByMatrix(vtkMatrix4x4* matrix, vtkPolyData* polyData)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(matrix);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

// Finds the open edge that a cut left near height z0. Boundary edges are joined into polylines,
// and among those whose mean distance from z0 is within `tolerance` the one with the most points
// wins, which is not necessarily the longest. Other holes in the mesh drop out through their
// height. The loop comes back without ids, and empty when nothing matches.
ToeLoop findCutLoop(vtkPolyData* polyData, double z0, double tolerance)
{
    ToeLoop best;
    if (!polyData || polyData->GetNumberOfCells() == 0)
        return best;
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(polyData);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(edges->GetOutputPort());
    stripper->JoinContiguousSegmentsOn();
    stripper->SetMaximumLength(std::numeric_limits<int>::max() / 4); // never split a long loop
    stripper->Update();
    vtkPolyData* lines = stripper->GetOutput();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* cells = lines->GetLines();
    cells->InitTraversal();
    while (cells->GetNextCell(ids)) {
        vtkIdType n = ids->GetNumberOfIds();
        // A closed polyline repeats its first id at the end, so even a triangular loop has four
        // ids.
        if (n < 4)
            continue;
        // Drops the repeated closing point; the other loop functions wrap from the last point to
        // the first themselves.
        if (ids->GetId(n - 1) == ids->GetId(0))
            --n;
        ToeLoop loop;
        double deviation = 0.0;
        for (vtkIdType i = 0; i < n; ++i) {
            double p[3];
            lines->GetPoint(ids->GetId(i), p);
            loop.points.push_back({p[0], p[1], p[2]});
            deviation += std::abs(p[2] - z0);
        }
        if (deviation / static_cast<double>(n) <= tolerance && loop.points.size() > best.points.size())
            best = std::move(loop);
    }
    if (best.points.size() < 3)
        best = ToeLoop {};
    return best;
}

// Shoelace sum over x and y, ignoring z. Positive means counter-clockwise seen from +z: the unit
// square (0,0) (1,0) (1,1) (0,1) sums to 2 and returns 1.
double loopSignedArea(const ToeLoop& loop)
{
    double area = 0.0;
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = loop.points[i];
        const Vec3& b = loop.points[(i + 1) % n];
        area += a[0] * b[1] - b[0] * a[1];
    }
    return 0.5 * area;
}

double loopPerimeter(const ToeLoop& loop)
{
    double length = 0.0;
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0; i < n; ++i)
        length += joinDistance(loop.points[i], loop.points[(i + 1) % n]);
    return length;
}

// Spreads m points evenly by arc length, starting exactly at the loop's first point. On a square
// with side 10 and m = 8 the step is 5; point 3 lies at 15, halfway along the second side. Ids are
// not carried over.
ToeLoop resampleLoop(const ToeLoop& loop, int m)
{
    ToeLoop out;
    const std::size_t n = loop.points.size();
    if (n == 0 || m <= 0)
        return out;
    std::vector<double> c(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        c[i + 1] = c[i] + joinDistance(loop.points[i], loop.points[(i + 1) % n]);
    const double total = c[n];
    out.points.reserve(static_cast<std::size_t>(m));
    if (total < 1e-12) {
        out.points.assign(static_cast<std::size_t>(m), loop.points[0]);
        return out;
    }
    std::size_t seg = 0;
    for (int i = 0; i < m; ++i) {
        const double s = i * total / m;
        // `s` only grows, so the segment index never has to go back and the whole loop is walked
        // once.
        while (seg + 1 < n && c[seg + 1] < s)
            ++seg;
        const double len = c[seg + 1] - c[seg];
        // Repeated input points make a segment of zero length; t = 0 then avoids the division.
        const double t = len < 1e-12 ? 0.0 : std::clamp((s - c[seg]) / len, 0.0, 1.0);
        const Vec3& a = loop.points[seg];
        const Vec3& b = loop.points[(seg + 1) % n];
        out.points.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
    }
    return out;
}

void alignLoopStart(ToeLoop& loop, const ToeLoop& reference)
{
    // Starts are matched only for equal counts, since the caller pairs the points by index
    // afterwards; otherwise the loop stays as it is.
    if (loop.points.size() != reference.points.size() || loop.points.size() <= 1)
        return;
    rotateLoop(loop, angularStart(loop, reference));
}

// Triangulates the strip between two closed loops that may have different point counts. Each step
// uses up one edge of p or of q, giving nP + nQ triangles. Both loops need one id per point, or
// nothing is added. `q` is taken by value because its start is turned to face that of p.
void stitchLoops(const ToeLoop& p, ToeLoop q, vtkCellArray* cells)
{
    const std::size_t nP = p.points.size(), nQ = q.points.size();
    if (nP <= 1 || nQ <= 1 || p.ids.size() != nP || q.ids.size() != nQ)
        return;
    rotateLoop(q, angularStart(q, p));
    const std::vector<double> tP = normalisedArcLengths(p);
    const std::vector<double> tQ = normalisedArcLengths(q);
    std::size_t u = 0, k = 0;
    while (u < nP || k < nQ) {
        // Advances the loop whose next point comes first along its perimeter, with ties going to
        // p. With 4 even edges on p and 2 on q the order is p p q p p q. The count tests come
        // first so that neither list of fractions is read past its end.
        if (u < nP && (k >= nQ || tP[u + 1] <= tQ[k + 1])) {
            const vtkIdType tri[3] = {p.ids[u % nP], q.ids[k % nQ], p.ids[(u + 1) % nP]};
            cells->InsertNextCell(3, tri);
            ++u;
        } else {
            const vtkIdType tri[3] = {p.ids[u % nP], q.ids[k % nQ], q.ids[(k + 1) % nQ]};
            cells->InsertNextCell(3, tri);
            ++k;
        }
    }
}

namespace {

bool joinPointUsable(const Vec3& p)
{
    return std::all_of(p.begin(), p.end(),
        [](double v) { return geom::finiteInRange(v, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm); });
}

/// joinToeCapToFoot on checked input.
vtkSmartPointer<vtkPolyData> joinedToeCap(vtkPolyData* mesh, vtkPolyData* box, const Vec3& origin,
    const Vec3& normal, const Vec3& direction, double bandMm, bool finalMode)
{
    const double nl = std::sqrt(joinDot(normal, normal));
    if (nl < 1e-9)
        return nullptr;
    const Vec3 n {normal[0] / nl, normal[1] / nl, normal[2] / nl};
    // Removes the part of the direction along the normal, leaving an in-plane x axis; a direction
    // parallel to the normal leaves nothing and is rejected. For normal (0,0,1) and direction
    // (3,0,4), L becomes (1,0,0) and U (0,1,0).
    Vec3 L {direction[0] - joinDot(direction, n) * n[0], direction[1] - joinDot(direction, n) * n[1],
        direction[2] - joinDot(direction, n) * n[2]};
    const double ll = std::sqrt(joinDot(L, L));
    if (ll < 1e-9)
        return nullptr;
    L = {L[0] / ll, L[1] / ll, L[2] / ll};
    const Vec3 U {n[1] * L[2] - n[2] * L[1], n[2] * L[0] - n[0] * L[2], n[0] * L[1] - n[1] * L[0]};
    auto toWorld = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int r = 0; r < 3; ++r) {
        toWorld->SetElement(r, 0, L[r]);
        toWorld->SetElement(r, 1, U[r]);
        toWorld->SetElement(r, 2, n[r]);
        toWorld->SetElement(r, 3, origin[r]);
    }
    auto toLocal = vtkSmartPointer<vtkMatrix4x4>::New();
    vtkMatrix4x4::Invert(toWorld, toLocal);
    auto foot = transformByMatrix(toLocal, mesh);
    auto localBox = transformByMatrix(toLocal, box);
    // A smaller or negative band width is raised to 2 mm, so the foot cut always lies behind the
    // plane.
    const double band = std::max(2.0, bandMm);

    auto front = clipAtZ(foot, -band, true);
    if (front->GetNumberOfCells() == 0)
        return nullptr;
    vtkSmartPointer<vtkPolyData> toe, sides;
    // The toe piece only supplies its cut edge; its surface does not reach the result, because the
    // band and box take its place. Other pieces in front of the cut go back to the body below.
    splitToePart(front, toe, sides);
    if (!toe || toe->GetNumberOfCells() == 0)
        return nullptr;
    auto body = clipAtZ(foot, -band, false);
    if (sides && sides->GetNumberOfCells() > 0) {
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        append->AddInputData(body);
        append->AddInputData(sides);
        append->Update();
        body = vtkSmartPointer<vtkPolyData>::New();
        body->DeepCopy(append->GetOutput());
    }
    auto openBox = clipAtZ(localBox, 0.0, true);

    // A quarter of the band, but at least 2 mm: a 12 mm band allows 3 mm of mean deviation.
    const double tolerance = std::max(2.0, 0.25 * band);
    ToeLoop a = findCutLoop(toe, -band, tolerance);
    ToeLoop b = findCutLoop(openBox, 0.0, tolerance);
    if (a.points.size() <= 2 || b.points.size() <= 2)
        return nullptr;
    // Both loops must run the same way round before they are resampled, otherwise point j of one
    // would be joined to the far side of the other and the band would twist. Reversing the points
    // is enough while there are no ids.
    for (ToeLoop* loop : {&a, &b}) {
        if (loopSignedArea(*loop) < 0.0)
            std::reverse(loop->points.begin(), loop->points.end());
    }
    // Aims at one point per 1.2 mm of the mean perimeter: loops of 240 and 216 mm give 228 / 1.2 =
    // 190 points.
    const int m = std::clamp(
        static_cast<int>(std::lround((loopPerimeter(a) + loopPerimeter(b)) / 2.0 / 1.2)), 80, 512);
    // Rows of about 1.2 mm along the band, from 3 to 64: 12 mm gives 10 rows and so 9 rings in
    // between. At least 3 rows means `between` holds two rings or more.
    int rings = std::min(64, static_cast<int>(std::lround(band / 1.2)));
    if (rings < 4)
        rings = 3;
    ToeLoop ra = resampleLoop(a, m);
    ToeLoop rb = resampleLoop(b, m);
    alignLoopStart(rb, ra);

    auto points = vtkSmartPointer<vtkPoints>::New();
    auto addLoop = [&](ToeLoop& loop) {
        loop.ids.clear();
        for (const Vec3& p : loop.points)
            loop.ids.push_back(points->InsertNextPoint(p.data()));
    };
    // The band starts and ends with the original cut points, not the resampled ones, so that its
    // rims coincide with the edges of the body and the box and can be merged with them.
    addLoop(a);
    std::vector<ToeLoop> between(static_cast<std::size_t>(rings - 1));
    for (int r = 1; r < rings; ++r) {
        const double t = static_cast<double>(r) / rings;
        ToeLoop& ring = between[static_cast<std::size_t>(r - 1)];
        for (int j = 0; j < m; ++j) {
            const Vec3& pa = ra.points[j];
            const Vec3& pb = rb.points[j];
            ring.points.push_back(
                {pa[0] + t * (pb[0] - pa[0]), pa[1] + t * (pb[1] - pa[1]), pa[2] + t * (pb[2] - pa[2])});
        }
        addLoop(ring);
    }
    addLoop(b);

    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    stitchLoops(a, between.front(), triangles);
    for (std::size_t r = 0; r + 1 < between.size(); ++r) {
        const auto& lo = between[r].ids;
        const auto& hi = between[r + 1].ids;
        for (int k = 1; k <= m; ++k) {
            // Neighbouring rings have equal counts and matching starts, so each quad is split into
            // two triangles by index; `k % m` closes the ring.
            const vtkIdType t1[3] = {lo[k - 1], lo[k % m], hi[k % m]};
            const vtkIdType t2[3] = {lo[k - 1], hi[k % m], hi[k - 1]};
            triangles->InsertNextCell(3, t1);
            triangles->InsertNextCell(3, t2);
        }
    }
    stitchLoops(between.back(), b, triangles);
    if (triangles->GetNumberOfCells() == 0)
        return nullptr;
    auto bandSurface = vtkSmartPointer<vtkPolyData>::New();
    bandSurface->SetPoints(points);
    bandSurface->SetPolys(triangles);

    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(bandSurface);
    append->AddInputData(openBox);
    // Without `finalMode` the result holds the band and the box only.
    if (finalMode)
        append->AddInputData(body);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(append->GetOutputPort());
    clean->ToleranceIsAbsoluteOn();
    // Merges points within 0.001 mm, turning the separate pieces into one connected surface along
    // the seams. This has to come before the normals, which are smoothed across shared points.
    clean->SetAbsoluteTolerance(0.001);
    clean->Update();
    auto world = transformByMatrix(toWorld, clean->GetOutput());
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(world);
    // The stitched strips and the ring quads are wound in opposite directions, so the polygon
    // order has to be made to agree between neighbours.
    normals->ConsistencyOn();
    normals->SplittingOff();
    normals->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(normals->GetOutput());
    return out;
}

} // namespace

vtkSmartPointer<vtkPolyData> joinToeCapToFoot(vtkPolyData* mesh, vtkPolyData* box, const Vec3& origin,
    const Vec3& normal, const Vec3& direction, double bandMm, bool finalMode)
{
    // The null tests stand first so that the point checks get existing meshes. A negative `bandMm`
    // within the extent limit passes here and is raised later.
    if (!mesh || !box || !geom::pointsUsable(mesh) || !geom::pointsUsable(box) || !joinPointUsable(origin)
        || !joinPointUsable(normal) || !joinPointUsable(direction)
        || !geom::finiteInRange(bandMm, -geom::kMaxExtentMm, geom::kMaxExtentMm))
        return nullptr;
    try {
        return joinedToeCap(mesh, box, origin, normal, direction, bandMm, finalMode);
    } catch (const std::exception&) { // bad_alloc while clipping or merging: no join
        return nullptr;
    }
}

} // namespace toecap
