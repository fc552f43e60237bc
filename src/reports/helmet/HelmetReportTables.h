#pragma once

// The tables and picture sections of the helmet design clinical report
// (HelmetClinicalReport.h): the cranial table of page 1, the model views and
// the clearance map of page 2, and the validation, manufacturing, design,
// confirmation and approval tables of page 3. The document frame calls them
// inside its own wrappers. Report texts are inserted unescaped (some carry
// markup); texts from the design are escaped where they are read.
//
// Numbers go through the report number locale of the running build
// (ReportLocaleScope). Pure apart from the text tables and the unit setting.

#include "reports/helmet/HelmetClinicalReport.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace helmet::report {

/// The thinnest wall the report quotes as limit (card note and criterion), mm.
inline constexpr double kReportMinWallMm = 3.0;

/// What the frame decides once and the sections read.
struct ReportFlags {
    bool productMeasured = false; ///< a shell was built or measured on the rail
    bool fitUsable = false; ///< the fit ran and is valid
    bool ready = false; ///< ready on the rail path or on the zones path
    std::vector<std::string> blockers; ///< helmetExportBlockers, UTF-8
};

ReportFlags reportFlags(const HelmetSessionState& design);

/// The fit passes: run, valid, no collision, smallest clearance within the
/// noise band and no finding that blocks.
bool fitClean(const HelmetSessionState& design);

/// CVAI class text of a value: "No data" below 0, then Normal, Mild,
/// Moderate, Severe, Very severe at 3.5, 6.25, 8.75 and 11.
QString cvaiClassText(cranialreport::Lang language, double cvaiPct);
/// Head shape class 0, 1, 2 (dolichocephaly, normal, brachycephaly); "—" otherwise.
QString ciClassText(cranialreport::Lang language, std::int32_t ciClass);

/// Appends one row of the cranial table: name, scan and target value with
/// their unit ("—" for a record that is not valid), target minus scan with
/// "+" when positive ("—" unless both are valid), assessment. A length shows
/// the display unit after it; any other value is a percentage, its sign
/// placed as `language` writes it (cranialreport::percentText). Nothing escaped.
void appendCranialMetricRow(QString& out, cranialreport::Lang language, const CranialShapeAssessment& scan,
    const CranialShapeAssessment& target, const QString& name, bool isLength, const QString& assessment,
    double scanValue, double targetValue);

/// Caption of a view: the translated "front", "back", "right", "left", "top"
/// (exact names); any other name as given (UTF-8).
QString viewLabel(const std::string& name, cranialreport::Lang language);

/// A grid of class `gridClass` with one framed picture and caption per view,
/// in list order; a null image gives a dashed placeholder.
QString viewsGridHtml(
    const std::vector<ReportView>& views, const char* gridClass, cranialreport::Lang language);

/// One validation row with its verdict chip: 0 pass, 1 fail, anything else
/// not measured. Nothing escaped.
QString validationRowHtml(const QString& name, const QString& value, const QString& criterion, int verdict,
    cranialreport::Lang language);

/// The cranial table and its note (page 1).
void appendCranialTable(QString& out, const ClinicalReportInput& input);
/// The model views or their empty note (page 2).
void appendModelViews(QString& out, const ClinicalReportInput& input);
/// The clearance map with legend, ticks and note, or its empty note (page 2).
void appendClearanceMap(QString& out, const ClinicalReportInput& input);
/// The validation table up to its last row; the frame closes it (page 3).
void appendValidationTable(QString& out, const ClinicalReportInput& input, const ReportFlags& flags);
/// Manufacturing and design tables side by side (page 3).
void appendManufacturingAndDesign(QString& out, const ClinicalReportInput& input, const ReportFlags& flags);
/// Clinical confirmations with the checklist, and the approval table ending
/// in the ready banner or the list of blockers (page 3).
void appendConfirmationsAndApproval(QString& out, const ClinicalReportInput& input, const ReportFlags& flags);

} // namespace helmet::report
