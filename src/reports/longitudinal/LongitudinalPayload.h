#pragma once

// The follow-up report's payload: one JSON object in which every number,
// class, side, warning and sentence of the report is decided, built from a
// series of head scans of one child (oldest first) and the patient record to
// print. The document renderer only reads and formats it. Numbers are raw:
// lengths and circumferences in mm (unless a key says cm), slice and quadrant
// volumes in mm³, total volume in cm³, ages in months of 30.4375 days. Texts
// are in the report language; texts from data stay unescaped (the renderer
// escapes them), apart from the treatment label inside narrative sentences.
//
// Failure behaviour: none reported; missing data give the documented
// defaults (indices 0, null values, "" dates, -1 day counts and ages).
//
// Threading: the calling thread (the main thread when a report is exported),
// inside the report language's decimal-separator scope. Slice measurements go
// through the head-analysis caches, which guard themselves; the settings read
// for the clinic fallbacks need the main thread. Reads the record and the
// snapshot and never changes them.

#include "infrastructure/connections/CranialPatientDemographics.h"
#include "reports/common/ReportText.h"
#include "reports/longitudinal/LongitudinalReportInput.h"

#include <QJsonObject>

namespace cranialreport {

/// The payload of `snapshot` for `patient` (already anonymised when that is
/// on) in `language`. Also for fewer than two scans every key is written
/// (empty arrays, default objects), except the optional headTopMm and
/// patient.tapeOfcCm. Exposed for the report entry, its tests and benchmark.
QJsonObject buildLongitudinalPayload(const CranialPatientDemographics& patient,
    const CranialLongitudinalReportSnapshot& snapshot, Lang language);

} // namespace cranialreport
