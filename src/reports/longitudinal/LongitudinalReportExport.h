#pragma once

// The entry of the follow-up report: a series of two or more dated head scans
// of one child, written as an A4 PDF in one report language. The caller (the
// model comparison workspace) calls it once per language and file.
//
// Failure behaviour: fewer than two scans give false with the interface text
// "The follow-up report requires at least 2 chronological scans." and no file
// (the HTML builder returns ""); printing failures come back from the PDF
// printer with its error text, and the previous file at the path stays.
//
// Threading: main thread. The PDF step waits in a nested event loop, so events
// keep being processed while the page prints.

#include "infrastructure/connections/CranialPatientDemographics.h"
#include "reports/common/ReportText.h"
#include "reports/longitudinal/LongitudinalReportInput.h"

#include <QJsonObject>
#include <QString>

namespace cranialreport {

/// Writes the follow-up report of `snapshot` for `patient` to the PDF at
/// `pdfPath` (training watermark while a training case is active). True when
/// written; on false `*error` (when given) receives the reason.
bool writeLongitudinalReportPdf(const CranialPatientDemographics& patient,
    const CranialLongitudinalReportSnapshot& snapshot, const QString& pdfPath, QString* error, Lang language,
    bool includeAutoSummary);

/// The report's HTML: the record anonymised when the setting asks for it, the
/// payload built and rendered with the report language's decimal separator.
/// `payloadOut` (when given) receives the payload with "includeAutoSummary".
/// "" for fewer than two scans (`payloadOut` untouched).
QString buildLongitudinalReportHtml(const CranialPatientDemographics& patient,
    const CranialLongitudinalReportSnapshot& snapshot, Lang language, bool includeAutoSummary,
    QJsonObject* payloadOut = nullptr);

} // namespace cranialreport
