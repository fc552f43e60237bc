// The comparison workspace against a fake storage client on the bus: cloud
// scans, stored histories, the scan-date write and late answers.

#include "compare/ModelCompareWorkspace.h"

#include "compare/ComparePairRules.h"
#include "compare/EventLoopWait.h"

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/StorageEvents.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "tools/headanalysis/HeadAnalysisBackends.h"
#include "tools/headanalysis/HeadSlicerEvents.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <vtkCubeSource.h>
#include <vtkNew.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <thread>

namespace {

void writePly(const QString& path, double edge)
{
    vtkNew<vtkPLYWriter> writer;
    writer->SetInputData(testsupport::MeshFactory::cube(edge, 2));
    writer->SetFileName(path.toUtf8().constData());
    writer->Write();
}

using testsupport::compare::drainUntil;

/// The storage client as the workspace sees it: downloads copy a fixture
/// mesh to the asked path and answer from another thread; history fetches
/// answer at once with the stored history, when one is set.
struct FakeStorage {
    EventBus& bus;
    std::vector<MeshDownloadRequestedEvent> downloads;
    std::vector<HeadAlignmentHistoryFetchRequestedEvent> historyFetches;
    std::vector<CranialImagesDownloadRequestedEvent> measurementRequests;
    std::vector<MeshScanDateUpdateRequestedEvent> dateWrites;
    bool answerDownloads = true;
    std::string storedOperations; ///< empty: no history found
    std::vector<std::thread> threads;
    std::vector<std::uint64_t> ids;

    explicit FakeStorage(EventBus& b)
        : bus(b)
    {
        ids.push_back(bus.subscribe<MeshDownloadRequestedEvent>([this](MeshDownloadRequestedEvent& e) {
            downloads.push_back(e);
            if (!answerDownloads)
                return;
            writePly(QString::fromStdString(e.localPath), 100.0);
            threads.emplace_back([this, e] {
                bus.publish(MeshDownloadedEvent {"https://x", e.meshUuid, e.localPath, e.slot, true, {}});
            });
        }));
        ids.push_back(bus.subscribe<HeadAlignmentHistoryFetchRequestedEvent>(
            [this](HeadAlignmentHistoryFetchRequestedEvent& e) {
                historyFetches.push_back(e);
                HeadAlignmentHistoryLoadedEvent answer;
                answer.success = true;
                answer.found = !storedOperations.empty();
                answer.operationsJson = storedOperations;
                answer.requester = e.requestSource;
                answer.meshUuid = e.meshUuid;
                answer.meshFileName = e.meshFileName;
                bus.publish(answer);
            }));
        ids.push_back(bus.subscribe<CranialImagesDownloadRequestedEvent>(
            [this](CranialImagesDownloadRequestedEvent& e) { measurementRequests.push_back(e); }));
        ids.push_back(bus.subscribe<MeshScanDateUpdateRequestedEvent>(
            [this](MeshScanDateUpdateRequestedEvent& e) { dateWrites.push_back(e); }));
    }
    ~FakeStorage()
    {
        for (std::thread& t : threads)
            t.join();
        for (std::uint64_t id : ids)
            bus.unsubscribe(id);
    }
};

/// A measured slice of a head at `level` mm, as the cloud or the head slicer gives it.
HeadSlicerSliceRow sliceRow(int level)
{
    HeadSlicerSliceRow row;
    row.roundedHeightMm = level;
    row.heightMm = level;
    row.diagonal1Mm = 150.0;
    row.diagonal2Mm = 140.0;
    row.hullPerimeterMm = 420.0;
    return row;
}

CloudScanChoice cloudScan(const QString& uuid, const QString& fileName, QDate date = {})
{
    return {QStringLiteral("https://cloud/") + fileName, uuid, QStringLiteral("p-1/") + uuid, fileName, date,
        QDateTime(QDate(2024, 2, 1), QTime(10, 0))};
}

struct CloudFixture {
    testsupport::ScopedDialogProvider dialogs;
    EventBus bus;
    FakeStorage storage {bus};
    QTemporaryDir files;
    ModelCompareWorkspace workspace {&bus, "patient-1"};
    std::deque<CloudScanChoice> picks;

    CloudFixture()
    {
        workspace.setCloudScanPicker(
            [this](QWidget*, EventBus*, const std::string&) -> std::optional<CloudScanChoice> {
                if (picks.empty())
                    return std::nullopt;
                CloudScanChoice c = picks.front();
                picks.pop_front();
                return c;
            });
    }
    bool panelShows(int index, const QString& text)
    {
        QWidget* frame = workspace.findChild<QWidget*>(QStringLiteral("meshPanel%1").arg(index));
        if (!frame)
            return false;
        for (QLabel* label : frame->findChildren<QLabel*>()) {
            if (label->text() == text)
                return true;
        }
        return false;
    }
};

/// The cloud's answer that it holds no snapshot of scan `key` (panel `slot`).
CranialImagesDownloadedEvent noSnapshot(const QString& key, int slot)
{
    CranialImagesDownloadedEvent none;
    none.key = key;
    none.slot = slot;
    none.success = true;
    return none;
}

double centreX(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    return (b[0] + b[1]) / 2.0;
}

TEST(ModelCompareWorkspaceCloud, ACloudScanLandsInThePrivateFolderAndLiesInItsStoredPose)
{
    CloudFixture f;
    f.storage.storedOperations = R"([{"type":"TRANSLATE_MESH","tx":1000}])";
    // A name from the network that tries to climb out of the folder.
    f.picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("../x.ply"), QDate(2024, 1, 15)));
    f.workspace.chooseCloudScan(1);

    ASSERT_EQ(f.storage.downloads.size(), 1u);
    const QFileInfo target(QString::fromStdString(f.storage.downloads[0].localPath));
    EXPECT_EQ(target.fileName(), QStringLiteral("x.ply"));
    EXPECT_EQ(target.absolutePath(), f.workspace.downloadFolder() + QStringLiteral("/mesh-a"));
    for (const QString& folder : {f.workspace.downloadFolder(), target.absolutePath()})
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0)
            << folder.toStdString();
    EXPECT_EQ(f.storage.downloads[0].meshUuid, "mesh-a");
    EXPECT_EQ(f.storage.downloads[0].slot, 1);
    // Asked as the workspace's own, so the scene never takes it for its scan.
    EXPECT_EQ(f.storage.downloads[0].requester, "compare_workspace");
    ASSERT_EQ(f.storage.historyFetches.size(), 1u);
    EXPECT_EQ(f.storage.historyFetches[0].requestSource, "compare_workspace");
    EXPECT_EQ(f.storage.historyFetches[0].meshFileName, "x.vtp");
    ASSERT_EQ(f.storage.measurementRequests.size(), 1u);
    EXPECT_EQ(f.storage.measurementRequests[0].meshUploadId, QStringLiteral("mesh-a"));
    EXPECT_TRUE(f.storage.measurementRequests[0].byMeshUuid);

    // Chosen, not yet loaded: in the series with its stored date.
    const int entry = f.workspace.series().indexOf(QStringLiteral("mesh-a"));
    ASSERT_GE(entry, 0);
    EXPECT_EQ(f.workspace.series().at(entry).scanDate, QDate(2024, 1, 15));
    EXPECT_FALSE(f.workspace.series().at(entry).loaded);

    ASSERT_TRUE(drainUntil([&] { return f.workspace.slotLoaded(1); }));
    EXPECT_EQ(f.workspace.slotKey(1), QStringLiteral("mesh-a"));
    EXPECT_TRUE(f.workspace.slotAligned(1));
    EXPECT_TRUE(f.workspace.series().at(f.workspace.series().indexOf(QStringLiteral("mesh-a"))).loaded);
    EXPECT_EQ(f.workspace.scanDataById().findScanData(QStringLiteral("mesh-a"))->alignmentOrigin,
        AlignmentOriginHistoryReplayed);
    // Centred by the pre-alignment, then moved by the stored translation.
    EXPECT_NEAR(centreX(f.workspace.slotMesh(1)), 1000.0, 1e-6);
    EXPECT_FALSE(QFileInfo::exists(f.workspace.downloadFolder() + QStringLiteral("/../x.ply")));
}

TEST(ModelCompareWorkspaceCloud, DownloadAnswersApplyOnlyWhileThePanelWaitsForThatScan)
{
    CloudFixture f;
    f.storage.answerDownloads = false;
    f.picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("a.ply")));
    f.workspace.chooseCloudScan(1);
    ASSERT_TRUE(f.panelShows(1,
        Lang::tr("cmp_downloading_file")
            .arg(QStringLiteral("a.ply") + ModelCompareWorkspace::cloudSourceSuffix())));

    // Meanwhile the user loads a file of this computer into the same panel.
    const QString local = f.files.filePath(QStringLiteral("local.ply"));
    writePly(local, 60.0);
    f.workspace.loadLocalScan(1, local);
    ASSERT_EQ(f.workspace.slotKey(1), QStringLiteral("local:") + local);
    EXPECT_LT(f.workspace.series().indexOf(QStringLiteral("mesh-a")), 0); // the cloud scan was forgotten

    const QString late = f.files.filePath(QStringLiteral("late.ply"));
    writePly(late, 100.0);
    f.bus.publish(MeshDownloadedEvent {"u", "mesh-a", late.toStdString(), 1, true, {}});
    drainUntil([] { return false; });
    EXPECT_EQ(f.workspace.slotKey(1), QStringLiteral("local:") + local);

    // A failed download names the error; the panel stays chosen and empty.
    f.picks.push_back(cloudScan(QStringLiteral("mesh-b"), QStringLiteral("b.ply")));
    f.workspace.chooseCloudScan(0);
    f.bus.publish(MeshDownloadedEvent {"", "mesh-b", "", 0, false, "HTTP 404"});
    ASSERT_TRUE(drainUntil([&] { return f.panelShows(0, Lang::tr("cmp_download_error").arg("HTTP 404")); }));
    EXPECT_FALSE(f.workspace.slotLoaded(0));
    EXPECT_EQ(f.workspace.slotKey(0), QStringLiteral("mesh-b"));

    // Two cloud scans chosen one after the other into one panel: the first
    // answer is not for the scan it waits for, the second is.
    f.picks.push_back(cloudScan(QStringLiteral("mesh-c"), QStringLiteral("c.ply")));
    f.workspace.chooseCloudScan(1);
    f.picks.push_back(cloudScan(QStringLiteral("mesh-d"), QStringLiteral("d.ply")));
    f.workspace.chooseCloudScan(1);
    f.bus.publish(MeshDownloadedEvent {"u", "mesh-c", late.toStdString(), 1, true, {}});
    f.bus.publish(MeshDownloadedEvent {"u", "mesh-d", late.toStdString(), 1, true, {}});
    ASSERT_TRUE(drainUntil([&] { return f.workspace.slotLoaded(1); }));
    EXPECT_EQ(f.workspace.slotKey(1), QStringLiteral("mesh-d"));

    // A panel removed while a later one downloads: the answer still finds it.
    f.workspace.onAddPanel();
    f.picks.push_back(cloudScan(QStringLiteral("mesh-e"), QStringLiteral("e.ply")));
    f.workspace.chooseCloudScan(2);
    f.workspace.removePanel(1);
    f.bus.publish(MeshDownloadedEvent {"u", "mesh-e", late.toStdString(), 2, true, {}});
    ASSERT_TRUE(drainUntil([&] { return f.workspace.slotLoaded(1); }));
    EXPECT_EQ(f.workspace.slotKey(1), QStringLiteral("mesh-e"));

    // An answer for a panel that waits for nothing changes nothing.
    f.bus.publish(MeshDownloadedEvent {"u", "mesh-b", late.toStdString(), 0, true, {}});
    drainUntil([] { return false; });
    EXPECT_FALSE(f.workspace.slotLoaded(0));
}

TEST(ModelCompareWorkspaceCloud, TwoScansOfOneFileNameKeepTheirOwnFilesAndGeometry)
{
    CloudFixture f;
    f.storage.answerDownloads = false;
    // Upload ids from the network: one plain, one that is no plain folder name.
    f.picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("head.ply")));
    f.workspace.chooseCloudScan(0);
    f.picks.push_back(cloudScan(QStringLiteral("../mesh-a"), QStringLiteral("head.ply")));
    f.workspace.chooseCloudScan(1);
    ASSERT_EQ(f.storage.downloads.size(), 2u);
    const QString first = QString::fromStdString(f.storage.downloads[0].localPath);
    const QString second = QString::fromStdString(f.storage.downloads[1].localPath);
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("head.ply"));
        EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), f.workspace.downloadFolder());
    }

    writePly(first, 40.0);
    writePly(second, 120.0);
    f.bus.publish(MeshDownloadedEvent {"u", "mesh-a", first.toStdString(), 0, true, {}});
    f.bus.publish(MeshDownloadedEvent {"u", "../mesh-a", second.toStdString(), 1, true, {}});
    ASSERT_TRUE(drainUntil([&] { return f.workspace.slotLoaded(0) && f.workspace.slotLoaded(1); }));
    const auto width = [](vtkPolyData* mesh) {
        double b[6];
        mesh->GetBounds(b);
        return b[1] - b[0];
    };
    EXPECT_NEAR(width(f.workspace.slotMesh(0)), 40.0, 1e-6);
    EXPECT_NEAR(width(f.workspace.slotMesh(1)), 120.0, 1e-6);
}

TEST(ModelCompareWorkspaceCloud, CloudMeasurementAnswersGoToThePanelHoldingTheirScan)
{
    CloudFixture f;
    f.storage.answerDownloads = false;
    f.picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("a.ply")));
    f.workspace.chooseCloudScan(0);
    f.picks.push_back(cloudScan(QStringLiteral("mesh-b"), QStringLiteral("b.ply")));
    f.workspace.chooseCloudScan(1);
    const auto cloudSnapshot = [&](const char* id) {
        const auto* data = f.workspace.scanDataById().findScanData(QString::fromLatin1(id));
        return data && data->cloudSnapshot;
    };
    const auto answer = [&](const char* key, int slot) {
        CranialImagesDownloadedEvent e;
        e.key = QString::fromLatin1(key);
        e.slot = slot;
        e.success = true;
        e.imageKeys = {QStringLiteral("front")};
        f.bus.publish(e);
    };

    // Handled in order: the stale answer comes first.
    answer("mesh-gone", 0); // for a scan no panel holds: stale
    answer("mesh-b", 0); // names panel 0, which holds another scan
    ASSERT_TRUE(drainUntil([&] { return cloudSnapshot("mesh-b"); }));
    EXPECT_FALSE(cloudSnapshot("mesh-a"));
    EXPECT_FALSE(cloudSnapshot("mesh-gone"));
    answer("mesh-a", 0);
    EXPECT_TRUE(drainUntil([&] { return cloudSnapshot("mesh-a"); }));
}

TEST(ModelCompareWorkspaceCloud, RefusesTheSameCloudScanTwiceAndNamesWithoutAFileNameAreNotWritten)
{
    CloudFixture f;
    f.storage.answerDownloads = false;
    f.picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("a.ply")));
    f.workspace.chooseCloudScan(0);
    f.picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("a.ply")));
    f.workspace.chooseCloudScan(1);
    EXPECT_TRUE(f.workspace.slotKey(1).isEmpty());
    ASSERT_FALSE(f.dialogs->asked.empty());
    EXPECT_EQ(
        f.dialogs->asked.back().text, Lang::tr("cmp_scan_already_loaded").arg(f.workspace.scanLabel(0)));
    EXPECT_EQ(f.storage.downloads.size(), 1u);

    for (const char* name : {"..", "dir/", "."}) {
        f.picks.push_back(
            cloudScan(QStringLiteral("mesh-%1").arg(QLatin1String(name)), QString::fromLatin1(name)));
        f.workspace.chooseCloudScan(1);
        EXPECT_EQ(f.storage.downloads.size(), 1u) << name;
    }
    EXPECT_TRUE(f.panelShows(1, Lang::tr("cmp_download_error").arg(Lang::tr("cmp_cloud_file_name_invalid"))));

    // Slot B now holds a cloud key: the refresh asks the cloud for its slice metrics.
    f.workspace.onRefreshSliceMetrics();
    EXPECT_EQ(f.storage.measurementRequests.back().slot, 1);
    EXPECT_TRUE(f.storage.measurementRequests.back().sliceMetricsOnly);
    EXPECT_FALSE(f.storage.measurementRequests.back().byMeshUuid);
    // The cloud's answer makes the refresh available again.
    QPushButton* refresh = nullptr;
    for (QPushButton* button : f.workspace.findChildren<QPushButton*>())
        if (button->toolTip() == Lang::tr("cmp_refresh_tip"))
            refresh = button;
    ASSERT_NE(refresh, nullptr);
    EXPECT_FALSE(refresh->isEnabled());
    CranialImagesDownloadedEvent answer;
    answer.key = f.workspace.slotKey(1);
    answer.slot = 1;
    f.bus.publish(answer);
    ASSERT_TRUE(drainUntil([&] { return refresh->isEnabled(); }));
    EXPECT_EQ(refresh->text(), Lang::tr("update"));
    EXPECT_EQ(f.workspace.scanDataById().findScanData(f.workspace.slotKey(1))->cloudSnapshot, false);
}

TEST(ModelCompareWorkspaceCloud, ALocalFileAsksForItsHistoryAndTakesItWhenItComes)
{
    CloudFixture f;
    const QString path = f.files.filePath(QStringLiteral("Baş ölçü.ply"));
    writePly(path, 80.0);
    f.workspace.loadLocalScan(0, path);
    ASSERT_EQ(f.storage.historyFetches.size(), 1u);
    EXPECT_EQ(f.storage.historyFetches[0].meshFileName, "Bas_olcu.vtp");
    EXPECT_TRUE(f.storage.historyFetches[0].meshUuid.empty());
    drainUntil([] { return false; });
    EXPECT_FALSE(f.workspace.slotAligned(0)); // nothing stored: "no history"
    EXPECT_EQ(f.workspace.scanDataById().findScanData(QStringLiteral("local:") + path)->alignmentOrigin,
        AlignmentOriginNoHistory);

    // A later answer to the workspace's request aligns the loaded panel.
    HeadAlignmentHistoryLoadedEvent answer;
    answer.success = answer.found = true;
    answer.requester = "compare_workspace";
    answer.meshFileName = "Bas_olcu.vtp";
    answer.operationsJson = R"([{"type":"TRANSLATE_MESH","tx":-300}])";
    f.bus.publish(answer);
    ASSERT_TRUE(drainUntil([&] { return f.workspace.slotAligned(0); }));
    EXPECT_NEAR(centreX(f.workspace.slotMesh(0)), -300.0, 1e-6);
    EXPECT_EQ(f.workspace.scanDataById().findScanData(QStringLiteral("local:") + path)->meshRevision, 1);

    // A refresh on a local scan B says there is no cloud key.
    f.workspace.setComparePair(1, 0);
    f.workspace.onRefreshSliceMetrics();
    EXPECT_EQ(f.dialogs->asked.back().text, Lang::tr("cmp_no_next_mesh_uuid"));
}

// A compared scan that was not aligned in this session takes the ears its own
// stored history placed, where its replayed pose has them, for the ear shift
// of every report; a scan without stored ears has none, and none of them
// ever takes the ears placed on the workflow's scan.
TEST(ModelCompareWorkspaceCloud, AComparedScanTakesTheEarsItsOwnHistoryStored)
{
    CloudFixture f;
    const std::array<double, 3> workflowLeft {-70.0, 1.0, 0.0}, workflowRight {70.0, -1.0, 0.0};
    f.workspace.setEarLandmarksProvider(
        [&] { return std::optional(std::make_pair(workflowLeft, workflowRight)); });
    f.workspace.adoptMainFlowScan(
        testsupport::MeshFactory::cube(100.0, 2), QStringLiteral("head.ply"), QString());

    // The ears were placed on the centred scan, which was then moved 5 mm along x.
    f.storage.storedOperations = R"([{"type":"PLACE_HEAD_MARKER","markerType":3,"x":-60,"y":2,"z":1},)"
                                 R"({"type":"PLACE_HEAD_MARKER","markerType":4,"x":60,"y":-2,"z":1},)"
                                 R"({"type":"TRANSLATE_MESH","tx":5}])";
    const QString earlier = f.files.filePath(QStringLiteral("earlier.ply"));
    writePly(earlier, 80.0);
    f.workspace.loadScanFile(1, earlier);
    ASSERT_TRUE(drainUntil([&] { return f.workspace.slotAligned(1); }));
    const EarLandmarks stored = f.workspace.placedEars(f.workspace.slotKey(1));
    ASSERT_TRUE(stored.valid);
    const std::array<double, 3> left {-55.0, 2.0, 1.0}, right {65.0, -2.0, 1.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(stored.left[i], left[i], 1e-9) << i;
        EXPECT_NEAR(stored.right[i], right[i], 1e-9) << i;
    }
    EXPECT_EQ(f.workspace.placedEars(f.workspace.slotKey(0)).left, workflowLeft);

    // A history without ears leaves the scan without them.
    f.storage.storedOperations = R"([{"type":"TRANSLATE_MESH","tx":5}])";
    const QString other = f.files.filePath(QStringLiteral("other.ply"));
    writePly(other, 90.0);
    f.workspace.loadScanFile(2, other);
    ASSERT_TRUE(drainUntil([&] { return f.workspace.slotAligned(2); }));
    EXPECT_FALSE(f.workspace.placedEars(f.workspace.slotKey(2)).valid);
}

TEST(ModelCompareWorkspaceCloud, ScanDatesAreWrittenToTheCloudOnlyForCloudScansWhenChanged)
{
    CloudFixture f;
    f.storage.answerDownloads = false;
    const QString path = f.files.filePath(QStringLiteral("local.ply"));
    writePly(path, 80.0);
    f.workspace.loadLocalScan(0, path);
    f.picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("a.ply"), QDate(2023, 5, 1)));
    f.workspace.chooseCloudScan(1);
    ASSERT_EQ(f.workspace.series().count(), 2);
    ASSERT_EQ(f.workspace.series().at(0).id, QStringLiteral("mesh-a")); // dated before today's local scan
    // A second loaded scan, so the timeline (and its active scan) is shown.
    const QString second = f.files.filePath(QStringLiteral("second.ply"));
    writePly(second, 90.0);
    f.workspace.loadScanFile(2, second);

    std::optional<QDate> answer;
    int asked = 0;
    f.workspace.setScanDateDialog([&](QWidget*, const ScanSeriesEntry&, int, bool) {
        ++asked;
        return answer;
    });
    answer = QDate(2023, 5, 1); // unchanged
    f.workspace.editScanDate(0);
    answer = std::nullopt; // cancelled
    f.workspace.editScanDate(0);
    EXPECT_TRUE(f.storage.dateWrites.empty());

    answer = QDate(); // "date unknown": the cloud is asked to clear it; the scan goes last
    f.workspace.editScanDate(0);
    ASSERT_EQ(f.storage.dateWrites.size(), 1u);
    EXPECT_EQ(f.storage.dateWrites[0].meshUuid, QStringLiteral("mesh-a"));
    EXPECT_FALSE(f.storage.dateWrites[0].scanDate.isValid());
    const int localIndex = f.workspace.series().indexOf(QStringLiteral("local:") + path);
    answer = QDate(2022, 3, 3);
    f.workspace.editScanDate(localIndex);
    EXPECT_EQ(f.storage.dateWrites.size(), 1u); // a local scan is never written
    EXPECT_EQ(f.workspace.series().at(0).id, QStringLiteral("local:") + path);
    EXPECT_EQ(f.workspace.activeSeriesIndex(), 0);
    f.workspace.editScanDate(7); // out of range: not even asked
    EXPECT_EQ(asked, 4);

    // A failed write keeps the date here and tells the user; the next
    // successful write clears the notice.
    const std::size_t askedBefore = f.dialogs->asked.size();
    f.bus.publish(MeshScanDateUpdatedEvent {QStringLiteral("mesh-a"), {}, false, {}});
    ASSERT_TRUE(drainUntil([&] { return !f.workspace.seriesNotice().isEmpty(); }));
    const QString notice = Lang::tr("cmp_scan_date_cloud_write_failed").arg(Lang::tr("cmp_connection"));
    EXPECT_EQ(f.workspace.seriesNotice(), notice);
    ASSERT_EQ(f.dialogs->asked.size(), askedBefore + 1);
    EXPECT_EQ(f.dialogs->asked.back().text, notice);
    f.bus.publish(MeshScanDateUpdatedEvent {QStringLiteral("mesh-a"), QDate(2023, 5, 2), true, {}});
    ASSERT_TRUE(drainUntil([&] { return f.workspace.seriesNotice().isEmpty(); }));
    EXPECT_EQ(f.dialogs->asked.size(), askedBefore + 1);
}

TEST(ModelCompareWorkspaceCloud, HistoryFileKeys)
{
    struct Case {
        const char* name;
        const char* key;
    };
    for (const Case& c : {Case {"/data/Baş ölçü 12.03.stl", "Bas_olcu_12.03.vtp"},
             Case {"scan (1).ply?x=1", "scan_1.vtp"}, Case {"?", "mesh.vtp"}, Case {"Çıkış.obj", "Cikis.vtp"},
             Case {"https://host/b/Jäger Niño.ply?token=a/b", "Jäger_Niño.vtp"}, Case {"noext", "noext.vtp"}})
        EXPECT_EQ(historyFileKey(QString::fromUtf8(c.name)), QString::fromUtf8(c.key)) << c.name;
}

QMap<QString, QImage> picture(const char* name)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return {{QString::fromLatin1(name), image}};
}

TEST(ModelCompareWorkspaceCloud, WorkflowPicturesBeforeTheHandOverMoveToItsScan)
{
    CloudFixture f;
    // The capture flow's pictures arrive before its scan is handed over.
    f.bus.publish(CranialPhotosSyncEvent {picture("front")});
    ASSERT_TRUE(drainUntil([&] {
        return f.workspace.scanDataById().findScanData(ModelCompareWorkspace::kPendingMainFlowScanId)
            != nullptr;
    }));

    const vtkSmartPointer<vtkPolyData> head = testsupport::MeshFactory::cube(100.0, 2);
    f.workspace.adoptMainFlowScan(head, QStringLiteral("head.ply"), QString());
    const QString key = QStringLiteral("local:head.ply");
    EXPECT_EQ(
        f.workspace.scanDataById().findScanData(ModelCompareWorkspace::kPendingMainFlowScanId), nullptr);
    const ScanDerivedData* data = f.workspace.scanDataById().findScanData(key);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->images.keys(), QStringList({"front"}));
    EXPECT_EQ(data->imagesSource, DataSourceMainFlow);
    EXPECT_EQ(data->alignmentOrigin, AlignmentOriginMainFlow);
    EXPECT_EQ(f.workspace.series().indexOf(key), 0);

    // Later pictures of the flow go to that scan directly.
    f.bus.publish(CranialPhotosSyncEvent {picture("left")});
    ASSERT_TRUE(drainUntil([&] { return f.workspace.scanDataById().findScanData(key)->images.size() == 2; }));

    // A new scan in the flow: its results wait under the pending key again.
    f.bus.publish(DefaultMeshLoadedEvent {QStringLiteral("/scans/next.ply"), {}});
    f.bus.publish(CranialPhotosSyncEvent {picture("top")});
    ASSERT_TRUE(drainUntil([&] {
        return f.workspace.scanDataById().findScanData(ModelCompareWorkspace::kPendingMainFlowScanId)
            != nullptr;
    }));
    EXPECT_EQ(f.workspace.scanDataById().findScanData(key)->images.size(), 2);
}

} // namespace

TEST(ModelCompareWorkspaceCloud, ALocalScanIsMeasuredAlsoAtTheLevelsTheCloudMeasuredOthersAt)
{
    CloudFixture f;
    f.picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("a.ply"), QDate(2023, 5, 1)));
    f.workspace.chooseCloudScan(1);
    ASSERT_TRUE(drainUntil([&] { return f.workspace.slotLoaded(1); }));
    CranialImagesDownloadedEvent answer;
    answer.key = QStringLiteral("mesh-a");
    answer.slot = 1;
    answer.success = true;
    for (int level : {35, 45}) {
        answer.sliceMetrics.append(sliceRow(level));
    }
    f.bus.publish(answer);
    ASSERT_TRUE(drainUntil([&] {
        const ScanDerivedData* data = f.workspace.scanDataById().findScanData(QStringLiteral("mesh-a"));
        return data && data->sliceSource == DataSourceCloud;
    }));

    const QString path = f.files.filePath(QStringLiteral("local.ply"));
    writePly(path, 100.0);
    f.workspace.loadLocalScan(0, path);
    const QString key = f.workspace.slotKey(0);
    EXPECT_EQ(f.workspace.reportSliceLevels(key), (QList<int> {30, 35, 40, 45, 50, 60, 70}));
    // The local scan's measurement waits for the cloud's word on its snapshot.
    f.bus.publish(noSnapshot(QStringLiteral("local.ply"), 0));
    ASSERT_TRUE(drainUntil([&] {
        const ScanDerivedData* data = f.workspace.scanDataById().findScanData(key);
        return data && !data->sliceRows.isEmpty() && !f.workspace.sliceMeasurementRunning(key);
    }));
    // The 100 mm cube reaches z = 50: 50 and above lack the 4 mm margin. Its
    // widest slice is measured as well.
    const ScanDerivedData* local = f.workspace.scanDataById().findScanData(key);
    QList<int> measured = sliceRowLevels(local->sliceRows);
    EXPECT_GT(local->widestLevelMm, 0);
    EXPECT_TRUE(measured.removeOne(local->widestLevelMm));
    EXPECT_EQ(measured, (QList<int> {30, 35, 40, 45}));
    // The cloud's rows stay the cloud scan's own.
    EXPECT_EQ(sliceRowLevels(f.workspace.scanDataById().findScanData(QStringLiteral("mesh-a"))->sliceRows),
        (QList<int> {35, 45}));
}

namespace {

/// A cloud scan in panel 0 whose first lookup found slice rows but no
/// pictures, so a report fetches its pictures again; local scans beside it.
struct PreparedCloudScan : CloudFixture {
    std::deque<bool> lookupOutcomes; ///< answers of the report's lookups, in order; none: no answer
    std::uint64_t lookupAnswerer = 0;

    explicit PreparedCloudScan(int localScans)
    {
        picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("a.ply"), QDate(2023, 5, 1)));
        workspace.chooseCloudScan(0);
        EXPECT_TRUE(drainUntil([&] { return workspace.slotLoaded(0); }));
        CranialImagesDownloadedEvent rows;
        rows.key = QStringLiteral("mesh-a");
        rows.success = true;
        rows.sliceMetrics = {sliceRow(40)};
        bus.publish(rows);
        EXPECT_TRUE(drainUntil([&] { return cloudData() && cloudData()->sliceSource == DataSourceCloud; }));
        for (int i = 1; i <= localScans; ++i) {
            const QString path = files.filePath(QStringLiteral("local%1.ply").arg(i));
            writePly(path, 100.0);
            workspace.loadScanFile(i, path);
        }
        lookupAnswerer = bus.subscribe<CranialImagesDownloadRequestedEvent>(
            [this](CranialImagesDownloadRequestedEvent& e) {
                if (lookupOutcomes.empty() || e.meshUploadId != QStringLiteral("mesh-a"))
                    return;
                const bool ok = lookupOutcomes.front();
                lookupOutcomes.pop_front();
                QTimer::singleShot(0, qApp, [this, e, ok] {
                    CranialImagesDownloadedEvent answer;
                    answer.key = e.meshUploadId;
                    answer.slot = e.slot;
                    answer.success = ok;
                    if (ok)
                        answer.presetImages = {{QStringLiteral("front"), QImage(8, 8, QImage::Format_RGB32)}};
                    bus.publish(answer);
                });
            });
    }
    ~PreparedCloudScan() { bus.unsubscribe(lookupAnswerer); }
    const ScanDerivedData* cloudData() const
    {
        return workspace.scanDataById().findScanData(QStringLiteral("mesh-a"));
    }
    std::size_t reportLookups() const
    {
        return static_cast<std::size_t>(std::count_if(storage.measurementRequests.cbegin(),
            storage.measurementRequests.cend(), [](const CranialImagesDownloadRequestedEvent& e) {
                return !e.byMeshUuid && e.meshUploadId == QStringLiteral("mesh-a");
            }));
    }
};

/// Presses a button of the progress dialog whenever it shows the cloud failure.
struct CloudFailureAnswer {
    QTimer timer;
    int presses = 0;
    explicit CloudFailureAnswer(bool retry)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, retry] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<CranialReportProgressDialog*>(widget);
                if (!dialog || !dialog->showsFinalState() || dialog->statusText().isEmpty())
                    continue;
                ++presses;
                if (retry)
                    Q_EMIT dialog->retryRequested();
                else
                    Q_EMIT dialog->useLocalImageRequested();
            }
        });
        timer.start();
    }
};

QStringList progressResults()
{
    QStringList texts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CranialReportProgressDialog*>(widget)) {
            if (dialog->showsFinalState())
                texts << dialog->statusText();
            delete dialog;
        }
    }
    return texts;
}

} // namespace

TEST(ModelCompareWorkspaceCloud, AReportFetchesTheCloudPicturesAgainAndRetriesAFailedDownload)
{
    PreparedCloudScan f(0);
    f.lookupOutcomes = {false, true}; // the first download fails, the retried one brings the pictures
    CloudFailureAnswer retry(true);
    {
        CranialReportRunner runner(nullptr);
        EXPECT_TRUE(f.workspace.prepareScanForReport(QStringLiteral("mesh-a"), QStringLiteral("T1"), runner));
        EXPECT_FALSE(runner.isCancelled());
    }
    EXPECT_EQ(retry.presses, 1);
    EXPECT_EQ(f.reportLookups(), 2u);
    for (const CranialImagesDownloadRequestedEvent& e : f.storage.measurementRequests)
        EXPECT_EQ(e.slot, 0);
    ASSERT_NE(f.cloudData(), nullptr);
    EXPECT_EQ(f.cloudData()->imagesSource, DataSourceCloud);
    EXPECT_TRUE(f.cloudData()->images.contains(QStringLiteral("front")));
    EXPECT_EQ(f.cloudData()->sliceSource, DataSourceCloud); // the cloud's rows are never measured over

    // With the cloud's pictures at hand the next report downloads nothing.
    {
        CranialReportRunner runner(nullptr);
        EXPECT_TRUE(f.workspace.prepareScanForReport(QStringLiteral("mesh-a"), QStringLiteral("T1"), runner));
    }
    EXPECT_EQ(f.reportLookups(), 2u);
    progressResults();
}

TEST(ModelCompareWorkspaceCloud, AReportStopsWhenCancelledOrClosedWhileTheCloudIsAsked)
{
    PreparedCloudScan f(1);
    // Closed during the wait: the run is cancelled, the report stops.
    {
        CranialReportRunner runner(nullptr);
        QTimer::singleShot(50, qApp, [&runner] { runner.progressDialog()->reject(); });
        EXPECT_FALSE(
            f.workspace.prepareScanForReport(QStringLiteral("mesh-a"), QStringLiteral("T1"), runner));
        EXPECT_TRUE(runner.isCancelled());
    }
    // A failure answered with "use local data" goes on without the pictures.
    f.lookupOutcomes = {false};
    {
        CloudFailureAnswer local(false);
        CranialReportRunner runner(nullptr);
        EXPECT_TRUE(f.workspace.prepareScanForReport(QStringLiteral("mesh-a"), QStringLiteral("T1"), runner));
        EXPECT_EQ(local.presses, 1);
    }
    // A local scan never asks the cloud, and is measured on the spot.
    const std::size_t before = f.storage.measurementRequests.size();
    const QString local = f.workspace.slotKey(1);
    {
        CranialReportRunner runner(nullptr);
        EXPECT_TRUE(f.workspace.prepareScanForReport(local, QStringLiteral("T2"), runner));
    }
    EXPECT_EQ(f.storage.measurementRequests.size(), before);
    ASSERT_NE(f.workspace.scanDataById().findScanData(local), nullptr);
    EXPECT_FALSE(f.workspace.scanDataById().findScanData(local)->sliceRows.isEmpty());
    EXPECT_FALSE(f.workspace.sliceMeasurementRunning(local));
    progressResults();
}

TEST(ModelCompareWorkspaceCloud, AScanRemovedWhileTheReportIsPreparedEndsItWithThatMessage)
{
    PreparedCloudScan f(2);
    std::vector<CompareReportRequest> exported;
    const auto previousExporter = ModelCompareWorkspace::setReportExporter(
        [&](const CompareReportRequest& request) { exported.push_back(request); });
    f.workspace.setReportTargetDialog([&](QWidget*, const QString&, const QString& suggested) {
        CranialReportTarget target;
        target.pdfPath = f.files.filePath(suggested);
        return std::optional<CranialReportTarget>(target);
    });
    f.workspace.setComparePair(0, 1);
    // The cloud is not answering; meanwhile the user removes the cloud scan's panel.
    QTimer::singleShot(50, qApp, [&f] { f.workspace.removePanel(0); });
    f.workspace.onExportComparePdf();
    EXPECT_TRUE(exported.empty());
    EXPECT_EQ(progressResults(), QStringList {Lang::tr("cmp_report_a_scan_removed")});
    ModelCompareWorkspace::setReportExporter(previousExporter);
}

namespace {

/// A head-like scan the real head analyses can measure.
void writeHeadPly(const QString& path, double radius)
{
    testsupport::MeshFactory::EllipsoidParams p;
    p.radiusX = radius;
    p.radiusY = radius * 1.15;
    p.radiusZ = radius * 0.85;
    vtkNew<vtkPLYWriter> writer;
    writer->SetInputData(testsupport::MeshFactory::ellipsoidHead(p));
    writer->SetFileName(path.toUtf8().constData());
    writer->Write();
}

std::optional<CranialReportTarget> followUpTarget(const QTemporaryDir& dir, const QString& suggested)
{
    CranialReportTarget target;
    target.patient.fullName = QStringLiteral("Test Patient");
    target.pdfPath = dir.filePath(suggested);
    return target;
}

} // namespace

// The first series entry is a cloud scan still downloading, pinned as the
// baseline: checked, but not reported; the report's positions follow the series.
TEST(ModelCompareWorkspaceCloud, AFollowUpWithItsBaselineOutsideTheReportStartsAtT2)
{
    CloudFixture f;
    f.storage.answerDownloads = false;
    std::vector<FollowUpReportRequest> written;
    const auto previousWriter = setFollowUpReportWriter([&](const FollowUpReportRequest& request) {
        written.push_back(request);
        return FollowUpReportResult {true, {}};
    });
    f.workspace.setReportTargetDialog([&](QWidget*, const QString&, const QString& suggested) {
        return followUpTarget(f.files, suggested);
    });
    HeadAnalysisBackendTools backends(&f.bus); // the real analyses, answering within the publish
    backends.subscribeToEvents();
    f.picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("a.ply"), QDate(2020, 1, 1)));
    f.workspace.chooseCloudScan(0);
    for (int i = 1; i <= 2; ++i) {
        const QString path = f.files.filePath(QStringLiteral("local%1.ply").arg(i));
        writeHeadPly(path, 70.0 + i);
        f.workspace.loadScanFile(i, path);
    }
    ASSERT_EQ(f.workspace.series().at(0).id, QStringLiteral("mesh-a"));
    f.workspace.setBaseline(0);
    f.dialogs->buttonAnswers.push_back(QMessageBox::Yes); // with the automatic summary
    f.workspace.onExportLongitudinalPdf();
    ASSERT_EQ(written.size(), 1u);
    const FollowUpReportRequest& request = written[0];
    EXPECT_TRUE(request.includeAutoSummary);
    ASSERT_EQ(request.scans.size(), 2);
    EXPECT_EQ(request.scans[0].timePoint, QStringLiteral("T2"));
    EXPECT_EQ(request.scans[1].timePoint, QStringLiteral("T3"));
    EXPECT_EQ(request.baselineIndex, 0);
    EXPECT_FALSE(request.scans[0].baseline || request.scans[1].baseline);
    for (const FollowUpReportScan& scan : request.scans)
        EXPECT_FALSE(scan.sliceRows.isEmpty()) << "measured while the report was prepared";
    setFollowUpReportWriter(previousWriter);
    progressResults();
}

TEST(ModelCompareWorkspaceCloud, AFollowUpLeftWithOneScanInPanelsSaysItNeedsTwo)
{
    CloudFixture f;
    int writes = 0;
    const auto previousWriter = setFollowUpReportWriter([&](const FollowUpReportRequest&) {
        ++writes;
        return FollowUpReportResult {true, {}};
    });
    f.workspace.setReportTargetDialog([&](QWidget*, const QString&, const QString& suggested) {
        return followUpTarget(f.files, suggested);
    });
    HeadAnalysisBackendTools backends(&f.bus);
    backends.subscribeToEvents();
    for (int i = 0; i < 2; ++i) {
        const QString path = f.files.filePath(QStringLiteral("local%1.ply").arg(i));
        writeHeadPly(path, 70.0 + i);
        f.workspace.loadScanFile(i, path);
    }
    f.workspace.onAddPanel(); // an empty third panel, so one with a scan can go
    // The user removes a scan while the report prepares the scans.
    QTimer::singleShot(0, qApp, [&f] { f.workspace.removePanel(1); });
    f.workspace.onExportLongitudinalPdf();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(progressResults(), QStringList {Lang::tr("cmp_followup_min2_loaded")});
    setFollowUpReportWriter(previousWriter);
}

TEST(ModelCompareWorkspaceCloud, AScanMeasuredSmoothedInTheCloudIsSmoothedOnceAndAnEmptyRecordIsTold)
{
    CloudFixture f;
    f.storage.answerDownloads = false;
    const auto width = [&f](int slot) {
        double b[6];
        f.workspace.slotMesh(slot)->GetBounds(b);
        return b[1] - b[0];
    };
    const auto answer = [&f](const char* key, int slot, bool smoothed, bool withData) {
        CranialImagesDownloadedEvent e;
        e.key = QString::fromLatin1(key);
        e.slot = slot;
        e.success = true;
        e.isSmoothingApplied = smoothed;
        if (withData)
            e.imageKeys = {QStringLiteral("front")};
        f.bus.publish(e);
        drainUntil([] { return false; }, 200);
    };
    f.picks.push_back(cloudScan(QStringLiteral("mesh-a"), QStringLiteral("a.ply")));
    f.workspace.chooseCloudScan(0);
    answer("mesh-a", 0, true, true); // before the scan has loaded
    EXPECT_TRUE(f.dialogs->asked.empty());
    const QString path = QString::fromStdString(f.storage.downloads[0].localPath);
    writePly(path, 100.0);
    f.bus.publish(MeshDownloadedEvent {"u", "mesh-a", path.toStdString(), 0, true, {}});
    ASSERT_TRUE(drainUntil([&] { return f.workspace.slotLoaded(0); }));
    const double smoothedWidth = width(0);
    EXPECT_GT(std::abs(smoothedWidth - 100.0), 0.1); // the cube's corners moved by the smoothing
    answer("mesh-a", 0, true, true); // the same word again: not smoothed twice
    EXPECT_DOUBLE_EQ(width(0), smoothedWidth);

    // A chosen cloud scan without any record there is measured here, and the user is told.
    f.picks.push_back(cloudScan(QStringLiteral("mesh-b"), QStringLiteral("b.ply")));
    f.workspace.chooseCloudScan(1);
    answer("mesh-b", 1, false, false);
    ASSERT_EQ(f.dialogs->asked.size(), 1u);
    EXPECT_EQ(f.dialogs->asked[0].caption, Lang::tr("cmp_no_cloud_measurements_title"));
    answer("mesh-b", 1, false, false); // a later lookup is not a choice
    EXPECT_EQ(f.dialogs->asked.size(), 1u);
}

TEST(ModelCompareWorkspaceCloud, TheMainFlowsSliceRowsAreKeptForItsScanEvenBeforeTheHandOver)
{
    CloudFixture f;
    f.bus.publish(HeadSlicerSlicesReadyEvent {{sliceRow(40)}});
    const auto rowsOf = [&f](const QString& key) {
        const ScanDerivedData* data = f.workspace.scanDataById().findScanData(key);
        return data && data->sliceSource == DataSourceMainFlow ? data->sliceRows.size() : 0;
    };
    ASSERT_TRUE(drainUntil([&] { return rowsOf(ModelCompareWorkspace::kPendingMainFlowScanId) == 1; }));
}

TEST(ModelCompareWorkspaceCloud, ACloudAnswerBeforeTheDownloadStillLetsTheScanBeMeasured)
{
    CloudFixture f;
    f.storage.answerDownloads = false;
    f.picks.push_back(cloudScan(QStringLiteral("mesh-b"), QStringLiteral("b.ply"), QDate(2023, 5, 1)));
    f.workspace.chooseCloudScan(1);
    ASSERT_EQ(f.storage.downloads.size(), 1u);
    // The cloud has no snapshot of the scan, and says so before the file is there.
    f.bus.publish(noSnapshot(QStringLiteral("mesh-b"), 1));
    ASSERT_TRUE(drainUntil([&] {
        const ScanDerivedData* data = f.workspace.scanDataById().findScanData(QStringLiteral("mesh-b"));
        return data && data->cloudSnapshot.has_value();
    }));
    const MeshDownloadRequestedEvent asked = f.storage.downloads.front();
    writePly(QString::fromStdString(asked.localPath), 100.0);
    f.bus.publish(MeshDownloadedEvent {"https://x", asked.meshUuid, asked.localPath, asked.slot, true, {}});
    ASSERT_TRUE(drainUntil([&] { return f.workspace.slotLoaded(1); }));
    // The scan is measured on this computer, as one whose answer came after it.
    EXPECT_TRUE(drainUntil([&] {
        const ScanDerivedData* data = f.workspace.scanDataById().findScanData(QStringLiteral("mesh-b"));
        return data && !data->sliceRows.isEmpty()
            && !f.workspace.sliceMeasurementRunning(QStringLiteral("mesh-b"));
    })) << "the scan stays unmeasured";
}

TEST(ModelCompareWorkspaceCloud, AStoredHistoryGivesOnePoseWhetherItComesBeforeOrAfterTheScan)
{
    // A box whose principal axes differ from its own: a second pre-alignment
    // would turn it (its 30 mm side would no longer lie along x).
    const auto writeBox = [](const std::string& path) {
        vtkNew<vtkCubeSource> box;
        box->SetXLength(30.0);
        box->SetYLength(60.0);
        box->SetZLength(100.0);
        box->SetCenter(5.0, 7.0, 9.0);
        vtkNew<vtkPLYWriter> writer;
        writer->SetInputConnection(box->GetOutputPort());
        writer->SetFileName(path.c_str());
        writer->Write();
    };
    const std::string operations = R"([{"type":"TRANSLATE_MESH","tx":1000}])";
    for (const bool historyFirst : {true, false}) {
        SCOPED_TRACE(historyFirst ? "history before the scan" : "history after the scan");
        CloudFixture f;
        f.storage.answerDownloads = false;
        f.storage.storedOperations = historyFirst ? operations : std::string();
        // The head workspaces prepare a comparison scan by centring it only.
        f.workspace.setMeshAdoptionHook(
            [](vtkSmartPointer<vtkPolyData> mesh, const QString&, const QString&, bool prepareOnly) {
                vtkSmartPointer<vtkPolyData> centred;
                if (!prepareOnly)
                    return centred;
                double b[6];
                mesh->GetBounds(b);
                vtkNew<vtkTransform> shift;
                shift->Translate(-(b[0] + b[1]) / 2, -(b[2] + b[3]) / 2, -(b[4] + b[5]) / 2);
                vtkNew<vtkTransformPolyDataFilter> filter;
                filter->SetInputData(mesh);
                filter->SetTransform(shift);
                filter->Update();
                centred = filter->GetOutput();
                return centred;
            });
        f.picks.push_back(cloudScan(QStringLiteral("mesh-c"), QStringLiteral("c.ply")));
        f.workspace.chooseCloudScan(1);
        ASSERT_EQ(f.storage.downloads.size(), 1u);
        const MeshDownloadRequestedEvent asked = f.storage.downloads.front();
        writeBox(asked.localPath);
        f.bus.publish(
            MeshDownloadedEvent {"https://x", asked.meshUuid, asked.localPath, asked.slot, true, {}});
        ASSERT_TRUE(drainUntil([&] { return f.workspace.slotLoaded(1); }));
        if (!historyFirst) {
            HeadAlignmentHistoryLoadedEvent late;
            late.success = true;
            late.found = true;
            late.operationsJson = operations;
            late.requester = ModelCompareWorkspace::kHistoryRequester;
            late.meshUuid = "mesh-c";
            late.meshFileName = "c.vtp";
            f.bus.publish(late);
        }
        ASSERT_TRUE(drainUntil([&] { return f.workspace.slotAligned(1); }));
        double b[6];
        f.workspace.slotMesh(1)->GetBounds(b);
        EXPECT_NEAR(b[1] - b[0], 30.0, 1e-6) << "the scan was turned";
        EXPECT_NEAR(b[5] - b[4], 100.0, 1e-6);
        EXPECT_NEAR((b[0] + b[1]) / 2, 1000.0, 1e-6);
    }
}
