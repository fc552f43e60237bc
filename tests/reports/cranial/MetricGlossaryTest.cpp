/*
 * Checks the explanatory texts of the report: the glossary with its band legends, the reading of
 * the four quadrant values, and the assessment sentences. The functions are called directly with
 * plain numbers, and the results are compared by position, by threshold and by the number format
 * of each language. Entries and notes are addressed by index, so adding or reordering one means
 * updating the indices here.
 */
#include "reports/cranial/MetricGlossary.h"

#include <gtest/gtest.h>

using namespace cranialreport;

TEST(MetricGlossaryTest, GlossaryAndBandLegends)
{
    const QList<MetricGlossaryEntry> glossary = metricGlossary(Lang::En);
    ASSERT_EQ(glossary.size(), 11);
    EXPECT_EQ(glossary[0].abbreviation, QStringLiteral("AP"));
    EXPECT_EQ(glossary[2].abbreviation, QStringLiteral("Circumf."));
    // The glossary must quote the same legend text that the band functions return, so the two
    // cannot drift apart.
    EXPECT_EQ(glossary[3].reference, cephalicIndexBandsText(Lang::En));
    EXPECT_EQ(glossary[6].reference, choaLevelsText(Lang::En));
    EXPECT_EQ(glossary[8].abbreviation, QStringLiteral("Q1\u2013Q4"));
    EXPECT_EQ(glossary[10].reference, QStringLiteral("Prototype metric \u2014 not clinically validated."));
    // A text that begins with one of these prefixes would be a lookup key shown to the reader
    // instead of its wording.
    for (const MetricGlossaryEntry& entry : glossary)
        for (const QString& text : {entry.name, entry.definition, entry.reference, entry.clinicalMeaning})
            EXPECT_FALSE(text.startsWith(QStringLiteral("cri_")) || text.startsWith(QStringLiteral("csr_")))
                << text.toStdString();

    EXPECT_TRUE(cephalicIndexBandsText(Lang::En).startsWith(QStringLiteral("75%\u201385% normal")));
    EXPECT_TRUE(choaLevelsText(Lang::En).contains(QStringLiteral("3.5\u20136.25% mild")));
    EXPECT_TRUE(choaLevelsText(Lang::En).contains(QStringLiteral("\u226511% very severe")));
    EXPECT_TRUE(choaLevelsText(Lang::Tr).contains(QStringLiteral("%3,5\u2013%6,25")));
    EXPECT_TRUE(choaLevelsText(Lang::It).contains(QStringLiteral("6,25\u20138,75%")));
}

TEST(MetricGlossaryTest, QuadrantPatterns)
{
    // All zeros mean no data: the index is -1 and the quadrant name is empty, so a caller must
    // check the index before using it.
    const QuadrantInterpretation none = interpretQuadrants(Lang::En, 0, 0, 0, 0);
    EXPECT_EQ(none.pattern, QStringLiteral("No quadrant data"));
    EXPECT_EQ(none.lowestIndex, -1);
    EXPECT_TRUE(none.lowestQuadrant.isEmpty());
    EXPECT_EQ(none.diagonalBalancePercent, 0.0);

    const QuadrantInterpretation even = interpretQuadrants(Lang::En, 10, 10, 10, 10);
    // On a tie the first quadrant wins, both for the lowest and for the highest.
    EXPECT_EQ(even.lowestIndex, 0);
    EXPECT_EQ(even.highestQuadrant, QStringLiteral("Front-right (Q1)"));
    EXPECT_NEAR(even.diagonalBalancePercent, 100.0, 1e-6);
    EXPECT_EQ(even.pattern, QStringLiteral("No marked left-right difference between quadrants"));
    EXPECT_TRUE(even.patternText.contains(
        QStringLiteral("front: <b>balanced (diff 0.0%)</b>; back: <b>balanced (diff 0.0%)</b>")));

    const QuadrantInterpretation back = interpretQuadrants(Lang::En, 9, 10, 10, 9);
    // The percentage is the difference over the pair's mean: (9 - 10) / 9.5 = -10.526%. A negative
    // value means that the right side is lower. Both diagonals add up to 19, so their difference
    // is 0.0% even though each side pair is uneven.
    EXPECT_NEAR(back.frontSidePercent, -10.526, 1e-3);
    EXPECT_NEAR(back.backSidePercent, -10.526, 1e-3);
    EXPECT_EQ(back.pattern, QStringLiteral("Right back (occipital) region relatively low"));
    EXPECT_EQ(back.lowestIndex, 0);
    EXPECT_TRUE(back.patternText.contains(
        QStringLiteral("<b>0.0%</b> (relatively low axis: <b>left-front\u2194right-back")));

    const QuadrantInterpretation cross = interpretQuadrants(Lang::En, 9, 10, 9, 10);
    EXPECT_EQ(cross.pattern, QStringLiteral("Cross pattern: right-front and left-back relatively low"));
    // Here the diagonals add up to 18 and 20, and (20 - 18) / 19 gives 10.526%.
    EXPECT_NEAR(cross.diagonalAxisPercent, 10.526, 1e-3);
    EXPECT_TRUE(cross.patternText.contains(QStringLiteral("right-front\u2194left-back")));
    EXPECT_TRUE(interpretQuadrants(Lang::It, 9, 10, 9, 10).patternText.contains(QStringLiteral("10,5")));

    // The limit of 5 is inclusive and is tested before rounding: 4.99 is still balanced although
    // it prints as 5.0%. The sign only selects the side and is not printed.
    EXPECT_EQ(sideBalanceText(Lang::En, -5.0), QStringLiteral("right side 5.0% lower"));
    EXPECT_EQ(sideBalanceText(Lang::En, 4.99), QStringLiteral("balanced (diff 5.0%)"));
    EXPECT_EQ(sideBalanceText(Lang::En, 6.0), QStringLiteral("left side 6.0% lower"));
}

TEST(MetricGlossaryTest, AssessmentNotes)
{
    EXPECT_EQ(assessmentNotes(false, 0, {}, Lang::En, 0, -1, -1, 0),
        QStringList {QStringLiteral("Not enough slice data for an assessment.")});

    const QStringList notes
        = assessmentNotes(true, 40, QStringLiteral("Temporal level"), Lang::En, 80, 7.0, 9, 420);
    ASSERT_EQ(notes.size(), 6);
    EXPECT_EQ(notes[0], QStringLiteral("Cephalic Index <b>80.0%</b> \u2014 Within normal range."));
    EXPECT_TRUE(notes[1].startsWith(QStringLiteral("CVAI <b>7.0%</b>")));
    EXPECT_TRUE(notes[2].contains(QStringLiteral("<b>9.0 mm</b>")));
    EXPECT_EQ(
        notes[3], QStringLiteral("Slice circumference (Temporal level, ear plane +40 mm): <b>420.0 mm</b>."));
    EXPECT_TRUE(notes[4].contains(QStringLiteral("moderate band")));
    EXPECT_TRUE(notes[5].contains(QStringLiteral("measurement guide")));

    const auto bandSentence = [](double ci, double cvai) {
        // Index 3 is the band sentence only because circumference 0 drops its note; the order is
        // then cephalic index, CVAI, CVA, band sentence, guide.
        return assessmentNotes(true, 40, {}, Lang::En, ci, cvai, 1, 0).value(3);
    };
    EXPECT_TRUE(bandSentence(92, 2.0).contains(QStringLiteral("cephalic index is outside")));
    // An index of 88 is above the 85% end of the normal band, but does not yet bring out the
    // sentence that 92 does.
    EXPECT_EQ(bandSentence(88, 2.0), QStringLiteral("The asymmetry is within the normal range."));

    // A value of -1 stands for not measured. The four notes left are the cephalic index, the
    // missing CVAI, the implausible 60 mm circumference and the guide reference.
    const QStringList missing = assessmentNotes(true, 0, {}, Lang::En, 80, -1, -1, 60);
    EXPECT_EQ(missing.value(1), QStringLiteral("CVAI could not be computed (a diagonal is missing)."));
    EXPECT_TRUE(missing.value(2).contains(QStringLiteral("possible model error")));
    EXPECT_EQ(missing.size(), 4); // no CVA line, no band sentence
    EXPECT_EQ(assessmentNotes(true, 0, {}, Lang::En, 80, 2, 1, 0).size(), 5); // circumference 0: no note
    EXPECT_TRUE(assessmentNotes(true, 0, {}, Lang::Tr, 80.26, 2, 1, 0)[0].contains(QStringLiteral("%80,3")));
}
