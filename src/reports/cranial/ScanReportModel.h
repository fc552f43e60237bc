#pragma once

// What the clinician report and the parent summary print about one head scan
// (single-scan assessment) or two scans of one patient (A/B comparison): the
// slice rows by level with their derived indices, the maximum-circumference
// row, the summary slice (one level shared by both scans where possible), the
// flattened side, the ear shift, the head volumes, the frontal angle, the
// model views and the photographs.
//
// The model is built once per export by one of the two assemble functions on
// the exporting thread (the head-analysis caches it reads are process-wide and
// locked there), then read, never changed, by every output of the export. It
// owns copies of all its data and never refers back to a mesh.
//
// Frame: the aligned head, millimetres, z = 0 at the ear (Frankfurt) plane,
// x to the patient's right, y to the front; slice levels are whole millimetres
// above the ear plane; slab and quadrant volumes are mm³; ages are months.
//
// Bad input gets defaults, never an error: a missing mesh gives no contours,
// no measured rows and invalid volumes (the slicer's rows still count); an
// unknown date gives age -1 and keeps the caller's order.

#include "core/HeadSlicerSliceRow.h"
#include "infrastructure/connections/CranialPatientDemographics.h"
#include "reports/cranial/EarShiftEstimate.h"
#include "reports/cranial/SliceContours.h"
#include "reports/longitudinal/FlatteningSides.h"
#include "reports/longitudinal/ScalePlausibility.h"
#include "tools/headanalysis/HeadAnalysisBackends.h"
#include "tools/headanalysis/MeshVolumeMetrics.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace cranialreport {

/// One scan as the exporting workspace hands it over.
struct ScanReportInput {
    vtkSmartPointer<vtkPolyData> mesh; ///< the aligned head; may be null or empty
    QString label; ///< shown in the report
    QDate scanDate; ///< invalid when unknown
    bool dateFromUpload = false; ///< no acquisition date is known: scanDate is the upload date
    QList<HeadSlicerSliceRow> metrics; ///< the head slicer's rows
    QMap<QString, QImage> presetImages; ///< model views: "top", "front", "back", "right", "left"
    QMap<QString, QImage> manualImages; ///< clinical photographs by name
    HeadSlicerSliceRow maxSlice; ///< the widest slice, when the caller already knows it
    bool hasMaxSlice = false;
    EarLandmarks
        ears; ///< the placed ear landmarks (head frame); the ear shift is measured between them when valid
};

/// One slice level of one scan.
struct ScanReportSliceRow {
    int level = 0; ///< mm above the ear plane, at least 1
    double circumference = 0.0; ///< mm, at least 100
    double apLength = 0.0; ///< mm
    double mlWidth = 0.0; ///< mm
    double diagonal1 = 0.0; ///< right-front to left-back, mm
    double diagonal2 = 0.0; ///< left-front to right-back, mm
    double cephalicIndex = 0.0; ///< ML / AP x 100; 0 without an AP length
    double cva = -1.0; ///< longer - shorter diagonal, mm; -1 without both diagonals
    double cvai = -1.0; ///< CVA / shorter diagonal x 100; -1 without both diagonals
    bool hasQuadrants = false; ///< q1 + q2 + q3 + q4 > 1e-9
    double slabVolume = 0.0; ///< mm³ between slabFromLevel and level
    double q1 = 0.0; ///< front-right, mm³
    double q2 = 0.0; ///< front-left, mm³
    double q3 = 0.0; ///< back-left, mm³
    double q4 = 0.0; ///< back-right, mm³
    int slabFromLevel = 0; ///< level of the row below; 0 for the lowest row
    bool isMaxCircumference = false;
    bool measuredForReport = false; ///< measured while building the model (no volumes)
    std::vector<QPointF> contour; ///< slice outline (x, y mm); empty when not measured
};

/// One measured scan.
struct ScanReportScan {
    QString label;
    QDate scanDate; ///< as given, never replaced
    bool dateFromUpload = false; ///< scanDate is the upload date, printed as such and giving no interval
    double ageMonths = -1.0; ///< -1 when unknown
    double headHeightMm = 0.0; ///< ear plane to vertex; 0 without a mesh
    QList<ScanReportSliceRow> slices; ///< ascending, one row per level
    int maxCircumferenceLevel = 0; ///< level of the row marked isMaxCircumference; 0 = none
    double maxCircumferenceCm = 0.0;
    bool hasMaxCircumference = false;
    double tapeOfcCm = 0.0;
    bool hasTapeOfc = false;
    internal::MirrorDifference mirror; ///< of the summary row's contour
    internal::TpdEstimate earShift;
    headanalysis::MeshVolumeMetrics volumes;
    std::optional<headanalysis::trigonocephaly::TrigonocephalyMetrics> frontalAngle; ///< only when found
    QMap<QString, QImage> presetImages; ///< fitted into 900 x 900 px
    QMap<QString, QImage> manualImages; ///< fitted into 1200 x 1200 px
};

/// The report model of one export.
struct ScanReportModel {
    CranialPatientDemographics patient; ///< prepared (branding filled in, pseudonymised when enabled)
    bool isComparison = false;
    ScanReportScan current; ///< the single scan, or the later one of a pair
    ScanReportScan previous; ///< the earlier scan of a pair; defaults otherwise
    int currentSummaryLevel = 0; ///< 0 = none
    int previousSummaryLevel = 0; ///< 0 = none
    bool summaryLevelShared = true; ///< A/B: both summary levels are one level both scans have
    QList<int> levels; ///< single: current's levels; A/B: every level of either scan, ascending
    int intervalDays = -1; ///< A/B: previous to current date; -1 when unknown
    int sex = -1; ///< 0 female, 1 male, -1 unknown
    ScalePlausibilityInput plausibilityInput; ///< A/B: kept to repeat the check in the report language
    ScalePlausibility plausibility; ///< A/B: suppressStable makes every mm comparison untrusted
    FlatteningSides previousSides;
    FlatteningSides currentSides;
};

/// The single-scan model of a prepared patient record.
ScanReportModel assembleSingleScanModel(
    const CranialPatientDemographics& patient, const ScanReportInput& input);

/// The A/B model; the inputs are ordered with orderScanInputsByDate first.
ScanReportModel assembleComparisonModel(const CranialPatientDemographics& patient,
    const ScanReportInput& previousInput, const ScanReportInput& currentInput);

/// (earlier, later): (b, a) only when both dates are valid and b's is before
/// a's; otherwise the caller's order.
std::pair<ScanReportInput, ScanReportInput> orderScanInputsByDate(
    const ScanReportInput& a, const ScanReportInput& b);

/// Measures one scan: rows from the slicer (level >= 1, circumference >= 100 mm,
/// first of a level wins) with contours from the mesh, the maximum
/// circumference (marked or inserted as a row when `ensureMaxRow`), ear shift,
/// volumes, frontal angle and shrunk images. The age is taken at `ageDate`.
ScanReportScan measureReportScan(const ScanReportInput& input, const CranialPatientDemographics& patient,
    const QDate& ageDate, bool ensureMaxRow);

/// Level of the widest row (level > 0, circumference > 0, level in `allowed`
/// unless it is empty); of circumferences within 1e-9 the lower level; 0 when none.
int chooseSummaryLevel(const QList<ScanReportSliceRow>& rows, const QSet<int>& allowed = {});

/// A row measured on the mesh at `levelMm` (measuredForReport, no volumes);
/// empty for a null or empty mesh, a level <= 0, or a slice that is not found
/// or shorter than 100 mm.
std::optional<ScanReportSliceRow> sliceRowAtLevel(const vtkSmartPointer<vtkPolyData>& mesh, int levelMm);

/// Adds to `scan` a measured row for every level of `levels` it lacks (where
/// its mesh can be measured), then sorts its rows by level.
void completeSliceLevels(const QList<int>& levels, ScanReportScan& scan, const ScanReportInput& input);

/// The rows as samples of the scale plausibility check, same order.
QList<SliceMetricRow> sliceSamplesOf(const QList<ScanReportSliceRow>& rows);

/// The scan's row at exactly `levelMm`, or null. Valid while the scan is unchanged.
const ScanReportSliceRow* findSliceRow(const ScanReportScan& scan, int levelMm);

/// The flattened side of a summary row; all zero without a row.
FlatteningSides flatteningSidesOf(const ScanReportSliceRow* row);

/// The parent summary's trend: 0 not applicable, 1 stable (CVAI within 2
/// points), 2 improved, 3 worsened. Needs a plausible comparison on one shared
/// summary level with two distinct valid dates.
int parentTrend(const ScanReportModel& model);

} // namespace cranialreport
