// What the user is told of a scan upload: its progress and outcome over the
// viewport, and for a failure of the network or the server a question whose
// Retry sends the same upload again.
#include "app/FileOutcomeNotices.h"

#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/StorageEvents.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <vector>

TEST(FileOutcomeNoticesUploads, ANetworkFailureOffersRetryWhichSendsTheSameUploadAgain)
{
    EventBus bus;
    testsupport::ScopedDialogProvider dialogs;
    application::FileOutcomeNotices notices(&bus);
    std::vector<MeshUploadRequestedEvent> requested;
    bus.subscribe<MeshUploadRequestedEvent>([&](MeshUploadRequestedEvent& e) { requested.push_back(e); });
    const MeshUploadRequestedEvent upload {"/scans/head.ply", "head.ply", "abc", 3, "p-1", "head_scan"};
    const auto fail = [&](bool canRetry) {
        MeshUploadedEvent failed;
        failed.fileName = "head.ply";
        failed.patientId = "p-1";
        failed.errorMessage = "The server did not answer in time.";
        failed.canRetry = canRetry;
        bus.publish(failed);
        testsupport::processEventsUntil([] { return false; }, 50);
    };

    bus.publish(upload);
    dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    fail(true);
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("sys_cloud_upload_failed_title"));
    EXPECT_TRUE(dialogs->asked[0].text.contains("head.ply"));
    EXPECT_TRUE(dialogs->asked[0].text.contains("The server did not answer in time."));
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested[1].localPath, upload.localPath);
    EXPECT_EQ(requested[1].scanType, upload.scanType);

    // Later: nothing is sent; a failure of the file itself asks nothing.
    fail(true);
    EXPECT_EQ(dialogs->asked.size(), 2u);
    EXPECT_EQ(requested.size(), 2u);
    bus.publish(upload);
    fail(false);
    EXPECT_EQ(dialogs->asked.size(), 2u);
}

TEST(FileOutcomeNoticesUploads, AnUploadShowsItsProgressAndItsOutcomeOverTheViewport)
{
    EventBus bus;
    testsupport::ScopedDialogProvider dialogs;
    application::FileOutcomeNotices notices(&bus);
    std::vector<std::string> hints;
    bus.subscribe<OverlayHintRequestedEvent>([&](OverlayHintRequestedEvent& e) { hints.push_back(e.text); });
    const MeshUploadRequestedEvent upload {"/scans/head.ply", "head.ply", "abc", 3, "p-1", "head_scan"};
    const auto progress = [](int percent) {
        return Lang::tr("sys_cloud_upload_progress").arg("head.ply").arg(percent).toStdString();
    };

    bus.publish(upload);
    for (const int percent : {0, 4, 9, 12, 18, 55, 100})
        bus.publish(MeshUploadProgressEvent {"head.ply", percent, percent * 10, 1000});
    EXPECT_EQ(hints, (std::vector<std::string> {progress(0), progress(12), progress(55), progress(100)}))
        << "renewed at every tenth";
    MeshUploadedEvent done;
    done.fileName = "head.ply";
    done.patientId = "p-1";
    done.success = true;
    bus.publish(done);
    ASSERT_EQ(hints.size(), 5u);
    EXPECT_EQ(hints.back(), Lang::tr("sys_cloud_upload_done").arg("head.ply").toStdString());

    // A second upload of the same scan starts its progress again; a refusal
    // that a retry would meet again is told with its reason, nothing asked.
    hints.clear();
    bus.publish(upload);
    bus.publish(MeshUploadProgressEvent {"head.ply", 30, 300, 1000});
    MeshUploadedEvent refused;
    refused.fileName = "head.ply";
    refused.patientId = "p-1";
    refused.errorMessage = "Upload requires a signed-in user";
    bus.publish(refused);
    testsupport::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(hints, (std::vector<std::string> {progress(30),
                         Lang::tr("sys_cloud_upload_refused")
                             .arg("head.ply", "Upload requires a signed-in user")
                             .toStdString()}));
    EXPECT_TRUE(dialogs->asked.empty());
}
