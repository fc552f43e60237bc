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

/// Fallback of the header logo: a dark square with the product's initial.
const char* const kLogoFallback
    = "<div "
      "style=\"width:14mm;height:14mm;background:#282e69;border-radius:3mm;display:flex;align-items:center;"
      "justify-content:center;color:#fff;font-weight:800;font-size:9px;\">O</div>";

void appendHead(QString& out, const ReportContext& ctx)
{
    out += QStringLiteral(
        "<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\"/><title>%2</title><style>")
               .arg(cranialreport::langCode(ctx.language), ctx.text("sco_html_title"));
    out += cranialreport::reportBaseCss();
    out += QLatin1String("</style></head><body>");
}

void appendClinicStamp(QString& out, const ReportContext& ctx)
{
    const bool hasName = !ctx.patient.clinicName.trimmed().isEmpty();
    if (ctx.clinicLogoUri.isEmpty() && !hasName)
        return;
    out += QLatin1String("<div class=\"clinic-logo-stamp\">");
    if (!ctx.clinicLogoUri.isEmpty())
        out += QStringLiteral("<img src=\"%1\" alt=\"%2\"/>")
                   .arg(ctx.clinicLogoUri, ctx.text("sco_clinic_logo_alt"));
    if (hasName)
        out += QStringLiteral("<div class=\"clinic-logo-name\">%1</div>")
                   .arg(cranialreport::htmlEscape(ctx.patient.clinicName));
    out += QLatin1String("</div>");
}

void appendHeader(QString& out, const ReportContext& ctx)
{
    const QString logo = ctx.brandLogoUri.isEmpty()
        ? QString::fromLatin1(kLogoFallback)
        : QStringLiteral("<img src=\"%1\" alt=\"Ortivex\"/>").arg(ctx.brandLogoUri);
    out += QStringLiteral(
        "<div class=\"hdr\"><div class=\"hdr-logo\">%1<div class=\"hdr-logo-word\">ORTIVEX</div></div>"
        "<div class=\"hdr-mid\"><div class=\"hdr-title\">%2</div><div class=\"hdr-sub\">%3</div></div>"
        "<div class=\"hdr-badge\"><div class=\"hdr-badge-lbl\">%4</div><div "
        "class=\"hdr-badge-val\">%5</div></div></div>")
               .arg(logo, ctx.text("sco_hdr_title"), ctx.text("sco_hdr_sub"), ctx.text("sco_hdr_report_date"),
                   ctx.timestamp);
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
    appendClinicStamp(out, ctx);
    appendHeader(out, ctx);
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
