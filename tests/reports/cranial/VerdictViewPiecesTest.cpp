/*
 * Checks the verdict box, class chips, view images, contour figures and age charts of the report.
 * Small models and hand-made values go in, and the returned HTML or SVG is searched for exact
 * fragments, so colours and coordinates are part of what is fixed here. Negative ages and
 * measurements stand for unknown, and much of the testing concerns what is left out of the output
 * in that case.
 */
#include "reports/cranial/VerdictViewPieces.h"

#include "reports/cranial/AgeCharts.h"
#include "reports/cranial/ScanReportModel.h"
#include "reports/longitudinal/CranialMetricClasses.h"

#include <gtest/gtest.h>

using namespace cranialreport;
using namespace cranialreport::internal;

namespace {

// Builds a model with one slice at level 40 and the summary level set to match, so that code
// looking up the summary row finds this CVAI. Both levels must change together. A negative age
// means unknown.
ScanReportModel modelWithSummary(double currentAge, double cvai)
{
    ScanReportModel model;
    ScanReportSliceRow row;
    row.level = 40;
    row.cvai = cvai;
    model.current.slices = {row};
    model.currentSummaryLevel = 40;
    model.current.ageMonths = currentAge;
    return model;
}

} // namespace

TEST(VerdictViewPiecesTest, VerdictAndChips)
{
    MetricClass none;
    // This colour must not appear in the output: a class that is otherwise unset falls back to
    // grey #94a3b8 and the ok style.
    none.colour = QColor(QStringLiteral("#123456"));
    EXPECT_EQ(verdictBoxHtml({}, QStringLiteral("H"), QStringLiteral("S"), none),
        QStringLiteral(
            "<div class=\"verdict ok\" style=\"border-left-color:#94a3b8\"><div class=\"vd-h\" "
            "style=\"color:#94a3b8\">H</div><div class=\"vd-s\">S</div><ul class=\"vd-n\"></ul></div>"));
    const QString severe = verdictBoxHtml(
        {QStringLiteral("a <b>1</b>"), QStringLiteral("b")}, {}, {}, classifyCvai(Lang::En, 9.0));
    EXPECT_TRUE(
        severe.startsWith(QStringLiteral("<div class=\"verdict bad\" style=\"border-left-color:#dc2626\">")));
    // Notes go into the list as markup, unescaped, so their bold tags survive.
    EXPECT_TRUE(severe.contains(QStringLiteral("<li>a <b>1</b></li><li>b</li>")));
    EXPECT_TRUE(
        verdictBoxHtml({}, {}, {}, classifyCvai(Lang::En, 4.0)).contains(QStringLiteral("verdict warn")));

    // A bound belongs to the band above it: 3.5 is already CHOA 2, and 11.0 is already CHOA 5.
    EXPECT_EQ(choaChipHtml(Lang::En, 3.5),
        QStringLiteral("<span class=\"chip\" style=\"background:#d97706\">CHOA 2 \u00b7 Mild</span>"));
    EXPECT_TRUE(choaChipHtml(Lang::En, 11.0).contains(QStringLiteral("CHOA 5 \u00b7 Very severe")));
    // Values that cannot be classified, a negative asymmetry here and a cephalic index of 0 below,
    // give no chip at all.
    EXPECT_TRUE(choaChipHtml(Lang::En, -1.0).isEmpty());
    EXPECT_TRUE(classChipHtml(classifyCephalicIndex(Lang::En, 0)).isEmpty());
    MetricClass odd = classifyCephalicIndex(Lang::En, 80);
    // Unlike the verdict notes, chip text is escaped.
    odd.text = QStringLiteral("a<b");
    EXPECT_TRUE(classChipHtml(odd).contains(QStringLiteral(">a&lt;b</span>")));
}

TEST(VerdictViewPiecesTest, ViewsAndFigures)
{
    QMap<QString, QImage> views;
    views.insert(QStringLiteral("top"), QImage(8, 8, QImage::Format_RGB32));
    // A null image stored under a key must be treated like a missing key; both give the
    // placeholder.
    views.insert(QStringLiteral("back"), QImage());
    EXPECT_TRUE(viewImageHtml(views, QStringLiteral("top"), Lang::En)
                    .startsWith(QStringLiteral("<img src=\"data:image/jpeg")));
    EXPECT_EQ(viewImageHtml(views, QStringLiteral("back"), Lang::En),
        QStringLiteral("<div class=\"ph-empty\">No view</div>"));
    EXPECT_EQ(viewImageHtml(views, QStringLiteral("left"), Lang::En),
        QStringLiteral("<div class=\"ph-empty\">No view</div>"));
    EXPECT_EQ(viewLabel(QStringLiteral("top"), Lang::En), QStringLiteral("Top (vertex)"));
    // Keys are case-sensitive, and an unknown key is returned unchanged as its own label.
    EXPECT_EQ(viewLabel(QStringLiteral("Top"), Lang::En), QStringLiteral("Top"));
    EXPECT_EQ(reportViewKeys(), (QStringList {"top", "front", "back", "right", "left"}));

    ScanReportSliceRow current;
    current.contour = {QPointF(-60, 0), QPointF(0, 80), QPointF(60, 0), QPointF(0, -80)};
    const QString pair = contourPairFigureSvg(nullptr, &current, Lang::En, 240);
    EXPECT_TRUE(pair.contains(QStringLiteral("viewBox=\"0 0 240 240\"")));
    // The null previous row adds no path, leaving the current outline alone.
    EXPECT_EQ(pair.count(QStringLiteral("<path")), 1);
    EXPECT_TRUE(pair.contains(QStringLiteral("stroke=\"#0f766e\" stroke-width=\"1.9\""))); // 2.4 x 240/300
    EXPECT_TRUE(contourPairFigureSvg(nullptr, nullptr, Lang::En, 300)
                    .contains(QStringLiteral("Slice not available")));
    const QString single = contourFigureSingleSvg(current.contour, Lang::En, 240);
    EXPECT_TRUE(single.contains(QStringLiteral("fill=\"#f8fafc\"")));
    EXPECT_TRUE(single.contains(QStringLiteral("fill=\"#0f172a\""))); // guides drawn
}

TEST(VerdictViewPiecesTest, AgeContextCard)
{
    const QString noAge = ageContextCardHtml(modelWithSummary(-1.0, 5.0), Lang::En);
    EXPECT_TRUE(noAge.contains(QStringLiteral("No age context")));

    ScanReportModel pair = modelWithSummary(9.0, 5.0);
    pair.isComparison = true;
    // An unknown previous age leaves one datable scan, so the card uses the single-point chart
    // even though this is a comparison.
    pair.previous.ageMonths = -1.0;
    pair.previous.slices = pair.current.slices;
    pair.previousSummaryLevel = 40;
    QString card = ageContextCardHtml(pair, Lang::En);
    EXPECT_TRUE(card.contains(QStringLiteral("Patient \u00b7 CVAI 5.0"))); // single-point chart
    EXPECT_EQ(card.count(QStringLiteral("stroke-width=\"2.6\"/>")),
        2); // the chart's point ring and the latest tick
    EXPECT_TRUE(card.contains(QStringLiteral(">current</text>")));

    // With both ages known, 5 and 9 months, the card switches to the trajectory: a line joins the
    // scans and the label reads Current instead of Patient.
    pair.previous.ageMonths = 5.0;
    card = ageContextCardHtml(pair, Lang::En);
    EXPECT_TRUE(card.contains(QStringLiteral("<polyline")));
    EXPECT_TRUE(card.contains(QStringLiteral("Current \u00b7 CVAI 5.0")));
    EXPECT_FALSE(card.contains(QStringLiteral("0\u201318 months")));
    // The limit is inclusive: 18.0 months is still covered by the chart, while 18.1 brings up the
    // note.
    EXPECT_FALSE(ageContextCardHtml(modelWithSummary(18.0, 5.0), Lang::En)
                     .contains(QStringLiteral("The chart covers")));
    EXPECT_TRUE(ageContextCardHtml(modelWithSummary(18.1, 5.0), Lang::En)
                    .contains(QStringLiteral("The chart covers")));
}

TEST(VerdictViewPiecesTest, AgeCharts)
{
    const QString none = ageCvaiChartSvg(-1.0, 5.0, Lang::En);
    // The five background rectangles are drawn even without a point; an unknown age or, below, an
    // unknown CVAI drops just the circle.
    EXPECT_EQ(none.count(QStringLiteral("<rect")), 5);
    EXPECT_FALSE(none.contains(QStringLiteral("<circle")));
    EXPECT_FALSE(ageCvaiChartSvg(5.0, -1.0, Lang::En).contains(QStringLiteral("<circle")));
    const QString old = ageCvaiChartSvg(24.0, 20.0, Lang::En);
    // 24 months and a CVAI of 20 lie outside the plot, so the point is held at its right and top
    // edges. Its label moves 9 units left and 10 down and is anchored at its end, so the text runs
    // back into the picture.
    EXPECT_TRUE(old.contains(QStringLiteral("<circle cx=\"450.0\" cy=\"16.0\"")));
    EXPECT_TRUE(old.contains(QStringLiteral("<text x=\"441.0\" y=\"26.0\" font-size=\"9.5\" "
                                            "font-weight=\"bold\" fill=\"#0f172a\" text-anchor=\"end\">")));

    const QString empty = ageCvaiTrajectorySvg({}, Lang::En);
    EXPECT_FALSE(empty.contains(QStringLiteral("<circle")));
    EXPECT_EQ(empty.count(QStringLiteral("<rect")), 5);
    const QString one = ageCvaiTrajectorySvg({QPointF(6, 4)}, Lang::En);
    // One point has nothing to be joined to, so there is no line, but it gets the highlighted
    // style of the latest scan.
    EXPECT_FALSE(one.contains(QStringLiteral("<polyline")));
    EXPECT_TRUE(one.contains(QStringLiteral("r=\"6.0\" fill=\"#0f766e\" stroke=\"#0f172a\"")));
    // Values above the usual range extend the chart: the labels reach 16.5, just above the highest
    // value of 16, and 30 months, but not 33. Italian writes 16.5 with a comma.
    const QString tall = ageCvaiTrajectorySvg({QPointF(2, 12), QPointF(5, 15), QPointF(30, 16)}, Lang::It);
    EXPECT_TRUE(tall.contains(QStringLiteral(">16,5</text>")));
    EXPECT_TRUE(tall.contains(QStringLiteral(">30</text>")));
    EXPECT_FALSE(tall.contains(QStringLiteral(">33</text>")));
    // Earlier points are grey with a white ring, which sets them apart from the latest one.
    EXPECT_TRUE(tall.contains(QStringLiteral("fill=\"#94a3b8\" stroke=\"#ffffff\"")));

    // Unknown ages produce no tick, and with no tick left there is no latest label either.
    const QString unknown = ageTimelineBarSvg({-1.0, -2.0}, Lang::En, {});
    EXPECT_FALSE(unknown.contains(QStringLiteral("<line")));
    EXPECT_FALSE(unknown.contains(QStringLiteral("latest")));
    // The unknown age in the middle is skipped without hiding the others. 30 months lies past the
    // end of the bar and is held at x = 450, while the earlier scan gets the thinner grey tick.
    const QString timeline = ageTimelineBarSvg({3.0, -1.0, 30.0}, Lang::En, {});
    EXPECT_TRUE(timeline.contains(QStringLiteral("<line x1=\"450.0\" y1=\"4\" x2=\"450.0\" y2=\"28\"")));
    EXPECT_TRUE(timeline.contains(QStringLiteral("stroke=\"#94a3b8\" stroke-width=\"1.8\"")));
    EXPECT_TRUE(timeline.contains(QStringLiteral("<text x=\"390.0\" y=\"12\"")));
    EXPECT_TRUE(timeline.contains(QStringLiteral(">latest</text>")));
}
