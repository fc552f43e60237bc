/*
 * Tests the sentences of the follow-up narrative, both the short summary and the six sections with
 * their fixed order. Metric changes are classified first with classifyMetricDelta, and the text
 * functions then choose their sentences from these results and from flags such as testRetest and
 * deltasAllowed. Input therefore has to be consistent: a flag and the deltas made under it must
 * agree. Expected sentences are mostly built from the same templates with the numbers filled in,
 * which checks the choice of sentence and the rounding together.
 */
#include "reports/longitudinal/FollowUpNarrative.h"

#include <gtest/gtest.h>

using namespace cranialreport;

namespace {

QString rt(Lang language, const char* key)
{
    return reportText(language, key);
}

/// A plausible 84-day pair of three scans with the given CVAI change.
FollowUpNarrativeInput pair(double cvaiFrom, double cvaiTo)
{
    FollowUpNarrativeInput in;
    in.scanCount = 3;
    in.followUpText = "12 weeks";
    in.pairDays = 84;
    in.cvai = classifyMetricDelta(0, cvaiFrom, true, cvaiTo, true, true, true);
    return in;
}

TEST(FollowUpNarrativeTest, TurkishNumberSuffixes)
{
    struct Case {
        const char* number;
        const char* ablative;
        const char* dative;
    };
    // The suffix follows the last word of the number as it is spoken, not its size: 7,2 ends in
    // "iki" and takes 'den and 'ye, 40 is "kırk" and takes 'tan and 'a. A trailing zero after the
    // comma is read as "sıfır", so 12,0 goes with 0. Percent signs and spaces are ignored, and
    // text without a digit gets the suffixes of 0.
    const Case cases[] = {
        {"7,2", "'den", "'ye"},
        {"5,8", "'den", "'e"},
        {"6", "'dan", "'ya"},
        {"10", "'dan", "'a"},
        {"20", "'den", "'ye"},
        {"40", "'tan", "'a"},
        {"100", "'den", "'e"},
        {"0", "'dan", "'a"},
        {"12,0", "'dan", "'a"},
        {"%", "'dan", "'a"},
        {"abc", "'dan", "'a"},
        {" %3 ", "'ten", "'e"},
    };
    for (const Case& c : cases) {
        const auto s = turkishNumberSuffixes(QString::fromUtf8(c.number));
        EXPECT_EQ(s.first, QString::fromUtf8(c.ablative)) << c.number;
        EXPECT_EQ(s.second, QString::fromUtf8(c.dative)) << c.number;
    }
    EXPECT_EQ(withAblativeSuffix("7,2"), "7,2'den");
    EXPECT_EQ(withDativeSuffix("5,8"), "5,8'e");
}

TEST(FollowUpNarrativeTest, CvaiDropIsToldWithItsImprovementInEveryLanguage)
{
    const FollowUpNarrativeInput in = pair(7.2, 5.8);
    // Tone 2 marks an improvement for a change, whereas for a CVAI class it marks the worse
    // levels. The sentences below are expected only for this result.
    ASSERT_EQ(in.cvai.tone, 2);
    const QStringList en = followUpSummaryText(in, Lang::En);
    EXPECT_EQ(en.first(), "A follow-up of 3 scans over 12 weeks was assessed.");
    // The drop is 7.2 - 5.8 = 1.4, and 1.4 / 7.2 = 19.4 % is printed as 19. Passing all values in
    // one arg() call replaces them in a single pass, so a percent sign inside a value is not taken
    // for a placeholder.
    EXPECT_TRUE(en.contains(
        rt(Lang::En, "crp_1_cvai_decreased_from_b_2")
            .arg(rt(Lang::En, "crp_over_the_1_follow_up").arg("12 weeks"), "7.2", "5.8", "1.4", "19")))
        << en.join("\n").toStdString();
    // CVAI levels 3 -> 2: the class change is named when both class texts are given.
    FollowUpNarrativeInput classes = in;
    classes.cvaiClassFrom = "Moderate asymmetry";
    classes.cvaiClassTo = "Mild asymmetry";
    EXPECT_TRUE(followUpSummaryText(classes, Lang::En).last().contains("<b>Mild asymmetry</b>"));

    const QString tr = followUpSummaryText(in, Lang::Tr).join("\n");
    EXPECT_TRUE(tr.contains("7,2'den")) << tr.toStdString();
    EXPECT_TRUE(tr.contains("5,8'e")) << tr.toStdString();
}

TEST(FollowUpNarrativeTest, SameDayPairsSpeakOfMeasurementUncertainty)
{
    FollowUpNarrativeInput in;
    in.scanCount = 2;
    in.testRetest = true;
    in.cvai = classifyMetricDelta(0, 5.0, true, 5.6, true, true, true);
    in.cva = classifyMetricDelta(1, 6.0, true, 7.0, true, true, true);
    in.ci = classifyMetricDelta(2, 80, true, 83, true, true, true);
    in.circumference = classifyMetricDelta(3, 430, true, 433, true, true, true);
    const QStringList s = followUpSummaryText(in, Lang::En);
    // CI has a valid change from 80 to 83 and still gets no summary sentence in a same-day pair.
    ASSERT_EQ(s.size(), 4) << s.join("\n").toStdString(); // opening, CVAI, CVA, circumference; no CI
    EXPECT_EQ(s[0], rt(Lang::En, "crp_1_scans_acquired_on_the_same_2").arg(2));
    EXPECT_EQ(s[1], rt(Lang::En, "crp_cvai_measured_b_1_b_and").arg("5.0", "5.6", "0.6", "0.5"));
    EXPECT_TRUE(s[2].startsWith("CVA difference between the two measurements"));
    EXPECT_TRUE(s[3].startsWith("Circumference difference between the two measurements"));
    // Index 5 is the last section; for repeated scans it must close by declining to name a
    // direction.
    EXPECT_EQ(buildNarrativeSections(in, Lang::En)[5].sentences.last(),
        rt(Lang::En, "crp_no_directional_claim_is_made_for"));
}

TEST(FollowUpNarrativeTest, WithoutDeltasOnlyTheWarningFollowsTheOpening)
{
    FollowUpNarrativeInput in = pair(7.2, 5.8);
    in.deltasAllowed = false;
    in.deltaBasisWarning = "The baseline is the current scan.";
    // Classified again because pair() made its delta with changes allowed. The sixth argument has
    // to match deltasAllowed, otherwise the input would contradict itself.
    in.cvai = classifyMetricDelta(0, 7.2, true, 5.8, true, false, true);
    in.ci = classifyMetricDelta(2, 80, true, 82, true, false, true);
    const QStringList s = followUpSummaryText(in, Lang::En);
    EXPECT_EQ(s.size(), 2);
    EXPECT_EQ(s[1], in.deltaBasisWarning);

    const QList<NarrativeSection> sections = buildNarrativeSections(in, Lang::En);
    // All six sections remain even without comparable data, so their indexes stay valid. The head
    // shape section still gives the current value, as that needs no baseline.
    ASSERT_EQ(sections.size(), 6);
    EXPECT_EQ(sections[1].sentences, QStringList {rt(Lang::En, "crp_no_comparable_asymmetry_data")});
    EXPECT_EQ(sections[2].sentences, QStringList {"Current Cephalic Index <b>82.0%</b>."});
    EXPECT_EQ(sections[3].sentences, QStringList {rt(Lang::En, "crp_no_comparable_circumference_data")});
}

TEST(FollowUpNarrativeTest, SectionsForHeadShapeGrowthAndSide)
{
    FollowUpNarrativeInput in = pair(5.0, 4.8);
    in.ci = classifyMetricDelta(2, 82.0, true, 82.4, true, true, true);
    in.ciClassTo = "Within normal range";
    in.circumference = classifyMetricDelta(3, 430, true, 431.5, true, true, true);
    in.currentSideText = "diagonal axis: right-back";
    in.treatmentText = "Helmet <script>";
    const QList<NarrativeSection> sections = buildNarrativeSections(in, Lang::En);

    // The treatment text is free input that goes into sentences containing markup such as <b>, so
    // it has to be escaped here.
    EXPECT_TRUE(sections[0].sentences.contains("Treatment context: Helmet &lt;script&gt;."));
    EXPECT_EQ(sections[2].sentences,
        QStringList {rt(Lang::En, "crp_cephalic_index_remained_at_b_1")
                         .arg("82.4", rt(Lang::En, "crp_current_class_1").arg("Within normal range"))});
    // +1.5 mm: no summary sentence; the expected-growth sentence speaks for the interval.
    EXPECT_FALSE(followUpSummaryText(in, Lang::En).join(" ").contains("circumference"));
    EXPECT_TRUE(sections[3].sentences.first().startsWith("Expected OFC growth for this interval"));
    // The baseline side was left empty and is shown as a dash, so the sentence keeps both of its
    // places.
    EXPECT_EQ(sections[4].sentences,
        QStringList {rt(Lang::En, "crp_flattened_side_baseline_b_1_b")
                         .arg(QString::fromUtf8("—"), in.currentSideText)});

    in.pairDays = 0; // no interval: the stayed-at sentence with the 2 mm band
    // Only the beginning of the template is compared, the part that precedes the filled-in values.
    EXPECT_TRUE(buildNarrativeSections(in, Lang::En)[3].sentences.first().startsWith(
        rt(Lang::En, "crp_3d_circumference_stayed_at_b_1").left(20)));

    // Restores the interval before the percentiles are tested. They are printed as whole numbers:
    // 48.6 becomes 49 and 55.2 becomes 55.
    in.pairDays = 84;
    in.hasBaselineOfcPercentile = in.hasCurrentOfcPercentile = true;
    in.baselineOfcPercentile = 48.6;
    in.currentOfcPercentile = 55.2;
    EXPECT_TRUE(buildNarrativeSections(in, Lang::En)[3].sentences.contains(
        rt(Lang::En, "crp_who_head_circumference_percentile_p_1").arg("49", "55")));
}

} // namespace
