/*
 * Cuts the skull cap out of a head scan, along a line shaped around the ear landmarks or, failing
 * that, at a horizontal plane. cropCalvaria validates the options, sets aside debris, fixes the
 * cut height, tries landmarkCrop when ears are given and falls back to planeCrop when that returns
 * null. Both crops share the CalvariaCropResult: `cutHeightZ` and `domeHeightMm` must be filled
 * before they run, and they add warnings and excluded counts to it. Whatever they return is
 * reduced to its largest region, cleaned and triangulated, and its rim is smoothed if whole cells
 * were dropped along it.
 */
#include "tools/helmet/geometry/CalvariaCrop.h"

#include "scene/GeometryInputChecks.h"
#include "scene/MeshRegions.h"
#include "tools/cut/SurfaceCurve.h"
#include "tools/geom/AngularProfile.h"
#include "tools/headanalysis/SliceContour.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using Vec3 = std::array<double, 3>;

// Drops const because many VTK accessors are not const members. The mesh still belongs to a caller
// who passed it as const, so use the pointer for reading.
vtkPolyData* readOnly(const vtkPolyData* mesh)
{
    return const_cast<vtkPolyData*>(mesh);
}

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 scaled(const Vec3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}

// A vector shorter than 1e-12 becomes the zero vector instead of dividing by almost zero.
// landmarkCrop relies on this to recognise a degenerate frame.
Vec3 unit(const Vec3& a)
{
    const double len = std::sqrt(dot(a, a));
    return len < 1e-12 ? Vec3 {0, 0, 0} : scaled(a, 1.0 / len);
}

// Removes the part of `a` along `axis`. This is exact for an axis of unit length; a zero axis
// leaves `a` unchanged.
Vec3 withoutAlong(const Vec3& a, const Vec3& axis)
{
    return sub(a, scaled(axis, dot(a, axis)));
}

// A zero vector counts as 180° away, so it cannot pass the 3° test in landmarkCrop. The clamp
// keeps a cosine that rounding pushed past 1 from turning acos into NaN.
double angleDeg(const Vec3& a, const Vec3& b)
{
    if (dot(a, a) < 1e-24 || dot(b, b) < 1e-24)
        return 180.0;
    return std::acos(std::clamp(dot(unit(a), unit(b)), -1.0, 1.0)) * 180.0 / M_PI;
}

/// The landmark frame: origin M, side/fwd/up axes, mean ear position in the frame.
struct Frame {
    Vec3 m {}, side {}, fwd {}, up {};
    double sBar = 0.0, fBar = 0.0;
    double s(const Vec3& p) const { return dot(sub(p, m), side); }
    double f(const Vec3& p) const { return dot(sub(p, m), fwd); }
    double h(const Vec3& p) const { return dot(sub(p, m), up); }
    // Angle about the mean ear position: 0° along `fwd`, 90° along `side`, 180° behind. `sBar` and
    // `fBar` must be set before the first call.
    double azimuth(const Vec3& p) const
    {
        return geom::wrapDegrees360(std::atan2(s(p) - sBar, f(p) - fBar) * 180.0 / M_PI);
    }
};

/// One mask byte per polygon cell: set when the cell has at least 3 points and all of them are kept.
std::vector<char> cellsWithKeptPoints(vtkPolyData* mesh, const std::vector<char>& keepPoint)
{
    // The bytes follow the traversal order of the polygons, so a mask fits just the mesh it was
    // made from. One dropped vertex drops the whole cell, which leaves a jagged edge rather than a
    // straight cut.
    std::vector<char> keepCell;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        it->GetCurrentCell(npts, pts);
        bool keep = npts >= 3;
        for (vtkIdType k = 0; keep && k < npts; ++k)
            keep = keepPoint[static_cast<std::size_t>(pts[k])] != 0;
        keepCell.push_back(keep ? 1 : 0);
    }
    return keepCell;
}

// Builds the crop height as a function of azimuth: a front level, a back level and a raised
// plateau over each ear, with `base` on both sides of each plateau. Heights are in the landmark
// frame, angles in degrees.
geom::AngularProfile cropLine(const Frame& frame, const CalvariaLandmarks& lm, double base,
    const CalvariaCropOptions& o)
{
    const double ear = (frame.h(lm.leftEar) + frame.h(lm.rightEar)) / 2.0;
    // The left pocket mirrors the clamped right azimuth instead of using the left ear's own, so
    // the line is symmetric even when the markers are not.
    const double aR = std::clamp(frame.azimuth(lm.rightEar), 60.0, 120.0);
    const double aL = 360.0 - aR;
    const double w = std::clamp(o.pocketHalfWidthDeg, 12.0, 45.0);
    // Ramp width of a pocket. With aR = 90 and w = 30, r = min(10, 9) = 9: the right pocket leaves
    // `base` at 60°, is at `peak` from 69° to 111° and is back at `base` at 120°. The left one
    // spans 240° to 300°.
    const double r = std::min(w / 3.0, 9.0);
    // Taking the larger value keeps the line from dropping below `base`; a small or negative rise
    // then has no effect.
    const double front = std::max(base, ear + o.frontRiseMm);
    const double back = std::max(base, ear + o.backRiseMm);
    const double peak = std::max(base, ear + o.pocketRiseMm);
    // Ends the front level at least 1° before the pockets begin, so their knots cannot overlap.
    // For aR = 90 and w = 30 the 59° available are cut to 40, giving knots at 320° and 40°.
    const double frontHalf = std::clamp(std::min(aR - w, 360.0 - (w + aL)) - 1.0, 0.0, 40.0);
    geom::AngularProfile profile;
    if (frontHalf <= 0.5) {
        profile.emplace_back(0.0, front);
    } else {
        profile.emplace_back(360.0 - frontHalf, front);
        profile.emplace_back(frontHalf, front);
    }
    profile.emplace_back(180.0, back);
    for (double a : {aR, aL}) {
        profile.emplace_back(geom::wrapDegrees360(a - w), base);
        profile.emplace_back(geom::wrapDegrees360(a - w + r), peak);
        profile.emplace_back(geom::wrapDegrees360(a + w - r), peak);
        profile.emplace_back(geom::wrapDegrees360(a + w), base);
    }
    // The knots were added by feature and wrapped into one turn, so they must be put in ascending
    // angle.
    std::sort(profile.begin(), profile.end());
    return profile;
}

/// Step 3: the landmark crop, or null (with a warning) when the frame is unusable.
vtkSmartPointer<vtkPolyData> landmarkCrop(vtkPolyData* head, const CalvariaCropOptions& o, CalvariaCropResult& r)
{
    const CalvariaLandmarks& lm = o.landmarks;
    double b[6];
    head->GetBounds(b);
    const Vec3 c {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    Frame frame;
    frame.m = scaled(Vec3 {lm.leftEar[0] + lm.rightEar[0], lm.leftEar[1] + lm.rightEar[1], lm.leftEar[2] + lm.rightEar[2]}, 0.5);
    Vec3 front = lm.front;
    // Without a front marker, a forward direction is derived from the ears and the centre of the
    // bounding box. Ears along +x from left to right and a centre straight above in +z give
    // cross(d, e) = +y. The 100 mm only places a point in that direction.
    if (!lm.hasFront) {
        const Vec3 e = unit(sub(lm.rightEar, lm.leftEar));
        const Vec3 d = unit(withoutAlong(sub(c, frame.m), e));
        const Vec3 ahead = cross(d, e);
        front = {frame.m[0] + 100 * ahead[0], frame.m[1] + 100 * ahead[1], frame.m[2] + 100 * ahead[2]};
    }
    Vec3 up = unit(cross(sub(lm.rightEar, lm.leftEar), sub(front, lm.leftEar)));
    // The normal's sign depends on the marker layout, so it is turned towards the box centre,
    // which makes larger `h` mean nearer the crown.
    if (dot(up, sub(c, frame.m)) < 0.0)
        up = scaled(up, -1.0);
    // The squared length is 1 for a usable normal and 0 for the zero vector from unit(), so 0.5
    // separates the two. Returning null makes cropCalvaria use the plane.
    if (dot(up, up) < 0.5) {
        r.warnings.emplace_back("Landmark cercevesi dejenere (kulaklar cakisik?) — duzlem kirpmasina donuldu.");
        return nullptr;
    }
    Vec3 fwd = unit(withoutAlong(sub(front, frame.m), up));
    Vec3 side = unit(cross(fwd, up));
    // A frame within 3° of the world axes on all three counts is replaced by them, so small marker
    // errors do not tilt the crop line.
    if (angleDeg(side, {1, 0, 0}) <= 3.0 && angleDeg(fwd, {0, 1, 0}) <= 3.0 && angleDeg(up, {0, 0, 1}) <= 3.0) {
        side = {1, 0, 0};
        fwd = {0, 1, 0};
        up = {0, 0, 1};
    }
    frame.side = side;
    frame.fwd = fwd;
    frame.up = up;
    // Must follow the axes, including the replacement above, and come before any azimuth is taken.
    frame.sBar = (frame.s(lm.leftEar) + frame.s(lm.rightEar)) / 2.0;
    frame.fBar = (frame.f(lm.leftEar) + frame.f(lm.rightEar)) / 2.0;
    const double right = frame.azimuth(lm.rightEar), left = frame.azimuth(lm.leftEar);
    // Written as a negated range so that a NaN azimuth is refused too. With a front landmark,
    // swapped ear markers put the right ear near 270° and end up here as well.
    if (!(right >= 45.0 && right <= 135.0 && left >= 225.0 && left <= 315.0)) {
        r.warnings.emplace_back(
            "Landmark cercevesi supheli (kulak azimutlari anatomik degil) — duzlem kirpmasina donuldu.");
        return nullptr;
    }
    const double ear = (frame.h(lm.leftEar) + frame.h(lm.rightEar)) / 2.0;
    double base = ear;
    // Applied when the frame's up axis is within about 26° of vertical. The cut height is carried
    // into the frame at the box centre and can raise the base above the ears, not lower it; in a
    // more tilted frame the ear level stands alone.
    if (std::abs(up[2]) > 0.9)
        base = std::max(ear, frame.h({c[0], c[1], r.cutHeightZ}));
    const geom::AngularProfile line = cropLine(frame, lm, base, o);

    const vtkIdType n = head->GetNumberOfPoints();
    std::vector<char> keepPoint(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        Vec3 p;
        head->GetPoint(i, p.data());
        // Each vertex is compared with the line at its own azimuth; one exactly on the line stays.
        keepPoint[static_cast<std::size_t>(i)] = frame.h(p) >= geom::interpolateAngularProfile(line, frame.azimuth(p));
        if (!keepPoint[static_cast<std::size_t>(i)])
            ++r.excludedVertexCount;
    }
    // Set after the last early return, so a fallback to the plane starts with the flag false and
    // the excluded count still 0.
    r.landmarkBoundUsed = true;
    return cropByCellMask(head, cellsWithKeptPoints(head, keepPoint));
}

/// Step 4: plane clip with ear trimming; sets `trimmed` when protrusions were removed.
vtkSmartPointer<vtkPolyData> planeCrop(vtkPolyData* head, CalvariaCropResult& r, bool& trimmed)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(head);
    // Arrays are dropped from the copy, so the clip has no attributes to interpolate at new
    // vertices and `head` keeps its own.
    copy->GetPointData()->Initialize();
    copy->GetCellData()->Initialize();
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, r.cutHeightZ);
    // The clip keeps the side the normal points to, which is everything above the cut.
    plane->SetNormal(0.0, 0.0, 1.0);
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(copy);
    clip->SetClipFunction(plane);
    clip->Update();
    auto clipped = vtkSmartPointer<vtkPolyData>::New();
    clipped->DeepCopy(clip->GetOutput());
    // Counted on the input, because the clip adds vertices along the cut that were never part of
    // the scan.
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i)
        if (head->GetPoint(i)[2] < r.cutHeightZ)
            ++r.excludedVertexCount;
    // Too few points for the band statistics below, so the plain cut is returned untrimmed.
    if (clipped->GetNumberOfPoints() < 200)
        return clipped;

    // Protrusions are looked for in the lower half of the dome, at most 45 mm above the cut. A 100
    // mm dome gives min(50, 45) = 45 mm, hence ceil(45 / 8) = 6 bands, the last one 5 mm high.
    const double top = r.cutHeightZ + std::min(std::max(r.domeHeightMm, 0.0) * 0.5, 45.0);
    const int bins = std::max(1, static_cast<int>(std::ceil((top - r.cutHeightZ) / 8.0)));
    std::vector<std::vector<vtkIdType>> binned(static_cast<std::size_t>(bins));
    for (vtkIdType i = 0; i < clipped->GetNumberOfPoints(); ++i) {
        const double z = clipped->GetPoint(i)[2];
        // Vertices created on the cut may lie a rounding error below it; the tolerance admits them
        // and the clamp moves their band index from −1 to 0.
        if (z >= r.cutHeightZ - 1e-6 && z < top)
            binned[static_cast<std::size_t>(std::clamp(static_cast<int>(std::floor((z - r.cutHeightZ) / 8.0)), 0, bins - 1))]
                .push_back(i);
    }
    std::vector<char> marked(static_cast<std::size_t>(clipped->GetNumberOfPoints()), 0);
    int markedCount = 0;
    for (const auto& bin : binned) {
        // A sparse band gives no dependable median radius, so its points stay.
        if (bin.size() < 30)
            continue;
        std::vector<Point2> pts;
        Point2 centre {0.0, 0.0};
        for (vtkIdType id : bin) {
            const double* p = clipped->GetPoint(id);
            pts.push_back({p[0], p[1]});
            centre[0] += p[0] / static_cast<double>(bin.size());
            centre[1] += p[1] / static_cast<double>(bin.size());
        }
        // The capped positions serve as a test only: a point that would be moved lies too far out
        // and is marked, while the mesh keeps its coordinates.
        const std::vector<Point2> capped = radialCapPoints(pts, centre, 120.0);
        for (std::size_t k = 0; k < bin.size(); ++k)
            if (std::hypot(capped[k][0] - pts[k][0], capped[k][1] - pts[k][1]) > 1e-6
                && !marked[static_cast<std::size_t>(bin[k])]) {
                marked[static_cast<std::size_t>(bin[k])] = 1;
                ++markedCount;
            }
    }
    if (markedCount == 0)
        return clipped;
    // Flips the meaning of the array to match what cellsWithKeptPoints expects.
    for (char& m : marked)
        m = m ? 0 : 1; // from now on: the points that stay
    r.excludedVertexCount += markedCount;
    // Dropping whole cells leaves a ragged border, so the caller smooths the rim in this case but
    // not after a plain clip.
    trimmed = true;
    return cropByCellMask(clipped, cellsWithKeptPoints(clipped, marked));
}

// The clean step merges coincident points, which smoothRimOf depends on: it finds the rim by point
// ids, and duplicated points would make inner seams look open. The deep copy detaches the result
// from the filters, so its points can then be moved.
vtkSmartPointer<vtkPolyData> largestCleanTriangles(vtkPolyData* mesh)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    // A mesh of one region is its own largest region, its cells in their
    // order; the clean numbers the points as the cells first use them,
    // whatever their numbering before.
    if (mesh::labelCellRegions(mesh).regionCount == 1) {
        clean->SetInputData(mesh);
    } else {
        auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
        connectivity->SetInputData(mesh);
        connectivity->SetExtractionModeToLargestRegion();
        clean->SetInputConnection(connectivity->GetOutputPort());
    }
    auto tri = vtkSmartPointer<vtkTriangleFilter>::New();
    tri->SetInputConnection(clean->GetOutputPort());
    tri->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(tri->GetOutput());
    return out;
}

// Relaxes the border of the mesh in place. An edge used by one polygon is border, and only
// vertices on such edges can move.
void smoothRimOf(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> edgeUse;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        it->GetCurrentCell(npts, pts);
        for (vtkIdType k = 0; k < npts; ++k) {
            const vtkIdType a = pts[k], b = pts[(k + 1) % npts];
            // The smaller id goes first, so both neighbours of an edge count under the same key
            // whatever their winding.
            ++edgeUse[{std::min(a, b), std::max(a, b)}];
        }
    }
    std::map<vtkIdType, std::vector<vtkIdType>> rim;
    for (const auto& [edge, uses] : edgeUse)
        if (uses == 1) {
            rim[edge.first].push_back(edge.second);
            rim[edge.second].push_back(edge.first);
        }
    vtkPoints* points = mesh->GetPoints();
    for (int pass = 0; pass < 3; ++pass) {
        // Moves are collected before any is applied, so each vertex sees its neighbours as the
        // previous pass left them and the result does not depend on the order of the map.
        std::vector<std::pair<vtkIdType, Vec3>> moves;
        for (const auto& [id, nb] : rim) {
            // Where borders touch, a vertex has more than two rim neighbours and no clear
            // midpoint, so it stays fixed.
            if (nb.size() != 2)
                continue;
            double p[3], a[3], b[3];
            points->GetPoint(id, p);
            points->GetPoint(nb[0], a);
            points->GetPoint(nb[1], b);
            Vec3 q;
            // Moves the vertex 40 % of the way to the midpoint of its neighbours: a tooth 10 mm
            // above them sinks to 6 mm in the first pass.
            for (int k = 0; k < 3; ++k)
                q[static_cast<std::size_t>(k)] = p[k] + 0.4 * ((a[k] + b[k]) / 2.0 - p[k]);
            moves.emplace_back(id, q);
        }
        for (const auto& [id, q] : moves)
            points->SetPoint(id, q.data());
    }
    // SetPoint does not mark the points as changed; without this call cached values such as the
    // bounds could stay stale.
    points->Modified();
}

} // namespace

// Pulls points lying beyond a limit radially back onto it, the limit coming from the median
// distance to `centre`. Order and count are kept, so planeCrop can match results to its ids by
// index.
std::vector<Point2> radialCapPoints(const std::vector<Point2>& points, Point2 centre, double maxRadius)
{
    if (points.empty())
        return {};
    std::vector<double> radii;
    for (const Point2& p : points)
        radii.push_back(std::hypot(p[0] - centre[0], p[1] - centre[1]));
    // nth_element reorders its input, so it works on a copy while `radii` stays aligned with
    // `points`.
    std::vector<double> sorted = radii;
    const auto mid = static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), sorted.begin() + mid, sorted.end());
    // A median of 70 gives 1.35·70 + 15 = 109.5; a median of 80 would give 123 and is held to 120
    // when `maxRadius` is 120.
    const double cap = std::min(1.35 * sorted[static_cast<std::size_t>(mid)] + 15.0, maxRadius);
    std::vector<Point2> out = points;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (radii[i] > cap) {
            const double s = cap / std::max(radii[i], 1e-6);
            out[i] = {centre[0] + (points[i][0] - centre[0]) * s, centre[1] + (points[i][1] - centre[1]) * s};
        }
    return out;
}

// `keepCell` holds one byte per polygon, in the mesh's polygon order. Points no longer used are
// removed at the end, so point ids of the input do not carry over to the result. Null in, null
// out.
vtkSmartPointer<vtkPolyData> cropByCellMask(const vtkPolyData* meshIn, const std::vector<char>& keepCell)
{
    vtkPolyData* mesh = readOnly(meshIn);
    if (!mesh)
        return nullptr;
    vtkSmartPointer<vtkCellArray> cells;
    std::vector<vtkIdType> ids;
    geom::collectMaskedPolys(mesh, keepCell, cells, ids);
    vtkSmartPointer<vtkPolyData> subset = geom::makePolySubset(mesh, cells, ids);
    return geom::removeUnusedPoints(subset);
}

// Finds the level with the longest outline and cuts 32 mm below it, but no lower than 35 % of the
// height. For z from 0 to 240 with the widest slice at 126 the cut is at 94; a widest slice at 87
// would give 55 and is raised to 84.
double autoCutHeight(const vtkPolyData* headIn)
{
    // Measured on the head alone: no debris shell, no stray vertex far from it.
    const vtkSmartPointer<vtkPolyData> head = geom::measuredHead(readOnly(headIn)).mesh;
    if (!head || head->GetNumberOfPoints() < 10)
        return 0.0;
    double b[6];
    head->GetBounds(b);
    const double height = b[5] - b[4];
    if (height < 10.0)
        return b[4];
    // The 60 % level stands in when no slice yields a valid contour.
    double best = b[4] + 0.6 * height, bestPerimeter = 0.0;
    // The 25 planes cut in one pass over the triangles, each as if cut alone.
    std::vector<double> heights;
    // Levels run from 85 % down to 20 % of the height. As the comparison below is strict, the
    // upper of two equally long outlines wins.
    for (int k = 0; k <= 24; ++k)
        heights.push_back(b[4] + (0.85 - 0.65 * k / 24.0) * height);
    const std::vector<headanalysis::SliceContour> contours = headanalysis::extractSliceContoursExactly(head, heights);
    for (std::size_t k = 0; k < heights.size() && k < contours.size(); ++k) {
        const headanalysis::SliceContour& contour = contours[k];
        if (contour.valid && contour.perimeterMm > bestPerimeter) {
            bestPerimeter = contour.perimeterMm;
            best = heights[k];
        }
    }
    return std::max(best - 32.0, b[4] + 0.35 * height);
}

namespace {

/// A warning line for the first option that is not a number or infinite; empty when all are usable.
std::string refusedOptions(const CalvariaCropOptions& o)
{
    // With automatic height `planeZ` is not used, so 0 takes its place and a NaN there is not
    // refused.
    const std::pair<const char*, double> values[] = {{"planeZ", o.autoHeight ? 0.0 : o.planeZ},
        {"frontRiseMm", o.frontRiseMm}, {"pocketRiseMm", o.pocketRiseMm},
        {"pocketHalfWidthDeg", o.pocketHalfWidthDeg}, {"backRiseMm", o.backRiseMm}};
    for (const auto& [name, value] : values) {
        if (!std::isfinite(value))
            return helmet::invalidParameterWarning(name);
    }
    const CalvariaLandmarks& l = o.landmarks;
    // Landmark coordinates count only when their flag is set, so unset ones may hold anything.
    if ((l.hasEars && (!geom::finitePoint(l.leftEar) || !geom::finitePoint(l.rightEar)))
        || (l.hasFront && !geom::finitePoint(l.front)))
        return helmet::invalidParameterWarning("landmarks");
    return {};
}

} // namespace

CalvariaCropResult cropCalvaria(const vtkPolyData* headIn, const CalvariaCropOptions& options)
{
    CalvariaCropResult r;
    vtkSmartPointer<vtkPolyData> head = readOnly(headIn);
    if (!head || head->GetNumberOfPoints() < options.minPoints) {
        r.warnings.emplace_back("Gecersiz veya yetersiz nokta sayisina sahip mesh.");
        return r;
    }
    if (const std::string refusal = refusedOptions(options); !refusal.empty()) {
        r.warnings.push_back(refusal);
        return r;
    }
    r.inputPointCount = static_cast<int>(head->GetNumberOfPoints());
    const geom::NearMesh near = geom::measuredHead(head);
    if (!near.mesh) {
        r.warnings.push_back(helmet::unusableGeometryWarning(head, "Kafa taraması"));
        return r;
    }
    if (near.setAsideShellCount > 0)
        r.warnings.push_back(helmet::setAsideShellsWarning(near.setAsideShellCount));
    if (near.farPointCount > 0)
        r.warnings.push_back("Kafadan çok uzak " + std::to_string(near.farPointCount) + " nokta yok sayıldı");
    // From here on bounds, cut height and excluded counts refer to the head without debris,
    // whereas `inputPointCount` still counts the scan as passed in.
    head = near.mesh;
    double b[6];
    head->GetBounds(b);
    if (!options.autoHeight && !(options.planeZ > b[4] && options.planeZ < b[5])) {
        // A plane that misses the head would cut nothing or everything: say so, do not guess a height.
        r.warnings.push_back("Kesim düzlemi (z = " + std::to_string(options.planeZ) + " mm) kafanın dışında (z = "
                             + std::to_string(b[4]) + " … " + std::to_string(b[5]) + " mm); kesim yapılmadı.");
        return r;
    }
    r.cutHeightZ = options.autoHeight ? autoCutHeight(head) : options.planeZ;
    r.domeHeightMm = std::max(b[5] - r.cutHeightZ, 0.0);

    vtkSmartPointer<vtkPolyData> cropped;
    bool smoothRim = false;
    if (options.landmarks.hasEars) {
        // A null crop has already added its warning, and `smoothRim` stays false until planeCrop
        // reports trimming through the same flag.
        cropped = landmarkCrop(head, options, r);
        smoothRim = cropped != nullptr;
    }
    if (!cropped)
        cropped = planeCrop(head, r, smoothRim);
    vtkSmartPointer<vtkPolyData> result = largestCleanTriangles(cropped);
    if (smoothRim && options.smoothRim && result->GetNumberOfCells() > 0 && result->GetNumberOfPoints() > 0)
        smoothRimOf(result);
    // The mesh is handed over even when it has too few points, so callers must look at `ok`, not
    // at whether `calvaria` is set.
    r.calvaria = result;
    r.resultPointCount = static_cast<int>(result->GetNumberOfPoints());
    r.ok = r.resultPointCount >= options.minPoints;
    if (!r.ok)
        r.warnings.emplace_back("Calvaria kesimi sonrasi yetersiz kubbe vertex sayisi.");
    return r;
}
