/*
 * Turns scan points and clicked landmarks into a right-handed torso frame, then uses such a frame
 * to repair landmark sides, place a camera and build a matrix. The principal axes come first:
 * torsoFrame starts from them and refines the result with C7 and then with the ASIS line. A stage
 * that cannot be built leaves the result of the stage before it. Functions that take a scan from
 * the caller pass it through checkedScan before the helpers in the unnamed namespace read its
 * points. Nothing is kept between calls.
 */
#include "tools/scoliosis/geometry/TorsoFrame.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/Vec3Math.h"
#include "tools/scoliosis/geometry/TorsoInputChecks.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scoliosis {

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;

/// Largest angle, degrees, between a torso's main axis and the scan's z at
/// which the scan's z is taken for the vertical of a standing patient.
constexpr double kStandingLeanDeg = 15.0;

/// Every s-th point, s = n / 40000 (at least 1): the principal frame and the
/// C7 slab stay interactive on scans of millions of points.
vtkIdType principalSampleStride(vtkIdType n)
{
    // Integer division gives 0 below 40000 points, and a stride of 0 would keep
    // forEachSampledPoint from advancing, hence the lower bound of 1. With 100000 points the
    // stride is 2 and 50000 points are visited.
    return std::max<vtkIdType>(1, n / 40000);
}

// Visits the same points in the same order on each pass over an unchanged mesh, so the centroid,
// covariance and extents in principalAxesOf describe one and the same sample.
template <typename Fn> void forEachSampledPoint(vtkPolyData* mesh, Fn&& fn)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    const vtkIdType stride = principalSampleStride(n);
    for (vtkIdType i = 0; i < n; i += stride) {
        Vec3 p;
        mesh->GetPoint(i, p.data());
        fn(p);
    }
}

/// Eigen-decomposition of a symmetric 3 x 3 matrix by the cyclic Jacobi
/// method (rotations as in Numerical Recipes, section 11.1). `a` ends
/// diagonal; the columns of `v` are the eigenvectors.
void jacobiEigen(double a[3][3], double v[3][3])
{
    // Starts as the identity and gathers each rotation, so column i of v belongs to the eigenvalue
    // left in a[i][i].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            v[r][c] = r == c ? 1.0 : 0.0;
    constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        // The limit is absolute while the entries grow with scan size and point count, so rounding
        // may keep it out of reach; the sweep cap then ends the loop and a is used as it stands.
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-18)
            return;
        for (const auto& pair : kPairs) {
            const int p = pair[0], q = pair[1];
            const double apq = a[p][q];
            if (std::abs(apq) < 1e-30)
                continue;
            // The root t of smaller magnitude keeps each rotation within 45 degrees. With a[p][p]
            // = a[q][q] = 2 and apq = 1, theta is 0 and t is 1, so the diagonal becomes 1 and 3,
            // the eigenvalues of that block.
            const double theta = (a[q][q] - a[p][p]) / (2.0 * apq);
            const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
            const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
            a[p][p] -= t * apq;
            a[q][q] += t * apq;
            a[p][q] = a[q][p] = 0.0;
            // The three indices sum to 3, so this is the one outside the pair: (0, 2) leaves 1.
            // Both old entries are read before either is written, since each new one needs both.
            const int r = 3 - p - q;
            const double arp = a[r][p], arq = a[r][q];
            a[r][p] = a[p][r] = c * arp - s * arq;
            a[r][q] = a[q][r] = s * arp + c * arq;
            for (int k = 0; k < 3; ++k) {
                const double vkp = v[k][p], vkq = v[k][q];
                v[k][p] = c * vkp - s * vkq;
                v[k][q] = s * vkp + c * vkq;
            }
        }
    }
}

/// The principal axes of an already checked mesh of at least 10 points.
PrincipalFrame principalAxesOf(vtkPolyData* mesh)
{
    using namespace geom::vec3;
    PrincipalFrame frame;
    Vec3 sum {0.0, 0.0, 0.0};
    vtkIdType count = 0;
    forEachSampledPoint(mesh, [&](const Vec3& p) {
        sum = add(sum, p);
        ++count;
    });
    frame.centroid = scale(sum, 1.0 / static_cast<double>(count));

    // Only the upper triangle is summed; it is mirrored afterwards because jacobiEigen reads both
    // halves. Leaving out the division by count scales all eigenvalues alike and changes neither
    // the axes nor their order.
    double a[3][3] = {};
    forEachSampledPoint(mesh, [&](const Vec3& p) {
        const Vec3 q = sub(p, frame.centroid);
        for (int r = 0; r < 3; ++r)
            for (int c = r; c < 3; ++c)
                a[r][c] += q[static_cast<std::size_t>(r)] * q[static_cast<std::size_t>(c)];
    });
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < r; ++c)
            a[r][c] = a[c][r];
    double v[3][3];
    jacobiEigen(a, v);

    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&](int i, int j) { return a[i][i] > a[j][j]; });
    // Negated so that a NaN leaves here too. When all sampled points coincide there is no main
    // direction: the frame returns with its centroid set but `valid` still false.
    if (!(a[order[0]][order[0]] > 0.0))
        return frame;
    const auto column = [&](int c) { return Vec3 {v[0][c], v[1][c], v[2][c]}; };
    const Vec3 mainVector = column(order[0]);
    frame.mainAxis = normalized(mainVector);
    frame.minorAxis = normalized(column(order[2]));
    // The absolute value makes this independent of the eigenvector's arbitrary sign, which is
    // settled in the next step. The bound of 0.8 admits a lean of about 37 degrees.
    frame.upright = norm(mainVector) > 1e-12 && std::abs(frame.mainAxis[2]) > 0.8;
    if (frame.mainAxis[2] < 0.0)
        frame.mainAxis = scale(frame.mainAxis, -1.0);
    // Must follow the sign change of mainAxis: built from the final vectors, the triple is
    // right-handed whichever sign the solver gave minorAxis.
    frame.secondAxis = normalized(cross(frame.minorAxis, frame.mainAxis));

    // Starting at 0, the projection of the centroid itself, guarantees minAlong <= 0 <= maxAlong.
    double lo = 0.0, hi = 0.0, half = 0.0;
    forEachSampledPoint(mesh, [&](const Vec3& p) {
        const Vec3 q = sub(p, frame.centroid);
        const double along = dot(q, frame.mainAxis);
        lo = std::min(lo, along);
        hi = std::max(hi, along);
        half = std::max(half, std::abs(dot(q, frame.secondAxis)));
    });
    frame.minAlong = lo;
    frame.maxAlong = hi;
    frame.halfWidth = half;
    frame.valid = frame.maxAlong - frame.minAlong > 0.001;
    return frame;
}

/// landmarkFrame on a checked mesh (null: origin at the ASIS midpoint).
TorsoFrame landmarkFrameOn(const LandmarkSet& landmarks, vtkPolyData* mesh, const Vec3* upHint)
{
    using namespace geom::vec3;
    TorsoFrame frame;
    if (!landmarks.hasTriplet())
        return frame;
    const Vec3& c7 = landmarks.at(LandmarkIndex::C7);
    const Vec3& left = landmarks.at(LandmarkIndex::AsisLeft);
    const Vec3& right = landmarks.at(LandmarkIndex::AsisRight);
    const Vec3 line = sub(right, left);
    if (norm(line) < 0.001)
        return frame;
    // x is the ASIS line exactly; y and z are fitted around it, so that line comes out level in
    // the aligned torso.
    const Vec3 x = scale(line, 1.0 / norm(line));
    const Vec3 mid = scale(add(left, right), 0.5);
    const Vec3 c = normalized(sub(c7, mid));

    Vec3 h = upHint ? normalized(*upHint) : Vec3 {0.0, 0.0, 1.0};
    if (norm(h) < 1e-6)
        h = {0.0, 0.0, 1.0};
    // A vertical reference along the ASIS line cannot give an up direction: C7 does.
    const Vec3 u = (std::abs(dot(h, x)) > 0.7 || distance(c7, mid) < 0.001) ? c : h;
    if (norm(u) < 1e-6)
        return frame;

    Vec3 y, z;
    // With the pubis the pelvic plane fixes y and z, and u only decides which way is up. For x =
    // (1, 0, 0) and a pubis straight below the midpoint, x cross (0, 0, -1) gives y = (0, 1, 0)
    // and then z = (0, 0, 1). A pubis on the ASIS line spans no plane, and the frame stays
    // invalid.
    if (landmarks.isPlaced(LandmarkIndex::Pubis)) {
        const Vec3 normal = cross(x, sub(landmarks.at(LandmarkIndex::Pubis), mid));
        if (norm(normal) < 1e-6)
            return frame;
        y = normalized(normal);
        z = normalized(cross(x, y));
    } else {
        // Removes the part of u along x, so z is the direction closest to the reference that is
        // still perpendicular to the ASIS line.
        const Vec3 upright = madd(u, -dot(u, x), x);
        if (norm(upright) < 1e-6)
            return frame;
        z = normalized(upright);
        y = normalized(cross(z, x));
    }
    // Reached with a negative value only through the pubis branch, since the other one builds z
    // from u. Turning y and z together keeps the frame right-handed and leaves x pointing to the
    // patient's right.
    if (dot(z, u) < 0.0) {
        y = scale(y, -1.0);
        z = scale(z, -1.0);
    }

    frame.origin = mid;
    // Averages all points in the slab, not a sample. The shift runs along x and y only, so the
    // origin keeps the height of the ASIS midpoint; with an empty slab it stays at the midpoint.
    if (mesh) {
        double sumX = 0.0, sumY = 0.0;
        vtkIdType count = 0;
        const vtkIdType n = mesh->GetNumberOfPoints();
        for (vtkIdType i = 0; i < n; ++i) {
            Vec3 p;
            mesh->GetPoint(i, p.data());
            const Vec3 q = sub(p, mid);
            if (std::abs(dot(q, z)) <= 30.0) {
                sumX += dot(q, x);
                sumY += dot(q, y);
                ++count;
            }
        }
        if (count > 0) {
            frame.origin
                = madd(madd(mid, sumX / static_cast<double>(count), x), sumY / static_cast<double>(count), y);
        }
    }
    frame.xAxis = x;
    frame.yAxis = y;
    frame.zAxis = z;
    // Unsigned: it does not tell which side is higher. A dot product of 0.087 gives about 5
    // degrees; the cap at 1 keeps rounding from pushing asin out of its domain.
    frame.pelvicObliquity = std::asin(std::min(1.0, std::abs(dot(x, u)))) * kRadToDeg;
    // What the alignment turns upright: the frame's up axis against the
    // scan's own vertical. (C7 lies behind the ASIS: the line between them
    // leans some 30 degrees on an upright trunk and says nothing of a tilt.)
    frame.trunkTilt = std::acos(std::clamp(z[2], -1.0, 1.0)) * kRadToDeg;
    frame.valid = true;
    return frame;
}

/// The stage-2 axes from C7: false (frame unchanged) when C7 lies within
/// 3 mm of the centre of its 15 mm slab, so front and back stay unknown.
bool orientFromC7(
    TorsoFrame& frame, const PrincipalFrame& principal, const Vec3& c7, const Vec3& u, vtkPolyData* mesh)
{
    using namespace geom::vec3;
    // Stays zero without a mesh or without sampled points in the slab, and so fails the 3 mm test
    // below.
    Vec3 v {0.0, 0.0, 0.0};
    if (mesh) {
        Vec3 sum {0.0, 0.0, 0.0};
        vtkIdType count = 0;
        forEachSampledPoint(mesh, [&](const Vec3& p) {
            if (std::abs(dot(sub(p, c7), u)) <= 15.0) {
                sum = add(sum, p);
                ++count;
            }
        });
        if (count > 0)
            v = rejectFrom(sub(c7, scale(sum, 1.0 / static_cast<double>(count))), u);
    }
    if (norm(v) < 3.0)
        return false;
    const Vec3 posterior = scale(v, 1.0 / norm(v));
    // Above 0.5 the two directions lie within 60 degrees of one line, and the thin axis is
    // preferred to the single click. With j = 0.9 minorAxis points backwards and is negated to
    // become anterior; with j = -0.9 it is kept.
    const double j = dot(posterior, principal.minorAxis);
    // The thin axis of a trunk is front to back; C7 only chooses its sign unless it points elsewhere.
    const Vec3 y
        = std::abs(j) > 0.5 ? scale(principal.minorAxis, j > 0.0 ? -1.0 : 1.0) : scale(posterior, -1.0);
    // Only axes and source are replaced; the origin stays at the principal centroid.
    frame.yAxis = normalized(rejectFrom(y, u));
    frame.zAxis = u;
    frame.xAxis = normalized(cross(frame.yAxis, frame.zAxis));
    frame.source = FrameSource::PrincipalAxesC7;
    return true;
}

struct LandmarkInfo {
    const char* key;
    const char* nameKey;
};

// Rows follow the order of LandmarkIndex, because the lookups index straight into the table. The
// compiler accepts too few rows and would leave null keys at the end.
constexpr LandmarkInfo kLandmarkInfo[kLandmarkCount] = {
    {"c7", "scg_short_c7"},
    {"asisL", "scg_short_asis_l"},
    {"asisR", "scg_short_asis_r"},
    {"pubis", "scg_short_pubis"},
    {"axillaL", "scg_lm_axilla_l"},
    {"axillaR", "scg_lm_axilla_r"},
    {"crestL", "scg_short_crest_l"},
    {"crestR", "scg_short_crest_r"},
    {"trochL", "scg_lm_troch_l"},
    {"trochR", "scg_lm_troch_r"},
};

} // namespace

const char* landmarkKey(unsigned index)
{
    return index < kLandmarkCount ? kLandmarkInfo[index].key : "";
}

const char* landmarkNameKey(unsigned index)
{
    return index < kLandmarkCount ? kLandmarkInfo[index].nameKey : "";
}

int landmarkPartner(unsigned index)
{
    if (index < 1 || index >= kLandmarkCount || index == toIndex(LandmarkIndex::Pubis))
        return -1;
    // The ASIS pair has its left member on an odd index, the later pairs on an even one, so it
    // needs its own case: 1 gives 2, while 6 gives 7 and 9 gives 8.
    if (index <= 2)
        return index == 1 ? 2 : 1;
    return index % 2 == 0 ? static_cast<int>(index) + 1 : static_cast<int>(index) - 1;
}

PrincipalFrame principalFrame(vtkPolyData* scan)
{
    const CheckedScan checked = checkedScan(scan);
    if (checked.error) {
        PrincipalFrame refused;
        refused.error = checked.error;
        return refused;
    }
    // The mesh is null without an error for a null scan, so both must be tested.
    if (!checked.mesh || checked.mesh->GetNumberOfPoints() < 10)
        return {};
    return principalAxesOf(checked.mesh);
}

TorsoFrame torsoFrame(
    vtkPolyData* scan, const PrincipalFrame& principal, const LandmarkSet& landmarks, int mode)
{
    using namespace geom::vec3;
    TorsoFrame frame;
    if (mode <= 0 || !principal.valid)
        return frame;
    const CheckedScan checked = checkedScan(scan, landmarks);
    if (checked.error) {
        frame.error = checked.error;
        return frame;
    }

    // Stage 1 is valid as a rigid frame, but the sign of y, and with it that of x, is arbitrary.
    frame.origin = principal.centroid;
    frame.zAxis = principal.mainAxis;
    frame.yAxis = principal.minorAxis;
    frame.xAxis = normalized(cross(frame.yAxis, frame.zAxis));
    frame.valid = true;
    frame.source = FrameSource::PrincipalAxes;
    if (mode < 2 || !landmarks.isPlaced(LandmarkIndex::C7))
        return frame;

    const Vec3& c7 = landmarks.at(LandmarkIndex::C7);
    // mainAxis always has z >= 0, which says nothing about the head end of a lying scan; there C7
    // picks the end. An upright scan keeps its direction even when C7 sits low.
    Vec3 u = principal.mainAxis;
    if (!principal.upright && dot(sub(c7, principal.centroid), principal.mainAxis) < 0.0)
        u = scale(u, -1.0);
    // Also ends modes 3 and above: a C7 that cannot tell front from back keeps the landmark stage
    // from being tried.
    if (!orientFromC7(frame, principal, c7, u, checked.mesh))
        return frame;

    if (mode >= 3 && landmarks.hasTriplet()) {
        // Mode 3 hides the pubis in a copy, so the caller's set keeps its placed flag.
        LandmarkSet copy = landmarks;
        if (mode == 3)
            copy.placed[toIndex(LandmarkIndex::Pubis)] = false;
        // A torso within kStandingLeanDeg of the scan's z stands in a scanner
        // whose z is the vertical: its lean is the patient's posture and the
        // scan's z stays the reference. One further off was scanned tilted
        // (35 degrees still passes as `upright`): its own axis is the
        // reference, or the aligned torso would go on leaning.
        const bool standing = std::abs(principal.mainAxis[2]) >= std::cos(kStandingLeanDeg / kRadToDeg);
        const TorsoFrame fromLandmarks = landmarkFrameOn(copy, checked.mesh, standing ? nullptr : &u);
        if (fromLandmarks.valid) {
            const bool pubis = copy.isPlaced(LandmarkIndex::Pubis);
            // Replaces the whole frame, origin included. The source is set after this, as
            // landmarkFrameOn leaves it at None.
            frame = fromLandmarks;
            frame.source = pubis ? FrameSource::LandmarksPelvicPlane : FrameSource::Landmarks;
        }
    }
    return frame;
}

TorsoFrame landmarkFrame(const LandmarkSet& landmarks, vtkPolyData* scan, const Vec3* upHint)
{
    // The hint is checked first and shares the landmark error; without a hint, only landmarks and
    // scan are checked.
    const CheckedScan checked = upHint && !geom::usablePoint(*upHint)
        ? CheckedScan {nullptr, kLandmarkNotUsable}
        : checkedScan(scan, landmarks);
    if (checked.error) {
        TorsoFrame refused;
        refused.error = checked.error;
        return refused;
    }
    return landmarkFrameOn(landmarks, checked.mesh, upHint);
}

bool isPlausibleC7(const PrincipalFrame& principal, const Vec3& p)
{
    using namespace geom::vec3;
    if (!principal.valid)
        return true;
    const double extent = principal.maxAlong - principal.minAlong;
    // Position along the torso from 0 to 1. With extents -300 and 300, a C7 projecting to 90 gives
    // (90 + 300) / 600 = 0.65 and passes. The fallback of 0.5 fails both tests below.
    const double t = extent < 1e-6
        ? 0.5
        : (dot(sub(p, principal.centroid), principal.mainAxis) - principal.minAlong) / extent;
    if (principal.upright)
        return t > 0.6;
    return t > 0.6 || t < 0.4;
}

std::vector<int> fixLandmarkSides(const TorsoFrame& frame, LandmarkSet& landmarks)
{
    using namespace geom::vec3;
    std::vector<int> changed;
    // Relies on the numeric order of FrameSource: below PrincipalAxesC7 the direction of x is
    // unknown, and swapping by it could reverse correct pairs.
    if (frame.source < FrameSource::PrincipalAxesC7)
        return changed;
    for (const std::size_t a : {1u, 4u, 6u, 8u}) {
        const std::size_t b = a + 1;
        const bool hasA = landmarks.placed[a], hasB = landmarks.placed[b];
        if (hasA && hasB) {
            // Compares the two points with each other, so the origin plays no part. A left point
            // at x = 120 and a right one at x = -115 give -235 and are swapped; the 10 mm margin
            // spares pairs that nearly coincide sideways.
            if (dot(sub(landmarks.point[b], landmarks.point[a]), frame.xAxis) < -10.0) {
                std::swap(landmarks.point[a], landmarks.point[b]);
                changed.push_back(static_cast<int>(a));
                changed.push_back(static_cast<int>(b));
            }
        } else if (hasA || hasB) {
            const std::size_t i = hasA ? a : b, partner = hasA ? b : a;
            const double f = dot(sub(landmarks.point[i], frame.origin), frame.xAxis);
            if (std::abs(f) < 10.0)
                continue;
            // Left members belong at negative x, right members at positive x.
            const bool correct = i == a ? f < 0.0 : f >= 0.0;
            if (correct)
                continue;
            // The old slot keeps its stale point, which the cleared flag makes meaningless. The
            // index reported is the slot emptied; landmarkPartner gives the one filled.
            landmarks.placed[partner] = true;
            landmarks.point[partner] = landmarks.point[i];
            landmarks.placed[i] = false;
            changed.push_back(static_cast<int>(i));
        }
    }
    return changed;
}

CameraPose landmarkCameraPose(const TorsoFrame& frame, const PrincipalFrame& principal, unsigned index,
    const Vec3& currentOffset, double distance)
{
    using namespace geom::vec3;
    CameraPose pose;
    if (!frame.valid || !principal.valid)
        return pose;
    // (lateral, anterior) coefficients of the view direction per landmark.
    constexpr double kDirection[kLandmarkCount][2]
        = {{0, -1}, {0, 1}, {0, 1}, {0, 1}, {-1, 0}, {1, 0}, {-1, 0}, {1, 0}, {-1, 0}, {1, 0}};
    const double a = index < kLandmarkCount ? kDirection[index][0] : 0.0;
    const double b = index < kLandmarkCount ? kDirection[index][1] : 1.0;
    Vec3 d = add(scale(frame.xAxis, a), scale(frame.yAxis, b));
    // Turning to the side already in view avoids a jump to the far side of the torso while the
    // sign of the axes is arbitrary.
    if (frame.source == FrameSource::PrincipalAxes && dot(d, currentOffset) < 0.0)
        d = scale(d, -1.0);
    // The camera aims at the centroid rather than the landmark, so the pose does not need the
    // landmark to be placed.
    pose.focalPoint = principal.centroid;
    pose.position = madd(pose.focalPoint, distance, normalized(d));
    pose.viewUp = frame.zAxis;
    return pose;
}

FrameMatrix frameToMatrix(const TorsoFrame& frame)
{
    using namespace geom::vec3;
    FrameMatrix m {};
    const Vec3* rows[3] = {&frame.xAxis, &frame.yAxis, &frame.zAxis};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c)
            m[4 * r + c] = (*rows[r])[c];
        // Axes as rows project a point onto the frame, and this term sends the origin to zero:
        // with xAxis = (1, 0, 0) and origin x = 50, m[3] is -50 and a point at x = 50 maps to 0.
        m[4 * r + 3] = -dot(*rows[r], frame.origin);
    }
    m[15] = 1.0;
    return m;
}

LandmarkSet transformLandmarks(const FrameMatrix& matrix, const LandmarkSet& landmarks)
{
    LandmarkSet out = landmarks;
    for (std::size_t i = 0; i < kLandmarkCount; ++i) {
        if (!out.placed[i])
            continue;
        // Read from the input set, because out.point[i] is overwritten one coordinate at a time
        // while all three are still needed.
        const Vec3& p = landmarks.point[i];
        for (std::size_t r = 0; r < 3; ++r)
            out.point[i][r] = matrix[4 * r] * p[0] + matrix[4 * r + 1] * p[1] + matrix[4 * r + 2] * p[2]
                + matrix[4 * r + 3];
    }
    return out;
}

} // namespace scoliosis
