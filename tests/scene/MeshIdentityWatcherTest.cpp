#include "scene/MeshIdentityWatcher.h"

#include "scene/MeshEditingEvents.h"
#include "core/EventBus.h"
#include "scene/StorageEvents.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/FileManagerEvents.h"

#include <gtest/gtest.h>

namespace {

MeshUploadedEvent upload(bool success, const char* id, const char* hash)
{
    MeshUploadedEvent e;
    e.success = success;
    e.meshUuid = id;
    e.fileHash = hash;
    return e;
}

MeshDownloadedEvent download(bool success, int panel, const char* id)
{
    MeshDownloadedEvent e;
    e.success = success;
    e.slot = panel;
    e.meshUuid = id;
    return e;
}

TEST(MeshIdentityWatcherTest, IdentityFollowsLoadsUploadsDownloadsAndSnapshots)
{
    EventBus bus;
    MeshIdentityWatcher w;
    w.subscribe(bus);

    bus.publish(DefaultMeshLoadedEvent{QString::fromUtf8("/data/Ayşe Kopf.ply")});
    EXPECT_EQ(w.fileName, "Ayşe Kopf.ply");

    bus.publish(upload(false, "rec-1", "hash-1"));
    EXPECT_EQ(w.backendId, "");
    EXPECT_EQ(w.fileHash, "");
    bus.publish(upload(true, "", "hash-2"));
    EXPECT_EQ(w.backendId, "");
    EXPECT_EQ(w.fileHash, "hash-2");
    bus.publish(upload(true, "rec-3", ""));
    EXPECT_EQ(w.backendId, "rec-3");
    EXPECT_EQ(w.fileHash, "hash-2");

    bus.publish(download(true, 1, "series-scan"));
    EXPECT_EQ(w.backendId, "rec-3");
    bus.publish(download(false, 0, "failed"));
    EXPECT_EQ(w.backendId, "rec-3");
    bus.publish(download(true, 0, "main-scan"));
    EXPECT_EQ(w.backendId, "main-scan");

    bus.publish(CranialSnapshotUuidUpdatedEvent{QString(), true});
    EXPECT_EQ(w.backendId, "main-scan");
    EXPECT_TRUE(w.hasCranialSnapshot);
    bus.publish(CranialSnapshotUuidUpdatedEvent{QStringLiteral("snap-upload"), false});
    EXPECT_EQ(w.backendId, "snap-upload");

    EXPECT_FALSE(w.modified);
    bus.publish(SmoothingRequestedEvent{});
    EXPECT_TRUE(w.modified);

    bus.publish(DefaultMeshLoadedEvent{QStringLiteral("/data/next.vtp")});
    EXPECT_EQ(w.fileName, "next.vtp");
    EXPECT_EQ(w.fileHash, "");
    EXPECT_EQ(w.backendId, "");
    EXPECT_FALSE(w.modified);
    EXPECT_FALSE(w.hasCranialSnapshot);
    bus.publish(SmoothingRequestedWithoutCommandEvent{});
    EXPECT_TRUE(w.modified);
}

TEST(MeshIdentityWatcherTest, AnotherRequestersDownloadNeverBecomesTheScenesScan)
{
    EventBus bus;
    MeshIdentityWatcher w;
    w.subscribe(bus);
    bus.publish(upload(true, "scene-scan", ""));
    // A comparison panel's download, whatever panel it names.
    for (int panel : {0, 1, 3}) {
        MeshDownloadedEvent e = download(true, panel, "compared-scan");
        e.requester = "compare_workspace";
        bus.publish(e);
        EXPECT_EQ(w.backendId, "scene-scan") << panel;
    }
}

TEST(MeshIdentityWatcherTest, SubscriptionsEndWithTheWorkspace)
{
    EventBus bus;
    MeshIdentityWatcher w;
    w.subscribe(bus);
    bus.clearSubscriptions();
    bus.publish(DefaultMeshLoadedEvent{QStringLiteral("/data/a.ply")});
    EXPECT_EQ(w.fileName, "");
}

} // namespace
