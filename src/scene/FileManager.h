#pragma once

#include "scene/FileManagerEvents.h"
#include "scene/MeshFileFormat.h"
#include "scene/PlyMeshReader.h"
#include "scene/MeshUnitScale.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <QObject>

#include <functional>
#include <map>
#include <string>
#include <vector>

class EventBus;
class QString;
class QWidget;

/// The workspace's gateway between mesh files on disk and vtkPolyData.
///
/// Loading (loadMesh) reads PLY, STL (binary or ASCII), OBJ or VTP, recognised
/// by suffix and else by content, refuses damaged files with a reason, brings
/// the mesh into millimetres and announces it; every loaded scan is also kept
/// as a VTP copy in the local mesh cache (one folder per load, the file keeps
/// the scan's base name) and announced for upload once that copy is written;
/// a copy that cannot be written is logged and, for the scan on screen,
/// announced with MeshCacheWriteFailedEvent (it is then not uploaded).
/// Saving writes VTP, PLY (with vertex colours), binary STL and OBJ.
///
/// Paths are UTF-8 std::strings. All members are used on the main thread; the
/// cache writes and the file hashing run on Qt's global thread pool on their
/// own deep copies and report back on the main thread, where they first check
/// that this object still exists. Deleting the FileManager drops every
/// pending completion (a running write still finishes its file).
class FileManager : public QObject {
    Q_OBJECT
public:
    /// `bus` (not owned, may be null) receives upload requests. Subscribes nothing.
    explicit FileManager(EventBus* bus);
    ~FileManager() override;

    /// Stores the bus and, when it is not null, follows CurrentPatientChangedEvent
    /// (workspace lifetime) into currentPatientId. Called once after construction.
    void setEventBus(EventBus* bus);

    /// Loads a scan: see the class comment. `patientId` empty means the current
    /// patient; "training" marks a training sample (never uploaded). `scanType`
    /// is a free label kept with the upload ("head_scan" from the import tool).
    /// Success: emits fileLoaded, then publishes DefaultMeshLoadedEvent (with
    /// a translated note for everything the load changed, also written to the
    /// event log as "mesh_load_adjusted") and, when the mesh was scaled,
    /// MeshUnitAutoScaledEvent on the process bus, all before returning; the
    /// cache write and upload request follow later.
    /// An empty path does nothing. Any other failure (unreadable, unknown
    /// format, damaged, no geometry) changes nothing, emits nothing and only
    /// publishes MeshLoadFailedStatusEvent with a translated reason.
    void loadMesh(const std::string& filePath, const std::string& patientId, const std::string& scanType);

    /// Synchronous writers. Each builds the whole file in memory and writes it
    /// with the atomic-write helper: true and fileSaved(filePath) when every
    /// byte reached the disk; false (a log line, no signal, the old file kept)
    /// otherwise, also for a null polydata. `reason`, when given, receives why
    /// the file could not be written ("No space left on device"); it is left
    /// alone for a null polydata.
    /// VTP: vtkXMLPolyDataWriter with its defaults.
    bool saveVTP(
        const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason = nullptr);
    /// PLY: binary unless exportFormatSetting() is "ply-ascii". Vertex colours
    /// come from the active point scalars, else the first point array, when it
    /// is an unsigned-char array of 3 or 4 components; an unnamed colour array
    /// is named "RGB"/"RGBA" (on the caller's polydata). Alpha is written for 4
    /// components. Cell colours are never written.
    bool savePLY(
        const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason = nullptr);
    /// STL: the triangulated mesh (vertices and lines dropped) as binary STL
    /// (meshio::binaryStlBytes).
    bool saveSTL(
        const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason = nullptr);
    /// OBJ: the triangulated mesh (vertices and lines dropped), meshio::objBytes.
    bool saveOBJ(
        const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData, QString* reason = nullptr);

    /// Writes a deep copy of `polyData` as VTP on the thread pool. At most one
    /// write per path runs at a time: a request for a path being written joins
    /// that write; when it finishes, the newest joined geometry is written
    /// before the joined callbacks run, so the file always ends with the
    /// newest geometry asked for. On the main thread, after the write:
    /// fileSaved(filePath) when it succeeded, then `onDone` (also after a
    /// failure; it must not assume the file exists). A null polydata calls
    /// `onDone` at once and writes nothing. `onDone` may be empty.
    void saveVTPAsync(const std::string& filePath, vtkSmartPointer<vtkPolyData> polyData,
                      std::function<void()> onDone);

    /// Rewrites the cached VTP of the last loaded scan with a copy of
    /// `polyData` taken now, then asks for its upload again. Waits for a cache
    /// write of that file that is still running. Does nothing for a null
    /// polydata or before any load.
    void rewriteLastLoadedVtp(vtkPolyData* polyData);

    /// Lower-case hexadecimal MD5 of the whole file, streamed; an empty string
    /// when the file cannot be opened or read to its end. Any thread.
    static std::string calculateMD5(const std::string& filePath);

    /// Hashes the file on the thread pool and then publishes one
    /// MeshUploadRequestedEvent on this object's bus. Silently does nothing for
    /// training data (TrainingSession::blocksCloudWrite), without a bus, or when
    /// the file does not exist.
    void publishUploadRequest(const std::string& filePath, const std::string& patientId,
                              const std::string& scanType);

    // State, written only by this class; readable for diagnostics and tests.
    EventBus* bus = nullptr;
    std::string currentPatientId;   ///< from the last CurrentPatientChangedEvent
    std::string lastLoadedVtpPath;  ///< cache VTP of the last successful load
    std::string lastLoadedPatientId;
    std::string lastLoadedScanType;
    /// Paths with a VTP write running, each with the callbacks waiting for it.
    std::map<std::string, std::vector<std::function<void()>>> pendingSaves;

signals:
    void fileLoaded(std::string filePath, vtkSmartPointer<vtkPolyData> polyData);
    void fileSaved(std::string filePath);

private:
    /// The synchronous writers' one body: meshio::writeMeshFile with the
    /// options of the settings, then fileSaved on success.
    bool saveAs(const std::string& filePath, vtkPolyData* polyData, MeshFileFormat format, QString* reason);
    void startVtpWrite(const std::string& filePath, vtkSmartPointer<vtkPolyData> copy,
                       std::function<void()> onDone);
    void finishVtpWrite(const std::string& filePath, bool ok, const std::function<void()>& onDone);
    void publishLoadFailure(const std::string& filePath, const std::string& reasonKey);
    /// A VTP write of `filePath` failed: when it is a copy in the mesh cache,
    /// logs "mesh_cache_write_failed" and, for the last loaded scan, publishes
    /// MeshCacheWriteFailedEvent on the process bus.
    void reportCacheWriteFailure(const std::string& filePath, const QString& reason);
    /// Creates the cache folder (owner-only) when missing and prunes it.
    void prepareMeshCache();
    /// Reads, checks and triangulates the scan; null with `failure` set when
    /// it cannot be used. `format` is the format named by suffix or content;
    /// `adjustments` receives what reading and triangulating changed.
    vtkSmartPointer<vtkPolyData> readScan(const std::string& filePath, MeshFileFormat& format, std::string& failure,
                                          meshio::MeshLoadAdjustments& adjustments);
    /// Applies the automatic unit scaling when the setting allows; returns
    /// what was applied ({1, 0, 0} for nothing).
    mesh::UnitScaleAssessment scaleToMillimetres(vtkPolyData* polyData);
    /// Path of a new per-load cache folder plus the scan's base name and ".vtp".
    std::string newCacheVtpPath(const std::string& filePath);

    /// Publishes, in the order they were asked for, the upload requests of
    /// `filePath` whose hash is ready and that no earlier unhashed one holds back.
    void publishHashedUploads(const std::string& filePath);

    /// Newest geometry of requests that joined a running write, by path.
    std::map<std::string, vtkSmartPointer<vtkPolyData>> joinedGeometry_;
    /// Upload requests being hashed, by path, in the order they were made.
    /// The hashes run in parallel and may finish in any order; the requests
    /// go out in this order, so the last one of a path describes the file as
    /// it was written last.
    struct QueuedUpload {
        unsigned long long id = 0;
        bool hashed = false;
        MeshUploadRequestedEvent event;
    };
    std::map<std::string, std::vector<QueuedUpload>> uploadsInOrder_;
    unsigned long long nextUploadId_ = 0;
};
