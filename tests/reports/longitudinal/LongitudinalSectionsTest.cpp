#include "reports/longitudinal/LongitudinalSections.h"

#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace cranialreport;

namespace {

LongitudinalDocumentValues valuesOf(const QJsonObject& payload, Lang language = Lang::En)
{
    return readLongitudinalDocumentValues(payload, language);
}

QString written(
    void (*write)(const LongitudinalDocumentValues&, QString&), const LongitudinalDocumentValues& v)
{
    QString out;
    write(v, out);
    return out;
}

QJsonArray twoScans()
{
    return {QJsonObject {{"label", "T1"}, {"scanDate", "2025-05-04"}, {"isBaseline", true}},
        QJsonObject {{"label", "T2"}, {"scanDate", "2025-07-04"}, {"isCurrent", true}}};
}

} // namespace

TEST(LongitudinalHeaderSectionsTest, AlertsAreRedBeforeAmberEscapedAndWithoutEmptyOnes)
{
    const QJsonObject payload {{"scans", twoScans()},
        {"mirror", QJsonObject {{"conflict", false}, {"warning", "Mirror <side> & check"}}},
        {"plausibility", QJsonObject {{"suppressStable", true}, {"warning", "scale"}}},
        {"comparability", QJsonObject {{"mismatch", true}, {"warnings", QJsonArray {"w1", "", "w3"}}}},
        {"deltaBasis", QJsonObject {{"deltasAllowed", false}, {"warning", "basis"}}}, {"testRetest", true},
        {"testRetestNotice", "same day"}, {"scanDateEditedLabels", QJsonArray {"T2", "T3"}}};
    const sections::AlertMessages m = sections::alertMessages(valuesOf(payload));
    EXPECT_EQ(m.bad, QStringList({"scale", "w1", "w3"}));
    EXPECT_EQ(m.warn,
        QStringList({"Mirror <side> & check", "basis", "same day",
            "Acquisition date edited manually for T2, T3 (upload date kept as audit trail)."}));
    const QString html = written(sections::writeAlerts, valuesOf(payload));
    EXPECT_TRUE(html.startsWith("<div class=\"lg-alert bad\">scale</div>"));
    EXPECT_TRUE(html.contains("<div class=\"lg-alert warn\">Mirror &lt;side&gt; &amp; check</div>"));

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
    scans[1] = QJsonObject {{"label", "T<2>"}, {"scanDate", "2025-07-04"}, {"isBaseline", true},
        {"dateIsFallback", true}, {"dateSourceLabel", "upload"}};
    const QJsonObject payload {{"scans", scans},
        {"patient",
            QJsonObject {{"fullName", " Ada & Co "}, {"birthDate", "2025-01-02"}, {"anonymised", true}}},
        {"treatment", QJsonObject {{"text", ""}}}, {"followUpText", "8 weeks"}};
    const QString html = written(sections::writeTopRow, valuesOf(payload));
    EXPECT_TRUE(html.contains(sections::patientFieldHtml("Full Name", "Ada &amp; Co")));
    EXPECT_TRUE(html.contains(sections::patientFieldHtml("Physician", "\u2014")));
    // Anonymised: no birth date, the age at the current scan remains.
    EXPECT_TRUE(html.contains(sections::patientFieldHtml("Birth Date / Age", "\u2014 (6 months 2 days)")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(
        sections::patientFieldHtml("Baseline Scan (\u0394 basis)", "T&lt;2&gt; \u00b7 04/07/2025 (upload)")));
    EXPECT_TRUE(html.contains(sections::patientFieldHtml("Treatment context", "")));
    EXPECT_TRUE(html.contains("FIRST SCAN</div><div class=\"oz-val\">T1 \u00b7 04/05/2025</div>"));
    EXPECT_TRUE(
        html.contains("LAST SCAN</div><div class=\"oz-val\">T&lt;2&gt; \u00b7 04/07/2025 (upload)</div>"));
    EXPECT_TRUE(html.contains("SCAN COUNT</div><div class=\"oz-val\">2</div>"));
    EXPECT_TRUE(html.contains("FOLLOW-UP DURATION</div><div class=\"oz-val\">8 weeks</div>"));
}

TEST(LongitudinalHeaderSectionsTest, StampAndHeaderWithoutLogos)
{
    LongitudinalDocumentValues v = valuesOf({{"scans", twoScans()}, {"generatedAt", "2026-12-20"},
        {"patient", QJsonObject {{"clinicName", " A&B "}}}});
    v.brandLogoUri.clear();
    EXPECT_EQ(written(sections::writeClinicStamp, v),
        "<div class=\"clinic-logo-stamp\"><div class=\"clinic-logo-name\">A&amp;B</div></div>");
    const QString header = written(sections::writeHeader, v);
    EXPECT_TRUE(header.contains("color:#fff;font-weight:800;font-size:9px;\">O</div>"));
    EXPECT_TRUE(header.contains("Longitudinal Follow-up (2 scans)"));
    EXPECT_TRUE(header.contains("<div class=\"hdr-badge-val\">20/12/2026</div>"));
}

TEST(LongitudinalHeaderSectionsTest, TimelineChips)
{
    const QJsonArray scans {
        QJsonObject {{"label", "T1"}, {"isBaseline", true}, {"isCurrent", true}, {"sliceRowsLocal", true},
            {"needsAlignment", true}, {"ageMonths", 4.26}, {"scanDate", "2025-05-04"}, {"color", "#94a3b8"},
            {"snapshotId", "abcdefghijkl"}, {"panelLabel", "P"}},
        QJsonObject {
            {"label", "T2"}, {"ageMonths", -1.0}, {"scanDate", "2025-07-04"}, {"snapshotId", "abcd"}},
        QJsonObject {{"label", "T3"}}};
    const QString en = written(sections::writeTimeline, valuesOf({{"scans", scans}}));
    EXPECT_EQ(en.count("<div class=\"lg-tl-item\">"), 3);
    EXPECT_EQ(en.count("lg-tl-arrow"), 2);
    EXPECT_TRUE(en.contains("style=\"background:#94a3b8\""));
    EXPECT_TRUE(en.contains("<div class=\"lg-tl-lbl\">T1<span class=\"lg-tl-badge\">\u0394 basis</span>"
                            "<span class=\"lg-tl-badge\">current</span><span class=\"lg-tl-badge local\">"));
    EXPECT_TRUE(en.contains("<span class=\"lg-tl-badge bad\">alignment required</span></div>"));
    // No birth date: the payload's age in months, in the report language.
    EXPECT_TRUE(en.contains("04/05/2025 \u00b7 4.3 mo \u00b7 P \u00b7 snap abcdefgh</div>"));
    EXPECT_TRUE(en.contains("04/07/2025 \u00b7 snap abcd</div>")); // no age for -1
    EXPECT_TRUE(en.contains("style=\"background:#0f766e\"></span><div class=\"lg-tl-txt\"><div "
                            "class=\"lg-tl-lbl\">T3</div><div class=\"lg-tl-sub\">\u2014</div>"));

    ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
    const QString tr = written(sections::writeTimeline, valuesOf({{"scans", scans}}, Lang::Tr));
    EXPECT_TRUE(tr.contains("04.05.2025 \u00b7 4,3 ay")) << tr.toStdString();

    EXPECT_EQ(written(sections::writeTimeline, valuesOf({})), "<div class=\"lg-timeline\"></div>");
}
