/*
 * Checks the cells, chart series and short texts from which the slice tables are assembled. Rows
 * are built by hand and put into a ScanReportModel where a builder looks them up by level; other
 * builders take row pointers, with null standing for a missing scan. A pointer to member selects
 * the quantity, so one builder serves several columns.
 */
#include "reports/cranial/SliceTablePieces.h"

#include "reports/cranial/ScanReportModel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cranialreport;

TEST(SliceTablePiecesTest, QuadrantTints)
{
    struct Case {
        double share;
        const char* tint;
        const char* text;
    };
    // Shares from 23.5 to 26.5 are neutral, 1.5 either side of an even quarter. The tint follows
    // the unrounded share: 26.5 and 26.6 both read 27% but are coloured differently.
    for (const Case& c : {Case {23.4, "#fee2e2", "23%"}, Case {23.5, "#f1f5f9", "24%"},
             Case {25.0, "#f1f5f9", "25%"}, Case {26.5, "#f1f5f9", "27%"}, Case {26.6, "#dcfce7", "27%"}}) {
        // With a total of 100000, share * 1000 is the volume for that percentage: 23.4 becomes
        // 23400, or 23.4%.
        const QString cell
            = quadrantCellHtml(Lang::En, "q1", QStringLiteral("Front R"), 100000.0, c.share * 1000.0);
        EXPECT_TRUE(cell.contains(QStringLiteral("background:%1").arg(QLatin1String(c.tint)))) << c.share;
        EXPECT_TRUE(cell.contains(QStringLiteral("<em>%1</em>").arg(QLatin1String(c.text)))) << c.share;
    }
    // The bold figure is the volume divided by 1000, so 25000 is shown as 25.0.
    EXPECT_TRUE(quadrantCellHtml(Lang::En, "q2", QStringLiteral("L"), 100000.0, 25000.0)
                    .startsWith(QStringLiteral(
                        "<div class=\"q q2\" style=\"background:#f1f5f9\"><span>L</span><b>25.0</b>")));
    QStringList rows;
    // The value is inserted as markup, so a caller has to escape plain text itself.
    keyValueRow(rows, QStringLiteral("a"), QStringLiteral("<b>1</b>"));
    EXPECT_EQ(rows, QStringList {QStringLiteral("<tr><td>a</td><td class=\"num\"><b>1</b></td></tr>")});
}

TEST(SliceTablePiecesTest, LevelCellsAndValueCells)
{
    ScanReportModel model;
    model.current.headHeightMm = 120.0;
    ScanReportSliceRow row;
    row.level = 40;
    row.isMaxCircumference = true;
    model.current.slices = {row};
    // Matches the row's level, which earns the cell its summary tag; the max. circ. tag comes from
    // the row's own flag.
    model.currentSummaryLevel = 40;
    EXPECT_EQ(levelCellHtml(model, 40, Lang::En),
        QStringLiteral(
            "<td class=\"lvl\"><b>+40 mm</b><span class=\"lvn\">Temporal level</span>"
            "<span class=\"tag sum\">summary</span><span class=\"tag max\">max. circ.</span></td>"));
    // The level name depends on head height as well as level: 40 is named on a head of 120 mm but
    // not on one of 1 mm. The empty span stays.
    model.current.headHeightMm = 1.0;
    EXPECT_TRUE(levelCellHtml(model, 40, Lang::En).contains(QStringLiteral("<span class=\"lvn\"></span>")));
    EXPECT_TRUE(
        levelCellHtml(model, 0, Lang::En).contains(QStringLiteral("<span class=\"lvn\"></span></td>")));

    ScanReportSliceRow previous, current;
    previous.cva = 6.0;
    current.cva = 3.0;
    previous.cvai = 7.0;
    current.cvai = 4.0;
    // With no previous row neither the old value nor a difference exists, so both show a dash and
    // the difference is styled neutral.
    EXPECT_EQ(comparisonValueCells(nullptr, &current, false, false, 1, &ScanReportSliceRow::cva, true),
        QStringLiteral("<td class=\"pv\">\u2014</td><td>3.0</td><td class=\"dl neu\">\u2014</td>"));
    // The difference is current minus previous: 4.0 - 7.0 = -3.0.
    EXPECT_EQ(comparisonValueCells(&previous, &current, false, false, 0, &ScanReportSliceRow::cvai, false),
        QStringLiteral("<td class=\"pv\">7.0</td><td>4.0</td><td class=\"dl neg\">-3.0</td>"));
    // The first flag alone styles the difference as unc; with both flags set it becomes neu.
    EXPECT_TRUE(comparisonValueCells(&previous, &current, true, false, 1, &ScanReportSliceRow::cva, true)
                    .contains(QStringLiteral("dl unc")));
    EXPECT_TRUE(comparisonValueCells(&previous, &current, true, true, 1, &ScanReportSliceRow::cva, true)
                    .contains(QStringLiteral("dl neu")));
}

TEST(SliceTablePiecesTest, LevelSeriesAndValueTexts)
{
    ScanReportModel model;
    model.levels = {30, 40, 50};
    ScanReportSliceRow a, b;
    a.level = 30;
    a.circumference = 400.0;
    a.cva = -1.0;
    b.level = 50;
    b.circumference = 420.0;
    b.cva = 5.0;
    model.current.slices = {a, b};
    const QList<internal::ChartSeries> single = levelSeries(model, Lang::En, &ScanReportSliceRow::cva, false);
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single[0].name, QStringLiteral("Measured"));
    EXPECT_EQ(single[0].color, QStringLiteral("#0f766e"));
    ASSERT_EQ(single[0].values.size(), 3);
    // Values line up with model.levels by index. A negative value counts as not measured, and
    // level 40 has no row, so both become NaN gaps instead of shifting the points after them.
    EXPECT_TRUE(std::isnan(single[0].values[0]));
    EXPECT_TRUE(std::isnan(single[0].values[1]));
    EXPECT_EQ(single[0].values[2], 5.0);

    // A comparison model yields two series, previous first.
    model.isComparison = true;
    model.previous.slices = {a};
    const QList<internal::ChartSeries> pair
        = levelSeries(model, Lang::En, &ScanReportSliceRow::circumference, true);
    ASSERT_EQ(pair.size(), 2);
    EXPECT_EQ(pair[0].name, QStringLiteral("Previous"));
    EXPECT_EQ(pair[0].values[0], 400.0);
    EXPECT_EQ(pair[1].name, QStringLiteral("Current"));

    ExtraMeasurementRow extra;
    extra.decimals = 0;
    extra.unit = QStringLiteral("cm\u00b3");
    EXPECT_EQ(metricValueText(extra, true, 1621.4), QStringLiteral("1621 cm\u00b3"));
    // The flag decides availability, so a dash appears although a number is passed.
    EXPECT_EQ(metricValueText(extra, false, 1.0), QStringLiteral("\u2014"));
    extra.unit.clear();
    extra.decimals = 1;
    // The converter runs before rounding and formatting: 5.0 / 2 = 2.5. With the unit cleared, no
    // trailing space remains.
    extra.converter = [](double v) { return v / 2.0; };
    EXPECT_EQ(metricValueText(extra, true, 5.0), QStringLiteral("2.5"));

    b.slabFromLevel = 30;
    // Row a keeps the default lower level, so its slab starts at 0.
    EXPECT_EQ(slabRangeText(a), QStringLiteral("0\u201330"));
    EXPECT_EQ(slabRangeText(b), QStringLiteral("30\u201350"));
    a.q1 = 12345.0;
    // Volumes are divided by 1000 for display: 12345 becomes 12.3.
    EXPECT_EQ(volumePairText(nullptr, &a, &ScanReportSliceRow::q1),
        QStringLiteral("<span class=\"pv\">\u2014</span> \u2192 12.3"));
}
