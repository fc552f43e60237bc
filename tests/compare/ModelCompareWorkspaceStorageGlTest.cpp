// The demo patient's two dated cloud scans through the real storage client
// and history store, against the local test backend with its demo seed: both
// download, take their stored poses and stand side by side in the series.

#include "compare/CompareScanView.h"
#include "compare/ModelCompareWorkspace.h"
#include "compare/ViewCoverage.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "TutorialSchema.h"
#include "core/EventBus.h"
#include "infrastructure/backend/HeadAlignmentHistoryManager.h"
#include "infrastructure/backend/SignedInBackend.h"
#include "infrastructure/backend/StorageManagerImpl.h"
#include "infrastructure/backend/UserManager.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vtkPolyData.h>

namespace {

using comparetest::coveredShare;

const QString kDoctor = QStringLiteral("6f1c2a0e-5b7d-4c1a-9e3f-0d2b8a4c7e11");
const std::string kPatient = "a3d51f02-8c4e-4b7a-9f16-2e0c7b9d4a01";

/// A seed file of the backend's data folder (the one the demo run loads).
QJsonObject demoSeed(const QString& name)
{
    QFile file(QFileInfo(testbackend::tutorialDemoSeedPath()).dir().filePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

/// The upload record as the cloud scan picker hands it over.
CloudScanChoice storedChoiceOf(const QJsonObject& row)
{
    return {row.value("cloud_url").toString(), row.value("id").toString(),
        row.value("storage_path").toString(), row.value("file_name").toString(),
        QDate::fromString(row.value("scan_date").toString(), Qt::ISODate),
        QDateTime::fromString(row.value("uploaded_at").toString(), Qt::ISODate)};
}

TEST(ModelCompareWorkspaceStorageGl, TheDemoPatientsTwoCloudScansOpenSideBySideInTheirStoredPoses)
{
    testsupport::ScopedDialogProvider dialogs;
    testbackend::TestBackend backend;
    testbackend::installClinicSchema(backend);
    ASSERT_NE(backend.start(), 0);
    backend.loadSeed(demoSeed(QStringLiteral("demo-clinic.json")));
    const QJsonObject storageSeed = demoSeed(QStringLiteral("demo-storage.json"));
    backend.loadSeed(storageSeed);
    backend.addUser(QStringLiteral("owner@demo-clinic.test"), QStringLiteral("pw"), kDoctor);

    EventBus bus;
    UserManager users {nullptr};
    UserLoggedInEvent login {std::make_shared<User>(kDoctor.toStdString(), "owner@demo-clinic.test",
        backend.issueAccessToken(kDoctor).toStdString(), "t-1", "Klinik", std::vector<std::string> {"doktor"},
        "")};
    users.handleUserLoggedIn(login);
    testsupport::RefreshingAuth auth {backend, users};
    const SupabaseConfig config(backend.baseUrl(), backend.anonKey());
    StorageManagerImpl storage(&bus, &auth, &users, nullptr, StorageClientSeams {config});
    storage.subscribeToEvents();
    HeadAlignmentHistoryManager histories(&bus, &users, nullptr, config);
    histories.subscribeToEvents();

    ModelCompareWorkspace workspace(&bus, kPatient);
    std::deque<CloudScanChoice> picks;
    for (const QJsonValue& row : storageSeed.value("tables").toObject().value("mesh_uploads").toArray())
        picks.push_back(storedChoiceOf(row.toObject()));
    ASSERT_EQ(picks.size(), 2u);
    // The later scan in the first panel, the earlier one in the second.
    std::sort(
        picks.begin(), picks.end(), [](const auto& a, const auto& b) { return a.scanDate > b.scanDate; });
    const std::vector<CloudScanChoice> chosen(picks.begin(), picks.end());
    workspace.setCloudScanPicker([&picks](QWidget*, EventBus*, const std::string&) {
        std::optional<CloudScanChoice> next = picks.front();
        picks.pop_front();
        return next;
    });
    workspace.resize(1200, 700);
    workspace.show();
    workspace.chooseCloudScan(0);
    workspace.chooseCloudScan(1);

    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            return workspace.slotLoaded(0) && workspace.slotLoaded(1) && workspace.slotAligned(0)
                && workspace.slotAligned(1);
        },
        15000))
        << "loaded " << workspace.slotLoaded(0) << workspace.slotLoaded(1) << " aligned "
        << workspace.slotAligned(0) << workspace.slotAligned(1);

    // The series is chronological: T1 the January scan (panel 1), T2 March.
    const ScanSeries& series = workspace.series();
    ASSERT_EQ(series.count(), 2);
    EXPECT_EQ(series.at(0).id, chosen[1].meshUuid);
    EXPECT_EQ(series.at(0).scanDate, QDate(2026, 1, 10));
    EXPECT_EQ(series.at(1).scanDate, QDate(2026, 3, 14));
    EXPECT_EQ(series.loadedCount(), 2);
    EXPECT_TRUE(workspace.scanLabel(1).endsWith(QStringLiteral("T1")));
    EXPECT_TRUE(workspace.scanLabel(0).endsWith(QStringLiteral("T2")));
    for (int panel = 0; panel < 2; ++panel) {
        SCOPED_TRACE(panel);
        EXPECT_EQ(workspace.slotKey(panel), chosen[panel].meshUuid);
        EXPECT_EQ(workspace.scanDataById().findScanData(chosen[panel].meshUuid)->alignmentOrigin,
            AlignmentOriginHistoryReplayed);
        // The file stands on z >= 0; the stored pose does not.
        double b[6];
        workspace.slotMesh(panel)->GetBounds(b);
        EXPECT_LT(b[4], -10.0);
    }

    // Both panels draw their scan.
    for (CompareScanView* view : workspace.findChildren<CompareScanView*>()) {
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return view->isVisible() && view->isValid(); }));
    }
    testsupport::processEventsUntil([] { return false; }, 300);
    for (CompareScanView* view : workspace.findChildren<CompareScanView*>()) {
        const QImage picture = view->grabFramebuffer();
        ASSERT_FALSE(picture.isNull());
        EXPECT_GT(coveredShare(picture), 0.05);
    }
}

} // namespace
