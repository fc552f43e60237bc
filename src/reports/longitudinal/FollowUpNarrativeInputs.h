#pragma once

// What the follow-up payload hands to the data-quality table and to the
// narrative: one provenance record per scan with the growth allowance of the
// scale check, and the narrative input with the classified changes, warnings,
// ages, sides, treatment and the tape-measured OFC percentile. Pure apart from
// the report texts; main thread in the report's use.

#include "reports/longitudinal/DataQualityTable.h"
#include "reports/longitudinal/FollowUpNarrative.h"
#include "reports/longitudinal/LongitudinalPayloadContext.h"

#include <QDate>

#include <optional>

namespace cranialreport {

/// Expected head growth in cm between the first and the last scan, for the
/// scale ratio's upper bound: the WHO median difference between the two ages
/// (sex 1 boys, 0 girls, else their mean), else the interval in months, else
/// 0. Only recorded dates count (date source 0); 0 when the last precedes the first.
double growthAllowanceCm(const QDate& firstDate, int firstDateSource, const QDate& lastDate,
    int lastDateSource, const QDate& birthDate, int sex);

/// WHO percentile (0.1-99.9) of the tape-measured OFC at the scan: needs sex 0
/// or 1, an age of 0-24 months from valid dates and 25 < OFC < 65 cm.
std::optional<double> tapeOfcPercentile(
    double tapeOfcCm, const QDate& birthDate, const QDate& scanDate, int sex);

namespace internal {

/// One provenance record per scan, in scan order, from the scans and the
/// working slice rows.
QList<ScanProvenance> scanProvenanceList(const LongitudinalPayloadContext& context);

/// growthAllowanceCm of the series' first and last scan.
double seriesGrowthAllowanceCm(const LongitudinalPayloadContext& context);

/// The narrative input of the payload; the percentile only for a pair whose
/// changes are allowed and plausible.
FollowUpNarrativeInput followUpNarrativeInput(const LongitudinalPayloadContext& context);

} // namespace internal

} // namespace cranialreport
