#pragma once

// The follow-up report's input: a series of head scans of one child, oldest
// first, as the model comparison workspace collects them. The report only
// reads these records; the caller owns them for the duration of the call.

#include "core/HeadSlicerSliceRow.h"
#include "tools/helmet/CranialShapeAssessment.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <optional>

/// Cached anthropometry of a scan.
struct CranialCachedAnthropometry {
    bool valid = false;
    double circumferenceMm = 0.0;
    double cephalicIndex = 0.0;
};

/// Cached asymmetry of a scan.
struct CranialCachedAsymmetry {
    bool valid = false;
    double cvaMm = 0.0;
    double cvai = 0.0;
};

/// Cached volume of a scan; the value counts only when both flags are set.
struct CranialCachedVolume {
    bool computed = false;
    bool valid = false;
    double totalVolumeCm3 = 0.0;
};

/// One scan of the series.
struct CranialLongitudinalReportScan {
    QString uuid; ///< identity in the cloud records
    QString fileName;
    QString label; ///< "T1", "T2", ...; may be empty
    QDate scanDate; ///< invalid when none
    int dateSource = 4; ///< 0 recorded, 1 user order, 2 file date, 3 upload date, other: no date
    bool scanDateEdited = false;
    QDateTime uploadedAt; ///< invalid when none
    QString snapshotId; ///< cloud snapshot the measurements came from; may be empty
    QString dataSourceLabel; ///< ready text naming the measurement source; may be empty
    QDateTime measuredAt; ///< invalid when none
    double ageMonths = -1.0; ///< -1 when not computed
    bool isReference = false;
    QString panelLabel;
    vtkSmartPointer<vtkPolyData> mesh; ///< may be null
    bool frankfurtAligned = false;
    QString alignmentMethod; ///< "frankfurt-history", "pca-only", "rur-pipeline" or empty
    QString alignmentVersion;
    int vertexCount = 0; ///< 0 or less when not recorded
    QString meshFingerprint; ///< SHA-256 text; may be empty
    QString holesHairNote;
    bool sliceRowsLocal = false;
    bool viewsLocal = false;
    CranialCachedAnthropometry anthropometry;
    CranialCachedAsymmetry asymmetry;
    CranialCachedVolume volume;
    QList<HeadSlicerSliceRow> sliceRows; ///< measured horizontal slices (cloud or local)
    QMap<QString, QImage> views; ///< "front", "right", "left", "back", "top"
    QMap<QString, QImage> photos;
    EarLandmarks
        ears; ///< the placed ear landmarks (head frame); the ear shift is measured between them when valid
};

/// The series handed to the follow-up report.
struct CranialLongitudinalReportSnapshot {
    QList<CranialLongitudinalReportScan> scans; ///< oldest first; the last is the current scan
    int baselineIndex = 0; ///< out of range means the first scan
    std::optional<HeadSlicerSliceRow> autoMaxSlice; ///< widest slice of the latest scan, when known
    QDate helmetStartDate; ///< invalid when not entered
    double helmetDailyHours = -1.0; ///< -1 when not entered
    QString treatmentLabel;
    bool helmetRulerRequested = false;
};
