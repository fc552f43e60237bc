#include "app/MeshQuickSaveService.h"

#include "workspaces/GlobalContext.h"
#include "core/EventBus.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/MeshFileFormat.h"
#include "scene/MeshFileTestHelpers.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "workspaces/WorkspaceEvents.h"

#include <QDir>
#include <QFile>

#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

using namespace meshfiletest;

namespace {

class MeshQuickSaveServiceTest : public testing::Test {
protected:
    void SetUp() override { scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(40.0))); }

    QString file(const char* name) const { return dir + QLatin1Char('/') + QLatin1String(name); }
    void save(bool saveAs) { bus.publish(MeshQuickSaveRequestedEvent{saveAs}); }
    std::size_t dialogsAsked(const char* kind)
    {
        std::size_t n = 0;
        for (const auto& a : dialogs->asked)
            n += a.kind == QLatin1String(kind);
        return n;
    }

    EventBus bus;
    FileManager files{nullptr};
    MeshModule scene;
    GlobalContext context{&bus, nullptr, &files, &scene};
    testsupport::ScopedDialogProvider dialogs;
    QString dir = scratchDir(QStringLiteral("quicksave"));
    MeshQuickSaveService service{&context};
    Recorder<MeshQuickSavedEvent> saved{bus};
};

TEST_F(MeshQuickSaveServiceTest, SaveAsksOnceThenWritesSilentlyUntilTheNextLoad)
{
    dialogs->fileAnswers.push_back(file("first.ply"));
    save(false);
    ASSERT_EQ(saved.events.size(), 1u);
    EXPECT_EQ(saved.events[0].filePath, file("first.ply"));
    EXPECT_EQ(dialogsAsked("save"), 1u);

    QFile::remove(file("first.ply"));
    save(false); // no dialog: the remembered file is written again
    EXPECT_EQ(dialogsAsked("save"), 1u);
    EXPECT_TRUE(QFile::exists(file("first.ply")));

    dialogs->fileAnswers.push_back(file("copy.VTP"));
    dialogs->filterAnswers.push_back(QStringLiteral("VTP Files (*.vtp)"));
    save(true); // Save As always asks; the suffix chooses the writer
    EXPECT_EQ(dialogsAsked("save"), 2u);
    EXPECT_EQ(meshFormatFromContent(file("copy.VTP").toStdString()), MeshFileFormat::Vtp);
    EXPECT_EQ(service.quickSavePath(), file("copy.VTP"));

    Q_EMIT files.fileLoaded("/scans/other.ply", testsupport::MeshFactory::cube());
    EXPECT_TRUE(service.quickSavePath().isEmpty());
    dialogs->fileAnswers.push_back(file("other.stl"));
    dialogs->filterAnswers.push_back(QStringLiteral("STL Files (*.stl)"));
    save(false);
    EXPECT_EQ(dialogsAsked("save"), 3u);
    EXPECT_EQ(meshFormatFromContent(file("other.stl").toStdString()), MeshFileFormat::Stl);
    EXPECT_EQ(saved.events.size(), 4u);
}

TEST_F(MeshQuickSaveServiceTest, CancelAndVanishedFoldersAskAgain)
{
    save(false); // cancelled (no answer queued)
    EXPECT_TRUE(service.quickSavePath().isEmpty());
    EXPECT_TRUE(saved.events.empty());

    QDir().mkpath(file("gone"));
    dialogs->fileAnswers.push_back(file("gone/scan.ply"));
    save(false);
    ASSERT_EQ(saved.events.size(), 1u);
    QDir(file("gone")).removeRecursively();

    dialogs->fileAnswers.push_back(file("back.ply"));
    save(false); // the folder went away: asks instead of failing
    ASSERT_EQ(saved.events.size(), 2u);
    EXPECT_EQ(saved.events[1].filePath, file("back.ply"));
    EXPECT_EQ(dialogsAsked("save"), 3u);
    EXPECT_EQ(dialogsAsked("message"), 0u);
}

// An existing file is not proof of a successful save: here the writer fails
// on a path that exists (a folder), and the user must be told.
TEST_F(MeshQuickSaveServiceTest, AFailedWriteWarnsEvenWhenThePathExists)
{
    QDir().mkpath(file("blocked.ply"));
    dialogs->fileAnswers.push_back(file("blocked.ply"));
    save(false);
    EXPECT_TRUE(saved.events.empty());
    ASSERT_EQ(dialogsAsked("message"), 1u);
    const auto& warning = dialogs->asked.back();
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_EQ(warning.caption, Lang::tr("sys_quicksave_failed_title"));
    EXPECT_EQ(warning.text,
        Lang::tr("sys_quicksave_write_failed").arg(file("blocked.ply")) + QLatin1Char('\n')
            + Lang::tr("sys_write_failed_reason").arg(QStringLiteral("the name is a folder")));
    EXPECT_TRUE(service.quickSavePath().isEmpty()); // the next Save asks again
}

TEST_F(MeshQuickSaveServiceTest, NothingHappensWithoutADefaultMeshOrContext)
{
    scene.getMeshHandler()->meshes.clear();
    save(false);
    EXPECT_TRUE(dialogs->asked.empty());

    MeshQuickSaveService inert(nullptr);
    inert.handleSaveRequest(true);
    EXPECT_TRUE(dialogs->asked.empty());
}

} // namespace

namespace {

// In a device design workspace Save writes the scan the design is built on;
// without one it writes the surface while it has no wall, and a walled
// device not at all (it leaves only through its gate) and says so.
TEST_F(MeshQuickSaveServiceTest, InADeviceDesignSaveWritesTheScanNeverTheDevice)
{
    vtkSmartPointer<vtkPolyData> designScan;
    service.setScanOnly([&designScan] { return designScan; });
    const auto pointsIn = [](const QString& path) {
        vtkNew<vtkPLYReader> reader;
        reader->SetFileName(path.toUtf8().constData());
        reader->Update();
        return reader->GetOutput()->GetNumberOfPoints();
    };
    const vtkIdType surfacePoints
        = scene.getMeshHandler()->meshes.at("default")->polyData->GetNumberOfPoints();

    dialogs->fileAnswers.push_back(file("surface.ply"));
    save(false); // no scan recorded yet, no wall: the surface itself
    ASSERT_EQ(saved.events.size(), 1u);
    EXPECT_EQ(pointsIn(file("surface.ply")), surfacePoints);

    scene.getMeshHandler()->meshes.at("default")->volumeApplied = true;
    QFile::remove(file("surface.ply"));
    save(false); // the walled device: nothing written, and why
    EXPECT_EQ(saved.events.size(), 1u);
    EXPECT_FALSE(QFile::exists(file("surface.ply")));
    ASSERT_FALSE(dialogs->asked.empty());
    EXPECT_EQ(dialogs->asked.back().text, Lang::tr("sys_quicksave_device_gated"));

    designScan = testsupport::MeshFactory::cube(20.0, 4);
    save(false); // the scan instead of the device
    ASSERT_EQ(saved.events.size(), 2u);
    EXPECT_EQ(pointsIn(file("surface.ply")), designScan->GetNumberOfPoints());
    EXPECT_NE(designScan->GetNumberOfPoints(), surfacePoints);
}

} // namespace
