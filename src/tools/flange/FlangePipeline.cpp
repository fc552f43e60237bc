/*
 * Sweeps a rim polyline into a flange: a preview is the swept sheet alone, a full build adds two
 * offset walls and a rounded tip. Data moves one way, from rim points and normals to a fitted
 * spline, then a grid of rows (rim to tip) by columns (along the rim), then walls, cap and
 * triangles. The full build starts by running the preview build, so both refuse the same input and
 * sweep the same grid. Grids are flat arrays indexed row * columns + column, and the walls, cap
 * and triangles rely on that layout. Nothing is kept between calls; a refusal comes back as a
 * message in the result.
 */
#include "tools/flange/FlangePipeline.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/GridThickening.h"
#include "tools/geom/Vec3Math.h"

#include <vtkCellArray.h>
#include <vtkKochanekSpline.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace flange::pipeline {

namespace {

using namespace geom::vec3;

// Serves both as a length and as a spline parameter span: anything shorter counts as zero and
// takes a fallback instead of being divided by.
constexpr double kTiny = 1e-9;

// The fallback is returned as it stands, without being normalised, so callers that need a unit
// vector must pass one.
Vec3 unitOr(const Vec3& v, const Vec3& fallback)
{
    const double length = norm(v);
    return length < kTiny ? fallback : scale(v, 1.0 / length);
}

// Running length divided by the total, so gaps of 1 and 3 give 0, 0.25, 1. If the points coincide,
// the values are spaced evenly by index instead, which avoids dividing by zero.
std::vector<double> normalizedArcLength(const std::vector<Vec3>& points)
{
    const std::size_t n = points.size();
    std::vector<double> t(n, 0.0);
    for (std::size_t i = 1; i < n; ++i)
        t[i] = t[i - 1] + distance(points[i - 1], points[i]);
    const double total = n > 0 ? t.back() : 0.0;
    for (std::size_t i = 0; i < n; ++i)
        t[i] = total < kTiny ? (n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0)
                             : t[i] / total;
    return t;
}

// Repeated five-point averaging. The normals are made unit length first, so a long input normal
// weighs no more than a short one; with zero or negative passes that normalising is the whole
// effect.
std::vector<Vec3> smoothRimNormals(const std::vector<Vec3>& normals, int passes)
{
    std::vector<Vec3> current;
    current.reserve(normals.size());
    for (const auto& n : normals)
        current.push_back(unitOr(n, {0.0, 0.0, 1.0}));
    const int count = static_cast<int>(current.size());
    for (int pass = 0; pass < std::min(passes, 8); ++pass) {
        // Each pass reads from `current` and writes to `next`, so the result does not depend on
        // the order in which points are visited.
        std::vector<Vec3> next = current;
        for (int i = 0; i < count; ++i) {
            Vec3 sum {0.0, 0.0, 0.0};
            // Indices past an end are clamped, so an end normal counts several times: at i = 0 the
            // five terms are 0, 0, 0, 1, 2.
            for (int k = i - 2; k <= i + 2; ++k)
                sum = add(sum, current[static_cast<std::size_t>(std::clamp(k, 0, count - 1))]);
            // Opposing normals can cancel to nothing; the point then keeps the normal it had
            // before this pass.
            next[static_cast<std::size_t>(i)] = unitOr(sum, current[static_cast<std::size_t>(i)]);
        }
        current = std::move(next);
    }
    return current;
}

// Thins dense rims before the spline is fitted, so the curve does not follow each small wobble of
// the edge. Expects at least one point. Up to 32 points pass through unchanged, 40 become 30, and
// 64 or more become 48.
std::vector<Vec3> resampleByArcLength(const std::vector<Vec3>& points, bool closed)
{
    const std::size_t n = points.size();
    std::size_t k = n;
    if (n >= 64)
        k = 48;
    else if (n >= 33)
        k = 3 * n / 4;
    std::vector<Vec3> path = points;
    // The closing segment back to the first point has to be part of the measured length, or the
    // samples would leave a gap there.
    if (closed)
        path.push_back(points.front());
    std::vector<double> cumulative(path.size(), 0.0);
    for (std::size_t i = 1; i < path.size(); ++i)
        cumulative[i] = cumulative[i - 1] + distance(path[i - 1], path[i]);
    const double length = cumulative.back();
    if (!(k > 2 && k < n) || length < kTiny)
        return points;
    std::vector<Vec3> samples;
    samples.reserve(k);
    std::size_t segment = 1;
    for (std::size_t i = 0; i < k; ++i) {
        // A closed rim divides its length by k, so the last sample stops one step short of the
        // first and does not duplicate it. An open rim divides by k - 1, so both end points are
        // sampled.
        const double d = closed ? static_cast<double>(i) * length / static_cast<double>(k)
                                : static_cast<double>(i) * length / static_cast<double>(k - 1);
        // The distance d grows with i, so the segment cursor is not reset between samples and the
        // search stays linear overall.
        while (segment + 1 < path.size() && cumulative[segment] < d)
            ++segment;
        const double span = cumulative[segment] - cumulative[segment - 1];
        // Repeated points give a segment of zero length; its start is used rather than dividing by
        // zero.
        const double f = span < kTiny ? 0.0 : std::clamp((d - cumulative[segment - 1]) / span, 0.0, 1.0);
        samples.push_back(madd(path[segment - 1], f, sub(path[segment], path[segment - 1])));
    }
    return samples;
}

vtkSmartPointer<vtkParametricSpline> makeSpline(const std::vector<Vec3>& controls, bool closed)
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : controls)
        pts->InsertNextPoint(p.data());
    auto spline = vtkSmartPointer<vtkParametricSpline>::New();
    spline->SetPoints(pts);
    spline->SetClosed(closed ? 1 : 0);
    return spline;
}

// Position at u, clamped to 0..1. When `derivative` is given it receives the difference of two
// nearby points, not divided by the step, so its direction is meaningful but its length is not.
Vec3 evaluateSpline(vtkParametricSpline* spline, double u, Vec3* derivative)
{
    double uvw[3] = {std::clamp(u, 0.0, 1.0), 0.0, 0.0};
    double point[3];
    double du[9] = {0.0};
    spline->Evaluate(uvw, point, du);
    if (derivative) {
        // The spline gives no derivative: a central difference in u.
        constexpr double h = 1e-4;
        double a[3] = {std::clamp(uvw[0] - h, 0.0, 1.0), 0.0, 0.0};
        double b[3] = {std::clamp(uvw[0] + h, 0.0, 1.0), 0.0, 0.0};
        // On a closed curve the two probes wrap around: at u = 0 they sit at 0.9999 and 0.0001,
        // giving a proper tangent at the seam. On an open curve the clamping above makes the
        // difference one-sided at the ends.
        if (spline->GetClosed()) {
            a[0] = uvw[0] - h < 0.0 ? uvw[0] - h + 1.0 : uvw[0] - h;
            b[0] = uvw[0] + h > 1.0 ? uvw[0] + h - 1.0 : uvw[0] + h;
        }
        double pa[3];
        double pb[3];
        spline->Evaluate(a, pa, du);
        spline->Evaluate(b, pb, du);
        *derivative = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    }
    return {point[0], point[1], point[2]};
}

// Finds the spline parameter nearest to each rim point by lookup in a table of evenly spaced
// parameters, so the answer is accurate to one table step. The rim must not be empty and must run
// in the same direction as the spline, because the search moves forward from the previous match.
std::vector<double> projectOntoSpline(vtkParametricSpline* spline, const std::vector<Vec3>& rim, bool closed)
{
    const std::size_t n = rim.size();
    // At least 4096 entries; the 8 per point take over above 512 points, so 600 points use 4800.
    const std::size_t samples = std::max<std::size_t>(4096, n <= 48 ? 32 * n : 8 * n);
    std::vector<Vec3> table(samples);
    for (std::size_t j = 0; j < samples; ++j)
        table[j] = evaluateSpline(spline, static_cast<double>(j) / static_cast<double>(samples - 1), nullptr);
    // Scans `count` entries from `from`. A closed table wraps past its end, an open one stops
    // there. The strict comparison keeps the earliest entry on a tie.
    auto nearestIn = [&](const Vec3& p, std::size_t from, std::size_t count) {
        std::size_t best = from % samples;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < count; ++k) {
            std::size_t j = from + k;
            if (!closed && j >= samples)
                break;
            j %= samples;
            const double d = distance(p, table[j]);
            if (d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        return best;
    };
    // The window spans about four average point spacings: 100 points over 4096 entries give 4 * 40
    // + 1 = 161. Searching just ahead keeps the match from jumping to another part of the rim that
    // happens to pass close by.
    const std::size_t window = std::max<std::size_t>(8, 4 * (samples / n)) + 1;
    std::vector<double> params;
    params.reserve(n);
    // The first point has no predecessor, so the whole table is searched for it. The loop then
    // visits it again and finds the same entry.
    std::size_t previous = nearestIn(rim.front(), 0, samples);
    for (const auto& p : rim) {
        previous = nearestIn(p, previous, window);
        params.push_back(static_cast<double>(previous % samples) / static_cast<double>(samples - 1));
    }
    return params;
}

// One 0.2 / 0.6 / 0.2 averaging pass over neighbours, then back to unit length. Closed rims wrap
// around; on open rims the two end directions are not averaged. Fewer than three directions are
// left untouched.
void smoothDirections(std::vector<Vec3>& v, bool closed)
{
    const std::size_t n = v.size();
    if (n < 3)
        return;
    const std::vector<Vec3> previous = v;
    for (std::size_t i = 0; i < n; ++i) {
        if (!closed && (i == 0 || i == n - 1))
            continue;
        const Vec3& a = previous[(i + n - 1) % n];
        const Vec3& b = previous[(i + 1) % n];
        v[i] = add(add(scale(a, 0.2), scale(previous[i], 0.6)), scale(b, 0.2));
    }
    for (auto& d : v)
        if (norm(d) > kTiny)
            d = scale(d, 1.0 / norm(d));
}

// Normals from the cross product of the along-rim and rim-to-tip differences, one-sided at the
// borders. Needs at least two columns, since column 0 reads column 1. The order of the product
// matches the winding of the preview triangles, so normals and faces agree.
std::vector<Vec3> computeGridNormals(const std::vector<Vec3>& p, int rows, int columns)
{
    std::vector<Vec3> normals(p.size());
    auto at = [&](int r, int c) { return p[static_cast<std::size_t>(r * columns + c)]; };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const Vec3 dc
                = c == 0 ? sub(at(r, 1), at(r, 0)) : sub(at(r, std::min(c + 1, columns - 1)), at(r, c - 1));
            const Vec3 dr = sub(at(std::min(r + 1, rows - 1), c), at(std::max(r - 1, 0), c));
            normals[static_cast<std::size_t>(r * columns + c)] = unitOr(cross(dc, dr), {0.0, 0.0, 1.0});
        }
    }
    return normals;
}

// True when a value varies along the rim. Otherwise the callers leave their Field empty, and an
// empty Field means the constant setting applies.
bool usesField(const Field& along, double taperStart, double taperEnd)
{
    return static_cast<bool>(along) || taperStart > 0.0 || taperEnd > 0.0;
}

bool usablePoints(const std::vector<Vec3>& points, double bound)
{
    return std::all_of(points.begin(), points.end(), [bound](const Vec3& p) {
        return geom::finiteInRange(p[0], -bound, bound) && geom::finiteInRange(p[1], -bound, bound)
            && geom::finiteInRange(p[2], -bound, bound);
    });
}

// Returns the reason for the first failed check, or null when the input can be used. The texts are
// literals, so the pointer stays valid.
const char* inputRefusal(
    const std::vector<Vec3>& points, const std::vector<Vec3>& normals, const FlangeProfileConfig& config)
{
    if (points.size() < 3 || normals.size() != points.size())
        return "fewer than three rim points or a normal count other than the point count";
    if (!usablePoints(points, geom::kMaxCoordinateMm))
        return "a rim point is not finite or lies beyond the coordinate bound";
    // Normals may have any finite length because they are normalised later, hence the widest
    // possible bound.
    if (!usablePoints(normals, std::numeric_limits<double>::max()))
        return "a rim normal is not finite";
    // These upper limits cap the size of the grids. Low values are not refused: the sweep and the
    // cap raise them to their own minimum.
    if (config.rows > kMaxFlangeRows || config.chamferSegments > kMaxFlangeChamferSegments)
        return "rows or chamfer segments out of range";
    for (double v : {config.extensionLengthMm, config.curveAngleDeg, config.flareAngleDeg,
             config.wallThicknessMm, config.chamferRadiusMm, config.taperFraction})
        if (!geom::finiteInRange(v, -geom::kMaxExtentMm, geom::kMaxExtentMm))
            return "a flange setting is not finite or out of range";
    return nullptr;
}

// Works for previews too: their walls and cap are still empty, and an empty list passes.
bool resultFinite(const FlangeBuildResult& r)
{
    const double any = std::numeric_limits<double>::max();
    return usablePoints(r.grid.points, any) && usablePoints(r.thick.minusSurface, any)
        && usablePoints(r.thick.plusSurface, any) && usablePoints(r.cap.points, any);
}

FlangeBuildResult refused(const char* message)
{
    FlangeBuildResult r;
    r.message = message;
    return r;
}

} // namespace

// Wraps a profile function, or the constant if there is none, with cosine ramps that fall to zero
// at the ends of the rim. Negative values become zero. The base function receives t as given,
// while the ramps use t clamped to 0..1.
Field taperedField(Field base, double constant, double taperStart, double taperEnd)
{
    // Limiting each ramp to half the rim keeps the two from overlapping.
    const double start = std::min(taperStart, 0.5);
    const double end = std::min(taperEnd, 0.5);
    return [base = std::move(base), constant, start, end](double t) {
        double b = base ? base(t) : constant;
        if (b < 0.0)
            b = 0.0;
        const double g = std::clamp(t, 0.0, 1.0);
        double w = 1.0;
        // Starts and ends with zero slope, so the taper leaves no kink. With start = 0.2 the
        // weight is 0 at t = 0, 0.5 at t = 0.1 and reaches 1 at t = 0.2.
        if (start > 0.0 && g < start)
            w = (1.0 - std::cos(M_PI * g / start)) / 2.0;
        if (end > 0.0 && g > 1.0 - end)
            return b * w * (1.0 - std::cos(M_PI * (1.0 - g) / end)) / 2.0;
        return b * w;
    };
}

// Sweeps each rim column along a straight line or a circular arc. The first row comes from the
// fitted spline, not from the input points, so it can differ slightly from the rim. Bad input
// returns the grid as constructed, which the preview build detects by its row count.
FlangeGrid buildFlangeGrid(const FlangeGridRequest& request)
{
    FlangeGrid grid;
    const std::size_t n = request.points.size();
    if (n < 3 || request.normals.size() != n || request.rows > kMaxFlangeRows
        || !usablePoints(request.points, geom::kMaxCoordinateMm)
        || !usablePoints(request.normals, std::numeric_limits<double>::max()))
        return grid;
    // The setting counts bands between rows, so 4 bands need 5 rows; zero or less still gives one
    // band.
    const int rows = std::max(2, request.rows + 1);
    const int columns = static_cast<int>(n);

    const std::vector<double> arc = normalizedArcLength(request.points);
    const std::vector<Vec3> normals = smoothRimNormals(request.normals, request.normalSmoothingPasses);
    Vec3 centroid {0.0, 0.0, 0.0};
    for (const auto& p : request.points)
        centroid = add(centroid, p);
    centroid = scale(centroid, 1.0 / static_cast<double>(n));

    auto spline = makeSpline(resampleByArcLength(request.points, request.closed), request.closed);
    std::vector<double> params = projectOntoSpline(spline, request.points, request.closed);
    if (params.size() != n)
        params = arc;
    // Matches on a closed rim can wrap past the seam. Adding whole turns keeps the sequence
    // rising: 0.98 followed by 0.01 becomes 0.98, 1.01. Without this the span below would be
    // wrong.
    if (request.closed)
        for (std::size_t i = 1; i < n; ++i)
            while (params[i] < params[i - 1])
                params[i] += 1.0;
    const double span = params.back() - params.front();
    const double first = params.front();
    // Rescales to 0..1 from the first to the last rim point; the profile functions and tapers are
    // evaluated on this scale. If the parameters have no spread, columns are spaced evenly.
    for (std::size_t i = 0; i < n; ++i)
        params[i] = span < kTiny ? static_cast<double>(i) / static_cast<double>(n - 1)
                                 : std::clamp((params[i] - first) / span, 0.0, 1.0);
    params.front() = 0.0;
    params.back() = 1.0;
    if (span < kTiny)
        params.front() = 0.0;

    std::vector<Vec3> base(n);
    std::vector<Vec3> tangents(n);
    for (std::size_t i = 0; i < n; ++i) {
        Vec3 derivative {};
        base[i] = evaluateSpline(spline, params[i], &derivative);
        tangents[i] = unitOr(derivative, {1.0, 0.0, 0.0});
    }

    Vec3 normalSum {0.0, 0.0, 0.0};
    for (const auto& nrm : normals)
        normalSum = add(normalSum, nrm);
    const Vec3 meanNormal = unitOr(normalSum, {0.0, 0.0, 1.0});
    // The tilt is fixed at 30 degrees; the flare angle is carried but unused.
    constexpr double kSin30 = 0.49999999999999994;
    constexpr double kCos30 = 0.8660254037844387;
    std::vector<Vec3> rise(n);
    std::vector<Vec3> curl(n);
    std::vector<double> length(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Outward direction in the plane across the mean normal. A point on the axis through the
        // centroid has none and falls back to its own normal.
        const Vec3 radial = unitOr(rejectFrom(sub(base[i], centroid), meanNormal), normals[i]);
        const Vec3 start = unitOr(add(scale(radial, kSin30), scale(meanNormal, kCos30)), normals[i]);
        // Removing the part along the tangent makes the column rise square to the rim instead of
        // leaning sideways along it.
        rise[i] = unitOr(rejectFrom(start, tangents[i]), normals[i]);
        // The curl is perpendicular to both tangent and rise and is the side towards which the arc
        // bends.
        const Vec3 c = cross(tangents[i], rise[i]);
        curl[i] = norm(c) < kTiny ? cross(tangents[i], normals[i]) : scale(c, 1.0 / norm(c));
        const double l = request.extensionAlong ? request.extensionAlong(std::clamp(params[i], 0.0, 1.0))
                                                : request.extensionLengthMm;
        // Negative lengths become zero. So does NaN, because std::max returns its first argument
        // when the comparison fails; swapping the arguments would let NaN through.
        length[i] = std::max(0.0, l);
    }
    // Evens out jumps between neighbouring columns. The two sets are smoothed separately, so rise
    // and curl need not be exactly perpendicular afterwards.
    smoothDirections(rise, request.closed);
    smoothDirections(curl, request.closed);

    // The sign of the curve angle is dropped, so -30 and 30 bend the same way.
    const double theta = std::abs(request.curveAngleDeg) * M_PI / 180.0;
    grid.rows = rows;
    grid.columns = columns;
    grid.points.resize(static_cast<std::size_t>(rows) * n);
    for (int r = 0; r < rows; ++r) {
        const double s = static_cast<double>(r) / static_cast<double>(rows - 1);
        // Offset along the curl direction as a function of s, which is 0 at the rim and 1 at the
        // tip; it is shared by the whole row.
        const double h = request.height ? request.height(s) : 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            Vec3 p;
            // A nearly flat curve is swept straight, since the arc radius below divides by theta.
            if (theta < 1e-6) {
                p = madd(madd(base[i], s * length[i], rise[i]), h, curl[i]);
            } else {
                // This radius keeps the arc as long as the requested extension at any angle. For
                // length 3 and 90 degrees, rho is 3 / 1.571 = 1.91, and the tip lies 1.91 along
                // rise and 1.91 along curl.
                const double rho = length[i] / theta;
                p = madd(madd(madd(base[i], rho * std::sin(theta * s), rise[i]),
                             rho * (1.0 - std::cos(theta * s)), curl[i]),
                    h, curl[i]);
            }
            grid.points[static_cast<std::size_t>(r) * n + i] = p;
        }
    }
    grid.tipDirections.resize(n);
    // The direction of the arc where it ends, without the height offset; the cap bulges this way.
    // At 90 degrees it is the curl direction.
    for (std::size_t i = 0; i < n; ++i)
        grid.tipDirections[i] = theta < 1e-6
            ? rise[i]
            : unitOr(add(scale(rise[i], std::cos(theta)), scale(curl[i], std::sin(theta))), rise[i]);
    grid.gridNormals = computeGridNormals(grid.points, rows, columns);
    grid.columnParams = std::move(params);
    return grid;
}

// Two triangles per grid cell, split along the same diagonal. The last column is not joined back
// to the first.
vtkSmartPointer<vtkPolyData> buildPreviewSurface(const FlangeGrid& grid)
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetNumberOfPoints(static_cast<vtkIdType>(grid.points.size()));
    for (std::size_t i = 0; i < grid.points.size(); ++i)
        pts->SetPoint(static_cast<vtkIdType>(i), grid.points[i].data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int r = 0; r + 1 < grid.rows; ++r) {
        for (int c = 0; c + 1 < grid.columns; ++c) {
            const vtkIdType a = r * grid.columns + c;
            const vtkIdType b = a + grid.columns;
            const vtkIdType t1[3] = {a, a + 1, b};
            const vtkIdType t2[3] = {b, a + 1, b + 1};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(pts);
    surface->SetPolys(polys);
    return surface;
}

FlangeBuildResult FlangePipeline::buildPreview(const std::vector<Vec3>& points,
    const std::vector<Vec3>& normals, const FlangeProfileConfig& config, const FlangeProfileFields& fields,
    bool closed)
{
    if (const char* refusal = inputRefusal(points, normals, config))
        return refused(refusal);
    // A closed rim has no ends to taper, so the tapers are dropped there.
    const double taperStart = closed ? 0.0 : std::clamp(fields.taperStart, 0.0, 0.5);
    const double taperEnd = closed ? 0.0 : std::clamp(fields.taperEnd, 0.0, 0.5);
    FlangeGridRequest request;
    request.points = points;
    request.normals = normals;
    request.extensionLengthMm = config.extensionLengthMm;
    request.curveAngleDeg = config.curveAngleDeg;
    request.flareAngleDeg = config.flareAngleDeg;
    request.rows = config.rows;
    request.normalSmoothingPasses = config.normalSmoothingPasses;
    request.height = fields.height;
    request.flareAlong = fields.flareAlong;
    request.curveAlong = fields.curveAlong;
    request.closed = closed;
    if (usesField(fields.extensionAlong, taperStart, taperEnd))
        request.extensionAlong
            = taperedField(fields.extensionAlong, config.extensionLengthMm, taperStart, taperEnd);
    FlangeBuildResult result;
    result.grid = buildFlangeGrid(request);
    if (result.grid.rows < 2 || result.grid.columns < 2)
        return refused("the sweep gave no grid");
    // The settings were checked beforehand, but profile functions can return anything, so the
    // points are checked before they reach VTK.
    if (!resultFinite(result))
        return refused("a profile function gave a point that is not finite");
    result.polyData = buildPreviewSurface(result.grid);
    result.ok = true;
    return result;
}

// Joins the two wall tips with a half ellipse per column: thickness sets its height, reach its
// bulge along the tip direction. Expects walls with the same column count as the grid.
FlangeCap buildTipCap(const FlangeGrid& grid, const FlangeThickGrid& thick, const FlangeProfileConfig& config,
    const Field& thickness, const Field& reach)
{
    FlangeCap cap;
    const int segments = std::max(2, static_cast<int>(config.chamferSegments));
    const int columns = grid.columns;
    cap.rows = segments + 1;
    cap.columns = columns;
    cap.points.resize(static_cast<std::size_t>(cap.rows * columns));
    const bool perColumn = static_cast<int>(grid.columnParams.size()) == columns;
    const std::size_t tipRow = static_cast<std::size_t>(grid.rows - 1) * static_cast<std::size_t>(columns);
    const std::size_t thickTip = static_cast<std::size_t>(thick.rows - 1) * static_cast<std::size_t>(columns);
    for (int c = 0; c < columns; ++c) {
        // Thickness and reach functions need a rim position; without one parameter per column, the
        // constant settings are used.
        const double t = perColumn ? grid.columnParams[static_cast<std::size_t>(c)] : 0.0;
        const double T = std::max(0.0, perColumn && thickness ? thickness(t) : config.wallThicknessMm);
        const double R = std::max(0.0, perColumn && reach ? reach(t) : config.chamferRadiusMm);
        const Vec3& M = grid.points[tipRow + static_cast<std::size_t>(c)];
        const Vec3 D = unitOr(grid.tipDirections[static_cast<std::size_t>(c)], {1.0, 0.0, 0.0});
        const Vec3& minusTip = thick.minusSurface[thickTip + static_cast<std::size_t>(c)];
        const Vec3& plusTip = thick.plusSurface[thickTip + static_cast<std::size_t>(c)];
        const Vec3 S = unitOr(sub(plusTip, minusTip), {0.0, 0.0, 1.0});
        for (int i = 0; i <= segments; ++i) {
            // Runs from -90 to 90 degrees, minus wall to plus wall. With 4 segments, R = 1 and T =
            // 2, the middle point is M + D and the next is M + 0.707 D + 0.707 S.
            const double phi = (static_cast<double>(i) / segments - 0.5) * M_PI;
            Vec3 p = madd(madd(M, std::cos(phi) * R, D), std::sin(phi) * T / 2.0, S);
            // The end rows copy the wall tips exactly. The computed points could differ, as the
            // walls come from separately smoothed normals, and would leave a crack.
            if (i == 0)
                p = minusTip;
            if (i == segments)
                p = plusTip;
            cap.points[static_cast<std::size_t>(i * columns + c)] = p;
        }
    }
    return cap;
}

vtkSmartPointer<vtkPolyData> assembleFlangeSolid(const FlangeThickGrid& thick, const FlangeCap& cap)
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Appends one grid with its own points; `offset` shifts its indices past those already stored.
    // Points where cap and walls meet are therefore stored twice, at equal coordinates.
    auto block = [&](const std::vector<Vec3>& points, int rows, int columns, bool flipped) {
        const vtkIdType offset = pts->GetNumberOfPoints();
        for (const auto& p : points)
            pts->InsertNextPoint(p.data());
        for (int r = 0; r + 1 < rows; ++r) {
            for (int c = 0; c + 1 < columns; ++c) {
                const vtkIdType a = offset + r * columns + c;
                const vtkIdType b = a + columns;
                if (flipped) {
                    const vtkIdType t1[3] = {b, a + 1, a};
                    const vtkIdType t2[3] = {b + 1, a + 1, b};
                    polys->InsertNextCell(3, t1);
                    polys->InsertNextCell(3, t2);
                } else {
                    const vtkIdType t1[3] = {a, a + 1, b};
                    const vtkIdType t2[3] = {b, a + 1, b + 1};
                    polys->InsertNextCell(3, t1);
                    polys->InsertNextCell(3, t2);
                }
            }
        }
    };
    // The minus wall is wound the other way round so that the two walls face opposite directions.
    block(thick.minusSurface, thick.rows, thick.columns, true);
    block(thick.plusSurface, thick.rows, thick.columns, false);
    block(cap.points, cap.rows, cap.columns, false);
    auto solid = vtkSmartPointer<vtkPolyData>::New();
    solid->SetPoints(pts);
    solid->SetPolys(polys);
    return solid;
}

FlangeBuildResult FlangePipeline::buildFull(const std::vector<Vec3>& points, const std::vector<Vec3>& normals,
    const FlangeProfileConfig& config, const FlangeProfileFields& fields, bool closed)
{
    FlangeBuildResult result = buildPreview(points, normals, config, fields, closed);
    if (!result.ok)
        return result;
    // Discards the preview sheet and its success flag, so an early return below cannot pass for a
    // finished solid. The grid stays in the result.
    result.polyData = nullptr;
    result.ok = false;
    // The same limits as in the preview, so wall and chamfer taper over the same stretch as the
    // extension.
    const double taperStart = closed ? 0.0 : std::clamp(fields.taperStart, 0.0, 0.5);
    const double taperEnd = closed ? 0.0 : std::clamp(fields.taperEnd, 0.0, 0.5);
    Field thickness;
    if (usesField(fields.wallAlong, taperStart, taperEnd))
        thickness = taperedField(fields.wallAlong, config.wallThicknessMm, taperStart, taperEnd);

    geom::PointGrid mid;
    mid.rows = result.grid.rows;
    mid.columns = result.grid.columns;
    mid.points = result.grid.points;
    mid.normals = result.grid.gridNormals;
    mid.columnParameters = result.grid.columnParams;
    geom::GridThickenParams params;
    // Only a pointer is handed over, so `mid` must stay alive until thickenGrid returns.
    params.grid = &mid;
    params.thickness = config.wallThicknessMm;
    params.thicknessAt = thickness;
    params.normalSmoothingPasses = 1;
    params.useGridNormals = true;
    const geom::ThickenedGrid thick = geom::thickenGrid(params);
    // Matched by position: the minus side has to come before the plus side.
    result.thick = {thick.rows, thick.columns, thick.minusSide, thick.plusSide};
    if (result.thick.rows < 2 || result.thick.columns < 2) {
        result.message = "the thickening gave no walls";
        return result;
    }
    Field reach;
    if (usesField(fields.chamferAlong, taperStart, taperEnd))
        reach = taperedField(fields.chamferAlong, config.chamferRadiusMm, taperStart, taperEnd);
    result.cap = buildTipCap(result.grid, result.thick, config, thickness, reach);
    if (!resultFinite(result)) {
        result.message = "a profile function gave a point that is not finite";
        return result;
    }
    result.polyData = assembleFlangeSolid(result.thick, result.cap);
    result.ok = true;
    return result;
}

} // namespace flange::pipeline
