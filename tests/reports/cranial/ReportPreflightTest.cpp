/*
 * Runs the patient, scan and slice data checks on small hand-made inputs and compares the issues
 * they return, order included. preflightShapes reduces an issue list to severity, fix and scan
 * index, which most cases compare, while a few assertions pin the wording in English or Italian.
 * The slice data test changes one model step by step, so its expectations depend on the statements
 * before them.
 */
#include "reports/cranial/ReportPreflight.h"

#include "reports/cranial/ScanReportModel.h"
#include "ui/dialogs/CranialPatientDemographics.h"

#include <gtest/gtest.h>

namespace report_preflight_test {

using cranialreport::Lang;
using cranialreport::ScanReportModel;
using cranialreport::ScanReportSliceRow;
using cranialreport::preflight::Issue;
using cranialreport::preflight::ScanInfo;
namespace pf = cranialreport::preflight;

namespace {

/// severity, fix, scan index of each issue, as "W/2/1" ("I" for Info).
QStringList preflightShapes(const QList<Issue>& issues)
{
    // The order of the issues is kept, so the right issues in another order fail a comparison too.
    // A severity other than Warning prints as "I".
    QStringList out;
    for (const Issue& issue : issues)
        out << QStringLiteral("%1/%2/%3")
                   .arg(issue.severity == pf::Warning ? QStringLiteral("W") : QStringLiteral("I"))
                   .arg(issue.fix)
                   .arg(issue.scanIndex);
    return out;
}

// With the defaults a dated scan raises no issue of its own. In the cases below, autoAxisOnly adds
// a warning with fix 2 and measured = false one with fix 0.
ScanInfo preflightScan(const char* label, QDate date, bool autoAxisOnly = false, bool measured = true)
{
    return ScanInfo {QString::fromUtf8(label), date, autoAxisOnly, measured};
}

} // namespace

TEST(ReportPreflightTest, ScanChecksFollowTheListAndTheMode)
{
    const QDate day(2025, 3, 4);
    struct Case {
        const char* name;
        QList<ScanInfo> scans;
        bool comparison;
        QStringList expected;
    };
    // Indices count from 0 in list order. Three scans of one day form the pairs 0-1, 0-2 and 1-2,
    // each reported on its later scan, hence indices 1, 2 and 2.
    const Case cases[] = {
        {"three scans of one day: every earlier/later pair, on the later index",
            {preflightScan("A", day), preflightScan("B", day), preflightScan("C", day)}, true,
            {"I/1/1", "I/1/2", "I/1/2"}},
        {"undated and unaligned in a comparison: date first, then alignment",
            {preflightScan("A", QDate()), preflightScan("B", day, true)}, true, {"W/1/0", "W/2/1"}},
        {"undated, unaligned and unmeasured on one scan",
            {preflightScan("A", QDate(), true, false), preflightScan("B", day)}, true,
            {"W/0/0", "W/1/0", "W/2/0"}},
        {"a single-scan list never asks for a date or reports a same-day pair",
            {preflightScan("A", QDate()), preflightScan("B", QDate())}, false, {}},
        {"two undated scans are not a same-day pair",
            {preflightScan("A", QDate()), preflightScan("B", QDate())}, true, {"W/1/0", "W/1/1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(preflightShapes(pf::checkScans(c.scans, c.comparison, Lang::En)), c.expected) << c.name;

    const QList<Issue> sameDay
        = pf::checkScans({preflightScan("First", day), preflightScan("Second", day)}, true, Lang::En);
    ASSERT_EQ(sameDay.size(), 1);
    EXPECT_TRUE(sameDay[0].text.startsWith(QStringLiteral("First and Second were acquired on the same day")))
        << sameDay[0].text.toStdString();
    // Missing alignment is reported outside a comparison as well, unlike a missing date or a
    // same-day pair.
    const QList<Issue> unaligned = pf::checkScans({preflightScan("Scan 1", day, true)}, false, Lang::It);
    ASSERT_EQ(unaligned.size(), 1);
    EXPECT_TRUE(unaligned[0].text.startsWith(QStringLiteral("Scan 1: nessun allineamento")));
}

TEST(ReportPreflightTest, PatientChecksNameWhatThePercentileAndAgeNeed)
{
    // Patient issues belong to no scan, so their index is -1. The missing birth date is the
    // warning; sex and tape circumference are only infos.
    CranialPatientDemographics empty;
    EXPECT_EQ(
        preflightShapes(pf::checkPatient(empty, Lang::En)), QStringList({"W/3/-1", "I/3/-1", "I/3/-1"}));
    EXPECT_EQ(pf::checkPatient(empty, Lang::En).at(0).text,
        QStringLiteral("Date of birth not entered — age, the age context and the expected growth are left "
                       "out of the report."));

    CranialPatientDemographics complete;
    complete.birthDate = QDate(2024, 1, 2);
    complete.gender = QStringLiteral("Kadın");
    complete.tapeOfcCm = 42.0;
    EXPECT_TRUE(pf::checkPatient(complete, Lang::Tr).isEmpty());

    // The birth date is kept, so the warning goes. An unrecognised sex and a tape value of 0 count
    // as not entered and bring back the two infos.
    CranialPatientDemographics oddSex = complete;
    oddSex.gender = QStringLiteral("?");
    oddSex.tapeOfcCm = 0.0;
    EXPECT_EQ(preflightShapes(pf::checkPatient(oddSex, Lang::En)), QStringList({"I/3/-1", "I/3/-1"}));
}

TEST(ReportPreflightTest, SliceDataChecksKeepOnlyTheNotesTheScanCheckMisses)
{
    ScanReportModel single;
    EXPECT_EQ(preflightShapes(pf::checkSliceData(single, Lang::En)), QStringList({"W/0/-1"}));
    EXPECT_EQ(pf::checkSliceData(single, Lang::En).at(0).text,
        QStringLiteral("No slice measurements — the report contains no measurements."));

    ScanReportSliceRow row;
    row.level = 60;
    single.current.slices = {row};
    // The only row is at level 60, so a summary level of 70 finds none even though the scan has
    // measurements.
    single.currentSummaryLevel = 70;
    EXPECT_EQ(pf::checkSliceData(single, Lang::En).at(0).text,
        QStringLiteral("No summary slice found — the CVAI/CI cards stay empty."));
    single.currentSummaryLevel = 60;
    EXPECT_TRUE(pf::checkSliceData(single, Lang::En).isEmpty());

    // Unknown date (note 0, left to the scan check) with a scale warning: the
    // scale note offers the date; no shared level: a plain warning.
    ScanReportModel comparison = single;
    // The copy keeps the matching summary row at level 60, so the missing-summary warning stays
    // out of the lists below.
    comparison.isComparison = true;
    comparison.current.scanDate = QDate(2025, 5, 1);
    comparison.plausibility.suppressStable = true;
    comparison.summaryLevelShared = false;
    EXPECT_EQ(preflightShapes(pf::checkSliceData(comparison, Lang::En)), QStringList({"W/1/-1", "W/0/-1"}));

    // Same day (note 1, skipped); dates known and growth known: no fix.
    comparison.previous.scanDate = comparison.current.scanDate;
    // With both dates valid the scale note has no date to offer, and its fix drops from 1 to 0.
    EXPECT_EQ(preflightShapes(pf::checkSliceData(comparison, Lang::En)), QStringList({"W/0/-1", "W/0/-1"}));
    // Unknown growth makes the scale note offer fix 1 again, although both dates are set.
    comparison.plausibility.growthUnknown = true;
    EXPECT_EQ(preflightShapes(pf::checkSliceData(comparison, Lang::En)), QStringList({"W/1/-1", "W/0/-1"}));
}

} // namespace report_preflight_test
