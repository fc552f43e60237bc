// The report actions of the comparison workspace: the refusals before any
// work, the file dialog, the preparation of every scan of the report (cloud
// images, missing slice rows, the panel's views, a running
// maximum-circumference scan), the pre-check's records and fixes, and the
// hand-over to the program's report export and follow-up writer.
//
// Every export is one sequence on the main thread whose waits run local
// event loops: panels may be removed or loaded meanwhile, so each step after
// a wait finds its scans again by key and holds nothing else across it.

#include "compare/ModelCompareWorkspace.h"

#include "compare/ComparePairRules.h"
#include "compare/ScanSliceMeasurement.h"
#include "compare/StandardViewCapture.h"
#include "compare/TimelineStrip.h"
#include "core/EventBus.h"
#include "core/HeadClinicalEvents.h"
#include "scene/ExportSettings.h"
#include "scene/Lang.h"
#include "scene/StorageEvents.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "ui/dialogs/CranialReportServices.h"

#include <QDir>
#include <QFileInfo>

#include <vtkPolyData.h>

#include <algorithm>
#include <utility>

namespace {

ModelCompareWorkspace::ReportExporter& installedReportExporter()
{
    static ModelCompareWorkspace::ReportExporter exporter;
    return exporter;
}

bool hasPoints(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

} // namespace

ModelCompareWorkspace::ReportExporter ModelCompareWorkspace::setReportExporter(ReportExporter exporter)
{
    return std::exchange(installedReportExporter(), std::move(exporter));
}

// ---- preparing a scan ----

bool ModelCompareWorkspace::prepareScanForReport(
    const QString& key, const QString& label, CranialReportRunner& runner)
{
    int slot = slotOfKey(key);
    if (slot < 0)
        return !runner.isCancelled();

    // The cloud's images are fetched again only for a scan whose earlier
    // lookup was answered and which may still have better pictures there.
    const auto cloudImagesWanted = [this, &key](int index) {
        if (!bus_ || !isCloudScanKey(key) || index < 0 || !scanSlots_[index].cloudMeasurementsReceived)
            return false;
        const ScanDerivedData* data = scanDataById_.findScanData(key);
        if (!data)
            return true;
        const bool cloudHasNothing = data->cloudSnapshot.has_value() && !*data->cloudSnapshot;
        const bool haveCloudViews = data->imagesSource == DataSourceCloud && !data->images.isEmpty();
        return !cloudHasNothing && !haveCloudViews;
    };
    // A failed lookup records that the cloud gave nothing, so a retry the
    // user asked for downloads again without asking the cache.
    bool retry = false;
    while (retry || cloudImagesWanted(slot)) {
        retry = false;
        if (!runner.setStatus(Lang::tr("cmp_report_downloading_cloud_for").arg(label)))
            return false;
        slot = slotOfKey(key); // the status shown, events ran
        if (slot < 0)
            return true;
        bool done = false;
        bool ok = false;
        const int context = slot;
        const QMetaObject::Connection ready = connect(
            this, &ModelCompareWorkspace::cranialImagesReady, this, [&done, &ok, context](int answered) {
                if (answered == context)
                    done = ok = true;
            });
        const QMetaObject::Connection failed = connect(
            this, &ModelCompareWorkspace::cranialImagesFailed, this, [&done, context](int answered) {
                if (answered == context)
                    done = true;
            });
        CranialImagesDownloadRequestedEvent request;
        request.meshFilename = scanSlots_[slot].displayName;
        request.meshUploadId = key;
        request.slot = slot;
        bus_->publish(request);
        // An answer comes under the panel's index at that time: a panel
        // removed meanwhile ends the wait as well.
        runner.waitUntil([&] { return done || slotOfKey(key) != context; }, kCloudImagesWaitMs);
        disconnect(ready);
        disconnect(failed);
        if (runner.isCancelled())
            return false;
        slot = slotOfKey(key);
        if (slot < 0)
            return true; // removed meanwhile: the caller finds no mesh and says so
        if (ok)
            break;
        if (!done && slot != context) {
            retry = true; // moved to another panel: asked again under its new index
            continue;
        }
        const int choice = runner.askCloudFailureChoice(label);
        if (choice == 1)
            break; // the local data will do
        if (choice != 0)
            return false;
        retry = true;
    }

    if (!runner.setStatus(Lang::tr("cmp_report_preparing_metrics_for").arg(label)))
        return false;
    slot = slotOfKey(key);
    if (slot < 0)
        return true;
    measureForReport(slot, key);
    renderPanelViews(slot, false);
    const vtkSmartPointer<vtkPolyData> mesh = scanSlots_[slot].mesh; // alive through the wait
    if (mesh)
        runner.awaitAutoMaxScan(mesh, kMaxScanWaitMs);
    return !runner.isCancelled();
}

void ModelCompareWorkspace::measureForReport(int slot, const QString& key)
{
    const ScanSlot& scan = scanSlots_[slot];
    ScanDerivedData& data = scanDataById_.scanData(key);
    // Rows of the cloud or the main flow are the better measurement, even when stale.
    if (data.sliceSource == DataSourceCloud || data.sliceSource == DataSourceMainFlow || !scan.mesh)
        return;
    if (!data.sliceRows.isEmpty() && data.sliceRevision == data.meshRevision)
        return;
    const int revision = data.meshRevision;
    int widest = 0;
    const QList<int> levels = levelsWithinMesh(scan.mesh, reportSliceLevels(key), kSliceLevelMarginMm);
    const QList<HeadSlicerSliceRow> rows = measureSliceRows(scan.mesh, levels, nullptr, &widest);
    if (!rows.isEmpty() && scanDataById_.setSliceRows(key, rows, DataSourceLocal, revision))
        scanDataById_.scanData(key).widestLevelMm = widest;
    scanDataById_.scanData(key).askedLevels = levels;
    // A background measurement of the key that finishes later is older than these rows.
    sliceRequestIds_.insert(key, ++nextSliceRequestId_);
    slicesInFlight_.remove(key);
    refreshComparisonSummary();
}

// ---- what a report gets of a scan ----

CompareReportRequest::Scan ModelCompareWorkspace::gatherScanReportInput(
    const QString& key, const char* labelKey) const
{
    CompareReportRequest::Scan scan;
    scan.key = key;
    scan.label = Lang::tr(labelKey);
    const int slot = slotOfKey(key);
    if (slot < 0)
        return scan;
    const ScanSlot& source = scanSlots_[slot];
    if (source.loaded)
        scan.mesh = source.mesh;
    scan.name = source.displayName.isEmpty() ? Lang::tr("cmp_default_scan_file") : source.displayName;
    if (const int entry = series_.indexOf(key); entry >= 0) {
        // The date the follow-up report prints for the scan, so every report names it alike.
        const ScanSeriesEntry& dated = series_.at(entry);
        scan.scanDate = dated.effectiveDate();
        scan.dateFromUpload = !dated.scanDate.isValid() && scan.scanDate.isValid();
    }
    if (const ScanDerivedData* data = scanDataById_.findScanData(key)) {
        scan.sliceRows = data->sliceRows;
        scan.manualImages = data->manualImages;
    }
    scan.views = reportViewsOf(key, scanDataById_.findScanData(key));
    if (scan.manualImages.isEmpty() && key == mainFlowKey_ && cranialImagesProvider_)
        scan.manualImages = cranialImagesProvider_(); // the photos of this session's head
    scan.ears = placedEars(key); // the ear shift between them, as the head analysis report measures it
    return scan;
}

CompareReportRequest::Scan ModelCompareWorkspace::panelReportInput(int index, CranialReportRunner& runner)
{
    CompareReportRequest::Scan scan;
    const ScanSlot& slot = scanSlots_[index];
    const vtkSmartPointer<vtkPolyData> mesh = slot.mesh;
    scan.mesh = mesh;
    scan.name = slot.displayName.isEmpty() ? Lang::tr("cmp_default_scan_file") : slot.displayName;
    scan.label = Lang::tr("cmp_scan_generic");
    scan.sliceRows
        = measureSliceRows(mesh, levelsWithinMesh(mesh, defaultSliceLevels(), kSliceLevelMarginMm));
    scan.views = captureReportViews(index);
    runner.awaitAutoMaxScan(mesh, kMaxScanWaitMs);
    return scan;
}

QList<cranialreport::preflight::ScanInfo> ModelCompareWorkspace::preflightScanRecords(
    const QStringList& keys) const
{
    QList<cranialreport::preflight::ScanInfo> records;
    for (const QString& key : keys) {
        cranialreport::preflight::ScanInfo record;
        const int entry = series_.indexOf(key);
        const int slot = slotOfKey(key);
        if (entry >= 0) {
            record.label = QStringLiteral("T%1 · %2").arg(entry + 1).arg(series_.at(entry).label);
            record.date = series_.at(entry).scanDate;
        } else if (slot >= 0) {
            record.label = scanSlots_[slot].displayName;
        }
        const ScanDerivedData* data = scanDataById_.findScanData(key);
        record.autoAxisOnly = data && data->alignmentOrigin == AlignmentOriginNoHistory;
        record.hasMeasurements = data && !data->sliceRows.isEmpty();
        if (!record.hasMeasurements && slot >= 0)
            record.hasMeasurements = scanSlots_[slot].loaded && scanSlots_[slot].mesh;
        records.append(record);
    }
    return records;
}

QStringList ModelCompareWorkspace::loadedSeriesKeys() const
{
    QStringList keys;
    for (const ScanSeriesEntry& entry : series_.entries()) {
        if (entry.loaded && !entry.id.isEmpty())
            keys.append(entry.id);
    }
    return keys;
}

// ---- the pre-check ----

CranialReportPreflightDialog::FixResult ModelCompareWorkspace::applyPreflightFix(
    const cranialreport::preflight::Issue& issue, const QStringList& keys)
{
    namespace preflight = cranialreport::preflight;
    QString key = issue.scanIndex >= 0 && issue.scanIndex < keys.size() ? keys[issue.scanIndex] : QString();
    if (key.isEmpty() && issue.fix == preflight::EnterDate && !keys.isEmpty()) {
        const auto undated = std::find_if(keys.cbegin(), keys.cend(), [this](const QString& k) {
            const int entry = series_.indexOf(k);
            return entry >= 0 && !series_.at(entry).scanDate.isValid();
        });
        key = undated != keys.cend() ? *undated : keys.first();
    }
    const int entry = series_.indexOf(key);
    if (entry < 0)
        return CranialReportPreflightDialog::Recheck;
    if (issue.fix == preflight::EnterDate) {
        editScanDate(entry);
        return CranialReportPreflightDialog::Recheck;
    }
    if (issue.fix == preflight::Align) {
        const int slot = slotOfKey(key);
        if (slot >= 0)
            requestToolSession(slot);
        // Handed to the main flow: its head alignment step opens, the report waits.
        return mainFlowCloudKey_.isEmpty() ? CranialReportPreflightDialog::Recheck
                                           : CranialReportPreflightDialog::Leave;
    }
    return CranialReportPreflightDialog::Recheck;
}

bool ModelCompareWorkspace::runPreflightDialog(CranialReportPreflightDialog::Mode mode,
    const CranialReportPreflightDialog::Collect& collect,
    const CranialReportPreflightDialog::FixFunction& fix)
{
    if (preflightDialog_)
        return preflightDialog_(this, mode, collect, fix);
    return CranialReportPreflightDialog::run(this, mode, collect, fix, darkMode_);
}

void ModelCompareWorkspace::onPreflightReviewRequested()
{
    const QStringList keys = loadedSeriesKeys();
    runPreflightDialog(
        CranialReportPreflightDialog::Review, [this, keys] { return preflightIssues(keys, keys.size() > 1); },
        [this, keys](
            const cranialreport::preflight::Issue& issue) { return applyPreflightFix(issue, keys); });
    refreshComparisonSummary();
}

// ---- exports ----

bool ModelCompareWorkspace::runReportExport(const CompareReportRequest& request)
{
    const ReportExporter exporter = installedReportExporter(); // a copy: the export runs event loops
    if (!exporter)
        return false;
    exporter(request);
    return true;
}

std::optional<CranialReportTarget> ModelCompareWorkspace::askReportTarget(
    const QString& title, const QString& suggested, const QString& scanKey)
{
    if (reportTargetDialog_)
        return reportTargetDialog_(this, title, suggested);
    const CranialPatientDemographics prefill = ortivex::ui::sessionPatientRecord(scanKey);
    std::optional<CranialReportTarget> target
        = askCranialReportTarget(this, &prefill, title, QDir(fileDialogFolder()).filePath(suggested));
    if (target)
        ortivex::ui::rememberSessionPatientRecord(scanKey, target->patient);
    return target;
}

void ModelCompareWorkspace::onExportCranialReport()
{
    if (series_.loadedCount() >= 3)
        exportLongitudinalReport();
    else
        exportAbOrSingleReport();
}

void ModelCompareWorkspace::onExportComparePdf()
{
    if (bus_)
        bus_->publish(HeadReportRequestedEvent {1});
    exportAbOrSingleReport();
}

void ModelCompareWorkspace::onExportSinglePdf()
{
    if (bus_)
        bus_->publish(HeadReportRequestedEvent {0});
    exportSingleMeshReport();
}

void ModelCompareWorkspace::onExportLongitudinalPdf()
{
    if (bus_)
        bus_->publish(HeadReportRequestedEvent {2});
    exportLongitudinalReport();
}

void ModelCompareWorkspace::exportSingleMeshReport()
{
    normaliseComparePair();
    const int a = pairA_;
    if (a < 0 || a >= panelCount() || !scanSlots_[a].loaded || !scanSlots_[a].mesh) {
        AppAlertDialog::alert(
            this, Lang::tr("cmp_report"), Lang::tr("cmp_load_mesh1_first"), AppAlertDialog::Warning);
        return;
    }
    if (!installedReportExporter()) {
        AppAlertDialog::alert(
            this, Lang::tr("cmp_report"), Lang::tr("cmp_report_unavailable"), AppAlertDialog::Info);
        return;
    }
    const QString key = scanSlots_[a].key;
    std::optional<CranialReportTarget> target
        = askReportTarget(Lang::tr("cmp_single_pdf_dialog"), Lang::tr("cmp_file_single_pdf"), key);
    if (!target)
        return;

    CranialReportRunner runner(this);
    CompareReportRequest::Scan scan;
    if (!key.isEmpty()) {
        if (!prepareScanForReport(key, Lang::tr("cmp_scan_generic"), runner))
            return;
        scan = gatherScanReportInput(key, "cmp_scan_generic");
    } else if (slotLoaded(a)) { // the dialog's loop may have taken the panel
        scan = panelReportInput(a, runner);
    }
    if (!hasPoints(scan.mesh)) {
        runner.finishWithError(Lang::tr("cmp_report_scan_removed"));
        return;
    }
    if (!runner.setStatus(Lang::tr("cmp_preflight_running")))
        return;

    const QStringList keys = key.isEmpty() ? QStringList() : QStringList {key};
    CompareReportRequest request;
    request.kind = CompareReportRequest::Kind::Single;
    request.parent = this;
    request.scans = {scan};
    request.target = std::move(target);
    request.runner = &runner;
    request.scanRecords = [this, keys] { return preflightScanRecords(keys); };
    request.fix = [this, keys](const cranialreport::preflight::Issue& issue) {
        return applyPreflightFix(issue, keys);
    };
    if (!key.isEmpty())
        request.regather = [this, key] {
            return QList<CompareReportRequest::Scan> {gatherScanReportInput(key, "cmp_scan_generic")};
        };
    runReportExport(request);
}

void ModelCompareWorkspace::exportAbOrSingleReport()
{
    normaliseComparePair();
    const int a = pairA_;
    const int b = pairB_;
    const auto usable
        = [this](int i) { return i >= 0 && i < panelCount() && scanSlots_[i].loaded && scanSlots_[i].mesh; };
    if (a == b || !usable(a) || !usable(b)) {
        exportSingleMeshReport();
        return;
    }
    const QString title = Lang::tr("cmp_report");
    if (scanSlots_[a].key.isEmpty() || scanSlots_[b].key.isEmpty()) {
        AppAlertDialog::alert(
            this, title, Lang::tr("cmp_report_both_scans_need_record"), AppAlertDialog::Warning);
        return;
    }
    if (!installedReportExporter()) {
        AppAlertDialog::alert(this, title, Lang::tr("cmp_report_unavailable"), AppAlertDialog::Info);
        return;
    }
    QString previous = scanSlots_[b].key;
    QString current = scanSlots_[a].key;
    // Without both in the series, B is the earlier scan and A the current one.
    const int seriesA = series_.indexOf(current);
    const int seriesB = series_.indexOf(previous);
    if (seriesA >= 0 && seriesB >= 0 && seriesA < seriesB)
        std::swap(previous, current);
    std::optional<CranialReportTarget> target
        = askReportTarget(Lang::tr("cmp_compare_pdf_dialog"), Lang::tr("cmp_file_compare_pdf"), current);
    if (!target)
        return;
    if (previous == current) {
        AppAlertDialog::alert(
            this, title, Lang::tr("cmp_scan_already_loaded").arg(scanLabel(a)), AppAlertDialog::Warning);
        return;
    }

    CranialReportRunner runner(this);
    if (!prepareScanForReport(previous, Lang::tr("cmp_panel_previous_scan"), runner)
        || !prepareScanForReport(current, Lang::tr("cmp_panel_current_scan"), runner))
        return;
    const auto gatherPair = [this, previous, current] {
        return QList<CompareReportRequest::Scan> {gatherScanReportInput(previous, "cmp_panel_previous_scan"),
            gatherScanReportInput(current, "cmp_panel_current_scan")};
    };
    const QList<CompareReportRequest::Scan> scans = gatherPair();
    if (!hasPoints(scans[0].mesh) || !hasPoints(scans[1].mesh)) {
        runner.finishWithError(Lang::tr("cmp_report_a_scan_removed"));
        return;
    }
    if (!runner.setStatus(Lang::tr("cmp_preflight_running")))
        return;

    const QStringList keys {previous, current};
    CompareReportRequest request;
    request.kind = CompareReportRequest::Kind::Compare;
    request.parent = this;
    request.scans = scans;
    request.target = std::move(target);
    request.runner = &runner;
    request.scanRecords = [this, keys] { return preflightScanRecords(keys); };
    request.fix = [this, keys](const cranialreport::preflight::Issue& issue) {
        return applyPreflightFix(issue, keys);
    };
    request.regather = gatherPair;
    runReportExport(request);
}

bool ModelCompareWorkspace::analysisPending(const QStringList& keys) const
{
    return std::any_of(keys.cbegin(), keys.cend(), [this](const QString& key) {
        return !asymmetryByKey_.contains(key) || !anthropometryByKey_.contains(key);
    });
}

FollowUpReportScan ModelCompareWorkspace::buildLongitudinalScan(int index) const
{
    FollowUpReportScan scan;
    if (index < 0 || index >= series_.count())
        return scan;
    const ScanSeriesEntry& entry = series_.at(index);
    scan.key = entry.id;
    scan.label = entry.label;
    scan.timePoint = QStringLiteral("T%1").arg(index + 1);
    scan.scanDate = entry.scanDate.isValid() ? entry.scanDate : entry.addedAt.date();
    scan.dateOrigin = entry.scanDate.isValid() ? 0 : entry.addedAt.isValid() ? 3 : 4;
    scan.dateUserSet = entry.dateUserSet;
    scan.addedAt = entry.addedAt;
    scan.cloudKey = isCloudScanKey(entry.id) ? entry.id : QString();
    scan.baseline = index == series_.baselineIndex();
    const int slot = slotOfKey(entry.id);
    if (slot >= 0 && scanSlots_[slot].loaded) {
        scan.panelIndex = slot;
        scan.mesh = scanSlots_[slot].mesh;
        scan.vertexCount = scanSlots_[slot].vertexCount;
        scan.faceCount = scanSlots_[slot].faceCount;
    }
    if (const auto found = anthropometryByKey_.constFind(entry.id); found != anthropometryByKey_.cend())
        scan.anthropometry = *found;
    if (const auto found = asymmetryByKey_.constFind(entry.id); found != asymmetryByKey_.cend())
        scan.asymmetry = *found;
    if (const auto found = volumeByKey_.constFind(entry.id); found != volumeByKey_.cend())
        scan.volume = *found;
    if (const ScanDerivedData* data = scanDataById_.findScanData(entry.id)) {
        scan.sliceRows = data->sliceRows;
        scan.photos = data->manualImages;
        scan.sliceSource = data->sliceSource;
        scan.imagesSource = data->imagesSource;
        scan.alignmentOrigin = data->alignmentOrigin;
    }
    if (scan.photos.isEmpty() && entry.id == mainFlowKey_ && cranialImagesProvider_)
        scan.photos = cranialImagesProvider_();
    scan.views = reportViewsOf(entry.id, scanDataById_.findScanData(entry.id));
    scan.ears = placedEars(entry.id);
    return scan;
}

QMap<QString, QImage> ModelCompareWorkspace::reportViewsOf(
    const QString& key, const ScanDerivedData* data) const
{
    QMap<QString, QImage> views = data ? data->images : QMap<QString, QImage> {};
    if (key.isEmpty())
        return views;
    if (key == mainFlowKey_ && capturedViewsProvider_) {
        // The pictures the capture step took of this very head, whichever
        // route the report takes; a view the panel rendered gives way to them.
        const bool rendered
            = !data || data->imagesSource == DataSourceLocal || data->imagesSource == DataSourceNone;
        const QMap<QString, QImage> captured = capturedViewsProvider_();
        for (auto it = captured.cbegin(); it != captured.cend(); ++it)
            if (!it.value().isNull() && (rendered || !views.contains(it.key())))
                views.insert(it.key(), it.value());
    }
    // A standard view the scan has no picture of (the capture step skipped
    // it, the cloud snapshot lacks it) is drawn from the scan's panel, so the
    // report shows every view it names; only a panel that cannot draw (not
    // on screen) leaves the report's "No view".
    const QStringList names = standardViewNames();
    if (std::any_of(
            names.cbegin(), names.cend(), [&views](const QString& v) { return views.value(v).isNull(); })) {
        const QMap<QString, QImage> drawn = captureReportViews(slotOfKey(key));
        for (const QString& name : names)
            if (views.value(name).isNull() && !drawn.value(name).isNull())
                views.insert(name, drawn.value(name));
    }
    return views;
}

EarLandmarks ModelCompareWorkspace::placedEars(const QString& key) const
{
    if (key.isEmpty())
        return {};
    // The workflow's scan has the ears placed on it in this session; any
    // other scan only those its own alignment history stored, never the
    // workflow's. Without them the report estimates the shift.
    if (key != mainFlowKey_) {
        const ScanDerivedData* data = scanDataById_.findScanData(key);
        return data ? data->storedEars : EarLandmarks {};
    }
    const auto placed = earLandmarksProvider_ ? earLandmarksProvider_() : std::nullopt;
    if (!placed)
        return {};
    return {placed->first, placed->second, true};
}

void ModelCompareWorkspace::exportLongitudinalReport()
{
    const QString title = Lang::tr("cmp_followup_report");
    if (series_.loadedCount() < 2) {
        AppAlertDialog::alert(this, title, Lang::tr("cmp_followup_min2_loaded"), AppAlertDialog::Warning);
        return;
    }
    const QStringList checked = loadedSeriesKeys();
    if (!runPreflightDialog(
            CranialReportPreflightDialog::BeforeReport,
            [this, checked] { return preflightIssues(checked, true); },
            [this, checked](
                const cranialreport::preflight::Issue& issue) { return applyPreflightFix(issue, checked); }))
        return;
    const bool includeSummary = AppConfirmDialog::ask(
        this, title, Lang::tr("cmp_auto_summary_question"), Lang::tr("cmp_add"), Lang::tr("cmp_dont_add"));
    const std::optional<CranialReportTarget> target = askReportTarget(Lang::tr("cmp_followup_pdf_dialog"),
        Lang::tr("cmp_file_followup_pdf"), checked.isEmpty() ? QString() : checked.last());
    if (!target)
        return;

    CranialReportRunner runner(this);
    // The report list is fixed here; the waits below run event loops in which
    // panels may change, so every later step finds its scans again by key.
    QStringList keys;
    for (const ScanSeriesEntry& entry : series_.entries()) {
        if (entry.loaded && slotOfKey(entry.id) >= 0)
            keys.append(entry.id);
    }
    const QString baselineKey = series_.count() > 0 ? series_.at(series_.baselineIndex()).id : QString();
    for (const QString& key : std::as_const(keys)) {
        const int position = series_.indexOf(key);
        const QString label
            = position >= 0 ? QStringLiteral("T%1").arg(position + 1) : Lang::tr("cmp_scan_generic");
        if (!prepareScanForReport(key, label, runner))
            return;
    }

    // Without a bus no analysis can answer: the report goes on with what
    // there is. A scan removed meanwhile is never analysed and not reported,
    // so it is not waited for; with fewer than two left nothing is analysed
    // and the report ends below.
    const auto stillShown = [this, &keys] {
        QStringList shown;
        for (const QString& key : keys) {
            if (slotOfKey(key) >= 0)
                shown.append(key);
        }
        return shown;
    };
    const auto waiting = [this, &stillShown] {
        const QStringList shown = stillShown();
        return shown.size() > 1 && analysisPending(shown);
    };
    if (bus_ && waiting()) {
        if (!runner.setStatus(Lang::tr("cmp_waiting_analysis")))
            return;
        restartLongitudinalAnalysis();
        runner.waitUntil([&waiting] { return !waiting(); }, kAnalysisWaitMs);
        if (runner.isCancelled())
            return; // after a time-out the report goes on with the results there are
    }
    if (!runner.setStatus(Lang::tr("cmp_followup_generating_pdf")))
        return;

    FollowUpReportRequest request;
    request.patient = target->patient;
    request.outputPath = target->pdfPath;
    request.includeAutoSummary = includeSummary;
    for (int i = 0; i < series_.count(); ++i) {
        const QString& id = series_.at(i).id;
        if (!keys.contains(id) || slotOfKey(id) < 0)
            continue; // removed while waiting
        if (id == baselineKey)
            request.baselineIndex = static_cast<int>(request.scans.size());
        request.scans.append(buildLongitudinalScan(i));
    }
    if (request.scans.size() < 2) {
        runner.finishWithError(Lang::tr("cmp_followup_min2_loaded"));
        return;
    }
    const FollowUpReportResult result = writeFollowUpReport(request);
    if (!result.ok) {
        // Nothing was written: the one output failed, an earlier file at the path stays.
        const QString failure = QFileInfo(target->pdfPath).fileName() + QStringLiteral(": ") + result.error;
        runner.finishWithError(Lang::tr("cmp_pdf_failed_with_written").arg(failure, QString()));
        return;
    }
    runner.finishWithFiles({target->pdfPath});
}
