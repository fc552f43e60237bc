#pragma once

// The scoliosis clinical report of one torso scan and brace case: the entry
// that the scoliosis report action calls, and the renderer that composes the
// report's building blocks (reports/scoliosis/ScoliosisReportBlocks.h) into
// one self-contained HTML document (pictures as PNG data URIs).
//
// Failure behaviour: only writeClinicalReportPdf fails, with a message in the
// report language when the data are missing or not ready (checked first) or
// the output path is empty, or with the printer's own message; nothing is
// written then. The renderer never fails: without data it prints the default
// report data.
//
// Threading: rendered and printed on the main thread (the printer waits in a
// local event loop). The renderer sets the calling thread's report number
// locale for its duration only.

#include "reports/common/ReportText.h"
#include "tools/scoliosis/ScoliosisReportData.h"
#include "ui/dialogs/CranialPatientDemographics.h"

#include <QString>

#include <memory>

namespace scoliosis {

/// What the report prints; built by the scoliosis report action, only read here.
struct ClinicalReportInput {
    std::shared_ptr<ScoliosisReportData> data; ///< may be null: the default report data are printed
    CranialPatientDemographics patient; ///< as entered for this report
    cranialreport::Lang language = cranialreport::Lang::Tr; ///< report language
};

/// The renderer's name for the same entry record.
using ScoliosisReportRequest = ClinicalReportInput;

/// The complete report document, ending with "</body></html>". Never fails.
QString buildClinicalReportHtml(const ClinicalReportInput& input);

/// Renders the report and prints it to the A4 PDF `outputPath` through the
/// program's atomic file write, with the training watermark while a training
/// session is active (before the document's last "</body>", in any letter
/// case; appended when there is none). False with `*error` (when given) set to
/// "sco_err_data_not_ready" for null or unready data (checked first),
/// "sco_err_output_path_empty" for an empty path, or the printer's message.
bool writeClinicalReportPdf(
    const ClinicalReportInput& input, const QString& outputPath, QString* error = nullptr);

} // namespace scoliosis
