#pragma once

#include <QString>

#include <string>

/// Names of the spine levels as the scoliosis panels, maps and reports show
/// them. Pure functions; any thread; no failure.
namespace scoliosis {

/// The name of spine level `level`: "C7" for 0 and below, "T1" to "T12" for
/// 1-12, "L1" to "L5" for 13-17 and "S1" above 17.
std::string vertebraLabel(int level);

/// vertebraLabel as a QString.
QString vertebraLabelText(int level);

} // namespace scoliosis
