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
constexpr int kAutoSliceToleranceMm = 2;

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
    std::set<int> levels;
    for (const CranialLongitudinalReportScan& scan : scans)
        for (const HeadSlicerSliceRow& row : scan.sliceRows)
            if (row.roundedHeightMm >= 1)
                levels.insert(row.roundedHeightMm);
    if (levels.empty())
        return {30, 40, 50, 60, 70};
    return QList<int>(levels.begin(), levels.end());
}

const SliceMetricRow* rowAtLevel(const QList<SliceMetricRow>& rows, int level)
{
    if (level < 1)
        return nullptr;
    const auto it = std::find_if(
        rows.begin(), rows.end(), [level](const SliceMetricRow& r) { return r.level == level; });
    return it == rows.end() ? nullptr : &*it;
}

void measureScansWithoutRows(const CranialLongitudinalReportSnapshot& snapshot, LongitudinalSliceData& data)
{
    const QList<int> levels = seriesLevels(snapshot.scans);
    for (qsizetype i = 0; i < snapshot.scans.size(); ++i) {
        const CranialLongitudinalReportScan& scan = snapshot.scans[i];
        if (!scan.sliceRows.isEmpty() || !hasPoints(scan.mesh))
            continue;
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

    QList<HeadSlicerSliceRow>& currentRows = data.rows[currentIndex];
    if (const HeadSlicerSliceRow* near
        = internal::nearestSliceRow(currentRows, autoRow->roundedHeightMm, kAutoSliceToleranceMm)) {
        data.autoSliceMm = near->roundedHeightMm;
    } else {
        data.autoSliceMm = autoRow->roundedHeightMm;
        currentRows << *autoRow;
        data.autoSliceSynthetic = true;
    }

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
    if (d1 > 0 && d2 > 0 && std::abs(d1 - d2) < kNoMarkedAsymmetryMm) {
        sides.noMarkedAsymmetry = true;
        return sides;
    }
    if (d1 > 0 && d2 > 0 && d1 != d2)
        sides.axisSide = d1 > d2 ? 1 : 2;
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

    measureScansWithoutRows(snapshot, data);
    addAutomaticMaxSlice(snapshot, currentIndex, data);

    for (const QList<HeadSlicerSliceRow>& rows : data.rows)
        data.metricRows << extractSliceMetricRows(rows);
    data.summaryLevels = chooseSummarySlices(data.metricRows, currentIndex, baselineIndex);

    for (qsizetype i = 0; i < n; ++i) {
        const SliceMetricRow* row = rowAtLevel(data.metricRows[i], data.summaryLevels.value(i));
        const SliceSummary summary = summariseSliceRow(row);
        data.summaries << summary;
        data.sides << flatteningSidesOfRow(row);

        OfcPick pick;
        const int widest = widestSliceLevel(data.metricRows[i]);
        if (const SliceMetricRow* widestRow = rowAtLevel(data.metricRows[i], widest);
            widestRow && widestRow->circumference > 0)
            pick = {true, widest, widestRow->circumference};
        data.ofcPicks << pick;

        SnapshotOverrides flags;
        if (summary.valid)
            noteOverrides(snapshot.scans[i], summary, flags, data.overrideLog);
        data.overrides << flags;
    }
    return data;
}

} // namespace cranialreport
