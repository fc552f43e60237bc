/*
 * Renders the slice comparison pages of the follow-up report as HTML appended to one output
 * string. writeSlicePages opens the pages and passes each axial slice to appendSliceCard, which
 * writes the header and the contour overlay, then calls appendTableHead and appendTableRows in
 * that order, because the head leaves the table open for the rows and the card closes it. The
 * kSliceRows entries drive the rows: kind and scale decide unit, decimals and change class. Values
 * stay in mm, % or cm³ until they are printed, so the change thresholds do not depend on the
 * display unit.
 */
#include "reports/longitudinal/LongitudinalSections.h"

#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/longitudinal/MetricDelta.h"
#include "scene/MeasurementUnits.h"

#include <cmath>

namespace cranialreport::sections {

namespace {

/// How the change of a row is coloured.
enum class SliceRowKind { Plain = 0, Growth = 1, CephalicIndex = 2, Cva = 3, Cvai = 4 };

// One table row: the text key of its label, the field read from each scan's JSON object, and how
// to scale, format and colour it.
struct SliceTableRowSpec {
    const char* labelKey;
    const char* key;
    double scale; ///< payload number to mm, % or cm³
    SliceRowKind kind;
};

// The order here is the order on the page. A scale below 1 also marks a row as a volume for
// displayed, so a length row has to keep scale 1.
constexpr SliceTableRowSpec kSliceRows[] = {
    {"csr_circumference_mm", "circumference", 1, SliceRowKind::Growth},
    {"clr_ap_mm", "ap", 1, SliceRowKind::Plain},
    {"clr_ml_mm", "ml", 1, SliceRowKind::Plain},
    {"clr_diagonal_1_mm", "diagonal1", 1, SliceRowKind::Plain},
    {"clr_diagonal_2_mm", "diagonal2", 1, SliceRowKind::Plain},
    {"clr_ci", "ci", 1, SliceRowKind::CephalicIndex},
    {"clr_cva_diagonal_diff_mm", "cva", 1, SliceRowKind::Cva},
    {"clr_cvai", "cvai", 1, SliceRowKind::Cvai},
    {"clr_slab_volume_cm3", "vol", 0.001, SliceRowKind::Growth},
    {"clr_q1_front_r_cm3", "q1", 0.001, SliceRowKind::Plain},
    {"clr_q2_front_l_cm3", "q2", 0.001, SliceRowKind::Plain},
    {"clr_q3_back_l_cm3", "q3", 0.001, SliceRowKind::Plain},
    {"clr_q4_back_r_cm3", "q4", 0.001, SliceRowKind::Plain},
};

// Indexed by the result of changeClass, so the order must stay stable, uncertain, improving,
// worsening, the same numbering as MetricDelta::tone.
constexpr const char* kChangeClasses[] = {"neu", "unc", "neg", "pos"};

// Ratios are percentages: they skip unit conversion, and a withheld scale does not affect their
// colour.
bool isRatio(const SliceTableRowSpec& row)
{
    return row.kind == SliceRowKind::CephalicIndex || row.kind == SliceRowKind::Cvai;
}

// Expects a value already multiplied by row.scale: a slab volume of 350000 in the payload arrives
// as 350 cm³. It converts differences as well as values.
double displayed(const SliceTableRowSpec& row, double value)
{
    if (isRatio(row))
        return value;
    return row.scale < 1 ? ortivex::measure::volumeFromCm3(value) : ortivex::measure::lengthFromMm(value);
}

int rowDecimals(const SliceTableRowSpec& row)
{
    return isRatio(row) ? 1 : ortivex::measure::displayDecimals(1);
}

/// One row of one slice table: the scaled values per scan.
struct DeltaCellContext {
    // The references tie the context to the row loop in appendTableRows; it must not outlive that
    // iteration.
    const LongitudinalDocumentValues& v;
    const SliceTableRowSpec& row;
    // Runs parallel to present, one entry per scan. An entry whose present flag is false is no
    // measurement, whatever number it holds.
    QList<double> values;
    QList<bool> present;
    QString& out;
};

// Takes the scaled values and returns an index into kChangeClasses. Growth counts as improvement:
// a circumference going from 400 to 403 gives 2, to 397 gives 3, and to 401.5 gives 0 because it
// is under the threshold of 2, which is mm for the circumference and cm³ for the slab volume.
int changeClass(const SliceTableRowSpec& row, double earlier, double later)
{
    const double d = later - earlier;
    switch (row.kind) {
    case SliceRowKind::Growth:
        return std::abs(d) < 2 ? 0 : d > 0 ? 2 : 3;
    case SliceRowKind::CephalicIndex:
        return classifyCephalicIndexChange(earlier, later);
    case SliceRowKind::Cva:
        // A negative CVA is no measurement, so it yields no colour. From 1 mm on, a smaller
        // difference between the diagonals is the improvement: 8 to 6 gives 2.
        return earlier < 0 || later < 0 || std::abs(d) < 1 ? 0 : d < 0 ? 2 : 3;
    case SliceRowKind::Cvai:
        return classifyCvaiChange(earlier, later);
    case SliceRowKind::Plain:
        break;
    }
    // Plain rows have no desired direction; a change of 1 or more is only ever marked uncertain.
    return std::abs(d) >= 1 ? 1 : 0;
}

// Writes the change from scan k to the current scan. Callers pass -1 for k when no scan can be
// compared.
void appendDeltaCell(const DeltaCellContext& c, int k)
{
    const LongitudinalDocumentValues& v = c.v;
    const int cur = v.currentIndex;
    const int n = static_cast<int>(v.scans.size());
    // A dash also appears when the baseline is the current scan itself. QList::value returns false
    // for an index outside the list, so these tests must come before the direct indexing below.
    if (!v.deltasAllowed || cur >= n || k < 0 || k == cur || !c.present.value(cur) || !c.present.value(k)) {
        c.out += QStringLiteral("<td class=\"vd neu\">\u2014</td>");
        return;
    }
    const double d = c.values[cur] - c.values[k];
    int cls = changeClass(c.row, c.values[k], c.values[cur]);
    const LongitudinalScanInfo& earlier = v.scans[k];
    const LongitudinalScanInfo& later = v.scans[cur];
    // Fallback or empty dates prove nothing about the day, so they never count as a same-day
    // retest.
    const bool sameDay = !earlier.dateIsFallback && !later.dateIsFallback && !earlier.scanDate.isEmpty()
        && earlier.scanDate == later.scanDate;
    // A same-day retest or a withheld scale shows a direction only as uncertain.
    if (cls != 0 && (sameDay || (v.suppressStable && !isRatio(c.row))))
        cls = 1;
    // The class was judged on the raw difference; only the printed number is converted. The plus
    // sign is added by hand for a positive change.
    c.out += QStringLiteral("<td class=\"vd %1\">%2</td>")
                 .arg(QLatin1String(kChangeClasses[cls]),
                     (d > 0 ? QStringLiteral("+") : QString())
                         + ortivex::measure::number(displayed(c.row, d), rowDecimals(c.row)));
}

QString sectionBar(Lang language)
{
    return QStringLiteral("<div class=\"sbar\">")
        + reportText(language, "clr_slice_analysis_longitudinal_comparison") + QStringLiteral("</div>");
}

// Each contour colour is paired with its scan's label and date, and the current scan gets the
// thicker line. Passing all values to one arg call keeps a percent sign inside a label from being
// taken for a placeholder.
QString legendBar(const LongitudinalDocumentValues& v)
{
    QString bar = QStringLiteral("<div class=\"leg-bar\"><div class=\"leg-title\">%1</div>")
                      .arg(reportText(v.language, "clr_contour_colours"));
    for (const LongitudinalScanInfo& scan : v.scans)
        bar += QStringLiteral(
            "<div class=\"leg-item\"><div class=\"leg-line\" style=\"border-top-color:%1;"
            "border-top-style:solid;border-top-width:%2\"></div><span>%3 \u00b7 %4</span></div>")
                   .arg(scan.color, scan.isCurrent ? QStringLiteral("1.1mm") : QStringLiteral("0.6mm"),
                       internal::escapeXml(scan.label), internal::escapeXml(scan.dateText));
    // The last item carries the reading hint and also closes the bar opened above.
    bar += QStringLiteral("<div class=\"leg-item\"><span>%1</span></div></div>")
               .arg(reportText(v.language, "clr_thin_grey_old_bold_teal_current"));
    return bar;
}

// Returns plain text; appendSliceCard escapes the whole string once, so nothing may be escaped
// here. A slice can be both the summary and the automatic maximum, and then carries both suffixes
// after the level name.
QString cardHeaderText(const LongitudinalDocumentValues& v, const QJsonObject& slice)
{
    const Lang lang = v.language;
    const int nominalMm = slice.value(QStringLiteral("nominalMm")).toInt(0);
    QString text = reportText(lang, "clr_1_mm_ear_plane").arg(ortivex::measure::lengthValue(nominalMm, 0));
    const QString level = sliceLevelName(nominalMm, lang, v.headTopMm);
    if (!level.isEmpty())
        text += QStringLiteral(" \u00b7 ") + level;
    if (jsonFlag(slice, "isSummary"))
        text = QStringLiteral("\u2605 ") + text + reportText(lang, "clr_summary_slice");
    if (jsonFlag(slice, "isAutoMax"))
        text += reportText(lang, "clr_automatic_max_circumference");
    return text;
}

// Leaves the table and its tbody open for appendTableRows. The number of change columns chosen
// here must match the cells written there.
void appendTableHead(const LongitudinalDocumentValues& v, const QJsonObject& slice, QString& out)
{
    const Lang lang = v.language;
    const int nominalMm = slice.value(QStringLiteral("nominalMm")).toInt(0);
    const QJsonArray mmPerScan = slice.value(QStringLiteral("mmPerScan")).toArray();
    const QJsonArray perScan = slice.value(QStringLiteral("perScan")).toArray();
    out += QStringLiteral("<table class=\"smtbl lgtbl\"><thead><tr><th>%1</th>")
               .arg(reportText(lang, "csr_measurement"));
    for (int j = 0; j < v.scans.size(); ++j) {
        const LongitudinalScanInfo& scan = v.scans[j];
        QString extra;
        // A scan measured at another level than the card's shows its own: with nominalMm 60 and a
        // value of 62 the column head gains a line with 62, while 60 adds nothing. A missing entry
        // reads as -1 and adds nothing either.
        const int m = mmPerScan.at(j).toInt(-1);
        if (m > 0 && m != nominalMm)
            extra += QStringLiteral("<br/>+%1 %2")
                         .arg(ortivex::measure::lengthValue(m, 0), ortivex::measure::unitSuffix());
        // The local badge takes precedence over the data source label, because those numbers were
        // computed here and not delivered by that source.
        if (jsonText(perScan.at(j).toObject(), "source") == QLatin1String("local"))
            extra += QStringLiteral("<br/><span class=\"lg-tl-badge local\">%1</span>")
                         .arg(reportText(lang, "clr_local_calc"));
        else if (!scan.dataSourceLabel.isEmpty())
            extra += QStringLiteral("<br/><span class=\"lg-tl-badge\">%1%2</span>")
                         .arg(internal::escapeXml(scan.dataSourceLabel),
                             scan.snapshotId.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" \u00b7 ") + internal::escapeXml(scan.snapshotId.left(8)));
        out += QStringLiteral("<th><span class=\"dot\" style=\"background:%1\"></span>%2<br/>%3%4</th>")
                   .arg(scan.color, internal::escapeXml(scan.label), internal::escapeXml(scan.dateText),
                       extra);
    }
    // With two scans the baseline and the previous scan would give the same comparison, so one
    // change column is enough. Any other count gets a baseline and a previous column.
    if (v.scans.size() == 2)
        out += QStringLiteral("<th>\u0394 %1\u2192%2</th></tr></thead><tbody>")
                   .arg(internal::escapeXml(v.scanAt(v.baselineIndex).label),
                       internal::escapeXml(v.scanAt(v.currentIndex).label));
    else
        out += QStringLiteral("<th>%1</th><th>%2</th></tr></thead><tbody>")
                   .arg(reportText(lang, "clr_base"), reportText(lang, "clr_prev"));
}

// Collects the values of all scans for a row first and prints afterwards, because the change cells
// need the current and the earlier values together.
void appendTableRows(const LongitudinalDocumentValues& v, const QJsonObject& slice, QString& out)
{
    const Lang lang = v.language;
    const int n = static_cast<int>(v.scans.size());
    const QJsonArray perScan = slice.value(QStringLiteral("perScan")).toArray();
    // The slab reaches from slabFromMm up to the card's level; only the volume row shows this
    // range in its label.
    const QString slabText
        = reportText(lang, "clr_1_2_mm")
              .arg(ortivex::measure::lengthValue(slice.value(QStringLiteral("slabFromMm")).toInt(0), 0),
                  ortivex::measure::lengthValue(slice.value(QStringLiteral("nominalMm")).toInt(0), 0));
    for (const SliceTableRowSpec& row : kSliceRows) {
        DeltaCellContext c {v, row, {}, {}, out};
        for (int j = 0; j < n; ++j) {
            const QJsonObject scan = perScan.at(j).toObject();
            const bool hasData = jsonFlag(scan, "hasData");
            const double value = hasData ? jsonNumber(scan, row.key, 0) * row.scale : 0.0;
            // A CVA of 0 is a measured symmetric head; any other 0, and any
            // value that is not a finite number, is no value.
            c.values << value;
            c.present << (hasData && std::isfinite(value)
                && (row.kind == SliceRowKind::Cva ? scan.contains(QLatin1String(row.key)) : value > 1e-9));
        }
        QString label = reportText(lang, row.labelKey);
        if (qstrcmp(row.key, "vol") == 0)
            label += slabText;
        out += QStringLiteral("<tr><td>%1</td>").arg(label);
        for (int j = 0; j < n; ++j)
            out += c.present[j]
                ? QStringLiteral("<td class=\"vv\">%1</td>")
                      .arg(ortivex::measure::number(displayed(row, c.values[j]), rowDecimals(row)))
                : QStringLiteral("<td class=\"vmuted\">\u2014</td>");
        // A baseline without this value gives a dash; no other scan takes its place, since the
        // column is headed as the baseline.
        appendDeltaCell(c, c.present.value(v.baselineIndex) ? v.baselineIndex : -1);
        if (n != 2) {
            // The previous column looks back to the nearest earlier scan that has this value. With
            // scans 0 to 3, 3 being current and 2 lacking the row, it compares with 1, so rows of
            // one table can refer to different scans.
            int previous = -1;
            for (int k = v.currentIndex - 1; k >= 0; --k)
                if (c.present.value(k)) {
                    previous = k;
                    break;
                }
            appendDeltaCell(c, previous);
        }
        out += QStringLiteral("</tr>");
    }
}

// Writes one complete card and closes every element it opens, including the table left open by
// appendTableHead.
void appendSliceCard(const LongitudinalDocumentValues& v, const QJsonObject& slice, QString& out)
{
    const Lang lang = v.language;
    out += QStringLiteral("<div class=\"slice-card\"><div class=\"slice-card-hdr\">%1 %2</div>")
               .arg(reportText(lang, "clr_slice"), internal::escapeXml(cardHeaderText(v, slice)));
    out += QStringLiteral("<div class=\"slice-body\"><div class=\"lg-caveat\">%1</div>")
               .arg(
                   internal::escapeXml(reportText(lang, "cri_contours_assume_a_shared_frankfurt_alignment")));
    // The overlay is SVG markup and goes in unescaped. Without one, the placeholder text depends
    // on whether comparisons are allowed at all.
    const QString overlay = jsonText(slice, "overlaySvg");
    if (!overlay.isEmpty())
        out += QStringLiteral("<div class=\"lg-ovl")
            + (v.scans.size() >= 5 ? QStringLiteral(" lg-ovl-wide") : QString()) + QStringLiteral("\">")
            + overlay + QStringLiteral("</div>");
    else
        out += QStringLiteral("<div class=\"lg-ovl\"><div class=\"mi-placeholder\">%1</div></div>")
                   .arg(reportText(lang,
                       v.deltasAllowed ? "clr_no_contour_rendered"
                                       : "clr_basis_is_current_overlay_not_drawn"));
    appendTableHead(v, slice, out);
    appendTableRows(v, slice, out);
    // Closes the table and the slice body before the note, which belongs to the card and not to
    // its body, and then closes the card.
    out += QStringLiteral("</tbody></table></div><div class=\"chart-note\">%1</div></div>")
               .arg(internal::escapeXml(reportText(lang, "clr_reading_note_thin_grey_contour_older")));
}

} // namespace

// The contour legend appears on the first page only, while the section bar is repeated on each.
// Without slices the result is still one page with bar and legend.
void writeSlicePages(const LongitudinalDocumentValues& v, QString& out)
{
    // Each scan adds a table column, and from five scans on the overlay uses its wide style, so
    // fewer cards go on a page.
    const int cardsPerPage = v.scans.size() < 5 ? 3 : 2;
    out += QStringLiteral("<div class=\"slice-page\">") + sectionBar(v.language) + legendBar(v);
    int cards = 0;
    for (const QJsonValue& slice : v.axialSlices) {
        // The break is made before a card, not after one, so a full last page is not followed by
        // an empty one: 6 slices at 3 per page give 2 pages, 7 give 3.
        if (cards != 0 && cards % cardsPerPage == 0)
            out += QStringLiteral("</div><div class=\"slice-page\">") + sectionBar(v.language);
        appendSliceCard(v, slice.toObject(), out);
        ++cards;
    }
    out += QStringLiteral("</div>");
}

} // namespace cranialreport::sections
