// The per-scan parts of the follow-up payload: the scan entries with their
// mirror check and ear-level shift, the axial slices with their overlay
// figure, the view and photo images and the age-CVAI trajectory.

#include "reports/cranial/EarShiftEstimate.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/cranial/SliceContours.h"
#include "reports/longitudinal/LongitudinalPayloadContext.h"
#include "reports/longitudinal/LongitudinalSliceData.h"
#include "reports/longitudinal/SummarySlices.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <QJsonArray>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <set>

namespace cranialreport::internal {

namespace {

constexpr int kMirrorMinContourPoints = 8;
constexpr int kOutlineMinContourPoints = 3;
const char* const kViewNames[] = {"front", "right", "left", "back", "top"};

bool scanMeshHasPoints(const CranialLongitudinalReportScan& scan)
{
    return scan.mesh && scan.mesh->GetNumberOfPoints() > 0;
}

QList<QPointF> contourPoints(const headanalysis::SliceMetrics& slice)
{
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(slice.contour.size()));
    for (const auto& p : slice.contour)
        points << QPointF(p.x, p.y);
    return points;
}

QString dateTimeText(const QDateTime& time, Lang language)
{
    return time.isValid() ? time.toString(dateFormat(language) + QStringLiteral(" HH:mm")) : QString();
}

QString dateSourceLabel(int source, Lang language)
{
    switch (source) {
    case 0:
        return QString();
    case 1:
        return reportText(language, "crp_user_order");
    case 2:
        return reportText(language, "crp_file_date");
    case 3:
        return reportText(language, "crp_upload_date");
    default:
        return reportText(language, "crp_no_date");
    }
}

QString dataSourceLabel(const LongitudinalPayloadContext& c, int i)
{
    const CranialLongitudinalReportScan& scan = c.scan(i);
    if (!scan.dataSourceLabel.isEmpty())
        return scan.dataSourceLabel;
    if (c.slices.local.value(i))
        return reportText(c.language, "clr_local_calc");
    if (!c.slices.rows.value(i).isEmpty())
        return reportText(c.language, "clr_cloud");
    return reportText(c.language, "clr_no_measurement");
}

/// The left-right mirror check of the scan's summary-slice contour.
void addMirror(const LongitudinalPayloadContext& c, int i, QJsonObject& entry)
{
    const int level = c.slices.summaryLevels.value(i);
    if (level < 1)
        return;
    const headanalysis::SliceMetrics slice = headanalysis::analyzeSliceAtHeightCached(c.scan(i).mesh, level);
    if (!slice.valid || slice.contour.size() < static_cast<std::size_t>(kMirrorMinContourPoints))
        return;
    const QList<QPointF> contour = contourPoints(slice);
    const MirrorDifference mirror = maxMirrorDifference(contour);
    if (!mirror.found)
        return;
    entry[QStringLiteral("mirror")] = QJsonObject {{QStringLiteral("maxDiffMm"), mirror.differenceMm},
        {QStringLiteral("region"), flattenedSideLabel(mirror, c.language)},
        {QStringLiteral("img"), pngDataUri(contourMirrorImage(contour, mirror, c.language))}};
}

/// The ear-level front-back shift (earShiftOfHead).
void addTpd(const CranialLongitudinalReportScan& scan, double headHeightMm, QJsonObject& entry)
{
    const TpdEstimate tpd = earShiftOfHead(scan.mesh, headHeightMm, scan.ears);
    if (!tpd.valid)
        return;
    entry[QStringLiteral("tpd")] = QJsonObject {{QStringLiteral("angleDeg"), tpd.angleDeg},
        {QStringLiteral("offsetMm"), tpd.shiftMm}, {QStringLiteral("rightForward"), tpd.rightForward},
        {QStringLiteral("fromLandmarks"), tpd.fromLandmarks}};
}

QJsonObject scanEntry(const LongitudinalPayloadContext& c, int i)
{
    const CranialLongitudinalReportScan& scan = c.scan(i);
    const Lang lang = c.language;
    QJsonObject e {{QStringLiteral("idx"), i}, {QStringLiteral("uuid"), scan.uuid},
        {QStringLiteral("fileName"), c.patient.anonymised ? QString() : scan.fileName},
        {QStringLiteral("label"), c.labelOf(i)},
        {QStringLiteral("scanDate"),
            scan.scanDate.isValid() ? scan.scanDate.toString(Qt::ISODate) : QString()},
        {QStringLiteral("dateSourceLabel"), dateSourceLabel(scan.dateSource, lang)},
        {QStringLiteral("dateIsFallback"), scan.dateSource != 0},
        {QStringLiteral("panelLabel"), scan.panelLabel},
        {QStringLiteral("ageMonths"), scan.ageMonths >= 0 ? scan.ageMonths : -1.0},
        {QStringLiteral("isBaseline"), i == std::max(c.baseline, 0)},
        {QStringLiteral("isCurrent"), i == std::max(c.current, 0)},
        {QStringLiteral("color"), scanSeriesColor(i, c.scanCount)},
        {QStringLiteral("sliceRowsLocal"), c.slices.local.value(i)},
        {QStringLiteral("needsAlignment"), c.slices.needsAlignment.value(i)},
        {QStringLiteral("viewsLocal"), scan.viewsLocal},
        {QStringLiteral("frankfurtAligned"), scan.frankfurtAligned},
        {QStringLiteral("vertexCount"), scan.vertexCount},
        {QStringLiteral("dataSourceLabel"), dataSourceLabel(c, i)},
        {QStringLiteral("snapshotId"), scan.snapshotId},
        {QStringLiteral("measuredAt"), dateTimeText(scan.measuredAt, lang)},
        {QStringLiteral("uploadedAt"), dateTimeText(scan.uploadedAt, lang)},
        {QStringLiteral("scanDateEdited"), scan.scanDateEdited}};
    if (!scanMeshHasPoints(scan))
        return e;
    const double headHeightMm = scan.mesh->GetBounds()[5];
    if (headHeightMm > 0)
        e[QStringLiteral("headHeightMm")] = headHeightMm;
    addMirror(c, i, e);
    addTpd(scan, headHeightMm, e);
    return e;
}

const HeadSlicerSliceRow* rowAt(const QList<HeadSlicerSliceRow>& rows, int level)
{
    const auto it = std::find_if(rows.begin(), rows.end(),
        [level](const HeadSlicerSliceRow& r) { return r.roundedHeightMm == level; });
    return it == rows.end() ? nullptr : &*it;
}

QJsonObject perScanRow(const LongitudinalPayloadContext& c, int i, int level)
{
    const HeadSlicerSliceRow* row = rowAt(c.slices.rows.value(i), level);
    if (!row)
        return {{QStringLiteral("hasData"), false},
            {QStringLiteral("needsAlignment"), c.slices.needsAlignment.value(i)}};
    // The row's indices by the one formula every report and the panel use.
    const SliceMetricRow metrics = extractSliceMetricRows({*row}).value(0);
    const SliceSummary summary = summariseSliceRow(&metrics);
    const double ci = summary.valid ? summary.cephalicIndex : 0.0;
    const double cva = summary.valid ? summary.cva : 0.0;
    const double cvai = summary.valid ? summary.cvai : 0.0;
    return {{QStringLiteral("hasData"), true},
        {QStringLiteral("source"),
            c.slices.local.value(i) ? QStringLiteral("local") : QStringLiteral("cloud")},
        {QStringLiteral("circumference"), row->hullPerimeterMm}, {QStringLiteral("ap"), row->apChordMm},
        {QStringLiteral("ml"), row->mlChordMm}, {QStringLiteral("diagonal1"), row->diagonal1Mm},
        {QStringLiteral("diagonal2"), row->diagonal2Mm}, {QStringLiteral("ci"), ci},
        {QStringLiteral("cva"), cva}, {QStringLiteral("cvai"), cvai},
        {QStringLiteral("vol"), row->slabVolumeMm3}, {QStringLiteral("q1"), row->q1VolumeMm3},
        {QStringLiteral("q2"), row->q2VolumeMm3}, {QStringLiteral("q3"), row->q3VolumeMm3},
        {QStringLiteral("q4"), row->q4VolumeMm3}};
}

QString overlayAt(const LongitudinalPayloadContext& c, int level)
{
    if (!c.deltasAllowed)
        return QString();
    QList<OutlineContour> outlines;
    for (int i = 0; i < c.scanCount; ++i) {
        const CranialLongitudinalReportScan& scan = c.scan(i);
        if (!scanMeshHasPoints(scan))
            continue;
        const headanalysis::SliceMetrics slice = headanalysis::analyzeSliceAtHeightCached(scan.mesh, level);
        if (!slice.valid || slice.contour.size() < static_cast<std::size_t>(kOutlineMinContourPoints))
            continue;
        outlines << OutlineContour {
            contourPoints(slice), scanSeriesColor(i, c.scanCount), false, i == c.current, scan.label};
    }
    return outlines.isEmpty() ? QString() : sliceOutlineSvg(outlines, c.language);
}

} // namespace

QJsonArray payloadScanEntries(const LongitudinalPayloadContext& context)
{
    QJsonArray list;
    for (int i = 0; i < context.scanCount; ++i)
        list.append(scanEntry(context, i));
    return list;
}

QJsonArray payloadAxialSlices(const LongitudinalPayloadContext& context)
{
    std::set<int> levels;
    for (const QList<HeadSlicerSliceRow>& rows : context.slices.rows)
        for (const HeadSlicerSliceRow& row : rows)
            if (row.roundedHeightMm >= 1)
                levels.insert(row.roundedHeightMm);
    const int summaryLevel = context.slices.summaryLevels.value(context.current);
    QJsonArray list;
    int previous = 0;
    for (int level : levels) {
        QJsonArray mmPerScan;
        QJsonArray perScan;
        for (int i = 0; i < context.scanCount; ++i) {
            mmPerScan.append(level);
            perScan.append(perScanRow(context, i, level));
        }
        list.append(QJsonObject {{QStringLiteral("nominalMm"), level},
            {QStringLiteral("slabFromMm"), previous}, {QStringLiteral("isSummary"), level == summaryLevel},
            {QStringLiteral("isAutoMax"),
                context.slices.autoSliceSynthetic && level == context.slices.autoSliceMm},
            {QStringLiteral("mmPerScan"), mmPerScan}, {QStringLiteral("perScan"), perScan},
            {QStringLiteral("overlaySvg"), overlayAt(context, level)}});
        previous = level;
    }
    return list;
}

QJsonObject payloadImages(const LongitudinalPayloadContext& context)
{
    QJsonArray views;
    for (const CranialLongitudinalReportScan& scan : context.snapshot.scans) {
        QJsonObject scanViews;
        for (const char* name : kViewNames) {
            const QImage image = scan.views.value(QLatin1String(name));
            if (!image.isNull())
                scanViews[QLatin1String(name)] = pngDataUri(image);
        }
        views.append(scanViews);
    }
    return {{QStringLiteral("views"), views}};
}

QJsonArray payloadPhotos(const LongitudinalPayloadContext& context)
{
    QJsonArray list;
    for (const CranialLongitudinalReportScan& scan : context.snapshot.scans) {
        QJsonArray photos;
        for (auto it = scan.photos.cbegin(); it != scan.photos.cend(); ++it) // QMap: ascending names
            if (!it.value().isNull())
                photos.append(QJsonObject {
                    {QStringLiteral("name"), it.key()}, {QStringLiteral("url"), pngDataUri(it.value())}});
        list.append(photos);
    }
    return list;
}

QJsonArray payloadAgeCvaiTrajectory(const LongitudinalPayloadContext& context)
{
    QJsonArray points;
    for (int i = 0; i < context.scanCount; ++i) {
        const double age = context.scan(i).ageMonths;
        const double cvai = context.scanCvai(i);
        if (age >= 0 && cvai >= 0)
            points.append(QJsonArray {age, cvai});
    }
    return points;
}

} // namespace cranialreport::internal
