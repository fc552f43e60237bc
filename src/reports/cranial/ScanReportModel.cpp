/*
 * Measures one or two head scans and assembles the data that the reports print. Each scan first
 * gets its slicer rows, then its widest slice, then the whole-head measures; the assemble
 * functions then choose the summary level and derive the flattened side and mirror difference from
 * that row. A comparison also fills in levels that only one scan has, before it looks for a shared
 * level, and checks whether the two scans agree in scale. Rows are found by their whole-millimetre
 * level throughout, so each step that adds rows skips levels already present and sorts again.
 */
#include "reports/cranial/ScanReportModel.h"

#include "reports/cranial/SliceRowLookup.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/LongitudinalSliceData.h"
#include "reports/longitudinal/SummarySlices.h"
#include "tools/headanalysis/CranialIndices.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace cranialreport {

namespace {

constexpr double kMinRowCircumferenceMm = 100.0;
constexpr int kViewPixels = 900;
constexpr int kPhotoPixels = 1200;
constexpr double kFrontalSliceHeightMm = 40.0;
constexpr double kFrontalArmMm = 30.0;
constexpr double kStableCvaiPoints = 2.0;

bool meshHasPoints(const vtkSmartPointer<vtkPolyData>& mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

// The values are passed by position, so their order must match the fields of SliceMetricRow. Most
// are doubles, and a swapped pair would still compile.
SliceMetricRow metricRowOf(const ScanReportSliceRow& row)
{
    return {row.level, row.apLength, row.mlWidth, row.diagonal1, row.diagonal2, row.circumference,
        row.slabVolume, row.q1, row.q2, row.q3, row.q4};
}

/// A report row from a slicer row, with the derived indices of the summary
/// slices (one place computes cephalic index, CVA and CVAI for every report).
ScanReportSliceRow reportRowFrom(const HeadSlicerSliceRow& source)
{
    ScanReportSliceRow row;
    row.level = source.roundedHeightMm;
    row.circumference = source.hullPerimeterMm;
    row.apLength = source.apChordMm;
    row.mlWidth = source.mlChordMm;
    row.diagonal1 = source.diagonal1Mm;
    row.diagonal2 = source.diagonal2Mm;
    row.slabVolume = source.slabVolumeMm3;
    row.q1 = source.q1VolumeMm3;
    row.q2 = source.q2VolumeMm3;
    row.q3 = source.q3VolumeMm3;
    row.q4 = source.q4VolumeMm3;
    // The indices come from the row's own lengths, so the printed index and the printed lengths
    // belong to the same measurement.
    const SliceMetricRow metrics = metricRowOf(row);
    const SliceSummary summary = summariseSliceRow(&metrics);
    row.cephalicIndex = summary.cephalicIndex;
    row.cva = summary.cva;
    row.cvai = summary.cvai;
    row.hasQuadrants = summary.hasQuadrants;
    return row;
}

std::vector<QPointF> contourOf(const headanalysis::SliceMetrics& slice)
{
    std::vector<QPointF> contour;
    contour.reserve(slice.contour.size());
    for (const headanalysis::ContourPoint2& p : slice.contour)
        contour.emplace_back(p.x, p.y);
    return contour;
}

void sortByLevel(QList<ScanReportSliceRow>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
        [](const ScanReportSliceRow& a, const ScanReportSliceRow& b) { return a.level < b.level; });
}

// An unknown date or one before birth gives -1, while a scan on the day of birth gives 0; callers
// must therefore test for a negative age, not for zero.
double ageInMonths(const QDate& birthDate, const QDate& ageDate)
{
    if (!birthDate.isValid() || !ageDate.isValid() || ageDate < birthDate)
        return -1.0;
    return static_cast<double>(birthDate.daysTo(ageDate)) / kDaysPerMonth;
}

// Null pictures are dropped and small ones kept at their size; only larger ones shrink. A
// photograph of 3000 x 2000 with a limit of 1200 becomes 1200 x 800.
QMap<QString, QImage> fittedImages(const QMap<QString, QImage>& images, int maxPixels)
{
    QMap<QString, QImage> fitted;
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        if (it.value().isNull())
            continue;
        const QImage& image = it.value();
        fitted.insert(it.key(),
            std::max(image.width(), image.height()) > maxPixels
                ? image.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : image);
    }
    return fitted;
}

void addSlicerRows(const ScanReportInput& input, ScanReportScan& scan)
{
    const bool measurable = meshHasPoints(input.mesh);
    std::set<int> accepted;
    for (const HeadSlicerSliceRow& entry : input.metrics) {
        // The circumference test is written as a negated >= so that a NaN is refused too. It looks
        // at the slicer's own figure, before the mesh measurement replaces any values.
        if (entry.roundedHeightMm < 1 || accepted.count(entry.roundedHeightMm) > 0
            || !(entry.hullPerimeterMm >= kMinRowCircumferenceMm))
            continue;
        // A level is recorded only once a row has passed. If level 40 comes first with 80 mm and
        // again with 430 mm, the first is refused and the second still gets in.
        accepted.insert(entry.roundedHeightMm);
        // The row prints the head's own measure of its level (caliper widths,
        // as the cross-section panel shows them), so its CI and CVAI can be
        // worked out from its own AP, ML and diagonals.
        HeadSlicerSliceRow measured = entry;
        headanalysis::SliceMetrics slice;
        if (measurable) {
            slice = headanalysis::analyzeSliceAtHeightCached(input.mesh, entry.roundedHeightMm);
            takeSliceMeasure(measured, slice);
        }
        ScanReportSliceRow row = reportRowFrom(measured);
        if (slice.valid)
            row.contour = contourOf(slice);
        scan.slices << row;
    }
    // Sorting has to come before the slab links: levels 20, 40 and 60 get the lower bounds 0, 20
    // and 40. Rows measured later do not change these links, so if level 33 is added, row 40 still
    // starts its slab at 20, where its volume was taken.
    sortByLevel(scan.slices);
    for (qsizetype i = 1; i < scan.slices.size(); ++i)
        scan.slices[i].slabFromLevel = scan.slices[i - 1].level;
}

// A slice supplied by the caller wins and spares the scan of the whole mesh. Empty means that
// neither the caller nor the mesh gave one.
std::optional<HeadSlicerSliceRow> widestSliceOf(const ScanReportInput& input)
{
    if (input.hasMaxSlice)
        return input.maxSlice;
    if (!meshHasPoints(input.mesh))
        return std::nullopt;
    const headanalysis::MaxCircumferenceScanResult scanned
        = headanalysis::scanMaxCircumferenceCached(input.mesh);
    if (!scanned.found)
        return std::nullopt;
    return internal::sliceRowFromMeasurement(scanned.heightMm, scanned.slice);
}

/// Marks the row at the level of the widest slice, or measures and inserts a
/// row there. A row a few millimetres off is another plane: its CI and CVAI
/// are not the ones the cross-section panel shows for the head.
void ensureMaxCircumferenceRow(const ScanReportInput& input, int maxLevel, ScanReportScan& scan)
{
    for (ScanReportSliceRow& row : scan.slices) {
        if (row.level == maxLevel) {
            row.isMaxCircumference = true;
            scan.maxCircumferenceLevel = row.level;
            return;
        }
    }
    // If the plane cannot be measured, no row is marked and maxCircumferenceLevel stays 0,
    // although the scan may still carry a maximum circumference.
    std::optional<ScanReportSliceRow> measured = sliceRowAtLevel(input.mesh, maxLevel);
    if (!measured)
        return;
    measured->isMaxCircumference = true;
    scan.maxCircumferenceLevel = measured->level;
    scan.slices << std::move(*measured);
    sortByLevel(scan.slices);
}

// Needs scan.headHeightMm to be set already, since the ear shift is estimated from it. Without
// mesh points the fields keep their defaults.
void measureWholeHead(const ScanReportInput& input, ScanReportScan& scan)
{
    if (!meshHasPoints(input.mesh))
        return;
    scan.earShift = internal::earShiftOfHead(input.mesh, scan.headHeightMm, input.ears);
    scan.volumes = headanalysis::computeMeshVolumeMetrics(input.mesh, 0.5);
    const headanalysis::trigonocephaly::TrigonocephalyCalculator calculator(
        {.sliceHeightMm = kFrontalSliceHeightMm, .armLengthMm = kFrontalArmMm});
    const headanalysis::trigonocephaly::TrigonocephalyMetrics frontal = calculator.calculate(input.mesh);
    if (frontal.valid)
        scan.frontalAngle = frontal;
}

/// Summary level, mirror difference and flattened side of one scan.
void applySummary(ScanReportScan& scan, int level, FlatteningSides& sides)
{
    // Level 0 stands for no summary level and matches no row, because rows start at level 1; the
    // sides are then empty and the mirror difference keeps its default.
    const ScanReportSliceRow* row = findSliceRow(scan, level);
    sides = flatteningSidesOf(row);
    if (row)
        scan.mirror = internal::maxMirrorDifference(QList<QPointF>(row->contour.begin(), row->contour.end()));
}

// Head circumference in centimetres for the scale check: the measured maximum if there is one,
// otherwise the summary row converted from millimetres (432 mm gives 43.2), otherwise 0.
double ofcCmOf(const ScanReportScan& scan, int summaryLevel)
{
    if (scan.hasMaxCircumference)
        return scan.maxCircumferenceCm;
    if (const ScanReportSliceRow* row = findSliceRow(scan, summaryLevel))
        return row->circumference / 10.0;
    return 0.0;
}

void takeTapeOfc(const CranialPatientDemographics& patient, ScanReportScan& scan)
{
    if (patient.tapeOfcCm > 0) {
        scan.tapeOfcCm = patient.tapeOfcCm;
        scan.hasTapeOfc = true;
    }
}

// Only the current scan may borrow the evaluation date for its age. An undated previous scan keeps
// an unknown age, as that date does not describe it.
QDate currentAgeDate(const ScanReportInput& input, const CranialPatientDemographics& patient)
{
    return input.scanDate.isValid() ? input.scanDate : patient.evalDate;
}

QList<int> levelsOf(const ScanReportScan& scan)
{
    QList<int> levels;
    for (const ScanReportSliceRow& row : scan.slices)
        levels << row.level;
    return levels;
}

} // namespace

// The steps build on each other: the rows must exist before the widest slice can be matched to one
// of them, and the head height before the whole-head measures.
ScanReportScan measureReportScan(const ScanReportInput& input, const CranialPatientDemographics& patient,
    const QDate& ageDate, bool ensureMaxRow)
{
    ScanReportScan scan;
    scan.label = input.label;
    scan.scanDate = input.scanDate;
    scan.dateFromUpload = input.dateFromUpload && input.scanDate.isValid();
    scan.ageMonths = ageInMonths(patient.birthDate, ageDate);
    // Element 5 of the VTK bounds is the largest z. With z = 0 at the ear plane this is the height
    // of the vertex; a mesh wholly below the plane gives 0.
    if (meshHasPoints(input.mesh))
        scan.headHeightMm = std::max(0.0, input.mesh->GetBounds()[5]);

    addSlicerRows(input, scan);

    // The maximum circumference is recorded even when no row is wanted for it, so the previous
    // scan of a comparison has the figure without a marked row.
    if (const std::optional<HeadSlicerSliceRow> widest = widestSliceOf(input);
        widest && widest->roundedHeightMm > 0) {
        scan.maxCircumferenceCm = widest->hullPerimeterMm / 10.0;
        scan.hasMaxCircumference = true;
        if (ensureMaxRow)
            ensureMaxCircumferenceRow(input, widest->roundedHeightMm, scan);
    }

    measureWholeHead(input, scan);
    scan.presetImages = fittedImages(input.presetImages, kViewPixels);
    scan.manualImages = fittedImages(input.manualImages, kPhotoPixels);
    return scan;
}

ScanReportModel assembleSingleScanModel(
    const CranialPatientDemographics& patient, const ScanReportInput& input)
{
    ScanReportModel model;
    model.patient = patient;
    model.sex = parseSex(patient.gender);
    model.current = measureReportScan(input, patient, currentAgeDate(input, patient), true);
    takeTapeOfc(patient, model.current);
    // The marked widest row is preferred. The search among the rows is the fallback when no such
    // row could be marked or inserted, and it yields 0 when there are no rows at all.
    model.currentSummaryLevel = model.current.maxCircumferenceLevel > 0
        ? model.current.maxCircumferenceLevel
        : chooseSummaryLevel(model.current.slices);
    applySummary(model.current, model.currentSummaryLevel, model.currentSides);
    // Read after measuring, so that a row inserted for the widest slice appears among the levels.
    model.levels = levelsOf(model.current);
    return model;
}

// The caller must pass the earlier scan first; the order is not checked here, and a reversed dated
// pair would give a negative interval.
ScanReportModel assembleComparisonModel(const CranialPatientDemographics& patient,
    const ScanReportInput& previousInput, const ScanReportInput& currentInput)
{
    ScanReportModel model;
    model.patient = patient;
    model.isComparison = true;
    model.sex = parseSex(patient.gender);
    // Only the current scan gets a row at its widest slice. The previous one is then measured at
    // that same level below, which makes the two rows comparable.
    model.previous = measureReportScan(previousInput, patient, previousInput.scanDate, false);
    model.current = measureReportScan(currentInput, patient, currentAgeDate(currentInput, patient), true);
    takeTapeOfc(patient, model.current);

    // The set removes duplicates and sorts. Levels 20 and 40 in one scan and 20, 40 and 47 in the
    // other give 20, 40, 47, and the first scan is then measured at 47 if its mesh allows.
    std::set<int> all;
    for (const ScanReportScan* scan : {&model.previous, &model.current})
        for (const ScanReportSliceRow& row : scan->slices)
            all.insert(row.level);
    const QList<int> union_(all.begin(), all.end());
    completeSliceLevels(union_, model.previous, previousInput);
    completeSliceLevels(union_, model.current, currentInput);
    model.levels = union_;

    // Collected only after both scans were completed, so levels measured just now count as shared.
    // A level that one mesh could not supply drops out here but stays in model.levels.
    QSet<int> common;
    for (const ScanReportSliceRow& row : model.current.slices)
        if (findSliceRow(model.previous, row.level))
            common.insert(row.level);
    // The empty case needs its own branch: chooseSummaryLevel reads an empty set as no restriction
    // and would return a level that only one scan has.
    if (!common.isEmpty()) {
        // The plane of the current head's widest slice, the panel's, when both scans have it.
        const int widest = model.current.maxCircumferenceLevel;
        // A widest level of 0, meaning no marked row, is never in the set, so it falls through to
        // the widest shared row of the current scan.
        model.currentSummaryLevel
            = common.contains(widest) ? widest : chooseSummaryLevel(model.current.slices, common);
        model.previousSummaryLevel = model.currentSummaryLevel;
        model.summaryLevelShared = true;
    } else {
        model.currentSummaryLevel = chooseSummaryLevel(model.current.slices);
        model.previousSummaryLevel = chooseSummaryLevel(model.previous.slices);
        model.summaryLevelShared = false;
    }
    applySummary(model.previous, model.previousSummaryLevel, model.previousSides);
    applySummary(model.current, model.currentSummaryLevel, model.currentSides);

    // An upload date says when a file arrived, not when the head was scanned:
    // no interval is worked out from one, as in the follow-up report.
    if (model.previous.scanDate.isValid() && model.current.scanDate.isValid()
        && !model.previous.dateFromUpload && !model.current.dateFromUpload)
        model.intervalDays = static_cast<int>(model.previous.scanDate.daysTo(model.current.scanDate));

    // The scale check gets the completed rows of both scans. Ages are passed on only with a known
    // interval, because an age worked out from an upload date would be as unreliable as the
    // interval itself.
    ScalePlausibilityInput& check = model.plausibilityInput;
    check.baselineRows = sliceSamplesOf(model.previous.slices);
    check.currentRows = sliceSamplesOf(model.current.slices);
    check.baselineOfcCm = ofcCmOf(model.previous, model.previousSummaryLevel);
    check.currentOfcCm = ofcCmOf(model.current, model.currentSummaryLevel);
    check.pairDays = model.intervalDays;
    check.baselineAgeMonths = model.intervalDays >= 0 ? model.previous.ageMonths : -1.0;
    check.currentAgeMonths = model.intervalDays >= 0 ? model.current.ageMonths : -1.0;
    check.sex = model.sex;
    // The language is fixed here because the model serves outputs in several languages; the input
    // stays in the model so that an output can repeat the check in its own.
    model.plausibility = assessScalePlausibility(check, Lang::Tr);
    return model;
}

std::pair<ScanReportInput, ScanReportInput> orderScanInputsByDate(
    const ScanReportInput& a, const ScanReportInput& b)
{
    // Equal dates leave the caller's order as it is. The returned pair shares the meshes through
    // their smart pointers and does not copy the geometry.
    if (a.scanDate.isValid() && b.scanDate.isValid() && b.scanDate < a.scanDate)
        return {b, a};
    return {a, b};
}

int chooseSummaryLevel(const QList<ScanReportSliceRow>& rows, const QSet<int>& allowed)
{
    QList<SliceMetricRow> candidates;
    for (const ScanReportSliceRow& row : rows)
        if (allowed.isEmpty() || allowed.contains(row.level))
            candidates << metricRowOf(row);
    return widestSliceLevel(candidates);
}

std::optional<ScanReportSliceRow> sliceRowAtLevel(const vtkSmartPointer<vtkPolyData>& mesh, int levelMm)
{
    if (!meshHasPoints(mesh) || levelMm <= 0)
        return std::nullopt;
    const headanalysis::SliceMetrics slice = headanalysis::analyzeSliceAtHeightCached(mesh, levelMm);
    // The negated comparison also refuses a NaN perimeter. The limit is the one used for slicer
    // rows, so measured rows cannot bring in slices that would have been refused there.
    if (!slice.valid || !(slice.perimeterMm >= kMinRowCircumferenceMm))
        return std::nullopt;
    ScanReportSliceRow row = reportRowFrom(internal::sliceRowFromMeasurement(levelMm, slice));
    row.measuredForReport = true;
    row.contour = contourOf(slice);
    return row;
}

void completeSliceLevels(const QList<int>& levels, ScanReportScan& scan, const ScanReportInput& input)
{
    for (int level : levels) {
        if (findSliceRow(scan, level))
            continue;
        // A level that cannot be measured is left out without an error, so callers must look a row
        // up again and not assume that each requested level is present.
        if (std::optional<ScanReportSliceRow> row = sliceRowAtLevel(input.mesh, level))
            scan.slices << std::move(*row);
    }
    sortByLevel(scan.slices);
}

QList<SliceMetricRow> sliceSamplesOf(const QList<ScanReportSliceRow>& rows)
{
    QList<SliceMetricRow> samples;
    samples.reserve(rows.size());
    for (const ScanReportSliceRow& row : rows)
        samples << metricRowOf(row);
    return samples;
}

// The pointer leads into the scan's own list. Adding or sorting rows can leave it dangling or
// pointing at another level, so look the row up again after such a change.
const ScanReportSliceRow* findSliceRow(const ScanReportScan& scan, int levelMm)
{
    const auto it = std::find_if(scan.slices.cbegin(), scan.slices.cend(),
        [levelMm](const ScanReportSliceRow& row) { return row.level == levelMm; });
    return it == scan.slices.cend() ? nullptr : &*it;
}

FlatteningSides flatteningSidesOf(const ScanReportSliceRow* row)
{
    if (!row)
        return {};
    const SliceMetricRow metrics = metricRowOf(*row);
    return flatteningSidesOfRow(&metrics);
}

int parentTrend(const ScanReportModel& model)
{
    // Without a shared level the two CVAI values belong to different planes, and with a doubtful
    // scale even an apparently stable result would mislead, so no trend is given.
    if (!model.isComparison || !model.summaryLevelShared || model.plausibility.suppressStable)
        return 0;
    const QDate& from = model.previous.scanDate;
    const QDate& to = model.current.scanDate;
    if (!from.isValid() || !to.isValid() || from == to)
        return 0;
    const ScanReportSliceRow* previous = findSliceRow(model.previous, model.previousSummaryLevel);
    const ScanReportSliceRow* current = findSliceRow(model.current, model.currentSummaryLevel);
    // A CVAI of -1 marks missing diagonals and must not enter the subtraction: -1 against 0.5
    // would differ by 1.5 and pass as stable.
    if (!previous || !current || previous->cvai < 0 || current->cvai < 0)
        return 0;
    // From 8.0 to 6.5 the change is 1.5, which is stable; from 8.0 to 5.5 it is improved, and from
    // 5.0 to 7.5 worsened. A change of exactly 2.0 no longer counts as stable.
    if (std::abs(current->cvai - previous->cvai) < kStableCvaiPoints)
        return 1;
    return current->cvai < previous->cvai ? 2 : 3;
}

} // namespace cranialreport
