#include "scene/MeshCache.h"

#include "scene/MeshCacheDirectory.h"
#include "shell/QmlBridge.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

/// A cache file of `bytes` bytes last modified `minutesAgo` minutes ago.
QString cacheFile(const QString& relative, qint64 bytes, int minutesAgo)
{
    const QString path = meshCacheDirectory() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(int(bytes), 'x'));
    file.flush(); // a later flush would touch the time again
    file.setFileTime(QDateTime::currentDateTime().addSecs(-60LL * minutesAgo), QFileDevice::FileModificationTime);
    file.close();
    return path;
}

TEST(MeshCacheTest, PruningRemovesTheOldestFilesUntilTheLimitAndSparesYoungOnes)
{
    const QString oldest = cacheFile("load1/scan.vtp", 1000, 180);
    const QString older = cacheFile("load2/scan.vtp", 1000, 120);
    const QString old = cacheFile("load3/other.vtp", 1000, 60);
    const QString young = cacheFile("load4/new.vtp", 1000, 5);
    const QString outside = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/keep.vtp";
    QFile(outside).open(QIODevice::WriteOnly);
    QFile::link(outside, meshCacheDirectory() + "/link.vtp");

    pruneMeshCache(2000, 30);
    EXPECT_FALSE(QFile::exists(oldest));
    EXPECT_FALSE(QFile::exists(older));
    EXPECT_TRUE(QFile::exists(old)); // the total reached the limit
    EXPECT_TRUE(QFile::exists(young));
    EXPECT_FALSE(QDir(meshCacheDirectory() + "/load1").exists()); // emptied load folders go too
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFileInfo(meshCacheDirectory() + "/link.vtp").isSymLink());

    pruneMeshCache(1, 30); // far over the limit, but the young file is protected
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(young));

    pruneMeshCache(0, 30); // no limit: nothing happens
    EXPECT_TRUE(QFile::exists(young));
}

TEST(MeshCacheTest, PruningLeavesACacheFolderThatIsASymbolicLinkAlone)
{
    const QString victim = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/elsewhere";
    QDir().mkpath(victim);
    QFile file(victim + "/precious.dat");
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(1000, 'x'));
    file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
    file.close();
    QDir(meshCacheDirectory()).removeRecursively();
    ASSERT_TRUE(QFile::link(victim, meshCacheDirectory()));

    pruneMeshCache(1, 30);
    EXPECT_TRUE(QFile::exists(victim + "/precious.dat"));
    QFile::remove(meshCacheDirectory());
}

TEST(MeshCacheTest, SettingsAreClampedAndReadAfresh)
{
    const struct {
        const char* value; // null: unset
        qint64 gib;
    } limits[] = {{nullptr, 8}, {"0", 1}, {"-4", 1}, {"3", 3}, {"20", 20}, {"50", 20}};
    for (const auto& c : limits) {
        QSettings settings;
        if (c.value)
            settings.setValue("data/cacheLimitGb", QString::fromLatin1(c.value));
        else
            settings.remove("data/cacheLimitGb");
        EXPECT_EQ(meshCacheLimitBytes(), c.gib << 30) << (c.value ? c.value : "(unset)");
    }

    const struct {
        const char* value;
        bool on;
    } scaling[] = {{nullptr, true}, {"auto", true}, {"off", false}, {"Off", true}, {"", true}};
    for (const auto& c : scaling) {
        QSettings settings;
        if (c.value)
            settings.setValue("import/unitAutoScale", QString::fromLatin1(c.value));
        else
            settings.remove("import/unitAutoScale");
        EXPECT_EQ(unitAutoScaleEnabled(), c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST(MeshCacheTest, OnlyTheCacheFolderItselfIsRecognised)
{
    const QString cache = meshCacheDirectory();
    EXPECT_TRUE(cache.endsWith("/ortivex_meshes"));
    EXPECT_TRUE(isSafeMeshCacheRoot(cache));
    EXPECT_TRUE(isSafeMeshCacheRoot(cache + "/"));
    EXPECT_TRUE(isSafeMeshCacheRoot(cache + "/sub/.."));
    EXPECT_FALSE(isSafeMeshCacheRoot(cache + "/sub"));
    EXPECT_FALSE(isSafeMeshCacheRoot(QFileInfo(cache).absolutePath()));
    EXPECT_FALSE(isSafeMeshCacheRoot(""));
}

TEST(MeshCacheTest, MeasuringAndEmptyingCountRegularFilesInsideTheCacheOnly)
{
    QDir(meshCacheDirectory()).removeRecursively();
    EXPECT_EQ(meshCacheSizeBytes(), 0);
    EXPECT_EQ(clearMeshCache(), 0);
    EXPECT_EQ(QmlBridge::instance()->meshCacheGb(), 0.0);

    cacheFile("load1/scan.vtp", 1000, 1);
    cacheFile("top.vtp", 24, 1);
    QDir().mkpath(meshCacheDirectory() + "/empty");
    const QString outside = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/keep-me.vtp";
    QFile keep(outside);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write(QByteArray(4096, 'k'));
    keep.close();
    QFile::link(outside, meshCacheDirectory() + "/load1/link.vtp");
    EXPECT_EQ(meshCacheSizeBytes(), 1024) << "the link is neither counted nor followed";

    EXPECT_EQ(clearMeshCache(), 2);
    EXPECT_EQ(meshCacheSizeBytes(), 0);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFileInfo(meshCacheDirectory() + "/load1/link.vtp").isSymLink());
    EXPECT_TRUE(QDir(meshCacheDirectory() + "/empty").exists()) << "folders stay";

    // One and a half GiB, as a sparse file.
    QFile big(meshCacheDirectory() + "/big.vtp");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(3LL << 29));
    big.close();
    EXPECT_DOUBLE_EQ(QmlBridge::instance()->meshCacheGb(), 1.5);
    QmlBridge::instance()->clearMeshCache();
    EXPECT_FALSE(big.exists());
}

TEST(MeshCacheTest, ACacheFolderPlantedByAnotherAccountIsNeitherUsedNorEmptied)
{
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString shared = temp + "/ortivex_meshes";
    const QString perUser
        = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/ortivex_meshes";
    const QString victim = temp + "/someone-elses";
    QDir().mkpath(victim);
    QFile precious(victim + "/precious.vtp");
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write(QByteArray(100, 'p'));
    precious.close();

    const struct {
        const char* what;
        std::function<bool()> plant;
        bool needsRoot;
    } cases[] = {
        {"a link to another folder", [&] { return QFile::link(victim, shared); }, false},
        {"a plain file",
            [&] {
                QFile f(shared);
                return f.open(QIODevice::WriteOnly);
            },
            false},
        {"a folder of another account",
            [&] {
                return QDir().mkdir(shared) && ::chown(shared.toLocal8Bit().constData(), 65534, 65534) == 0;
            },
            true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(shared);
        QDir(shared).removeRecursively();
        if (c.needsRoot && ::getuid() != 0)
            continue; // only root can give a folder away
        ASSERT_TRUE(c.plant());
        EXPECT_EQ(meshCacheDirectory(), perUser);
        EXPECT_EQ(ensureMeshCacheDirectory(), perUser);
        EXPECT_TRUE(QFileInfo(perUser).isDir());
        EXPECT_FALSE(isSafeMeshCacheRoot(shared));
        EXPECT_TRUE(isSafeMeshCacheRoot(perUser));
        EXPECT_EQ(meshCacheSizeBytes(), 0) << "the planted folder is not measured";
        clearMeshCache();
        EXPECT_TRUE(QFile::exists(victim + "/precious.vtp"));
    }
    QFile::remove(shared);
    QDir(shared).removeRecursively();
    EXPECT_EQ(meshCacheDirectory(), shared) << "a missing folder in the temporary location is ours to make";
}

TEST(MeshCacheTest, ASharedFolderMadeByAnotherAccountMeanwhileSendsTheCacheToThePerUserFolder)
{
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const QString shared = temp + "/ortivex_meshes";
    const QString perUser
        = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/ortivex_meshes";
    const QString victim = temp + "/taken-meanwhile";
    QDir(victim).removeRecursively();
    QDir().mkpath(victim);
    QFile::remove(shared);
    QDir(shared).removeRecursively();
    QDir(perUser).removeRecursively();
    ASSERT_EQ(meshCacheDirectory(), shared);

    // Between the choice and the making, the shared name is taken (a link
    // stands for another account's folder: neither is the user's own).
    bool planted = false;
    setBeforeMakingMeshCacheFolderForTesting([&] {
        if (!planted)
            planted = QFile::link(victim, shared);
    });
    const QString made = ensureMeshCacheDirectory();
    setBeforeMakingMeshCacheFolderForTesting({});
    ASSERT_TRUE(planted);
    EXPECT_EQ(made, perUser);
    EXPECT_TRUE(QFileInfo(perUser).isDir());
    EXPECT_EQ(
        QFileInfo(perUser).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        << "owner-only";
    EXPECT_TRUE(QDir(victim).isEmpty());
    QFile::remove(shared);
}

TEST(MeshCacheTest, TheCacheFolderIsMadeAndKeptOwnerOnly)
{
    const QString cache = meshCacheDirectory();
    QDir(cache).removeRecursively();
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto othersBits = [&] {
        return QFileInfo(cache).permissions()
            & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                | QFile::ExeOther);
    };

    EXPECT_EQ(ensureMeshCacheDirectory(), cache);
    ASSERT_TRUE(QFileInfo(cache).isDir());
    EXPECT_FALSE(othersBits());
    EXPECT_TRUE(QFileInfo(cache).permissions().testFlags(ownerOnly));

    // A folder left readable by an older build is narrowed.
    QFile::setPermissions(
        cache, ownerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    ensureMeshCacheDirectory();
    EXPECT_FALSE(othersBits());
}

} // namespace
