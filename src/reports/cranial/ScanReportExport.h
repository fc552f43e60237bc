#pragma once

// One cranial report export: the clinician report and the parent summary,
// two PDFs written side by side from one report model. Names the two files,
// builds the model from the patient record and the scan input(s), renders
// each output in its language and prints it through writeReportPdf (atomic
// write; training watermark while a training case is active).
//
// Failure behaviour: false with one message in the interface language. A
// failed output never removes an output written before it: the message lists
// each failure as "EN — path: message" on its own line, then the files that
// were written. Nothing throws.
//
// Threading: main thread (the printer waits in a local event loop); building
// a model reads the process-wide head-analysis caches.

#include "reports/common/ReportText.h"

#include <QList>
#include <QString>

struct CranialPatientDemographics;

namespace cranialreport {

struct ScanReportInput;
struct ScanReportModel;

/// One PDF to write.
struct ReportOutput {
    Lang lang = Lang::Tr; ///< language of this file
    QString path; ///< target PDF path
    int kind = 0; ///< 0 clinician report, 1 parent summary
};

/// {lang, path, 0} and the parent summary beside it: the language's suffix
/// ("_ebeveyn", "_parent", "_genitore") before the last dot, or the suffix
/// and ".pdf" appended when the path has no dot or only a leading one.
QList<ReportOutput> reportOutputsFor(const QString& path, Lang language);

/// The single-scan model: the record prepared for printing (branding,
/// pseudonym when enabled), then measured.
ScanReportModel buildSingleScanReportModel(
    const CranialPatientDemographics& patient, const ScanReportInput& input);

/// The A/B model: inputs put in date order (earlier first; the caller's order
/// when a date is unknown), record prepared, both scans measured.
ScanReportModel buildAbReportModel(
    const CranialPatientDemographics& patient, const ScanReportInput& a, const ScanReportInput& b);

/// Renders and prints every output in order, going on after a failure. True
/// only when all were written; on false `*error` (when given) receives the
/// message. An empty list fails with "no output path".
bool writeScanReportPdfs(
    const ScanReportModel& model, const QList<ReportOutput>& outputs, QString* error = nullptr);
bool writeScanReportPdfs(
    const ScanReportModel& model, const ReportOutput* outputs, int count, QString* error = nullptr);

/// Whether a scan can be reported: its mesh has points or the slicer gave rows.
bool hasReportScanData(const ScanReportInput& input);

/// Builds the single-scan model and writes the outputs; fails before building
/// anything when the input has neither mesh points nor slicer rows.
bool writeSingleScanReportPdfs(const CranialPatientDemographics& patient, const ScanReportInput& input,
    const QList<ReportOutput>& outputs, QString* error = nullptr);

/// A copy of the model whose anonymised patient name reads in `language`
/// ("Patient #CODE"); other models are copied unchanged.
ScanReportModel localiseReportModel(const ScanReportModel& model, Lang language);

} // namespace cranialreport
