/*
 * Checks how the longitudinal report turns its JSON payload into an HTML document.
 * readLongitudinalDocumentValues reads the payload into typed values, using readScanInfo for a
 * scan and readMetricSeries for a metric, and the table from longitudinalSections decides by those
 * values which parts are written. The tests feed small hand-made payloads to these steps, mostly
 * with keys missing or of the wrong type, because reading has to yield usable defaults and not
 * fail.
 */
#include "reports/longitudinal/LongitudinalReportDocument.h"

#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace cranialreport;

namespace {

// Holds a label and an age only, so the flags, dates and mirror data of such a scan take their
// defaults.
QJsonObject scanAged(double ageMonths)
{
    return {{"label", "T"}, {"ageMonths", ageMonths}};
}

} // namespace

// The empty payload is the extreme case of missing keys: the page frame and the header must still
// come out whole in both languages.
TEST(LongitudinalReportDocumentTest, EmptyPayloadGivesACompleteDocumentFromTheDefaults)
{
    const QString html = renderLongitudinalReportHtml({}, Lang::En);
    EXPECT_TRUE(html.startsWith("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"/>"
                                "<title>Cranial Progress Report (Longitudinal)</title><style>"));
    EXPECT_TRUE(html.contains("@page { size: A4 portrait; margin: 0; }"));
    EXPECT_EQ(html.count("<style>"), 1);
    EXPECT_TRUE(html.contains("</style></head><body><div class=\"hdr\">")); // no clinic: no stamp
    EXPECT_TRUE(html.endsWith("</body></html>"));
    EXPECT_TRUE(renderLongitudinalReportHtml({}, Lang::Tr).startsWith("<!doctype html><html lang=\"tr\">"));

    const LongitudinalDocumentValues v = readLongitudinalDocumentValues({}, Lang::En);
    EXPECT_TRUE(v.scans.isEmpty());
    EXPECT_EQ(v.baselineIndex, 0);
    EXPECT_EQ(v.currentIndex, 0);
    EXPECT_TRUE(v.includeAutoSummary); // absent counts as true
    EXPECT_FALSE(v.deltasAllowed);
    EXPECT_EQ(v.cvai.css, "neu");
    EXPECT_EQ(v.followUpText, "");
    // An index past the end yields a default record, so callers need no range check. Its age of -1
    // means unknown.
    EXPECT_EQ(v.scanAt(3).ageMonths, -1.0); // outside the list: a default record
    EXPECT_EQ(v.scanAt(3).color, "#0f766e");
}

TEST(LongitudinalReportDocumentTest, ScanRecordsTakeTheirDefaultsForMissingOrMistypedKeys)
{
    // Mixes wrong types (a number as colour, a text as height) with a missing age. Each falls back
    // alone, while the valid date and mirror beside them are still read.
    const LongitudinalScanInfo typed
        = readScanInfo(QJsonObject {{"color", 3}, {"scanDate", "2025-03-04"}, {"headHeightMm", "tall"},
                           {"mirror", QJsonObject {{"maxDiffMm", 4.0}}}},
            Lang::En);
    EXPECT_EQ(typed.color, "#0f766e");
    EXPECT_EQ(typed.ageMonths, -1.0);
    EXPECT_EQ(typed.headHeightMm, 0.0);
    EXPECT_EQ(typed.dateText, "04/03/2025");
    EXPECT_FALSE(typed.mirror.isEmpty());
    EXPECT_EQ(readScanInfo(QJsonValue("not an object"), Lang::En).color, "#0f766e");
    // The language sets the separator only: 4 March 2025 is day first in both, with slashes in
    // English and dots in Turkish.
    EXPECT_EQ(readScanInfo(QJsonObject {{"scanDate", "2025-03-04"}}, Lang::Tr).dateText, "04.03.2025");

    LongitudinalScanInfo scan;
    // Without a date text a dash is printed, so the place is not left blank.
    EXPECT_EQ(scanDateWithSource(scan), "\u2014");
    scan.dateText = "04/03/2025";
    scan.dateSourceLabel = "upload date";
    EXPECT_EQ(scanDateWithSource(scan), "04/03/2025"); // a recorded date names no source
    scan.dateIsFallback = true;
    EXPECT_EQ(scanDateWithSource(scan), "04/03/2025 (upload date)");
}

TEST(LongitudinalReportDocumentTest, BaselineAndCurrentFollowTheLastFlaggedScans)
{
    const QJsonArray scans {
        QJsonObject {{"isBaseline", true}}, QJsonObject {{"isBaseline", true}}, QJsonObject {}};
    // Two scans are flagged as baseline and the later one, index 1, wins.
    const LongitudinalDocumentValues v = readLongitudinalDocumentValues({{"scans", scans}}, Lang::En);
    EXPECT_EQ(v.baselineIndex, 1);
    EXPECT_EQ(v.currentIndex, 2); // none flagged current: the last scan
    EXPECT_TRUE(v.scans[0].isBaseline); // the flags stay as read

    // A flag beats the fallback: scan 0 is current although it is not the last.
    const QJsonArray current {QJsonObject {{"isCurrent", true}}, QJsonObject {}};
    EXPECT_EQ(readLongitudinalDocumentValues({{"scans", current}}, Lang::En).currentIndex, 0);
}

TEST(LongitudinalReportDocumentTest, FollowUpDurationFromAgesWhenThePayloadHasNone)
{
    struct Case {
        const char* name;
        QJsonObject payload;
        QString text;
    };
    const QJsonArray grown {scanAged(3.0), scanAged(4.0), scanAged(6.5)}; // 3.5 x 30.4375 / 7 = 15.2 weeks
    // The order of precedence is test-retest first, then the payload's own text, then the ages.
    // The ages use the first and last scan only, so the 4.0 between them has no effect. An unknown
    // age (-1) or a negative span gives an empty text, not a wrong duration.
    const Case cases[] = {
        {"ages 3.0 to 6.5 months", {{"scans", grown}}, "15 weeks"},
        {"the payload's text wins", {{"scans", grown}, {"followUpText", "8 weeks (1.9 mo)"}},
            "8 weeks (1.9 mo)"},
        {"no first age", {{"scans", QJsonArray {scanAged(-1.0), scanAged(6.5)}}}, ""},
        {"last younger than first", {{"scans", QJsonArray {scanAged(6.5), scanAged(3.0)}}}, ""},
        {"same day", {{"scans", grown}, {"followUpText", "1 days"}, {"testRetest", true}},
            "0 days \u2014 same day (test\u2013retest)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readLongitudinalDocumentValues(c.payload, Lang::En).followUpText, c.text) << c.name;
}

// Values, presence and sources are brought to the number of scans, padded or cut, so that one
// index is valid in all three lists.
TEST(LongitudinalReportDocumentTest, MetricSeriesListsHoldOneEntryPerScan)
{
    const QJsonObject series {
        {"cvai",
            QJsonObject {{"values", QJsonArray {4.5, QJsonValue::Null}}, {"sources", QJsonArray {"local"}},
                {"delta", QJsonObject {{"available", true}, {"css", 7}, {"valueText", "-1.0 %"}}},
                {"classFrom", QJsonValue::Null}, {"unit", "%"}, {"lowerBetter", true}}},
        {"ci", QJsonObject {{"values", QJsonArray {80.0, 81.0, 82.0, 83.0}}}}};
    const LongitudinalMetricSeries cvai = readMetricSeries(series, "cvai", 3);
    // Null and missing entries both become 0.0, which could also be a measured value. Only the
    // present list tells them apart.
    EXPECT_EQ(cvai.values, QList<double>({4.5, 0.0, 0.0}));
    EXPECT_EQ(cvai.present, QList<bool>({true, false, false}));
    EXPECT_EQ(cvai.sources, QList<QString>({"local", "", ""}));
    EXPECT_TRUE(cvai.available);
    EXPECT_EQ(cvai.css, "neu"); // not a text
    EXPECT_EQ(cvai.classFrom, "");
    EXPECT_TRUE(cvai.lowerBetter);
    EXPECT_EQ(
        readMetricSeries(series, "ci", 3).values, QList<double>({80.0, 81.0, 82.0})); // cut to the scans
    EXPECT_EQ(readMetricSeries(series, "missing", 2).present, QList<bool>({false, false}));
}

TEST(LongitudinalReportDocumentTest, SectionsAreOrderedAndLeftOutByTheirConditions)
{
    QStringList names;
    for (const LongitudinalSection& s : longitudinalSections())
        names << QString::fromLatin1(s.name);
    // The order of this table is the order compared here, so a section that is added, moved or
    // renamed has to be changed in this list too.
    EXPECT_EQ(names,
        QStringList({"clinicStamp", "header", "alerts", "topRow", "timeline", "decision", "cardRow",
            "secondCardRow", "comparability", "ageContext", "narrative", "closingDisclaimer", "charts",
            "views", "mirrorViews", "slicePages", "photos", "guide"}));

    // Looks a section up by name and asks its condition. A section without a condition counts as
    // written. A name that is not in the table gives false, so the names used below must follow
    // the list above.
    const auto written = [](const char* name, const QJsonObject& payload) {
        const LongitudinalDocumentValues v = readLongitudinalDocumentValues(payload, Lang::En);
        for (const LongitudinalSection& s : longitudinalSections())
            if (qstrcmp(s.name, name) == 0)
                return !s.written || s.written(v);
        return false;
    };
    EXPECT_FALSE(written("clinicStamp", {}));
    EXPECT_TRUE(written("clinicStamp", {{"patient", QJsonObject {{"clinicName", " Clinic "}}}}));
    EXPECT_FALSE(written("comparability", {{"comparability", QJsonObject {{"rows", QJsonArray {}}}}}));
    // One row is enough, even an empty one: the condition looks at the number of rows and not at
    // their content.
    EXPECT_TRUE(
        written("comparability", {{"comparability", QJsonObject {{"rows", QJsonArray {QJsonObject {}}}}}}));
    EXPECT_TRUE(written("narrative", {}));
    // Only an explicit false drops the narrative, as an absent key counts as true. The closing
    // disclaimer stays in either case.
    EXPECT_FALSE(written("narrative", {{"includeAutoSummary", false}}));
    EXPECT_TRUE(written("closingDisclaimer", {{"includeAutoSummary", false}}));
    // The helmet ruler needs a scan to place on it, so the setting alone is not enough. A
    // trajectory point opens the section without scans or ruler.
    EXPECT_FALSE(written("ageContext", {{"treatment", QJsonObject {{"showHelmetRuler", true}}}}));
    EXPECT_TRUE(written("ageContext",
        {{"treatment", QJsonObject {{"showHelmetRuler", true}}}, {"scans", QJsonArray {scanAged(5.0)}}}));
    EXPECT_TRUE(written("ageContext", {{"ageCvaiTrajectory", QJsonArray {QJsonArray {5.0, 6.2}}}}));
    // The outer list alone does not count: two empty groups give no photo section, while a single
    // entry in either group does.
    EXPECT_FALSE(written("photos", {{"photos", QJsonArray {QJsonArray {}, QJsonArray {}}}}));
    EXPECT_TRUE(written("photos", {{"photos", QJsonArray {QJsonArray {}, QJsonArray {QJsonObject {}}}}}));
    EXPECT_FALSE(written("mirrorViews", {{"scans", QJsonArray {scanAged(5.0)}}}));
    EXPECT_FALSE(written("slicePages", {}));
}
