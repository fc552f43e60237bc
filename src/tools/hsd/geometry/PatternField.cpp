/*
 * Turns a pattern of openings into one signed scalar function that is negative inside the union of
 * the openings' prisms. Construction converts each finite opening into either an analytic regular
 * prism or a list of outward planes, then files the centres in a uniform grid. value() locates the
 * grid cell of a query point, visits the block of cells around it and passes a running minimum
 * through openingValue(), which can only lower it. Queries write no member, so they need no lock.
 */
#include "tools/hsd/geometry/PatternField.h"

#include "scene/GeometryInputChecks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace hsd_detail {
namespace {

using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Vec& a)
{
    return std::sqrt(dot(a, a));
}

Vec unitNormal(const Vec& normal)
{
    const double len = norm(normal);
    if (len < 1e-9)
        return {0.0, 0.0, 1.0};
    return {normal[0] / len, normal[1] / len, normal[2] / len};
}

/// The in-plane axes u, v of an opening with unit axis n.
void openingFrame(const Vec& n, Vec& u, Vec& v)
{
    // Switching the helper axis at 0.9 keeps it well away from n: for a unit n the cross product
    // is at least about 0.436 long. With n = +Z this gives u = (0,-1,0) and v = (1,0,0), so
    // radiusU then runs along Y. The sector angles in openingValue() count from this u and must
    // agree with patternOutline().
    const Vec a = std::fabs(n[0]) > 0.9 ? Vec {0.0, 1.0, 0.0} : Vec {1.0, 0.0, 0.0};
    const Vec c = cross(a, n);
    const double len = norm(c);
    u = len < 1e-9 ? Vec {1.0, 0.0, 0.0} : Vec {c[0] / len, c[1] / len, c[2] / len};
    v = cross(n, u);
}

} // namespace

int patternSideCount(PatternShape shape, double halfHeight)
{
    const int value = static_cast<int>(shape);
    if (value >= 3)
        return value;
    if (shape != PatternShape::AdaptiveCircle)
        return 128;
    // Also keeps the acos argument below strictly between 0 and 1.
    if (halfHeight <= 0.15)
        return 32;
    // A chord of an m-gon departs from its circle by h(1 - cos(pi/m)); solving for 0.15 gives m,
    // which is then multiplied by four. For h = 3, pi / acos(0.95) = 9.89, so m = 10 and the
    // result is 40 sides.
    const int m = static_cast<int>(std::ceil(std::numbers::pi / std::acos(1.0 - 0.15 / halfHeight)));
    return m < 8 ? 32 : std::min(4 * m, 128);
}

PatternField::PatternField(
    const std::vector<PatternPoint>& points, double radiusU, double radiusV, PatternShape shape)
{
    openings_.reserve(points.size());
    // An opening that is not a number would make the index's cell counts overflow: it is left out.
    for (const auto& point : points)
        if (geom::finitePoint(point.position) && geom::finitePoint(point.normal) && std::isfinite(point.radius)
            && std::isfinite(radiusU) && std::isfinite(radiusV))
            addOpening(point, radiusU, radiusV, shape);
    // Must follow the last addOpening(), because the cell size depends on the largest opening.
    // Skipped points make openings_ shorter than the input, so its indices need not match those of
    // `points`.
    buildIndex();
}

void PatternField::addOpening(const PatternPoint& point, double radiusU, double radiusV, PatternShape shape)
{
    PatternOpening o;
    o.center = point.position;
    o.axis = unitNormal(point.normal);
    openingFrame(o.axis, o.axisU, o.axisV);
    const double ru = point.radius > 0.0 ? point.radius : radiusU;
    const double rv = point.radius > 0.0 ? point.radius : radiusV;
    const double h = std::max(ru, rv);
    const int n = patternSideCount(shape, h);
    // Equal semi-axes allow a closed form whose cost does not grow with the side count. Unequal
    // ones make each side's distance different, so those openings are stored as planes.
    if (ru > 0.0 && ru == rv && n > 2) {
        o.isRegular = true;
        o.sides = n;
        o.cosHalfSector = std::cos(std::numbers::pi / n);
        o.apothem = ru * o.cosHalfSector;
        o.halfHeight = h;
    } else {
        o.firstPlane = planePoints_.size();
        const auto outline = patternOutline(point.position, o.axis, n, ru, rv);
        for (std::size_t k = 1; k <= outline.size(); ++k) {
            const Vec& a = outline[k - 1];
            const Vec& b = outline[k % outline.size()];
            // Perpendicular to both the edge and the axis, hence a side-wall normal. Its sign
            // depends on the winding, so it is flipped below to point away from the centre.
            const Vec side = cross(o.axis, Vec {b[0] - a[0], b[1] - a[1], b[2] - a[2]});
            const double len = norm(side);
            if (len < 1e-12)
                continue;
            Vec normal {side[0] / len, side[1] / len, side[2] / len};
            const Vec mid {(a[0] + b[0]) * 0.5 - o.center[0], (a[1] + b[1]) * 0.5 - o.center[1],
                (a[2] + b[2]) * 0.5 - o.center[2]};
            if (dot(normal, mid) < 0.0)
                normal = {-normal[0], -normal[1], -normal[2]};
            planePoints_.push_back(a);
            planeNormals_.push_back(normal);
        }
        // The two caps close the prism at +h and -h along the axis; without them the opening would
        // cut through distant parts of the surface too.
        planePoints_.push_back(
            {o.center[0] + h * o.axis[0], o.center[1] + h * o.axis[1], o.center[2] + h * o.axis[2]});
        planeNormals_.push_back(o.axis);
        planePoints_.push_back(
            {o.center[0] - h * o.axis[0], o.center[1] - h * o.axis[1], o.center[2] - h * o.axis[2]});
        planeNormals_.push_back({-o.axis[0], -o.axis[1], -o.axis[2]});
        o.planeCount = planePoints_.size() - o.firstPlane;
    }
    o.boundRadius = std::sqrt(2.0) * h;
    openings_.push_back(o);
}

void PatternField::buildIndex()
{
    if (openings_.empty())
        return;
    Vec lo = openings_.front().center, hi = lo;
    double largestBound = 0.0;
    for (const auto& o : openings_) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], o.center[a]);
            hi[a] = std::max(hi[a], o.center[a]);
        }
        largestBound = std::max(largestBound, o.boundRadius);
    }
    origin_ = lo;
    // An opening that contains a query point has its centre at most half a cell away, so the
    // neighbouring cells are enough to find it. The floor avoids dividing by zero.
    cellSize_ = std::max(1e-6, 2.0 * largestBound);
    const auto computeDims = [&] {
        for (int a = 0; a < 3; ++a)
            dims_[a] = static_cast<int>(std::floor((hi[a] - lo[a]) / cellSize_)) + 1;
    };
    computeDims();
    // Doubling keeps that reach valid while bounding memory. Centres spanning 1000 x 1000 x 100
    // with cell size 2 need 501 x 501 x 51 = 12.8 million cells; size 4 needs 251 x 251 x 26 = 1.6
    // million.
    while (static_cast<double>(dims_[0]) * dims_[1] * dims_[2] > 8'000'000.0) {
        cellSize_ *= 2.0;
        computeDims();
    }
    const std::size_t cellCount = static_cast<std::size_t>(dims_[0]) * dims_[1] * dims_[2];
    const auto cellOf = [&](const Vec& c) {
        int idx[3];
        for (int a = 0; a < 3; ++a)
            idx[a]
                = std::clamp(static_cast<int>(std::floor((c[a] - origin_[a]) / cellSize_)), 0, dims_[a] - 1);
        return (static_cast<std::size_t>(idx[2]) * dims_[1] + idx[1]) * dims_[0] + idx[0];
    };
    // Counting sort: counts are stored one slot late, so the running sum turns them into start
    // offsets. Counts 2, 0, 1 become 0, 2, 2, 3, and cell i owns the range from entry i to entry i
    // + 1.
    cellStarts_.assign(cellCount + 1, 0);
    for (const auto& o : openings_)
        ++cellStarts_[cellOf(o.center) + 1];
    for (std::size_t i = 0; i < cellCount; ++i)
        cellStarts_[i + 1] += cellStarts_[i];
    cellOpenings_.resize(openings_.size());
    // A copy serves as the write cursors, since cellStarts_ must keep the offsets for value().
    std::vector<int> fill(cellStarts_.begin(), cellStarts_.end() - 1);
    for (std::size_t i = 0; i < openings_.size(); ++i)
        cellOpenings_[static_cast<std::size_t>(fill[cellOf(openings_[i].center)]++)] = static_cast<int>(i);
}

double PatternField::openingValue(const PatternOpening& o, const double* q, double current) const
{
    const Vec d {q[0] - o.center[0], q[1] - o.center[1], q[2] - o.center[2]};
    if (o.isRegular) {
        const double s = dot(o.axisU, d), t = dot(o.axisV, d);
        const double rho = std::sqrt(s * s + t * t);
        const double axial = std::fabs(dot(o.axis, d)) - o.halfHeight;
        // The nearest side's normal is at most half a sector away from the point's direction, so
        // this never exceeds the true radial value. It lets distant openings skip the
        // trigonometry.
        const double coarse = o.cosHalfSector * rho - o.apothem; // lower bound of the radial distance
        if (std::max(coarse, axial) >= current)
            return current;
        double radial = -o.apothem;
        if (rho > 1e-12) {
            double theta = std::atan2(t, s);
            if (theta < 0.0)
                theta += 2.0 * std::numbers::pi;
            // Vertices sit at multiples of 2 pi / sides, so the sector index names the nearest
            // side and phi is its normal's direction. In a hexagon, 80 degrees falls in sector 1
            // with phi = 90 degrees. The clamp catches an angle rounded up to a full turn.
            const int k = std::clamp(
                static_cast<int>(std::floor(theta * o.sides / (2.0 * std::numbers::pi))), 0, o.sides - 1);
            const double phi = (2.0 * k + 1.0) * std::numbers::pi / o.sides;
            radial = s * std::cos(phi) + t * std::sin(phi) - o.apothem;
        }
        // The maximum intersects the side walls with the caps; the minimum unites this opening
        // with those already visited.
        return std::min(current, std::max(radial, axial));
    }
    double worst = std::numeric_limits<double>::lowest();
    for (std::size_t j = o.firstPlane; j < o.firstPlane + o.planeCount; ++j) {
        const Vec& p = planePoints_[j];
        const Vec& n = planeNormals_[j];
        worst = std::max(worst, n[0] * (q[0] - p[0]) + n[1] * (q[1] - p[1]) + n[2] * (q[2] - p[2]));
        // The maximum over the planes can only grow, so this opening can no longer lower the
        // result.
        if (worst >= current)
            return current;
    }
    return std::min(current, worst);
}

double PatternField::value(const double* q) const
{
    double f = cellSize_;
    if (openings_.empty())
        return f;
    int c[3];
    for (int a = 0; a < 3; ++a) {
        // Compared as a double before the cast, because converting an out-of-range value to int is
        // undefined.
        const double x = std::floor((q[a] - origin_[a]) / cellSize_);
        // Far outside the grid: no cell within reach, keep the clamp value.
        if (x < -2.0 || x > static_cast<double>(dims_[a]) + 1.0)
            return f;
        c[a] = static_cast<int>(x);
    }
    for (int dz = -1; dz <= 1; ++dz) {
        const int z = c[2] + dz;
        if (z < 0 || z >= dims_[2])
            continue;
        for (int dy = -1; dy <= 1; ++dy) {
            const int y = c[1] + dy;
            if (y < 0 || y >= dims_[1])
                continue;
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = c[0] + dx;
                if (x < 0 || x >= dims_[0])
                    continue;
                // Same x-fastest numbering as in buildIndex(); the two must change together.
                const std::size_t cell = (static_cast<std::size_t>(z) * dims_[1] + y) * dims_[0] + x;
                for (int i = cellStarts_[cell]; i < cellStarts_[cell + 1]; ++i)
                    f = openingValue(openings_[static_cast<std::size_t>(cellOpenings_[i])], q, f);
            }
        }
    }
    return f;
}

} // namespace hsd_detail
