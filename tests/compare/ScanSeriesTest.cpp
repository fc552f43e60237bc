// The dated scan series (order, baseline) and the per-scan cache's ranks.

#include "compare/ScanSeries.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

ScanSeriesEntry entry(const QString& id, QDate date, int sameDayOrder = 5, QDateTime addedAt = {})
{
    ScanSeriesEntry e;
    e.id = id;
    e.label = id + QStringLiteral(".stl");
    e.scanDate = date;
    e.addedAt = addedAt;
    e.sameDayOrder = sameDayOrder;
    e.loaded = true;
    return e;
}

QStringList ids(const ScanSeries& series)
{
    QStringList out;
    for (const ScanSeriesEntry& e : series.entries())
        out << e.id;
    return out;
}

const QDate kJan(2024, 1, 10);
const QDate kMar(2024, 3, 10);
const QDate kJun(2024, 6, 10);

TEST(ScanSeries, SortsByDateThenSameDayOrderThenAddedTimeWithUndatedLast)
{
    ScanSeries series;
    const QDateTime morning(kMar, QTime(9, 0));
    const QDateTime noon(kMar, QTime(12, 0));
    series.insert(entry("undated", {}, 1));
    series.insert(entry("june", kJun));
    series.insert(entry("panel0", kMar, 5));
    series.insert(entry("panel1", kMar, 4)); // smaller order first on the same day
    series.insert(entry("late", kMar, 5, noon));
    series.insert(entry("early", kMar, 5, morning)); // strictly earlier addedAt precedes "late"
    EXPECT_EQ(ids(series), QStringList({"panel1", "panel0", "early", "late", "june", "undated"}));

    // Entries equal in every respect keep their insertion order.
    ScanSeries ties;
    ties.insert(entry("first", kJan));
    ties.insert(entry("second", kJan));
    EXPECT_EQ(ids(ties), QStringList({"first", "second"}));
}

TEST(ScanSeries, AnEntryWithoutScanDateSortsByItsAddedDay)
{
    ScanSeries series;
    series.insert(entry("jan", kJan));
    series.insert(entry("jun", kJun));
    series.insert(entry("uploadedInMarch", {}, 5, QDateTime(kMar, QTime(8, 0))));
    series.insert(entry("nothing", {}));
    EXPECT_EQ(ids(series), QStringList({"jan", "uploadedInMarch", "jun", "nothing"}));
}

TEST(ScanSeries, TheSeventhScanIsRefusedAndNothingChanges)
{
    ScanSeries series;
    for (int i = 0; i < ScanSeries::kMaxEntries; ++i)
        EXPECT_GE(series.insert(entry(QStringLiteral("s%1").arg(i), kJan.addDays(i))), 0);
    const QStringList before = ids(series);
    EXPECT_EQ(series.insert(entry("seventh", kJan.addDays(-1))), -1);
    EXPECT_EQ(ids(series), before);
}

TEST(ScanSeries, APinnedBaselineFollowsItsScanThroughInsertRemoveAndRedate)
{
    ScanSeries series;
    series.insert(entry("a", kJan));
    series.insert(entry("b", kMar));
    series.insert(entry("c", kJun));
    series.setBaseline(2);
    ASSERT_TRUE(series.baselinePinned());

    series.insert(entry("older", QDate(2023, 12, 1))); // before the baseline: it moves to 3
    EXPECT_EQ(series.baselineIndex(), 3);
    EXPECT_EQ(series.at(series.baselineIndex()).id, "c");

    series.removeAt(3); // the baseline itself: back to automatic
    EXPECT_FALSE(series.baselinePinned());
    EXPECT_EQ(series.baselineIndex(), 0);

    series.setBaseline(10); // clamped to the last entry
    EXPECT_EQ(series.baselineIndex(), 2);
    EXPECT_EQ(series.at(2).id, "b");

    // Re-dating the baseline scan: it stays the baseline at its new place.
    EXPECT_EQ(series.setScanDate(2, QDate(2023, 1, 1), true), 0);
    EXPECT_EQ(series.at(series.baselineIndex()).id, "b");
    EXPECT_TRUE(series.at(0).dateUserSet);

    // Re-dating another scan before it shifts the index but not the scan.
    const int moved = series.setScanDate(series.indexOf("a"), QDate(2022, 1, 1), true);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(series.baselineIndex(), 1);
    EXPECT_EQ(series.at(series.baselineIndex()).id, "b");

    // Removing an entry before the baseline moves it down.
    series.removeAt(0);
    EXPECT_EQ(series.at(series.baselineIndex()).id, "b");

    // Out of range does nothing.
    EXPECT_EQ(series.setScanDate(9, kJan, true), -1);
    EXPECT_EQ(series.reposition(-1), -1);
    series.removeAt(7);
    EXPECT_EQ(series.count(), 2);
}

TEST(ScanSeries, ClearingADateKeepsTheUserFlagOff)
{
    ScanSeries series;
    series.insert(entry("a", kJan));
    series.insert(entry("b", kMar));
    EXPECT_EQ(series.setScanDate(0, QDate(), true), 1); // undated goes last
    EXPECT_FALSE(series.at(1).dateUserSet);
    EXPECT_EQ(series.loadedCount(), 2);
}

TEST(ScanSeries, IntervalInMonths)
{
    EXPECT_NEAR(scanIntervalMonths(QDate(2024, 1, 1), QDate(2024, 7, 1)), 182.0 / 30.4375, 1e-12);
    EXPECT_EQ(scanIntervalMonths(QDate(2024, 7, 1), QDate(2024, 1, 1)), -1.0);
    EXPECT_EQ(scanIntervalMonths(QDate(), QDate(2024, 1, 1)), -1.0);
    EXPECT_EQ(scanIntervalMonths(kJan, kJan), 0.0);
}

QList<HeadSlicerSliceRow> rows(double height)
{
    HeadSlicerSliceRow row;
    row.heightMm = height;
    return {row};
}

QMap<QString, QImage> images(std::initializer_list<const char*> names)
{
    QMap<QString, QImage> out;
    for (const char* name : names) {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        out.insert(QString::fromLatin1(name), image);
    }
    return out;
}

TEST(ScanDataCache, LowerRanksNeverReplaceBetterDataButFillEmptySlots)
{
    ScanDataCache cache;
    const QString id = QStringLiteral("mesh-1");
    struct Step {
        int source;
        double height;
        bool taken;
        double heightAfter;
        int sourceAfter;
    };
    // Start empty: cloud fills, local is refused, main flow replaces, cloud is refused.
    const Step steps[] = {
        {DataSourceCloud, 20.0, true, 20.0, DataSourceCloud},
        {DataSourceLocal, 10.0, false, 20.0, DataSourceCloud},
        {DataSourceMainFlow, 30.0, true, 30.0, DataSourceMainFlow},
        {DataSourceCloud, 21.0, false, 30.0, DataSourceMainFlow},
        {7, 40.0, false, 30.0, DataSourceMainFlow}, // unknown source counts as none
    };
    for (const Step& s : steps) {
        EXPECT_EQ(cache.setSliceRows(id, rows(s.height), s.source), s.taken) << s.source;
        EXPECT_EQ(cache.findScanData(id)->sliceRows.first().heightMm, s.heightAfter);
        EXPECT_EQ(cache.findScanData(id)->sliceSource, s.sourceAfter);
    }
    EXPECT_EQ(cache.findScanData(id)->sliceRevision, -1);

    // Empty values and source 0 create nothing.
    EXPECT_FALSE(cache.setSliceRows(QStringLiteral("other"), {}, DataSourceMainFlow));
    EXPECT_FALSE(cache.setImages(QStringLiteral("other"), images({"front"}), DataSourceNone));
    EXPECT_EQ(cache.findScanData(QStringLiteral("other")), nullptr);

    // A main-flow source with empty rows is filled by the cloud.
    ScanDerivedData& emptyMain = cache.scanData(QStringLiteral("m"));
    emptyMain.sliceSource = DataSourceMainFlow;
    EXPECT_TRUE(cache.setSliceRows(QStringLiteral("m"), rows(5.0), DataSourceCloud));
}

TEST(ScanDataCache, LocalDataIsStampedWithTheMeshRevision)
{
    ScanDataCache cache;
    const QString id = QStringLiteral("local:/a.stl");
    cache.bumpMeshRevision(id);
    cache.bumpMeshRevision(id);
    EXPECT_TRUE(cache.setSliceRows(id, rows(1.0), DataSourceLocal));
    EXPECT_EQ(cache.findScanData(id)->sliceRevision, 2);
    EXPECT_TRUE(cache.setSliceRows(id, rows(1.0), DataSourceLocal, 1));
    EXPECT_EQ(cache.findScanData(id)->sliceRevision, 1);
    EXPECT_TRUE(cache.setImages(id, images({"front"}), DataSourceLocal));
    EXPECT_EQ(cache.findScanData(id)->imagesRevision, 2);
}

TEST(ScanDataCache, AMainFlowMergeDiscardsLocalViewsThenAddsItsOwn)
{
    ScanDataCache cache;
    const QString id = QStringLiteral("mainflow:pending");
    ASSERT_TRUE(cache.setImages(id, images({"front", "left"}), DataSourceLocal));
    ASSERT_TRUE(cache.mergeImages(id, images({"top"})));
    const ScanDerivedData* data = cache.findScanData(id);
    EXPECT_EQ(data->images.keys(), QStringList({"top"}));
    EXPECT_EQ(data->imagesSource, DataSourceMainFlow);
    EXPECT_EQ(data->imagesRevision, -1);

    // A second main-flow merge adds and replaces by name; null images are skipped.
    QMap<QString, QImage> more = images({"back"});
    more.insert(QStringLiteral("blank"), QImage());
    ASSERT_TRUE(cache.mergeImages(id, more));
    EXPECT_EQ(cache.findScanData(id)->images.keys(), QStringList({"back", "top"}));

    // Photos from the cloud do not replace main-flow photos.
    ASSERT_TRUE(cache.mergeManualImages(id, images({"p1"}), DataSourceMainFlow));
    EXPECT_FALSE(cache.mergeManualImages(id, images({"p2"}), DataSourceCloud));
    EXPECT_FALSE(cache.setManualImages(id, images({"p3"}), DataSourceCloud));
    EXPECT_EQ(cache.findScanData(id)->manualImages.keys(), QStringList({"p1"}));
}

} // namespace
