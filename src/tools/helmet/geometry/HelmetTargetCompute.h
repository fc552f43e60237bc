#pragma once

#include "tools/helmet/geometry/CalvariaCrop.h"
#include "tools/helmet/CranialShapeAssessment.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class vtkPolyData;

/// How far (percentage points) the built target's CVAI and CI may lie from
/// the asked ones: the half point the cross-section panel rounds its warning
/// to ("the target could not be fully met" beyond it). Both are measured as
/// the panel measures them (computeCranialIndices: caliper widths of the
/// widest section).
inline constexpr double kTargetIndexTolerancePct = 0.5;

/// Where a built or previewed target misses its ask by more than
/// kTargetIndexTolerancePct, either way. A CVAI asked below 0 and a CI asked
/// or measured as <= 0 are not judged; a CVAI asked at or above the head's
/// asks for no correction and is met by any CVAI not above the ask.
struct TargetAskMiss {
    bool cvai = false;
    bool ci = false;
    bool any() const { return cvai || ci; }
};
TargetAskMiss targetAskMiss(
    double askedCvaiPct, double askedCiPct, double headCvaiPct, double builtCvaiPct, double builtCiPct);

/// What one helmet target job produces (also the answer of a volume profile
/// job, which fills only `ok` and the profile fields). Lengths mm, CI and
/// CVAI percent.
struct HelmetTargetResult {
    vtkSmartPointer<vtkPolyData> mesh;          ///< the target head
    vtkSmartPointer<vtkPolyData> calvariaMesh;  ///< the calvaria when the crop succeeded
    std::vector<std::string> warnings;          ///< calvaria crop messages (Turkish)
    double confidence = 0.0;
    bool watertight = false;
    bool ok = false;                            ///< a strategy produced a mesh with points
    std::string via;                            ///< "GrowthShell", "Spectrum" or "Mirror"
    double headCiPct = 0.0; ///< runHelmetTargetJob: the head as the panel measures it
    double targetCiPct = 0.0; ///< runHelmetTargetJob: the built target, measured the same way
    double headCvaiPct = 0.0;
    double targetCvaiPct = 0.0;
    bool headUnchanged = false; ///< no correction was asked: the target is the head
    /// The asked CVAI lies above what growth can keep: the closest run asked
    /// for no symmetrisation at all and its CVAI is still below the ask by
    /// more than kTargetIndexTolerancePct (the growth the CI and the
    /// allowance need evens the head out, and growth only adds).
    bool cvaiOutOfReach = false;
    double areaGrowthPct = 0.0;                 ///< section area growth (spectrum)
    double maxLiftMm = 0.0;
    double shellOffsetMm = 10.0;                ///< growth allowance reported by the growth shell
    double alpha = 0.0;                         ///< symmetry blend used
    bool profileValid = false;
    double negativeXVolume = 0.0;               ///< as the volume profile reports it
    double positiveXVolume = 0.0;
    double totalVolume = 0.0;
    double volumeAsymmetryPct = 0.0;
    int flatterSide = 0;                        ///< -1 x < 0 side, 1 x >= 0 side, 0 none
    double sliceSpacingMm = 0.0;
    std::vector<double> sliceZ;
    std::vector<double> sliceNegativeXArea;
    std::vector<double> slicePositiveXArea;
    bool reliefValid = false;                   ///< "HelmetReliefMm" is attached to `mesh`
    double reliefMinMm = 0.0;
    double reliefMaxMm = 0.0;
    std::vector<float> reliefPerPoint;          ///< relief per point of the undecimated target
    double reliefPeakMm = 0.0;
    std::optional<CranialShapeAssessment> scanAssessment;
    std::optional<CranialShapeAssessment> targetAssessment;
};

/// Section settings of the spectrum target derived from the request.
struct SpectrumSectionChoice {
    double alpha = 0.0;            ///< symmetry strength 0..1
    double desiredCi = 80.0;       ///< %
    double ciWeight = 0.0;         ///< 0..1
    double harmonicDamping = 1.0;  ///< 0..1
};

/// alpha from the CVAI pair (or `sym` without a target CVAI), the desired CI
/// (the target CI, else the head CI held within 75..90, else 80) with its
/// weight (`ratio`, raised to 0.85 when the head CI is off by more than 0.5)
/// and the damping from `local`. Head figures <= 0 count as unmeasured.
SpectrumSectionChoice spectrumSectionChoice(double sym, double ratio, double local, double targetCiPct,
                                            double targetCvaiPct, double headCiPct, double headCvaiPct);

/// The target CI a request stands for: `targetCiPct` when > 0, else the head
/// CI held within 75..90 when the head CI is > 0, else `fallback`.
double requestedTargetCi(double targetCiPct, double headCiPct, double fallback);

/// The target head of the helmet: a calvaria crop first (its failure only
/// adds a warning), then the growth shell on the whole head, falling back to
/// the spectrum target and then to the mirror target on the calvaria.
/// The growth shell is run again (at most six runs, coarse or not) with
/// its CVAI and CI inputs corrected by what the previous runs measured
/// (computeCranialIndices; both inputs together when both are asked, as each
/// figure follows both; steered on the lift each input gives the rays it
/// grows, growth allowance included, as the figures follow that lift nearly
/// in a straight line) until the target lies within 0.15 point of
/// `targetCvaiPct` (when it asks for less than the head's CVAI) and of
/// `targetCiPct` (when > 0); the closest run is kept, so a head the rule
/// cannot bring there (growth capped at 18 mm per ray, the growth allowance)
/// keeps the nearest target, whose measured figures the result carries.
/// `bumpVertexSets` are head point ids relieved by the growth shell.
/// `progress` (may be empty) receives 40 after the crop and 70 after the
/// spectrum. Only the head is used: its largest shell of faces without the
/// points far from it (geom::measuredHead); other shells and far points are
/// left out, each with a warning, and the bump ids follow them. Not ok, with a warning,
/// for an empty head, a non-finite point, a head out of scale or a parameter
/// that is not finite (`earLevelZ` excepted: NaN means unknown).
/// Reads `head` only; touches no scene object. Never throws.
/// What depends on the head alone (the usable head, its measured figures, the
/// growth shell's preparation, the crop for the same landmarks) is kept for
/// the next call on a head with the same points and cells stored alike, the
/// same sampling and bump regions: the live preview calls it for every step
/// of a drag. One head is kept; a call while another runs works alone.
HelmetTargetResult computeHelmetTarget(vtkSmartPointer<vtkPolyData> head, bool coarseSampling,
    std::vector<std::vector<vtkIdType>> bumpVertexSets, const std::function<void(int)>& progress, double sym,
    double ratio, double local, double targetCiPct, double targetCvaiPct, double headCiPct, double headCvaiPct,
    double shellOffsetMm, const CalvariaLandmarks& landmarks, double earLevelZ);

/// Lets go of the head work computeHelmetTarget keeps (a closed workspace's
/// head is not seen again). Any thread.
void clearHelmetTargetHeadWork();

/// The left/right volume profile of `head` (slice step clamped to 2.5..6 mm,
/// 64 rays, height fractions 0.1..0.9, asymmetry threshold 1.5 %); only `ok`
/// and the profile fields are filled. Never throws.
HelmetTargetResult computeVolumeProfileResult(vtkSmartPointer<vtkPolyData> head, double sliceStepMm);

/// Triangle count the full target is decimated to, one triangle per
/// 0.6944 mm² of surface; 0 when the mesh is to stay (no area, no triangles,
/// or a count that would not reduce it).
std::int64_t targetDecimationCount(double surfaceAreaMm2, std::int64_t triangleCount);

/// Everything a target job works with, captured on the main thread.
struct HelmetTargetJobInput {
    vtkSmartPointer<vtkPolyData> head;   ///< a private deep copy
    CalvariaLandmarks landmarks;
    double sym = 1.0;
    double ratio = 0.0;
    double local = 0.0;
    double targetCiPct = 0.0;
    double targetCvaiPct = -1.0;
    double headCiPct = 0.0;
    double headCvaiPct = 0.0;
    double shellOffsetMm = 10.0;         ///< already made non-negative
    bool coarseSampling = true;
    bool live = false;
    std::vector<std::vector<vtkIdType>> bumpVertexSets;
    double earLevelZ = 0.0;              ///< NaN when unknown
};

/// The worker part of a target job: computeHelmetTarget, then (full runs)
/// decimation to targetDecimationCount, the relief transfer onto the final
/// mesh and (not live) the assessments of head and target stamped with
/// `nowSecs`. The result's head and target CI and CVAI are those of the head
/// and of the final mesh measured as the cross-section panel measures them.
/// A target that is the head (`headUnchanged`) is neither decimated nor
/// lifted off it. Any thread; never throws.
HelmetTargetResult runHelmetTargetJob(HelmetTargetJobInput input, const std::function<void(int)>& progress,
                                      double nowSecs);
