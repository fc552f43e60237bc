#include "reports/scoliosis/ScoliosisClinicalReport.h"

#include "reports/common/ReportBranding.h"
#include "reports/scoliosis/ScoliosisReportBlocks.h"

namespace scoliosis {

// Stand-in until the report's sections are composed here: a valid page that
// carries the report's title, set up with the report language's number
// locale like the full document, so the writer prints and watermarks it.
QString buildClinicalReportHtml(const ClinicalReportInput& input)
{
    const cranialreport::Lang lang = input.language;
    const ReportLocaleScope localeScope(lang);
    const QString title = cranialreport::reportText(lang, "sco_html_title");
    QString out;
    out.reserve(1048576); // the pictures travel inside as data URIs
    out += QStringLiteral(
        "<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\"/><title>%2</title><style>")
               .arg(cranialreport::langCode(lang), title);
    out += cranialreport::reportBaseCss();
    out += QStringLiteral("</style></head><body><h1>%1</h1>").arg(title);
    out += QLatin1String("</body></html>");
    return out;
}

} // namespace scoliosis
