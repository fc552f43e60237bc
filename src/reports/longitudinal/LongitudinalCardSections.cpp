#include "reports/longitudinal/LongitudinalSections.h"

#include "reports/cranial/MetricGlossary.h"
#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/ReportPrimitives.h"
#include "reports/longitudinal/CranialMetricClasses.h"
#include "scene/MeasurementUnits.h"

#include <QDate>

#include <cmath>

namespace cranialreport::sections {

namespace {

const QString kCardDash = QStringLiteral("\u2014");

/// What every card of the two rows shares within one rendering.
struct MetricCardContext {
    const LongitudinalDocumentValues& v;
    QString& out;
    QString comparisonLabel; ///< "baseline → current", escaped labels
};

MetricCardContext cardContext(const LongitudinalDocumentValues& v, QString& out)
{
    return {v, out,
        QStringLiteral("%1 &#8594; %2")
            .arg(internal::escapeXml(v.scanAt(v.baselineIndex).label),
                internal::escapeXml(v.scanAt(v.currentIndex).label))};
}

const char* cvaiBandKey(const LongitudinalMetricSeries& cvai)
{
    const double to = cvai.to;
    const char* key = !cvai.hasTo || to < 0 ? "cri_no_asymmetry_data_add_a_slice"
        : to < 3.5                          ? "cri_asymmetry_within_normal_range_size_independent"
        : to < 6.25                         ? "cri_mild_asymmetry_followed_with_repositioning_and"
        : to < 8.75                         ? "cri_moderate_asymmetry_the_band_where_helmet"
                                            : "cri_severe_asymmetry_band_clinical_assessment_is";
    return key;
}

const char* deltaPillTone(const QString& css)
{
    if (css == QLatin1String("neg"))
        return "ok";
    if (css == QLatin1String("pos"))
        return "bad";
    if (css == QLatin1String("unc"))
        return "warn";
    return "";
}

QString pill(const char* tone, const QString& text)
{
    return QStringLiteral("<span class=\"lg-pill %1\">%2</span>").arg(QLatin1String(tone), text);
}

QString decisionPills(const LongitudinalDocumentValues& v)
{
    const Lang lang = v.language;
    QString pills;
    if (v.cvai.available)
        pills += pill(deltaPillTone(v.cvai.css),
            QStringLiteral("CVAI %1\u2192%2")
                .arg(internal::formatNumber(v.cvai.from), internal::formatNumber(v.cvai.to)));
    else if (v.cvai.hasTo)
        pills += pill("", QStringLiteral("CVAI %1").arg(internal::formatNumber(v.cvai.to)));
    if (v.ci.hasTo) {
        const MetricClass ciClass = classifyCephalicIndex(lang, v.ci.to);
        const QString text = v.ci.classTo.isEmpty() ? ciClass.text : v.ci.classTo;
        pills += pill(
            ciClass.tone == 2 ? "warn" : "ok", QStringLiteral("CI: %1").arg(internal::escapeXml(text)));
    }
    if (v.circumference.available)
        pills += pill("info",
            QStringLiteral("OFC %1\u2192%2 %3")
                .arg(ortivex::measure::lengthCmValue(v.circumference.from / 10.0, 1),
                    ortivex::measure::lengthCmValue(v.circumference.to / 10.0, 1),
                    ortivex::measure::cmSuffix()));
    if (v.summarySliceMm > 0) {
        const QString level = sliceLevelName(v.summarySliceMm, lang, v.headTopMm);
        pills += pill("info",
            reportText(lang, "clr_summary_slice_1_mm_2")
                .arg(ortivex::measure::lengthValue(v.summarySliceMm, 0),
                    level.isEmpty() ? QString() : QStringLiteral(" \u00b7 ") + internal::escapeXml(level)));
    }
    return QStringLiteral("<div class=\"lg-pills\">%1</div>").arg(pills);
}

QString flatSideNote(const LongitudinalDocumentValues& v)
{
    const QJsonArray sides = v.mirror.value(QStringLiteral("sides")).toArray();
    QStringList entries;
    for (qsizetype i = 0; i < v.scans.size() && i < sides.size(); ++i)
        entries << v.scans[i].label + QStringLiteral(": ") + sides[i].toString();
    if (entries.isEmpty())
        return {};
    return QStringLiteral(" (%1 \u2014 %2)")
        .arg(reportText(v.language, "clr_flat_side"), entries.join(QStringLiteral(", ")));
}

QuadrantInterpretation readQuadrantInterpretation(Lang language, const QJsonObject& perScan)
{
    if (!jsonFlag(perScan, "hasData"))
        return {};
    return interpretQuadrants(language, jsonNumber(perScan, "q1", 0), jsonNumber(perScan, "q2", 0),
        jsonNumber(perScan, "q3", 0), jsonNumber(perScan, "q4", 0));
}

QJsonObject perScanOf(const QJsonObject& slice, int scanIndex)
{
    return slice.value(QStringLiteral("perScan")).toArray().at(scanIndex).toObject();
}

QString regionalPatternLine(const LongitudinalDocumentValues& v)
{
    const QJsonObject slice = summarySlice(v.axialSlices, true);
    if (slice.isEmpty())
        return {};
    const QString pattern = readQuadrantInterpretation(v.language, perScanOf(slice, v.currentIndex)).pattern;
    if (pattern.isEmpty() || pattern == reportText(v.language, "cri_no_quadrant_data"))
        return {};
    return QStringLiteral("<p style=\"margin-top:1.2mm\">%1 \u00b7 %2%3</p>")
        .arg(internal::escapeXml(v.scanAt(v.currentIndex).label), internal::escapeXml(pattern),
            internal::escapeXml(flatSideNote(v)));
}

/// A series value with its unit: display length for "mm", a percentage with
/// its sign placed as the report language writes it (and no unit beside it),
/// else one decimal and the series unit as it is.
std::pair<QString, QString> valueAndUnit(const LongitudinalMetricSeries& s, double value, Lang language)
{
    if (s.unit == QLatin1String("mm"))
        return {ortivex::measure::lengthValue(value, 1), ortivex::measure::unitSuffix()};
    if (s.unit == QLatin1String("%"))
        return {percentText(language, internal::formatNumber(value)), QString()};
    return {internal::formatNumber(value), s.unit};
}

void appendCardValue(
    MetricCardContext& c, const LongitudinalMetricSeries& s, bool shown, double value, int scanIndex)
{
    QString text = kCardDash, unit, mark;
    if (shown) {
        std::tie(text, unit) = valueAndUnit(s, value, c.v.language);
        mark = sourceMark(s, scanIndex, c.v.language);
    }
    c.out += QStringLiteral("<span class=\"mv\">%1</span><span class=\"munit\"> %2%3</span>")
                 .arg(text, unit, mark);
}

void appendMetricCard(MetricCardContext& c, const QString& title, const LongitudinalMetricSeries& s,
    const QString& meaning, const QString& badge)
{
    const LongitudinalDocumentValues& v = c.v;
    c.out += QStringLiteral("<div class=\"lg-card\"><div class=\"lg-card-title\">%1 \u00b7 %2</div>")
                 .arg(title, c.comparisonLabel);
    c.out += QStringLiteral("<div class=\"lg-card-vals\">");
    appendCardValue(c, s, s.hasFrom && v.deltasAllowed, s.from, v.baselineIndex);
    c.out += QStringLiteral("<span class=\"marr\"> &#8594; </span>");
    appendCardValue(c, s, s.hasTo, s.to, v.currentIndex);
    c.out += QStringLiteral("</div>");

    const QString status = !v.deltasAllowed && s.hasFrom && s.hasTo
        ? reportText(v.language, "clr_basis_is_current_not_computed")
        : s.statusWord;
    QString delta = s.valueText;
    if (s.unit == QLatin1String("mm") && s.available) {
        const double d = s.to - s.from;
        delta = (d > 0 ? QStringLiteral("+") : QString()) + ortivex::measure::lengthValue(d, 1)
            + QLatin1Char(' ') + ortivex::measure::unitSuffix();
    }
    c.out += QStringLiteral("<div class=\"lg-card-delta %1\">&#916; %2 \u00b7 %3</div>")
                 .arg(s.css, internal::escapeXml(delta), internal::escapeXml(status));
    if (!s.classFrom.isEmpty() || !s.classTo.isEmpty())
        c.out += QStringLiteral("<div class=\"lg-card-cls\">%1 &#8594; <b>%2</b></div>")
                     .arg(!s.classFrom.isEmpty() && v.deltasAllowed ? internal::escapeXml(s.classFrom)
                                                                    : kCardDash,
                         s.classTo.isEmpty() ? kCardDash : internal::escapeXml(s.classTo));
    if (!meaning.isEmpty())
        c.out += QStringLiteral("<div class=\"lg-card-mean\"><b>%1</b> %2</div>")
                     .arg(reportText(v.language, "clr_meaning"), internal::escapeXml(meaning) + badge);
    c.out += QStringLiteral("</div>");
}

const char* diagonalMeaningKey(const LongitudinalMetricSeries& s)
{
    const char* key = !s.hasTo || s.to < 0 ? "cri_no_diagonal_difference_data"
        : s.to < 3                         ? "cri_diagonal_difference_is_low_close_to"
        : s.to < 6                         ? "cri_moderate_diagonal_difference_assess_together_with"
                                           : "cri_marked_diagonal_difference_the_asymmetry_may";
    return key;
}

const char* cephalicMeaningKey(const LongitudinalMetricSeries& s)
{
    const char* key = !s.hasTo || s.to <= 0 ? "cri_no_cephalic_index_data"
        : s.to < 75                         ? "cri_long_narrow_ratio_tendency_scaphocephaly_band"
        : s.to >= 90                        ? "cri_marked_short_wide_ratio_brachycephaly_band"
        : s.to >= 85                        ? "cri_mild_short_wide_ratio_tendency_common"
                                            : "cri_head_ratio_within_normal_range_in";
    return key;
}

/// The OFC card's reading: the WHO percentile of the tape-measured OFC at the
/// current scan's age when the record allows it, else where the value comes from.
QString ofcMeaning(const LongitudinalDocumentValues& v)
{
    const Lang lang = v.language;
    if (v.suppressStable)
        return reportText(lang, "clr_scale_date_mismatch_percentile_withheld");
    const QString sliceSentence = reportText(lang, "clr_summary_slice_circumference_not_tape_measure");
    const double tape = jsonNumber(v.patient, "tapeOfcCm", -1.0);
    if (!(tape > 0))
        return sliceSentence + QLatin1Char(' ') + reportText(lang, "clr_who_needs_tape_ofc");
    const QDate birth = QDate::fromString(jsonText(v.patient, "birthDate"), Qt::ISODate);
    const QDate scan = QDate::fromString(v.scanAt(v.currentIndex).scanDate, Qt::ISODate);
    const int sex = parseSex(jsonText(v.patient, "gender"));
    if (!birth.isValid() || !scan.isValid() || scan < birth || sex < 0 || !(tape > 25 && tape < 65))
        return sliceSentence;
    const double ageMonths = birth.daysTo(scan) / kDaysPerMonth;
    if (ageMonths > 24)
        return sliceSentence;
    const double percentile = whoHeadCircumferencePercentile(tape, ageMonths, sex);
    return reportText(lang, "clr_tape_ofc_who_p")
        .arg(ortivex::measure::lengthCmValue(tape, 1), ortivex::measure::number(percentile, 0));
}

QString ofcLevelBadge(const LongitudinalDocumentValues& v)
{
    const QJsonObject summary
        = v.payload.value(QStringLiteral("summaries")).toArray().at(v.currentIndex).toObject();
    const int ofcSliceMm = summary.value(QStringLiteral("ofcSliceMm")).toInt(0);
    if (ofcSliceMm < 1 || v.suppressStable || ofcSliceMm == summary.value(QStringLiteral("sliceMm")).toInt(0))
        return {};
    return QStringLiteral(" <span class=\"lg-tl-badge\">%1 \u00b7 +%2 %3</span>")
        .arg(reportText(v.language, "crp_ofc_level_differs"), ortivex::measure::lengthValue(ofcSliceMm, 0),
            ortivex::measure::unitSuffix());
}

bool anySource(const LongitudinalDocumentValues& v, const QString& source)
{
    for (const LongitudinalMetricSeries* s : {&v.cvai, &v.ci, &v.diagDiff, &v.circumference})
        if (s->sources.contains(source))
            return true;
    return false;
}

QString summaryDisclaimer(const LongitudinalDocumentValues& v)
{
    const Lang lang = v.language;
    QStringList notes {
        reportText(lang, "clr_summary_values_are_read_from_the")
            .arg(v.summarySliceMm < 1 ? kCardDash : ortivex::measure::lengthValue(v.summarySliceMm, 0))};
    if (anySource(v, QStringLiteral("cache")))
        notes << reportText(lang, "clr_a_no_slice_data_analysis_plane");
    if (anySource(v, QStringLiteral("local")))
        notes << reportText(lang, "clr_l_no_cloud_measurement_slice_computed");
    const QJsonArray overrides = v.payload.value(QStringLiteral("summaryOverrideLog")).toArray();
    if (!overrides.isEmpty())
        notes << reportText(lang, "clr_1_cached_top_level_value_s").arg(overrides.size());
    return notes.join(QLatin1Char(' '));
}

void appendFixedCard(MetricCardContext& c, const QString& title, const QString& baseline,
    const QString& current, const QString& deltaClass, const QString& deltaText, const QString& meaning)
{
    c.out += QStringLiteral(
        "<div class=\"lg-card\"><div class=\"lg-card-title\">%1 \u00b7 %2</div><div "
        "class=\"lg-card-vals\"><span "
        "class=\"mv\">%3</span><span class=\"marr\"> &#8594; </span><span class=\"mv\">%4</span></div><div "
        "class=\"lg-card-delta %5\">%6</div><div class=\"lg-card-mean\"><b>%7</b> %8</div></div>")
                 .arg(title, c.comparisonLabel, baseline, current, deltaClass, deltaText,
                     reportText(c.v.language, "clr_meaning"), internal::escapeXml(meaning));
}

QString tpdShiftText(Lang language, const QJsonObject& tpd)
{
    return QStringLiteral("%1\u00b0 / %2 %4 (%3)")
        .arg(internal::formatNumber(jsonNumber(tpd, "angleDeg", 0)),
            ortivex::measure::lengthValue(jsonNumber(tpd, "offsetMm", 0), 1),
            reportText(language, jsonFlag(tpd, "rightForward") ? "csr_right_forward" : "csr_left_forward"),
            ortivex::measure::unitSuffix());
}

/// "Δ <signed length> <unit> · <status>" of a length change.
QString lengthDeltaText(double d, const QString& status)
{
    return QStringLiteral("&#916; %1 %2 \u00b7 %3")
        .arg(signedLengthText(d), ortivex::measure::unitSuffix(), status);
}

void appendQuadrantCard(MetricCardContext& c)
{
    const LongitudinalDocumentValues& v = c.v;
    const Lang lang = v.language;
    const QJsonObject slice = summarySlice(v.axialSlices, false);
    const QJsonObject basePerScan = perScanOf(slice, v.baselineIndex);
    const QJsonObject curPerScan = perScanOf(slice, v.currentIndex);
    const auto hasQuadrants = [](const QJsonObject& p) {
        return jsonFlag(p, "hasData") && jsonNumber(p, "q1", 0) + jsonNumber(p, "q3", 0) > 1e-9;
    };
    const bool baseCounts = v.deltasAllowed && hasQuadrants(basePerScan);
    const bool curCounts = hasQuadrants(curPerScan);
    const QuadrantInterpretation base = readQuadrantInterpretation(lang, basePerScan);
    const QuadrantInterpretation cur = readQuadrantInterpretation(lang, curPerScan);
    const auto shown = [lang](bool counts, const QuadrantInterpretation& q) {
        return counts ? internal::escapeXml(q.pattern)
                + QStringLiteral(" (%1)").arg(
                    percentText(lang, internal::formatNumber(q.diagonalBalancePercent)))
                      : kCardDash;
    };
    QString deltaClass = QStringLiteral("neu"), deltaText = kCardDash;
    if (baseCounts && curCounts && !v.testRetest) {
        const double d = cur.diagonalBalancePercent - base.diagonalBalancePercent;
        const bool stable = std::abs(d) < 5;
        deltaText = QStringLiteral("&#916; %1 %2 \u00b7 %3")
                        .arg(reportText(lang, "clr_balance"),
                            percentText(
                                lang, (d >= 0 ? QStringLiteral("+") : QString()) + internal::formatNumber(d)),
                            reportText(lang,
                                stable      ? "clr_stable_noise_band"
                                    : d > 0 ? "clr_towards_symmetry"
                                            : "clr_away_from_symmetry"));
        deltaClass = stable ? QStringLiteral("neu") : d > 0 ? QStringLiteral("neg") : QStringLiteral("pos");
    } else if (curCounts) {
        deltaText = reportText(lang, "clr_no_data_not_compared");
    }
    appendFixedCard(c, reportText(lang, "clr_regional_pattern_quadrants"), shown(baseCounts, base),
        shown(curCounts, cur), deltaClass, deltaText,
        reportText(lang,
            curCounts ? "clr_diagonal_balance_100_perfect_symmetry_the"
                      : "clr_no_quadrant_volume_data_on_the"));
}

void appendShiftCard(MetricCardContext& c)
{
    const LongitudinalDocumentValues& v = c.v;
    const Lang lang = v.language;
    const QJsonObject base = v.scanAt(v.baselineIndex).tpd;
    const QJsonObject cur = v.scanAt(v.currentIndex).tpd;
    QString deltaClass = QStringLiteral("neu"), deltaText = kCardDash;
    if (!base.isEmpty() && !cur.isEmpty() && v.deltasAllowed && !v.testRetest && !v.suppressStable) {
        const double d = jsonNumber(cur, "offsetMm", 0) - jsonNumber(base, "offsetMm", 0);
        const bool stable = std::abs(d) < 1;
        deltaText = lengthDeltaText(
            d, reportText(lang, stable ? "clr_stable_noise_band" : "clr_measurement_change"));
        deltaClass = stable ? QStringLiteral("neu") : QStringLiteral("unc");
    }
    appendFixedCard(c, reportText(lang, "clr_tpd_tragus_forward_shift_estimate"),
        !base.isEmpty() && v.deltasAllowed ? tpdShiftText(lang, base) : kCardDash,
        cur.isEmpty() ? kCardDash : tpdShiftText(lang, cur), deltaClass, deltaText,
        reportText(lang, "clr_estimated_ear_level_front_back_shift"));
}

void appendHeightCard(MetricCardContext& c)
{
    const LongitudinalDocumentValues& v = c.v;
    const Lang lang = v.language;
    const double base = v.deltasAllowed ? v.scanAt(v.baselineIndex).headHeightMm : 0.0;
    const double cur = v.scanAt(v.currentIndex).headHeightMm;
    const auto shown = [](double mm) {
        return mm > 0
            ? ortivex::measure::lengthValue(mm, 1) + QLatin1Char(' ') + ortivex::measure::unitSuffix()
            : kCardDash;
    };
    QString deltaClass = QStringLiteral("neu"), deltaText = kCardDash;
    if (!v.testRetest && base > 0 && cur > 0 && !v.suppressStable) {
        const double d = cur - base;
        const bool stable = std::abs(d) < 2;
        deltaText = lengthDeltaText(d,
            internal::escapeXml(reportText(lang,
                stable      ? "cri_stable"
                    : d > 0 ? "cri_increase_growth"
                            : "cri_decrease_may_be_scan_crop_difference")));
        deltaClass = stable ? QStringLiteral("neu") : d > 0 ? QStringLiteral("neg") : QStringLiteral("pos");
    }
    appendFixedCard(c, reportText(lang, "clr_head_height_earvertex"), shown(base), shown(cur), deltaClass,
        deltaText, reportText(lang, "clr_height_from_the_ear_frankfurt_plane"));
}

} // namespace

QString sourceMark(const LongitudinalMetricSeries& series, int scanIndex, Lang language)
{
    const QString source = series.sources.value(scanIndex);
    if (source == QLatin1String("cache"))
        return reportText(language, "clr_a");
    if (source == QLatin1String("local"))
        return reportText(language, "clr_l");
    return {};
}

QJsonObject summarySlice(const QJsonArray& axialSlices, bool lastWhenNone)
{
    for (const QJsonValue& slice : axialSlices)
        if (slice.toObject().value(QStringLiteral("isSummary")).toBool(false))
            return slice.toObject();
    return lastWhenNone && !axialSlices.isEmpty() ? axialSlices.last().toObject() : QJsonObject {};
}

QString signedLengthText(double mm)
{
    return (mm >= 0 ? QStringLiteral("+") : QString()) + ortivex::measure::lengthValue(mm, 1);
}

void writeDecisionPanel(const LongitudinalDocumentValues& v, QString& out)
{
    const Lang lang = v.language;
    QString panelClass = QStringLiteral("lg-decision");
    QString classText;
    if (v.cvai.hasTo) {
        const MetricClass cvaiClass = classifyCvai(lang, v.cvai.to);
        classText = cvaiClass.text;
        if (cvaiClass.tone == 1)
            panelClass += QStringLiteral(" warn");
        else if (cvaiClass.tone == 2)
            panelClass += QStringLiteral(" bad");
    }
    out += QStringLiteral("<div class=\"%1\"><h3>%2 \u00b7 %3</h3>")
               .arg(panelClass,
                   classText.isEmpty() ? reportText(lang, "clr_no_cvai_data")
                                       : internal::escapeXml(classText),
                   internal::escapeXml(jsonText(v.payload, "headlineWord")));
    out += QStringLiteral("<p>%1</p>").arg(internal::escapeXml(reportText(lang, cvaiBandKey(v.cvai))));
    out += decisionPills(v);
    out += regionalPatternLine(v);
    out += QStringLiteral("</div>");
}

void writeFirstCardRow(const LongitudinalDocumentValues& v, QString& out)
{
    const Lang lang = v.language;
    MetricCardContext c = cardContext(v, out);
    out += QStringLiteral("<div class=\"lg-card-row\">");
    appendMetricCard(
        c, reportText(lang, "clr_cvai_asymmetry_index"), v.cvai, reportText(lang, cvaiBandKey(v.cvai)), {});
    appendMetricCard(c, reportText(lang, "clr_diagonal_difference_cva"), v.diagDiff,
        reportText(lang, diagonalMeaningKey(v.diagDiff)), {});
    appendMetricCard(
        c, reportText(lang, "clr_cephalic_index_ci"), v.ci, reportText(lang, cephalicMeaningKey(v.ci)), {});
    appendMetricCard(c, reportText(lang, "clr_head_circumference_3d_ofc"), v.circumference, ofcMeaning(v),
        ofcLevelBadge(v));
    out += QStringLiteral("</div>");
    out += QStringLiteral("<div class=\"lg-disclaimer\">%1</div>")
               .arg(internal::escapeXml(summaryDisclaimer(v)));
}

void writeSecondCardRow(const LongitudinalDocumentValues& v, QString& out)
{
    MetricCardContext c = cardContext(v, out);
    out += QStringLiteral("<div class=\"lg-card-row\">");
    appendQuadrantCard(c);
    appendShiftCard(c);
    appendHeightCard(c);
    out += QStringLiteral("</div>");
}

} // namespace cranialreport::sections
