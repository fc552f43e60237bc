// The document frame of the scoliosis clinical report: the per-rendering set
// up (data, patient record to print, number locale, dates, logos), the head
// with the style sheet, the clinic stamp and the header, then the sections of
// ScoliosisReportSections.h in document order.
#include "reports/scoliosis/ScoliosisClinicalReport.h"

#include "reports/common/ReportBranding.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"
#include "reports/scoliosis/ScoliosisReportSections.h"

#include <QDateTime>

#include <utility>

namespace scoliosis {

namespace {

/// The report's own rules, after the shared style sheet: long patient
/// fields (the maturity text, the scan file name) wrap instead of being cut
/// off, and the views page keeps its six views, both charts and the trunk
/// map on one printed page.
const char* const kScoliosisReportCss = R"CSS(
.pat-grid .pf-val { white-space: normal; overflow-wrap: anywhere; }
.views-page .views-grid3 .mi img, .views-page .views-grid3 .mi-placeholder { height: 42mm; }
.views-page .chart-svg { height: 66mm; }
.views-page .map-card { margin-top: 2.5mm; }
.views-page .map-img { height: 54mm; }
)CSS";

void appendHead(QString& out, const ReportContext& ctx)
{
    out += QStringLiteral(
        "<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\"/><title>%2</title><style>")
               .arg(cranialreport::langCode(ctx.language), ctx.text("sco_html_title"));
    out += cranialreport::reportBaseCss();
    out += QLatin1String(kScoliosisReportCss);
    out += QLatin1String("</style></head><body>");
}

} // namespace

QString buildClinicalReportHtml(const ClinicalReportInput& input)
{
    const cranialreport::Lang lang = input.language;
    // Restores the thread's number locale and decimal separator when the
    // rendering ends, also when it is left by an exception.
    const ReportLocaleScope localeScope(lang);
    const QDate evaluationDate = input.patient.evalDate;
    CranialPatientDemographics patient = cranialreport::anonymiseDemographics(input.patient, lang);
    const QString clinicLogoUri = cranialreport::imageFileDataUri(patient.clinicLogoPath);
    const ReportContext ctx {
        .request = input,
        .data = input.data ? *input.data : defaultReportData(),
        .patient = std::move(patient),
        .language = lang,
        .timestamp
        = QDateTime::currentDateTime().toString(cranialreport::dateFormat(lang) + QStringLiteral(" HH:mm")),
        .reportDate = evaluationDate.isValid() ? evaluationDate : QDate::currentDate(),
        .brandLogoUri = cranialreport::brandLogoDataUri(),
        .clinicLogoUri = clinicLogoUri,
    };

    QString out;
    out.reserve(1048576); // the pictures travel inside as data URIs
    appendHead(out, ctx);
    out += cranialreport::clinicStampHtml(
        ctx.clinicLogoUri, ctx.text("sco_clinic_logo_alt"), ctx.patient.clinicName);
    out += cranialreport::reportHeaderHtml(ctx.brandLogoUri, ctx.text("sco_hdr_title"),
        ctx.text("sco_hdr_sub"), ctx.text("sco_hdr_report_date"), ctx.timestamp);
    out += QLatin1String("<div class=\"top-row\">");
    appendPatientBox(out, ctx);
    appendOverallResultBox(out, ctx);
    out += QLatin1String("</div>");
    appendMeasureCards(out, ctx);
    appendThreePlaneTable(out, ctx);
    appendClassificationSection(out, ctx);
    appendViewsPage(out, ctx);
    appendBraceDesignSection(out, ctx);
    appendBraceMetricsSection(out, ctx);
    if (!ctx.data.visits.empty())
        appendFollowUpSection(out, ctx);
    if (ctx.data.design.valid)
        appendManufacturingPlanSection(out, ctx);
    appendDesignStepsSection(out, ctx);
    appendDesignChecksSection(out, ctx);
    appendGuidePage(out, ctx);
    out += QLatin1String("</body></html>");
    return out;
}

} // namespace scoliosis
