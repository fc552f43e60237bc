#pragma once

// Reusable fragments of the clinician report pages: the verdict box, the
// class chips, the contour figures of one or two slice rows, the model views
// with their labels and placeholders, and the age-context card. Each returns
// an HTML (or SVG) fragment for the clinician style sheet. Headings, sub-lines
// and notes are prepared HTML; class texts are escaped here. Pure apart from
// the report texts; any thread.

#include "reports/common/ReportText.h"

#include <QImage>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <vector>

namespace cranialreport {

struct MetricClass;
struct ScanReportModel;
struct ScanReportSliceRow;

/// Heading, sub-line and the notes as list items, coloured by the class.
QString verdictBoxHtml(
    const QStringList& notes, const QString& heading, const QString& subLine, const MetricClass& cls);

/// "CHOA 3 · Moderate" in the class colour; empty without a CVAI.
QString choaChipHtml(Lang language, double cvai);

/// The class text in the class colour; empty for a class without data.
QString classChipHtml(const MetricClass& cls);

/// The previous (dashed grey) and current (teal) contours of one level; either row may be null.
QString contourPairFigureSvg(
    const ScanReportSliceRow* previous, const ScanReportSliceRow* current, Lang language, int size);

/// One filled contour with its measurement guides.
QString contourFigureSingleSvg(const std::vector<QPointF>& contour, Lang language, int size);

/// The view as an image (JPEG at quality 85), or the "No view" placeholder.
QString viewImageHtml(const QMap<QString, QImage>& images, const QString& key, Lang language);

/// "Top (vertex)", "Front", …; any other key unchanged (case-sensitive).
QString viewLabel(const QString& key, Lang language);

/// "top", "front", "back", "right", "left": the order of the views pages.
const QStringList& reportViewKeys();

/// The CVAI of the summary slice on the age chart (two points in an A/B
/// report with a previous age), the age timeline and the helmet window; the
/// no-age-context card without an age or a summary row.
QString ageContextCardHtml(const ScanReportModel& model, Lang language);

} // namespace cranialreport
