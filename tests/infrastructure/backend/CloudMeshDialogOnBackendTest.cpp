// A scan loaded for a patient reaches the cloud mesh dialog through the real
// storage client and the local test backend, and the picked record downloads.
#include "infrastructure/backend/StorageManagerImpl.h"

#include "SignedInBackend.h"
#include "scene/FileManagerEvents.h"
#include "scene/StorageEvents.h"
#include "shell/ShellQmlRegistration.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"
#include "ui/components/dialogs/CloudMeshSelectionDialog.h"

#include <QFile>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CloudMeshDialogOnBackend : public testsupport::SignedInBackend {
protected:
    static void SetUpTestSuite()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
    }
};

TEST_F(CloudMeshDialogOnBackend, AnUploadedScanIsListedAndDownloads)
{
    QTemporaryDir folder;
    StorageManagerImpl storage(&bus, &auth, &users, nullptr, StorageClientSeams {config()});
    storage.subscribeToEvents();
    testsupport::EventRecorder recorder(bus);
    recorder.watch<MeshUploadedEvent>("uploaded").watch<MeshDownloadedEvent>("downloaded");
    const std::string patient = "a3d51f02-8c4e-4b7a-9f16-2e0c7b9d4a01";
    QFile scan(folder.filePath("head.stl"));
    ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
    scan.write("solid head\nendsolid head\n");
    scan.close();
    bus.publish(
        MeshUploadRequestedEvent {scan.fileName().toStdString(), "head.stl", {}, 0, patient, "head_scan"});
    ASSERT_TRUE(
        testsupport::processEventsUntil([&] { return recorder.count<MeshUploadedEvent>() == 1; }, 5000));
    ASSERT_TRUE(recorder.all<MeshUploadedEvent>()[0].success);

    CloudMeshSelectionDialog dialog(&bus, patient, "head_scan");
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !dialog.loading(); }, 5000));
    const QVariantList rows = dialog.meshRecords();
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap row = rows[0].toMap();
    EXPECT_EQ(row["meshUuid"].toString().toStdString(), recorder.all<MeshUploadedEvent>()[0].meshUuid);

    const QString local = folder.filePath("copy.stl");
    bus.publish(MeshDownloadRequestedEvent {
        backend.rows("mesh_uploads").at(0).toObject().value("storage_path").toString().toStdString(),
        row["meshUuid"].toString().toStdString(), local.toStdString(), 1});
    ASSERT_TRUE(
        testsupport::processEventsUntil([&] { return recorder.count<MeshDownloadedEvent>() == 1; }, 5000));
    EXPECT_TRUE(recorder.all<MeshDownloadedEvent>()[0].success);
    QFile copy(local);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "solid head\nendsolid head\n");
}

} // namespace
