/*
 * Computes the signed value of a stadium-shaped prism as the larger of two distances, one to the
 * slab between the bounding planes and one to the stadium outline. Each point is projected onto
 * the frame of Normal, Axis and CrossAxis around Center, which evaluation does not change. Setting
 * Normal or Axis rebuilds CrossAxis, and the setters end in Modified() so that VTK pipelines see
 * the change.
 */
#include "tools/geom/vtkStadiumPrism.h"

#include <vtkObjectFactory.h>

#include <algorithm>
#include <cmath>

vtkStandardNewMacro(vtkStadiumPrism);

namespace {

double dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// Divides v by its length when that is above 1e-12; otherwise leaves it.
void normaliseIfLong(double* v)
{
    const double length = std::sqrt(dot(v, v));
    if (length > 1e-12)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

} // namespace

void vtkStadiumPrism::PrintSelf(ostream& os, vtkIndent indent)
{
    Superclass::PrintSelf(os, indent);
    os << indent << "Center: (" << Center[0] << ", " << Center[1] << ", " << Center[2] << ")\n";
    os << indent << "Normal: (" << Normal[0] << ", " << Normal[1] << ", " << Normal[2] << ")\n";
    os << indent << "Axis: (" << Axis[0] << ", " << Axis[1] << ", " << Axis[2] << ")\n";
    os << indent << "Length: " << Length << ", Width: " << Width << ", Depth: " << Depth << "\n";
}

void vtkStadiumPrism::UpdateCrossAxis()
{
    CrossAxis[0] = Normal[1] * Axis[2] - Normal[2] * Axis[1];
    CrossAxis[1] = Normal[2] * Axis[0] - Normal[0] * Axis[2];
    CrossAxis[2] = Normal[0] * Axis[1] - Normal[1] * Axis[0];
    // The division matters after SetNormal, when the old Axis may be tilted against the new Normal
    // and the product is shorter than 1.
    normaliseIfLong(CrossAxis);
}

void vtkStadiumPrism::SetCenter(double x, double y, double z)
{
    Center[0] = x;
    Center[1] = y;
    Center[2] = z;
    Modified();
}

void vtkStadiumPrism::SetNormal(double x, double y, double z)
{
    Normal[0] = x;
    Normal[1] = y;
    Normal[2] = z;
    normaliseIfLong(Normal);
    UpdateCrossAxis();
    Modified();
}

void vtkStadiumPrism::SetAxis(double x, double y, double z)
{
    const double a[3] = {x, y, z};
    // With Normal (0, 0, 1) the input (1, 0, 1) has along = 1 and leaves (1, 0, 0).
    const double along = dot(a, Normal);
    for (int i = 0; i < 3; ++i)
        Axis[i] = a[i] - along * Normal[i];
    normaliseIfLong(Axis);
    UpdateCrossAxis();
    Modified();
}

void vtkStadiumPrism::SetLength(double value)
{
    Length = value;
    Modified();
}

void vtkStadiumPrism::SetWidth(double value)
{
    Width = value;
    Modified();
}

void vtkStadiumPrism::SetDepth(double value)
{
    Depth = value;
    Modified();
}

double vtkStadiumPrism::EvaluateFunction(double x[3])
{
    const double d[3] = {x[0] - Center[0], x[1] - Center[1], x[2] - Center[2]};
    const double slab = std::abs(dot(d, Normal)) - 0.5 * Depth;
    // Half the distance between the disc centres. The floor of 0 keeps clamp's lower bound from
    // passing its upper one when Length is below Width.
    const double halfStraight = std::max(0.0, 0.5 * (Length - Width));
    const double u = dot(d, Axis);
    const double beyond = u - std::clamp(u, -halfStraight, halfStraight);
    const double v = dot(d, CrossAxis);
    // With the default sizes halfStraight is 10.5, so a point 12.5 along Axis has beyond = 2 and
    // stadium = 2 - 2 = 0, the tip.
    const double stadium = std::sqrt(beyond * beyond + v * v) - 0.5 * Width;
    return std::max(slab, stadium);
}

void vtkStadiumPrism::EvaluateGradient(double x[3], double g[3])
{
    constexpr double step = 0.001;
    for (int i = 0; i < 3; ++i) {
        double forward[3] = {x[0], x[1], x[2]};
        double backward[3] = {x[0], x[1], x[2]};
        forward[i] += step;
        backward[i] -= step;
        g[i] = (EvaluateFunction(forward) - EvaluateFunction(backward)) / (2.0 * step);
    }
}
