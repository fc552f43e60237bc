/*
 * Writes the follow-up prose in two forms from one input: a flat list of paragraphs and six titled
 * sections. The asymmetry, head shape and growth sections run the flat summary on an input with
 * the other metrics blanked, drop its opening paragraph and add a fallback when nothing is left. A
 * change to an append helper therefore shows in both forms. Changes are worded as such only when
 * deltas are allowed and the series is not a test-retest; the latter gets neutral difference
 * sentences. Both public functions set the decimal point before any number is formatted.
 */
#include "reports/longitudinal/FollowUpNarrative.h"

#include "reports/cranial/ReportPrimitives.h"
#include "reports/longitudinal/ScalePlausibility.h"
#include "scene/MeasurementUnits.h"

#include <algorithm>
#include <cmath>

namespace cranialreport {

namespace {

using ortivex::measure::number;

// The CVAI and CVA bands are only quoted in sentences here, since the tone of the delta decides
// whether those changes count. The cephalic index and circumference bands are compared with the
// delta directly, so changing them changes which sentence is chosen.
constexpr double kCvaiNoiseBand = 0.5;
constexpr double kCiNoiseBand = 0.5;
constexpr double kCircumferenceBandMm = 2.0;
constexpr double kCvaBandMm = 1.0;

QString mmText(double mm)
{
    return ortivex::measure::lengthValue(mm, 1);
}
QString cmText(double cm)
{
    return ortivex::measure::lengthCmValue(cm, 1);
}

// The apostrophe forms are decoded as UTF-8; the first is the ablative ("from"), the second the
// dative ("to").
QPair<QString, QString> suffixes(const char* ablative, const char* dative)
{
    return {QString::fromUtf8(ablative), QString::fromUtf8(dative)};
}

QString openingSentence(const FollowUpNarrativeInput& in, Lang language)
{
    const QString over
        = in.followUpText.isEmpty() ? QString() : reportText(language, "crp_over_1").arg(in.followUpText);
    return reportText(language, "crp_a_follow_up_of_1_scans").arg(QString::number(in.scanCount), over);
}

void appendCvai(QStringList& out, const FollowUpNarrativeInput& in, Lang language, bool comparable)
{
    const MetricDelta& d = in.cvai;
    const bool otherHasCurrent = in.cva.hasTo || in.ci.hasTo || in.circumference.hasTo;
    // Missing data is reported when one of the two CVAI values exists, or when no metric has a
    // current value. If CVAI has no value at all but another metric has a current one, nothing is
    // written, so sections about other metrics do not complain about CVAI.
    if (in.deltasAllowed && !d.available && !(!d.hasFrom && !d.hasTo && otherHasCurrent)) {
        out << reportText(language, "crp_no_comparable_slice_data_for_cvai");
        return;
    }
    if (!d.available)
        return;
    const QString lead = in.followUpText.isEmpty()
        ? reportText(language, "crp_over_the_follow_up")
        : reportText(language, "crp_over_the_1_follow_up").arg(in.followUpText);
    // The change is printed without a sign because the sentence chosen below carries the
    // direction.
    const QString from = number(d.from, 1), to = number(d.to, 1), change = number(std::abs(d.delta), 1);
    const bool turkish = langCode(language) == QLatin1String("tr");
    // Turkish case endings depend on how the number is read, so they are derived from the rounded
    // text that is printed and not from the raw value.
    const QString fromCased = turkish ? withAblativeSuffix(from) : from;
    const QString toCased = turkish ? withDativeSuffix(to) : to;
    const QString band = number(kCvaiNoiseBand, 1);
    // Tested before any tone, so repeated measurements are not described as a rise or fall
    // whatever the delta says.
    if (in.testRetest) {
        out << reportText(language, "crp_cvai_measured_b_1_b_and").arg(from, to, change, band);
    } else if (d.tone == 2) {
        // The drop as a positive share of the starting value: from 8.0 with a delta of -2.0 gives
        // 25. The guard avoids dividing by zero.
        const double improvement = d.from > 1e-9 ? d.delta / d.from * -100.0 : 0.0;
        out << reportText(language, "crp_1_cvai_decreased_from_b_2")
                   .arg(lead, fromCased, toCased, change, number(improvement, 0));
    } else if (d.tone == 0) {
        out << reportText(language, "crp_1_cvai_stayed_at_b_2").arg(lead, to, change, band);
    } else if (d.tone == 3) {
        out << reportText(language, "crp_1_cvai_increased_from_b_2").arg(lead, fromCased, toCased, change);
    } else if (d.tone == 1) {
        out << reportText(language, "crp_1_cvai_went_from_b_2").arg(lead, fromCased, toCased, change);
        if (!d.samePlane)
            out << reportText(language, "crp_with_no_common_slice_plane_between");
    }
    // A new class is mentioned only for a change that counts. A move from 3.4 to 3.6 crosses the
    // 3.5 bound, but with tone 0 it stays unmentioned, so noise around a bound does not read as a
    // change of class.
    if (comparable && d.samePlane && d.tone != 0 && !in.cvaiClassFrom.isEmpty() && !in.cvaiClassTo.isEmpty()
        && in.cvaiClassFrom != in.cvaiClassTo)
        out << reportText(language, "crp_classification_changed_from_1_to_b")
                   .arg(in.cvaiClassFrom, in.cvaiClassTo);
}

void appendCva(QStringList& out, const FollowUpNarrativeInput& in, Lang language, bool comparable)
{
    const MetricDelta& d = in.cva;
    // With suppressStable both values are stated without calling them stable or changed, so this
    // case must come before the one that judges the tone.
    if (comparable && d.available && in.suppressStable) {
        out << reportText(language, "crp_diagonal_difference_cva_1_2_mm").arg(mmText(d.from), mmText(d.to));
    } else if (comparable && d.available) {
        // Tone only tells whether the change counts; rise or fall comes from the sign of the
        // delta.
        if (d.tone != 0)
            out << reportText(language,
                d.delta < 0 ? "crp_diagonal_difference_cva_fell_from_1"
                            : "crp_diagonal_difference_cva_rose_from_1")
                       .arg(mmText(d.from), mmText(d.to));
        else
            out << reportText(language, "crp_diagonal_difference_cva_remained_at_b")
                       .arg(mmText(d.to), mmText(kCvaBandMm));
    } else if (d.available && in.testRetest) {
        // Needs no permission for deltas: a test-retest pair gets its absolute difference even
        // when deltasAllowed is false.
        out << reportText(language, "crp_cva_difference_between_the_two_measurements")
                   .arg(mmText(std::abs(d.delta)));
    }
}

void appendCi(QStringList& out, const FollowUpNarrativeInput& in, Lang language, bool comparable)
{
    const MetricDelta& d = in.ci;
    if (!comparable || !d.available)
        return;
    // Stays empty without a class; both sentences below take it as their last argument.
    const QString currentClass
        = in.ciClassTo.isEmpty() ? QString() : reportText(language, "crp_current_class_1").arg(in.ciClassTo);
    const QString from = number(d.from, 1), to = number(d.to, 1);
    // Strict comparison: a change of exactly 0.5 is already worded as a move. The wording names
    // both values and does not depend on direction.
    if (std::abs(d.delta) < kCiNoiseBand) {
        out << reportText(language, "crp_cephalic_index_remained_at_b_1").arg(to, currentClass);
        return;
    }
    const bool turkish = langCode(language) == QLatin1String("tr");
    out << reportText(language, "crp_cephalic_index_went_from_1_to")
               .arg(turkish ? withAblativeSuffix(from) : from, turkish ? withDativeSuffix(to) : to,
                   currentClass);
}

void appendCircumference(QStringList& out, const FollowUpNarrativeInput& in, Lang language, bool comparable)
{
    const MetricDelta& d = in.circumference;
    if (comparable && !in.suppressStable && d.available) {
        // A loss of more than 2 mm is worded as a prompt to check the alignment, since a child's
        // head is not expected to shrink. Changes from -2.0 to 2.0 mm add nothing here;
        // growthSection supplies a sentence for them.
        if (d.delta < -kCircumferenceBandMm)
            out << reportText(language, "crp_3d_circumference_decreased_check_scan_alignment");
        else if (d.delta > kCircumferenceBandMm)
            out << reportText(language, "crp_3d_circumference_grew_from_1_mm")
                       .arg(mmText(d.from), mmText(d.to), cmText(d.from / 10.0), cmText(d.to / 10.0));
    } else if (d.available && in.testRetest) {
        out << reportText(language, "crp_circumference_difference_between_the_two_measurements")
                   .arg(mmText(std::abs(d.delta)));
    }
}

/// The summary of `input` without its opening paragraph.
QStringList summaryRest(const FollowUpNarrativeInput& input, Lang language)
{
    // Relies on followUpSummaryText putting exactly one opening paragraph first. A second
    // introductory paragraph there would leak into sections 2 to 4.
    QStringList paragraphs = followUpSummaryText(input, language);
    if (!paragraphs.isEmpty())
        paragraphs.removeFirst();
    return paragraphs;
}

/// A default input that keeps only the series frame (count, length, flags).
FollowUpNarrativeInput frameOf(const FollowUpNarrativeInput& in)
{
    // Starts from an empty input and copies only what is listed, so warnings and metrics are left
    // behind. asymmetrySection works the other way round, copying all and clearing some, so a new
    // input field has to be considered in both places.
    FollowUpNarrativeInput frame;
    frame.scanCount = in.scanCount;
    frame.followUpText = in.followUpText;
    frame.testRetest = in.testRetest;
    frame.deltasAllowed = in.deltasAllowed;
    frame.suppressStable = in.suppressStable;
    return frame;
}

NarrativeSection summarySection(const FollowUpNarrativeInput& in, Lang language)
{
    NarrativeSection s {reportText(language, "crp_1_follow_up_summary"), {}};
    s.sentences << (in.testRetest ? reportText(language, "crp_1_scans_acquired_on_the_same").arg(in.scanCount)
                                  : openingSentence(in, language));
    if (!in.baselineAgeText.isEmpty() && !in.currentAgeText.isEmpty())
        s.sentences << reportText(language, "crp_age_range_1_2").arg(in.baselineAgeText, in.currentAgeText);
    // The treatment label is typed by the user and the renderer prints sentences as HTML.
    if (!in.treatmentText.isEmpty())
        s.sentences
            << reportText(language, "crp_treatment_context_1").arg(internal::escapeXml(in.treatmentText));
    // Basis and plausibility warnings belong to this section. The sections built from the flat
    // summary blank them so that they are not repeated; the mirror warning is left to section 5.
    if (!in.deltasAllowed && !in.deltaBasisWarning.isEmpty())
        s.sentences << in.deltaBasisWarning;
    if (!in.plausibilityWarning.isEmpty())
        s.sentences << in.plausibilityWarning;
    return s;
}

NarrativeSection asymmetrySection(const FollowUpNarrativeInput& in, Lang language)
{
    // Keeps CVAI, CVA and the CVAI classes. The two other metrics are reset because sections 3 and
    // 4 cover them.
    FollowUpNarrativeInput asymmetry = in;
    asymmetry.ci = FollowUpNarrativeInput::defaultDelta(2);
    asymmetry.circumference = FollowUpNarrativeInput::defaultDelta(3);
    asymmetry.mirrorWarning.clear();
    asymmetry.plausibilityWarning.clear();
    asymmetry.deltaBasisWarning.clear();
    NarrativeSection s {reportText(language, "crp_2_asymmetry_cvai_cva"), summaryRest(asymmetry, language)};
    if (s.sentences.isEmpty())
        s.sentences << reportText(language, "crp_no_comparable_asymmetry_data");
    return s;
}

NarrativeSection headShapeSection(const FollowUpNarrativeInput& in, Lang language)
{
    FollowUpNarrativeInput shape = frameOf(in);
    shape.ci = in.ci;
    shape.ciClassTo = in.ciClassTo;
    NarrativeSection s {
        reportText(language, "crp_3_head_shape_cephalic_index"), summaryRest(shape, language)};
    if (!s.sentences.isEmpty())
        return s;
    // Without a sentence about change, the current value is still worth stating, with its class if
    // there is one.
    if (in.ci.hasTo) {
        const QString cls
            = in.ciClassTo.isEmpty() ? QString() : reportText(language, "crp_1").arg(in.ciClassTo);
        s.sentences << reportText(language, "crp_current_cephalic_index_b_1_b").arg(number(in.ci.to, 1), cls);
    } else {
        s.sentences << reportText(language, "cri_no_cephalic_index_data");
    }
    return s;
}

NarrativeSection growthSection(const FollowUpNarrativeInput& in, Lang language)
{
    // Unlike the head shape section, this one may add sentences after the flat summary, so the
    // fallbacks wait until the expected growth and the percentiles have been tried.
    FollowUpNarrativeInput growth = frameOf(in);
    growth.circumference = in.circumference;
    NarrativeSection s {
        reportText(language, "crp_4_growth_head_circumference_ofc"), summaryRest(growth, language)};
    const MetricDelta& d = in.circumference;
    if (in.deltasAllowed && !in.testRetest && !in.suppressStable) {
        // Expected growth depends on the time between the scans, so a pair of zero or unknown
        // length is skipped. The measured delta is converted from mm to cm for the comparison.
        if (d.available && in.pairDays > 0) {
            const QString expected = expectedOfcGrowthText(
                in.pairDays, language, in.sex, d.delta / 10.0, in.baselineAgeMonths, in.currentAgeMonths);
            if (!expected.isEmpty())
                s.sentences << expected;
        }
        // Both percentiles are required, as the sentence states the path from one to the other.
        if (in.hasBaselineOfcPercentile && in.hasCurrentOfcPercentile)
            s.sentences << reportText(language, "crp_who_head_circumference_percentile_p_1")
                               .arg(number(in.baselineOfcPercentile, 0), number(in.currentOfcPercentile, 0));
    }
    if (!s.sentences.isEmpty())
        return s;
    if (in.suppressStable && d.available)
        s.sentences
            << reportText(language, "crp_circumference_1_2_mm_was_not").arg(mmText(d.from), mmText(d.to));
    else if (d.available && std::abs(d.delta) <= kCircumferenceBandMm)
        s.sentences << reportText(language, "crp_3d_circumference_stayed_at_b_1")
                           .arg(mmText(d.to), mmText(kCircumferenceBandMm));
    else
        s.sentences << reportText(language, "crp_no_comparable_circumference_data");
    return s;
}

NarrativeSection regionalSection(const FollowUpNarrativeInput& in, Lang language)
{
    NarrativeSection s {reportText(language, "crp_5_regional_pattern_flattened_side"), {}};
    if (!in.mirrorWarning.isEmpty())
        s.sentences << in.mirrorWarning;
    // One known side is enough for the sentence; the unknown one is shown as a dash.
    if (!in.baselineSideText.isEmpty() || !in.currentSideText.isEmpty()) {
        const QString none = QString::fromUtf8("—");
        s.sentences << reportText(language, "crp_flattened_side_baseline_b_1_b")
                           .arg(in.baselineSideText.isEmpty() ? none : in.baselineSideText,
                               in.currentSideText.isEmpty() ? none : in.currentSideText);
    }
    if (!in.quadrantPatternText.isEmpty())
        s.sentences << reportText(language, "crp_current_quadrant_pattern_1").arg(in.quadrantPatternText);
    if (s.sentences.isEmpty())
        s.sentences << reportText(language, "crp_no_quadrant_diagonal_data_for_a");
    return s;
}

NarrativeSection decisionSection(const FollowUpNarrativeInput& in, Lang language)
{
    // Starts with a fixed sentence, so this section needs no fallback.
    NarrativeSection s {reportText(language, "crp_6_decision_framework"),
        {reportText(language, "crp_classifications_choa_levels_15_for_cvai")}};
    if (in.testRetest)
        s.sentences << reportText(language, "crp_no_directional_claim_is_made_for");
    return s;
}

} // namespace

// Picks the Turkish ablative and dative endings from the last word of the number as it is read
// aloud, following vowel harmony and consonant hardening. "7.5" ends in "beş" and gives 'ten and
// 'e; "40" ends in "kırk" and gives 'tan and 'a. Text that does not end in a digit gets the
// default pair.
QPair<QString, QString> turkishNumberSuffixes(const QString& numberText)
{
    QString text = numberText.trimmed();
    // Percent signs and spaces are removed only from this working copy; the callers append the
    // ending to the text as they received it.
    text.remove(QLatin1Char('%'));
    text.remove(QLatin1Char(' '));
    if (text.isEmpty() || !text.back().isDigit())
        return suffixes("'dan", "'a");
    const bool decimal = text.contains(QLatin1Char('.')) || text.contains(QLatin1Char(','));
    static const QPair<const char*, const char*> byLastDigit[10] = {
        {"'dan", "'a"},
        {"'den", "'e"},
        {"'den", "'ye"},
        {"'ten", "'e"},
        {"'ten", "'e"},
        {"'ten", "'e"},
        {"'dan", "'ya"},
        {"'den", "'ye"},
        {"'den", "'e"},
        {"'dan", "'a"},
    };
    const int last = text.back().digitValue();
    // A decimal ending in 0, such as "7.0", is read with a final "sıfır" and uses entry 0. Only
    // whole numbers ending in 0 need the tens and hundreds rules below.
    if (last != 0 || decimal)
        return suffixes(byLastDigit[last].first, byLastDigit[last].second);

    qsizetype zeros = 0;
    while (zeros < text.size() && text[text.size() - 1 - zeros] == QLatin1Char('0'))
        ++zeros;
    // The text is zero itself. Returning here also ensures that a digit or sign stands before the
    // zeros when the tens are read.
    if (zeros == text.size())
        return suffixes("'dan", "'a");
    // Hundreds and thousands end in "yüz" and "bin", which take the same endings: 300'den, 2000'e.
    if (zeros >= 2)
        return suffixes("'den", "'e");
    static const QPair<const char*, const char*> byTens[10] = {
        {"'dan", "'a"},
        {"'dan", "'a"},
        {"'den", "'ye"},
        {"'dan", "'a"},
        {"'tan", "'a"},
        {"'den", "'ye"},
        {"'tan", "'a"},
        {"'ten", "'e"},
        {"'den", "'e"},
        {"'dan", "'a"},
    };
    // Exactly one trailing zero is left at this point, so the character before it names the tens:
    // "120" gives 2, "yirmi", and so 'den and 'ye. Entry 0 of the table only keeps the index equal
    // to the digit.
    const int tens = std::clamp(text[text.size() - 2].digitValue(), 1, 9); // a non-digit counts as 1
    return suffixes(byTens[tens].first, byTens[tens].second);
}

QString withAblativeSuffix(const QString& numberText)
{
    return numberText + turkishNumberSuffixes(numberText).first;
}

QString withDativeSuffix(const QString& numberText)
{
    return numberText + turkishNumberSuffixes(numberText).second;
}

QStringList followUpSummaryText(const FollowUpNarrativeInput& in, Lang language)
{
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(language).decimalPoint());
    QStringList out;
    // The opening has to stay first, because summaryRest removes the first paragraph unseen.
    // Warnings follow before any figure, so the reader meets the reservations first.
    out << (in.testRetest ? reportText(language, "crp_1_scans_acquired_on_the_same_2").arg(in.scanCount)
                          : openingSentence(in, language));
    if (!in.deltasAllowed && !in.deltaBasisWarning.isEmpty())
        out << in.deltaBasisWarning;
    if (!in.plausibilityWarning.isEmpty())
        out << in.plausibilityWarning;
    if (!in.mirrorWarning.isEmpty())
        out << in.mirrorWarning;
    // Passed to the helpers so that all four metrics use the same condition. A test-retest series
    // is not comparable in this sense even when deltas are allowed.
    const bool comparable = in.deltasAllowed && !in.testRetest;
    appendCvai(out, in, language, comparable);
    appendCva(out, in, language, comparable);
    appendCi(out, in, language, comparable);
    appendCircumference(out, in, language, comparable);
    return out;
}

QList<NarrativeSection> buildNarrativeSections(const FollowUpNarrativeInput& input, Lang language)
{
    // The sections also format numbers outside followUpSummaryText, for example in their fallback
    // sentences, so a scope set only in there would not cover them.
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(language).decimalPoint());
    // The text keys of the titles carry the numbers 1 to 6, so the order here has to follow them.
    return {summarySection(input, language), asymmetrySection(input, language),
        headShapeSection(input, language), growthSection(input, language), regionalSection(input, language),
        decisionSection(input, language)};
}

} // namespace cranialreport
