#include "infrastructure/logging/viewer/LogRecordListModel.h"

#include "ViewerLogFixture.h"
#include "infrastructure/logging/viewer/LogRecordStore.h"
#include "support/ShippedLogEventCatalog.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace infrastructure::logging::viewer;
using testsupport::shippedLogEventCatalog;
using viewerfixture::recordLine;

namespace {

/// A model bound to `store` with the shipped catalogue and no text lists.
struct BoundModel {
    LogRecordStore store;
    QStringList titles;
    QStringList searchTexts;
    LogRecordListModel model;

    explicit BoundModel(const QByteArray& log)
    {
        store.addSource(QStringLiteral("fixture.jsonl"), log);
        store.buildSessions(shippedLogEventCatalog());
        model.bind(&store, &shippedLogEventCatalog(), &titles, &searchTexts);
    }
    QVariant value(int row, int role) const { return model.data(model.index(row), role); }
};

} // namespace

TEST(LogRecordListModel, EmptyAndUnboundModelsAnswerNothing)
{
    LogRecordListModel unbound;
    unbound.setFilter({});
    EXPECT_EQ(unbound.count(), 0);
    EXPECT_FALSE(unbound.data(unbound.index(0), Qt::DisplayRole).isValid());

    BoundModel empty {QByteArray()};
    QSignalSpy counted(&empty.model, &LogRecordListModel::countChanged);
    empty.model.setFilter({});
    EXPECT_EQ(counted.count(), 1);
    EXPECT_EQ(empty.model.count(), 0);
    EXPECT_EQ(empty.model.rowForSource(5), -1);
    EXPECT_EQ(empty.model.sourceIndex(0), -1);
    EXPECT_EQ(empty.model.roleNames().size(), 16);
}

TEST(LogRecordListModel, RowForSourceFindsTheLastRowNotAbove)
{
    // Records 3, 7 and 12 are the only warnings of 13 records.
    QByteArray log;
    for (int i = 0; i < 13; ++i)
        log += recordLine("2024-05-01T09:00:00Z", i == 3 || i == 7 || i == 12 ? "vtk_warning" : "app_launch");
    BoundModel bound {log};
    LogRecordFilter warnings;
    warnings.minSeverity = 2;
    bound.model.setFilter(warnings);
    ASSERT_EQ(bound.model.count(), 3);
    const struct {
        int source;
        int row;
    } cases[] = {{7, 1}, {8, 1}, {2, 0}, {100, 2}, {3, 0}, {12, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(bound.model.rowForSource(c.source), c.row) << c.source;
    EXPECT_EQ(bound.model.sourceIndex(2), 12);
    EXPECT_EQ(bound.model.sourceIndex(3), -1);
}

TEST(LogRecordListModel, FiltersCombineInOrder)
{
    BoundModel bound {viewerfixture::clinicDayLog()};
    bound.searchTexts.clear();
    for (const LogRecord& record : bound.store.records)
        bound.searchTexts.append(record.rawLine.toLower());
    ASSERT_EQ(bound.store.sessions.size(), 2u);

    const auto rowsOf = [&](const LogRecordFilter& filter) {
        bound.model.setFilter(filter);
        std::vector<int> rows = bound.model.rows();
        return rows;
    };
    LogRecordFilter all;
    EXPECT_EQ(rowsOf(all).size(), bound.store.records.size());

    using F = LogRecordFilter;
    const struct {
        const char* name;
        void (*set)(F&);
        std::vector<int> rows;
    } cases[] = {
        {"session 1", [](F& f) { f.session = 1; }, {5, 6, 7, 8, 9, 10, 11}},
        {"session out of range", [](F& f) { f.session = 2; }, {}},
        {"errors and worse", [](F& f) { f.minSeverity = 3; }, {6, 7, 8, 11}},
        {"exact event", [](F& f) { f.eventName = "vtk_error"; }, {8, 11}},
        {"event is case-sensitive", [](F& f) { f.eventName = "VTK_ERROR"; }, {}},
        {"category", [](F& f) { f.category = "cloud"; }, {7}},
        // Quiet noise is hidden; the noise record that reports a warning stays.
        {"noise off", [](F& f) { f.showNoise = false; }, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"search in raw line", [](F& f) { f.searchText = "scan-77"; }, {7}},
        {"search and session",
            [](F& f) {
                f.searchText = "vtk";
                f.session = 0;
            },
            {4}},
        {"unknown event has the default category",
            [](F& f) {
                f.category = "system";
                f.eventName = "vendor_probe";
            },
            {10}},
    };
    for (const auto& c : cases) {
        F filter;
        c.set(filter);
        EXPECT_EQ(rowsOf(filter), c.rows) << c.name;
    }
}

TEST(LogRecordListModel, FlowModeMarksTheStepBeforeErrors)
{
    // info, error, error, info in one session; then a session opening on an error.
    const QByteArray log = recordLine("2024-05-01T09:00:00.000Z", "session_start")
        + recordLine("2024-05-01T09:00:01.500Z", "vtk_error") + recordLine("not-a-time", "vtk_error")
        + recordLine("2024-05-01T09:00:04.000Z", "app_launch")
        + recordLine("2024-05-01T12:00:00.000Z", "session_start", ",\"severity\":\"error\"")
        + recordLine("2024-05-01T12:00:01.000Z", "vtk_error");
    BoundModel bound {log};
    ASSERT_EQ(bound.store.sessions.size(), 2u);

    LogRecordFilter flow;
    flow.flowMode = true;
    flow.session = 0;
    bound.model.setFilter(flow);
    ASSERT_EQ(bound.model.count(), 4);
    const std::vector<bool> before {true, false, false, false};
    const std::vector<qint64> deltas {-1, 1500, -1, -1};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(bound.value(r, LogRecordListModel::BeforeErrorRole).toBool(), before[r]) << r;
        EXPECT_EQ(bound.value(r, LogRecordListModel::DeltaMsRole).toLongLong(), deltas[r]) << r;
    }

    flow.session = 1;
    bound.model.setFilter(flow);
    ASSERT_EQ(bound.model.count(), 2);
    EXPECT_FALSE(bound.value(0, LogRecordListModel::BeforeErrorRole).toBool());
    EXPECT_FALSE(bound.value(1, LogRecordListModel::BeforeErrorRole).toBool());

    // Outside flow mode there are no deltas or marks.
    bound.model.setFilter({});
    EXPECT_EQ(bound.value(1, LogRecordListModel::DeltaMsRole).toLongLong(), -1);
    EXPECT_FALSE(bound.value(0, LogRecordListModel::BeforeErrorRole).toBool());
}

TEST(LogRecordListModel, RolesComeFromRecordAndCatalogue)
{
    BoundModel bound {recordLine("2024-05-01T09:00:00.250Z", "vtk_error", ",\"text\":\"x\"")
        + recordLine("yesterday-ish", "vendor_probe")};
    bound.titles = QStringList {QStringLiteral("Rendering error")};
    bound.model.language = QStringLiteral("en");
    bound.model.setFilter({});
    ASSERT_EQ(bound.model.count(), 2);
    EXPECT_EQ(bound.value(0, LogRecordListModel::TimeRole).toString(),
        QDateTime::fromMSecsSinceEpoch(bound.store.records[0].timeMs).toString("yyyy-MM-dd HH:mm:ss.zzz"));
    EXPECT_EQ(bound.value(1, LogRecordListModel::TimeRole).toString(), QStringLiteral("yesterday-ish"));
    EXPECT_EQ(bound.value(0, Qt::DisplayRole).toString(), QStringLiteral("Rendering error"));
    // No title for record 1: the event name stands in.
    EXPECT_EQ(bound.value(1, LogRecordListModel::TitleRole).toString(), QStringLiteral("vendor_probe"));
    EXPECT_EQ(bound.value(0, LogRecordListModel::SeverityRole).toInt(), 3);
    EXPECT_EQ(bound.value(0, LogRecordListModel::CategoryRole).toString(), QStringLiteral("error"));
    EXPECT_EQ(bound.value(0, LogRecordListModel::SeverityLabelRole).toString(),
        shippedLogEventCatalog().severityLabel(3, QStringLiteral("en")));
    EXPECT_FALSE(bound.value(0, Qt::UserRole + 40).isValid());
    EXPECT_FALSE(bound.value(5, LogRecordListModel::TitleRole).isValid());
}

TEST(LogRecordListModel, ARowWhoseRecordLeftTheStoreAnswersNothing)
{
    // A view may ask for a row after the store was emptied and before the
    // owner rebuilt the model.
    BoundModel bound {
        recordLine("2024-05-01T09:00:00Z", "vtk_error") + recordLine("2024-05-01T09:00:01Z", "vtk_error")};
    bound.model.setFilter({});
    ASSERT_EQ(bound.model.count(), 2);
    ASSERT_EQ(bound.value(1, LogRecordListModel::EventNameRole).toString(), QStringLiteral("vtk_error"));
    bound.store.clear();
    bound.store.records.shrink_to_fit(); // no stale element left to read by mistake
    for (const int role : {int(Qt::DisplayRole), int(LogRecordListModel::EventNameRole),
             int(LogRecordListModel::SourceIndexRole), int(LogRecordListModel::TimeRole)}) {
        EXPECT_FALSE(bound.value(0, role).isValid()) << role;
        EXPECT_FALSE(bound.value(1, role).isValid()) << role;
    }
}
