// Saving a model in the program started as main() starts it: a suffix typed by
// the user decides the format, and file dialogs open in the last folder used.
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"

#include "shell/AppShellWindow.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

namespace {

QByteArray head(const QString& path, int bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

} // namespace

TEST(ExportNaming, TypedSuffixDecidesTheFormatAndDialogsReopenInTheLastFolder)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    ASSERT_NE(program.openWorkspace(QStringLiteral("Head Socket Analyses")), nullptr);
    const QString scan = testsupport::ProgramHarness::writeHeadScan();
    ASSERT_TRUE(program.openScanFromImportPage(scan));
    ASSERT_FALSE(program.dialogs().asked.empty());
    const QString firstFolder = program.dialogs().asked.front().folder;
    EXPECT_TRUE(QFileInfo(firstFolder).isDir())
        << "the first dialog opened in a folder that does not exist: " << firstFolder.toStdString();

    const QString exports = QDir::temp().filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(exports));
    // The file is written off the interface thread: each save waits for the
    // file it should make (up to 10 s on a loaded machine).
    const auto saveAs = [&](const QString& typed, const QString& filter, const QString& expected) {
        program.dialogs().fileAnswers.push_back(QDir(exports).filePath(typed));
        program.dialogs().filterAnswers.push_back(filter);
        program.viewport()->setFocus();
        QTest::keyClick(program.shell()->windowHandle(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        program.settle(100);
        for (int i = 0; i < 200 && !QFileInfo::exists(QDir(exports).filePath(expected)); ++i)
            program.settle(50);
    };

    // "x.stl" typed while the filter says PLY: an STL file named x.stl.
    saveAs(QStringLiteral("x.stl"), QStringLiteral("PLY Files (*.ply)"), QStringLiteral("x.stl"));
    const QString stl = QDir(exports).filePath(QStringLiteral("x.stl"));
    ASSERT_TRUE(QFileInfo::exists(stl));
    EXPECT_FALSE(QFileInfo::exists(stl + QStringLiteral(".ply")));
    EXPECT_FALSE(head(stl, 3).startsWith("ply")) << "PLY content under an .stl name";
    EXPECT_EQ((QFileInfo(stl).size() - 84) % 50, 0) << "not a binary STL";

    // No known suffix typed: the filter decides.
    saveAs(QStringLiteral("y"), QStringLiteral("PLY Files (*.ply)"), QStringLiteral("y.ply"));
    EXPECT_TRUE(head(QDir(exports).filePath(QStringLiteral("y.ply")), 3).startsWith("ply"));
    saveAs(QStringLiteral("Z.OBJ"), QStringLiteral("STL Files (*.stl)"), QStringLiteral("Z.OBJ"));
    EXPECT_TRUE(QFileInfo::exists(QDir(exports).filePath(QStringLiteral("Z.OBJ"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(exports).filePath(QStringLiteral("Z.OBJ.stl"))));

    // The next dialog, of another kind, opens where the last file went; the
    // folder is kept for the next run.
    program.dialogs().asked.clear();
    program.openScanFromImportPage(QString()); // cancelled
    ASSERT_FALSE(program.dialogs().asked.empty());
    EXPECT_EQ(QDir(program.dialogs().asked.back().folder), QDir(exports));
    EXPECT_EQ(QDir(QSettings().value(QStringLiteral("paths/lastFolder")).toString()), QDir(exports));
}
