#include "tutorial/TutorialMediaStore.h"

#include "core/io/AtomicFileWrite.h"

#include "support/TestUtils.h"
#include "support/backend/TestBackend.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace ortivex::tutorial;
using testbackend::Fault;
using Telemetry = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QJsonObject item(const QString& path, const QByteArray& bytes, const char* kind)
{
    return {{"path", path}, {"sha256", sha(bytes)}, {"bytes", bytes.size()}, {"kind", kind}};
}

QByteArray manifestOf(const QJsonObject& items)
{
    return QJsonDocument(QJsonObject {{"items", items}}).toJson();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(TutorialMediaManifest, LeavesOutUnsafeAndIncompleteItems)
{
    const QByteArray bytes = "frame";
    const QString digest = sha(bytes);
    auto with = [&](QJsonObject base, const QJsonObject& extra) {
        for (auto it = extra.begin(); it != extra.end(); ++it)
            base.insert(it.key(), it.value());
        return base;
    };
    const QJsonObject still = item("stills/a.jpg", bytes, "still");
    const QJsonObject clip = with(item("clips/a.jpg", bytes, "clip"),
        {{"frameWidth", 160}, {"frameHeight", 90}, {"frameCount", 10}, {"fps", 8}});
    struct Case {
        const char* name;
        QJsonObject item;
        bool kept;
    };
    const Case cases[] = {
        {"still", still, true},
        {"absolute path", with(still, {{"path", "/etc/a.jpg"}}), false},
        {"climbs out", with(still, {{"path", "stills/../../a.jpg"}}), false},
        {"63-digit digest", with(still, {{"sha256", digest.left(63)}}), false},
        {"no size", with(still, {{"bytes", 0}}), false},
        {"unknown kind", with(still, {{"kind", "video"}}), false},
        {"clip", clip, true},
        {"clip at 0 fps", with(clip, {{"fps", 0}}), false},
        {"clip without frames", with(clip, {{"frameCount", 0}}), false},
        {"upper-case digest", with(still, {{"sha256", digest.toUpper()}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto manifest = parseTutorialMediaManifest(manifestOf({{"x", c.item}}));
        EXPECT_EQ(manifest != nullptr, c.kept); // a manifest without a usable item is unusable
        if (manifest)
            EXPECT_EQ(manifest->value("x").sha256, digest);
    }

    const auto clips = parseTutorialMediaManifest(manifestOf({{"late", with(clip, {{"posterFrame", 15}})},
        {"early", with(clip, {{"posterFrame", -3}})}, {"rate", with(clip, {{"fps", QJsonValue()}})},
        {"mesh8",
            with(item("m/a.ply", bytes, "mesh"), {{"alignment", QJsonArray {1, 2, 3, 4, 5, 6, 7, 8}}})}}));
    ASSERT_NE(clips, nullptr);
    EXPECT_EQ(clips->value("late").descriptor.posterFrame, 9);
    EXPECT_EQ(clips->value("early").descriptor.posterFrame, 0);
    EXPECT_TRUE(clips->value("mesh8").descriptor.alignment.empty());
    EXPECT_EQ(clips->value("mesh8").descriptor.frameCount, 0);
    EXPECT_EQ(parseTutorialMediaManifest("{not json"), nullptr);
}

TEST(TutorialMediaStore, LocalFolderServesListedFilesAndSendsNothing)
{
    QTemporaryDir dir;
    const QByteArray mesh = "ply mesh";
    QJsonObject meshItem = item("meshes/head.ply", "other size", "mesh");
    meshItem.insert("alignment", QJsonArray {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    writeFile(dir.filePath("manifest.json"),
        manifestOf({{"rur.sample.head", meshItem}, {"gone", item("stills/none.jpg", "x", "still")}}));
    writeFile(dir.filePath("meshes/head.ply"), mesh);

    testbackend::TestBackend backend;
    ASSERT_NE(backend.start(), 0);
    SupabaseTutorialMediaStore store(
        TutorialMediaStoreConfig {backend.baseUrl(), QString::fromUtf8(backend.anonKey()), "tutorial-media", QString(), dir.path()},
        [] { return QStringLiteral("token"); });
    const auto head = store.resolve("rur.sample.head"); // whatever its size in local mode
    ASSERT_TRUE(head);
    EXPECT_EQ(head->kind, TutorialMediaKind::Mesh);
    EXPECT_EQ(head->alignment.size(), 16u);
    EXPECT_EQ(QString::fromStdString(head->localPath), QDir(dir.path()).filePath("meshes/head.ply"));
    EXPECT_FALSE(store.resolve("gone"));
    EXPECT_FALSE(store.hasVisualMedia("rur.sample.head"));
    EXPECT_TRUE(store.hasVisualMedia("gone"));

    store.prefetch({"gone"});
    store.prioritize("gone");
    QTest::qWait(50);
    EXPECT_TRUE(backend.requests().isEmpty());
}

/// A backend bucket with a manifest and three stills, and a store over it.
struct BackendRig {
    BackendRig()
    {
        backend.start();
        backend.addBucket("tutorial-media");
        QJsonObject items;
        for (const char* id : {"a", "b", "c"}) {
            const QByteArray bytes = QByteArray("still ") + id;
            const QString path = QStringLiteral("stills/%1.jpg").arg(id);
            items.insert(id, item(path, bytes, "still"));
            backend.putObject("tutorial-media", path, bytes);
        }
        backend.putObject("tutorial-media", "manifest.json", manifestOf(items));
        token = QString::fromUtf8(backend.issueAccessToken(backend.addUser("t@example.org", "pw-123456")));
    }
    std::unique_ptr<SupabaseTutorialMediaStore> makeStore()
    {
        auto store = std::make_unique<SupabaseTutorialMediaStore>(
            TutorialMediaStoreConfig {backend.baseUrl(), QString::fromUtf8(backend.anonKey()),
                "tutorial-media", cache.path(), QString()},
            [this] { return token; });
        store->setTelemetrySink([this](const std::string& e, const std::map<std::string, std::string>& f) {
            telemetry.emplace_back(e, f);
        });
        store->addReadyListener([this](const std::string& id) { ready.push_back(id); });
        return store;
    }
    QStringList gets() const
    {
        QStringList paths;
        for (const auto& r : backend.requestsTo("GET", "/storage/v1/object/authenticated/tutorial-media/"))
            paths << r.path.section('/', 6);
        return paths;
    }

    testbackend::TestBackend backend;
    QTemporaryDir cache;
    QString token;
    Telemetry telemetry;
    std::vector<std::string> ready;
};

TEST(TutorialMediaStore, DownloadsVerifiesAndCachesInTheAskedOrder)
{
    BackendRig rig;
    Fault slow;
    slow.delayMs = 300; // "b" and "c" wait in the queue meanwhile
    rig.backend.addFault("GET", "/storage/v1/object/authenticated/tutorial-media/stills/a.jpg", slow);
    auto store = rig.makeStore();
    store->prefetch({"a", "b", "a", "c"});
    EXPECT_EQ(store->wanted(), QStringList({"a", "b", "c"}));
    store->prefetch({"b"}); // while the manifest loads: no second request
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return rig.gets().size() >= 2; }, 3000));
    store->prioritize("c"); // jumps the queue, the running download goes on
    store->prioritize("a"); // running already: not asked for twice
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return rig.ready.size() >= 3; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(rig.gets(), QStringList({"manifest.json", "stills/a.jpg", "stills/c.jpg", "stills/b.jpg"}));
    EXPECT_EQ(rig.ready, (std::vector<std::string> {"a", "c", "b"}));
    const auto a = store->resolve("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(QFileInfo(QString::fromStdString(a->localPath)).fileName(), sha("still a") + ".jpg");
    EXPECT_TRUE(rig.telemetry.empty());

    // After a restart the cached manifest serves at once, before any request.
    store.reset();
    auto again = rig.makeStore();
    EXPECT_TRUE(again->resolve("b"));
    again->prefetch({"a", "b"});
    QTest::qWait(50);
    EXPECT_EQ(rig.gets().size(), 4);
}

TEST(TutorialMediaStore, AFullDiskLeavesNoPartOfAMediaFile)
{
    BackendRig rig;
    auto store = rig.makeStore();
    {
        const ortivex::io::testing::ScopedDiskFull full(3);
        store->prefetch({"a"});
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return !rig.telemetry.empty(); }, 5000));
    }
    EXPECT_EQ(rig.telemetry[0].second.at("stage"), "write");
    EXPECT_TRUE(QDir(rig.cache.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(store->wanted(), QStringList({"a"}));
    EXPECT_TRUE(rig.ready.empty());
}

TEST(TutorialMediaStore, FailedMediaLeaveNoFileAndStayWanted)
{
    BackendRig rig;
    rig.backend.putObject("tutorial-media", "stills/a.jpg", "tampered"); // wrong bytes
    rig.backend.addFault("GET", "/storage/v1/object/authenticated/tutorial-media/stills/b.jpg", {503});
    auto store = rig.makeStore();
    store->prefetch({"a", "b", "missing"});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return rig.telemetry.size() == 3; }, 5000));
    EXPECT_EQ(rig.telemetry[0].first, "tutorial_media_missing");
    EXPECT_EQ(rig.telemetry[1].second.at("stage"), "hash");
    EXPECT_EQ(rig.telemetry[2].second.at("stage"), "get");
    EXPECT_EQ(rig.telemetry[2].second.at("status"), "503");
    EXPECT_EQ(QDir(rig.cache.path()).entryList(QDir::Files), QStringList({"manifest.json"}));
    EXPECT_EQ(store->wanted(), QStringList({"a", "b"}));
    EXPECT_TRUE(rig.ready.empty());

    store->prioritize("b"); // asked again: the scripted fault is spent
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !rig.ready.empty(); }, 3000));
    EXPECT_EQ(rig.ready, (std::vector<std::string> {"b"}));
}

TEST(TutorialMediaStore, NothingIsRequestedWithoutAToken)
{
    BackendRig rig;
    rig.token.clear();
    auto store = rig.makeStore();
    store->prefetch({"a"});
    store->prioritize("b");
    QTest::qWait(50);
    EXPECT_TRUE(rig.backend.requests().isEmpty());
    EXPECT_EQ(store->wanted(), QStringList({"b", "a"}));
}

TEST(TutorialMediaStore, AListenerRemovingItselfDoesNotStopTheOthers)
{
    BackendRig rig;
    auto store = rig.makeStore();
    int self = 0;
    int calls = 0;
    self = store->addReadyListener([&](const std::string&) {
        ++calls;
        store->removeReadyListener(self);
    });
    store->prefetch({"a", "b"});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return rig.ready.size() == 2; }, 5000));
    EXPECT_EQ(calls, 1);
}

} // namespace
