/*
 * Checks how socket mesh files are found on disk and offered as buttons. The search is tested
 * through the static findSocketFiles with explicit candidate folders, while the panel tests switch
 * the current directory, build the tool and read its children straight after construction. The
 * current directory belongs to the whole process, so the fixture saves it before a test and puts
 * it back afterwards.
 */
#include "ui/components/tools/SelectionTool.h"

#include "shell/QmlBridge.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

void touch(const fs::path& file) { std::ofstream(file) << "<VTKFile/>"; }

std::vector<std::string> names(const std::vector<fs::path>& files)
{
    std::vector<std::string> out;
    for (const fs::path& file : files)
        out.push_back(file.filename().string());
    return out;
}

class SelectionToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        ASSERT_TRUE(temp.isValid());
        root = temp.path().toStdString();
        previousDir = QDir::currentPath();
    }
    // TearDown runs before the fixture's members are destroyed, so the process has left the
    // temporary folder by the time temp deletes it.
    void TearDown() override { QDir::setCurrent(previousDir); }

    fs::path makeSockets(const fs::path& parent, std::initializer_list<const char*> files)
    {
        const fs::path folder = parent / "sockets";
        // An existing folder is accepted, so a second call for the same parent adds files to it.
        fs::create_directories(folder);
        for (const char* file : files)
            touch(folder / file);
        return folder;
    }

    QTemporaryDir temp;
    fs::path root;
    QString previousDir;
};

} // namespace

TEST_F(SelectionToolTest, OnlySocketMeshFilesCountInByteOrder)
{
    // The extension matches in either case, and a file named just vtp has none. In byte order
    // capitals come first, and b.vtp precedes below.knee.Vtp because '.' sorts before 'e'.
    const fs::path folder = makeSockets(root, {"b.vtp", "A.VTP", "a.vtp", "below.knee.Vtp", "notes.txt", "vtp"});
    // A directory does not count even with the right ending, and the search does not go down into
    // it.
    fs::create_directories(folder / "sub.vtp");
    touch(folder / "sub.vtp" / "inner.vtp");
    touch(root / "target.bin");
    // A link is judged by its own name and by whether it leads to a file: linked.vtp counts
    // although its target is called target.bin.
    fs::create_symlink(root / "target.bin", folder / "linked.vtp");
    fs::create_symlink(root / "missing.bin", folder / "dangling.vtp");

    EXPECT_EQ(names(SelectionTool::findSocketFiles({folder})),
        (std::vector<std::string>{"A.VTP", "a.vtp", "b.vtp", "below.knee.Vtp", "linked.vtp"}));
    // The same folder named twice is still listed once.
    EXPECT_EQ(SelectionTool::findSocketFiles({root / "nowhere", folder, folder}).size(), 5u);
}

TEST_F(SelectionToolTest, FirstCandidateWithSocketsWins)
{
    const fs::path work = root / "work";
    const fs::path app = root / "app";
    fs::create_directories(work / "sockets"); // present, but without sockets
    makeSockets(app, {"trans_tibial.vtp"});
    EXPECT_EQ(names(SelectionTool::findSocketFiles({work / "sockets", app / "sockets"})),
        std::vector<std::string>{"trans_tibial.vtp"});

    // Filling the first candidate moves the answer to it. The lists are not merged, so
    // trans_tibial.vtp drops out.
    makeSockets(work, {"knee.vtp"});
    EXPECT_EQ(names(SelectionTool::findSocketFiles({work / "sockets", app / "sockets"})),
        std::vector<std::string>{"knee.vtp"});
    EXPECT_TRUE(SelectionTool::findSocketFiles({root / "none", work / "sockets" / "knee.vtp"}).empty());
}

TEST_F(SelectionToolTest, PanelListsTheWorkingDirectorysSocketsAndAnnouncesTheName)
{
    makeSockets(root, {"b.vtp", "A.VTP", "a.vtp", "below.knee.vtp"});
    // The directory has to change before the tool is built, since the buttons are already there
    // when the constructor returns.
    ASSERT_TRUE(QDir::setCurrent(temp.path()));
    SelectionTool tool;
    QStringList labels;
    for (SocketObject* socket : tool.findChildren<SocketObject*>())
        labels << socket->button()->text();
    // Just the last extension is cut off, so below.knee.vtp keeps its inner dot.
    EXPECT_EQ(labels, (QStringList{"A", "a", "b", "below.knee"}));
    EXPECT_TRUE(tool.findChildren<QLabel*>().isEmpty());

    QSignalSpy selected(&tool, &SelectionTool::socketSelected);
    const auto sockets = tool.findChildren<SocketObject*>();
    sockets[0]->button()->click();
    sockets[0]->button()->click(); // no selected state: every click counts
    sockets[3]->button()->click();
    ASSERT_EQ(selected.count(), 3);
    EXPECT_EQ(selected.at(0).at(0).value<std::string>(), "A");
    EXPECT_EQ(selected.at(2).at(0).value<std::string>(), "below.knee");
}

TEST_F(SelectionToolTest, NoSocketFolderShowsOnlyTheEmptyState)
{
    ASSERT_TRUE(QDir::setCurrent(temp.path()));
    SelectionTool tool;
    EXPECT_TRUE(tool.findChildren<SocketObject*>().isEmpty());
    const auto labels = tool.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), "No socket files found (sockets/*.vtp).");

    SocketObject standalone;
    EXPECT_EQ(standalone.name(), "SOCKET");
    EXPECT_EQ(standalone.button()->text(), "SOCKET");
}
