/*
 * Runs model exports end to end, from the panel's signal through scripted dialogs to the file on
 * disk, and checks the events, warnings and bytes that result. The base fixture supplies a private
 * bus, a temporary folder and a workspace; a test puts meshes into the module, binds under a
 * workspace name, queues dialog answers and then emits the request. That name and the meshes
 * present decide which rules apply. Without a dispatcher most results can be read as soon as the
 * request returns; with one, the test has to pump events until the job answers. A derived fixture
 * adds the helmet session, whose state can block an export before any file is chosen.
 */
#include "infrastructure/connections/ExportConnectionBinder.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "core/OverlayHintRequestedEvent.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/FileManager.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "shell/QmlBridge.h"
#include "support/ArchedSole.h"
#include "support/EventRecorder.h"
#include "support/HelmetStates.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "ui/components/SmoothingComponent.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/AlignExportTools.h"
#include "scene/ProductMeshCheck.h"
#include "tools/insoles/IInsolesShellCreatorService.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <vtkAppendPolyData.h>
#include <vtkNew.h>
#include <vtkSTLReader.h>
#include <vtkXMLPolyDataReader.h>

#include <gtest/gtest.h>

using infrastructure::connections::ExportConnectionBinder;

using testsupport::EventRecorder;

namespace {

// Reads a file back for comparison. The returned smart pointer takes its own reference to the
// output, so the mesh survives the local reader.
vtkSmartPointer<vtkPolyData> readVtp(const QString& path)
{
    // A null result keeps "no file was written" apart from "a file with an empty mesh", so callers
    // can assert on the pointer.
    if (!QFile::exists(path))
        return nullptr;
    auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
    reader->SetFileName(path.toStdString().c_str());
    reader->Update();
    return reader->GetOutput();
}

// Lets a test switch the CNC variant on by setting a flag; it stays off by default, so the other
// tests run without it.
class CncWorkspace : public WorkspaceTemplate {
public:
    bool cnc = false;
    bool isCncVariant() const override { return cnc; }
};

// Declaration order matters: the recorder is built from `*bus`, so the bus must come first, and
// the workspace comes last so that its widgets are destroyed while the bus, module and context
// still exist.
class ExportBinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Many expectations compare literal English text, so the language is pinned rather than
        // taken from the machine.
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        // This setting is stored outside the test object. It is fixed here so a stored preference
        // cannot change the outcome, and removed again in TearDown.
        QSettings().setValue(QStringLiteral("data/exportFormat"), QStringLiteral("ply-bin"));
        EventBus::SetInstance(bus);
        context.meshModule = &module;
        context.fileManager = &files;
        context.commandManager = &commands;
        recorder.watch<ModelExportFinishedEvent>("exported")
            .watch<OverlayHintRequestedEvent>("hint")
            .watch<CranialSinglePdfExportRequestedEvent>("pdf")
            .watch<SmoothingRequestedEvent>("smooth");
    }
    void TearDown() override
    {
        QSettings().remove(QStringLiteral("data/exportFormat"));
        // The global instance is cleared before the members are destroyed, so later tests do not
        // find this test's bus.
        EventBus::SetInstance(nullptr);
    }

    // Each call adds another set of connections and does not replace the previous one: after two
    // calls, one signal produces its events twice. A test that counts events should bind once or
    // expect the multiple.
    void bind(const QString& name)
    {
        Toolbox* toolbox = workspace.toolbox();
        ExportConnectionBinder::bind(toolbox->exportTool(), toolbox->exportVTPTool(), bus.get(), &workspace,
            &context, name, &workspace);
    }
    // Puts a new Mesh under the name, replacing an earlier one, so a test can change what the next
    // export sees without binding again.
    void setMesh(const char* name, vtkSmartPointer<vtkPolyData> polyData)
    {
        module.getMeshHandler()->meshes[name] = std::make_shared<Mesh>(polyData);
    }
    void exportModel() { Q_EMIT workspace.toolbox()->exportTool()->exportFileRequested(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Gives the path of the latest finished export, or an empty string when none was recorded.
    // Clear the recorder before reusing it as a completion signal, or the path of an earlier
    // export ends the wait at once.
    std::string exportedPath() const
    {
        const auto events = recorder.all<ModelExportFinishedEvent>();
        return events.empty() ? std::string() : events.back().filePath;
    }
    // Captions of the message boxes in the order they were asked; file dialogs are skipped. The
    // list grows over the whole test unless `dialogs->asked` is cleared between steps.
    QStringList messageTitles()
    {
        QStringList titles;
        for (const auto& asked : dialogs->asked)
            if (asked.kind == QLatin1String("message"))
                titles << asked.caption;
        return titles;
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    EventRecorder recorder {*bus};
    testsupport::ScopedDialogProvider dialogs;
    QTemporaryDir dir;
    MeshModule module;
    FileManager files {nullptr};
    CommandManager commands;
    GlobalContext context;
    CncWorkspace workspace;
};

// A suffix the user typed decides the format; the filter only fills in a missing one.
TEST_F(ExportBinderTest, TypedSuffixElseTheChosenFilterDecidesTheFormat)
{
    setMesh("default", testsupport::MeshFactory::cube());
    bind(QStringLiteral("Upper Extremity"));
    struct Case {
        const char* typed;
        const char* filter;
        const char* written;
        const char* header; ///< first bytes of the file; empty: binary STL (no "solid")
    };
    // The first three rows type a suffix, and it wins: "x.stl" stays STL under the PLY filter, and
    // "b.STL" keeps its capitals without gaining a second suffix. The last two type none, so "c"
    // under the OBJ filter becomes "c.obj".
    const Case cases[] = {
        {"a.ply", "STL Files (*.stl)", "a.ply", "ply"},
        {"x.stl", "PLY Files (*.ply)", "x.stl", ""},
        {"b.STL", "STL Files (*.stl)", "b.STL", ""},
        {"c", "OBJ Files (*.obj)", "c.obj", ""},
        {"d", "PLY Files (*.ply)", "d.ply", "ply"},
    };
    for (const Case& c : cases) {
        // One path and one filter are queued per export, so the two queues stay in step from row
        // to row.
        dialogs->fileAnswers.push_back(path(c.typed));
        dialogs->filterAnswers.push_back(QString::fromLatin1(c.filter));
        exportModel();
        EXPECT_EQ(exportedPath(), path(c.written).toStdString()) << c.typed;
        QFile file(path(c.written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.written;
        // Five bytes are just enough to hold "solid", the word that opens an ASCII STL file. The
        // OBJ row has no expected header and no STL suffix, so for it the test stops at the file
        // being there and readable.
        const QByteArray head = file.read(5);
        if (*c.header)
            EXPECT_TRUE(head.startsWith(c.header)) << c.written;
        else if (QString::fromLatin1(c.written).endsWith(QLatin1String("stl"), Qt::CaseInsensitive))
            EXPECT_NE(head, QByteArray("solid")) << "binary STL";
    }
}

TEST_F(ExportBinderTest, NothingToExportShowsTheHintAndCancelPublishesNothing)
{
    // No mesh has been set yet, so the request has to end at the hint.
    bind(QStringLiteral("Upper Extremity"));
    exportModel();
    ASSERT_EQ(recorder.labels(), std::vector<std::string> {"hint"});
    EXPECT_EQ(recorder.all<OverlayHintRequestedEvent>().at(0).durationMs, 4000);
    EXPECT_EQ(recorder.all<OverlayHintRequestedEvent>().at(0).text,
        "There is no model to export: open a model first.");

    recorder.clear();
    // With a mesh present the request gets past the hint, and since no file answer is queued the
    // dialog returns as cancelled.
    setMesh("default", testsupport::MeshFactory::cube());
    exportModel(); // the dialog is cancelled
    EXPECT_TRUE(recorder.labels().empty());
}

// Once the insole shell exists the export is the solid insole: the cut sole
// and its walls and base joined into one closed surface. Without a shell the
// sole itself; with a sole that has no open edge nothing is written.
TEST_F(ExportBinderTest, InsolesExportTheSoleJoinedWithItsShellAsOneClosedSurface)
{
    // The arched sole on a shallow bowl: it touches its lowest level at one
    // inner point only, so every wall has height.
    const vtkSmartPointer<vtkPolyData> sole = testsupport::archedSole(20);
    for (vtkIdType i = 0; i < sole->GetNumberOfPoints(); ++i) {
        double p[3];
        sole->GetPoint(i, p);
        // The lift grows with the square of the distance from (100, 0): nothing at that point, 2.5
        // at a distance of 50 and 10 at a distance of 100.
        p[2] += 0.001 * ((p[0] - 100.0) * (p[0] - 100.0) + p[1] * p[1]);
        sole->GetPoints()->SetPoint(i, p);
    }
    setMesh("default", sole);
    // An empty mesh under the shell's name must count as no shell, so the first export is expected
    // to write the sole unchanged.
    setMesh("insoles_shell", vtkSmartPointer<vtkPolyData>::New());
    bind(QStringLiteral("Insoles"));
    // Two answers for two exports: the first file is written before a shell exists, the second
    // after.
    dialogs->fileAnswers = {path("sole.vtp"), path("insole.vtp")};
    dialogs->filterAnswers = {QStringLiteral("VTP Files (*.vtp)"), QStringLiteral("VTP Files (*.vtp)")};
    exportModel();
    // This cube just makes the shell non-empty. The bounds checked below are those of the sole
    // plus its base, so the cube's own shape must not reach the file.
    setMesh("insoles_shell", testsupport::MeshFactory::cube(10.0, 3));
    exportModel();
    vtkSmartPointer<vtkPolyData> first = readVtp(path("sole.vtp"));
    vtkSmartPointer<vtkPolyData> second = readVtp(path("insole.vtp"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetNumberOfPoints(), sole->GetNumberOfPoints());
    EXPECT_EQ(testsupport::openOrNonManifoldEdges(second), 0) << "the exported insole is not closed";
    double soleBounds[6], insoleBounds[6];
    sole->GetBounds(soleBounds);
    second->GetBounds(insoleBounds);
    // Index 4 is the lowest z. The base extends the solid downwards by its thickness, and the
    // other five bounds must stay those of the sole.
    soleBounds[4] -= kInsoleBaseThicknessMm;
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(insoleBounds[k], soleBounds[k], 1e-9)
            << "the insole is not the sole over a base its thickness below its lowest point";

    // The insole is made once the file is chosen: a closed "sole" makes none,
    // and the warning says so.
    dialogs->asked.clear();
    // A cube has no open edge from which walls could be built, so making the insole has to fail
    // after the path has been chosen.
    setMesh("default", testsupport::MeshFactory::cube(100.0, 1));
    dialogs->fileAnswers = {path("closed.vtp")};
    exportModel();
    EXPECT_FALSE(QFile::exists(path("closed.vtp")));
    ASSERT_FALSE(dialogs->asked.empty());
    EXPECT_EQ(dialogs->asked.back().kind, QStringLiteral("message"));
    EXPECT_EQ(dialogs->asked.back().text, Lang::tr("ins_shell_failed")) << "the refused export did not say why";
    dialogs->fileAnswers.clear();
}

TEST_F(ExportBinderTest, CncWatertightQuestionAndItsFailureQuestion)
{
    setMesh("default", testsupport::MeshFactory::openCylinder());
    workspace.cnc = true;
    bind(QStringLiteral("Lower Extremity"));
    const QString watertight = QStringLiteral("Watertight");
    const QString failed = QStringLiteral("Export failed");

    // No: the unrepaired socket goes to the product check, which refuses
    // its open ends; no second question, nothing written.
    dialogs->buttonAnswers = {QMessageBox::No};
    dialogs->fileAnswers = {path("no.ply")};
    exportModel();
    EXPECT_EQ(messageTitles(), (QStringList {watertight, failed}));
    EXPECT_FALSE(QFile::exists(path("no.ply")));
    EXPECT_TRUE(exportedPath().empty());

    // Yes without a viewport: the repair is refused, the user is asked
    // whether to save the unrepaired mesh; the default (No) saves nothing.
    dialogs->asked.clear();
    // Cleared so that the empty label list below speaks for this export alone.
    recorder.clear();
    dialogs->buttonAnswers = {QMessageBox::Yes};
    exportModel();
    // The second question may arrive through the event loop, so the test pumps events until both
    // messages are there.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return messageTitles().size() == 2; }));
    EXPECT_EQ(messageTitles(), (QStringList {watertight, watertight}));
    EXPECT_TRUE(recorder.labels().empty());

    // Saving the unrepaired mesh after all meets the same check.
    dialogs->asked.clear();
    // The first Yes asks for the repair, the second agrees to save without it. The refusal is then
    // the third message, which is why the wait counts to three.
    dialogs->buttonAnswers = {QMessageBox::Yes, QMessageBox::Yes};
    dialogs->fileAnswers = {path("unrepaired.ply")};
    exportModel();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return messageTitles().size() == 3; }));
    EXPECT_EQ(messageTitles().back(), failed);
    EXPECT_FALSE(QFile::exists(path("unrepaired.ply")));
    EXPECT_TRUE(exportedPath().empty());
    EXPECT_TRUE(commands.undoStack().empty()) << "a refused repair leaves no undo step";
}

// A device that fails the product check is not written: the file from the
// last good export stays byte for byte, and the warning names the rule.
TEST_F(ExportBinderTest, RefusedDeviceLeavesTheOldFileAndSaysWhichRuleFailed)
{
    setMesh("default", testsupport::MeshFactory::cube());
    bind(QStringLiteral("Splint"));
    dialogs->fileAnswers = {path("splint.stl")};
    exportModel();
    // An assertion rather than an expectation, because the comparisons below need this first good
    // file as their baseline.
    ASSERT_EQ(exportedPath(), path("splint.stl").toStdString());
    QFile good(path("splint.stl"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray before = good.readAll();
    good.close();

    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        QString says;
    };
    // The two meshes break different rules: the cylinder has open edges, while the nested shells
    // are closed but count as two parts where one is expected. A message that did not depend on
    // the rule would fail one of the rows.
    const Case cases[] = {
        {"open", testsupport::MeshFactory::openCylinder(),
            QStringLiteral("The product is not closed: 128 open edges.")},
        {"two parts", testsupport::MeshFactory::nestedShells(),
            QStringLiteral("2 parts (expected: 1).")},
    };
    for (const Case& c : cases) {
        setMesh("default", c.mesh);
        recorder.clear();
        dialogs->asked.clear();
        // Both refused exports aim at the path of the good file, so an early overwrite or
        // truncation would show in the byte comparison.
        dialogs->fileAnswers = {path("splint.stl")};
        exportModel();
        ASSERT_EQ(messageTitles(), QStringList {QStringLiteral("Export failed")}) << c.name;
        const QString text = dialogs->asked.back().text;
        EXPECT_TRUE(text.contains(c.says)) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("previous file was left unchanged"))) << c.name;
        EXPECT_TRUE(recorder.labels().empty()) << c.name;
        QFile kept(path("splint.stl"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(kept.readAll(), before) << c.name << ": the old file changed";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("splint.stl")})
        << "a staging file was left beside the target";
}

// A shell thinner than the wall its Volume step states is not written, and
// the warning names the rule, the wall and the place.
TEST_F(ExportBinderTest, AShellThinnerThanItsStatedWallIsRefusedWithThePlace)
{
    const vtkSmartPointer<vtkPolyData> thin = testsupport::MeshFactory::cube(2.0, 4); // a 2 mm solid
    // The limit is attached to the mesh itself and reaches the export that way, as nothing else
    // here is told about it. The cube is closed and in one part, so at 2.0 mm against 2.9 mm only
    // the wall rule is left to fail.
    mesh::stateMinimumWall(thin, 2.9);
    setMesh("default", thin);
    bind(QStringLiteral("Lower Extremity"));
    dialogs->fileAnswers = {path("socket.stl")};
    exportModel();
    ASSERT_EQ(messageTitles(), QStringList {QStringLiteral("Export failed")});
    const QString text = dialogs->asked.back().text;
    // The message quotes the stated limit with two decimals, not the thickness that was measured.
    EXPECT_TRUE(text.contains(QStringLiteral("The wall is thinner than 2.90 mm at"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Near x "))) << text.toStdString();
    EXPECT_FALSE(QFile::exists(path("socket.stl")));
}

// A flange that did not join its wall: the refusal says what the second part
// is and where, and offers the largest part alone, which is then written.
TEST_F(ExportBinderTest, ASecondPartIsNamedAndTheLargestCanBeWrittenAlone)
{
    vtkNew<vtkAppendPolyData> both;
    // Each of the six faces is split 3 by 3 into squares of two triangles: 6 x 9 x 2 = 108, the
    // count expected of the written file.
    both->AddInputData(testsupport::MeshFactory::cube(40.0, 3));
    // One square per face gives 6 x 2 = 12 triangles, the figure the warning has to quote for the
    // second part.
    vtkSmartPointer<vtkPolyData> flange = testsupport::MeshFactory::cube(10.0, 1);
    for (vtkIdType i = 0; i < flange->GetNumberOfPoints(); ++i) {
        double p[3];
        flange->GetPoint(i, p);
        // Moved 60 along x, the small cube spans 55 to 65 and is clear of the large one, which
        // ends at 20. They share no point and count as two parts, and the warning names the centre
        // of the small one.
        flange->GetPoints()->SetPoint(i, p[0] + 60.0, p[1], p[2]);
    }
    both->AddInputData(flange);
    // The filter runs on demand, so its output holds the joined mesh only after this call.
    both->Update();
    setMesh("default", both->GetOutput());
    bind(QStringLiteral("Upper Extremity"));

    dialogs->fileAnswers = {path("arm.stl")};
    exportModel(); // the default answer: nothing is written
    ASSERT_EQ(messageTitles(), QStringList {QStringLiteral("Export failed")});
    const QString question = dialogs->asked.back().text;
    EXPECT_TRUE(question.contains(QStringLiteral("2 parts (expected: 1)."))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("The second part holds 12 triangles, near x 60.0, y 0.0, z 0.0 mm")))
        << question.toStdString();
    EXPECT_FALSE(QFile::exists(path("arm.stl")));

    dialogs->asked.clear();
    dialogs->fileAnswers = {path("arm.stl")};
    // Yes accepts the offer to write the largest part alone; the same request without an answer
    // wrote nothing above.
    dialogs->buttonAnswers = {QMessageBox::Yes};
    exportModel();
    ASSERT_EQ(exportedPath(), path("arm.stl").toStdString());
    // STL stores every triangle with its own corners. The reader merges equal points by default,
    // and without that the check below would see each edge as open.
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(path("arm.stl").toStdString().c_str());
    reader->Update();
    const mesh::ProductMeshCheckResult written = mesh::checkProductMesh(reader->GetOutput(), {.expectedParts = 1});
    EXPECT_TRUE(written.passed) << written.detail;
    EXPECT_EQ(written.triangles, 108) << "not the largest part alone";
}

// With a dispatcher the device file is written by a job: nothing is on disk
// when the request returns, the busy sign is up meanwhile, and the answer
// (the finished event, or the refusal's warning) comes when the job is done.
TEST_F(ExportBinderTest, DeviceFileIsWrittenByAJobUnderTheBusySign)
{
    QtMainThreadDispatcher dispatcher;
    // The dispatcher is what moves the writing into a job. The tests above leave it unset and can
    // read the file right after the request.
    context.mainThreadDispatcher = &dispatcher;
    recorder.watch<BackgroundTaskStartedEvent>("busy").watch<BackgroundTaskFinishedEvent>("idle");
    setMesh("default", testsupport::MeshFactory::cube(100.0, 8));
    bind(QStringLiteral("Splint"));
    dialogs->fileAnswers = {path("splint.stl")};
    exportModel();
    // Checked before any event is processed, so the finished events cannot have been delivered yet
    // and "busy" stands alone.
    EXPECT_EQ(recorder.labels(), std::vector<std::string> {"busy"});
    EXPECT_FALSE(QFile::exists(path("splint.stl")));
    // "exported" is the last of the three events, so waiting for its path guarantees that "idle"
    // has been recorded as well.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !exportedPath().empty(); }));
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"busy", "idle", "exported"}));
    EXPECT_EQ(exportedPath(), path("splint.stl").toStdString());
    QFile written(path("splint.stl"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray before = written.readAll();

    // Without this the path of the first export would still be reported, and the label check below
    // would include its events.
    recorder.clear();
    setMesh("default", testsupport::MeshFactory::openCylinder());
    dialogs->fileAnswers = {path("splint.stl")};
    exportModel();
    EXPECT_TRUE(messageTitles().isEmpty()) << "the verdict waits for the job";
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !messageTitles().isEmpty(); }));
    EXPECT_EQ(messageTitles(), QStringList {QStringLiteral("Export failed")});
    EXPECT_TRUE(dialogs->asked.back().text.contains(QStringLiteral("open edges")));
    // The busy sign has to be taken down after a refusal too, or it would stay up for good; what
    // must be absent is "exported".
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"busy", "idle"}));
    QFile kept(path("splint.stl"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
}

// A scan file is no device: it is written as it is (an open surface too),
// but like a device on the worker under the busy sign, so the window keeps
// answering while a large scan is written; both panels' files and a failed
// write answer once the job is done.
TEST_F(ExportBinderTest, ScanFilesAreWrittenByAJobUnderTheBusySign)
{
    QtMainThreadDispatcher dispatcher;
    context.mainThreadDispatcher = &dispatcher;
    recorder.watch<BackgroundTaskStartedEvent>("busy").watch<BackgroundTaskFinishedEvent>("idle");
    setMesh("default", testsupport::MeshFactory::openCylinder());
    bind(QStringLiteral("Selection"));
    const QString reference = path("reference.ply");
    // Written directly by the file manager, outside the export flow, to give the bytes the
    // exported PLY must match.
    ASSERT_TRUE(files.savePLY(reference.toStdString(), testsupport::MeshFactory::openCylinder()));
    recorder.clear();

    struct Case {
        const char* file;
        bool vtpPanel;
        bool written;
    };
    // The rows cover the ordinary panel, the VTP panel and a target whose folder does not exist.
    // All use the open cylinder, the mesh that is refused as a device in the tests above.
    for (const Case& c : {Case {"scan.ply", false, true}, Case {"scan.vtp", true, true},
             Case {"missing-folder/scan.ply", false, false}}) {
        SCOPED_TRACE(c.file);
        recorder.clear();
        dialogs->asked.clear();
        dialogs->fileAnswers = {path(c.file)};
        if (c.vtpPanel)
            Q_EMIT workspace.toolbox()->exportVTPTool()->exportFileRequested();
        else
            exportModel();
        EXPECT_EQ(recorder.labels(), std::vector<std::string> {"busy"});
        EXPECT_FALSE(QFile::exists(path(c.file))) << "written by the job, not inside the request";
        // A row ends either with a finished event or with a warning. Waiting for both kinds lets a
        // wrong outcome fail at the checks below instead of running into the time limit.
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return !exportedPath().empty() || !messageTitles().isEmpty(); }));
        if (!c.written) {
            EXPECT_EQ(messageTitles(), QStringList {QStringLiteral("Export failed")});
            EXPECT_TRUE(dialogs->asked.back().text.contains(path(c.file)));
            // The missing folder is noticed inside the job: the busy sign goes up first and must
            // come down again.
            EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"busy", "idle"}));
            continue;
        }
        EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"busy", "idle", "exported"}));
        EXPECT_EQ(exportedPath(), path(c.file).toStdString());
        if (c.vtpPanel) {
            ASSERT_TRUE(readVtp(path(c.file)));
            // The VTP file is compared by its cell count after reading it back, while the PLY file
            // below is compared byte for byte.
            EXPECT_EQ(readVtp(path(c.file))->GetNumberOfCells(),
                testsupport::MeshFactory::openCylinder()->GetNumberOfCells());
        } else {
            QFile written(path(c.file));
            QFile expected(reference);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly) && expected.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), expected.readAll()) << "the bytes of the file manager's writer";
        }
    }
}

TEST_F(ExportBinderTest, WriteFailureWarnsAndPublishesNothing)
{
    setMesh("default", testsupport::MeshFactory::cube());
    bind(QStringLiteral("Upper Extremity"));
    // No dispatcher is set here, so the write fails inside the request and the warning can be read
    // without waiting.
    dialogs->fileAnswers = {path("missing-folder/x.ply")};
    exportModel();
    EXPECT_EQ(messageTitles(), QStringList {QStringLiteral("Export failed")});
    EXPECT_TRUE(recorder.labels().empty());
}

TEST_F(ExportBinderTest, VtpExportAddsNoSuffix)
{
    setMesh("default", testsupport::MeshFactory::cube());
    bind(QStringLiteral("Selection"));
    // On this panel the typed name is final: "plain" stays "plain", whereas the other export panel
    // would complete it from the filter. Reading it back shows that the content is VTP all the
    // same.
    dialogs->fileAnswers = {path("plain")};
    Q_EMIT workspace.toolbox()->exportVTPTool()->exportFileRequested();
    EXPECT_TRUE(QFile::exists(path("plain")));
    ASSERT_TRUE(readVtp(path("plain")));
    EXPECT_GT(readVtp(path("plain"))->GetNumberOfPoints(), 0);
    EXPECT_EQ(exportedPath(), path("plain").toStdString()); // announced, so the program can say where
}

TEST_F(ExportBinderTest, PdfButtonOnlyInHeadAnalysisAndRequestsTravel)
{
    // The names differ only in capitals, which shows that the workspace name is compared
    // case-sensitively.
    for (const auto& [name, visible] :
        {std::pair {"Head Socket Analyses", true}, {"head socket analyses", false}}) {
        bind(QString::fromLatin1(name));
        // isHidden() reports the button's own flag. isVisible() would be false in both rows,
        // because the window is never shown.
        EXPECT_EQ(!workspace.toolbox()->exportTool()->pdfButton->isHidden(), visible) << name;
    }
    recorder.clear();
    recorder.watch<CranialManualPhotosStagedEvent>("photos");
    // The loop above has bound twice, so one signal yields the pair "photos", "pdf" two times.
    Q_EMIT workspace.toolbox()->exportTool()->exportPdfRequested(true);
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"photos", "pdf", "photos", "pdf"}))
        << "the manual photos are staged before each report request";
    Q_EMIT workspace.toolbox()->exportTool()->smoothing->applySmoothing(12, 0.25f, 2);
    EXPECT_EQ(recorder.count<CranialSinglePdfExportRequestedEvent>(), 2u) << "bound twice above";
    // The signal's `true` must not end up in includeComparison.
    EXPECT_FALSE(recorder.all<CranialSinglePdfExportRequestedEvent>().at(0).includeComparison);
    ASSERT_EQ(recorder.count<SmoothingRequestedEvent>(), 2u) << "bound twice above";
    const auto smooth = recorder.all<SmoothingRequestedEvent>().at(0);
    EXPECT_EQ(smooth.iterations, 12);
    // 0.25 has an exact binary form, so the float argument equals the double without rounding.
    EXPECT_DOUBLE_EQ(smooth.factor, 0.25);
    EXPECT_EQ(smooth.level, 2);
}

/// Helmet design: the export goes through the manufacturing gate and writes
/// the solid shell.
class HelmetExportTest : public ExportBinderTest {
protected:
    void SetUp() override
    {
        ExportBinderTest::SetUp();
        // The session is a single object shared by the whole process. It is reset before and after
        // each test so that a ready design does not leak into the next one.
        HelmetSession::instance().reset();
        recorder.watch<HelmetExportPreflightEvent>("preflight").watch<HelmetExportFinishedEvent>("finished");
        bind(QStringLiteral("Head Socket Design"));
    }
    void TearDown() override
    {
        HelmetSession::instance().reset();
        ExportBinderTest::TearDown();
    }
    // Replaces the session's state with one that passes the gate. Without this call a fresh
    // session is blocked.
    static void makeReady() { HelmetSession::instance().replaceState(testsupport::railReadyHelmetState()); }
    QStringList messageTexts()
    {
        QStringList texts;
        for (const auto& asked : dialogs->asked)
            if (asked.kind == QLatin1String("message"))
                texts << asked.text;
        return texts;
    }
};

TEST_F(HelmetExportTest, BlockedDesignListsItsBlockersAfterThePreflight)
{
    // The shell mesh is there, so the blockers come from the session's state and not from a
    // missing mesh.
    setMesh("helmetShell", testsupport::MeshFactory::cube());
    exportModel();
    EXPECT_EQ(recorder.labels(), std::vector<std::string> {"preflight"});
    ASSERT_EQ(messageTitles(), QStringList {QStringLiteral("Export blocked")});
    const QString text = messageTexts().at(0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("• "))) << text.toStdString();
    // A second bullet after a line break means that at least two blockers are listed, not just the
    // first one found.
    EXPECT_TRUE(text.contains(QStringLiteral("\n• "))) << "one blocker per line";
    for (const auto& asked : dialogs->asked)
        EXPECT_NE(asked.kind, QStringLiteral("save")) << "no save dialog while blocked";
}

TEST_F(HelmetExportTest, ReadyDesignWritesTheShellOrSaysWhyNot)
{
    makeReady();
    // The design passes the gate, but the shell itself is looked up separately and its absence
    // gives a message of its own.
    exportModel(); // no shell mesh yet
    EXPECT_EQ(
        messageTexts(), QStringList {QStringLiteral("No validated solid shell — build the shell first")});

    // The working mesh differs from the shell, so the point count below tells which of the two was
    // written.
    setMesh("default", testsupport::MeshFactory::cube(100.0, 1));
    // Two closed pieces, shell and lid, as a finished helmet is.
    setMesh("helmetShell", testsupport::MeshFactory::nestedShells(60.0, 4.0, 2000));
    recorder.clear();
    exportModel(); // dialog cancelled
    EXPECT_EQ(recorder.labels(), std::vector<std::string> {"preflight"});

    // The first name gains its suffix from the filter and becomes "helmet.vtp"; the second points
    // into a folder that does not exist, so its write fails.
    dialogs->fileAnswers = {path("helmet"), path("missing-folder/helmet")};
    dialogs->filterAnswers = {QStringLiteral("VTP Files (*.vtp)"), QStringLiteral("VTP Files (*.vtp)")};
    exportModel();
    exportModel();
    const auto finished = recorder.all<HelmetExportFinishedEvent>();
    // A failed write is reported through the same event as a good one, with `ok` false and a
    // reason, so two attempts give two events.
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_TRUE(finished[0].ok);
    EXPECT_EQ(finished[0].path, path("helmet.vtp").toStdString());
    EXPECT_EQ(finished[0].mesh, "helmetShell");
    EXPECT_TRUE(finished[0].reason.empty());
    ASSERT_TRUE(readVtp(path("helmet.vtp")));
    EXPECT_EQ(readVtp(path("helmet.vtp"))->GetNumberOfPoints(),
        testsupport::MeshFactory::nestedShells(60.0, 4.0, 2000)->GetNumberOfPoints())
        << "the shell, not the working mesh";
    EXPECT_FALSE(finished[1].ok);
    EXPECT_NE(finished[1].reason.find("missing-folder"), std::string::npos);
    EXPECT_EQ(messageTitles().back(), QStringLiteral("Export blocked"));
    // A helmet export announces itself through its own finished event and must not send the
    // general one as well.
    EXPECT_EQ(recorder.count<ModelExportFinishedEvent>(), 0u);

    // One piece where the helmet has two: the gate is open, the file's check
    // is not; nothing is written and the finished event carries the figures.
    setMesh("helmetShell", testsupport::MeshFactory::cube(10.0, 3));
    recorder.clear();
    dialogs->fileAnswers = {path("one-piece.stl")};
    exportModel();
    const auto refused = recorder.all<HelmetExportFinishedEvent>();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_FALSE(refused[0].ok);
    EXPECT_EQ(refused[0].check.failedRule, mesh::ProductRule::PartCount);
    EXPECT_EQ(refused[0].check.parts, 1);
    EXPECT_NE(refused[0].reason.find("1 part (expected: 2)"), std::string::npos)
        << refused[0].reason;
    EXPECT_FALSE(QFile::exists(path("one-piece.stl")));
}

} // namespace
