#include "app/CranialReportExport.h"

#include "reports/cranial/ScanReportExport.h"
#include "scene/Lang.h"

#include <algorithm>

namespace application {

cranialreport::ScanReportModel buildCranialReportModel(const CranialReportExportRequest& request)
{
    const QList<cranialreport::ScanReportInput>& scans = request.scans;
    return scans.size() == 1 ? cranialreport::buildSingleScanReportModel(request.patient, scans[0])
                             : cranialreport::buildAbReportModel(request.patient, scans[0], scans[1]);
}

CranialReportExportResult runCranialReportExport(const CranialReportExportRequest& request,
    const ReportModelCheck& proceed, const ScanReportPdfWriter& writer)
{
    CranialReportExportResult result;
    if (request.path.trimmed().isEmpty()) {
        result.error = Lang::tr("cmp_report_no_output_path");
        return result;
    }
    const QList<cranialreport::ScanReportInput>& scans = request.scans;
    if (scans.isEmpty() || scans.size() > 2
        || !std::all_of(scans.cbegin(), scans.cend(), cranialreport::hasReportScanData)) {
        result.error = Lang::tr("cmp_report_no_mesh_or_slices");
        return result;
    }
    cranialreport::ScanReportModel model = buildCranialReportModel(request);
    if (proceed && !proceed(model)) {
        result.cancelled = true;
        return result;
    }
    const QList<cranialreport::ReportOutput> outputs
        = cranialreport::reportOutputsFor(request.path, request.language);
    QString error;
    const bool ok = writer ? writer(model, outputs, &error)
                           : cranialreport::writeScanReportPdfs(model, outputs, &error);
    if (!ok) {
        result.error = error;
        return result;
    }
    result.ok = true;
    for (const cranialreport::ReportOutput& output : outputs)
        result.files << output.path;
    return result;
}

} // namespace application
