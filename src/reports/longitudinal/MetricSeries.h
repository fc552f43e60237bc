#pragma once

// The series of one cranial metric over a follow-up: one value per scan with
// its source, the classified change from baseline to current with its status
// word and style class, and the class texts of both ends, as the follow-up
// payload carries it. Pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"
#include "reports/longitudinal/LongitudinalReportInput.h"
#include "reports/longitudinal/MetricDelta.h"
#include "reports/longitudinal/SummarySlices.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace cranialreport {

/// What the series are built from (the payload builder's working records).
struct MetricSeriesInput {
    QList<CranialLongitudinalReportScan> scans; ///< their cached anthropometry and asymmetry are read
    QList<SliceSummary> summaries; ///< per scan
    QList<bool> localRows; ///< per scan: the slice rows were computed locally
    int baselineIndex = 0;
    int currentIndex = 0;
    bool deltasAllowed = true;
    bool testRetest = false; ///< baseline and current taken the same day
    bool suppressStable = false; ///< the pair failed the plausibility check
    Lang language = Lang::Tr;
};

/// The series object of metric `kind` (0 CVAI, 1 CVA, 2 CI, 3 circumference):
/// `values`, `sources`, `unit`, `lowerBetter`, `delta` and `classFrom`/`classTo`
/// (from `classText` when given). The classified change is stored in `deltas`
/// under `key`, replacing an earlier entry.
QJsonObject buildMetricSeries(const MetricSeriesInput& input, QMap<QString, MetricDelta>& deltas,
    const QString& key, int kind, const QString& unit, bool lowerBetter,
    const std::function<QString(double)>& classText);

/// The status word of a classified change: no data, not comparable (mm
/// metrics of an implausible pair), same-day uncertainty, different planes,
/// else by tone.
QString metricStatusWord(const MetricDelta& delta, bool suppressStable, bool testRetest, Lang language);

} // namespace cranialreport
