/*
 * Turns scan inputs or a finished model into PDF files, and reports what went wrong as one text.
 * The usual path runs from the output list and the model builders into writeScanReportPdfs, which
 * adapts the model to each output's language, renders its HTML and prints it. The builders prepare
 * the patient record before any measuring, so a pseudonym is already in the model when pages are
 * rendered. One model serves all outputs and stays unchanged.
 */
#include "reports/cranial/ScanReportExport.h"

#include "reports/common/HtmlToPdf.h"
#include "reports/common/ReportBranding.h"
#include "reports/cranial/ClinicianReportDocument.h"
#include "reports/cranial/ParentSummary.h"
#include "reports/cranial/ScanReportModel.h"
#include "scene/Lang.h"

#include <QStringList>

#include <algorithm>

namespace cranialreport {

QList<ReportOutput> reportOutputsFor(const QString& path, Lang language)
{
    const QString suffix = reportText(language, "crn_parent");
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot inside a folder name is no extension: only the file name's last dot counts.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // "out/a.pdf" with the suffix "_parent" becomes "out/a_parent.pdf"; "out.v2/a" and "out/.pdf"
    // have no usable extension and get the suffix and ".pdf" at the end.
    const QString parentPath = dot <= 0 || dot < slash || dot == slash + 1
        ? path + suffix + QStringLiteral(".pdf")
        : path.left(dot) + suffix + path.mid(dot);
    return {{language, path, 0}, {language, parentPath, 1}};
}

ScanReportModel buildSingleScanReportModel(
    const CranialPatientDemographics& patient, const ScanReportInput& input)
{
    return assembleSingleScanModel(prepareReportDemographics(patient), input);
}

ScanReportModel buildAbReportModel(
    const CranialPatientDemographics& patient, const ScanReportInput& a, const ScanReportInput& b)
{
    // Ordering comes first because the assembly takes its first input as the previous scan and
    // counts the interval from it.
    const auto [earlier, later] = orderScanInputsByDate(a, b);
    return assembleComparisonModel(prepareReportDemographics(patient), earlier, later);
}

ScanReportModel localiseReportModel(const ScanReportModel& model, Lang language)
{
    ScanReportModel copy = model;
    // Only a pseudonym depends on the language; a real name must pass through untouched.
    if (copy.patient.anonymised)
        copy.patient = relabelAnonymisedDemographics(copy.patient, language);
    return copy;
}

bool writeScanReportPdfs(const ScanReportModel& model, const ReportOutput* outputs, int count, QString* error)
{
    // Nothing to write counts as a failure, so a caller cannot take an empty export for a finished
    // one.
    if (!outputs || count <= 0) {
        if (error)
            *error = ::Lang::tr("cmp_report_no_output_path");
        return false;
    }
    QStringList written;
    QStringList failures;
    for (int i = 0; i < count; ++i) {
        const ReportOutput& output = outputs[i];
        // Localised afresh from the shared model for each output, so one file's language cannot
        // carry over into the next.
        const ScanReportModel localised = localiseReportModel(model, output.lang);
        // Kind 1 selects the parent summary; every other value gives the clinician report.
        const QString html = output.kind == 1 ? parentSummaryHtml(localised, output.lang)
                                              : buildClinicianReportHtml(localised, output.lang);
        QString message;
        if (writeReportPdf(html, output.path, &message))
            written << output.path;
        else
            failures << QStringLiteral("%1 \u2014 %2: %3")
                            .arg(langCode(output.lang).toUpper(), output.path, message);
    }
    if (failures.isEmpty())
        return true;
    if (error) {
        *error = failures.join(QLatin1Char('\n'));
        // In a partial failure the files that do exist are named as well, because the return value
        // alone cannot tell them from the failed ones.
        if (!written.isEmpty())
            *error += ::Lang::tr("cmp_pdf_written_suffix").arg(written.join(QStringLiteral(", ")));
    }
    return false;
}

bool writeScanReportPdfs(const ScanReportModel& model, const QList<ReportOutput>& outputs, QString* error)
{
    return writeScanReportPdfs(model, outputs.constData(), static_cast<int>(outputs.size()), error);
}

bool hasReportScanData(const ScanReportInput& input)
{
    // Slicer rows count even without a mesh. This looks only at whether rows are present; the
    // level and circumference limits are applied later, when the model is built.
    return (input.mesh && input.mesh->GetNumberOfPoints() > 0) || !input.metrics.isEmpty();
}

bool writeSingleScanReportPdfs(const CranialPatientDemographics& patient, const ScanReportInput& input,
    const QList<ReportOutput>& outputs, QString* error)
{
    if (!hasReportScanData(input)) {
        if (error)
            *error = ::Lang::tr("cmp_report_no_mesh_or_slices");
        return false;
    }
    return writeScanReportPdfs(buildSingleScanReportModel(patient, input), outputs, error);
}

} // namespace cranialreport
