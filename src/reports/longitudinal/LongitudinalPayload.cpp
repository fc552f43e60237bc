#include "reports/longitudinal/LongitudinalPayload.h"

#include "reports/common/ReportBranding.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "reports/longitudinal/DataQualityTable.h"
#include "reports/longitudinal/FollowUpNarrativeInputs.h"
#include "reports/longitudinal/LongitudinalPayloadContext.h"
#include "reports/longitudinal/MetricSeries.h"

#include <QJsonArray>

#include <algorithm>

namespace cranialreport {

namespace {

using internal::LongitudinalPayloadContext;

QString isoDate(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

void chooseDeltaBasis(LongitudinalPayloadContext& c)
{
    if (c.scanCount < 1)
        return;
    c.current = c.scanCount - 1;
    const int wanted = c.snapshot.baselineIndex;
    c.baseline = wanted >= 0 && wanted < c.scanCount ? wanted : 0;
    c.deltasAllowed = c.scanCount != 1 && c.baseline != c.current;
    if (c.scanCount != 1 && c.baseline == c.current)
        c.deltaBasisWarning = reportText(c.language, "crp_the_baseline_is_the_current_scan");
}

QJsonObject deltaBasisObject(const LongitudinalPayloadContext& c)
{
    return {{QStringLiteral("baseIdx"), std::max(c.baseline, 0)},
        {QStringLiteral("currIdx"), std::max(c.current, 0)},
        {QStringLiteral("deltasAllowed"), c.deltasAllowed}, {QStringLiteral("warning"), c.deltaBasisWarning}};
}

QJsonObject patientObject(const CranialPatientDemographics& record)
{
    const CranialPatientDemographics branded = withClinicBranding(record);
    QJsonObject p {{QStringLiteral("fullName"), record.fullName},
        {QStringLiteral("birthDate"), isoDate(record.birthDate)}, {QStringLiteral("gender"), record.gender},
        {QStringLiteral("doctorName"), record.doctorName}, {QStringLiteral("diagnosis"), record.diagnosis},
        {QStringLiteral("notes"), record.notes}, {QStringLiteral("anonymised"), record.anonymised},
        {QStringLiteral("evaluationDate"), isoDate(record.evalDate)},
        {QStringLiteral("clinicName"), branded.clinicName.trimmed()},
        {QStringLiteral("clinicLogoPath"), branded.clinicLogoPath.trimmed()}};
    if (record.tapeOfcCm > 0)
        p[QStringLiteral("tapeOfcCm")] = record.tapeOfcCm;
    return p;
}

void mergeTreatment(LongitudinalPayloadContext& c)
{
    const CranialLongitudinalReportSnapshot& s = c.snapshot;
    c.treatment.helmetStartDate = s.helmetStartDate.isValid() ? s.helmetStartDate : c.patient.helmetStartDate;
    c.treatment.helmetDailyHours = s.helmetDailyHours >= 0 ? s.helmetDailyHours : c.patient.helmetDailyHours;
    c.treatment.treatmentLabel = !s.treatmentLabel.isEmpty() ? s.treatmentLabel : c.patient.treatmentLabel;
    c.rulerRequested = s.helmetRulerRequested || c.patient.helmetRulerRequested;
}

QJsonArray summariesArray(const LongitudinalPayloadContext& c)
{
    QJsonArray list;
    for (int i = 0; i < c.scanCount; ++i) {
        const CranialLongitudinalReportScan& scan = c.scan(i);
        const SliceSummary summary = c.slices.summaries.value(i);
        const SnapshotOverrides o = c.slices.overrides.value(i);
        const FlatteningSides sides = c.slices.sides.value(i);
        const OfcPick pick = c.slices.ofcPicks.value(i);
        QString source = QStringLiteral("none");
        if (summary.valid)
            source = c.slices.local.value(i) ? QStringLiteral("local") : QStringLiteral("slice");
        else if (scan.asymmetry.valid || scan.anthropometry.valid)
            source = QStringLiteral("cache");
        const bool known
            = (sides.axisSide != 0 && (sides.quadrantSide == 0 || sides.quadrantSide == sides.axisSide))
            || (sides.axisSide == 0 && sides.quadrantSide != 0);
        list.append(QJsonObject {{QStringLiteral("valid"), summary.valid},
            {QStringLiteral("sliceMm"), c.slices.summaryLevels.value(i)}, {QStringLiteral("source"), source},
            {QStringLiteral("cacheOverridden"), o.cvai || o.cva || o.ci || o.circumference},
            {QStringLiteral("flatSide"), lateralityText(sides, c.language)},
            {QStringLiteral("ofcCm"), pick.found ? QJsonValue(pick.circumference / 10.0) : QJsonValue()},
            {QStringLiteral("ofcSliceMm"), pick.found ? pick.level : 0},
            {QStringLiteral("flatSideKnown"), known}});
    }
    return list;
}

void assessPair(LongitudinalPayloadContext& c)
{
    c.sex = parseSex(c.patient.gender);
    if (c.scanCount < 1)
        return;
    const CranialLongitudinalReportScan& first = c.scan(0);
    const CranialLongitudinalReportScan& last = c.scan(c.scanCount - 1);
    c.followUpText = intervalText(first.scanDate, last.scanDate, c.language);
    const CranialLongitudinalReportScan& base = c.scan(c.baseline);
    const CranialLongitudinalReportScan& curr = c.scan(c.current);
    const bool recorded
        = base.scanDate.isValid() && curr.scanDate.isValid() && base.dateSource == 0 && curr.dateSource == 0;
    c.testRetest = c.deltasAllowed && recorded && base.scanDate == curr.scanDate;
    c.pairDays = recorded ? static_cast<int>(base.scanDate.daysTo(curr.scanDate)) : -1;
    if (!c.deltasAllowed)
        return;
    ScalePlausibilityInput in;
    in.baselineRows = c.slices.metricRows.value(c.baseline);
    in.currentRows = c.slices.metricRows.value(c.current);
    const OfcPick basePick = c.slices.ofcPicks.value(c.baseline);
    const OfcPick currPick = c.slices.ofcPicks.value(c.current);
    in.baselineOfcCm = basePick.found ? basePick.circumference / 10.0 : 0.0;
    in.currentOfcCm = currPick.found ? currPick.circumference / 10.0 : 0.0;
    in.pairDays = c.pairDays;
    if (c.pairDays >= 0) {
        in.baselineAgeMonths = ageMonthsBetween(c.patient.birthDate, base.scanDate);
        in.currentAgeMonths = ageMonthsBetween(c.patient.birthDate, curr.scanDate);
    }
    in.sex = c.sex;
    c.plausibility = assessScalePlausibility(in, c.language);
}

QJsonObject plausibilityObject(const ScalePlausibility& p)
{
    return {{QStringLiteral("scaleMismatch"), p.scaleMismatch},
        {QStringLiteral("medianCircRatio"), p.medianCircRatio},
        {QStringLiteral("comparedSlices"), p.comparedSlices},
        {QStringLiteral("ofcRateImplausible"), p.ofcRateImplausible},
        {QStringLiteral("ofcDeltaCm"), p.ofcDeltaCm},
        {QStringLiteral("expectedOfcGrowthCm"), p.expectedOfcGrowthCm},
        {QStringLiteral("suppressStable"), p.suppressStable}, {QStringLiteral("warning"), p.warning}};
}

QJsonObject mirrorObject(const MirrorCheck& m, Lang language)
{
    QJsonArray sides;
    for (int side : m.sides)
        sides.append(reportText(
            language, side == 1 ? "crp_right_back" : (side == 2 ? "crp_left_back" : "crp_undetermined")));
    return {{QStringLiteral("conflict"), m.conflict},
        {QStringLiteral("intraScanConflict"), m.intraScanConflict}, {QStringLiteral("warning"), m.warning},
        {QStringLiteral("sides"), sides}};
}

void buildSeries(LongitudinalPayloadContext& c)
{
    MetricSeriesInput in;
    in.scans = c.snapshot.scans;
    in.summaries = c.slices.summaries;
    in.localRows = c.slices.local;
    in.baselineIndex = c.baseline;
    in.currentIndex = c.current;
    in.deltasAllowed = c.deltasAllowed;
    in.testRetest = c.testRetest;
    in.suppressStable = c.plausibility.suppressStable;
    in.language = c.language;
    const Lang lang = c.language;
    const auto cvaiText = [lang](double v) { return classifyCvai(lang, v).text; };
    const auto ciText = [lang](double v) { return classifyCephalicIndex(lang, v).text; };
    const QString percent = QStringLiteral("%");
    const QString mm = QStringLiteral("mm");
    c.series[QStringLiteral("cvai")]
        = buildMetricSeries(in, c.deltas, QStringLiteral("cvai"), 0, percent, true, cvaiText);
    c.series[QStringLiteral("ci")]
        = buildMetricSeries(in, c.deltas, QStringLiteral("ci"), 2, percent, false, ciText);
    c.series[QStringLiteral("diagDiff")]
        = buildMetricSeries(in, c.deltas, QStringLiteral("diagDiff"), 1, mm, true, {});
    c.series[QStringLiteral("circumference")]
        = buildMetricSeries(in, c.deltas, QStringLiteral("circumference"), 3, mm, false, {});

    QJsonArray volumes;
    for (const CranialLongitudinalReportScan& scan : c.snapshot.scans) {
        const CranialCachedVolume& v = scan.volume;
        volumes.append(
            v.computed && v.valid && v.totalVolumeCm3 > 1e-6 ? QJsonValue(v.totalVolumeCm3) : QJsonValue());
    }
    c.series[QStringLiteral("totalVolume")] = QJsonObject {
        {QStringLiteral("values"), volumes}, {QStringLiteral("unit"), QStringLiteral("cm\u00b3")}};
}

QJsonObject comparabilityObject(const LongitudinalPayloadContext& c)
{
    const DataQualityTable t = buildDataQualityTable(
        internal::scanProvenanceList(c), c.language, internal::seriesGrowthAllowanceCm(c));
    QJsonArray rows;
    for (const DataQualityRow& row : t.rows)
        rows.append(QJsonObject {{QStringLiteral("label"), row.label}, {QStringLiteral("value"), row.value},
            {QStringLiteral("ok"), row.ok}});
    return {{QStringLiteral("rows"), rows}, {QStringLiteral("mismatch"), t.mismatch},
        {QStringLiteral("warnings"), QJsonArray::fromStringList(t.warnings)},
        {QStringLiteral("scaleRatio"), t.scaleRatio}};
}

void writeNarrative(const LongitudinalPayloadContext& c, QJsonObject& payload)
{
    const FollowUpNarrativeInput in = internal::followUpNarrativeInput(c);
    payload[QStringLiteral("narrative")] = QJsonArray::fromStringList(followUpSummaryText(in, c.language));
    QJsonArray sections;
    for (const NarrativeSection& s : buildNarrativeSections(in, c.language))
        sections.append(QJsonObject {{QStringLiteral("heading"), s.heading},
            {QStringLiteral("sentences"), QJsonArray::fromStringList(s.sentences)}});
    payload[QStringLiteral("narrativeSections")] = sections;
    payload[QStringLiteral("headlineWord")]
        = metricStatusWord(c.deltas.value(QStringLiteral("cvai"), FollowUpNarrativeInput::defaultDelta(0)),
            c.plausibility.suppressStable, c.testRetest, c.language);
}

QJsonObject treatmentObject(const LongitudinalPayloadContext& c)
{
    const bool ruler
        = c.rulerRequested || c.scanCvai(c.current) >= 3.5 || c.treatment.helmetStartDate.isValid();
    return {{QStringLiteral("text"), treatmentContextText(c.treatment, c.language)},
        {QStringLiteral("showHelmetRuler"), ruler},
        {QStringLiteral("helmetWindowText"), helmetWindowText(c.language)}};
}

} // namespace

QJsonObject buildLongitudinalPayload(const CranialPatientDemographics& patient,
    const CranialLongitudinalReportSnapshot& snapshot, Lang language)
{
    LongitudinalPayloadContext c {patient, snapshot, language};
    c.scanCount = static_cast<int>(snapshot.scans.size());
    chooseDeltaBasis(c);

    QJsonObject payload;
    payload[QStringLiteral("mode")] = QStringLiteral("longitudinal");
    payload[QStringLiteral("generatedAt")] = QDate::currentDate().toString(Qt::ISODate);
    payload[QStringLiteral("deltaBasis")] = deltaBasisObject(c);
    payload[QStringLiteral("patient")] = patientObject(patient);
    mergeTreatment(c);
    if (c.current >= 0) {
        const vtkSmartPointer<vtkPolyData>& mesh = c.scan(c.current).mesh;
        if (mesh && mesh->GetNumberOfPoints() > 0 && mesh->GetBounds()[5] > 0)
            payload[QStringLiteral("headTopMm")] = mesh->GetBounds()[5];
    }

    c.slices = prepareLongitudinalSliceData(snapshot, c.current, c.baseline);
    payload[QStringLiteral("autoSliceMm")] = c.slices.autoSliceMm;
    payload[QStringLiteral("autoSliceSynthetic")] = c.slices.autoSliceSynthetic;
    payload[QStringLiteral("summaries")] = summariesArray(c);
    payload[QStringLiteral("summaryOverrideLog")] = QJsonArray::fromStringList(c.slices.overrideLog);

    assessPair(c);
    payload[QStringLiteral("testRetest")] = c.testRetest;
    payload[QStringLiteral("testRetestNotice")]
        = c.testRetest ? reportText(language, "crp_repeatability_testretest_mode_the_scans_were") : QString();
    payload[QStringLiteral("followUpText")] = c.followUpText;
    const bool datesKnown
        = c.scanCount > 0 && c.scan(0).scanDate.isValid() && c.scan(c.scanCount - 1).scanDate.isValid();
    payload[QStringLiteral("followUpDays")]
        = datesKnown ? static_cast<int>(c.scan(0).scanDate.daysTo(c.scan(c.scanCount - 1).scanDate)) : -1;
    payload[QStringLiteral("plausibility")] = plausibilityObject(c.plausibility);
    c.mirror = assessMirrorConsistency(c.slices.sides, language);
    payload[QStringLiteral("mirror")] = mirrorObject(c.mirror, language);

    payload[QStringLiteral("scans")] = internal::payloadScanEntries(c);
    QJsonArray edited;
    for (int i = 0; i < c.scanCount; ++i)
        if (c.scan(i).scanDateEdited)
            edited.append(c.labelOf(i));
    payload[QStringLiteral("scanDateEditedLabels")] = edited;

    buildSeries(c);
    payload[QStringLiteral("series")] = c.series;
    payload[QStringLiteral("comparability")] = comparabilityObject(c);
    writeNarrative(c, payload);
    payload[QStringLiteral("treatment")] = treatmentObject(c);

    payload[QStringLiteral("axialSlices")] = internal::payloadAxialSlices(c);
    QJsonArray summaryLevels;
    for (int i = 0; i < c.scanCount; ++i)
        summaryLevels.append(c.slices.summaryLevels.value(i));
    payload[QStringLiteral("summaryMmPerScan")] = summaryLevels;
    payload[QStringLiteral("summarySliceMm")] = c.slices.summaryLevels.value(c.current);
    payload[QStringLiteral("images")] = internal::payloadImages(c);
    payload[QStringLiteral("photos")] = internal::payloadPhotos(c);
    payload[QStringLiteral("ageCvaiTrajectory")] = internal::payloadAgeCvaiTrajectory(c);
    return payload;
}

} // namespace cranialreport
