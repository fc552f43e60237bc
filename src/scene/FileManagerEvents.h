#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

/// Published on the process bus by FileManager::loadMesh after a scan was read
/// and handed to the scene.
struct DefaultMeshLoadedEvent {
    QString filePath; ///< the reported path: the file itself for PLY and VTP, else the path with ".ply"
    /// What the load changed compared with the file (units scaled, faces
    /// triangulated or skipped, points merged, texture coordinates dropped),
    /// one translated line each; empty when the scan is exactly as written.
    QStringList notes;
    /// The file as it was opened (an STL keeps its own name here); empty when
    /// the publisher does not know it.
    QString sourcePath;
};

/// Published on the process bus right after DefaultMeshLoadedEvent when the
/// loaded scan was scaled to millimetres.
struct MeshUnitAutoScaledEvent {
    QString filePath;          ///< the reported path
    double factor = 1.0;       ///< the factor applied to every coordinate
    double sourceExtent = 0.0; ///< largest bounding-box edge in the file's unit
    double scaledExtent = 0.0; ///< that edge after scaling (mm)
};

/// Published on the process bus when FileManager::loadMesh could not load a
/// file; the scene and everything else stay as they were. The program shows
/// the file and `reason` to the user in a warning.
struct MeshLoadFailedStatusEvent {
    QString filePath;      ///< the path that was asked for
    std::string reasonKey; ///< "sys_mesh_load_failed_..." translation key
    QString reason;        ///< the key's text in the interface language
};

/// Published on the process bus when the local cache copy of the scan on
/// screen could not be written (a full temporary folder), after
/// DefaultMeshLoadedEvent; the scan stays loaded but is not uploaded.
struct MeshCacheWriteFailedEvent {
    QString cachePath; ///< the cache VTP that was not written
    QString reason; ///< the system's reason ("No space left on device")
    QString note; ///< translated line for the load notes, naming the reason
};

/// Published on the FileManager's own bus when a cached scan is ready to be
/// uploaded; the storage client uploads `localPath` under `fileName`.
struct MeshUploadRequestedEvent {
    std::string localPath; ///< full path of the cached VTP
    std::string fileName;  ///< UTF-8 storage-safe name (uploadFileName of the file's name)
    std::string fileHash;  ///< lower-case hex MD5 of the file; empty when it could not be read
    std::int64_t fileSize = 0;
    std::string patientId; ///< may be empty
    std::string scanType;  ///< for example "head_scan"; may be empty
};
