#include "compare/ComparePairRules.h"

#include "core/CranialCvaiClass.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNoiseBand = 0.5; ///< CVAI points two scans of one head may differ by
constexpr double kSmallChange = 2.0; ///< CVAI points below which a change within a class is not a trend
constexpr double kDiagonalFloorMm = 1e-6;

int clampIndex(int index, int count)
{
    return std::clamp(index, 0, count - 1);
}

/// With more than one panel, moves `second` off `first`.
ComparePair separated(ComparePair pair, int panelCount)
{
    if (panelCount != 1 && pair.first == pair.second)
        pair.second = pair.first + 1 < panelCount ? pair.first + 1 : pair.first - 1;
    return pair;
}

QList<int> distinctPositiveAscending(QList<int> levels)
{
    levels.removeIf([](int level) { return level <= 0; });
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    return levels;
}

const char* sourceKey(int source)
{
    switch (static_cast<MeasurementSource>(source)) {
    case MeasurementSource::Local:
        return "cmp_src_local";
    case MeasurementSource::Cloud:
        return "cmp_src_cloud";
    case MeasurementSource::MainFlow:
        return "cmp_src_rur_tools";
    default:
        return "cmp_src_measurement";
    }
}

QString cvaiFigure(double cvai)
{
    return cvai >= 0 && std::isfinite(cvai) ? ortivex::measure::number(cvai, 1) : QStringLiteral("—");
}

} // namespace

ComparePair normaliseComparePair(ComparePair pair, int panelCount)
{
    if (panelCount <= 0)
        return {0, 0};
    return separated({clampIndex(pair.first, panelCount), clampIndex(pair.second, panelCount)}, panelCount);
}

ComparePair adjustComparePairAfterRemoval(ComparePair pair, int removedIndex)
{
    const auto adjust = [removedIndex](int index) {
        if (removedIndex < index)
            return index - 1;
        if (removedIndex == index)
            return std::max(removedIndex - 1, 0);
        return index;
    };
    return {adjust(pair.first), adjust(pair.second)};
}

ComparePair selectComparePair(ComparePair, int panelCount, int first, int second, bool firstChanged)
{
    if (panelCount < 2)
        return {0, 0};
    if (first == second) {
        const int elsewhere = first + 1 < panelCount ? first + 1 : first - 1;
        (firstChanged ? second : first) = elsewhere;
    }
    return separated({clampIndex(first, panelCount), clampIndex(second, panelCount)}, panelCount);
}

QList<int> defaultSliceLevels()
{
    return {30, 40, 50, 60, 70};
}

QList<int> sliceRowLevels(const QList<HeadSlicerSliceRow>& rows)
{
    QList<int> levels;
    levels.reserve(rows.size());
    for (const HeadSlicerSliceRow& row : rows)
        levels.append(row.roundedHeightMm);
    return distinctPositiveAscending(levels);
}

QList<int> mergeSliceLevels(const QList<int>& a, const QList<int>& b)
{
    return distinctPositiveAscending(a + b);
}

QList<int> levelsWithinMesh(vtkPolyData* mesh, const QList<int>& levels, double marginMm)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return {};
    double bounds[6];
    if (mesh->GetNumberOfCells() > 0)
        mesh->GetCellsBounds(bounds);
    else
        mesh->GetBounds(bounds);
    const double zMin = bounds[4];
    const double zMax = bounds[5];
    QList<int> kept;
    for (int level : levels) {
        if (level > 0 && level > zMin && level + marginMm <= zMax)
            kept.append(level);
    }
    return kept;
}

ScanCvai scanCvai(
    const QList<HeadSlicerSliceRow>& rows, int summaryLevel, bool hasAsymmetry, double asymmetryCvai)
{
    const auto row = std::find_if(rows.begin(), rows.end(),
        [summaryLevel](const HeadSlicerSliceRow& r) { return r.roundedHeightMm == summaryLevel; });
    if (row != rows.end() && summaryLevel > 0 && row->hullPerimeterMm > 0) {
        const double small = std::min(row->diagonal1Mm, row->diagonal2Mm);
        const double large = std::max(row->diagonal1Mm, row->diagonal2Mm);
        const double value = small > kDiagonalFloorMm && std::isfinite(large) && std::isfinite(small)
            ? (large - small) / small * 100.0
            : -1.0;
        return {value, true, true};
    }
    // A CVAI that is not a finite number is no data.
    if (hasAsymmetry && std::isfinite(asymmetryCvai))
        return {asymmetryCvai, true, false};
    return {};
}

const char* comparisonVerdictKey(const ComparisonVerdictInput& input)
{
    const double v = input.baselineCvai;
    const double a = input.currentCvai;
    if (!(v >= 0) || !(a >= 0) || !std::isfinite(v) || !std::isfinite(a))
        return "crp_no_data";
    if (input.sameDay)
        return "crp_measurement_uncertainty_same_day";
    if (!input.samePlane)
        return "crp_different_slice_planes_direction_uncertain";
    const int classBefore = cranial::cvaiClassBand(v).level;
    const int classNow = cranial::cvaiClassBand(a).level;
    const double change = std::abs(a - v);
    if (change < kNoiseBand)
        return classBefore == classNow ? "clr_stable_noise_band" : "crp_stable_class_boundary";
    if (classBefore != classNow)
        return classNow < classBefore ? "cri_improving" : "cri_worsening";
    if (change < kSmallChange)
        return "clr_measurement_change";
    return a < v ? "cri_improving" : "cri_worsening";
}

QString comparisonDeltaText(int baselineNumber, int currentNumber, const ComparisonVerdictInput& input,
    const QString& verdict, bool pinned)
{
    QString text = Lang::tr("cmp_summary_delta")
                       .arg(baselineNumber)
                       .arg(currentNumber)
                       .arg(cvaiFigure(input.baselineCvai), cvaiFigure(input.currentCvai), verdict);
    if (!pinned)
        text += Lang::tr("cmp_summary_auto_base");
    return text;
}

MeasurementStatus measurementStatusText(const ScanMeasurementState& state)
{
    if (state.sliceRowCount <= 0) {
        if (state.cloudKey && !state.cloudSnapshotKnown)
            return {Lang::tr("cmp_status_querying_cloud"), 1};
        if (state.measuring)
            return {Lang::tr("cmp_status_computing"), 1};
        return {Lang::tr("cmp_status_no_measurement"), 2};
    }
    const auto source = static_cast<MeasurementSource>(state.sliceSource);
    bool partial = source != MeasurementSource::Cloud && source != MeasurementSource::MainFlow;
    QString text
        = Lang::tr("cmp_status_slices").arg(Lang::tr(sourceKey(state.sliceSource))).arg(state.sliceRowCount);
    if (!state.hasImages) {
        text += Lang::tr("cmp_status_no_views");
        partial = true;
    } else if (static_cast<MeasurementSource>(state.imagesSource) == MeasurementSource::Local) {
        text += Lang::tr("cmp_status_panel_views");
        partial = true;
    }
    if (state.pcaAlignmentOnly) {
        text += Lang::tr("cmp_status_pca");
        partial = true;
    }
    return {text, partial ? 1 : 0};
}
