/*
 * Judges a series of scans row by row and collects the verdicts in one table.
 * buildDataQualityTable calls one helper per row, and the call order fixes the row order and,
 * through the shared table, the order of the warnings. The helpers for alignment, slice heights,
 * scale, definitions and vertices receive that table to append warnings; differing slice heights
 * or vertex counts warn without setting the mismatch flag. The fingerprint and note rows only
 * inform and stay ok. Helpers that read the first or last scan rely on the builder returning early
 * for an empty list.
 */
#include "reports/longitudinal/DataQualityTable.h"

#include "reports/longitudinal/ScalePlausibility.h"
#include "scene/MeasurementUnits.h"

#include <algorithm>

namespace cranialreport {

namespace {

const QString kPartSeparator = QStringLiteral(" \u00b7 ");
const QString kDash = QStringLiteral("\u2014");

/// "label: entry" of every scan, joined by the middle dot.
template <typename Entry> QString perScan(const QList<ScanProvenance>& scans, Entry entry)
{
    QStringList parts;
    for (const ScanProvenance& scan : scans)
        parts << scan.label + QStringLiteral(": ") + entry(scan);
    return parts.join(kPartSeparator);
}

// Takes the list by value, so the scan's own levels keep the order in which they were measured.
QList<int> sorted(QList<int> levels)
{
    std::sort(levels.begin(), levels.end());
    return levels;
}

DataQualityRow alignmentRow(const QList<ScanProvenance>& scans, Lang language, DataQualityTable& table)
{
    DataQualityRow row {reportText(language, "crp_alignment_method_version"), {}, true};
    row.value = perScan(scans, [language](const ScanProvenance& s) {
        QString text = s.alignmentMethod.isEmpty() ? reportText(language, "crp_none") : s.alignmentMethod;
        if (!s.alignmentVersion.isEmpty())
            text += QStringLiteral(" v") + s.alignmentVersion;
        return text;
    });
    // One unaligned scan fails the whole row. Method and version are printed but not compared
    // here.
    row.ok
        = std::all_of(scans.begin(), scans.end(), [](const ScanProvenance& s) { return s.frankfurtAligned; });
    if (!row.ok) {
        table.mismatch = true;
        table.warnings << reportText(language, "crp_at_least_one_scan_is_not");
    }
    return row;
}

DataQualityRow sliceHeightsRow(const QList<ScanProvenance>& scans, Lang language, DataQualityTable& table)
{
    const QList<int> first = sorted(scans.first().sliceLevels);
    // Sorted lists are compared, so 30, 50 and 50, 30 count as the same set. Repeated levels do
    // count: 30, 30 differs from 30.
    const bool same = std::all_of(scans.begin(), scans.end(),
        [&first](const ScanProvenance& s) { return sorted(s.sliceLevels) == first; });
    const QString parts = perScan(scans, [language](const ScanProvenance& s) {
        QStringList levels;
        for (int level : sorted(s.sliceLevels))
            levels << QStringLiteral("+%1").arg(level);
        QString text = levels.isEmpty() ? kDash : levels.join(QLatin1Char('/'));
        if (s.localCalc)
            text += reportText(language, "crp_local_calc");
        return text;
    });
    if (!same)
        table.warnings << reportText(language, "crp_slice_sets_differ_only_common_levels");
    return {reportText(language, "crp_same_slice_heights"),
        reportText(language, same ? "crp_yes" : "crp_no") + parts, same};
}

// Compares the last summary circumference with the first. With 400 mm and 420 mm, r is 1.05 and
// the value shows 1.050 with a change of +5.0 percent. Scans in between have no influence.
DataQualityRow scaleRow(
    const QList<ScanProvenance>& scans, Lang language, double growthAllowanceCm, DataQualityTable& table)
{
    DataQualityRow row {
        reportText(language, "crp_scale_ratio_last_first_summary_circumference"), kDash, true};
    const double first = scans.first().summaryCircumferenceMm;
    const double last = scans.last().summaryCircumferenceMm;
    // Written as a negated test so that NaN ends here too. The row then keeps its dash and stays
    // ok, and scaleRatio keeps its initial 1.
    if (!(first > 0 && last > 0))
        return row;
    const double r = last / first;
    table.scaleRatio = r;
    const double changePercent = (r - 1.0) * 100.0;
    // The plus sign is added by hand for zero and positive changes; a negative number brings its
    // own sign.
    row.value = QStringLiteral("%1 (%2)").arg(ortivex::measure::number(r, 3),
        percentText(language,
            (changePercent >= 0 ? QStringLiteral("+") : QString())
                + ortivex::measure::number(changePercent, 1)));
    // The allowance is in cm, so the first circumference is converted too: 400 mm is passed as 40.
    // Only this upper bound moves with growth, the lower one is a constant, and both bounds are
    // inclusive.
    const double high = scaleRatioHigh(growthAllowanceCm, first / 10.0);
    row.ok = r >= kScaleRatioLow && r <= high;
    if (!row.ok) {
        table.mismatch = true;
        table.warnings << reportText(language, "crp_summary_slice_circumference_ratio_1_is")
                              .arg(ortivex::measure::number(r, 3),
                                  ortivex::measure::number(kScaleRatioLow, 3),
                                  ortivex::measure::number(high, 3));
    }
    return row;
}

DataQualityRow definitionRow(const QList<ScanProvenance>& scans, Lang language, DataQualityTable& table)
{
    // 0 can stand for "no known version yet" because versions below 1 are skipped. Unknown
    // versions therefore cause no mismatch: 2, 0, 2 agree, while 2, 0, 3 differ.
    int firstKnown = 0;
    bool differs = false;
    for (const ScanProvenance& s : scans) {
        if (s.definitionVersion < 1)
            continue;
        if (firstKnown == 0)
            firstKnown = s.definitionVersion;
        else if (s.definitionVersion != firstKnown)
            differs = true;
    }
    QStringList parts;
    for (const ScanProvenance& s : scans)
        parts << (s.definitionVersion >= 1
                ? s.label + QStringLiteral(": v%1").arg(s.definitionVersion)
                : s.label + QStringLiteral(": ") + reportText(language, "crp_def_version_unknown"));
    if (differs) {
        table.mismatch = true;
        table.warnings << reportText(language, "crp_def_version_differs");
    }
    return {reportText(language, "crp_def_version_row"), parts.join(kPartSeparator), !differs};
}

DataQualityRow vertexRow(const QList<ScanProvenance>& scans, Lang language, DataQualityTable& table)
{
    long long low = 0;
    long long high = 0;
    for (const ScanProvenance& s : scans) {
        if (s.vertexCount < 1)
            continue;
        low = low == 0 ? s.vertexCount : std::min<long long>(low, s.vertexCount);
        high = std::max<long long>(high, s.vertexCount);
    }
    // The finest mesh may have up to ten times the vertices of the coarsest: 20000 against 200000
    // passes, 19999 fails. The long long type keeps low * 10 from overflowing an int. If no count
    // is known, low is still 0 and the row is ok.
    const bool ok = low == 0 || low * 10 >= high;
    if (!ok)
        table.warnings << reportText(language, "crp_vertex_counts_differ_by_more_than");
    return {reportText(language, "crp_vertex_count"),
        perScan(scans,
            [](const ScanProvenance& s) {
                return s.vertexCount >= 1 ? QString::number(s.vertexCount) : kDash;
            }),
        ok};
}

DataQualityRow fingerprintRow(const QList<ScanProvenance>& scans, Lang language)
{
    return {reportText(language, "crp_mesh_fingerprint_sha256"),
        perScan(scans,
            [](const ScanProvenance& s) {
                return s.meshFingerprint.isEmpty() ? kDash : s.meshFingerprint.left(12);
            }),
        true};
}

DataQualityRow notesRow(const QList<ScanProvenance>& scans, Lang language)
{
    QStringList parts;
    // Scans with a blank note are left out here, whereas the other rows print an entry for each
    // scan.
    for (const ScanProvenance& s : scans)
        if (const QString note = s.holesHairNote.trimmed(); !note.isEmpty())
            parts << s.label + QStringLiteral(": ") + note;
    return {reportText(language, "crp_holes_hair_note"),
        parts.isEmpty() ? reportText(language, "crp_no_note") : parts.join(kPartSeparator), true};
}

} // namespace

DataQualityTable buildDataQualityTable(
    const QList<ScanProvenance>& scans, Lang language, double growthAllowanceCm)
{
    // Must be in place before the first row is built, because the helpers format their numbers
    // through number().
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(language).decimalPoint());
    DataQualityTable table;
    if (scans.isEmpty())
        return table;
    table.rows << alignmentRow(scans, language, table);
    table.rows << sliceHeightsRow(scans, language, table);
    table.rows << scaleRow(scans, language, growthAllowanceCm, table);
    table.rows << definitionRow(scans, language, table);
    table.rows << vertexRow(scans, language, table);
    table.rows << fingerprintRow(scans, language);
    table.rows << notesRow(scans, language);
    return table;
}

} // namespace cranialreport
