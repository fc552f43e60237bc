#pragma once

// The scan comparison workspace as the program makes it: the factory the
// head comparison step builds it with, its summary rules and its report
// export. The workspace prepares the scans of a single or comparison report
// and hands them over with the patient record, the file and its progress
// dialog; the export builds the model, runs the pre-check (the scans' records
// and fixes come from the workspace, the patient fix is its own) and writes
// the clinician report and the parent summary side by side. Main thread only.

#include "app/CranialSinglePdfReport.h"

struct CompareReportRequest;

namespace application {

/// Runs the single (one scan) or comparison (two scans, the earlier one
/// first) report of `request`. Without a target in the request it asks for
/// one; without a runner it makes its own and waits for a running
/// maximum-circumference scan of each mesh. A failed write ends the run with
/// "Could not create PDF" and the writer's reason; files written before stay.
/// The seams replace the dialogs and the writer in tests; empty members mean
/// the program's own.
CranialSinglePdfReportOutcome runCompareAbPdfReport(
    const CompareReportRequest& request, const CranialSinglePdfReportSeams& seams = {});

/// Runs the export of `request` (runCompareAbPdfReport with the program's steps).
void runCompareReport(const CompareReportRequest& request);

/// Installs the comparison workspace's factory and report export, or removes both.
void installCompareWorkspace();
void removeCompareWorkspace();

} // namespace application
