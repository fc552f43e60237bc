#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// Runs the program itself (built with its test-only quit timer) on the
// virtual display: it must start, hold its session marker while running, and
// shut down cleanly with exit code 0, removing the marker.
TEST(StartupSmoke, ProgramStartsRunsAndShutsDownCleanly)
{
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", sandbox.filePath("home"));
    environment.insert("XDG_DATA_HOME", sandbox.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", sandbox.filePath("config"));
    environment.insert("XDG_CACHE_HOME", sandbox.filePath("cache"));
    environment.insert("ORTIVEX_SKIP_APP_RELOCATE", "1");
    environment.insert("ORTIVEX_TEST_QUIT_AFTER_MS", "4000");
    environment.remove("QT_QPA_PLATFORM");
    const QString marker = sandbox.filePath("data/OrtivexLabs/Ortivex/session.lock");

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ORTIVEX_SMOKE_APP), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    EXPECT_TRUE(testsupport::processEventsUntil([&] { return QFileInfo::exists(marker); }, 30000))
        << "no session marker while running";
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "marker left after a clean shutdown";
}
