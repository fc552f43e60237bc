/*
 * Takes bumps out of a head mesh and supplies the vertex operations that later shape the shell.
 * Each bump is measured as height above a quadric fitted to the surface around it, which yields a
 * flattened mesh, a softened mesh and a relief height for each vertex. The relief is put back once
 * the flattened surface has been grown, and a guard then moves shell points out of a reference
 * surface. The steps pair meshes, normals and heights by vertex index, so their inputs must share
 * one point order.
 */
#include "tools/helmet/geometry/GrowthShellDetail.h"

#include "tools/cut/SurfaceCurve.h"
#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/HelmetMath.h"
#include "tools/smoothing/MeasurementPreservingSmoother.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace growthshell {

namespace {

using Vec3 = std::array<double, 3>;

Vec3 pointOf(vtkPolyData* mesh, vtkIdType id)
{
    Vec3 p {};
    mesh->GetPoint(id, p.data());
    return p;
}

double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// Edge neighbours of every point (consecutive polygon vertices), sorted and unique.
std::vector<std::vector<vtkIdType>> neighbourLists(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<std::vector<vtkIdType>> lists(static_cast<std::size_t>(n));
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys)
        return lists;
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        it->GetCurrentCell(npts, pts);
        // Each edge is entered in both directions, and the modulo closes the polygon. An edge
        // shared by two polygons appears twice, so the lists are made unique below; otherwise such
        // a neighbour would weigh double in smoothExcess.
        for (vtkIdType k = 0; k < npts; ++k) {
            const vtkIdType a = pts[k], b = pts[(k + 1) % npts];
            if (a < 0 || b < 0 || a >= n || b >= n || a == b)
                continue;
            lists[static_cast<std::size_t>(a)].push_back(b);
            lists[static_cast<std::size_t>(b)].push_back(a);
        }
    }
    for (auto& l : lists) {
        std::sort(l.begin(), l.end());
        l.erase(std::unique(l.begin(), l.end()), l.end());
    }
    return lists;
}

// Estimates the mean edge length from about 5000 evenly spaced vertices or more: 20000 points are
// visited in steps of 4. A mesh without edges gives 0, which flattenOne takes as a reason not to
// smooth.
double sampledMeanEdge(vtkPolyData* mesh, const std::vector<std::vector<vtkIdType>>& lists)
{
    const std::size_t n = lists.size();
    const std::size_t step = std::max<std::size_t>(1, n / 5000);
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += step) {
        const Vec3 p = pointOf(mesh, static_cast<vtkIdType>(i));
        for (vtkIdType q : lists[i]) {
            const Vec3 d = sub(pointOf(mesh, q), p);
            sum += std::sqrt(dot(d, d));
            ++count;
        }
    }
    return count ? sum / static_cast<double>(count) : 0.0;
}

/// Least-squares quadric η ≈ a0 + a1 u + a2 v + a3 u² + a4 uv + a5 v² by
/// Gaussian elimination with partial pivoting; false when singular.
bool fitQuadric(const std::vector<std::array<double, 3>>& uvh, std::array<double, 6>& a)
{
    // The last column holds the right-hand side of the normal equations, so row operations carry
    // it along.
    double m[6][7] = {};
    for (const auto& [u, v, h] : uvh) {
        const double basis[6] = {1.0, u, v, u * u, u * v, v * v};
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 6; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][6] += basis[r] * h;
        }
    }
    for (int c = 0; c < 6; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 6; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        if (std::abs(m[pivot][c]) < 1e-12)
            return false;
        std::swap(m[c], m[pivot]);
        // The pivot column is cleared above and below the diagonal, which leaves a diagonal matrix
        // and makes back substitution unnecessary.
        for (int r = 0; r < 6; ++r) {
            if (r == c)
                continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 7; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    for (int c = 0; c < 6; ++c) {
        a[static_cast<std::size_t>(c)] = m[c][6] / m[c][c];
        // A NaN passes the pivot test, because comparisons with it are false, and is caught here.
        if (!std::isfinite(a[static_cast<std::size_t>(c)]))
            return false;
    }
    return true;
}

// Shared state for flattening one set after another. Heights are measured on head, which stays
// untouched, while flatPoints and softPoints collect the moves. The neighbour lists and relief are
// references and must outlive the context.
struct BumpContext {
    vtkPolyData* head;
    vtkPoints* flatPoints;
    vtkPoints* softPoints;
    const std::vector<std::vector<vtkIdType>>& neighbours;
    double meanEdge;
    double falloff;
    double maxSmoothRadius;
    Vec3 centre;
    std::vector<double>& relief;
};

/// The plane frame of a bump region: centroid, outward normal of least spread, tangents.
struct BumpFrame {
    Vec3 c {}, n {}, t1 {}, t2 {};
    // Gives the two in-plane coordinates and the height along the normal, in the form fitQuadric
    // expects.
    std::array<double, 3> uvh(vtkPolyData* mesh, vtkIdType id) const
    {
        const Vec3 d = sub(pointOf(mesh, id), c);
        return {dot(d, t1), dot(d, t2), dot(d, n)};
    }
};

// Builds an orthonormal frame from the region's centroid and spread. It fails for coinciding
// points or when no direction can be normalised, and the caller then skips the set.
bool bumpFrame(const std::vector<vtkIdType>& region, const BumpContext& ctx, BumpFrame& frame)
{
    Vec3 c {0, 0, 0};
    for (vtkIdType id : region)
        for (std::size_t k = 0; k < 3; ++k)
            c[k] += pointOf(ctx.head, id)[k] / static_cast<double>(region.size());
    double cov[3][3] = {};
    for (vtkIdType id : region) {
        const Vec3 d = sub(pointOf(ctx.head, id), c);
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t q = 0; q < 3; ++q)
                cov[r][q] += d[r] * d[q];
    }
    const double trace = cov[0][0] + cov[1][1] + cov[2][2];
    if (trace < 1e-12)
        return false;
    // Power iteration on (trace·I − covariance): the direction of least spread.
    Vec3 n {0.577, 0.577, 0.577};
    for (int it = 0; it < 64; ++it) {
        Vec3 next {};
        // Subtracting from the trace reverses the order of the eigenvalues, so the iteration
        // settles on the smallest spread. Spreads of 10, 8 and 1 have trace 19 and become 9, 11
        // and 18, of which 18 dominates.
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t q = 0; q < 3; ++q)
                next[r] += ((r == q ? trace : 0.0) - cov[r][q]) * n[q];
        const double len = std::sqrt(dot(next, next));
        if (len < 1e-12)
            return false;
        for (double& v : next)
            v /= len;
        n = next;
    }
    // The iteration leaves the sign open. Pointing away from the centre of the head's bounds makes
    // a positive height mean outwards.
    if (dot(sub(c, ctx.centre), n) < 0.0)
        for (double& v : n)
            v = -v;
    // The helper axis must not be nearly parallel to n, or the cross product would shrink towards
    // zero; close to z, the x axis is used instead.
    const Vec3 a = std::abs(n[2]) < 0.9 ? Vec3 {0, 0, 1} : Vec3 {1, 0, 0};
    Vec3 t1 = cross(a, n);
    const double t1len = std::sqrt(dot(t1, t1));
    if (t1len < 1e-9)
        return false;
    for (double& v : t1)
        v /= t1len;
    frame = {c, n, t1, cross(n, t1)};
    return true;
}

/// The region (weight 1) followed by the fall-off ring within `radius` of it
/// (weight 1 − S(d / radius)); `ring` receives the ring's frame coordinates.
std::vector<std::pair<vtkIdType, double>> fallOffList(const std::vector<vtkIdType>& region,
    const std::unordered_set<vtkIdType>& inRegion, const BumpFrame& frame, const BumpContext& ctx, double radius,
    std::vector<std::array<double, 3>>& ring)
{
    // The locator holds the region's points alone, so the distance found for an outside vertex is
    // its distance to the nearest region vertex.
    auto regionPoints = vtkSmartPointer<vtkPoints>::New();
    for (vtkIdType id : region)
        regionPoints->InsertNextPoint(pointOf(ctx.head, id).data());
    auto regionSet = vtkSmartPointer<vtkPolyData>::New();
    regionSet->SetPoints(regionPoints);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(regionSet);
    locator->BuildLocator();
    std::vector<std::pair<vtkIdType, double>> weighted;
    // Region vertices come first and in order. flattenOne relies on this when it treats the first
    // region.size() entries as the bump.
    for (vtkIdType id : region)
        weighted.emplace_back(id, 1.0);
    for (vtkIdType id = 0; id < ctx.head->GetNumberOfPoints(); ++id) {
        if (inRegion.count(id))
            continue;
        double dist2 = 0.0;
        const Vec3 p = pointOf(ctx.head, id);
        if (locator->FindClosestPointWithinRadius(radius, p.data(), dist2) < 0)
            continue;
        const double d = std::sqrt(dist2);
        if (!(d < radius))
            continue;
        // A vertex that coincides with a region vertex gets full weight, so duplicates on a seam
        // move together. The weight reaches zero at the radius, which leaves no step at the edge
        // of the ring.
        weighted.emplace_back(id, d == 0.0 ? 1.0 : 1.0 - helmet::smootherstep(d / radius));
        ring.push_back(frame.uvh(ctx.head, id));
    }
    return weighted;
}

/// `sweeps` Jacobi sweeps g += 0.7 (mean of neighbours − g) over the listed vertices (0 outside the list).
std::vector<double> smoothExcess(const std::vector<std::pair<vtkIdType, double>>& weighted,
    const std::vector<double>& excess, const BumpContext& ctx, long sweeps)
{
    // Maps a vertex id to its place in the list, so that neighbours outside the list can be told
    // apart and counted as zero.
    std::unordered_map<vtkIdType, std::size_t> slot;
    for (std::size_t k = 0; k < weighted.size(); ++k)
        slot[weighted[k].first] = k;
    std::vector<double> smoothed = excess, next(excess.size());
    // Each sweep reads one buffer and writes the other, so the result does not depend on vertex
    // order. A value of 1 whose neighbours average 0.5 becomes 0.65. Zero sweeps return the input.
    for (long s = 0; s < sweeps; ++s) {
        for (std::size_t k = 0; k < weighted.size(); ++k) {
            const auto& list = ctx.neighbours[static_cast<std::size_t>(weighted[k].first)];
            // A vertex without neighbours keeps its value, since the mean below would divide by
            // zero.
            if (list.empty()) {
                next[k] = smoothed[k];
                continue;
            }
            double sum = 0.0;
            for (vtkIdType q : list) {
                const auto found = slot.find(q);
                sum += found != slot.end() ? smoothed[found->second] : 0.0;
            }
            next[k] = smoothed[k] + 0.7 * (sum / static_cast<double>(list.size()) - smoothed[k]);
        }
        smoothed.swap(next);
    }
    return smoothed;
}

// Shifts the point from its current position, so moves from several calls add up.
void movePoint(vtkPoints* points, vtkIdType id, const Vec3& n, double by)
{
    double p[3];
    points->GetPoint(id, p);
    points->SetPoint(id, p[0] + by * n[0], p[1] + by * n[1], p[2] + by * n[2]);
}

/// Flattens one set; false when it is skipped.
bool flattenOne(const std::vector<vtkIdType>& set, BumpContext& ctx)
{
    const vtkIdType count = ctx.head->GetNumberOfPoints();
    std::vector<vtkIdType> region;
    std::unordered_set<vtkIdType> inRegion;
    // Ids out of range and repeated ids are dropped; a repeat would count twice in the centroid
    // and spread.
    for (vtkIdType id : set)
        if (id >= 0 && id < count && inRegion.insert(id).second)
            region.push_back(id);
    BumpFrame frame;
    if (region.size() < 3 || !bumpFrame(region, ctx, frame))
        return false;
    std::vector<std::array<double, 3>> ring;
    // The fall-off distance is at least 1 even if a smaller one is set, so the ring always has
    // some width to search.
    const auto weighted = fallOffList(region, inRegion, frame, ctx, std::max(ctx.falloff, 1.0), ring);
    std::array<double, 6> q {};
    // The quadric has six coefficients; asking for twelve ring points leaves the fit
    // overdetermined. It uses the ring and not the region, so the bump itself cannot lift the
    // surface it is measured against.
    if (ring.size() < 12 || !fitQuadric(ring, q))
        return false;
    std::vector<double> excess(weighted.size());
    double height = 0.0;
    for (std::size_t k = 0; k < weighted.size(); ++k) {
        const auto [u, v, eta] = frame.uvh(ctx.head, weighted[k].first);
        // Only height above the fitted surface counts. Dents give zero and are not filled.
        excess[k] = std::max(eta - (q[0] + q[1] * u + q[2] * v + q[3] * u * u + q[4] * u * v + q[5] * v * v), 0.0);
        if (k < region.size())
            height = std::max(height, excess[k]);
    }
    // Without a region vertex above the surface there is no bump to remove, even if the ring has
    // some excess. No mesh has been changed up to this point.
    if (!(height > 1e-6))
        return false;

    double spread = 0.0;
    for (vtkIdType id : region) {
        const Vec3 d = sub(pointOf(ctx.head, id), frame.c);
        spread = std::max(spread, std::sqrt(dot(d, d)));
    }
    // The smoothing radius follows the size of the region up to the configured limit: a spread of
    // 30 gives 9.
    const double radius = std::min(0.3 * spread, ctx.maxSmoothRadius);
    long sweeps = 0;
    // The sweep count grows with the square of the radius in edge lengths, because repeated
    // averaging spreads in proportion to the square root of the number of sweeps. Radius 6 and
    // edge 2 give 9 / 0.7, rounded to 13. The cap of 2000 bounds the time on fine meshes.
    if (ctx.meanEdge > 1e-6 && radius > 1e-6)
        sweeps = std::lround(std::min((radius / ctx.meanEdge) * (radius / ctx.meanEdge) / 0.7, 2000.0));
    const std::vector<double> smoothed = smoothExcess(weighted, excess, ctx, sweeps);
    for (std::size_t k = 0; k < weighted.size(); ++k) {
        const auto [id, w] = weighted[k];
        // The flat mesh loses the whole weighted excess, while the soft mesh keeps its smoothed
        // part. With ai = 3 and bi = 2, the flat point drops by 3, the soft one by 1, and the
        // relief records 2. Where smoothing raised the value, the soft point moves outwards.
        const double ai = excess[k] * w, bi = smoothed[k] * w;
        if (ai > 1e-9)
            movePoint(ctx.flatPoints, id, frame.n, -ai);
        if (std::abs(ai - bi) > 1e-9)
            movePoint(ctx.softPoints, id, frame.n, -(ai - bi));
        auto& rel = ctx.relief[static_cast<std::size_t>(id)];
        // Where sets overlap, the larger relief is kept.
        rel = std::max(rel, bi);
    }
    return true;
}

} // namespace

// Works on two copies of the head and hands them out only if at least one set was flattened.
// Otherwise both stay null, which callers take to mean that the head itself is to be used; relief
// still has one zero for each vertex.
FlattenedBumps flattenBumpRegions(vtkPolyData* head, const std::vector<std::vector<vtkIdType>>& sets,
    double falloffMm, double maxSmoothRadiusMm)
{
    FlattenedBumps out;
    if (head)
        out.relief.assign(static_cast<std::size_t>(head->GetNumberOfPoints()), 0.0);
    if (!head || !head->GetPoints() || head->GetNumberOfPoints() == 0 || sets.empty())
        return out;
    auto flat = vtkSmartPointer<vtkPolyData>::New();
    flat->DeepCopy(head);
    auto soft = vtkSmartPointer<vtkPolyData>::New();
    soft->DeepCopy(head);
    double b[6];
    head->GetBounds(b);
    const auto neighbours = neighbourLists(head);
    BumpContext ctx {head, flat->GetPoints(), soft->GetPoints(), neighbours, sampledMeanEdge(head, neighbours),
        falloffMm, maxSmoothRadiusMm, {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2}, out.relief};
    bool any = false;
    // The call stands before the || so that it runs for every set; the other order would stop
    // flattening after the first success.
    for (const auto& set : sets)
        any = flattenOne(set, ctx) || any;
    if (!any)
        return out;
    flat->GetPoints()->Modified();
    soft->GetPoints()->Modified();
    out.flattened = flat;
    out.softened = soft;
    return out;
}

// Mixes smoothed positions into the shell above startZ, fully from blendHeight higher. All
// smoothed positions are computed before the first point moves, so the result does not depend on
// the order of the loop.
void smoothShellCap(
    vtkPolyData* shell, int iterations, double startZ, double blendHeight, double passBand, const geom::PointRings* rings)
{
    if (blendHeight <= 1e-9 || !shell || iterations < 1 || shell->GetNumberOfPoints() == 0)
        return;
    vtkPoints* points = shell->GetPoints();
    // Only the points above the blend's start take the smoothed positions.
    std::vector<std::uint8_t> capped(static_cast<std::size_t>(points->GetNumberOfPoints()));
    // This mask uses the same formula as the weight below. A point that takes a share of the
    // smoothed position is therefore one for which that position was requested.
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        capped[static_cast<std::size_t>(i)] = helmet::smootherstep((points->GetPoint(i)[2] - startZ) / blendHeight) > 0.0;
    const geom::LargeBuffer<double> smoothed = windowedSincPoints(shell, iterations, passBand, capped, rings);
    // A buffer of another size cannot be matched to the points, so the shell is left as it was.
    if (smoothed.size() != 3 * static_cast<std::size_t>(shell->GetNumberOfPoints()))
        return;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double* q = smoothed.data() + 3 * i;
        const double w = helmet::smootherstep((p[2] - startZ) / blendHeight);
        if (w <= 0.0)
            continue;
        points->SetPoint(i, p[0] + w * (q[0] - p[0]), p[1] + w * (q[1] - p[1]), p[2] + w * (q[2] - p[2]));
    }
    points->Modified();
}

// Moves each vertex with a recorded height along its normal and returns how many moved. Unequal
// point and height counts, or too few normals, change nothing and return 0.
int addBumpRelief(vtkPolyData* shell, vtkDataArray* normals, const std::vector<double>& heights, double extraMm)
{
    if (!shell || !normals || heights.empty() || shell->GetNumberOfPoints() == 0
        || static_cast<std::size_t>(shell->GetNumberOfPoints()) != heights.size()
        || normals->GetNumberOfTuples() < shell->GetNumberOfPoints())
        return 0;
    vtkPoints* points = shell->GetPoints();
    int moved = 0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const double h = heights[static_cast<std::size_t>(i)];
        if (!(h > 1e-9))
            continue;
        // The extra height fades in over the first 1.5 mm, so the bump's edge gets no step. With 1
        // mm extra, a height of 2 becomes 3, while a height near zero stays almost unchanged.
        const double f = h + helmet::smootherstep(std::min(h / 1.5, 1.0)) * std::max(extraMm, 0.0);
        double p[3], n[3];
        points->GetPoint(i, p);
        normals->GetTuple(i, n);
        points->SetPoint(i, p[0] + f * n[0], p[1] + f * n[1], p[2] + f * n[2]);
        ++moved;
    }
    points->Modified();
    return moved;
}

// Compares each shell point with the reference point of the same index and lifts it to that
// point's tangent plane if it lies behind. It tests this plane and not the whole surface. Normals
// must have unit length for the lift to be exact.
void enforceNoPenetration(vtkPolyData* reference, vtkDataArray* normals, vtkPolyData* shell, double blendBottomZ,
    double blendHeight)
{
    if (!reference || !normals || !shell || reference->GetNumberOfPoints() != shell->GetNumberOfPoints()
        || normals->GetNumberOfTuples() != reference->GetNumberOfPoints())
        return;
    vtkPoints* points = shell->GetPoints();
    const double h = std::max(blendHeight, 1e-9);
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double r[3], s[3], n[3];
        reference->GetPoint(i, r);
        // The blend decides whether a point is checked but does not scale the correction. It uses
        // the reference height, which earlier moves of the shell have not altered.
        const double beta = helmet::smootherstep((r[2] - blendBottomZ) / h);
        if (!(beta > 0.0))
            continue;
        points->GetPoint(i, s);
        normals->GetTuple(i, n);
        // The signed distance along the normal is negative inside the reference. A value of -0.4
        // moves the point out by 0.4 and keeps its sideways offset.
        const double u = (s[0] - r[0]) * n[0] + (s[1] - r[1]) * n[1] + (s[2] - r[2]) * n[2];
        if (-u > 1e-6)
            points->SetPoint(i, s[0] - u * n[0], s[1] - u * n[1], s[2] - u * n[2]);
    }
    points->Modified();
}

vtkSmartPointer<vtkPolyData> pointNormalsOf(vtkPolyData* mesh)
{
    return mesh ? ensureOutwardNormals(mesh) : nullptr;
}

} // namespace growthshell
