// The comparison workspace's bus side: cloud scans, stored alignment
// histories, the feeds of the per-scan cache, and the scan-date dialog with
// its write to the cloud.

#include "compare/AlignmentHistoryReplay.h"
#include "compare/ModelCompareWorkspace.h"
#include "compare/ScanDateEdit.h"
#include "compare/TimelineStrip.h"

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/ShellEvents.h"
#include "scene/StorageEvents.h"
#include "tools/cranial/CranialUploadOrchestrator.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "tools/headanalysis/HeadSlicerEvents.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/CloudMeshSelectionDialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <vtkActor.h>
#include <vtkPolyData.h>

namespace {

/// The last path component of a name from the network; empty when it names
/// no file of its own ("", ".", "..").
QString plainFileName(const QString& name)
{
    const int cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString last = name.mid(cut + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return QString();
    return last;
}

/// A folder of its own, readable only by this user, for one upload's file
/// inside `root`: named by the upload id when that is a plain name, else by
/// its hash. Empty when it cannot be made.
QString uploadFolder(const QString& root, const QString& uploadId)
{
    const bool plain = !uploadId.isEmpty() && uploadId.size() <= 64
        && std::all_of(uploadId.cbegin(), uploadId.cend(), [](QChar c) {
               return (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-')
                   || c == QLatin1Char('_');
           });
    const QString name = plain
        ? uploadId
        : QString::fromLatin1(
            QCryptographicHash::hash(uploadId.toUtf8(), QCryptographicHash::Sha256).toHex());
    QDir dir(root);
    if (!dir.exists(name) && !dir.mkdir(name))
        return QString();
    const QString path = dir.filePath(name);
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QString();
    return path;
}

std::optional<CloudScanChoice> pickWithDialog(QWidget* parent, EventBus* bus, const std::string& patientId)
{
    CloudMeshSelectionDialog dialog(bus, patientId, "head_scan", parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return CloudScanChoice {dialog.selectedCloudUrlValue(), dialog.selectedMeshUuidValue(),
        dialog.selectedStoragePathValue(), dialog.selectedFileNameValue(), dialog.selectedScanDate(),
        dialog.selectedUploadedAt()};
}

std::optional<QDate> askScanDate(QWidget* parent, const ScanSeriesEntry& entry, int index, bool dark)
{
    QDialog dialog(parent);
    dialog.setMinimumWidth(420);
    const QString t = QStringLiteral("T%1").arg(index + 1);
    dialog.setWindowTitle(Lang::tr("cmp_scan_date_title").arg(t));
    dialog.setStyleSheet(dark
            ? QStringLiteral("QDialog{background:#1e293b;color:#f1f5f9;}QLabel,QCheckBox{color:#f1f5f9;}"
                             "QPushButton{background:#334155;"
                             "color:#f1f5f9;border:1px solid #475569;border-radius:6px;padding:6px 14px;}"
                             "QPushButton:hover{background:#475569;}")
            : QStringLiteral("QDialog{background:#ffffff;color:#1e293b;}QLabel,QCheckBox{color:#1e293b;}"
                             "QPushButton{background:#f1f5f9;"
                             "color:#1e293b;border:1px solid #cbd5e1;border-radius:6px;padding:6px 14px;}"
                             "QPushButton:hover{background:#e2e8f0;}"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    layout->addWidget(
        new QLabel(QStringLiteral("<b>%1</b> · %2").arg(t, entry.label.toHtmlEscaped()), &dialog));
    auto* info = new QLabel(Lang::tr("cmp_scan_date_info"), &dialog);
    info->setWordWrap(true);
    layout->addWidget(info);
    // An undated scan starts on its upload date. The field takes typing and
    // the calendar at once: a date typed or picked is the scan's date, so it
    // clears "date unknown"; ticking that box again keeps the scan undated.
    QDateEdit* edit = makeScanDateEdit(&dialog, entry.effectiveDate(), dark);
    layout->addWidget(edit);
    auto* unknown = new QCheckBox(Lang::tr("cmp_scan_date_unknown"), &dialog);
    unknown->setChecked(!entry.scanDate.isValid());
    QObject::connect(edit, &QDateEdit::dateChanged, unknown, [unknown] { unknown->setChecked(false); });
    layout->addWidget(unknown);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(Lang::tr("save"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Lang::tr("cmp_cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return unknown->isChecked() ? QDate() : edit->date();
}

} // namespace

QString historyFileKey(const QString& name)
{
    const QString input
        = name.left(name.indexOf(QLatin1Char('?')) < 0 ? name.size() : name.indexOf(QLatin1Char('?')));
    const QFileInfo file(input);
    QString key = file.completeBaseName();
    if (key.isEmpty())
        key = file.fileName();
    static const std::pair<const char*, const char*> kFolds[] = {{"ç", "c"}, {"Ç", "C"}, {"ğ", "g"},
        {"Ğ", "G"}, {"ı", "i"}, {"İ", "I"}, {"ö", "o"}, {"Ö", "O"}, {"ş", "s"}, {"Ş", "S"}, {"ü", "u"},
        {"Ü", "U"}, {"é", "e"}, {"É", "E"}, {"è", "e"}, {"È", "E"}, {"ê", "e"}, {"Ê", "E"}, {"à", "a"},
        {"À", "A"}, {"â", "a"}, {"Â", "A"}, {"ã", "a"}, {"Ã", "A"}, {" ", "_"}};
    for (const auto& [from, to] : kFolds)
        key.replace(QString::fromUtf8(from), QLatin1String(to));
    QString kept;
    for (const QChar c : std::as_const(key)) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.'))
            kept.append(c);
    }
    return (kept.isEmpty() ? QStringLiteral("mesh") : kept) + QStringLiteral(".vtp");
}

QString ModelCompareWorkspace::cloudSourceSuffix()
{
    return QStringLiteral(" (%1)").arg(Lang::tr("cmp_src_cloud"));
}

QString ModelCompareWorkspace::downloadFolder() const
{
    if (!downloadDir_) {
        downloadDir_ = std::make_unique<QTemporaryDir>();
        if (downloadDir_->isValid())
            QFile::setPermissions(
                downloadDir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return downloadDir_->isValid() ? downloadDir_->path() : QString();
}

// ---- bus ----

void ModelCompareWorkspace::subscribe()
{
    if (!bus_)
        return;
    // Every handler copies what it needs and posts the work to this widget:
    // it runs in a later turn of the event loop, or not at all once the
    // workspace is gone.
    const auto post
        = [this](auto work) { QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection); };
    subscriptions_ = {
        bus_->subscribe<CurrentPatientChangedEvent>([this, post](CurrentPatientChangedEvent& e) {
            // Loaded scans stay; only the key for later work changes.
            post([this, id = e.patientId] { patientId_ = id; });
        }),
        bus_->subscribe<MeshDownloadedEvent>(
            [this, post](MeshDownloadedEvent& e) { post([this, e] { onMeshDownloaded(e); }); }),
        bus_->subscribe<DefaultMeshLoadedEvent>(
            [this, post](DefaultMeshLoadedEvent&) { post([this] { onDefaultMeshLoaded(); }); }),
        bus_->subscribe<HeadAlignmentHistoryLoadedEvent>(
            [this](HeadAlignmentHistoryLoadedEvent& e) { onHeadAlignmentHistoryLoaded(e); }),
        bus_->subscribe<CranialImagesDownloadedEvent>([this, post](CranialImagesDownloadedEvent& e) {
            post([this, e] { onCranialImagesDownloaded(e); });
        }),
        bus_->subscribe<HeadSlicerSlicesReadyEvent>([this, post](HeadSlicerSlicesReadyEvent& e) {
            // The main flow's head slicer measured its scan: the best rows of
            // the scan it works on ("mainflow:pending" before any hand-over).
            post([this, rows = QList<HeadSlicerSliceRow>(e.rows.cbegin(), e.rows.cend())] {
                if (mainFlowKey_.isEmpty())
                    return;
                scanDataById_.setSliceRows(mainFlowKey_, rows, DataSourceMainFlow);
                refreshComparisonSummary();
            });
        }),
        bus_->subscribe<CranialSnapshotUuidUpdatedEvent>([this, post](CranialSnapshotUuidUpdatedEvent& e) {
            if (!e.snapshotSaved || e.meshUploadId.isEmpty())
                return;
            post([this, id = e.meshUploadId] {
                for (ScanSlot& slot : scanSlots_) {
                    if (slot.key == id)
                        slot.cloudSnapshotMark = true;
                }
                if (scanDataById_.contains(id))
                    scanDataById_.setCloudSnapshot(id, true);
            });
        }),
        bus_->subscribe<CranialImagesUploadRequestedEvent>(
            [this, post](CranialImagesUploadRequestedEvent& e) {
                if (e.photos.isEmpty() && e.manualPhotos.isEmpty())
                    return;
                post([this, photos = e.photos, manual = e.manualPhotos] {
                    if (mainFlowKey_.isEmpty())
                        return;
                    scanDataById_.mergeImages(mainFlowKey_, photos);
                    scanDataById_.mergeManualImages(mainFlowKey_, manual, DataSourceMainFlow);
                    refreshComparisonSummary();
                });
            }),
        bus_->subscribe<CranialPhotosSyncEvent>([this, post](CranialPhotosSyncEvent& e) {
            post([this, photos = e.photos] {
                if (mainFlowKey_.isEmpty())
                    return;
                scanDataById_.mergeImages(mainFlowKey_, photos);
                refreshComparisonSummary();
            });
        }),
        bus_->subscribe<MeshScanDateUpdatedEvent>([this, post](MeshScanDateUpdatedEvent& e) {
            // A failure is told at once and kept for the series caption until
            // a later write succeeds.
            post([this, success = e.success, error = e.errorMessage] {
                if (success) {
                    seriesNotice_.clear();
                    return;
                }
                seriesNotice_ = Lang::tr("cmp_scan_date_cloud_write_failed")
                                    .arg(error.isEmpty() ? Lang::tr("cmp_connection") : error);
                if (timelineStrip_)
                    timelineStrip_->setCaption(seriesNotice_);
                AppAlertDialog::alert(
                    this, Lang::tr("cmp_series_title"), seriesNotice_, AppAlertDialog::Warning);
            });
        }),
    };
}

void ModelCompareWorkspace::onCranialImagesDownloaded(const CranialImagesDownloadedEvent& event)
{
    // The wait ends, the snapshot's presence is known (which lets a local
    // measurement start), its rows and pictures go into the scan's cache and
    // the refresh can be pressed again.
    refreshButton_->setEnabled(true);
    refreshButton_->setText(Lang::tr("update"));
    // The answer belongs to the panel holding the scan it was looked up
    // under: the one it names, or the one that panel became when an earlier
    // panel was removed. An answer for a scan no panel holds is stale.
    const auto holdsIt = [&](int i) {
        return i >= 0 && i < scanSlots_.size()
            && (event.key.isEmpty() || event.key == scanSlots_[i].key
                || event.key == scanSlots_[i].displayName);
    };
    int index = event.slot;
    if (!holdsIt(index)) {
        if (event.key.isEmpty())
            return;
        index = -1;
        for (int i = 0; i < scanSlots_.size() && index < 0; ++i) {
            if (!scanSlots_[i].key.isEmpty() && holdsIt(i))
                index = i;
        }
        if (index < 0)
            return;
    }
    ScanSlot& slot = scanSlots_[index];
    const bool chosenNow = pendingCloudMeasurements_.remove(index);
    const bool firstAnswer = !std::exchange(slot.cloudMeasurementsReceived, true);
    if (slot.key.isEmpty())
        return;
    // Measured on a smoothed mesh in the cloud: this scan is smoothed alike,
    // now or when it has loaded, so that its own measurements agree; once,
    // as a later lookup of the same scan says the same again.
    bool smoothed = false;
    if (event.success && event.isSmoothingApplied && firstAnswer) {
        if (slot.loaded && slot.mesh) {
            smoothAsMeasured(slot.mesh);
            scanDataById_.bumpMeshRevision(slot.key);
            panels_[index].viewport->requestRender();
            smoothed = true;
        } else {
            slot.smoothOnLoad = true;
        }
    }
    const bool hasData = event.success
        && (!event.sliceMetrics.isEmpty() || !event.imageKeys.isEmpty() || !event.presetImages.isEmpty());
    scanDataById_.setCloudSnapshot(slot.key, hasData);
    if (event.success) {
        scanDataById_.setSliceRows(slot.key, event.sliceMetrics, DataSourceCloud);
        scanDataById_.setImages(slot.key, event.presetImages, DataSourceCloud);
        scanDataById_.setManualImages(slot.key, event.manualImages, DataSourceCloud);
    }
    if (smoothed)
        recomputeScan(index);
    else
        startSliceMeasurement(index, false);
    refreshComparisonSummary();
    // A report waiting for this lookup (prepareScanForReport) goes on.
    if (event.success)
        Q_EMIT cranialImagesReady(index);
    else
        Q_EMIT cranialImagesFailed(index);
    // Only the choice of a cloud scan says that the cloud had nothing: it is
    // measured here instead. Last, as the dialog runs an event loop.
    if (chosenNow && !hasData)
        AppAlertDialog::alert(this, Lang::tr("cmp_no_cloud_measurements_title"),
            Lang::tr("cmp_no_cloud_measurements_body"), AppAlertDialog::Info);
}

void ModelCompareWorkspace::onDefaultMeshLoaded()
{
    if (!mainFlowCloudKey_.isEmpty()) {
        mainFlowKey_ = mainFlowCloudKey_;
        return;
    }
    mainFlowKey_ = kPendingMainFlowScanId;
    scanDataById_.remove(kPendingMainFlowScanId);
}

// ---- cloud scans ----

void ModelCompareWorkspace::chooseCloudScan(int index)
{
    if (index < 0 || index >= panelCount())
        return;
    const CloudScanPicker picker = cloudScanPicker_ ? cloudScanPicker_ : CloudScanPicker(pickWithDialog);
    const std::optional<CloudScanChoice> choice = picker(this, bus_, patientId_);
    if (!choice || choice->meshUuid.isEmpty())
        return;
    const int holder = panelHoldingScan(index, choice->meshUuid, QString());
    if (holder >= 0) {
        AppAlertDialog::alert(this, Lang::tr("cmp_series_title"),
            Lang::tr("cmp_scan_already_loaded").arg(scanLabel(holder)), AppAlertDialog::Warning);
        return;
    }
    ScanSlot& slot = scanSlots_[index];
    if (!slot.key.isEmpty() && slot.key != choice->meshUuid)
        forgetKey(slot.key);
    if (series_.indexOf(choice->meshUuid) < 0) {
        ScanSeriesEntry entry;
        entry.id = choice->meshUuid;
        entry.label = choice->fileName;
        entry.scanDate = choice->scanDate;
        entry.addedAt = choice->uploadedAt;
        entry.sameDayOrder = 5 - index;
        if (series_.insert(entry) < 0)
            AppAlertDialog::alert(this, Lang::tr("cmp_series_title"),
                Lang::tr("cmp_series_full").arg(ScanSeries::kMaxEntries), AppAlertDialog::Warning);
    }
    refreshComparisonSummary();

    slot.filePath = choice->cloudUrl;
    slot.key = choice->meshUuid;
    slot.storagePath = choice->storagePath;
    slot.displayName = choice->fileName + cloudSourceSuffix();
    slot.loaded = false;
    slot.mesh = nullptr;
    slot.actor = nullptr;
    slot.aligned = false;
    slot.cloudMeasurementsReceived = false;
    paneltexts::showComposed(panels_[index].footerNameLabel,
        [name = slot.displayName] { return Lang::tr("cmp_downloading_file").arg(name); });
    refreshCompareCombos();
    if (!bus_)
        return;

    // The record's name comes from the network: only its last component is
    // used, inside this workspace's own folder, so it can neither climb out
    // nor replace another user's file. Each upload has a folder of its own:
    // two scans of one file name never share a path.
    const QString fileName = plainFileName(choice->fileName);
    const QString root = downloadFolder();
    const QString folder
        = fileName.isEmpty() || root.isEmpty() ? QString() : uploadFolder(root, choice->meshUuid);
    if (fileName.isEmpty() || folder.isEmpty()) {
        paneltexts::showComposed(panels_[index].footerNameLabel,
            [] { return Lang::tr("cmp_download_error").arg(Lang::tr("cmp_cloud_file_name_invalid")); });
        return;
    }
    pendingDownloads_.insert(index);
    // Named as the workspace's own: the scene never takes it for its main scan.
    bus_->publish(MeshDownloadRequestedEvent {choice->storagePath.toStdString(),
        choice->meshUuid.toStdString(), (folder + QLatin1Char('/') + fileName).toStdString(), index,
        ModelCompareWorkspace::kHistoryRequester});
    bus_->publish(HeadAlignmentHistoryFetchRequestedEvent {choice->meshUuid.toStdString(),
        historyFileKey(choice->fileName).toStdString(), patientId_,
        ModelCompareWorkspace::kHistoryRequester});
    pendingCloudMeasurements_.insert(index);
    CranialImagesDownloadRequestedEvent measurements;
    measurements.meshFilename = choice->fileName;
    measurements.meshUploadId = choice->meshUuid;
    measurements.slot = index;
    measurements.byMeshUuid = true;
    bus_->publish(measurements);
}

void ModelCompareWorkspace::onMeshDownloaded(const MeshDownloadedEvent& event)
{
    // An answer belongs to the panel that still waits for that very scan: the
    // one it names, or the one that panel became when an earlier panel was
    // removed. A panel that took another scan meanwhile no longer waits for
    // it, and its own download is still to come.
    const QString meshUuid = QString::fromStdString(event.meshUuid);
    const auto waitsForIt = [&](int i) {
        return pendingDownloads_.contains(i) && i >= 0 && i < scanSlots_.size() && i < panelCount()
            && scanSlots_[i].key == meshUuid;
    };
    int index = event.slot;
    if (!waitsForIt(index)) {
        const auto other = std::find_if(pendingDownloads_.cbegin(), pendingDownloads_.cend(), waitsForIt);
        if (other == pendingDownloads_.cend())
            return;
        index = *other;
    }
    pendingDownloads_.remove(index);
    if (!event.success) {
        paneltexts::showComposed(
            panels_[index].footerNameLabel, [message = QString::fromStdString(event.errorMessage)] {
                return Lang::tr("cmp_download_error").arg(message);
            });
        return;
    }
    loadScanInto(index, QString::fromStdString(event.localPath), true);
}

void ModelCompareWorkspace::onHeadAlignmentHistoryLoaded(const HeadAlignmentHistoryLoadedEvent& event)
{
    if (event.requester.empty()) {
        QMetaObject::invokeMethod(
            this, [this] { refreshMainFlowPanels(); }, Qt::QueuedConnection);
        return;
    }
    if (event.requester != ModelCompareWorkspace::kHistoryRequester || !event.success || !event.found
        || event.operationsJson.empty())
        return; // the scan keeps "no stored history"
    QMetaObject::invokeMethod(
        this,
        [this, fileKey = historyFileKey(QString::fromStdString(event.meshFileName)),
            operations = QString::fromStdString(event.operationsJson),
            transform = QString::fromStdString(event.finalTransformJson)] {
            applyLoadedHistory(fileKey, operations, transform);
        },
        Qt::QueuedConnection);
}

void ModelCompareWorkspace::refreshMainFlowPanels()
{
    for (int i = 0; i < scanSlots_.size(); ++i) {
        const ScanSlot& slot = scanSlots_[i];
        if (!slot.loaded || !slot.actor || slot.key != mainFlowKey_)
            continue;
        showPanelMesh(i);
        scanDataById_.setAlignmentOrigin(slot.key, AlignmentOriginMainFlow);
        recomputeScan(i);
    }
}

void ModelCompareWorkspace::applyLoadedHistory(
    const QString& fileKey, const QString& operations, const QString& finalTransform)
{
    historyOperationsByFile_.insert(fileKey, operations);
    if (!finalTransform.isEmpty())
        historyTransformByFile_.insert(fileKey, finalTransform);
    for (int i = 0; i < scanSlots_.size(); ++i) {
        ScanSlot& slot = scanSlots_[i];
        if (!slot.loaded || !slot.mesh || slot.aligned || slot.filePath.isEmpty()
            || historyFileKey(slot.filePath) != fileKey)
            continue;
        // A history that comes after the scan puts it into the same pose as
        // one that came first: a mesh the adoption hook prepared is not
        // pre-aligned a second time.
        scanDataById_.scanData(slot.key).storedEars = replayAlignmentHistory(
            slot.mesh, operations, slot.prepared, historyTransformByFile_.value(fileKey));
        slot.aligned = true;
        showPanelMesh(i);
        scanDataById_.setAlignmentOrigin(slot.key, AlignmentOriginHistoryReplayed);
        scanDataById_.bumpMeshRevision(slot.key);
        recomputeScan(i);
    }
}

void ModelCompareWorkspace::onRefreshSliceMetrics()
{
    const int b = pairB_;
    if (b < 0 || b >= scanSlots_.size() || !isCloudScanKey(scanSlots_[b].key)) {
        AppAlertDialog::alert(
            this, Lang::tr("update"), Lang::tr("cmp_no_next_mesh_uuid"), AppAlertDialog::Info);
        return;
    }
    refreshButton_->setEnabled(false);
    refreshButton_->setText(Lang::tr("cloudmesh_yukleniyor"));
    if (!bus_)
        return;
    CranialImagesDownloadRequestedEvent request;
    request.meshUploadId = scanSlots_[b].key;
    request.slot = b;
    request.sliceMetricsOnly = true;
    bus_->publish(request);
}

// ---- series ----

void ModelCompareWorkspace::editScanDate(int index)
{
    if (index < 0 || index >= series_.count())
        return;
    const ScanSeriesEntry entry = series_.at(index);
    const ScanDateDialog dialog = scanDateDialog_ ? scanDateDialog_ : ScanDateDialog(askScanDate);
    const std::optional<QDate> chosen = dialog(this, entry, index, darkMode_);
    if (!chosen || *chosen == entry.scanDate)
        return;
    const int moved = series_.setScanDate(index, *chosen, true);
    if (moved >= 0)
        activeSeriesIndex_ = moved;
    if (bus_ && isCloudScanKey(entry.id))
        bus_->publish(MeshScanDateUpdateRequestedEvent {entry.id, *chosen});
    refreshComparisonSummary();
}

void ModelCompareWorkspace::setBaseline(int index)
{
    series_.setBaseline(index);
    refreshComparisonSummary();
}

void ModelCompareWorkspace::setBaselineAuto()
{
    series_.setBaselineAuto();
    refreshComparisonSummary();
}

void ModelCompareWorkspace::setActiveSeriesIndex(int index)
{
    activeSeriesIndex_ = index;
    activeSlotIndex_ = -1;
    if (index >= 0 && index < series_.count()) {
        for (int i = 0; i < scanSlots_.size(); ++i) {
            if (scanSlots_[i].key == series_.at(index).id) {
                activeSlotIndex_ = i;
                break;
            }
        }
    }
    for (int i = 0; i < panelCount(); ++i)
        stylePanel(i);
}
