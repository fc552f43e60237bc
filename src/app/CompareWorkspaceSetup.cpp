#include "app/CompareWorkspaceSetup.h"
#include "app/FollowUpReportWriter.h"

#include "compare/ModelCompareWorkspace.h"
#include "reports/common/ReportText.h"
#include "reports/cranial/ReportPreflight.h"
#include "reports/cranial/ScanReportExport.h"
#include "reports/longitudinal/SummarySlices.h"
#include "scene/ExportSettings.h"
#include "scene/Lang.h"
#include "scene/QmlSettingsService.h"
#include "scene/SettingsStore.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportServices.h"

#include <QDir>

#include <algorithm>
#include <optional>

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
    input.scanDate = scan.scanDate;
    input.dateFromUpload = scan.dateFromUpload;
    input.ears = scan.ears;
    input.metrics = scan.sliceRows;
    input.presetImages = scan.views;
    input.manualImages = scan.manualImages;
    return input;
}

QList<cranialreport::ScanReportInput> compareReportInputs(const QList<CompareReportRequest::Scan>& scans)
{
    QList<cranialreport::ScanReportInput> inputs;
    for (const CompareReportRequest::Scan& scan : scans)
        inputs.append(compareReportInput(scan));
    return inputs;
}

/// The pre-check records the request gives, else those its scans show.
QList<cranialreport::preflight::ScanInfo> compareScanRecords(
    const CompareReportRequest& request, const QList<cranialreport::ScanReportInput>& scans)
{
    if (request.scanRecords)
        return request.scanRecords();
    QList<cranialreport::preflight::ScanInfo> records;
    for (const cranialreport::ScanReportInput& scan : scans) {
        cranialreport::preflight::ScanInfo info;
        info.label = scan.label;
        info.date = scan.scanDate;
        info.hasMeasurements = !scan.metrics.isEmpty();
        records.append(info);
    }
    return records;
}

} // namespace

CranialSinglePdfReportOutcome runCompareAbPdfReport(
    const CompareReportRequest& request, const CranialSinglePdfReportSeams& given)
{
    namespace preflight = cranialreport::preflight;
    CranialSinglePdfReportOutcome outcome;
    if (request.scans.isEmpty() || request.scans.size() > 2)
        return outcome;
    const bool comparison = request.scans.size() == 2;
    const auto askTarget = given.askTarget ? given.askTarget : &askCranialReportTarget;
    const auto askPatient = given.askPatient ? given.askPatient : &askCranialPatientRecord;
    const auto preCheck = given.preCheck
        ? given.preCheck
        : [](QWidget* parent, const CranialReportPreflightDialog::Collect& collect,
              const CranialReportPreflightDialog::FixFunction& fix) {
              return CranialReportPreflightDialog::run(
                  parent, CranialReportPreflightDialog::BeforeReport, collect, fix, compareReportDarkMode());
          };
    QWidget* parent = request.parent;
    std::optional<CranialReportTarget> target = request.target;
    if (!target) {
        const QString suggested
            = QDir(fileDialogFolder())
                  .filePath(Lang::tr(comparison ? "cmp_file_compare_pdf" : "cmp_file_single_pdf"));
        target = askTarget(parent, nullptr,
            Lang::tr(comparison ? "cmp_compare_pdf_dialog" : "cmp_single_pdf_dialog"), suggested);
    }
    if (!target)
        return outcome;

    outcome.state = CranialSinglePdfReportOutcome::Stopped;
    CranialReportExportRequest exportRequest;
    exportRequest.patient = target->patient;
    exportRequest.path = target->pdfPath;
    exportRequest.language = cranialreport::uiLang();
    exportRequest.scans = compareReportInputs(request.scans); // kept alive through the dialogs' event loops
    std::optional<CranialReportRunner> ownRunner;
    if (!request.runner) {
        ownRunner.emplace(parent);
        for (const cranialreport::ScanReportInput& scan : std::as_const(exportRequest.scans))
            ownRunner->awaitAutoMaxScan(scan.mesh, kCompareMaxScanWaitMs);
        if (!ownRunner->setStatus(Lang::tr("cmp_preflight_running")))
            return outcome;
    }
    CranialReportRunner& runner = request.runner ? *request.runner : *ownRunner;

    const auto check = [&](cranialreport::ScanReportModel& model) {
        const cranialreport::Lang language = exportRequest.language;
        const CranialReportPreflightDialog::Collect collect = [&] {
            return preflight::checkScans(
                       compareScanRecords(request, exportRequest.scans), comparison, language)
                + preflight::checkPatient(exportRequest.patient, language)
                + preflight::checkSliceData(model, language);
        };
        // After a fix the scans and the record are taken again and the model built anew.
        const auto rebuild = [&] {
            if (request.regather)
                exportRequest.scans = compareReportInputs(request.regather());
            if (std::all_of(exportRequest.scans.cbegin(), exportRequest.scans.cend(),
                    cranialreport::hasReportScanData))
                model = buildCranialReportModel(exportRequest);
        };
        const CranialReportPreflightDialog::FixFunction fix = [&](const preflight::Issue& issue) {
            if (issue.fix == preflight::PatientDetails) {
                if (const std::optional<CranialPatientDemographics> record
                    = askPatient(parent, &exportRequest.patient)) {
                    exportRequest.patient = *record;
                    // The next report of the current scan opens on the corrected record.
                    ortivex::ui::rememberSessionPatientRecord(request.scans.last().key, *record);
                    rebuild();
                }
                return CranialReportPreflightDialog::Recheck;
            }
            if (!request.fix)
                return CranialReportPreflightDialog::Recheck;
            if (request.fix(issue) == CranialReportPreflightDialog::Leave)
                return CranialReportPreflightDialog::Leave;
            rebuild();
            return CranialReportPreflightDialog::Recheck;
        };
        runner.setDialogHidden(true);
        const bool proceed = preCheck(parent, collect, fix);
        runner.setDialogHidden(false);
        return proceed && runner.setStatus(Lang::tr("cmp_report_generating_clinician_parent"));
    };
    CranialReportExportResult result = runCranialReportExport(exportRequest, check, given.writer);
    if (!result.ok && !result.cancelled)
        result.error = Lang::tr("cmp_pdf_failed").arg(result.error);
    return finishCranialReportRun(result, runner, outcome);
}

void runCompareReport(const CompareReportRequest& request)
{
    runCompareAbPdfReport(request);
}

namespace {

/// The comparison caption judges scans on the follow-up report's summary
/// slices and words its verdict as the reports do.
ModelCompareWorkspace::SummaryRules compareSummaryRules()
{
    ModelCompareWorkspace::SummaryRules rules;
    rules.summaryLevels
        = [](const QList<QList<HeadSlicerSliceRow>>& rows, int newest, int baseline, int preferredLevel) {
              QList<QList<cranialreport::SliceMetricRow>> metrics;
              for (const QList<HeadSlicerSliceRow>& scan : rows)
                  metrics.append(cranialreport::extractSliceMetricRows(scan));
              // On the newest head's widest slice, as the follow-up report judges them.
              return cranialreport::chooseSummarySlices(metrics, newest, baseline, preferredLevel);
          };
    rules.verdictText
        = [](const char* key) { return cranialreport::reportText(cranialreport::uiLang(), key); };
    rules.checkScans = [](const QList<cranialreport::preflight::ScanInfo>& scans, bool comparison) {
        return cranialreport::preflight::checkScans(scans, comparison, cranialreport::uiLang());
    };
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
