/*
 * Measures a selected set of mesh vertices: a centre, an axis frame, pieces beyond joint points,
 * the nearest vertex and the box size. The centre is the root of the frame and the split:
 * segmentFrame takes its scatter about segmentPivot, and splitAtJoints projects onto the frame's
 * first axis from that same pivot. Coordinates of listed ids pass usableId before they enter a
 * sum, so one broken vertex cannot spoil a result. Nothing is kept between calls, so a caller that
 * moves points simply asks again.
 */
#include "tools/splint/geometry/FingerSegmentGeometry.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/Vec3Math.h"

#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace splint {
namespace {

using geom::vec3::Vec3;

constexpr SegmentFrame kFallbackFrame {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

Vec3 pointOf(vtkPolyData* polyData, vtkIdType id)
{
    Vec3 p;
    polyData->GetPoint(id, p.data());
    return p;
}

bool withinBounds(const Vec3& p)
{
    // Size is limited as well as finiteness: a coordinate of 1e200 is finite, yet its square in a
    // distance or scatter sum would overflow to infinity.
    return geom::finitePoint(p) && std::abs(p[0]) <= geom::kMaxCoordinateMm
        && std::abs(p[1]) <= geom::kMaxCoordinateMm && std::abs(p[2]) <= geom::kMaxCoordinateMm;
}

/// Whether a listed id counts for the region's measures: a valid id whose
/// point is finite and within the shared bounds. A scanner's NaN vertex in a
/// selection is left out like an invalid id, rather than turning the pivot
/// and every rotated point into NaN.
bool usableId(vtkPolyData* polyData, vtkIdType id, vtkIdType n)
{
    // The range test comes first because GetPoint does not check the id; the short circuit keeps a
    // stale id from reading outside the point array.
    return id >= 0 && id < n && withinBounds(pointOf(polyData, id));
}

/// Eigenvectors of a symmetric 3x3 matrix, largest eigenvalue first, as rows.
std::array<Vec3, 3> principalDirections(double m[3][3])
{
    // Jacobi overwrites the matrix it is given, so it works on these row copies and the caller's
    // matrix stays as it was.
    double a0[3] = {m[0][0], m[0][1], m[0][2]};
    double a1[3] = {m[1][0], m[1][1], m[1][2]};
    double a2[3] = {m[2][0], m[2][1], m[2][2]};
    double* a[3] = {a0, a1, a2};
    double w[3];
    double v0[3], v1[3], v2[3];
    double* v[3] = {v0, v1, v2};
    vtkMath::Jacobi(a, w, v);
    std::array<Vec3, 3> out;
    for (int c = 0; c < 3; ++c)
        out[static_cast<std::size_t>(c)] = {v[0][c], v[1][c], v[2][c]};
    return out;
}

Vec3 unitOr(const Vec3& v, const Vec3& fallback)
{
    const double length = geom::vec3::norm(v);
    return length > 1e-10 ? geom::vec3::scale(v, 1.0 / length) : fallback;
}

/// Long axis of the whole scan from every s-th point; false with fewer than 16 samples.
bool meshLongAxis(vtkPolyData* polyData, Vec3& axis)
{
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n <= 15)
        return false;
    // The stride is at least 1, or the loop below would not advance on a scan of under 20000
    // points. With 100000 points it is 5, which gives 20000 samples.
    const vtkIdType stride = std::max<vtkIdType>(1, n / 20000);
    std::vector<Vec3> samples;
    for (vtkIdType i = 0; i < n; i += stride)
        if (const Vec3 p = pointOf(polyData, i); withinBounds(p))
            samples.push_back(p);
    if (samples.size() < 16)
        return false;
    Vec3 mean {0.0, 0.0, 0.0};
    for (const Vec3& p : samples)
        mean = geom::vec3::add(mean, p);
    mean = geom::vec3::scale(mean, 1.0 / static_cast<double>(samples.size()));
    double cov[3][3] = {};
    for (const Vec3& p : samples) {
        const Vec3 d = geom::vec3::sub(p, mean);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                cov[r][c] += d[static_cast<std::size_t>(r)] * d[static_cast<std::size_t>(c)];
    }
    for (auto& row : cov)
        for (double& value : row)
            value /= static_cast<double>(samples.size());
    // The sign of an eigenvector is arbitrary, so the caller compares this axis by absolute value.
    // `axis` is written on success and left alone otherwise.
    const Vec3 m = principalDirections(cov)[0];
    if (geom::vec3::norm(m) <= 1e-10)
        return false;
    axis = geom::vec3::normalized(m);
    return true;
}

} // namespace

// Two passes: the first averages the ids with a cell that reaches outside the list, the second,
// run when that found none, averages the usable ids. An id listed twice weighs twice in either.
std::array<double, 3> segmentPivot(vtkPolyData* polyData, const std::vector<vtkIdType>& ids)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0 || ids.empty())
        return {0.0, 0.0, 0.0};
    const vtkIdType n = polyData->GetNumberOfPoints();
    const std::unordered_set<vtkIdType> inRegion(ids.begin(), ids.end());
    polyData->BuildLinks();
    Vec3 sum {0.0, 0.0, 0.0};
    long long count = 0;
    for (vtkIdType id : ids) {
        if (!usableId(polyData, id, n))
            continue;
        bool boundary = false;
        // Once an outside point is found, the flag ends the scan of this cell, and the loop
        // condition keeps later cells from clearing it again.
        polydata_cells::forEachPointCell(polyData, id, [&](vtkIdType size, const vtkIdType* pts) {
            for (vtkIdType k = 0; k < size && !boundary; ++k)
                boundary = !inRegion.count(pts[k]);
        });
        if (boundary) {
            sum = geom::vec3::add(sum, pointOf(polyData, id));
            ++count;
        }
    }
    if (count == 0) {
        for (vtkIdType id : ids) {
            if (usableId(polyData, id, n)) {
                sum = geom::vec3::add(sum, pointOf(polyData, id));
                ++count;
            }
        }
    }
    if (count == 0)
        return {0.0, 0.0, 0.0};
    return geom::vec3::scale(sum, 1.0 / static_cast<double>(count));
}

SegmentFrame segmentFrame(vtkPolyData* polyData, const std::vector<vtkIdType>& ids)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0 || ids.empty())
        return kFallbackFrame;
    const vtkIdType n = polyData->GetNumberOfPoints();
    const Vec3 c = segmentPivot(polyData, ids);
    // The scatter is taken about the pivot, not the region's mean, so the region's offset from its
    // joint adds to the spread along the segment.
    double scatter[3][3] = {};
    long long k = 0;
    double r2 = 0.0;
    for (vtkIdType id : ids) {
        if (!usableId(polyData, id, n))
            continue;
        const Vec3 d = geom::vec3::sub(pointOf(polyData, id), c);
        for (int r = 0; r < 3; ++r)
            for (int q = 0; q < 3; ++q)
                scatter[r][q] += d[static_cast<std::size_t>(r)] * d[static_cast<std::size_t>(q)];
        r2 = std::max(r2, geom::vec3::dot(d, d));
        ++k;
    }
    if (k == 0)
        return kFallbackFrame;
    for (auto& row : scatter)
        for (double& value : row)
            value /= static_cast<double>(k);
    const std::array<Vec3, 3> eigen = principalDirections(scatter);
    Vec3 a = unitOr(eigen[0], {1.0, 0.0, 0.0});
    const Vec3 b0 = unitOr(eigen[1], {0.0, 1.0, 0.0});

    // Point the primary axis at the far end of the segment.
    if (r2 >= 1e-12) {
        // The mean of the far points replaces the eigenvector, which has no preferred sign. 0.7225
        // is 0.85 squared, as distances are compared squared: with the farthest vertex 10 away, r2
        // is 100 and vertices from 8.5 on count.
        Vec3 farSum {0.0, 0.0, 0.0};
        long long farCount = 0;
        for (vtkIdType id : ids) {
            if (!usableId(polyData, id, n))
                continue;
            const Vec3 p = pointOf(polyData, id);
            if (geom::vec3::distance2(p, c) >= 0.7225 * r2) {
                farSum = geom::vec3::add(farSum, p);
                ++farCount;
            }
        }
        if (farCount > 0) {
            const Vec3 towardsFar
                = geom::vec3::sub(geom::vec3::scale(farSum, 1.0 / static_cast<double>(farCount)), c);
            if (geom::vec3::norm(towardsFar) > 1e-10)
                a = geom::vec3::normalized(towardsFar);
        }
    }

    Vec3 reference = b0;
    Vec3 longAxis;
    // A reference almost parallel to the primary axis gives an unstable cross product, so the
    // scan's long axis is taken when it is more than about 26 degrees off. The other choice, b0,
    // can still line up with `a`, which may have changed above, hence the length test after the
    // cross product.
    if (meshLongAxis(polyData, longAxis) && std::abs(geom::vec3::dot(longAxis, a)) < 0.9)
        reference = longAxis;
    Vec3 s = geom::vec3::cross(reference, a);
    if (geom::vec3::norm(s) < 1e-10)
        return kFallbackFrame;
    s = geom::vec3::normalized(s);
    Vec3 t = geom::vec3::cross(a, s);
    if (geom::vec3::norm(t) < 1e-10)
        return kFallbackFrame;
    t = geom::vec3::normalized(t);
    return {a, s, t};
}

std::vector<std::vector<vtkIdType>> splitAtJoints(vtkPolyData* polyData, const std::vector<vtkIdType>& ids,
    const std::vector<std::array<double, 3>>& jointPoints)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0 || ids.empty() || jointPoints.empty())
        return {};
    const vtkIdType n = polyData->GetNumberOfPoints();
    const Vec3 c = segmentPivot(polyData, ids);
    const Vec3 axis = segmentFrame(polyData, ids)[0];
    std::vector<double> along(ids.size(), 0.0);
    double sum = 0.0;
    bool anyValid = false;
    std::vector<char> usable(ids.size(), 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!usableId(polyData, ids[i], n))
            continue;
        usable[i] = 1;
        along[i] = geom::vec3::dot(geom::vec3::sub(pointOf(polyData, ids[i]), c), axis);
        sum += along[i];
        anyValid = true;
    }
    // The sign flips vertex positions and joint levels together, so beyond a joint means towards
    // the side where the bulk of the region lies.
    const double sign = anyValid && sum < 0.0 ? -1.0 : 1.0;
    std::vector<double> levels;
    for (const auto& q : jointPoints)
        if (withinBounds(q))
            levels.push_back(sign * geom::vec3::dot(geom::vec3::sub(q, c), axis));
    // Sorting makes the pieces nested, but piece j then belongs to the j-th level and not to
    // jointPoints[j]. With levels 10 and 25, a vertex at 30 goes into both pieces, one at 15 into
    // the first and one at exactly 10 into neither.
    std::sort(levels.begin(), levels.end());
    std::vector<std::vector<vtkIdType>> pieces(levels.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!usable[i])
            continue;
        const double u = sign * along[i];
        for (std::size_t j = 0; j < levels.size(); ++j) {
            if (u > levels[j])
                pieces[j].push_back(ids[i]);
        }
    }
    return pieces;
}

vtkIdType nearestRegionVertex(
    vtkPolyData* polyData, const std::array<double, 3>& point, const std::vector<vtkIdType>& ids)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0 || ids.empty())
        return -1;
    const vtkIdType n = polyData->GetNumberOfPoints();
    vtkIdType best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (vtkIdType id : ids) {
        if (!usableId(polyData, id, n))
            continue;
        const double d = geom::vec3::distance2(pointOf(polyData, id), point);
        if (d < bestDistance) {
            bestDistance = d;
            best = id;
        }
    }
    return best;
}

double regionBoundsDiagonal(vtkPolyData* polyData, const std::vector<vtkIdType>& ids)
{
    if (!polyData)
        return 0.0;
    const vtkIdType n = polyData->GetNumberOfPoints();
    // Starting from an inverted infinite box lets the first usable vertex set both corners; `any`
    // keeps that box from being measured when there is none.
    Vec3 lo {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::infinity()};
    Vec3 hi = geom::vec3::scale(lo, -1.0);
    bool any = false;
    for (vtkIdType id : ids) {
        if (!usableId(polyData, id, n))
            continue;
        const Vec3 p = pointOf(polyData, id);
        for (std::size_t a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
        any = true;
    }
    return any ? geom::vec3::distance(lo, hi) : 0.0;
}

} // namespace splint
