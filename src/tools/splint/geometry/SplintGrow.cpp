/*
 * Enlarges a model by stretching every point's offset from a centre by one factor. Both growth
 * functions reject unfit input first, turn their clamped amount into a factor of at least 1 and
 * pass it with the vertex centroid to scaleAboutCentre, the one place where coordinates change. A
 * growth of zero leaves early with a plain copy.
 */
#include "tools/splint/geometry/SplintGrow.h"

#include "scene/GeometryInputChecks.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace splint {

namespace {

vtkSmartPointer<vtkPolyData> plainGrowCopy(vtkPolyData* input)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(input);
    return copy;
}

// Plain average of the points, not weighted by area, so a densely meshed region pulls the centre
// towards itself. Needs at least one point: the division has no guard of its own, and the callers
// test hasPoints first.
std::array<double, 3> vertexCentroid(vtkPolyData* input)
{
    std::array<double, 3> c {0.0, 0.0, 0.0};
    const vtkIdType n = input->GetNumberOfPoints();
    double p[3];
    for (vtkIdType i = 0; i < n; ++i) {
        input->GetPoint(i, p);
        c[0] += p[0];
        c[1] += p[1];
        c[2] += p[2];
    }
    for (double& v : c)
        v /= static_cast<double>(n);
    return c;
}

bool hasPoints(vtkPolyData* input)
{
    return input && input->GetPoints() && input->GetNumberOfPoints() > 0;
}

} // namespace

vtkSmartPointer<vtkPolyData> scaleAboutCentre(
    vtkPolyData* input, const std::array<double, 3>& centre, double factor)
{
    if (!geom::finitePoint(centre) || !std::isfinite(factor) || !(factor > 0.0))
        return nullptr;
    auto out = plainGrowCopy(input);
    if (factor == 1.0 || !input || !input->GetPoints())
        return out;
    const vtkIdType n = input->GetNumberOfPoints();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(n);
    double p[3];
    for (vtkIdType i = 0; i < n; ++i) {
        input->GetPoint(i, p);
        points->SetPoint(i, centre[0] + (p[0] - centre[0]) * factor, centre[1] + (p[1] - centre[1]) * factor,
            centre[2] + (p[2] - centre[2]) * factor);
    }
    // Point ids keep their order, so the copied cells still index the right points.
    out->SetPoints(points);
    out->Modified();
    return out;
}

vtkSmartPointer<vtkPolyData> growByPercent(vtkPolyData* input, double percent, std::string* errorKey)
{
    // A null or point-less input returns before refused runs, which leaves errorKey untouched.
    if (!hasPoints(input) || refused(errorKey, constructionRefusal(input)))
        return nullptr;
    // The finite test comes first because std::clamp lets NaN through. Infinity therefore counts
    // as 0, not as the maximum, while 25 becomes 10 and a factor of 1.1.
    const double p = std::clamp(std::isfinite(percent) ? percent : 0.0, 0.0, kMaxGrowPercent);
    if (p <= 0.0)
        return plainGrowCopy(input);
    return scaleAboutCentre(input, vertexCentroid(input), 1.0 + p / 100.0);
}

vtkSmartPointer<vtkPolyData> growByMillimetres(
    vtkPolyData* input, double amountMm, double unitFactor, std::string* errorKey)
{
    if (!hasPoints(input) || refused(errorKey, constructionRefusal(input)))
        return nullptr;
    const double f = geom::finiteInRange(unitFactor, 1e-9, 1e3) ? unitFactor : 1.0;
    // Clamped in millimetres before conversion: 30 mm at 0.001 units per mm gives 0.02 units.
    const double d = f * std::clamp(std::isfinite(amountMm) ? amountMm : 0.0, 0.0, kMaxGrowMillimetres);
    if (d <= 0.0)
        return plainGrowCopy(input);
    const std::array<double, 3> c = vertexCentroid(input);
    const vtkIdType n = input->GetNumberOfPoints();
    double sum = 0.0;
    double p[3];
    for (vtkIdType i = 0; i < n; ++i) {
        input->GetPoint(i, p);
        sum += std::sqrt(
            (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
    }
    const double meanRadius = sum / static_cast<double>(n);
    if (!(meanRadius > 0.0))
        return plainGrowCopy(input);
    // A point moves in proportion to its distance from the centre; only the mean gain equals d.
    // With a mean radius of 50 and d = 2 the factor is 1.04: a point at 100 moves 4, one at 25
    // moves 1.
    return scaleAboutCentre(input, c, 1.0 + d / meanRadius);
}

} // namespace splint
