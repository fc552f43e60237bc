#pragma once

#include "tools/helmet/geometry/PSplineSmoothing.h"
#include "tools/helmet/geometry/RadialField.h"
#include "tools/helmet/geometry/SpectrumProfiles.h"

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkPolyData;

/// How each section's spectrum is reshaped towards the target.
struct SectionReshapeParams {
    double symmetryStrength = 0.0;     ///< 0 … 1: damping of sine terms, pull towards the fuller side
    double desiredCi = 80.0;           ///< desired cephalic index of the section, %
    double ciWeight = 0.0;             ///< 0 … 1: how far a2 moves towards the desired CI
    double harmonicDamping = 1.0;      ///< 0 … 1: base q of the damping q^(k−3) of harmonics k ≥ 4
    double thirdHarmonicWeight = 0.0;  ///< 0 … 1: how far a3 moves towards its target
    double thirdHarmonicTarget = 0.036; ///< target a3 as a fraction of the mean radius
    int harmonics = 12;
    int mode = 0;                      ///< 0 auto, 1 area-preserving, 2 width-holding growth
    double autoModeThresholdMm = 0.35; ///< auto: |Δa2| above this selects mode 2
    double maxRadialChangeMm = 15.0;   ///< largest radial move of a mesh point
    double tauMm = 0.0;                ///< how far the target may lie inside the head
    double ciTolerance = 0.5;          ///< accepted CI error, percentage points
    int maxCiIterations = 3;
    int ciSamples = 256;               ///< samples of the CI measurement; below 65 gives 64
};

struct SpectrumOptions {
    RadialFieldOptions radialField;
    SectionReshapeParams section;
    PSplineOptions zSmoothing {14, 1e-4, 6};
    double zBlendFraction = 0.2; ///< taper at each end of the slice range, fraction of the range (0 … 0.5)
    bool smoothAlongZ = true;
    double minQSec = 0.7;
};

struct SpectrumTargetResult {
    vtkSmartPointer<vtkPolyData> mesh; ///< the target head, normals outward; null unless ok
    double headCi = 0.0;
    double targetCi = 0.0;
    double headCvai = 0.0;
    double targetCvai = 0.0;
    double areaGrowthPercent = 0.0;
    double maxRadialGainMm = 0.0;
    double minRadialGainMm = 0.0;
    double maxLiftMm = 0.0;
    double meanLiftMm = 0.0;
    double qSec = 0.0;
    int reshapeMode = 0;
    double confidence = 0.0;
    bool fallbackToMirror = false; ///< no spectral shape: use the mirror target
    std::vector<std::string> warnings;
    bool ok = false;
};

/// The spectral target head: per-slice harmonics of the radial field reshaped
/// towards a symmetric section of the desired CI, smoothed along the height,
/// lifted wherever they would press into the head by more than tau, and the
/// head pushed radially onto the new field. Never throws.
class SpectrumStrategy {
public:
    static SpectrumTargetResult generate(vtkPolyData* head, const SpectrumOptions& options);
};

namespace helmet::spectrum {

/// Sine damping, CI pull of a2, optional a3 pull, damping of k ≥ 4, then the mean by mode (written back).
HarmonicSpectrum reshapeSpectrum(const HarmonicSpectrum& spectrum, const SectionReshapeParams& params, int& mode);
/// reshapeSpectrum with a secant search on the commanded CI (kept within 50 … 120).
HarmonicSpectrum reshapeToCi(const HarmonicSpectrum& spectrum, const SectionReshapeParams& params, int& mode,
    int* iterations = nullptr, double* ci = nullptr);
/// One spectrum per slice of the field.
std::vector<HarmonicSpectrum> analyzeSlices(const RadialField& field, int harmonics);
/// Smooths the means and each coefficient along the slices.
void smoothSpectraAlongZ(std::vector<HarmonicSpectrum>& spectra, const PSplineOptions& options);
/// max(0, max_j (head_j − tau − target_j)).
double maxCompressionBeyond(const double* head, const double* target, int n, double tau);
/// The target field: reshaped sections, symmetric pull, no-compression lift; one lift per slice.
RadialField synthesizeTargetField(const RadialField& head, const std::vector<HarmonicSpectrum>& spectra,
    const SectionReshapeParams& params, int& mode, std::vector<double>& lifts);

} // namespace helmet::spectrum
