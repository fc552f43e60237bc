#pragma once

// Why a difference between the two scans of an A/B report may not mean what
// it seems, in plain words of the report language: unknown dates, a same-day
// pair, a scale or date mismatch, a flattened side that flips, no common
// slice level. The comparison body prints the notes and the preflight turns
// them into warnings. Pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"

#include <QList>
#include <QString>

namespace cranialreport {

struct ScanReportModel;

/// One note of a comparison.
struct ComparisonNote {
    int kind = 0; ///< 0 dates unknown, 1 same day, 2 scale/date mismatch, 3 flattened side, 4 no common level
    QString text; ///< the finished sentence in the report language
};

/// The notes of a comparison model, in kind order; empty for a single-scan model.
QList<ComparisonNote> comparisonNotes(const ScanReportModel& model, Lang language);

/// The scale plausibility sentence of a comparison model checked again in
/// `language` (with its decimal separator); empty for a single-scan model
/// or a plausible pair. The model's stored result is not changed.
QString scalePlausibilityText(const ScanReportModel& model, Lang language);

} // namespace cranialreport
