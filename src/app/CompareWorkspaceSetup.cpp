#include "app/CompareWorkspaceSetup.h"
#include "app/FollowUpReportWriter.h"

#include "compare/ModelCompareWorkspace.h"
#include "reports/common/ReportText.h"
#include "reports/cranial/ReportPreflight.h"
#include "reports/longitudinal/SummarySlices.h"
#include "scene/ExportSettings.h"
#include "scene/Lang.h"
#include "scene/QmlSettingsService.h"
#include "scene/SettingsStore.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportServices.h"

#include <QDir>

#include <vtkPolyData.h>

namespace application {

namespace {

/// Longest wait for a running maximum-circumference scan of a compared head.
constexpr int kCompareMaxScanWaitMs = 20000;

bool compareReportDarkMode()
{
    const QmlSettingsService* settings = SettingsStore::instance()->settingsService();
    return settings && settings->darkMode();
}

cranialreport::ScanReportInput compareReportInput(const CompareReportRequest::Scan& scan)
{
    cranialreport::ScanReportInput input;
    input.mesh = scan.mesh;
    input.label = scan.label;
    input.manualImages = scan.manualImages;
    return input;
}

} // namespace

CranialSinglePdfReportOutcome runCompareAbPdfReport(
    const CompareReportRequest& request, const CranialSinglePdfReportSeams& given)
{
    CranialSinglePdfReportOutcome outcome;
    if (request.scans.size() != 2)
        return outcome;
    const auto askTarget = given.askTarget ? given.askTarget : &askCranialReportTarget;
    const auto preCheck = given.preCheck
        ? given.preCheck
        : [](QWidget* parent, const CranialReportPreflightDialog::Collect& collect,
              const CranialReportPreflightDialog::FixFunction& fix) {
              return CranialReportPreflightDialog::run(
                  parent, CranialReportPreflightDialog::BeforeReport, collect, fix, compareReportDarkMode());
          };
    QWidget* parent = request.parent;
    const QString suggested = QDir(fileDialogFolder()).filePath(Lang::tr("cmp_file_compare_pdf"));
    const std::optional<CranialReportTarget> target
        = askTarget(parent, nullptr, Lang::tr("cmp_compare_pdf_dialog"), suggested);
    if (!target)
        return outcome;

    outcome.state = CranialSinglePdfReportOutcome::Stopped;
    CranialReportExportRequest exportRequest;
    exportRequest.patient = target->patient;
    exportRequest.path = target->pdfPath;
    exportRequest.language = cranialreport::uiLang();
    for (const CompareReportRequest::Scan& scan : request.scans)
        exportRequest.scans.append(compareReportInput(scan)); // kept alive through the dialogs' event loops
    CranialReportRunner runner(parent);
    for (const cranialreport::ScanReportInput& scan : std::as_const(exportRequest.scans))
        runner.awaitAutoMaxScan(scan.mesh, kCompareMaxScanWaitMs);
    if (!runner.setStatus(Lang::tr("cmp_preflight_running")))
        return outcome;

    const auto check = [&](const cranialreport::ScanReportModel& model) {
        const cranialreport::Lang language = exportRequest.language;
        const CranialReportPreflightDialog::Collect collect = [&] {
            QList<cranialreport::preflight::ScanInfo> scans;
            for (const cranialreport::ScanReportInput& scan : std::as_const(exportRequest.scans)) {
                cranialreport::preflight::ScanInfo info;
                info.label = scan.label;
                info.date = scan.scanDate;
                scans.append(info);
            }
            scans[0].hasMeasurements = !model.previous.slices.isEmpty();
            scans[1].hasMeasurements = !model.current.slices.isEmpty();
            return cranialreport::preflight::checkScans(scans, true, language)
                + cranialreport::preflight::checkPatient(exportRequest.patient, language)
                + cranialreport::preflight::checkSliceData(model, language);
        };
        runner.setDialogHidden(true);
        // The comparison offers no fixes here: its scans are prepared in their panels.
        const bool proceed = preCheck(parent, collect, {});
        runner.setDialogHidden(false);
        return proceed && runner.setStatus(Lang::tr("cmp_report_generating_clinician_parent"));
    };
    const CranialReportExportResult result = runCranialReportExport(exportRequest, check, given.writer);
    return finishCranialReportRun(result, runner, outcome);
}

void runCompareReport(const CompareReportRequest& request)
{
    if (request.kind == CompareReportRequest::Kind::Compare) {
        runCompareAbPdfReport(request);
        return;
    }
    if (request.scans.isEmpty() || !request.scans.first().mesh)
        return;
    CranialSinglePdfFlowRequestedEvent flow;
    flow.manualPhotos = request.scans.first().manualImages;
    runCranialSinglePdfReport(request.parent, request.scans.first().mesh, flow);
}

namespace {

/// The comparison caption judges scans on the follow-up report's summary
/// slices and words its verdict as the reports do.
ModelCompareWorkspace::SummaryRules compareSummaryRules()
{
    ModelCompareWorkspace::SummaryRules rules;
    rules.summaryLevels = [](const QList<QList<HeadSlicerSliceRow>>& rows, int newest, int baseline) {
        QList<QList<cranialreport::SliceMetricRow>> metrics;
        for (const QList<HeadSlicerSliceRow>& scan : rows)
            metrics.append(cranialreport::extractSliceMetricRows(scan));
        return cranialreport::chooseSummarySlices(metrics, newest, baseline);
    };
    rules.verdictText
        = [](const char* key) { return cranialreport::reportText(cranialreport::uiLang(), key); };
    return rules;
}

} // namespace

void installCompareWorkspace()
{
    ModelCompareWorkspace::setSummaryRules(compareSummaryRules());
    CompareWorkspaceView::setFactory([](EventBus* bus, const std::string& key, QWidget* parent) {
        return static_cast<CompareWorkspaceView*>(new ModelCompareWorkspace(bus, key, parent));
    });
    ModelCompareWorkspace::setReportExporter(&runCompareReport);
    installFollowUpReportWriter();
}

void removeCompareWorkspace()
{
    CompareWorkspaceView::setFactory({});
    ModelCompareWorkspace::setReportExporter({});
    ModelCompareWorkspace::setSummaryRules({});
    removeFollowUpReportWriter();
}

} // namespace application
