/*
 * Generates a closed insole trim line from a foot scan. The scan's points are expressed in a foot
 * frame, reduced to a footprint, and turned into a flat outline that is smoothed, cut to length,
 * offset and resampled. Each outline point is then dropped back onto the scan. generate guards
 * this path: it removes far points first and turns exceptions or non-finite points into a failed
 * result without points. setParameters must run before generate for its values to take effect.
 */
#include "tools/insoles/FootFrameSource.h"
#include "tools/trimline/TrimLineStrategy.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/Vec3Math.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using geom::vec3::Vec3;

constexpr double kFootprintBinMm = 2.0;
constexpr int kOutlineSmoothingPasses = 2;
constexpr double kOutlineCornerDeg = 35.0;
// Shares of the footprint length that stand in for the metatarsal heads when no landmark line
// exists.
constexpr double kFirstHeadFraction = 0.72;
constexpr double kFifthHeadFraction = 0.64;

/// Orthonormal foot frame: origin, heel-to-toe, across, up.
struct InsoleFrame {
    // These defaults serve a scan without a valid foot frame: length along +y, up along +z, and
    // across along -x, which keeps the axes right-handed.
    Vec3 origin {0, 0, 0};
    Vec3 length {0, 1, 0};
    Vec3 across {-1, 0, 0};
    Vec3 up {0, 0, 1};

    // Undoes the dot products that insoleOutline uses to get local coordinates. The round trip
    // holds only while the three axes are unit length and mutually perpendicular.
    Vec3 toWorld(double x, double y, double z) const
    {
        using namespace geom::vec3;
        return add(add(madd(origin, x, length), scale(across, y)), scale(up, z));
    }
};

/// Drops the outline onto the mesh from below the sole upward: the lowest
/// surface crossing of the vertical segment, else the closest surface point.
std::vector<std::array<double, 3>> dropOntoSole(vtkPolyData* mesh, const InsoleFrame& frame,
    const soleoutline::Outline& outline, double baseZ, double lowestZ, double bandHeight)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    std::vector<std::array<double, 3>> dropped;
    dropped.reserve(outline.size());
    for (const soleoutline::Point2& p : outline) {
        // The segment starts below the lowest scan point, so its first hit is the underside and
        // not a surface inside the foot. With baseZ 0, lowestZ -3 and a band of 10 it runs from
        // -23 to 15.
        Vec3 below = frame.toWorld(p.x, p.y, std::min(baseZ, lowestZ) - 20.0);
        Vec3 above = frame.toWorld(p.x, p.y, baseZ + bandHeight + 5.0);
        double t = 0.0, x[3], pcoords[3];
        int subId = 0;
        if (locator->IntersectWithLine(below.data(), above.data(), 1e-6, t, x, pcoords, subId)) {
            dropped.push_back({x[0], x[1], x[2]});
            continue;
        }
        // An outline point outside the foot's silhouette meets no surface on its segment. The
        // search for the closest point starts low in the band, at 3 for a band of 10 above baseZ
        // 0, which favours the sole's edge over the upper foot.
        Vec3 probe = frame.toWorld(p.x, p.y, baseZ + 0.3 * bandHeight);
        double closest[3], dist2 = 0.0;
        vtkIdType cellId = -1;
        locator->FindClosestPoint(probe.data(), closest, cellId, subId, dist2);
        dropped.push_back({closest[0], closest[1], closest[2]});
    }
    return dropped;
}

} // namespace

// footFrames may be null; the outline is then built in the default frame, without landmarks.
InsoleTrimLineStrategy::InsoleTrimLineStrategy(const insoles::IFootFrameSource* footFrames)
    : footFrames_(footFrames)
    , keys_ {"insole_outline_status_cleared", "insole_outline_status_cleared", "insole_outline_status_failed",
          "insole_outline_hint", "insole_outline_hint"}
{
}

// Values are matched by position, and a shorter list leaves the remaining settings as they were.
// Mode and point count are rounded and clamped before the cast: 1.6 selects mode 2, and 200
// control points become 96.
void InsoleTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    // A value that is not finite keeps its setting: casting NaN to int is
    // undefined and a NaN height would pass std::max.
    const std::size_t n = values.size();
    const auto given = [&](std::size_t i) { return i < n && std::isfinite(values[i]); };
    if (given(0))
        params_.lengthMode = static_cast<int>(std::clamp(std::round(values[0]), 0.0, 2.0));
    if (given(1))
        params_.allowance = values[1];
    if (given(2))
        params_.setback = values[2];
    if (given(3))
        params_.sulcusForward = values[3];
    if (given(4))
        params_.controlPoints = static_cast<int>(std::clamp(std::round(values[4]), 8.0, 96.0));
    if (given(5))
        params_.footprintHeight = std::max(values[5], 1.0);
}

namespace {

/// The outline on a checked scan.
TrimLineResult insoleOutline(
    vtkPolyData* mesh, const insoles::IFootFrameSource* footFrames, const soleoutline::OutlineParams& params)
{
    using namespace geom::vec3;
    TrimLineResult result;
    result.keepOwnStatus = true;
    insoles::FootFrame foot;
    std::optional<Vec3> firstHead, fifthHead;
    if (footFrames) {
        foot = footFrames->footFrame().value_or(insoles::FootFrame {});
        // Landmarks are read only with a valid frame, because they are later projected onto its
        // axes.
        if (foot.valid) {
            firstHead = footFrames->position(1);
            fifthHead = footFrames->position(2);
        }
    }
    // A vector's dot product with itself is finite only if all its components are, so one test
    // covers each axis.
    const bool frameFinite
        = std::all_of(foot.origin.begin(), foot.origin.end(), [](double v) { return std::isfinite(v); })
        && std::isfinite(dot(foot.forward, foot.forward)) && std::isfinite(dot(foot.medial, foot.medial))
        && std::isfinite(dot(foot.up, foot.up));
    // Set ahead of the early returns below, so each of them reports a failure; only a finished
    // outline replaces it.
    result.statusKey = "insole_outline_status_failed";
    // A frame marked valid but holding non-finite numbers fails here instead of falling back to
    // the bounding box.
    if (foot.valid && !frameFinite)
        return result;
    InsoleFrame frame;
    if (foot.valid) {
        frame = {foot.origin, foot.forward, foot.medial, foot.up};
    } else {
        double b[6];
        mesh->GetBounds(b);
        // Centre of the x range, lowest y and lowest z: the fallback takes the heel to be at the
        // small-y end of the scan.
        frame.origin = {0.5 * (b[0] + b[1]), b[2], b[4]};
    }
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<std::array<double, 3>> local(static_cast<std::size_t>(n));
    double lowestZ = 1e300;
    for (vtkIdType i = 0; i < n; ++i) {
        Vec3 p;
        mesh->GetPoint(i, p.data());
        const Vec3 r = sub(p, frame.origin);
        // From here on x runs along the foot, y across it and z up, whatever the scan's
        // orientation.
        local[static_cast<std::size_t>(i)] = {dot(r, frame.length), dot(r, frame.across), dot(r, frame.up)};
        lowestZ = std::min(lowestZ, local[static_cast<std::size_t>(i)][2]);
    }
    soleoutline::SoleFootprint footprint
        = soleoutline::buildFootprint(local, params.footprintHeight, kFootprintBinMm);
    const std::size_t stations = footprint.minY.size();
    if (stations <= 2)
        return result;

    soleoutline::OutlineLine metatarsalLine;
    if (foot.valid && firstHead && fifthHead) {
        const Vec3 a = sub(*firstHead, frame.origin), b = sub(*fifthHead, frame.origin);
        metatarsalLine = soleoutline::lineThroughPoints(
            {dot(a, frame.length), dot(a, frame.across)}, {dot(b, frame.length), dot(b, frame.across)});
    }
    if (params.shapeToes) {
        // With 120 stations of 2 mm the length is 240, which puts the first head 172.8 and the
        // fifth 153.6 past x0. A valid landmark line replaces both estimates with the projected
        // head positions.
        const double footLength = static_cast<double>(stations) * footprint.binWidth;
        double xFirst = footprint.x0 + kFirstHeadFraction * footLength;
        double xFifth = footprint.x0 + kFifthHeadFraction * footLength;
        if (metatarsalLine.valid) {
            xFirst = dot(sub(*firstHead, frame.origin), frame.length);
            xFifth = dot(sub(*fifthHead, frame.origin), frame.length);
        }
        soleoutline::shapeToes(footprint, soleoutline::ToeShapeParams {}, xFirst, xFifth);
    }
    soleoutline::Outline outline = soleoutline::footprintOutline(footprint);
    if (outline.size() <= 2)
        return result;
    // Smoothing runs before the trim, so it cannot round the edge that the trim cuts. The
    // allowance follows the trim and so applies to that cut edge too.
    outline = soleoutline::smoothClosedOutline(outline, kOutlineSmoothingPasses);
    bool estimated = false;
    outline = soleoutline::trimOutlineToLength(outline, params, metatarsalLine, &estimated);
    if (outline.size() > 2 && std::abs(params.allowance) > 1e-6)
        outline = soleoutline::offsetClosedOutline(outline, params.allowance);
    // Resampling comes last because the earlier steps may change the number of points, while
    // controlPoints sets how many the line should have.
    outline = soleoutline::resampleOutlineWithCorners(outline, params.controlPoints, kOutlineCornerDeg);
    if (outline.size() <= 2)
        return result;
    // lowestZ is passed beside groundZ because scan points may lie below the footprint's ground
    // level.
    result.points = dropOntoSole(mesh, frame, outline, footprint.groundZ, lowestZ, params.footprintHeight);
    result.ok = true;
    if (!foot.valid)
        result.statusKey = "insole_outline_status_ready_no_landmarks";
    else
        result.statusKey
            = estimated ? "insole_outline_status_ready_estimated" : "insole_outline_status_ready";
    return result;
}

} // namespace

TrimLineResult InsoleTrimLineStrategy::generate(vtkPolyData* mesh, const std::vector<std::array<double, 3>>&)
{
    TrimLineResult result;
    result.keepOwnStatus = true;
    if (!mesh || mesh->GetNumberOfPoints() <= 2 || mesh->GetNumberOfCells() == 0) {
        result.statusKey = "insole_outline_status_no_mesh";
        return result;
    }
    result.statusKey = "insole_outline_status_failed";
    try {
        // The footprint is a measurement of the scan: a stray scanner vertex
        // beside the foot would stretch its bins across the room.
        const geom::NearMesh near = geom::withoutFarPoints(mesh);
        // The size test is repeated because removing far points also removes the cells that used
        // them, which can leave too little to measure.
        if (!near.mesh || near.mesh->GetNumberOfPoints() <= 2 || near.mesh->GetNumberOfCells() == 0)
            return result;
        result = insoleOutline(near.mesh, footFrames_, params_);
    } catch (const std::exception&) { // bad_alloc in the footprint or the locator
        result.points.clear();
        result.ok = false;
        result.statusKey = "insole_outline_status_failed";
    }
    // An empty list counts as finite, so a result that already failed keeps its own status key.
    const bool finite
        = std::all_of(result.points.begin(), result.points.end(), [](const std::array<double, 3>& p) {
              return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
          });
    if (result.ok && !finite) {
        result.points.clear();
        result.ok = false;
        result.statusKey = "insole_outline_status_failed";
    }
    return result;
}
