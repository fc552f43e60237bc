/*
 * Writes the small legends and the photo grid as self-contained HTML strings, with swatch colours
 * set inline. Photographs are first gathered into a caller-owned list by appendScanPhotos, once
 * per scan, and then printed together by photoGridHtml.
 */
#include "reports/cranial/ReportLegends.h"

#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/cranial/SeverityScale.h"

namespace cranialreport {

namespace {

constexpr int kPhotoJpegQuality = 85;

// Both arguments are inserted unescaped; they come from fixed colours and report texts.
QString legendEntry(const QString& colour, const QString& label)
{
    return QStringLiteral("<span><i style=\"background:%1\"></i>%2</span>").arg(colour, label);
}

} // namespace

QString previousCurrentLegendHtml(Lang language)
{
    // The dashed swatch is written out because legendEntry can only fill a swatch with a
    // background colour, and this one takes its look from the dash class.
    return QStringLiteral("<div class=\"lg\"><span><i class=\"dash\"></i>%1</span>%2</div>")
        .arg(reportText(language, "csr_previous"),
            legendEntry(QStringLiteral("#0f766e"), reportText(language, "csr_current")));
}

QString measurementLineLegendHtml(Lang language)
{
    QString html = QStringLiteral("<div class=\"lg\">");
    html += legendEntry(QStringLiteral("#00b400"), reportText(language, "csr_ap_front_back"));
    html += legendEntry(QStringLiteral("#f0c000"), reportText(language, "csr_ml_right_left"));
    html += legendEntry(QStringLiteral("#ff7a00"), reportText(language, "csr_diagonal_1"));
    html += legendEntry(QStringLiteral("#0074e8"), reportText(language, "csr_diagonal_2"));
    html += legendEntry(QStringLiteral("#00aabe"), QStringLiteral("Rmin"));
    html += legendEntry(QStringLiteral("#d400c8"), QStringLiteral("Rmax"));
    return html + QStringLiteral("</div>");
}

// Adds to the end and keeps what is there, so the order of calls sets the order of scans in the
// grid.
void appendScanPhotos(QList<ReportPhoto>& photos, const ScanReportScan& scan, const QString& captionPrefix)
{
    for (auto it = scan.manualImages.cbegin(); it != scan.manualImages.cend(); ++it)
        photos.append({captionPrefix + it.key(), it.value()});
}

QString photoGridHtml(const QList<ReportPhoto>& photos)
{
    QString html = QStringLiteral("<div class=\"photos\">");
    // Each image is embedded as a data URI, so the page needs no separate files. Captions are
    // escaped only here and must arrive as plain text.
    for (const ReportPhoto& photo : photos)
        html += QStringLiteral("<figure><img src=\"%1\" alt=\"\"><figcaption>%2</figcaption></figure>")
                    .arg(internal::jpegDataUri(photo.image, kPhotoJpegQuality),
                        internal::escapeXml(photo.caption));
    return html + QStringLiteral("</div>");
}

} // namespace cranialreport
