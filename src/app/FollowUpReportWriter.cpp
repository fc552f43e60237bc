#include "app/FollowUpReportWriter.h"

#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/LongitudinalReportExport.h"

namespace application {

namespace {

QString sourceText(int sliceSource, cranialreport::Lang language)
{
    switch (sliceSource) {
    case 1:
        return cranialreport::reportText(language, "clr_local_calc");
    case 2:
        return cranialreport::reportText(language, "clr_cloud");
    case 3:
        return cranialreport::reportText(language, "clr_local_tools");
    default:
        return {};
    }
}

QString panelText(int panelIndex, cranialreport::Lang language)
{
    if (panelIndex == 0)
        return cranialreport::reportText(language, "clr_panel_current_scan");
    if (panelIndex == 1)
        return cranialreport::reportText(language, "clr_panel_previous_scan");
    if (panelIndex >= 2)
        return cranialreport::reportText(language, "clr_panel_nth_scan").arg(panelIndex + 1);
    return {};
}

QString alignmentMethod(int origin)
{
    switch (origin) {
    case 1:
        return QStringLiteral("frankfurt-history");
    case 2:
        return QStringLiteral("pca-only");
    case 3:
        return QStringLiteral("rur-pipeline");
    default:
        return {};
    }
}

CranialLongitudinalReportScan reportScan(
    const FollowUpReportScan& scan, const QDate& birth, cranialreport::Lang language)
{
    CranialLongitudinalReportScan out;
    out.uuid = scan.cloudKey;
    out.fileName = scan.label;
    out.label = scan.timePoint;
    out.scanDate = scan.scanDate;
    out.dateSource = scan.dateOrigin;
    out.scanDateEdited = scan.dateUserSet;
    out.uploadedAt = scan.addedAt;
    out.dataSourceLabel = sourceText(scan.sliceSource, language);
    out.ageMonths = cranialreport::ageMonthsBetween(birth, scan.scanDate);
    out.isReference = scan.baseline;
    out.panelLabel = panelText(scan.panelIndex, language);
    out.mesh = scan.mesh;
    out.frankfurtAligned = scan.alignmentOrigin == 1 || scan.alignmentOrigin == 3;
    out.alignmentMethod = alignmentMethod(scan.alignmentOrigin);
    out.vertexCount = scan.vertexCount;
    out.sliceRowsLocal = scan.sliceSource == 1;
    out.viewsLocal = scan.imagesSource == 1;
    if (scan.anthropometry)
        out.anthropometry = {true, scan.anthropometry->circumference, scan.anthropometry->cephalicIndex};
    if (scan.asymmetry)
        out.asymmetry = {true, scan.asymmetry->difference, scan.asymmetry->cvai};
    if (scan.volume)
        out.volume = {true, scan.volume->valid, scan.volume->totalVolumeCm3};
    out.sliceRows = scan.sliceRows;
    out.views = scan.views;
    out.photos = scan.photos;
    out.ears = scan.ears;
    return out;
}

} // namespace

CranialLongitudinalReportSnapshot followUpSnapshot(
    const FollowUpReportRequest& request, cranialreport::Lang language)
{
    CranialLongitudinalReportSnapshot snapshot;
    for (const FollowUpReportScan& scan : request.scans)
        snapshot.scans.append(reportScan(scan, request.patient.birthDate, language));
    snapshot.baselineIndex = request.baselineIndex;
    snapshot.autoMaxSlice = request.autoMaxSlice;
    return snapshot;
}

FollowUpReportResult writeFollowUpReportPdf(const FollowUpReportRequest& request)
{
    const cranialreport::Lang language = cranialreport::uiLang();
    FollowUpReportResult result;
    result.ok
        = cranialreport::writeLongitudinalReportPdf(request.patient, followUpSnapshot(request, language),
            request.outputPath, &result.error, language, request.includeAutoSummary);
    if (result.ok)
        result.error.clear();
    return result;
}

void installFollowUpReportWriter()
{
    setFollowUpReportWriter(&writeFollowUpReportPdf);
}

void removeFollowUpReportWriter()
{
    setFollowUpReportWriter({});
}

} // namespace application
