#pragma once

#include <QString>

#include <cstdint>
#include <string>

/// Result of a mesh upload by the storage client. All strings UTF-8.
struct MeshUploadedEvent {
    std::string cloudUrl;     ///< URL of the stored object; empty on early failures
    std::string fileName;     ///< storage file name of the upload
    std::string fileHash;     ///< MD5, 32 lower-case hex digits; empty on early failures
    std::string meshUuid;     ///< id of the created upload record; may be empty
    bool success = false;     ///< the whole upload, record included, succeeded
    std::string errorMessage; ///< failure text; empty on success
    bool deduplicated = false;
    std::string patientId;    ///< the request's patient id
};

/// Progress of a mesh upload, published by the storage client as bytes are sent.
struct MeshUploadProgressEvent {
    std::string fileName;       ///< the upload's storage file name
    int progressPercent = 0;    ///< bytes sent × 100 / bytes total, truncated
    std::int64_t bytesSent = 0;
    std::int64_t bytesTotal = 0; ///< the upload's file size
};

/// Result of a mesh download (also published when a cloud scan is opened
/// from a local copy, with panel 0).
struct MeshDownloadedEvent {
    std::string url;          ///< signed download URL; empty on early failures
    std::string meshUuid;     ///< the upload record the request named
    std::string localPath;    ///< where the file was written
    int panelIndex = 0;       ///< requesting slot; 0 is the workspace's main mesh
    bool success = false;     ///< true only when the file was written
    std::string errorMessage; ///< failure text; empty on success
};

/// A cranial snapshot row referring to a mesh upload was found or saved.
struct CranialSnapshotUuidUpdatedEvent {
    QString meshUploadId;     ///< the row's mesh upload id
    bool snapshotSaved = false;
};
