/*
 * Turns a cropped band into a two-point line in one pass. The border loops become rims, the
 * highest rim and the largest other one are picked, and the best arch point of the latter fixes
 * where a tilted plane cuts the mesh. Both ends are then chosen among the points of that cut, so
 * they are section points and not ideal positions. The steps build on each other in this order,
 * and the first one that cannot deliver ends the call with a status key. Nothing is kept between
 * calls.
 */
#include "tools/hsd/geometry/AutoHingeLine.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/BoundaryLoops.h"

#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using AutoHingePoint = std::array<double, 3>;

constexpr vtkIdType kAutoHingeMinPoints = 100;
constexpr std::size_t kAutoHingeMinRimPoints = 8;
constexpr double kAutoHingeEarWindowMm
    = 45.0; ///< how far in y from the ear the arch and the top rim are looked for
// A point 10 mm from the ear must be more than 6 mm higher than one level with the ear to win.
constexpr double kAutoHingeArchSlope = 0.6; ///< z lost per mm of y away from the ear when ranking the arch
constexpr double kAutoHingeMinRoomMm = 8.0;
constexpr double kAutoHingeMinLengthMm = 15.0;

struct AutoHingeRim {
    std::vector<AutoHingePoint> points;
    double meanZ = 0.0;
};

std::vector<AutoHingeRim> autoHingeRims(vtkPolyData* mesh)
{
    const std::vector<geom::BoundaryLoop> loops = geom::extractBoundaryLoops(mesh, false);
    std::vector<AutoHingeRim> rims;
    for (const geom::LoopGroup& group : geom::groupLoopsSharingVertices(loops)) {
        // A pinhole of a few points can neither become a rim nor count towards the two rims the
        // caller needs. It also keeps the division for the mean away from zero.
        if (group.vertexIds.size() < kAutoHingeMinRimPoints)
            continue;
        AutoHingeRim rim;
        for (vtkIdType id : group.vertexIds) {
            AutoHingePoint p;
            mesh->GetPoint(id, p.data());
            rim.meanZ += p[2];
            rim.points.push_back(p);
        }
        rim.meanZ /= static_cast<double>(rim.points.size());
        rims.push_back(std::move(rim));
    }
    // Highest rim first; the stable sort keeps rims of equal height in extraction order, so the
    // same mesh gives the same choice.
    std::stable_sort(rims.begin(), rims.end(),
        [](const AutoHingeRim& a, const AutoHingeRim& b) { return a.meanZ > b.meanZ; });
    return rims;
}

AutoHingeLine autoHingeFailure(const char* key)
{
    AutoHingeLine line;
    line.statusKey = key;
    return line;
}

} // namespace

AutoHingeLine computeAutoHingeLine(vtkPolyData* mesh, bool rightSide, bool hasEarMarker, double earMarkerY,
    double lengthMm, double shiftMm, double angleDeg)
{
    AutoHingeLine failed = autoHingeFailure("hsd_hinge_status_auto_failed");
    if (!mesh || mesh->GetNumberOfPoints() < kAutoHingeMinPoints || !geom::pointsUsable(mesh)
        || !std::isfinite(lengthMm) || !std::isfinite(shiftMm) || !std::isfinite(angleDeg)
        || (hasEarMarker && !std::isfinite(earMarkerY)))
        return failed;

    const std::vector<AutoHingeRim> rims = autoHingeRims(mesh);
    if (rims.size() < 2)
        return autoHingeFailure("hsd_hinge_status_auto_need_band");
    const AutoHingeRim& top = rims.front();
    // Chosen by point count and not by height, so a small hole low in the band does not pass for
    // the bottom rim. On a tie the higher rim stays.
    const AutoHingeRim* bottom = &rims[1];
    for (std::size_t k = 2; k < rims.size(); ++k)
        if (rims[k].points.size() > bottom->points.size())
            bottom = &rims[k];

    double bounds[6];
    mesh->GetBounds(bounds);
    const double side = rightSide ? 1.0 : -1.0;
    const double xc = (bounds[0] + bounds[1]) / 2.0;
    // With x bounds of -80 and 80 the margin is 20: the right side is x > 20, the left side x <
    // -20, and the strip between belongs to neither.
    const double sideMargin = (bounds[1] - bounds[0]) / 8.0;
    auto onSide = [&](const double* p) { return (p[0] - xc) * side > sideMargin; };
    const double yEar = hasEarMarker ? earMarkerY : (bounds[2] + bounds[3]) / 2.0;

    const AutoHingePoint* arch = nullptr;
    double archScore = 0.0;
    for (const AutoHingePoint& p : bottom->points) {
        const double dy = std::fabs(p[1] - yEar);
        if (!onSide(p.data()) || dy > kAutoHingeEarWindowMm)
            continue;
        // With the ear at y = 0, a point at z = 50 and 10 mm away scores 44 and loses to one at z
        // = 46 right at the ear.
        const double score = p[2] - kAutoHingeArchSlope * dy;
        if (!arch || score > archScore) {
            arch = &p;
            archScore = score;
        }
    }
    if (!arch)
        return failed;

    double topSum = 0.0;
    int topCount = 0;
    for (const AutoHingePoint& p : top.points)
        if (onSide(p.data()) && std::fabs(p[1] - (*arch)[1]) <= kAutoHingeEarWindowMm) {
            topSum += p[2];
            ++topCount;
        }
    // When no top point of that side lies near the arch in y, the mean height of the whole top rim
    // stands in.
    const double topZ = topCount > 0 ? topSum / topCount : top.meanZ;
    if (topZ - (*arch)[2] < kAutoHingeMinRoomMm)
        return autoHingeFailure("hsd_hinge_status_auto_no_room");

    const double alpha = angleDeg * std::numbers::pi / 180.0;
    const AutoHingePoint origin {xc, (*arch)[1] + shiftMm, (topZ + (*arch)[2]) / 2.0};
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(origin.data());
    // The normal has no x part, so the plane runs straight across the head. At 0 degrees it is
    // horizontal, and a positive angle makes it rise towards +y.
    plane->SetNormal(0.0, -std::sin(alpha), std::cos(alpha));
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    cutter->Update();
    vtkPoints* section = cutter->GetOutput() ? cutter->GetOutput()->GetPoints() : nullptr;
    if (!section)
        return failed;

    bool found = false;
    double best0 = 0.0, best1 = 0.0;
    AutoHingeLine line;
    for (vtkIdType id = 0; id < section->GetNumberOfPoints(); ++id) {
        AutoHingePoint p;
        section->GetPoint(id, p.data());
        if (!onSide(p.data()))
            continue;
        // Signed distance from the origin along (0, cos, sin), the in-plane direction. A length of
        // 60 looks for the points nearest to -30 and +30.
        const double s = (p[1] - origin[1]) * std::cos(alpha) + (p[2] - origin[2]) * std::sin(alpha);
        const double d0 = std::fabs(s + lengthMm / 2.0);
        const double d1 = std::fabs(s - lengthMm / 2.0);
        if (!found || d0 < best0) {
            best0 = d0;
            line.p0 = p;
        }
        if (!found || d1 < best1) {
            best1 = d1;
            line.p1 = p;
        }
        // Set only after both tests, so that the first point on the side seeds both ends.
        found = true;
    }
    // A short section, or a length near zero, can put both ends on the same or neighbouring
    // points; such a line is rejected.
    if (!found || std::hypot(line.p1[0] - line.p0[0], line.p1[1] - line.p0[1]) < kAutoHingeMinLengthMm)
        return failed;
    line.archTopZ = (*arch)[2];
    line.ok = true;
    line.statusKey = "hsd_hinge_status_line_ready";
    return line;
}
