/*
 * Turns a scan series into the follow-up report's HTML and, from that, a PDF. The PDF writer gets
 * its document from the HTML builder, which passes the demographics through anonymisation before
 * the payload is built, so the payload sees just that record.
 */
#include "reports/longitudinal/LongitudinalReportExport.h"

#include "reports/common/HtmlToPdf.h"
#include "reports/common/ReportBranding.h"
#include "reports/longitudinal/LongitudinalPayload.h"
#include "reports/longitudinal/LongitudinalReportDocument.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QtDebug>

namespace cranialreport {

namespace {

constexpr qsizetype kMinimumScans = 2;

} // namespace

QString buildLongitudinalReportHtml(const CranialPatientDemographics& patient,
    const CranialLongitudinalReportSnapshot& snapshot, Lang language, bool includeAutoSummary,
    QJsonObject* payloadOut)
{
    if (snapshot.scans.size() < kMinimumScans)
        return QString();
    // The scope object lives until the function returns, so payload building and rendering run
    // under the same decimal separator.
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(language).decimalPoint());
    const CranialPatientDemographics record = anonymiseDemographics(patient, language);
    QJsonObject payload = buildLongitudinalPayload(record, snapshot, language);
    // Set before the copy below, so the caller's payload matches the rendered one.
    payload[QStringLiteral("includeAutoSummary")] = includeAutoSummary;
    if (payloadOut)
        *payloadOut = payload;
    return renderLongitudinalReportHtml(payload, language);
}

bool writeLongitudinalReportPdf(const CranialPatientDemographics& patient,
    const CranialLongitudinalReportSnapshot& snapshot, const QString& pdfPath, QString* error, Lang language,
    bool includeAutoSummary)
{
    // Checked here as well because the builder answers a short series with a bare empty string,
    // which carries no reason for the caller.
    if (snapshot.scans.size() < kMinimumScans) {
        qWarning().noquote() << QStringLiteral(
            "[LongitudinalReport] %1 scan(s): at least 2 are needed, nothing written")
                                    .arg(snapshot.scans.size());
        if (error)
            *error = ::Lang::tr("cmp_followup_min2_chrono");
        return false;
    }
    const QString html = buildLongitudinalReportHtml(patient, snapshot, language, includeAutoSummary);
    return writeReportPdf(html, pdfPath, error);
}

} // namespace cranialreport
