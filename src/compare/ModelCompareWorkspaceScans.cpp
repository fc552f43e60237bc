// Scans entering the comparison: local files (also the last step of a cloud
// download), the cranial workflow's own scan, the series entries they make,
// and the panel labels and views that describe them.

#include "compare/AlignmentHistoryReplay.h"
#include "compare/ComparePairRules.h"
#include "compare/CompareScanView.h"
#include "compare/ModelCompareWorkspace.h"
#include "compare/ScanSliceMeasurement.h"
#include "compare/StandardViewCapture.h"
#include "compare/TimelineStrip.h"

#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/DisplayCount.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/MeshFileFormat.h"
#include "scene/MeshFileReaders.h"
#include "scene/StorageEvents.h"
#include "tools/common/ToolJob.h"
#include "tools/common/ToolJobPool.h"
#include "tools/helmet/geometry/TaubinSmoothingService.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/dialogs/DialogProvider.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace {

// Swaps the mesh but keeps the actor, so the actor's own properties survive. With no actor, or a
// mapper that is not a vtkPolyDataMapper, just the mesh handle changes.
void replaceSlotMesh(
    vtkSmartPointer<vtkPolyData>& mesh, vtkActor* actor, vtkSmartPointer<vtkPolyData> replacement)
{
    mesh = std::move(replacement);
    // The mapper holds its own reference to its input. Without this step the panel would go on
    // drawing the old mesh while measurements read the new one.
    if (auto* mapper = actor ? vtkPolyDataMapper::SafeDownCast(actor->GetMapper()) : nullptr)
        mapper->SetInputData(mesh);
}

} // namespace

// Drops what the workspace holds under a scan's key. Callers use it once a panel has taken another
// scan, passing the old key after the slot has let go of it; a panel that had no scan passes an
// empty key, which is ignored.
void ModelCompareWorkspace::forgetKey(const QString& key)
{
    if (key.isEmpty())
        return;
    series_.removeAt(series_.indexOf(key));
    scanDataById_.remove(key);
    // With its request id gone, a measurement that still reports back matches nothing in
    // finishLocalSliceMeasurement and returns early, so it cannot bring back the data removed
    // here.
    sliceRequestIds_.remove(key);
    slicesInFlight_.remove(key);
    sliceRunners_.remove(key); // its late result is dropped with it
    asymmetryByKey_.remove(key);
    anthropometryByKey_.remove(key);
    volumeByKey_.remove(key);
}

// Makes sure the series has a loaded entry for the key. An entry that is already there keeps its
// label, added time and same-day order, so loading a scan again does not reset them.
void ModelCompareWorkspace::enterSeries(const QString& key, const QString& label, int sameDayOrder)
{
    const int existing = series_.indexOf(key);
    if (existing >= 0) {
        series_.setLoaded(existing, true);
        return;
    }
    ScanSeriesEntry entry;
    entry.id = key;
    entry.label = label;
    entry.addedAt = QDateTime::currentDateTime();
    entry.loaded = true;
    entry.sameDayOrder = sameDayOrder;
    // A negative result is taken as a full series. The scan still stays in its panel after the
    // alert; it just has no series entry, so the timeline and the longitudinal analysis do not see
    // it.
    if (series_.insert(entry) < 0)
        AppAlertDialog::alert(this, Lang::tr("cmp_series_title"),
            Lang::tr("cmp_series_full").arg(ScanSeries::kMaxEntries), AppAlertDialog::Warning);
}

// Puts the workflow's scan into panel 0, whatever that panel held, and makes it a series entry.
// The mesh is taken as already aligned, so no alignment history is looked up. The path serves just
// to find the file size.
void ModelCompareWorkspace::adoptMainFlowScan(
    vtkSmartPointer<vtkPolyData> mesh, const QString& displayName, const QString& path)
{
    if (!mesh || mesh->GetNumberOfPoints() < 1 || scanSlots_.isEmpty())
        return;
    ScanSlot& slot = scanSlots_[0];
    const QString oldKey = slot.key;
    const QString key = kLocalScanPrefix + displayName;
    setSlotMesh(slot, std::move(mesh)); // shared with the workspace's scene, not copied
    slot.filePath = displayName;
    slot.displayName = displayName;
    slot.key = key;
    slot.storagePath.clear();
    const QFileInfo file(path);
    // Size 0 means unknown: scanFileLabel then leaves the size out, and panelHoldingScan does not
    // try its name-and-size match on this panel.
    slot.fileSize = !path.isEmpty() && file.isFile() ? file.size() : 0;
    slot.loaded = true;
    slot.aligned = true;
    // The button stays off while the hand-over holds the panel; loadScanInto turns it on again
    // when a picked file replaces the scan.
    panels_[0].cloudButton->setEnabled(false);
    panels_[0].cloudButton->setToolTip(Lang::tr("cmp_loaded_from_rur"));
    showPanelMesh(0);
    updatePanelInfo(0);
    refreshCompareCombos();

    // A hand-over with the same display name gives the same key, and its series entry and
    // measurements must then survive.
    if (!oldKey.isEmpty() && oldKey != key)
        forgetKey(oldKey);
    // Earlier hand-overs and local files no panel shows any more leave the series.
    for (int i = series_.count() - 1; i >= 0; --i) {
        // The loop runs from the end because removeAt shifts the entries after the removed one;
        // the indices still to visit stay valid.
        const QString id = series_.at(i).id;
        const bool held = std::any_of(
            scanSlots_.cbegin(), scanSlots_.cend(), [&id](const ScanSlot& s) { return s.key == id; });
        if (id.startsWith(kLocalScanPrefix) && id != key && !held) {
            series_.removeAt(i);
            scanDataById_.remove(id);
        }
    }
    // Looked up after the clean-up above, since the removals there can change the entry's index.
    const int existing = series_.indexOf(key);
    if (existing >= 0) {
        series_.setLoaded(existing, true);
    } else {
        ScanSeriesEntry entry;
        entry.id = key;
        entry.label = displayName;
        entry.addedAt = QDateTime::currentDateTime();
        entry.loaded = true;
        entry.sameDayOrder = 5;
        series_.insert(entry); // a full series is not reported for the workflow's own scan
    }
    // While a cloud scan is waiting for the tools, mainFlowKey_ and the pending results are left
    // alone, so they are not tied to this local key.
    if (mainFlowCloudKey_.isEmpty()) {
        // Main-flow results that came before the scan move to its real key.
        if (const ScanDerivedData* pending = scanDataById_.findScanData(kPendingMainFlowScanId)) {
            // A copy, not the pointer: the calls below write to the same store under another key
            // and then remove the entry the pointer refers to.
            const ScanDerivedData moved = *pending;
            scanDataById_.setSliceRows(key, moved.sliceRows, moved.sliceSource, -1);
            scanDataById_.setImages(key, moved.images, moved.imagesSource);
            scanDataById_.setManualImages(key, moved.manualImages, moved.manualImagesSource);
            scanDataById_.remove(kPendingMainFlowScanId);
        }
        mainFlowKey_ = key;
    }
    scanDataById_.setAlignmentOrigin(key, AlignmentOriginMainFlow);
    refreshComparisonSummary();
    restartLongitudinalAnalysis();
    startSliceMeasurement(0, false);
    renderPanelViews(0, false);
}

// Adds panels until the wanted slot exists. With two panels and slot 3, two more are added, making
// four. A slot that is negative or beyond kMaxPanels loads nothing. The loop relies on onAddPanel
// raising panelCount().
void ModelCompareWorkspace::loadScanFile(int slot, const QString& path)
{
    if (path.isEmpty())
        return;
    while (slot >= panelCount() && panelCount() < kMaxPanels)
        onAddPanel();
    if (slot >= 0 && slot < panelCount())
        loadLocalScan(slot, path);
}

// Finds another panel that already shows the scan, by key, by file, or by name and size, and
// returns its index or -1. exceptSlot is the panel about to be loaded, which may take its own file
// again.
int ModelCompareWorkspace::panelHoldingScan(int exceptSlot, const QString& key, const QString& path) const
{
    const QFileInfo file(path);
    const QString canonical = path.isEmpty() ? QString() : file.canonicalFilePath();
    for (int i = 0; i < scanSlots_.size(); ++i) {
        const ScanSlot& slot = scanSlots_[i];
        if (i == exceptSlot || (slot.key.isEmpty() && slot.filePath.isEmpty()))
            continue;
        // A key match counts even when the panel is not loaded yet, so a scan that is still on its
        // way is found too.
        if (!key.isEmpty() && key == slot.key)
            return i;
        // canonicalFilePath() is empty for a file that does not exist. Without this check two
        // missing files would compare as equal.
        if (canonical.isEmpty() || !slot.loaded)
            continue;
        const bool sameFile = QFileInfo(slot.filePath).canonicalFilePath() == canonical;
        // Catches a copy of the file in another folder. It also covers the workflow's hand-over,
        // whose filePath holds a display name instead of a path. An unknown size of 0 must not
        // match.
        const bool sameNameAndSize
            = file.fileName() == slot.displayName && slot.fileSize > 0 && slot.fileSize == file.size();
        if (sameFile || sameNameAndSize)
            return i;
    }
    return -1;
}

// Reads a mesh file into the slot, going by the extension first and by the content when the
// extension says nothing. The slot is written to on success alone; on failure failureKey can carry
// a translation key for the alert.
bool ModelCompareWorkspace::readScanFile(ScanSlot& slot, const QString& path, std::string* failureKey)
{
    const std::string utf8 = path.toStdString();
    MeshFileFormat format = meshFormatFromExtension(utf8);
    if (format == MeshFileFormat::Unknown)
        format = meshFormatFromContent(utf8);
    if (format == MeshFileFormat::Unknown) {
        *failureKey = "sys_mesh_load_failed_unknown_format";
        return false;
    }
    // Two stages share failureKey: without a mesh it takes the reader's reason, otherwise the
    // answer of prepareLoadedMesh, where an empty string means the mesh can be used.
    meshio::MeshReadResult read = meshio::readMeshFile(utf8, format);
    *failureKey
        = read.polyData ? meshio::prepareLoadedMesh(read.polyData, read.adjustments) : read.failureKey;
    if (!read.polyData || !failureKey->empty() || read.polyData->GetNumberOfPoints() < 1)
        return false;
    setSlotMesh(slot, read.polyData);
    return true;
}

void ModelCompareWorkspace::loadLocalScan(int index, const QString& path)
{
    loadScanInto(index, path, false);
}

// Common path for picked files and finished downloads. It settles the slot's key, reads the file,
// offers the mesh to the adoption hook, smooths it if asked, aligns it from stored history, and
// then starts the analyses. The order matters, because measurements copy the mesh as it stands at
// the end.
void ModelCompareWorkspace::loadScanInto(int index, const QString& path, bool downloadCompletion)
{
    if (index < 0 || index >= panelCount())
        return;
    ScanSlot& slot = scanSlots_[index];
    // Only the download itself completes a cloud scan: a file the user picks
    // while the panel still downloads is a fresh load of its own.
    const bool completion = downloadCompletion && isCloudScanKey(slot.key);
    // A completed download skips this block, so the slot keeps its cloud key, storage path,
    // smoothing request and the measurements already received for it.
    if (!completion) {
        pendingDownloads_.remove(index);
        pendingCloudMeasurements_.remove(index);
        // Checked before the slot is changed, so refusing a duplicate leaves the scan the panel
        // shows in place.
        const int holder = panelHoldingScan(index, QString(), path);
        if (holder >= 0) {
            AppAlertDialog::alert(this, Lang::tr("cmp_series_title"),
                Lang::tr("cmp_scan_already_loaded").arg(scanLabel(holder)), AppAlertDialog::Warning);
            return;
        }
        // Has to be compared before the key is emptied below.
        if (slot.key == mainFlowCloudKey_)
            mainFlowCloudKey_.clear(); // a panel waiting for the tools takes another scan
        // The empty key also tells the code further down to give the slot a local key made from
        // the new path.
        const QString oldKey = std::exchange(slot.key, QString());
        slot.storagePath.clear();
        // What the cloud said of the panel's earlier scan is not this file's.
        slot.cloudMeasurementsReceived = false;
        slot.smoothOnLoad = false;
        forgetKey(oldKey);
        // A file replaces the workflow's hand-over: the panel may take cloud scans again.
        panels_[index].cloudButton->setEnabled(true);
        panels_[index].cloudButton->setToolTip(Lang::tr("cmp_cloud_btn_tip"));
    }
    // The old mesh and actor go before the read starts, so a failed read leaves an empty panel and
    // not the earlier scan under the new file's name.
    slot.filePath = path;
    slot.loaded = false;
    slot.aligned = false;
    slot.mesh = nullptr;
    slot.actor = nullptr;
    const QFileInfo file(path);
    // Set ahead of the read because the failure alert names the file.
    slot.displayName = file.fileName();
    slot.fileSize = file.size();

    std::string failure;
    if (!readScanFile(slot, path, &failure)) {
        // The panel must not keep showing the scan it had: it shows its empty
        // state and the reason.
        updatePanelInfo(index);
        refreshCompareCombos();
        AppAlertDialog::alert(this, Lang::tr("cmp_series_title"),
            Lang::tr("cmp_scan_load_failed").arg(slot.displayName, Lang::tr(failure.c_str())),
            AppAlertDialog::Warning);
        return;
    }
    slot.loaded = true;
    // The full path goes into the key here, so files of the same name in two folders stay apart.
    // adoptMainFlowScan uses the display name instead, so one file can have a different key on
    // each route.
    if (slot.key.isEmpty())
        slot.key = kLocalScanPrefix + slot.filePath;
    const QString key = slot.key;

    bool centred = false;
    if (meshAdoptionHook_) {
        // The scan on side A of the pair is the reference. An adopted reference counts as aligned
        // and becomes the workflow's scan; any other panel's adopted mesh is merely centred and
        // still needs its history.
        const bool reference = index == pairA_;
        const QString cloudKey = isCloudScanKey(key) ? key : QString();
        vtkSmartPointer<vtkPolyData> adopted = meshAdoptionHook_(slot.mesh, path, cloudKey, !reference);
        // A null or empty answer from the hook means it did not take the scan, and the mesh as
        // read stays in use.
        if (adopted && adopted->GetNumberOfPoints() > 0) {
            replaceSlotMesh(slot.mesh, slot.actor, adopted);
            if (reference) {
                slot.aligned = true;
                mainFlowKey_ = key;
                scanDataById_.setAlignmentOrigin(key, AlignmentOriginMainFlow);
            } else {
                centred = true;
            }
        }
    }
    slot.prepared = centred;
    // A one-time request. Smoothing comes after adoption, which may have replaced the mesh, and
    // before the replay and the measurement, so both work on the smoothed surface.
    if (slot.smoothOnLoad && slot.mesh) {
        smoothAsMeasured(slot.mesh);
        slot.smoothOnLoad = false;
    }
    // Reached when the hook did not align the scan. A history already known for the file is
    // replayed at once; otherwise the scan is marked as having none and, for a local file, the
    // history is requested over the bus.
    if (!slot.aligned) {
        const QString fileKey = historyFileKey(slot.filePath);
        const auto stored = historyOperationsByFile_.constFind(fileKey);
        if (stored != historyOperationsByFile_.cend()) {
            // The replay is told whether the mesh was already centred, since that changes the
            // position its operations start from.
            scanDataById_.scanData(key).storedEars = replayAlignmentHistory(
                slot.mesh, stored.value(), centred, historyTransformByFile_.value(fileKey));
            slot.aligned = true;
            scanDataById_.setAlignmentOrigin(key, AlignmentOriginHistoryReplayed);
        } else {
            scanDataById_.setAlignmentOrigin(key, AlignmentOriginNoHistory);
            if (bus_ && !isCloudScanKey(key))
                bus_->publish(HeadAlignmentHistoryFetchRequestedEvent {
                    {}, fileKey.toStdString(), patientId_, ModelCompareWorkspace::kHistoryRequester});
        }
    }
    showPanelMesh(index);
    updatePanelInfo(index);
    refreshCompareCombos();
    // Entered before the analyses start, because the slice levels depend on the newest series
    // entry. The same-day order falls with the panel index: panel 0 gives 5, panel 2 gives 3, and
    // the workflow's hand-over in panel 0 also uses 5.
    enterSeries(key, slot.displayName, 5 - index);
    requestAnalyses(index);
    refreshComparisonSummary();
    restartLongitudinalAnalysis();
}

// Decides who measures the scan first. A cloud scan is measured here once its snapshot is known; a
// local file first asks over the bus for results stored under its name.
void ModelCompareWorkspace::requestAnalyses(int index)
{
    const ScanSlot& slot = scanSlots_[index];
    if (isCloudScanKey(slot.key)) {
        // Asked for when its download started. An answer that came before
        // the scan could start no measurement: it starts now. The scan the
        // tools work on is measured once they hand it back aligned.
        const ScanDerivedData* known = scanDataById_.findScanData(slot.key);
        if (known && known->cloudSnapshot.has_value() && slot.key != mainFlowKey_)
            startSliceMeasurement(index, false);
        return;
    }
    const ScanDerivedData& data = scanDataById_.scanData(slot.key);
    // Without a bus nobody can answer, and with a snapshot the answer is already there. In both
    // cases measuring starts now; otherwise this method publishes the request and starts no
    // measurement itself.
    if (!bus_ || data.cloudSnapshot.has_value()) {
        startSliceMeasurement(index, false);
        return;
    }
    CranialImagesDownloadRequestedEvent request;
    request.meshFilename = slot.displayName;
    request.slot = index;
    bus_->publish(request);
}

// Smooths the mesh in place. The points move, so changing either parameter changes the
// circumferences measured afterwards, and new rows would no longer compare with earlier ones.
void ModelCompareWorkspace::smoothAsMeasured(vtkPolyData* mesh)
{
    TaubinSmoothingService smoothing;
    SmoothingParameters parameters;
    parameters.iterations = 100;
    parameters.passBand = 0.01f;
    smoothing.setParameters(parameters);
    smoothing.smooth(mesh);
    // Raises the mesh's modification time, which VTK uses to decide whether the mapper must
    // rebuild what it draws.
    mesh->Modified();
}

void ModelCompareWorkspace::browseLocalScan(int index)
{
    if (index < 0 || index >= panelCount())
        return;
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads");
    const QString heads = downloads + QStringLiteral("/ortivex-heads");
    // Falls back to the plain downloads folder when the heads folder does not exist. A cancelled
    // dialog returns an empty path and changes nothing.
    const QString start = QFileInfo(heads).isDir() ? heads : downloads;
    const QString path = ortivex::ui::DialogProvider::instance().getOpenFileName(this,
        Lang::tr("cmp_select_panel_title").arg(panelTitle(index)), start, Lang::tr("cmp_mesh_file_filter"));
    if (!path.isEmpty())
        loadLocalScan(index, path);
}

// The common gate for measuring slices (slices true) and taking views (slices false). force skips
// the questions of source and revision, but a slot without a loaded mesh or key is refused even
// then.
bool ModelCompareWorkspace::needsLocalWork(int index, bool force, bool slices) const
{
    if (index < 0 || index >= scanSlots_.size())
        return false;
    const ScanSlot& slot = scanSlots_[index];
    if (!slot.loaded || !slot.mesh || slot.key.isEmpty())
        return false;
    if (force)
        return true;
    const ScanDerivedData* data = scanDataById_.findScanData(slot.key);
    // A cloud scan waits for the cloud's answer: its snapshot may hold better data.
    if (isCloudScanKey(slot.key) && (!data || !data->cloudSnapshot.has_value()))
        return false;
    // A local scan with no record yet has neither rows nor views, so there is work to do.
    if (!data)
        return true;
    const int source = slices ? data->sliceSource : data->imagesSource;
    const bool empty = slices ? data->sliceRows.isEmpty() : data->images.isEmpty();
    const int revision = slices ? data->sliceRevision : data->imagesRevision;
    // Relies on the order of the data sources: DataSourceCloud and those above it are not replaced
    // by local work. Below it, missing or outdated results count: views made at mesh revision 3
    // are taken again at revision 4, but not while the revision is still 3.
    return source < DataSourceCloud && (empty || revision != data->meshRevision);
}

// Measures a panel's head circumferences on a pool thread; finishLocalSliceMeasurement takes the
// result. Without force, a scan already being measured is left to finish. With force a new request
// replaces the running one.
void ModelCompareWorkspace::startSliceMeasurement(int index, bool force)
{
    if (!needsLocalWork(index, force, true) || (!force && slicesInFlight_.contains(scanSlots_[index].key)))
        return;
    const ScanSlot& slot = scanSlots_[index];
    const QString key = slot.key;
    // Levels the mesh does not reach within the margin are dropped. If none is left, no job starts
    // and the scan is not marked as computing.
    const QList<int> levels = levelsWithinMesh(slot.mesh, reportSliceLevels(key), kSliceLevelMarginMm);
    if (levels.isEmpty())
        return;
    // The job needs its own copy, because the slot's mesh can be smoothed, aligned or replaced on
    // the main thread while the slices are being cut.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(slot.mesh);
    // The request id tells whether an answer is still wanted; the revision tells which state of
    // the mesh it describes. Both are needed, since a mesh can change without a new request.
    const qint64 requestId = ++nextSliceRequestId_;
    const int revision = scanDataById_.scanData(key).meshRevision;
    // Set before the refresh below, as measurementState() reads slicesInFlight_ to show the scan
    // as being measured.
    sliceRequestIds_.insert(key, requestId);
    slicesInFlight_.insert(key);
    refreshComparisonSummary(); // shows the computing state

    // A new runner for every start: dropping the previous one drops its late result.
    // A start made from the previous runner's own result must not destroy that
    // runner under its callback: it is let go on the event loop's next turn.
    if (std::shared_ptr<ToolJobRunner> previous = sliceRunners_.value(key))
        QTimer::singleShot(0, this, [previous] {});
    auto runner = std::make_shared<ToolJobRunner>(
        ToolJobServices {dispatcher_.get(), nullptr, nullptr, qtPoolLaunch()});
    sliceRunners_.insert(key, runner);
    using Measured = std::pair<QList<HeadSlicerSliceRow>, int>; // rows, widest level
    // The callback holds its own handle to the alive flag and tests it before it uses the
    // workspace, which may be gone when the job ends.
    const auto finish = [this, alive = alive_, key, requestId, revision, levels](const Measured& measured) {
        if (alive->load())
            finishLocalSliceMeasurement(measured.second, levels, key, requestId, revision, measured.first);
    };
    ToolJob<Measured> job;
    job.leaseHistory = false;
    // Runs off the main thread, so it captures the mesh copy and the levels and nothing of the
    // workspace. The cancel flag is handed to the slicing for a job that is stopped.
    job.work = [copy = std::move(copy), levels](const ToolJobControl& control) {
        int widest = 0;
        QList<HeadSlicerSliceRow> rows = measureSliceRows(copy, levels, control.cancelFlag(), &widest);
        return Measured {std::move(rows), widest};
    };
    job.onResult = finish;
    // A measurement that threw ends with no rows, so the scan does not stay "computing".
    job.onStopped = [finish](ToolJobEnd end, const std::string&) {
        // The empty result means no rows and a widest level of 0. Other ways of ending leave the
        // request id and the in-flight mark as they are.
        if (end == ToolJobEnd::Failed || end == ToolJobEnd::LaunchFailed)
            finish({});
    };
    runner->start(std::move(job));
}

// Stores one measurement, then looks for follow-up work: the same scan again if its mesh changed
// meanwhile, and other scans that lack a row at the newest head's widest level.
void ModelCompareWorkspace::finishLocalSliceMeasurement(int widestLevelMm, const QList<int>& askedLevels,
    const QString& key, qint64 requestId, int revision, const QList<HeadSlicerSliceRow>& rows)
{
    if (sliceRequestIds_.value(key, 0) != requestId)
        return; // a newer request for the scan, or the scan is gone
    // Cleared before the possible restart below, because an unforced startSliceMeasurement refuses
    // a key that is still marked as in flight.
    sliceRequestIds_.remove(key);
    slicesInFlight_.remove(key);
    // The widest level is stored together with accepted rows alone, so it does not come to
    // describe rows from another measurement.
    if (!rows.isEmpty() && scanDataById_.setSliceRows(key, rows, DataSourceLocal, revision))
        scanDataById_.scanData(key).widestLevelMm = widestLevelMm;
    // Kept whatever came of it, so a level that gives no row is not asked for again and again.
    scanDataById_.scanData(key).askedLevels = askedLevels;
    // Measure again only when the mesh changed while the job ran: a mesh that
    // gives no rows at its current revision would otherwise be measured forever.
    const ScanDerivedData& data = scanDataById_.scanData(key);
    // A job begun at revision 3 that ends when the mesh is at 4 is run again; one that ends at 3
    // with the mesh still at 3 is not. Rows from the cloud or the workflow are left as they are.
    if (data.sliceSource != DataSourceCloud && data.sliceSource != DataSourceMainFlow
        && revision != data.meshRevision) {
        const int slot = slotOfKey(key);
        if (slot >= 0)
            startSliceMeasurement(slot, false);
    }
    // Needed after any scan: the newest head may just have got its widest level, or an older one
    // may have finished without a row there.
    measureAtNewestWidestLevel();
    refreshComparisonSummary();
}

namespace {

/// Level of the widest row (the largest circumference; 0 without rows): for
/// a scan measured here, its head's widest slice.
int widestRowLevel(const QList<HeadSlicerSliceRow>& rows)
{
    const auto widest = std::max_element(
        rows.begin(), rows.end(), [](const HeadSlicerSliceRow& a, const HeadSlicerSliceRow& b) {
            return a.hullPerimeterMm < b.hullPerimeterMm;
        });
    return widest == rows.end() ? 0 : widest->roundedHeightMm;
}

} // namespace

// Level in mm of the widest slice of the last series entry, or 0 while it is unknown. The stored
// level counts if the rows contain it. With a stored 62 and rows at 50, 60 and 70, the row with
// the largest circumference decides instead.
int ModelCompareWorkspace::newestWidestLevel() const
{
    if (series_.count() == 0)
        return 0;
    const ScanDerivedData* data = scanDataById_.findScanData(series_.at(series_.count() - 1).id);
    if (!data)
        return 0;
    return data->widestLevelMm > 0 && sliceRowLevels(data->sliceRows).contains(data->widestLevelMm)
        ? data->widestLevelMm
        : widestRowLevel(data->sliceRows);
}

// Measures older local scans again so that they have a row at the newest head's widest level. If
// that level is 68 and a scan has rows at 50 and 60, it is restarted. Should 68 still give no row,
// askedLevels contains it and the restarts end there.
void ModelCompareWorkspace::measureAtNewestWidestLevel()
{
    const int widest = newestWidestLevel();
    if (widest <= 0)
        return;
    const QString newest = series_.at(series_.count() - 1).id;
    for (int i = 0; i < scanSlots_.size(); ++i) {
        const ScanSlot& slot = scanSlots_[i];
        const ScanDerivedData* data = scanDataById_.findScanData(slot.key);
        // Whichever finished first: a scan measured here before the newest
        // head's widest level was known lacks a row there. One that was asked
        // for the level already, or cannot reach it, is not measured again.
        if (slot.key == newest || !data || data->sliceRows.isEmpty() || data->sliceSource != DataSourceLocal
            || slicesInFlight_.contains(slot.key) || sliceRowLevels(data->sliceRows).contains(widest)
            || data->askedLevels.contains(widest)
            || levelsWithinMesh(slot.mesh, {widest}, kSliceLevelMarginMm).isEmpty())
            continue;
        // Forced, because the rows are up to date for the mesh and needsLocalWork would refuse;
        // reportSliceLevels adds the missing level to the new request.
        startSliceMeasurement(i, true);
    }
}

// Levels to measure a scan at: the defaults, the newest head's widest slice, and the heights of
// other scans' rows that were not measured locally. Sharing these heights lets scans from
// different sources be compared row by row.
QList<int> ModelCompareWorkspace::reportSliceLevels(const QString& key) const
{
    QList<int> levels = defaultSliceLevels();
    // The plane the summary judges the series on: the newest head's widest slice.
    if (const int widest = newestWidestLevel(); widest > 0)
        levels.append(widest);
    for (const ScanSeriesEntry& entry : series_.entries()) {
        if (entry.id == key)
            continue;
        const ScanDerivedData* data = scanDataById_.findScanData(entry.id);
        if (data && data->sliceSource != DataSourceLocal && data->sliceSource != DataSourceNone)
            levels = mergeSliceLevels(levels, sliceRowLevels(data->sliceRows));
    }
    // The widest level was simply appended and may repeat a default, so the list goes through the
    // merge even when no other scan added to it.
    return mergeSliceLevels(levels, {});
}

// Panel that holds the scan, or -1. An empty key must match nothing, as panels without a scan have
// empty keys themselves.
int ModelCompareWorkspace::slotOfKey(const QString& key) const
{
    for (int i = 0; i < scanSlots_.size(); ++i) {
        if (!key.isEmpty() && scanSlots_[i].key == key)
            return i;
    }
    return -1;
}

// Takes the standard views right here on the calling thread, unlike the slices. The summary is
// redrawn if the images were accepted.
void ModelCompareWorkspace::renderPanelViews(int index, bool force)
{
    if (!needsLocalWork(index, force, false))
        return;
    // A panel not yet shown gives none; the views are taken again before a report.
    if (scanDataById_.setImages(scanSlots_[index].key, captureReportViews(index), DataSourceLocal))
        refreshComparisonSummary();
}

QMap<QString, QImage> ModelCompareWorkspace::captureReportViews(int index) const
{
    if (index < 0 || index >= panelCount() || index >= scanSlots_.size())
        return {};
    const ScanSlot& slot = scanSlots_[index];
    if (!slot.loaded || !slot.mesh)
        return {};
    return captureStandardViews(panels_[index].viewport, slot.mesh, slot.actor);
}

// Discards the earlier results and computes the series anew; the new ones arrive through the
// callbacks set in buildTimeline. With fewer than two loaded scans, or before the timeline is
// built, nothing is cleared or started.
void ModelCompareWorkspace::restartLongitudinalAnalysis()
{
    if (series_.loadedCount() < 2 || !analysis_)
        return;
    asymmetryByKey_.clear();
    anthropometryByKey_.clear();
    volumeByKey_.clear();
    analysis_->recompute();
}

// The index is a position in the series, not a panel. An entry that no panel holds has no mesh
// here and is skipped. Slices and views are forced, so they are redone even when up to date.
void ModelCompareWorkspace::recomputeSeriesEntry(int index)
{
    if (index < 0 || index >= series_.count())
        return;
    const int slot = slotOfKey(series_.at(index).id);
    if (slot < 0)
        return;
    startSliceMeasurement(slot, true);
    renderPanelViews(slot, true);
    restartLongitudinalAnalysis();
    refreshComparisonSummary();
}

// Takes a panel index and does not force: slices and views are redone if they are missing or older
// than the mesh revision, so a caller that changes the mesh without raising the revision gets the
// old values.
void ModelCompareWorkspace::recomputeScan(int index)
{
    // The callers bump the scan's mesh revision when its mesh changed.
    if (index < 0 || index >= scanSlots_.size() || scanSlots_[index].key.isEmpty())
        return;
    restartLongitudinalAnalysis();
    startSliceMeasurement(index, false);
    renderPanelViews(index, false);
    refreshComparisonSummary();
}

void ModelCompareWorkspace::showPanelMesh(int index)
{
    if (index < 0 || index >= panelCount())
        return;
    panels_[index].viewport->showActor(scanSlots_[index].actor);
}

// Name and size for the panel footer. Training samples get a translated role name instead of their
// file name. Sizes use steps of 1024: 1536 bytes are shown as 1.5 KB, and a size below 1 leaves
// the name alone.
QString ModelCompareWorkspace::scanFileLabel(const QString& displayName, qint64 size)
{
    QString name = displayName;
    const int role = core::session::TrainingSession::sampleRole(displayName.toStdString());
    if (role == 1)
        name = Lang::tr("cmp_training_sample_current");
    else if (role == 2)
        name = Lang::tr("cmp_training_sample_previous");
    if (size < 1)
        return name;
    QString sizeText;
    if (size < 1024)
        sizeText = QStringLiteral("%1 B").arg(size);
    else if (size < 1048576)
        sizeText = QStringLiteral("%1 KB").arg(ortivex::measure::number(static_cast<double>(size) / 1024.0, 1));
    else
        sizeText = QStringLiteral("%1 MB").arg(ortivex::measure::number(static_cast<double>(size) / 1048576.0, 2));
    return name + QStringLiteral("  ·  ") + sizeText;
}

QString ModelCompareWorkspace::elidedForPanel(int index, const QString& text) const
{
    const QWidget* frame = panels_[index].frame;
    // Leaves 36 pixels beside the text: a frame of 300 gives 264. Below 157, as before the frame
    // is laid out, a fixed 120 is used so the text does not shrink to nothing.
    const int width = frame->width() >= 157 ? frame->width() - 36 : 120;
    return panels_[index].footerNameLabel->fontMetrics().elidedText(text, Qt::ElideRight, width);
}

void ModelCompareWorkspace::fitLoadedFooter(int index)
{
    const ScanSlot& slot = scanSlots_[index];
    const PanelWidgets& p = panels_[index];
    const QString name = scanFileLabel(slot.displayName, slot.fileSize);
    const QString info = Lang::tr("cmp_vertex_face").arg(ortivex::measure::count(slot.vertexCount), ortivex::measure::count(slot.faceCount));
    // Shortened text depends on the panel's present width, so the full text goes into the tooltip.
    p.footerNameLabel->setText(elidedForPanel(index, name));
    p.footerNameLabel->setToolTip(name);
    p.footerInfoLabel->setText(elidedForPanel(index, info));
    p.footerInfoLabel->setToolTip(info);
}

void ModelCompareWorkspace::updatePanelInfo(int index)
{
    if (index < 0 || index >= panelCount())
        return;
    const ScanSlot& slot = scanSlots_[index];
    const PanelWidgets& p = panels_[index];
    if (slot.loaded) {
        fitLoadedFooter(index);
    } else {
        p.footerNameLabel->setText(Lang::tr("cmp_no_file_hint"));
        // Cleared, or the tooltip would still name the scan shown before.
        p.footerNameLabel->setToolTip(QString());
        p.footerInfoLabel->setText(Lang::tr("cmp_pdf_hint"));
        p.footerInfoLabel->setToolTip(QString());
    }
    updatePanelView(index);
}

void ModelCompareWorkspace::updatePanelView(int index)
{
    if (index < 0 || index >= panelCount())
        return;
    // Both are required: a slot whose read failed has neither, and its panel must go back to the
    // empty state.
    const bool shown = scanSlots_[index].loaded && scanSlots_[index].mesh;
    const PanelWidgets& p = panels_[index];
    p.emptyState->setVisible(!shown);
    p.viewport->setVisible(shown);
    if (shown)
        p.viewport->requestRender();
    p.cloudButton->setText(Lang::tr(shown ? "settings_change" : "cmp_select_model"));
}

// ---- comparison summary ----

namespace {

ModelCompareWorkspace::SummaryRules& installedSummaryRules()
{
    // One set of rules shared by all workspaces and created on first use. Until setSummaryRules is
    // called its functions are empty, so each use tests them first.
    static ModelCompareWorkspace::SummaryRules rules;
    return rules;
}

} // namespace

// Hands back the rules that were installed, so a caller can put them in place again later.
ModelCompareWorkspace::SummaryRules ModelCompareWorkspace::setSummaryRules(SummaryRules rules)
{
    return std::exchange(installedSummaryRules(), std::move(rules));
}

QList<cranialreport::preflight::Issue> ModelCompareWorkspace::preflightIssues(
    const QStringList& keys, bool comparison) const
{
    const SummaryRules& rules = installedSummaryRules();
    return rules.checkScans ? rules.checkScans(preflightScanRecords(keys), comparison)
                            : QList<cranialreport::preflight::Issue> {};
}

// Builds the strip and the analysis behind it. The container must already have a layout. The strip
// stays hidden until refreshComparisonSummary finds two loaded scans.
void ModelCompareWorkspace::buildTimeline(QWidget* container)
{
    timelineStrip_ = new TimelineStrip(container);
    timelineStrip_->setDarkMode(darkMode_);
    timelineStrip_->hide();
    timelineStrip_->raise();
    container->layout()->addWidget(timelineStrip_);
    connect(
        timelineStrip_, &TimelineStrip::baselineChangeRequested, this, &ModelCompareWorkspace::setBaseline);
    connect(
        timelineStrip_, &TimelineStrip::baselineAutoRequested, this, &ModelCompareWorkspace::setBaselineAuto);
    connect(timelineStrip_, &TimelineStrip::activeScanChangeRequested, this, [this](int index) {
        setActiveSeriesIndex(index);
        refreshComparisonSummary();
    });
    connect(timelineStrip_, &TimelineStrip::dateEditRequested, this, &ModelCompareWorkspace::editScanDate);
    connect(timelineStrip_, &TimelineStrip::recomputeRequested, this,
        &ModelCompareWorkspace::recomputeSeriesEntry);
    connect(timelineStrip_, &TimelineStrip::preflightRequested, this,
        &ModelCompareWorkspace::onPreflightReviewRequested);
    connect(timelineStrip_, &TimelineStrip::toolSessionRequested, this, [this](int index) {
        if (index >= 0 && index < series_.count()) {
            // The strip counts series entries while tools work on panels, and the two orders can
            // differ, so the index is translated through the key.
            const int slot = slotOfKey(series_.at(index).id);
            if (slot >= 0)
                requestToolSession(slot);
        }
    });

    // The coordinator reads the series and meshes through these callbacks when it needs them. The
    // index it passes for a mesh is a position in the series; an entry without a loaded panel
    // yields null.
    analysis_ = std::make_unique<LongitudinalAnalysisCoordinator>(
        bus_,
        [this] {
            QList<LongitudinalScanEntry> entries;
            for (const ScanSeriesEntry& entry : series_.entries())
                entries.append({entry.id, entry.loaded});
            return entries;
        },
        [this](int index) -> vtkSmartPointer<vtkPolyData> {
            if (index < 0 || index >= series_.count())
                return nullptr;
            const int slot = slotOfKey(series_.at(index).id);
            return slot >= 0 && scanSlots_[slot].loaded ? scanSlots_[slot].mesh : nullptr;
        },
        [this](
            const QString& key, const ScanAnthropometry& result) { anthropometryByKey_.insert(key, result); },
        [this](const QString& key, const ScanAsymmetry& result) {
            // The summary's CVAI can come from this result, so it is redrawn as soon as one
            // arrives.
            asymmetryByKey_.insert(key, result);
            refreshComparisonSummary();
        },
        [this](const QString& key, const headanalysis::MeshVolumeMetrics& result) {
            volumeByKey_.insert(key, result);
        },
        QStringLiteral("cmp-%1").arg(QString::fromStdString(patientId_)));
}

// Gathers what the status text needs. A scan without stored data keeps the default values apart
// from its key type and whether it is being measured.
ScanMeasurementState ModelCompareWorkspace::measurementState(const QString& key) const
{
    ScanMeasurementState state;
    state.cloudKey = isCloudScanKey(key);
    state.measuring = slicesInFlight_.contains(key);
    if (const ScanDerivedData* data = scanDataById_.findScanData(key)) {
        state.sliceRowCount = static_cast<int>(data->sliceRows.size());
        state.sliceSource = data->sliceSource;
        state.cloudSnapshotKnown = data->cloudSnapshot.has_value();
        state.hasImages = !data->images.isEmpty();
        state.imagesSource = data->imagesSource;
        // True for a scan that loadScanInto found no alignment history for.
        state.pcaAlignmentOnly = data->alignmentOrigin == AlignmentOriginNoHistory;
    }
    return state;
}

// Redraws everything that depends on the series: combos, panel titles, timeline cards, caption and
// warning count. It may be called before buildTimeline, when it stops after the titles. With fewer
// than two loaded scans the strip is hidden and the selection dropped.
void ModelCompareWorkspace::refreshComparisonSummary()
{
    refreshCompareCombos();
    // Each pane names its scan as the timeline's card does ("Current · T2").
    for (int i = 0; i < panelCount(); ++i)
        if (panels_[i].titleLabel)
            panels_[i].titleLabel->setText(scanLabel(i));
    if (!timelineStrip_)
        return;
    const int loaded = series_.loadedCount();
    timelineStrip_->setVisible(loaded > 1);
    if (loaded < 2) {
        activeSeriesIndex_ = -1;
        if (activeSlotIndex_ >= 0) {
            activeSlotIndex_ = -1;
            for (int i = 0; i < panelCount(); ++i)
                stylePanel(i);
        }
        timelineStrip_->setCaption(QString());
        timelineStrip_->setPreflightWarningCount(0);
        return;
    }

    const int count = series_.count();
    const int baseline = series_.baselineIndex();
    const int newest = count - 1;
    // One list per series entry, empty when nothing is known, so that rows[i] and series_.at(i)
    // mean the same scan.
    QList<QList<HeadSlicerSliceRow>> rows;
    for (const ScanSeriesEntry& entry : series_.entries()) {
        const ScanDerivedData* data = scanDataById_.findScanData(entry.id);
        rows.append(data ? data->sliceRows : QList<HeadSlicerSliceRow> {});
    }
    const SummaryRules rules = installedSummaryRules();
    const QList<int> levels = rules.summaryLevels
        ? rules.summaryLevels(rows, newest, baseline, newestWidestLevel())
        : QList<int> {};
    // Without a rule for the levels the list is empty; 0 then stands for no level instead of
    // reading past the end.
    const auto levelOf = [&levels](int i) { return i >= 0 && i < levels.size() ? levels[i] : 0; };
    // Hands scanCvai both possible sources for an entry: its slice rows at the chosen level and
    // the asymmetry result, with -1.0 where that has not arrived.
    const auto cvaiOf = [&](int i) {
        const auto asymmetry = asymmetryByKey_.constFind(series_.at(i).id);
        const bool hasAsymmetry = asymmetry != asymmetryByKey_.cend();
        return scanCvai(rows[i], levelOf(i), hasAsymmetry, hasAsymmetry ? asymmetry->cvai : -1.0);
    };

    TimelineSeries timeline;
    timeline.baselineIndex = baseline;
    timeline.baselinePinned = series_.baselinePinned();
    QList<TimelineCardInfo> infos;
    for (int i = 0; i < count; ++i) {
        const ScanSeriesEntry& entry = series_.at(i);
        timeline.entries.append({entry.label, entry.effectiveDate(), entry.loaded});
        TimelineCardInfo info;
        const ScanCvai cvai = cvaiOf(i);
        info.cvai = cvai.found ? cvai.value : -1.0;
        // True when the entry has no scan date and the time it was added is the date left to show.
        info.dateFromUpload = !entry.scanDate.isValid() && entry.addedAt.isValid();
        info.dateUserSet = entry.dateUserSet;
        if (entry.loaded) {
            const MeasurementStatus status = measurementStatusText(measurementState(entry.id));
            info.statusText = status.text;
            info.statusKind = status.kind;
        }
        const int slot = slotOfKey(entry.id);
        // Tools are offered for a loaded scan in a panel whose file still exists on disk. The
        // workflow's own scan is left out, being the one the tools already work on.
        info.toolsAvailable = toolSessionHandler_ && slot >= 0 && entry.loaded && entry.id != mainFlowKey_
            && QFileInfo(scanSlots_[slot].filePath).isFile();
        infos.append(info);
    }
    timelineStrip_->setSeries(timeline, infos);
    // A selection that is unset or no longer fits the series falls back to the newest scan.
    timelineStrip_->setActiveIndex(
        activeSeriesIndex_ >= 0 && activeSeriesIndex_ < count ? activeSeriesIndex_ : newest);

    const ScanCvai before = cvaiOf(baseline);
    const ScanCvai after = cvaiOf(newest);
    QString caption;
    // A verdict needs a value at both ends and two different scans; a user can pin the newest scan
    // as baseline, and then the plain count is shown.
    if (before.found && after.found && baseline != newest) {
        ComparisonVerdictInput input;
        input.baselineCvai = before.value;
        input.currentCvai = after.value;
        // Two values taken from slices at 60 and 60 share a plane; 60 and 65 do not, nor does a
        // slice value paired with one from the mesh analysis.
        input.samePlane = before.fromSlice && after.fromSlice && levelOf(baseline) == levelOf(newest);
        // Uses scanDate, not the effective date, so two scans that were merely added on the same
        // day do not count as taken on one day.
        const QDate from = series_.at(baseline).scanDate;
        const QDate to = series_.at(newest).scanDate;
        // Two invalid QDate values compare as equal, hence both validity checks.
        input.sameDay = from.isValid() && to.isValid() && from == to;
        const char* key = comparisonVerdictKey(input);
        const QString verdict = rules.verdictText ? rules.verdictText(key) : Lang::tr(key);
        // Positions are shown from 1: baseline index 0 in a series of three is given as 1 and 3.
        caption = comparisonDeltaText(baseline + 1, count, input, verdict, series_.baselinePinned());
    } else {
        caption = Lang::tr("cmp_summary_count")
                      .arg(loaded)
                      .arg(Lang::tr(
                          series_.baselinePinned() ? "cmp_summary_user_choice" : "cmp_summary_auto_oldest"));
    }
    timelineStrip_->setCaption(caption);

    const QStringList keys = loadedSeriesKeys();
    // Checked as a comparison when more than one scan is loaded. Without installed rules the list
    // is empty and the strip shows a count of 0.
    const QList<cranialreport::preflight::Issue> issues = preflightIssues(keys, keys.size() > 1);
    timelineStrip_->setPreflightWarningCount(static_cast<int>(
        std::count_if(issues.cbegin(), issues.cend(), [](const cranialreport::preflight::Issue& issue) {
            return issue.severity == cranialreport::preflight::Warning;
        })));
}
