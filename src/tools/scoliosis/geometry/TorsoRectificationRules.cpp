// The small rules of the rectified torso that other steps share: outward
// vertex normals, the opening, strap and pad heights, and the pad clearance.
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include "tools/geom/PolyDataCells.h"
#include "tools/scoliosis/geometry/CorrectionField.h"

#include <vtkFloatArray.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scoliosis {

namespace {

constexpr double kRuleDegToRad = std::numbers::pi / 180.0;

/// Centre of the axis at the height of every point of `mesh`, x and y interleaved.
std::vector<double> axisCentresOf(vtkPolyData* mesh, const TorsoProfile& axis)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    // Point i owns entries 2i and 2i+1, and outwardVertexNormals reads the pairs back by the same
    // index, so the order must stay that of the mesh points.
    std::vector<double> centres(static_cast<std::size_t>(2 * n));
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        profileCenterAt(axis, centres[std::size_t(2 * i)], centres[std::size_t(2 * i + 1)], p[2]);
    }
    return centres;
}

/// Area-weighted normals of the polygons fanned from their first point, summed per vertex.
std::vector<Vec3> summedFanNormals(vtkPolyData* mesh)
{
    // A point used by no polygon keeps this zero vector. outwardVertexNormals recognises it by its
    // length and gives it a replacement direction.
    std::vector<Vec3> sum(static_cast<std::size_t>(mesh->GetNumberOfPoints()), Vec3 {0.0, 0.0, 0.0});
    vtkPoints* points = mesh->GetPoints();
    polydata_cells::forEachPolygon(mesh, [&](vtkIdType npts, const vtkIdType* pts) {
        // The return only leaves the lambda: a degenerate polygon is skipped and the walk over the
        // others goes on.
        if (npts < 3)
            return;
        double p0[3], a[3], b[3];
        points->GetPoint(pts[0], p0);
        points->GetPoint(pts[1], a);
        for (vtkIdType k = 2; k < npts; ++k) {
            points->GetPoint(pts[k], b);
            const double u[3] = {a[0] - p0[0], a[1] - p0[1], a[2] - p0[2]};
            const double v[3] = {b[0] - p0[0], b[1] - p0[1], b[2] - p0[2]};
            // The cross product is twice the triangle's area long and is left unscaled, which is
            // what gives large triangles their greater weight in the sum.
            const Vec3 c {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            for (vtkIdType id : {pts[0], pts[k - 1], pts[k]}) {
                Vec3& s = sum[static_cast<std::size_t>(id)];
                s[0] += c[0];
                s[1] += c[1];
                s[2] += c[2];
            }
            // The far corner becomes the near corner of the next triangle: a quad 0, 1, 2, 3 is
            // read as (0, 1, 2) and (0, 2, 3).
            std::copy(b, b + 3, a);
        }
    });
    return sum;
}

} // namespace

std::vector<Vec3> outwardVertexNormals(vtkPolyData* mesh, const TorsoProfile& axis)
{
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0)
        return {};
    std::vector<Vec3> normals = summedFanNormals(mesh);
    const std::vector<double> centres = axisCentresOf(mesh, axis);
    const std::size_t n = normals.size();
    std::vector<double> offsets(2 * n);
    // Sums how far the normals point away from the axis, in x and y only since the offsets are
    // horizontal. The normals still carry their area here, so a few small flipped triangles cannot
    // outvote the rest of the surface.
    double outward = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double p[3];
        mesh->GetPoint(static_cast<vtkIdType>(i), p);
        offsets[2 * i] = p[0] - centres[2 * i];
        offsets[2 * i + 1] = p[1] - centres[2 * i + 1];
        outward += normals[i][0] * offsets[2 * i] + normals[i][1] * offsets[2 * i + 1];
    }
    // One orientation for the whole surface, then each mostly horizontal
    // normal that still faces the axis is turned on its own.
    const double sign = outward < 0.0 ? -1.0 : 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        Vec3& v = normals[i];
        const double ox = offsets[2 * i], oy = offsets[2 * i + 1];
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Without a usable length there is nothing to normalise, and dividing would give
        // infinities or NaN. The vertex takes the horizontal direction away from the axis, or
        // straight up when it lies on the axis itself.
        if (length < 1e-12) {
            const double radial = std::hypot(ox, oy);
            v = radial > 1e-9 ? Vec3 {ox / radial, oy / radial, 0.0} : Vec3 {0.0, 0.0, 1.0};
            continue;
        }
        for (double& c : v)
            c *= sign / length;
        // The normal has unit length by now, so 0.5 means tilted more than 30 degrees from the
        // vertical. Flatter ones keep the common orientation, because the horizontal offset says
        // little about them: (0.3, 0, 0.95) stays as it is even where it leans toward the axis.
        if (std::hypot(v[0], v[1]) > 0.5 && v[0] * ox + v[1] * oy < 0.0)
            for (double& c : v)
                c = -c;
    }
    return normals;
}

// An offset of 10 gives -100 for a posterior opening and 100 for any other type, so a positive
// offset turns both toward the patient's left. OpeningType::None also lands in the second case, so
// callers must test for it themselves, as openingDistance does.
double openingCenterAngle(const BraceOpening& opening)
{
    const double centre
        = opening.type == OpeningType::Posterior ? -90.0 - opening.angleOffset : opening.angleOffset + 90.0;
    return wrapAngleDeg(centre);
}

// Arc length from the nearer edge of the opening, negative inside the gap. At radius 100, 90
// degrees off the centre and with a gap of 20 it is 157.1 - 10 = 147.1.
double openingDistance(const BraceOpening& opening, double angleDeg, double radius)
{
    if (opening.type == OpeningType::None)
        return 1000000.0;
    const double d = std::abs(wrapAngleDeg(angleDeg - openingCenterAngle(opening))) * kRuleDegToRad;
    return d * std::max(radius, 1.0) - std::max(opening.gap, 0.0) * 0.5;
}

std::vector<double> strapLevels(
    const TorsoLandmarks& landmarks, const CurveSummary& curves, const BraceStraps& straps)
{
    if (straps.count <= 0)
        return {};
    const double asis = 0.5 * (landmarks.asisLeft[2] + landmarks.asisRight[2]);
    const double axillae = 0.5 * (landmarks.axillaLeft[2] + landmarks.axillaRight[2]);
    const double thoracic = thoracicApexHeight(landmarks, curves);
    // The order decides which levels a small count gets: two straps take the ASIS and the thoracic
    // level, a third adds the lumbar one.
    const double candidates[kStrapOffsetCount] = {asis + 10.0, thoracic, lumbarApexHeight(landmarks, curves),
        std::min(axillae - 50.0, thoracic + 70.0), axillae - 40.0};
    const int k = std::min<int>(straps.count, kStrapOffsetCount);
    std::vector<double> levels(candidates, candidates + k);
    // After sorting, index i means the i-th strap from the bottom and no longer a given candidate;
    // the spacing and the offsets below both rely on that.
    std::sort(levels.begin(), levels.end());
    // Runs upward so that each push carries on to the next strap: 100, 120, 130 become 100, 145,
    // 190.
    for (std::size_t i = 1; i < levels.size(); ++i)
        levels[i] = std::max(levels[i], levels[i - 1] + 45.0);
    // The offsets come last, so the 45 mm spacing holds for the default levels and an offset can
    // still change it.
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] += straps.offsets[i];
    return levels;
}

double padLevelZ(const BracePad& pad, const TorsoLandmarks& landmarks, const CurveSummary& curves)
{
    const bool thoracicRight = curves.mainThoracic.convexRight;
    double base = 0.0;
    switch (pad.anchor) {
    case PadAnchor::ThoracicApex:
        base = thoracicApexHeight(landmarks, curves);
        break;
    case PadAnchor::LumbarApex:
        base = lumbarApexHeight(landmarks, curves);
        break;
    case PadAnchor::ConcaveAxilla:
        // The concave side lies opposite the convexity: a thoracic curve convex to the right puts
        // this pad at the left axilla.
        base = thoracicRight ? landmarks.axillaLeft[2] : landmarks.axillaRight[2];
        break;
    case PadAnchor::ConvexAxilla:
        base = thoracicRight ? landmarks.axillaRight[2] : landmarks.axillaLeft[2];
        break;
    case PadAnchor::IliacCrest:
        base = 0.5 * (landmarks.crestLeft[2] + landmarks.crestRight[2]);
        break;
    case PadAnchor::ConcaveTrochanter: {
        // The pelvis follows the lumbar curve when there is one to speak of.
        const bool right
            = curves.thoracolumbar.cobb >= 10.0 ? curves.thoracolumbar.convexRight : thoracicRight;
        // `right` is the convex side, hence the opposite trochanter. With a thoracolumbar Cobb
        // angle of 12 convex to the left, the right trochanter is used whatever the thoracic curve
        // does.
        base = right ? landmarks.trochanterLeft[2] : landmarks.trochanterRight[2];
        break;
    }
    case PadAnchor::AsisLevel:
        base = 0.5 * (landmarks.asisLeft[2] + landmarks.asisRight[2]);
        break;
    case PadAnchor::Xiphoid:
        base = landmarks.xiphoid[2];
        break;
    case PadAnchor::VertebraLevel:
        base = spineLevelHeight(landmarks, pad.level);
        break;
    default:
        // An unlisted anchor yields plain 0, without the pad's own offset.
        return 0.0;
    }
    return base + pad.offsetZ;
}

// Disabled pads get a height too, because padInfluenceAt pairs pads and heights by index.
std::vector<double> padHeights(
    const std::vector<BracePad>& pads, const TorsoLandmarks& landmarks, const CurveSummary& curves)
{
    std::vector<double> heights;
    heights.reserve(pads.size());
    for (const BracePad& pad : pads)
        heights.push_back(padLevelZ(pad, landmarks, curves));
    return heights;
}

// 0 at the pad's centre, 1 on its rim, above 1 outside. An untilted pad 80 wide and 100 high, met
// at radius 120, 10 degrees aside and 25 above its centre, gives p = 0.52, q = 0.5 and a distance
// of 0.72.
double padEllipseDistance(const BracePad& pad, double padZ, double angleDeg, double z, double radius)
{
    const double u = wrapAngleDeg(angleDeg - pad.angle) * kRuleDegToRad * std::max(radius, 1.0);
    const double v = z - padZ;
    // Turns the offset into the pad's own axes; with a positive tilt the width axis rises toward
    // larger angles.
    const double s = std::sin(pad.tilt * kRuleDegToRad), c = std::cos(pad.tilt * kRuleDegToRad);
    const double p = (u * c + v * s) / std::max(pad.width / 2.0, 1.0);
    const double q = (v * c - u * s) / std::max(pad.height / 2.0, 1.0);
    return std::sqrt(p * p + q * q);
}

std::pair<int, double> padInfluenceAt(const std::vector<BracePad>& pads, const std::vector<double>& heights,
    double angleDeg, double z, double radius)
{
    double pressure = 0.0, relief = 0.0, best = 0.0;
    int index = -1;
    const std::size_t n = std::min(pads.size(), heights.size());
    for (std::size_t i = 0; i < n; ++i) {
        const BracePad& pad = pads[i];
        // Whatever its tilt, an ellipse reaches no higher than its longer half axis, so this cheap
        // test spares most of the trigonometry for points far above or below.
        if (!pad.enabled || std::abs(pad.depth) < 1e-6
            || std::abs(z - heights[i]) > std::max(pad.width, pad.height) / 2.0)
            continue;
        const double rho = padEllipseDistance(pad, heights[i], angleDeg, z, radius);
        // Written as a negation so that a NaN distance skips the pad as well.
        if (!(rho < 1.0))
            continue;
        // The cap at 0.9 keeps 1 - t at 0.1 or more in the division below.
        const double t = std::clamp(pad.plateau, 0.0, 0.9);
        // Full depth on the plateau, then a cosine fall to 0 at the rim, without a step at either
        // end. With a plateau of 0.5, a point at 0.75 gets half the depth.
        const double w = rho <= t ? 1.0 : 0.5 * (1.0 + std::cos(std::numbers::pi * (rho - t) / (1.0 - t)));
        const double v = pad.depth * w;
        // Pads of one sign do not add up: the strongest pressure and the
        // strongest relief combine.
        if (v < 0.0)
            pressure = std::min(pressure, v);
        else
            relief = std::max(relief, v);
        // The index names the pad with the largest single effect, the earlier one on a tie, even
        // though the returned value mixes two pads: -8, -12 and +5 give -7 and the index of the
        // -12 pad.
        if (std::abs(v) > best) {
            best = std::abs(v);
            index = static_cast<int>(i);
        }
    }
    return {index, std::clamp(pressure + relief, -20.0, 35.0)};
}

void padClearanceField(vtkPolyData* mesh, const TorsoProfile& axis, const std::vector<BracePad>& pads,
    const TorsoLandmarks& landmarks, const CurveSummary& curves, std::vector<float>& clearance,
    std::vector<short>& padIndex)
{
    clearance.clear();
    padIndex.clear();
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0)
        return;
    const vtkIdType n = mesh->GetNumberOfPoints();
    // Both outputs get one entry per point before the pads are looked at, so a design without pads
    // yields zeros and -1 instead of empty vectors.
    clearance.assign(static_cast<std::size_t>(n), 0.0f);
    padIndex.assign(static_cast<std::size_t>(n), short(-1));
    if (pads.empty())
        return;
    // The heights do not depend on the mesh point, so they are worked out once ahead of the loop.
    const std::vector<double> heights = padHeights(pads, landmarks, curves);
    for (vtkIdType i = 0; i < n; ++i) {
        Vec3 p;
        mesh->GetPoint(i, p.data());
        double cx = 0.0, cy = 0.0;
        profileCenterAt(axis, cx, cy, p[2]);
        const double angle = std::atan2(p[1] - cy, p[0] - cx) / kRuleDegToRad;
        const auto [pad, value]
            = padInfluenceAt(pads, heights, angle, p[2], std::hypot(p[0] - cx, p[1] - cy));
        clearance[static_cast<std::size_t>(i)] = static_cast<float>(value);
        padIndex[static_cast<std::size_t>(i)] = static_cast<short>(pad);
    }
}

// The values are allocated but not initialised; the caller has to write every tuple.
vtkSmartPointer<vtkFloatArray> namedFloatArray(const char* name, vtkIdType count)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(count);
    return array;
}

} // namespace scoliosis
