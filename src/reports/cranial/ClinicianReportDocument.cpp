/*
 * Turns one scan report model into the finished HTML text of the clinician report.
 * buildClinicianReportHtml sets the decimal separator and fills a ReportPageContext,
 * clinicianPages collects the pages from it as titles with HTML bodies, and a closing loop wraps
 * each body in a header and a numbered footer. The page list must be complete before that loop
 * starts, because every footer prints the total. Page builders only return strings, and an empty
 * volume body means that its page is left out. Several builders branch on isComparison to print
 * previous and current values side by side instead of single values.
 */
#include "reports/cranial/ClinicianReportDocument.h"

#include "reports/cranial/MetricGlossary.h"
#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/ReportBodies.h"
#include "reports/cranial/ReportLegends.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ReportStyleSheets.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/cranial/SliceTablePieces.h"
#include "reports/cranial/VerdictViewPieces.h"
#include "reports/longitudinal/MetricDelta.h"
#include "scene/MeasurementUnits.h"

#include <QDate>

#include <algorithm>

namespace cranialreport {

namespace {

// clinicianPages steps through the levels by this number and contourPageBody takes the same number
// from each start. Both must keep using this constant, or levels would be skipped or printed
// twice.
constexpr int kContourLevelsPerPage = 9;
constexpr int kPhotosPerPage = 9;
// Used in two places that must agree: viewsPageBody prints this many photos, and clinicianPages
// starts the photograph pages after them. If they differed, photos would be lost or repeated.
constexpr int kPhotosOnViewsPage = 3;

const QString kDocDash = QStringLiteral("\u2014");

// The text is inserted as it stands, so a caller that passes free text has to escape it first.
QString secHtml(const QString& text)
{
    return QStringLiteral("<div class=\"sec\">%1</div>").arg(text);
}

// Slab and quadrant volumes are held in mm³ while the formatter takes cm³, hence the division:
// 52340 mm³ is handed on as 52.34, with one decimal requested.
QString volumeCell(double mm3)
{
    return ortivex::measure::volumeCm3Value(mm3 / 1000.0, 1);
}

// The columns run front right, front left, back left, back right, and the row builders must write
// q1 to q4 in that order. Each cell opens with a plain <th>, which comparisonVolumeTable searches
// for when it adds a rowspan.
QString quadrantHeader(Lang language)
{
    return QStringLiteral("<th>Q1 %1</th><th>Q2 %2</th><th>Q3 %3</th><th>Q4 %4</th>")
        .arg(reportText(language, "csr_front_r"), reportText(language, "csr_front_l"),
            reportText(language, "csr_back_l"), reportText(language, "csr_back_r"));
}

// The result starts with a space so that it can directly follow "<tr" in the row templates. In a
// comparison it is still the current scan's summary level that is highlighted.
QString highlightAttribute(const ScanReportModel& model, int level)
{
    return level == model.currentSummaryLevel ? QStringLiteral(" class=\"hl\"") : QString();
}

/// Rows of the single-scan volume table, with the total row; empty without quadrant rows.
QString singleVolumeRows(const ScanReportModel& model, Lang language)
{
    QString rows;
    int written = 0;
    // The sums keep the unrounded mm³ values, so the total can differ from the sum of the printed
    // cells. Two slabs of 10040 mm³ each round to 10.0 cm³, while their total of 20080 mm³ rounds
    // to 20.1.
    double slab = 0, q1 = 0, q2 = 0, q3 = 0, q4 = 0;
    int lastLevel = 0;
    for (const ScanReportSliceRow& row : model.current.slices) {
        if (!row.hasQuadrants)
            continue;
        rows += QStringLiteral(
            "<tr%1><td class=\"lvl\"><b>%2</b></td><td>%3</td><td>%4</td><td>%5</td><td>%6</td>"
            "<td>%7</td></tr>")
                    .arg(highlightAttribute(model, row.level), slabRangeText(row), volumeCell(row.slabVolume),
                        volumeCell(row.q1), volumeCell(row.q2), volumeCell(row.q3), volumeCell(row.q4));
        ++written;
        slab += row.slabVolume;
        q1 += row.q1;
        q2 += row.q2;
        q3 += row.q3;
        q4 += row.q4;
        lastLevel = row.level;
    }
    // A single row would equal its own total, so the total row needs at least two. Its label runs
    // from 0 to the level of the last row added, which is the highest one only if the slices are
    // in ascending order.
    if (written > 1)
        rows += QStringLiteral(
            "<tr class=\"tot\"><td class=\"lvl\"><b>%1 %2\u2013%3</b></td><td><b>%4</b></td>"
            "<td>%5</td><td>%6</td><td>%7</td><td>%8</td></tr>")
                    .arg(reportText(language, "csr_total"), ortivex::measure::lengthValue(0, 0),
                        ortivex::measure::lengthValue(lastLevel, 0), volumeCell(slab), volumeCell(q1),
                        volumeCell(q2), volumeCell(q3), volumeCell(q4));
    // Returning nothing instead of an empty table lets volumePageBody, and through it
    // clinicianPages, drop the whole page.
    if (written == 0)
        return QString();
    return QStringLiteral(
               "<table class=\"mt vol\"><thead><tr><th>%1 (%2)</th><th>%3</th>%4</tr></thead><tbody>")
               .arg(reportText(language, "csr_range"), ortivex::measure::unitSuffix(),
                   reportText(language, "csr_slab_volume"), quadrantHeader(language))
        + rows + QStringLiteral("</tbody></table>");
}

/// The A/B volume table; empty when no level has quadrant volumes in either scan.
QString comparisonVolumeTable(const ScanReportModel& model, Lang language)
{
    QString rows;
    bool starred = false;
    for (int level : model.levels) {
        const ScanReportSliceRow* p = findSliceRow(model.previous, level);
        const ScanReportSliceRow* c = findSliceRow(model.current, level);
        // Either scan may have no row at this level, so the pointer is tested before the flag.
        // After the check below, at least one of p and c is non-null and has quadrants.
        const bool pq = p && p->hasQuadrants;
        const bool cq = c && c->hasQuadrants;
        if (!pq && !cq)
            continue;
        // Both rows belong to the same level, so only the start of their slabs is compared. If the
        // slab at level 60 starts at 50 in one scan and at 40 in the other, the volumes cover
        // different heights and must not be subtracted.
        const bool sameRange = pq && cq && p->slabFromLevel == c->slabFromLevel;
        QString previousCell = kDocDash;
        if (pq) {
            previousCell = volumeCell(p->slabVolume);
            // The star marks a previous volume that stands beside a current one but covers another
            // range. With no current volume there is nothing to confuse it with, so it stays
            // unmarked.
            if (cq && !sameRange) {
                previousCell += QLatin1Char('*');
                starred = true;
            }
        }
        const QString currentCell = cq ? volumeCell(c->slabVolume) : kDocDash;
        // Only an increase needs an explicit sign, since a negative number brings its own minus.
        // sameRange implies that both pointers are non-null, which makes the dereferences here
        // valid.
        const QString deltaCell = sameRange
            ? (c->slabVolume > p->slabVolume ? QStringLiteral("+") : QString())
                + volumeCell(c->slabVolume - p->slabVolume)
            : kDocDash;
        // The range shown is the current scan's when it has quadrants, otherwise the previous
        // one's; the skip above guarantees that p is usable in that second case. The quadrant
        // cells pass both pointers on, and one of them may be null.
        rows += QStringLiteral(
            "<tr%1><td class=\"lvl\"><b>%2</b></td><td class=\"pv\">%3</td><td>%4</td><td>%5</td>"
            "<td>%6</td><td>%7</td><td>%8</td><td>%9</td></tr>")
                    .arg(highlightAttribute(model, level), slabRangeText(cq ? *c : *p), previousCell,
                        currentCell, deltaCell, volumePairText(p, c, &ScanReportSliceRow::q1),
                        volumePairText(p, c, &ScanReportSliceRow::q2),
                        volumePairText(p, c, &ScanReportSliceRow::q3),
                        volumePairText(p, c, &ScanReportSliceRow::q4));
    }
    if (rows.isEmpty())
        return QString();
    QString quadrants = quadrantHeader(language);
    // The header has two rows because the slab volume is split into previous, current and
    // difference. The quadrant headings have no second-row cells, so they must span both rows or
    // the columns would shift.
    quadrants.replace(QStringLiteral("<th>"), QStringLiteral("<th rowspan=\"2\">"));
    QString html = QStringLiteral("<table class=\"mt vol vcmp\"><thead><tr><th rowspan=\"2\">%1 (%2)</th><th "
                                  "colspan=\"3\">%3</th>%4</tr>"
                                  "<tr><th>%5</th><th>%6</th><th>\u0394</th></tr></thead><tbody>")
                       .arg(reportText(language, "csr_range"), ortivex::measure::unitSuffix(),
                           reportText(language, "csr_slab_volume"), quadrants,
                           reportText(language, "csr_prev"), reportText(language, "csr_curr"));
    html += rows + QStringLiteral("</tbody></table>");
    // The footnote explains the star, so it appears only if at least one row carries it.
    if (starred)
        html += QStringLiteral("<div class=\"tnote\">* %1</div>")
                    .arg(reportText(language, "csr_slab_range_differs"));
    return html;
}

QString volumePageBody(const ScanReportModel& model, Lang language)
{
    const QString table
        = model.isComparison ? comparisonVolumeTable(model, language) : singleVolumeRows(model, language);
    // An empty result is the signal to clinicianPages to add no volume page, so the heading and
    // note must not be added before this test.
    if (table.isEmpty())
        return QString();
    return secHtml(reportText(language, "csr_volume_levels_section")) + table
        + QStringLiteral("<div class=\"tnote\">%1</div>").arg(reportText(language, "csr_volume_levels_note"));
}

// The last argument is false for the two indices, CVAI and CI, and true for the lengths,
// circumference and CVA.
QString cvaiOrDash(const ScanReportSliceRow* row)
{
    return metricValueOrDash(row, &ScanReportSliceRow::cvai, false);
}

QString ciOrDash(const ScanReportSliceRow* row)
{
    return metricValueOrDash(row, &ScanReportSliceRow::cephalicIndex, false);
}

QString contourCard(const ScanReportModel& model, int level, Lang language)
{
    const QString unit = ortivex::measure::unitSuffix();
    // In a single-scan report both strings stay empty if the scan has no row at this level. The
    // card is still returned, with its level title and no figure or values.
    QString figure;
    QString caption;
    if (model.isComparison) {
        const ScanReportSliceRow* p = findSliceRow(model.previous, level);
        const ScanReportSliceRow* c = findSliceRow(model.current, level);
        figure = contourPairFigureSvg(p, c, language, 240);
        // A row can exist without a measured CVAI, so both figures are checked before subtracting.
        // Otherwise a placeholder value would enter the difference; the caption shows a dash
        // instead.
        const bool bothCvai = p && c && isMeasuredFigure(*p, &ScanReportSliceRow::cvai)
            && isMeasuredFigure(*c, &ScanReportSliceRow::cvai);
        caption = QStringLiteral("CVAI %1 \u2192 %2 (%3) \u00b7 CI %4 \u2192 %5 \u00b7 %6 %7 %8")
                      .arg(cvaiOrDash(p), cvaiOrDash(c),
                          bothCvai ? signedNumberText(c->cvai - p->cvai) : kDocDash, ciOrDash(p), ciOrDash(c),
                          reportText(language, "csr_circ_2"),
                          p && c ? signedLengthText(c->circumference - p->circumference) : kDocDash, unit);
    } else if (const ScanReportSliceRow* r = findSliceRow(model.current, level)) {
        figure = contourFigureSingleSvg(r->contour, language, 240);
        // Placeholder %6 is the unit and appears twice, after the circumference and after the CVA,
        // so it is passed once as the last argument.
        caption = QStringLiteral("%1 %2 %6 \u00b7 CI %3 \u00b7 CVAI %4 \u00b7 CVA %5 %6")
                      .arg(reportText(language, "csr_circ"),
                          metricValueOrDash(r, &ScanReportSliceRow::circumference, true), ciOrDash(r),
                          cvaiOrDash(r), metricValueOrDash(r, &ScanReportSliceRow::cva, true), unit);
    }
    // The level name is scaled with the current scan's head height, also for a level that only the
    // previous scan has. The figure and caption go in as HTML, while the name is escaped.
    return QStringLiteral(
        "<div class=\"%1\"><div class=\"cc-t\"><b>+%2 %6</b> %3</div>%4<div class=\"cc-s\">%5</div></div>")
        .arg(level == model.currentSummaryLevel ? QStringLiteral("cc sum") : QStringLiteral("cc"),
            ortivex::measure::lengthValue(level, 0),
            internal::escapeXml(sliceLevelName(level, language, model.current.headHeightMm)), figure, caption,
            unit);
}

QString contourPageBody(const ScanReportModel& model, Lang language, int first, bool firstContourPage)
{
    QString html = secHtml(reportText(
        language, model.isComparison ? "csr_slice_contours_previous_current" : "csr_slice_contours"));
    html += model.isComparison ? previousCurrentLegendHtml(language) : measurementLineLegendHtml(language);
    html += QStringLiteral("<div class=\"cgrid\">");
    // The last page may be partly filled. With 20 levels the pages start at 0, 9 and 18, and the
    // third stops at min(27, 20) = 20 and shows two cards. The explicit <int> is needed because
    // size() need not return int.
    const int last = std::min<int>(first + kContourLevelsPerPage, model.levels.size());
    for (int i = first; i < last; ++i)
        html += contourCard(model, model.levels[i], language);
    html += QStringLiteral("</div>");
    if (firstContourPage)
        html += QStringLiteral("<div class=\"tnote\">%1</div>")
                    .arg(internal::escapeXml(
                        reportText(language, "cri_contours_assume_a_shared_frankfurt_alignment")));
    return html;
}

// Previous images count only in a comparison, because a single-scan views page would not show
// them.
bool hasViewsPage(const ScanReportModel& model)
{
    return !model.current.presetImages.isEmpty()
        || (model.isComparison && !model.previous.presetImages.isEmpty());
}

QString viewsPageBody(const ScanReportModel& model, Lang language, const QList<ReportPhoto>& photos)
{
    QString html = secHtml(reportText(language, "csr_3d_model_views"));
    if (model.isComparison) {
        html += QStringLiteral(
            "<table class=\"vpair\"><thead><tr><th></th><th>%1 \u00b7 %2</th><th>%3 \u00b7 %4</th>"
            "</tr></thead><tbody>")
                    .arg(reportText(language, "csr_previous"), scanDateText(model.previous, language),
                        reportText(language, "csr_current"), scanDateText(model.current, language));
        // Going through reportViewKeys fixes the row order whatever the order in the image maps. A
        // view that only one scan has still gets a row, so its image is not dropped.
        for (const QString& key : reportViewKeys())
            if (model.previous.presetImages.contains(key) || model.current.presetImages.contains(key))
                html += QStringLiteral("<tr><th>%1</th><td>%2</td><td>%3</td></tr>")
                            .arg(viewLabel(key, language),
                                viewImageHtml(model.previous.presetImages, key, language),
                                viewImageHtml(model.current.presetImages, key, language));
        // The comparison page ends here without photos. clinicianPages relies on this: it leaves
        // shownPhotos at 0 for a comparison so that all photos go to the photograph pages.
        return html + QStringLiteral("</tbody></table>");
    }
    html += QStringLiteral("<div class=\"views\">");
    for (const QString& key : reportViewKeys())
        if (model.current.presetImages.contains(key))
            html += QStringLiteral("<figure>%1<figcaption>%2</figcaption></figure>")
                        .arg(viewImageHtml(model.current.presetImages, key, language),
                            viewLabel(key, language));
    html += QStringLiteral("</div>");
    // mid returns what exists when there are fewer photos than asked for, so no size check is
    // needed.
    if (!photos.isEmpty())
        html += secHtml(reportText(language, "csr_photographs"))
            + photoGridHtml(photos.mid(0, kPhotosOnViewsPage));
    return html;
}

QString guidePageBody(Lang language)
{
    QString html
        = QStringLiteral("<div class=\"sec\">%1</div><table "
                         "class=\"gt\"><thead><tr><th>%2</th><th>%3</th><th>%4</th><th>%5</th>"
                         "</tr></thead><tbody>")
              .arg(reportText(language, "csr_measurement_guide"), reportText(language, "csr_abbrev"),
                  reportText(language, "csr_definition_and_measurement"),
                  reportText(language, "csr_reference"), reportText(language, "csr_clinical_meaning"));
    for (const MetricGlossaryEntry& e : metricGlossary(language))
        html += QStringLiteral(
            "<tr><td class=\"ab\"><b>%1</b><span>%2</span></td><td>%3</td><td>%4</td><td>%5</td></tr>")
                    .arg(internal::escapeXml(e.abbreviation), internal::escapeXml(e.name),
                        internal::escapeXml(e.definition), internal::escapeXml(e.reference),
                        internal::escapeXml(e.clinicalMeaning));
    html += QStringLiteral("</tbody></table><div class=\"gblocks\">");
    // The title is looked up by key, but the text is inserted as finished HTML. Callers must
    // therefore escape it, which esc does for plain report texts.
    const auto block = [language](const char* titleKey, const QString& text) {
        return QStringLiteral("<div class=\"gb\"><b>%1</b><p>%2</p></div>")
            .arg(reportText(language, titleKey), text);
    };
    const auto esc = [language](const char* key) { return internal::escapeXml(reportText(language, key)); };
    // The two texts are escaped separately so that the <br> between them remains markup.
    html += block("csr_classifications",
        internal::escapeXml(choaLevelsText(language)) + QStringLiteral("<br>")
            + internal::escapeXml(cephalicIndexBandsText(language)));
    html += block("csr_how_to_read_changes", internal::escapeXml(deltaLegendText(language)));
    html += block("csr_slice_levels",
        esc("cri_slice_levels_are_measured_from_the") + QLatin1Char(' ')
            + esc("cri_level_names_are_schematic_and_scale") + QLatin1Char(' ')
            + esc("cri_the_report_scans_the_ear_planevertex"));
    html += block("csr_methodology", esc("cri_measurements_are_derived_from_the_patient"));
    html
        += block("csr_important_notice", esc("cri_this_report_contains_measurements_computed_automatically"));
    return html + QStringLiteral("</div>");
}

QList<ReportPage> clinicianPages(const ReportPageContext& ctx)
{
    const ScanReportModel& model = *ctx.model;
    const Lang language = ctx.lang;
    QList<ReportPage> pages;
    // The first page has no title of its own, because pageHeader prints the report title there and
    // reads page.title only for later pages.
    pages.append(ReportPage {
        QString(), model.isComparison ? comparisonReportBody(ctx) : assessmentReportBody(ctx), true});
    pages.append(
        ReportPage {reportText(language, model.isComparison ? "csr_level_comparison" : "csr_slice_profile"),
            levelByLevelBody(model, language), false});
    if (const QString volumes = volumePageBody(model, language); !volumes.isEmpty())
        pages.append(ReportPage {reportText(language, "csr_volume_levels"), volumes, false});
    // Without any levels the loop adds no page. The last argument of contourPageBody is true only
    // for the first start, so the alignment note is printed once.
    for (int first = 0; first < model.levels.size(); first += kContourLevelsPerPage)
        pages.append(ReportPage {reportText(language, "csr_slice_contours"),
            contourPageBody(model, language, first, first == 0), false});

    // Both scans' photos go into one list, previous before current, and share pages. The labels
    // tell them apart; a single scan needs none.
    QList<ReportPhoto> photos;
    if (model.isComparison) {
        appendScanPhotos(photos, model.previous, reportText(language, "csr_previous_3"));
        appendScanPhotos(photos, model.current, reportText(language, "csr_current_3"));
    } else {
        appendScanPhotos(photos, model.current, QString());
    }
    // Counts the photos already printed on the views page. A single scan with 14 photos shows 3
    // there, then pages start at 3 with nine photos and at 12 with two. Without a views page the
    // count stays 0 and the pages start at 0 and 9.
    int shownPhotos = 0;
    if (hasViewsPage(model)) {
        pages.append(
            ReportPage {reportText(language, "csr_views"), viewsPageBody(model, language, photos), false});
        if (!model.isComparison)
            shownPhotos = std::min<int>(photos.size(), kPhotosOnViewsPage);
    }
    for (int first = shownPhotos; first < photos.size(); first += kPhotosPerPage)
        pages.append(ReportPage {reportText(language, "csr_photographs"),
            secHtml(reportText(language, "csr_photographs"))
                + photoGridHtml(photos.mid(first, kPhotosPerPage)),
            false});
    pages.append(ReportPage {reportText(language, "csr_measurement_guide"), guidePageBody(language), false});
    return pages;
}

QString pageHeader(const ReportPage& page, const ReportPageContext& ctx, const QString& dateText)
{
    const Lang language = ctx.lang;
    // Escaped once for both header forms, so it must not be escaped again below.
    const QString title = internal::escapeXml(ctx.title);
    if (page.firstPage) {
        // An empty URI yields no <img> at all, which avoids a broken-image box in the header. The
        // clinic logo is handled the same way.
        const QString logo = ctx.brandLogoUri.isEmpty()
            ? QString()
            : QStringLiteral("<img src=\"%1\" alt=\"Ortivex\">").arg(ctx.brandLogoUri);
        const QString clinicLogo = ctx.clinicLogoUri.isEmpty()
            ? QString()
            : QStringLiteral("<img class=\"mh-clinic\" src=\"%1\" alt=\"%2\">")
                  .arg(ctx.clinicLogoUri, reportText(language, "csr_clinic_logo"));
        return QStringLiteral(
            "<header class=\"mh\"><div class=\"mh-logo\">%1<span>ORTIVEX</span></div><div class=\"mh-mid\">"
            "<div class=\"mh-t\">%2</div><div class=\"mh-s\">%3</div></div>%4<div "
            "class=\"mh-badge\"><span>%5</span>"
            "<b>%6</b></div></header>")
            .arg(logo, title,
                internal::escapeXml(reportText(language,
                    ctx.model->isComparison ? "csr_clinician_report_3d_surface_scan_two"
                                            : "csr_clinician_report_3d_surface_scan_single")),
                clinicLogo, reportText(language, "csr_report_date"), dateText);
    }
    return QStringLiteral(
        "<div class=\"ph\"><div><div class=\"ph-t\">%1</div><div class=\"ph-s\">%2</div></div>"
        "<div class=\"ph-m\">%3<br>%4</div></div>")
        .arg(internal::escapeXml(page.title), title, internal::escapeXml(ctx.model->patient.fullName),
            dateText);
}

} // namespace

QString buildClinicianReportHtml(const ScanReportModel& model, Lang language)
{
    // The measurement formatters called by the page builders take no language, so the decimal
    // point is supplied through this object. It must be a named local created before
    // clinicianPages runs; an unnamed temporary would be gone at the end of its own statement.
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(language).decimalPoint());
    ReportPageContext ctx;
    // The context only borrows the model, which is valid because the context does not outlive this
    // call.
    ctx.model = &model;
    ctx.lang = language;
    ctx.title = reportText(
        language, model.isComparison ? "csr_cranial_comparison_report" : "csr_cranial_assessment_report");
    ctx.brandLogoUri = internal::logoDataUri();
    ctx.clinicLogoUri = internal::fileDataUri(model.patient.clinicLogoPath);
    // Trimming makes a name of nothing but spaces count as empty, so the footer falls back to the
    // fixed name.
    ctx.clinicName = model.patient.clinicName.trimmed();

    const QList<ReportPage> pages = clinicianPages(ctx);
    // Without a valid evaluation date the report carries the day on which it is rendered. The text
    // is built once, so all pages agree even if rendering runs past midnight.
    const QString dateText = dateOrDash(
        model.patient.evalDate.isValid() ? model.patient.evalDate : QDate::currentDate(), language);
    const QString footerLead
        = (ctx.clinicName.isEmpty() ? QStringLiteral("Ortivex") : internal::escapeXml(ctx.clinicName))
        + QStringLiteral(" \u00b7 ") + internal::escapeXml(ctx.title);
    // All values go in through one arg call, which replaces the placeholders in a single pass.
    // Chained calls would search the inserted stylesheet for placeholders too, and its percent
    // signs could then be taken for them.
    QString html
        = QStringLiteral("<!DOCTYPE html><html lang=\"%1\"><head><meta charset=\"utf-8\"><title>%2</title>"
                         "<style>%3</style></head><body>")
              .arg(langCode(language), internal::escapeXml(ctx.title),
                  QString::fromLatin1(clinicianReportCss()));
    for (int i = 0; i < pages.size(); ++i) {
        // Numbers are converted with QString::number because the multi-argument form of arg takes
        // strings. The index is zero-based, so the first of seven pages prints 1 / 7.
        const QString footer
            = QStringLiteral("<div class=\"pf\"><span>%1</span><span>%2</span><span>%3 %4 / %5</span></div>")
                  .arg(footerLead, reportText(language, "csr_for_clinical_decision_support_diagnosis_and"),
                      reportText(language, "csr_page"), QString::number(i + 1),
                      QString::number(pages.size()));
        // Here too a single arg call matters, because page bodies contain percent signs from the
        // measured values.
        html += QStringLiteral("<section class=\"page\">%1<div class=\"pb\">%2</div>%3</section>")
                    .arg(pageHeader(pages[i], ctx, dateText), pages[i].body, footer);
    }
    return html + QStringLiteral("</body></html>");
}

} // namespace cranialreport
