/*
 * Checks the two-page summary for parents by searching its HTML for texts, colours and step marks.
 * Fixtures build a one-scan or two-scan model, each test adjusts a few fields, and
 * parentSummaryHtml() renders it again. stepMarks() and changeBox() cut out the two parts that
 * depend on the scan values: the severity scale and the comparison with the previous scan. Both
 * rely on the exact markup, so they must change along with it.
 */
#include "reports/cranial/ParentSummary.h"

#include "ReportModelFixtures.h"
#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace cranialreport;
using namespace reportfixtures;

namespace {

/// "3:now" for each marked step: the step number and its marks.
QStringList stepMarks(const QString& html)
{
    // The first capture is " on" for a highlighted step and goes into the result unchanged, so a
    // current step reads "3 on:now" and a previous one "4:before". Steps with neither highlight
    // nor label are counted but not listed, which keeps the numbers equal to the positions on the
    // scale.
    QStringList marks;
    const QRegularExpression re(
        QStringLiteral("<div class=\"step( on)?\" style=\"--c:[^\"]*\"><i></i><span>[^<]*"
                       "</span>((?:<em[^>]*>[^<]*</em>)*)</div>"));
    int step = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        ++step;
        QString emText = m.captured(2);
        // Strips the em tags and keeps their words; several labels on one step would be joined
        // without a separator.
        emText.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        if (!m.captured(1).isEmpty() || !emText.isEmpty())
            marks << QStringLiteral("%1%2:%3").arg(step).arg(m.captured(1)).arg(emText);
    }
    return marks;
}

QString changeBox(const QString& html)
{
    // Takes the text up to the first closing div, which is enough while the box holds no nested
    // div. An empty result means that there is no box, and the tests use it that way.
    const qsizetype at = html.indexOf(QStringLiteral("<div class=\"chg\""));
    return at < 0 ? QString() : html.mid(at, html.indexOf(QStringLiteral("</div>"), at) - at);
}

} // namespace

TEST(ParentSummaryTest, VerdictStepsForOneScan)
{
    struct Case {
        double cvai;
        const char* headlineKey;
        const char* colour;
        QStringList marks;
        const char* nextKey;
    };
    // The values include band edges: 3.5 already belongs to step 2 and 7.0 to step 3, so a lower
    // limit counts as part of its band. The closing advice changes between 5.0 and 7.0, that is,
    // from moderate asymmetry upwards.
    const Case cases[] = {
        {2.0, "cpr_the_head_shape_looks_symmetrical", "#16a34a", {"1 on:now"},
            "cpr_with_mild_or_normal_results_follow"},
        {3.5, "cpr_there_is_mild_asymmetry_in_the", "#ca8a04", {"2 on:now"},
            "cpr_with_mild_or_normal_results_follow"},
        {5.0, "cpr_there_is_mild_asymmetry_in_the", "#ca8a04", {"2 on:now"},
            "cpr_with_mild_or_normal_results_follow"},
        {7.0, "cpr_there_is_moderate_asymmetry_in_the", "#ea580c", {"3 on:now"},
            "cpr_only_your_doctor_decides_whether_a"},
        {12.0, "cpr_there_is_marked_asymmetry_in_the", "#dc2626", {"5 on:now"},
            "cpr_only_your_doctor_decides_whether_a"},
        // The no-data CVAI: the level-0 verdict, no step marked.
        {-1.0, "cpr_not_enough_measurements_for_an_assessment", "#64748b", {},
            "cpr_with_mild_or_normal_results_follow"},
    };
    for (const Case& c : cases) {
        const QString html = parentSummaryHtml(singleModel(row(40, c.cvai)), Lang::En);
        EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"res-t\" style=\"color:%1\">%2</div>")
                                      .arg(QLatin1String(c.colour), en(c.headlineKey))))
            << c.cvai;
        EXPECT_EQ(stepMarks(html), c.marks) << c.cvai;
        EXPECT_TRUE(html.contains(en(c.nextKey))) << c.cvai;
        EXPECT_TRUE(changeBox(html).isEmpty()) << c.cvai;
        EXPECT_EQ(html.count(QStringLiteral("<section class=\"page parent\">")), 2);
    }
}

TEST(ParentSummaryTest, ComparisonMarksAndChangeBox)
{
    ScanReportModel model = abModel(9.0, 5.0);
    QString html = parentSummaryHtml(model, Lang::En);
    // Marks come out in scale order, not in time order, so the current 5.0 on step 2 precedes the
    // previous 9.0 on step 4.
    EXPECT_EQ(stepMarks(html), (QStringList {"2 on:now", "4:before"}));
    QString box = changeBox(html);
    EXPECT_TRUE(box.contains(en("cpr_compared_with_the_previous_scan_the")));
    EXPECT_TRUE(box.contains(QStringLiteral("border-color:#16a34a")));
    EXPECT_TRUE(box.contains(QStringLiteral(": 9.0% \u2192 5.0% \u00b7 ")));
    EXPECT_TRUE(box.contains(en("cpr_apart")));
    EXPECT_TRUE(html.contains(en("cpr_head_shape_before_and_now")));

    // Turkish puts the percent sign first and writes a decimal comma.
    EXPECT_TRUE(
        changeBox(parentSummaryHtml(model, Lang::Tr)).contains(QStringLiteral(": %9,0 \u2192 %5,0 \u00b7 ")));

    // Same level before and now: only "now".
    EXPECT_EQ(stepMarks(parentSummaryHtml(abModel(5.5, 5.0), Lang::En)), (QStringList {"2 on:now"}));

    // Same day: the trend-0 text in grey and no interval part.
    model.current.scanDate = model.previous.scanDate;
    // The interval is a field of its own and does not follow the dates, so the test has to set
    // both.
    model.intervalDays = 0;
    box = changeBox(parentSummaryHtml(model, Lang::En));
    EXPECT_TRUE(box.contains(en("cpr_a_firm_comparison_with_the_previous")));
    EXPECT_TRUE(box.contains(QStringLiteral("border-color:#475569")));
    EXPECT_FALSE(box.contains(en("cpr_apart")));

    // No previous summary row: the one-scan figure and no change box.
    model = abModel(9.0, 5.0);
    model.previousSummaryLevel = 0;
    html = parentSummaryHtml(model, Lang::En);
    EXPECT_TRUE(changeBox(html).isEmpty());
    EXPECT_TRUE(html.contains(en("cpr_head_shape_and_symmetry")));
}

TEST(ParentSummaryTest, NoDataCvaiIsShownAsDash)
{
    // A row without both diagonals carries CVAI -1: never printed as a number.
    ScanReportModel model = abModel(-1.0, 6.0);
    QString html = parentSummaryHtml(model, Lang::En);
    EXPECT_TRUE(changeBox(html).contains(QStringLiteral(": \u2014 \u2192 6.0% \u00b7 ")));
    // The whole document is searched, not just the box, because the no-data value could also leak
    // into the key figures.
    EXPECT_FALSE(html.contains(QStringLiteral("-1.0")));
    EXPECT_EQ(stepMarks(html), (QStringList {"2 on:now"})); // no "before" without a previous level

    model = abModel(6.0, -1.0);
    html = parentSummaryHtml(model, Lang::Tr);
    EXPECT_TRUE(changeBox(html).contains(QStringLiteral(": %6,0 \u2192 \u2014 \u00b7 ")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"pt-v\">\u2014</div>")));
    EXPECT_FALSE(html.contains(QStringLiteral("-1,0")));
    // Only the previous scan has a level, so step 2 carries its label without the highlight. The
    // label is looked up because this report is in Turkish.
    EXPECT_EQ(stepMarks(html),
        (QStringList {QStringLiteral("2:") + reportText(Lang::Tr, "cpr_before")})); // no "now"
}

TEST(ParentSummaryTest, KeyFiguresAndGreeting)
{
    ScanReportModel model = singleModel(row(40, 4.0, 85.0));
    // A name made only of spaces counts as missing and is replaced by the general wording in the
    // greeting.
    model.patient.fullName = QStringLiteral("  ");
    // The angle brackets check that text entered for a patient is escaped, while the markup in the
    // report's own texts stays intact.
    model.patient.doctorName = QStringLiteral("Dr <A>");
    model.currentSides.axisSide = 1;
    model.currentSides.quadrantSide = 1;
    QString html = parentSummaryHtml(model, Lang::En);
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"hello\"><b>%1</b>").arg(en("cpr_your_baby"))));
    EXPECT_TRUE(html.contains(QStringLiteral("Dr &lt;A&gt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("<span>Ortivex</span><span>")));
    EXPECT_TRUE(html.contains(en("cpr_the_head_is_slightly_wide_for")));
    EXPECT_TRUE(html.contains(QStringLiteral(" <b>%1</b>").arg(en("cpr_the_right_back_of_the_head"))));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Tummy time:</b>"))); // table markup kept
    // No circumference has been set so far, so its heading must be absent too.
    EXPECT_FALSE(html.contains(en("cpr_head_circumference")));

    model.current.slices[0].cephalicIndex = 75.0;
    model.current.hasMaxCircumference = true;
    // The two circumferences differ on purpose, 43.0 from the scan and 42.5 from the tape, so the
    // printed figure shows which one was used.
    model.current.maxCircumferenceCm = 43.0;
    model.current.hasTapeOfc = true;
    model.current.tapeOfcCm = 42.5;
    model.sex = 0;
    html = parentSummaryHtml(model, Lang::En);
    EXPECT_TRUE(html.contains(en("cpr_the_length_to_width_ratio_of")));
    // The percentile text is decided on the tape measure: that is the figure printed.
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"pt-v\">42.5 cm</div>")));
    EXPECT_FALSE(html.contains(QStringLiteral("43.0 cm")));
    EXPECT_TRUE(html.contains(en("cpr_within_the_usual_range_for_age")));
    // Dropping the sex removes both percentile texts, and the printed figure switches from the
    // tape's 42.5 to the scan's 43.0.
    model.sex = -1; // no age comparison without a sex: the scan's circumference
    html = parentSummaryHtml(model, Lang::En);
    EXPECT_FALSE(html.contains(en("cpr_within_the_usual_range_for_age")));
    EXPECT_FALSE(html.contains(en("cpr_it_appears_outside_the_usual_range")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"pt-v\">43.0 cm</div>")));

    // The change of the circumference since the previous scan.
    model = abModel(5.0, 5.0);
    // Both scans need a circumference for a change to be shown. Here it is 43.5 - 42.0 = 1.5,
    // written with an explicit plus sign and, in Italian, a decimal comma.
    model.previous.hasMaxCircumference = model.current.hasMaxCircumference = true;
    model.previous.maxCircumferenceCm = 42.0;
    model.current.maxCircumferenceCm = 43.5;
    EXPECT_TRUE(
        parentSummaryHtml(model, Lang::It)
            .contains(reportText(Lang::It, "cpr_change_since_last_scan_1_cm").arg(QStringLiteral("+1,5"))));
}

TEST(ParentSummaryTest, PercentText)
{
    // The decimal separator comes from this scope and not from the language argument, which is why
    // even the English text reads 0,0%. The language only decides the side of the percent sign, in
    // front for Turkish. Values are rounded to one decimal: 5.04 gives 5,0 and 5.06 gives 5,1.
    ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
    EXPECT_EQ(percentText(Lang::Tr, 5.04), QStringLiteral("%5,0"));
    EXPECT_EQ(percentText(Lang::It, 5.06), QStringLiteral("5,1%"));
    EXPECT_EQ(percentText(Lang::En, 0.0), QStringLiteral("0,0%"));
}
