#pragma once

// The program's follow-up report writer for the comparison workspace: turns
// the workspace's record of its scans into the follow-up report's snapshot
// and writes the PDF in the interface language. Main thread (printing waits
// in a local event loop).

#include "compare/FollowUpReportExport.h"
#include "reports/common/ReportText.h"
#include "reports/longitudinal/LongitudinalReportInput.h"

namespace application {

/// The snapshot of `request` with the texts in `language`: time points as
/// labels, ages from the patient's birth date (-1 when a date is missing or
/// the scan precedes the birth), the source and panel texts, the alignment
/// method and the analysis results that are there.
CranialLongitudinalReportSnapshot followUpSnapshot(
    const FollowUpReportRequest& request, cranialreport::Lang language);

/// Writes `request` with cranialreport::writeLongitudinalReportPdf in the interface language.
FollowUpReportResult writeFollowUpReportPdf(const FollowUpReportRequest& request);

/// Installs writeFollowUpReportPdf as the comparison workspace's follow-up writer, or removes it.
void installFollowUpReportWriter();
void removeFollowUpReportWriter();

} // namespace application
