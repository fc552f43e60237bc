/*
 * Pins the HTML and SVG fragments from which the scoliosis report is assembled, together with the
 * grades, number formats and default data behind them. Two scopes steer the output:
 * DisplayUnitScope sets the length unit and ReportLocaleScope the decimal separator, and both end
 * with their block. The language argument picks the words separately from the number format.
 * Coordinates in SVG must keep a decimal point in every language, so the chart tests draw under
 * Turkish or Italian formatting as well. Small helpers build curves and a full spine for the later
 * tests.
 */
#include "reports/scoliosis/ScoliosisReportBlocks.h"

#include "reports/common/ReportText.h"
#include "support/DisplayUnitScope.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>

#include <cmath>

namespace {

using namespace scoliosis;
using cranialreport::Lang;

QString text(const char* key, Lang lang = Lang::En)
{
    return cranialreport::reportText(lang, key);
}

Curve curve(std::uint8_t source, double cobb, int upper, int lower, int apex, bool convexRight = true)
{
    // The field surfaceCobb is not set here; a test that wants the surface value beside a
    // radiograph curve assigns it afterwards.
    Curve c;
    c.source = source;
    c.cobb = cobb;
    c.upperLevel = upper;
    c.lowerLevel = lower;
    c.apexLevel = apex;
    c.convexRight = convexRight;
    return c;
}

int count(const QString& haystack, const QString& needle)
{
    return static_cast<int>(haystack.count(needle));
}

// ---- grades ----------------------------------------------------------------------------

TEST(ScoliosisReportBlocks, CobbGradesChangeAtTheirThresholds)
{
    struct Case {
        double cobb;
        const char* key;
        const char* colour;
        const char* cssClass;
    };
    // A threshold belongs to the grade above it: 9.9 is subthreshold and 10.0 already mild.
    // Neighbouring grades can share colour and class, as 49.99 and 50.0 do, so only the text tells
    // them apart.
    const Case cases[] = {
        {-3.0, "sco_grade_cobb_sub", "#16a34a", "ok"},
        {9.9, "sco_grade_cobb_sub", "#16a34a", "ok"},
        {10.0, "sco_grade_cobb_mild", "#16a34a", "ok"},
        {24.99, "sco_grade_cobb_mild", "#16a34a", "ok"},
        {25.0, "sco_grade_cobb_moderate", "#d97706", "warn"},
        {40.0, "sco_grade_cobb_severe", "#dc2626", "bad"},
        {49.99, "sco_grade_cobb_severe", "#dc2626", "bad"},
        {50.0, "sco_grade_cobb_very_severe", "#dc2626", "bad"},
    };
    for (const Case& c : cases) {
        const ClinicalGrade g = cobbGrade(Lang::It, c.cobb);
        EXPECT_EQ(g.text, text(c.key, Lang::It)) << c.cobb;
        EXPECT_EQ(g.colour, QLatin1String(c.colour)) << c.cobb;
        EXPECT_EQ(g.cssClass, QLatin1String(c.cssClass)) << c.cobb;
    }
    // Literal words guard against both sides of the loop reading the same wrong text. The key for
    // 50° and above reads "Severe (≥50°)" in English, with the limit marking the difference from
    // the grade below.
    EXPECT_EQ(cobbGrade(Lang::En, 9.9).text, QString::fromUtf8("Subthreshold (<10°)"));
    EXPECT_EQ(cobbGrade(Lang::En, 50.0).text, QString::fromUtf8("Severe (≥50°)"));
}

TEST(ScoliosisReportBlocks, BalanceGradeNamesItsLimitInTheDisplayUnit)
{
    struct Case {
        double offsetMm;
        bool balanced;
    };
    // The limit is inclusive and applies to the size of the offset: 20.0 and -20.0 are balanced,
    // 20.01 and -20.01 are not.
    for (const Case& c : {Case {-20.0, true}, Case {20.0, true}, Case {0.0, true}, Case {20.01, false},
             Case {-20.01, false}}) {
        const ClinicalGrade g = balanceGrade(Lang::En, c.offsetMm);
        EXPECT_EQ(g.cssClass, QLatin1String(c.balanced ? "ok" : "warn")) << c.offsetMm;
        EXPECT_EQ(g.colour, QLatin1String(c.balanced ? "#16a34a" : "#d97706")) << c.offsetMm;
    }
    EXPECT_EQ(balanceGrade(Lang::En, 3.0).text, QString::fromUtf8("Balanced (≤20 mm)"));
    EXPECT_EQ(balanceGrade(Lang::En, -25.0).text, QString::fromUtf8("Decompensated (>20 mm)"));

    const testsupport::DisplayUnitScope inches("in");
    // The words stay English because of the argument, while the comma comes from this scope. The
    // limit reads 20 / 25.4 = 0.787, shown as 0,79.
    const ReportLocaleScope italian(Lang::It);
    EXPECT_EQ(balanceGrade(Lang::En, 3.0).text, QString::fromUtf8("Balanced (≤0,79 in)"));
    // The limit stays 20 mm whatever the unit shows.
    EXPECT_EQ(balanceGrade(Lang::En, 20.01).cssClass, QStringLiteral("warn"));
}

// ---- numbers -----------------------------------------------------------------------------

TEST(ScoliosisReportBlocks, LengthsAndSignedNumbersUseTheReportLocaleAndUnit)
{
    struct Case {
        const char* unit;
        Lang lang;
        QString length; ///< lengthText(12.345)
        QString whole; ///< wholeLengthText(12.7)
        QString dimensions; ///< dimensionsText({300.4, 250.6, 420})
        QString positive; ///< signedNumber(3.21)
        QString negative; ///< signedNumber(-1.54)
    };
    // Inches always carry two decimals, even in the whole-length text: 12.7 mm rounds to 13 mm but
    // is shown as 0.50 in. Dimensions convert each side by itself, so 300.4 / 25.4 = 11.827
    // becomes 11.83. Signed numbers keep one decimal and ignore the length unit.
    const Case cases[] = {
        {"mm", Lang::En, "12.3 mm", "13 mm", QString::fromUtf8("300 × 251 × 420 mm"), "+3.2", "-1.5"},
        {"mm", Lang::Tr, "12,3 mm", "13 mm", QString::fromUtf8("300 × 251 × 420 mm"), "+3,2", "-1,5"},
        {"in", Lang::En, "0.49 in", "0.50 in", QString::fromUtf8("11.83 × 9.87 × 16.54 in"), "+3.2", "-1.5"},
        {"in", Lang::It, "0,49 in", "0,50 in", QString::fromUtf8("11,83 × 9,87 × 16,54 in"), "+3,2", "-1,5"},
    };
    for (const Case& c : cases) {
        // Both scopes are rebuilt in each pass and undone at its end, so no row inherits the unit
        // or separator of the one before.
        const testsupport::DisplayUnitScope unit(c.unit);
        const ReportLocaleScope scope(c.lang);
        const std::string where = std::string(c.unit) + " " + cranialreport::langCode(c.lang).toStdString();
        EXPECT_EQ(lengthText(12.345), c.length) << where;
        EXPECT_EQ(wholeLengthText(12.7), c.whole) << where;
        EXPECT_EQ(dimensionsText({300.4, 250.6, 420.0}), c.dimensions) << where;
        EXPECT_EQ(signedNumber(3.21), c.positive) << where;
        EXPECT_EQ(signedNumber(-1.54), c.negative) << where;
        // The expected value comes from the active locale, so it is 0.0 or 0,0 depending on the
        // row, without a plus sign in either.
        EXPECT_EQ(signedNumber(0.0), reportNumberLocale().toString(0.0, 'f', 1))
            << "zero has no sign, " << where;
    }
    // Outside a rendering the thread's number locale is the C locale.
    EXPECT_EQ(lengthText(12.345), QStringLiteral("12.3 mm"));
}

// ---- fragments ---------------------------------------------------------------------------

TEST(ScoliosisReportBlocks, FragmentsEscapeRecordTextAndInsertCallerTextUnchanged)
{
    // Both quote characters are escaped as well, so the result can stand inside an attribute
    // value.
    EXPECT_EQ(escapedText("<b>\"Öz\" & 'x'</b>"),
        QString::fromUtf8("&lt;b&gt;&quot;Öz&quot; &amp; &#39;x&#39;&lt;/b&gt;"));
    // The label goes in as markup. Text taken from a record must therefore pass through
    // escapedText before it reaches a chip.
    EXPECT_EQ(chipHtml(QStringLiteral("#16a34a"), QStringLiteral("<i>ok</i>")),
        QStringLiteral("<span class=\"chip\" style=\"background:#16a34a\"><i>ok</i></span>"));
    // The value keeps its bold tags and the reference is not escaped a second time, which would
    // turn &lt; into &amp;lt;. The chip takes the grade's text and colour; its CSS class does not
    // appear in the row.
    EXPECT_EQ(metricRow(QStringLiteral("Cobb"), QStringLiteral("<b>32</b>"), QStringLiteral("&lt;10"),
                  {QStringLiteral("Mild"), QStringLiteral("#16a34a"), QStringLiteral("ok")}),
        QStringLiteral(
            "<tr><td class=\"metric-name\">Cobb</td><td><span class=\"clin-val\"><b>32</b></span></td>"
            "<td class=\"ref\">&lt;10</td><td><span class=\"chip\" style=\"background:#16a34a\">Mild"
            "</span></td></tr>"));

    struct Case {
        int state;
        const char* key;
        const char* colour;
    };
    // Only 1 and 2 carry a verdict. The values 0, 7 and -1 all give the grey unknown chip, so an
    // unexpected state is never shown as met or not met.
    for (const Case& c : {Case {1, "sco_crit_met", "#16a34a"}, Case {2, "sco_crit_not_met", "#dc2626"},
             Case {0, "sco_crit_unknown", "#94a3b8"}, Case {7, "sco_crit_unknown", "#94a3b8"},
             Case {-1, "sco_crit_unknown", "#94a3b8"}})
        EXPECT_EQ(criterionChip(c.state, Lang::Tr), chipHtml(QLatin1String(c.colour), text(c.key, Lang::Tr)))
            << c.state;
}

TEST(ScoliosisReportBlocks, CurveValueNamesLevelsSideAndSource)
{
    // The source alone decides whether a curve exists: the angle and levels are filled in here,
    // yet only a dash is shown.
    EXPECT_EQ(curveValueHtml(curve(kCurveNotFound, 31.0, 5, 11, 8), Lang::En), QString::fromUtf8("—"));

    EXPECT_EQ(curveValueHtml(curve(kCurveFromSurface, 32.46, 5, 11, 8), Lang::En),
        QString::fromUtf8("32.5° (T5–T11, apex T8, right convex) <span class=\"src\">SURFACE</span>"));

    // Levels are numbered on from the thoracic into the lumbar spine, so numbers above 12 are
    // lumbar: 13 is L1 and 16 is L4. For a radiograph curve the surface angle follows in muted
    // type, to show what was replaced.
    Curve rx = curve(kCurveFromRadiograph, 41.0, 10, 16, 13, false);
    rx.surfaceCobb = 36.3;
    {
        const ReportLocaleScope turkish(Lang::Tr);
        EXPECT_EQ(curveValueHtml(rx, Lang::Tr),
            text("sco_val_curve", Lang::Tr)
                    .arg(QStringLiteral("41,0"), QStringLiteral("T10"), QStringLiteral("L4"),
                        QStringLiteral("L1"), text("sco_side_convex_left", Lang::Tr))
                + QStringLiteral(" <span class=\"src rx\">%1</span>").arg(text("sco_src_rx", Lang::Tr))
                + QStringLiteral(" <span class=\"muted\">%1</span>")
                      .arg(text("sco_val_surface_was", Lang::Tr).arg(QStringLiteral("36,3"))));
    }
    // A surface angle of 0 counts as not measured, so the muted note is dropped entirely and does
    // not read 0.0.
    rx.surfaceCobb = 0.0;
    const QString noSurface = curveValueHtml(rx, Lang::En);
    EXPECT_TRUE(noSurface.endsWith(QStringLiteral("<span class=\"src rx\">X-RAY</span>")))
        << noSurface.toStdString();
    EXPECT_FALSE(noSurface.contains(QStringLiteral("muted")));
}

TEST(ScoliosisReportBlocks, ViewTileShowsThePictureOrAPlaceholderAndItsLabel)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ScoliosisReportData data;
    // The records cover the separate cases: a name that occurs twice, an empty label, and a label
    // without a picture. The angle brackets in the first label show that it is escaped.
    data.views = {
        {"back", "Back <posterior>", picture},
        {"back", "second back", picture},
        {"front", "", picture},
        {"left", "Left", QImage()},
    };
    const QString fallback = text("sco_view_unavailable");

    // The first record with a matching name wins. Its label serves both as the alternative text
    // and as the caption, escaped in both places.
    const QString back = viewImageHtml(data, Lang::En, "back", "sco_html_title");
    EXPECT_TRUE(back.startsWith(QStringLiteral("<div class=\"mi\"><img src=\"data:image/png;base64,")));
    EXPECT_TRUE(back.endsWith(QStringLiteral("\" alt=\"Back &lt;posterior&gt;\"/>"
                                             "<div class=\"mi-lbl\">Back &lt;posterior&gt;</div></div>")));
    EXPECT_FALSE(back.contains(QStringLiteral("second")));

    // An empty label is replaced by the text of the key passed as last argument.
    EXPECT_TRUE(
        viewImageHtml(data, Lang::En, "front", "sco_html_title")
            .endsWith(QStringLiteral("<div class=\"mi-lbl\">%1</div></div>").arg(text("sco_html_title"))));

    struct Case {
        const char* name;
        QString label;
    };
    // "left" has a record with a null image and keeps its own label; "right" has no record and
    // takes the fallback label. Both show the placeholder, so the layout keeps its tile.
    for (const Case& c : {Case {"left", QStringLiteral("Left")}, Case {"right", text("sco_html_title")}}) {
        EXPECT_EQ(viewImageHtml(data, Lang::En, c.name, "sco_html_title"),
            QStringLiteral("<div class=\"mi\"><div class=\"mi-placeholder\">%1</div><div "
                           "class=\"mi-lbl\">%2</div></div>")
                .arg(fallback, c.label))
            << c.name;
    }
}

// ---- charts ------------------------------------------------------------------------------

TorsoLandmarks fullSpine()
{
    // Builds 19 points: C7, twelve thoracic levels, five lumbar levels and S1. Heights fall
    // steadily from 500 to 120, while the sines bend the thoracic part up to 8 mm to one side and
    // the lumbar part up to 4 mm to the other.
    TorsoLandmarks spine;
    spine.c7 = {0.0, 0.0, 500.0};
    for (int i = 1; i <= 12; ++i)
        spine.thoracicLevels.push_back({8.0 * std::sin(i * 0.26), 1.0, 500.0 - 20.0 * i});
    for (int i = 1; i <= 5; ++i)
        spine.lumbarLevels.push_back({-4.0 * std::sin(i * 0.6), 1.0, 260.0 - 25.0 * i});
    spine.s1 = {0.5, 0.0, 120.0};
    return spine;
}

TEST(ScoliosisReportBlocks, SpineChartOfAHandMadeLine)
{
    // Lateral spread 10 mm (widened to 60), height 300 mm: scale min(158/60, 288/300) = 0.96, centre x 5.
    TorsoLandmarks spine;
    spine.c7 = {0.0, 0.0, 400.0};
    spine.thoracicLevels = {{10.0, 0.0, 300.0}, {5.0, 0.0, 200.0}};
    spine.s1 = {0.0, 0.0, 100.0};
    const QString svg = spineChartSvg(spine, CurveSummary {}, Lang::En);

    EXPECT_TRUE(svg.startsWith(QStringLiteral(
        "<svg class=\"chart-svg\" viewBox=\"0 0 250.0 330.0\" xmlns=\"http://www.w3.org/2000/svg\">"
        "<rect x=\"0\" y=\"0\" width=\"250.0\" height=\"330.0\" fill=\"#ffffff\"/>"
        "<line x1=\"120.2\" y1=\"16.0\" x2=\"120.2\" y2=\"318.0\" stroke=\"#94a3b8\"")))
        << svg.toStdString();
    // Each point is centred and scaled: x 0 gives 125 - 5 * 0.96 = 120.2 and x 10 gives 129.8.
    // Heights run downwards from 24, so 300 lands at 24 + 100 * 0.96 = 120.
    EXPECT_TRUE(
        svg.contains(QStringLiteral("<path d=\"M120.2 24.0 L129.8 120.0 L125.0 216.0 L120.2 312.0\" ")));
    // One circle for each of the four points; an apex marker would be a fifth.
    EXPECT_EQ(count(svg, QStringLiteral("<circle ")), 4);
    EXPECT_TRUE(svg.contains(QStringLiteral("<text x=\"113.2\" y=\"26.6\" font-size=\"7.5\" fill=\"#64748b\" "
                                            "text-anchor=\"end\">C7</text>")));
    EXPECT_TRUE(svg.contains(QStringLiteral(">S1</text>")));
    EXPECT_FALSE(svg.contains(QStringLiteral(">T1</text>"))) << "only C7, T4, T8, T12, L3 and S1 are named";
    EXPECT_FALSE(svg.contains(QStringLiteral("r=\"5.5\""))) << "no curve, no apex marker";
    EXPECT_TRUE(svg.endsWith(QStringLiteral(">RIGHT</text></svg>")));

    // Three points, or no height, give no chart.
    TorsoLandmarks three = spine;
    three.thoracicLevels.pop_back();
    EXPECT_TRUE(spineChartSvg(three, CurveSummary {}, Lang::En).isEmpty());
    // With every point at 250 the height is zero and the scale would divide by it, so the chart
    // must be refused first.
    TorsoLandmarks flat = spine;
    flat.c7[2] = flat.s1[2] = 250.0;
    for (Vec3& p : flat.thoracicLevels)
        p[2] = 250.0;
    EXPECT_TRUE(spineChartSvg(flat, CurveSummary {}, Lang::En).isEmpty());
}

TEST(ScoliosisReportBlocks, SpineChartMarksApexesByPointIndex)
{
    CurveSummary curves;
    // Apex numbers index the drawn points, where 0 is C7, 1 to 12 are T1 to T12, 13 to 17 are L1
    // to L5 and 18 is S1. Apex 14 is therefore L2.
    curves.mainThoracic = curve(kCurveFromSurface, 31.4, 5, 11, 8);
    curves.thoracolumbar = curve(kCurveFromRadiograph, 22.0, 11, 16, 14, false);
    curves.proximalThoracic = curve(kCurveFromSurface, 12.0, 1, 5, 3);

    const TorsoLandmarks spine = fullSpine();
    // The lambda confines the Turkish number format to this one drawing; the charts drawn later in
    // the test use the normal format again.
    const QString svg = [&] {
        const ReportLocaleScope turkish(Lang::Tr);
        return spineChartSvg(spine, curves, Lang::Tr);
    }();
    // ORTIVEX_KEEP_TEST_REPORTS names a folder that receives the chart, for a look at it.
    const QString keepIn = qEnvironmentVariable("ORTIVEX_KEEP_TEST_REPORTS");
    if (!keepIn.isEmpty()) {
        QFile file(QDir(keepIn).filePath(QStringLiteral("spine_chart.svg")));
        if (file.open(QIODevice::WriteOnly))
            file.write(svg.toUtf8());
    }
    EXPECT_EQ(count(svg, QStringLiteral("r=\"5.5\"")), 2) << "the proximal thoracic curve has no marker";
    EXPECT_TRUE(
        svg.contains(text("sco_chart_apex_mt", Lang::Tr).arg(QStringLiteral("T8"), QStringLiteral("31,4"))));
    EXPECT_TRUE(
        svg.contains(text("sco_chart_apex_tl", Lang::Tr).arg(QStringLiteral("L2"), QStringLiteral("22,0"))));
    // An attribute such as cx="120,2" would match this pattern. The labels do contain 31,4, but as
    // text and not directly after an equals sign and a quote.
    EXPECT_FALSE(svg.contains(QRegularExpression(QStringLiteral("=\"-?[0-9]+,"))))
        << "coordinates are never localised";

    // The marker sits on point 8 (T8): find that point's circle and compare centres.
    const QString pathData = svg.section(QStringLiteral("<path d=\""), 1).section(QLatin1Char('"'), 0, 0);
    // Each point yields two pieces, a command letter joined to x, and then y. Point 8 is therefore
    // found at pieces 16 and 17, and mid(1) strips the letter from x.
    const QStringList steps = pathData.split(QLatin1Char(' '));
    ASSERT_EQ(steps.size(), 19 * 2);
    const QString t8x = steps[16].mid(1);
    const QString t8y = steps[17];
    EXPECT_TRUE(
        svg.contains(QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"5.5\" fill=\"none\" stroke=\"#dc2626\"")
                         .arg(t8x, t8y)));

    // With levels missing the index picks whatever point has it, or none beyond the list.
    TorsoLandmarks shortLine = spine;
    // Six thoracic levels between C7 and S1 leave eight points, indices 0 to 7. Apexes 8 and 14
    // lie beyond them and must be skipped without reading past the end.
    shortLine.thoracicLevels.resize(6);
    shortLine.lumbarLevels.clear();
    EXPECT_EQ(count(spineChartSvg(shortLine, curves, Lang::En), QStringLiteral("r=\"5.5\"")), 0);
    curves.mainThoracic.apexLevel = 7; // the last point: S1
    const QString moved = spineChartSvg(shortLine, curves, Lang::En);
    EXPECT_EQ(count(moved, QStringLiteral("r=\"5.5\"")), 1);
    EXPECT_TRUE(moved.contains(QStringLiteral("MT apex T7"))) << "the text names the curve's own level";
}

TEST(ScoliosisReportBlocks, SpineChartKeepsEveryPointInsideTheChart)
{
    // A scanned line: noisy levels, a sacrum point that landed far to one side,
    // and a short trunk whose lateral spread decides the scale.
    TorsoLandmarks stray = fullSpine();
    // The sacrum point lies about 90 mm from the rest of the line, so the drawing has to be
    // centred on the whole spread to leave room for it.
    stray.s1 = {92.0, -3.0, 118.0};
    TorsoLandmarks wide = fullSpine();
    for (Vec3& p : wide.thoracicLevels)
        p[0] *= 40.0; // about 320 mm of lateral spread over 285 mm of height
    // Squeezes the lumbar heights towards 240, so L5 moves from 135 to 219 and stays above the
    // sacrum at 215. With about 324 mm of spread, 158 / 324 = 0.49 is smaller than 288 / 285 =
    // 1.01, so the width sets the scale.
    for (Vec3& p : wide.lumbarLevels)
        p[2] = 240.0 + (p[2] - 240.0) * 0.2;
    wide.s1[2] = 215.0;
    CurveSummary curves;
    curves.mainThoracic = curve(kCurveFromSurface, 31.4, 5, 11, 8);
    const QRegularExpression circle(QStringLiteral("<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\""));
    for (const TorsoLandmarks* line : {&stray, &wide}) {
        const QString svg = spineChartSvg(*line, curves, Lang::En);
        int circles = 0;
        // The apex marker is also a circle that begins with cx and cy, so this pattern checks and
        // counts it together with the levels.
        for (auto it = circle.globalMatch(svg); it.hasNext(); ++circles) {
            const QRegularExpressionMatch m = it.next();
            const double x = m.captured(1).toDouble();
            const double y = m.captured(2).toDouble();
            EXPECT_TRUE(x >= 0.0 && x <= 250.0 && y >= 0.0 && y <= 330.0) << x << " " << y;
        }
        EXPECT_EQ(circles, 19 + 1) << "every level and the apex marker";
    }
}

TEST(ScoliosisReportBlocks, SectionPathDataMovesThenDrawsLines)
{
    // Here x becomes 10 + (x + 50) * 0.5 and y becomes 20 + (40 - y) * 0.5. The vertical axis is
    // flipped because SVG counts downwards: -40.25 gives 60.125, written as 60.1.
    const SectionPathTransform t {10.0, -50.0, 0.5, 20.0, 40.0};
    EXPECT_EQ(sectionPathData(t, {{-50.0, 40.0}, {50.0, 40.0}, {0.0, -40.25}}),
        QStringLiteral("M10.0 20.0 L60.0 20.0 L35.0 60.1"));
    // One point yields only the move command, and no points yield an empty string, so there is
    // never a line command without a start.
    EXPECT_EQ(sectionPathData(t, {{-50.0, 40.0}}), QStringLiteral("M10.0 20.0"));
    EXPECT_TRUE(sectionPathData(t, {}).isEmpty());

    const ReportLocaleScope italian(Lang::It);
    EXPECT_EQ(sectionPathData(t, {{-49.4, 39.4}}), QStringLiteral("M10.3 20.3")) << "never localised";
}

// ---- default data ------------------------------------------------------------------------

TEST(ScoliosisReportBlocks, DefaultReportDataHoldsTheDesignDefaultsThatThePagesShow)
{
    const ScoliosisReportData& d = defaultReportData();
    // Each call returns the same object, so whoever needs different values must work on a copy.
    EXPECT_EQ(&d, &defaultReportData());
    // The defaults are deliberately unready: the PDF writer refuses them until a caller sets the
    // flag on its copy.
    EXPECT_FALSE(d.ready);
    EXPECT_TRUE(d.views.empty());
    EXPECT_TRUE(d.analysisLandmarks.thoracicLevels.empty());
    for (const Curve* c : {&d.curves.proximalThoracic, &d.curves.mainThoracic, &d.curves.thoracolumbar}) {
        EXPECT_EQ(c->source, kCurveNotFound);
        EXPECT_TRUE(c->convexRight);
    }
    const BraceDesign& b = d.design;
    // Whole numbers are exact in double, so plain equality is enough for this table.
    const std::pair<double, double> values[] = {
        {b.correction.thoracicShift, 10.0},
        {b.correction.thoracicDerotation, 6.0},
        {b.correction.lumbarShift, 6.0},
        {b.correction.lumbarDerotation, 4.0},
        {b.correction.sagittalThoracic, 0.0},
        {b.correction.pelvisShift, 0.0},
        {b.trim.axillaLeft, 25.0},
        {b.trim.axillaRight, 25.0},
        {b.trim.xiphoid, 15.0},
        {b.trim.scapula, 15.0},
        {b.trim.pubis, 15.0},
        {b.trim.sacrum, 0.0},
        {b.trim.iliacCrest, 10.0},
        {b.trim.flare, 15.0},
        {b.trim.flareBand, 20.0},
        {b.opening.gap, 8.0},
        {b.straps.slotLength, 30.0},
        {b.straps.slotWidth, 5.0},
    };
    // A failure names only the row, counted from zero: value 6 is the left axilla trim.
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(values[i].first, values[i].second) << "value " << i;
    EXPECT_TRUE(b.correction.lockPelvis);
    EXPECT_EQ(b.opening.type, OpeningType::Anterior);
    EXPECT_EQ(b.straps.count, 3);
    // The number of slots starts at 0 although three straps are the default, so the two counts
    // must not be taken for one another.
    EXPECT_EQ(d.slotCount, 0);
    EXPECT_EQ(d.clinical.rigoOverride, -1);
}

} // namespace
