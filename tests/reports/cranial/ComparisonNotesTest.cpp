/*
 * Checks which notes a two-scan comparison yields, by their kind numbers in order and by words of
 * their text. The models are built in memory: pair() sets the two scan dates, and each case then
 * changes only the fields that should bring out a note. The second test also runs
 * assessScalePlausibility() and stores its result in the model before asking for the notes.
 */
#include "reports/cranial/ComparisonNotes.h"

#include "reports/cranial/ScanReportModel.h"

#include <gtest/gtest.h>

using namespace cranialreport;

namespace {

// Reduces the notes to their kinds, keeping order, so one comparison checks which notes appear,
// how many and in what sequence.
QList<int> kindsOf(const QList<ComparisonNote>& notes)
{
    QList<int> kinds;
    for (const ComparisonNote& note : notes)
        kinds << note.kind;
    return kinds;
}

ScanReportModel pair(const QDate& previous, const QDate& current)
{
    ScanReportModel model;
    model.isComparison = true;
    model.previous.scanDate = previous;
    model.current.scanDate = current;
    return model;
}

} // namespace

TEST(ComparisonNotesTest, KindsFollowTheModel)
{
    EXPECT_TRUE(comparisonNotes(ScanReportModel {}, Lang::En).isEmpty());
    EXPECT_TRUE(scalePlausibilityText(ScanReportModel {}, Lang::En).isEmpty());

    const QDate day(2025, 4, 1);
    EXPECT_TRUE(comparisonNotes(pair(day, day.addDays(30)), Lang::En).isEmpty());
    // A default QDate is invalid, so a missing date on either side gives the same single note of
    // kind 0.
    EXPECT_EQ(kindsOf(comparisonNotes(pair({}, day), Lang::En)), QList<int> {0});
    EXPECT_EQ(kindsOf(comparisonNotes(pair(day, {}), Lang::En)), QList<int> {0});
    const QList<ComparisonNote> sameDay = comparisonNotes(pair(day, day), Lang::En);
    ASSERT_EQ(kindsOf(sameDay), QList<int> {1});
    EXPECT_TRUE(sameDay[0].text.startsWith(QStringLiteral("REPEATABILITY")));

    ScanReportModel flipped = pair(day, day.addDays(60));
    // The side changes from 1 to 2 between the scans, which gives kind 3; the unshared summary
    // level below gives kind 4.
    flipped.previousSides.axisSide = 1;
    flipped.currentSides.axisSide = 2;
    flipped.summaryLevelShared = false;
    const QList<ComparisonNote> notes = comparisonNotes(flipped, Lang::En);
    ASSERT_EQ(kindsOf(notes), (QList<int> {3, 4}));
    EXPECT_TRUE(notes[0].text.startsWith(QStringLiteral("MIRROR WARNING")));
    EXPECT_TRUE(notes[1].text.contains(QStringLiteral("share no slice plane")));
}

TEST(ComparisonNotesTest, PlausibilityNoteIsWrittenInTheReportLanguage)
{
    ScanReportModel model = pair(QDate(2025, 1, 1), QDate(2025, 2, 1));
    for (int level : {30, 40, 50}) {
        SliceMetricRow previous;
        previous.level = level;
        previous.circumference = 400.0;
        SliceMetricRow current = previous;
        current.circumference = 320.0; // a head cannot shrink by a fifth: wrong scale
        model.plausibilityInput.baselineRows << previous;
        model.plausibilityInput.currentRows << current;
    }
    model.plausibilityInput.pairDays = 31;
    // Assessed in Turkish on purpose: the notes below are requested in Italian and English and
    // must follow the requested language, not the stored warning. The ratio is 320 / 400 = 0.80,
    // printed with a comma in Italian and a point in English.
    model.plausibility = assessScalePlausibility(model.plausibilityInput, Lang::Tr);
    ASSERT_TRUE(model.plausibility.suppressStable);

    const QList<ComparisonNote> notes = comparisonNotes(model, Lang::It);
    ASSERT_EQ(kindsOf(notes), QList<int> {2});
    EXPECT_TRUE(notes[0].text.startsWith(QStringLiteral("INCOERENZA")));
    EXPECT_TRUE(notes[0].text.contains(QStringLiteral("0,80")));
    EXPECT_TRUE(scalePlausibilityText(model, Lang::En).contains(QStringLiteral("0.80")));
    EXPECT_TRUE(model.plausibility.warning.startsWith(QStringLiteral("ÖLÇEK"))); // stored text unchanged
}
