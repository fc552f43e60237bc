#pragma once

#include <array>
#include <utility>
#include <vector>

/// Layout formulas for the vents of a helmet shell: candidate directions on a
/// spherical cap, the cap's area, how many vents of a pitch it holds, the
/// clearance factor that scales a vent and the curvature-limited vent radius.
/// Lengths in millimetres, angles in radians. Pure functions, any thread.
namespace helmet::shell {

/// `count` unit directions spread with equal area over the cap z ≥ cos(halfAngle)
/// around +z, on a golden-angle (Fibonacci) spiral starting next to the pole:
/// z_i = 1 − (i + 0.5)(1 − cos α)/n. Empty for count ≤ 0.
std::vector<std::array<double, 3>> capFibonacciDirections(int count, double halfAngle);

/// Area of the cap of half-angle `halfAngle` on a sphere of radius `radius`: 2πR²(1 − cos α).
double sphericalCapArea(double radius, double halfAngle);

/// Vents of centre spacing `pitch` that an area holds in hexagonal packing
/// (each takes √3/2·p²), rounded up and at least 1; 0 when pitch ≤ 1e-9.
int hexPackingCapacity(double area, double pitch);

/// Clearance of one point against several limits, over the first entries
/// common to the three vectors: blocked (factor 1) when some value lies below
/// its floor; otherwise the smallest smoothstep of (value − floor)/ramp
/// (ramp at least 1e-9), clamped to 0 … 1. Empty vectors give (false, 1).
std::pair<bool, double> clearanceRampFactor(const std::vector<double>& values, const std::vector<double>& floors,
    const std::vector<double>& ramps);

/// Vent radius limits: `spacingMm` is carried along for the callers and not used here.
struct VentRadiusLimits {
    double minRadiusMm = 2.5;
    double maxRadiusMm = 6.0;
    double spacingMm = 4.0;
    double flatnessToleranceMm = 0.35; ///< allowed sag h of a flat vent disc on the curved surface
};

/// Radius of a vent where the surface has curvature magnitude `curvature`
/// (1/mm) and the clearance factor is `factor` (0 … 1): the sag limit
/// r_κ = min(√(2h/κ), max) (max when κ ≤ 1e-9); when min ≥ r_κ, r_κ itself
/// (the caller rejects it as too small); else min + factor·(max − min)·r_κ/max,
/// kept within [min, r_κ].
double ventRadiusForCurvature(const VentRadiusLimits& limits, double factor, double curvature);

} // namespace helmet::shell
