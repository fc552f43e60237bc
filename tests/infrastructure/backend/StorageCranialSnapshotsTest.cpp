// The cranial snapshots of the storage client against the local test
// backend: the merged save with its retries and abort, and reading the
// pictures, slice metrics and meta back.
#include "infrastructure/backend/StorageManagerImpl.h"

#include "SignedInBackend.h"
#include "scene/StorageEvents.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"
#include "tools/cranial/CranialUploadOrchestrator.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

namespace {

using testbackend::Fault;
using testsupport::EventRecorder;

const QString kSnapshots = QStringLiteral("/rest/v1/cranial_snapshots");

QImage picture(Qt::GlobalColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QString jpegText(Qt::GlobalColor colour)
{
    return StorageManagerImpl::encodeImagesToJson({{"k", picture(colour)}}).value("k").toString();
}

HeadSlicerSliceRow slice(int level, double ap)
{
    HeadSlicerSliceRow row;
    row.roundedHeightMm = level;
    row.apChordMm = ap;
    return row;
}

class CranialSnapshots : public testsupport::SignedInBackend {
protected:
    void SetUp() override
    {
        SignedInBackend::SetUp();
        storage = std::make_unique<StorageManagerImpl>(
            &bus, &auth, &users, nullptr, StorageClientSeams {config(), 600, 20, /*cranialRetryBaseMs*/ 30});
        storage->subscribeToEvents();
        recorder.watch<CranialSnapshotUuidUpdatedEvent>("uuid").watch<CranialImagesDownloadedEvent>(
            "downloaded");
    }

    /// Publishes a save and waits for its outcome (nullopt: none came).
    std::optional<bool> save(const QString& file, const QString& uploadId, QMap<QString, QImage> photos,
        QMap<QString, QImage> manual = {}, HeadSlicerSliceRowList slices = {}, bool abortDuringLookup = false)
    {
        std::optional<bool> outcome;
        bus.publish(CranialImagesUploadRequestedEvent {
            file, uploadId, photos, manual, slices, true, [&outcome](bool ok) { outcome = ok; }});
        if (abortDuringLookup)
            bus.publish(CranialUploadAbortRequestedEvent {});
        testsupport::processEventsUntil([&] { return outcome.has_value(); }, 5000);
        return outcome;
    }

    CranialImagesDownloadedEvent fetch(const CranialImagesDownloadRequestedEvent& request)
    {
        const std::size_t before = recorder.count<CranialImagesDownloadedEvent>();
        bus.publish(request);
        EXPECT_TRUE(testsupport::processEventsUntil(
            [&] { return recorder.count<CranialImagesDownloadedEvent>() > before; }, 5000));
        return recorder.all<CranialImagesDownloadedEvent>().back();
    }

    QJsonObject onlyRow() const
    {
        const QJsonArray rows = backend.rows("cranial_snapshots");
        EXPECT_EQ(rows.size(), 1);
        return rows.isEmpty() ? QJsonObject() : rows.at(0).toObject();
    }

    EventRecorder recorder {bus};
    std::unique_ptr<StorageManagerImpl> storage;
};

TEST_F(CranialSnapshots, ASaveMergesNewPicturesIntoTheStoredRow)
{
    ASSERT_FALSE(jpegText(Qt::red).isEmpty());
    ASSERT_EQ(save("a/b.ply", {}, {{"A", picture(Qt::red)}, {"B", picture(Qt::red)}}, {},
                  {slice(10, 150.0), slice(20, 140.0)}),
        true);
    QJsonObject row = onlyRow();
    EXPECT_EQ(row.value("mesh_filename").toString(), "a_b.ply");
    EXPECT_EQ(row.value("user_id").toString(), doctorId);
    EXPECT_FALSE(row.contains("mesh_upload_id"));
    EXPECT_EQ(row.value("slice_metrics").toArray().size(), 2);

    // B and C new, A kept; without slices the stored ones stay.
    ASSERT_EQ(save("a/b.ply", {}, {{"B", picture(Qt::blue)}, {"C", picture(Qt::blue)}}), true);
    row = onlyRow();
    const QJsonObject images = row.value("images").toObject();
    EXPECT_EQ(images.keys(), (QStringList {"A", "B", "C"}));
    EXPECT_EQ(images.value("A").toString(), jpegText(Qt::red));
    EXPECT_EQ(images.value("B").toString(), jpegText(Qt::blue));
    EXPECT_EQ(row.value("slice_metrics").toArray().size(), 2);
    EXPECT_EQ(backend.requestsTo("PATCH", kSnapshots).size(), 1);
    EXPECT_EQ(backend.requestsTo("PATCH", kSnapshots)[0].queryValue("mesh_filename"), "eq.a_b.ply");
    EXPECT_EQ(recorder.count<CranialSnapshotUuidUpdatedEvent>(), 0u); // the row has no upload id
}

TEST_F(CranialSnapshots, AnUploadIdAddressesTheRowAndIsAnnounced)
{
    ASSERT_EQ(save("head.ply", "up-1", {{"A", picture(Qt::red)}}), true);
    ASSERT_EQ(recorder.count<CranialSnapshotUuidUpdatedEvent>(), 1u);
    EXPECT_EQ(recorder.all<CranialSnapshotUuidUpdatedEvent>()[0].meshUploadId, "up-1");
    ASSERT_EQ(save("renamed.ply", "up-1", {{"B", picture(Qt::red)}}), true);
    const auto lookups = backend.requestsTo("GET", kSnapshots);
    ASSERT_EQ(lookups.size(), 2);
    EXPECT_EQ(lookups[1].queryValue("mesh_upload_id"), "eq.up-1");
    EXPECT_TRUE(lookups[1].queryValue("mesh_filename").isNull());
    EXPECT_EQ(onlyRow().value("images").toObject().keys(), (QStringList {"A", "B"}));

    // Another user's row under the same upload id is neither read nor changed.
    backend.seedRows("cranial_snapshots",
        {QJsonObject {
            {"user_id", otherId}, {"mesh_upload_id", "up-2"}, {"images", QJsonObject {{"X", "theirs"}}}}});
    ASSERT_EQ(save("mine.ply", "up-2", {{"C", picture(Qt::red)}}), true);
    const QJsonArray rows = backend.rows("cranial_snapshots");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(1).toObject().value("images").toObject(), (QJsonObject {{"X", "theirs"}}));
    EXPECT_EQ(rows.at(2).toObject().value("user_id").toString(), doctorId);
    EXPECT_EQ(rows.at(2).toObject().value("images").toObject().keys(), (QStringList {"C"}));
}

TEST_F(CranialSnapshots, NothingToSaveNoUserFailuresAndAborts)
{
    EXPECT_EQ(save({}, {}, {{"A", picture(Qt::red)}}), true);
    EXPECT_EQ(save("head.ply", {}, {}, {}, {slice(10, 1.0)}), true); // slices alone are not saved
    EXPECT_TRUE(backend.requests().isEmpty());

    // Three attempts, 1 and 3 intervals apart, then false.
    backend.addFault("POST", kSnapshots, Fault {.status = 500, .body = "{}", .count = 3});
    EXPECT_EQ(save("head.ply", {}, {{"A", picture(Qt::red)}}), false);
    EXPECT_EQ(backend.requestsTo("POST", kSnapshots).size(), 3);
    EXPECT_TRUE(backend.rows("cranial_snapshots").isEmpty());

    // An abort during the lookup writes nothing.
    backend.addFault("GET", kSnapshots, Fault {.delayMs = 300});
    EXPECT_EQ(save("head.ply", {}, {{"A", picture(Qt::red)}}, {}, {}, true), false);
    testsupport::processEventsUntil([] { return false; }, 400);
    EXPECT_TRUE(backend.rows("cranial_snapshots").isEmpty());

    signOut();
    EXPECT_EQ(save("head.ply", {}, {{"A", picture(Qt::red)}}), false);
}

TEST_F(CranialSnapshots, TheNewestRowOfTheUserComesBackDecoded)
{
    const QJsonArray slices {QJsonObject {{"nominalMm", 10}, {"ap", 150.5}},
        QJsonObject {{"nominalMm", 0}, {"ap", 1.0}}, QJsonObject {{"nominalMm", -5}},
        QJsonObject {{"ap", 2.0}}, QJsonObject {{"nominalMm", 20}, {"q4", 7.0}}};
    backend.setRows("cranial_snapshots",
        {QJsonObject {{"user_id", doctorId}, {"mesh_upload_id", "up-1"}, {"mesh_filename", "a_b.ply"},
             {"updated_at", "2026-01-01T00:00:00Z"}, {"images", QJsonObject {{"old", jpegText(Qt::red)}}}},
            QJsonObject {{"user_id", doctorId}, {"mesh_upload_id", "up-1"}, {"mesh_filename", "a_b.ply"},
                {"updated_at", "2026-02-01T00:00:00Z"}, {"slice_metrics", slices},
                {"images", QJsonObject {{"front", jpegText(Qt::green)}, {"broken", "not a picture"}}},
                {"manual_images", QJsonObject {{"m", jpegText(Qt::red)}}}},
            QJsonObject {{"user_id", otherId}, {"mesh_upload_id", "up-2"}, {"mesh_filename", "x.ply"},
                {"images", QJsonObject {{"front", jpegText(Qt::green)}}}}});

    const CranialImagesDownloadedEvent full = fetch({{}, "up-1", 3, false, false});
    EXPECT_TRUE(full.success);
    EXPECT_EQ(full.key, "up-1");
    EXPECT_EQ(full.slot, 3);
    EXPECT_EQ(full.presetImages.keys(), (QStringList {"front"}));
    EXPECT_EQ(full.manualImages.size(), 1);
    ASSERT_EQ(full.sliceMetrics.size(), 2); // levels 10 and 20 only
    EXPECT_DOUBLE_EQ(full.sliceMetrics[0].apChordMm, 150.5);
    EXPECT_DOUBLE_EQ(full.sliceMetrics[1].q4VolumeMm3, 7.0);

    const CranialImagesDownloadedEvent byName = fetch({"a/b.ply", {}, 0, true, false});
    EXPECT_TRUE(byName.success);
    EXPECT_TRUE(byName.presetImages.isEmpty());
    EXPECT_EQ(backend.requests().back().queryValue("select"), "slice_metrics");
    // A row of another user is not found by its upload id.
    EXPECT_FALSE(fetch({{}, "up-2", 0, false, false}).success);

    // Manual photos alone are no scan pictures.
    backend.setRows("cranial_snapshots",
        {QJsonObject {{"user_id", doctorId}, {"mesh_filename", "m.ply"},
            {"manual_images", QJsonObject {{"m", jpegText(Qt::red)}}}}});
    const CranialImagesDownloadedEvent manual = fetch({"m.ply", {}, 0, false, false});
    EXPECT_FALSE(manual.success);
    EXPECT_EQ(manual.manualImages.size(), 1);

    // Nothing to look up: no request, no answer.
    backend.clearRequests();
    bus.publish(CranialImagesDownloadRequestedEvent {{}, {}, 0, false, true});
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(CranialSnapshots, TheMetaPathReadsKeysAndAsksTheRowForAMissingFlag)
{
    ASSERT_EQ(save("head.ply", "up-1", {{"front", picture(Qt::red)}}, {{"m", picture(Qt::red)}},
                  {slice(10, 1.0), slice(0, 2.0)}),
        true);
    backend.clearRequests();
    const CranialImagesDownloadedEvent meta = fetch({"head.ply", "up-1", 1, false, true});
    EXPECT_TRUE(meta.success);
    EXPECT_EQ(meta.key, QStringLiteral("up-1")); // tells a stale answer from the awaited one
    EXPECT_EQ(meta.imageKeys, (QStringList {"front", "m"}));
    EXPECT_TRUE(meta.isSmoothingApplied);
    EXPECT_EQ(meta.sliceMetrics.size(), 1);
    EXPECT_EQ(backend.requests().size(), 1);

    // An older procedure without the flag: one more GET reads it from the row.
    backend.addRpc("cranial_snapshot_meta", [](const testbackend::RpcCall&) {
        return testbackend::Reply::json(200, QJsonObject {{"image_keys", QJsonArray {"front"}}});
    });
    backend.clearRequests();
    const CranialImagesDownloadedEvent older = fetch({{}, "up-1", 1, false, true});
    EXPECT_TRUE(older.isSmoothingApplied);
    EXPECT_EQ(older.key, QStringLiteral("up-1"));
    ASSERT_EQ(backend.requests().size(), 2);
    EXPECT_EQ(backend.requests()[1].queryValue("select"), "is_smoothing_applied");

    backend.addFault("GET", kSnapshots, Fault {.status = 500, .body = "{}"});
    EXPECT_FALSE(fetch({{}, "up-1", 1, false, true}).isSmoothingApplied);

    // Failed and signed-out answers name the upload id too.
    backend.addFault("POST", "/rest/v1/rpc/cranial_snapshot_meta", Fault {.status = 500, .body = "{}"});
    const CranialImagesDownloadedEvent failed = fetch({{}, "up-2", 1, false, true});
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.key, QStringLiteral("up-2"));
    signOut();
    const CranialImagesDownloadedEvent signedOut = fetch({{}, "up-3", 2, false, true});
    EXPECT_FALSE(signedOut.success);
    EXPECT_EQ(signedOut.key, QStringLiteral("up-3"));
    EXPECT_EQ(signedOut.slot, 2);
}

} // namespace
