#include "tools/helmet/geometry/HelmetTargetCompute.h"

#include "scene/GeometryInputChecks.h"
#include "tools/density/MeshDensityService.h"
#include "tools/headanalysis/CranialIndices.h"
#include "tools/helmet/geometry/CranialVolumeProfile.h"
#include "tools/helmet/geometry/GrowthShell.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"
#include "tools/helmet/geometry/HelmetReliefField.h"
#include "tools/helmet/geometry/MirrorTarget.h"
#include "tools/helmet/geometry/SpectrumTarget.h"
#include "tools/helmet/geometry/SymmetryPlane.h"
#include "tools/helmet/geometry/TargetHeadClearance.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace {

/// Surface per triangle of a decimated target (mm²): just under 1.44 triangles per mm².
constexpr double kAreaPerTriangleMm2 = 0.6944444444444445;

/// How close (points) the steered growth shell is to come to the asked CVAI
/// and CI before it stops: the rest of kTargetIndexTolerancePct is left to
/// what the full run's decimation and head clearance move afterwards (up to
/// about 0.1 point on a scan with 0.3 mm of noise).
constexpr double kSteeringStopPct = 0.15;

/// Growth shell runs of a steered target, live preview and build alike.
constexpr int kSteeringRuns = 6;

bool hasPoints(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

void report(const std::function<void(int)>& progress, int percent)
{
    if (progress)
        progress(percent);
}

void copyProfile(const CranialVolumeProfile& profile, HelmetTargetResult& result)
{
    result.profileValid = profile.valid;
    result.negativeXVolume = profile.negativeXVolume;
    result.positiveXVolume = profile.positiveXVolume;
    result.totalVolume = profile.totalVolume;
    result.volumeAsymmetryPct = profile.volumeAsymmetryPct;
    result.flatterSide = profile.flatterSide;
    result.sliceSpacingMm = profile.sliceSpacingMm;
    result.sliceZ.clear();
    result.sliceNegativeXArea.clear();
    result.slicePositiveXArea.clear();
    for (const VolumeProfileSlice& slice : profile.slices) {
        result.sliceZ.push_back(slice.z);
        result.sliceNegativeXArea.push_back(slice.negativeXArea);
        result.slicePositiveXArea.push_back(slice.positiveXArea);
    }
}

/// The calvaria crop; W becomes the calvaria when it succeeds.
vtkSmartPointer<vtkPolyData> cropForTarget(vtkPolyData* head, const CalvariaLandmarks& landmarks,
                                           HelmetTargetResult& result)
{
    CalvariaCropOptions options {true, 0.0, 20.0, 32.0, 26.0, 10.0, true, 100, landmarks};
    try {
        CalvariaCropResult crop = cropCalvaria(head, options);
        result.warnings.insert(result.warnings.end(), crop.warnings.begin(), crop.warnings.end());
        if (crop.ok && hasPoints(crop.calvaria)) {
            result.calvariaMesh = crop.calvaria;
            if (crop.landmarkBoundUsed)
                result.warnings.push_back("kulak-cepli landmark sınırı kullanıldı ("
                    + std::to_string(crop.excludedVertexCount) + " vertex dışlandı)");
            return crop.calvaria;
        }
        result.warnings.push_back("kalvarya kırpma geçersiz — tam kafa ile devam edildi");
    } catch (const std::exception& e) {
        result.warnings.push_back(std::string("kalvarya kırpma istisnası: ") + e.what());
    } catch (...) {
        result.warnings.push_back("kalvarya kırpma bilinmeyen istisna — tam kafa ile devam");
    }
    return head;
}

GrowthShellOptions growthShellOptions(bool coarse, double targetCvaiPct, double headCvaiPct, double targetCiPct,
    double shellOffsetMm, double earLevelZ, std::vector<std::vector<vtkIdType>> bumps)
{
    GrowthShellOptions o;
    o.sliceSpacingMm = coarse ? 2.5 : 2.0;
    o.angularSamples = coarse ? 128 : 192;
    o.targetCvaiPct = targetCvaiPct >= 0.0 ? targetCvaiPct : 3.5;
    o.headCvaiPct = headCvaiPct > 0.0 ? headCvaiPct : -1.0;
    o.targetCiPct = targetCiPct;
    o.shellOffsetMm = std::max(shellOffsetMm, 0.0);
    o.allowanceStartMm = 1.0;
    o.allowanceFullMm = 4.0;
    o.maxGrowthMm = 18.0;
    o.blendStartZ = 0.0;
    o.blendHeightMm = 25.0;
    o.zStartFraction = 0.12;
    o.zEndFraction = 0.96;
    o.blendHeightFraction = 0.18;
    o.coarseSampling = coarse;
    o.smoothTarget = true;
    o.smoothHarmonics = 2;
    o.smoothSigmaSlices = 2.0;
    o.smoothStartZ = earLevelZ;
    o.smoothBlendMm = 15.0;
    o.capSmoothIterations = 40;
    o.capSmoothPassBand = 0.05;
    o.bumpVertexSets = std::move(bumps);
    o.bumpFalloffMm = 6.0;
    o.bumpMaxSmoothRadiusMm = 13.0;
    o.bumpExtraReliefMm = 0.0;
    return o;
}

SpectrumOptions spectrumOptions(bool coarse, const SpectrumSectionChoice& choice)
{
    SpectrumOptions o;
    o.radialField = RadialFieldOptions {coarse ? 128 : 256, coarse ? 4.0 : 2.0, 0.15, 0.85, 0.01, 0.99,
                                        coarse ? 1.5 : 1.0, 6, true, 2, 0.05, 2};
    SectionReshapeParams& s = o.section;
    s.symmetryStrength = choice.alpha;
    s.desiredCi = choice.desiredCi;
    s.ciWeight = choice.ciWeight;
    s.harmonicDamping = choice.harmonicDamping;
    s.thirdHarmonicWeight = 0.0;
    s.thirdHarmonicTarget = 0.036;
    s.harmonics = coarse ? 8 : 12;
    s.mode = 0;
    s.autoModeThresholdMm = 0.35;
    s.maxRadialChangeMm = 15.0;
    s.tauMm = 0.0;
    s.ciTolerance = 0.5;
    s.maxCiIterations = coarse ? 2 : 3;
    s.ciSamples = coarse ? 128 : 256;
    o.zSmoothing = PSplineOptions {14, 1e-4, 6};
    o.zBlendFraction = 0.2;
    o.smoothAlongZ = true;
    o.minQSec = 0.7;
    return o;
}

/// Growth shell on the whole head (prepared once for all runs), only shaped:
/// a steered run is measured, and only the kept one is finished
/// (finishGrowthShell); true when it produced the target, which `shell`
/// then holds too.
bool tryGrowthShell(const GrowthShellHead& head, const GrowthShellOptions& options, HelmetTargetResult& result,
    GrowthShellResult& shell)
{
    try {
        shell = computeGrowthShellShape(head, options);
        copyProfile(shell.profile, result);
        if (!shell.ok || !hasPoints(shell.mesh))
            return false;
        result.mesh = shell.mesh;
        result.confidence = shell.confidence;
        result.watertight = true;
        result.ok = true;
        result.via = "GrowthShell";
        result.headCiPct = shell.headCiPct;
        result.targetCiPct = shell.targetCiPct;
        result.headCvaiPct = shell.headCvaiPct;
        result.targetCvaiPct = shell.targetCvaiPct;
        result.areaGrowthPct = 0.0;
        result.maxLiftMm = shell.maxLiftMm;
        result.shellOffsetMm = shell.shellOffsetMm;
        result.alpha = shell.alpha;
        result.reliefPerPoint = shell.reliefPerPoint;
        result.reliefPeakMm = shell.reliefPeakMm;
        result.headUnchanged = shell.headUnchanged;
        return true;
    } catch (...) {
        return false;
    }
}

/// The head's (`before`, measured on the head as given) and the built
/// target's CI and CVAI as the cross-section panel measures them; a figure
/// that cannot be measured keeps the strategy's own.
void takePanelIndices(const CranialIndices& before, HelmetTargetResult& result)
{
    const CranialIndices after = result.headUnchanged ? before : computeCranialIndices(result.mesh);
    if (before.valid) {
        result.headCiPct = before.cephalicIndex;
        result.headCvaiPct = before.cvaiPercent;
    }
    if (after.valid) {
        result.targetCiPct = after.cephalicIndex;
        result.targetCvaiPct = after.cvaiPercent;
    }
}

/// The lift (mm) the growth shell gives a ray its rule grows by `growthMm`:
/// the growth plus the growth allowance, which fades in from `startMm` to
/// `fullMm` of growth. With a 10 mm allowance over a 3 mm ramp the lift
/// rises six times as fast as the growth in the middle of the ramp and only
/// as fast at either end, which makes each built figure a near cliff of the
/// shell's input (5 CVAI points per input point on the plagiocephalic test
/// head). Odd in the growth (a shortfall reads as a growth the other way),
/// increasing, slope at least 1.
struct AllowanceRamp {
    double startMm = 1.0;
    double fullMm = 4.0;
    double offsetMm = 0.0;

    double lift(double growthMm) const
    {
        const double g = std::abs(growthMm);
        const double l = g + growthAllowanceMm(g, startMm, fullMm, offsetMm);
        return growthMm < 0.0 ? -l : l;
    }

    /// The growth whose lift is `liftMm`: lift(g) lies within g … g + offset,
    /// so the bisection starts from that bracket.
    double growth(double liftMm) const
    {
        const double l = std::abs(liftMm);
        double lo = std::max(l - std::max(offsetMm, 0.0), 0.0), hi = l;
        for (int i = 0; i < 48 && hi - lo > 1e-9; ++i) {
            const double mid = 0.5 * (lo + hi);
            (lift(mid) < l ? lo : hi) = mid;
        }
        const double g = 0.5 * (lo + hi);
        return liftMm < 0.0 ? -g : g;
    }
};

/// One index the growth shell is steered to. The steering works on the lift
/// the shell gives the rays this index's input grows (mm, allowance
/// included): the built figure follows that lift nearly in a straight line,
/// where it follows the input itself along the allowance's ramp. The growth
/// an input asks for is taken as straight in the input,
/// growth = gain · (input − origin), from the head's own figures.
struct SteeredAxis {
    bool active = false;
    double asked = 0.0;
    double origin = 0.0; ///< the input that asks for no growth
    double gain = 1.0; ///< growth (mm) per point of input
    double lowestInput = 0.0;
    double highestInput = 0.0;
    double slope = 1.0; ///< built points per mm of lift, as the head's widths give it
    double liftMm = 0.0; ///< the steering variable

    double inputFor(double lift, const AllowanceRamp& ramp) const
    {
        return std::clamp(origin + ramp.growth(lift) / gain, lowestInput, highestInput);
    }
    double liftFor(double input, const AllowanceRamp& ramp) const
    {
        return ramp.lift(gain * (input - origin));
    }
    double error(double built) const { return active ? std::abs(built - asked) : 0.0; }
};

/// The steering of one or both indices: Newton steps on the response of the
/// built figures to the lifts, started from the response the head's widths
/// give (each figure follows its own lift only) and refined by Broyden's
/// update from every run. Each built figure also follows the other's lift (a
/// CI asked above the head's widens the flat side as well), which the update
/// learns. Every step starts from the closest run so far, and the first one
/// from the head itself: asking for no lift builds the head.
class LiftSteering {
public:
    LiftSteering(SteeredAxis cvai, SteeredAxis ci, const AllowanceRamp& ramp)
        : axes_ {cvai, ci}
        , ramp_(ramp)
    {
        for (int r = 0; r < 2; ++r)
            response_[r][r] = axes_[r].active ? axes_[r].slope : 1.0;
    }

    double cvaiInput() const { return axes_[0].inputFor(axes_[0].liftMm, ramp_); }
    double ciInput() const { return axes_[1].inputFor(axes_[1].liftMm, ramp_); }

    /// A run's built figures at the current lifts; the next lifts follow.
    void learn(double builtCvai, double builtCi)
    {
        const double built[2] = {builtCvai, builtCi};
        double x[2], f[2];
        for (int r = 0; r < 2; ++r) {
            // The lift the clamped input really asked for.
            x[r] = axes_[r].liftFor(r == 0 ? cvaiInput() : ciInput(), ramp_);
            f[r] = axes_[r].active ? built[r] - axes_[r].asked : 0.0;
        }
        if (seen_) {
            const double dx[2] = {x[0] - lastLift_[0], x[1] - lastLift_[1]};
            const double dd = dx[0] * dx[0] + dx[1] * dx[1];
            if (dd > 1e-12)
                for (int r = 0; r < 2; ++r) {
                    if (!axes_[r].active)
                        continue;
                    const double left
                        = f[r] - lastMiss_[r] - (response_[r][0] * dx[0] + response_[r][1] * dx[1]);
                    for (int c = 0; c < 2; ++c)
                        if (axes_[c].active)
                            response_[r][c] += left * dx[c] / dd;
                }
        }
        seen_ = true;
        std::copy(x, x + 2, lastLift_);
        std::copy(f, f + 2, lastMiss_);
        if (const double miss = std::max(std::abs(f[0]), std::abs(f[1])); miss < bestMiss_) {
            bestMiss_ = miss;
            std::copy(x, x + 2, bestLift_);
            std::copy(f, f + 2, bestMissBy_);
        }
        // A learnt response that lost the direction the head's widths give
        // (a run thrown off by the allowance) falls back to them for that figure.
        for (int r = 0; r < 2; ++r)
            if (axes_[r].active && !(response_[r][r] / axes_[r].slope > 0.2)) {
                response_[r][0] = response_[r][1] = 0.0;
                response_[r][r] = axes_[r].slope;
            }
        double s[2] = {0.0, 0.0};
        if (axes_[0].active && axes_[1].active) {
            const double det = response_[0][0] * response_[1][1] - response_[0][1] * response_[1][0];
            if (std::abs(det) > 1e-12) {
                s[0] = (response_[1][1] * bestMissBy_[0] - response_[0][1] * bestMissBy_[1]) / det;
                s[1] = (response_[0][0] * bestMissBy_[1] - response_[1][0] * bestMissBy_[0]) / det;
            } else {
                s[0] = bestMissBy_[0] / response_[0][0];
                s[1] = bestMissBy_[1] / response_[1][1];
            }
        } else {
            for (int r = 0; r < 2; ++r)
                if (axes_[r].active)
                    s[r] = bestMissBy_[r] / response_[r][r];
        }
        for (int r = 0; r < 2; ++r)
            if (axes_[r].active)
                axes_[r].liftMm = bestLift_[r] - s[r];
    }

private:
    SteeredAxis axes_[2];
    AllowanceRamp ramp_;
    double response_[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
    bool seen_ = false;
    double lastLift_[2] = {0.0, 0.0};
    double lastMiss_[2] = {0.0, 0.0};
    double bestMiss_ = std::numeric_limits<double>::infinity();
    double bestLift_[2] = {0.0, 0.0};
    double bestMissBy_[2] = {0.0, 0.0};
};

/// Whether two meshes hold the same points and cells, stored alike (a deep
/// copy of a scan compares equal; the same shape stored otherwise does not).
bool sameStoredGeometry(vtkPolyData* a, vtkPolyData* b)
{
    const auto sameArray = [](vtkDataArray* x, vtkDataArray* y) {
        if (!x || !y)
            return x == y;
        if (x->GetDataType() != y->GetDataType() || x->GetNumberOfComponents() != y->GetNumberOfComponents()
            || x->GetNumberOfTuples() != y->GetNumberOfTuples())
            return false;
        const auto bytes = static_cast<std::size_t>(x->GetNumberOfValues()) * static_cast<std::size_t>(x->GetDataTypeSize());
        return bytes == 0 || std::memcmp(x->GetVoidPointer(0), y->GetVoidPointer(0), bytes) == 0;
    };
    if (!a || !b || !a->GetPoints() || !b->GetPoints() || !sameArray(a->GetPoints()->GetData(), b->GetPoints()->GetData()))
        return false;
    for (const auto cells : {&vtkPolyData::GetVerts, &vtkPolyData::GetLines, &vtkPolyData::GetPolys, &vtkPolyData::GetStrips}) {
        vtkCellArray* x = (a->*cells)();
        vtkCellArray* y = (b->*cells)();
        if (!x || !y) {
            if ((x && x->GetNumberOfCells() > 0) || (y && y->GetNumberOfCells() > 0))
                return false;
            continue;
        }
        if (!sameArray(x->GetOffsetsArray(), y->GetOffsetsArray())
            || !sameArray(x->GetConnectivityArray(), y->GetConnectivityArray()))
            return false;
    }
    return true;
}

/// What a target job takes from the head alone, kept from one job to the
/// next: the live preview runs a job for every step of a drag on the same
/// head, and only the asked figures change. Everything in it is made from
/// the head (and the crop from its landmarks), read only once made.
struct HeadWork {
    vtkSmartPointer<vtkPolyData> key; ///< a copy of the job's head as given
    bool coarse = false;
    std::vector<std::vector<vtkIdType>> askedBumps;

    bool usableDone = false;
    vtkSmartPointer<vtkPolyData> usable; ///< usableHead; null when the head cannot be used
    std::vector<std::string> usableWarnings;
    std::vector<std::vector<vtkIdType>> bumps; ///< askedBumps on the usable head

    bool measuredDone = false;
    CranialIndices measured; ///< of the usable head
    std::shared_ptr<const GrowthShellHead> shellHead;

    bool cropDone = false;
    CalvariaLandmarks cropLandmarks;
    HelmetTargetResult crop; ///< its warnings and calvaria
    bool cropIsHead = false; ///< no calvaria: the fallbacks work on the head

    bool panelDone = false;
    CranialIndices panel; ///< of the head as given

    bool inUse = false;
};

bool sameLandmarks(const CalvariaLandmarks& a, const CalvariaLandmarks& b)
{
    return a.hasEars == b.hasEars && a.leftEar == b.leftEar && a.rightEar == b.rightEar && a.hasFront == b.hasFront
        && a.front == b.front;
}

/// The last head's work (one head at a time: a drag's jobs follow each
/// other). A job leases it while it runs; a second job meanwhile works alone.
struct HeadWorkCache {
    std::mutex mutex;
    std::shared_ptr<HeadWork> last;
};

HeadWorkCache& headWorkCache()
{
    static HeadWorkCache cache;
    return cache;
}

class HeadWorkLease {
public:
    HeadWorkLease(vtkPolyData* head, bool coarse, const std::vector<std::vector<vtkIdType>>& bumps)
    {
        HeadWorkCache& cache = headWorkCache();
        {
            std::lock_guard lock(cache.mutex);
            if (cache.last && !cache.last->inUse && cache.last->coarse == coarse && cache.last->askedBumps == bumps
                && sameStoredGeometry(cache.last->key, head)) {
                work_ = cache.last;
                work_->inUse = true;
                return;
            }
        }
        work_ = std::make_shared<HeadWork>();
        work_->inUse = true;
        work_->coarse = coarse;
        work_->askedBumps = bumps;
        if (head) {
            work_->key = vtkSmartPointer<vtkPolyData>::New();
            work_->key->DeepCopy(head);
        }
    }
    ~HeadWorkLease()
    {
        HeadWorkCache& cache = headWorkCache();
        std::lock_guard lock(cache.mutex);
        work_->inUse = false;
        if (work_->key && (!cache.last || !cache.last->inUse))
            cache.last = work_;
    }
    HeadWorkLease(const HeadWorkLease&) = delete;
    HeadWorkLease& operator=(const HeadWorkLease&) = delete;
    HeadWork& work() { return *work_; }

private:
    std::shared_ptr<HeadWork> work_;
};

/// Whether the same diagonal is the longer one of both sections.
bool sameLongerDiagonal(const CranialIndices& a, const CranialIndices& b)
{
    return (a.diagonal1Mm >= a.diagonal2Mm) == (b.diagonal1Mm >= b.diagonal2Mm);
}

/// The growth shell steered onto the asked CVAI and CI: each run measures the
/// built target as the panel does and corrects the shell's inputs; the
/// closest run is kept; how far it stays off shows in the measured figures
/// the job returns. The shell's own rule (symmetrisation share, index
/// correction on its radial field, growth allowance) sets where a run lands,
/// and both are measured on a different section by a different measure, so
/// the first run alone misses by several points.
bool steeredGrowthShell(HeadWork& headWork, bool coarse, double targetCvaiPct, double headCvaiPct,
    double targetCiPct, double shellOffsetMm, double earLevelZ, HelmetTargetResult& result)
{
    vtkPolyData* head = headWork.usable;
    const std::vector<std::vector<vtkIdType>>& bumps = headWork.bumps;
    if (!headWork.measuredDone) {
        headWork.measured = computeCranialIndices(head);
        headWork.measuredDone = true;
    }
    const CranialIndices& measuredHead = headWork.measured;
    const double longer = std::max(measuredHead.diagonal1Mm, measuredHead.diagonal2Mm);
    const double shorter = std::min(measuredHead.diagonal1Mm, measuredHead.diagonal2Mm);
    const double span = 0.5 * (longer + shorter);
    SteeredAxis cvai;
    cvai.active = measuredHead.valid && targetCvaiPct >= 0.0 && targetCvaiPct < measuredHead.cvaiPercent;
    cvai.asked = targetCvaiPct;
    if (cvai.active) {
        // The shell grows each short ray by its share (1 − input / head CVAI)
        // of the gap to its mirror ray; at the diagonals that gap is half the
        // diagonals' difference, and both ends of the short diagonal grow.
        cvai.origin = measuredHead.cvaiPercent;
        cvai.gain = -0.5 * (longer - shorter) / measuredHead.cvaiPercent;
        cvai.lowestInput = 0.0;
        cvai.highestInput = measuredHead.cvaiPercent;
        cvai.slope = -200.0 / shorter;
    }
    SteeredAxis ci;
    ci.active = measuredHead.valid && targetCiPct > 0.0;
    ci.asked = targetCiPct;
    if (ci.active) {
        // The shell widens (or lengthens) each side by half the width the
        // asked index adds to the head's; the head's span stands for its length.
        ci.origin = measuredHead.cephalicIndex;
        ci.gain = span / 200.0;
        ci.lowestInput = 50.0;
        ci.highestInput = 120.0;
        ci.slope = 200.0 / span;
    }
    // The shell's own head CVAI is the one its symmetrisation share is taken
    // against; the panel's figure is steered, not handed over as the head's.
    const double shellHeadCvai = cvai.active ? measuredHead.cvaiPercent : headCvaiPct;
    const GrowthShellOptions shellSettings
        = growthShellOptions(coarse, targetCvaiPct, shellHeadCvai, targetCiPct, shellOffsetMm, earLevelZ, {});
    LiftSteering steering(cvai, ci,
        AllowanceRamp {
            shellSettings.allowanceStartMm, shellSettings.allowanceFullMm, shellSettings.shellOffsetMm});
    // Every run grows the same head with the same sampling and bump regions:
    // its radial field and normals are made once (and kept for the next job
    // on the same head: they depend on nothing else).
    if (!headWork.shellHead)
        headWork.shellHead = std::make_shared<const GrowthShellHead>(head,
            growthShellOptions(
                coarse, targetCvaiPct, shellHeadCvai, targetCiPct, shellOffsetMm, earLevelZ, bumps));
    const GrowthShellHead& prepared = *headWork.shellHead;
    // Asking for no lift builds the head: the first step starts from it.
    steering.learn(measuredHead.cvaiPercent, measuredHead.cephalicIndex);

    // The coarse sampling of the live preview lands each run where the full
    // one does: with the same runs the preview shows what the build gives.
    const int runs = cvai.active || ci.active ? kSteeringRuns : 1;
    double bestError = std::numeric_limits<double>::infinity();
    bool found = false;
    GrowthShellResult keptShell;
    GrowthShellOptions keptOptions;
    for (int run = 0; run < runs; ++run) {
        HelmetTargetResult attempt = result; // the crop's mesh and warnings carried along
        attempt.mesh = nullptr;
        const double cvaiInput = cvai.active ? steering.cvaiInput() : targetCvaiPct;
        GrowthShellOptions options = growthShellOptions(coarse, cvaiInput, shellHeadCvai,
            ci.active ? steering.ciInput() : targetCiPct, shellOffsetMm, earLevelZ, bumps);
        GrowthShellResult shell;
        const bool built = tryGrowthShell(prepared, options, attempt, shell);
        if (!built) {
            if (!found)
                result = std::move(attempt); // the profile of the failed shell, as without steering
            break;
        }
        const CranialIndices measured = computeCranialIndices(attempt.mesh);
        // Signed by the head's longer diagonal: a growth allowance can carry
        // the flat side past the other, and an unsigned CVAI would then read
        // as too much asymmetry and steer the wrong way.
        const double signedCvai
            = sameLongerDiagonal(measured, measuredHead) ? measured.cvaiPercent : -measured.cvaiPercent;
        const double error = measured.valid
            ? std::max(cvai.error(signedCvai), ci.error(measured.cephalicIndex))
            : std::numeric_limits<double>::max();
        if (!found || error < bestError) {
            result = std::move(attempt);
            keptShell = std::move(shell);
            keptOptions = std::move(options);
            bestError = error;
            found = true;
            // No symmetrisation asked (the input at the head's CVAI) and still
            // too little CVAI: the other growth took it, and growth only adds.
            result.cvaiOutOfReach = cvai.active && measured.valid && cvaiInput >= cvai.highestInput
                && signedCvai < cvai.asked - kTargetIndexTolerancePct;
        }
        if (!measured.valid || bestError <= kSteeringStopPct)
            break;
        steering.learn(signedCvai, measured.cephalicIndex);
    }
    if (found) {
        finishGrowthShell(prepared, keptOptions, keptShell);
        result.mesh = keptShell.mesh;
        result.reliefPerPoint = std::move(keptShell.reliefPerPoint);
        result.reliefPeakMm = keptShell.reliefPeakMm;
    }
    return found;
}

/// The mirror target of W across its symmetry plane (the x plane through the
/// box centre when none is found).
void mirrorTarget(vtkPolyData* work, const SpectrumTargetResult& spectrum, double headCvaiPct,
                  HelmetTargetResult& result)
{
    helmet::SymmetryPlaneOptions planeOptions {6.0, 0.1, 0.05, 8.0, 60, 1200, 200};
    helmet::SymmetryPlaneResult plane = helmet::detectSymmetryPlane(work, {}, nullptr, nullptr, planeOptions);
    std::array<double, 3> origin = plane.origin;
    std::array<double, 3> normal = plane.normal;
    if (!plane.valid) {
        double b[6];
        work->GetBounds(b);
        origin = {(b[0] + b[1]) * 0.5, (b[2] + b[3]) * 0.5, (b[4] + b[5]) * 0.5};
        normal = {1.0, 0.0, 0.0};
    }
    const double cvai = spectrum.headCvai > 0.0 ? spectrum.headCvai : headCvaiPct;
    MirrorOptions options {4, 0.1, 0.5, -0.53, 5, 0.15, 15.0};
    MirrorTargetResult mirror = MirrorStrategy::generate(work, origin, normal, options, cvai);
    if (!mirror.ok || !hasPoints(mirror.mesh))
        return;
    result.mesh = mirror.mesh;
    result.confidence = mirror.confidence;
    result.watertight = mirror.watertight;
    result.ok = true;
    result.via = "Mirror";
    result.headCiPct = spectrum.headCi;
    result.headCvaiPct = cvai > 0.0 ? cvai : spectrum.headCvai;
}

/// The head alone: its largest shell of faces without far points (debris or a
/// stray scanner vertex would stretch every slice range of the target; a
/// second head beside it would double every width), with the bump point ids
/// carried over; null with a warning when the head cannot be used at all.
vtkSmartPointer<vtkPolyData> usableHead(
    vtkPolyData* head, std::vector<std::vector<vtkIdType>>& bumpVertexSets, HelmetTargetResult& result)
{
    geom::NearMesh near = geom::measuredHead(head);
    if (!near.mesh) {
        result.warnings.push_back(helmet::unusableGeometryWarning(head, "Kafa taraması"));
        return nullptr;
    }
    if (near.setAsideShellCount > 0)
        result.warnings.push_back(helmet::setAsideShellsWarning(near.setAsideShellCount));
    if (near.farPointCount > 0)
        result.warnings.push_back(
            "Kafadan çok uzak " + std::to_string(near.farPointCount) + " tarama noktası yok sayıldı");
    if (!near.newIds.empty()) {
        for (std::vector<vtkIdType>& set : bumpVertexSets) {
            std::vector<vtkIdType> kept;
            for (const vtkIdType id : set) {
                if (id >= 0 && static_cast<std::size_t>(id) < near.newIds.size() && near.newIds[id] >= 0)
                    kept.push_back(near.newIds[static_cast<std::size_t>(id)]);
            }
            set = std::move(kept);
        }
    }
    return near.mesh;
}

} // namespace

TargetAskMiss targetAskMiss(
    double askedCvaiPct, double askedCiPct, double headCvaiPct, double builtCvaiPct, double builtCiPct)
{
    TargetAskMiss miss;
    if (askedCvaiPct >= 0.0 && builtCvaiPct >= 0.0) {
        const bool correctionAsked = !(headCvaiPct > 0.0) || askedCvaiPct < headCvaiPct;
        miss.cvai = builtCvaiPct > askedCvaiPct + kTargetIndexTolerancePct
            || (correctionAsked && builtCvaiPct < askedCvaiPct - kTargetIndexTolerancePct);
    }
    if (askedCiPct > 0.0 && builtCiPct > 0.0)
        miss.ci = std::abs(builtCiPct - askedCiPct) > kTargetIndexTolerancePct;
    return miss;
}

double requestedTargetCi(double targetCiPct, double headCiPct, double fallback)
{
    if (targetCiPct > 0.0)
        return targetCiPct;
    if (headCiPct > 0.0)
        return std::clamp(headCiPct, 75.0, 90.0);
    return fallback;
}

SpectrumSectionChoice spectrumSectionChoice(double sym, double ratio, double local, double targetCiPct,
                                            double targetCvaiPct, double headCiPct, double headCvaiPct)
{
    SpectrumSectionChoice c;
    if (targetCvaiPct >= 0.0) {
        c.alpha = 0.0;
        if (headCvaiPct > 1e-6 && targetCvaiPct < headCvaiPct)
            c.alpha = std::clamp(1.0 - targetCvaiPct / headCvaiPct, 0.0, 1.0);
    } else {
        c.alpha = std::clamp(sym, 0.0, 1.0);
    }
    if (targetCiPct > 0.0 || headCiPct > 0.0) {
        c.desiredCi = requestedTargetCi(targetCiPct, headCiPct, 80.0);
        c.ciWeight = std::clamp(ratio, 0.0, 1.0);
        if (headCiPct > 0.0 && std::abs(headCiPct - c.desiredCi) > 0.5)
            c.ciWeight = std::max(c.ciWeight, 0.85);
    } else {
        c.desiredCi = 80.0;
        c.ciWeight = 0.0;
    }
    c.harmonicDamping = local < 0.0 ? 1.0 : 1.0 - std::min(1.0, local);
    return c;
}

namespace {

/// computeHelmetTarget on the work kept for its head.
HelmetTargetResult computeTargetWith(HeadWork& headWork, vtkSmartPointer<vtkPolyData> head, bool coarseSampling,
    const std::function<void(int)>& progress, double sym, double ratio, double local, double targetCiPct,
    double targetCvaiPct, double headCiPct, double headCvaiPct, double shellOffsetMm,
    const CalvariaLandmarks& landmarks, double earLevelZ)
{
    HelmetTargetResult result;
    if (!hasPoints(head)) {
        result.warnings.push_back("Kafa taraması boş — hedef üretilmedi");
        return result;
    }
    for (const auto& [name, value] : {std::pair {"sym", sym}, {"ratio", ratio}, {"local", local},
             {"targetCiPct", targetCiPct}, {"targetCvaiPct", targetCvaiPct}, {"headCiPct", headCiPct},
             {"headCvaiPct", headCvaiPct}, {"shellOffsetMm", shellOffsetMm}}) {
        if (!std::isfinite(value)) {
            result.warnings.push_back(helmet::invalidParameterWarning(name));
            return result;
        }
    }
    if (!headWork.usableDone) {
        HelmetTargetResult checked;
        headWork.bumps = headWork.askedBumps;
        headWork.usable = usableHead(head, headWork.bumps, checked);
        headWork.usableWarnings = std::move(checked.warnings);
        headWork.usableDone = true;
    }
    result.warnings = headWork.usableWarnings;
    head = headWork.usable;
    if (!head)
        return result;
    // The calvaria crop (shown beside the target, and the surface of the
    // fallbacks) and the growth shell share nothing but the head: the crop
    // runs on its own copy while the shell is steered.
    if (headWork.cropDone && !sameLandmarks(headWork.cropLandmarks, landmarks))
        headWork.cropDone = false;
    HelmetTargetResult shell = result;
    bool grown = false;
    tbb::parallel_invoke(
        [&] {
            if (!headWork.cropDone) {
                auto cropHead = vtkSmartPointer<vtkPolyData>::New();
                cropHead->DeepCopy(head);
                HelmetTargetResult cropped;
                const vtkSmartPointer<vtkPolyData> work = cropForTarget(cropHead, landmarks, cropped);
                headWork.crop.warnings = std::move(cropped.warnings);
                headWork.crop.calvariaMesh = cropped.calvariaMesh;
                headWork.cropIsHead = work == cropHead;
                headWork.cropLandmarks = landmarks;
                headWork.cropDone = true;
            }
            report(progress, 40);
        },
        [&] {
            if (headCvaiPct <= 0.0 || headCiPct <= 0.0) {
                const CranialShapeAssessment a
                    = assessCranialShape(head, nullptr, 40.0, std::numeric_limits<double>::quiet_NaN(), 0.0);
                if (a.valid) {
                    if (headCvaiPct <= 0.0)
                        headCvaiPct = a.cvaiPct;
                    if (headCiPct <= 0.0)
                        headCiPct = a.ciPct;
                }
            }
            grown = steeredGrowthShell(
                headWork, coarseSampling, targetCvaiPct, headCvaiPct, targetCiPct, shellOffsetMm, earLevelZ, shell);
        });
    // The head's warnings, then the crop's, as the crop made them first.
    shell.warnings.insert(shell.warnings.begin() + static_cast<std::ptrdiff_t>(result.warnings.size()),
        headWork.crop.warnings.begin(), headWork.crop.warnings.end());
    // The kept calvaria stays the kept one: the job hands out its own copy.
    if (headWork.crop.calvariaMesh) {
        shell.calvariaMesh = vtkSmartPointer<vtkPolyData>::New();
        shell.calvariaMesh->DeepCopy(headWork.crop.calvariaMesh);
    }
    result = std::move(shell);
    if (grown)
        return result;
    // No calvaria: the fallbacks take the head itself, as before.
    vtkPolyData* work = headWork.cropIsHead ? head.Get() : headWork.crop.calvariaMesh.Get();

    try {
        const SpectrumSectionChoice choice =
            spectrumSectionChoice(sym, ratio, local, targetCiPct, targetCvaiPct, headCiPct, headCvaiPct);
        SpectrumTargetResult spectrum = SpectrumStrategy::generate(work, spectrumOptions(coarseSampling, choice));
        report(progress, 70);
        if (spectrum.ok && hasPoints(spectrum.mesh)) {
            result.mesh = spectrum.mesh;
            result.confidence = spectrum.confidence;
            result.watertight = true;
            result.ok = true;
            result.via = "Spectrum";
            result.headCiPct = spectrum.headCi;
            result.targetCiPct = spectrum.targetCi;
            result.headCvaiPct = spectrum.headCvai;
            result.targetCvaiPct = spectrum.targetCvai;
            result.areaGrowthPct = spectrum.areaGrowthPercent;
            result.maxLiftMm = spectrum.maxLiftMm;
            result.alpha = choice.alpha;
            return result;
        }
        mirrorTarget(work, spectrum, headCvaiPct, result);
    } catch (...) {
        result.mesh = nullptr;
        result.ok = false;
    }
    return result;
}

} // namespace

HelmetTargetResult computeHelmetTarget(vtkSmartPointer<vtkPolyData> head, bool coarseSampling,
    std::vector<std::vector<vtkIdType>> bumpVertexSets, const std::function<void(int)>& progress, double sym,
    double ratio, double local, double targetCiPct, double targetCvaiPct, double headCiPct, double headCvaiPct,
    double shellOffsetMm, const CalvariaLandmarks& landmarks, double earLevelZ)
{
    HeadWorkLease lease(head, coarseSampling, bumpVertexSets);
    return computeTargetWith(lease.work(), head, coarseSampling, progress, sym, ratio, local, targetCiPct,
        targetCvaiPct, headCiPct, headCvaiPct, shellOffsetMm, landmarks, earLevelZ);
}

void clearHelmetTargetHeadWork()
{
    HeadWorkCache& cache = headWorkCache();
    std::lock_guard lock(cache.mutex);
    cache.last.reset();
}

HelmetTargetResult computeVolumeProfileResult(vtkSmartPointer<vtkPolyData> head, double sliceStepMm)
{
    HelmetTargetResult result;
    if (!hasPoints(head) || !geom::pointsUsable(head))
        return result;
    try {
        VolumeProfileOptions options {geom::clampFinite(sliceStepMm, 2.5, 6.0, 2.5), 64, 0.1, 0.9, 1.5};
        copyProfile(computeVolumeProfileFromMesh(head, options), result);
        result.ok = result.profileValid;
    } catch (...) {
        result = HelmetTargetResult {};
    }
    return result;
}

std::int64_t targetDecimationCount(double surfaceAreaMm2, std::int64_t triangleCount)
{
    if (!(surfaceAreaMm2 > 0.0) || triangleCount < 1)
        return 0;
    const auto n = static_cast<std::int64_t>(surfaceAreaMm2 / kAreaPerTriangleMm2);
    return n < 1 || n >= triangleCount ? 0 : n;
}

HelmetTargetResult runHelmetTargetJob(HelmetTargetJobInput input, const std::function<void(int)>& progress,
                                      double nowSecs)
{
    HelmetTargetResult result;
    try {
        HeadWorkLease lease(input.head, input.coarseSampling, input.bumpVertexSets);
        HeadWork& headWork = lease.work();
        result = computeTargetWith(headWork, input.head, input.coarseSampling, progress, input.sym, input.ratio,
            input.local, input.targetCiPct, input.targetCvaiPct, input.headCiPct, input.headCvaiPct,
            input.shellOffsetMm, input.landmarks, input.earLevelZ);
        vtkSmartPointer<vtkPolyData> full = result.mesh;

        // A target that is the head stays the head: neither decimated nor lifted.
        if (!input.coarseSampling && result.ok && hasPoints(result.mesh) && !result.headUnchanged) {
            MeshDensityService density;
            density.targetEdgeLength = 1.2;
            density.targetVertexCount = 0;
            density.maxTriangleCount = 5000000;
            density.maxPasses = 16;
            density.lowDensityEdgeLength = 1.5;
            density.mediumDensityEdgeLength = 1.2;
            density.maxLinearLevel = 4;
            const MeshDensityStats stats = density.measure(result.mesh);
            if (const std::int64_t n = targetDecimationCount(stats.surfaceArea, stats.triangleCount); n > 0) {
                vtkSmartPointer<vtkPolyData> decimated = density.decimateToCount(result.mesh, n, stats.triangleCount);
                if (hasPoints(decimated))
                    result.mesh = decimated;
            }
        }

        // The growth shell follows the head where it does not grow it; the
        // decimation cuts chords under the scan there. The helmet's inner face
        // is this target, so the head is kept inside it again.
        if (result.ok && hasPoints(result.mesh) && result.via == "GrowthShell" && !result.headUnchanged) {
            // The growth shell's own mesh carries its outward normals; a
            // decimated one has none.
            const helmet::TargetHeadClearanceResult lifted = helmet::liftTargetOffHead(
                result.mesh, input.head, {.normalsOutward = result.mesh == full});
            if (lifted.ok && hasPoints(lifted.mesh))
                result.mesh = lifted.mesh;
        }

        if (result.ok && result.mesh && full && !result.reliefPerPoint.empty()) {
            const ReliefFieldResult relief =
                attachReliefField(result.mesh, full, result.reliefPerPoint, result.reliefPeakMm);
            result.reliefValid = relief.valid;
            result.reliefMinMm = relief.minMm;
            result.reliefMaxMm = relief.maxMm;
        }

        if (result.ok && hasPoints(result.mesh)) {
            if (!headWork.panelDone) {
                headWork.panel = computeCranialIndices(input.head);
                headWork.panelDone = true;
            }
            takePanelIndices(headWork.panel, result);
        }

        if (!input.live && result.ok && result.mesh) {
            const double noBase = std::numeric_limits<double>::quiet_NaN();
            result.scanAssessment = assessCranialShape(input.head, nullptr, 40.0, noBase, 0.0);
            result.targetAssessment = assessCranialShape(result.mesh, nullptr, 40.0, noBase, 0.0);
            result.scanAssessment->assessedAtSecs = nowSecs;
            result.targetAssessment->assessedAtSecs = nowSecs;
        }
    } catch (...) {
        // A job boundary: whatever was thrown becomes a failed target.
        HelmetTargetResult failed;
        failed.warnings = std::move(result.warnings);
        failed.calvariaMesh = result.calvariaMesh;
        result = std::move(failed);
    }
    return result;
}
