// The document frame of the helmet design clinical report: number locale,
// head and own style rules, first page (clinic stamp, header, draft banner,
// patient box, decision panel, metric cards), the page wrappers around the
// tables of HelmetReportTables.cpp, the closing guide blocks and the footer.
#include "reports/helmet/HelmetClinicalReport.h"

#include "core/session/TrainingSession.h"
#include "reports/common/HtmlToPdf.h"
#include "reports/common/ReportBranding.h"
#include "reports/helmet/HelmetReportTables.h"
#include "reports/longitudinal/CranialMetricClasses.h"

#include <QDate>
#include <QDateTime>

#include <cmath>

namespace helmet::report {

using cranialreport::Lang;

namespace {

/// The report's own rules, after the shared style sheet: the four-column
/// clearance grid, picture heights, the clearance legend, the blocker list
/// and the two banners; then the metric cards aligned with the boxes above,
/// long patient fields wrapped instead of cut, low notes for missing
/// pictures, readable method and notice texts, and smaller model pictures
/// when five or more views would push the clearance map off page 2.
const char* const kHelmetReportCss = R"CSS(
.views-grid4 { display: grid; grid-template-columns: repeat(4, 1fr); gap: 2mm; }
.views-grid4 .mi img, .views-grid4 .mi-placeholder { height: 40mm; }
.views-grid2 .mi img, .views-grid2 .mi-placeholder { height: 62mm; }
.heat-legend { display: flex; align-items: center; gap: 2mm; justify-content: center; margin-top: 2mm; font-size: 7.5px; color: #475569; }
.heat-bar { width: 90mm; height: 3mm; border: 1px solid #cbd5e1; background: linear-gradient(90deg, #b3141a 0%, #ed4538 15.4%, #fab32e 16.7%, #4dbd5c 33.3%, #4094db 66.7%, #2945ad 100%); }
.heat-ticks { display: flex; justify-content: space-between; width: 90mm; margin: 0.6mm auto 0; font-size: 7px; color: #64748b; }
.heat-note { font-size: 7.5px; color: #475569; line-height: 1.5; margin-top: 1.5mm; }
.blk-list { margin: 0; padding: 2mm 3mm 2mm 7mm; font-size: 8px; line-height: 1.6; color: #7f1d1d; background: #fef2f2; }
.ok-banner { padding: 2mm 3mm; font-size: 8.5px; font-weight: 700; color: #14532d; background: #dcfce7; }
.draft-banner { margin: 2mm 6mm 0; padding: 2mm 3mm; border: 1px solid #fecaca; background: #fef2f2; color: #991b1b; font-size: 8.5px; font-weight: 700; text-align: center; letter-spacing: 0.3px; }
.top-row + .mcard-row { padding: 0 6mm; }
.pat-grid .pf-val { white-space: normal; overflow-wrap: anywhere; }
.page .sec > .chart-empty { height: 24mm; }
.guide-tail .guide-block-body { color: #475569; }
.views-grid2 .mi:first-child:nth-last-child(n+5) img, .views-grid2 .mi:first-child:nth-last-child(n+5) ~ .mi img,
.views-grid2 .mi:first-child:nth-last-child(n+5) .mi-placeholder, .views-grid2 .mi:first-child:nth-last-child(n+5) ~ .mi .mi-placeholder { height: 50mm; }
)CSS";

/// A text of the patient record as a field value: trimmed, "—" when empty, escaped.
QString fieldText(const QString& text)
{
    // Trimming first makes a field of blanks count as empty, so it prints the dash too.
    const QString trimmed = text.trimmed();
    return cranialreport::htmlEscape(trimmed.isEmpty() ? QStringLiteral("—") : trimmed);
}

/// Every figure of the report: `value` with `decimals` decimals in the
/// report's number locale; "—" for a value that is not a finite number.
QString reportFigure(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // The 'f' format keeps large and tiny values out of exponent notation.
    return reportNumberLocale().toString(value, 'f', decimals);
}

QString oneDecimal(double value)
{
    return reportFigure(value, 1);
}

/// Everything the first page and the footer share.
struct FrameContext {
    // These three members are references, so the objects behind them must outlive the context.
    // buildClinicalReportHtml keeps its patient copy and flags as locals for that reason.
    const ClinicalReportInput& input;
    const CranialPatientDemographics& patient;
    const ReportFlags& flags;
    // Taken once per build, so the header and the footer print the same minute.
    QString reportDateTime;
    QDate evalDate;

    QString text(const char* key) const { return cranialreport::reportText(input.lang, key); }
};

// Opens the document up to the body tag, which buildClinicalReportHtml closes at its very end. The
// report's own rules follow the shared sheet because, at equal specificity, the later CSS rule
// wins.
void appendHead(QString& out, const FrameContext& c)
{
    out += QStringLiteral(
        "<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\"/><title>%2</title><style>")
               .arg(cranialreport::langCode(c.input.lang), c.text("hcr_html_title"));
    out += cranialreport::reportBaseCss();
    out += QLatin1String(kHelmetReportCss);
    out += QLatin1String("</style></head><body>");
}

void appendClinicStamp(QString& out, const FrameContext& c, const QString& clinicLogo)
{
    out += cranialreport::clinicStampHtml(clinicLogo, c.text("hcr_clinic_logo_alt"), c.patient.clinicName);
}

void appendHeader(QString& out, const FrameContext& c)
{
    out += cranialreport::reportHeaderHtml(cranialreport::brandLogoDataUri(), c.text("hcr_hdr_title"),
        c.text("hcr_hdr_sub"), c.text("hcr_hdr_report_date"), c.reportDateTime);
}

// Label and value are inserted as they come, so the caller has to escape record texts first, as
// fieldText does. Filling both in one arg call keeps a name that contains "%2" intact.
void appendPatientField(QString& out, const QString& label, const QString& value)
{
    out += QStringLiteral(
        "<div class=\"pf\"><div class=\"pf-lbl\">%1</div><div class=\"pf-val\">%2</div></div>")
               .arg(label, value);
}

/// Birth date and age at the evaluation: the date hidden in an anonymised
/// record, the age in months kept; no age for a birth after the evaluation.
QString birthAndAgeText(const FrameContext& c)
{
    const QDate birth = c.patient.birthDate;
    const Lang lang = c.input.lang;
    // An anonymised record gets the dash in place of the date, and the age is still appended after
    // it by the next block.
    QString text = birth.isValid() && !c.patient.anonymised
        ? cranialreport::htmlEscape(birth.toString(cranialreport::dateFormat(lang)))
        : QStringLiteral("—");
    if (birth.isValid()) {
        // Negative when the birth lies after the evaluation, in which case the age is left out. A
        // birth on the evaluation day gives 0 days and prints an age of zero months.
        const qint64 days = birth.daysTo(c.evalDate);
        if (days >= 0)
            text += c.text("hcr_pf_age_months")
                        .arg(oneDecimal(static_cast<double>(days) / cranialreport::kDaysPerMonth));
    }
    return text;
}

// Record texts pass through fieldText, which supplies both the dash and the escaping. The two date
// fields bring their own escaping, and birthAndAgeText also its own dash.
void appendPatientBox(QString& out, const FrameContext& c)
{
    const Lang lang = c.input.lang;
    out += QStringLiteral("<div class=\"box\"><div class=\"box-hdr\">%1</div><div class=\"pat-grid\">")
               .arg(c.text("hcr_box_patient"));
    appendPatientField(out, c.text("hcr_pf_name"), fieldText(c.patient.fullName));
    appendPatientField(out, c.text("hcr_pf_eval_date"),
        cranialreport::htmlEscape(c.evalDate.toString(cranialreport::dateFormat(lang))));
    appendPatientField(out, c.text("hcr_pf_doctor"), fieldText(c.patient.doctorName));
    appendPatientField(
        out, c.text("hcr_pf_gender"), fieldText(cranialreport::sexText(c.patient.gender, lang)));
    appendPatientField(out, c.text("hcr_pf_birth_age"), birthAndAgeText(c));
    appendPatientField(out, c.text("hcr_pf_diagnosis"), fieldText(c.patient.diagnosis));
    appendPatientField(out, c.text("hcr_pf_operator"), fieldText(c.input.operatorName));
    out += QLatin1String("</div></div>");
}

void appendDecisionValue(QString& out, const QString& value, const QString& label)
{
    out += QStringLiteral("<span class=\"rs-val\"><b>%1</b>%2</span>").arg(value, label);
}

// The ready flag alone drives the colour, the verdict and the narrative, so these three cannot
// contradict each other. The measured values below them do not influence the verdict here.
void appendDecisionBox(QString& out, const FrameContext& c)
{
    const HelmetSessionState& d = c.input.design;
    const bool ready = c.flags.ready;
    const QString colour = QLatin1String(ready ? kColorPass : kColorFail);
    out += QStringLiteral("<div class=\"box\"><div class=\"box-hdr\">%1</div>")
               .arg(c.text("hcr_box_decision"));
    out += QStringLiteral("<div class=\"rs-panel\" style=\"border-top-color:%1\">").arg(colour);
    // Only the blocked text takes a number, the count of blockers. The cast gives arg one definite
    // integer overload whatever type size() returns.
    const QString verdict = ready
        ? c.text("hcr_decision_ready")
        : c.text("hcr_decision_blocked").arg(static_cast<qulonglong>(c.flags.blockers.size()));
    out += QStringLiteral("<div class=\"rs-klass\" style=\"color:%1\">%2</div>").arg(colour, verdict);
    out += QLatin1String("<div class=\"rs-vals\">");
    // Each value is added only when its source is usable, so the panel shows between none and
    // four. The metric cards differ: they always appear and print a dash instead.
    if (d.scanAssessment.valid)
        appendDecisionValue(out,
            cranialreport::percentText(c.input.lang, oneDecimal(d.scanAssessment.cvaiPct)),
            c.text("hcr_rs_cvai_scan"));
    if (d.targetAssessment.valid) {
        appendDecisionValue(out,
            cranialreport::percentText(c.input.lang, oneDecimal(d.targetAssessment.cvaiPct)),
            c.text("hcr_rs_cvai_target"));
    }
    // The wall thickness counts as measured only for a watertight shell; the metric card uses the
    // same condition.
    if (d.shell.watertight)
        appendDecisionValue(out, formatLength1(d.shell.minWallMm), c.text("hcr_rs_min_wall"));
    if (c.flags.fitUsable)
        appendDecisionValue(out, formatLength1(d.fit.minClearanceMm), c.text("hcr_rs_min_gap"));
    out += QLatin1String("</div>");
    out += QStringLiteral("<div class=\"rs-narr\">%1</div>")
               .arg(c.text(ready ? "hcr_decision_ready_narr" : "hcr_decision_blocked_narr"));
    out += QLatin1String("</div></div>");
}

// The tone is a style sheet class: "ok", "warn", "bad" or the grey "neu" for a value that was not
// measured. The texts are inserted unescaped.
void appendMetricCard(QString& out, const char* tone, const QString& title, const QString& value,
    const QString& unit, const QString& note)
{
    out += QStringLiteral(
        "<div class=\"mcard %1\"><div class=\"mcard-title\">%2</div><div class=\"mcard-body\">"
        "<span class=\"mv\">%3</span><span class=\"munit\">%4</span><span "
        "class=\"mnote\">%5</span></div></div>")
               .arg(QLatin1String(tone), title, value, unit, note);
}

void appendMetricCards(QString& out, const FrameContext& c)
{
    const HelmetSessionState& d = c.input.design;
    const CranialShapeAssessment& scan = d.scanAssessment;
    const QString dash = QStringLiteral("—");
    // Both length cards print this unit in its own field, even beside a dash, so their numbers
    // come from formatMetricNumber, which adds no unit. The percentage cards pass an empty unit.
    const QString unit = ortivex::measure::unitSuffix();
    out += QLatin1String("<div class=\"mcard-row\">");

    // A percentage carries its sign in the value, before or after the number
    // as the report language writes it.
    const auto percent
        = [&c](const QString& number) { return cranialreport::percentText(c.input.lang, number); };
    if (scan.valid) {
        // The unrounded value decides the tone: 6.24 is still "ok", while 6.25 is "warn".
        appendMetricCard(out, scan.cvaiPct >= 6.25 ? "warn" : "ok", QStringLiteral("CVAI"),
            percent(oneDecimal(scan.cvaiPct)), QString(), cvaiClassText(c.input.lang, scan.cvaiPct));
        // Class 1 is the only one shown as "ok"; every other class warns.
        appendMetricCard(out, scan.ciClass == 1 ? "ok" : "warn", c.text("hcr_m_ci"),
            percent(oneDecimal(scan.ciPct)), QString(), ciClassText(c.input.lang, scan.ciClass));
    } else {
        appendMetricCard(out, "neu", QStringLiteral("CVAI"), dash, QString(), QString());
        appendMetricCard(out, "neu", c.text("hcr_m_ci"), dash, QString(), QString());
    }

    // The watertight check comes first, so minWallOk is read only for a shell whose wall was
    // measured, and a missing measurement appears grey rather than as a failure.
    const char* wallTone = !d.shell.watertight ? "neu" : (d.shell.minWallOk ? "ok" : "bad");
    appendMetricCard(out, wallTone, c.text("hcr_m_min_wall"),
        d.shell.watertight ? formatMetricNumber(d.shell.minWallMm, true, 1) : dash, unit,
        c.text("hcr_note_limit").arg(formatLength1(kReportMinWallMm)));

    const bool usable = c.flags.fitUsable;
    // Follows the wall card: fitClean is asked only when the fit is usable, and the median note is
    // dropped together with the value.
    const char* gapTone = !usable ? "neu" : (fitClean(d) ? "ok" : "bad");
    appendMetricCard(out, gapTone, c.text("hcr_m_min_gap"),
        usable ? formatMetricNumber(d.fit.minClearanceMm, true, 1) : dash, unit,
        usable ? c.text("hcr_note_median").arg(formatLength1(d.fit.medianClearanceMm)) : QString());

    out += QLatin1String("</div>");
}

// Writes the last blocks of page 3 and also closes that page, so it has to be the final content
// call of the build.
void appendGuideTail(QString& out, const FrameContext& c)
{
    out += QLatin1String("<div class=\"guide-tail\">");
    const QString block
        = QStringLiteral("<div class=\"guide-block%1\"><div class=\"guide-block-hdr\">%2</div><div "
                         "class=\"guide-block-body\">%3</div></div>");
    // The arg call returns a new string and leaves the template unchanged, so it can be filled a
    // second time. The empty first value gives a plain block, " warn" adds the class of the
    // notice.
    out += block.arg(QString(), c.text("hcr_method_hdr"), c.text("hcr_method_body"));
    out += block.arg(QStringLiteral(" warn"), c.text("hcr_warning_hdr"), c.text("hcr_warning_body"));
    QString footer = c.text("hcr_footer").arg(cranialreport::htmlEscape(c.reportDateTime));
    // Without a version the product name is left out as well, so no dangling separator is printed.
    if (!c.input.appVersion.isEmpty())
        footer += QStringLiteral(" · Ortivex ") + cranialreport::htmlEscape(c.input.appVersion);
    out += QStringLiteral("<div class=\"rep-footer\">%1</div>").arg(footer);
    // Closes the guide tail, then the section and the page that buildClinicalReportHtml opened
    // before the validation table.
    out += QLatin1String("</div></div></div>");
}

QString formatLengthWith(double mm, int decimals)
{
    // Returns the bare dash here, because the path below would put a unit after it.
    if (!std::isfinite(mm))
        return reportFigure(mm, decimals);
    // The value is converted before it is rounded. With one decimal asked, 3 mm prints as 3.0 in
    // millimetres, and as 0.12 in inches, where at least two decimals are used.
    return reportFigure(ortivex::measure::lengthFromMm(mm), ortivex::measure::displayDecimals(decimals))
        + QLatin1Char(' ') + ortivex::measure::unitSuffix();
}

} // namespace

QLocale initReportNumberLocale()
{
    return QLocale();
}

QLocale& reportNumberLocale()
{
    // Each thread gets its own locale on its first call. The function returns a reference so that
    // ReportLocaleScope can replace the value in place and put it back later.
    thread_local QLocale locale = initReportNumberLocale();
    return locale;
}

// Hands this thread's locale object to the base scope, so every later call of reportNumberLocale()
// on the thread sees the report language until the scope ends.
ReportLocaleScope::ReportLocaleScope(Lang language)
    : ReportNumberLocaleScope(reportNumberLocale(), language)
{
}

QString formatLength1(double mm)
{
    return formatLengthWith(mm, 1);
}

QString formatLength2(double mm)
{
    return formatLengthWith(mm, 2);
}

QString formatMetricNumber(double value, bool isLength, int decimalsHint)
{
    // A plain value takes the hint as its exact number of decimals, with no unit conversion.
    if (!isLength)
        return reportFigure(value, decimalsHint);
    // For lengths any hint other than 1 counts as 2, so a hint of 0 or 3 also gives the
    // two-decimal form.
    return reportFigure(
        ortivex::measure::lengthFromMm(value), ortivex::measure::displayDecimals(decimalsHint == 1 ? 1 : 2));
}

// Builds the text strictly from front to back in one string. Several elements are opened in one
// step and closed in a later one, so moving a call means checking which div elements are open at
// that point.
QString buildClinicalReportHtml(const ClinicalReportInput& input)
{
    const Lang lang = input.lang;
    // Must be a named object that exists before any number is formatted. A temporary would end at
    // once and the figures would fall back to the thread's previous locale.
    const ReportLocaleScope localeScope(lang);
    // The frame functions and the clinic logo read the patient through this copy, so the
    // anonymisation is applied before any of those fields are printed.
    const CranialPatientDemographics patient = cranialreport::anonymiseDemographics(input.patient, lang);
    // Evaluated once and passed on, so the draft banner, the decision box and the tables of page 3
    // work from the same verdict.
    const ReportFlags flags = reportFlags(input.design);
    // Without a valid evaluation date today's date stands in. It is printed in the patient box and
    // is also the day at which the age is calculated.
    const FrameContext c {input, patient, flags,
        QDateTime::currentDateTime().toString(cranialreport::dateFormat(lang) + QStringLiteral(" HH:mm")),
        patient.evalDate.isValid() ? patient.evalDate : QDate::currentDate()};
    const QString clinicLogo = cranialreport::imageFileDataUri(patient.clinicLogoPath);

    QString out;
    // Counts characters, not bytes, and is only a starting capacity; the string still grows when
    // the pictures need more.
    out.reserve(1048576); // the pictures travel inside as data URIs

    appendHead(out, c);
    appendClinicStamp(out, c, clinicLogo);
    appendHeader(out, c);
    if (!flags.ready)
        out += QStringLiteral("<div class=\"draft-banner\">%1</div>").arg(c.text("hcr_draft_banner"));
    out += QLatin1String("<div class=\"top-row\">");
    appendPatientBox(out, c);
    appendDecisionBox(out, c);
    out += QLatin1String("</div>");
    // Has to follow the top row directly: the style rule that aligns the cards with the boxes
    // matches only an immediate sibling of that row.
    appendMetricCards(out, c);

    out += QStringLiteral("<div class=\"sbar\">%1</div><div class=\"sec\"><div class=\"clin-box\">")
               .arg(c.text("hcr_sec_cranial"));
    appendCranialTable(out, input);
    out += QLatin1String("</div></div>");

    // The first page has no page wrapper of its own, so this div starts page 2.
    out += QStringLiteral("<div class=\"page\"><div class=\"sbar\">%1</div><div class=\"sec\">")
               .arg(c.text("hcr_sec_views"));
    appendModelViews(out, input);
    // Ends the section of the views but not the page, so the clearance map shares page 2 with
    // them.
    out += QStringLiteral("</div><div class=\"sbar\">%1</div><div class=\"sec\">")
               .arg(c.text("hcr_sec_heatmap"));
    appendClearanceMap(out, input);
    out += QLatin1String("</div></div>");

    // The page and the section opened here stay open through the following tables until
    // appendGuideTail closes them.
    out += QStringLiteral(
        "<div class=\"page\"><div class=\"sbar\">%1</div><div class=\"sec\"><div class=\"clin-box\">")
               .arg(c.text("hcr_sec_validation"));
    appendValidationTable(out, input, flags);
    out += QLatin1String("</table></div>");
    appendManufacturingAndDesign(out, input, flags);
    appendConfirmationsAndApproval(out, input, flags);
    appendGuideTail(out, c);

    out += QLatin1String("</body></html>");
    return out;
}

bool writeClinicalReportPdf(const ClinicalReportInput& input, const QString& outputPath, QString* error)
{
    // Sets the translated message when the caller passed a place for it, and returns false so that
    // each check can report and leave in one statement.
    const auto fail = [&](const char* key) {
        if (error)
            *error = cranialreport::reportText(input.lang, key);
        return false;
    };
    // Both checks run before the document is built, so a call that cannot succeed costs no
    // rendering. With the target and the path both missing, the target message is reported.
    if (!input.design.targetPresent)
        return fail("hcr_err_no_design");
    if (outputPath.isEmpty())
        return fail("hcr_err_output_path_empty");
    // The watermark is applied to the finished HTML just before printing, so callers of
    // buildClinicalReportHtml get the text without it.
    return cranialreport::renderHtmlToPdf(
        internal::printableHtml(buildClinicalReportHtml(input)), outputPath, error);
}

namespace internal {

QString printableHtml(const QString& html)
{
    if (!core::session::TrainingSession::isActive())
        return html;
    // The case-sensitive search matches the lower-case closing body tag that
    // buildClinicalReportHtml writes.
    return cranialreport::internal::stampTrainingWatermark(html, Qt::CaseSensitive);
}

} // namespace internal

} // namespace helmet::report
