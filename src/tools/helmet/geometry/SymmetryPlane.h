#pragma once

#include <array>
#include <string>
#include <vector>

class vtkDataSet;
class vtkImplicitFunction;

/// Mid-sagittal plane of a head mesh: the plane across which the head is most
/// nearly its own mirror image.
///
/// The search starts from a plane fitted through midline landmarks (or from
/// the plane x = const through the centre of the bounding box) and refines the
/// plane's two tilt angles and its offset with a Nelder–Mead search over a
/// mirror score: the median distance of mirrored sample points to the surface.
/// The refinement is kept only when it improves the score by a set fraction;
/// implausible planes fall back to the x plane through the box centre and are
/// flagged for a manual check.
///
/// Stateless, runs on the caller's thread, throws nothing for bad geometry.
/// Lengths in millimetres; warnings are the Turkish texts of the helmet log.
namespace helmet {

using SymmetryVec3 = std::array<double, 3>;

struct SymmetryPlaneOptions {
    double maxAngleDeg = 6.0;        ///< largest tilt of the normal in either refinement angle (degrees)
    double maxOffsetFraction = 0.1;  ///< largest shift along the start normal, fraction of the box diagonal
    double minImprovement = 0.05;    ///< relative score gain that accepts the refinement
    double maxScoreMm = 8.0;         ///< score above which the x-plane fallback is returned
    int maxEvaluations = 60;         ///< score evaluations of the refinement, the start simplex's four included
    int sampleCount = 1200;          ///< target number of sample points (stride sampling)
    int minPoints = 200;             ///< meshes with fewer points get the low-quality fallback
};

struct SymmetryLandmarks {
    std::vector<SymmetryVec3> midlinePoints; ///< points expected on the plane
    bool hasLateralPair = false;             ///< lateralA and lateralB are set
    SymmetryVec3 lateralA{0.0, 0.0, 0.0};    ///< a point whose mirror image is lateralB (e.g. left ear)
    SymmetryVec3 lateralB{0.0, 0.0, 0.0};
};

struct SymmetryPlaneResult {
    SymmetryVec3 origin{0.0, 0.0, 0.0}; ///< a point of the plane
    SymmetryVec3 normal{1.0, 0.0, 0.0}; ///< unit normal, x component >= 0
    double score = 0.0;                 ///< mirror score of the returned plane (mm)
    double initialScore = 0.0;          ///< mirror score of the start plane (mm)
    double quality = 0.0;               ///< 0..1: (1 - score / maxScoreMm) x (1.0 with >= 3 landmarks, else 0.6)
    bool fallback = false;              ///< the x-plane fallback; needs a manual check
    int landmarkCount = 0;              ///< points used by the landmark fit (0 when none)
    bool valid = false;                 ///< a plane was determined
    std::vector<std::string> warnings;  ///< in the order raised
};

/// Finds the symmetry plane of `mesh`. `alphaAxis` (null: (0, 0, 1)) and
/// `betaAxis` (null: (0, 1, 0)) are the axes the refinement tilts the normal
/// about; both are normalised. A null or empty mesh gives `valid` false.
SymmetryPlaneResult detectSymmetryPlane(vtkDataSet* mesh, const SymmetryLandmarks& landmarks,
                                        const double* alphaAxis, const double* betaAxis,
                                        const SymmetryPlaneOptions& options);

/// Least-squares plane through `points` (eigenvector of the smallest
/// eigenvalue of the scatter matrix). With `usePrior` the scatter along
/// `prior` is lowered by half the trace so that the normal leans towards it.
/// False, outputs untouched, with fewer than 3 points.
bool fitPlanePca(const std::vector<SymmetryVec3>& points, bool usePrior, const SymmetryVec3& prior,
                 SymmetryVec3& centroid, SymmetryVec3& normal);

/// p mirrored across the plane through `origin` with `normal` (normalised
/// here): p - 2((p - origin) . n) n. A normal shorter than 1e-12 counts as
/// zero, and p comes back unchanged.
SymmetryVec3 reflectPointAcrossPlane(const SymmetryVec3& p, const SymmetryVec3& origin,
                                     const SymmetryVec3& normal);

/// Median of |signed distance of the mirrored sample to the surface| over the
/// samples (the upper middle value for an even count); 1e30 without a
/// function or samples. Not thread-safe when the function is shared.
double symmetryScore(vtkImplicitFunction* distance, const std::vector<SymmetryVec3>& samples,
                     const SymmetryVec3& origin, const SymmetryVec3& normal);

/// The fixed frame of one refinement: the start plane, the two tilt axes and
/// the limits of the parameters.
struct SymmetryRefineContext {
    SymmetryVec3 startOrigin{0.0, 0.0, 0.0};
    SymmetryVec3 startNormal{1.0, 0.0, 0.0};
    SymmetryVec3 alphaAxis{0.0, 0.0, 1.0};
    SymmetryVec3 betaAxis{0.0, 1.0, 0.0};
    double maxAngleRad = 0.0; ///< limit of alpha and beta
    double maxOffset = 0.0;   ///< limit of d (mm)
};

/// The plane of parameters (alpha, beta, d), each clamped to its limit: the
/// start normal turned about betaAxis by beta, then about alphaAxis by alpha;
/// the origin moved by d along the start normal.
void planeFromParameters(const SymmetryRefineContext& context, const SymmetryVec3& parameters,
                         SymmetryVec3& origin, SymmetryVec3& normal);

} // namespace helmet
