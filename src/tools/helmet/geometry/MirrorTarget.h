#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class vtkPolyData;

/// Settings of the mirror target (values the target handler passes).
struct MirrorOptions {
    int bandRings = 4;                 ///< edge rings around the seam that are smoothed
    double weldToleranceFactor = 0.1;  ///< weld merge tolerance, × the median edge length
    double taubinLambda = 0.5;         ///< shrinking factor of each smoothing iteration
    double taubinMu = -0.53;           ///< inflating factor of each smoothing iteration
    int taubinIterations = 5;
    double minDominance = 0.15;        ///< below it the low-dominance warning is given
    double cvaiWarnPercent = 15.0;     ///< CVAI (%) above which the hybrid-flow warning is given
};

struct MirrorTargetResult {
    vtkSmartPointer<vtkPolyData> mesh; ///< mirrored, welded, seam-smoothed head, normals outward
    std::int32_t keptPositiveSide = 1; ///< 1: the half the plane normal points to was kept
    double confidence = 0.0;           ///< 0 … 1
    double dominance = 0.0;            ///< unilateral dominance 0 … 1
    double seamMirrorErrorMm = 0.0;    ///< median distance of mirrored seam points from the result
    bool watertight = false;
    bool lowDominance = false;
    std::vector<std::string> warnings; ///< Turkish, in the order raised
    bool ok = false;
};

/// A symmetric target head: the fuller half of the head (by mixed-area
/// weighted mirror deficit) mirrored across the plane, welded to itself and
/// Taubin-smoothed in a band of edge rings along the seam. Never throws;
/// failures come back as `ok` false with a warning.
class MirrorStrategy {
public:
    static MirrorTargetResult generate(vtkPolyData* head, const std::array<double, 3>& planeOrigin,
        const std::array<double, 3>& planeNormal, const MirrorOptions& options, double cvaiPercent);
};

/// Which half to keep: true for the side the plane normal points to. The
/// deficit of each side is Σ max(−d, 0)·w over its points, d the signed
/// distance of the point's mirror image to the head and w its
/// "curvatureAmixed" (1 without that float array); dominance =
/// |D− − D+| / (D+ + D− + 1e-9). A tie, or a null or empty mesh (dominance 0), keeps the positive side.
bool measureUnilateralDominance(vtkPolyData* head, const std::array<double, 3>& planeOrigin,
    const std::array<double, 3>& planeNormal, double& dominance);
