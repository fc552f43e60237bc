#pragma once

// The working records of one follow-up payload build, shared by the builder's
// stages (slice data, pair checks, series, narrative inputs, scan entries,
// axial slices). Internal to the follow-up report: the payload is the only
// thing that leaves. Filled in stage order by buildLongitudinalPayload; each
// stage reads what earlier stages left. Main thread, one build at a time.

#include "infrastructure/connections/CranialPatientDemographics.h"
#include "reports/common/ReportText.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/FlatteningSides.h"
#include "reports/longitudinal/LongitudinalReportInput.h"
#include "reports/longitudinal/LongitudinalSliceData.h"
#include "reports/longitudinal/MetricDelta.h"
#include "reports/longitudinal/ScalePlausibility.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace cranialreport::internal {

struct LongitudinalPayloadContext {
    const CranialPatientDemographics& patient; ///< already anonymised when that is on
    const CranialLongitudinalReportSnapshot& snapshot;
    Lang language = Lang::Tr;

    int scanCount = 0;
    int baseline = -1; ///< -1 without scans
    int current = -1; ///< the last scan; -1 without scans
    bool deltasAllowed = false; ///< a baseline distinct from the current scan
    QString deltaBasisWarning;

    LongitudinalSliceData slices;
    bool testRetest = false; ///< baseline and current recorded on the same day
    int pairDays = -1; ///< baseline to current; -1 unless both dates are recorded ones
    int sex = -1;
    QString followUpText;
    ScalePlausibility plausibility; ///< defaults unless deltas are allowed
    MirrorCheck mirror;
    QMap<QString, MetricDelta> deltas; ///< "cvai", "ci", "diagDiff", "circumference"
    QJsonObject series;
    TreatmentContext treatment; ///< the snapshot's entries over the record's
    bool rulerRequested = false;

    const CranialLongitudinalReportScan& scan(int i) const { return snapshot.scans[i]; }
    /// The scan's label, or "T<i + 1>" when it has none.
    QString labelOf(int i) const;
    /// The scan's CVAI at its summary slice, else its cached one; negative when unknown.
    double scanCvai(int i) const;
};

/// The stages that write the per-scan parts of the payload.
QJsonArray payloadScanEntries(const LongitudinalPayloadContext& context);
QJsonArray payloadAxialSlices(const LongitudinalPayloadContext& context);
QJsonObject payloadImages(const LongitudinalPayloadContext& context);
QJsonArray payloadPhotos(const LongitudinalPayloadContext& context);
QJsonArray payloadAgeCvaiTrajectory(const LongitudinalPayloadContext& context);

} // namespace cranialreport::internal
