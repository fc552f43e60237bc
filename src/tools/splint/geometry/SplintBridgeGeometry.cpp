/*
 * Builds a triangulated strip that spans the gap between two arcs of mesh boundary loops.
 * buildBridgeSurface checks its input, lists the vertices of both arcs and turns the second one if
 * the pairing would cross. It then samples both at the same number of columns and fills the space
 * between with curved rows. The arcs' own vertices form the outer edges of the strip and are
 * zipped to the rows, whose point count may differ. A failure returns null and, if the caller gave
 * a string, stores a message key in it.
 */
#include "tools/splint/geometry/SplintBridgeGeometry.h"

#include "scene/GeometryInputChecks.h"

#include "tools/cut/SurfaceCurve.h"
#include "tools/geom/Vec3Math.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace splint {

namespace {

using geom::vec3::Vec3;
namespace v3 = geom::vec3;

/// Positions, outward directions and normals of one arc, in arc order.
struct ArcSamples {
    // Entry i of the three lists belongs to the same arc vertex, so they must stay equal in length
    // and order.
    std::vector<Vec3> positions;
    std::vector<Vec3> outward;
    std::vector<Vec3> normals;
    ArcParameters params;

    // The parameters are computed anew and not just reversed, because t has to rise from 0 at the
    // new first point.
    void reverse()
    {
        std::reverse(positions.begin(), positions.end());
        std::reverse(outward.begin(), outward.end());
        std::reverse(normals.begin(), normals.end());
        params = normalizedArcLength(positions);
    }
};

// The values in `arc` index the loop's points and the frame's arrays alike, so the frame must come
// from this same loop.
ArcSamples collectArc(
    const BoundaryRing& loop, const RingFrame& frame, const std::vector<vtkIdType>& arc, vtkPolyData* mesh)
{
    ArcSamples samples;
    const vtkIdType meshPoints = mesh->GetNumberOfPoints();
    for (vtkIdType v : arc) {
        const auto j = static_cast<std::size_t>(v);
        Vec3 p = loop.points[j];
        // Where the loop knows a valid mesh point id, the mesh's coordinates win over the loop's
        // own copy, so the strip's edge lies exactly on mesh points. Otherwise the loop's point is
        // used.
        const vtkIdType id = j < loop.pointIds.size() ? loop.pointIds[j] : -1;
        if (id >= 0 && id < meshPoints)
            mesh->GetPoint(id, p.data());
        samples.positions.push_back(p);
        samples.outward.push_back(frame.outward[j]);
        samples.normals.push_back(frame.normals[j]);
    }
    samples.params = normalizedArcLength(samples.positions);
    return samples;
}

/// True when segment 2's arc runs over segment 1's (other than at the shared middle point).
bool arcsOverlap(
    const std::vector<vtkIdType>& arcA, const std::vector<vtkIdType>& arcB, vtkIdType sharedStart)
{
    // Vertex numbers can only be compared within one loop, which the caller checks first. With arc
    // A = {3, 4, 5} and shared start 5, B = {5, 6, 7} passes, while B = {5, 4} overlaps at 4.
    const std::set<vtkIdType> inA(arcA.begin(), arcA.end());
    for (vtkIdType v : arcB) {
        if (v != sharedStart && inA.count(v))
            return true;
    }
    return false;
}

vtkSmartPointer<vtkPolyData> fail(std::string* errorKey, const char* key)
{
    if (errorKey)
        *errorKey = key;
    return nullptr;
}

} // namespace

// A resolution below 1 means automatic: arcs of 30 and 70 vertices give 70 columns, and two short
// ones give 50. An explicit 3 is raised to 8. The result is at least 8, so callers can divide by n
// - 1.
int bridgeColumnCount(int resolutionN, std::size_t nA, std::size_t nB)
{
    int n = resolutionN;
    if (n < 1)
        n = std::clamp(static_cast<int>(std::max(nA, nB)), 50, 100);
    return std::clamp(n, 8, 512);
}

std::vector<vtkIdType> arcVertexIndices(
    const std::vector<RingPoint>& loop, vtkIdType start, vtkIdType end, bool forward)
{
    const auto n = static_cast<vtkIdType>(loop.size());
    if (n < 3 || start < 0 || end < 0 || start >= n || end >= n)
        return {};
    std::vector<vtkIdType> out;
    // Going backwards adds n - 1 instead of subtracting 1, which keeps the remainder from turning
    // negative. In a loop of 10, from 8 to 1 runs 8, 9, 0, 1 forwards and 8, 7 and so on down to 1
    // backwards. Equal start and end give a single vertex.
    const vtkIdType step = forward ? 1 : n - 1;
    for (vtkIdType j = start;; j = (j + step) % n) {
        out.push_back(j);
        if (j == end)
            break;
    }
    return out;
}

ArcParameters normalizedArcLength(const std::vector<RingPoint>& points)
{
    ArcParameters out;
    out.t.assign(points.size(), 0.0);
    for (std::size_t i = 1; i < points.size(); ++i)
        out.t[i] = out.t[i - 1] + v3::distance(points[i - 1], points[i]);
    out.length = points.empty() ? 0.0 : out.t.back();
    // Segments of 1 and 3 mm give t = 0, 0.25, 1. An arc of practically no length keeps its raw
    // distances, so callers must check `length` before relying on a range up to 1.
    if (out.length >= 1e-12) {
        for (double& t : out.t)
            t /= out.length;
    }
    return out;
}

// Needs at least one point, with `vectors` and `t` as long as `points`. The ends are returned
// unchanged, without interpolation, so two arcs that share an end vertex yield identical positions
// there; the bridge tests for exactly that.
std::pair<RingPoint, RingPoint> sampleArc(const std::vector<RingPoint>& points,
    const std::vector<RingPoint>& vectors, const std::vector<double>& t, double s)
{
    if (s <= 0.0 || points.size() < 2)
        return {points.front(), vectors.front()};
    if (s >= 1.0)
        return {points.back(), vectors.back()};
    std::size_t i = 0;
    // Stops at the last segment at the latest, so i + 1 stays valid. For t = {0, 0.25, 1} and s =
    // 0.4 it picks i = 1 and u = 0.15 / 0.75 = 0.2.
    while (i + 2 < points.size() && t[i + 1] < s)
        ++i;
    const double u = (s - t[i]) / std::max(t[i + 1] - t[i], 1e-12);
    const Vec3 p = v3::madd(points[i], u, v3::sub(points[i + 1], points[i]));
    const Vec3 v = v3::unitIfLonger(v3::madd(vectors[i], u, v3::sub(vectors[i + 1], vectors[i])));
    return {p, v};
}

// Each pass replaces an inner direction by the sum of itself and its two neighbours, read from a
// copy of the previous pass. The first and last directions stay as they are.
void smoothDirections(std::vector<RingPoint>& directions)
{
    if (directions.size() < 3)
        return;
    for (int pass = 0; pass < 8; ++pass) {
        const std::vector<RingPoint> previous = directions;
        for (std::size_t i = 1; i + 1 < previous.size(); ++i)
            directions[i] = v3::unitIfLonger(v3::add(v3::add(previous[i - 1], previous[i]), previous[i + 1]));
    }
}

// Joins two rows of different point counts by stepping along whichever has the smaller next
// parameter, row 1 on a tie. That makes count1 + count2 - 2 triangles: t1 = {0, 0.5, 1} against t2
// = {0, 1} takes two steps on row 1, then one on row 2.
void zipRows(vtkIdType first1, vtkIdType count1, const std::vector<double>& t1, vtkIdType first2,
    vtkIdType count2, const std::vector<double>& t2, std::vector<std::array<vtkIdType, 3>>& triangles)
{
    if (count1 < 2 && count2 < 2)
        return;
    vtkIdType i = 0;
    vtkIdType j = 0;
    while (i < count1 - 1 || j < count2 - 1) {
        const bool canAdvance1 = i < count1 - 1;
        const bool canAdvance2 = j < count2 - 1;
        if (canAdvance1
            && (!canAdvance2 || t2[static_cast<std::size_t>(j + 1)] >= t1[static_cast<std::size_t>(i + 1)])) {
            triangles.push_back({first1 + i, first1 + i + 1, first2 + j});
            ++i;
        } else {
            // The corner order gives this triangle the same winding as the one above, which the
            // single flip decision in buildBridgeSurface relies on.
            triangles.push_back({first1 + i, first2 + j + 1, first2 + j});
            ++j;
        }
    }
}

vtkSmartPointer<vtkPolyData> buildBridgeSurface(const BridgeInput& input, std::string* errorKey)
{
    if (!input.loopA || !input.loopB || !input.mesh)
        return fail(errorKey, "splint_bridge_err_missing_input");
    if (const char* key = constructionRefusal(input.mesh))
        return fail(errorKey, key);
    if (!allUsable(input.loopA->points) || !allUsable(input.loopB->points))
        return fail(errorKey, kRefusedNotFinite);
    const BridgeSegment& s1 = input.segment1;
    const BridgeSegment& s2 = input.segment2;
    const std::vector<vtkIdType> arcA
        = arcVertexIndices(input.loopA->points, s1.startVertex, s1.endVertex, s1.forward);
    const std::vector<vtkIdType> arcB
        = arcVertexIndices(input.loopB->points, s2.startVertex, s2.endVertex, s2.forward);
    if (arcA.size() < 2 || arcB.size() < 2)
        return fail(errorKey, "splint_bridge_err_arc_too_short");
    const bool sameLoop = s1.loopIndex == s2.loopIndex;
    if (sameLoop && arcsOverlap(arcA, arcB, s2.startVertex))
        return fail(errorKey, "splint_bridge_err_arcs_overlap");

    vtkSmartPointer<vtkPolyData> normalsMesh = computePointNormals(input.mesh);
    if (!normalsMesh || !normalsMesh->GetPointData()->GetNormals())
        return fail(errorKey, "splint_bridge_err_normals");
    normalsMesh->BuildLinks();
    vtkDataArray* normals = normalsMesh->GetPointData()->GetNormals();
    const RingFrame frameA = computeRingFrame(*input.loopA, normalsMesh, normals);
    // Equal loop indices are taken to mean the same loop, so loopA and loopB must then hold the
    // same points.
    const RingFrame frameB = sameLoop ? frameA : computeRingFrame(*input.loopB, normalsMesh, normals);

    ArcSamples a = collectArc(*input.loopA, frameA, arcA, normalsMesh);
    ArcSamples b = collectArc(*input.loopB, frameB, arcB, normalsMesh);
    const auto nA = static_cast<vtkIdType>(a.positions.size());
    const auto nB = static_cast<vtkIdType>(b.positions.size());
    // Below this length the arc parameters may not be normalised, and sampling by s would be
    // meaningless.
    if (a.params.length < 1e-9 || b.params.length < 1e-9)
        return fail(errorKey, "splint_bridge_err_degenerate_arc");

    const int n = bridgeColumnCount(input.resolutionN, a.positions.size(), b.positions.size());
    std::vector<double> s(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        s[static_cast<std::size_t>(k)] = static_cast<double>(k) / (n - 1);

    // Compares the summed squared distances of both pairings and keeps the shorter, so the strip
    // does not twist whichever way the arcs were picked. This has to precede the column sampling
    // and the point output, which both use b's order.
    double sameWay = 0.0;
    double reversed = 0.0;
    for (double sk : s) {
        const Vec3 pa = sampleArc(a.positions, a.outward, a.params.t, sk).first;
        sameWay += v3::distance2(pa, sampleArc(b.positions, b.outward, b.params.t, sk).first);
        reversed += v3::distance2(pa, sampleArc(b.positions, b.outward, b.params.t, 1.0 - sk).first);
    }
    if (sameWay > reversed)
        b.reverse();

    std::vector<Vec3> colA(s.size()), colB(s.size()), outA(s.size()), outB(s.size());
    std::vector<double> gap(s.size());
    double meanGap = 0.0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        std::tie(colA[k], outA[k]) = sampleArc(a.positions, a.outward, a.params.t, s[k]);
        std::tie(colB[k], outB[k]) = sampleArc(b.positions, b.outward, b.params.t, s[k]);
        gap[k] = v3::distance(colA[k], colB[k]);
        meanGap += gap[k];
    }
    meanGap /= static_cast<double>(s.size());
    if (meanGap < 1e-9)
        return fail(errorKey, "splint_bridge_err_arcs_coincide");
    smoothDirections(outA);
    smoothDirections(outB);

    const double h = a.params.length / std::max(n - 1, 1);
    // Picks the rows so that cells come out roughly square. An arc of 49 mm with 50 columns has h
    // = 1, so a mean gap of 12.4 mm gives 12 intervals. At least two are used, as the zipping
    // below needs one inner row.
    const long long r = std::llround(meanGap / std::max(h, 1e-9));
    const int intervals = r < 3 ? 2 : static_cast<int>(std::min<long long>(r, 120));
    const double lambda = geom::clampFinite(input.leanStrength, 0.0, 1.0, 0.55);

    std::vector<std::vector<Vec3>> rows;
    // Only inner rows are made here; t = 0 and t = 1 are the arcs themselves, added later with
    // their own vertices.
    for (int i = 1; i < intervals; ++i) {
        const double t = static_cast<double>(i) / intervals;
        const double t2 = t * t;
        const double t3 = t2 * t;
        // Cubic Hermite weights. At t = 0.5 they are 0.5, 0.125, 0.5 and -0.125, so with lambda
        // 0.5 and a gap of 10 the midpoint moves 0.625 along each outward direction.
        const double h00 = 2 * t3 - 3 * t2 + 1;
        const double h10 = t3 - 2 * t2 + t;
        const double h01 = 3 * t2 - 2 * t3;
        const double h11 = t3 - t2;
        std::vector<Vec3> row(s.size());
        for (std::size_t k = 0; k < s.size(); ++k) {
            if (colA[k] == colB[k]) {
                // The arcs meet here (point 2 of a notch): the column is that
                // very point, so merging with the mesh closes the strip on it.
                row[k] = colA[k];
                continue;
            }
            const double m = lambda * gap[k];
            Vec3 p = v3::scale(colA[k], h00);
            p = v3::madd(p, h10 * m, outA[k]);
            p = v3::madd(p, h01, colB[k]);
            // The minus sign is there because the curve arrives at side B against B's outward
            // direction.
            row[k] = v3::madd(p, -h11 * m, outB[k]);
        }
        // Evens out each row with weights 1-2-1. The end columns are left alone, so a meeting
        // point there stays in place.
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<Vec3> previous = row;
            for (std::size_t k = 1; k + 1 < row.size(); ++k)
                for (std::size_t c = 0; c < 3; ++c)
                    row[k][c] = 0.25 * (previous[k - 1][c] + 2.0 * previous[k][c] + previous[k + 1][c]);
        }
        rows.push_back(std::move(row));
    }

    auto points = vtkSmartPointer<vtkPoints>::New();
    // Single precision could round the arc points away from the mesh points they have to coincide
    // with.
    points->SetDataTypeToDouble();
    // Point order is arc A, then the rows, then arc B; rowStart and firstB depend on it.
    for (const Vec3& p : a.positions)
        points->InsertNextPoint(p.data());
    for (const auto& row : rows)
        for (const Vec3& p : row)
            points->InsertNextPoint(p.data());
    const vtkIdType firstB = points->GetNumberOfPoints();
    for (const Vec3& p : b.positions)
        points->InsertNextPoint(p.data());

    std::vector<std::array<vtkIdType, 3>> triangles;
    const auto columns = static_cast<vtkIdType>(n);
    auto rowStart = [&](std::size_t i) { return nA + static_cast<vtkIdType>(i) * columns; };
    zipRows(0, nA, a.params.t, rowStart(0), columns, s, triangles);
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        for (vtkIdType k = 0; k + 1 < columns; ++k) {
            const vtkIdType p00 = rowStart(i) + k;
            const vtkIdType p10 = rowStart(i + 1) + k;
            triangles.push_back({p00, p00 + 1, p10 + 1});
            triangles.push_back({p00, p10 + 1, p10});
        }
    }
    zipRows(rowStart(rows.size() - 1), columns, s, firstB, nB, b.params.t, triangles);

    // Since all triangles wind the same way, one comparison of their summed normals with the arcs'
    // vertex normals settles the whole strip.
    Vec3 areaSum {0.0, 0.0, 0.0};
    auto at = [&](vtkIdType id) {
        Vec3 p;
        points->GetPoint(id, p.data());
        return p;
    };
    for (const auto& tri : triangles)
        areaSum = v3::add(areaSum, v3::triangleNormal(at(tri[0]), at(tri[1]), at(tri[2])));
    Vec3 normalSum {0.0, 0.0, 0.0};
    for (const Vec3& nv : a.normals)
        normalSum = v3::add(normalSum, nv);
    for (const Vec3& nv : b.normals)
        normalSum = v3::add(normalSum, nv);
    const bool flip = v3::dot(areaSum, normalSum) < 0.0;

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& tri : triangles) {
        // Swapping the last two corners reverses the winding.
        const vtkIdType ids[3] = {tri[0], flip ? tri[2] : tri[1], flip ? tri[1] : tri[2]};
        polys->InsertNextCell(3, ids);
    }
    auto strip = vtkSmartPointer<vtkPolyData>::New();
    strip->SetPoints(points);
    strip->SetPolys(polys);
    vtkSmartPointer<vtkPolyData> withNormals = geom::consistentPointNormals(strip, false);
    if (!withNormals)
        return fail(errorKey, "splint_bridge_err_normals");
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(withNormals);
    return result;
}

} // namespace splint
