#pragma once

// The plain-language summary for the family that accompanies every cranial
// clinician report: one HTML document of two A4 pages. Page 1: greeting, the
// verdict on the CHOA level of the summary slice with the five level steps
// ("before" and "now" marks in an A/B report), the change since the previous
// scan, three key figures and two pictures. Page 2: advice for home, the next
// step and a short glossary.
//
// Never fails: missing data changes what is shown. A CVAI without data (-1)
// gives the "not enough measurements" verdict and is printed as "—", never
// as a number. Names, dates and sentences built here are escaped; report
// texts (some carry <b>) go in as they are. Pure apart from the report texts
// and today's date (when the record has no evaluation date); any thread.

#include "reports/common/ReportText.h"

#include <QString>

namespace cranialreport {

struct ScanReportModel;

/// The whole summary document in `language`.
QString parentSummaryHtml(const ScanReportModel& model, Lang language);

/// One page section: the full header (page 1) or the compact one, the body
/// and the footer "Page n / 2".
QString parentSummaryPage(const ScanReportModel& model, Lang language, const QString& title, int pageNumber,
    const QString& body, bool fullHeader);

} // namespace cranialreport
