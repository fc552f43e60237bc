#pragma once

#include <cstddef>
#include <span>

namespace geom {

/// The value std::nth_element would place at position `k` of `values` (the
/// k-th smallest, counted from 0), found without reordering or copying the
/// values: parallel counting passes over the leading bits of their order
/// keys, then a selection among the few values left. `k` must be below the
/// count; values must not be NaN.
double kthSmallest(std::span<const double> values, std::size_t k);

/// Median as the smoothing kernels take it: the middle value, or the mean of
/// the two middle ones for an even count; 0 for no values.
double medianOf(std::span<const double> values);

} // namespace geom
