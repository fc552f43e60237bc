/*
 * Checks that the report data are ready, then that a path is given, and only then builds the HTML
 * and hands it to the printer, which reports its own failures through the same error pointer.
 */
#include "reports/scoliosis/ScoliosisClinicalReport.h"

#include "reports/common/HtmlToPdf.h"

namespace scoliosis {

bool writeClinicalReportPdf(const ClinicalReportInput& input, const QString& outputPath, QString* error)
{
    const auto fail = [&](const char* key) {
        if (error)
            *error = cranialreport::reportText(input.language, key);
        return false;
    };
    if (!input.data || !input.data->ready)
        return fail("sco_err_data_not_ready");
    if (outputPath.isEmpty())
        return fail("sco_err_output_path_empty");
    return cranialreport::writeReportPdf(buildClinicalReportHtml(input), outputPath, error);
}

} // namespace scoliosis
