/*
 * Bends a torso mesh, its axis and its landmarks sideways, front to back and in rotation by
 * amounts that depend only on height. The constructor turns the correction into signed values and
 * sets five heights, p_, l_, m_, t_ and c_, between which the weights blend. From there weightsAt
 * feeds displacementAt, which movePoint applies to one point; apply and applyToAnalysis run
 * movePoint over mesh points and landmarks, while correctedAxis takes the shifts directly. Heights
 * are never changed, so a point keeps its weights after being moved. The methods after
 * construction are const and work on copies of their input.
 */
#include "tools/scoliosis/geometry/CorrectionField.h"

#include "tools/geom/Smoothstep.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"

#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scoliosis {

namespace {

// Serves both the signed values, in millimetres and degrees, and the angle in movePoint, which is
// in radians.
constexpr double kIdentityEpsilon = 1e-9;

/// Smoothstep rising from 0 at `a` to 1 at `b`; a step at b when the two coincide.
double risingRamp(double z, double a, double b)
{
    // Guards the division below.
    if (std::abs(b - a) < 1e-6)
        return z >= b ? 1.0 : 0.0;
    return geom::smoothstep((z - a) / (b - a));
}

/// One minus the smoothstep from `a` to `b`; 1 when the two coincide.
double fallingRamp(double z, double a, double b)
{
    if (std::abs(b - a) < 1e-6)
        return 1.0;
    return 1.0 - geom::smoothstep((z - a) / (b - a));
}

/// Entry `index` of `levels`, its last entry past the end, `fallback` when empty.
double levelListHeight(const std::vector<Vec3>& levels, int index, const Vec3& fallback)
{
    if (levels.empty())
        return fallback[2];
    // A short list repeats its last entry: with 10 entries, index 11 reads entry 9. Callers must
    // pass an index of at least 0.
    return levels[static_cast<std::size_t>(std::min<int>(index, static_cast<int>(levels.size()) - 1))][2];
}

/// Calls move(x, y, z) on every coordinate triple of `points` in place.
template <typename Move> void moveEveryPoint(vtkPoints* points, Move&& move)
{
    const vtkIdType n = points->GetNumberOfPoints();
    // Writes straight into the array for float and double points. Only x and y are stored back,
    // and z goes in as a copy. These raw writes do not tell VTK about the change, so the caller
    // must call Modified().
    const auto inPlace = [&](auto* xyz) {
        for (vtkIdType i = 0; i < n; ++i) {
            auto* p = xyz + 3 * i;
            double x = p[0], y = p[1];
            move(x, y, static_cast<double>(p[2]));
            p[0] = static_cast<std::remove_reference_t<decltype(*p)>>(x);
            p[1] = static_cast<std::remove_reference_t<decltype(*p)>>(y);
        }
    };
    if (auto* d = vtkDoubleArray::FastDownCast(points->GetData()))
        inPlace(d->GetPointer(0));
    else if (auto* f = vtkFloatArray::FastDownCast(points->GetData()))
        inPlace(f->GetPointer(0));
    else
        for (vtkIdType i = 0; i < n; ++i) {
            double p[3];
            points->GetPoint(i, p);
            move(p[0], p[1], p[2]);
            points->SetPoint(i, p);
        }
}

} // namespace

// Levels count downwards through one numbering: 0 or less is c7, level 1 is thoracic entry 0,
// level kThoracicLevelCount + 1 is lumbar entry 0, and anything past the last lumbar level is s1.
// An empty thoracic list falls back to c7, an empty lumbar list to s1.
double spineLevelHeight(const TorsoLandmarks& landmarks, int level)
{
    if (level <= 0)
        return landmarks.c7[2];
    if (level <= kThoracicLevelCount)
        return levelListHeight(landmarks.thoracicLevels, level - 1, landmarks.c7);
    if (level <= kThoracicLevelCount + kLumbarLevelCount)
        return levelListHeight(landmarks.lumbarLevels, level - 1 - kThoracicLevelCount, landmarks.s1);
    return landmarks.s1[2];
}

double thoracicApexHeight(const TorsoLandmarks& landmarks, const CurveSummary& curves)
{
    // The clamp keeps an apex level of 0 from reading c7.
    return spineLevelHeight(landmarks, std::clamp(curves.mainThoracic.apexLevel, 1, kThoracicLevelCount));
}

double lumbarApexHeight(const TorsoLandmarks& landmarks, const CurveSummary& curves)
{
    // The range starts at the last thoracic level, so a lumbar apex may sit one level above the
    // lumbar list.
    return spineLevelHeight(landmarks,
        std::clamp(
            curves.thoracolumbar.apexLevel, kThoracicLevelCount, kThoracicLevelCount + kLumbarLevelCount));
}

// Shifts oppose the side of the convexity and derotations follow it, while the pelvis shift runs
// against the thoracic one. For a right-convex thoracic curve, a shift of 10 and a pelvis shift of
// 5 become -10 and +5. The lumbar signs depend on the lumbar curve's own side.
SignedCorrection CorrectionField::signedParameters(
    const CurveSummary& curves, const BraceCorrection& correction)
{
    const bool thoracicRight = curves.mainThoracic.convexRight;
    const bool lumbarRight = curves.thoracolumbar.convexRight;
    SignedCorrection s;
    s.thoracicShift = thoracicRight ? -correction.thoracicShift : correction.thoracicShift;
    s.sagittalShift = -correction.sagittalThoracic;
    s.thoracicDerotation = thoracicRight ? correction.thoracicDerotation : -correction.thoracicDerotation;
    s.lumbarShift = lumbarRight ? -correction.lumbarShift : correction.lumbarShift;
    s.lumbarDerotation = lumbarRight ? correction.lumbarDerotation : -correction.lumbarDerotation;
    s.pelvisShift = thoracicRight ? correction.pelvisShift : -correction.pelvisShift;
    return s;
}

CorrectionField::CorrectionField(const TorsoProfile& axis, const TorsoLandmarks& landmarks,
    const CurveSummary& curves, const BraceCorrection& correction)
    : signed_(signedParameters(curves, correction))
    , axis_(axis)
    , lockPelvis_(correction.lockPelvis)
{
    c_ = landmarks.c7[2];
    p_ = 0.5 * (landmarks.asisLeft[2] + landmarks.asisRight[2]);
    // Smallest spacing between the heights: 4 percent of the trunk length, and at least 4 mm.
    const double v = 0.04 * std::max(c_ - p_, 100.0);
    const double t0 = thoracicApexHeight(landmarks, curves);
    const double l0 = lumbarApexHeight(landmarks, curves);
    // The clamps keep p_ < l_ < t_ < c_ when c7 lies well above the pelvis, so no blend collapses.
    // With p_ = 0 and c_ = 500, v is 20; apex heights of 300 and 290 give t_ = 300 and l_ = 260,
    // and m_ starts at 280.
    t_ = t0 < p_ + 3.0 * v ? p_ + 3.0 * v : std::min(t0, c_ - v);
    l_ = l0 < p_ + v ? p_ + v : std::min(l0, t_ - 2.0 * v);
    m_ = 0.5 * (t_ + l_);
    if (curves.mainThoracic.source != kCurveNotFound) {
        // The main curve's lower end vertebra is where the thoracic part hands
        // over, unless it crowds either apex.
        const double e = spineLevelHeight(landmarks, curves.mainThoracic.lowerLevel);
        // With l_ = 100, t_ = 300 and v = 20, an end vertebra at 250 becomes m_, but one at 290
        // leaves it at 200.
        if (e > l_ + v && e < t_ - v)
            m_ = e;
    }
    const SignedCorrection& s = signed_;
    identity_ = true;
    // A value that is no number fails this comparison, so it never counts as identity.
    for (double value : {s.thoracicShift, s.sagittalShift, s.thoracicDerotation, s.lumbarShift,
             s.lumbarDerotation, s.pelvisShift})
        identity_ = identity_ && std::abs(value) < kIdentityEpsilon;
}

// The thoracic weight peaks at t_ and the lumbar weight at l_; both are 0 at m_, so the two never
// overlap. Between p_ and l_ the lumbar and pelvis weights add up to 1.
void CorrectionField::weightsAt(double z, double& thoracic, double& lumbar, double& pelvis) const
{
    thoracic = 0.0;
    if (z > m_ && z <= t_)
        thoracic = risingRamp(z, m_, t_);
    else if (z > t_ && z < c_)
        thoracic = fallingRamp(z, t_, c_);
    lumbar = 0.0;
    if (z > p_ && z <= l_)
        lumbar = risingRamp(z, p_, l_);
    else if (z > l_ && z < m_)
        lumbar = fallingRamp(z, l_, m_);
    // Has no range check of its own, so outside p_ to l_ it relies on how geom::smoothstep treats
    // arguments beyond 0 and 1.
    pelvis = 1.0 - risingRamp(z, p_, l_);
}

void CorrectionField::displacementAt(
    double z, double& dx, double& dy, double& angle, double& cx, double& cy) const
{
    double wT = 0.0, wL = 0.0, wP = 0.0;
    weightsAt(z, wT, wL, wP);
    double curveDx = wT * signed_.thoracicShift + wL * signed_.lumbarShift;
    double curveDy = wT * signed_.sagittalShift;
    double curveAngle = wT * signed_.thoracicDerotation + wL * signed_.lumbarDerotation;
    if (lockPelvis_ && z <= p_) {
        // A locked pelvis lets the curve corrections fade in only above it.
        const double lock = risingRamp(z, p_ - 40.0, p_);
        curveDx *= lock;
        curveDy *= lock;
        curveAngle *= lock;
    }
    // The pelvis adds only a sideways shift. Halfway between p_ and l_ both weights are 0.5, so
    // signed shifts of 8 lumbar and 4 pelvis give 6.
    dx = curveDx + wP * signed_.pelvisShift;
    dy = curveDy;
    angle = curveAngle * std::numbers::pi / 180.0;
    // The centre comes from the uncorrected axis, because movePoint rotates before it shifts.
    profileCenterAt(axis_, cx, cy, z);
}

void CorrectionField::movePoint(double& x, double& y, double z) const
{
    double dx = 0.0, dy = 0.0, angle = 0.0, cx = 0.0, cy = 0.0;
    displacementAt(z, dx, dy, angle, cx, cy);
    // Rotates about the axis centre first, then shifts. About a centre at (0, 0), the point (100,
    // 0) turned by 10 degrees lands near (98.5, 17.4), and a dx of -10 takes it to (88.5, 17.4).
    if (std::abs(angle) > kIdentityEpsilon) {
        const double c = std::cos(angle), s = std::sin(angle);
        const double ox = x - cx, oy = y - cy;
        x = cx + c * ox - s * oy;
        y = cy + s * ox + c * oy;
    }
    x += dx;
    y += dy;
}

// Returns null for a missing or empty mesh and for any result that is no number; otherwise a new
// mesh, even when nothing moves.
vtkSmartPointer<vtkPolyData> CorrectionField::apply(vtkPolyData* mesh) const
{
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0)
        return nullptr;
    // A correction of no number (a design built in memory, not one read
    // from a file) would move every point to no number.
    const SignedCorrection& c = signed_;
    for (double value : {c.thoracicShift, c.sagittalShift, c.thoracicDerotation, c.lumbarShift,
             c.lumbarDerotation, c.pelvisShift})
        if (!std::isfinite(value))
            return nullptr;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    if (identity_)
        return out;
    bool finite = true;
    moveEveryPoint(out->GetPoints(), [this, &finite](double& x, double& y, double z) {
        movePoint(x, y, z);
        // Catches bad mesh coordinates or axis centres, which the check of the signed values
        // cannot see. The half-moved copy is then dropped.
        finite = finite && std::isfinite(x) && std::isfinite(y);
    });
    if (!finite)
        return nullptr;
    out->GetPoints()->Modified();
    out->Modified();
    return out;
}

TorsoProfile CorrectionField::correctedAxis() const
{
    TorsoProfile corrected = axis_;
    for (ProfileSample& sample : corrected) {
        double dx = 0.0, dy = 0.0, angle = 0.0, cx = 0.0, cy = 0.0;
        displacementAt(sample.z, dx, dy, angle, cx, cy);
        // Rotation is left out because it turns about this very centre and would not move it.
        // Displacements are read from axis_, not from the copy being changed, so earlier samples
        // do not affect later ones.
        sample.centerX += dx;
        sample.centerY += dy;
    }
    return corrected;
}

TorsoLandmarks CorrectionField::applyToAnalysis(const TorsoLandmarks& landmarks) const
{
    TorsoLandmarks moved = landmarks;
    if (identity_)
        return moved;
    // A point never estimated stays (0, 0, 0): moved, it would read as set
    // (isSet) and place a trim line or pad at the pelvis.
    const auto move = [this](Vec3& p) {
        if (isSet(p))
            movePoint(p[0], p[1], p[2]);
    };
    // Every landmark moved here follows the same field as the mesh, so it stays in place relative
    // to the corrected surface.
    for (Vec3* p : {&moved.c7, &moved.upperFront, &moved.xiphoid, &moved.pubis, &moved.asisLeft,
             &moved.asisRight, &moved.psisLeft, &moved.psisRight, &moved.crestLeft, &moved.crestRight,
             &moved.trochanterLeft, &moved.trochanterRight, &moved.axillaLeft, &moved.axillaRight,
             &moved.scapulaLeft, &moved.scapulaRight, &moved.s1, &moved.ribHumpPoint})
        move(*p);
    for (Vec3& p : moved.thoracicLevels)
        move(p);
    for (Vec3& p : moved.lumbarLevels)
        move(p);
    return moved;
}

} // namespace scoliosis
