#pragma once

// The follow-up report as the comparison workspace hands it over: the loaded
// scans of its series with everything it keeps about them, and the writer
// that turns them into the report's PDF. The writer lives with the reports,
// which this area may not include; the program installs it at start-up
// (application::installFollowUpReportWriter). Main thread only.

#include "compare/LongitudinalAnalysisCoordinator.h"
#include "core/HeadSlicerSliceRow.h"
#include "infrastructure/connections/CranialPatientDemographics.h"
#include "tools/helmet/CranialShapeAssessment.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <vtkSmartPointer.h>

#include <functional>
#include <optional>

class vtkPolyData;

/// One reported scan, as the workspace knows it.
struct FollowUpReportScan {
    QString key; ///< scan key
    QString label; ///< the series entry's label (file or display name)
    QString timePoint; ///< "T<n>" with the 1-based series position
    QDate scanDate; ///< the scan date, else the date part of addedAt; null when neither
    int dateOrigin = 4; ///< 0 scan date, 3 upload date only, 4 no date
    bool dateUserSet = false;
    QDateTime addedAt; ///< invalid when unknown
    QString cloudKey; ///< the key when it names a cloud scan, else empty
    int sliceSource = 0; ///< 0 none, 1 local calculation, 2 cloud, 3 main flow
    int imagesSource = 0; ///< the same sources, for the view images
    int alignmentOrigin = 0; ///< 1 stored history replayed, 2 principal axes only, 3 main flow; 0 unknown
    bool baseline = false; ///< the entry at the series' baseline index
    int panelIndex = -1; ///< the loaded panel showing the scan; -1 when none
    vtkSmartPointer<vtkPolyData> mesh; ///< that panel's mesh; may be null
    int vertexCount = 0;
    int faceCount = 0;
    std::optional<ScanAnthropometry> anthropometry; ///< absent until the analysis delivered it
    std::optional<ScanAsymmetry> asymmetry;
    std::optional<headanalysis::MeshVolumeMetrics> volume;
    QList<HeadSlicerSliceRow> sliceRows;
    QMap<QString, QImage> views; ///< "front", "back", "right", "left", "top"
    QMap<QString, QImage> photos; ///< the manual photos
    EarLandmarks ears; ///< the scan's own placed or stored ears; not valid when it has none
};

/// One follow-up report to write.
struct FollowUpReportRequest {
    CranialPatientDemographics patient; ///< as accepted in the target dialog; its birth date gives the ages
    QList<FollowUpReportScan> scans; ///< in series order
    int baselineIndex = 0; ///< position in `scans` of the baseline scan; 0 when it is not reported
    std::optional<HeadSlicerSliceRow> autoMaxSlice; ///< widest slice of the last scan, when known
    QString outputPath; ///< the PDF to write
    bool includeAutoSummary = false;
};

struct FollowUpReportResult {
    bool ok = false;
    QString error; ///< the user's text of the failure; empty on success
};

/// Writes the report in the interface language; fewer than two scans fail
/// with the writer's own text, and a failed write keeps any earlier file.
using FollowUpReportWriter = std::function<FollowUpReportResult(const FollowUpReportRequest&)>;

/// Installs the process-wide writer (an empty one removes it); returns the previous one.
FollowUpReportWriter setFollowUpReportWriter(FollowUpReportWriter writer);
/// Writes through the installed writer; without one, fails saying that the
/// report is not available.
FollowUpReportResult writeFollowUpReport(const FollowUpReportRequest& request);
