#pragma once

// One cranial report export once the patient record and the target file are
// known: builds the single-scan (one scan) or A/B (two scans) report model and
// writes the clinician report and the parent summary beside it in the
// interface language. The dialogs before it (patient record, save target,
// pre-check) and the progress dialog around it belong to the caller.
//
// Failure behaviour: nothing is built or written without a target path or
// with a scan that has neither mesh points nor slicer rows; a failed PDF
// never removes one written before it (the writer's message says which).
// Main thread (printing waits in a local event loop).

#include "infrastructure/connections/CranialPatientDemographics.h"
#include "reports/common/ReportText.h"
#include "reports/cranial/ScanReportModel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace cranialreport {
struct ReportOutput;
}

namespace application {

/// What the export needs from the dialogs and the workspace.
struct CranialReportExportRequest {
    CranialPatientDemographics patient; ///< as entered; prepared for printing here
    QString path; ///< the clinician report's PDF path
    QList<cranialreport::ScanReportInput> scans; ///< one (assessment) or two (A/B, any order)
    cranialreport::Lang language = cranialreport::Lang::Tr; ///< normally cranialreport::uiLang()
};

struct CranialReportExportResult {
    bool ok = false;
    bool cancelled = false; ///< the pre-check answered "stop"; nothing was written
    QStringList files; ///< clinician report, then parent summary; empty unless ok
    QString error; ///< translated message; empty when ok
};

/// Writes the outputs of one model (cranialreport::writeScanReportPdfs in the program).
using ScanReportPdfWriter = std::function<bool(
    const cranialreport::ScanReportModel&, const QList<cranialreport::ReportOutput>&, QString* error)>;

/// Asked with the built model before anything is written (the pre-check);
/// false stops the export. A check whose fixes changed the patient record or
/// the scans replaces the model with one built anew (buildCranialReportModel);
/// the export writes the model as the check leaves it.
using ReportModelCheck = std::function<bool(cranialreport::ScanReportModel&)>;

/// The report model of the request: single-scan for one scan, A/B for two.
/// The request must hold one or two scans.
cranialreport::ScanReportModel buildCranialReportModel(const CranialReportExportRequest& request);

/// Runs the export. One or two scans; any other count is refused like a scan
/// without data. `proceed` empty means go on; `writer` empty means the real
/// PDF writer.
CranialReportExportResult runCranialReportExport(const CranialReportExportRequest& request,
    const ReportModelCheck& proceed = {}, const ScanReportPdfWriter& writer = {});

} // namespace application
