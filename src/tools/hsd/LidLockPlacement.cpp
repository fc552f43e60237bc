/*
 * Fits a lid lock to the shell and keeps one finished lock mesh per side. computeLidLockFrame
 * derives the lock's axes from a seam anchor; placeLidLock samples shell heights in such a frame,
 * and from that map alone finds the plate height, then the keeper tilt, then the fill, in that
 * order because each step uses the one before. A failed check sets a status key and returns before
 * any part is placed. The pads are contoured from the same map, and mergeLidLockParts joins the
 * parts. The mesh store is separate state behind its own mutex.
 */
#include "tools/hsd/LidLockPlacement.h"

#include "tools/hsd/geometry/LidCellQueries.h"
#include "tools/hsd/geometry/LidImplicitSolid.h"
#include "tools/hsd/LidLockModels.h"
#include "tools/volume/VolumeCompositionStrategy.h"

#include <vtkAbstractCellLocator.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <vector>

using lidmath::Vec3;

namespace {

// Height map under the lock: rows along s, columns along u.
constexpr int kMapRows = 199;
constexpr int kMapColumns = 75;
// The map spans s from -30.6 to 28.8 and u from -11 to 11.2. It has to contain the s ranges used
// in buildLockPad, which reach from -28.6 to 28.6, so these constants change together.
constexpr double kMapStep = 0.3;
constexpr double kMapS0 = -30.6;
constexpr double kMapU0 = -11.0;
/// Rays run from 30 mm above the frame plane to 25 mm below it.
constexpr double kLockRayAbove = 30.0;
constexpr double kLockRayBelow = 25.0;

constexpr double kLockPivot = lidlock::kPivotHeightMm;
constexpr double kMaxKeeperTilt = std::numbers::pi / 6.0;
// Low enough that a zone without samples counts as clear, both in the max with 0 and in the tilt
// test.
constexpr double kNoLockViolation = -1e30;
constexpr double kMaxFillMm = 4.0;
/// Share of a footprint's samples that must lie over the shell.
constexpr double kLockCoverage = 0.9;

/// Signed distance in (s, u) to the box [s0, s1] × [u0, u1]: outside the
/// length of the excess, inside the negative smallest margin.
double lockBoxDistance(double s, double u, double s0, double s1, double u0, double u1)
{
    // For the plate box, s = 25, u = 0 gives qs = 13.525 - 6.625 = 6.9 and qu = -0.5, so the
    // distance is 6.9. At the box centre it is -0.5, the margin to the nearer pair of sides.
    const double qs = std::fabs(s - 0.5 * (s0 + s1)) - 0.5 * (s1 - s0);
    const double qu = std::fabs(u - 0.5 * (u0 + u1)) - 0.5 * (u1 - u0);
    const double outside = std::hypot(std::max(qs, 0.0), std::max(qu, 0.0));
    return outside + std::min(std::max(qs, qu), 0.0);
}

// Lock zones in lock coordinates.
double plateBoxDistance(double s, double u)
{
    return lockBoxDistance(s, u, 4.85, 18.1, -0.5, 0.5);
}
bool inPlate(double s, double u)
{
    // Grows the box by 6.5 mm with rounded corners: s from -1.65 to 24.6, u up to 7 either way.
    return plateBoxDistance(s, u) <= 6.5;
}
bool inPinZone(double s, double u)
{
    // Reaches s = -3.6 to 3 and |u| = 3.6. The frame pad and the key band end at the same s =
    // -3.6.
    return lockBoxDistance(s, u, -2.6, 2.0, -2.6, 2.6) <= 1.0;
}
double keeperS(double s, double theta)
{
    // tiltKeeperModel sends an underside point (y, z = 0) to s = y·cos θ + pivot·sin θ. Removing
    // the sine term leaves y·cos θ, so dividing by cos θ recovers the untilted y.
    return s - kLockPivot * std::sin(theta);
}
double keeperZoneDistance(double s, double u, double theta)
{
    // Measured in the keeper's own untilted length, about its middle at -20.3. The added 2.2
    // narrows the zone: lying flat, it spans s = -24.6 to -16 at the 6.5 limit.
    const double q = std::fabs(keeperS(s, theta) / std::cos(theta) + 20.3) + 2.2;
    return std::hypot(std::max(std::fabs(u) - 0.5, 0.0), q);
}
bool inKeeper(double s, double u, double theta)
{
    return keeperZoneDistance(s, u, theta) <= 6.5;
}
bool inKeyBand(double s, double u, double theta)
{
    // Spans the gap between the keeper's near end, drawn in by the tilt, and the pin zone. At 30°
    // it starts at s = -13.86.
    return s >= -16.0 * std::cos(theta) && s <= -3.6 && std::fabs(u) <= 3.6;
}
/// Height of the tilted keeper's underside above the frame plane at s.
double keeperUnderside(double t, double s, double theta)
{
    // Height of the turned point z = 0, matching tiltKeeperModel. At 30° the keeper's middle lies
    // at s = -16.15 and 9.77 mm below t, so tilting lowers the keeper towards the shell.
    return t + (1.0 - std::cos(theta)) * kLockPivot + std::tan(theta) * keeperS(s, theta);
}
/// Height of the laid-down key's underside above the frame plane at s.
double keyUnderside(double t, double s, double theta)
{
    // The underside runs 2.5 mm from the pivot axis, measured square to the key, hence the
    // division by cos θ for a vertical distance. Flat, it is 0.354 mm above t.
    return t + kLockPivot + std::tan(theta) * s - 2.5 / std::cos(theta);
}

/// Heights of the shell above the frame plane (plus the offset), NaN where
/// no ray hit.
class LockHeightMap {
public:
    static double sAt(int row) { return kMapS0 + kMapStep * row; }
    static double uAt(int column) { return kMapU0 + kMapStep * column; }

    void sample(const LidLockFrame& frame, vtkAbstractCellLocator* locator, double offset)
    {
        // Resets every cell, so the map can be sampled again. NaN marks a miss because 0 is a
        // valid height.
        values_.assign(
            static_cast<std::size_t>(kMapRows * kMapColumns), std::numeric_limits<double>::quiet_NaN());
        vtkNew<vtkGenericCell> cell;
        for (int i = 0; i < kMapRows; ++i)
            for (int j = 0; j < kMapColumns; ++j) {
                const Vec3 p
                    = lidmath::madd(lidmath::madd(frame.origin, uAt(j), frame.along), sAt(i), frame.across);
                const Vec3 from = lidmath::madd(p, kLockRayAbove, frame.normal);
                const Vec3 to = lidmath::madd(p, -kLockRayBelow, frame.normal);
                double r = 0.0;
                vtkIdType cellId = -1;
                // r runs from 0 at the upper end to 1 at the lower, so r = 0.5 means 30 - 27.5 =
                // 2.5 mm above the frame plane, before the offset.
                if (lidmath::segmentHit(locator, cell, from, to, r, cellId))
                    values_[index(i, j)] = kLockRayAbove - (kLockRayAbove + kLockRayBelow) * r + offset;
            }
    }

    double value(int row, int column) const { return values_[index(row, column)]; }

    /// The value of the map cell nearest to (s, u), clamped into the map.
    double nearest(double s, double u) const
    {
        // A point off the map reads its border cell: s = 40 rounds to row 235 and is clamped to
        // 198. sample() must have run first, as the vector starts empty.
        const int row = std::clamp(static_cast<int>(std::lround((s - kMapS0) / kMapStep)), 0, kMapRows - 1);
        const int column
            = std::clamp(static_cast<int>(std::lround((u - kMapU0) / kMapStep)), 0, kMapColumns - 1);
        return value(row, column);
    }

    /// Calls visit(s, u, value) for every cell, value NaN where missing.
    template <typename Visit> void forEach(Visit&& visit) const
    {
        for (int i = 0; i < kMapRows; ++i)
            for (int j = 0; j < kMapColumns; ++j)
                visit(sAt(i), uAt(j), value(i, j));
    }

private:
    static std::size_t index(int row, int column)
    {
        return static_cast<std::size_t>(row * kMapColumns + column);
    }
    std::vector<double> values_;
};

/// Largest `excess(s, value)` over the cells of a zone that have a value;
/// kNoLockViolation when there are none.
template <typename InZone, typename Excess>
double largestExcess(const LockHeightMap& map, InZone&& inZone, Excess&& excess)
{
    double largest = kNoLockViolation;
    map.forEach([&](double s, double u, double v) {
        // The NaN test must stay: missing cells have no height to compare and are left to the
        // coverage checks.
        if (!std::isnan(v) && inZone(s, u))
            largest = std::max(largest, excess(s, v));
    });
    return largest;
}

/// The largest tilt in [0, 30°] at which `violation` stays ≤ 0, to 30
/// bisection steps (violation grows with the tilt).
template <typename Violation> double largestClearTilt(Violation&& violation)
{
    if (violation(kMaxKeeperTilt) <= 0.0)
        return kMaxKeeperTilt;
    // Tilt 0 is taken as clear without a test. placeLidLock guarantees this by first raising the
    // plate until the flat keeper and key clear the shell.
    double lo = 0.0;
    double hi = kMaxKeeperTilt;
    // Thirty halvings narrow 30° to about 3e-8 degrees. The lower bound is returned because it is
    // the side known to be clear.
    for (int step = 0; step < 30; ++step) {
        const double mid = 0.5 * (lo + hi);
        (violation(mid) > 0.0 ? hi : lo) = mid;
    }
    return lo;
}

/// Share of a zone's cells that have a value: false when the zone is empty or
/// less than 90 % of it lies over the shell.
template <typename InZone> bool coveredByShell(const LockHeightMap& map, InZone&& inZone)
{
    int cells = 0;
    int withValue = 0;
    map.forEach([&](double s, double u, double v) {
        if (!inZone(s, u))
            return;
        ++cells;
        withValue += std::isnan(v) ? 0 : 1;
    });
    // Of 100 cells at least 90 must have a value. The first test is needed because an empty zone
    // would otherwise pass as 0 <= 0.
    return cells > 0 && kLockCoverage * cells <= withValue;
}

/// A pad under the frame plate (`underFrame`) or under the tilted keeper: an
/// implicit solid that reaches 0.8 mm into the shell, stops below the part
/// and widens by 0.8 mm per mm below its top. Null when it comes out empty.
vtkSmartPointer<vtkPolyData> buildLockPad(
    const LockHeightMap& map, const LidLockFrame& frame, double t, double theta, bool underFrame)
{
    // Each range is the part's zone plus 4 mm at both ends for the widening. With the 4 mm fill
    // limit, a pad is up to 4.3 mm deep under its part and widens by 3.44 mm.
    const double sFrom = underFrame ? -5.65 : -24.6 * std::cos(theta) - 4.0;
    const double sTo = underFrame ? 28.6 : -16.0 * std::cos(theta) + kLockPivot + 4.0;
    double mapMin = std::numeric_limits<double>::infinity();
    map.forEach([&](double s, double, double v) {
        if (s >= sFrom && s <= sTo && !std::isnan(v))
            mapMin = std::min(mapMin, v);
    });
    // Still infinite when no ray hit within the range; the grid size below would then be
    // meaningless.
    if (!std::isfinite(mapMin))
        return nullptr;
    auto topAt = [&](double s, double u) {
        // Heights here count from the plate base, so t is passed as 0 below. The pad stays 0.5 mm
        // under the part, and 1.2 mm under the base in the pin zone.
        if (underFrame)
            return inPinZone(s, u) ? -1.2 : -0.5;
        return keeperUnderside(0.0, s, theta) - 0.5;
    };
    // The tilted underside rises with s, so its highest point is at sTo. The 0.6 mm margins here
    // and at the bottom keep the solid off the grid's ends, so its surface can close.
    const double gridTop = (underFrame ? -0.5 : std::max(topAt(sTo, 0.0), -0.5)) + 0.6;
    const double gridBottom = mapMin - t - 0.8 - 0.6;

    lidmath::FieldGrid grid;
    // Grid axes are u, s, z, the same order as the field's arguments and the placement's axes.
    grid.origin = {kMapU0, sFrom, gridBottom};
    grid.spacing = 0.25;
    // 89 samples make 88 steps of 0.25, so u runs from -11 to 11. The factor 4.0 is the inverse of
    // the spacing and must change with it.
    grid.samples = {89, static_cast<int>(std::ceil((sTo - sFrom) * 4.0)) + 1,
        static_cast<int>(std::ceil((gridTop - gridBottom) * 4.0)) + 1};
    auto field = [&](double u, double s, double z) {
        const double v = map.nearest(s, u);
        // Positive means outside, so no pad grows where no shell lies below.
        if (std::isnan(v))
            return 1.0;
        const double top = topAt(s, u);
        const double bottom = v - t - 0.8;
        const double zone = underFrame ? plateBoxDistance(s, u) - 6.5 : keeperZoneDistance(s, u, theta) - 6.5;
        // Cuts the frame pad off below s = -3.6 and the keeper pad above s = -6.4. The seam anchor
        // lies at s = -5, so each pad ends 1.4 mm short of it and the two never bridge the seam.
        const double side = underFrame ? -3.6 - s : s + 6.4;
        // The maximum intersects all the limits. The last term lets the zone grow with depth: 2 mm
        // below the top it reaches 1.6 mm further out. Above the top the growth is held at 0.
        return std::max({side, z - top, bottom - z, zone - 0.8 * std::max(top - z, 0.0)});
    };
    // Heights are relative to the plate base: the pad is placed like a model at t.
    const lidmath::LocalFrame placement {
        lidmath::madd(frame.origin, t, frame.normal), frame.along, frame.across, frame.normal};
    return lidmath::contourImplicitSolid(grid, field, placement, 20);
}

struct LockMeshStore {
    std::mutex mutex;
    vtkSmartPointer<vtkPolyData> right;
    vtkSmartPointer<vtkPolyData> left;
};

LockMeshStore& lockMeshStore()
{
    // Created on first use with both sides null.
    static LockMeshStore store;
    return store;
}

} // namespace

LidLockPlacement placeLidLock(
    const LidLockFrame& frame, vtkPolyData* mesh, vtkAbstractCellLocator* locator, double heightOffsetMm)
{
    LidLockPlacement result;
    // Stands for the early return on a null mesh or locator; later exits replace or clear it.
    result.statusKey = "hsd_lid_status_auto_failed";
    const lidlock::Models& models = lidlock::loadLidLockModels();
    if (!models.complete()) {
        result.statusKey = "hsd_lid_status_no_model";
        return result;
    }
    if (!mesh || !locator)
        return result;

    LockHeightMap map;
    map.sample(frame, locator, heightOffsetMm);

    // Plate height: clear of the shell under the plate and the pin zone.
    int plateCells = 0;
    int plateHits = 0;
    double lowest = std::numeric_limits<double>::infinity();
    double t = -std::numeric_limits<double>::infinity();
    map.forEach([&](double s, double u, double v) {
        const bool plate = inPlate(s, u);
        const bool pin = inPinZone(s, u);
        if (plate) {
            ++plateCells;
            if (!std::isnan(v)) {
                ++plateHits;
                // Only plate cells count here; pin cells outside the plate zone affect the height
                // but not the fill.
                lowest = std::min(lowest, v);
            }
        }
        // The pin zone needs 1 mm of clearance and wins where both zones overlap. Shell heights of
        // 0.4 there and 1.2 under the rest of the plate ask for 1.4 and 1.25, so t becomes 1.4.
        if (!std::isnan(v) && (plate || pin))
            t = std::max(t, v + (pin ? 1.0 : 0.05));
    });
    if (plateCells == 0 || kLockCoverage * plateCells > plateHits || !std::isfinite(t)) {
        result.statusKey = "hsd_lid_status_lock_off_edge";
        return result;
    }
    // The keeper and the key lying flat must clear the shell as well.
    t += std::max(0.0,
        largestExcess(
            map, [](double s, double u) { return inKeeper(s, u, 0.0); },
            [&](double, double v) { return v - t + 0.05; }));
    // Starts from the t already raised for the keeper. The flat key's underside is at t + 0.354
    // and needs 0.5 mm of clearance, so the shell may reach t - 0.146: with v = 2 and t = 1.5, t
    // rises by 0.646.
    t += std::max(0.0,
        largestExcess(
            map, [](double s, double u) { return inKeyBand(s, u, 0.0); },
            [&](double, double v) { return v - t - (kLockPivot - 2.5 - 0.5); }));

    // Tilts the keeper down until its underside is 0.05 mm from the shell at the tightest cell, or
    // to 30°. The clearance must equal the one used for the flat keeper above, or tilt 0 might not
    // be clear.
    const double keeperTilt = largestClearTilt([&](double theta) {
        return largestExcess(
            map, [theta](double s, double u) { return inKeeper(s, u, theta); },
            [&](double s, double v) { return v - keeperUnderside(t, s, theta) + 0.05; });
    });
    const double keyTilt = largestClearTilt([&](double theta) {
        return largestExcess(
            map, [theta](double s, double u) { return inKeyBand(s, u, theta); },
            [&](double s, double v) { return v - (keyUnderside(t, s, theta) - 0.5); });
    });
    // One angle has to suit both parts, so the smaller limit wins.
    const double theta = std::min(keeperTilt, keyTilt);
    // Checked only now because the zone moves with the tilt: its middle goes from s = -20.3 when
    // flat to -16.15 at 30°.
    if (!coveredByShell(map, [theta](double s, double u) { return inKeeper(s, u, theta); })) {
        result.statusKey = "hsd_lid_status_lock_off_edge";
        return result;
    }

    const double keeperGap = largestExcess(
        map, [theta](double s, double u) { return inKeeper(s, u, theta); },
        [&](double s, double v) { return keeperUnderside(t, s, theta) - v; });
    // The deeper of the two gaps decides. With t = 1.4, a lowest plate cell of -1.1 and a keeper
    // gap of 3.1, the fill is 3.1 and passes the 4 mm limit.
    const double fill = std::max(t - lowest, keeperGap);
    result.plateHeight = t;
    result.keeperAngleDeg = theta * 180.0 / std::numbers::pi;
    result.fillUnderPlate = fill;
    // The measured height, angle and fill are stored before this check, so a caller can still read
    // them when the shell is too curved.
    if (fill > kMaxFillMm) {
        result.statusKey = "hsd_lid_status_lock_too_curved";
        return result;
    }

    result.frameMesh = lidlock::placeLockModel(models.frame, frame, t);
    result.keyMesh = lidlock::placeLockModel(models.key, frame, t);
    // The tilt comes first because its pivot axis is defined in lock coordinates, not in the
    // world.
    result.keeperMesh = lidlock::placeLockModel(lidlock::tiltKeeperModel(models.keeper, theta), frame, t);
    // A pad can be null, and the placement still counts as ok.
    result.framePadMesh = buildLockPad(map, frame, t, theta, true);
    result.keeperPadMesh = buildLockPad(map, frame, t, theta, false);
    result.ok = true;
    result.statusKey.clear();
    return result;
}

std::array<double, 3> averagedSurfaceNormal(vtkPolyData* mesh, vtkAbstractCellLocator* locator,
    const std::array<double, 3>& point, const std::array<double, 3>& hint)
{
    if (!mesh || !locator)
        return hint;
    // Picks a helper axis well away from the hint, since the cross product of parallel vectors is
    // zero. A hint near z uses x instead.
    const Vec3 g = std::fabs(hint[2]) < 0.9 ? Vec3 {0.0, 0.0, 1.0} : Vec3 {1.0, 0.0, 0.0};
    const Vec3 e1 = lidmath::normalized(lidmath::cross(hint, g));
    const Vec3 e2 = lidmath::cross(e1, hint);
    vtkNew<vtkGenericCell> cell;
    Vec3 sum {0.0, 0.0, 0.0};
    for (int a = -2; a <= 2; ++a)
        for (int b = -2; b <= 2; ++b) {
            // A 5 by 5 grid at 3 mm spacing, 6 mm each way, in the plane square to the hint. The
            // hint must have unit length for e2 to keep that spacing.
            const Vec3 sample = lidmath::madd(lidmath::madd(point, 3.0 * a, e1), 3.0 * b, e2);
            Vec3 closest;
            vtkIdType cellId = -1;
            if (!lidmath::closestSurfacePoint(locator, cell, sample, closest, cellId))
                continue;
            Vec3 plane;
            // A cell without a usable plane votes for the hint, while a sample with no closest
            // point is left out of the sum.
            if (lidmath::cellPlaneNormal(cell, plane) < 3) {
                sum = lidmath::add(sum, hint);
                continue;
            }
            // Unit length gives each sample the same weight whatever its triangle's size; the flip
            // below makes the result independent of the triangle's winding.
            Vec3 unit = lidmath::normalized(plane);
            if (lidmath::dot(unit, hint) < 0.0)
                unit = lidmath::scale(unit, -1.0);
            sum = lidmath::add(sum, unit);
        }
    const Vec3 averaged = lidmath::normalized(sum);
    // A unit vector gives 1 and passes; a sum without a direction falls back to the hint.
    return lidmath::dot(averaged, averaged) > 0.5 ? averaged : hint;
}

LidLockFrame computeLidLockFrame(vtkPolyData* mesh, vtkAbstractCellLocator* locator,
    const std::array<double, 3>& anchor, const std::array<double, 3>& seamNormal)
{
    LidLockFrame frame;
    if (!mesh)
        return frame;
    double bounds[6];
    mesh->GetBounds(bounds);
    // Points from the middle of the mesh's bounds to the anchor, which sets the side all later
    // normals are turned to.
    const Vec3 hint = lidmath::normalized(lidmath::sub(anchor, lidmath::boundsCentre(bounds)));
    const Vec3 minusSeam = lidmath::scale(seamNormal, -1.0);
    // The normal 16 mm from the seam on the frame's side, refined twice.
    auto sideNormal = [&](const Vec3& normalHere) {
        const Vec3 d = lidmath::rejectFrom(minusSeam, normalHere);
        const double length = lidmath::norm(d);
        // Dividing by the length makes the step 16 mm even though d is not a unit vector: a length
        // of 0.8 gives a factor of 20. The guard covers a seam normal parallel to the surface
        // normal, where d vanishes.
        const Vec3 p = length <= 1e-12 ? anchor : lidmath::madd(anchor, 16.0 / length, d);
        return averagedSurfaceNormal(mesh, locator, p, normalHere);
    };
    const Vec3 n1 = averagedSurfaceNormal(mesh, locator, anchor, hint);
    // The sampling point depends on the normal used to find it, so the second pass repeats the
    // step with the better normal.
    const Vec3 n2 = sideNormal(n1);
    const Vec3 normal = sideNormal(n2);
    frame.normal = normal;
    frame.across = lidmath::normalized(lidmath::rejectFrom(minusSeam, normal));
    // This order makes along, across and normal right-handed: across = y and normal = z give along
    // = x. Swapping the operands would mirror the placed parts.
    frame.along = lidmath::cross(frame.across, normal);
    // Puts the anchor at s = -5, with the frame plate on the positive side and the keeper beyond
    // the seam.
    frame.origin = lidmath::madd(anchor, 5.0, frame.across);
    return frame;
}

vtkSmartPointer<vtkPolyData> mergeLidLockParts(const LidLockPlacement& placement)
{
    return appendPolyDataList({placement.frameMesh, placement.keyMesh, placement.keeperMesh,
        placement.framePadMesh, placement.keeperPadMesh});
}

void setLidLockMesh(bool right, vtkSmartPointer<vtkPolyData> mesh)
{
    // Passing null empties that side and leaves the other as it is.
    LockMeshStore& store = lockMeshStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    (right ? store.right : store.left) = std::move(mesh);
}

vtkSmartPointer<vtkPolyData> lidLockMesh(bool right)
{
    LockMeshStore& store = lockMeshStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // The returned pointer keeps the mesh alive if the side is replaced later. The lock covers the
    // pointers, not the mesh contents, which are shared with the store.
    return right ? store.right : store.left;
}

void setLidLockMeshes(const LidLockPair& locks)
{
    LockMeshStore& store = lockMeshStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Both sides change under one lock, so lidLockMeshes never returns one old and one new mesh
    // from this call, as it could between two setLidLockMesh calls.
    store.right = locks.right;
    store.left = locks.left;
}

LidLockPair lidLockMeshes()
{
    LockMeshStore& store = lockMeshStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    return {store.right, store.left};
}

void clearLidLockMeshes()
{
    // An empty pair holds two null pointers, so both sides are cleared together.
    setLidLockMeshes({});
}
