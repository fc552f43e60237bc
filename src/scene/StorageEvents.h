#pragma once

#include "core/HeadSlicerSliceRow.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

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
    bool canRetry = false;    ///< failed on the network or the server: the same request may succeed later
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
    int slot = 0; ///< requesting slot, passed through
    bool success = false;     ///< true only when the file was written
    std::string errorMessage; ///< failure text; empty on success
    std::string requester {}; ///< as asked; empty only for the main mesh's
};

/// A cranial snapshot row referring to a mesh upload was found or saved.
struct CranialSnapshotUuidUpdatedEvent {
    QString meshUploadId;     ///< the row's mesh upload id
    bool snapshotSaved = false;
};

// The requests below are published by the comparison workspace and answered
// by the storage client, which sits beneath it; both reach this header.

/// Asks the storage client to download a stored scan to a local file;
/// answered by exactly one MeshDownloadedEvent.
struct MeshDownloadRequestedEvent {
    std::string storagePath; ///< the object's path in the bucket, as its upload record has it
    std::string meshUuid;    ///< the upload record's id
    std::string localPath;   ///< absolute path of the file to write
    int slot = 0; ///< the requesting comparison panel, passed through
    std::string requester {}; ///< who asks, answered back; empty for the main mesh
};

/// Asks for the cranial pictures and slice metrics saved with a scan;
/// answered by at most one CranialImagesDownloadedEvent (none when both the
/// file name and the upload id are empty).
struct CranialImagesDownloadRequestedEvent {
    QString meshFilename;        ///< the scan's file name; may be empty
    QString meshUploadId;        ///< the scan's upload record id; may be empty
    int slot = 0; ///< the requesting comparison panel, answered back
    bool sliceMetricsOnly = false; ///< only the slice metrics, no pictures
    bool byMeshUuid
        = false; ///< the snapshot of the upload id directly: picture keys, smoothing flag and metrics
};

/// The answer to CranialImagesDownloadRequestedEvent.
struct CranialImagesDownloadedEvent {
    QString key;                        ///< the upload id or file name looked up
    QMap<QString, QImage> presetImages; ///< decoded camera-preset pictures
    QMap<QString, QImage> manualImages; ///< decoded manual photos
    QStringList imageKeys;              ///< picture keys (meta answers only)
    QList<HeadSlicerSliceRow> sliceMetrics; ///< rows with a positive level, in stored order
    int slot = 0;
    bool success = false;
    bool isSmoothingApplied = false;    ///< meta answers only
};

/// The cranial save-to-server dialog closed: the snapshot save in flight, if
/// any, is aborted (its completion then reports false).
struct CranialUploadAbortRequestedEvent {};

/// Asks to set (or, with an invalid date, clear) the scan date of an upload
/// record; answered by exactly one MeshScanDateUpdatedEvent, except during a
/// training case, when nothing is sent or answered.
struct MeshScanDateUpdateRequestedEvent {
    QString meshUuid; ///< the upload record's id
    QDate scanDate;   ///< invalid: no date
};

/// The answer to MeshScanDateUpdateRequestedEvent.
struct MeshScanDateUpdatedEvent {
    QString meshUuid;
    QDate scanDate;
    bool success = false;
    QString errorMessage; ///< empty on success
};
