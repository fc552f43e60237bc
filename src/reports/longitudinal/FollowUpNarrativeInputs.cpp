#include "reports/longitudinal/FollowUpNarrativeInputs.h"

#include "reports/cranial/MetricGlossary.h"
#include "reports/cranial/PatientKpiPieces.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/WhoHeadCircumference.h"

#include <algorithm>
#include <climits>

namespace cranialreport {

namespace {

constexpr double kMinTapeOfcCm = 25.0;
constexpr double kMaxTapeOfcCm = 65.0;
constexpr double kWhoTableMonths = 24.0;

/// lateralityText of sides that say anything; "" for undetermined ones.
QString sideText(const FlatteningSides& sides, Lang language)
{
    if (sides.axisSide == 0 && sides.quadrantSide == 0)
        return QString();
    return lateralityText(sides, language);
}

/// The text of `text` unless it is the report's "nothing there" text for `emptyKey`.
QString unlessNothing(const QString& text, Lang language, const char* emptyKey)
{
    return text == reportText(language, emptyKey) ? QString() : text;
}

QString quadrantPattern(const SliceSummary& summary, Lang language)
{
    if (!summary.valid || !summary.hasQuadrants)
        return QString();
    return unlessNothing(interpretQuadrants(language, summary.q1, summary.q2, summary.q3, summary.q4).pattern,
        language, "cri_no_quadrant_data");
}

} // namespace

double growthAllowanceCm(const QDate& firstDate, int firstDateSource, const QDate& lastDate,
    int lastDateSource, const QDate& birthDate, int sex)
{
    if (!firstDate.isValid() || !lastDate.isValid() || firstDateSource != 0 || lastDateSource != 0)
        return 0.0;
    const qint64 days = firstDate.daysTo(lastDate);
    if (days < 0)
        return 0.0;
    const double ageFirst = ageMonthsBetween(birthDate, firstDate);
    const double ageLast = ageMonthsBetween(birthDate, lastDate);
    if (ageFirst >= 0 && ageFirst < ageLast)
        return whoMedianHeadCircumference(ageLast, sex) - whoMedianHeadCircumference(ageFirst, sex);
    return days != 0 ? days / kDaysPerMonth : 0.0;
}

std::optional<double> tapeOfcPercentile(
    double tapeOfcCm, const QDate& birthDate, const QDate& scanDate, int sex)
{
    if ((sex != 0 && sex != 1) || !(tapeOfcCm > kMinTapeOfcCm && tapeOfcCm < kMaxTapeOfcCm))
        return std::nullopt;
    const double age = ageMonthsBetween(birthDate, scanDate);
    if (age < 0 || age > kWhoTableMonths)
        return std::nullopt;
    return whoHeadCircumferencePercentile(tapeOfcCm, age, sex);
}

namespace internal {

QList<ScanProvenance> scanProvenanceList(const LongitudinalPayloadContext& context)
{
    QList<ScanProvenance> list;
    for (int i = 0; i < context.scanCount; ++i) {
        const CranialLongitudinalReportScan& scan = context.scan(i);
        ScanProvenance p;
        p.label = context.labelOf(i);
        p.alignmentMethod = scan.alignmentMethod;
        p.alignmentVersion = scan.alignmentVersion;
        p.frankfurtAligned = scan.frankfurtAligned;
        if (scan.vertexCount >= 1)
            p.vertexCount = scan.vertexCount;
        else if (scan.mesh)
            p.vertexCount = static_cast<int>(std::min<vtkIdType>(scan.mesh->GetNumberOfPoints(), INT_MAX));
        p.meshFingerprint = scan.meshFingerprint;
        for (const HeadSlicerSliceRow& row : context.slices.rows.value(i))
            if (row.roundedHeightMm >= 1)
                p.sliceLevels << row.roundedHeightMm;
        p.holesHairNote = scan.holesHairNote;
        const SliceSummary summary = context.slices.summaries.value(i);
        p.summaryCircumferenceMm = summary.valid ? summary.circumference : 0.0;
        p.localCalc = context.slices.local.value(i);
        // Rows measured here follow the current definitions; cloud rows carry
        // no version, so only a scan without a snapshot counts as current.
        p.definitionVersion = p.localCalc || scan.snapshotId.isEmpty() ? 2 : 0;
        list << p;
    }
    return list;
}

double seriesGrowthAllowanceCm(const LongitudinalPayloadContext& context)
{
    if (context.scanCount < 1)
        return 0.0;
    const CranialLongitudinalReportScan& first = context.scan(0);
    const CranialLongitudinalReportScan& last = context.scan(context.scanCount - 1);
    return growthAllowanceCm(first.scanDate, first.dateSource, last.scanDate, last.dateSource,
        context.patient.birthDate, context.sex);
}

FollowUpNarrativeInput followUpNarrativeInput(const LongitudinalPayloadContext& context)
{
    const Lang lang = context.language;
    FollowUpNarrativeInput in;
    in.scanCount = context.scanCount;
    in.followUpText = context.followUpText;
    in.testRetest = context.testRetest;
    in.deltasAllowed = context.deltasAllowed;
    in.suppressStable = context.plausibility.suppressStable;
    in.cvai = context.deltas.value(QStringLiteral("cvai"), FollowUpNarrativeInput::defaultDelta(0));
    in.cva = context.deltas.value(QStringLiteral("diagDiff"), FollowUpNarrativeInput::defaultDelta(1));
    in.ci = context.deltas.value(QStringLiteral("ci"), FollowUpNarrativeInput::defaultDelta(2));
    in.circumference
        = context.deltas.value(QStringLiteral("circumference"), FollowUpNarrativeInput::defaultDelta(3));
    const QJsonObject cvaiSeries = context.series.value(QStringLiteral("cvai")).toObject();
    in.cvaiClassFrom = cvaiSeries.value(QStringLiteral("classFrom")).toString();
    in.cvaiClassTo = cvaiSeries.value(QStringLiteral("classTo")).toString();
    in.ciClassTo
        = context.series.value(QStringLiteral("ci")).toObject().value(QStringLiteral("classTo")).toString();
    in.mirrorWarning = context.mirror.warning;
    in.plausibilityWarning = context.plausibility.warning;
    in.deltaBasisWarning = context.deltaBasisWarning;
    in.pairDays = context.pairDays;
    in.sex = context.sex;
    if (context.scanCount < 1)
        return in;

    const QDate birth = context.patient.birthDate;
    const CranialLongitudinalReportScan& baseline = context.scan(context.baseline);
    const CranialLongitudinalReportScan& current = context.scan(context.current);
    in.baselineAgeText = ageText(birth, baseline.scanDate, lang);
    in.currentAgeText = ageText(birth, current.scanDate, lang);
    if (context.pairDays >= 0) {
        in.baselineAgeMonths = ageMonthsBetween(birth, baseline.scanDate);
        in.currentAgeMonths = ageMonthsBetween(birth, current.scanDate);
    }
    if (context.deltasAllowed && !context.plausibility.suppressStable) {
        if (const std::optional<double> p
            = tapeOfcPercentile(context.patient.tapeOfcCm, birth, current.scanDate, context.sex)) {
            in.currentOfcPercentile = *p;
            in.hasCurrentOfcPercentile = true;
        }
    }
    in.baselineSideText = sideText(context.slices.sides.value(context.baseline), lang);
    in.currentSideText = sideText(context.slices.sides.value(context.current), lang);
    in.quadrantPatternText = quadrantPattern(context.slices.summaries.value(context.current), lang);
    in.treatmentText = unlessNothing(
        treatmentContextText(context.treatment, lang), lang, "crp_no_treatment_context_entered");
    return in;
}

} // namespace internal

} // namespace cranialreport
