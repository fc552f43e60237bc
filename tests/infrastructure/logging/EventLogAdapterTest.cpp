#include "infrastructure/logging/EventLogAdapter.h"

#include "core/AppSessionEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "infrastructure/backend/AuthEvents.h"
#include "scene/StorageEvents.h"
#include "infrastructure/backend/User.h"
#include "scene/FileManagerEvents.h"
#include "scene/ShellEvents.h"
#include "support/RecordingLogger.h"

#include <gtest/gtest.h>

using core::logging::EventLogAdapter;
using Fields = std::map<std::string, std::string>;

namespace {

class EventLogAdapterTest : public testing::Test {
protected:
    EventBus bus;
    EventLogAdapter adapter{&bus};
    testsupport::RecordingLogger logger;

    void SetUp() override { adapter.initializeSubscriptions(); }

    /// The one record the last publication produced.
    testsupport::RecordingLogger::Record only()
    {
        const auto records = logger.records();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? testsupport::RecordingLogger::Record{} : records.back();
    }
};

} // namespace

TEST_F(EventLogAdapterTest, RecordsOfTheSessionEvents)
{
    bus.publish(UserLoggedInEvent{std::make_shared<User>("u1", "a@b.c", "token", "", "", std::vector<std::string>{}, "")});
    bus.publish(LoginFailedEvent{"Geçersiz parola: \"x\""});
    bus.publish(LogoutRequestedEvent{});
    bus.publish(WorkspaceSelectedEvent{"Head Socket Design"});
    bus.publish(DarkModeToggledEvent{true});
    const auto records = logger.records();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].event, "user_login_success");
    EXPECT_TRUE(records[0].fields.empty()); // never the e-mail or the token
    EXPECT_EQ(records[1].event, "user_login_failed");
    EXPECT_EQ(records[1].fields, (Fields{{"reason", "Geçersiz parola: \"x\""}})); // unchanged
    EXPECT_EQ(records[2].event, "user_logout_requested");
    EXPECT_EQ(records[3].fields, (Fields{{"workspace", "Head Socket Design"}}));
    EXPECT_EQ(records[4].event, "dark_mode_toggled");
    EXPECT_EQ(records[4].fields, (Fields{{"enabled", "true"}}));
}

TEST_F(EventLogAdapterTest, ALoadedScanIsRecordedByItsFileNameOnly)
{
    bus.publish(DefaultMeshLoadedEvent {QStringLiteral("/home/clinic/Elif Yılmaz/2026-12-20 head.ply"), {}});
    const auto record = only();
    EXPECT_EQ(record.event, "scan_loaded");
    EXPECT_EQ(record.fields, (Fields {{"file_name", "2026-12-20 head.ply"}}));
}

TEST_F(EventLogAdapterTest, ToolNamesOfIds)
{
    const std::pair<int, const char*> cases[] = {{0, "none"}, {1, "import"}, {13, "head_alignment"},
                                                 {64, "insoles_arch_fill"}, {65, "unknown"}, {-1, "unknown"}};
    for (const auto& [id, name] : cases)
        bus.publish(ActiveToolChangedEvent{id});
    const auto records = logger.named("tool_changed");
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].fields.at("tool"), cases[i].second) << cases[i].first;
}

TEST_F(EventLogAdapterTest, SceneInteractionsWithFixedPointNumbers)
{
    bus.publish(MeshInteractionEvent{{1.5, -2.0, 0.125}, "head_marker", "placement_click"});
    EXPECT_EQ(only().fields, (Fields{{"x", "1.500000"}, {"y", "-2.000000"}, {"z", "0.125000"},
                                     {"tool", "head_marker"}, {"type", "placement_click"}}));
}

TEST_F(EventLogAdapterTest, MarkerAddedCarriesTheMarkerRadius)
{
    bus.publish(MarkerAddRequestedEvent{10.0, 20.5, -3.0});
    const auto record = only();
    EXPECT_EQ(record.event, "marker_added");
    EXPECT_EQ(record.fields, (Fields{{"severity", "info"}, {"marker_x", "10.000000"}, {"marker_y", "20.500000"},
                                     {"marker_z", "-3.000000"}, {"marker_radius", "4.000000"}}));
}

TEST_F(EventLogAdapterTest, UploadRecords)
{
    MeshUploadRequestedEvent request;
    request.localPath = "/tmp/ortivex_meshes/scan.vtp";
    request.fileName = "scan.vtp";
    request.fileHash = "0123456789abcdef0123456789abcdef";
    request.fileSize = 123456;
    bus.publish(request);
    EXPECT_EQ(only().fields, (Fields{{"file_name", "scan.vtp"}, {"local_path", "/tmp/ortivex_meshes/scan.vtp"},
                                     {"file_size", "123456"}, {"file_hash", "0123456789abcdef0123456789abcdef"}}));

    MeshUploadedEvent done;
    done.cloudUrl = "https://storage.invalid/scan.vtp";
    done.fileName = "scan.vtp";
    done.fileHash = "0123";
    done.success = true;
    done.deduplicated = true;
    bus.publish(done);
    MeshUploadedEvent failed;
    failed.fileName = "scan.vtp";
    failed.errorMessage = "File is empty";
    bus.publish(failed);

    const auto success = logger.named("mesh_upload_success");
    ASSERT_EQ(success.size(), 1u);
    EXPECT_EQ(success[0].fields, (Fields{{"cloud_url", "https://storage.invalid/scan.vtp"}, {"file_name", "scan.vtp"},
                                         {"file_hash", "0123"}, {"deduplicated", "true"}}));
    const auto failure = logger.named("mesh_upload_failed");
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_EQ(failure[0].fields, (Fields{{"file_name", "scan.vtp"}, {"error_message", "File is empty"}}));
}

TEST_F(EventLogAdapterTest, ProgressOnlyAtQuarterSteps)
{
    for (const int percent : {0, 10, 25, 50, 75, 99, 100})
        bus.publish(MeshUploadProgressEvent{"scan.vtp", percent, percent, 100});
    std::vector<std::string> logged;
    for (const auto& r : logger.named("mesh_upload_progress"))
        logged.push_back(r.fields.at("progress_percent"));
    EXPECT_EQ(logged, (std::vector<std::string>{"0", "25", "50", "75", "100"}));
}

TEST_F(EventLogAdapterTest, WorkspaceTeardownRemovesAndResubscribingRestoresOnce)
{
    for (int workspace = 0; workspace < 2; ++workspace) {
        bus.clearSubscriptions();
        bus.publish(LogoutRequestedEvent{}); // between teardown and attach: not logged
        adapter.initializeSubscriptions();
    }
    bus.publish(LogoutRequestedEvent{});
    EXPECT_EQ(logger.named("user_logout_requested").size(), 1u);
}
