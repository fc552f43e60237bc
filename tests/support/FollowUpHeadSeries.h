#pragma once

// A child's cranial follow-up as the model comparison workspace hands it to
// the follow-up report: synthetic plagiocephalic heads (SyntheticHead, with
// its neck opening and crown gap) that grow a little from scan to scan while
// the skew eases, recorded 61 days apart from four months of age, aligned to
// the ear plane and without slice rows, so the report measures them itself.
// The cached values stand in for the cloud's own (slightly off, as a
// different definition gives them).

#include "infrastructure/connections/CranialPatientDemographics.h"
#include "reports/longitudinal/LongitudinalReportInput.h"

namespace testsupport {

struct FollowUpHeadSeriesParams {
    int scans = 3;
    int trianglesPerHead = 20000;
    bool withViews = true; ///< small front/right/left/back pictures (no top view)
};

/// The series, oldest first, baseline 0.
CranialLongitudinalReportSnapshot followUpHeadSeries(const FollowUpHeadSeriesParams& params = {});

/// A boy born 2025-01-02 (the first scan at four months), tape OFC 44.0 cm.
CranialPatientDemographics followUpPatient();

} // namespace testsupport
