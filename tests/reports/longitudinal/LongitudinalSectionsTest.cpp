/*
 * Feeds small JSON payloads through the document reader and compares the HTML that the section
 * writers produce from them. The payloads name just the keys a case needs, so the tests also fix
 * what an absent key prints: a dash, an empty cell, a default colour or no section at all. Many
 * expectations are exact pieces of markup, so a changed tag, class or space in a section shows up
 * here. Language travels with the values that are read, whereas decimal separator and display unit
 * are set through scope objects that must outlive the call under test. A few helpers are tested
 * directly: alert sorting, trajectory points, chart series and change classes.
 */
#include "reports/longitudinal/LongitudinalSections.h"

#include "reports/longitudinal/MetricDelta.h"
#include "scene/MeasurementUnits.h"
#include "support/DisplayUnitScope.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <cmath>
#include <optional>

using namespace cranialreport;

namespace {

// Uses the real reader instead of filling the values by hand, so an expectation covers both the
// reading of a key and its printing.
LongitudinalDocumentValues valuesOf(const QJsonObject& payload, Lang language = Lang::En)
{
    return readLongitudinalDocumentValues(payload, language);
}

// Starts from an empty string, so startsWith, endsWith and whole-string comparisons speak about
// this one section.
QString written(
    void (*write)(const LongitudinalDocumentValues&, QString&), const LongitudinalDocumentValues& v)
{
    QString out;
    write(v, out);
    return out;
}

// The common pair: T1 of 4 May 2025 is the basis for changes and T2 of 4 July 2025 the current
// scan. Age and percentile cases count to that second date, so moving it changes their expected
// results.
QJsonArray twoScans()
{
    return {QJsonObject {{"label", "T1"}, {"scanDate", "2025-05-04"}, {"isBaseline", true}},
        QJsonObject {{"label", "T2"}, {"scanDate", "2025-07-04"}, {"isCurrent", true}}};
}

} // namespace

TEST(LongitudinalHeaderSectionsTest, AlertsAreRedBeforeAmberEscapedAndWithoutEmptyOnes)
{
    // Sets off each source of alerts at once. The mirror warning has no conflict and stays amber,
    // the scale and comparability warnings turn red, and the empty entry between w1 and w3 has to
    // vanish.
    const QJsonObject payload {{"scans", twoScans()},
        {"mirror", QJsonObject {{"conflict", false}, {"warning", "Mirror <side> & check"}}},
        {"plausibility", QJsonObject {{"suppressStable", true}, {"warning", "scale"}}},
        {"comparability", QJsonObject {{"mismatch", true}, {"warnings", QJsonArray {"w1", "", "w3"}}}},
        {"deltaBasis", QJsonObject {{"deltasAllowed", false}, {"warning", "basis"}}}, {"testRetest", true},
        {"testRetestNotice", "same day"}, {"scanDateEditedLabels", QJsonArray {"T2", "T3"}}};
    // The sorted messages are still plain text; escaping happens when the alerts are written, as
    // the two forms of the mirror warning below show.
    const sections::AlertMessages m = sections::alertMessages(valuesOf(payload));
    EXPECT_EQ(m.bad, QStringList({"scale", "w1", "w3"}));
    EXPECT_EQ(m.warn,
        QStringList({"Mirror <side> & check", "basis", "same day",
            "Acquisition date edited manually for T2, T3 (upload date kept as audit trail)."}));
    const QString html = written(sections::writeAlerts, valuesOf(payload));
    EXPECT_TRUE(html.startsWith("<div class=\"lg-alert bad\">scale</div>"));
    EXPECT_TRUE(html.contains("<div class=\"lg-alert warn\">Mirror &lt;side&gt; &amp; check</div>"));

    // The same mirror warning turns red once it reports a conflict, and it goes to the front,
    // ahead of the scale warning.
    QJsonObject conflict = payload;
    conflict["mirror"] = QJsonObject {{"conflict", true}, {"warning", "Mirror"}};
    EXPECT_EQ(sections::alertMessages(valuesOf(conflict)).bad.first(), "Mirror");

    // One scan: the basis warning has no pair to speak of.
    const QJsonObject single {{"scans", QJsonArray {QJsonObject {}}},
        {"deltaBasis", QJsonObject {{"deltasAllowed", false}, {"warning", "basis"}}}};
    EXPECT_TRUE(sections::alertMessages(valuesOf(single)).warn.isEmpty());
    EXPECT_EQ(written(sections::writeAlerts, valuesOf({})), "");
}

TEST(LongitudinalHeaderSectionsTest, PatientAndSummaryBoxes)
{
    QJsonArray scans = twoScans();
    // The second scan is the Δ basis, the first stays the first scan.
    scans[0] = QJsonObject {{"label", "T1"}, {"scanDate", "2025-05-04"}};
    // The date is marked as a fallback, so its source is printed behind it in brackets. The basis
    // flag moves to this scan, but the first and last scan boxes go by position in the array.
    scans[1] = QJsonObject {{"label", "T<2>"}, {"scanDate", "2025-07-04"}, {"isBaseline", true},
        {"dateIsFallback", true}, {"dateSourceLabel", "upload"}};
    const QJsonObject payload {{"scans", scans},
        {"patient",
            QJsonObject {{"fullName", " Ada & Co "}, {"birthDate", "2025-01-02"}, {"anonymised", true}}},
        {"treatment", QJsonObject {{"text", ""}}}, {"followUpText", "8 weeks"}};
    const QString html = written(sections::writeTopRow, valuesOf(payload));
    // Outer spaces are trimmed before escaping, so " Ada & Co " gives "Ada &amp; Co".
    EXPECT_TRUE(html.contains(sections::patientFieldHtml("Full Name", "Ada &amp; Co")));
    EXPECT_TRUE(html.contains(sections::patientFieldHtml("Physician", "\u2014")));
    // Anonymised: no birth date, the age at the current scan remains.
    EXPECT_TRUE(html.contains(sections::patientFieldHtml("Birth Date / Age", "\u2014 (6 months 2 days)")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(
        sections::patientFieldHtml("Baseline Scan (\u0394 basis)", "T&lt;2&gt; \u00b7 04/07/2025 (upload)")));
    // Absent and empty are not treated alike here: the missing physician prints a dash, but a
    // treatment text that is present and empty prints nothing.
    EXPECT_TRUE(html.contains(sections::patientFieldHtml("Treatment context", "")));
    EXPECT_TRUE(html.contains("FIRST SCAN</div><div class=\"oz-val\">T1 \u00b7 04/05/2025</div>"));
    EXPECT_TRUE(
        html.contains("LAST SCAN</div><div class=\"oz-val\">T&lt;2&gt; \u00b7 04/07/2025 (upload)</div>"));
    EXPECT_TRUE(html.contains("SCAN COUNT</div><div class=\"oz-val\">2</div>"));
    EXPECT_TRUE(html.contains("FOLLOW-UP DURATION</div><div class=\"oz-val\">8 weeks</div>"));

    // The sex as the record dialog stores it (in Turkish) prints in the report's language.
    struct Case {
        const char* stored;
        Lang language;
        const char* printed;
    };
    // The stored word may be Turkish or English and is mapped to the report language, so the
    // Turkish word for female prints as Female in English, and English "female" prints in Turkish
    // in a Turkish report.
    for (const Case& c : {Case {"Kad\u0131n", Lang::En, "Female"}, Case {"Erkek", Lang::It, "Maschio"},
             Case {"female", Lang::Tr, "Kad\u0131n"}}) {
        const QJsonObject sexed {
            {"scans", scans}, {"patient", QJsonObject {{"gender", QString::fromUtf8(c.stored)}}}};
        const QString box = written(sections::writeTopRow, valuesOf(sexed, c.language));
        EXPECT_TRUE(box.contains(sections::patientFieldHtml(
            cranialreport::reportText(c.language, "csr_sex"), QString::fromUtf8(c.printed))))
            << c.stored << ": " << box.toStdString();
    }
}

TEST(LongitudinalHeaderSectionsTest, StampAndHeaderWithoutLogos)
{
    LongitudinalDocumentValues v = valuesOf({{"scans", twoScans()}, {"generatedAt", "2026-12-20"},
        {"patient", QJsonObject {{"clinicName", " A&B "}}}});
    // Cleared after reading, so the result does not depend on a logo the reader may have supplied;
    // the header then has to draw the letter O in its place.
    v.brandLogoUri.clear();
    // Compares the complete stamp, so nothing may be added around the trimmed and escaped clinic
    // name.
    EXPECT_EQ(written(sections::writeClinicStamp, v),
        "<div class=\"clinic-logo-stamp\"><div class=\"clinic-logo-name\">A&amp;B</div></div>");
    const QString header = written(sections::writeHeader, v);
    EXPECT_TRUE(header.contains("color:#fff;font-weight:800;font-size:9px;\">O</div>"));
    EXPECT_TRUE(header.contains("Longitudinal Follow-up (2 scans)"));
    EXPECT_TRUE(header.contains("<div class=\"hdr-badge-val\">20/12/2026</div>"));
}

TEST(LongitudinalHeaderSectionsTest, TimelineChips)
{
    // T1 carries the flags and texts, T2 a negative age and a short id, and T3 a label alone.
    // Together they cover the full chip, the partly filled one and the fallbacks.
    const QJsonArray scans {
        QJsonObject {{"label", "T1"}, {"isBaseline", true}, {"isCurrent", true}, {"sliceRowsLocal", true},
            {"needsAlignment", true}, {"ageMonths", 4.26}, {"scanDate", "2025-05-04"}, {"color", "#94a3b8"},
            {"snapshotId", "abcdefghijkl"}, {"panelLabel", "P"}},
        QJsonObject {
            {"label", "T2"}, {"ageMonths", -1.0}, {"scanDate", "2025-07-04"}, {"snapshotId", "abcd"}},
        QJsonObject {{"label", "T3"}}};
    const QString en = written(sections::writeTimeline, valuesOf({{"scans", scans}}));
    EXPECT_EQ(en.count("<div class=\"lg-tl-item\">"), 3);
    // Arrows stand between chips, so three scans have two of them and none follows the last.
    EXPECT_EQ(en.count("lg-tl-arrow"), 2);
    EXPECT_TRUE(en.contains("style=\"background:#94a3b8\""));
    EXPECT_TRUE(en.contains("<div class=\"lg-tl-lbl\">T1<span class=\"lg-tl-badge\">\u0394 basis</span>"
                            "<span class=\"lg-tl-badge\">current</span><span class=\"lg-tl-badge local\">"));
    EXPECT_TRUE(en.contains("<span class=\"lg-tl-badge bad\">alignment required</span></div>"));
    // No birth date: the payload's age in months, in the report language.
    EXPECT_TRUE(en.contains("04/05/2025 \u00b7 4.3 mo \u00b7 P \u00b7 snap abcdefgh</div>"));
    EXPECT_TRUE(en.contains("04/07/2025 \u00b7 snap abcd</div>")); // no age for -1
    // A scan without colour and date still gets a chip, with the default colour and a dash as its
    // second line.
    EXPECT_TRUE(en.contains("style=\"background:#0f766e\"></span><div class=\"lg-tl-txt\"><div "
                            "class=\"lg-tl-lbl\">T3</div><div class=\"lg-tl-sub\">\u2014</div>"));

    // The separator is set apart from the language handed to the reader, so a Turkish report with
    // decimal commas needs both. The scope lasts to the end of the test.
    ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
    const QString tr = written(sections::writeTimeline, valuesOf({{"scans", scans}}, Lang::Tr));
    EXPECT_TRUE(tr.contains("04.05.2025 \u00b7 4,3 ay")) << tr.toStdString();

    // Without scans the timeline keeps its empty container, unlike the alerts, which write
    // nothing.
    EXPECT_EQ(written(sections::writeTimeline, valuesOf({})), "<div class=\"lg-timeline\"></div>");
}

namespace {

// Builds one metric with an optional value on either side. A missing side is marked by its flag
// and by a null in the values array; the 0 stored beside the flag is a filler, not a measurement.
// Tone, status word and value text are fixed whatever the numbers are, so they tell nothing about
// the direction of a change.
QJsonObject seriesWith(std::optional<double> from, std::optional<double> to, const QJsonObject& extra = {})
{
    QJsonObject delta {{"hasFrom", from.has_value()}, {"hasTo", to.has_value()}, {"from", from.value_or(0)},
        {"to", to.value_or(0)}, {"available", from && to}, {"css", "neg"}, {"statusWord", "improving"},
        {"valueText", "-1.0"}};
    const auto value = [](std::optional<double> x) { return x ? QJsonValue(*x) : QJsonValue(); };
    QJsonObject s {{"delta", delta}, {"values", QJsonArray {value(from), value(to)}}};
    // Runs last, so an extra key with the name of a default one replaces it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s[it.key()] = it.value();
    return s;
}

// Joins the common scan pair to the given metrics; passing false for the last argument takes away
// the permission to show changes.
QJsonObject pairPayload(const QJsonObject& series, bool deltasAllowed = true)
{
    return {{"scans", twoScans()}, {"series", series},
        {"deltaBasis", QJsonObject {{"deltasAllowed", deltasAllowed}}}};
}

// The first scan has four equal quadrants and so a balance of 100. A value of 94 makes q3 and q4
// of the second scan 0.94 against 1.0, which the quadrant card reports as a change of -6.0%.
QJsonObject quadrantSlice(bool isSummary, double balanceOfCurrent)
{
    // q1 = q3 and q2 = q4 scaled so that the diagonal balance is the given value.
    const double q3 = balanceOfCurrent / 100.0;
    const QJsonObject base {{"hasData", true}, {"q1", 1.0}, {"q2", 1.0}, {"q3", 1.0}, {"q4", 1.0}};
    const QJsonObject cur {{"hasData", true}, {"q1", 1.0}, {"q2", 1.0}, {"q3", q3}, {"q4", q3}};
    return {{"isSummary", isSummary}, {"perScan", QJsonArray {base, cur}}};
}

} // namespace

TEST(LongitudinalCardSectionsTest, DecisionPanelToneAndBandFollowTheCurrentCvai)
{
    struct Case {
        std::optional<double> cvai;
        const char* panel; ///< the start of the panel, with the headline where it matters
        const char* band;
    };
    // The values test where a band begins: 3.4 is still normal, while 3.5 is already mild and 6.25
    // already moderate. 11.0 keeps the band text of 8.75 and differs in the headline. Without a
    // value the panel has no tone class, the same as for a normal one.
    const Case cases[] = {
        {std::nullopt, "<div class=\"lg-decision\"><h3>No CVAI data \u00b7 word</h3>", "No asymmetry data"},
        {3.4, "<div class=\"lg-decision\"><h3>", "Asymmetry within the normal range"},
        {3.5, "<div class=\"lg-decision warn\"><h3>", "Mild asymmetry"},
        {6.25, "<div class=\"lg-decision bad\"><h3>", "Moderate asymmetry"},
        {8.75, "<div class=\"lg-decision bad\"><h3>", "Severe asymmetry band"},
        {11.0, "<div class=\"lg-decision bad\"><h3>Very severe", "Severe asymmetry band"},
    };
    for (const Case& c : cases) {
        // Leaves the first value out, so tone and band can come from the current scan alone.
        QJsonObject payload = pairPayload({{"cvai", seriesWith(std::nullopt, c.cvai)}});
        payload["headlineWord"] = "word";
        const QString html = written(sections::writeDecisionPanel, valuesOf(payload));
        EXPECT_TRUE(html.startsWith(c.panel)) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<p>%1").arg(c.band))) << html.toStdString();
        EXPECT_EQ(html.contains("<span class=\"lg-pill \">CVAI "),
            c.cvai.has_value()); // a value alone: the pill without tone
    }
}

TEST(LongitudinalCardSectionsTest, PillsOfCvaiChangeCephalicIndexAndSummarySlice)
{
    // Both metrics have two values, so the pills describe a change: CVAI falls from 7.7 to 3.8 and
    // gets the ok tone, with both values joined by an arrow.
    QJsonObject payload = pairPayload({{"cvai", seriesWith(7.7, 3.8)}, {"ci", seriesWith(80.0, 86.0)}});
    payload["summarySliceMm"] = 19;
    payload["headTopMm"] = 120.0;
    QString html = written(sections::writeDecisionPanel, valuesOf(payload));
    EXPECT_TRUE(html.contains("<span class=\"lg-pill ok\">CVAI 7.7\u21923.8</span>"));
    EXPECT_TRUE(html.contains("<span class=\"lg-pill ok\">CI: Mild brachycephaly")) << html.toStdString();
    EXPECT_TRUE(html.contains("\u2605 summary slice +19 mm \u00b7 Above-ear level</span>"));

    // Replaces the complete series object, so the CVAI pair is gone and the cephalic index, now
    // falling from 80 to 70, is tested without it.
    payload["series"] = QJsonObject {{"ci", seriesWith(80.0, 70.0)}};
    // A head top of 1.0 mm is treated as if there were none, whereas 120.0 above was enough to
    // name the level of the same slice.
    payload["headTopMm"] = 1.0;
    html = written(sections::writeDecisionPanel, valuesOf(payload));
    EXPECT_TRUE(html.contains("<span class=\"lg-pill warn\">CI: ")) << html.toStdString();
    EXPECT_TRUE(html.contains("summary slice +19 mm</span>")); // no head top: no level name
    // Zero stands for no summary slice, so the pill is left out and not printed as +0 mm.
    payload["summarySliceMm"] = 0;
    EXPECT_FALSE(written(sections::writeDecisionPanel, valuesOf(payload)).contains("summary slice"));
}

TEST(LongitudinalCardSectionsTest, CardsWithoutDeltaBasisShowOnlyTheCurrentValue)
{
    // The class texts differ on purpose: the "<" in the current one shows that it is escaped
    // inside the bold tag.
    const QJsonObject series {
        {"diagDiff", seriesWith(10.5, 5.5, {{"unit", "mm"}, {"classFrom", "A"}, {"classTo", "B<"}})}};
    const QString allowed = written(sections::writeFirstCardRow, valuesOf(pairPayload(series)));
    EXPECT_TRUE(
        allowed.contains("<div class=\"lg-card-title\">Diagonal difference (CVA) \u00b7 T1 &#8594; T2</div>"
                         "<div class=\"lg-card-vals\"><span class=\"mv\">10.5</span><span class=\"munit\"> "
                         "mm</span><span class=\"marr\"> &#8594; </span><span class=\"mv\">5.5</span>"));
    // The printed change follows from the two values, 5.5 - 10.5 = -5.0, and not from the fixed
    // text "-1.0" in the payload. Tone and status word are taken from the payload.
    EXPECT_TRUE(allowed.contains("<div class=\"lg-card-delta neg\">&#916; -5.0 mm \u00b7 improving</div>"));
    EXPECT_TRUE(allowed.contains("<div class=\"lg-card-cls\">A &#8594; <b>B&lt;</b></div>"));

    // With changes not allowed, the earlier value, its unit and its class all give way to dashes
    // or blanks, although the payload still holds them. The current value and class stay.
    const QString current = written(sections::writeFirstCardRow, valuesOf(pairPayload(series, false)));
    EXPECT_TRUE(current.contains("<span class=\"mv\">\u2014</span><span class=\"munit\"> </span><span "
                                 "class=\"marr\"> &#8594; </span><span class=\"mv\">5.5</span>"));
    EXPECT_TRUE(current.contains("\u00b7 \u0394 basis is current \u2014 not computed</div>"));
    EXPECT_TRUE(current.contains("<div class=\"lg-card-cls\">\u2014 &#8594; <b>B&lt;</b></div>"));
    // No CVAI at all: its card still stands, with dashes on both sides.
    EXPECT_TRUE(
        current.contains("CVAI (asymmetry index) \u00b7 T1 &#8594; T2</div><div class=\"lg-card-vals\"><span "
                         "class=\"mv\">\u2014</span><span class=\"munit\"> </span><span class=\"marr\"> "
                         "&#8594; </span><span class=\"mv\">\u2014</span>"));
    // The payload names no summary slice, so the note stands with a dash where the height would
    // be.
    EXPECT_TRUE(
        current.contains("<div class=\"lg-disclaimer\">Summary values are read from the \u2605 summary "
                         "slice (largest-circumference plane, +\u2014 mm)"));
}

TEST(LongitudinalCardSectionsTest, HeadCircumferenceMeaningGivesTheWhoPercentileOnlyInsideItsTable)
{
    struct Case {
        double tapeCm;
        const char* gender;
        const char* birthDate;
        bool suppressStable;
        const char* meaning;
    };
    // The current scan is on 2025-07-04.
    const Case cases[] = {
        {44.0, "male", "2025-01-02", false, "Tape OFC 44.0 cm \u00b7 WHO ~P"},
        {25.0, "male", "2025-01-02", false, "Summary-slice circumference (not tape-measure OFC).</div>"},
        {44.0, "?", "2025-01-02", false, "Summary-slice circumference (not tape-measure OFC).</div>"},
        {44.0, "male", "2023-01-02", false, "Summary-slice circumference (not tape-measure OFC).</div>"},
        {-1.0, "male", "2025-01-02", false, "(not tape-measure OFC). Enter the tape OFC"},
        {44.0, "male", "2025-01-02", true, "Scale/date mismatch \u2014 percentile withheld."},
        {64.9, "female", "2025-07-04", false, "WHO ~P100."},
        {25.1, "female", "2025-07-04", false, "WHO ~P0."},
    };
    for (const Case& c : cases) {
        // The payload has no metrics at all, so the text must come from the patient record, the
        // scan date and the plausibility flag.
        QJsonObject payload = pairPayload({});
        payload["patient"]
            = QJsonObject {{"tapeOfcCm", c.tapeCm}, {"gender", c.gender}, {"birthDate", c.birthDate}};
        payload["plausibility"] = QJsonObject {{"suppressStable", c.suppressStable}};
        const QString html = written(sections::writeFirstCardRow, valuesOf(payload));
        // For the ordinary case the expected text stops after "~P", so the percentile itself is
        // left open; the two extreme rows fix it.
        EXPECT_TRUE(html.contains(c.meaning)) << c.tapeCm << " " << c.gender << " " << html.toStdString();
    }
}

TEST(LongitudinalCardSectionsTest, SecondRowChangesAndTheirStableBands)
{
    QJsonArray scans = twoScans();
    // toObject returns a copy, so the changed scans have to be put back into the array before they
    // reach the payload.
    QJsonObject base = scans[0].toObject(), cur = scans[1].toObject();
    base["headHeightMm"] = 80.0;
    cur["headHeightMm"] = 82.0; // exactly 2 mm: growth, not stable
    base["tpd"] = QJsonObject {{"offsetMm", 3.0}, {"angleDeg", 2.0}, {"rightForward", true}};
    cur["tpd"] = QJsonObject {{"offsetMm", 4.0}, {"angleDeg", 2.5}}; // exactly 1 mm
    scans = {base, cur};
    // The slice that is not the summary comes first and has a balance of 10, so a change of -6.0%
    // proves that the card picks the slice by its flag and not by its position.
    QJsonObject payload {{"scans", scans}, {"deltaBasis", QJsonObject {{"deltasAllowed", true}}},
        {"axialSlices", QJsonArray {quadrantSlice(false, 10.0), quadrantSlice(true, 94.0)}}};
    QString html = written(sections::writeSecondCardRow, valuesOf(payload));
    EXPECT_TRUE(
        html.contains("<div class=\"lg-card-delta pos\">&#916; balance -6.0% \u00b7 away from symmetry"))
        << html.toStdString();
    EXPECT_TRUE(html.contains("<span class=\"mv\">2.0\u00b0 / 3.0 mm (right forward)</span>"));
    // A shift from 3.0 to 4.0 mm is exactly at the limit and already counts as a change, but it
    // gets the uncertain tone, since it is called neither better nor worse.
    EXPECT_TRUE(
        html.contains("<div class=\"lg-card-delta unc\">&#916; +1.0 mm \u00b7 measurement change</div>"));
    EXPECT_TRUE(
        html.contains("<div class=\"lg-card-delta neg\">&#916; +2.0 mm \u00b7 increase (growth)</div>"));

    // Both scans now have a balance of 100, and the change of 0.0 is called stable. The scale flag
    // in the next line withholds the two cards in millimetres but leaves this percentage in place.
    payload["axialSlices"] = QJsonArray {quadrantSlice(true, 100.0)};
    payload["plausibility"] = QJsonObject {{"suppressStable", true}};
    html = written(sections::writeSecondCardRow, valuesOf(payload));
    EXPECT_TRUE(
        html.contains("<div class=\"lg-card-delta neu\">&#916; balance +0.0% \u00b7 stable (noise band)"));
    EXPECT_EQ(html.count("<div class=\"lg-card-delta neu\">\u2014</div>"), 2); // shift and height withheld

    // A test-retest pair goes further than the scale flag: the balance change is withheld as well.
    payload["testRetest"] = true;
    html = written(sections::writeSecondCardRow, valuesOf(payload));
    EXPECT_TRUE(
        html.contains("<div class=\"lg-card-delta neu\">\u0394 \u2014 \u00b7 no data / not compared</div>"));

    // No slice marked as the summary: the card has no data, the panel's pattern line takes the last slice.
    payload["axialSlices"] = QJsonArray {quadrantSlice(false, 50.0)};
    html = written(sections::writeSecondCardRow, valuesOf(payload));
    EXPECT_TRUE(html.contains("<span class=\"mv\">\u2014</span><span class=\"marr\"> &#8594; </span><span "
                              "class=\"mv\">\u2014</span></div><div class=\"lg-card-delta neu\">"));
    EXPECT_TRUE(html.contains("No quadrant volume data on the summary slice."));
    EXPECT_TRUE(written(sections::writeDecisionPanel, valuesOf(payload))
                    .contains("<p style=\"margin-top:1.2mm\">T2 \u00b7 "));
}

TEST(LongitudinalContextSectionsTest, ComparabilityRowWithoutOkShowsAsFailed)
{
    // The second row has no verdict and a number where text is expected. A missing verdict must
    // not pass for a good one, and the number prints as an empty cell.
    const QJsonObject payload {{"comparability",
        QJsonObject {{"rows",
            QJsonArray {QJsonObject {{"label", "Scale"}, {"value", "1.0 & <2>"}, {"ok", true}},
                QJsonObject {{"label", "Notes"}, {"value", 3}}}}}}};
    const QString html = written(sections::writeComparability, valuesOf(payload));
    EXPECT_TRUE(html.contains(
        "<tr class=\"ok\"><td>Scale</td><td>1.0 &amp; &lt;2&gt;</td><td class=\"st\">&#10003;</td></tr>"));
    EXPECT_TRUE(html.contains("<tr class=\"bad\"><td>Notes</td><td></td><td class=\"st\">&#9888;</td></tr>"));
}

TEST(LongitudinalContextSectionsTest, AgeContextChartNoteAndHelmetRuler)
{
    const QJsonArray scans {
        QJsonObject {{"ageMonths", 4.0}}, QJsonObject {{"ageMonths", 6.0}}, QJsonObject {}};
    // Malformed points are skipped: three elements, a number.
    const QJsonArray trajectory {QJsonArray {4.0, 7.7}, QJsonArray {6.0, 5.9}, QJsonArray {1, 2, 3}, 5};
    // Three scans but two usable points, which is what the note below the chart counts: "2 of 3
    // scans plotted".
    QJsonObject payload {{"scans", scans}, {"ageCvaiTrajectory", trajectory}};
    EXPECT_EQ(sections::ageCvaiPoints(trajectory).size(), 2);
    QString html = written(sections::writeAgeContext, valuesOf(payload));
    EXPECT_TRUE(html.contains("<svg"));
    EXPECT_TRUE(
        html.contains("<div class=\"agectx-sub\">2 of 3 scans plotted with age+CVAI; others omitted.</div>"));
    EXPECT_FALSE(html.contains("Each tick is a scan."));

    // With no points a sentence takes the place of the chart, so the "<svg" that ends the expected
    // text below belongs to the helmet ruler. The ruler is drawn even when the chart cannot be.
    payload["ageCvaiTrajectory"] = QJsonArray {};
    payload["treatment"] = QJsonObject {{"showHelmetRuler", true}, {"helmetWindowText", "4-12 mo <window>"}};
    html = written(sections::writeAgeContext, valuesOf(payload));
    EXPECT_TRUE(
        html.contains("<div class=\"chart-empty\">No scan has both age and CVAI data.</div>"
                      "<div class=\"agectx-sub\">4-12 mo &lt;window&gt; Each tick is a scan.</div><svg"))
        << html.toStdString();
}

TEST(LongitudinalContextSectionsTest, NarrativeHeadingsAreEscapedAndSentenceMarkupKept)
{
    // Sections win over the flat narrative when both are present. The heading is plain text and
    // gets escaped; the sentences already are HTML and are joined with a space as they stand.
    QJsonObject payload {{"narrativeSections",
                             QJsonArray {QJsonObject {{"heading", "1. CVAI < 3.5"},
                                 {"sentences", QJsonArray {"Fell to <b>3.8%</b>.", "Stable."}}}}},
        {"narrative", QJsonArray {"not read"}}};
    QString html = written(sections::writeNarrativeBox, valuesOf(payload));
    EXPECT_TRUE(html.contains("<div class=\"clin-note\"><div class=\"clin-sec\"><b>1. CVAI &lt; 3.5</b> Fell "
                              "to <b>3.8%</b>. Stable.</div>"
                              "</div></div></div>"));
    EXPECT_FALSE(html.contains("not read"));

    payload.remove("narrativeSections");
    // The number is read as an empty string but keeps its place in the join, which is why two
    // spaces stand between the sentences in the expected text.
    payload["narrative"] = QJsonArray {"A <b>1</b>.", 7, "B."};
    html = written(sections::writeNarrativeBox, valuesOf(payload));
    EXPECT_TRUE(html.contains("<div class=\"clin-note\">A <b>1</b>.  B.</div>"));
}

TEST(LongitudinalChartsPageTest, TrendSeriesLeavesMissingScansOutAndShowsLengthsInTheDisplayUnit)
{
    // The text "x" stands for a scan without a value. It becomes NaN and is not dropped, so the
    // third value keeps its place on the axis.
    const QJsonObject series {
        {"diagDiff", QJsonObject {{"unit", "mm"}, {"values", QJsonArray {25.4, "x", 50.8}}}}};
    const QJsonArray scans {QJsonObject {}, QJsonObject {}, QJsonObject {}};
    const LongitudinalDocumentValues v = valuesOf({{"scans", scans}, {"series", series}});
    QList<internal::ChartSeries> s = sections::trendChartSeries(Lang::En, 3, v.diagDiff);
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].name, "Follow-up");
    EXPECT_EQ(s[0].color, "#0f766e");
    ASSERT_EQ(s[0].values.size(), 3);
    EXPECT_DOUBLE_EQ(s[0].values[0], 25.4);
    EXPECT_TRUE(std::isnan(s[0].values[1]));

    // The values were read before the unit changed, yet the series comes out in inches: 50.8 /
    // 25.4 = 2.0. Conversion therefore happens when the series is built, not when the payload is
    // read.
    const testsupport::DisplayUnitScope inches("in");
    s = sections::trendChartSeries(Lang::En, 3, v.diagDiff);
    EXPECT_NEAR(s[0].values[2], 2.0, 1e-9);
}

TEST(LongitudinalChartsPageTest, ScanOrderAxisNoiseBandAndQuadrantCard)
{
    QJsonArray scans = twoScans();
    QJsonObject first = scans[0].toObject(), second = scans[1].toObject();
    // One scan without an age is enough to put the charts on scan order, because that scan would
    // have no place on an age axis.
    first["ageMonths"] = 4.0; // the second has no age
    const QJsonObject volumes {
        {"hasData", true}, {"q1", 9000.0}, {"q2", 8000.0}, {"q3", 7000.0}, {"q4", 6000.0}};
    const QJsonObject slice {{"isSummary", true}, {"perScan", QJsonArray {volumes, volumes}}};
    QJsonObject payload {{"scans", QJsonArray {first, second}},
        {"series", QJsonObject {{"cvai", seriesWith(std::nullopt, 4.0)}}},
        {"axialSlices", QJsonArray {slice}}, {"deltaBasis", QJsonObject {{"deltasAllowed", false}}}};
    QString html = written(sections::writeChartsPage, valuesOf(payload));
    EXPECT_TRUE(html.contains("Scan order"));
    EXPECT_FALSE(html.contains("Age (months)"));
    EXPECT_FALSE(html.contains("Noise band")); // no baseline value
    // The quadrant chart is the fifth card here; in the second half of the test it falls away and
    // four remain.
    EXPECT_EQ(html.count("<div class=\"chart-card\">"), 5);
    EXPECT_EQ(html.count(">T2<"), 1) << "only the current group without a \u0394 basis";
    EXPECT_EQ(html.count(">T1<"), 0);

    // Both aged, a baseline value, and no usable volumes on the current scan.
    second["ageMonths"] = 6.0;
    // The data flag is set, but q1 and q3 are zero and q4 is absent, so the flag alone must not
    // bring up the quadrant card.
    const QJsonObject noVolumes {{"hasData", true}, {"q1", 0.0}, {"q2", 5.0}, {"q3", 0.0}};
    payload["scans"] = QJsonArray {first, second};
    payload["series"] = QJsonObject {{"cvai", seriesWith(5.0, 4.0)}};
    payload["axialSlices"]
        = QJsonArray {QJsonObject {{"isSummary", true}, {"perScan", QJsonArray {volumes, noVolumes}}}};
    html = written(sections::writeChartsPage, valuesOf(payload));
    EXPECT_TRUE(html.contains("Age (months)"));
    // One metric has a baseline value, so one chart can draw a band around it.
    EXPECT_EQ(html.count("Noise band"), 1);
    EXPECT_EQ(html.count("<div class=\"chart-card\">"), 4);
    // With the quadrant card gone, the chart note has to be the last thing on the page and the
    // closing tags must still balance.
    EXPECT_TRUE(html.endsWith("the green band the normal range.</div></div>"));
}

namespace {

// The scans have labels T1 to Tn and nothing else, so a picture caption built from them shows a
// dash for the date.
QJsonArray labelledScans(int n)
{
    QJsonArray scans;
    for (int i = 0; i < n; ++i)
        scans.append(QJsonObject {{"label", QStringLiteral("T%1").arg(i + 1)}});
    return scans;
}

} // namespace

TEST(LongitudinalPicturePagesTest, ViewsPagesHoldThreeScansAndEndWithTheMirrorRow)
{
    QJsonArray scans = labelledScans(7);
    QJsonObject third = scans[2].toObject();
    third["viewsLocal"] = true;
    // T3 has a local capture and also needs alignment: its caption must carry the badge while a
    // notice takes the place of the views.
    third["needsAlignment"] = true;
    scans[2] = third;
    QJsonObject last = scans[6].toObject();
    last["mirror"]
        = QJsonObject {{"img", "data:image/png;base64,AA"}, {"maxDiffMm", 4.26}, {"region", "back <left>"}};
    scans[6] = last;
    // Views exist for T1 alone. The "%1" in the address looks like a placeholder of QString::arg
    // and would be replaced if the finished markup went through another arg call.
    const QJsonArray views {QJsonObject {{"front", "data:image/png;base64,%1"}}};
    const QString html = written(
        sections::writeViewsPages, valuesOf({{"scans", scans}, {"images", QJsonObject {{"views", views}}}}));
    // Seven scans at three to a page make pages of 3, 3 and 1; the mirror row follows T7 on the
    // last one and opens no page of its own.
    EXPECT_EQ(html.count("<div class=\"views-page\">"), 3);
    EXPECT_EQ(html.count("</div><div class=\"views-page\"><div class=\"views-page-title\">MODEL VIEWS"), 2);
    EXPECT_TRUE(html.contains("<img src=\"data:image/png;base64,%1\"/>")); // joined as it is
    EXPECT_TRUE(
        html.contains("T3 \u00b7 \u2014 <span class=\"lg-tl-badge local\">local capture</span></div>"));
    EXPECT_TRUE(html.contains("Alignment required \u2014 no view rendered"));
    const qsizetype mirror = html.indexOf("SYMMETRY MIRROR");
    EXPECT_GT(mirror, html.indexOf("T7 \u00b7 "));
    EXPECT_TRUE(
        html.contains("<div class=\"mi-lbl\">T7 \u00b7 max diff 4.3 mm \u00b7 back &lt;left&gt;</div>"));
    // Once one scan has a mirror image the row covers the others too, with a placeholder for T1.
    // If no scan has one, as in the last check, the row is left out.
    EXPECT_TRUE(html.contains(
        "<div class=\"mi-placeholder\">No contour</div><div class=\"mi-lbl\">T1 \u00b7 \u2014</div>"));
    EXPECT_TRUE(html.endsWith("</div></div>"));
    EXPECT_FALSE(
        written(sections::writeViewsPages, valuesOf({{"scans", labelledScans(2)}})).contains("MIRROR"));
}

TEST(LongitudinalPicturePagesTest, PhotoPageSkipsSliceCapturesAndPhotosWithoutImage)
{
    // The outer index is the scan. The first group keeps two of its four photos, losing the slice
    // capture and the one with an empty address; the second group is empty and must not print a
    // heading.
    const QJsonArray photos {QJsonArray {QJsonObject {{"name", "front"}, {"url", "data:a"}},
                                 QJsonObject {{"name", "slice+40"}, {"url", "data:b"}},
                                 QJsonObject {{"name", "ear <close>"}, {"url", "data:c"}},
                                 QJsonObject {{"name", "back"}, {"url", ""}}},
        QJsonArray {}, QJsonArray {QJsonObject {{"name", "top"}, {"url", "data:d"}}}};
    const QString html
        = written(sections::writePhotoPage, valuesOf({{"scans", labelledScans(2)}, {"photos", photos}}));
    EXPECT_EQ(html.count("photo-compare-heading"), 1); // the third group has no scan
    EXPECT_EQ(html.count("<div class=\"photo-cell\">"), 2);
    // A known photo name is replaced by its label in the report language; an unknown one is
    // printed as it was stored, but escaped.
    EXPECT_TRUE(html.contains("<img src=\"data:a\"/><div class=\"photo-cell-lbl\">FRONT</div>"));
    EXPECT_TRUE(html.contains("<div class=\"photo-cell-lbl\">ear &lt;close&gt;</div>"));
    EXPECT_FALSE(html.contains("data:b"));
}

namespace {

// The slab starts 10 mm below the nominal height, so the level at 10 mm starts at 0; that is the
// one captioned as ear plane in the layout test.
QJsonObject sliceLevel(int nominalMm, const QJsonArray& perScan)
{
    return {{"nominalMm", nominalMm}, {"slabFromMm", nominalMm - 10}, {"perScan", perScan}};
}

} // namespace

TEST(LongitudinalSlicePagesTest, CardsPerPageAndDeltaColumns)
{
    // The levels hold no measurements, so these counts depend on the number of scans and levels
    // alone.
    const auto pagesOf = [](int scans, int levels) {
        QJsonArray slices;
        for (int i = 0; i < levels; ++i)
            slices.append(sliceLevel(10 * (i + 1), {}));
        return written(
            sections::writeSlicePages, valuesOf({{"scans", labelledScans(scans)}, {"axialSlices", slices}}));
    };
    // More scans make wider cards, so fewer fit on a page: five levels take two pages with four
    // scans and three pages with five. The legend is printed once for all pages.
    const QString four = pagesOf(4, 5);
    EXPECT_EQ(four.count("<div class=\"slice-page\">"), 2);
    EXPECT_EQ(four.count("<div class=\"leg-bar\">"), 1);
    EXPECT_TRUE(four.contains("<th>\u0394 Base</th><th>\u0394 Prev</th>"));
    const QString five = pagesOf(5, 5);
    EXPECT_EQ(five.count("<div class=\"slice-page\">"), 3);
    const QString two = pagesOf(2, 1);
    // With two scans the base and the previous scan are the same, so one change column replaces
    // the two.
    EXPECT_TRUE(two.contains("<th>\u0394 T1\u2192T2</th></tr>"));
    EXPECT_TRUE(two.contains("Slice +10 mm (ear plane)</div>")); // no head top: no level name
}

TEST(LongitudinalSlicePagesTest, ChangeCellsFollowTheClinicalDirection)
{
    const auto scanRow = [](double ci, double cva, double cvai, double circumference) {
        return QJsonObject {{"hasData", true}, {"ci", ci}, {"cva", cva}, {"cvai", cvai},
            {"circumference", circumference}, {"ap", 0.0}};
    };
    QJsonArray scans = twoScans();
    // The classes follow the meaning of a change and not its sign: the index falling from 86 to 84
    // and the circumference growing from 400 to 404 both get "neg". A zero is a real result for
    // the diagonal difference but means no measurement for a length.
    const QJsonArray perScan {scanRow(86, 3.0, 7.0, 400), scanRow(84, 0.0, 6.0, 404)};
    QJsonObject payload {{"scans", scans}, {"deltaBasis", QJsonObject {{"deltasAllowed", true}}},
        {"axialSlices", QJsonArray {sliceLevel(40, perScan)}}};
    // Cuts out one table row, without its closing tag, so endsWith looks at the last cell. The
    // label is matched as a prefix, so "CVA" alone would also fit the CVAI row.
    const auto rowOf = [](const QString& html, const QString& label) {
        const qsizetype at = html.indexOf(QStringLiteral("<tr><td>") + label);
        return html.mid(at, html.indexOf(QStringLiteral("</tr>"), at) - at);
    };
    QString html = written(sections::writeSlicePages, valuesOf(payload));
    EXPECT_TRUE(rowOf(html, "CI (%)").endsWith("<td class=\"vd neg\">-2.0</td>")) << html.toStdString();
    EXPECT_TRUE(rowOf(html, "CVA diagonal diff.").contains("<td class=\"vv\">0.0</td>")); // a measured 0
    EXPECT_TRUE(rowOf(html, "CVAI (%)").endsWith("<td class=\"vd neg\">-1.0</td>")); // into a lower band
    EXPECT_TRUE(rowOf(html, "Circumference").endsWith("<td class=\"vd neg\">+4.0</td>"));
    EXPECT_TRUE(rowOf(html, "AP").contains("<td class=\"vmuted\">\u2014</td>")); // 0 is no length

    // Doubtful scale makes the change of a length uncertain but leaves the cephalic index alone,
    // which is a ratio of two lengths.
    payload["plausibility"] = QJsonObject {{"suppressStable", true}};
    html = written(sections::writeSlicePages, valuesOf(payload));
    EXPECT_TRUE(rowOf(html, "Circumference").endsWith("<td class=\"vd unc\">+4.0</td>"));
    EXPECT_TRUE(rowOf(html, "CI (%)").endsWith("<td class=\"vd neg\">-2.0</td>"));

    payload.remove("plausibility");
    QJsonObject second = scans[1].toObject();
    // Two scans of the same day cannot show a development, so even the change of the ratio turns
    // uncertain while its number stays. The previous flag was removed first to keep the two
    // reasons apart.
    second["scanDate"] = scans[0].toObject()["scanDate"]; // a same-day retest
    payload["scans"] = QJsonArray {scans[0], second};
    html = written(sections::writeSlicePages, valuesOf(payload));
    EXPECT_TRUE(rowOf(html, "CI (%)").endsWith("<td class=\"vd unc\">-2.0</td>"));

    // The stronger rule wins: without a basis the number itself disappears, although the scans
    // still share a date.
    payload["deltaBasis"] = QJsonObject {{"deltasAllowed", false}};
    html = written(sections::writeSlicePages, valuesOf(payload));
    EXPECT_TRUE(rowOf(html, "CI (%)").endsWith("<td class=\"vd neu\">\u2014</td>"));
    EXPECT_TRUE(html.contains("\u0394 basis is current \u2014 overlay not drawn"));
}

TEST(LongitudinalSlicePagesTest, CvaiAndCephalicIndexChangeClasses)
{
    struct Case {
        // A function pointer lets one table serve both classifiers, which take the earlier value
        // first.
        int (*classify)(double, double);
        double earlier, later;
        int expected;
    };
    // By these rows 2 is a change for the better, 3 one for the worse, 1 stable and 0 no verdict.
    // CVAI from 4.0 to 6.1 stays in its band but rises by 2.1 points, enough for 3, while 7.0 to
    // 8.5 rises by 1.5 and stays at 1. A negative earlier value is no measurement and gives 0.
    const Case cases[] = {
        {classifyCvaiChange, 7.0, 6.0, 2}, // a lower band
        {classifyCvaiChange, 7.0, 8.5, 1}, // same band, under 2 points
        {classifyCvaiChange, 4.0, 6.1, 3},
        {classifyCvaiChange, -1.0, 6.0, 0},
        {classifyCephalicIndexChange, 86, 84, 2},
        {classifyCephalicIndexChange, 90, 88.6, 1},
        {classifyCephalicIndexChange, 80, 86, 3},
        {classifyCephalicIndexChange, 80, 82, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.classify(c.earlier, c.later), c.expected) << c.earlier << " -> " << c.later;
}

TEST(LongitudinalGuidePageTest, GlossaryNotesAndFooterInTheReportLanguage)
{
    const QString en = written(sections::writeGuidePage, valuesOf({{"generatedAt", "2026-12-20"}}));
    // Fixes the number of glossary rows, so adding or removing an abbreviation means changing this
    // count as well.
    EXPECT_EQ(en.count("<td class=\"abbr\">"), 11);
    EXPECT_TRUE(en.contains("CVAI \u00b10.5 points"));
    EXPECT_TRUE(en.contains("on 20/12/2026.</div></div></div>"));

    ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
    const QString tr = written(sections::writeGuidePage, valuesOf({{"generatedAt", "2026-12-20"}}, Lang::Tr));
    EXPECT_TRUE(tr.contains("0,5"));
    // Searches the complete HTML and not just the notes, so a style value of 0.5 on this page
    // would fail the check too.
    EXPECT_FALSE(tr.contains("0.5"));
    EXPECT_TRUE(tr.contains("20.12.2026"));
}
