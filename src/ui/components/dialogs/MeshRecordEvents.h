#pragma once

// The request for the signed-in user's uploaded scans and its answer; the
// storage client (StorageManagerImpl) answers it.

#include <QDate>

#include <cstdint>
#include <string>
#include <vector>

/// One row of the backend table `mesh_uploads`.
struct MeshUploadRecord {
    std::string id;          ///< the upload's identifier
    std::string fileName;
    std::int64_t fileSize = 0; ///< bytes
    std::string cloudUrl;
    std::string storagePath;
    std::string uploadedAt;  ///< ISO 8601 as the backend returns it
    QDate scanDate;          ///< invalid when the row has none
    std::string fileHash;
    std::string scanType;
    std::string notes;
    bool isProcessed = false;
};

/// Asks the cloud backend client for the signed-in user's uploads, newest
/// first, restricted to a patient and a scan type when those are not empty.
/// Answered by exactly one MeshRecordsReceivedEvent with the same patientId.
struct FetchMeshRecordsRequestedEvent {
    std::string patientId;
    std::string scanType;
};

/// The answer to FetchMeshRecordsRequestedEvent.
struct MeshRecordsReceivedEvent {
    std::string patientId;
    std::vector<MeshUploadRecord> records;
    bool success = false;
    std::string errorMessage; ///< UTF-8, translated or the network error's text
};
