#include "scene/MeshUnitScale.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace mesh {

namespace {
constexpr double kMinPlausibleMm = 30.0;
// A standing body scan with the arms down reaches about 2 m: up to 2.5 m a
// scan in metres is still recognised as one (a 1.7 m body is not 1.7 mm).
constexpr double kMaxPlausibleMm = 2500.0;
// The reference size the candidates are ranked by, sqrt(30 × 1500): at
// most one candidate ever qualifies, so it only decides in principle.
constexpr double kReferenceMm = 212.13203435596427;
constexpr double kCandidates[] = {1000.0, 10.0};

bool plausible(double extentMm) { return extentMm >= kMinPlausibleMm && extentMm <= kMaxPlausibleMm; }
} // namespace

UnitScaleAssessment assessUnitScale(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0)
        return {1.0, 0.0, 0.0};
    double b[6];
    polyData->GetBounds(b);
    const double g = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    UnitScaleAssessment result{1.0, g, g};
    if (!(std::isfinite(g) && g > 0.0) || plausible(g))
        return result;

    double bestScore = 1e300;
    double chosen = 1.0;
    for (double c : kCandidates) {
        const double s = g * c;
        if (!plausible(s))
            continue;
        const double score = std::fabs(std::log(s / kReferenceMm));
        if (score < bestScore) {
            bestScore = score;
            chosen = c;
        }
    }
    return {chosen, g, g * chosen};
}

bool applyUniformScale(vtkPolyData* polyData, double factor)
{
    if (!polyData || !std::isfinite(factor) || factor <= 0.0)
        return false;
    vtkPoints* points = polyData->GetPoints();
    if (!points)
        return false;
    const vtkIdType n = points->GetNumberOfPoints();
    double p[3];
    for (vtkIdType i = 0; i < n; ++i) {
        points->GetPoint(i, p);
        p[0] *= factor;
        p[1] *= factor;
        p[2] *= factor;
        points->SetPoint(i, p);
    }
    points->Modified();
    polyData->Modified();
    return true;
}

} // namespace mesh
