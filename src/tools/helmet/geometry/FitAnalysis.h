#pragma once

#include "tools/helmet/geometry/SurfaceDistances.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class vtkDoubleArray;
class vtkPolyData;

namespace helmet::validation {

/// One finding of a fit check; severity 2 blocks the export, 1 only warns.
struct FitFinding {
    std::int32_t severity = 1;
    std::string code;    ///< e.g. "COLLISION", "LOOSE_HOLD"
    std::string message; ///< Turkish text for the user
    double value = 0.0;  ///< the figure that triggered it
    std::array<double, 3> location {0.0, 0.0, 0.0}; ///< a head point; origin when none
};

/// Clearance of a contact surface over the head. mm and mm².
struct FitReport {
    double minClearanceMm = 0.0;
    double deepestMm = 0.0;          ///< deepest penetration beyond the contact surface
    std::int64_t collisionCount = 0; ///< evaluated vertices with negative clearance
    double collisionAreaMm2 = 0.0;
    double medianClearanceMm = 0.0;
    std::vector<FitFinding> findings;
    bool valid = false; ///< at least one head vertex was evaluated
};

struct FitOptions {
    double holdMinClearanceMm = 1.0;  ///< holding clearance below which OVER_COMPRESSION is raised
    double holdMaxClearanceMm = 4.5;  ///< median holding clearance above which LOOSE_HOLD is raised
    double growthToleranceMm = 1.0;   ///< allowed shortfall below growthTauMm on growth areas
    double growthTauMm = 4.0;         ///< wanted growth clearance; default tau of the pressure proxy
    double holdPressureWeight = 2.0;
    double otherPressureWeight = 1.0;
};

struct ClearanceGradientReport {
    double maxGradient = 0.0; ///< mm per mm
    double p95Gradient = 0.0;
    std::array<double, 3> maxGradientLocation {0.0, 0.0, 0.0};
    double contactFraction = 0.0; ///< contact area / measured area
    double contactAreaMm2 = 0.0;
    double measuredAreaMm2 = 0.0;
    std::vector<FitFinding> findings;
    bool valid = false;
};

/// Signed clearance of every head vertex to the (outward-oriented) contact
/// surface, the pressure proxy max(tau + depth, 0) × weight, and the findings
/// COLLISION, OVER_COMPRESSION, LOOSE_HOLD and INSUFFICIENT_CLEARANCE. Writes
/// "fitClearanceMm" (NaN outside the mask) and "fitPressureProxy" on the
/// head. `tau` (one value per head vertex), `holdingFlags` and `insideMask`
/// are optional (null). An invalid empty report, writing nothing, when
/// either mesh is null or empty. Distances run in parallel.
FitReport analyzeFit(vtkPolyData* head, vtkPolyData* contactSurface, vtkDoubleArray* tau,
    const std::vector<unsigned char>* holdingFlags, const FitOptions& options,
    const std::vector<unsigned char>* insideMask);

/// Per-vertex clearance gradient over cell neighbours, its 95th percentile,
/// the contact area (|clearance| ≤ contactBandMm) as a fraction of the
/// measured area, and the findings STEEP_CLEARANCE_GRADIENT and
/// POINT_CONTACT. Writes "fitClearanceGradient". Invalid without a double
/// "fitClearanceMm" array of one value per point.
ClearanceGradientReport analyzeClearanceGradient(
    vtkPolyData* head, double contactBandMm, double steepThreshold, double minContactFraction);

/// One area per point: a third of each fan triangle of every polygon.
std::vector<double> vertexAreas(vtkPolyData* mesh);

} // namespace helmet::validation
