/*
 * Builds a target head shape by editing the Fourier spectrum of each horizontal section and moving
 * the mesh points by the resulting change in radius. The head is sampled into a radial field, each
 * slice is analysed, the coefficients are smoothed along z, and each slice is reshaped towards the
 * wanted width-to-length ratio. The new radii are then lifted where they would press too far into
 * the head. Both fields keep the same grid, so they can be compared sample by sample for the
 * measurements and for the final displacement. Poor sampling quality ends the run early and asks
 * for the mirror fallback.
 */
#include "tools/helmet/geometry/SpectrumTarget.h"

#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/HelmetMath.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace helmet::spectrum {

namespace {

int harmonicCount(const HarmonicSpectrum& s)
{
    return s.cosCoefficients.empty() ? 0 : static_cast<int>(s.cosCoefficients.size()) - 1;
}

// Sum of the squared coefficients without the mean. The area of a profile is π·(mean² + energy/2),
// which reshapeSpectrum uses to hold the area constant.
double energy(const HarmonicSpectrum& s)
{
    double e = 0.0;
    for (std::size_t k = 1; k < s.cosCoefficients.size(); ++k)
        e += s.cosCoefficients[k] * s.cosCoefficients[k];
    for (std::size_t k = 1; k < s.sinCoefficients.size(); ++k)
        e += s.sinCoefficients[k] * s.sinCoefficients[k];
    return e;
}

// Measures the ratio on the rebuilt profile, because all harmonics influence its extents and not
// just the second one.
double ciOf(const HarmonicSpectrum& s, int samples)
{
    std::vector<double> r(static_cast<std::size_t>(samples));
    synthesizeHarmonics(s, r.data(), samples);
    return profileExtentRatio(r.data(), samples).first;
}

// Radii are stored slice after slice with angularSamples values each. The index is not checked, so
// callers must stay within the field.
const double* rowOf(const RadialField& f, std::size_t s)
{
    return f.radii.data() + s * static_cast<std::size_t>(f.angularSamples);
}

} // namespace

HarmonicSpectrum reshapeSpectrum(const HarmonicSpectrum& spectrum, const SectionReshapeParams& params, int& mode)
{
    HarmonicSpectrum out = spectrum;
    const int k = harmonicCount(spectrum);
    // A profile with only a mean has no shape to change and comes back as it is, reported as mode
    // 1.
    if (k < 1) {
        mode = 1;
        return out;
    }
    // Sine terms carry the difference between θ and −θ, that is between left and right. Strength 1
    // removes them and gives a mirror-symmetric section, 0 leaves them alone.
    const double keep = 1.0 - helmet::boundTo(params.symmetryStrength, 0.0, 1.0);
    for (std::size_t h = 1; h < out.sinCoefficients.size(); ++h)
        out.sinCoefficients[h] *= keep;
    double delta = 0.0;
    if (k >= 2) {
        const double g = params.desiredCi / 100.0;
        // For r = mean + a2·cos 2θ the half length is mean + a2 and the half width mean − a2;
        // solving width/length = g gives this a2. A mean of 70 and a ratio of 80 yield 7.78, so
        // 62.22 / 77.78 = 0.8. The test guards the division when g is −1.
        const double target = std::abs(1.0 + g) < 1e-12 ? 0.0 : (1.0 - g) * spectrum.mean / (1.0 + g);
        const double a2 = out.cosCoefficients[2];
        const double a2New = a2 + helmet::boundTo(params.ciWeight, 0.0, 1.0) * (target - a2);
        out.cosCoefficients[2] = a2New;
        const double w3 = helmet::boundTo(params.thirdHarmonicWeight, 0.0, 1.0);
        // Moves the third cosine towards a given fraction of the mean; weight 0 leaves it
        // unchanged and 1 reaches the target fully.
        if (k >= 3 && w3 > 0.0)
            out.cosCoefficients[3] += w3 * (params.thirdHarmonicTarget * spectrum.mean - out.cosCoefficients[3]);
        delta = a2New - a2;
        if (k >= 4) {
            const double q = helmet::boundTo(params.harmonicDamping, 0.0, 1.0);
            for (int h = 4; h <= k; ++h) {
                // Damping grows with the order: q = 0.5 scales harmonics 4, 5 and 6 by 0.5, 0.25
                // and 0.125. q = 1 keeps them all, 0 removes them.
                const double factor = std::pow(q, h - 3);
                out.cosCoefficients[static_cast<std::size_t>(h)] *= factor;
                out.sinCoefficients[static_cast<std::size_t>(h)] *= factor;
            }
        }
    }
    // Mode 0 picks by the change of the second harmonic: a large change uses growth (2), a small
    // one keeps the area (1).
    int m = params.mode;
    if (m == 0)
        m = std::abs(delta) > params.autoModeThresholdMm ? 2 : 1;
    // Raising the mean by the same delta cancels the change at the sides, where the second
    // harmonic is subtracted, and doubles it at front and back. A delta of 3 leaves the sides as
    // they are and adds 6 along the length. The other branch keeps mean² + energy/2 constant: if
    // a2 goes from 2 to 8 at a mean of 70 and nothing else changes, the mean drops to √4870, about
    // 69.79.
    if (m == 2)
        out.mean = spectrum.mean + delta;
    else
        out.mean = std::sqrt(std::max(0.0, spectrum.mean * spectrum.mean + (energy(spectrum) - energy(out)) / 2.0));
    mode = m;
    return out;
}

// The closed formula for the second harmonic ignores the others, so the measured ratio can miss
// the wanted one. This function varies the commanded ratio by the secant method until the measured
// one fits, and returns the closest result seen.
HarmonicSpectrum reshapeToCi(const HarmonicSpectrum& spectrum, const SectionReshapeParams& params, int& mode,
    int* iterations, double* ci)
{
    if (iterations)
        *iterations = 0;
    const int n = params.ciSamples >= 65 ? params.ciSamples : 64;
    // Without a second harmonic, or with weight 0, the commanded ratio has no effect on the shape,
    // so one pass is enough and the iteration count stays 0.
    if (params.ciWeight <= 0.0 || spectrum.cosCoefficients.size() < 3) {
        HarmonicSpectrum out = reshapeSpectrum(spectrum, params, mode);
        if (ci)
            *ci = ciOf(out, n);
        return out;
    }
    struct Evaluation {
        HarmonicSpectrum spectrum;
        double ci = 0.0;
        int mode = 0;
    };
    // Only the commanded ratio varies between calls; each one starts again from the original
    // spectrum, so changes do not pile up. The mode may differ from one evaluation to the next
    // when it is chosen automatically.
    auto evaluate = [&](double commanded) {
        SectionReshapeParams p = params;
        p.desiredCi = commanded;
        Evaluation e;
        e.mode = params.mode;
        e.spectrum = reshapeSpectrum(spectrum, p, e.mode);
        e.ci = ciOf(e.spectrum, n);
        return e;
    };
    double x0 = params.desiredCi;
    Evaluation best = evaluate(x0);
    double e0 = best.ci - params.desiredCi;
    double bestError = std::abs(e0);
    if (bestError > params.ciTolerance) {
        // The first correction assumes the measured ratio follows the command one to one: wanting
        // 80 and measuring 83 leads to a command of 77.
        double x1 = helmet::boundTo(x0 - e0, 50.0, 120.0);
        int count = 0;
        while (true) {
            ++count;
            Evaluation current = evaluate(x1);
            const double e1 = current.ci - params.desiredCi;
            // A secant step can make things worse, so the best evaluation is kept apart from the
            // latest.
            if (std::abs(e1) < bestError) {
                bestError = std::abs(e1);
                best = current;
            }
            // Equal errors would make the slope zero and the division below blow up, so the search
            // ends there as well.
            if (bestError <= params.ciTolerance || std::abs(e1 - e0) < 1e-9)
                break;
            // Secant step: commands 80 and 77 with errors 3 and 1 give 77 − 1.5 = 75.5. The limits
            // stop a flat slope from throwing the command far off.
            const double x2 = helmet::boundTo(x1 - (x1 - x0) * e1 / (e1 - e0), 50.0, 120.0);
            // The command no longer moves, for example because it is held at a limit, so another
            // evaluation would bring nothing new.
            if (std::abs(x2 - x1) < 1e-6)
                break;
            x0 = x1;
            e0 = e1;
            x1 = x2;
            // Tested after the evaluation, so at least one correction is tried whatever the
            // maximum says.
            if (count >= params.maxCiIterations)
                break;
        }
        if (iterations)
            *iterations = count;
    }
    mode = best.mode;
    if (ci)
        *ci = best.ci;
    return best.spectrum;
}

std::vector<HarmonicSpectrum> analyzeSlices(const RadialField& field, int harmonics)
{
    std::vector<HarmonicSpectrum> spectra;
    const std::size_t n = static_cast<std::size_t>(std::max(field.angularSamples, 0));
    if (n == 0)
        return spectra;
    // Stops at the first slice whose row is not completely stored. The result can then be shorter
    // than sliceZ, which synthesizeTargetField notices and answers with an unchanged head.
    for (std::size_t s = 0; s < field.sliceZ.size() && (s + 1) * n <= field.radii.size(); ++s)
        spectra.push_back(analyzeHarmonics(rowOf(field, s), field.angularSamples, harmonics));
    return spectra;
}

// Treats the mean and each coefficient as its own sequence over the slices and smooths them one at
// a time, so neighbouring sections change gradually. A sequence the smoother rejects keeps its
// values. A single slice has no neighbours and is left alone.
void smoothSpectraAlongZ(std::vector<HarmonicSpectrum>& spectra, const PSplineOptions& options)
{
    if (spectra.size() <= 1)
        return;
    int kMax = 0;
    for (const auto& s : spectra)
        kMax = std::max(kMax, harmonicCount(s));
    if (kMax == 0)
        return;
    std::vector<double> series(spectra.size()), smoothed;
    for (std::size_t s = 0; s < spectra.size(); ++s)
        series[s] = spectra[s].mean;
    if (smoothSequencePSpline(series, smoothed, options))
        for (std::size_t s = 0; s < spectra.size(); ++s)
            spectra[s].mean = smoothed[s];
    for (int k = 1; k <= kMax; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        for (auto member : {&HarmonicSpectrum::cosCoefficients, &HarmonicSpectrum::sinCoefficients}) {
            for (std::size_t s = 0; s < spectra.size(); ++s) {
                const auto& c = spectra[s].*member;
                // Slices may have different numbers of harmonics. A missing one enters the
                // sequence as 0 but is not written back, so the lists keep their lengths.
                series[s] = uk < c.size() ? c[uk] : 0.0;
            }
            if (!smoothSequencePSpline(series, smoothed, options))
                continue;
            for (std::size_t s = 0; s < spectra.size(); ++s) {
                auto& c = spectra[s].*member;
                if (uk < c.size())
                    c[uk] = smoothed[s];
            }
        }
    }
}

// Deepest point at which the target lies inside the head by more than tau: a head of 70, tau 1 and
// target 66 give 3. It is 0 when the target stays within the tolerance throughout.
double maxCompressionBeyond(const double* head, const double* target, int n, double tau)
{
    double worst = 0.0;
    for (int j = 0; j < n; ++j)
        worst = std::max(worst, head[j] - tau - target[j]);
    return worst;
}

RadialField synthesizeTargetField(const RadialField& head, const std::vector<HarmonicSpectrum>& spectra,
    const SectionReshapeParams& params, int& mode, std::vector<double>& lifts)
{
    // Starting from a copy keeps the grid and the centres of the head, and is also what the caller
    // gets when the sizes below do not match.
    RadialField target = head;
    mode = params.mode;
    const std::size_t slices = head.sliceZ.size();
    lifts.assign(slices, 0.0);
    const int n = head.angularSamples;
    if (spectra.empty() || spectra.size() != slices || head.radii.size() != slices * static_cast<std::size_t>(n))
        return target;
    const double sigma = helmet::boundTo(params.symmetryStrength, 0.0, 1.0);
    std::size_t growthSlices = 0;
    for (std::size_t s = 0; s < slices; ++s) {
        // Head and target rows are separate storage, so overwriting the target does not disturb
        // the head radii that the comparisons below need.
        const double* b = rowOf(head, s);
        double* t = target.radii.data() + s * static_cast<std::size_t>(n);
        int m = params.mode;
        const HarmonicSpectrum reshaped = reshapeToCi(spectra[s], params, m);
        if (m == 2)
            ++growthSlices;
        synthesizeHarmonics(reshaped, t, n);
        double pull = 0.0;
        if (sigma > 0.0)
            for (int j = 0; j < n; ++j) {
                // Sample n − j is the mirror image of sample j; the modulo maps j = 0 onto itself.
                const double mirror = b[(n - j) % n];
                // Lower bound for the target: the head radius, raised towards a fuller opposite
                // side and lowered by the tolerance. With radii 60 and 66, strength 0.5 and tau 1
                // it is 62. A target of 58 is then lifted by half the gap to 60, so only strength
                // 1 reaches the bound in full.
                const double floor = b[j] + sigma * std::max(mirror - b[j], 0.0) - params.tauMm;
                if (t[j] < floor) {
                    const double lift = sigma * (floor - t[j]);
                    t[j] += lift;
                    pull = std::max(pull, lift);
                }
            }
        // Has to follow the mirror lift, since that may already have removed part of the
        // compression. The remainder is added to the whole ring, which leaves the harmonics alone
        // and brings every sample to at least head − tau, apart from rounding.
        const double h = maxCompressionBeyond(b, t, n, params.tauMm);
        if (h > 0.0)
            for (int j = 0; j < n; ++j)
                t[j] += h;
        // Largest local lift plus the uniform one, hence an upper bound for what any sample of
        // this slice was raised.
        lifts[s] = pull + h;
    }
    // In automatic mode the overall mode follows the majority of slices, and a tie counts as 1: 5
    // growth slices out of 10 are not enough.
    if (params.mode == 0)
        mode = 2 * growthSlices > slices ? 2 : 1;
    return target;
}

} // namespace helmet::spectrum

namespace {

using namespace helmet::spectrum;

void measureSections(const RadialField& f, const RadialField& t, SpectrumTargetResult& r)
{
    const int n = f.angularSamples;
    const std::size_t slices = f.sliceZ.size();
    std::size_t reference = 0;
    double bestArea = -1.0, headArea = 0.0, targetArea = 0.0;
    r.maxRadialGainMm = -1e300;
    r.minRadialGainMm = 1e300;
    for (std::size_t s = 0; s < slices; ++s) {
        const double* b = f.radii.data() + s * static_cast<std::size_t>(n);
        const double* g = t.radii.data() + s * static_cast<std::size_t>(n);
        const double area = polarProfileArea(b, n);
        // The slice with the largest head area becomes the reference, the first one on a tie.
        // Starting at −1 lets even a slice of area 0 qualify.
        if (area > bestArea) {
            bestArea = area;
            reference = s;
        }
        headArea += area;
        targetArea += polarProfileArea(g, n);
        for (int j = 0; j < n; ++j) {
            r.maxRadialGainMm = std::max(r.maxRadialGainMm, g[j] - b[j]);
            r.minRadialGainMm = std::min(r.minRadialGainMm, g[j] - b[j]);
        }
    }
    // Head and target are read at the same slice, so the ratios before and after describe the same
    // section.
    const double* b = f.radii.data() + reference * static_cast<std::size_t>(n);
    const double* g = t.radii.data() + reference * static_cast<std::size_t>(n);
    r.headCi = profileExtentRatio(b, n).first;
    r.targetCi = profileExtentRatio(g, n).first;
    r.headCvai = profileCvai(b, n).first;
    r.targetCvai = profileCvai(g, n).first;
    // Compares the sums over all slices: 1030 against 1000 gives 3 %.
    r.areaGrowthPercent = headArea > 1e-9 ? (targetArea / headArea - 1.0) * 100.0 : 0.0;
}

void pushPointsRadially(vtkPoints* points, const RadialField& f, const RadialField& t, const SpectrumOptions& o)
{
    const double range = f.zEnd - f.zStart;
    if (range < 1e-9)
        return;
    // Length of the fade at each end. At the largest fraction of 0.5 the two fades meet in the
    // middle; the tiny minimum avoids a division by zero when the fraction is 0.
    const double w = std::max(range * helmet::boundTo(o.zBlendFraction, 0.0, 0.5), 1e-9);
    const double limit = o.section.maxRadialChangeMm;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        if (!(p[2] > f.zStart && p[2] < f.zEnd))
            continue;
        // Weight that rises from 0 at both ends of the range, so the moved part joins the
        // untouched rest without a step. With a range of 100 and a fade of 20, a point 10 above
        // the start gets 0.5.
        const double c = helmet::smootherstep((p[2] - f.zStart) / w) * helmet::smootherstep((f.zEnd - p[2]) / w);
        if (!(c > 0.0))
            continue;
        const auto [cx, cy] = f.spineCenterAt(p[2]);
        const double dx = p[0] - cx, dy = p[1] - cy;
        const double rho = std::sqrt(dx * dx + dy * dy);
        // A point on the centre line has no direction to move in, and the scale below would divide
        // by zero.
        if (rho < 1e-9)
            continue;
        // The arguments are x before y on purpose: the profiles count the angle from +y towards
        // +x.
        const double theta = std::atan2(dx, dy);
        // Applying the difference of the two fields, not the target radius itself, keeps surface
        // detail that is finer than the sampling grid.
        const double delta
            = helmet::boundTo(t.radiusAt(theta, p[2]) - f.radiusAt(theta, p[2]), -limit, limit);
        // A point at radius 70 with weight 0.5 and a change of 4 moves to 72. Only x and y change,
        // so the point stays at its height.
        const double scale = (rho + c * delta) / rho;
        points->SetPoint(i, cx + scale * dx, cy + scale * dy, p[2]);
    }
    // SetPoint does not update the modification time, so without this call VTK could go on using
    // cached bounds.
    points->Modified();
}

} // namespace

SpectrumTargetResult SpectrumStrategy::generate(vtkPolyData* head, const SpectrumOptions& options)
{
    SpectrumTargetResult result;
    const RadialField field = buildRadialField(head, options.radialField);
    result.warnings = field.warnings;
    result.qSec = field.qSec;
    // Both early exits leave ok false and the mesh empty; the caller has to test fallbackToMirror.
    if (!field.valid) {
        result.fallbackToMirror = true;
        return result;
    }
    if (field.qSec < options.minQSec) {
        result.fallbackToMirror = true;
        result.warnings.emplace_back(
            "Q_sec esigin altinda — spektral hedef uretilmedi, geometrik yola (MirrorStrategy) dus.");
        return result;
    }
    // Smoothing comes before reshaping, so the ratio reached in each slice is not blurred
    // afterwards.
    std::vector<HarmonicSpectrum> spectra = analyzeSlices(field, options.section.harmonics);
    if (options.smoothAlongZ)
        smoothSpectraAlongZ(spectra, options.zSmoothing);
    std::vector<double> lifts;
    const RadialField target = synthesizeTargetField(field, spectra, options.section, result.reshapeMode, lifts);
    if (!lifts.empty()) {
        double sum = 0.0, largest = lifts.front();
        for (double l : lifts) {
            sum += l;
            largest = std::max(largest, l);
        }
        result.maxLiftMm = std::max(0.0, largest);
        result.meanLiftMm = sum / static_cast<double>(lifts.size());
    }
    measureSections(field, target, result);
    if (result.areaGrowthPercent > 2.0)
        result.warnings.push_back("Global buyume: kesit alani +" + formatOneDecimal(result.areaGrowthPercent)
            + "%; bunun " + formatOneDecimal(result.maxLiftMm) + " mm'si NoCompression tabanindan (tau="
            + formatOneDecimal(options.section.tauMm) + " mm). Terapotik tutus isteniyorsa tau yukseltilmeli.");

    // The points are moved on a copy, so the caller's head stays as it was.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(head);
    if (!copy->GetPoints()) {
        result.warnings.emplace_back("Hedef mesh nokta dizisi yok.");
        return result;
    }
    pushPointsRadially(copy->GetPoints(), field, target, options);
    vtkSmartPointer<vtkPolyData> oriented = ensureOutwardNormals(copy);
    // If reorienting the normals yields nothing usable, the moved copy is returned as it is.
    result.mesh = oriented && oriented->GetNumberOfPoints() > 0 ? oriented : copy;
    int invalid = 0;
    for (int c : field.invalidRayCounts)
        invalid += c;
    const double cells = std::max<double>(
        static_cast<double>(field.angularSamples) * static_cast<double>(field.sliceZ.size()), 1.0);
    // Invalid rays count fourfold: 10 % of them with a section quality of 0.9 give (1 − 0.4) · 0.9
    // = 0.54, and from 25 % on the confidence is 0.
    result.confidence = helmet::boundTo((1.0 - std::min(4.0 * invalid / cells, 1.0)) * result.qSec, 0.0, 1.0);
    result.ok = true;
    return result;
}
