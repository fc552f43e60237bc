#pragma once

// The pre-check of a cranial report: what the report will miss or cannot
// trust, found from the caller's scans, the patient record and the built
// model, as issues in the report language with the fix the program can offer
// (the dialog that lists them is CranialReportPreflightDialog). Pure apart
// from the report texts; any thread.

#include "reports/common/ReportText.h"
#include "ui/dialogs/ReportPreflightIssue.h"

#include <QList>

struct CranialPatientDemographics;

namespace cranialreport {
struct ScanReportModel;
}

namespace cranialreport::preflight {

/// Per scan, in list order: no measurements, (comparison only) no date, no
/// landmark alignment; then, in a comparison, one Info per pair of scans of
/// the same valid date, on the later scan's index.
QList<Issue> checkScans(const QList<ScanInfo>& scans, bool comparison, Lang language);

/// Missing birth date (Warning), unknown sex and missing tape circumference
/// (Info), all offering the patient details; scan index -1.
QList<Issue> checkPatient(const CranialPatientDemographics& patient, Lang language);

/// The comparison notes the scan check does not already cover (scale
/// plausibility, flattened side, no shared level) as Warnings, then a missing
/// summary slice or missing slice data of the current scan; scan index -1.
QList<Issue> checkSliceData(const ScanReportModel& model, Lang language);

} // namespace cranialreport::preflight
