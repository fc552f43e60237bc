/*
 * Reduces the fit analysis of head against shell to one yes or no: the zone lookup yields a mask
 * of covered vertices, the analysis measures those, and the smallest clearance decides.
 */
#include "tools/helmet/geometry/NoCompressionCheck.h"

#include "tools/helmet/geometry/DonningCheck.h"
#include "tools/helmet/geometry/FitAnalysis.h"

#include <vtkPolyData.h>

#include <vector>

namespace helmet::validation {

bool checkNoCompression(vtkPolyData* head, vtkPolyData* shell, double* minClearanceMm, double toleranceMm)
{
    if (!head || head->GetNumberOfPoints() == 0 || !shell || shell->GetNumberOfPoints() == 0)
        return false;
    std::vector<unsigned char> insideMask;
    std::vector<unsigned char> holdingFlags;
    // Fills both vectors, but only `insideMask` goes on to the analysis.
    vertexZoneTypes(head, shell, insideMask, holdingFlags, 30.0);
    // No holding flags: every covered vertex is judged as a non-holding one.
    const FitOptions options {.holdMinClearanceMm = 1.0,
        .holdMaxClearanceMm = 4.5,
        .growthToleranceMm = 1.0,
        .growthTauMm = 4.0,
        .holdPressureWeight = 2.0,
        .otherPressureWeight = 1.0};
    const FitReport report = analyzeFit(head, shell, nullptr, nullptr, options, &insideMask);
    if (!report.valid) {
        if (minClearanceMm)
            *minClearanceMm = 0.0;
        return false;
    }
    if (minClearanceMm)
        *minClearanceMm = report.minClearanceMm;
    // A negative clearance is penetration: with a tolerance of 0.5, −0.3 passes and −0.6 fails.
    return report.minClearanceMm >= -toleranceMm;
}

} // namespace helmet::validation
