#pragma once

// The scan comparison workspace as the program makes it: the factory the
// head comparison step builds it with, and its report export. A single-scan
// report runs the head analysis workspace's single-scan flow; a comparison
// report asks for the patient record and the file, shows the progress dialog
// over the window, runs the pre-check and writes the clinician report and the
// parent summary of the pair side by side. Main thread only.

#include "app/CranialSinglePdfReport.h"

struct CompareReportRequest;

namespace application {

/// Runs the comparison (A/B) report of `request` (two scans, the earlier
/// one first). The seams replace the dialogs and the writer in tests; empty
/// members mean the program's own.
CranialSinglePdfReportOutcome runCompareAbPdfReport(
    const CompareReportRequest& request, const CranialSinglePdfReportSeams& seams = {});

/// Runs the export of `request`: the single-scan flow, or runCompareAbPdfReport.
void runCompareReport(const CompareReportRequest& request);

/// Installs the comparison workspace's factory and report export, or removes both.
void installCompareWorkspace();
void removeCompareWorkspace();

} // namespace application
