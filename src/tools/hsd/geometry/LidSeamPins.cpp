/*
 * Turns seam polylines into pairs of interlocking solids by sampling, thinning, measuring and
 * contouring. The public entry refuses unusable input first, because the later steps take
 * coordinates, seam length and cut width as already checked. Candidate points are thinned to
 * spaced sites, and each site gets a local frame and a height map by ray casting. Both solids of a
 * site are contoured from that one measurement, which is what lines them up. A cancel can leave an
 * inner step with a partial list, so the builder reads the flag again at the end and drops
 * everything.
 */
#include "tools/hsd/geometry/LidSeamPins.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/FilterCancel.h"

#include "tools/hsd/geometry/LidCellQueries.h"
#include "tools/hsd/geometry/LidImplicitSolid.h"

#include <vtkAbstractCellLocator.h>
#include <vtkDataSet.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>

using lidmath::Vec3;

namespace {

constexpr double kPinSiteStartMm = 5.0; ///< first and last site this far from a polyline's ends
constexpr double kPinSiteStepMm = 0.5;
constexpr double kPinLockClearanceMm = 13.0;
constexpr double kPinSiteSpacingMm = 25.0;
// One axis height serves both blocks, so this spread adds directly to their height: on the lowest
// ground a block stands 3 + 4 + 0.6 = 7.6 mm tall at most.
constexpr double kPinMaxSpreadMm = 3.0;
/// Widest cut that pins are built across (mm): from 11.8 mm on no shell is
/// left beside the pin window, a few millimetres is what the lid tool cuts.
constexpr double kPinMaxCutWidthMm = 10.0;
/// Most seam length looked at (mm): 200,000 candidate sites. A helmet's seam
/// is well under a metre; more is a stray point on the seam.
constexpr double kPinMaxSeamLengthMm = 1e5;
constexpr std::size_t kPinCancelStride = 4096;

// Height map of a site: rows along y, columns along x.
constexpr int kPinMapRows = 61;
constexpr int kPinMapColumns = 37;
// heightAt in buildSeamPinSolid converts a coordinate to an index with the literal 4.0, which is 1
// / 0.25. A new step needs that factor changed too, as well as the row and column counts.
constexpr double kPinMapStep = 0.25;
constexpr double kPinMapY0 = -7.5;
constexpr double kPinMapX0 = -4.5;

struct PinSiteCandidate {
    Vec3 position;
    double lockDistance = 0.0;
    std::size_t polyline = 0;
    // Arc length from the start of its own polyline, so it compares only between candidates with
    // the same polyline index.
    double arc = 0.0;
};

double pinHalfGap(double cutWidth)
{
    // The extra 0.1 mm keeps each block face back from the cut's edge: a 0.8 mm cut gives 0.5, so
    // the two faces stand 1.0 mm apart.
    return cutWidth / 2.0 + 0.1;
}
double pinEnd(double cutWidth)
{
    // The tip ends 2.2 mm beyond the opposite block's face: 2.7 for a 0.8 mm cut.
    return pinHalfGap(cutWidth) + 2.2;
}

std::vector<PinSiteCandidate> pinSiteCandidates(
    const std::vector<std::vector<std::array<double, 3>>>& polylines,
    const std::vector<std::array<double, 3>>& anchors, const std::atomic<bool>* cancel)
{
    std::vector<PinSiteCandidate> candidates;
    for (std::size_t index = 0; index < polylines.size(); ++index) {
        const auto& line = polylines[index];
        if (line.size() < 2)
            continue;
        std::vector<double> cumulative(line.size(), 0.0);
        for (std::size_t i = 1; i < line.size(); ++i)
            cumulative[i] = cumulative[i - 1] + std::sqrt(lidmath::distance2(line[i - 1], line[i]));
        const double length = cumulative.back();
        // Kept across steps: the arc position only grows, so the search never has to go back to an
        // earlier segment.
        std::size_t segment = 1;
        for (int k = 0;; ++k) {
            const double a = kPinSiteStartMm + kPinSiteStepMm * k;
            // A polyline shorter than 10 mm yields no candidate, one of exactly 10 mm a single one
            // at its middle. A cancel ends only this polyline's loop; later ones stop at k = 0,
            // where the flag is read too.
            if (a > length - kPinSiteStartMm || (k % kPinCancelStride == 0 && geom::cancelled(cancel)))
                break;
            while (segment + 1 < line.size() && cumulative[segment] < a)
                ++segment;
            const double span = cumulative[segment] - cumulative[segment - 1];
            // Fraction of the way along the segment. With vertices at arc 0, 4 and 10, a = 5 lands
            // in segment 2 at f = 1/6. The test on span prevents a division by zero between
            // coincident points.
            const double f = span > 0.0 ? (a - cumulative[segment - 1]) / span : 0.0;
            const Vec3 p
                = lidmath::madd(line[segment - 1], f, lidmath::sub(line[segment], line[segment - 1]));
            // Without anchors this stays at the largest double, so every candidate passes the
            // clearance and all of them tie in the later sort.
            double nearest = std::numeric_limits<double>::max();
            for (const auto& anchor : anchors)
                nearest = std::min(nearest, std::sqrt(lidmath::distance2(p, anchor)));
            if (nearest < kPinLockClearanceMm)
                continue;
            candidates.push_back({p, nearest, index, a});
        }
    }
    return candidates;
}

std::vector<PinSiteCandidate> choosePinSites(std::vector<PinSiteCandidate> candidates)
{
    // Stability matters for ties, which keep their order along the seam. Without anchors
    // everything ties, and a straight 64 mm polyline gets sites at arc 5, 30 and 55.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const PinSiteCandidate& a, const PinSiteCandidate& b) { return a.lockDistance < b.lockDistance; });
    std::vector<PinSiteCandidate> taken;
    for (const PinSiteCandidate& c : candidates) {
        // The comparisons are strict, so sites exactly 25 mm apart are both kept. The distance in
        // space also separates sites on different polylines and near the two ends of a closed one.
        const bool crowded = std::any_of(taken.begin(), taken.end(), [&](const PinSiteCandidate& t) {
            return lidmath::distance2(t.position, c.position) < kPinSiteSpacingMm * kPinSiteSpacingMm
                || (t.polyline == c.polyline && std::fabs(t.arc - c.arc) < kPinSiteSpacingMm);
        });
        if (!crowded)
            taken.push_back(c);
    }
    return taken;
}

/// The shell's normal at a site from two rays 1.5 mm either side of the cut.
Vec3 siteSurfaceNormal(
    vtkDataSet* mesh, vtkAbstractCellLocator* locator, const Vec3& site, const Vec3& dir, const Vec3& m)
{
    vtkNew<vtkGenericCell> cell;
    Vec3 sum {0.0, 0.0, 0.0};
    // The rays start to either side because the cut may leave nothing to hit at the site itself. A
    // ray that misses adds nothing to the sum.
    for (const double side : {-1.5, 1.5}) {
        const Vec3 p = lidmath::madd(site, side, dir);
        double r = 0.0;
        vtkIdType cellId = -1;
        if (!lidmath::segmentHit(
                locator, cell, lidmath::madd(p, 20.0, m), lidmath::madd(p, -10.0, m), r, cellId))
            continue;
        Vec3 plane;
        if (cellId < 0 || lidmath::cellPlaneNormal(mesh, cellId, cell, plane) < 3) {
            sum = lidmath::add(sum, m);
            continue;
        }
        const Vec3 unit = lidmath::normalized(plane);
        // Cell winding is not relied on: a normal pointing against m is flipped first, otherwise
        // two opposite windings would cancel out.
        sum = lidmath::add(sum, lidmath::dot(unit, m) < 0.0 ? lidmath::scale(unit, -1.0) : unit);
    }
    // Two agreeing normals give a squared length of 4, a single hit gives 1. No hit, or two
    // normals that nearly cancel, falls back to the direction from the mesh centre.
    return lidmath::dot(sum, sum) > 0.25 ? lidmath::normalized(sum) : m;
}

/// Frame and height map of a site; false when the shell beside the cut has
/// a gap or is not flat enough.
bool measurePinSite(vtkDataSet* mesh, vtkAbstractCellLocator* locator, const Vec3& centre, const Vec3& dir,
    double cutWidth, SeamPinSite& site)
{
    const Vec3 m = lidmath::normalized(lidmath::sub(site.position, centre));
    const Vec3 surfaceNormal = siteSurfaceNormal(mesh, locator, site.position, dir, m);
    // Removing the part along dir makes the normal perpendicular to the seam normal; the cross
    // product then completes a right-handed x, y, z frame.
    site.normal = lidmath::normalized(lidmath::rejectFrom(surfaceNormal, dir));
    site.along = lidmath::normalized(lidmath::cross(dir, site.normal));
    site.across = dir;
    site.cutWidthMm = cutWidth;
    site.heights.assign(
        static_cast<std::size_t>(kPinMapRows * kPinMapColumns), std::numeric_limits<double>::quiet_NaN());

    vtkNew<vtkGenericCell> cell;
    const double g = pinHalfGap(cutWidth);
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool whole = true;
    for (int row = 0; row < kPinMapRows; ++row)
        for (int column = 0; column < kPinMapColumns; ++column) {
            const double y = kPinMapY0 + kPinMapStep * row;
            const double x = kPinMapX0 + kPinMapStep * column;
            const Vec3 p = lidmath::madd(lidmath::madd(site.position, y, dir), x, site.along);
            double r = 0.0;
            vtkIdType cellId = -1;
            double height = std::numeric_limits<double>::quiet_NaN();
            // r is the fraction along a 30 mm ray that starts 20 mm above the site: r = 2/3 is
            // height 0, r = 0.7 is -1.
            if (lidmath::segmentHit(locator, cell, lidmath::madd(p, 20.0, site.normal),
                    lidmath::madd(p, -10.0, site.normal), r, cellId))
                height = 20.0 - 30.0 * r;
            site.heights[static_cast<std::size_t>(row * kPinMapColumns + column)] = height;
            // The map is larger than this window so that lookups around the blocks' edges still
            // find measured heights. Only samples under the blocks decide whether the site is
            // usable.
            const bool inWindow = std::fabs(x) <= 3.0 && std::fabs(y) >= g && std::fabs(y) <= 6.0;
            if (!inWindow)
                continue;
            if (std::isnan(height)) {
                whole = false;
                continue;
            }
            low = std::min(low, height);
            high = std::max(high, height);
        }
    site.minHeight = low;
    site.maxHeight = high;
    // With no sample in the window, high - low would be minus infinity and pass the spread test,
    // so low has to be finite as well.
    return whole && std::isfinite(low) && high - low <= kPinMaxSpreadMm;
}

/// Signed distance to the box [lo, hi] with its edges rounded by `radius`.
double roundedBoxDistance(const Vec3& p, const Vec3& lo, const Vec3& hi, double radius)
{
    // Distance to a box shrunk by the radius, less the radius. For x from -3 to 3 and radius 1, a
    // point at x = 3 level with the centre has q[0] = 1 and distance 0; at x = 4 the distance is
    // 1.
    Vec3 q;
    for (int k = 0; k < 3; ++k)
        q[k] = std::fabs(p[k] - 0.5 * (lo[k] + hi[k])) - (0.5 * (hi[k] - lo[k]) - radius);
    const Vec3 outside {std::max(q[0], 0.0), std::max(q[1], 0.0), std::max(q[2], 0.0)};
    return lidmath::norm(outside) + std::min(std::max({q[0], q[1], q[2]}), 0.0) - radius;
}

/// Why the pins cannot be built on this input; empty when it is usable.
std::string unusablePinInput(vtkDataSet* mesh, const std::vector<std::vector<std::array<double, 3>>>& seam,
    const std::array<double, 3>& seamNormal, const std::vector<std::array<double, 3>>& anchors,
    double cutWidth)
{
    const auto inBounds = [](const std::array<double, 3>& p) {
        return geom::finitePoint(p) && std::fabs(p[0]) <= geom::kMaxCoordinateMm
            && std::fabs(p[1]) <= geom::kMaxCoordinateMm && std::fabs(p[2]) <= geom::kMaxCoordinateMm;
    };
    auto* poly = vtkPolyData::SafeDownCast(mesh);
    if (poly == nullptr || !geom::pointsUsable(poly))
        return "Kilit pimleri: kabuğun koordinatları geçersiz ya da ölçek dışı — pim yapılmadı";
    if (!geom::finitePoint(seamNormal) || lidmath::dot(seamNormal, seamNormal) < 1e-18)
        return "Kilit pimleri: dikiş yönü geçersiz — pim yapılmadı";
    if (!geom::finiteInRange(cutWidth, 0.0, kPinMaxCutWidthMm))
        return "Kilit pimleri: kesim genişliği geçersiz (sayı değil, negatif ya da 10 mm'den büyük) — pim "
               "yapılmadı";
    if (!std::all_of(anchors.begin(), anchors.end(), inBounds))
        return "Kilit pimleri: kilit konumu geçersiz — pim yapılmadı";
    // Each polyline's points are checked before its lengths are added, so the sum is built from
    // finite values. The limit on it also bounds the candidate loop and its int counter.
    double total = 0.0;
    for (const auto& line : seam) {
        if (!std::all_of(line.begin(), line.end(), inBounds))
            return "Kilit pimleri: dikiş çizgisinde geçersiz nokta var — pim yapılmadı";
        for (std::size_t i = 1; i < line.size(); ++i)
            total += std::sqrt(lidmath::distance2(line[i - 1], line[i]));
    }
    if (total > kPinMaxSeamLengthMm)
        return "Kilit pimleri: dikiş çizgisi 100 m'den uzun (uzak bir nokta) — pim yapılmadı";
    return {};
}

SeamPinSolids buildPinSolidsChecked(vtkDataSet* mesh, vtkAbstractCellLocator* cellLocator,
    const std::vector<std::vector<std::array<double, 3>>>& seamPolylines,
    const std::array<double, 3>& seamNormal, const std::vector<std::array<double, 3>>& lockAnchors,
    double cutWidth, const std::atomic<bool>* cancel)
{
    SeamPinSolids result;
    const Vec3 dir = lidmath::normalized(seamNormal);
    double bounds[6];
    mesh->GetBounds(bounds);
    const Vec3 centre = lidmath::boundsCentre(bounds);
    const std::vector<PinSiteCandidate> sites
        = choosePinSites(pinSiteCandidates(seamPolylines, lockAnchors, cancel));
    for (const PinSiteCandidate& chosen : sites) {
        if (geom::cancelled(cancel))
            break;
        SeamPinSite site;
        site.position = chosen.position;
        // Sites were spaced out before being measured, so one that fails here is not replaced by a
        // neighbour.
        if (!measurePinSite(mesh, cellLocator, centre, dir, cutWidth, site))
            continue;
        auto pin = buildSeamPinSolid(site, true);
        auto bore = buildSeamPinSolid(site, false);
        if (!pin || !bore)
            continue;
        // Solids go in as complete pairs only, which keeps the list at twice pinCount with pin and
        // bore alternating.
        result.solids.push_back(pin);
        result.solids.push_back(bore);
        ++result.pinCount;
    }
    // Also catches a cancel during the candidate search or the last site; finished pairs are
    // dropped rather than returned as a partial set.
    if (geom::cancelled(cancel)) {
        result = {};
        result.cancelled = true;
    }
    return result;
}

} // namespace

SeamPinSolids buildLidLockCompositionSolids(vtkDataSet* mesh, vtkAbstractCellLocator* cellLocator,
    const std::vector<std::vector<std::array<double, 3>>>& seamPolylines,
    const std::array<double, 3>& seamNormal, const std::vector<std::array<double, 3>>& lockAnchors,
    double cutWidth, const std::atomic<bool>* cancel)
{
    SeamPinSolids result;
    if (!mesh || !cellLocator || seamPolylines.empty())
        return result;
    if (geom::cancelled(cancel)) {
        result.cancelled = true;
        return result;
    }
    // std::bad_alloc derives from std::exception, so its handler has to come first to give its own
    // message.
    try {
        result.failure = unusablePinInput(mesh, seamPolylines, seamNormal, lockAnchors, cutWidth);
        if (!result.failure.empty())
            return result;
        return buildPinSolidsChecked(
            mesh, cellLocator, seamPolylines, seamNormal, lockAnchors, cutWidth, cancel);
    } catch (const std::bad_alloc&) {
        result = {};
        result.failure = "Kilit pimleri için bellek yetmedi — pim yapılmadı";
    } catch (const std::exception& e) {
        result = {};
        result.failure = std::string("Kilit pimleri yapılamadı: ") + e.what();
    }
    return result;
}

vtkSmartPointer<vtkPolyData> buildSeamPinSolid(const SeamPinSite& site, bool pinSide)
{
    // heightAt indexes by the fixed map size, so a site whose map was never filled is turned away
    // here.
    if (site.heights.size() != static_cast<std::size_t>(kPinMapRows * kPinMapColumns))
        return nullptr;
    const double g = pinHalfGap(site.cutWidthMm);
    const double e = pinEnd(site.cutWidthMm);
    const double minH = site.minHeight;
    const double maxH = site.maxHeight;
    // Taken from the height over both sides of the cut, so the pin and the bore share an axis when
    // built from the same site.
    const double axisZ = maxH + 2.0;
    // 1.6 is the 0.6 mm reach into the shell plus the 1 mm edge radius: the rounded lower edges
    // lie below the shell-following face and are trimmed away.
    const Vec3 blockLo {-3.0, pinSide ? -6.0 : g, minH - 1.6};
    const Vec3 blockHi {3.0, pinSide ? -g : 6.0, maxH + 4.0};

    constexpr double kSpacing = 0.15;
    const double yFrom = pinSide ? -7.0 : 0.0;
    const double yTo = pinSide ? e + 0.6 : 7.0;
    const double zFrom = minH - 1.6;
    const double zTo = maxH + 4.6;
    lidmath::FieldGrid grid;
    grid.origin = {-4.0, yFrom, zFrom};
    grid.spacing = kSpacing;
    // The grid extends past the solid so that its surface can close: 55 samples along x run from
    // -4 to 4.1 around a block of ±3.
    grid.samples = {55, static_cast<int>(std::ceil((yTo - yFrom) / kSpacing)) + 1,
        static_cast<int>(std::ceil((zTo - zFrom) / kSpacing)) + 1};

    auto heightAt = [&](double x, double y) {
        // Nearest sample, not interpolated: y = -5.9 gives 6.4 and so row 6, at y = -6. Positions
        // beyond the map take its edge value.
        const int row = std::clamp(static_cast<int>(std::lround((y - kPinMapY0) * 4.0)), 0, kPinMapRows - 1);
        const int column
            = std::clamp(static_cast<int>(std::lround((x - kPinMapX0) * 4.0)), 0, kPinMapColumns - 1);
        return site.heights[static_cast<std::size_t>(row * kPinMapColumns + column)];
    };
    auto field = [&](double x, double y, double z) {
        const double h = heightAt(x, y);
        // Negative is inside. A NaN height needs its own branch because std::max(block, NaN)
        // returns block, leaving material where no shell was found.
        double block = roundedBoxDistance({x, y, z}, blockLo, blockHi, 1.0);
        // The block reaches 0.6 mm into the shell and no further.
        block = std::isnan(h) ? std::max(block, 1.0) : std::max(block, h - 0.6 - z);
        const double rho = std::hypot(x, z - axisZ);
        if (pinSide) {
            // Over the last 0.4 mm the radius shrinks by as much as y advances, from 0.9 to 0.5 at
            // the tip, to help the pin find the bore.
            const double pin = std::max({-2.0 - y, y - e, rho - 0.9 + std::max(y - (e - 0.4), 0.0)});
            return std::min(block, pin);
        }
        // The bore starts ahead of the block's face so that it opens through it, and ends 0.4 mm
        // past the pin's tip. Its mouth widens from 1.1 to 1.34 mm over the first 0.4 mm of the
        // block.
        const double bore
            = std::max({-1.0 - y, y - (e + 0.4), rho - (1.1 + 0.6 * std::max(g + 0.4 - y, 0.0))});
        return std::max(block, -bore);
    };
    // Axis order must match the field's x, y and z arguments: along, across, normal.
    const lidmath::LocalFrame frame {site.position, site.along, site.across, site.normal};
    return lidmath::contourImplicitSolid(grid, field, frame, 50);
}
