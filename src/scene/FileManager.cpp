/*
 * Takes a mesh file from disk to an announced, cached and uploadable scan. loadMesh runs reading,
 * repair, unit scaling and the announcements in one go on the main thread, then hands the mesh to
 * an asynchronous cache write whose completion asks for the upload. The upload request is hashed
 * on the thread pool and published from a queue per path, which keeps the order of asking whatever
 * order the hashes finish in. The last-loaded members tie later steps to the newest successful
 * load, and a failed load leaves them untouched.
 */
#include "scene/FileManager.h"

#include "core/EventBus.h"
#include "core/MainThreadBusyScope.h"
#include "core/logging/LogManager.h"
#include "core/session/TrainingSession.h"
#include "scene/DisplayCount.h"
#include "scene/Lang.h"
#include "scene/MeshCache.h"
#include "scene/MeshFileReaders.h"
#include "scene/MeshUnitScale.h"
#include "scene/UploadFileName.h"
#include "scene/MeshCacheDirectory.h"
#include "scene/ShellEvents.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {

using ortivex::measure::count;

constexpr int kCacheKeepMinutes = 30;
// The execute bit is needed because these permissions go on a folder: without it on Unix the owner
// could not open the files inside.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

/// The name under which a loaded mesh is known: the file itself for PLY and
/// VTP, otherwise the path with its suffix replaced by ".ply".
QString reportedPathOf(const std::string& filePath, MeshFileFormat format)
{
    const QString path = QString::fromStdString(filePath);
    if (format == MeshFileFormat::Ply || format == MeshFileFormat::Vtp)
        return path;
    const QString suffix = QFileInfo(path).suffix();
    // QFileInfo gives an empty suffix both for "scan" and for "scan."; only the first has no dot
    // to replace, so it simply becomes "scan.ply".
    if (suffix.isEmpty() && !QFileInfo(path).fileName().endsWith(QLatin1Char('.')))
        return path + QStringLiteral(".ply");
    // Cuts the last suffix and its dot: "scan.v2.stl" becomes "scan.v2.ply", and "scan." loses one
    // character and becomes "scan.ply".
    return path.left(path.size() - suffix.size() - 1) + QStringLiteral(".ply");
}

/// Reads with the detected format and, when the suffix named no format, falls
/// back to every reader in turn. The reason is that of the detected reader, or
/// "unknown format" when neither suffix nor content named one.
meshio::MeshReadResult readWithFallback(const std::string& filePath, MeshFileFormat bySuffix,
                                        MeshFileFormat detected)
{
    meshio::MeshReadResult result = meshio::readMeshFile(filePath, detected);
    const auto hasPoints = [](const meshio::MeshReadResult& r) {
        return r.polyData && r.polyData->GetNumberOfPoints() > 0;
    };
    // A suffix that names a format settles the matter: that reader's result, failure included, is
    // returned and no other reader is tried.
    if (bySuffix != MeshFileFormat::Unknown || hasPoints(result))
        return result;
    // The first reader that yields at least one point wins, so the order of this list decides for
    // a file that several readers accept.
    for (MeshFileFormat f : {MeshFileFormat::Stl, MeshFileFormat::Ply, MeshFileFormat::Obj, MeshFileFormat::Vtp}) {
        meshio::MeshReadResult attempt = meshio::readMeshFile(filePath, f);
        if (hasPoints(attempt))
            return attempt;
    }
    // No reader was picked at the start, so the result of the first attempt has no reason worth
    // showing; the general one replaces it.
    if (detected == MeshFileFormat::Unknown)
        return {nullptr, "sys_mesh_load_failed_unknown_format"};
    return result;
}

/// The note `key` for `n` things (Lang::trForCount).
QString countNote(const char* key, std::int64_t n)
{
    return Lang::trForCount(key, n).arg(count(n));
}

/// One translated line for everything the load changed.
QStringList loadNotes(const meshio::MeshLoadAdjustments& a, double appliedFactor)
{
    QStringList notes;
    // The exact comparison is enough, since a mesh left unscaled carries the factor 1.0 itself and
    // not a computed value near it.
    if (appliedFactor != 1.0)
        notes << Lang::tr("sys_mesh_load_note_scaled").arg(QLocale().toString(appliedFactor, 'g', 6));
    // A negative count means there is no mismatch to report; zero is a real announced count and
    // does get a note.
    if (a.announcedFaces >= 0)
        notes << Lang::tr("sys_mesh_load_note_face_count_mismatch")
                     .arg(count(a.announcedFaces), count(a.storedFaces));
    if (a.skippedFaces > 0)
        notes << countNote("sys_mesh_load_note_skipped_faces", a.skippedFaces);
    if (a.triangulatedFaces > 0)
        notes << countNote("sys_mesh_load_note_triangulated", a.triangulatedFaces);
    if (a.mergedPoints > 0)
        notes << countNote("sys_mesh_load_note_merged_points", a.mergedPoints);
    if (a.droppedTextureCoordinates)
        notes << Lang::tr("sys_mesh_load_note_texture_dropped");
    if (a.removedDuplicateFaces > 0)
        notes << countNote("sys_mesh_load_note_duplicate_faces", a.removedDuplicateFaces);
    if (a.collapsedSlivers > 0)
        notes << countNote("sys_mesh_load_note_slivers", a.collapsedSlivers);
    if (a.flippedShells > 0)
        notes << countNote("sys_mesh_load_note_inside_out", a.flippedShells);
    if (a.flippedOpenShells > 0)
        notes << countNote("sys_mesh_load_note_open_inside_out", a.flippedOpenShells);
    if (a.undecidedOpenShells > 0)
        notes << Lang::tr("sys_mesh_load_note_open_side_unknown");
    if (a.separateShells > 1)
        notes << Lang::tr("sys_mesh_load_note_separate_shells").arg(count(a.separateShells));
    return notes;
}

void logAdjustments(const std::string& filePath, const meshio::MeshLoadAdjustments& a, double appliedFactor)
{
    // Every adjustment has to appear in this test, or a load that changed only that one would
    // leave no log entry. The stored face count is left out because it only accompanies an
    // announced one.
    if (appliedFactor == 1.0 && a.skippedFaces == 0 && a.triangulatedFaces == 0 && a.mergedPoints == 0
        && !a.droppedTextureCoordinates && a.removedDuplicateFaces == 0 && a.collapsedSlivers == 0
        && a.flippedShells == 0 && a.flippedOpenShells == 0 && a.undecidedOpenShells == 0
        && a.separateShells == 0 && a.announcedFaces < 0)
        return;
    core::logging::LogManager::instance().log("mesh_load_adjusted",
        {{"file_name", QFileInfo(QString::fromStdString(filePath)).fileName().toStdString()},
            {"unit_factor", QString::number(appliedFactor, 'g', 10).toStdString()},
            {"skipped_faces", std::to_string(a.skippedFaces)},
            {"triangulated_faces", std::to_string(a.triangulatedFaces)},
            {"merged_points", std::to_string(a.mergedPoints)},
            {"dropped_texture_coordinates", a.droppedTextureCoordinates ? "true" : "false"},
            {"removed_duplicate_faces", std::to_string(a.removedDuplicateFaces)},
            {"collapsed_slivers", std::to_string(a.collapsedSlivers)},
            {"flipped_shells", std::to_string(a.flippedShells)},
            {"flipped_open_shells", std::to_string(a.flippedOpenShells)},
            {"undecided_open_shells", std::to_string(a.undecidedOpenShells)},
            {"separate_shells", std::to_string(a.separateShells)},
            {"announced_faces", std::to_string(a.announcedFaces)},
            {"stored_faces", std::to_string(a.storedFaces)}});
}

} // namespace

FileManager::FileManager(EventBus* eventBus) : QObject(nullptr), bus(eventBus) {}

FileManager::~FileManager() = default;

void FileManager::setEventBus(EventBus* eventBus)
{
    // Assigned before the null test, so passing null also detaches the old bus, and upload
    // requests then stop at the check in publishUploadRequest.
    bus = eventBus;
    if (!bus)
        return;
    // Keeps the current patient at hand for loadMesh, which falls back on it when its caller names
    // none.
    bus->subscribe<CurrentPatientChangedEvent>(
        [this](CurrentPatientChangedEvent& e) { currentPatientId = e.patientId; },
        EventBus::SubscriptionLifetime::Workspace);
}

void FileManager::loadMesh(const std::string& filePath, const std::string& patientId, const std::string& scanType)
{
    if (filePath.empty())
        return;
    // Reading, repairing and announcing the scan (its subscribers frame and
    // analyse it) run here on the main thread: the busy card is on screen first.
    const std::shared_ptr<EventBus> overlayBus = EventBus::TryGetInstance();
    // Declared after overlayBus and therefore destroyed before it, so the bus outlives the scope
    // that was given its bare pointer. The scope lasts until loadMesh returns, on the failure path
    // too.
    const MainThreadBusyScope busy(overlayBus.get(), Lang::tr("loading").toStdString());
    // Fixed here and copied into the write's callback: if the user switches patients while the
    // copy is being written, the upload still goes to the patient the scan was loaded for.
    const std::string effectivePatientId = patientId.empty() ? currentPatientId : patientId;
    prepareMeshCache();

    MeshFileFormat format = MeshFileFormat::Unknown;
    std::string failure;
    meshio::MeshLoadAdjustments adjustments;
    vtkSmartPointer<vtkPolyData> polyData = readScan(filePath, format, failure, adjustments);
    // Up to this point no member describing the last load has changed, so a failure leaves the
    // previous scan's state as it was.
    if (!polyData) {
        publishLoadFailure(filePath, failure);
        return;
    }
    // Scales the points in place and must come before the announcements and the cache copy, so
    // that receivers and the upload see the same millimetre mesh.
    const mesh::UnitScaleAssessment applied = scaleToMillimetres(polyData);
    logAdjustments(filePath, adjustments, applied.factor);

    const QString reportedPath = reportedPathOf(filePath, format);
    const std::string cacheVtpPath = newCacheVtpPath(filePath);
    // Set before anything is announced or written: reportCacheWriteFailure compares against this
    // path to tell whether a failed copy belongs to the scan on screen.
    lastLoadedVtpPath = cacheVtpPath;
    lastLoadedPatientId = effectivePatientId;
    lastLoadedScanType = scanType;

    Q_EMIT fileLoaded(reportedPath.toStdString(), polyData);
    if (auto processBus = EventBus::GetInstance()) {
        processBus->publish(DefaultMeshLoadedEvent {
            reportedPath, loadNotes(adjustments, applied.factor), QString::fromStdString(filePath)});
        if (applied.factor != 1.0)
            processBus->publish(
                MeshUnitAutoScaledEvent{reportedPath, applied.factor, applied.sourceExtent, applied.scaledExtent});
    }

    // The write can finish after this object is gone; the guarded pointer is then null and the
    // upload request is dropped.
    QPointer<FileManager> self(this);
    // The callback runs after a failed write as well; publishUploadRequest then finds no file and
    // does nothing.
    saveVTPAsync(cacheVtpPath, polyData, [self, cacheVtpPath, effectivePatientId, scanType]() {
        if (self)
            self->publishUploadRequest(cacheVtpPath, effectivePatientId, scanType);
    });
}

void FileManager::prepareMeshCache()
{
    ensureMeshCacheDirectory(); // owner-only: scans are patient data
    pruneMeshCache(meshCacheLimitBytes(), kCacheKeepMinutes);
}

vtkSmartPointer<vtkPolyData> FileManager::readScan(const std::string& filePath, MeshFileFormat& format,
                                                   std::string& failure, meshio::MeshLoadAdjustments& adjustments)
{
    const QFileInfo info(QString::fromStdString(filePath));
    // isFile() is false for a missing path and for a folder, so both are reported as unreadable
    // before any reader is started.
    if (!info.isFile() || !info.isReadable()) {
        failure = "sys_mesh_load_failed_unreadable";
        return nullptr;
    }
    const MeshFileFormat bySuffix = meshFormatFromExtension(filePath);
    // The content is looked at only when the suffix names no format.
    format = bySuffix != MeshFileFormat::Unknown ? bySuffix : meshFormatFromContent(filePath);
    meshio::MeshReadResult read = readWithFallback(filePath, bySuffix, format);
    adjustments = read.adjustments;
    // The reader's adjustments were copied just above, so that preparing the mesh can add its own
    // to them. An empty key means success; a mesh that was read but fails the preparation is
    // dropped by the next line.
    failure = read.polyData ? meshio::prepareLoadedMesh(read.polyData, adjustments) : read.failureKey;
    return failure.empty() ? read.polyData : nullptr;
}

mesh::UnitScaleAssessment FileManager::scaleToMillimetres(vtkPolyData* polyData)
{
    if (!unitAutoScaleEnabled())
        return {};
    const mesh::UnitScaleAssessment a = mesh::assessUnitScale(polyData);
    // The assessment is handed back only when the scaling really took place. If applying it fails,
    // the caller gets the neutral result, so neither the note nor the log nor the event claims a
    // scaling.
    if (a.factor != 1.0 && mesh::applyUniformScale(polyData, a.factor))
        return a;
    return {};
}

std::string FileManager::newCacheVtpPath(const std::string& filePath)
{
    // One folder per load: two scans with the same base name never share a
    // cache file, and the file itself keeps the scan's name for the upload.
    const QString folder
        = meshCacheDirectory() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128);
    // mkdir creates a single level, so the cache directory must already exist; loadMesh sees to
    // that by calling prepareMeshCache first.
    QDir().mkdir(folder, kOwnerOnly);
    // completeBaseName() drops only the last suffix: "upper.v2.stl" is cached as "upper.v2.vtp".
    const QString baseName = QFileInfo(QString::fromStdString(filePath)).completeBaseName();
    return (folder + QLatin1Char('/') + baseName + QStringLiteral(".vtp")).toStdString();
}

void FileManager::reportCacheWriteFailure(const std::string& filePath, const QString& reason)
{
    const QString path = QString::fromStdString(filePath);
    // Writes to other places are not cache copies and are skipped here. The slash at the end keeps
    // a sibling folder whose name merely starts with the cache folder's name from matching.
    if (!path.startsWith(meshCacheDirectory() + QLatin1Char('/')))
        return;
    core::logging::LogManager::instance().log("mesh_cache_write_failed",
        {{"severity", "warning"}, {"file_name", QFileInfo(path).fileName().toStdString()},
            {"reason", reason.toStdString()}});
    // Only the scan on screen gets the note; an older load's copy is logged.
    if (filePath != lastLoadedVtpPath)
        return;
    if (auto processBus = EventBus::GetInstance())
        processBus->publish(MeshCacheWriteFailedEvent {
            path, reason, Lang::tr("sys_mesh_load_note_cache_failed").arg(reason)});
}

void FileManager::publishLoadFailure(const std::string& filePath, const std::string& reasonKey)
{
    if (auto processBus = EventBus::GetInstance())
        processBus->publish(MeshLoadFailedStatusEvent{QString::fromStdString(filePath), reasonKey,
                                                      Lang::tr(reasonKey.c_str())});
}

std::string FileManager::calculateMD5(const std::string& filePath)
{
    QFile file(QString::fromStdString(filePath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the device in blocks, so a large scan is not held in memory as a whole. A read error
    // gives an empty string and not the hash of a part.
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex().toStdString();
}

void FileManager::publishUploadRequest(const std::string& filePath, const std::string& patientId,
                                       const std::string& scanType)
{
    if (core::session::TrainingSession::blocksCloudWrite(patientId, filePath) || !bus)
        return;
    const QFileInfo info(QString::fromStdString(filePath));
    // Also the place where a failed cache write ends, since its callback still arrives here.
    if (!info.exists())
        return;
    const std::string safeName = uploadFileName(info.fileName().toStdString());
    const qint64 size = info.size();

    // The entry is found again by number and not by position or pointer: publishing erases entries
    // from the front of the vector, and new requests may reallocate it.
    const unsigned long long id = ++nextUploadId_;
    // Queued on the main thread before hashing starts, so the position in the queue is the order
    // of asking and not the order in which the hashes finish.
    uploadsInOrder_[filePath].push_back(
        {id, false, MeshUploadRequestedEvent{filePath, safeName, {}, size, patientId, scanType}});
    // As a child of this object the watcher goes with it, and its finished signal is then no
    // longer delivered.
    auto* watcher = new QFutureWatcher<std::string>(this);
    QPointer<FileManager> self(this);
    // Connected before setFuture, because a job that finishes at once could otherwise signal
    // before anyone listens.
    connect(watcher, &QFutureWatcher<std::string>::finished, watcher, [self, watcher, filePath, id]() {
        const std::string hash = watcher->result();
        // Deleted later and not at once, since this code runs inside the watcher's own signal.
        watcher->deleteLater();
        if (!self)
            return;
        // The entry for this path is still there: a request leaves the queue only once it is
        // hashed, and this one is not yet.
        for (QueuedUpload& queued : self->uploadsInOrder_[filePath])
            if (queued.id == id) {
                // Set even when the hash came back empty after a read error; otherwise that
                // request would hold back every later one for the same path.
                queued.hashed = true;
                queued.event.fileHash = hash;
            }
        self->publishHashedUploads(filePath);
    });
    // The job gets its own copy of the path and calls a static function, so it never touches this
    // object from the pool thread.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [filePath]() {
        return FileManager::calculateMD5(filePath);
    }));
}

void FileManager::publishHashedUploads(const std::string& filePath)
{
    const auto it = uploadsInOrder_.find(filePath);
    if (it == uploadsInOrder_.end())
        return;
    std::vector<QueuedUpload>& queue = it->second;
    std::size_t ready = 0;
    // Counts the hashed requests at the front only. With A, B and C queued and B finished first,
    // the count is 0 and nothing goes out; when A finishes it is 2, so A and B go out in that
    // order while C waits.
    while (ready < queue.size() && queue[ready].hashed)
        ++ready;
    std::vector<MeshUploadRequestedEvent> events;
    for (std::size_t i = 0; i < ready; ++i)
        events.push_back(std::move(queue[i].event));
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(ready));
    // Erasing the map entry also ends the reference to the queue, so from here on only the
    // collected events may be used.
    if (queue.empty())
        uploadsInOrder_.erase(it);
    // Collected before publishing: a subscriber may ask for another upload.
    for (const MeshUploadRequestedEvent& event : events)
        if (bus)
            bus->publish(event);
}
