#include "reports/longitudinal/LongitudinalSections.h"

#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/VerdictViewPieces.h"
#include "scene/MeasurementUnits.h"

#include <algorithm>

namespace cranialreport::sections {

namespace {

/// The scans printed on one views page.
constexpr int kScansPerViewsPage = 3;

QString viewsPageTitle(Lang language)
{
    return QStringLiteral("<div class=\"views-page-title\">%1</div>")
        .arg(reportText(language, "clr_model_views_per_scan"));
}

void appendScanViews(const LongitudinalDocumentValues& v, int i, QString& out)
{
    const Lang lang = v.language;
    const LongitudinalScanInfo& scan = v.scans[i];
    QString badge;
    if (scan.viewsLocal)
        badge = QStringLiteral(" <span class=\"lg-tl-badge local\">%1</span>")
                    .arg(reportText(lang, "clr_local_capture"));
    else if (scan.needsAlignment)
        badge = QStringLiteral(" <span class=\"lg-tl-badge bad\">%1</span>")
                    .arg(reportText(lang, "clr_alignment_required"));
    out += QStringLiteral("<div class=\"lg-scan-hdr\"><span class=\"lg-tl-dot\" "
                          "style=\"background:%1\"></span>%2 \u00b7 %3%4</div>")
               .arg(scan.color, internal::escapeXml(scan.label),
                   internal::escapeXml(scanDateWithSource(scan)), badge);
    out += QStringLiteral("<div class=\"lg-views-row\">");
    const QJsonObject views = v.views.at(i).toObject();
    const QString placeholder = reportText(
        lang, scan.needsAlignment ? "clr_alignment_required_no_view_rendered" : "clr_no_image_available");
    for (const QString& key : reportViewKeys()) {
        out += QStringLiteral("<div class=\"mi\">");
        const QString image = views.value(key).toString();
        // Data URIs are joined, not substituted: an image may hold "%1".
        if (!image.isEmpty())
            out += QStringLiteral("<img src=\"") + image + QStringLiteral("\"/>");
        else
            out += QStringLiteral("<div class=\"mi-placeholder\">%1</div>").arg(placeholder);
        out += QStringLiteral("<div class=\"mi-lbl\">") + viewLabel(key, lang)
            + QStringLiteral("</div></div>");
    }
    out += QStringLiteral("</div>");
}

/// The caption of a photo: the view's caption for a view name, else the name.
QString photoCaption(const QString& name, Lang language)
{
    if (name == QLatin1String("top"))
        return reportText(language, "clr_top");
    return reportViewKeys().contains(name) ? viewLabel(name, language) : name;
}

} // namespace

bool anyScanHasMirror(const LongitudinalDocumentValues& v)
{
    return std::any_of(
        v.scans.begin(), v.scans.end(), [](const LongitudinalScanInfo& s) { return !s.mirror.isEmpty(); });
}

void writeViewsPages(const LongitudinalDocumentValues& v, QString& out)
{
    out += QStringLiteral("<div class=\"views-page\">") + viewsPageTitle(v.language);
    int onPage = 0;
    for (int i = 0; i < v.scans.size(); ++i) {
        if (onPage == kScansPerViewsPage) {
            out += QStringLiteral("</div><div class=\"views-page\">") + viewsPageTitle(v.language);
            onPage = 0;
        }
        appendScanViews(v, i, out);
        ++onPage;
    }
    if (anyScanHasMirror(v))
        writeMirrorViews(v, out);
    out += QStringLiteral("</div>");
}

void writeMirrorViews(const LongitudinalDocumentValues& v, QString& out)
{
    const Lang lang = v.language;
    out += QStringLiteral("<div class=\"lg-scan-hdr\">%1</div><div class=\"lg-views-row\">")
               .arg(reportText(lang, "clr_symmetry_mirror_per_scan_summary_slice"));
    for (const LongitudinalScanInfo& scan : v.scans) {
        out += QStringLiteral("<div class=\"mi\">");
        QString caption = QStringLiteral("\u2014");
        if (scan.mirror.isEmpty()) {
            out += QStringLiteral("<div class=\"mi-placeholder\">%1</div>")
                       .arg(reportText(lang, "clr_no_contour"));
        } else {
            out += QStringLiteral("<img src=\"") + jsonText(scan.mirror, "img") + QStringLiteral("\"/>");
            caption = reportText(lang, "clr_max_diff_1_mm_2")
                          .arg(ortivex::measure::lengthValue(jsonNumber(scan.mirror, "maxDiffMm", 0), 1),
                              internal::escapeXml(jsonText(scan.mirror, "region")));
        }
        out += QStringLiteral("<div class=\"mi-lbl\">%1 \u00b7 %2</div></div>")
                   .arg(internal::escapeXml(scan.label), caption);
    }
    out += QStringLiteral("</div><div class=\"chart-note\">%1</div>")
               .arg(internal::escapeXml(reportText(lang, "clr_reading_note_the_contour_is_mirrored")));
}

void writePhotoPage(const LongitudinalDocumentValues& v, QString& out)
{
    const Lang lang = v.language;
    out += QStringLiteral("<div class=\"photo-page\"><div class=\"photo-page-title\">%1</div>")
               .arg(reportText(lang, "clr_manual_photo_captures_chronological"));
    for (int i = 0; i < v.scans.size(); ++i) {
        const QJsonArray photos = v.photos.at(i).toArray();
        if (photos.isEmpty())
            continue;
        const LongitudinalScanInfo& scan = v.scans[i];
        out += QStringLiteral(
            "<div class=\"photo-compare-heading\">%1 \u00b7 %2</div><div class=\"photo-grid\">")
                   .arg(internal::escapeXml(scan.label), internal::escapeXml(scan.dateText));
        for (const QJsonValue& element : photos) {
            const QJsonObject photo = element.toObject();
            const QString name = jsonText(photo, "name");
            const QString url = jsonText(photo, "url");
            // Slice captures are shown on the slice pages, not among the photos.
            if (name.startsWith(QLatin1String("slice")) || url.isEmpty())
                continue;
            out += QStringLiteral("<div class=\"photo-cell\"><img src=\"") + url
                + QStringLiteral("\"/><div class=\"photo-cell-lbl\">")
                + internal::escapeXml(photoCaption(name, lang)) + QStringLiteral("</div></div>");
        }
        out += QStringLiteral("</div>");
    }
    out += QStringLiteral("</div>");
}

} // namespace cranialreport::sections
