/*
 * Checks the markup of the line and bar chart cards by searching the returned text. The helper
 * line() fills in fixed titles and a single series, and gridLabels() reads the value axis back
 * from the text elements, which shows the range a chart chose. Coordinates, colours and attributes
 * in the patterns are therefore tied to the chart layout.
 */
#include "reports/cranial/ChartCards.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>

using namespace cranialreport;
using namespace cranialreport::internal;

namespace {

const double kNaN = std::nan("");

/// The grid labels of a chart, top to bottom.
QStringList gridLabels(const QString& svg)
{
    QStringList labels;
    // The value labels sit at x = 60; moving the axis would leave this list empty.
    const QRegularExpression re(QStringLiteral("<text x=\"60\" y=\"[0-9]+\"[^>]*>([^<]*)</text>"));
    for (const auto& m : re.globalMatch(svg))
        labels << m.captured(1);
    return labels;
}

// A highlight of -1 means none. The last two arguments of the call, zero and NaN, leave out the
// noise band.
QString line(const QList<double>& xs, const QList<double>& values, double pad, double minSpan = 0,
    const QString& normal = {}, double highlight = -1, const QString& label = {})
{
    return lineChartCard(QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("Y"), QStringLiteral("X"),
        xs, {{QStringLiteral("s"), QStringLiteral("#0f766e"), values}}, Lang::En, normal, label, false, pad,
        highlight, minSpan, 0, kNaN);
}

} // namespace

TEST(ChartCardsTest, LineChartRanges)
{
    EXPECT_TRUE(line({1, 2}, {kNaN, kNaN}, 0.1).contains(QStringLiteral("No computed measurement.")));
    EXPECT_TRUE(line({}, {1}, 0.1).contains(QStringLiteral("Not enough data.")));

    // Equal values have no span, so the result fits 7 widened by 1 each way, 6 to 8, plus a tenth
    // of that span at both ends: 5.8 to 8.2. With a minimum span of 10, the values 2 and 4 become
    // -2 to 8 around their middle, then -3 to 9 with padding.
    EXPECT_EQ(gridLabels(line({1, 2}, {7, 7}, 0.1)), (QStringList {"8.2", "7.6", "7.0", "6.4", "5.8"}));
    EXPECT_EQ(gridLabels(line({1, 2}, {2, 4}, 0.1, 10)), (QStringList {"9.0", "6.0", "3.0", "0.0", "-3.0"}));
    EXPECT_EQ(gridLabels(line({1, 2}, {1, 3}, 0.5)).last(), QStringLiteral("0.0"));
    // Padding would take the bottom to 0.2 - 1.4 = -1.2, but padding alone does not push a
    // non-negative axis below zero.
    EXPECT_EQ(gridLabels(line({1, 2}, {0.2, 3}, 0.5)).last(), QStringLiteral("0.0"));

    for (const QString& bad : {QStringLiteral("40,30"), QStringLiteral("40"), QStringLiteral("a,b")}) {
        const QString chart = line({1, 2}, {30, 40}, 0.1, 0, bad);
        EXPECT_FALSE(chart.contains(QStringLiteral("#dcfce7"))) << bad.toStdString();
    }
    // The band widens the axis: the data stops at 40, yet the top label is 45.
    const QString banded = line({1, 2}, {30, 40}, 0.0, 0, QStringLiteral("20,45"));
    EXPECT_EQ(gridLabels(banded).first(), QStringLiteral("45.0"));
    EXPECT_TRUE(banded.contains(QStringLiteral("Normal range 20.0\u201345.0")));

    const QString noisy
        = lineChartCard({}, {}, {}, {}, {1, 2}, {{QStringLiteral("s"), QStringLiteral("#000"), {5, 5.2}}},
            Lang::En, {}, {}, false, 0.0, -1, 0, 1.0, 5.0);
    EXPECT_EQ(gridLabels(noisy).first(), QStringLiteral("6.0"));
    EXPECT_TRUE(noisy.contains(QStringLiteral("Noise band (baseline) \u00b11.0")));
}

TEST(ChartCardsTest, LineChartTicksSeriesAndHighlight)
{
    // Duplicate x: one tick, both points drawn.
    const QString dup = line({1, 1, 2}, {3, 4, 5}, 0.1);
    EXPECT_EQ(dup.count(QStringLiteral("y2=\"252\"")), 2);
    EXPECT_EQ(dup.count(QStringLiteral("<circle")), 3);

    QList<double> xs, values;
    for (int i = 0; i < 20; ++i) {
        xs << i;
        values << (i == 5 ? kNaN : i);
    }
    const QString many = line(xs, values, 0.1);
    const QRegularExpression label(QStringLiteral("y=\"268\"[^>]*>([^<]*)</text>"));
    QStringList labels;
    for (const auto& m : label.globalMatch(many))
        labels << m.captured(1);
    EXPECT_EQ(labels, (QStringList {"0", "3", "6", "9", "12", "15", "18"})); // 19 lies within 34 units of 18
    EXPECT_EQ(many.count(QStringLiteral("<circle")), 19);
    EXPECT_EQ(many.count(QStringLiteral("<path")), 1); // the gap is bridged

    // The x value 9 is not among the points, so no line is drawn, but the legend entry stays. With
    // -1 further down, the entry goes too.
    const QString off = line({1, 2}, {3, 4}, 0.1, 0, {}, 9, QStringLiteral("H"));
    EXPECT_FALSE(off.contains(QStringLiteral("stroke-dasharray=\"7,5\"")));
    EXPECT_TRUE(off.contains(QStringLiteral("swatch hl")));
    const QString on = line({1, 2}, {3, 4}, 0.1, 0, {}, 1.0, QStringLiteral("H"));
    EXPECT_TRUE(on.contains(QStringLiteral("stroke-dasharray=\"7,5\"")));
    EXPECT_TRUE(on.contains(QStringLiteral("font-weight=\"bold\" fill=\"#c2410c\">H</text>")));
    EXPECT_FALSE(
        line({1, 2}, {3, 4}, 0.1, 0, {}, -1, QStringLiteral("H")).contains(QStringLiteral("swatch hl")));
}

TEST(ChartCardsTest, BarChart)
{
    EXPECT_TRUE(barChartCard({}, {}, {}, {}, {{}}, Lang::En).contains(QStringLiteral("No computed data.")));
    // Zero and negative values draw no bar. Both axis tops in this test fit a headroom of 14
    // percent: a fallback of 1 gives 1.14, shown as 1.1, and a largest value of 10 gives 11.4.
    const QString flat = barChartCard({}, {}, {}, {QStringLiteral("a\nb"), QStringLiteral("c")},
        {{QStringLiteral("s"), QStringLiteral("#111"), {0, -2}}}, Lang::En);
    EXPECT_EQ(flat.count(QStringLiteral("rx=\"2\"")), 0);
    EXPECT_EQ(gridLabels(flat).first(), QStringLiteral("1.1"));
    EXPECT_TRUE(flat.contains(
        QStringLiteral("<tspan x=\"195.5\" dy=\"0\">a</tspan><tspan x=\"195.5\" dy=\"15\">b</tspan>")));

    const QString bars = barChartCard({}, {}, {}, {QStringLiteral("a"), QStringLiteral("b")},
        {{QStringLiteral("s1"), QStringLiteral("#111"), {10, kNaN}},
            {QStringLiteral("s2"), QStringLiteral("#222"), {5}}},
        Lang::En);
    EXPECT_EQ(bars.count(QStringLiteral("rx=\"2\"")), 2); // one gap per missing value
    EXPECT_TRUE(bars.contains(QStringLiteral(">10.0</text>")));
    EXPECT_EQ(gridLabels(bars).first(), QStringLiteral("11.4"));
}
