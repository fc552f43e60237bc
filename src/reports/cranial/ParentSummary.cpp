/*
 * Builds a two-page HTML report that explains one scan, or a scan and its predecessor, to a family
 * in plain language. parentSummaryHtml finds the summary slice, derives the CVAI level and wraps
 * two bodies with parentSummaryPage. The first body runs from greeting and verdict through the
 * change box and key figures to the pictures; the second holds advice and terms. Slice rows travel
 * as pointers that are null when a scan has no summary slice, and each section either copes with
 * that or is left out. Free text such as names is escaped where it enters the HTML, while finished
 * fragments are passed on unchanged.
 */
#include "reports/cranial/ParentSummary.h"

#include "reports/cranial/ContourFigure.h"
#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/ReportStyleSheets.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/cranial/SeverityScale.h"
#include "reports/cranial/SliceContours.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QDate>

#include <cmath>

namespace cranialreport {

namespace {

// Stands in for an age or a CVAI that cannot be given.
const QString kParentDash = QStringLiteral("\u2014");
// Printed as the total in each footer, so it has to match the number of parentSummaryPage calls in
// parentSummaryHtml.
constexpr int kParentPageCount = 2;
constexpr int kParentJpegQuality = 85;

// Appended after the clinician style sheet, so at equal specificity these rules win. Each selector
// starts with .parent, the class parentSummaryPage puts on its section. Some colours are left open
// here and set inline: the borders of .res and .chg, and the --c property that .steps i reads. The
// text is loaded with fromLatin1, so keep it to plain ASCII.
const char* const kParentSummaryCss = R"CSS(
.parent .hello { font-size: 9pt; color: #334155; }
.parent .res { border: 0.4mm solid #e2e8f0; border-left: 2.4mm solid; border-radius: 2mm; padding: 3.5mm 4.5mm; background: #f8fafc; }
.parent .res-t { font-size: 17pt; font-weight: 900; }
.parent .res p { font-size: 10pt; line-height: 1.5; margin-top: 1.5mm; color: #1e293b; }
.parent .steps { display: grid; grid-template-columns: repeat(5, 1fr); gap: 1.4mm; margin-top: 3.5mm; }
.parent .steps > div { text-align: center; position: relative; padding-bottom: 5mm; }
.parent .steps i { display: block; height: 3.2mm; border-radius: 1.6mm; background: var(--c); opacity: 0.35; }
.parent .steps .on i { opacity: 1; height: 4.4mm; margin-top: -0.6mm; box-shadow: 0 0 0 0.6mm #0f172a; }
.parent .steps span { display: block; font-size: 8pt; margin-top: 1mm; color: #475569; }
.parent .steps .on span { font-weight: 900; color: #0f172a; }
.parent .steps em { position: absolute; left: 0; right: 0; bottom: 0; font-style: normal; font-size: 7pt; font-weight: 800; color: #0f172a; }
.parent .steps em.prev { color: #94a3b8; bottom: 0; }
.parent .steps em + em { bottom: -3mm; }
.parent .chg { border: 0.4mm solid; border-radius: 2mm; padding: 2.6mm 4mm; }
.parent .chg b { display: block; font-size: 11pt; }
.parent .chg span { font-size: 8.4pt; color: #475569; }
.parent .pts { display: grid; grid-template-columns: repeat(3, 1fr); gap: 2.6mm; }
.parent .pt { border: 0.3mm solid #e2e8f0; border-radius: 2mm; padding: 2.6mm 3mm; }
.parent .pt-t { font-size: 8pt; font-weight: 800; color: #475569; text-transform: uppercase; }
.parent .pt-v { font-size: 18pt; font-weight: 900; color: #0f172a; margin: 0.6mm 0; }
.parent .pt p { font-size: 8.4pt; line-height: 1.45; }
.parent .pfigs { display: grid; grid-template-columns: 1fr 1fr; gap: 2.6mm; }
.parent .pfig { border: 0.3mm solid #e2e8f0; border-radius: 2mm; padding: 2.4mm 3mm; display: flex; flex-direction: column; align-items: center; }
.parent .pfig-t { align-self: flex-start; font-size: 8pt; font-weight: 800; color: #475569; text-transform: uppercase; }
.parent .pfig img, .parent .pfig svg { width: 62mm; height: 62mm; object-fit: contain; margin: 1.5mm 0; }
.parent .pfig p { font-size: 8pt; line-height: 1.45; color: #334155; }
.parent .sec { font-size: 10pt; margin-top: 1mm; }
.parent .tips { margin-left: 5mm; font-size: 9.4pt; line-height: 1.55; }
.parent .tips li { margin-bottom: 2mm; }
.parent .next { border-radius: 2mm; background: #ecfdf5; border: 0.3mm solid #bbf7d0; padding: 3mm 4mm; font-size: 9.4pt; line-height: 1.55; }
.parent .next p + p { margin-top: 2mm; }
.parent .terms { display: grid; grid-template-columns: 1fr 1fr; gap: 2mm 4mm; }
.parent .term b { display: block; font-size: 9pt; }
.parent .term span { font-size: 8.4pt; color: #475569; line-height: 1.45; }
.parent .muted { font-size: 8pt; }
)CSS";

// Holds text keys and a CSS colour, not translated text. The pointers refer to string literals, so
// nothing has to be freed.
struct ParentVerdict {
    const char* headlineKey;
    const char* bodyKey;
    const char* colour;
};

// Levels 4 and 5 share one verdict; the step strip below the verdict still tells them apart. Any
// level outside 1 to 5 gets the grey text about missing measurements, so an unclassified scan is
// not presented as normal.
ParentVerdict parentVerdict(int level)
{
    switch (level) {
    case 1:
        return {
            "cpr_the_head_shape_looks_symmetrical", "cpr_the_measured_left_right_difference_is", "#16a34a"};
    case 2:
        return {"cpr_there_is_mild_asymmetry_in_the", "cpr_mild_differences_are_common_in_babies", "#ca8a04"};
    case 3:
        return {"cpr_there_is_moderate_asymmetry_in_the", "cpr_at_this_level_your_doctor_may", "#ea580c"};
    case 4:
    case 5:
        return {"cpr_there_is_marked_asymmetry_in_the", "cpr_we_recommend_discussing_these_results_and",
            "#dc2626"};
    default:
        return {"cpr_not_enough_measurements_for_an_assessment", "cpr_please_talk_to_your_doctor", "#64748b"};
    }
}

/// A CVAI as the family reads it; the no-data value -1 is never printed as a number.
QString parentCvaiText(Lang language, double cvai)
{
    // Written as a negated comparison because NaN fails every ordered comparison and would slip
    // past cvai < 0. The isfinite test adds positive infinity.
    return !(cvai >= 0) || !std::isfinite(cvai) ? kParentDash : percentText(language, cvai);
}

// One line with the child's name, age, scan date and doctor. A blank name is replaced by a general
// phrase, and a blank doctor drops that segment together with its separator dot.
QString greetingLine(const ScanReportModel& model, Lang language)
{
    const CranialPatientDemographics& p = model.patient;
    const QString name = p.fullName.trimmed();
    // The age is reckoned on the scan date, or the evaluation date without one, and not on today's
    // date, so printing the report again later gives the same age. The same date is shown in the
    // line.
    const QDate reference = model.current.scanDate.isValid() ? model.current.scanDate : p.evalDate;
    QString age = kParentDash;
    // The dash stays when either date is invalid or when ageText returns nothing.
    if (p.birthDate.isValid() && reference.isValid())
        if (const QString text = ageText(p.birthDate, reference, language); !text.isEmpty())
            age = internal::escapeXml(text);
    const QString doctor = p.doctorName.trimmed();
    return QStringLiteral("<div class=\"hello\"><b>%1</b> \u00b7 %2 \u00b7 %3 %4%5</div>")
        .arg(name.isEmpty() ? reportText(language, "cpr_your_baby") : internal::escapeXml(name), age,
            reportText(language, "cpr_scan"), dateOrDash(reference, language),
            doctor.isEmpty() ? QString()
                             : QStringLiteral(" \u00b7 %1 %2")
                                   .arg(reportText(language, "cpr_doctor"), internal::escapeXml(doctor)));
}

// Draws the five-step strip. With level 2 and previous level 3, the second step is highlighted and
// marked as now, and the third is marked as before. A level outside 1 to 5 highlights nothing, and
// a previous level of 0 means there is none to mark.
QString levelSteps(int level, int previousLevel, Lang language)
{
    // Ordered by level: entry step - 1 belongs to level step, so inserting or moving an entry
    // shifts the meaning of the strip.
    static const struct {
        const char* key;
        const char* colour;
    } kSteps[] = {{"cpr_normal", "#16a34a"}, {"cpr_mild", "#eab308"}, {"cpr_moderate", "#f97316"},
        {"cpr_marked", "#dc2626"}, {"cpr_very_marked", "#991b1b"}};
    QString html = QStringLiteral("<div class=\"steps\">");
    for (int step = 1; step <= 5; ++step) {
        QString marks;
        if (step == level)
            marks += QStringLiteral("<em>%1</em>").arg(reportText(language, "cpr_now"));
        // With an unchanged level the step carries the current mark alone, so the two labels do
        // not compete for the same spot.
        if (step == previousLevel && previousLevel != level)
            marks += QStringLiteral("<em class=\"prev\">%1</em>").arg(reportText(language, "cpr_before"));
        html += QStringLiteral("<div class=\"step%1\" style=\"--c:%2\"><i></i><span>%3</span>%4</div>")
                    .arg(step == level ? QStringLiteral(" on") : QString(),
                        QLatin1String(kSteps[step - 1].colour), reportText(language, kSteps[step - 1].key),
                        marks);
    }
    return html + QStringLiteral("</div>");
}

// Shows the trend sentence with the earlier and the current CVAI below it. The sentence comes from
// parentTrend and the two figures from the summary rows passed in; a missing figure appears as a
// dash.
QString changeBox(const ScanReportModel& model, const ScanReportSliceRow& prev, const ScanReportSliceRow& cur,
    Lang language)
{
    // Indexed by the value of parentTrend, so the order matters: 0 is the sentence about a firm
    // comparison, 1 no clear change, 2 the green one and 3 the red one.
    static const struct {
        const char* key;
        const char* colour;
    } kTrends[] = {{"cpr_a_firm_comparison_with_the_previous", "#475569"},
        {"cpr_no_clear_change_since_the_previous", "#475569"},
        {"cpr_compared_with_the_previous_scan_the", "#16a34a"},
        {"cpr_compared_with_the_previous_scan_the_2", "#dc2626"}};
    const int trend = parentTrend(model);
    // A value outside the table falls back to entry 0, which claims no direction of change.
    const auto& t = kTrends[trend >= 0 && trend <= 3 ? trend : 0];
    QString interval;
    // The interval brings its own trailing separator, because the template places it directly
    // before the next text. For zero or negative days it stays empty and no stray dot is left.
    if (model.intervalDays > 0)
        interval = internal::escapeXml(intervalText(model.previous.scanDate, model.current.scanDate, language)
            + QLatin1Char(' ') + reportText(language, "cpr_apart") + QStringLiteral(" \u00b7 "));
    return QStringLiteral("<div class=\"chg\" style=\"border-color:%1\"><b style=\"color:%1\">%2</b>"
                          "<span>%3: %4 \u2192 %5 \u00b7 %6%7 %8</span></div>")
        .arg(QLatin1String(t.colour), reportText(language, t.key),
            reportText(language, "cpr_asymmetry_measure_cvai"), parentCvaiText(language, prev.cvai),
            parentCvaiText(language, cur.cvai), interval, reportText(language, "cpr_previous_scan"),
            scanDateText(model.previous, language));
}

// Inserts its arguments as HTML without escaping, since the CVAI card passes a <b> element. Escape
// free text before handing it in.
QString pointCard(const QString& title, const QString& value, const QString& text)
{
    return QStringLiteral(
        "<div class=\"pt\"><div class=\"pt-t\">%1</div><div class=\"pt-v\">%2</div><p>%3</p></div>")
        .arg(title, value, text);
}

// Names a side only when the two indicators do not contradict each other; 1 is right, 2 is left
// and 0 undecided. Both at 1 gives the right back of the head, axis 1 with quadrant 0 gives the
// weaker diagonal wording, and axis 1 with quadrant 2 gives null, so no side is mentioned. An
// undecided axis also gives null, whatever the quadrants say.
const char* flattenedSideKey(const FlatteningSides& sides)
{
    if (sides.axisSide == 1 && sides.quadrantSide == 1)
        return "cpr_the_right_back_of_the_head";
    if (sides.axisSide == 2 && sides.quadrantSide == 2)
        return "cpr_the_left_back_of_the_head";
    if (sides.axisSide == 1 && sides.quadrantSide == 0)
        return "cpr_diag_axis_right";
    if (sides.axisSide == 2 && sides.quadrantSide == 0)
        return "cpr_diag_axis_left";
    return nullptr;
}

// Each band includes its lower limit: 74.9 is narrow, 75 usual, 85 slightly wide and 90 clearly
// wide. The limits match those printed by cephalicIndexBandsText, so change them together. Zero or
// less means no index, and the card then has no explanation.
const char* cephalicIndexParentKey(double ci)
{
    if (ci <= 0)
        return nullptr;
    return ci < 75 ? "cpr_the_head_is_long_and_narrow"
        : ci < 85  ? "cpr_the_length_to_width_ratio_of"
        : ci < 90  ? "cpr_the_head_is_slightly_wide_for"
                   : "cpr_the_head_is_clearly_wide_for";
}

/// Whether the family reads the age percentile, decided on the clinician's
/// tape measure (a child up to 24 months of known sex, a plausible tape value).
bool percentileFromTape(const ScanReportModel& model)
{
    const ScanReportScan& cur = model.current;
    // Negative values for age or sex mean unknown. Age 24 still qualifies, while the tape limits
    // are exclusive, so exactly 25 or 65 cm is refused.
    return cur.ageMonths >= 0 && cur.ageMonths <= 24 && model.sex >= 0 && cur.hasTapeOfc && cur.tapeOfcCm > 25
        && cur.tapeOfcCm < 65;
}

QString circumferenceText(const ScanReportModel& model, Lang language)
{
    const ScanReportScan& cur = model.current;
    QString text = reportText(language, "cpr_circumference_at_the_widest_part_of");
    if (percentileFromTape(model)) {
        // The percentile itself is not shown to the family, just whether it lies in the usual
        // range. The limits 3 and 97 still count as usual; 2.9 and 97.1 do not.
        const double percentile = whoHeadCircumferencePercentile(cur.tapeOfcCm, cur.ageMonths, model.sex);
        text += QLatin1Char(' ')
            + reportText(language,
                percentile < 3 || percentile > 97 ? "cpr_it_appears_outside_the_usual_range"
                                                  : "cpr_within_the_usual_range_for_age");
    }
    if (model.isComparison && model.previous.hasMaxCircumference) {
        const double diff = cur.maxCircumferenceCm - model.previous.maxCircumferenceCm;
        text += QLatin1Char(' ')
            + reportText(language, "cpr_change_since_last_scan_1_cm")
                  .arg((diff >= 0 ? QStringLiteral("+") : QString())
                      + ortivex::measure::lengthCmValue(diff, 1));
    }
    return text;
}

// Builds up to three cards. Without a summary slice the CVAI and ratio cards are missing, but the
// circumference card can still appear because it does not depend on a slice.
QString keyFigures(const ScanReportModel& model, const ScanReportSliceRow* cur, Lang language)
{
    QString cards;
    if (cur) {
        QString cvaiText = reportText(language, "cpr_the_difference_between_the_head_s");
        // The side is added to the explanation only when flattenedSideKey finds the indicators
        // consistent; otherwise the card describes the asymmetry without a direction.
        if (const char* sideKey = flattenedSideKey(model.currentSides))
            cvaiText += QStringLiteral(" <b>%1</b>").arg(reportText(language, sideKey));
        cards += pointCard(
            reportText(language, "cpr_asymmetry_cvai"), parentCvaiText(language, cur->cvai), cvaiText);
        // The value and its explanation are decided separately: a null key leaves the text empty
        // while the card itself remains.
        const char* ciKey = cephalicIndexParentKey(cur->cephalicIndex);
        cards += pointCard(reportText(language, "cpr_head_ratio_ci"),
            percentValueOrDash(language, cur, &ScanReportSliceRow::cephalicIndex),
            ciKey ? reportText(language, ciKey) : QString());
    }
    // The figure printed is the one the percentile text beside it is decided
    // on: the tape measure when there is such a text, else the scan's.
    const bool fromTape = percentileFromTape(model);
    // A qualifying tape value is enough for this card even when the scan has no maximum
    // circumference.
    if (model.current.hasMaxCircumference || fromTape)
        cards += pointCard(reportText(language, "cpr_head_circumference"),
            ortivex::measure::lengthCmValue(
                fromTape ? model.current.tapeOfcCm : model.current.maxCircumferenceCm, 1)
                + QLatin1Char(' ') + ortivex::measure::cmSuffix(),
            circumferenceText(model, language));
    return QStringLiteral("<div class=\"pts\">%1</div>").arg(cards);
}

// Places the photo and the cross-section side by side. The current row is a reference and must
// exist; the previous row may be null, and the single-scan figure is then drawn.
QString pictures(const ScanReportModel& model, const ScanReportSliceRow& cur, const ScanReportSliceRow* prev,
    Lang language)
{
    QString photo;
    const QString uri
        = internal::jpegDataUri(model.current.presetImages.value(QStringLiteral("top")), kParentJpegQuality);
    // Without an image for the top view the whole photo box is dropped, so no broken image or lone
    // caption appears.
    if (!uri.isEmpty())
        photo = QStringLiteral("<div class=\"pfig\"><div class=\"pfig-t\">%1</div>%2<p>%3</p></div>")
                    .arg(reportText(language, "cpr_view_from_above"),
                        QStringLiteral("<img src=\"%1\" alt=\"\">").arg(uri),
                        reportText(language, "cpr_model_created_from_the_3d_scan"));
    QString figure;
    // Defaults for a single scan. The comparison branch replaces both keys together with the
    // figure, so title and caption keep describing what is drawn.
    const char* titleKey = "cpr_head_shape_and_symmetry";
    const char* captionKey = "cpr_cross_section_seen_from_above_front_2";
    // Both conditions count: a comparison whose earlier scan has no summary row still shows the
    // current contour alone.
    if (model.isComparison && prev) {
        internal::ContourFigure pair;
        pair.size = 300;
        // The earlier outline is grey, the same grey as the mark for the previous level in the
        // step strip; the current one is teal and has the larger width value.
        pair.contours.append(
            internal::ContourFigure::Contour {prev->contour, QStringLiteral("#94a3b8"), 1.8, true, false});
        pair.contours.append(
            internal::ContourFigure::Contour {cur.contour, QStringLiteral("#0f766e"), 2.6, false, false});
        figure = internal::contourFigureSvg(pair, language);
        titleKey = "cpr_head_shape_before_and_now";
        captionKey = "cpr_cross_section_seen_from_above_front";
    } else {
        figure = internal::scanContourFigureSvg(cur.contour, model.current.mirror, language);
    }
    return QStringLiteral(
        "<div class=\"pfigs\">%1<div class=\"pfig\"><div class=\"pfig-t\">%2</div>%3<p>%4</p></div></div>")
        .arg(photo, reportText(language, titleKey), figure, reportText(language, captionKey));
}

// Assembles page one in reading order: greeting, verdict with step strip, change box, key figures,
// pictures.
QString firstPageBody(const ScanReportModel& model, Lang language)
{
    const ScanReportSliceRow* cur = findSliceRow(model.current, model.currentSummaryLevel);
    // Each scan is looked up at its own summary level, which may differ between the two. Outside a
    // comparison the pointer stays null, and this switches off the parts that need an earlier
    // slice.
    const ScanReportSliceRow* prev
        = model.isComparison ? findSliceRow(model.previous, model.previousSummaryLevel) : nullptr;
    // Without a summary row, -1 is passed as the CVAI, the marker for a value that is not
    // computable.
    const int level = classifyCvai(language, cur ? cur->cvai : -1.0).level;
    // Requires the current row as well, so a mark for the previous level is not drawn when there
    // is no current slice to compare with. The 0 matches no step, as the strip counts from 1.
    const int previousLevel = cur && prev ? classifyCvai(language, prev->cvai).level : 0;
    const ParentVerdict verdict = parentVerdict(level);

    QString html = greetingLine(model, language);
    html += QStringLiteral(
        "<div class=\"res\" style=\"border-color:%1\"><div class=\"res-t\" style=\"color:%1\">%2</div>"
        "<p>%3</p>%4</div>")
                .arg(QLatin1String(verdict.colour),
                    internal::escapeXml(reportText(language, verdict.headlineKey)),
                    internal::escapeXml(reportText(language, verdict.bodyKey)),
                    levelSteps(level, previousLevel, language));
    // changeBox takes both rows by reference, so both pointers have to be checked before they are
    // dereferenced.
    if (model.isComparison && cur && prev)
        html += changeBox(model, *prev, *cur, language);
    html += keyFigures(model, cur, language);
    if (cur)
        html += pictures(model, *cur, prev, language);
    return html;
}

// General advice and a short glossary. The level affects one sentence under the next step; the
// rest is the same for each child.
QString secondPageBody(int level, Lang language)
{
    const auto t = [language](const char* key) { return reportText(language, key); };
    // Captures t by reference, so this lambda must not outlive the function.
    const auto sec
        = [&t](const char* key) { return QStringLiteral("<div class=\"sec\">%1</div>").arg(t(key)); };
    QString html = sec("cpr_what_can_you_do_at_home");
    QString tips;
    // The list order is the order on the page. The texts go in unescaped, so markup inside a
    // translation reaches the page as markup.
    for (const char* key : {"cpr_b_tummy_time_b_while_your", "cpr_b_encourage_turning_b_offer_toys",
             "cpr_b_safe_sleep_b_always_put", "cpr_b_less_time_on_firm_surfaces"})
        tips += QStringLiteral("<li>%1</li>").arg(t(key));
    html += QStringLiteral("<ul class=\"tips\">%1</ul><p class=\"muted\">%2</p>")
                .arg(tips, t("cpr_these_are_general_suggestions_your_doctor"));
    html += sec("cpr_next_step");
    html += QStringLiteral("<div class=\"next\"><p>%1</p><p>%2</p></div>")
                .arg(t("cpr_bring_this_report_to_your_next"),
                    t(level >= 3 ? "cpr_only_your_doctor_decides_whether_a"
                                 : "cpr_with_mild_or_normal_results_follow"));
    html += sec("cpr_terms");
    const auto term = [](const QString& name, const QString& text) {
        return QStringLiteral("<div class=\"term\"><b>%1</b><span>%2</span></div>").arg(name, text);
    };
    // The template has one placeholder per term, so a further term needs its own placeholder as
    // well as an argument.
    html += QStringLiteral("<div class=\"terms\">%1%2%3%4%5</div>")
                .arg(term(t("cpr_plagiocephaly"), t("cpr_flattening_on_one_side_of_the")),
                    term(t("cpr_brachycephaly"), t("cpr_flattening_of_the_back_of_the")),
                    term(QStringLiteral("CVAI"), t("cpr_cranial_vault_asymmetry_index_the_difference")),
                    term(QStringLiteral("CI"), t("cpr_cephalic_index_head_width_divided_by")),
                    term(t("cpr_3d_scan"), t("cpr_a_contact_free_painless_light_based")));
    return html;
}

} // namespace

// Wraps a finished body in header and footer. The title is escaped in here and must arrive as
// plain text, whereas the body is inserted as it is and must already be valid HTML. The page
// number is printed as given, next to the fixed page count.
QString parentSummaryPage(const ScanReportModel& model, Lang language, const QString& title, int pageNumber,
    const QString& body, bool fullHeader)
{
    const CranialPatientDemographics& p = model.patient;
    QString header;
    if (fullHeader) {
        const QString logoUri = internal::logoDataUri();
        // The date here is the evaluation date, or today's date without one. The greeting line
        // prefers the scan date, so the two can differ on one page. Without a logo the word mark
        // stands alone.
        header = QStringLiteral(
            "<header class=\"mh\"><div class=\"mh-logo\">%1<span>ORTIVEX</span></div>"
            "<div class=\"mh-mid\"><div class=\"mh-t\">%2</div><div class=\"mh-s\">%3</div></div>"
            "<div class=\"mh-badge\"><span>%4</span><b>%5</b></div></header>")
                     .arg(logoUri.isEmpty() ? QString()
                                            : QStringLiteral("<img src=\"%1\" alt=\"\">").arg(logoUri),
                         internal::escapeXml(title),
                         reportText(language, "cpr_plain_language_summary_for_families_3d"),
                         reportText(language, "cpr_date"),
                         dateOrDash(p.evalDate.isValid() ? p.evalDate : QDate::currentDate(), language));
    } else {
        // The short header repeats the patient's name so that a second sheet separated from the
        // first can still be assigned.
        header = QStringLiteral(
            "<div class=\"ph\"><div><div class=\"ph-t\">%1</div><div class=\"ph-s\">%2</div></div>"
            "<div class=\"ph-m\">%3</div></div>")
                     .arg(reportText(language, "cpr_what_you_should_know"), internal::escapeXml(title),
                         internal::escapeXml(p.fullName));
    }
    // A clinic name of blanks counts as missing, and a built-in name takes its place in the
    // footer.
    const QString clinic = p.clinicName.trimmed();
    const QString footer
        = QStringLiteral("<div class=\"pf\"><span>%1</span><span>%2</span><span>%3 %4 / %5</span></div>")
              .arg(clinic.isEmpty() ? QStringLiteral("Ortivex") : internal::escapeXml(clinic),
                  reportText(language, "cpr_this_report_is_not_a_diagnosis"),
                  reportText(language, "csr_page"), QString::number(pageNumber),
                  QString::number(kParentPageCount));
    // The parent class is what makes the style rules of this file apply to the page.
    return QStringLiteral("<section class=\"page parent\">%1<div class=\"pb\">%2</div>%3</section>")
        .arg(header, body, footer);
}

// Returns a complete HTML document with both style sheets embedded.
QString parentSummaryHtml(const ScanReportModel& model, Lang language)
{
    // Opened before either page is built, because the length helpers called further down take no
    // language. It has to stay a named variable: a temporary would end at the semicolon.
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(language).decimalPoint());
    const QString title = reportText(language, "cpr_your_baby_s_head_shape_report");
    const ScanReportSliceRow* cur = findSliceRow(model.current, model.currentSummaryLevel);
    // Derived the same way as in firstPageBody, from the same row, so the advice on page two fits
    // the verdict on page one.
    const int level = classifyCvai(language, cur ? cur->cvai : -1.0).level;
    // One arg call with all the values fills the placeholders in a single pass. Chained calls
    // would search the inserted text again, and a percent sign followed by a digit in a name or
    // style rule could then be taken for a placeholder.
    return QStringLiteral("<!DOCTYPE html><html lang=\"%1\"><head><meta charset=\"utf-8\"><title>%2</title>"
                          "<style>%3%4</style></head><body>%5%6</body></html>")
        .arg(langCode(language), internal::escapeXml(title), QString::fromLatin1(clinicianReportCss()),
            QString::fromLatin1(kParentSummaryCss),
            parentSummaryPage(model, language, title, 1, firstPageBody(model, language), true),
            parentSummaryPage(model, language, title, 2, secondPageBody(level, language), false));
}

} // namespace cranialreport
