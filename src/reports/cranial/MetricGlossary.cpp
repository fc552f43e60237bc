/*
 * Turns cranial measurements into translated report wording. The helpers in the unnamed namespace
 * map numbers to text keys, and the public functions resolve those keys through reportText and
 * fill in the figures. interpretQuadrants derives signed left-right percentages, feeds them to
 * patternKey for the headline and to sideBalanceText for the paragraph. assessmentNotes classifies
 * the two indices first, then passes the CVAI level on to bandSentenceKey. Both open a decimal
 * separator scope before formatting figures, whereas the class limits in the legends are localised
 * directly from the language argument.
 */
#include "reports/cranial/MetricGlossary.h"

#include "reports/longitudinal/CranialMetricClasses.h"
#include "scene/MeasurementUnits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cranialreport {

namespace {

// Shared by interpretQuadrants and sideBalanceText, so the headline and the paragraph agree on
// what counts as a difference. The limit itself is marked: 5.0 names a side, 4.9 reads as
// balanced.
constexpr double kMarkedSidePercent = 5.0;

/// A class limit in its shortest form (3.5, 6.25, 11) with the language's decimal point.
QString limitText(double limit, Lang language)
{
    // The 'g' format drops trailing zeros, so 11.0 becomes 11, and four significant digits keep
    // 6.25 whole. QString::number ignores the locale and writes a point, hence the separate
    // localising step.
    return localiseDecimalPoint(QString::number(limit, 'g', 4), language);
}

// Takes no language, so callers need a DecimalSeparatorScope for the report language around it.
QString oneDecimal(double value)
{
    return ortivex::measure::number(value, 1);
}

// Picks the headline from signed side percentages, where negative means the right side is smaller.
// With both ends marked and opposite signs it is a cross pattern: front -8 and back +7 means right
// front and left back are low.
const char* patternKey(bool frontMarked, double front, bool backMarked, double back)
{
    if (frontMarked && backMarked && ((front < 0) != (back < 0)))
        return front < 0 ? "cri_cross_pattern_right_front_and_left"
                         : "cri_cross_pattern_left_front_and_right";
    // Reached with both ends marked only when they lean the same way; the back then gives the
    // headline and the front is left to the paragraph.
    if (backMarked)
        return back < 0 ? "cri_right_back_occipital_region_relatively_low"
                        : "cri_left_back_occipital_region_relatively_low";
    if (frontMarked)
        return front < 0 ? "cri_right_front_region_relatively_low" : "cri_left_front_region_relatively_low";
    return "cri_no_marked_left_right_difference_between";
}

// Chooses the closing sentence from the CVAI level. Level 1 also looks at the cephalic index: with
// 92 the sentence mentions the abnormal index, with 87 it stays in the normal range. An index of 0
// or less counts as unmeasured. Other levels return null, and the caller then adds no sentence.
const char* bandSentenceKey(int choaLevel, double cephalicIndex)
{
    switch (choaLevel) {
    case 4:
    case 5:
        return "cri_asymmetry_is_in_the_severe_band";
    case 3:
        return "cri_asymmetry_is_in_the_moderate_band";
    case 2:
        return "cri_asymmetry_is_in_the_mild_band";
    case 1:
        // 85-90 (mild brachycephaly) does not count as clearly outside.
        return cephalicIndex > 0 && (cephalicIndex < 75 || cephalicIndex >= 90)
            ? "cri_asymmetry_normal_but_ci_abnormal"
            : "cri_asymmetry_is_within_the_normal_range";
    default:
        return nullptr;
    }
}

// A circumference from 100 mm up is printed, with the level name and height, the height alone, or
// neither, depending on what is known. A positive value below 100 mm gets a caution instead of a
// number, and 0 or less gives an empty string.
QString circumferenceNote(Lang language, int levelMm, const QString& levelName, double circumferenceMm)
{
    if (circumferenceMm >= 100.0) {
        const QString c = ortivex::measure::lengthValue(circumferenceMm, 1);
        if (levelMm > 0 && !levelName.isEmpty())
            return reportText(language, "cri_slice_circumference_1_ear_plane_2")
                .arg(levelName, ortivex::measure::lengthValue(levelMm, 0), c);
        if (levelMm <= 0)
            return reportText(language, "cri_slice_circumference_b_1_mm_b").arg(c);
        return reportText(language, "cri_circumference_of_the_slice_1_mm")
            .arg(ortivex::measure::lengthValue(levelMm, 0), c);
    }
    if (circumferenceMm > 0.0)
        return reportText(language, "cri_the_slice_circumference_value_suggests_a");
    return QString();
}

} // namespace

QList<MetricGlossaryEntry> metricGlossary(Lang language)
{
    // The reference column takes finished text rather than a key because two rows, CI and CVAI,
    // build it from class limits.
    const auto entry = [language](const QString& abbreviation, const char* name, const char* definition,
                           const QString& reference, const char* meaning) {
        return MetricGlossaryEntry {abbreviation, reportText(language, name),
            reportText(language, definition), reference, reportText(language, meaning)};
    };
    const auto t = [language](const char* key) { return reportText(language, key); };
    return {
        entry(QStringLiteral("AP"), "cri_anterior_posterior_length_mm", "cri_length_of_the_front_to_back",
            t("cri_age_percentile_dependent_interpreted_together_with"), "cri_with_ml_a_core_component_of"),
        entry(QStringLiteral("ML"), "cri_medio_lateral_width_mm", "cri_right_to_left_chord_through_the",
            t("cri_age_percentile_dependent_the_numerator_of"), "cri_its_ratio_to_ap_ci_separates"),
        entry(t("cri_circumf"), "cri_slice_circumference_mm", "cri_outer_hull_convex_envelope_length_of",
            t("cri_compared_against_age_percentile_curves_the"), "cri_expected_to_increase_across_follow_up"),
        entry(QStringLiteral("CI"), "cri_cephalic_index", "cri_ci_ml_ap_100_derived_from",
            cephalicIndexBandsText(language), "cri_low_ci_indicates_a_long_narrow"),
        entry(QStringLiteral("Diag 1/2"), "cri_cranial_diagonals_mm",
            "cri_two_oblique_chords_through_the_mid", t("cri_the_two_diagonals_are_expected_to"),
            "cri_core_measurement_for_plagiocephaly_the_difference"),
        entry(t("cri_diag_diff"), "cri_diagonal_difference_cva_mm", "cri_diagonal_1_diagonal_2_also_known",
            t("cri_ideally_close_to_0_expected_to"), "cri_one_of_the_most_direct_indicators"),
        entry(QStringLiteral("CVAI"), "cri_cranial_vault_asymmetry_index",
            "cri_cvai_long_short_diagonal_short_diagonal", choaLevelsText(language),
            "cri_being_size_independent_values_from_different"),
        entry(t("cri_volume"), "cri_slice_slab_volume_cm3", "cri_volume_of_the_closed_mesh_slab",
            t("cri_expected_to_increase_with_growth_right"), "cri_slab_thickness_depends_on_the_selected"),
        entry(QStringLiteral("Q1\u2013Q4"), "csr_quadrant_volumes_cm3", "cri_the_slab_volume_split_into_4",
            t("cri_left_right_pairs_within_the_same"), "cri_because_the_front_back_split_runs"),
        entry(QStringLiteral("APVR"), "cri_anterior_posterior_volume_ratio",
            "cri_anterior_posterior_volume_ratio_ratio_of", t("cri_1_0_indicates_a_balanced_distribution"),
            "cri_summarises_front_back_fullness_change_when"),
        entry(QStringLiteral("FA30"), "cri_frontal_angle_at_30_mm", "cri_forehead_angle_on_the_slice_30",
            t("cri_prototype_metric_not_clinically_validated"), "cri_must_not_be_the_basis_of"),
    };
}

QString cephalicIndexBandsText(Lang language)
{
    return reportText(language, "cri_1_2_normal_1_scaphocephaly_2")
        .arg(QStringLiteral("75"), QStringLiteral("85"), QStringLiteral("90"));
}

QString choaLevelsText(Lang language)
{
    // Four limits separate five bands, the same count as the levels handled in bandSentenceKey.
    return reportText(language, "cri_choa_1_normal_1_2_mild")
        .arg(limitText(3.5, language), limitText(6.25, language), limitText(8.75, language),
            limitText(11.0, language));
}

// The sign picks the side and the magnitude is printed without it: -6.2 becomes the right-side
// text with 6.2.
QString sideBalanceText(Lang language, double percent)
{
    const QString magnitude = oneDecimal(std::abs(percent));
    if (std::abs(percent) < kMarkedSidePercent)
        return reportText(language, "cri_balanced_diff_1").arg(magnitude);
    return reportText(language, percent < 0 ? "cri_right_side_1_lower" : "cri_left_side_1_lower")
        .arg(magnitude);
}

QuadrantInterpretation interpretQuadrants(Lang language, double q1, double q2, double q3, double q4)
{
    // Must be a named object that outlives the formatting below; the previous separator setting is
    // needed again once the function returns.
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(language).decimalPoint());
    QuadrantInterpretation result;
    const std::array<double, 4> q {q1, q2, q3, q4};
    const double total = q1 + q2 + q3 + q4;
    // Guards the division by the total further down. The early result keeps lowestIndex at -1 and
    // both quadrant names empty, which is how callers recognise missing data.
    if (total < 1e-9) {
        result.pattern = reportText(language, "cri_no_quadrant_data");
        result.patternText = reportText(language, "cri_no_volume_quadrant_measurement_found_on");
        return result;
    }
    const std::array<QString, 4> names {reportText(language, "cri_front_right_q1"),
        reportText(language, "cri_front_left_q2"), reportText(language, "cri_back_left_q3"),
        reportText(language, "cri_back_right_q4")};
    // Strict comparisons keep the first of equal quadrants, so four equal volumes report Q1 as
    // both lowest and highest.
    int lowest = 0, highest = 0;
    for (int i = 1; i < 4; ++i) {
        if (q[i] < q[lowest])
            lowest = i;
        if (q[i] > q[highest])
            highest = i;
    }
    result.lowestIndex = lowest;
    result.lowestQuadrant = names[lowest];
    result.highestQuadrant = names[highest];

    // Each ratio is the gap between opposite quadrants relative to the larger one. With Q1 100, Q3
    // 80 and Q2 = Q4 = 90 they are 0.2 and 0, giving a balance of 90. The tiny addend turns an
    // empty pair into 0 instead of 0/0.
    const double r13 = std::abs(q1 - q3) / (std::max(q1, q3) + 1e-9);
    const double r24 = std::abs(q2 - q4) / (std::max(q2, q4) + 1e-9);
    result.diagonalBalancePercent = std::max(0.0, 100.0 * (1.0 - std::min(1.0, (r13 + r24) / 2.0)));
    const double front = (q1 + q2) / 2.0;
    const double back = (q3 + q4) / 2.0;
    // Right minus left relative to the pair's mean: Q1 90 and Q2 110 give -20. The back subtracts
    // Q3 from Q4 because Q4 is the right one there, which keeps the sign meaning the same at both
    // ends.
    result.frontSidePercent = front > 1e-9 ? (q1 - q2) / front * 100.0 : 0.0;
    result.backSidePercent = back > 1e-9 ? (q4 - q3) / back * 100.0 : 0.0;
    // Compares the two diagonal pairs against their mean: Q1 = Q3 = 90 and Q2 = Q4 = 110 give 40 /
    // 200, or 20 percent.
    result.diagonalAxisPercent = ((q2 + q4) - (q1 + q3)) / (total / 2.0) * 100.0;

    const bool frontMarked = front > 1e-9 && std::abs(result.frontSidePercent) >= kMarkedSidePercent;
    const bool backMarked = back > 1e-9 && std::abs(result.backSidePercent) >= kMarkedSidePercent;
    result.pattern = reportText(
        language, patternKey(frontMarked, result.frontSidePercent, backMarked, result.backSidePercent));
    result.patternText = reportText(language, "cri_pattern_text")
                             .arg(sideBalanceText(language, result.frontSidePercent),
                                 sideBalanceText(language, result.backSidePercent),
                                 oneDecimal(std::abs(result.diagonalAxisPercent)),
                                 reportText(language,
                                     result.diagonalAxisPercent > 0 ? "cri_right_frontleft_back"
                                                                    : "cri_left_frontright_back"));
    return result;
}

QStringList assessmentNotes(bool hasSummaryRow, int levelMm, const QString& levelName, Lang language,
    double cephalicIndex, double cvai, double cvaMm, double circumferenceMm)
{
    // The measurement arguments are not read in this case, so callers may pass any values for
    // them.
    if (!hasSummaryRow)
        return {reportText(language, "cri_not_enough_slice_data_for_assessment")};
    ortivex::measure::DecimalSeparatorScope separator(reportLocale(language).decimalPoint());
    const MetricClass ciClass = classifyCephalicIndex(language, cephalicIndex);
    const MetricClass cvaiClass = classifyCvai(language, cvai);
    QStringList notes;
    notes << reportText(language, "cri_cephalic_index_b_1_b_2").arg(oneDecimal(cephalicIndex), ciClass.text);
    // A negative CVAI is a no-data marker and must not be printed as a percentage.
    notes << (cvai < 0 ? reportText(language, "cri_cvai_not_computable")
                       : reportText(language, "cri_cvai_b_1_b_2").arg(oneDecimal(cvai), cvaiClass.text));
    if (cvaMm >= 0)
        notes << reportText(language, "cri_diagonal_difference_cva_b_1_mm")
                     .arg(ortivex::measure::lengthValue(cvaMm, 1));
    if (const QString note = circumferenceNote(language, levelMm, levelName, circumferenceMm);
        !note.isEmpty())
        notes << note;
    // The level comes from the CVAI class, while the raw cephalic index refines the sentence for
    // level 1.
    if (const char* key = bandSentenceKey(cvaiClass.level, cephalicIndex))
        notes << reportText(language, key);
    notes << reportText(language, "cri_for_detailed_metric_definitions_see_the");
    return notes;
}

} // namespace cranialreport
