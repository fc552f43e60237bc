/*
 * Turns a head mesh into a radial field, rings of radii stacked by height, raises rays of that
 * field and moves the mesh vertices by the difference. Work that depends on the head alone is
 * prepared once and then only read, so several targets can share it. A target is grown, smoothed,
 * given its allowance and transferred; then the cap is smoothed, bump relief returns and points
 * inside the head are pushed out. Finishing rebuilds the field without allowance to measure
 * relief, then adds normals. Vertex indices link head, shell, normals and relief, so these steps
 * rely on equal point order and count.
 */
#include "tools/helmet/geometry/GrowthShell.h"

#include "tools/geom/PointRings.h"
#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/GrowthShellDetail.h"
#include "tools/helmet/geometry/HelmetMath.h"
#include "tools/helmet/geometry/SpectrumProfiles.h"

#include <vtkPointData.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace growthshell {

namespace {

/// Gaussian-weighted local linear fit of a series along the slice index.
std::vector<double> smoothSeries(const std::vector<double>& y, double sigma)
{
    const int j = static_cast<int>(y.size());
    std::vector<double> out = y;
    for (int i = 0; i < j; ++i) {
        // The width shrinks towards both ends so that the three-sigma window stays symmetric
        // inside the series. With j = 10 and sigma = 2, index 3 gets a width of 1 and reaches from
        // 0 to 6.
        const double si = std::min({sigma, i / 3.0, (j - 1 - i) / 3.0});
        // The first and last values have width zero and keep their input, which also avoids
        // dividing by si.
        if (si <= 1e-6)
            continue;
        const int w = std::max(1, static_cast<int>(std::ceil(3.0 * si)));
        double s0 = 0, s1 = 0, s2 = 0, y0 = 0, y1 = 0;
        for (int l = -w; l <= w; ++l) {
            if (i + l < 0 || i + l >= j)
                continue;
            const double omega = std::exp(-0.5 * (l / si) * (l / si));
            const double v = y[static_cast<std::size_t>(i + l)];
            s0 += omega;
            s1 += omega * l;
            s2 += omega * l * l;
            y0 += omega * v;
            y1 += omega * l * v;
        }
        // This is the determinant of the weighted line fit. The value of the line at l = 0
        // replaces the sample, so a series that is already linear passes through unchanged where a
        // plain average could flatten a slope.
        const double d = s0 * s2 - s1 * s1;
        if (std::abs(d) > 1e-12)
            out[static_cast<std::size_t>(i)] = (s2 * y0 - s1 * y1) / d;
        else if (s0 > 0.0)
            out[static_cast<std::size_t>(i)] = y0 / s0;
    }
    return out;
}

} // namespace

// Raises each target ray to at least its head ray, then adds the allowance its growth earns, and
// returns the largest resulting distance from the head. It changes the target in place, so a
// second call would add the allowance again.
double addGrowthAllowance(const RadialField& head, RadialField& target, double startMm, double fullMm, double offsetMm)
{
    double maxLift = 0.0;
    for (std::size_t k = 0; k < head.radii.size() && k < target.radii.size(); ++k) {
        // The growth is taken before the clamp and can be negative where harmonic smoothing pulled
        // a ray inside the head. Such a ray returns to the head radius. With limits 1 and 4 and an
        // offset of 10, head 100 and target 102.5 give 102.5 + 5 = 107.5.
        const double d = target.radii[k] - head.radii[k];
        target.radii[k]
            = std::max(head.radii[k], target.radii[k]) + growthAllowanceMm(d, startMm, fullMm, offsetMm);
        maxLift = std::max(maxLift, target.radii[k] - head.radii[k]);
    }
    return maxLift;
}

// Reduces each slice to its mean and low harmonics, smooths every coefficient over the slices, and
// blends the rebuilt outline into the field. The result may lie inside the head, so
// addGrowthAllowance has to run afterwards for a field that becomes the shell.
void smoothTargetHarmonics(RadialField& field, int harmonics, double sigmaSlices, double startZ, double blendMm)
{
    const std::size_t j = field.sliceZ.size();
    const int n = field.angularSamples;
    // The radii must fill whole rows of n samples, since the row pointers below are computed
    // without further checks.
    if (j == 0 || n <= 7 || field.radii.size() != j * static_cast<std::size_t>(n))
        return;
    // All slices are analysed before any row is rewritten. Slices below startZ therefore still
    // influence the smoothing of those above, although their own radii stay as they were.
    std::vector<HarmonicSpectrum> spectra;
    for (std::size_t s = 0; s < j; ++s)
        spectra.push_back(helmet::spectrum::analyzeHarmonics(
            field.radii.data() + s * static_cast<std::size_t>(n), n, std::max(harmonics, 0)));
    if (sigmaSlices > 1e-6 && j > 2) {
        std::vector<double> series(j);
        for (std::size_t s = 0; s < j; ++s)
            series[s] = spectra[s].mean;
        const auto means = smoothSeries(series, sigmaSlices);
        for (std::size_t s = 0; s < j; ++s)
            spectra[s].mean = means[s];
        const std::size_t coefficients = spectra.front().cosCoefficients.size();
        // The mean is held and smoothed separately, so the coefficients start at index 1.
        for (std::size_t k = 1; k < coefficients; ++k)
            for (auto member : {&HarmonicSpectrum::cosCoefficients, &HarmonicSpectrum::sinCoefficients}) {
                for (std::size_t s = 0; s < j; ++s)
                    series[s] = (spectra[s].*member)[k];
                const auto smoothed = smoothSeries(series, sigmaSlices);
                for (std::size_t s = 0; s < j; ++s)
                    (spectra[s].*member)[k] = smoothed[s];
            }
    }
    std::vector<double> synthesized(static_cast<std::size_t>(n));
    for (std::size_t s = 0; s < j; ++s) {
        double beta = 1.0;
        // A startZ that is not finite leaves beta at 1, which replaces every row completely by its
        // smooth outline.
        if (std::isfinite(startZ)) {
            beta = helmet::smootherstep((field.sliceZ[s] - startZ) / std::max(blendMm, 1e-6));
            if (beta <= 0.0)
                continue;
        }
        helmet::spectrum::synthesizeHarmonics(spectra[s], synthesized.data(), n);
        double* row = field.radii.data() + s * static_cast<std::size_t>(n);
        for (int k = 0; k < n; ++k)
            row[k] += beta * (synthesized[static_cast<std::size_t>(k)] - row[k]);
    }
}

// Moves a copy of the mesh by the difference between target and head radii. Up to the top slice
// points move horizontally away from the spine centre; above it they move along rays from the top
// slice's centre, because horizontal radii describe a closing cap poorly. Point ids and cells stay
// those of the input.
vtkSmartPointer<vtkPolyData> transferRadialDisplacement(vtkPolyData* mesh, const RadialField& head,
    const RadialField& target, double blendBottomZ, double blendHeight, std::vector<float>* relief)
{
    if (!mesh)
        return nullptr;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    vtkPoints* points = out->GetPoints();
    const vtkIdType count = points ? points->GetNumberOfPoints() : 0;
    if (relief)
        relief->assign(static_cast<std::size_t>(count), 0.0f);
    if (!points || head.sliceZ.empty())
        return out;
    const double z1 = head.zEnd;
    const auto c1 = head.spineCenterAt(z1);
    const int n = head.angularSamples;
    // The mean growth of the top slice is what the cap falls back to near its axis, where the
    // angle changes abruptly between neighbouring points. It stays 0 when the two fields differ in
    // size.
    double meanTop = 0.0;
    const std::size_t last = head.sliceZ.size() - 1;
    if (n > 0 && target.radii.size() == head.radii.size() && head.radii.size() >= (last + 1) * static_cast<std::size_t>(n)) {
        for (int k = 0; k < n; ++k)
            meanTop += target.radii[last * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)]
                - head.radii[last * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)];
        meanTop /= n;
    }
    const double h = std::max(blendHeight, 1e-9);
    // Each point moves on its own: the points are taken in parallel.
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, count, 4096), [&](const tbb::blocked_range<vtkIdType>& range) {
    for (vtkIdType i = range.begin(); i < range.end(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        if (p[2] <= blendBottomZ)
            continue;
        const double beta = helmet::smootherstep((p[2] - blendBottomZ) / h);
        if (beta <= 0.0)
            continue;
        const auto c = head.spineCenterAt(p[2]);
        const double vx = p[0] - c.first, vy = p[1] - c.second;
        const double rho = std::sqrt(vx * vx + vy * vy);
        // A point on the axis has no ray direction, and the horizontal move divides by rho.
        if (rho < 1e-9)
            continue;
        // With x as the first argument the angle is zero along +y and grows towards +x, which
        // matches the ray layout that correctIndex uses for length and width.
        const double theta = std::atan2(vx, vy);
        const double delta = (target.radiusAt(theta, p[2]) - head.radiusAt(theta, p[2])) * beta;
        double moved = 0.0;
        if (p[2] <= z1) {
            const double rhoNew = rho + delta;
            // A shrinking ray must not cross the centre, which would turn the point to the other
            // side.
            if (rhoNew <= 1e-6)
                continue;
            points->SetPoint(i, c.first + vx * rhoNew / rho, c.second + vy * rhoNew / rho, p[2]);
            moved = delta;
        } else {
            const double r1 = head.radiusAt(theta, z1);
            if (r1 <= 1e-6)
                continue;
            const double q[3] = {p[0] - c1.first, p[1] - c1.second, p[2] - z1};
            const double m = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            if (m < 1e-9)
                continue;
            // At the rim, where rho and m equal r1, this gives delta and so joins the horizontal
            // move without a step. Towards the axis it tends to meanTop. The factor m / r1 scales
            // the move with the distance from the centre: with r1 = 80, m = 40 and a blended
            // growth of 6, the point moves 3.
            const double lambda = ((delta - meanTop) * helmet::smootherstep(std::min(rho / r1, 1.0)) + meanTop) * m / r1;
            if (std::abs(lambda) < 1e-9)
                continue;
            points->SetPoint(i, p[0] + lambda * q[0] / m, p[1] + lambda * q[1] / m, p[2] + lambda * q[2] / m);
            moved = lambda;
        }
        // Only outward movement counts as relief. Points that were skipped keep the zero assigned
        // at the start.
        if (relief)
            (*relief)[static_cast<std::size_t>(i)] = static_cast<float>(std::max(moved, 0.0));
    }
    });
    // Setting points does not mark them as changed, so this is done once after the parallel loop.
    points->Modified();
    return out;
}

} // namespace growthshell

namespace {

using namespace growthshell;

RadialFieldOptions fieldOptions(const GrowthShellOptions& o)
{
    RadialFieldOptions f;
    f.angularSamples = std::max(o.angularSamples, o.coarseSampling ? 64 : 128);
    f.sliceSpacingMm = o.sliceSpacingMm < 1.5 ? 1.5 : std::min(o.sliceSpacingMm, 5.0);
    f.zStartFraction = o.zStartFraction;
    f.zEndFraction = o.zEndFraction;
    f.lowPercentile = 0.01;
    f.highPercentile = 0.99;
    f.contourSpacingMm = o.coarseSampling ? 1.5 : 1.0;
    f.minValidSlices = 6;
    f.maskNeighbours = true;
    f.maskHalfWidth = 2;
    f.maxInvalidRayFraction = 0.05;
    f.spineDegree = 2;
    return f;
}

// Radii lie slice after slice, angularSamples values for each, so slice 3 with 192 samples starts
// at index 576. The slice index is not checked.
double* row(RadialField& f, std::size_t s)
{
    return f.radii.data() + s * static_cast<std::size_t>(f.angularSamples);
}

const double* row(const RadialField& f, std::size_t s)
{
    return f.radii.data() + s * static_cast<std::size_t>(f.angularSamples);
}

// Picks the slice with the largest outline area, on which the indices are measured. The lowest
// slice wins a tie, and a field without slices gives 0.
std::size_t referenceSlice(const RadialField& f)
{
    std::size_t best = 0;
    double bestArea = -1.0;
    for (std::size_t s = 0; s < f.sliceZ.size(); ++s) {
        const double a = helmet::spectrum::polarProfileArea(row(f, s), f.angularSamples);
        if (a > bestArea) {
            bestArea = a;
            best = s;
        }
    }
    return best;
}

// Gives the share of each left-right difference to close. A head at 10 with a target of 3.5 gives
// 1 - 0.35 = 0.65; a target at or above the head's value gives 0, and a negative one gives 1.
double symmetrisationStrength(const GrowthShellOptions& o, double measuredCvai)
{
    const double c = o.headCvaiPct < 0.0 ? measuredCvai : o.headCvaiPct;
    if (c <= 1e-6)
        return 0.0;
    if (o.targetCvaiPct < 0.0)
        return 1.0;
    if (o.targetCvaiPct < c)
        return helmet::boundTo(1.0 - o.targetCvaiPct / c, 0.0, 1.0);
    return 0.0;
}

// Grows the shorter ray of each mirrored pair towards the longer one, which itself stays put. It
// reads the head field and writes the target, so a pair never sees its own half-done change. With
// radii 90 and 96 and a strength of 0.65, the shorter ray becomes 93.9.
void symmetrise(const RadialField& f, RadialField& t, double alpha, double maxGrowth)
{
    const int n = f.angularSamples;
    if (n <= 3)
        return;
    const double a = helmet::boundTo(alpha, 0.0, 1.0), cap = std::max(maxGrowth, 0.0);
    for (std::size_t s = 0; s < f.sliceZ.size(); ++s)
        for (int j = 1; j < n; ++j) {
            const double r = std::max(row(f, s)[j], 0.0);
            const double m = std::max(row(f, s)[(n - j) % n], 0.0);
            row(t, s)[j] = r + std::min(std::max(m - r, 0.0) * a, cap);
        }
}

// Brings the width-to-length ratio of slice b towards the target by widening or lengthening, never
// by shrinking, and applies the same growth to all slices. It measures the target, so
// symmetrisation has to come first. targetCi must be positive because it is a divisor.
void correctIndex(const RadialField& f, RadialField& t, std::size_t b, double targetCi, double maxGrowth)
{
    const int n = f.angularSamples;
    const double* r = row(t, b);
    const double w = r[n / 4] + r[3 * n / 4], l = r[0] + r[n / 2];
    if (!(w > 1e-6 && l > 1e-6))
        return;
    const double ci = 100.0 * w / l;
    // Half the missing extent goes to each side. Width 150 and length 200 give an index of 75; a
    // target of 80 needs a width of 160, so dw = 5. A difference of up to 0.1 is left alone.
    double dw = 0.0, dl = 0.0;
    if (targetCi > ci + 0.1)
        dw = (targetCi / 100.0 * l - w) / 2.0;
    else if (targetCi < ci - 0.1)
        dl = (100.0 * w / targetCi - l) / 2.0;
    dl = std::max(0.0, std::min(dl, maxGrowth));
    dw = std::max(0.0, std::min(dw, maxGrowth));
    if (dl <= 1e-6 && dw <= 1e-6)
        return;
    for (std::size_t s = 0; s < f.sliceZ.size(); ++s)
        for (int j = 0; j < n; ++j) {
            const double theta = 2.0 * M_PI * j / n;
            const double c = std::cos(theta), sn = std::sin(theta);
            // The squared cosine puts dl on the length axis and the squared sine puts dw on the
            // width axis, with a smooth mix between. The limit is measured from the head ray, so
            // symmetrisation and index growth share one maxGrowth.
            row(t, s)[j] = std::min(row(t, s)[j] + dl * c * c + dw * sn * sn, row(f, s)[j] + maxGrowth);
        }
}

// Scales the section quality by 0.55 to 1, depending on the strength, and adds 0.05 for a valid
// profile. Strength 0.65 and quality 0.9 give 0.758, or 0.808 with the profile.
double shellConfidence(double alpha, double qSec, bool profileValid)
{
    const double c = (helmet::boundTo(alpha, 0.0, 1.0) * 0.45 + 0.55) * helmet::boundTo(qSec, 0.0, 1.0);
    return profileValid ? std::min(c + 0.05, 1.0) : c;
}

/// Whether any ray of the target lies outside its head ray.
bool anyRayGrows(const RadialField& head, const RadialField& target)
{
    for (std::size_t k = 0; k < head.radii.size() && k < target.radii.size(); ++k)
        if (target.radii[k] - head.radii[k] > 1e-9)
            return true;
    return false;
}

// Marks relief below the start height as NaN and sets the peak to a high percentile, so that a few
// extreme vertices do not decide it. With fewer than 16 usable values the peak keeps its former
// value, but the NaN marks stay.
void collectReliefPeak(vtkPolyData* base, double blendStartZ, GrowthShellResult& r)
{
    std::vector<double> values;
    for (vtkIdType i = 0; i < base->GetNumberOfPoints() && static_cast<std::size_t>(i) < r.reliefPerPoint.size(); ++i) {
        if (!std::isfinite(blendStartZ) || base->GetPoint(i)[2] >= blendStartZ)
            values.push_back(r.reliefPerPoint[static_cast<std::size_t>(i)]);
        else
            r.reliefPerPoint[static_cast<std::size_t>(i)] = std::numeric_limits<float>::quiet_NaN();
    }
    if (values.size() < 16)
        return;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // The rank is rounded down: 101 values give index 98 of the sorted list.
    r.reliefPeakMm = values[std::min(n - 1, static_cast<std::size_t>(std::floor(0.98 * static_cast<double>(n - 1))))];
}

/// The point normals of `mesh`, null unless there is one for each point.
vtkSmartPointer<vtkPolyData> usableNormalsOf(vtkPolyData* mesh)
{
    // Making normals may change the number of points. The callers match normals to vertices by
    // index, so a differing count is rejected here.
    vtkSmartPointer<vtkPolyData> normals = pointNormalsOf(mesh);
    if (normals && normals->GetPointData()->GetNormals()
        && normals->GetNumberOfPoints() == mesh->GetNumberOfPoints())
        return normals;
    return nullptr;
}

void guardAgainstPenetration(
    vtkPolyData* reference, vtkPolyData* normals, vtkPolyData* shell, double zb, double h)
{
    if (normals)
        enforceNoPenetration(reference, normals->GetPointData()->GetNormals(), shell, zb, h);
}

} // namespace

// Holds everything derived from the head alone. base() is the surface that is sampled and
// displaced; guarded() is the one the shell is first kept outside of. Without flattened bumps both
// are the head itself.
struct GrowthShellHead::Parts {
    vtkSmartPointer<vtkPolyData> head;
    FlattenedBumps bumps;
    RadialField field;
    CranialVolumeProfile profile;
    vtkSmartPointer<vtkPolyData> baseNormals; ///< of the flattened head, with bump regions only
    vtkSmartPointer<vtkPolyData> guardNormals; ///< of the softened head, else of the head
    vtkSmartPointer<vtkPolyData> headNormals; ///< of the head, with softened bumps only
    /// The rings of the base's triangles: every shell has the base's cells.
    geom::PointRings baseRings;
    // While this is false the cap smoothing is handed a null pointer in place of the rings.
    bool baseRingsBuilt = false;

    vtkPolyData* base() const { return bumps.flattened ? bumps.flattened.Get() : head.Get(); }
    vtkPolyData* guarded() const { return bumps.softened ? bumps.softened.Get() : head.Get(); }
};

// Fills the parts in order of dependence: bumps, then the field of the base, then profile, normals
// and rings. The last three are made only for a valid field with at least four slices, the same
// condition computeGrowthShellShape tests before it uses them.
GrowthShellHead::GrowthShellHead(vtkPolyData* head, const GrowthShellOptions& options)
{
    auto parts = std::make_shared<Parts>();
    parts->head = head;
    try {
        if (head && head->GetNumberOfPoints() > 0) {
            parts->bumps = flattenBumpRegions(
                head, options.bumpVertexSets, options.bumpFalloffMm, options.bumpMaxSmoothRadiusMm);
            parts->field = buildRadialField(parts->base(), fieldOptions(options));
            if (parts->field.valid && parts->field.sliceZ.size() >= 4) {
                parts->profile = computeVolumeProfile(parts->field, 1.5);
                if (parts->bumps.flattened)
                    parts->baseNormals = usableNormalsOf(parts->base());
                parts->guardNormals = usableNormalsOf(parts->guarded());
                parts->baseRingsBuilt = parts->base()->GetPolys()
                    && geom::buildPointRings(
                        parts->base()->GetPolys(), parts->base()->GetNumberOfPoints(), parts->baseRings);
                if (parts->bumps.softened)
                    parts->headNormals = usableNormalsOf(head);
            }
        }
    } catch (...) {
        parts->field = RadialField {}; // not valid: the shell reports it cannot be made
    }
    parts_ = std::move(parts);
}

// The lower bound on the divisor turns equal or reversed limits into a near step at startMm and
// avoids division by zero. With limits 1 and 4 and an offset of 10, a growth of 2 gives t = 1/3
// and about 2.59 mm.
double growthAllowanceMm(double growthMm, double startMm, double fullMm, double offsetMm)
{
    return helmet::smoothstep((growthMm - startMm) / std::max(fullMm - startMm, 1e-6))
        * std::max(offsetMm, 0.0);
}

GrowthShellResult computeGrowthShell(vtkPolyData* head, const GrowthShellOptions& options)
{
    return computeGrowthShell(GrowthShellHead(head, options), options);
}

namespace {

/// The target's radial field before the allowance, with the reference slice.
RadialField grownField(const RadialField& field, std::size_t b, double alpha, const GrowthShellOptions& options)
{
    // Starting from a copy keeps rays that no rule touches equal to the head, which anyRayGrows
    // depends on.
    RadialField target = field;
    symmetrise(field, target, alpha, options.maxGrowthMm);
    if (options.targetCiPct > 0.0)
        correctIndex(field, target, b, options.targetCiPct, options.maxGrowthMm);
    return target;
}

/// Bottom and height of the blend below the full effect.
std::pair<double, double> blendOf(const RadialField& field, const GrowthShellOptions& options)
{
    const double z0 = field.zStart, z1 = field.zEnd;
    const double range = std::max(z1 - z0, 1e-9);
    // A start height below the field is raised to its bottom. For a field from 40 to 140, a start
    // of 80 and a height of 25 give a blend from 55 to 80. If the bottom would fall below the
    // field it stops there, and the height is kept.
    const double top = std::isfinite(options.blendStartZ) ? std::max(options.blendStartZ, z0) : z0;
    double h = options.blendHeightMm > 0.0 ? options.blendHeightMm
                                           : helmet::boundTo(options.blendHeightFraction, 0.0, 0.5) * range;
    h = h < 1e-9 ? 1e-9 : std::min(h, range);
    return {std::max(top - h, z0), h};
}

} // namespace

GrowthShellResult computeGrowthShell(const GrowthShellHead& prepared, const GrowthShellOptions& options)
{
    GrowthShellResult result = computeGrowthShellShape(prepared, options);
    finishGrowthShell(prepared, options, result);
    return result;
}

// Measures relief by transferring the target as it was before the allowance, reusing the stored
// alpha so that the field matches the one the shell came from. An existing relief list marks a
// shell as finished.
void finishGrowthShell(const GrowthShellHead& prepared, const GrowthShellOptions& options, GrowthShellResult& result)
{
    if (!result.ok || !result.mesh || result.headUnchanged || !result.reliefPerPoint.empty())
        return;
    const GrowthShellHead::Parts& parts = prepared.parts();
    const RadialField& field = parts.field;
    RadialField beforeAllowance = grownField(field, referenceSlice(field), result.alpha, options);
    if (options.smoothTarget)
        smoothTargetHarmonics(beforeAllowance, options.smoothHarmonics, options.smoothSigmaSlices,
            options.smoothStartZ, options.smoothBlendMm);
    const auto [zb, h] = blendOf(field, options);
    // The moved mesh is dropped; the call is made for the relief it writes. Because it starts from
    // the flattened base, bump heights are not part of that relief.
    transferRadialDisplacement(parts.base(), field, beforeAllowance, zb, h, &result.reliefPerPoint);
    collectReliefPeak(parts.base(), options.blendStartZ, result);
    // Normals come last because their making may replace the mesh, while the relief belongs to the
    // base's vertices.
    vtkSmartPointer<vtkPolyData> oriented = ensureOutwardNormals(result.mesh);
    if (oriented && oriented->GetNumberOfPoints() > 0)
        result.mesh = oriented;
}

// Runs the whole shaping sequence up to the penetration guard. A failure returns with ok still
// false and a warning added to those of the field.
GrowthShellResult computeGrowthShellShape(const GrowthShellHead& prepared, const GrowthShellOptions& options)
{
    GrowthShellResult result;
    result.shellOffsetMm = options.shellOffsetMm;
    const GrowthShellHead::Parts& parts = prepared.parts();
    vtkPolyData* head = parts.head;
    if (!head || head->GetNumberOfPoints() == 0) {
        result.warnings.emplace_back("Tarama mesh yok.");
        return result;
    }
    const FlattenedBumps& bumps = parts.bumps;
    vtkPolyData* base = parts.base();
    const RadialField& field = parts.field;
    result.warnings = field.warnings;
    if (!field.valid || field.sliceZ.size() < 4) {
        result.warnings.emplace_back("RadialField yetersiz — growth shell uretilemedi.");
        return result;
    }
    result.profile = parts.profile;
    const int n = field.angularSamples;
    const std::size_t b = referenceSlice(field);
    result.headCvaiPct = helmet::spectrum::profileCvai(row(field, b), n).first;
    result.headCiPct = helmet::spectrum::profileExtentRatio(row(field, b), n).first;
    result.alpha = symmetrisationStrength(options, result.headCvaiPct);

    RadialField target = grownField(field, b, result.alpha, options);
    // This test has to precede smoothing, which would alter radii even when nothing grows. A
    // flattened bump rules the shortcut out, since its relief still has to be added.
    if (!bumps.flattened && !anyRayGrows(field, target)) {
        result.mesh = vtkSmartPointer<vtkPolyData>::New();
        result.mesh->DeepCopy(head);
        result.targetCvaiPct = result.headCvaiPct;
        result.targetCiPct = result.headCiPct;
        result.reliefPerPoint.assign(static_cast<std::size_t>(head->GetNumberOfPoints()), 0.0f);
        collectReliefPeak(head, options.blendStartZ, result);
        result.confidence = shellConfidence(result.alpha, field.qSec, result.profile.valid);
        result.headUnchanged = true;
        result.ok = true;
        return result;
    }
    if (options.smoothTarget)
        smoothTargetHarmonics(target, options.smoothHarmonics, options.smoothSigmaSlices, options.smoothStartZ,
            options.smoothBlendMm);
    // The allowance follows smoothing so that it depends on the smoothed growth and lifts rays
    // that smoothing drew inwards. The target indices below therefore include it.
    result.maxLiftMm = addGrowthAllowance(
        field, target, options.allowanceStartMm, options.allowanceFullMm, options.shellOffsetMm);
    result.targetCvaiPct = helmet::spectrum::profileCvai(row(target, b), n).first;
    result.targetCiPct = helmet::spectrum::profileExtentRatio(row(target, b), n).first;

    const double z1 = field.zEnd;
    const auto [zb, h] = blendOf(field, options);

    result.mesh = transferRadialDisplacement(base, field, target, zb, h, nullptr);
    if (!result.mesh || result.mesh->GetNumberOfPoints() == 0) {
        result.mesh = nullptr;
        result.warnings.emplace_back("Kabuk mesh transfer basarisiz.");
        return result;
    }
    // Cap smoothing fades in above the top slice over half the distance to the robust top: with
    // the slice at 192 and the top at 200, over 4 mm.
    if (options.smoothTarget && options.capSmoothIterations > 0)
        smoothShellCap(result.mesh, options.capSmoothIterations, z1,
            std::max(field.robustZLow + field.robustZRange - z1, 1e-6) / 2.0, options.capSmoothPassBand,
            parts.baseRingsBuilt ? &parts.baseRings : nullptr);
    // Relief is added after cap smoothing, which would otherwise wear the bumps down.
    if (bumps.flattened && parts.baseNormals)
        addBumpRelief(result.mesh, parts.baseNormals->GetPointData()->GetNormals(), bumps.relief,
            options.bumpExtraReliefMm);
    // The guard runs after every step that moves points. With softened bumps the shell is held
    // outside the softened head first and then outside the real one, whose bumps may stand higher.
    guardAgainstPenetration(parts.guarded(), parts.guardNormals, result.mesh, zb, h);
    if (bumps.softened)
        guardAgainstPenetration(head, parts.headNormals, result.mesh, zb, h);
    result.confidence = shellConfidence(result.alpha, field.qSec, result.profile.valid);
    result.ok = true;
    return result;
}
