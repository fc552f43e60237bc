// The comparison step of the head analysis workspace with the real workspace,
// Toolbox panel and comparison workspace: the scene scan goes in when the
// step is entered, and the three hooks reach the workspace.

#include "infrastructure/connections/HeadCompareConnectionBinder.h"

#include "compare/ModelCompareWorkspace.h"
#include "core/EventBus.h"
#include "core/HeadSlicerUiEvents.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/StorageEvents.h"
#include "support/EventRecorder.h"
#include "support/FakeCompareWorkspace.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"

#include <QMessageBox>
#include "ui/components/Toolbox.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/RURWorkspace.h"
#include "workspaces/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include <vtkPolyData.h>

namespace {

using core::session::TrainingSession;
using infrastructure::connections::HeadCompareConnectionBinder;
using infrastructure::connections::HeadCompareMeshAdoption;

// Zero-based positions in the workspace's step list, as stepChanged and gotoStep take them.
constexpr int kImportStep = 0;
constexpr int kAlignStep = 1;
constexpr int kCompareStep = 4;

/// Builds real comparison workspaces for the step page.
struct ScopedRealCompareFactory {
    // setFactory returns the factory it replaces, so this one initialiser both installs the new
    // factory and keeps the old one for the destructor. The setting is shared by the process, and
    // without the restore later tests would build real workspaces too.
    CompareWorkspaceView::Factory previous = CompareWorkspaceView::setFactory(
        [](EventBus* bus, const std::string& key, QWidget* parent) -> CompareWorkspaceView* {
            return new ModelCompareWorkspace(bus, key, parent);
        });
    ~ScopedRealCompareFactory() { CompareWorkspaceView::setFactory(previous); }
};

/// Writes a one-triangle PLY scan and returns its path.
QString writeTriangle(const QString& path)
{
    // The header announces three vertices and one face; the last row "3 0 1 2" is a face with
    // three corners, using vertices 0, 1 and 2. The file closes when the function returns, so its
    // content is written before a caller loads it.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                   "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                   "0 0 0\n10 0 0\n0 10 0\n3 0 1 2\n");
    return path;
}

// Binds the real workspace to recording hooks. The factory guards come first and are thus
// destroyed last, so the chosen factory stays installed until the workspace is gone.
struct CompareFixture {
    std::optional<ScopedRealCompareFactory> realFactory;
    std::optional<testsupport::ScopedFakeCompareFactory> fakeFactory;
    testsupport::ScopedDialogProvider dialogs;
    EventBus bus;
    RURWorkspace workspace;
    MeshModule meshes;
    FileManager files {nullptr};
    GlobalContext context;
    // The binder receives a function that reads this member, so a test may change the path after
    // binding and the next read sees it.
    QString lastLoaded = QStringLiteral("/scans/head.ply");
    std::vector<QString> adoptedNames;
    int prepared = 0;
    std::vector<QString> opened;
    // Owned by the toolbox. The initialiser uses workspace, so this member has to stay below it.
    HeadCompareStepTool* panel = workspace.toolbox()->headCompareStepTool();

    explicit CompareFixture(bool withOpener = true, bool fake = false)
    {
        // emplace() builds the guard inside the optional. Assigning from a temporary would run the
        // temporary's destructor and put the previous factory back too early.
        if (fake)
            fakeFactory.emplace();
        else
            realFactory.emplace();
        context.meshModule = &meshes;
        context.fileManager = &files;
        // The patient id has to be set before bind(), which builds the page and uses the id as the
        // key of the comparison workspace.
        files.currentPatientId = "patient-9";
        // Both hooks hand back the mesh they were given, so tests can compare pointers to see
        // which mesh ended up where. One counts its calls, the other keeps the names.
        HeadCompareMeshAdoption adoption;
        adoption.prepare = [this](vtkSmartPointer<vtkPolyData> mesh) {
            ++prepared;
            return mesh;
        };
        adoption.adopt = [this](const QString& name, vtkSmartPointer<vtkPolyData> mesh) {
            adoptedNames.push_back(name);
            return mesh;
        };
        // Left empty when withOpener is false, which is how the binder learns that scans cannot be
        // opened in the tools.
        std::function<void(const QString&)> opener;
        if (withOpener)
            opener = [this](const QString& path) { opened.push_back(path); };
        HeadCompareConnectionBinder::bind(
            panel, &bus, &workspace, &context, adoption, [this] { return lastLoaded; }, nullptr, opener);
    }
    // Only for fixtures made with fake set to true; otherwise fakeFactory is empty. The first
    // workspace made is the one the page uses.
    testsupport::FakeCompareWorkspace* fake() const { return fakeFactory->made.at(0); }
    // Gives null while no page is built, and also when the page holds the fake workspace.
    ModelCompareWorkspace* compare() const
    {
        return dynamic_cast<ModelCompareWorkspace*>(panel->compareWorkspace());
    }
    // Stores a new mesh object under "default", replacing the one before. Each call therefore
    // counts as a new scene scan, and the edge length makes the shapes differ as well.
    vtkSmartPointer<vtkPolyData> loadHead(double edge = 100.0)
    {
        vtkSmartPointer<vtkPolyData> head = testsupport::MeshFactory::cube(edge, 2);
        meshes.getMeshHandler()->meshes["default"] = std::make_shared<Mesh>(head);
        return head;
    }
};

TEST(HeadCompareConnectionBinder, BindingBuildsThePageWithThePatientAndTheWorkspaceTheme)
{
    CompareFixture f;
    ASSERT_NE(f.compare(), nullptr);
    EXPECT_FALSE(f.compare()->headerVisible());
    // The theme is changed after binding, so the page has to follow later changes and not just
    // take the value found at the start.
    f.workspace.workspaceModel()->setDarkMode(true);
    EXPECT_TRUE(f.compare()->darkMode());

    // Binding again keeps the page.
    ModelCompareWorkspace* first = f.compare();
    // The second call comes with empty hooks, and the same workspace pointer afterwards shows that
    // the page was not rebuilt.
    HeadCompareConnectionBinder::bind(f.panel, &f.bus, &f.workspace, &f.context, {}, {}, nullptr, {});
    EXPECT_EQ(f.compare(), first);
    // A null panel has to be accepted. There is nothing to compare; the test passes if the call
    // returns.
    HeadCompareConnectionBinder::bind(nullptr, &f.bus, &f.workspace, &f.context, {}, {}, nullptr, {});
}

TEST(HeadCompareConnectionBinder, EnteringTheComparisonStepTakesTheSceneScanOnce)
{
    struct Case {
        const char* name;
        bool head;
        QString path;
        int step;
        bool loaded;
        QString label;
    };
    const QString path = QStringLiteral("/scans/head.ply");
    // Only the first two cases load. With an empty path the label falls back to the translated
    // default name, so the key becomes "local:" plus that name. Steps 9 and -1 lie outside the
    // list and must count as some other step, not be used as an index.
    for (const Case& c : {Case {"current scan", true, path, kCompareStep, true, QStringLiteral("head.ply")},
             Case {"no file known", true, QString(), kCompareStep, true, Lang::tr("cmp_default_head_model")},
             Case {"no scan in the scene", false, path, kCompareStep, false, QString()},
             Case {"another step", true, path, kImportStep, false, QString()},
             Case {"step beyond the list", true, path, 9, false, QString()},
             Case {"negative step", true, path, -1, false, QString()}}) {
        // A new fixture for each case keeps a scan loaded by one case from satisfying the next.
        CompareFixture f;
        vtkSmartPointer<vtkPolyData> head;
        if (c.head)
            head = f.loadHead();
        f.lastLoaded = c.path;
        Q_EMIT f.workspace.stepChanged(c.step);
        EXPECT_EQ(f.compare()->hasFirstScan(), c.loaded) << c.name;
        // In the case without a scan, head is null, and the workspace must not claim to show it.
        EXPECT_EQ(f.compare()->isShowingMesh(head), c.loaded) << c.name;
        EXPECT_EQ(f.compare()->slotKey(0), c.loaded ? QStringLiteral("local:") + c.label : QString())
            << c.name;
    }

    // Entering again with the same scan keeps the panel; a new scene scan replaces it.
    CompareFixture f;
    vtkSmartPointer<vtkPolyData> head = f.loadHead();
    Q_EMIT f.workspace.stepChanged(kCompareStep);
    // Only the path changes here while the mesh object stays the same. The key remains
    // "local:head.ply", so it is the mesh, not the file name, that decides whether the panel is
    // filled again.
    f.lastLoaded = QStringLiteral("/scans/other.ply");
    Q_EMIT f.workspace.stepChanged(kCompareStep);
    EXPECT_EQ(f.compare()->slotKey(0), QStringLiteral("local:head.ply"));
    // Now the mesh is a new object, so the panel takes it, together with the path set earlier:
    // "local:other.ply".
    vtkSmartPointer<vtkPolyData> other = f.loadHead(80.0);
    Q_EMIT f.workspace.stepChanged(kCompareStep);
    EXPECT_TRUE(f.compare()->isShowingMesh(other));
    EXPECT_EQ(f.compare()->slotKey(0), QStringLiteral("local:other.ply"));
}

TEST(HeadCompareConnectionBinder, InATrainingCaseTheSampleFillsTheSecondSlotAfterTheCurrentScan)
{
    QTemporaryDir dir;
    const QString sample = writeTriangle(dir.filePath(QStringLiteral("previous.ply")));
    // The session state is static and has to be in place before the step is entered. It is put
    // back at the end, or later tests in the same process would run as a training case.
    TrainingSession::setActive(true);
    TrainingSession::setCompareSample(sample.toStdString(), "");
    {
        CompareFixture f;
        f.loadHead();
        Q_EMIT f.workspace.stepChanged(kCompareStep);
        EXPECT_TRUE(f.compare()->hasFirstScan());
        EXPECT_TRUE(f.compare()->slotLoaded(1));
        // The sample's key holds its full path, whereas the scene scan in the first slot is keyed
        // by its file name alone.
        EXPECT_EQ(f.compare()->slotKey(1), QStringLiteral("local:") + sample);
    }
    TrainingSession::setCompareSample("", "");
    TrainingSession::setActive(false);
}

TEST(HeadCompareConnectionBinder, TheHooksReachTheWorkspace)
{
    CompareFixture f(true, true);
    EXPECT_EQ(f.fakeFactory->keys, (std::vector<std::string> {"patient-9"}));
    testsupport::EventRecorder events(f.bus);
    events.watch<HeadAlignmentHistoryFetchRequestedEvent>("fetch").watch<MeshDownloadedEvent>("downloaded");
    // Calling an empty std::function throws, so the test stops here if one of the hooks was not
    // set.
    ASSERT_TRUE(f.fake()->adopter && f.fake()->toolSessionHandler && f.fake()->photosProvider);

    // A downloaded mesh keeps its name without the query part and its
    // stored alignment is asked for; preparing touches nothing else.
    vtkSmartPointer<vtkPolyData> mesh = testsupport::MeshFactory::cube(50.0, 1);
    // The last argument chooses the hook: false adopts the mesh as the reference, true only
    // prepares a copy for another panel. "scan.ply?v=2" must arrive in adoptedNames as "scan.ply".
    EXPECT_EQ(f.fake()->adopter(mesh, QStringLiteral("scan.ply?v=2"), QStringLiteral("mesh-7"), false), mesh);
    EXPECT_EQ(f.adoptedNames, (std::vector<QString> {QStringLiteral("scan.ply")}));
    const auto fetches = events.all<HeadAlignmentHistoryFetchRequestedEvent>();
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].meshUuid, "mesh-7");
    // The stored alignment is looked up by the id alone, so the file name stays empty.
    EXPECT_TRUE(fetches[0].meshFileName.empty());
    EXPECT_EQ(f.fake()->adopter(mesh, QStringLiteral("scan.ply"), QString(), true), mesh);
    EXPECT_EQ(f.prepared, 1);
    // A null mesh comes back as null. Although this call carries an id, no second fetch may
    // follow, and the count of 1 also covers the preparing call before it.
    EXPECT_EQ(
        f.fake()->adopter(nullptr, QStringLiteral("scan.ply"), QStringLiteral("mesh-7"), false), nullptr);
    EXPECT_EQ(events.all<HeadAlignmentHistoryFetchRequestedEvent>().size(), 1u);

    // The manual photos are read from the capture page when asked for.
    EXPECT_TRUE(f.fake()->photosProvider().isEmpty());

    // A cloud scan handed to the tools is announced as downloaded; a missing file is refused.
    QTemporaryDir dir;
    // The event is put together from three fields: storagePath becomes the url, cloudKey the mesh
    // id and filePath the local path.
    CompareWorkspaceView::ToolSessionRequest request;
    request.filePath = writeTriangle(dir.filePath(QStringLiteral("cloud.ply")));
    request.cloudKey = QStringLiteral("mesh-7");
    request.storagePath = QStringLiteral("patients/p/cloud.ply");
    EXPECT_TRUE(f.fake()->toolSessionHandler(request));
    const auto downloads = events.all<MeshDownloadedEvent>();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].url, "patients/p/cloud.ply");
    EXPECT_EQ(downloads[0].meshUuid, "mesh-7");
    EXPECT_EQ(downloads[0].localPath, request.filePath.toStdString());
    EXPECT_TRUE(downloads[0].success);
    request.filePath = dir.filePath(QStringLiteral("gone.ply"));
    EXPECT_FALSE(f.fake()->toolSessionHandler(request));
    request.filePath.clear();
    EXPECT_FALSE(f.fake()->toolSessionHandler(request));
    // Three requests were made, but the opener ran only for the first; the missing file and the
    // empty path were turned down before reaching it.
    EXPECT_EQ(f.opened.size(), 1u);
}

TEST(HeadCompareConnectionBinder, TheToolSessionOpensTheScanInTheToolsAndTakesItBack)
{
    QTemporaryDir dir;
    const QString scan = writeTriangle(dir.filePath(QStringLiteral("earlier.ply")));
    CompareFixture f;
    testsupport::EventRecorder events(f.bus);
    events.watch<HeadSlicesResetEvent>("reset").watch<MeshDownloadedEvent>("downloaded");
    vtkSmartPointer<vtkPolyData> head = f.loadHead();
    Q_EMIT f.workspace.stepChanged(kCompareStep);
    f.compare()->loadScanFile(1, scan);
    ASSERT_TRUE(f.compare()->slotLoaded(1));
    EXPECT_EQ(f.prepared, 1); // a panel other than the reference gets a prepared copy

    // The model is really moved to the comparison, so that finding it at kAlignStep afterwards
    // proves the hand-over changed the step.
    f.workspace.workspaceModel()->gotoStep(kCompareStep);
    // The dialog is answered inside requestToolSession(), so the answer has to be queued before
    // the call.
    f.dialogs->buttonAnswers.push_back(QMessageBox::Yes); // the hand-over's confirmation
    f.compare()->requestToolSession(1);
    EXPECT_EQ(f.opened, (std::vector<QString> {scan}));
    EXPECT_EQ(events.all<HeadSlicesResetEvent>().size(), 1u);
    EXPECT_TRUE(events.all<MeshDownloadedEvent>().empty()); // a local scan has no cloud id
    EXPECT_EQ(f.workspace.workspaceModel()->currentStep(), kAlignStep);
    // The slot is marked as waiting, which is how the next entry into the step knows where the
    // scan belongs.
    EXPECT_TRUE(f.compare()->hasWaitingSlot());

    // Back in the comparison, the tools' scan goes to the waiting panel, not the first one.
    vtkSmartPointer<vtkPolyData> edited = f.loadHead(70.0);
    Q_EMIT f.workspace.stepChanged(kCompareStep);
    EXPECT_FALSE(f.compare()->hasWaitingSlot());
    EXPECT_EQ(f.compare()->slotMesh(1), edited.GetPointer());
    EXPECT_EQ(f.compare()->slotMesh(0), head.GetPointer());

    // A scan file that went missing is refused and nothing waits.
    QFile::remove(scan);
    f.dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    f.compare()->requestToolSession(1);
    EXPECT_FALSE(f.compare()->hasWaitingSlot());
    EXPECT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.dialogs->asked.back().text, Lang::tr("cmp_tools_file_missing").arg(scan));
}

TEST(HeadCompareConnectionBinder, WithoutAFileOpenerTheToolsCannotBeStarted)
{
    CompareFixture f(false);
    f.loadHead();
    Q_EMIT f.workspace.stepChanged(kCompareStep);
    f.compare()->loadScanFile(1, QStringLiteral("/no/such/file.ply"));
    // Loading a path that does not exist may itself raise a dialog. The list is emptied so that
    // the count below covers the tool request alone.
    f.dialogs->asked.clear();
    f.dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    f.compare()->requestToolSession(0);
    // The one dialog is the refusal. The queued Yes shows that a willing user makes no difference
    // when there is no opener.
    ASSERT_EQ(f.dialogs->asked.size(), 1u);
    EXPECT_EQ(f.dialogs->asked[0].text, Lang::tr("cmp_tools_not_connected"));
}

} // namespace
