#pragma once

// The first-page bodies of the clinician report and the level-by-level page
// that follows them: the A/B comparison body (patient block, scan strip,
// verdict on the CVAI change, four KPI cards with their change lines, three
// figures, age context and comparability), the single-scan assessment body
// (verdict on the CHOA class, four KPI cards, three figures, age context and
// quadrant or additional-measurements card), and the level table, level
// charts and whole-head measurements of either model.
//
// Each returns an HTML fragment for the clinician style sheet without page
// frame, header or footer. Report texts go in as they are; user text and
// generated sentences are escaped. Numbers use the separator of the caller's
// ortivex::measure::DecimalSeparatorScope (the document sets the report
// language's). Missing data prints "—" or leaves a figure out, never an error.
// Pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"
#include "reports/longitudinal/MetricDelta.h"

#include <QString>

namespace cranialreport {

struct ReportPageContext;
struct ScanReportModel;
struct ScanReportSliceRow;

/// The classified changes of the four metrics between the two summary rows.
struct ComparisonDeltas {
    bool sameDay = false; ///< both scan dates valid and equal (test-retest pair)
    bool scaleMismatch = false; ///< the model's scale or date plausibility failed
    MetricDelta cvai; ///< kind 0
    MetricDelta cva; ///< kind 1, mm
    MetricDelta cephalicIndex; ///< kind 2
    MetricDelta circumference; ///< kind 3, mm
};

/// The changes of an A/B model; directional tones become uncertain when the
/// two summary levels are not one shared level.
ComparisonDeltas comparisonDeltas(const ScanReportModel& model);

/// First-page body of the A/B report (ctx.model->isComparison).
QString comparisonReportBody(const ReportPageContext& ctx);

/// First-page body of the single-scan report.
QString assessmentReportBody(const ReportPageContext& ctx);

/// Level table, the four level charts and the whole-head measurements.
QString levelByLevelBody(const ScanReportModel& model, Lang language);

namespace internal {

/// The escaped one-line reading of a summary row's CVAI, cephalic index or
/// CVA (no data, normal, mild, moderate, marked); a null row reads no data.
QString cvaiReadingText(Lang language, const ScanReportSliceRow* row);
QString cephalicIndexReadingText(Lang language, const ScanReportSliceRow* row);
QString cvaReadingText(Lang language, const ScanReportSliceRow* row);

/// The figure frame shared by both first pages: title, body, caption.
QString bodyFigureHtml(const QString& title, const QString& body, const QString& caption);

} // namespace internal

} // namespace cranialreport
