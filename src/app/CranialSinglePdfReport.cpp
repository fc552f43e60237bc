#include "app/CranialSinglePdfReport.h"

#include "infrastructure/cranial/CranialCaptureSaveState.h"
#include "reports/cranial/ReportPreflight.h"
#include "reports/cranial/ScanReportModel.h"
#include "scene/ExportSettings.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/QmlSettingsService.h"
#include "scene/SettingsStore.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportServices.h"
#include "workspaces/GlobalContext.h"

#include <QDate>
#include <QDir>

#include <vtkPolyData.h>

namespace application {

namespace {

/// Longest wait for the background maximum-circumference scan of the head;
/// after it the model measures the head itself.
constexpr int kSinglePdfMaxScanWaitMs = 120000;

QString suggestedSinglePdfPath()
{
    return QDir(fileDialogFolder())
        .filePath(QStringLiteral("cranial_report_%1.pdf").arg(QDate::currentDate().toString(Qt::ISODate)));
}

bool singlePdfDarkMode()
{
    const QmlSettingsService* settings = SettingsStore::instance()->settingsService();
    return settings && settings->darkMode();
}

CranialSinglePdfReportSeams withProgramSteps(CranialSinglePdfReportSeams seams)
{
    if (!seams.askTarget)
        seams.askTarget = &askCranialReportTarget;
    if (!seams.preCheck)
        seams.preCheck = [](QWidget* parent, const CranialReportPreflightDialog::Collect& collect,
                             const CranialReportPreflightDialog::FixFunction& fix) {
            return CranialReportPreflightDialog::run(
                parent, CranialReportPreflightDialog::BeforeReport, collect, fix, singlePdfDarkMode());
        };
    if (!seams.askPatient)
        seams.askPatient = &askCranialPatientRecord;
    return seams;
}

} // namespace

cranialreport::ScanReportInput singlePdfReportInput(
    vtkPolyData* mesh, const CranialSinglePdfFlowRequestedEvent& request, const QDate& assessmentDate)
{
    cranialreport::ScanReportInput input;
    input.mesh = mesh;
    input.label = cranialreport::reportText(cranialreport::uiLang(), "csr_current");
    input.scanDate = assessmentDate;
    input.metrics = request.slices;
    input.presetImages = request.photos;
    input.manualImages = request.manualPhotos;
    if (request.leftEar && request.rightEar)
        input.ears = {*request.leftEar, *request.rightEar, true};
    return input;
}

CranialSinglePdfReportOutcome runCranialSinglePdfReport(QWidget* parent, vtkPolyData* mesh,
    const CranialSinglePdfFlowRequestedEvent& request, const CranialSinglePdfReportSeams& given)
{
    const CranialSinglePdfReportSeams seams = withProgramSteps(given);
    CranialSinglePdfReportOutcome outcome;
    const vtkSmartPointer<vtkPolyData> head = mesh; // kept alive through the dialogs' event loops
    const CranialPatientDemographics prefill = ortivex::ui::sessionPatientRecord(seams.scanKey);
    const std::optional<CranialReportTarget> target
        = seams.askTarget(parent, &prefill, Lang::tr("cmp_report_save_title"), suggestedSinglePdfPath());
    if (!target)
        return outcome;
    ortivex::ui::rememberSessionPatientRecord(seams.scanKey, target->patient);

    outcome.state = CranialSinglePdfReportOutcome::Stopped;
    CranialReportRunner runner(parent);
    runner.awaitAutoMaxScan(head, kSinglePdfMaxScanWaitMs);
    if (!runner.setStatus(Lang::tr("cmp_preflight_running")))
        return outcome;

    CranialReportExportRequest exportRequest;
    exportRequest.patient = target->patient;
    exportRequest.path = target->pdfPath;
    exportRequest.language = cranialreport::uiLang();

    // The scan as it stands now, dated with the record's assessment date;
    // taken again after every fix so the model never shows a stale record.
    const auto collectScan = [&] {
        exportRequest.scans = {singlePdfReportInput(head, request, exportRequest.patient.evalDate)};
    };
    collectScan();

    const auto preCheck = [&](cranialreport::ScanReportModel& model) {
        namespace preflight = cranialreport::preflight;
        const cranialreport::Lang language = exportRequest.language;
        const CranialReportPreflightDialog::Collect collect = [&] {
            const cranialreport::ScanReportInput& scan = exportRequest.scans.constFirst();
            preflight::ScanInfo info;
            info.label = scan.label;
            info.date = scan.scanDate;
            info.hasMeasurements = !model.current.slices.isEmpty();
            info.autoAxisOnly = request.headAligned.has_value() && !*request.headAligned;
            return preflight::checkScans({info}, false, language)
                + preflight::checkPatient(exportRequest.patient, language)
                + preflight::checkSliceData(model, language);
        };
        const CranialReportPreflightDialog::FixFunction fix = [&](const preflight::Issue& issue) {
            // Alignment is done on the head alignment page: the report waits.
            if (issue.fix == preflight::Align)
                return CranialReportPreflightDialog::Leave;
            if (issue.fix == preflight::PatientDetails || issue.fix == preflight::EnterDate) {
                // The scan's date is the record's assessment date: both are fixed in the record.
                if (const std::optional<CranialPatientDemographics> record
                    = seams.askPatient(parent, &exportRequest.patient)) {
                    exportRequest.patient = *record;
                    ortivex::ui::rememberSessionPatientRecord(seams.scanKey, *record);
                    collectScan();
                    model = buildCranialReportModel(exportRequest);
                }
            }
            return CranialReportPreflightDialog::Recheck;
        };
        runner.setDialogHidden(true);
        const bool proceed = seams.preCheck(parent, collect, fix);
        runner.setDialogHidden(false);
        return proceed && runner.setStatus(Lang::tr("cmp_report_generating_clinician_parent"));
    };
    const CranialReportExportResult result = runCranialReportExport(exportRequest, preCheck, seams.writer);
    return finishCranialReportRun(result, runner, outcome);
}

CranialSinglePdfReportOutcome finishCranialReportRun(
    const CranialReportExportResult& result, CranialReportRunner& runner, CranialSinglePdfReportOutcome outcome)
{
    if (result.cancelled)
        return outcome;
    if (!result.ok) {
        outcome.state = CranialSinglePdfReportOutcome::Failed;
        outcome.error = result.error;
        runner.finishWithError(result.error);
        return outcome;
    }
    outcome.state = CranialSinglePdfReportOutcome::Written;
    outcome.files = result.files;
    runner.finishWithFiles(result.files);
    return outcome;
}

void installCranialSinglePdfReport()
{
    infrastructure::cranial::CranialCaptureSaveState::setSinglePdfWriter(
        [](QWidget* parent, GlobalContext* context, vtkPolyData* mesh,
            const CranialSinglePdfFlowRequestedEvent& request) {
            CranialSinglePdfReportSeams seams;
            if (context && context->fileManager)
                seams.scanKey = QString::fromStdString(context->fileManager->lastLoadedVtpPath);
            runCranialSinglePdfReport(parent, mesh, request, seams);
        });
}

void removeCranialSinglePdfReport()
{
    infrastructure::cranial::CranialCaptureSaveState::setSinglePdfWriter({});
}

} // namespace application
