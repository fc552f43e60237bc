/*
 * Computes how far each point of a foot mesh moves to fill or hollow the arch inside drawn loops,
 * and applies the result. For each region, computeArchFill turns the loop into a point mask by
 * flooding the mesh on both sides of it, then measures a ceiling height along the foot from the
 * masked sole. Points under that ceiling get a smoothed direction and a smoothed, limited
 * displacement along it, and applyArchFillToPolyData moves a copy of the mesh by them. One set of
 * normals and one adjacency serve all regions. The remaining functions fingerprint a mesh and
 * carry points over to another mesh with the same point numbering.
 */
#include "tools/insoles/ArchFillGeometry.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/Vec3Math.h"
#include "tools/helmet/geometry/HelmetMath.h"
#include "tools/insoles/FootGeometry.h"

#include <vtkAbstractCellLocator.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace insoles {

using namespace geom::vec3;

namespace {

// Edge of the square columns in soleColumns and also the bin width that ceilingAt divides by, so
// both must keep using this one value.
constexpr double kColumnMm = 3.0;

FootPoint pointOf(vtkPolyData* polyData, vtkIdType id)
{
    FootPoint p {};
    polyData->GetPoint(id, p.data());
    return p;
}

FootPoint normalOf(vtkDataArray* normals, vtkIdType id)
{
    FootPoint n {};
    normals->GetTuple(id, n.data());
    return n;
}

// Neighbours of every point through the polygon edges (consecutive vertices, cyclically).
std::vector<std::vector<vtkIdType>> archAdjacency(
    vtkPolyData* polyData, const std::vector<char>* only = nullptr)
{
    // With `only` set, just the flagged points get a list, but the lists still name unflagged
    // neighbours. The smoothing passes rely on that to see the fixed surface around the moving
    // points.
    std::vector<std::vector<vtkIdType>> adjacency(static_cast<std::size_t>(polyData->GetNumberOfPoints()));
    if (!polyData->GetPolys())
        return adjacency;
    auto it = vtk::TakeSmartPointer(polyData->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        for (vtkIdType k = 0; k < n; ++k) {
            const vtkIdType a = ids[k], b = ids[(k + 1) % n];
            if (!only || (*only)[static_cast<std::size_t>(a)])
                adjacency[static_cast<std::size_t>(a)].push_back(b);
            if (!only || (*only)[static_cast<std::size_t>(b)])
                adjacency[static_cast<std::size_t>(b)].push_back(a);
        }
    }
    // An edge shared by two polygons was pushed twice. Without removing the repeats, interior
    // neighbours would weigh double in the smoothing means against those on open edges.
    for (auto& list : adjacency) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return adjacency;
}

// An empty loop passes here; callers test separately for more than two points.
bool usableLoop(const std::vector<FootPoint>& loop)
{
    if (loop.size() > kMaxArchBoundaryPoints)
        return false;
    return std::all_of(loop.begin(), loop.end(), [](const FootPoint& p) { return usableFootPoint(p); });
}

// Drops closing points that repeat the first one within 1e-9, because LoopSegmentGrid joins the
// last point to the first itself. At least one point of a non-empty loop stays.
std::vector<FootPoint> openLoop(const std::vector<FootPoint>& loop)
{
    std::vector<FootPoint> out = loop;
    while (out.size() > 1 && distance(out.back(), out.front()) <= 1e-9)
        out.pop_back();
    return out;
}

// Loop segments (each point to the next, the last to the first) in a hash
// grid of cubic cells, for nearest-segment queries within one cell edge.
class LoopSegmentGrid {
public:
    LoopSegmentGrid(const std::vector<FootPoint>& loop, double cell)
        : loop_(loop)
        , cell_(cell)
    {
        const std::size_t n = loop_.size();
        // Segments are walked in half-cell steps: a long loop with a tiny
        // blend gets larger cells (still correct, the query looks one cell
        // round) so the walk stays within kMaxGridSteps.
        double length = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            length += distance(loop_[i], loop_[(i + 1) % n]);
        // A walk in half cells takes about 2 * length / cell steps, so this lower bound on the
        // cell edge holds the total near kMaxGridSteps, apart from up to two extra samples per
        // segment.
        cell_ = std::max(cell_, 2.0 * length / kMaxGridSteps);
        for (std::size_t i = 0; i < n; ++i) {
            const FootPoint& a = loop_[i];
            const FootPoint& b = loop_[(i + 1) % n];
            // Samples run over s = 0..k+1, which includes both ends and keeps the spacing below
            // half a cell. A 10 mm segment with 4 mm cells gives k = 5, so seven samples 1.67 mm
            // apart.
            const int k = static_cast<int>(std::floor(distance(a, b) / (cell_ / 2.0)));
            // Packed keys use 63 bits, so this start value can't equal a real key and the first
            // sample is not skipped.
            std::uint64_t lastKey = std::numeric_limits<std::uint64_t>::max();
            for (int s = 0; s <= k + 1; ++s) {
                const double t = static_cast<double>(s) / (k + 1);
                const std::uint64_t key = keyOf(madd(a, t, sub(b, a)));
                if (key == lastKey)
                    continue;
                auto& list = cells_[key];
                // Segments are added in rising order, so looking at the last entry is enough to
                // keep a segment from being listed twice in a cell.
                if (list.empty() || list.back() != i)
                    list.push_back(i);
                lastKey = key;
            }
        }
    }

    struct Hit {
        bool found = false;
        std::size_t segment = 0;
        FootPoint closest {};
        double t = 0.0;
        double distance = 0.0;
    };

    // Looks only at the 27 cells around p, so maxDistance must not exceed the cell edge given to
    // the constructor. A segment at exactly maxDistance still counts as a hit. Without a hit,
    // `found` is false and `distance` merely holds maxDistance.
    Hit nearest(const FootPoint& p, double maxDistance) const
    {
        Hit best;
        best.distance = maxDistance;
        const std::int64_t c[3] = {cellIndex(p[0]), cellIndex(p[1]), cellIndex(p[2])};
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    const auto found = cells_.find(pack(c[0] + dx, c[1] + dy, c[2] + dz));
                    if (found == cells_.end())
                        continue;
                    for (std::size_t i : found->second)
                        consider(p, i, best);
                }
        return best;
    }

    /// Tangent at a hit: the segment direction, or across the loop corner at its ends.
    FootPoint tangent(const Hit& hit) const
    {
        const std::size_t n = loop_.size();
        const std::size_t i = hit.segment;
        // At a corner the direction runs from the point before to the point after it. The end of
        // segment i and the start of segment i + 1 give the same vector, loop[i + 2] - loop[i], so
        // it doesn't matter which of the two segments won the tie at their shared point.
        if (hit.t <= 0.0)
            return sub(loop_[(i + 1) % n], loop_[(i + n - 1) % n]);
        if (hit.t >= 1.0)
            return sub(loop_[(i + 2) % n], loop_[i]);
        return sub(loop_[(i + 1) % n], loop_[i]);
    }

private:
    static constexpr double kMaxGridSteps = 4.0e6;

    std::int64_t cellIndex(double v) const { return static_cast<std::int64_t>(std::floor(v / cell_)); }
    // Keeps the low 21 bits of each index, so negative indices work (-1 becomes 0x1fffff) and
    // cells 2^21 apart share a key. Such a clash only adds candidates, since consider measures the
    // real distance.
    static std::uint64_t pack(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        const auto bits = [](std::int64_t v) { return static_cast<std::uint64_t>(v) & 0x1fffffULL; };
        return (bits(x) << 42) | (bits(y) << 21) | bits(z);
    }
    std::uint64_t keyOf(const FootPoint& p) const
    {
        return pack(cellIndex(p[0]), cellIndex(p[1]), cellIndex(p[2]));
    }

    void consider(const FootPoint& p, std::size_t i, Hit& best) const
    {
        const FootPoint& a = loop_[i];
        const FootPoint& b = loop_[(i + 1) % loop_.size()];
        const FootPoint ab = sub(b, a);
        const double len2 = dot(ab, ab);
        // A segment of zero length is treated as its start point, which avoids dividing by zero.
        const double t = len2 > 0.0 ? std::clamp(dot(sub(p, a), ab) / len2, 0.0, 1.0) : 0.0;
        const FootPoint q = madd(a, t, ab);
        const double d = distance(p, q);
        // The second condition lets the first candidate in at exactly the search limit. After that
        // only a strictly nearer segment replaces it, so ties keep the earlier find.
        if (d < best.distance || (!best.found && d <= best.distance)) {
            best = Hit {true, i, q, t, d};
        }
    }

    std::vector<FootPoint> loop_;
    double cell_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

struct SoleItem {
    std::int64_t bin = 0;
    double height = 0.0;
};

// The lowest masked point of every 3 mm column over the plantar plane, kept
// when its normal faces clearly down (or clearly up, whichever side has more).
std::vector<SoleItem> soleColumns(
    vtkPolyData* polyData, const FootFrame& frame, const PointMask& mask, vtkDataArray* normals)
{
    // A mask that doesn't fit the mesh gives no items, which the callers turn into an invalid
    // height. buildCeilingProfile uses this on purpose by passing a null mesh.
    if (!polyData || mask.size() != static_cast<std::size_t>(polyData->GetNumberOfPoints()))
        return {};
    struct Column {
        std::int64_t bin;
        double height;
        double facing;
    };
    std::unordered_map<std::uint64_t, Column> columns;
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        if (!mask[static_cast<std::size_t>(i)])
            continue;
        const FootPoint d = sub(pointOf(polyData, i), frame.origin);
        const double f = dot(d, frame.forward), m = dot(d, frame.medial), u = dot(d, frame.up);
        // floor, not a cast, keeps the bins equally wide across the origin: f = 7.5 falls in bin 2
        // and f = -0.5 in bin -1, where truncation would put it in bin 0.
        const auto bin = static_cast<std::int64_t>(std::floor(f / kColumnMm));
        const auto side = static_cast<std::int64_t>(std::floor(m / kColumnMm));
        const std::uint64_t key
            = (static_cast<std::uint64_t>(bin) << 32) ^ (static_cast<std::uint64_t>(side) & 0xffffffffULL);
        // Without normals every column counts as facing up, so the vote below keeps them all.
        const double facing = normals ? dot(normalOf(normals, i), frame.up) : 1.0;
        // Height and facing come from the same lowest point, so an upper surface over the sole in
        // the same column doesn't affect the result.
        auto [it, inserted] = columns.emplace(key, Column {bin, u, facing});
        if (!inserted && u < it->second.height)
            it->second = Column {bin, u, facing};
    }
    // The normals may agree with each other yet point into the foot, so the sign of the sole is
    // put to a vote. Columns steeper than a facing of 0.6 (about 53 degrees from the up axis) have
    // no vote and are dropped below; a tie counts as down.
    int down = 0, up = 0;
    for (const auto& [key, c] : columns) {
        down += c.facing <= -0.6 ? 1 : 0;
        up += c.facing >= 0.6 ? 1 : 0;
    }
    std::vector<SoleItem> items;
    // The map's order is unspecified, so users of the items must not depend on it. They only sort
    // them or take minima and maxima.
    for (const auto& [key, c] : columns)
        if (up > down ? c.facing >= 0.6 : c.facing <= -0.6)
            items.push_back({c.bin, c.height});
    return items;
}

std::pair<double, bool> robustHeight(const std::vector<SoleItem>& items)
{
    if (items.size() < 3)
        return {0.0, false};
    std::vector<double> heights;
    heights.reserve(items.size());
    for (const auto& item : items)
        heights.push_back(item.height);
    std::sort(heights.begin(), heights.end());
    const std::size_t n = heights.size();
    // Passes over the highest n / 50 columns, two at most, so that a stray one doesn't set the
    // arch height. With 40 columns this is the highest, with 50 the second highest, and from 100
    // on the third highest. A result below 0.5 mm counts as no arch.
    const double value = heights[n - 1 - std::min<std::size_t>(n / 50, 2)];
    return value >= 0.5 ? std::pair {value, true} : std::pair {0.0, false};
}

double smooth(double x)
{
    return helmet::smootherstep(x);
}

// 2 (4 / mean edge length)^2 smoothing passes, 1..200; 0 without edges.
int smoothingPasses(vtkPolyData* polyData, const std::vector<vtkIdType>& selected,
    const std::vector<std::vector<vtkIdType>>& neighbours)
{
    double total = 0.0;
    std::size_t count = 0;
    for (vtkIdType i : selected) {
        const FootPoint p = pointOf(polyData, i);
        for (vtkIdType j : neighbours[static_cast<std::size_t>(i)]) {
            total += distance(p, pointOf(polyData, j));
            ++count;
        }
    }
    if (count == 0)
        return 0;
    const double mean = total / static_cast<double>(count);
    // One pass spreads a value by about an edge length and n passes by about its square root, so
    // the inverse square keeps the smoothing reach similar on coarse and fine meshes. A mean edge
    // of 2 mm gives 8 passes and 1 mm gives 32; the limit of 200 is reached at 0.4 mm.
    const double passes = mean > 0.0 ? 2.0 * (4.0 / mean) * (4.0 / mean) : 200.0;
    return static_cast<int>(std::clamp(passes, 1.0, 200.0));
}

} // namespace

// Returns one normal per input point, in point order, or null when the filter gives none or
// another count. With `consistency` the polygons are turned to agree with their neighbours first,
// but whether the normals then point out of or into the body stays open, so the callers work out
// the sign themselves.
vtkSmartPointer<vtkDataArray> computePointNormals(vtkPolyData* polyData, bool consistency)
{
    if (!polyData)
        return nullptr;
    vtkNew<vtkPolyData> copy;
    // The old normals are removed from a shallow copy, so the caller's mesh keeps its own
    // attributes.
    copy->ShallowCopy(polyData);
    copy->GetPointData()->SetNormals(nullptr);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(copy);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges, and the tuples would no longer match the
    // input's point ids.
    normals->SplittingOff();
    normals->SetConsistency(consistency);
    normals->Update();
    vtkDataArray* out = normals->GetOutput()->GetPointData()->GetNormals();
    if (!out || out->GetNumberOfTuples() != polyData->GetNumberOfPoints())
        return nullptr;
    // The conversion to a smart pointer takes a reference, so the array outlives the local filter.
    return out;
}

std::pair<double, bool> archHeightInMask(vtkPolyData* polyData, const FootFrame& frame, const PointMask& mask)
{
    if (!polyData || mask.size() != static_cast<std::size_t>(polyData->GetNumberOfPoints())
        || !usableFootFrame(frame) || !geom::pointsUsable(polyData))
        return {0.0, false};
    return robustHeight(soleColumns(polyData, frame, mask, computePointNormals(polyData, true)));
}

namespace {

// Marks the points on the smaller side of the loop. Points near the loop are labelled by the side
// they lie on, then each side is flooded over the mesh edges until it meets the other side's
// labels. The mask stays all zero when the loop doesn't part the surface or one side has no
// points. The direction in which the loop was drawn and the sign of the normals only swap the two
// labels, so they don't affect the choice.
PointMask maskInsideLoopWith(vtkPolyData* polyData, const std::vector<FootPoint>& loopIn,
    vtkDataArray* normals, const std::vector<std::vector<vtkIdType>>& adjacency)
{
    const vtkIdType n = polyData->GetNumberOfPoints();
    PointMask mask(static_cast<std::size_t>(n), 0);
    const std::vector<FootPoint> loop = openLoop(loopIn);
    if (n == 0 || loop.size() <= 2 || !normals)
        return mask;

    FootPoint lo = loop.front(), hi = loop.front();
    for (const auto& p : loop)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    const auto inBox = [&](const FootPoint& p, double grow) {
        for (int k = 0; k < 3; ++k)
            if (p[k] < lo[k] - grow || p[k] > hi[k] + grow)
                return false;
        return true;
    };
    double longest = 0.0;
    for (vtkIdType i = 0; i < n; ++i) {
        const FootPoint p = pointOf(polyData, i);
        if (!inBox(p, 2.0))
            continue;
        for (vtkIdType j : adjacency[static_cast<std::size_t>(i)])
            longest = std::max(longest, distance(p, pointOf(polyData, j)));
    }
    // An edge that crosses the loop has both ends within its own length of it. With the band wider
    // than the longest measured edge, both ends are labelled and the flood can't slip through
    // between unlabelled points. A longest edge of 3 mm gives a 4.5 mm band.
    const double radius = std::max(1.5 * longest, 2.0);
    const LoopSegmentGrid grid(loop, radius);

    std::vector<signed char> label(static_cast<std::size_t>(n), 0);
    for (vtkIdType i = 0; i < n; ++i) {
        const FootPoint p = pointOf(polyData, i);
        if (!inBox(p, radius))
            continue;
        const auto hit = grid.nearest(p, radius);
        if (!hit.found)
            continue;
        // The cross product of normal and tangent lies in the surface and points to one side of
        // the loop, so the sign of the dot product tells the sides apart. Points exactly on the
        // loop get label 1.
        const FootPoint side = cross(normalOf(normals, i), grid.tangent(hit));
        label[static_cast<std::size_t>(i)] = dot(side, sub(p, hit.closest)) >= 0.0 ? 1 : -1;
    }

    const auto flood = [&](signed char seed) {
        std::vector<char> region(static_cast<std::size_t>(n), 0);
        std::vector<vtkIdType> stack;
        for (vtkIdType i = 0; i < n; ++i)
            if (label[static_cast<std::size_t>(i)] == seed) {
                region[static_cast<std::size_t>(i)] = 1;
                stack.push_back(i);
            }
        while (!stack.empty()) {
            const vtkIdType i = stack.back();
            stack.pop_back();
            for (vtkIdType j : adjacency[static_cast<std::size_t>(i)]) {
                auto& in = region[static_cast<std::size_t>(j)];
                // Unlabelled points and points of the same label are entered; an opposite label is
                // the wall that stops the flood.
                if (in || label[static_cast<std::size_t>(j)] == -seed)
                    continue;
                in = 1;
                stack.push_back(j);
            }
        }
        return region;
    };
    const auto a = flood(1), b = flood(-1);
    std::size_t countA = 0, countB = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A point reached from both sides means there is a way round the loop, for example when it
        // encloses no separate patch, so there is no inside to return.
        if (a[k] && b[k])
            return mask;
        countA += a[k] ? 1 : 0;
        countB += b[k] ? 1 : 0;
    }
    if (countA == 0 || countB == 0)
        return mask;
    // Fewer points decide, not area. With equal counts the side labelled 1 is taken.
    const auto& smaller = countB < countA ? b : a;
    for (vtkIdType i = 0; i < n; ++i)
        mask[static_cast<std::size_t>(i)] = smaller[static_cast<std::size_t>(i)] ? 1 : 0;
    return mask;
}

// Sets the limits of the fill and the ceiling height along the foot, one entry per 3 mm bin.
// Without a usable arch height the profile stays empty, apexHeight is 15, and ceilingAt then
// answers that height everywhere.
ArchCeilingProfile ceilingWith(vtkPolyData* polyData, const FootFrame& frame, const PointMask& mask,
    double amountMm, double blendMm, vtkDataArray* normals)
{
    ArchCeilingProfile out;
    const std::vector<SoleItem> items = soleColumns(polyData, frame, mask, normals);
    const auto [height, valid] = robustHeight(items);
    out.apexValid = valid;
    out.apexHeight = valid ? height : 15.0;
    // Only a positive amount is capped; a negative one passes unchanged. With an apex of 10 mm, a
    // request of 12 becomes 9 and is flagged as clamped, and the blend is at least 18.
    out.effectiveAmount = std::min(0.9 * out.apexHeight, amountMm);
    out.clamped = amountMm > 0.9 * out.apexHeight + 1e-9;
    out.effectiveBlend = std::max({2.0, 2.0 * std::abs(out.effectiveAmount), blendMm});
    if (!valid)
        return out;

    std::int64_t firstBin = items.front().bin, lastBin = items.front().bin;
    for (const auto& item : items) {
        firstBin = std::min(firstBin, item.bin);
        lastBin = std::max(lastBin, item.bin);
    }
    // -1 marks a bin without a column. A bin whose columns all lie below the plantar plane also
    // stays negative and is filled like an empty one.
    std::vector<double> raw(static_cast<std::size_t>(lastBin - firstBin + 1), -1.0);
    for (const auto& item : items) {
        double& entry = raw[static_cast<std::size_t>(item.bin - firstBin)];
        entry = std::max(entry, std::min(item.height, out.apexHeight));
    }
    const auto count = static_cast<std::int64_t>(raw.size());
    std::vector<double> filled = raw;
    // Empty bins take the nearest measured one, the lower bin first at equal distance. Reading
    // `raw` rather than `filled` keeps copies from spreading further: {5, -1, -1, 8} becomes {5,
    // 5, 8, 8}.
    for (std::int64_t j = 0; j < count; ++j) {
        if (raw[static_cast<std::size_t>(j)] >= 0.0)
            continue;
        for (std::int64_t d = 1; d < count; ++d) {
            if (j - d >= 0 && raw[static_cast<std::size_t>(j - d)] >= 0.0) {
                filled[static_cast<std::size_t>(j)] = raw[static_cast<std::size_t>(j - d)];
                break;
            }
            if (j + d < count && raw[static_cast<std::size_t>(j + d)] >= 0.0) {
                filled[static_cast<std::size_t>(j)] = raw[static_cast<std::size_t>(j + d)];
                break;
            }
        }
    }
    std::vector<double> smoothed(filled.size(), 0.0);
    double weightSum = 0.0;
    // Gaussian weights with a standard deviation of two bins (6 mm), cut off at six bins. Past the
    // ends the end bin is repeated, so the profile doesn't sag there.
    for (int k = -6; k <= 6; ++k)
        weightSum += std::exp(-k * k / 8.0);
    double largest = 0.0;
    for (std::int64_t j = 0; j < count; ++j) {
        double sum = 0.0;
        for (int k = -6; k <= 6; ++k)
            sum += std::exp(-k * k / 8.0)
                * std::max(
                    0.0, filled[static_cast<std::size_t>(std::clamp<std::int64_t>(j + k, 0, count - 1))]);
        smoothed[static_cast<std::size_t>(j)] = sum / weightSum;
        largest = std::max(largest, smoothed[static_cast<std::size_t>(j)]);
    }
    if (largest <= 1e-6)
        return out;
    // Smoothing lowers the peak, so the profile is stretched until its highest entry equals
    // apexHeight again; an apex of 20 with a smoothed peak of 16 scales by 1.25.
    for (double& entry : smoothed)
        entry *= out.apexHeight / largest;
    out.profile = std::move(smoothed);
    out.firstBin = firstBin;
    return out;
}

} // namespace

// Unusable input gives a mask of zeros with one entry per point, and a null mesh an empty mask, so
// the size still fits the mesh.
PointMask maskInsideSurfaceLoop(vtkPolyData* polyData, const std::vector<FootPoint>& loop)
{
    const vtkIdType n = polyData ? polyData->GetNumberOfPoints() : 0;
    if (n == 0 || !usableLoop(loop) || !geom::pointsUsable(polyData) || openLoop(loop).size() <= 2)
        return PointMask(static_cast<std::size_t>(n), 0);
    return maskInsideLoopWith(polyData, loop, computePointNormals(polyData, true), archAdjacency(polyData));
}

ArchCeilingProfile buildCeilingProfile(
    vtkPolyData* polyData, const FootFrame& frame, const PointMask& mask, double amountMm, double blendMm)
{
    const bool fits = polyData && mask.size() == static_cast<std::size_t>(polyData->GetNumberOfPoints());
    const double amount = geom::clampFinite(amountMm, -kMaxArchAmountMm, kMaxArchAmountMm, 0.0);
    const double blend = geom::clampFinite(blendMm, 0.0, kMaxArchAmountMm, 0.0);
    // The null mesh leads ceilingWith to its invalid result, so the caller still gets the default
    // apex and the amount and blend limits that follow from it.
    if (!fits || !usableFootFrame(frame) || !geom::pointsUsable(polyData))
        return ceilingWith(nullptr, frame, {}, amount, blend, nullptr);
    return ceilingWith(polyData, frame, mask, amount, blend, computePointNormals(polyData, true));
}

double ceilingAt(const ArchCeilingProfile& profile, double f)
{
    if (profile.profile.empty())
        return profile.apexHeight;
    const auto last = static_cast<double>(profile.profile.size() - 1);
    // Entries stand for bin centres, hence the half bin. With firstBin 2, f = 10.5 gives x = 1,
    // exactly entry 1, and f = 12 gives 1.5, the mean of entries 1 and 2. Beyond the ends the end
    // value holds.
    const double x = std::clamp(f / kColumnMm - static_cast<double>(profile.firstBin) - 0.5, 0.0, last);
    const auto i = static_cast<std::size_t>(std::floor(x));
    const std::size_t j = std::min(i + 1, profile.profile.size() - 1);
    const double w = x - static_cast<double>(i);
    return profile.profile[i] * (1.0 - w) + profile.profile[j] * w;
}

namespace {

// `spec` is the index into the caller's specs, which differs from the index in `active` once a
// spec is skipped. `blend` is the requested width of the fade at the loop, while
// ceiling.effectiveBlend is the fade in height.
struct ActiveArchRegion {
    std::size_t spec = 0;
    PointMask mask;
    ArchCeilingProfile ceiling;
    std::vector<FootPoint> boundary;
    LoopSegmentGrid grid;
    double blend = 0.0;
};

// Height factor of a point at height h under the local ceiling cl: linear in
// height, levelling off at the ceiling and fading out above it.
double archHeightFactor(double h, double cl, const ArchCeilingProfile& c)
{
    if (h >= cl)
        return (cl / c.apexHeight) * (1.0 - smooth((h - cl) / c.effectiveBlend));
    // k sets how early the rise is rounded off. Larger amounts get less rounding, which keeps the
    // steepness amount / (apexHeight * (1 - k)) below 1 even at the 0.9 cap: 0.9 / 0.95 is about
    // 0.95. Points moved straight down by a positive amount thus keep their order in height.
    const double k = std::clamp(0.5 * (1.0 - std::abs(c.effectiveAmount) / c.apexHeight), 0.05, 0.25);
    double t = h / cl;
    // The quadratic brings the slope to zero at t = 1, where t becomes 1 - k, and the division
    // below turns that into 1. With k = 0.25, t = 0.5 is still linear and gives 0.67.
    if (t > 1.0 - 2.0 * k)
        t -= (t - (1.0 - 2.0 * k)) * (t - (1.0 - 2.0 * k)) / (4.0 * k);
    return (cl / c.apexHeight) * t / (1.0 - k);
}

// Gives the reason for refusing, or null when the input may be used. A null base is accepted. All
// specs are checked, including ones later skipped for a tiny amount, so one bad region refuses the
// whole fill.
const char* archFillRefusal(
    vtkPolyData* base, const FootFrame& frame, const std::vector<ArchFillRegionSpec>& specs)
{
    if (!usableFootFrame(frame))
        return "the foot frame is not finite or not orthonormal";
    if (base && !geom::pointsUsable(base))
        return "the base has a point that is not finite, beyond the coordinate bound or too wide";
    for (const ArchFillRegionSpec& spec : specs) {
        if (!usableLoop(spec.boundary))
            return "a region boundary has a point that is not usable or too many points";
        if (!geom::finiteInRange(spec.amountMm, -kMaxArchAmountMm, kMaxArchAmountMm)
            || !geom::finiteInRange(spec.blendMm, -kMaxArchAmountMm, kMaxArchAmountMm))
            return "a region amount or blend is not finite or out of range";
    }
    return nullptr;
}

} // namespace

ArchFillResult computeArchFill(
    vtkPolyData* base, const FootFrame& frame, const std::vector<ArchFillRegionSpec>& specs)
{
    ArchFillResult result;
    const vtkIdType n = base ? base->GetNumberOfPoints() : 0;
    const FootPoint down = scale(frame.up, -1.0);
    // Sized before the checks, so a refused result still fits the mesh and applying it moves
    // nothing.
    result.displacement.assign(static_cast<std::size_t>(n), 0.0);
    result.direction.assign(static_cast<std::size_t>(n), down);
    result.regions.assign(specs.size(), ArchFillRegionResult {});
    if (const char* refusal = archFillRefusal(base, frame, specs)) {
        result.message = refusal;
        return result;
    }
    result.ok = true;
    if (n == 0)
        return result;

    // Normals and adjacency serve every region's mask and ceiling and the directions below.
    const vtkSmartPointer<vtkDataArray> normals = computePointNormals(base, true);
    std::vector<std::vector<vtkIdType>> adjacency;
    std::vector<ActiveArchRegion> active;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const ArchFillRegionSpec& spec = specs[i];
        // Skipped specs keep their default region result, and the results stay in step with
        // `specs`.
        if (spec.boundary.size() <= 2 || std::abs(spec.amountMm) <= 1e-9)
            continue;
        if (adjacency.empty())
            adjacency = archAdjacency(base);
        PointMask mask = maskInsideLoopWith(base, spec.boundary, normals, adjacency);
        ArchCeilingProfile ceiling = ceilingWith(base, frame, mask, spec.amountMm, spec.blendMm, normals);
        result.regions[i] = {ceiling.apexHeight, ceiling.effectiveAmount, ceiling.clamped, 0};
        if (std::abs(ceiling.effectiveAmount) <= 1e-9)
            continue;
        std::vector<FootPoint> boundary = openLoop(spec.boundary);
        // The cell edge must be at least the distance asked for later, max(1e-6, blend), because
        // the query looks one cell round. The grid holds its own copy of the loop, so moving
        // `boundary` afterwards doesn't disturb it.
        LoopSegmentGrid grid(boundary, std::max(0.001, spec.blendMm));
        active.push_back(
            {i, std::move(mask), std::move(ceiling), std::move(boundary), std::move(grid), spec.blendMm});
    }

    // The moving points: above the plantar plane, inside the first region
    // whose ceiling and blend reach them.
    std::vector<double> heights(static_cast<std::size_t>(n), 0.0);
    std::vector<char> selectedFlag(static_cast<std::size_t>(n), 0);
    std::vector<vtkIdType> selected;
    for (vtkIdType i = 0; i < n; ++i) {
        const double u = dot(sub(pointOf(base, i), frame.origin), frame.up);
        heights[static_cast<std::size_t>(i)] = u;
        // Points on or below the plantar plane never move. For the others the height also bounds
        // how far they may be lowered later.
        if (u <= 0.0)
            continue;
        for (const auto& region : active)
            if (u < region.ceiling.apexHeight + region.ceiling.effectiveBlend
                && region.mask[static_cast<std::size_t>(i)]) {
                selectedFlag[static_cast<std::size_t>(i)] = 1;
                selected.push_back(i);
                break;
            }
    }
    if (selected.empty())
        return result;

    std::vector<FootPoint> direction(static_cast<std::size_t>(n), down);
    double upSum = 0.0;
    for (vtkIdType i : selected) {
        direction[static_cast<std::size_t>(i)] = normals ? normalOf(normals, i) : down;
        upSum += dot(direction[static_cast<std::size_t>(i)], frame.up);
    }
    // A sum above zero means the normals of the moving points face mostly up, into the foot, so
    // all are turned. A positive displacement then goes outwards, mostly down. One sign for all
    // points keeps neighbouring directions consistent.
    const double sign = upSum > 0.0 ? -1.0 : 1.0;
    for (vtkIdType i : selected)
        direction[static_cast<std::size_t>(i)] = scale(direction[static_cast<std::size_t>(i)], sign);
    // Unselected neighbours enter with their plain normal under the same sign, which ties the edge
    // of the moving area to the surface around it.
    const auto fixedDirection
        = [&](vtkIdType j) { return normals ? scale(normalOf(normals, j), sign) : scale(down, sign); };

    const auto neighbours = archAdjacency(base, &selectedFlag);
    const int passes = smoothingPasses(base, selected, neighbours);
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass reads the old directions and writes to a copy, so the outcome doesn't depend
        // on the order of the points.
        std::vector<FootPoint> next = direction;
        for (vtkIdType i : selected) {
            const auto& list = neighbours[static_cast<std::size_t>(i)];
            if (list.empty())
                continue;
            FootPoint mean {0, 0, 0};
            for (vtkIdType j : list)
                mean = add(mean,
                    selectedFlag[static_cast<std::size_t>(j)] ? direction[static_cast<std::size_t>(j)]
                                                              : fixedDirection(j));
            const FootPoint blended = add(scale(direction[static_cast<std::size_t>(i)], 0.5),
                scale(mean, 0.5 / static_cast<double>(list.size())));
            // When a direction and its neighbours nearly cancel out, there is nothing to normalise
            // and the old direction stays.
            if (norm(blended) > 1e-9)
                next[static_cast<std::size_t>(i)] = scale(blended, 1.0 / norm(blended));
        }
        direction.swap(next);
    }

    std::vector<double> value(static_cast<std::size_t>(n), 0.0);
    std::vector<int> owner(static_cast<std::size_t>(n), -1);
    std::vector<double> limitDown(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
    std::vector<double> limitUp(static_cast<std::size_t>(n), std::numeric_limits<double>::infinity());
    double largest = 0.0;
    for (vtkIdType i : selected) {
        const auto k = static_cast<std::size_t>(i);
        const FootPoint p = pointOf(base, i);
        const double r = dot(direction[k], frame.up);
        const double h = heights[k];
        // Limits the move to 95 % of the height, so a point can't cross the plantar plane. With h
        // = 10 and r = -0.5 up to 19 mm is allowed, which lowers the point by 9.5. When the
        // direction points up, a negative move is what lowers the point, so the other limit
        // applies.
        if (r < 0.0)
            limitDown[k] = 0.95 * h / -r;
        if (r > 0.0)
            limitUp[k] = 0.95 * h / r;
        // Fades the fill out where the direction turns upwards: the argument is 1 at r = 0.2, 0.5
        // at r = 0.4 and 0 at r = 0.6.
        const double facing = smooth((0.6 - r) / 0.4);
        if (facing == 0.0)
            continue;
        const double f = dot(sub(p, frame.origin), frame.forward);
        for (int a = 0; a < static_cast<int>(active.size()); ++a) {
            const ActiveArchRegion& region = active[static_cast<std::size_t>(a)];
            if (!(h < region.ceiling.apexHeight + region.ceiling.effectiveBlend) || !region.mask[k])
                continue;
            const double b = std::max(1e-6, region.blend);
            const auto hit = region.grid.nearest(p, b);
            // No hit means the loop is farther away than the blend, so the fill is at full
            // strength; closer in, it falls to nothing towards the loop.
            const double edge = hit.found ? smooth(hit.distance / b) : 1.0;
            const double c = ceilingAt(region.ceiling, f);
            const double cl = c < 0.5 ? 0.5 : std::min(c, region.ceiling.apexHeight);
            const double v
                = edge * region.ceiling.effectiveAmount * archHeightFactor(h, cl, region.ceiling) * facing;
            // Overlapping regions don't add up: the largest move by size wins, with its sign, and
            // on a tie the earlier region keeps the point.
            if (std::abs(v) > std::abs(value[k])) {
                value[k] = v;
                owner[k] = a;
            }
        }
        largest = std::max(largest, std::abs(value[k]));
    }
    if (largest <= 1e-6)
        return result;

    // Unselected neighbours count as zero, so the displacement tapers towards the edge of the
    // moving area. It uses as many passes as the directions.
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<double> next = value;
        for (vtkIdType i : selected) {
            const auto& list = neighbours[static_cast<std::size_t>(i)];
            if (list.empty())
                continue;
            double sum = 0.0;
            for (vtkIdType j : list)
                sum += selectedFlag[static_cast<std::size_t>(j)] ? value[static_cast<std::size_t>(j)] : 0.0;
            next[static_cast<std::size_t>(i)]
                = 0.5 * value[static_cast<std::size_t>(i)] + 0.5 * sum / static_cast<double>(list.size());
        }
        value.swap(next);
    }
    double smoothedLargest = 0.0;
    for (vtkIdType i : selected)
        smoothedLargest = std::max(smoothedLargest, std::abs(value[static_cast<std::size_t>(i)]));
    // Smoothing flattens the peak, so everything is scaled until the largest move is what it was
    // before: 6 mm smoothed to 4.8 gives a factor of 1.25.
    const double rescale = smoothedLargest <= 1e-9 ? 1.0 : largest / smoothedLargest;
    for (vtkIdType i : selected) {
        const auto k = static_cast<std::size_t>(i);
        // The limits have to come after the rescaling, which could push a point past them again.
        const double v = std::clamp(value[k] * rescale, -limitUp[k], limitDown[k]);
        if (std::abs(v) <= 1e-6)
            continue;
        result.displacement[k] = v;
        result.direction[k] = direction[k];
        result.maxAbsDisplacement = std::max(result.maxAbsDisplacement, std::abs(v));
        // A point that got its value only through smoothing has no owner. It moves but is not
        // counted for any region.
        if (owner[k] >= 0)
            ++result.regions[active[static_cast<std::size_t>(owner[k])].spec].pointCount;
    }
    return result;
}

// Works on a deep copy and leaves the base alone. A result of another size gives the copy back
// unmoved and without the "ArchFill" array.
vtkSmartPointer<vtkPolyData> applyArchFillToPolyData(vtkPolyData* base, const ArchFillResult& result)
{
    if (!base)
        return nullptr;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(base);
    const auto n = static_cast<std::size_t>(out->GetNumberOfPoints());
    if (result.displacement.size() != n || result.direction.size() != n || !out->GetPoints())
        return out;
    vtkNew<vtkFloatArray> fill;
    fill->SetName("ArchFill");
    fill->SetNumberOfComponents(1);
    fill->SetNumberOfTuples(static_cast<vtkIdType>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const double d = result.displacement[i];
        fill->SetValue(static_cast<vtkIdType>(i), static_cast<float>(d));
        // Points that don't move keep their exact stored coordinates.
        if (d == 0.0)
            continue;
        const FootPoint moved = madd(pointOf(out, static_cast<vtkIdType>(i)), d, result.direction[i]);
        out->GetPoints()->SetPoint(static_cast<vtkIdType>(i), moved.data());
    }
    // SetPoint doesn't mark the points as changed, so without this call cached bounds and later
    // pipeline stages could stay stale.
    out->GetPoints()->Modified();
    out->GetPointData()->AddArray(fill);
    // Normals are refreshed only if the base had them. Consistency is off, so they follow the
    // polygon winding as stored; if none can be computed, the copied ones remain.
    if (base->GetPointData()->GetNormals())
        if (auto normals = computePointNormals(out, false))
            out->GetPointData()->SetNormals(normals);
    return out;
}

// Hashes the point and cell counts and the coordinates rounded to float, byte by byte with xor and
// multiply as in FNV-1a. Which points the cells join is not part of it. A mesh without points
// gives the start value.
std::uint64_t meshSignature(vtkPolyData* polyData)
{
    std::uint64_t state = 0x14650fb0739d0383ULL;
    if (!polyData || !polyData->GetPoints())
        return state;
    const auto feed = [&state](const unsigned char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            state ^= bytes[i];
            state *= 1099511628211ULL;
        }
    };
    const auto feedCount = [&](std::uint64_t v) {
        // Bytes are taken by shifting, lowest first, so the signature is the same on machines of
        // either byte order.
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<unsigned char>(v >> (8 * i));
        feed(bytes, 8);
    };
    feedCount(static_cast<std::uint64_t>(polyData->GetNumberOfPoints()));
    feedCount(static_cast<std::uint64_t>(polyData->GetNumberOfCells()));
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        for (double c : p) {
            const float f = static_cast<float>(c);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            const unsigned char bytes[4]
                = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
            feed(bytes, 4);
        }
    }
    return state;
}

// Finds each point's closest place on the locator's mesh and rebuilds it on `b` from the same cell
// corners and weights. This needs equal point numbering in both meshes, of which only the count is
// checked; if that differs, the points come back unchanged.
std::vector<FootPoint> transferPointsBarycentric(
    vtkAbstractCellLocator* locatorOnA, vtkPolyData* b, const std::vector<FootPoint>& points)
{
    auto* a = locatorOnA ? vtkPolyData::SafeDownCast(locatorOnA->GetDataSet()) : nullptr;
    if (!a || !b || a->GetNumberOfPoints() != b->GetNumberOfPoints())
        return points;
    std::vector<FootPoint> out;
    out.reserve(points.size());
    vtkNew<vtkGenericCell> cell;
    for (const FootPoint& p : points) {
        double query[3] = {p[0], p[1], p[2]}, closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double dist2 = 0.0;
        locatorOnA->FindClosestPoint(query, closest, cell, cellId, subId, dist2);
        // With no closest cell the point is kept as it is, so the output stays in step with the
        // input.
        if (cellId < 0) {
            out.push_back(p);
            continue;
        }
        std::vector<double> weights(static_cast<std::size_t>(cell->GetNumberOfPoints()) + 1);
        double pcoords[3], unused[3], unusedDist2 = 0.0;
        // The weights are taken at the closest surface point, not at p, so any offset of p from
        // the surface is lost and the result lies on the matching cell of `b`.
        cell->EvaluatePosition(closest, unused, subId, pcoords, unusedDist2, weights.data());
        FootPoint mapped {0, 0, 0};
        for (vtkIdType k = 0; k < cell->GetNumberOfPoints(); ++k)
            mapped = madd(mapped, weights[static_cast<std::size_t>(k)], pointOf(b, cell->GetPointId(k)));
        out.push_back(mapped);
    }
    return out;
}

} // namespace insoles
