/*
 * Collects what a user may want to correct before a report is made, as a list of issues with a
 * severity, a suggested fix and the scan concerned. The three checks are independent and can run
 * in any order: one looks at the chosen scans, one at the patient record and one at the finished
 * model. They only read their input, and an empty list means nothing was found.
 */
#include "reports/cranial/ReportPreflight.h"

#include "reports/cranial/ComparisonNotes.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "ui/dialogs/CranialPatientDemographics.h"

namespace cranialreport::preflight {

namespace {

// A scanIndex of -1 marks an issue that belongs to no single scan.
Issue preflightIssue(int severity, int fix, int scanIndex, QString text)
{
    return Issue {severity, fix, scanIndex, std::move(text)};
}

} // namespace

QList<Issue> checkScans(const QList<ScanInfo>& scans, bool comparison, Lang language)
{
    QList<Issue> issues;
    for (int i = 0; i < scans.size(); ++i) {
        const ScanInfo& scan = scans[i];
        // The tests are separate, so one scan can raise several issues.
        if (!scan.hasMeasurements)
            issues << preflightIssue(
                Warning, None, i, reportText(language, "cpf_scan_no_measurements").arg(scan.label));
        if (comparison && !scan.date.isValid())
            issues << preflightIssue(Warning, EnterDate, i,
                reportText(language, "cpf_scan_date_missing_comparison").arg(scan.label));
        if (scan.autoAxisOnly)
            issues << preflightIssue(
                Warning, Align, i, reportText(language, "cpf_scan_not_aligned").arg(scan.label));
    }
    if (!comparison)
        return issues;
    // Visits each pair once and reports it against the later scan in the list. Three scans of one
    // day give three issues: 0 with 1, 0 with 2 and 1 with 2.
    for (int j = 1; j < scans.size(); ++j) {
        for (int k = 0; k < j; ++k) {
            // Two invalid dates compare equal, so validity is tested as well; checking one side is
            // enough once both are equal.
            if (scans[j].date.isValid() && scans[j].date == scans[k].date)
                issues << preflightIssue(Info, EnterDate, j,
                    reportText(language, "cpf_scans_same_day").arg(scans[k].label, scans[j].label));
        }
    }
    return issues;
}

QList<Issue> checkPatient(const CranialPatientDemographics& patient, Lang language)
{
    QList<Issue> issues;
    if (!patient.birthDate.isValid())
        issues << preflightIssue(
            Warning, PatientDetails, -1, reportText(language, "cpf_patient_birth_date_missing"));
    if (parseSex(patient.gender) < 0)
        issues << preflightIssue(Info, PatientDetails, -1, reportText(language, "cpf_patient_sex_missing"));
    // The negated test treats zero, negative and NaN alike as not entered.
    if (!(patient.tapeOfcCm > 0.0))
        issues << preflightIssue(
            Info, PatientDetails, -1, reportText(language, "cpf_patient_tape_ofc_missing"));
    return issues;
}

QList<Issue> checkSliceData(const ScanReportModel& model, Lang language)
{
    QList<Issue> issues;
    for (const ComparisonNote& note : comparisonNotes(model, language)) {
        // Unknown dates and same-day pairs are the scan check's.
        if (note.kind == 0 || note.kind == 1)
            continue;
        int fix = None;
        // Entering a date is offered only when a date or the growth estimate is missing. With both
        // dates known, a note of this kind has no fix to suggest.
        if (note.kind == 2
            && (model.plausibility.growthUnknown || !model.current.scanDate.isValid()
                || !model.previous.scanDate.isValid()))
            fix = EnterDate;
        issues << preflightIssue(Warning, fix, -1, note.text);
    }
    // The summary slice is looked up only when there are slices, so an empty scan gives one
    // warning instead of two.
    if (model.current.slices.isEmpty())
        issues << preflightIssue(Warning, None, -1, reportText(language, "cpf_no_slice_data"));
    else if (!findSliceRow(model.current, model.currentSummaryLevel))
        issues << preflightIssue(Warning, None, -1, reportText(language, "cpf_no_summary_slice"));
    return issues;
}

} // namespace cranialreport::preflight
