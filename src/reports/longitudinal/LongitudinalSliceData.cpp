/*
 * Prepares the slice values of a scan series: the rows of each scan, a summary slice per scan with
 * its flattening sides, the head circumference pick, and notes where cached values differ. One
 * LongitudinalSliceData record passes through the steps, its lists running parallel to the scans,
 * so an index means the same scan in each of them. Rows are first filled in, extended and
 * remeasured; after that they are converted to metric rows, from which the summaries are taken.
 * Measuring from a mesh requires points and Frankfurt alignment.
 */
#include "reports/longitudinal/LongitudinalSliceData.h"

#include "reports/cranial/SliceRowLookup.h"
#include "tools/headanalysis/CranialIndices.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace cranialreport {

namespace {

constexpr double kMinCircumferenceMm = 100.0;
constexpr double kNoMarkedAsymmetryMm = 3.0;
constexpr double kQuadrantSidePercent = 5.0;
// Doubles as the lowest difference that gets logged in takeHeadMeasures; a smaller one is adopted
// silently.
constexpr double kCiBand = 0.5; ///< CI points two measures of one head may differ by

bool hasPoints(const vtkSmartPointer<vtkPolyData>& mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

bool acceptable(const headanalysis::SliceMetrics& slice)
{
    return slice.valid && slice.perimeterMm >= kMinCircumferenceMm;
}

/// Distinct levels of 1 mm or more over all scans' rows, ascending; the
/// default levels when no scan has any.
QList<int> seriesLevels(const QList<CranialLongitudinalReportScan>& scans)
{
    // The set removes duplicates and sorts: rows at 50 and 30 in one scan and 50 and 60 in another
    // give 30, 50, 60.
    std::set<int> levels;
    for (const CranialLongitudinalReportScan& scan : scans)
        for (const HeadSlicerSliceRow& row : scan.sliceRows)
            if (row.roundedHeightMm >= 1)
                levels.insert(row.roundedHeightMm);
    if (levels.empty())
        return {30, 40, 50, 60, 70};
    return QList<int>(levels.begin(), levels.end());
}

// The pointer refers into `rows` and holds only while that list stays unchanged. A level below 1
// means no slice was chosen and gives null, as does a level without a row.
const SliceMetricRow* rowAtLevel(const QList<SliceMetricRow>& rows, int level)
{
    if (level < 1)
        return nullptr;
    const auto it = std::find_if(
        rows.begin(), rows.end(), [level](const SliceMetricRow& r) { return r.level == level; });
    return it == rows.end() ? nullptr : &*it;
}

// Measures at the levels the other scans already use, so the new rows can be compared with theirs
// at equal heights. A scan that came with rows keeps them, and one whose slices are all rejected
// stays without rows and is not marked local.
void measureScansWithoutRows(const CranialLongitudinalReportSnapshot& snapshot, LongitudinalSliceData& data)
{
    const QList<int> levels = seriesLevels(snapshot.scans);
    for (qsizetype i = 0; i < snapshot.scans.size(); ++i) {
        const CranialLongitudinalReportScan& scan = snapshot.scans[i];
        if (!scan.sliceRows.isEmpty() || !hasPoints(scan.mesh))
            continue;
        // Heights in an unaligned mesh would not match the series' levels, so the scan is flagged
        // instead of measured.
        if (!scan.frankfurtAligned) {
            data.needsAlignment[i] = true;
            continue;
        }
        QList<HeadSlicerSliceRow> measured;
        for (int level : levels) {
            const headanalysis::SliceMetrics slice
                = headanalysis::analyzeSliceAtHeightCached(scan.mesh, level);
            if (acceptable(slice))
                measured << internal::sliceRowFromMeasurement(level, slice);
        }
        if (measured.isEmpty())
            continue;
        data.rows[i] = measured;
        data.local[i] = true;
        qWarning().noquote() << QStringLiteral(
            "[LongitudinalReport] %1: bulut kesit verisi yok — %2 kesit yerelde hesaplandı")
                                    .arg(scan.label)
                                    .arg(measured.size());
    }
}

// The diagonals are passed as zero because the cephalic index alone is read from the result.
double chordIndex(const HeadSlicerSliceRow& row)
{
    return cranialIndicesFromWidths(row.apChordMm, row.mlChordMm, 0.0, 0.0).cephalicIndex;
}

/// Rows handed in by the slicer or the cloud carry the slicer's chords
/// through the ear midpoint; a scan whose aligned mesh is at hand prints the
/// head's own measure of each level instead (takeSliceMeasure), the one its
/// cross-section panel shows. Where the two CIs differ beyond the band, the
/// log says which value the report uses.
void takeHeadMeasures(const CranialLongitudinalReportSnapshot& snapshot, LongitudinalSliceData& data)
{
    for (qsizetype i = 0; i < snapshot.scans.size(); ++i) {
        const CranialLongitudinalReportScan& scan = snapshot.scans[i];
        // Rows marked local are left as they are, whether the input set the mark or
        // measureScansWithoutRows did.
        if (data.local[i] || !hasPoints(scan.mesh) || !scan.frankfurtAligned)
            continue;
        const HeadSlicerSliceRow* farthest = nullptr;
        double farthestFrom = 0.0;
        double farthestDifference = 0.0;
        for (HeadSlicerSliceRow& row : data.rows[i]) {
            // Read before takeSliceMeasure changes the row in place; afterwards the slicer's own
            // index is gone.
            const double before = chordIndex(row);
            if (!takeSliceMeasure(
                    row, headanalysis::analyzeSliceAtHeightCached(scan.mesh, row.roundedHeightMm)))
                continue;
            const double difference = std::abs(chordIndex(row) - before);
            // Keeps the largest difference above the band, giving at most one log line per scan:
            // differences of 0.3, 0.8 and 0.6 log the row with 0.8. A row without a usable earlier
            // index still takes the new measure but is not compared.
            if (before > 0.0 && difference > std::max(kCiBand, farthestDifference)) {
                farthest = &row;
                farthestFrom = before;
                farthestDifference = difference;
            }
        }
        if (!farthest)
            continue;
        const auto twoDecimals = [](double value) { return QString::number(value, 'f', 2); };
        const QString line
            = QStringLiteral("%1CI (+%2 mm): slicer chords %3 vs head %4 — difference %5 > band "
                             "%6; the head's own measure is used")
                  .arg(scan.label.isEmpty() ? QString() : scan.label + QLatin1Char(' '))
                  .arg(farthest->roundedHeightMm)
                  .arg(twoDecimals(farthestFrom), twoDecimals(chordIndex(*farthest)),
                      twoDecimals(farthestDifference), twoDecimals(kCiBand));
        data.overrideLog << line;
        qWarning().noquote() << QStringLiteral("[LongitudinalReport] ") + line;
    }
}

// Settles the level of the widest slice, taking the snapshot's row before scanning the mesh, and
// gives the other scans a row at that level where their mesh allows it. Without a usable row
// autoSliceMm is left untouched.
void addAutomaticMaxSlice(
    const CranialLongitudinalReportSnapshot& snapshot, int currentIndex, LongitudinalSliceData& data)
{
    if (currentIndex < 0 || currentIndex >= snapshot.scans.size())
        return;
    const CranialLongitudinalReportScan& current = snapshot.scans[currentIndex];
    std::optional<HeadSlicerSliceRow> autoRow = snapshot.autoMaxSlice;
    // Levels of an unaligned mesh are not heights above the ear plane: such a
    // mesh is not scanned, as it is not measured at the series' levels either.
    if (!autoRow && hasPoints(current.mesh) && current.frankfurtAligned) {
        const headanalysis::MaxCircumferenceScanResult scanned
            = headanalysis::scanMaxCircumferenceCached(current.mesh);
        if (scanned.found)
            autoRow = internal::sliceRowFromMeasurement(scanned.heightMm, scanned.slice);
    }
    if (!autoRow || autoRow->roundedHeightMm <= 0)
        return;

    // Only a row at the widest slice's own level stands for it: one a few
    // millimetres off is another plane, with another CI and CVAI.
    QList<HeadSlicerSliceRow>& currentRows = data.rows[currentIndex];
    // The tolerance of 0 demands an exact level: with the widest slice at 52 mm, an existing row
    // at 50 mm does not count and a new row is appended.
    if (internal::hasSliceRowAtLevel(currentRows, autoRow->roundedHeightMm, 0)) {
        data.autoSliceMm = autoRow->roundedHeightMm;
    } else {
        data.autoSliceMm = autoRow->roundedHeightMm;
        currentRows << *autoRow;
        data.autoSliceSynthetic = true;
    }

    // The same plane is measured on the other scans so that the series can be compared there; a
    // scan that cannot be measured simply lacks this level.
    for (qsizetype i = 0; i < snapshot.scans.size(); ++i) {
        const CranialLongitudinalReportScan& scan = snapshot.scans[i];
        if (i == currentIndex || !hasPoints(scan.mesh) || !scan.frankfurtAligned
            || internal::hasSliceRowAtLevel(data.rows[i], data.autoSliceMm, 0))
            continue;
        const headanalysis::SliceMetrics slice
            = headanalysis::analyzeSliceAtHeightCached(scan.mesh, data.autoSliceMm);
        if (acceptable(slice))
            data.rows[i] << internal::sliceRowFromMeasurement(data.autoSliceMm, slice);
    }
}

/// The scan's OFC: the head's own widest slice (the one the single-scan
/// report and the cross-section panel take) when its aligned mesh is at
/// hand, else the widest of its rows.
OfcPick ofcPickOf(const CranialLongitudinalReportScan& scan, const QList<SliceMetricRow>& rows)
{
    if (hasPoints(scan.mesh) && scan.frankfurtAligned) {
        // This scan searches the whole head, so the pick may lie at a level that has no row and
        // may differ from the summary slice's level.
        const headanalysis::MaxCircumferenceScanResult widest
            = headanalysis::scanMaxCircumferenceCached(scan.mesh);
        if (widest.found && widest.heightMm > 0 && acceptable(widest.slice))
            return {true, widest.heightMm, widest.slice.perimeterMm};
    }
    const int widest = widestSliceLevel(rows);
    if (const SliceMetricRow* widestRow = rowAtLevel(rows, widest); widestRow && widestRow->circumference > 0)
        return {true, widest, widestRow->circumference};
    return {};
}

// Compares the cached values with the summary slice, each with its own tolerance: 0.5 for CVAI and
// CI, 1.0 for CVA and 2.0 for circumference. An invalid cache record is passed as no value, so its
// default zeros are not mistaken for measurements.
void noteOverrides(const CranialLongitudinalReportScan& scan, const SliceSummary& summary,
    SnapshotOverrides& flags, QStringList& log)
{
    const SnapshotOverrideContext context {scan.label, summary, &log};
    const auto asymmetry = [&scan](double value) {
        return scan.asymmetry.valid ? std::optional<double>(value) : std::nullopt;
    };
    const auto anthropometry = [&scan](double value) {
        return scan.anthropometry.valid ? std::optional<double>(value) : std::nullopt;
    };
    // The log is shared by the whole series; remembering its size prints just the lines this scan
    // added.
    const qsizetype before = log.size();
    if (summary.cvai >= 0)
        noteSnapshotOverride(
            context, asymmetry(scan.asymmetry.cvai), QStringLiteral("CVAI"), flags.cvai, summary.cvai, 0.5);
    if (summary.cva >= 0)
        noteSnapshotOverride(
            context, asymmetry(scan.asymmetry.cvaMm), QStringLiteral("CVA"), flags.cva, summary.cva, 1.0);
    noteSnapshotOverride(context, anthropometry(scan.anthropometry.cephalicIndex), QStringLiteral("CI"),
        flags.ci, summary.cephalicIndex, 0.5);
    noteSnapshotOverride(context, anthropometry(scan.anthropometry.circumferenceMm), QStringLiteral("çevre"),
        flags.circumference, summary.circumference, 2.0);
    for (qsizetype i = before; i < log.size(); ++i)
        qWarning().noquote() << QStringLiteral("[LongitudinalReport] ") + log[i];
}

} // namespace

SliceSummary summariseSliceRow(const SliceMetricRow* row)
{
    SliceSummary summary;
    // Written as a negated comparison so that a NaN circumference is rejected too.
    if (!row || !(row->circumference > 0))
        return summary;
    summary.valid = true;
    summary.level = row->level;
    summary.circumference = row->circumference;
    summary.apLength = row->apLength;
    summary.mlWidth = row->mlWidth;
    summary.q1 = row->q1;
    summary.q2 = row->q2;
    summary.q3 = row->q3;
    summary.q4 = row->q4;
    const CranialIndices indices
        = cranialIndicesFromWidths(row->apLength, row->mlWidth, row->diagonal1, row->diagonal2);
    summary.cephalicIndex = indices.cephalicIndex;
    // Without diagonals both values become -1, which keeps "not measured" apart from a true 0;
    // noteOverrides skips negative values. Diagonals of 150 and 142 give a CVA of 8.
    if (indices.diagonal1Mm > 0.0) {
        summary.cva = std::abs(row->diagonal1 - row->diagonal2);
        summary.cvai = indices.cvaiPercent;
    } else {
        summary.cva = -1.0;
        summary.cvai = -1.0;
    }
    summary.hasQuadrants = row->q1 + row->q2 + row->q3 + row->q4 > 1e-9;
    return summary;
}

FlatteningSides flatteningSidesOfRow(const SliceMetricRow* row)
{
    FlatteningSides sides;
    if (!row)
        return sides;
    const double d1 = row->diagonal1;
    const double d2 = row->diagonal2;
    // A small diagonal difference settles the matter before the quadrants are looked at: 150 and
    // 148 differ by 2, below 3, so neither side is set.
    if (d1 > 0 && d2 > 0 && std::abs(d1 - d2) < kNoMarkedAsymmetryMm) {
        sides.noMarkedAsymmetry = true;
        return sides;
    }
    if (d1 > 0 && d2 > 0 && d1 != d2)
        sides.axisSide = d1 > d2 ? 1 : 2;
    // The difference is relative to the mean of q3 and q4. With q3 = 400 and q4 = 430 the mean is
    // 415 and p is about 7.2, giving side 2; swapped values give about -7.2 and side 1. The mean
    // check prevents a division by zero.
    const double mean = (row->q3 + row->q4) / 2.0;
    if (row->q1 + row->q2 + row->q3 + row->q4 > 1e-9 && mean > 1e-9) {
        const double p = (row->q4 - row->q3) / mean * 100.0;
        if (std::abs(p) >= kQuadrantSidePercent)
            sides.quadrantSide = p >= 0 ? 2 : 1;
    }
    return sides;
}

LongitudinalSliceData prepareLongitudinalSliceData(
    const CranialLongitudinalReportSnapshot& snapshot, int currentIndex, int baselineIndex)
{
    const qsizetype n = snapshot.scans.size();
    LongitudinalSliceData data;
    for (const CranialLongitudinalReportScan& scan : snapshot.scans) {
        data.rows << scan.sliceRows;
        data.local << scan.sliceRowsLocal;
        data.needsAlignment << false;
    }

    // The order matters. Measuring assigns a scan's whole row list and would discard a
    // widest-slice row added earlier; the head measures come last so that they also reach a
    // widest-slice row handed in with the snapshot.
    measureScansWithoutRows(snapshot, data);
    addAutomaticMaxSlice(snapshot, currentIndex, data);
    takeHeadMeasures(snapshot, data);

    for (const QList<HeadSlicerSliceRow>& rows : data.rows)
        data.metricRows << extractSliceMetricRows(rows);
    data.summaryLevels = chooseSummarySlices(data.metricRows, currentIndex, baselineIndex, data.autoSliceMm);

    for (qsizetype i = 0; i < n; ++i) {
        // value() yields 0 past the end of the level list, for which rowAtLevel returns null; the
        // summary is then invalid and the sides keep their defaults.
        const SliceMetricRow* row = rowAtLevel(data.metricRows[i], data.summaryLevels.value(i));
        const SliceSummary summary = summariseSliceRow(row);
        data.summaries << summary;
        data.sides << flatteningSidesOfRow(row);

        data.ofcPicks << ofcPickOf(snapshot.scans[i], data.metricRows[i]);

        SnapshotOverrides flags;
        if (summary.valid)
            noteOverrides(snapshot.scans[i], summary, flags, data.overrideLog);
        // Appended even when no summary exists, to keep one entry per scan.
        data.overrides << flags;
    }
    return data;
}

} // namespace cranialreport
