#pragma once

// The helmet design clinical report: a three-page A4 document of one cranial
// helmet design. Page 1 holds the header, a draft banner while manufacturing
// is blocked, the patient box, the manufacturing decision with its key
// values, four metric cards and the cranial table (scan against target);
// page 2 the model views and the head-helmet clearance map; page 3 the
// validation of the finished product, the manufacturing and design tables,
// the clinical confirmations, the approval and either the ready banner or the
// list of blockers, then method, notice and footer.
//
// The document is one self-contained HTML text (pictures as data URIs) built
// in one pass and printed by the report infrastructure. Fixed wording comes
// from the report text table in the report language; text taken from the
// patient record or the design is escaped. Numbers use the report number
// locale of the build (decimal comma in Turkish and Italian, no digit
// grouping); lengths appear in the user's length unit.
//
// Failure behaviour: only writeClinicalReportPdf fails (no helmet target, no
// output file, or the printer's own failures), with a translated message.
// Missing data never stop the build: values not measured print "—" with grey
// "Not measured" chips, missing pictures print placeholders.
//
// Threading: built and printed on the main thread (the printer waits in a
// local event loop). The report number locale is per thread, so a build never
// changes another thread's formatting; the predicates of the decision live in
// tools/helmet/HelmetExportReadiness.h and run anywhere.

#include "infrastructure/connections/CranialPatientDemographics.h"
#include "reports/common/ReportNumberLocaleScope.h"
#include "reports/common/ReportText.h"
#include "scene/MeasurementUnits.h"
#include "tools/helmet/HelmetSession.h"

#include <QImage>
#include <QLocale>
#include <QString>

#include <string>
#include <vector>

namespace helmet::report {

/// Verdict and tone colours of the report.
inline constexpr char kColorPass[] = "#16a34a";
inline constexpr char kColorCaution[] = "#d97706";
inline constexpr char kColorFail[] = "#dc2626";
inline constexpr char kColorNeutral[] = "#94a3b8";

/// One captured picture of the helmet model or of the clearance map.
struct ReportView {
    std::string name; ///< UTF-8: "front", "left", "back", "right", "top" or a caption of its own
    QImage image; ///< a null image prints as a placeholder
};

/// Everything the report prints; filled by the caller, only read here.
struct ClinicalReportInput {
    HelmetSessionState design; ///< snapshot of the helmet design
    std::vector<ReportView> views; ///< helmet model views, in the order shown
    std::vector<ReportView> heatmapViews; ///< scan coloured by head-helmet clearance
    double heatMinMm = -2.0; ///< clearance colour scale of the capture, mm
    double heatMaxMm = 10.0;
    CranialPatientDemographics patient; ///< as entered for this report
    QString operatorName; ///< the user who designed the helmet
    QString appVersion; ///< printed in the footer when not empty
    cranialreport::Lang lang = cranialreport::Lang::Tr;
};

/// Builds the document and prints it to the A4 PDF `outputPath`, with the
/// training watermark while a training case is active. False with `*error`
/// (when given) set to "hcr_err_no_design" without a helmet target (checked
/// first), "hcr_err_output_path_empty" without a path, or the printer's text.
bool writeClinicalReportPdf(
    const ClinicalReportInput& input, const QString& outputPath, QString* error = nullptr);

/// The whole HTML document. Never fails.
QString buildClinicalReportHtml(const ClinicalReportInput& input);

/// The calling thread's report number locale: all numbers of a report build
/// go through it in fixed notation. Starts as initReportNumberLocale().
QLocale& reportNumberLocale();
/// The starting value of every thread's report number locale: the default locale.
QLocale initReportNumberLocale();

/// Holds the report language's number locale and decimal separator on the
/// constructing thread for one build, and restores both when it ends, also
/// when the build is left by an exception. Must end on the same thread.
class ReportLocaleScope : public cranialreport::ReportNumberLocaleScope {
public:
    explicit ReportLocaleScope(cranialreport::Lang language);
};

/// A length stored in mm in the display unit with the display decimals of 1
/// (at least 2 in inches), a blank and the unit suffix: "3.0 mm".
QString formatLength1(double mm);
/// The same with the display decimals of 2.
QString formatLength2(double mm);
/// A table number without unit: a length (mm, converted to the display unit)
/// with the display decimals of 1 for decimalsHint 1 and of 2 otherwise; any
/// other value with decimalsHint decimals; "—" for a value that is not finite.
QString formatMetricNumber(double value, bool isLength, int decimalsHint);

namespace internal {

/// The document as it goes to the printer: with the training watermark
/// before its last "</body>" (exact case; appended when there is none) while
/// a training case is active, unchanged otherwise.
QString printableHtml(const QString& html);

} // namespace internal

} // namespace helmet::report
