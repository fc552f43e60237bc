// What the program says about files, in the program started as main() starts
// it: a scan it refuses keeps the current scan and says why; a save says where
// it wrote.
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"

#include "app/WorkspaceRuntime.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "shell/AppShellWindow.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <vtkPolyData.h>

namespace {

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir::temp().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

vtkPolyData* defaultScan(const testsupport::ProgramHarness& program)
{
    Mesh* mesh = program.runtime().meshModule ? scene::defaultMesh(program.runtime().meshModule) : nullptr;
    return mesh ? mesh->polyData.Get() : nullptr;
}

/// Starts the program and opens head analysis with a head scan loaded.
class FileOutcome : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.started());
        ASSERT_NE(program.openWorkspace(QStringLiteral("Head Socket Analyses")), nullptr);
        const QString scan = testsupport::ProgramHarness::writeHeadScan();
        ASSERT_TRUE(program.openScanFromImportPage(scan));
        scanBefore = defaultScan(program);
        ASSERT_NE(scanBefore, nullptr);
    }

    testsupport::ProgramHarness program;
    vtkPolyData* scanBefore = nullptr;
};

} // namespace

// Each refused file: the scan on screen stays, and a warning names the file
// and the reason.
TEST_F(FileOutcome, RefusedScanKeepsTheCurrentOneAndSaysWhy)
{
    QByteArray binaryNoFacets(80, ' ');
    binaryNoFacets.append(QByteArray(4, '\0')); // a header and a facet count of 0
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"photo-renamed.stl", QByteArray("\x89PNG\r\n\x1a\n not a mesh at all, only some bytes", 42)},
        {"empty.stl", QByteArray()},
        {"empty.obj", QByteArray()},
        {"no-facets-ascii.stl", QByteArray("solid nothing\nendsolid nothing\n")},
        {"no-facets-binary.stl", binaryNoFacets},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(QString::fromLatin1(c.name), c.bytes);
        ASSERT_FALSE(path.isEmpty());
        program.dialogs().asked.clear();

        EXPECT_FALSE(program.openScanFromImportPage(path));
        EXPECT_EQ(defaultScan(program), scanBefore) << "the current scan was replaced";
        const auto warned = [&] {
            for (const auto& asked : program.dialogs().asked) {
                if (asked.kind == QLatin1String("message")
                    && asked.caption == Lang::tr("sys_mesh_load_failed_title"))
                    return true;
            }
            return false;
        };
        ASSERT_TRUE(program.waitUntil(warned, 3000)) << "no message was shown";
        const QString text = program.dialogs().asked.back().text;
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.name))) << text.toStdString();
        EXPECT_EQ(program.dialogs().asked.back().icon, QMessageBox::Warning);
        EXPECT_GT(text.size(), QString::fromLatin1(c.name).size() + 10)
            << "no reason given: " << text.toStdString();
    }
}

// Ctrl+S in the workspace window writes the scan and the viewport says where.
TEST_F(FileOutcome, SaveSaysWhereItWrote)
{
    const QString target = QDir::temp().filePath(QStringLiteral("saved-head.ply"));
    program.dialogs().fileAnswers.push_back(target);
    program.viewport()->setFocus();
    QTest::keyClick(program.shell()->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(program.waitUntil([&] { return QFileInfo::exists(target); }, 5000)) << "nothing was written";
    const QString shown = program.viewport()->altGatedToolLabel();
    EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(target))) << shown.toStdString();
}
