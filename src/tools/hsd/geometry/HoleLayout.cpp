/*
 * Spreads round holes over a surface, either as a six-neighbour lattice grown outwards from seeds
 * or as a golden-angle spiral on a sphere fitted to the surface. The public functions all run
 * through checkedLayout, which refuses bad input and turns a cancel or an exception into fields of
 * the result. Each layout run builds a LayoutContext, whose clearance from rims and obstacles
 * decides through Derived whether a hole fits and how large it is. A candidate is projected onto
 * the surface, tested for clearance and then against PlacedHoles, and is recorded there as soon as
 * it is accepted so that later candidates see it.
 */
#include "tools/hsd/geometry/HoleLayout.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/SerialVtkSmp.h"
#include "tools/geom/SphereFit.h"
#include "tools/helmet/geometry/HelmetMath.h"

#include <vtkCell.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFeatureEdges.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <numbers>
#include <optional>

namespace {

using Vec3 = std::array<double, 3>;

constexpr double kInfinite = std::numeric_limits<double>::max();
constexpr double kGoldenAngle = 2.3999632297286535;

Vec3 add(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 scale(const Vec3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double norm(const Vec3& a)
{
    return std::sqrt(dot(a, a));
}
double distance2(const Vec3& a, const Vec3& b)
{
    const Vec3 d = sub(a, b);
    return dot(d, d);
}

/// w × n, w = +Y when n is close to ±X, else +X; unit, or +X when degenerate.
Vec3 crossFallback(const Vec3& n)
{
    const Vec3 w = std::fabs(n[0]) > 0.9 ? Vec3 {0.0, 1.0, 0.0} : Vec3 {1.0, 0.0, 0.0};
    const Vec3 t = cross(w, n);
    const double len = norm(t);
    return len >= 1e-9 ? scale(t, 1.0 / len) : Vec3 {1.0, 0.0, 0.0};
}

/// A unit vector perpendicular to the unit vector n, preferring +X's part across n.
Vec3 perpendicular(const Vec3& n)
{
    // The remainder has length sqrt(1 - n.x²), so it vanishes only where n is almost ±X. For n =
    // (1, 0, 0) the fallback crosses +Y with n and gives (0, 0, -1).
    const Vec3 t = sub({1.0, 0.0, 0.0}, scale(n, n[0]));
    const double len = norm(t);
    return len >= 1e-6 ? scale(t, 1.0 / len) : crossFallback(n);
}

/// Values every layout derives from the parameters.
struct Derived {
    // The declaration order matters: rMax is initialised from rMin, spacing from rMax and gap, and
    // threshold from rMin and border. Swapped radii are put in order, so radii 3 and 1 with gap 2
    // and border 1 give rMin 1, rMax 3, spacing 8 and threshold 2.
    double rMin, rMax, gap, border, falloff, spacing, threshold;

    explicit Derived(const HoleParams& p)
        : rMin(std::max(std::min(p.minRadiusMm, p.maxRadiusMm), 0.05))
        , rMax(std::max(std::max(p.minRadiusMm, p.maxRadiusMm), rMin))
        , gap(std::max(p.bridgeGapMm, 0.0))
        , border(std::max(p.borderOffsetMm, 0.0))
        , falloff(std::max(p.falloffMm, 1e-6))
        , spacing(2.0 * rMax + gap)
        , threshold(rMin + border)
    {
    }

    double radius(double clearance) const
    {
        // The smoothstep argument is 0 at the border and 1 one falloff further in. With border 2
        // and falloff 10, a clearance of 7 gives 0.5.
        return rMin + (rMax - rMin) * helmet::smoothstep((clearance - border) / falloff);
    }
};

struct Projection {
    Vec3 point;
    Vec3 normal;
    vtkIdType cell;
};

/// The placed holes of one layout call with their hash grid.
struct PlacedHoles {
    // The spacing passed in is two largest radii plus the gap, the greatest distance at which two
    // holes can conflict. The minimum keeps the grid from dividing by zero.
    explicit PlacedHoles(double spacing)
        : grid(std::max(spacing, 1e-6))
    {
    }

    bool conflicts(const Vec3& p, double r, double gap) const
    {
        bool hit = false;
        grid.forEachNear(p, [&](int i) {
            const double reach = radii[static_cast<std::size_t>(i)] + r + gap;
            // The comparison is strict, so centres exactly at the reach do not conflict: radii 2
            // and 2 with gap 1 reach 5, and a distance of 5 passes. Squares are compared to spare
            // the root.
            hit = hit || reach * reach > distance2(p, centres[static_cast<std::size_t>(i)]);
        });
        return hit;
    }
    void add(const Vec3& p, double r)
    {
        // The index is taken before the push_backs, so the grid entry, the centre and the radius
        // of one hole share the same number.
        grid.insert(p, static_cast<int>(centres.size()));
        centres.push_back(p);
        radii.push_back(r);
    }

    HoleHashGrid grid;
    std::vector<Vec3> centres;
    std::vector<double> radii;
};

Vec3 cellCentroid(vtkPolyData* surface, vtkIdType cellId, vtkIdList* ids)
{
    surface->GetCellPoints(cellId, ids);
    Vec3 c {0.0, 0.0, 0.0};
    const vtkIdType n = ids->GetNumberOfIds();
    for (vtkIdType k = 0; k < n; ++k) {
        double p[3];
        surface->GetPoint(ids->GetId(k), p);
        c = add(c, {p[0], p[1], p[2]});
    }
    return n > 0 ? scale(c, 1.0 / static_cast<double>(n)) : c;
}

/// What both layouts look up: the surface locator and normals, the rims and
/// the obstacles.
class LayoutContext {
public:
    LayoutContext(vtkPolyData* surface, const HoleParams& params, const HoleCellSet* cellSet,
        const std::atomic<bool>* cancel)
        : d(params)
        , surface_(surface)
        , cellSet_(cellSet)
        , cancel_(cancel)
        , obstacleGrid_(std::max({0.5 * d.falloff, d.spacing, 1e-6}))
    {
        locator_->SetDataSet(surface_);
        geom::buildLocatorSerially(locator_);
        // Stays null when the surface carries no cell normals; project() then reports +Z for all
        // cells. The array belongs to the surface.
        cellNormals_ = surface_->GetCellData()->GetNormals();
        buildRims();
        buildObstacles(params.keepOutPoints);
    }

    bool inSet(vtkIdType cell) const { return !cellSet_ || cellSet_->count(cell) > 0; }

    /// True once the cancel flag was seen set; the flag is read every 256
    /// calls (a placement try costs a few locator queries), then stays true.
    bool cancelled() const
    {
        // The counter starts at 0, so the very first call reads the flag. Later calls can lag
        // behind a cancel, which is why checkedLayout reads the flag itself once more at the end.
        if (!stopped_ && cancel_ != nullptr && (polls_++ & 255u) == 0)
            stopped_ = cancel_->load(std::memory_order_relaxed);
        return stopped_;
    }

    // Distance from `p` to the nearest rim edge or nearby obstacle point, whichever is closer. On
    // a closed surface with no obstacle near it is kInfinite, which passes the threshold test and
    // counts as unlimited room.
    double clearance(const Vec3& p) const
    {
        double best = kInfinite;
        if (rimLocator_) {
            double closest[3], dist2 = 0.0;
            vtkIdType cellId = -1;
            int subId = 0;
            rimLocator_->FindClosestPoint(p.data(), closest, rimCell_, cellId, subId, dist2);
            if (cellId >= 0)
                best = std::sqrt(dist2);
        }
        double nearest2 = kInfinite;
        obstacleGrid_.forEachNear(p, [&](int i) {
            nearest2 = std::min(nearest2, distance2(p, obstacles_[static_cast<std::size_t>(i)]));
        });
        if (nearest2 < kInfinite)
            best = std::min(best, std::sqrt(nearest2));
        return best;
    }

    std::optional<Projection> project(const Vec3& p) const
    {
        double closest[3], dist2 = 0.0;
        vtkIdType cellId = -1;
        int subId = 0;
        locator_->FindClosestPoint(p.data(), closest, surfaceCell_, cellId, subId, dist2);
        if (cellId < 0)
            return std::nullopt;
        // The call also overwrites `closest` when another cell wins, so the point, the normal and
        // the cell id returned below belong to the same cell.
        cellId = closestCellLowestId(p, dist2, cellId, closest);
        Vec3 n {0.0, 0.0, 1.0};
        if (cellNormals_) {
            double raw[3];
            cellNormals_->GetTuple(cellId, raw);
            const Vec3 v {raw[0], raw[1], raw[2]};
            const double len = norm(v);
            // A stored normal of almost no length is kept as it is. Its dot product with a unit
            // vector is then about 0, so lattice neighbours and spiral points with such a normal
            // fail their direction tests.
            n = len > 1e-12 ? scale(v, 1.0 / len) : v;
        }
        return Projection {{closest[0], closest[1], closest[2]}, n, cellId};
    }

    /// Whether a hole of radius `r` at `centre` (unit normal `n`, clearance
    /// `clearance` from rims and obstacles) stays clear of a fold that turns
    /// the surface up into a wall on the side its normal faces: the circle of
    /// radius r + border around it in its tangent plane (no farther than the
    /// clearance), lifted by a quarter of that radius to the normal side,
    /// meets no surface between the centre and any of eight points on it. A
    /// hole reaching into such a fold (a bridge meeting the walls of the
    /// fingers it joins) would be cut into the wall too, and the wall built
    /// on that side crosses itself in the fold. Where the surface folds away
    /// from the normal side, or curves gently, nothing is refused.
    bool clearOfFolds(const Vec3& centre, const Vec3& n, double r, double clearance) const
    {
        // With radius 3, border 2 and clearance 4 the reach is 4, not 5, and the lift is 1.
        // Capping it keeps the test from reaching past a rim or obstacle.
        const double reach = std::min(r + d.border, clearance);
        const Vec3 u = perpendicular(n);
        const Vec3 v = cross(n, u);
        const Vec3 lift = scale(n, 0.25 * reach);
        // Both ends of each test segment get the same lift, so the segments run parallel to the
        // tangent plane. Without it they would lie in a flat surface itself and could meet it
        // where there is no fold.
        const Vec3 from = add(centre, lift);
        for (int i = 0; i < 8; ++i) {
            const double theta = i * (std::numbers::pi / 4.0);
            const Vec3 to = add(
                add(centre, scale(add(scale(u, std::cos(theta)), scale(v, std::sin(theta))), reach)), lift);
            double t = 0.0, hit[3], pcoords[3];
            int subId = 0;
            vtkIdType cellId = -1;
            if (locator_->IntersectWithLine(
                    from.data(), to.data(), 0.0, t, hit, pcoords, subId, cellId, surfaceCell_))
                return false;
        }
        return true;
    }

    /// Centroids of every k-th cell in the set (k from the cell count).
    std::vector<Vec3> sampleCentroids() const
    {
        const vtkIdType cells = surface_->GetNumberOfCells();
        // Keeps the samples below 8000: 7999 cells are all visited, 8000 cells give a stride of 2
        // and 100000 cells a stride of 25. The stride runs over all cells and not over the set, so
        // a small set on a large mesh yields few samples.
        vtkIdType stride = cells / 4000;
        if (stride < 2)
            stride = 1;
        std::vector<Vec3> out;
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType c = 0; c < cells; c += stride) {
            if (inSet(c))
                out.push_back(cellCentroid(surface_, c, ids));
        }
        return out;
    }

    // Declared ahead of the private members because the initialiser of obstacleGrid_ reads it.
    const Derived d;

private:
    /// The closest cell to `p` with ties to the lowest id: `found` and its
    /// squared distance `dist2` and closest point `closest` (replaced when
    /// another cell wins) come from the locator. Several faces share the
    /// least distance where the closest point is a shared vertex or edge (the
    /// sharp edges of a slab, a ridge). The locator keeps its cells in an
    /// order that its parallel build leaves to thread scheduling and answers
    /// with the first of them, so without this the same point could get
    /// another face's normal from one run to the next, and the lattice other
    /// holes.
    vtkIdType closestCellLowestId(const Vec3& p, double dist2, vtkIdType found, double closest[3]) const
    {
        // Slightly larger than the found distance, so that rounding does not drop a cell just as
        // close. The absolute part gives the box a size even when `p` lies on the surface.
        const double reach = std::sqrt(dist2) * (1.0 + 1e-9) + 1e-9;
        double box[6] = {p[0] - reach, p[0] + reach, p[1] - reach, p[1] + reach, p[2] - reach, p[2] + reach};
        locator_->FindCellsWithinBounds(box, candidates_);
        vtkIdType best = found;
        double bestDist2 = dist2;
        for (vtkIdType k = 0; k < candidates_->GetNumberOfIds(); ++k) {
            const vtkIdType id = candidates_->GetId(k);
            // The box distance cannot exceed the distance to the cell itself, so this skips the
            // exact evaluation without losing a winner. Equal distances must go on, since they are
            // the ties to settle.
            if (id == best || boxDistance2(id, p) > bestDist2)
                continue;
            surface_->GetCell(id, surfaceCell_);
            double point[3], pcoords[3], d2 = 0.0;
            int subId = 0;
            weights_.resize(
                static_cast<std::size_t>(std::max(surfaceCell_->GetNumberOfPoints(), vtkIdType {3})));
            // The locator's own evaluation, so that equal distances compare equal.
            if (surfaceCell_->EvaluatePosition(p.data(), point, subId, pcoords, d2, weights_.data()) == -1)
                continue;
            // Strictly closer wins, and at equal distance the lower id does, so the order of the
            // candidates has no effect. If cells 12, 7 and 30 share the nearest vertex and the
            // locator found 12, the answer is 7.
            if (d2 < bestDist2 || (d2 == bestDist2 && id < best)) {
                best = id;
                bestDist2 = d2;
                std::copy(point, point + 3, closest);
            }
        }
        return best;
    }

    /// Squared distance from `p` to the bounding box of cell `id`.
    double boxDistance2(vtkIdType id, const Vec3& p) const
    {
        double bounds[6];
        surface_->GetCellBounds(id, bounds);
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double out = std::max({bounds[2 * k] - p[k], p[k] - bounds[2 * k + 1], 0.0});
            d2 += out * out;
        }
        return d2;
    }

    void buildRims()
    {
        auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
        edges->SetInputData(surface_);
        edges->BoundaryEdgesOn();
        edges->FeatureEdgesOff();
        edges->NonManifoldEdgesOff();
        edges->ManifoldEdgesOff();
        edges->Update();
        // Without boundary edges the rim locator stays null, and clearance() then looks at
        // obstacles alone.
        if (edges->GetOutput()->GetNumberOfCells() == 0)
            return;
        rims_ = vtkSmartPointer<vtkPolyData>::New();
        rims_->ShallowCopy(edges->GetOutput());
        rimLocator_ = vtkSmartPointer<vtkStaticCellLocator>::New();
        rimLocator_->SetDataSet(rims_);
        geom::buildLocatorSerially(rimLocator_);
    }

    void buildObstacles(const std::vector<std::array<double, 3>>& keepOut)
    {
        if (cellSet_) {
            auto ids = vtkSmartPointer<vtkIdList>::New();
            // Every cell outside the set becomes an obstacle at its centroid, not just the strided
            // samples, so holes keep their distance from the border of the set as they do from a
            // rim.
            for (vtkIdType c = 0; c < surface_->GetNumberOfCells(); ++c) {
                if (!inSet(c))
                    obstacles_.push_back(cellCentroid(surface_, c, ids));
            }
        }
        obstacles_.insert(obstacles_.end(), keepOut.begin(), keepOut.end());
        // Done after both kinds of obstacle are in the vector, because the grid stores positions
        // in it.
        for (std::size_t i = 0; i < obstacles_.size(); ++i)
            obstacleGrid_.insert(obstacles_[i], static_cast<int>(i));
    }

    // Surface, cell set and cancel flag are borrowed and must outlive the context.
    vtkPolyData* surface_;
    const HoleCellSet* cellSet_;
    const std::atomic<bool>* cancel_;
    mutable unsigned polls_ = 0;
    mutable bool stopped_ = false;
    vtkNew<vtkStaticCellLocator> locator_;
    // The const queries write to this cell, rimCell_, candidates_ and weights_ as scratch space. A
    // context therefore serves one thread at a time.
    vtkNew<vtkGenericCell> surfaceCell_;
    vtkNew<vtkGenericCell> rimCell_;
    vtkNew<vtkIdList> candidates_;
    mutable std::vector<double> weights_;
    vtkDataArray* cellNormals_ = nullptr;
    vtkSmartPointer<vtkPolyData> rims_;
    vtkSmartPointer<vtkStaticCellLocator> rimLocator_;
    std::vector<Vec3> obstacles_;
    HoleHashGrid obstacleGrid_;
};

bool usable(vtkPolyData* surface)
{
    return surface && surface->GetNumberOfCells() > 0 && surface->GetNumberOfPoints() > 0;
}

PatternPoint toPatternPoint(const Vec3& centre, const Vec3& normal, double radius)
{
    PatternPoint p;
    p.position = centre;
    p.normal = normal;
    p.radius = radius;
    return p;
}

} // namespace

HoleHashGrid::HoleHashGrid(double cellSize)
    : h_(cellSize)
{
}

std::int32_t HoleHashGrid::cellIndex(double x) const
{
    // floor, not a cast, so that cells on both sides of zero have the same size: with an edge of
    // 8, x = -0.5 falls into cell -1 and x = 0.5 into cell 0.
    const double f = std::floor(x / h_);
    // Far-off or non-finite coordinates land in the outermost cells.
    if (!(f > static_cast<double>(std::numeric_limits<std::int32_t>::min())))
        return std::numeric_limits<std::int32_t>::min();
    if (f > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(f);
}

std::int64_t HoleHashGrid::key(std::int64_t ix, std::int64_t iy, std::int64_t iz)
{
    // Different cells can share a key, so a lookup may return points that are far away. The
    // callers here measure the real distance of what they get, which makes that harmless. The
    // products need 64 bits: an index near 2^31 times these factors would overflow 32.
    return (ix * 73856093) ^ (iy * 19349663) ^ (iz * 83492791);
}

void HoleHashGrid::insert(const std::array<double, 3>& p, int index)
{
    cells_[key(cellIndex(p[0]), cellIndex(p[1]), cellIndex(p[2]))].push_back(index);
}

namespace {

struct LatticeHole {
    Vec3 centre;
    Vec3 normal;
    // Direction in which the hole looks for its first neighbour; the other five follow at 60
    // degree turns.
    Vec3 tangent;
    double radius;
};

struct Seed {
    Vec3 centroid;
    double clearance;
};

/// The tangent carried from a hole to its neighbour: u made tangent to n'.
Vec3 carriedTangent(const Vec3& u, const Vec3& n2)
{
    // Handing the tangent on, instead of choosing a new one at each hole, keeps neighbouring
    // holes' six directions aligned, so rows continue over a bend.
    const Vec3 t = sub(u, scale(n2, dot(u, n2)));
    const double len = norm(t);
    return len >= 1e-6 ? scale(t, 1.0 / len) : crossFallback(n2);
}

} // namespace

namespace {

/// The lattice after the entry checks; empty when cancelled.
std::vector<PatternPoint> latticeChecked(vtkPolyData* surface, const HoleParams& params,
    const HoleCellSet* cellSet, const std::atomic<bool>* cancel)
{
    const LayoutContext ctx(surface, params, cellSet, cancel);
    const Derived& d = ctx.d;
    PlacedHoles placed(d.spacing);
    std::vector<LatticeHole> holes;

    std::vector<Seed> seeds;
    for (const Vec3& g : ctx.sampleCentroids()) {
        if (ctx.cancelled())
            return {};
        const double c = ctx.clearance(g);
        if (c >= d.threshold)
            seeds.push_back({g, c});
    }
    // Stable, so that equal clearances keep cell order and preview and cut agree.
    std::stable_sort(
        seeds.begin(), seeds.end(), [](const Seed& a, const Seed& b) { return a.clearance > b.clearance; });

    std::vector<std::size_t> queue;
    // Keeps the hole list, the conflict grid and the work queue in step. The queue holds indices
    // into `holes`.
    const auto place = [&](const LatticeHole& hole) {
        holes.push_back(hole);
        placed.add(hole.centre, hole.radius);
        queue.push_back(holes.size() - 1);
    };

    // Seeds come with the largest clearance first, and each one that still fits starts a new
    // growth. Later seeds fill parts that earlier growth could not reach, such as a separate piece
    // of the surface or the far side of a narrow place.
    for (const Seed& seed : seeds) {
        if (ctx.cancelled())
            return {};
        if (placed.conflicts(seed.centroid, d.radius(seed.clearance), d.gap))
            continue;
        const std::optional<Projection> start = ctx.project(seed.centroid);
        if (!start)
            continue;
        // Measured again, because the centroid of a cell that is not flat can lie off the surface,
        // and the radius must fit the point where the hole really goes.
        const double c = ctx.clearance(start->point);
        if (c < d.threshold)
            continue;
        const double r = d.radius(c);
        if (placed.conflicts(start->point, r, d.gap) || !ctx.clearOfFolds(start->point, start->normal, r, c))
            continue;
        queue.clear();
        place({start->point, start->normal, perpendicular(start->normal), r});

        // The queue grows while this loop runs, so it goes by index and looks at the size each
        // time. Holes are expanded in the order they were placed, ring after ring around the seed.
        for (std::size_t head = 0; head < queue.size(); ++head) {
            if (ctx.cancelled())
                return {};
            // A copy on purpose: place() appends to `holes`, which can move its elements while
            // this hole is still in use.
            const LatticeHole from = holes[queue[head]];
            const Vec3 v = cross(from.normal, from.tangent);
            // Leaves one gap between two holes of this hole's radius: radius 3 and gap 2 give a
            // step of 8.
            const double step = 2.0 * from.radius + d.gap;
            for (int i = 0; i < 6; ++i) {
                const double theta = i * (std::numbers::pi / 3.0);
                const Vec3 q = add(from.centre,
                    scale(add(scale(from.tangent, std::cos(theta)), scale(v, std::sin(theta))), step));
                const std::optional<Projection> next = ctx.project(q);
                if (!next || !ctx.inSet(next->cell))
                    continue;
                // Refuses a projection that landed on another part of the surface. With a step of
                // 8 the new point may be at most 13.6 away, and its normal may turn by no more
                // than about 78 degrees.
                if (distance2(next->point, from.centre) > (1.7 * step) * (1.7 * step)
                    || dot(next->normal, from.normal) < 0.2)
                    continue;
                const double cn = ctx.clearance(next->point);
                if (cn < d.threshold)
                    continue;
                const double rn = d.radius(cn);
                if (placed.conflicts(next->point, rn, d.gap)
                    || !ctx.clearOfFolds(next->point, next->normal, rn, cn))
                    continue;
                place({next->point, next->normal, carriedTangent(from.tangent, next->normal), rn});
            }
        }
    }

    std::vector<PatternPoint> out;
    out.reserve(holes.size());
    for (const LatticeHole& h : holes)
        out.push_back(toPatternPoint(h.centre, h.normal, h.radius));
    return out;
}

} // namespace

namespace {

struct Sphere {
    Vec3 centre;
    double radius;
};

/// Least-squares sphere x²+y²+z² = a·x + b·y + c·z + e through the samples
/// (normal equations, Gaussian elimination with partial pivoting); falls back
/// to the samples' centroid and mean distance when the fit is far off.
std::optional<Sphere> fitSphere(const std::vector<Vec3>& samples)
{
    const auto x = geom::fitAlgebraicSphere(samples.size(), [&samples](std::size_t i) { return samples[i]; });
    if (!x)
        return std::nullopt;

    const auto meanDistance = [&samples](const Vec3& c) {
        double sum = 0.0;
        for (const Vec3& p : samples)
            sum += std::sqrt(distance2(p, c));
        return sum / static_cast<double>(samples.size());
    };
    // A sphere around m satisfies x² + y² + z² = 2m·p + constant, so the centre is half of the
    // three linear coefficients. The radius is taken as the mean distance of the samples, not from
    // the constant term.
    Sphere s {{0.5 * (*x)[0], 0.5 * (*x)[1], 0.5 * (*x)[2]}, 0.0};
    s.radius = meanDistance(s.centre);
    if (s.radius > 0.001) {
        double spread = 0.0;
        for (const Vec3& p : samples)
            spread += std::fabs(std::sqrt(distance2(p, s.centre)) - s.radius);
        // With a radius of 100 the fit is given up when the samples are on average more than 15
        // away from the sphere.
        if (spread / static_cast<double>(samples.size()) > 0.15 * s.radius) {
            Vec3 centroid {0.0, 0.0, 0.0};
            for (const Vec3& p : samples)
                centroid = add(centroid, p);
            s.centre = scale(centroid, 1.0 / static_cast<double>(samples.size()));
            s.radius = meanDistance(s.centre);
        }
    }
    if (s.radius < 0.001)
        return std::nullopt;
    return s;
}

Vec3 directionFrom(const Vec3& c, const Vec3& p)
{
    const Vec3 d = sub(p, c);
    const double len = norm(d);
    return len > 1e-12 ? scale(d, 1.0 / len) : d;
}

/// One spiral run on the fitted sphere: places the holes that pass the
/// surface, clearance and conflict tests.
class SpiralPlacer {
public:
    SpiralPlacer(const LayoutContext& ctx, const Sphere& sphere, std::vector<PatternPoint>& out)
        : ctx_(ctx)
        , sphere_(sphere)
        , placed_(ctx.d.spacing)
        , out_(out)
    {
    }

    /// Tries the sphere point in direction `dir`; `radiusCap` bounds the radius.
    /// True when a hole was placed.
    bool tryPlace(const Vec3& dir, double radiusCap)
    {
        if (ctx_.cancelled())
            return false;
        const Vec3 target = add(sphere_.centre, scale(dir, sphere_.radius));
        const std::optional<Projection> hit = ctx_.project(target);
        if (!hit || !ctx_.inSet(hit->cell))
            return false;
        // The normal must lean to the outer side, within about 81 degrees of the ray from the
        // centre, and the surface point must be within 0.6 radii of the target. This turns away
        // points that projection pulled in from elsewhere, for instance across an opening.
        if (dot(hit->normal, dir) < 0.15 || std::sqrt(distance2(hit->point, target)) > 0.6 * sphere_.radius)
            return false;
        const double c = ctx_.clearance(hit->point);
        if (c < ctx_.d.threshold)
            return false;
        // The smaller value wins, so a generous cap does not enlarge a hole near a rim, and ample
        // clearance does not undo the shrinking of a patch.
        const double r = std::min(ctx_.d.radius(c), radiusCap);
        if (placed_.conflicts(hit->point, r, ctx_.d.gap))
            return false;
        placed_.add(hit->point, r);
        out_.push_back(toPatternPoint(hit->point, hit->normal, r));
        return true;
    }

    bool cancelled() const { return ctx_.cancelled(); }

    double distanceToNearestHole(const Vec3& p) const
    {
        // Goes through all centres, since the nearest hole may lie well beyond what the grid looks
        // up. Before the first hole the result is kInfinite.
        double best = kInfinite;
        for (const Vec3& c : placed_.centres)
            best = std::min(best, distance2(p, c));
        return best < kInfinite ? std::sqrt(best) : kInfinite;
    }

    /// A golden-angle patch around the direction of `start`, radii also
    /// shrinking with the arc from the patch centre to the farthest sample.
    void growPatch(const Vec3& start, const std::vector<Vec3>& samples)
    {
        const Derived& d = ctx_.d;
        const double R = sphere_.radius;
        const Vec3 a = directionFrom(sphere_.centre, start);
        const Vec3 u = perpendicular(a);
        const Vec3 v = cross(a, u);
        double maxArc = 0.0;
        for (const Vec3& s : samples)
            maxArc = std::max(
                maxArc, R * std::acos(std::clamp(dot(directionFrom(sphere_.centre, s), a), -1.0, 1.0)));
        if (maxArc < 0.001)
            return;
        const double step = d.spacing / 1.4;
        int misses = 0;
        for (int k = 0; k < 100000 && !ctx_.cancelled(); ++k) {
            // The part of a sphere within angle phi of an axis has the area 2πR²(1 - cos phi), so
            // letting t = 1 - cos phi grow evenly gives each point the same area. With a step of 5
            // and R = 100 the first points lie about 3.5 and 6.1 from the patch centre.
            const double t = (k + 0.5) * step * step / (2.0 * R * R);
            // Keeps the argument of acos above -1.
            if (t > 1.999)
                break;
            const double phi = std::acos(1.0 - t);
            if (phi > 2.61799)
                break;
            const double arc = R * phi;
            // Points only move outwards, so nothing beyond the farthest sample is worth trying.
            // The miss counter is reset by each placed hole; 601 failures in a row end the patch.
            if (arc > maxArc || misses > 600)
                break;
            ++misses;
            const double theta = k * kGoldenAngle;
            const Vec3 dir = add(scale(a, std::cos(phi)),
                scale(add(scale(u, std::cos(theta)), scale(v, std::sin(theta))), std::sin(phi)));
            const double cap = d.rMax - (d.rMax - d.rMin) * helmet::smoothstep(arc / maxArc);
            if (tryPlace(dir, cap))
                misses = 0;
        }
    }

private:
    const LayoutContext& ctx_;
    Sphere sphere_;
    // Lives as long as the placer, so patches grown one after another also keep clear of each
    // other's holes.
    PlacedHoles placed_;
    std::vector<PatternPoint>& out_;
};

void spiralOverWholeSurface(
    SpiralPlacer& placer, const Sphere& sphere, const std::vector<Vec3>& samples, double spacing)
{
    Vec3 axis {0.0, 0.0, 0.0};
    for (const Vec3& s : samples)
        axis = add(axis, directionFrom(sphere.centre, s));
    const double len = norm(axis);
    // On a closed ball the sample directions can cancel out; +Z then serves as the axis.
    axis = len > 1e-12 ? scale(axis, 1.0 / len) : Vec3 {0.0, 0.0, 1.0};
    const Vec3 u = perpendicular(axis);
    const Vec3 v = cross(axis, u);

    std::vector<double> heights;
    heights.reserve(samples.size());
    for (const Vec3& s : samples)
        heights.push_back(dot(directionFrom(sphere.centre, s), axis));
    // Heights are cosines of the angle to the axis. Taking the values at 1 and 99 percent keeps a
    // few stray samples from stretching the range: of 1001 sorted heights, numbers 10 and 990 are
    // used. The indexing needs at least one sample, and spiralChecked asks for eight.
    std::sort(heights.begin(), heights.end());
    const std::size_t m = heights.size();
    const double lo = heights[static_cast<std::size_t>(std::floor((m - 1) * 0.01))];
    const double hi = heights[static_cast<std::size_t>(std::floor((m - 1) * 0.99))];
    const double span = hi - lo;
    if (span < 0.0001)
        return;
    // The sphere's area between the two heights is 2πR² times the span. For R = 100, span 1.5 and
    // spacing 10 the formula gives 358 points. It is clamped before the cast so that a huge value
    // does not overflow the int.
    const double wanted = std::floor(
        2.0 * std::numbers::pi * sphere.radius * sphere.radius * span * 0.38 / (spacing * spacing));
    const int count = static_cast<int>(std::clamp(wanted, 1.0, 100000.0));
    for (int i = 0; i < count; ++i) {
        // After a cancel tryPlace() only returns false, so the loop needs its own way out.
        if (i % 256 == 0 && placer.cancelled())
            return;
        // Equal steps in height cut a sphere into bands of equal area, which spreads the points
        // evenly. With hi = 1, span 1.5 and three points the heights are 0.75, 0.25 and -0.25.
        const double z = hi - (i + 0.5) * span / count;
        const double rho = std::sqrt(std::max(1.0 - z * z, 0.0));
        const double theta = i * kGoldenAngle;
        const Vec3 dir
            = add(scale(axis, z), scale(add(scale(u, std::cos(theta)), scale(v, std::sin(theta))), rho));
        placer.tryPlace(dir, kInfinite);
    }
}

void spiralOverRegion(SpiralPlacer& placer, const LayoutContext& ctx, const std::vector<Vec3>& samples)
{
    std::vector<double> clearances;
    clearances.reserve(samples.size());
    for (const Vec3& s : samples) {
        if (ctx.cancelled())
            return;
        clearances.push_back(ctx.clearance(s));
    }
    const auto best = std::max_element(clearances.begin(), clearances.end());
    // Also ends here when no sample has room for even the smallest hole.
    if (best == clearances.end() || *best < ctx.d.threshold)
        return;
    placer.growPatch(samples[static_cast<std::size_t>(best - clearances.begin())], samples);

    // One patch may not fill an elongated or branched region, so up to three more start at the
    // usable sample farthest from the holes placed so far. With a spacing of 8 this stops once
    // that sample is closer than 12.8 to a hole.
    for (int patch = 0; patch < 3 && !ctx.cancelled(); ++patch) {
        std::optional<std::size_t> farthest;
        double farthestDistance = -1.0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (clearances[i] < ctx.d.threshold)
                continue;
            const double dist = placer.distanceToNearestHole(samples[i]);
            if (dist > farthestDistance) {
                farthestDistance = dist;
                farthest = i;
            }
        }
        if (!farthest || farthestDistance < 1.6 * ctx.d.spacing)
            return;
        placer.growPatch(samples[*farthest], samples);
    }
}

/// The spiral after the entry checks; empty when cancelled.
std::vector<PatternPoint> spiralChecked(vtkPolyData* surface, const HoleParams& params,
    const HoleCellSet* cellSet, const std::atomic<bool>* cancel)
{
    const LayoutContext ctx(surface, params, cellSet, cancel);
    const std::vector<Vec3> samples = ctx.sampleCentroids();
    if (samples.size() < 8 || ctx.cancelled())
        return {};
    const std::optional<Sphere> sphere = fitSphere(samples);
    if (!sphere)
        return {};
    std::vector<PatternPoint> out;
    SpiralPlacer placer(ctx, *sphere, out);
    if (cellSet)
        spiralOverRegion(placer, ctx, samples);
    else
        spiralOverWholeSurface(placer, *sphere, samples, ctx.d.spacing);
    // A cancel leaves only part of the holes in `out`, so they are dropped.
    if (ctx.cancelled())
        return {};
    return out;
}

double surfaceArea(vtkPolyData* surface)
{
    double area = 0.0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        surface->GetCellPoints(c, ids);
        const vtkIdType n = ids->GetNumberOfIds();
        if (n < 3)
            continue;
        double p0[3];
        surface->GetPoint(ids->GetId(0), p0);
        // The cell is split into a fan of triangles around its first point, which is exact for
        // triangles and flat convex polygons.
        for (vtkIdType k = 1; k + 1 < n; ++k) {
            double p1[3], p2[3];
            surface->GetPoint(ids->GetId(k), p1);
            surface->GetPoint(ids->GetId(k + 1), p2);
            area += 0.5
                * norm(cross(sub({p1[0], p1[1], p1[2]}, {p0[0], p0[1], p0[2]}),
                    sub({p2[0], p2[1], p2[2]}, {p0[0], p0[1], p0[2]})));
        }
    }
    return area;
}

/// Why a layout cannot run on this surface with these parameters; empty
/// when it can. Checks the surface last: it is the only costly check.
UserReason unusableLayoutInput(vtkPolyData* surface, const HoleParams& params)
{
    const std::pair<const char*, double> values[] = {{"hsd_hole_layout_failure_min_radius", params.minRadiusMm},
        {"hsd_hole_layout_failure_max_radius", params.maxRadiusMm},
        {"hsd_hole_layout_failure_falloff", params.falloffMm},
        {"hsd_hole_layout_failure_bridge_gap", params.bridgeGapMm},
        {"hsd_hole_layout_failure_border", params.borderOffsetMm}};
    // Negative values inside the range pass, because Derived raises them to its minimums.
    for (const auto& [key, value] : values)
        if (!geom::finiteInRange(value, -geom::kMaxExtentMm, geom::kMaxExtentMm))
            return {key, {}, std::string("hole layout: ") + key + " = " + std::to_string(value)};
    for (const auto& p : params.keepOutPoints)
        if (!geom::finitePoint(p))
            return {"hsd_hole_layout_failure_keep_out", {}, "hole layout: a keep-out point is not finite"};
    // The second test only picks the message: either some point is not finite, or the points are
    // finite but out of scale.
    if (!geom::pointsUsable(surface))
        return geom::allPointsFinite(surface)
            ? UserReason {"hsd_hole_layout_failure_out_of_scale", {}, "hole layout: shell out of scale"}
            : UserReason {"hsd_hole_layout_failure_not_finite", {}, "hole layout: a shell point is not finite"};
    const geom::NearMesh near = geom::withoutFarPoints(surface);
    if (near.farPointCount > 0) {
        const std::string count = std::to_string(near.farPointCount);
        return {"hsd_hole_layout_failure_far_points_fmt", {count}, "hole layout: " + count + " far points"};
    }
    const Derived d(params);
    const double smallest = 2.0 * d.rMin + d.gap;
    // Estimates the count from the smallest possible holes, each taking 0.866 × smallest² of area.
    // Radius 1 and gap 1 give 7.794 mm² each, so 80000 mm² counts as about 10264 holes. The whole
    // surface is counted even when the layout is limited to a cell set, and rMin of at least 0.05
    // keeps the divisor above zero.
    if (surfaceArea(surface) / (0.866 * smallest * smallest) > kMaxHoleCount) {
        const std::string most = std::to_string(static_cast<long long>(kMaxHoleCount));
        return {"hsd_hole_layout_failure_too_many_fmt", {most}, "hole layout: more than " + most + " holes"};
    }
    return {};
}

/// Runs `layout` behind the entry checks, turning a cancel and an
/// allocation failure into the result's fields.
HoleLayoutResult checkedLayout(vtkPolyData* surface, const HoleParams& params,
    const std::atomic<bool>* cancel, const std::function<std::vector<PatternPoint>()>& layout)
{
    HoleLayoutResult result;
    // A null or empty surface is not reported as a failure: the result has no points, no reason
    // and no cancel mark.
    if (!usable(surface))
        return result;
    try {
        result.failure = unusableLayoutInput(surface, params);
        if (!result.failure.empty())
            return result;
        if (cancel != nullptr && cancel->load()) {
            result.cancelled = true;
            return result;
        }
        result.points = layout();
    } catch (const std::bad_alloc&) {
        result.points.clear();
        result.failure = {"hsd_hole_layout_failure_memory", {}, "hole layout: out of memory"};
    } catch (const std::exception& e) {
        result.points.clear();
        result.failure = {"hsd_hole_layout_failure_error_fmt", {e.what()}, std::string("hole layout: ") + e.what()};
    }
    // Reads the flag directly, because the layout polls it only now and then and may have finished
    // after the cancel. Points from such a run are discarded, so a cancelled result has none.
    if (cancel != nullptr && cancel->load()) {
        result.points.clear();
        result.cancelled = true;
    }
    return result;
}

} // namespace

// Returns the points alone, so an empty list can mean refused input as well as a surface without
// room. layoutHoles() also gives the reason.
std::vector<PatternPoint> layoutHoleLattice(
    vtkPolyData* surface, const HoleParams& params, const HoleCellSet* cellSet)
{
    return checkedLayout(surface, params, nullptr, [&] {
        return latticeChecked(surface, params, cellSet, nullptr);
    }).points;
}

std::vector<PatternPoint> layoutHoleSpiral(
    vtkPolyData* surface, const HoleParams& params, const HoleCellSet* cellSet)
{
    return checkedLayout(surface, params, nullptr, [&] {
        return spiralChecked(surface, params, cellSet, nullptr);
    }).points;
}

HoleLayoutResult layoutHoles(vtkPolyData* surface, const HoleParams& params, const HoleCellSet* unionSet,
    const std::vector<HoleCellSet>& regionSets, const std::atomic<bool>* cancel)
{
    return checkedLayout(surface, params, cancel, [&]() -> std::vector<PatternPoint> {
        // The lattice takes the union of the regions and ignores the separate sets. The spiral
        // does the opposite, since each region gets its own fitted sphere.
        if (!params.spiral)
            return latticeChecked(surface, params, unionSet, cancel);
        if (regionSets.empty())
            return spiralChecked(surface, params, nullptr, cancel);
        std::vector<PatternPoint> out;
        for (const HoleCellSet& region : regionSets) {
            // An empty set would turn every cell into an obstacle and give no samples, so it is
            // skipped before the locators are built. If all sets are empty the result is empty,
            // unlike an empty list of sets, which means the whole surface.
            if (region.empty())
                continue;
            std::vector<PatternPoint> part = spiralChecked(surface, params, &region, cancel);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    });
}

std::vector<PatternPoint> computeHoleLayout(vtkPolyData* surface, const HoleParams& params,
    const HoleCellSet* unionSet, const std::vector<HoleCellSet>& regionSets)
{
    // Same layout as layoutHoles() without a cancel flag; the reason for a refusal is dropped.
    return layoutHoles(surface, params, unionSet, regionSets, nullptr).points;
}
