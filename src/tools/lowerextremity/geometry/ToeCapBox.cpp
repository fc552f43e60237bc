/*
 * Builds a closed, rounded box around the toes beyond a plane. buildToeCapBox checks the input and
 * drops far points, then toeCapBox sets up a local frame (x lateral, y along the plane normal, z
 * up), measures the toe points from toeSamples and turns them into a ToeBoxShape. contourToeBox
 * samples toeBoxField, a distance that is negative inside, on a grid and extracts its zero level,
 * which is mapped back to world space. The outline has to be set by makeToeOutline before
 * toePlanDistance or the field is evaluated. Measurements reach the caller only together with a
 * box.
 */
#include "tools/lowerextremity/geometry/ToeCapBox.h"

#include "scene/GeometryInputChecks.h"

#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkFloatArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkMatrix4x4.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace toecap {
namespace {

// Start value for running maxima: the first finite value replaces it, also a negative one.
constexpr double kToeNoValue = -std::numeric_limits<double>::infinity();

/// Samples of the box field at most: four times the 1.2M the voxel size aims
/// at, so that only a box far thinner along one axis than the others (a stray
/// point, a huge width) is refused rather than sampled for minutes.
constexpr double kMaxToeBoxSamples = 4.8e6;

double dotv(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 crossv(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 scaled(const Vec3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
Vec3 minus(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double normv(const Vec3& a)
{
    return std::sqrt(dotv(a, a));
}

// Rises from 0 to 1 with zero slope at both ends, so the roof ramp meets its neighbours without a
// kink; 0.25 gives 0.15625 and 0.5 gives 0.5. Values outside 0..1 are held at the ends.
double toeSmoothstep(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Three perpendicular unit vectors. firstAtPlusX tells which end of x toeCapBox takes as the
// big-toe edge: the largest x when set, else the smallest.
struct ToeFrame {
    Vec3 lateral, normal, up;
    bool firstAtPlusX = false;
};

/// Local (x, y, z) of the points beyond the plane that belong to the toes.
std::vector<Vec3> toeSamples(vtkPolyData* mesh, const Vec3& origin, const ToeFrame& frame)
{
    auto local = [&](const double* p) {
        const Vec3 d {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
        return Vec3 {dotv(d, frame.lateral), dotv(d, frame.normal), dotv(d, frame.up)};
    };
    std::vector<Vec3> samples;
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(origin.data());
    plane->SetNormal(frame.normal.data());
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(mesh);
    clip->SetClipFunction(plane);
    clip->Update();
    vtkPolyData* beyond = clip->GetOutput();
    if (beyond->GetNumberOfPoints() > 0) {
        // The clip may also leave pieces that are not toes, such as another body part in front of
        // the plane. The point farthest along the normal is taken as a toe tip, and only the
        // connected piece containing it is kept.
        vtkIdType tip = 0;
        double best = kToeNoValue;
        for (vtkIdType i = 0; i < beyond->GetNumberOfPoints(); ++i) {
            const double y = local(beyond->GetPoint(i))[1];
            if (y > best) {
                best = y;
                tip = i;
            }
        }
        auto region = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
        region->SetInputData(beyond);
        region->SetExtractionModeToClosestPointRegion();
        region->SetClosestPoint(beyond->GetPoint(tip));
        // The connectivity filter passes on points of the dropped pieces as well. This step
        // removes points no cell uses, without merging any, so that they do not enter the
        // measurements.
        auto unused = vtkSmartPointer<vtkCleanPolyData>::New();
        unused->SetInputConnection(region->GetOutputPort());
        unused->PointMergingOff();
        unused->Update();
        vtkPolyData* toes = unused->GetOutput();
        if (toes->GetNumberOfPoints() > 3) {
            samples.reserve(static_cast<std::size_t>(toes->GetNumberOfPoints()));
            for (vtkIdType i = 0; i < toes->GetNumberOfPoints(); ++i) {
                Vec3 q = local(toes->GetPoint(i));
                // Points created on the plane by the clip can land slightly behind it through
                // rounding. The roof search in toeCapBox counts on y not being negative.
                q[1] = std::max(0.0, q[1]);
                samples.push_back(q);
            }
        }
    }
    if (samples.size() <= 3) { // a stray fragment: all points on or beyond the plane
        samples.clear();
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const Vec3 q = local(mesh->GetPoint(i));
            if (q[1] >= 0.0)
                samples.push_back(q);
        }
    }
    return samples;
}

// Largest corner radius in plan. For a width of 80 and r = 5 it is 24 for shape 2, 36 for shape 1
// and 5 for other values. The limit of 0.48 times the width leaves a little straight front between
// the two corners.
double cornerCap(int toeShape, double width, double r)
{
    const double cap = toeShape == 2 ? std::max(0.3 * width, r) : toeShape == 1 ? 0.45 * width : r;
    return std::min(cap, 0.48 * width);
}

} // namespace

// Finds a quad which, grown by the corner radius, fills the outer one, whose front edge is y = k *
// x + f. A radius too large for the quad is halved, up to seven times: 20 goes down to 0.15625.
// The shape is changed only on success, so after a failure it still holds its former outline and
// radius.
bool makeToeOutline(ToeBoxShape& shape, double left, double right, double k, double f, double radius)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const double rad = radius / std::pow(2.0, attempt);
        // The back edge is placed so that after the inset it lies 1 mm behind backY, whatever the
        // radius. The corners run counterclockwise, which the inward normal here and the outward
        // one in toePlanDistance depend on.
        const double yb = shape.backY - 1.0 - rad;
        const std::array<std::array<double, 2>, 4> outer {
            {{left, yb}, {right, yb}, {right, k * right + f}, {left, k * left + f}}};
        bool ok = true;
        std::array<std::array<double, 2>, 4> pointOn {}, dir {};
        for (int i = 0; i < 4 && ok; ++i) {
            const auto& a = outer[i];
            const auto& b = outer[(i + 1) % 4];
            const double ex = b[0] - a[0], ey = b[1] - a[1];
            const double len = std::hypot(ex, ey);
            if (len < 1e-9) {
                ok = false;
                break;
            }
            dir[i] = {ex / len, ey / len};
            pointOn[i] = {a[0] - dir[i][1] * rad, a[1] + dir[i][0] * rad}; // moved along the inward normal
        }
        std::vector<std::array<double, 2>> inner(4);
        for (int i = 0; i < 4 && ok; ++i) {
            const int p = (i + 3) % 4; // the previous edge meets edge i at vertex i
            // Cross product of the two edge directions. Near zero means parallel edges with no
            // usable meeting point.
            const double det = dir[p][0] * dir[i][1] - dir[p][1] * dir[i][0];
            if (std::abs(det) < 1e-9) {
                ok = false;
                break;
            }
            const double dx = pointOn[i][0] - pointOn[p][0], dy = pointOn[i][1] - pointOn[p][1];
            const double t = (dx * dir[i][1] - dy * dir[i][0]) / det;
            inner[i] = {pointOn[p][0] + t * dir[p][0], pointOn[p][1] + t * dir[p][1]};
        }
        for (int i = 0; i < 4 && ok; ++i) {
            const auto& a = inner[i];
            const auto& b = inner[(i + 1) % 4];
            // An inset larger than the quad makes an edge turn round. With left = 0, right = 40, k
            // = 0 and a radius of 25, the sides land at 25 and 15, so the back edge runs backwards
            // and the try is rejected; 12.5 gives 12.5 and 27.5.
            if ((b[0] - a[0]) * dir[i][0] + (b[1] - a[1]) * dir[i][1] <= 1e-9)
                ok = false;
        }
        if (ok) {
            shape.outline = inner;
            shape.cornerRadius = rad;
            return true;
        }
    }
    return false;
}

// Signed distance in plan to the outline grown by cornerRadius; the second value ignores the
// mouth, the first also ends the box at cutY. Inside the convex quad the largest distance to an
// edge line counts, outside the nearest point on an edge, and this nearest point is what rounds
// the corners.
std::pair<double, double> toePlanDistance(const ToeBoxShape& shape, double x, double y)
{
    // Points behind backY are judged as if they lay at backY, so the side walls run straight back
    // and the rear corners of the outline do not show.
    const double yc = std::max(y, shape.backY);
    const auto& q = shape.outline;
    double inside = kToeNoValue;
    double nearest = std::numeric_limits<double>::infinity();
    const std::size_t n = q.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& a = q[i];
        const auto& b = q[(i + 1) % n];
        const double ex = b[0] - a[0], ey = b[1] - a[1];
        const double len2 = ex * ex + ey * ey;
        if (len2 < 1e-24)
            continue;
        const double len = std::sqrt(len2);
        inside = std::max(inside, ((x - a[0]) * ey - (yc - a[1]) * ex) / len); // outward normal (ey, -ex)
        const double t = std::clamp(((x - a[0]) * ex + (yc - a[1]) * ey) / len2, 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(x - (a[0] + t * ex), yc - (a[1] + t * ey)));
    }
    const double d = inside <= 0.0 ? inside : nearest;
    const double outline = d - shape.cornerRadius;
    return {std::max(shape.cutY - y, outline), outline};
}

// Joins the plan distance and the floor-and-roof distance with a rounded edge. With an edge radius
// of 5, a point 1 mm inside both wall and roof has q1 = q2 = 4 and gets sqrt(32) - 5 = 0.66, so it
// is outside: the edge is rounded away there. With the roof 20 mm off, the same point gives 4 - 5
// = -1, the plain wall distance.
double toeBoxField(const ToeBoxShape& shape, double x, double y, double z)
{
    const double t = y / shape.rampLength;
    const double q1 = toePlanDistance(shape, x, y).first + shape.edgeRadius;
    const double roof = shape.mouthRoofZ + shape.roofSlope * y + shape.rampHeight * toeSmoothstep(t);
    const double roofSlope = t > 0.0 && t < 1.0
        ? shape.roofSlope + shape.rampHeight * 6.0 * t * (1.0 - t) / shape.rampLength
        : shape.roofSlope;
    // A vertical gap to a sloping roof is longer than the true distance. Dividing by the slope
    // length corrects this: at a slope of -0.75, 1 mm of height is 0.8 mm of distance. Without it
    // the edge rounding would change with the slope.
    const double q2
        = std::max(shape.floorZ - z, (z - roof) / std::sqrt(1.0 + roofSlope * roofSlope)) + shape.edgeRadius;
    const double a = std::max(q1, 0.0), b = std::max(q2, 0.0);
    return std::sqrt(a * a + b * b) + std::min(std::max(q1, q2), 0.0) - shape.edgeRadius;
}

vtkSmartPointer<vtkPolyData> contourToeBox(const ToeBoxShape& shape, const Vec3& lower, const Vec3& upper,
    double minVoxel, const Vec3& origin, const Vec3& lateral, const Vec3& normal, const Vec3& up)
{
    const double ex = upper[0] - lower[0], ey = upper[1] - lower[1], ez = upper[2] - lower[2];
    // The voxel aims at about 1.2 million samples: a volume of 60 x 50 x 50 mm gives 0.5 mm,
    // unless minVoxel is larger.
    const double h = std::max(std::cbrt(std::max(1.0, ex * ey * ez) / 1200000.0), minVoxel);
    // Counted in double before any cast to int, so a huge box is refused here and cannot overflow
    // the dimensions. The negated tests below also refuse NaN.
    const double samples = (std::ceil(ex / h) + 1.0) * (std::ceil(ey / h) + 1.0) * (std::ceil(ez / h) + 1.0);
    if (!(h > 0.0) || !(ex >= 0.0 && ey >= 0.0 && ez >= 0.0) || !(samples <= kMaxToeBoxSamples))
        return nullptr;
    const int nx = std::max(1, static_cast<int>(std::ceil(ex / h)));
    const int ny = std::max(1, static_cast<int>(std::ceil(ey / h)));
    int nz = static_cast<int>(std::ceil(ez / h));
    if (nz < 2)
        nz = 1;
    // The spacing is recomputed from the whole number of cells, so the last sample lies on the
    // upper bound. Each count is at least 1, which keeps these divisions defined.
    const double sx = ex / nx, sy = ey / ny, sz = ez / nz;
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetOrigin(lower[0], lower[1], lower[2]);
    image->SetSpacing(sx, sy, sz);
    image->SetDimensions(nx + 1, ny + 1, nz + 1);
    auto field = vtkSmartPointer<vtkFloatArray>::New();
    field->SetName("ToeBoxField");
    const vtkIdType px = nx + 1, py = ny + 1, count = px * py * (nz + 1);
    field->SetNumberOfTuples(count);
    float* values = field->GetPointer(0);
    // A sample on (or next to) the zero level puts the contour's points of
    // all its edges next to it: corners a few thousandths of a millimetre
    // apart, which any later merge of near points (the join's seams, a cut's
    // clean-up) folds into repeated faces. Samples are kept a twentieth of a
    // voxel off the level (the field is a distance, so the box moves by at
    // most that much), which keeps every two contour points about as far apart.
    const double offLevel = 0.05 * std::min({sx, sy, sz});
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, count, 4096), [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType id = r.begin(); id < r.end(); ++id) {
                // x runs fastest, as vtkImageData expects. With px = 10 and py = 5, sample 57 is i
                // = 7, j = 0, k = 1. Each id writes its own slot, so the parallel loop needs no
                // lock.
                const vtkIdType i = id % px, j = (id / px) % py, k = id / (px * py);
                const double v = toeBoxField(shape, lower[0] + i * sx, lower[1] + j * sy, lower[2] + k * sz);
                values[id] = static_cast<float>(std::abs(v) < offLevel ? std::copysign(offLevel, v) : v);
            }
        });
    image->GetPointData()->SetScalars(field);

    auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
    contour->SetInputData(image);
    contour->SetValue(0, 0.0);
    contour->ComputeNormalsOff();
    contour->ComputeGradientsOff();
    contour->ComputeScalarsOff();
    contour->Update();
    if (contour->GetOutput()->GetNumberOfPoints() <= 3)
        return nullptr;

    // Columns lateral, normal, up: this frame is left-handed, so the map mirrors
    // and the contour's triangles come out inside-out; the normals filter below
    // orients the closed box outwards again.
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int row = 0; row < 3; ++row) {
        matrix->SetElement(row, 0, lateral[row]);
        matrix->SetElement(row, 1, normal[row]);
        matrix->SetElement(row, 2, up[row]);
        matrix->SetElement(row, 3, origin[row]);
    }
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(matrix);
    auto toWorld = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    toWorld->SetInputConnection(contour->GetOutputPort());
    toWorld->SetTransform(transform);
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(toWorld->GetOutputPort());
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(normals->GetOutputPort());
    clean->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(clean->GetOutput());
    return out;
}

namespace {

bool withinCoordinates(const Vec3& p)
{
    return geom::finitePoint(p) && std::abs(p[0]) <= geom::kMaxCoordinateMm
        && std::abs(p[1]) <= geom::kMaxCoordinateMm && std::abs(p[2]) <= geom::kMaxCoordinateMm;
}

// Zero and negative values pass on purpose: toeCapBox then takes mouth height, tip height, length,
// width and edge radius from the foot, and treats a negative clearance or allowance as zero.
bool usableShape(const ToeCapShapeParams& p)
{
    const double lengths[] = {p.clearanceMm, p.mtpAllowanceMm, p.mouthHeightMm, p.tipHeightMm, p.lengthMm,
        p.widthMm, p.edgeRadiusMm};
    return std::all_of(std::begin(lengths), std::end(lengths),
        [](double v) { return geom::finiteInRange(v, -geom::kMaxExtentMm, geom::kMaxExtentMm); });
}

/// buildToeCapBox on checked input.
vtkSmartPointer<vtkPolyData> toeCapBox(vtkPolyData* mesh, const Vec3& origin, const Vec3& direction,
    const Vec3& normalIn, const ToeCapShapeParams& params, const Vec3* centroidOffset,
    ToeCapBoxMetrics* metrics)
{
    const double nlen = normv(normalIn);
    if (nlen < 1e-9)
        return nullptr;
    ToeFrame frame;
    frame.normal = scaled(normalIn, 1.0 / nlen);
    // Removes the part of the direction that runs along the normal, so the lateral axis lies in
    // the plane. A direction parallel to the normal leaves nothing and gives no box.
    const Vec3 lat = minus(direction, scaled(frame.normal, dotv(direction, frame.normal)));
    if (normv(lat) < 1e-9)
        return nullptr;
    frame.lateral = scaled(lat, 1.0 / normv(lat));
    frame.up = crossv(frame.normal, frame.lateral);
    frame.up = scaled(frame.up, 1.0 / normv(frame.up));
    // The offset only decides which side is up. Turning up and lateral together is a half turn
    // about the normal, so the frame keeps its handedness and the mapping in contourToeBox stays
    // valid; the big-toe edge changes ends with it.
    if (centroidOffset && dotv(*centroidOffset, frame.up) < 0.0) {
        frame.up = scaled(frame.up, -1.0);
        frame.lateral = scaled(frame.lateral, -1.0);
        frame.firstAtPlusX = true;
    }

    const std::vector<Vec3> samples = toeSamples(mesh, origin, frame);
    if (samples.size() <= 3)
        return nullptr;

    double minX = std::numeric_limits<double>::infinity(), maxX = -minX, maxY = -minX, minZ = minX;
    for (const Vec3& s : samples) {
        minX = std::min(minX, s[0]);
        maxX = std::max(maxX, s[0]);
        maxY = std::max(maxY, s[1]);
        minZ = std::min(minZ, s[2]);
    }
    const double W = maxX - minX;
    const double M = std::max(0.0, params.clearanceMm);
    const double A = std::max(0.0, params.mtpAllowanceMm);
    const double Lt = std::max(1.0, maxY);
    const double bigToeEdge = frame.firstAtPlusX ? maxX : minX;
    const double inward = frame.firstAtPlusX ? -1.0 : 1.0; // from the big-toe edge into the foot

    // Natural roof slope: the steepest forward-falling plane (up to 45 degrees)
    // whose mouth height stays within 0.05 mm of the lowest.
    const std::size_t every = std::max<std::size_t>(1, samples.size() / 20000);
    std::array<double, 81> h {};
    h.fill(kToeNoValue);
    for (std::size_t i = 0; i < samples.size(); i += every) {
        for (int j = 0; j <= 80; ++j)
            h[j] = std::max(h[j], samples[i][2] + M + (j / 80.0) * samples[i][1]);
    }
    const double hmin = *std::min_element(h.begin(), h.end());
    int jChosen = 0;
    // Searched from the steepest down. With M = 2 and points at height 30 on the plane and height
    // 10 at y = 60, the mouth needs max(32, 12 + 0.75 * j); 26 is the largest j within 32.05, so
    // the slope is -0.325.
    for (int j = 80; j >= 0; --j) {
        if (h[j] <= hmin + 0.05) {
            jChosen = j;
            break;
        }
    }
    const double s0 = -jChosen / 80.0;
    double roofTop = kToeNoValue;
    for (const Vec3& s : samples)
        roofTop = std::max(roofTop, s[2] + M + (jChosen / 80.0) * s[1]);
    // At the mouth the clearance is A instead of M, and the ramp gives back the difference further
    // in. With M = 6 and A = 2 the mouth roof sits 4 mm lower.
    const double R0 = roofTop - (M - A);

    // 1st MTP column near the mouth.
    bool hasMtp = false;
    // Highest point in a narrow column 15 percent of the width in from the big-toe edge, first
    // near the mouth, then at any depth if that finds nothing. It goes into the metrics only and
    // has no influence on the box. Feet narrower than 20 mm are skipped.
    double g = kToeNoValue;
    if (W >= 20.0) {
        const double b = std::clamp(0.2 * Lt, 5.0, 12.0);
        const double xc = bigToeEdge + inward * 0.15 * W;
        for (const Vec3& s : samples) {
            if (s[1] <= b && std::abs(s[0] - xc) <= 3.0) {
                g = std::max(g, s[2]);
                hasMtp = true;
            }
        }
        if (!hasMtp) {
            for (const Vec3& s : samples) {
                if (std::abs(s[0] - xc) <= 0.05 * W) {
                    g = std::max(g, s[2]);
                    hasMtp = true;
                }
            }
        }
    }

    const double floor = minZ - M;
    double mouthRoof = params.mouthHeightMm > 0.0 ? floor + params.mouthHeightMm : R0;
    double left = minX - M, right = maxX + M;
    const double width0 = right - left;

    double k = 0.0;
    // Slants the front edge for shape 2. The farthest reach of the outer 35 percent on each side
    // is compared between the centres of those strips: for a width of 80 with reaches of 70 and
    // 50, the slope is -20 / 52 = -0.38. The limit of 0.7 keeps one side from becoming very short.
    if (params.toeShape == 2 && W > 10.0) {
        double S = -1.0, R = -1.0;
        for (const Vec3& s : samples) {
            const double d = frame.firstAtPlusX ? maxX - s[0] : s[0] - minX;
            if (d <= 0.35 * W)
                S = std::max(S, s[1]);
            if (d >= 0.65 * W)
                R = std::max(R, s[1]);
        }
        if (S > 0.0 && R > 0.0) {
            const double xb = bigToeEdge + inward * 0.175 * W;
            const double xl = (frame.firstAtPlusX ? minX : maxX) - inward * 0.175 * W;
            k = std::clamp((R - S) / (xl - xb), -0.7, 0.7);
        }
    }
    // The smallest offset for which the line y = k * x + f has all samples behind it; the
    // clearance is added afterwards.
    double f = kToeNoValue;
    for (const Vec3& s : samples)
        f = std::max(f, s[1] - k * s[0]);
    f += M;

    // Without a given radius, 15 percent of the smallest of length, front height and width, held
    // between 2 and 7 mm; a smallest size of 40 gives 6.
    const double r = params.edgeRadiusMm > 0.0
        ? params.edgeRadiusMm
        : std::clamp(0.15 * std::min({Lt + M, std::max(1.0, s0 * Lt + mouthRoof - floor), width0}), 2.0, 7.0);
    const double cap = cornerCap(params.toeShape, width0, r);

    ToeBoxShape shape;
    shape.rampHeight = M - A;
    if (makeToeOutline(shape, left, right, k, f, std::min(std::max(f + 1.0, 0.5), cap))) {
        // Long toes must stay inside the rounded front.
        for (int step = 0; step < 4; ++step) {
            double worst = kToeNoValue;
            for (const Vec3& s : samples) {
                // The straight front clears all toes, but its rounded corners may cut into the
                // clearance of the outer ones. A positive value is the missing clearance, and the
                // front is moved forward by it. The outline made here serves only for this
                // measurement and is built again with the final numbers further down.
                if (s[1] > 0.3 * Lt)
                    worst = std::max(worst, toePlanDistance(shape, s[0], s[1]).first + M);
            }
            const double E = std::max(0.0, worst);
            if (E < 0.05)
                break;
            f += E;
            if (step == 3 || !makeToeOutline(shape, left, right, k, f, std::min(std::max(f + 1.0, 0.5), cap)))
                break;
        }
    }

    // A given width replaces the measured one about the same centre, and less than 10 mm is
    // widened to 10.
    if (params.widthMm > 0.0) {
        const double centre = (left + right) / 2;
        left = centre - params.widthMm / 2;
        right = centre + params.widthMm / 2;
    }
    if (right - left < 10.0) {
        const double centre = (left + right) / 2;
        left = centre - 5.0;
        right = centre + 5.0;
    }
    const double centre = (left + right) / 2;
    // The length is defined on the centre line, where the slanted front stands at V + fFinal, so V
    // is taken off a given length.
    const double V = k * centre;
    double fFinal = params.lengthMm > 0.0 ? params.lengthMm - V : f;
    const double minSide = std::max(2.0 + r, 5.0);
    // Moves the whole front forward until its shorter side is long enough for the edge rounding;
    // with r = 7 that is 9 mm.
    if (std::min(k * left, k * right) + fFinal < minSide)
        fFinal += minSide - (std::min(k * left, k * right) + fFinal);
    const double Lmax = std::max(k * left, k * right) + fFinal;
    const double Lmin = std::min(k * left, k * right) + fFinal;
    const double Lc = V + fFinal;

    auto ramp = [&](double y) { return (M - A) * toeSmoothstep(y / 15.0); };
    double slope = s0;
    // Solves the slope so that the roof over the centre line ends at the wanted tip height. With
    // floor 0, mouth roof 40, a full ramp of 4, Lc = 60 and a tip of 26, it is (26 - 40 - 4) / 60
    // = -0.3.
    if (params.tipHeightMm > 0.0 && Lc > 1e-9)
        slope = std::clamp((params.tipHeightMm + floor - mouthRoof - ramp(Lc)) / Lc, -3.0, 1.0);
    if (mouthRoof - floor < 6.0)
        mouthRoof = floor + 6.0;
    // Keeps at least 6 mm of height at the farthest point of the front, even against a given tip
    // height.
    if (slope * Lmax + mouthRoof + ramp(Lmax) - floor < 6.0)
        slope = (floor + 6.0 - mouthRoof - ramp(Lmax)) / Lmax;
    const double Hm = mouthRoof - floor;
    const double width = right - left;
    // Staying below half of the smallest size keeps the roundings of opposite faces from meeting
    // and eating up the box.
    const double rE = r < 0.5
        ? 0.5
        : std::min(r, 0.45 * std::min({slope * Lmax + mouthRoof - floor, Hm, width, Lmin + 1.0}));

    shape.floorZ = floor;
    shape.mouthRoofZ = mouthRoof;
    shape.roofSlope = slope;
    shape.edgeRadius = rE;
    // The rear wall closes the box behind the plane. Its rounding takes up rE, so it ends 3 mm
    // before y = 0 and the section at the plane is not affected: with rE = 5 the wall is at -8 and
    // the rounding ends at -3.
    shape.cutY = -(rE + 3.0);
    const double corner = std::max(0.01, std::min(Lmin + 1.0, cornerCap(params.toeShape, width, rE)));
    if (!makeToeOutline(shape, left, right, k, fFinal, corner))
        return nullptr;

    // About four voxels per edge radius, so the rounding is resolved; rE = 4 gives 1 mm. The
    // padding of two voxels plus 0.5 mm keeps the surface off the grid's border, where the contour
    // would be left open.
    const double hminVoxel = std::clamp(0.25 * rE, 0.3, 1.2);
    const double pad = 2.0 * hminVoxel + 0.5;
    auto plainRoof = [&](double y) { return slope * y + mouthRoof; };
    const Vec3 lower {left - pad, shape.cutY - pad, floor - pad};
    // The roof without its ramp is a straight line, so its highest point is at one of the two
    // ends. A ramp that falls, with A above M, adds nothing to the bound.
    const Vec3 upper {right + pad, Lmax + pad,
        std::max(plainRoof(Lmax), plainRoof(shape.cutY)) + std::max(0.0, shape.rampHeight) + pad};
    auto box = contourToeBox(shape, lower, upper, hminVoxel, origin, frame.lateral, frame.normal, frame.up);
    if (!box)
        return nullptr;

    if (metrics) {
        metrics->valid = true;
        metrics->mouthHeightMm = Hm;
        metrics->tipHeightMm = slope * Lc + mouthRoof + ramp(Lc) - floor;
        metrics->lengthMm = Lc;
        metrics->widthMm = width;
        // Converted from radians to degrees, positive for a roof that falls towards the front: a
        // slope of -0.325 is reported as about 18.
        metrics->frontSlopeDeg = std::atan(-slope) * 57.29577951308232;
        if (hasMtp) {
            metrics->hasFirstMtp = true;
            metrics->firstMtpDorsumMm = g - floor;
            metrics->firstMtpRoofMm = Hm;
        }
    }
    return box;
}

} // namespace

vtkSmartPointer<vtkPolyData> buildToeCapBox(vtkPolyData* mesh, const Vec3& origin, const Vec3& direction,
    const Vec3& normal, const ToeCapShapeParams& params, const Vec3* centroidOffset,
    ToeCapBoxMetrics* metrics)
{
    // Reset before any check, so a refused call leaves default metrics and not those of an earlier
    // box.
    if (metrics)
        *metrics = ToeCapBoxMetrics {};
    if (!mesh || mesh->GetNumberOfPoints() <= 3 || !mesh->GetPoints() || !withinCoordinates(origin)
        || !withinCoordinates(direction) || !withinCoordinates(normal)
        || (centroidOffset && !withinCoordinates(*centroidOffset)) || !usableShape(params))
        return nullptr;
    try {
        // The toes are measured: a stray scanner vertex beyond the plane would
        // make the box as tall as its distance, so far points are left out.
        const geom::NearMesh near = geom::withoutFarPoints(mesh);
        if (!near.mesh || near.mesh->GetNumberOfPoints() <= 3)
            return nullptr;
        // Measured into a local first, so the caller's metrics stay at their defaults when the box
        // fails or an exception ends the work.
        ToeCapBoxMetrics measured;
        auto box = toeCapBox(near.mesh, origin, direction, normal, params, centroidOffset, &measured);
        if (box && metrics)
            *metrics = measured;
        return box;
    } catch (const std::exception&) { // bad_alloc in the field or the contour: no box
        return nullptr;
    }
}

} // namespace toecap
