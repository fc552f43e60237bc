/*
 * Checks how a picked socket name becomes a library path, a file load and an event on the bus. The
 * pure path function is tested by itself first; the fixture then runs the binder against a real
 * file in a temporary working directory, because library paths are relative to the current
 * directory. File signals and bus events share one log, so their order shows.
 */
#include "infrastructure/connections/SelectionConnectionBinder.h"

#include "core/EventBus.h"
#include "scene/FileManager.h"
#include "support/MeshFactory.h"
#include "tools/sculpt/SculptEvents.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace infrastructure::connections;

namespace {

TEST(SocketLibraryPath, PlainNamesStayInsideTheLibraryFolder)
{
    EXPECT_EQ(socketLibraryPath("A"), std::optional<std::string>("./sockets/A.vtp"));
    EXPECT_EQ(socketLibraryPath("BK socket 2"), std::optional<std::string>("./sockets/BK socket 2.vtp"));
    // Separators of both kinds are refused, and so is a double dot anywhere in the name: "x..y"
    // holds no separator and still gives nullopt.
    for (const char* escaping : {"../A", "..", "a/b", "/etc/passwd", "a\\b", "..\\A", "x..y"})
        EXPECT_EQ(socketLibraryPath(escaping), std::nullopt) << escaping;
}

/// Runs the test inside a temporary working directory holding a socket
/// library with one small socket, "A".
class SelectionBinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Must be read before the directory changes, since TearDown goes back to it.
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("sockets")));
        // Writes through a relative path, so the current directory and the sockets folder have to
        // be in place by now.
        FileManager writer(nullptr);
        ASSERT_TRUE(writer.saveVTP("sockets/A.vtp", testsupport::MeshFactory::cube(20.0, 2)));
        bus.subscribe<UEFileLoadedEvent>([this](auto& e) { log.push_back("loaded event " + e.meshKey); });
    }
    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time QTemporaryDir removes it.
    void TearDown() override { QDir::setCurrent(previous); }

    QTemporaryDir dir;
    QString previous;
    EventBus bus;
    SelectionTool panel;
    std::vector<std::string> log;
};

TEST_F(SelectionBinderTest, PickedSocketIsLoadedThenAnnounced)
{
    FileManager files(nullptr);
    QObject::connect(&files, &FileManager::fileLoaded,
                     [this](const std::string& path, auto) { log.push_back("file " + path); });
    SelectionConnectionBinder::bind(&panel, &files, &bus, nullptr);
    Q_EMIT panel.socketSelected("A");
    // The load comes first, so whoever handles the event finds the file already read. The event
    // carries the mesh key "default", not the socket's name.
    EXPECT_EQ(log, (std::vector<std::string>{"file ./sockets/A.vtp", "loaded event default"}));
}

TEST_F(SelectionBinderTest, EscapingNameLoadsAndAnnouncesNothing)
{
    FileManager files(nullptr);
    QSignalSpy loaded(&files, &FileManager::fileLoaded);
    SelectionConnectionBinder::bind(&panel, &files, &bus, nullptr);
    // Pasted into the library path this would give ./sockets/../sockets/A.vtp, a file that exists
    // here. No load therefore means the name was refused, not that the file was missing.
    Q_EMIT panel.socketSelected("../sockets/A");
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(SelectionBinderTest, WithoutFileManagerTheEventStillFollows)
{
    // A null file manager skips the load but not the announcement, so the log holds the event
    // alone.
    SelectionConnectionBinder::bind(&panel, nullptr, &bus, nullptr);
    Q_EMIT panel.socketSelected("A");
    EXPECT_EQ(log, (std::vector<std::string>{"loaded event default"}));
}

} // namespace
