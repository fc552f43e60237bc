#pragma once

// The classified change of one cranial metric between a baseline and a
// current scan: stable (inside the metric's noise band), uncertain, improving
// or worsening. Used by the follow-up report, the comparison report and the
// change classes of the slice tables. Pure; any thread.

#include "reports/common/ReportText.h"

#include <QString>

namespace cranialreport {

/// Change of one metric between baseline ("from") and current ("to").
struct MetricDelta {
    int kind = 0; ///< 0 CVAI (%), 1 CVA (mm), 2 cephalic index (%), 3 circumference (mm)
    bool samePlane = true; ///< both scans measured at the same summary slice level
    bool hasFrom = false;
    bool hasTo = false;
    double from = 0.0; ///< 0 when absent
    double to = 0.0; ///< 0 when absent
    bool available = false; ///< deltas allowed and both values present
    double delta = 0.0; ///< to - from; 0 when not available
    int tone = 0; ///< 0 stable, 1 uncertain, 2 improving (desired direction), 3 worsening
    bool classChanged = false; ///< CVAI and CI only: a stable change that crossed a class boundary
};

/// Classifies a change. A value that is not finite counts as absent, and so
/// do a negative CVAI or CVA and a CI or circumference that is not positive.
/// Noise bands: CVAI 0.5 points (then directional from 2 points or on a class
/// change), CVA 1 mm, CI 0.5 points (directional by the normal band 75-85),
/// circumference 2 mm (growth is the desired direction). Without a common
/// slice plane a directional tone becomes uncertain.
MetricDelta classifyMetricDelta(
    int kind, double from, bool hasFrom, double to, bool hasTo, bool deltasAllowed, bool samePlane);

/// Class of a CVAI change from `earlier` to `later` as in classifyMetricDelta:
/// 0 stable, 1 uncertain, 2 improving, 3 worsening ("neu", "unc", "neg", "pos").
int classifyCvaiChange(double earlier, double later);
/// The same for a cephalic index.
int classifyCephalicIndexChange(double earlier, double later);

/// "—" when the change is not available; else the change with one decimal
/// (the separator in force), "+" before a positive change, a blank and `unit`;
/// a change of unit "%" carries the percent sign where `language` writes it
/// (percentText) instead.
QString deltaValueText(const MetricDelta& delta, const QString& unit, Lang language);

/// The legend of the change colours and noise bands (CI band 75-85, CVAI 0.5
/// points, CVA 1 mm in the display unit, CI 0.5 points) in `language`.
QString deltaLegendText(Lang language);

} // namespace cranialreport
