#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"

#include <QDateTime>
#include <QString>

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkPolyData;

/// The per-patient history of scoliosis visits on the local disk: the folder
/// `scoliosis_visits` of the per-user application data location holds one
/// folder per sanitised patient key, and that one folder per visit id with
/// "visit.json" (the record) and, when a scan was stored, "scan.vtp" (VTK XML
/// PolyData, appended, zlib). A visit is written once and never rewritten.
///
/// Files are written through the atomic-write helper. No state, no locks:
/// storeVisit runs on the visit-save worker with its own copy of the scan,
/// loadVisitScan on the comparison worker, listing and removing on the main
/// thread; the workflow runs one save at a time.
namespace scoliosis {

/// One visit. Field names are the keys of visit.json.
struct VisitRecord {
    std::string id; ///< visit id = name of the visit's folder
    std::string date; ///< ISO 8601 local date and time, to the second
    std::string scan; ///< name of the scan the visit was measured on
    std::string note; ///< free note
    double ptCobb = 0.0; ///< degrees, proximal thoracic
    double mtCobb = 0.0; ///< degrees, main thoracic
    double tlCobb = 0.0; ///< degrees, thoracolumbar/lumbar
    bool mtRight = true; ///< main thoracic curve convex to the right
    bool tlRight = false; ///< thoracolumbar curve convex to the right
    int mtApex = 0; ///< spine level index of the main thoracic apex
    int tlApex = 0; ///< spine level index of the thoracolumbar apex
    bool radiograph = false; ///< the Cobb values include radiograph curves
    double atr = 0.0; ///< degrees, angle of trunk rotation
    double ribHump = 0.0; ///< mm
    double coronalShift = 0.0; ///< mm, C7 against S1
    double kyphosis = 0.0; ///< degrees
    double lordosis = 0.0; ///< degrees
    double pelvicObliquity = 0.0; ///< degrees removed by the alignment
    double trunkTilt = 0.0; ///< degrees removed by the alignment
    double age = 0.0; ///< years
    int risser = -1; ///< -1 not recorded
    bool hasDesign = false; ///< a valid brace design existed at the save
    std::string templateId; ///< JSON key `template`: template id of that design
    double maxCompression = 0.0; ///< mm, deepest pad compression, 0 when none
    bool hasScan = false; ///< scan.vtp was written for this visit
};

/// Trimmed; every character that is not a Unicode letter, digit, "_", "-",
/// "." or space becomes "_"; every ".." becomes "_" (left to right); cut to
/// 80 UTF-16 code units, never inside a surrogate pair. Empty or "." means
/// the key is invalid (see patientVisitDir).
QString sanitizePatientKey(const QString& key);

/// AppDataLocation + "/scoliosis_visits". Creates nothing.
QString visitsRootDir();

/// Root + "/" + the sanitised key; empty when the sanitised key is empty or
/// "." (which would be the root itself): the caller then asks for a key.
QString patientVisitDir(const QString& key);

/// Whether `id` is "yyyyMMdd_HHmmss" with an optional "_<counter>": the only
/// folder names the store creates, loads scans from or removes.
bool isValidVisitId(const std::string& id);

/// The record of the analysis: curves, alignment angles, age and Risser
/// grade; strings empty, hasDesign and hasScan false, maxCompression 0.
VisitRecord makeVisitRecord(
    const CurveSummary& curves, const ClinicalData& clinical, double pelvicObliquityDeg, double trunkTiltDeg);

/// Stores a new visit at the current local time (see the overload).
bool storeVisit(const QString& patientKey, VisitRecord& record, vtkPolyData* scan, QString* error);

/// Stores a new visit saved at `now`. An empty `date` becomes `now` in ISO
/// form; an empty `id` becomes `now` as "yyyyMMdd_HHmmss", with "_2", "_3" ...
/// when that folder exists. A scan with points is written to scan.vtp and
/// `hasScan` says whether that worked (a failed scan write is no error);
/// without one `hasScan` keeps its value. On return `record` holds the id,
/// date and hasScan used. Fails with "patient key", "visit id" (a given id
/// that is not a visit id; no folder is made), the folder's path (it could
/// not be made) or the error text of visit.json; `error` may be null. A
/// failure after the folder was made leaves it behind, unlisted.
bool storeVisit(
    const QString& patientKey, VisitRecord& record, vtkPolyData* scan, QString* error, const QDateTime& now);

/// Every readable visit.json of the patient's visit folders, `id` set to the
/// folder name, sorted by `date` as text. Missing or mistyped keys take the
/// defaults of VisitRecord. Unreadable folders are skipped.
std::vector<VisitRecord> loadStoredVisits(const QString& patientKey);

/// A new polydata read from the visit's scan.vtp; null when the key or id is
/// invalid, the file is missing or it holds no points.
vtkSmartPointer<vtkPolyData> loadVisitScan(const QString& patientKey, const std::string& visitId);

/// Removes the visit folder with its content. Only a real folder (not a
/// link) named by a valid visit id directly inside the patient's folder is
/// ever removed; true when it was.
bool removeStoredVisit(const QString& patientKey, const std::string& visitId);

} // namespace scoliosis
