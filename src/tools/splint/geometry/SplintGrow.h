#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <string>

class vtkPolyData;

/// Uniform enlargement of a whole model about its vertex centroid, so that a
/// splint, AFO or leg model slides on over the limb, a sock or a liner. Pure
/// functions: the input is only read, the result is a new polydata whose
/// cells and attribute data are deep copies of the input's; only point
/// coordinates change. Safe on any thread for private inputs.
namespace splint {

/// Largest millimetre amount applied by growByMillimetres.
inline constexpr double kMaxGrowMillimetres = 20.0;
/// Largest percentage applied by growByPercent.
inline constexpr double kMaxGrowPercent = 10.0;

/// Grows the model so that the mean distance of its points from their
/// centroid increases by min(amountMm, 20) mm (amounts below 0 count as 0),
/// converted with `unitFactor` (model units per mm; 1.0 when not finite
/// within 1e-9 … 1e3).
/// Null for a null or point-less input; an unchanged copy for a zero amount
/// (or one that is not a number) or when all points coincide. Null with
/// `errorKey` set (when given) for a model the grow refuses
/// (splint::constructionRefusal: a point not finite, out of scale, or a
/// stray point that would move the centre and the mean radius).
vtkSmartPointer<vtkPolyData> growByMillimetres(
    vtkPolyData* input, double amountMm, double unitFactor, std::string* errorKey = nullptr);

/// Scales the model about its centroid by 1 + p/100 with p = clamp(percent,
/// 0, 10) (0 when not a number). Null for a null or point-less input; an
/// unchanged copy for p = 0; null with `errorKey` set as growByMillimetres.
vtkSmartPointer<vtkPolyData> growByPercent(
    vtkPolyData* input, double percent, std::string* errorKey = nullptr);

/// A deep copy of `input` whose points are centre + (p - centre) * factor
/// (single-precision points), or the plain copy for a factor of exactly 1.
/// Null for a centre or factor that is not finite or a factor not above 0.
vtkSmartPointer<vtkPolyData> scaleAboutCentre(
    vtkPolyData* input, const std::array<double, 3>& centre, double factor);

} // namespace splint
