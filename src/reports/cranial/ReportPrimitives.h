#pragma once

// Small text and image helpers shared by the cranial report pages, their
// charts and the follow-up report: escaping for HTML and SVG, numbers and
// dates in the report language, picture data URIs and the colour of a scan
// within a series. Pure functions of their arguments (the two data-URI
// forwarders read the cached logo and files); any thread.

#include "reports/common/ReportText.h"

#include <QString>

class QImage;

namespace cranialreport {

/// A "yyyy-MM-dd" date rewritten in the report date format of `language`;
/// any other text (another format, empty, an impossible date) unchanged.
QString formatIsoDate(const QString& isoDate, Lang language);

namespace internal {

/// & (first), <, > and the double quote as entities; the apostrophe stays.
/// Already escaped text is escaped again ("&amp;" -> "&amp;amp;").
QString escapeXml(const QString& text);

/// `value` with exactly one decimal and the decimal separator in force
/// (ortivex::measure::DecimalSeparatorScope of the page build).
QString formatNumber(double value);

/// "data:image/png;base64," + the PNG of `image`; the bare prefix for a null
/// image (unlike cranialreport::pngDataUri, which returns an empty text).
QString pngDataUri(const QImage& image);

/// The product logo (cranialreport::brandLogoDataUri).
QString logoDataUri();

/// A picture file as data URI (cranialreport::imageFileDataUri).
QString fileDataUri(const QString& path);

/// Colour of scan `index` (0 = earliest) among `count`: from the previous-scan
/// grey "#94a3b8" to the current-scan teal "#0f766e", blended linearly; the
/// last scan, a single scan and indices beyond the series are teal.
QString scanSeriesColor(int index, int count);

} // namespace internal

} // namespace cranialreport
