/*
 * Checks the small builders behind the patient block and the KPI cards by comparing their HTML or
 * text with literal strings. Most tests pass hand-made values straight to a builder; the patient
 * block tests instead fill a ScanReportModel, point a ReportPageContext at it and read single
 * cells back with cellValue. The context holds only a pointer, so a test can edit the model and
 * render again with the same context. Expected numbers use a decimal point except inside a
 * DecimalSeparatorScope.
 */
#include "reports/cranial/PatientKpiPieces.h"

#include "reports/cranial/ScanReportModel.h"
#include "reports/longitudinal/MetricDelta.h"
#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

using namespace cranialreport;

namespace {

// Printed wherever a value is absent, such as a blank physician name or an unknown birth date.
const QString kDash = QStringLiteral("\u2014");

// Returns the raw markup of the cell, so entities such as &amp; stay escaped. An absent label
// gives "<missing>", which cannot be mistaken for an empty cell or for the dash.
QString cellValue(const QString& html, const QString& label)
{
    // The tags on both sides belong to the search text, so only a complete label matches: "Clinic"
    // would not find a cell labelled "Clinic name".
    const qsizetype at = html.indexOf(QStringLiteral("<span>") + label + QStringLiteral("</span><b>"));
    if (at < 0)
        return QStringLiteral("<missing>");
    // The 3 skips the characters of "<b>", which leaves from on the first character of the value.
    const qsizetype from = html.indexOf(QStringLiteral("<b>"), at) + 3;
    return html.mid(from, html.indexOf(QStringLiteral("</b>"), from) - from);
}

} // namespace

// One model is changed step by step, so each render depends on the fields set before it.
TEST(PatientKpiPiecesTest, PatientBlockAndScanStrip)
{
    ScanReportModel model;
    model.patient.fullName = QStringLiteral("  Ada <Lovelace> ");
    model.patient.birthDate = QDate(2025, 1, 1);
    model.patient.evalDate = QDate(2025, 3, 11);
    // A name made only of spaces counts as missing and prints the dash; notes made only of spaces
    // drop their whole block.
    model.patient.doctorName = QStringLiteral("   ");
    model.patient.notes = QStringLiteral("  ");
    ReportPageContext context;
    context.model = &model;
    context.lang = Lang::En;
    context.clinicName = QStringLiteral("Clinic & Co");

    QString html = patientBlockHtml(context);
    EXPECT_EQ(cellValue(html, QStringLiteral("Full name")), QStringLiteral("Ada &lt;Lovelace&gt;"));
    EXPECT_EQ(cellValue(html, QStringLiteral("Date of birth")), QStringLiteral("01/01/2025"));
    // 1 January to 1 March is two full months, and 11 March adds 10 days.
    EXPECT_EQ(cellValue(html, QStringLiteral("Age at scan")),
        QStringLiteral("2 months 10 days")); // evaluation date
    EXPECT_EQ(cellValue(html, QStringLiteral("Physician")), kDash);
    EXPECT_EQ(cellValue(html, QStringLiteral("Clinic")), QStringLiteral("Clinic &amp; Co"));
    EXPECT_FALSE(html.contains(QStringLiteral("class=\"notes\"")));

    model.isComparison = true;
    // Anonymising hides the birth date and the scan label, yet the age is still worked out from
    // the birth date.
    model.patient.anonymised = true;
    // With no evaluation date the age is taken at the current scan's date: 1 January to 1 February
    // gives 1 month and 0 days.
    model.patient.evalDate = QDate();
    model.patient.notes = QStringLiteral(" a < b ");
    model.current.label = QStringLiteral("Scan <2>");
    model.current.scanDate = QDate(2025, 2, 1);
    html = patientBlockHtml(context);
    EXPECT_EQ(cellValue(html, QStringLiteral("Date of birth")), kDash);
    EXPECT_EQ(cellValue(html, QStringLiteral("Age at current scan")), QStringLiteral("1 months 0 days"));
    EXPECT_TRUE(html.endsWith(QStringLiteral("<div class=\"notes\"><b>Note:</b> a &lt; b</div>")));
    EXPECT_EQ(
        scanStripCell(model, Lang::En, model.current, QStringLiteral("Current scan"), QStringLiteral("curr")),
        QStringLiteral("<div class=\"sp curr\"><span>Current scan</span><b>01/02/2025</b><em>1 months 0 days "
                       "\u00b7 \u2014</em></div>"));
    // The label is user text, so once it may be shown again its angle brackets must come out
    // escaped.
    model.patient.anonymised = false;
    EXPECT_TRUE(
        scanStripCell(model, Lang::En, model.current, {}, {}).contains(QStringLiteral("Scan &lt;2&gt;")));
    // A scan known only by its upload date says so, as the follow-up report does.
    model.current.dateFromUpload = true;
    EXPECT_TRUE(
        scanStripCell(model, Lang::En, model.current, {}, {})
            .contains(QStringLiteral("<b>01/02/2025 (%1)</b>").arg(reportText(Lang::En, "crp_upload_date"))));
    model.current.dateFromUpload = false;

    // The scan date is still known here, but without a birth date there is no age to print.
    model.patient.birthDate = QDate();
    EXPECT_EQ(cellValue(patientBlockHtml(context), QStringLiteral("Age at current scan")), kDash);
}

// Known words are translated from either source language, unknown text is only trimmed, and empty
// text becomes the dash.
TEST(PatientKpiPiecesTest, SexIsPrintedInTheReportLanguage)
{
    struct Case {
        const char* entered;
        Lang language;
        const char* label;
        const char* printed;
    };
    // The record dialog stores the Turkish words; other sources give free text.
    const Case cases[] = {
        {"Erkek", Lang::En, "Sex", "Male"},
        {"Kad\u0131n", Lang::En, "Sex", "Female"},
        {"Di\u011fer", Lang::En, "Sex", "Other"},
        {"Erkek", Lang::It, "Sesso", "Maschio"},
        {"female", Lang::Tr, "Cinsiyet", "Kad\u0131n"},
        {"Other", Lang::It, "Sesso", "Altro"},
        {" intersex ", Lang::En, "Sex", "intersex"},
        {"", Lang::En, "Sex", "\u2014"},
    };
    for (const Case& c : cases) {
        ScanReportModel model;
        model.patient.gender = QString::fromUtf8(c.entered);
        ReportPageContext context;
        context.model = &model;
        context.lang = c.language;
        EXPECT_EQ(
            cellValue(patientBlockHtml(context), QString::fromUtf8(c.label)), QString::fromUtf8(c.printed))
            << c.entered << " in " << c.label;
    }
}

TEST(PatientKpiPiecesTest, SmallTexts)
{
    ScanReportSliceRow row;
    row.cvai = 4.26;
    EXPECT_EQ(cvaiPercentText(Lang::En, &row), QStringLiteral("4.3%"));
    {
        // The comma applies only inside this block; the checks after it expect the point again.
        ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
        EXPECT_EQ(cvaiPercentText(Lang::Tr, &row), QStringLiteral("%4,3"));
    }
    EXPECT_EQ(cvaiPercentText(Lang::En, nullptr), kDash);
    EXPECT_EQ(fromToText({}, QStringLiteral("b")), QStringLiteral("\u2014 \u2192 b"));

    // The last argument decides the level name: with 120 the levels 40 and 30 are named
    // differently, while with 1 no name is given and only the height above the ear plane remains.
    EXPECT_EQ(sliceLevelLabel(40, Lang::En, 120), QStringLiteral("Temporal level \u00b7 ear plane +40 mm"));
    EXPECT_EQ(sliceLevelLabel(30, Lang::En, 120), QStringLiteral("Above-ear level \u00b7 ear plane +30 mm"));
    EXPECT_EQ(sliceLevelLabel(30, Lang::En, 1), QStringLiteral("ear plane +30 mm"));

    ScanReportSliceRow previous;
    previous.circumference = 401.26;
    // The member pointer selects which field is read from both rows; the null row becomes the
    // dash.
    EXPECT_EQ(valuePairText(&previous, nullptr, &ScanReportSliceRow::circumference, true),
        QStringLiteral("401.3<i>\u2192</i>\u2014"));
    // Zero carries no sign, while positive values get an explicit plus.
    EXPECT_EQ(signedNumberText(0.0), QStringLiteral("0.0"));
    EXPECT_EQ(signedNumberText(1.26), QStringLiteral("+1.3"));
    EXPECT_EQ(signedLengthText(-2.0), QStringLiteral("-2.0"));
}

TEST(PatientKpiPiecesTest, DeltaLineClassAndWording)
{
    struct Case {
        int kind;
        int tone;
        bool samePlane;
        bool classChanged;
        bool sameDay;
        bool scaleWarning;
        const char* cssClass;
        const char* wording;
    };
    // The rows fix which condition wins. Same day turns tone 2 from "neg" into "unc", and for kind
    // 1 the scale warning beats even that. Kind 2 ignores the warning and stays "improving".
    const Case cases[] = {
        {0, 2, true, false, false, false, "neg", "improving"},
        {0, 3, true, false, false, false, "pos", "worsening"},
        {0, 1, true, false, false, false, "unc", "measurement change"},
        {0, 0, true, true, false, false, "neu", "class boundary"},
        {0, 2, true, false, true, false, "unc", "same day"},
        {1, 2, true, false, true, true, "neu", "not comparable"},
        {3, 0, true, false, false, true, "neu", "not comparable"},
        {2, 2, true, false, false, true, "neg", "improving"},
        {0, 1, false, false, false, false, "unc", "direction uncertain"},
    };
    for (const Case& c : cases) {
        MetricDelta d;
        d.kind = c.kind;
        d.available = true;
        // The delta is the same in each case, so the class can only come from the tone and the
        // flags, not from the sign of the number.
        d.delta = -1.0;
        d.tone = c.tone;
        d.samePlane = c.samePlane;
        d.classChanged = c.classChanged;
        const QString html = kpiDeltaHtml(d, QStringLiteral("%"), c.sameDay, c.scaleWarning, Lang::En, false);
        EXPECT_TRUE(html.startsWith(
            QStringLiteral("<div class=\"kpi-d %1\">\u0394 -1.0 % \u00b7 ").arg(QLatin1String(c.cssClass))))
            << html.toStdString();
        EXPECT_TRUE(html.contains(QLatin1String(c.wording), Qt::CaseInsensitive)) << html.toStdString();
    }
    // A default delta prints the dash and stays neutral even with both flags set.
    EXPECT_TRUE(kpiDeltaHtml(MetricDelta {}, QStringLiteral("%"), true, true, Lang::En, false)
                    .startsWith(QStringLiteral("<div class=\"kpi-d neu\">\u0394 \u2014 \u00b7 ")));
}

TEST(PatientKpiPiecesTest, WhoPercentile)
{
    // 46.1 cm at 12 months is the median for sex code 1, so z is 0 and the marker stands in the
    // middle of the bar.
    const QString median = whoHeadCircumferenceHtml(1, Lang::En, 46.1, 12.0);
    EXPECT_TRUE(median.contains(QStringLiteral("WHO \u2248 P50 \u00b7 z 0.0")));
    EXPECT_TRUE(median.contains(QStringLiteral("<b style=\"left:50.00%\"></b>")));
    // 6.5 months: median 43.65, SD 1.30 -> 43.65 + 1.30 is z = +1.0.
    EXPECT_TRUE(
        whoHeadCircumferenceHtml(1, Lang::En, 44.95, 6.5).contains(QStringLiteral("P84 \u00b7 z +1.0")));
    // An age of exactly 24 months is still accepted; 24.01 below is not.
    EXPECT_TRUE(whoHeadCircumferenceHtml(0, Lang::En, 47.2, 24.0).contains(QStringLiteral("P50")));
    // 44.9 - 4 * 1.36 = 39.46 cm lies four standard deviations below the median, where the
    // percentile rounds to 0.
    const QString low = whoHeadCircumferenceHtml(0, Lang::En, 44.9 - 4 * 1.36, 12.0);
    EXPECT_TRUE(low.contains(QStringLiteral("P0 \u00b7 z -4.0")));
    // The range text appears for an age just past the end, and also for 24.9 cm and 65.0 cm at a
    // valid age.
    for (const auto& [sex, cm, age] :
        {std::tuple {1, 46.0, 24.01}, std::tuple {1, 24.9, 12.0}, std::tuple {1, 65.0, 12.0}})
        EXPECT_TRUE(
            whoHeadCircumferenceHtml(sex, Lang::En, cm, age).contains(QStringLiteral("0\u201324 months")));
    // A sex or an age of -1 means unknown and asks for the missing data.
    EXPECT_TRUE(whoHeadCircumferenceHtml(-1, Lang::En, 46, 12).contains(QStringLiteral("required")));
    EXPECT_TRUE(whoHeadCircumferenceHtml(1, Lang::En, 46, -1).contains(QStringLiteral("required")));
}

TEST(PatientKpiPiecesTest, KpiCardFillsEveryFieldOnce)
{
    // "%1" and "%2" inside the values must survive unchanged. Filling the template with chained
    // arg() calls would replace them with later fields.
    KpiCard card {QStringLiteral("CVAI"), QStringLiteral("hint"), QStringLiteral("%1 4.0"),
        QStringLiteral("%"), {}, QStringLiteral("<d/>"), QStringLiteral("<x/>"), QStringLiteral("meaning %2"),
        QStringLiteral("ok")};
    const QString html = kpiCardHtml(card);
    EXPECT_EQ(html,
        QStringLiteral("<div class=\"kpi ok\"><div class=\"kpi-t\">CVAI</div><div class=\"kpi-h\">hint</div>"
                       "<div class=\"kpi-v\"><b>%1 4.0</b><span>%</span></div><d/><x/><div "
                       "class=\"kpi-m\">meaning %2</div></div>"));
    // The chip gets its own div just before the delta line; with no chip, as above, that div is
    // left out altogether.
    card.chipHtml = QStringLiteral("<span/>");
    EXPECT_TRUE(kpiCardHtml(card).contains(QStringLiteral("<div class=\"kpi-c\"><span/></div><d/>")));
}
