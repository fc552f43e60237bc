#pragma once

// Head scans stored in the local test backend for one patient, as the
// program would have left them: the file in the private "mesh-uploads"
// bucket, its mesh_uploads record (MD5, size, scan date) and its stored
// alignment history (the three landmarks and the alignment the head
// workspace records), written as a seed file the backend loads after the
// demo seeds. Also a small REST reader that signs in as a user of the
// backend and reads rows as that user may. Main thread only.

#include "support/SyntheticHead.h"

#include <QDate>
#include <QJsonArray>
#include <QString>

#include <array>
#include <vector>

namespace testsupport {

/// One stored scan: a synthetic head in the scanner's pose (SyntheticHead::scan),
/// written as binary PLY. The fields below `head` are filled by writeCloudHeadScanSeed.
struct CloudHeadScan {
    QString uploadId; ///< the mesh_uploads row's id (a UUID)
    QString fileName; ///< e.g. "head_T1.ply"
    QDate scanDate;
    SyntheticHeadParams head;

    QString md5; ///< of the stored file, lower-case hex
    long long fileSize = 0;
    long long points = 0; ///< points of the stored file
    /// The stored alignment: the 4x4 rigid matrix (row by row) that takes the
    /// scan, centred on its bounding box as the head workspace adopts it,
    /// into the head frame of SyntheticHead.
    std::array<double, 16> alignment {};
    /// The landmarks as the history records them (the centred scan's
    /// coordinates, mm): left ear, right ear, orbitale.
    std::array<std::array<double, 3>, 3> landmarks {};
};

/// Writes the seed at `seedPath`: every scan of `scans` stored for
/// `patientId` by the user `userId` (also its doctor), its file in the
/// bucket under "<user>/<patient>/<file>" and its history under the
/// history key of its file name. Fills the derived fields of each scan.
/// False (and `error`) when a scan cannot be written.
bool writeCloudHeadScanSeed(std::vector<CloudHeadScan>& scans, const QString& userId,
    const QString& patientId, const QString& seedPath, QString* error = nullptr);

/// The rows of `table` matching the PostgREST `query` (e.g.
/// "id=eq.<uuid>&select=scan_date") as the account `email` with `password`
/// sees them on the backend at `baseUrl`; empty on any failure. Runs a local
/// event loop for at most `timeoutMs` per request.
QJsonArray backendRowsAs(const QString& baseUrl, const QString& anonKey, const QString& email,
    const QString& password, const QString& table, const QString& query, int timeoutMs = 10000);

} // namespace testsupport
