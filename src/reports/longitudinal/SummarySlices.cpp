/*
 * Reduces each scan's slicer rows to compact metric rows and picks one level per scan to stand for
 * it. The choice narrows in steps: a preferred level, then one common to all scans, then one
 * common to baseline and reference, then each scan's own widest slice. Level 0 means "none"
 * throughout, which works because levels must be above 0 to qualify. noteSnapshotOverride stands
 * apart: it compares a cached value with the slice value and records when they disagree.
 */
#include "reports/longitudinal/SummarySlices.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace cranialreport {

namespace {

// Circumferences closer than this count as equal, so rounding noise cannot decide between two
// levels.
constexpr double kSameCircumference = 1e-9;

bool qualifies(const SliceMetricRow& row)
{
    return row.level > 0 && row.circumference > 0;
}

/// The running choice of the widest slice: larger circumference wins, a tie
/// within 1e-9 goes to the lower level.
class WidestChoice {
public:
    void offer(int level, double circumference)
    {
        // bestCommonLevel offers the judge's circumferences without checking them first, so the
        // check has to be here too.
        if (circumference <= 0)
            return;
        // A wider slice must win by more than the tie band. If level 30 holds 400.0 and level 20
        // then offers 400.0, the tie rule moves the choice to 20.
        const bool wider = best_ && circumference > best_->second + kSameCircumference;
        const bool tieLower
            = best_ && std::abs(circumference - best_->second) <= kSameCircumference && level < best_->first;
        if (!best_ || wider || tieLower)
            best_ = std::make_pair(level, circumference);
    }
    int level() const { return best_ ? best_->first : 0; }

private:
    std::optional<std::pair<int, double>> best_;
};

// The index is checked before it is used, so callers may pass -1 or an index past the end.
bool hasRows(const QList<QList<SliceMetricRow>>& scans, int index)
{
    return index >= 0 && index < scans.size() && !scans[index].isEmpty();
}

// The -1 for "no scan has rows" can go straight to bestCommonLevel, where hasRows rejects it and
// the level becomes 0.
int lastScanWithRows(const QList<QList<SliceMetricRow>>& scans)
{
    for (int i = static_cast<int>(scans.size()) - 1; i >= 0; --i)
        if (!scans[i].isEmpty())
            return i;
    return -1;
}

QList<int> qualifyingLevels(const QList<SliceMetricRow>& rows)
{
    QList<int> levels;
    for (const SliceMetricRow& row : rows)
        if (qualifies(row))
            levels << row.level;
    return levels;
}

} // namespace

QList<SliceMetricRow> extractSliceMetricRows(const QList<HeadSlicerSliceRow>& rows)
{
    QList<SliceMetricRow> metrics;
    metrics.reserve(rows.size());
    // The values are matched to the fields of SliceMetricRow by position. Nearly all are doubles,
    // so reordering the fields would mix up the metrics without a compile error. The circumference
    // is the hull perimeter.
    for (const HeadSlicerSliceRow& r : rows)
        metrics.append({r.roundedHeightMm, r.apChordMm, r.mlChordMm, r.diagonal1Mm, r.diagonal2Mm,
            r.hullPerimeterMm, r.slabVolumeMm3, r.q1VolumeMm3, r.q2VolumeMm3, r.q3VolumeMm3, r.q4VolumeMm3});
    return metrics;
}

int widestSliceLevel(const QList<SliceMetricRow>& rows)
{
    WidestChoice choice;
    for (const SliceMetricRow& row : rows)
        if (qualifies(row))
            choice.offer(row.level, row.circumference);
    return choice.level();
}

int bestCommonLevel(const QList<QList<SliceMetricRow>>& scans, const QList<int>& indices, int judgingIndex)
{
    QList<int> common;
    // Tells "no scan seen yet" from "nothing left in common". If emptiness were used instead, a
    // scan after an empty intersection would fill the list again.
    bool first = true;
    for (int index : indices) {
        // A scan without rows is passed over and does not empty the common set.
        if (!hasRows(scans, index))
            continue;
        const QList<int> levels = qualifyingLevels(scans[index]);
        if (first) {
            common = levels;
            first = false;
        } else {
            common.removeIf([&levels](int level) { return !levels.contains(level); });
        }
    }
    if (common.isEmpty() || !hasRows(scans, judgingIndex))
        return 0;

    WidestChoice choice;
    const QList<SliceMetricRow>& judge = scans[judgingIndex];
    // With common levels 30 and 40 and judge circumferences of 410 and 405, level 30 is chosen.
    // Other scans decide which levels are available, not which one wins.
    for (int level : common) {
        const auto row = std::find_if(
            judge.begin(), judge.end(), [level](const SliceMetricRow& r) { return r.level == level; });
        // The judge need not be among the listed scans, so it may lack a common level.
        if (row != judge.end())
            choice.offer(level, row->circumference);
    }
    return choice.level();
}

int commonSummaryLevel(const QList<QList<SliceMetricRow>>& scans, int judgingIndex)
{
    QList<int> all;
    for (int i = 0; i < scans.size(); ++i)
        all << i;
    const int judge = hasRows(scans, judgingIndex) ? judgingIndex : lastScanWithRows(scans);
    return bestCommonLevel(scans, all, judge);
}

QList<int> chooseSummarySlices(
    const QList<QList<SliceMetricRow>>& scans, int referenceIndex, int baselineIndex)
{
    QList<int> levels(scans.size(), 0);
    int common = commonSummaryLevel(scans, referenceIndex);
    // The pair is tried only when the whole series shares no level, for example because a third
    // scan has none of the pair's levels.
    if (baselineIndex != referenceIndex && baselineIndex >= 0 && common <= 0) {
        const int judge = hasRows(scans, referenceIndex) ? referenceIndex : lastScanWithRows(scans);
        common = bestCommonLevel(scans, {baselineIndex, referenceIndex}, judge);
    }
    for (int i = 0; i < scans.size(); ++i) {
        const QList<SliceMetricRow>& rows = scans[i];
        if (rows.isEmpty())
            continue;
        // Looks at the level alone; the circumference of that row is not tested here.
        const bool hasCommon = common > 0
            && std::any_of(
                rows.begin(), rows.end(), [common](const SliceMetricRow& r) { return r.level == common; });
        levels[i] = hasCommon ? common : widestSliceLevel(rows);
    }
    return levels;
}

QList<int> chooseSummarySlices(
    const QList<QList<SliceMetricRow>>& scans, int referenceIndex, int baselineIndex, int preferredLevel)
{
    // Scans without rows do not veto the preferred level, but a row there without a positive
    // circumference does.
    const bool everyScanHasIt = preferredLevel > 0
        && std::all_of(scans.begin(), scans.end(), [preferredLevel](const QList<SliceMetricRow>& rows) {
               return rows.isEmpty() || qualifyingLevels(rows).contains(preferredLevel);
           });
    // The test above also holds when no scan has rows, so that case is sent to the ordinary
    // choice.
    const bool anyRows = std::any_of(
        scans.begin(), scans.end(), [](const QList<SliceMetricRow>& rows) { return !rows.isEmpty(); });
    if (!everyScanHasIt || !anyRows)
        return chooseSummarySlices(scans, referenceIndex, baselineIndex);
    QList<int> levels(scans.size(), 0);
    for (qsizetype i = 0; i < scans.size(); ++i)
        if (!scans[i].isEmpty())
            levels[i] = preferredLevel;
    return levels;
}

bool noteSnapshotOverride(const SnapshotOverrideContext& context, std::optional<double> cachedValue,
    const QString& metricName, bool& overridden, double summaryValue, double band)
{
    if (!cachedValue)
        return false;
    const double difference = std::abs(*cachedValue - summaryValue);
    // Written as a negation so that a NaN difference also counts as no override. A difference
    // equal to the band keeps the cached value.
    if (!(difference > band))
        return false;
    // The flag is only ever set, never cleared, so the caller must start it at false.
    overridden = true;
    const auto twoDecimals = [](double value) { return QString::number(value, 'f', 2); };
    // All values go into one arg call, so a percent sign followed by a digit in the scan label is
    // not taken for a placeholder.
    const QString line
        = QStringLiteral(
            "%1%2: snapshot %3 vs özet kesit (+%4 mm) %5 — fark %6 > band %7; kesit değeri kullanıldı")
              .arg(context.scanLabel.isEmpty() ? QString() : context.scanLabel + QLatin1Char(' '), metricName,
                  twoDecimals(*cachedValue), QString::number(context.summary.level),
                  twoDecimals(summaryValue), twoDecimals(difference), twoDecimals(band));
    // Without a log the flag is still set and the result is still true.
    if (context.log)
        context.log->append(line);
    return true;
}

} // namespace cranialreport
