#pragma once

// The section writers of the follow-up report document, in document order.
// Each appends its markup to the renderer's one output text from the values
// read before the first section (LongitudinalDocumentValues); the document
// frame calls them in its section order and decides which are left out.
//
// Escaping: report texts go in as they are; payload texts are escaped with
// internal::escapeXml; payload colours and data URIs go in unchanged.
//
// Failure behaviour: none; missing values print as "—" or leave their
// element out. Threading: the renderer's thread.

#include "reports/longitudinal/LongitudinalReportDocument.h"

namespace cranialreport::sections {

// Header, alerts and the top row.
void writeClinicStamp(const LongitudinalDocumentValues& v, QString& out);
void writeHeader(const LongitudinalDocumentValues& v, QString& out);
void writeAlerts(const LongitudinalDocumentValues& v, QString& out);
void writeTopRow(const LongitudinalDocumentValues& v, QString& out);
void writeTimeline(const LongitudinalDocumentValues& v, QString& out);

/// One field of the patient box; label and value go in unchanged (the
/// caller escapes the value).
QString patientFieldHtml(const QString& label, const QString& value);

/// Plain texts of the alerts: red ones first, then amber, empty ones dropped.
struct AlertMessages {
    QStringList bad;
    QStringList warn;
};
AlertMessages alertMessages(const LongitudinalDocumentValues& v);

// Payload readers shared by the section files.
QString jsonText(const QJsonObject& o, const char* key);
bool jsonFlag(const QJsonObject& o, const char* key);
double jsonNumber(const QJsonObject& o, const char* key, double fallback);

/// "—" for an empty text, else the text.
QString orDash(const QString& text);

} // namespace cranialreport::sections

namespace cranialreport::sections {

// Decision panel and the two card rows.
void writeDecisionPanel(const LongitudinalDocumentValues& v, QString& out);
void writeFirstCardRow(const LongitudinalDocumentValues& v, QString& out);
void writeSecondCardRow(const LongitudinalDocumentValues& v, QString& out);

/// " ᵃ" for a value taken from the cache, " ˡ" for one computed locally, else "".
QString sourceMark(const LongitudinalMetricSeries& series, int scanIndex, Lang language);

/// The first slice of "axialSlices" marked "isSummary"; `lastWhenNone` takes
/// the last slice when none is marked. Empty without slices.
QJsonObject summarySlice(const QJsonArray& axialSlices, bool lastWhenNone);

/// "+" for 0 and above, then the display length with one decimal.
QString signedLengthText(double mm);

} // namespace cranialreport::sections

#include <QPointF>

namespace cranialreport::sections {

// Comparability table, age context, automatic summary, closing disclaimer.
void writeComparability(const LongitudinalDocumentValues& v, QString& out);
void writeAgeContext(const LongitudinalDocumentValues& v, QString& out);
void writeNarrativeBox(const LongitudinalDocumentValues& v, QString& out);
void writeClosingDisclaimer(const LongitudinalDocumentValues& v, QString& out);

/// (age in months, CVAI) of every "ageCvaiTrajectory" element that is an
/// array of exactly two elements, in payload order.
QList<QPointF> ageCvaiPoints(const QJsonArray& trajectory);

} // namespace cranialreport::sections

#include "reports/cranial/ChartCards.h"

namespace cranialreport::sections {

/// The follow-up's one plotted series of a metric: NaN where the scan has no
/// value, lengths in the display unit.
QList<internal::ChartSeries> trendChartSeries(
    Lang language, int scanCount, const LongitudinalMetricSeries& series);

/// The charts page: four trend charts and, with quadrant volumes on the
/// summary slice, the quadrant bar chart.
void writeChartsPage(const LongitudinalDocumentValues& v, QString& out);

} // namespace cranialreport::sections

namespace cranialreport::sections {

/// The views pages (three scans to a page) with, when any scan has one, the
/// mirror images of the summary slice at the end of the last page.
void writeViewsPages(const LongitudinalDocumentValues& v, QString& out);
/// Whether some scan has a mirror image of its summary slice.
bool anyScanHasMirror(const LongitudinalDocumentValues& v);
/// The mirror block alone (part of the last views page).
void writeMirrorViews(const LongitudinalDocumentValues& v, QString& out);
/// The manual photo captures grouped by scan.
void writePhotoPage(const LongitudinalDocumentValues& v, QString& out);

/// One card per slice level, two or three to a page; the first page carries
/// the contour-colour legend.
void writeSlicePages(const LongitudinalDocumentValues& v, QString& out);

/// Glossary, reading notes, methodology, notice and the footer.
void writeGuidePage(const LongitudinalDocumentValues& v, QString& out);

} // namespace cranialreport::sections
