#pragma once

// Whether a baseline/current scan pair is physically plausible before its
// millimetre changes are interpreted: an infant's head cannot shrink, nor
// grow much faster than a child of that age does. A wrong mesh scale shows in
// the circumference ratio of the slices both scans share, a wrong acquisition
// date in the OFC change against the WHO growth expectation. When the pair
// fails, millimetre metrics are reported as not comparable (CVAI and CI, being
// ratios, stay valid). Runs on the thread that builds the report.

#include "reports/common/ReportText.h"
#include "reports/longitudinal/SummarySlices.h"

#include <QList>
#include <QString>

namespace cranialreport {

/// Lowest plausible current/baseline circumference ratio of a pair.
inline constexpr double kScaleRatioLow = 0.96;

struct ScalePlausibilityInput {
    /// Level and circumference (mm) are read; a circumference or OFC that is
    /// not a finite positive number is no data and takes part in no check.
    QList<SliceMetricRow> baselineRows;
    QList<SliceMetricRow> currentRows;
    double baselineOfcCm = 0.0; ///< 0 when unknown
    double currentOfcCm = 0.0; ///< 0 when unknown
    int pairDays = -1; ///< days from baseline to current; negative when unknown
    double baselineAgeMonths = -1.0; ///< negative when unknown
    double currentAgeMonths = -1.0; ///< negative when unknown
    int sex = -1; ///< 0 female, 1 male, -1 unknown
};

struct ScalePlausibility {
    bool scaleMismatch = false; ///< median circumference ratio outside [ratioLow, ratioHigh]
    bool growthUnknown = false; ///< neither ages nor an interval were known
    double medianCircRatio = 1.0; ///< median current/baseline ratio of common slices
    double ratioLow = kScaleRatioLow;
    double ratioHigh = 1.04; ///< growth included
    int comparedSlices = 0;
    bool ofcRateImplausible = false;
    double ofcDeltaCm = 0.0;
    double ofcLimitCm = 0.0;
    double expectedOfcGrowthCm = 0.0;
    bool suppressStable = false; ///< scaleMismatch or ofcRateImplausible
    QString warning; ///< empty when the pair is plausible
};

/// Highest plausible current/baseline circumference ratio: 1.04, widened by
/// 1.5 x the expected growth over the baseline circumference (both cm) when
/// the growth is above 0 and the baseline above 1 cm.
double scaleRatioHigh(double expectedGrowthCm, double baselineCircumferenceCm);

/// Both checks, with numbers written in the report language's decimal point.
ScalePlausibility assessScalePlausibility(const ScalePlausibilityInput& input, Lang language);

/// "Expected OFC growth for this interval ≈ … ; measured … — verdict." with
/// the separator of the caller's scope; empty for an interval under one day
/// or a measured change that is not a finite number.
QString expectedOfcGrowthText(int pairDays, Lang language, int sex, double measuredOfcChangeCm,
    double baselineAgeMonths, double currentAgeMonths);

} // namespace cranialreport
