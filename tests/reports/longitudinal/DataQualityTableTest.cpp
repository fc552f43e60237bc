/*
 * Checks the table that tells a reader whether the scans of a series can be compared at all. Each
 * test builds provenance records with scan(), changes the one or two properties it is about, and
 * reads back the rows, the warnings and the mismatch flag. These three outputs are separate: in
 * these tests alignment, scale ratio and definition versions set the mismatch, while differing
 * slice sets and vertex counts only fail their row and add a warning. Values that are unknown are
 * shown as such and do not fail a row.
 */
#include "reports/longitudinal/DataQualityTable.h"

#include <gtest/gtest.h>

using namespace cranialreport;

namespace {

// Two scans from this helper agree in everything but the label, so a failing row can be traced to
// what the test changed. The default circumference of 0 stands for an unknown one, which keeps the
// scale check out of tests that are not about it. Definition version, vertex count, fingerprint
// and note keep the defaults of the struct.
ScanProvenance scan(
    const QString& label, QList<int> levels = {30, 40, 50}, double summaryCircumferenceMm = 0.0)
{
    ScanProvenance s;
    s.label = label;
    s.alignmentMethod = QStringLiteral("frankfurt-history");
    s.alignmentVersion = QStringLiteral("2");
    s.frankfurtAligned = true;
    s.sliceLevels = levels;
    s.summaryCircumferenceMm = summaryCircumferenceMm;
    return s;
}

// Indexes into the rows of the table, so the order must match the order in which the rows are
// built. A row inserted there without a change here would make the tests read its neighbour.
enum Row { Alignment, SliceHeights, Scale, Definitions, Vertices, Fingerprint, Notes };

} // namespace

TEST(DataQualityTableTest, ComparablePairGivesSevenOkRowsAndNoWarning)
{
    // The levels are given in opposite orders on purpose: they are compared as sets and printed in
    // ascending order. The ratio is last over first, 424.2 / 420 = 1.01.
    QList<ScanProvenance> scans {scan("T1", {50, 40, 30}, 420.0), scan("T2", {30, 40, 50}, 424.2)};
    // Only the first 12 characters are printed; the second scan has no fingerprint and gets a
    // dash.
    scans[0].meshFingerprint
        = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    scans[0].vertexCount = 50000;
    scans[1].vertexCount = 500000;
    scans[1].localCalc = true;
    const DataQualityTable t = buildDataQualityTable(scans, Lang::En, 0.0);

    // Stops the test here if rows are missing, since the lines below index into the list.
    ASSERT_EQ(t.rows.size(), 7);
    for (const DataQualityRow& row : t.rows)
        EXPECT_TRUE(row.ok) << row.label.toStdString();
    EXPECT_FALSE(t.mismatch);
    EXPECT_TRUE(t.warnings.isEmpty());
    EXPECT_EQ(t.rows[Alignment].label, "Alignment method / version");
    EXPECT_EQ(t.rows[Alignment].value, "T1: frankfurt-history v2 \u00b7 T2: frankfurt-history v2");
    EXPECT_EQ(t.rows[SliceHeights].value, "Yes \u2014 T1: +30/+40/+50 \u00b7 T2: +30/+40/+50 (local calc)");
    EXPECT_EQ(t.rows[Scale].value, "1.010 (+1.0%)");
    EXPECT_NEAR(t.scaleRatio, 1.01, 1e-12);
    EXPECT_EQ(t.rows[Vertices].value, "T1: 50000 \u00b7 T2: 500000"); // 10x exactly is still ok
    EXPECT_EQ(t.rows[Fingerprint].value, "T1: 0123456789ab \u00b7 T2: \u2014");
    EXPECT_EQ(t.rows[Notes].value, "No note");
}

TEST(DataQualityTableTest, EmptySeriesGivesTheInitialTable)
{
    // Without scans there are no rows at all, not seven empty ones, and the ratio stays at its
    // neutral 1.0.
    const DataQualityTable t = buildDataQualityTable({}, Lang::En, 1.0);
    EXPECT_TRUE(t.rows.isEmpty());
    EXPECT_FALSE(t.mismatch);
    EXPECT_DOUBLE_EQ(t.scaleRatio, 1.0);
}

TEST(DataQualityTableTest, UnalignedScanIsCriticalAndWarnedFirst)
{
    QList<ScanProvenance> scans {scan("T1", {30}), scan("T2", {30, 40}, 0.0)};
    scans[1].frankfurtAligned = false;
    scans[1].alignmentMethod.clear();
    scans[1].alignmentVersion.clear();
    scans[1].sliceLevels = {30, 40};
    const DataQualityTable t = buildDataQualityTable(scans, Lang::En, 0.0);
    EXPECT_FALSE(t.rows[Alignment].ok);
    EXPECT_EQ(t.rows[Alignment].value, "T1: frankfurt-history v2 \u00b7 T2: none");
    EXPECT_TRUE(t.mismatch);
    // The order matters: the alignment warning comes before the one about slice sets. The exact
    // count also shows that the unknown circumferences add no warning of their own.
    ASSERT_EQ(t.warnings.size(), 2);
    EXPECT_TRUE(t.warnings[0].contains("Frankfurt-aligned"));
    EXPECT_EQ(t.warnings[1], "Slice sets differ: only common levels were compared.");
    EXPECT_FALSE(t.rows[SliceHeights].ok);
    EXPECT_TRUE(t.rows[SliceHeights].value.startsWith("No \u2014 T1: +30"));
}

TEST(DataQualityTableTest, DifferentSliceSetsWarnWithoutMismatch)
{
    const DataQualityTable t
        = buildDataQualityTable({scan("T1", {30, 40}), scan("T2", {30, 40, 50})}, Lang::En, 0.0);
    EXPECT_FALSE(t.rows[SliceHeights].ok);
    EXPECT_FALSE(t.mismatch);
    EXPECT_EQ(t.warnings, QStringList {"Slice sets differ: only common levels were compared."});
}

// 441 / 420 = 1.05: outside 1.04 without growth; 1.5 cm of growth over a
// 42 cm head widens the bound to 1.04 + 1.5 x 1.5 / 42 = 1.0936.
TEST(DataQualityTableTest, ScaleRatioBoundWidensWithGrowth)
{
    const QList<ScanProvenance> scans {scan("T1", {40}, 420.0), scan("T2", {40}, 441.0)};
    const DataQualityTable still = buildDataQualityTable(scans, Lang::En, 0.0);
    EXPECT_EQ(still.rows[Scale].value, "1.050 (+5.0%)");
    EXPECT_FALSE(still.rows[Scale].ok);
    EXPECT_TRUE(still.mismatch);
    // Without growth the range is 1 ± 0.04, and the message prints the bounds that were applied.
    EXPECT_EQ(still.warnings,
        QStringList {"Summary-slice circumference ratio 1.050 is outside the expected range "
                     "0.960\u20131.040 (growth included) \u2014 scale or date mismatch."});

    const DataQualityTable grown = buildDataQualityTable(scans, Lang::En, 1.5);
    EXPECT_TRUE(grown.rows[Scale].ok);
    EXPECT_FALSE(grown.mismatch);

    const DataQualityTable turkish = buildDataQualityTable(scans, Lang::Tr, 0.0);
    // Turkish puts the percent sign in front of the signed number and uses a decimal comma.
    EXPECT_EQ(turkish.rows[Scale].value, "1,050 (%+5,0)");
    EXPECT_TRUE(turkish.warnings[0].contains("1,050") && turkish.warnings[0].contains("0,960"));
    // With the scans swapped the ratio is 420 / 441 = 0.952, so the order of the scans decides on
    // which side of 1 it falls.
    const DataQualityTable shrunk
        = buildDataQualityTable({scan("T1", {40}, 441.0), scan("T2", {40}, 420.0)}, Lang::It, 0.0);
    EXPECT_EQ(shrunk.rows[Scale].value, "0,952 (-4,8%)"); // the minus comes with the number
}

TEST(DataQualityTableTest, MissingLastCircumferenceLeavesTheRatioOpen)
{
    // A ratio needs both circumferences. With the last one unknown the row shows a dash and stays
    // ok, and the numeric ratio falls back to 1.0 instead of 0.
    const DataQualityTable t
        = buildDataQualityTable({scan("T1", {40}, 420.0), scan("T2", {40}, 0.0)}, Lang::En, 0.0);
    EXPECT_EQ(t.rows[Scale].value, "\u2014");
    EXPECT_TRUE(t.rows[Scale].ok);
    EXPECT_DOUBLE_EQ(t.scaleRatio, 1.0);
}

TEST(DataQualityTableTest, DefinitionVersionsIgnoreUnknownOnes)
{
    struct Case {
        QList<int> versions;
        bool differs;
    };
    // Version 0 means unknown and is left out of the comparison: 2, 0, 2 agree, 1 and 2 differ,
    // and two unknown versions give nothing to compare.
    for (const Case& c : {Case {{2, 0, 2}, false}, Case {{1, 2}, true}, Case {{0, 0}, false}}) {
        QList<ScanProvenance> scans;
        for (int v : c.versions) {
            // The label is built before the scan is appended, so size() + 1 numbers the scans from
            // T1.
            scans << scan(QStringLiteral("T%1").arg(scans.size() + 1));
            scans.last().definitionVersion = v;
        }
        const DataQualityTable t = buildDataQualityTable(scans, Lang::En, 0.0);
        // Row, mismatch and warning must change together here, unlike for slice sets.
        EXPECT_EQ(t.rows[Definitions].ok, !c.differs);
        EXPECT_EQ(t.mismatch, c.differs);
        EXPECT_EQ(t.warnings.contains(
                      QStringLiteral("The scans were computed with different measurement "
                                     "definition versions \u2014 values are not directly comparable.")),
            c.differs);
    }
    QList<ScanProvenance> scans {scan("T1"), scan("T2")};
    scans[0].definitionVersion = 2;
    EXPECT_EQ(
        buildDataQualityTable(scans, Lang::En, 0.0).rows[Definitions].value, "T1: v2 \u00b7 T2: unknown");
}

TEST(DataQualityTableTest, VertexCountsTenfoldApartWarnWithoutMismatch)
{
    QList<ScanProvenance> scans {scan("T1"), scan("T2"), scan("T3")};
    scans[0].vertexCount = 40000;
    scans[1].vertexCount = 0; // unknown: neither the minimum nor shown as a count
    scans[2].vertexCount = 500000;
    // The largest known count over the smallest is 500000 / 40000 = 12.5, above the tenfold limit
    // that the first test meets exactly.
    const DataQualityTable t = buildDataQualityTable(scans, Lang::En, 0.0);
    EXPECT_FALSE(t.rows[Vertices].ok);
    EXPECT_EQ(t.rows[Vertices].value, "T1: 40000 \u00b7 T2: \u2014 \u00b7 T3: 500000");
    EXPECT_FALSE(t.mismatch);
    ASSERT_EQ(t.warnings.size(), 1);
    EXPECT_TRUE(t.warnings[0].startsWith("Vertex counts differ by more than 10"));
}

TEST(DataQualityTableTest, NotesListOnlyScansThatHaveOne)
{
    QList<ScanProvenance> scans {scan("T1"), scan("T2"), scan("T3")};
    scans[0].holesHairNote = QStringLiteral("  hair over the occiput  ");
    scans[1].holesHairNote = QStringLiteral("   ");
    scans[2].holesHairNote = QStringLiteral("hole at the crown");
    // Notes are trimmed, and one of spaces only counts as none. Its scan is left out altogether,
    // whereas the vertex row keeps a dash for an unknown count.
    EXPECT_EQ(buildDataQualityTable(scans, Lang::En, 0.0).rows[Notes].value,
        "T1: hair over the occiput \u00b7 T3: hole at the crown");
}
