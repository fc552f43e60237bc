// What the user is told of a scan upload that failed: a network or server
// failure asks whether to retry, and Retry sends the same upload again.
#include "app/FileOutcomeNotices.h"

#include "core/EventBus.h"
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
