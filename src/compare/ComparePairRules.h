#pragma once

// The pure rules of the comparison workspace's measurements and summary: the
// A/B pair of panels, the slice levels a scan is measured at, the CVAI the
// summary uses for a scan, the verdict of the newest scan against the
// baseline, and a scan's measurement status line. Plain values in, plain
// values out, so the workspace and its tests call them alike. No state; any
// thread, except the texts, which read the interface language (main thread).

#include "core/HeadSlicerSliceRow.h"

#include <QList>
#include <QString>

class vtkPolyData;

/// Panel indexes named by the A/B selectors; the workspace starts with (0, 1).
struct ComparePair {
    int first = 0;
    int second = 1;
    bool operator==(const ComparePair&) const = default;
};

/// The pair made valid for `panelCount` panels: (0, 0) without panels, else
/// both clamped to the panels and, with more than one panel, apart (second
/// moves to first + 1, or first - 1 at the end).
ComparePair normaliseComparePair(ComparePair pair, int panelCount);
/// The pair after panel `removedIndex` went: later indexes move down one; an
/// index on the removed panel moves to the one before it (not below 0).
ComparePair adjustComparePairAfterRemoval(ComparePair pair, int removedIndex);
/// The user chose (first, second) in the selectors: with fewer than two panels
/// the pair is (0, 0); when both name the same panel, the selector the user
/// did not change moves to the next panel (the previous one at the end).
ComparePair selectComparePair(ComparePair pair, int panelCount, int first, int second, bool firstChanged);

/// 30, 40, 50, 60 and 70 mm.
QList<int> defaultSliceLevels();
/// The positive whole-millimetre levels of the rows, each once, ascending.
QList<int> sliceRowLevels(const QList<HeadSlicerSliceRow>& rows);
/// The positive levels of both lists, each once, ascending.
QList<int> mergeSliceLevels(const QList<int>& a, const QList<int>& b);
/// The levels (in their order) the surface spans with `marginMm` to spare at
/// the top: c > 0, c above the lowest z and c + margin at most the highest z
/// (mm, the aligned head frame). The range is that of the surface's cells, so
/// a stray point of a scan does not extend it; a mesh with points but no cells
/// uses its points. Empty for a null mesh or one without points.
QList<int> levelsWithinMesh(vtkPolyData* mesh, const QList<int>& levels, double marginMm);

/// The CVAI the comparison summary uses for one scan.
struct ScanCvai {
    double value = -1.0; ///< percent; negative when the slice's diagonals could not give one
    bool found = false; ///< a slice row or an asymmetry result gave a value
    bool fromSlice = false; ///< from the slice row at the summary level, not the asymmetry result
};
/// From the first row at `summaryLevel` (positive, with a positive
/// circumference): (max - min) / min of its diagonals x 100, or -1 when a
/// diagonal is not above 1e-6 or not finite. Otherwise the asymmetry result's
/// CVAI when `hasAsymmetry` and it is finite; otherwise not found.
ScanCvai scanCvai(
    const QList<HeadSlicerSliceRow>& rows, int summaryLevel, bool hasAsymmetry, double asymmetryCvai);

/// What the verdict of the newest scan against the baseline is judged on.
struct ComparisonVerdictInput {
    double baselineCvai = -1.0; ///< percent; negative: no data
    double currentCvai = -1.0;
    bool samePlane = false; ///< both from a slice at the same summary level
    bool sameDay = false; ///< both scans dated, on the same day
};
/// The report text key of the verdict: no data (a CVAI negative or not
/// finite), same day, different planes,
/// stable within the 0.5-point noise band (same class or at a class
/// boundary), a measurement change (same class, under 2.0 points), improving
/// or worsening (class limits 3.5, 6.25, 8.75 and 11).
const char* comparisonVerdictKey(const ComparisonVerdictInput& input);
/// "Reference T<b> → current T<n> · CVAI <v>→<a> · <verdict>" (one decimal),
/// with " · Δ baseline automatic: oldest scan" when the baseline is not
/// pinned. A CVAI without data reads "—", never "-1.0".
QString comparisonDeltaText(int baselineNumber, int currentNumber, const ComparisonVerdictInput& input,
    const QString& verdict, bool pinned);

/// Where a scan's slice rows came from (the per-scan cache's data sources).
enum class MeasurementSource { None = 0, Local = 1, Cloud = 2, MainFlow = 3 };

/// What the status line of one scan is made from.
struct ScanMeasurementState {
    bool cloudKey = false; ///< the scan key names a cloud scan
    int sliceRowCount = 0;
    int sliceSource = 0; ///< a MeasurementSource value
    bool cloudSnapshotKnown = false; ///< the cloud answered whether it holds measurements
    bool hasImages = false;
    int imagesSource = 0; ///< a MeasurementSource value
    bool pcaAlignmentOnly = false; ///< no stored alignment history was found
    bool measuring = false; ///< a local slice measurement runs
};
/// The status line and its kind (0 complete, 1 partial or in progress, 2 no
/// measurements): querying the cloud, computing, no measurements, or the
/// rows' source and count with the caveats (no views, panel views, PCA alignment).
struct MeasurementStatus {
    QString text;
    int kind = 2;
};
MeasurementStatus measurementStatusText(const ScanMeasurementState& state);
