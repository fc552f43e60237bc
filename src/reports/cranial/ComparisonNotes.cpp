/*
 * Both functions return early for a single-scan model; for a comparison, the checks run in
 * ascending kind order, and a scale note takes its text from scalePlausibilityText.
 */
#include "reports/cranial/ComparisonNotes.h"

#include "reports/cranial/ScanReportModel.h"
#include "reports/longitudinal/FlatteningSides.h"
#include "reports/longitudinal/ScalePlausibility.h"
#include "scene/MeasurementUnits.h"

namespace cranialreport {

QList<ComparisonNote> comparisonNotes(const ScanReportModel& model, Lang language)
{
    QList<ComparisonNote> notes;
    if (!model.isComparison)
        return notes;
    const QDate& previousDate = model.previous.scanDate;
    const QDate& currentDate = model.current.scanDate;
    if (!previousDate.isValid() || !currentDate.isValid())
        notes.append({0, reportText(language, "csr_scan_dates_unknown_order_assumed")});
    // Two invalid QDate values compare equal, so without the validity tests a pair with unknown
    // dates would also be noted as a same-day pair.
    if (previousDate.isValid() && currentDate.isValid() && previousDate == currentDate)
        notes.append({1, reportText(language, "crp_repeatability_testretest_mode_the_scans_were")});
    if (model.plausibility.suppressStable)
        notes.append({2, scalePlausibilityText(model, language)});
    const MirrorCheck mirror = assessMirrorConsistency({model.previousSides, model.currentSides}, language);
    if (!mirror.warning.isEmpty())
        notes.append({3, mirror.warning});
    if (!model.summaryLevelShared)
        notes.append({4, reportText(language, "csr_the_scans_share_no_slice_plane")});
    return notes;
}

QString scalePlausibilityText(const ScanReportModel& model, Lang language)
{
    if (!model.isComparison)
        return QString();
    // The separator scope has to exist before the assessment runs, because the warning is built,
    // numbers included, inside that call. It ends with the function.
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(language).decimalPoint());
    return assessScalePlausibility(model.plausibilityInput, language).warning;
}

} // namespace cranialreport
