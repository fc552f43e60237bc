/*
 * Checks that settings and files written by one test are gone in the next, and that home and temp
 * folders lie in the sandbox.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

// The two tests run in declaration order within one binary: the first leaves
// state behind on purpose, the second must not see it.
namespace {
const QString kKey = QStringLiteral("ui/language");

// Resolved at each call, because the location depends on the environment and application name that
// main sets up after static initialisation.
QString documentsProbe()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/probe.txt");
}
} // namespace

TEST(TestIsolation, FirstTestLeavesSettingsAndFilesBehind)
{
    QSettings settings;
    settings.setValue(kKey, QStringLiteral("it"));
    // Writes the value to storage, so the next test checks more than unsaved memory.
    settings.sync();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(documentsProbe()).absolutePath()));
    QFile probe(documentsProbe());
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.write("left behind");
    probe.close();
    EXPECT_TRUE(QFile::exists(documentsProbe()));
}

TEST(TestIsolation, SecondTestStartsClean)
{
    EXPECT_FALSE(QSettings().contains(kKey));
    EXPECT_FALSE(QFile::exists(documentsProbe()));
}

TEST(TestIsolation, HomeIsPrivateAndNotTheMachines)
{
    const QString home = QDir::homePath();
    EXPECT_TRUE(home.contains(QStringLiteral("ortivex-test-"))) << home.toStdString();
    EXPECT_TRUE(QStandardPaths::isTestModeEnabled());
    // The parent of home is the sandbox root, which must also hold the temp folder.
    EXPECT_TRUE(QDir::tempPath().startsWith(QFileInfo(home).absolutePath())) << QDir::tempPath().toStdString();
}
