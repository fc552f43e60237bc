#pragma once

// The clinician report as one HTML document of fixed A4 pages: the first page
// (A/B comparison or single-scan assessment), the level page, the volume page
// (when any row has quadrant volumes), the slice contour pages (nine levels
// each), the views page, the photograph pages (nine each) and the measurement
// guide. Every page has a header (the full report header on the first) and a
// footer "Page n / N". The printer adds no layout: what does not fit a page
// box is cut, so the lists that can grow are spread over pages here.
//
// Pure function of the model and the language; nothing is cached, so one
// model may be rendered in several languages in turn. Missing data removes
// pages or prints "—"; no input is an error. Any thread (images are encoded
// here, nothing is shown).

#include "reports/common/ReportText.h"

#include <QList>
#include <QString>

namespace cranialreport {

struct ScanReportModel;

/// One page of the document.
struct ReportPage {
    QString title; ///< shown in the compact header of the pages after the first
    QString body; ///< HTML
    bool firstPage = false; ///< carries the full report header
};

/// The whole HTML document of the clinician report in `language`.
QString buildClinicianReportHtml(const ScanReportModel& model, Lang language);

} // namespace cranialreport
