#pragma once

#include <utility>
#include <vector>

namespace geom {

/// (angle in degrees, value) samples sorted by ascending angle, angles in [0, 360).
using AngularProfile = std::vector<std::pair<double, double>>;

/// `degrees` wrapped into [0, 360).
double wrapDegrees360(double degrees);

/// Periodic linear interpolation of `profile` at `degrees` (wrapped first);
/// the last sample joins the first across 360. 0 for an empty profile.
double interpolateAngularProfile(const AngularProfile& profile, double degrees);

} // namespace geom
