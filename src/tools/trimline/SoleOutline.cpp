/*
 * Reduces the lowest band of a foot scan to one y extent per bin along x, then turns those extents
 * into a closed polygon that can be smoothed, cut, offset and resampled. buildFootprint makes the
 * bins, shapeToes narrows and rounds them at the toe end, and footprintOutline walks the bins
 * still marked filled. The public functions check their input and pass the numeric work to helpers
 * that rely on those checks. No state is shared: everything travels in SoleFootprint and Outline
 * values, and the outline steps return new polygons.
 */
#include "tools/trimline/SoleOutline.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/ConvexHull2d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace soleoutline {
namespace {

bool finiteOutline(const Outline& o)
{
    return std::all_of(
        o.begin(), o.end(), [](const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

bool finiteValues(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// An empty bin is encoded as maxY below minY, so both the DBL_MAX/-DBL_MAX start values and the
// 1/0 pair written beyond the toe tip read as empty. A bin holding a single point has equal limits
// and counts as filled.
bool binFilled(const SoleFootprint& f, std::size_t i)
{
    return f.maxY[i] >= f.minY[i];
}

// Signed area: positive for a counter-clockwise outline, negative for a clockwise one, which is
// how callers detect orientation. The square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives +1.
double shoelaceArea(const Outline& o)
{
    double a = 0.0;
    for (std::size_t i = 0; i < o.size(); ++i) {
        const Point2& p = o[i];
        const Point2& q = o[(i + 1) % o.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5 * a;
}

Point2 minus(const Point2& a, const Point2& b)
{
    return {a.x - b.x, a.y - b.y};
}

double length2d(const Point2& a)
{
    return std::hypot(a.x, a.y);
}

/// Three-tap smoothing of interior bins, the ends kept.
void smoothBins(std::vector<double>& v)
{
    if (v.size() < 3)
        return;
    // The copy lets each bin average its neighbours' old values; working in place would feed the
    // already smoothed left neighbour into the next bin. The weights sum to 1, so 0, 4, 0 gives 2
    // in the middle.
    const std::vector<double> old = v;
    for (std::size_t i = 1; i + 1 < v.size(); ++i)
        v[i] = 0.25 * old[i - 1] + 0.5 * old[i] + 0.25 * old[i + 1];
}

// A position before or beyond the footprint maps to its first or last bin. The footprint must have
// at least one bin, or the clamp's upper limit would fall below its lower one.
int binOf(const SoleFootprint& f, double x)
{
    const int n = static_cast<int>(f.minY.size());
    return std::clamp(static_cast<int>(std::floor((x - f.x0) / f.binWidth)), 0, n - 1);
}

double binCentre(const SoleFootprint& f, std::size_t i)
{
    return f.x0 + (static_cast<double>(i) + 0.5) * f.binWidth;
}

/// Superellipse toe curve of one side: `edge` before the zone, falling to the
/// tip centre `tip` at the toe tip T.
double toeCurve(double c, double tipX, double zoneLength, double edge, double tip, double p)
{
    // u runs from 0 at the start of the zone to 1 at the tip. With edge 40, tip 20, p 2 and u 0.6,
    // inner is 0.64, its root 0.8, and the curve lies at 36. The minus side uses the same formula,
    // since edge - tip is then simply negative. The zone length must be positive.
    const double u = (c - (tipX - zoneLength)) / zoneLength;
    if (u <= 0.0)
        return edge;
    // Capping u at 1 and inner at 0 keeps std::pow away from a negative base, so positions past
    // the tip return the tip centre.
    const double inner = std::max(0.0, 1.0 - std::pow(std::min(u, 1.0), p));
    return tip + (edge - tip) * std::pow(inner, 1.0 / p);
}

// Describes the toe curve of one side; plusSide decides whether it is compared with maxY, where
// outward is up, or with minY, where outward is down.
struct ToeZone {
    int fromBin = 0; ///< bins after this one are shaped
    double tipX = 0.0;
    double zoneLength = 0.0;
    double edge = 0.0;
    double tipCentre = 0.0;
    bool plusSide = true;
};

// Tells whether a filled bin in the zone sticks out of the curve by more than the tolerance. Bins
// centred at or past tipX are skipped because the curve has already closed there.
bool toeCurveExceeded(
    const SoleFootprint& f, const ToeZone& z, std::size_t firstBin, double p, double tolerance)
{
    for (std::size_t i = std::max<std::size_t>(firstBin, static_cast<std::size_t>(z.fromBin + 1));
         i < f.minY.size(); ++i) {
        const double c = binCentre(f, i);
        if (!binFilled(f, i) || c >= z.tipX)
            continue;
        const double curve = toeCurve(c, z.tipX, z.zoneLength, z.edge, z.tipCentre, p);
        const double excess = z.plusSide ? f.maxY[i] - curve : curve - f.minY[i];
        if (excess > tolerance)
            return true;
    }
    return false;
}

// Finds the smallest exponent in the range whose curve still contains the bins. This works by
// bisection because a larger exponent only pushes the curve outward, holding the edge longer
// before it falls to the tip.
double fitToeExponent(
    const SoleFootprint& f, const ToeZone& z, std::size_t firstBin, double lo, double hi, double tolerance)
{
    if (!toeCurveExceeded(f, z, firstBin, lo, tolerance))
        return lo;
    // Even the fullest allowed curve cuts into the bins here, so the upper limit is accepted and
    // the final pass in shapeToesOf trims what sticks out.
    if (toeCurveExceeded(f, z, firstBin, hi, tolerance))
        return hi;
    // From here on lo is always exceeded and hi always fits, so returning hi gives a fitting
    // exponent. Twenty halvings shrink a range of 0.4, such as 2.2 to 2.6, to about 4e-7.
    for (int step = 0; step < 20; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (toeCurveExceeded(f, z, firstBin, mid, tolerance))
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

/// Fills the gaps between the toes: each filled bin from `s0` takes the
/// extent of the convex hull of the bins' edge points at its centre.
void fillWithToeHull(SoleFootprint& f, std::size_t s0)
{
    std::vector<geom::PlanePoint> pts;
    for (std::size_t i = s0; i < f.minY.size(); ++i) {
        if (!binFilled(f, i))
            continue;
        pts.push_back({binCentre(f, i), f.minY[i]});
        pts.push_back({binCentre(f, i), f.maxY[i]});
    }
    std::sort(pts.begin(), pts.end());
    // A bin whose two limits are equal contributes the same point twice; sorting puts the copies
    // side by side so that unique can remove them.
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    const std::vector<geom::PlanePoint> hull = geom::convexHull2d(pts);
    // With fewer than three hull points there is no area to fill, so the bins keep their extents.
    if (hull.size() < 3)
        return;
    for (std::size_t i = s0; i < f.minY.size(); ++i) {
        if (!binFilled(f, i))
            continue;
        const double c = binCentre(f, i);
        double lo = DBL_MAX, hi = -DBL_MAX;
        for (std::size_t k = 0; k < hull.size(); ++k) {
            const geom::PlanePoint& a = hull[k];
            const geom::PlanePoint& b = hull[(k + 1) % hull.size()];
            // Only hull edges spanning the bin centre count. The 1e-9 slack keeps an edge that
            // ends exactly at the centre, as happens at the first and last bin, from being lost to
            // rounding.
            if (c < std::min(a[0], b[0]) - 1e-9 || c > std::max(a[0], b[0]) + 1e-9)
                continue;
            // An edge across the foot has both ends at the same x, so interpolating would divide
            // by about zero; both end heights are taken instead.
            if (std::abs(b[0] - a[0]) < 1e-12) {
                lo = std::min({lo, a[1], b[1]});
                hi = std::max({hi, a[1], b[1]});
            } else {
                const double y = a[1] + (c - a[0]) / (b[0] - a[0]) * (b[1] - a[1]);
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        }
        if (hi >= lo) {
            f.minY[i] = lo;
            f.maxY[i] = hi;
        }
    }
}

/// Unit right-hand normal (dy, -dx) of the edge a->b; zero for a short edge.
Point2 edgeNormal(const Point2& a, const Point2& b)
{
    const Point2 d = minus(b, a);
    const double l = length2d(d);
    // On a counter-clockwise outline this normal points outward: the bottom edge (0,0) to (1,0)
    // gives (0,-1). The zero result avoids dividing by a vanishing length.
    return l < 1e-9 ? Point2 {0, 0} : Point2 {d.y / l, -d.x / l};
}

Outline offsetVertices(const Outline& o, double d)
{
    const std::size_t n = o.size();
    Outline out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& prev = o[(i + n - 1) % n];
        const Point2& next = o[(i + 1) % n];
        const Point2 na = edgeNormal(o[i], next);
        const Point2 nb = edgeNormal(prev, o[i]);
        const Point2 sum {na.x + nb.x, na.y + nb.y};
        const double l = length2d(sum);
        // The two normals cancel where the outline doubles back on itself, leaving no bisector, so
        // the vertex moves along the normal of its outgoing edge.
        if (l < 1e-9) {
            out[i] = {o[i].x + d * na.x, o[i].y + d * na.y};
            continue;
        }
        const Point2 r {sum.x / l, sum.y / l};
        // Dividing by the cosine between bisector and edge normal moves both adjoining edges by
        // the full distance: at a right-angled corner the cosine is 0.707, so an offset of 2 moves
        // the vertex 2.83, that is 2 along each axis. The floor of 0.5 is what limits the move to
        // twice the distance on sharp corners.
        const double m = d / std::max(na.x * r.x + na.y * r.y, 0.5);
        out[i] = {o[i].x + m * r.x, o[i].y + m * r.y};
    }
    return out;
}

/// Index of the first edge whose offset points against the original edge, or -1.
int firstFlippedEdge(const Outline& o, const Outline& shifted)
{
    // Both outlines must have matching vertices, index by index. An edge of length 4 between two
    // square corners offset by -3 ends up with length 4 - 6 = -2, so the dot product is -8 and the
    // edge is reported; one shrunk to nothing gives 0 and is reported too.
    const std::size_t n = o.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const Point2 e = minus(o[j], o[i]);
        const Point2 s = minus(shifted[j], shifted[i]);
        if (e.x * s.x + e.y * s.y <= 0.0)
            return static_cast<int>(i);
    }
    return -1;
}

/// Collapses edge i (indices wrap) into one vertex: the meeting point of its
/// neighbouring edges when that is near, else its midpoint.
void collapseEdge(Outline& o, std::size_t i, double d)
{
    const std::size_t n = o.size();
    const std::size_t j = (i + 1) % n;
    const Point2& a0 = o[(i + n - 1) % n];
    const Point2& a1 = o[i];
    const Point2& b0 = o[j];
    const Point2& b1 = o[(j + 1) % n];
    const Point2 mid {0.5 * (a1.x + b0.x), 0.5 * (a1.y + b0.y)};
    Point2 replacement = mid;
    const Point2 da = minus(a1, a0), db = minus(b1, b0);
    const double cross = da.x * db.y - da.y * db.x;
    // Near-parallel neighbours have no usable meeting point, so the midpoint stands.
    if (std::abs(cross) > 1e-9) {
        const Point2 w = minus(b0, a0);
        const double t = (w.x * db.y - w.y * db.x) / cross;
        const Point2 x {a0.x + t * da.x, a0.y + t * da.y};
        // Neighbours that are almost parallel can meet very far away and would create a spike. For
        // an edge of length 4 and an offset of -3 the meeting point must lie within 2 * 4 + 3 = 11
        // of the midpoint.
        if (length2d(minus(x, mid)) < 2.0 * length2d(minus(b0, a1)) + std::abs(d))
            replacement = x;
    }
    // The replacement is complete before this write because a1 and b0 refer into the outline
    // itself. When i is the last vertex, j is 0, and the erase shifts all indices down by one.
    o[i] = replacement;
    o.erase(o.begin() + static_cast<std::ptrdiff_t>(j));
}

} // namespace

namespace {

// Relies on buildFootprint having rejected non-finite points, since nth_element needs a consistent
// ordering and the bin index is cast to int.
SoleFootprint footprintOf(
    const std::vector<std::array<double, 3>>& points, double bandHeight, double binWidth)
{
    SoleFootprint result;
    std::vector<double> z(points.size());
    std::transform(points.begin(), points.end(), z.begin(), [](const auto& p) { return p[2]; });
    // Index of the 1st percentile: 1000 points give 250 / 25 = 10, the eleventh lowest z. A few
    // stray points under the foot therefore do not set the ground. Below 100 points the index is 0
    // and the lowest point is used.
    const std::size_t k = (points.size() / 4) / 25;
    std::nth_element(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(k), z.end());
    result.groundZ = z[k];
    const double top = result.groundZ + std::max(bandHeight, 1.0);
    double xmin = DBL_MAX, xmax = -DBL_MAX;
    for (const auto& p : points) {
        if (p[2] <= top) {
            xmin = std::min(xmin, p[0]);
            xmax = std::max(xmax, p[0]);
        }
    }
    const double range = xmax - xmin;
    // Written as negated comparisons so that a NaN would also be refused. The upper limit bounds
    // both the bin count and the memory used below.
    if (!(range > 3.0 * binWidth) || !(range / binWidth <= kMaxFootprintBins))
        return {};
    const int count = static_cast<int>(std::ceil(range / binWidth));
    // The width is adjusted so that whole bins cover the range exactly: a range of 251 at 2 mm
    // gives 126 bins of about 1.992 mm.
    const double w = range / count;
    std::vector<double> minY(count, DBL_MAX), maxY(count, -DBL_MAX);
    for (const auto& p : points) {
        if (p[2] > top)
            continue;
        // The point at xmax computes an index equal to count, one past the end; the clamp puts it
        // in the last bin.
        const int b = std::clamp(static_cast<int>((p[0] - xmin) / w), 0, count - 1);
        minY[b] = std::min(minY[b], p[1]);
        maxY[b] = std::max(maxY[b], p[1]);
    }
    std::vector<int> filled;
    for (int i = 0; i < count; ++i)
        if (maxY[i] >= minY[i])
            filled.push_back(i);
    if (filled.size() < 3)
        return {};
    for (int i = 0; i < count; ++i) {
        if (maxY[i] >= minY[i])
            continue;
        // filled was collected in rising order before this loop, so the search is valid and gaps
        // are bridged from measured bins only. If bins 4 and 8 have maxY 30 and 38, bin 5 gets t =
        // 0.25 and maxY 32.
        const auto after = std::upper_bound(filled.begin(), filled.end(), i);
        if (after == filled.begin()) {
            minY[i] = minY[filled.front()];
            maxY[i] = maxY[filled.front()];
        } else if (after == filled.end()) {
            minY[i] = minY[filled.back()];
            maxY[i] = maxY[filled.back()];
        } else {
            const int i0 = *(after - 1), i1 = *after;
            const double t = static_cast<double>(i - i0) / (i1 - i0);
            minY[i] = minY[i0] + t * (minY[i1] - minY[i0]);
            maxY[i] = maxY[i0] + t * (maxY[i1] - maxY[i0]);
        }
    }
    // Smoothing must follow the gap filling, or the DBL_MAX markers of empty bins would be
    // averaged into their neighbours.
    for (int pass = 0; pass < 2; ++pass) {
        smoothBins(minY);
        smoothBins(maxY);
    }
    result.x0 = xmin;
    result.binWidth = w;
    result.minY = std::move(minY);
    result.maxY = std::move(maxY);
    return result;
}

} // namespace

SoleFootprint buildFootprint(
    const std::vector<std::array<double, 3>>& points, double bandHeight, double binWidth)
{
    const bool usable = std::all_of(points.begin(), points.end(), [](const std::array<double, 3>& p) {
        return std::all_of(p.begin(), p.end(),
            [](double v) { return geom::finiteInRange(v, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm); });
    });
    if (!(binWidth > 0.0) || !std::isfinite(binWidth) || !std::isfinite(bandHeight) || points.size() < 3
        || !usable)
        return {};
    try {
        return footprintOf(points, bandHeight, binWidth);
    } catch (const std::exception&) { // bad_alloc: no footprint rather than a half-filled one
        return {};
    }
}

namespace {

/// shapeToes on `f`, a copy the caller keeps only when this returns (true or false).
bool shapeToesOf(SoleFootprint& f, const ToeShapeParams& params, double xPlus, double xMinus)
{
    const int n = static_cast<int>(f.minY.size());
    const double w = f.binWidth;
    const auto window = [&](double x) {
        const int lo = std::clamp(static_cast<int>(std::floor((x - params.searchBack - f.x0) / w)), 0, n - 1);
        const int hi = std::clamp(static_cast<int>(std::floor((x + 2.0 - f.x0) / w)), 0, n - 1);
        return std::pair {lo, hi};
    };
    double edgePlus = -DBL_MAX, edgeMinus = DBL_MAX;
    for (auto [lo, hi] = window(xPlus); lo <= hi; ++lo)
        if (binFilled(f, lo))
            edgePlus = std::max(edgePlus, f.maxY[lo]);
    for (auto [lo, hi] = window(xMinus); lo <= hi; ++lo)
        if (binFilled(f, lo))
            edgeMinus = std::min(edgeMinus, f.minY[lo]);
    const double width = edgePlus - edgeMinus;
    // If a window holds no filled bin, its edge keeps the DBL_MAX start value and the width comes
    // out negative, so this test covers that case as well. Nothing has been written to the
    // footprint yet.
    if (!(width > 10.0))
        return false;
    // The caps come before the hull so that a splayed toe cannot widen it. Each side is capped
    // only beyond its own landmark; a bin lying wholly outside a cap ends with maxY below minY and
    // counts as empty.
    const int bPlus = binOf(f, xPlus), bMinus = binOf(f, xMinus);
    for (int i = bPlus + 1; i < n; ++i)
        f.maxY[i] = std::min(f.maxY[i], edgePlus);
    for (int i = bMinus + 1; i < n; ++i)
        f.minY[i] = std::max(f.minY[i], edgeMinus);
    // Starting at the landmark nearer the heel lets the hull cover the toe region of both sides.
    const std::size_t s0 = static_cast<std::size_t>(std::max(std::min(bPlus, bMinus), 0));
    fillWithToeHull(f, s0);

    int tipBin = -1;
    // Searches back from the far end for the last bin wider than 1 mm; empty bins have a negative
    // width and are passed over. The tip is that bin's far side.
    for (int i = n - 1; i >= static_cast<int>(s0) + 1; --i) {
        if (f.maxY[i] - f.minY[i] > 1.0) {
            tipBin = i;
            break;
        }
    }
    if (tipBin < 0)
        return false;
    const double tipX = f.x0 + (tipBin + 1) * w;
    double centreSum = 0.0;
    int centreCount = 0;
    // Averages the centre line near the tip: with 2 mm bins and a tip at 250, a window of 6 takes
    // the bins centred at 249, 247 and 245. If no bin qualifies, the middle of the forefoot is
    // used.
    for (int i = tipBin; i >= 0 && binCentre(f, i) > tipX - params.tipWindow; --i) {
        centreSum += 0.5 * (f.minY[i] + f.maxY[i]);
        ++centreCount;
    }
    double tipCentre = centreCount > 0 ? centreSum / centreCount : 0.5 * (edgePlus + edgeMinus);
    // Keeps the tip toward the +y side: with edgePlus 50, width 100 and fractions 0.2 and 0.4, the
    // centre must lie between 10 and 30.
    tipCentre = std::clamp(
        tipCentre, edgePlus - params.tipMaxFraction * width, edgePlus - params.tipMinFraction * width);

    // The plus side's zone grows with how far the edge must fall to the tip centre: a drop of 30
    // with factor 1.6 gives 48. The minus side's zone is a share of the distance from its landmark
    // to the tip. Neither starts before its landmark unless that distance is under the minimum of
    // 12 or 15.
    const double lengthPlus
        = std::clamp(params.medialLengthFactor * (edgePlus - tipCentre), 12.0, std::max(tipX - xPlus, 12.0));
    const double lengthMinus = std::min(
        std::max(params.lateralLengthFactor * (tipX - xMinus), 15.0), std::max(tipX - xMinus, 15.0));
    const ToeZone plus {bPlus, tipX, lengthPlus, edgePlus, tipCentre, true};
    const ToeZone minus {bMinus, tipX, lengthMinus, edgeMinus, tipCentre, false};
    // The exponents are fitted to the capped and hull-filled bins, so this has to follow both
    // steps.
    const double pPlus
        = fitToeExponent(f, plus, s0, params.medialExponentMin, params.exponentMax, params.tolerance);
    const double pMinus
        = fitToeExponent(f, minus, s0, params.lateralExponentMin, params.exponentMax, params.tolerance);

    // The curves only ever narrow a bin. Bins centred at or past the tip are marked empty, which
    // makes the run found by footprintOutline end there.
    for (int i = static_cast<int>(s0); i < n; ++i) {
        const double c = binCentre(f, i);
        if (c >= tipX) {
            f.minY[i] = 1.0;
            f.maxY[i] = 0.0;
            continue;
        }
        if (i > bPlus)
            f.maxY[i] = std::min(f.maxY[i], toeCurve(c, tipX, lengthPlus, edgePlus, tipCentre, pPlus));
        if (i > bMinus)
            f.minY[i] = std::max(f.minY[i], toeCurve(c, tipX, lengthMinus, edgeMinus, tipCentre, pMinus));
    }
    return true;
}

bool usableToeParams(const ToeShapeParams& p)
{
    const double values[]
        = {p.searchBack, p.tipWindow, p.tipMinFraction, p.tipMaxFraction, p.medialLengthFactor,
            p.lateralLengthFactor, p.medialExponentMin, p.lateralExponentMin, p.exponentMax, p.tolerance};
    return std::all_of(std::begin(values), std::end(values),
        [](double v) { return geom::finiteInRange(v, -geom::kMaxExtentMm, geom::kMaxExtentMm); });
}

} // namespace

bool shapeToes(SoleFootprint& f, const ToeShapeParams& params, double xPlus, double xMinus)
{
    const double n = static_cast<double>(f.minY.size());
    if (n <= 2 || f.maxY.size() != f.minY.size() || !(f.binWidth > 0.0) || !usableToeParams(params)
        || !geom::finiteInRange(f.binWidth, 0.0, geom::kMaxExtentMm)
        || !geom::finiteInRange(f.x0, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm)
        || !geom::finiteInRange(xPlus, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm)
        || !geom::finiteInRange(xMinus, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm)
        || !finiteValues(f.minY) || !finiteValues(f.maxY))
        return false;
    try {
        // Works on a copy so that an exception halfway leaves the caller's footprint whole; the
        // move back cannot leave it partly updated.
        SoleFootprint shaped = f;
        const bool ok = shapeToesOf(shaped, params, xPlus, xMinus);
        f = std::move(shaped);
        return ok;
    } catch (const std::exception&) { // bad_alloc in the toe hull: the footprint stays as it was
        return false;
    }
}

Outline footprintOutline(const SoleFootprint& f)
{
    const std::size_t n = f.minY.size();
    std::size_t bestStart = 0, bestLength = 0;
    for (std::size_t i = 0; i < n;) {
        if (!binFilled(f, i)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && binFilled(f, j))
            ++j;
        // The strict comparison keeps the run with the lower x when two are equally long.
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    if (bestLength <= 2)
        return {};
    const std::size_t first = bestStart, last = bestStart + bestLength - 1;
    const double w = f.binWidth;
    Outline o;
    // Goes from the run's start along minY with rising x, around the far end, and back along maxY,
    // which is counter-clockwise. The two middle points close the ends, so three bins give 8
    // points before cleaning.
    o.push_back({f.x0 + static_cast<double>(first) * w, 0.5 * (f.minY[first] + f.maxY[first])});
    for (std::size_t i = first; i <= last; ++i)
        o.push_back({binCentre(f, i), f.minY[i]});
    o.push_back({f.x0 + static_cast<double>(last + 1) * w, 0.5 * (f.minY[last] + f.maxY[last])});
    // Testing before decrementing visits last down to first without the unsigned index wrapping
    // when first is 0.
    for (std::size_t i = last + 1; i-- > first;)
        o.push_back({binCentre(f, i), f.maxY[i]});
    o = cleanClosedOutline(o);
    if (o.size() >= 3 && shoelaceArea(o) < 0.0)
        std::reverse(o.begin(), o.end());
    return o;
}

Outline cleanClosedOutline(const Outline& outline)
{
    Outline o;
    // Distance is measured to the last kept point, so a chain of tiny steps still yields a point
    // once it has drifted far enough.
    for (const Point2& p : outline)
        if (o.empty() || length2d(minus(p, o.back())) > 1e-7)
            o.push_back(p);
    while (o.size() > 1 && length2d(minus(o.back(), o.front())) <= 1e-7)
        o.pop_back();
    return o;
}

Outline smoothClosedOutline(const Outline& outline, int iterations)
{
    if (outline.size() < 3 || iterations <= 0 || iterations > kMaxOutlineIterations
        || !finiteOutline(outline))
        return outline;
    Outline o = outline;
    const std::size_t n = o.size();
    for (int it = 0; it < iterations; ++it) {
        // Each pass reads a snapshot, so the result does not depend on which vertex comes first.
        // Corners are pulled inward: (0,0) between (4,0) and (0,4) moves to (1,1).
        const Outline old = o;
        for (std::size_t i = 0; i < n; ++i) {
            const Point2& a = old[(i + n - 1) % n];
            const Point2& b = old[(i + 1) % n];
            o[i] = {0.25 * a.x + 0.5 * old[i].x + 0.25 * b.x, 0.25 * a.y + 0.5 * old[i].y + 0.25 * b.y};
        }
    }
    return o;
}

Outline clipOutlineByLine(const Outline& outline, const Point2& origin, const Point2& normal)
{
    if (outline.size() < 3 || !finiteOutline(outline) || !finiteOutline({origin, normal}))
        return {};
    const auto side
        = [&](const Point2& p) { return (p.x - origin.x) * normal.x + (p.y - origin.y) * normal.y; };
    Outline o;
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point2& pi = outline[i];
        const Point2& pj = outline[(i + 1) % n];
        const double si = side(pi), sj = side(pj);
        if (si <= 0.0)
            o.push_back(pi);
        // The edge crosses the line, so si and sj differ and the division is defined: -2 and 6
        // give t = 0.25. Only their ratio matters, so the normal need not have unit length. A
        // vertex exactly on the line can be added twice; the final cleaning drops the repeat.
        if ((si <= 0.0) != (sj <= 0.0)) {
            const double t = si / (si - sj);
            o.push_back({pi.x + t * (pj.x - pi.x), pi.y + t * (pj.y - pi.y)});
        }
    }
    return cleanClosedOutline(o);
}

OutlineLine lineThroughPoints(const Point2& a, const Point2& b)
{
    OutlineLine line;
    const double l = length2d(minus(b, a));
    if (l < 1e-6)
        return line;
    line.origin = a;
    line.normal = {-(b.y - a.y) / l, (b.x - a.x) / l};
    // Flipping makes the normal independent of the order of a and b, except for a line running
    // along x, where its x part is 0 and the order decides.
    if (line.normal.x < 0.0)
        line.normal = {-line.normal.x, -line.normal.y};
    line.valid = true;
    return line;
}

Outline trimOutlineToLength(
    const Outline& outline, const OutlineParams& params, const OutlineLine& line, bool* estimated)
{
    if (estimated)
        *estimated = false;
    if (params.lengthMode == 2 || outline.size() < 3)
        return outline;
    OutlineLine cut = line;
    if (!cut.valid) {
        const auto [lo, hi] = std::minmax_element(
            outline.begin(), outline.end(), [](const Point2& a, const Point2& b) { return a.x < b.x; });
        // For an outline from x 0 to 250 the cut lies at 170, and a setback of 5 moves it to 165.
        // The y of the origin has no effect because the normal has no y part.
        cut.origin = {lo->x + 0.68 * (hi->x - lo->x), 0.0};
        cut.normal = {1.0, 0.0};
        if (estimated)
            *estimated = true;
    }
    const double shift = params.lengthMode == 0 ? -params.setback : params.sulcusForward;
    const Point2 origin {cut.origin.x + shift * cut.normal.x, cut.origin.y + shift * cut.normal.y};
    return clipOutlineByLine(outline, origin, cut.normal);
}

Outline offsetClosedOutline(const Outline& outline, double distance)
{
    Outline o = cleanClosedOutline(outline);
    if (o.size() < 3 || std::abs(distance) < 1e-9
        || !geom::finiteInRange(distance, -geom::kMaxExtentMm, geom::kMaxExtentMm) || !finiteOutline(o))
        return o;
    // edgeNormal points outward only on a counter-clockwise outline, so a clockwise one is
    // reversed for the work and turned back at the end.
    const bool clockwise = shoelaceArea(o) < 0.0;
    if (clockwise)
        std::reverse(o.begin(), o.end());
    Outline shifted = offsetVertices(o, distance);
    const std::size_t budget = o.size();
    // Collapses happen in the original outline, after which the whole offset is computed afresh so
    // that both keep matching vertices. Each round removes one vertex and a triangle is never
    // collapsed, so the loop must end.
    for (std::size_t collapses = 0; o.size() >= 4 && collapses <= budget; ++collapses) {
        const int flipped = firstFlippedEdge(o, shifted);
        if (flipped < 0)
            break;
        collapseEdge(o, static_cast<std::size_t>(flipped), distance);
        shifted = offsetVertices(o, distance);
    }
    if (clockwise)
        std::reverse(shifted.begin(), shifted.end());
    return shifted;
}

Outline resampleOutlineWithCorners(const Outline& outline, int count, double cornerDeg)
{
    Outline o = cleanClosedOutline(outline);
    if (count < 3 || count > kMaxOutlinePoints || o.size() < 3 || !finiteOutline(o))
        return o;
    const auto leftmost
        = std::min_element(o.begin(), o.end(), [](const Point2& a, const Point2& b) { return a.x < b.x; });
    // Makes the leftmost vertex number 0. It is always kept as a corner, which is why the turning
    // test below starts at 1.
    std::rotate(o.begin(), leftmost, o.end());
    const std::size_t n = o.size();

    // The cosine falls as the turn grows, so a sharper turn has a smaller value: for a limit of 30
    // degrees (0.866), a right-angled turn (0) qualifies.
    const double cornerCos = std::cos(cornerDeg * std::numbers::pi / 180.0);
    std::vector<std::pair<double, std::size_t>> candidates; // (turning cosine, vertex)
    for (std::size_t i = 1; i < n; ++i) {
        const Point2 in = minus(o[i], o[i - 1]);
        const Point2 out = minus(o[(i + 1) % n], o[i]);
        const double li = length2d(in), lo = length2d(out);
        if (li < 1e-9 || lo < 1e-9)
            continue;
        const double c = (in.x * out.x + in.y * out.y) / (li * lo);
        if (c < cornerCos)
            candidates.push_back({c, i});
    }
    // For 24 points at most 11 corners are kept; with vertex 0 that makes 12 and leaves 12 to
    // spread. Sorting by cosine puts the sharpest first, and the kept ones are later put back in
    // outline order.
    const std::size_t keep = static_cast<std::size_t>(std::max(count / 2 - 1, 0));
    if (candidates.size() > keep) {
        std::partial_sort(
            candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(keep), candidates.end());
        candidates.resize(keep);
    }
    std::vector<std::size_t> corners {0};
    for (const auto& c : candidates)
        corners.push_back(c.second);
    std::sort(corners.begin(), corners.end());

    // Arc length from vertex 0 to every vertex, and the closed total.
    std::vector<double> arc(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        arc[i + 1] = arc[i] + length2d(minus(o[(i + 1) % n], o[i]));
    const double total = arc[n];
    if (total < 1e-9)
        return o;
    const std::size_t spans = corners.size();
    std::vector<double> spanLength(spans);
    for (std::size_t s = 0; s < spans; ++s) {
        // The last span runs to arc position n, which is vertex 0 again, so the closing edge is
        // included.
        const std::size_t endVertex = s + 1 < spans ? corners[s + 1] : n;
        spanLength[s] = arc[endVertex] - arc[corners[s]];
    }
    const int extra = std::max(count - static_cast<int>(spans), 0);
    std::vector<int> pointsIn(spans);
    std::vector<std::pair<double, std::size_t>> fractions;
    int handed = 0;
    for (std::size_t s = 0; s < spans; ++s) {
        // Shares are rounded down and the leftover points go to the largest fractions, so the
        // total comes out at count. Twelve points over spans of 50, 30 and 20 give shares 6, 3.6
        // and 2.4, then 6, 3 and 2, and the missing one goes to the second span. Equal fractions
        // favour the earlier span.
        const double share = spanLength[s] * extra / total;
        pointsIn[s] = static_cast<int>(std::floor(share));
        handed += pointsIn[s];
        fractions.push_back({share - pointsIn[s], s});
    }
    std::stable_sort(
        fractions.begin(), fractions.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t k = 0; handed < extra && k < fractions.size(); ++k, ++handed)
        ++pointsIn[fractions[k].second];

    Outline result;
    for (std::size_t s = 0; s < spans; ++s) {
        const std::size_t startVertex = corners[s];
        result.push_back(o[startVertex]);
        const int k = pointsIn[s];
        std::size_t edge = startVertex; // edge from vertex `edge` to the next, both as arc positions
        for (int j = 1; j <= k; ++j) {
            // Divides the span into k + 1 equal steps, leaving its ends to the corners: length 30
            // with k = 2 puts points at 10 and 20. Targets only grow, so the edge search never has
            // to go back.
            const double target = arc[startVertex] + spanLength[s] * j / (k + 1);
            while (edge + 1 < n && arc[edge + 1] < target - 1e-9)
                ++edge;
            const Point2& a = o[edge];
            const Point2& b = o[(edge + 1) % n];
            const double len = arc[edge + 1] - arc[edge];
            if (len < 1e-9) {
                result.push_back(a);
                continue;
            }
            // The 1e-9 slack in the edge search can leave the target just past the edge's end; the
            // clamp keeps the point on the edge.
            const double t = std::clamp((target - arc[edge]) / len, 0.0, 1.0);
            result.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    return result;
}

} // namespace soleoutline
