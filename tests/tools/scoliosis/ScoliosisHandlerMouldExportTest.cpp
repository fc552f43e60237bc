/*
 * Drives the mould export and the brace design file import and export through bus requests, and
 * checks the answers as recorded events, handler state and files in a temporary folder. A mould
 * request that passes its checks answers busy and started at once, while its work waits in
 * heldWork until runJobs() writes the files and delivers the result; the tests look at the handler
 * on both sides of that call. The design file requests answer during publish. State is staged
 * directly through Access, so it has to be staged after newCase(), which replaces the handler.
 */
#include "ScoliosisHandlerFixture.h"
#include "ScoliosisStagedStates.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/Lang.h"
#include "scene/MeshFileReaders.h"
#include "scene/ProductMeshSave.h"
#include "tools/scoliosis/geometry/DesignFiles.h"
#include "tools/scoliosis/ScoliosisReportData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace scoliosis_test {
namespace {

using scoliosis::ScoliosisDesignBusyEvent;
using scoliosis::ScoliosisExportedEvent;
using scoliosis::ScoliosisStepStatusEvent;

// A file that cannot be opened reads as empty, so a comparison with expected text fails as a
// normal test failure.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ScoliosisHandlerMouldExportTest : public ScoliosisHandlerFixture {
protected:
    // The base class comes first because it installs the bus and creates the handler; the labels
    // given to watch() are the strings events.labels() returns in publish order.
    void SetUp() override
    {
        ScoliosisHandlerFixture::SetUp();
        events.watch<ScoliosisStepStatusEvent>("status")
            .watch<ScoliosisDesignBusyEvent>("busy")
            .watch<ScoliosisExportedEvent>("exported");
        // The file suffixes follow the interface language.
        Lang::setLanguageSource([] { return QStringLiteral("en"); });
    }
    // The language source is set through a static function and would outlast this test, so it is
    // reset here.
    void TearDown() override
    {
        Lang::setLanguageSource({});
        ScoliosisHandlerFixture::TearDown();
    }

    /// A new case: the old handler's subscriptions go first, as at a workspace teardown.
    void newCase()
    {
        bus->clearSubscriptions();
        createHandler();
    }
    std::string path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    void exportMould(const std::string& p)
    {
        bus->publish(scoliosis::ScoliosisMouldExportRequestedEvent {p});
    }
    // With no status recorded it returns page -1, which matches none of the pages expected here,
    // instead of calling back() on an empty vector.
    ScoliosisStepStatusEvent lastStatus() const
    {
        const auto all = events.all<ScoliosisStepStatusEvent>();
        return all.empty() ? ScoliosisStepStatusEvent {-1, false, {}} : all.back();
    }
    // Folders are listed along with files, and QDir sorts by name by default, so the result can be
    // compared with a fixed list.
    QStringList files() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Removed with its content when the fixture is destroyed; each test gets a new fixture and so
    // starts with an empty folder.
    QTemporaryDir dir;
};

TEST_F(ScoliosisHandlerMouldExportTest, RefusalsTouchNoFile)
{
    // An empty path is dropped silently, without even a status.
    exportMould({});
    EXPECT_TRUE(events.labels().empty());

    // Each row stages one reason to refuse. The last one expects ok to be true: an export that is
    // already running is told as information, the other three as errors.
    const struct {
        const char* name;
        std::function<void(scoliosis::ScoliosisHandler&)> stage;
        bool ok;
        const char* key;
    } cases[] = {
        {"no design", [](scoliosis::ScoliosisHandler&) {}, false, "scs_design_first"},
        {"rectified with an error",
            [](scoliosis::ScoliosisHandler& h) {
                // The design is staged in full and then only the error is set, so the refusal can
                // come from nothing else.
                stageRectifiedDesign(h);
                Access::rectified(h).error = "scs_trim_empty";
            },
            false, "scs_design_first"},
        {"preview mould job running",
            [](scoliosis::ScoliosisHandler& h) {
                stageRectifiedDesign(h);
                Access::mouldRunning(h) = true;
            },
            false, "scs_design_first"},
        {"export running",
            [](scoliosis::ScoliosisHandler& h) {
                stageRectifiedDesign(h);
                Access::mouldExportRunning(h) = true;
            },
            true, "scs_mfg_export_running"},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh handler, since the flags set by the row before would otherwise
        // still be in force.
        newCase();
        c.stage(*handler);
        // Cleared after staging, so the labels below hold only the answer to the export request.
        events.clear();
        exportMould(path("case.stl"));
        EXPECT_EQ(events.labels(), std::vector<std::string> {"status"}) << c.name;
        EXPECT_EQ(lastStatus().page, 7) << c.name;
        EXPECT_EQ(lastStatus().ok, c.ok) << c.name;
        EXPECT_EQ(lastStatus().message, translated(c.key)) << c.name;
        // No work was handed to the launcher, so the refusal came before any job was started.
        EXPECT_TRUE(heldWork.empty()) << c.name;
    }
    EXPECT_TRUE(files().isEmpty());
}

// Follows one export from request to files, then checks what the handler keeps of it for the plan
// and the report.
TEST_F(ScoliosisHandlerMouldExportTest, WritesTheMouldItsTrimLinesAndThePlanBesideIt)
{
    stageRectifiedDesign(*handler);
    exportMould(path("case.stl"));
    // The launcher only holds the work, so this is the state between request and result: the
    // design is busy and no file has been written by the job yet.
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"busy", "status"}));
    EXPECT_TRUE(events.all<ScoliosisDesignBusyEvent>()[0].busy);
    EXPECT_EQ(lastStatus().message, translated("scs_mfg_export_started"));
    EXPECT_TRUE(Access::mouldExportRunning(*handler));

    // A second request while the first runs writes nothing more.
    exportMould(path("other.stl"));
    EXPECT_EQ(lastStatus().message, translated("scs_mfg_export_running"));
    EXPECT_TRUE(lastStatus().ok);
    // Still the one job of the first request; the second was answered with a status alone.
    EXPECT_EQ(heldWork.size(), 1u);

    events.clear();
    // Runs the export and then its posted completion. Busy is released before the status and the
    // exported event go out, so their receivers find the design free.
    runJobs();
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"busy", "status", "exported"}));
    EXPECT_FALSE(events.all<ScoliosisDesignBusyEvent>()[0].busy);
    EXPECT_TRUE(lastStatus().ok);
    EXPECT_EQ(lastStatus().message,
        Lang::tr("scs_mfg_export_done").arg(QString::fromStdString(path("case.stl"))).toStdString());
    const ScoliosisExportedEvent exported = events.all<ScoliosisExportedEvent>()[0];
    EXPECT_TRUE(exported.ok);
    EXPECT_EQ(exported.path, path("case.stl"));
    EXPECT_EQ(exported.kind, "mould");
    // Both side files take the stem of the chosen name: case.stl gives case_trim_line.csv and
    // case_production_plan.txt.
    EXPECT_EQ(files(), (QStringList {"case.stl", "case_production_plan.txt", "case_trim_line.csv"}));
    EXPECT_FALSE(Access::mouldExportRunning(*handler));

    const scoliosis::MouldResult& kept = Access::exportMould(*handler);
    EXPECT_TRUE(kept.ok);
    EXPECT_FALSE(kept.mould); // kept without its solid
    // The volume is a stored number, so it stays available although the solid has been dropped.
    EXPECT_GT(kept.mouldVolumeCm3, 0.0);
    const auto back = meshio::readMeshFile(path("case.stl"), MeshFileFormat::Stl);
    ASSERT_TRUE(back.polyData);
    EXPECT_GT(back.polyData->GetNumberOfCells(), 0);
    // The text is built again from the kept result and has to equal the file byte for byte, which
    // shows that the plan does not need the dropped solid.
    const std::string plan = Access::manufacturingPlanText(*handler, kept);
    EXPECT_FALSE(plan.empty());
    EXPECT_EQ(contentOf(dir.filePath("case_production_plan.txt")), QByteArray::fromStdString(plan));

    // The report describes the mould that was exported.
    loadTorso(coarseAlignedTorso());
    events.watch<scoliosis::ScoliosisReportDataReadyEvent>("report");
    bus->publish(scoliosis::ScoliosisReportDataRequestedEvent {});
    const auto reports = events.all<scoliosis::ScoliosisReportDataReadyEvent>();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].data);
    EXPECT_TRUE(reports[0].data->mouldExported);
    EXPECT_DOUBLE_EQ(reports[0].data->mould.mouldVolumeCm3, kept.mouldVolumeCm3);

    // An export that ends while a preview mould job runs leaves the design busy.
    exportMould(path("case.stl"));
    // Set only after the request, because a request made while this flag is set is refused.
    Access::mouldRunning(*handler) = true;
    events.clear();
    runJobs();
    EXPECT_EQ(events.count<ScoliosisDesignBusyEvent>(), 0u);
    EXPECT_TRUE(lastStatus().ok);
}

// Covers a failure that ends the export and one that does not: without its STL the export fails,
// without its plan it still counts as done.
TEST_F(ScoliosisHandlerMouldExportTest, AFullDiskKeepsTheOldFilesAndAFailedPlanIsSaid)
{
    stageRectifiedDesign(*handler);
    const QString stl = QString::fromStdString(path("case.stl"));
    {
        QFile old(stl);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old mould");
    }
    exportMould(path("case.stl"));
    {
        // The simulated full disk lasts only for this block, so the old file above and the second
        // export below are written normally.
        const ortivex::io::testing::ScopedDiskFull full(100);
        runJobs();
    }
    EXPECT_FALSE(lastStatus().ok);
    EXPECT_EQ(lastStatus().message,
        withWriteFailureReason(Lang::tr("scs_mfg_export_failed"), QStringLiteral("No space left on device"))
            .toStdString());
    // The exported event is published for a failed export too, with ok false, so a listener must
    // read the flag.
    EXPECT_FALSE(events.all<ScoliosisExportedEvent>().back().ok);
    EXPECT_EQ(contentOf(stl), QByteArray("old mould"));
    // Neither a partial file nor one of the side files is left behind.
    EXPECT_EQ(files(), QStringList {"case.stl"});
    // The kept result is not ok after the failure, so it cannot pass for an exported mould.
    EXPECT_FALSE(Access::exportMould(*handler).ok);

    // STL and CSV written, the plan cannot be (a folder holds its name): the
    // export is done and the status says what is missing.
    ASSERT_TRUE(QDir(dir.path()).mkdir("case_production_plan.txt"));
    exportMould(path("case.stl"));
    runJobs();
    EXPECT_TRUE(lastStatus().ok);
    // The same message with an empty reason serves as the prefix, which leaves the wording of the
    // actual reason open; the size check below then proves that some reason follows.
    const QString withoutReason = Lang::tr("scs_mfg_export_plan_failed").arg(stl, QString());
    EXPECT_TRUE(QString::fromStdString(lastStatus().message).startsWith(withoutReason))
        << lastStatus().message;
    EXPECT_GT(lastStatus().message.size(), withoutReason.toStdString().size()); // with the reason
    EXPECT_TRUE(events.all<ScoliosisExportedEvent>().back().ok);
    EXPECT_NE(contentOf(stl), QByteArray("old mould"));
}

// Walks one design file through export, a refused import, a good import, a repeat and two imports
// that must change nothing. The steps build on each other, so their order matters.
TEST_F(ScoliosisHandlerMouldExportTest, DesignFilesRoundTripWithTheClinicalData)
{
    bus->publish(scoliosis::ScoliosisDesignFileExportRequestedEvent {path("case.brace")});
    EXPECT_EQ(lastStatus().message, translated("scs_design_first"));
    EXPECT_TRUE(files().isEmpty());
    bus->publish(scoliosis::ScoliosisDesignFileExportRequestedEvent {""});
    bus->publish(scoliosis::ScoliosisDesignFileImportRequestedEvent {""});
    // The one status belongs to the refused export above; both requests with an empty path are
    // ignored silently.
    EXPECT_EQ(events.count<ScoliosisStepStatusEvent>(), 1u);

    stageRectifiedDesign(*handler);
    Access::design(*handler).pads[0].depth = -14.0;
    // Copied after the depth was changed, so the comparisons after the import cover that change as
    // well.
    const scoliosis::BraceDesign exported = Access::design(*handler);
    Access::clinical(*handler).age = 12.5;
    Access::clinical(*handler).risser = 2;
    // The scan's file name is written into the design file, which is checked on the raw content
    // below.
    scene.getMeshIdentityWatcher()->fileName = "torso_scan.ply";
    bus->publish(scoliosis::ScoliosisDesignFileExportRequestedEvent {path("case.brace")});
    EXPECT_EQ(lastStatus().page, 7);
    EXPECT_TRUE(lastStatus().ok);
    EXPECT_EQ(lastStatus().message,
        Lang::tr("scs_design_file_written").arg(QString::fromStdString(path("case.brace"))).toStdString());

    EXPECT_TRUE(contentOf(QString::fromStdString(path("case.brace"))).contains("torso_scan.ply"));

    // Another case opens the file: nothing changes before the landmarks are estimated.
    newCase();
    bus->publish(scoliosis::ScoliosisDesignFileImportRequestedEvent {path("case.brace")});
    EXPECT_EQ(lastStatus().page, 3);
    EXPECT_EQ(lastStatus().message, translated("scs_complete_align_analysis_first"));
    // The age in the file is 12.5, so 0 shows that a refused import leaves the clinical data alone
    // too.
    EXPECT_DOUBLE_EQ(Access::clinical(*handler).age, 0.0);

    stageAnalysis(*handler);
    bus->publish(scoliosis::ScoliosisDesignFileImportRequestedEvent {path("case.brace")});
    EXPECT_DOUBLE_EQ(Access::clinical(*handler).age, 12.5);
    EXPECT_EQ(Access::clinical(*handler).risser, 2);

    EXPECT_EQ(lastStatus().page, 3);
    EXPECT_TRUE(lastStatus().ok);
    EXPECT_EQ(lastStatus().message,
        Lang::tr("scs_design_file_loaded").arg(QString::fromStdString(path("case.brace"))).toStdString());
    EXPECT_TRUE(Access::design(*handler) == exported);
    // Working and committed design both match the file and there is one undo entry: an import
    // counts as a single finished edit.
    EXPECT_TRUE(Access::committedDesign(*handler) == exported);
    EXPECT_EQ(commands.undoStack().size(), 1u);

    // The same file again: nothing to record, the clinical data still taken over.
    Access::clinical(*handler).age = 1.0;
    bus->publish(scoliosis::ScoliosisDesignFileImportRequestedEvent {path("case.brace")});
    EXPECT_DOUBLE_EQ(Access::clinical(*handler).age, 12.5);
    // An unchanged design adds no undo entry, so the count stays at 1 while the age goes from 1
    // back to 12.5.
    EXPECT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(lastStatus().message,
        Lang::tr("scs_design_file_loaded").arg(QString::fromStdString(path("case.brace"))).toStdString());

    // While a shell builds the edit is refused: no success after the refusal.
    Access::shellRunning(*handler) = true;
    events.clear();
    bus->publish(scoliosis::ScoliosisDesignFileImportRequestedEvent {path("case.brace")});
    // section('%', 0, 0) keeps the text before the first placeholder, so a template like "Loaded
    // %1" is searched as "Loaded " whatever the path is.
    for (const auto& status : events.all<ScoliosisStepStatusEvent>())
        EXPECT_EQ(status.message.find(Lang::tr("scs_design_file_loaded").section('%', 0, 0).toStdString()),
            std::string::npos);
    Access::shellRunning(*handler) = false;

    // A file whose design is empty changes neither the design nor the clinical data.
    const QString emptyDesign = dir.filePath("empty.brace");
    {
        QFile file(emptyDesign);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The age of 3 differs from the current 12.5, so it would show if the clinical part were
        // applied before the design was checked.
        file.write(R"({"format": "ortivex.scoliosis.brace", "design": {}, "clinical": {"age": 3}})");
    }
    const scoliosis::BraceDesign before = Access::design(*handler);
    bus->publish(scoliosis::ScoliosisDesignFileImportRequestedEvent {emptyDesign.toStdString()});
    EXPECT_FALSE(lastStatus().ok);
    EXPECT_EQ(
        lastStatus().message, Lang::tr("scs_design_file_failed").arg(QStringLiteral("empty")).toStdString());
    EXPECT_DOUBLE_EQ(Access::clinical(*handler).age, 12.5);
    EXPECT_TRUE(Access::design(*handler) == before);
}

// Validation errors block an export by what they concern, so the same list can stop one product
// and let another pass.
TEST_F(ScoliosisHandlerMouldExportTest, AnErrorFindingBlocksTheMouldButAShellFindingDoesNot)
{
    stageRectifiedDesign(*handler);
    stageAnalysis(*handler);
    // The working mesh is a shell built from another design: stale, an error of the shell alone.
    Access::shellMesh(*handler) = loadTorso(coarseAlignedTorso())->polyData;
    const auto items = Access::validateCurrentDesign(*handler);
    // These two asserts secure the premise: there is an error, yet the mould is not blocked by it.
    ASSERT_TRUE(scoliosis::hasValidationErrors(items));
    ASSERT_FALSE(scoliosis::exportBlockFlags(items, false, true).mould);
    exportMould(path("case.stl"));
    EXPECT_EQ(lastStatus().message, translated("scs_mfg_export_started"));
    // Finishes the first export; otherwise the next request would be answered as already running
    // and not as blocked.
    runJobs();

    // A correction that pushes the wrong way is an error of the design itself.
    Access::design(*handler).correction.thoracicShift = -5.0;
    ASSERT_TRUE(scoliosis::exportBlockFlags(Access::validateCurrentDesign(*handler), false, true).mould);
    events.clear();
    exportMould(path("blocked.stl"));
    EXPECT_EQ(events.labels(), std::vector<std::string> {"status"});
    EXPECT_FALSE(lastStatus().ok);
    EXPECT_EQ(lastStatus().message, translated("scs_export_blocked"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("blocked.stl"))));
}

// The launcher throws during the request itself, so the handler has to take back its running flag
// and busy state without any completion being posted.
TEST_F(ScoliosisHandlerMouldExportTest, AWorkerThatCannotStartLeavesNothingRunning)
{
    // Replaced before newCase(), so the new handler is built on a context that already has the
    // throwing launcher.
    context.launchJob = [](std::function<void()>) { throw std::runtime_error("no thread"); };
    newCase();
    stageRectifiedDesign(*handler);
    stageAnalysis(*handler);
    exportMould(path("case.stl"));
    EXPECT_FALSE(Access::mouldExportRunning(*handler));
    // Two events for one request: busy is raised before the launch and released again when the
    // launch fails.
    ASSERT_EQ(events.count<ScoliosisDesignBusyEvent>(), 2u);
    EXPECT_FALSE(events.all<ScoliosisDesignBusyEvent>().back().busy);
    EXPECT_FALSE(lastStatus().ok);
    EXPECT_EQ(lastStatus().message, translated("scs_mfg_export_failed"));
    ASSERT_EQ(events.count<ScoliosisExportedEvent>(), 1u);
    EXPECT_FALSE(events.all<ScoliosisExportedEvent>()[0].ok);

    events.watch<scoliosis::ScoliosisVisitStateEvent>("visit");
    bus->publish(scoliosis::ScoliosisVisitSaveRequestedEvent {"P", {}});
    EXPECT_FALSE(Access::visitBusy(*handler));
    const auto states = events.all<scoliosis::ScoliosisVisitStateEvent>();
    ASSERT_FALSE(states.empty());
    // The last state must not be the one that announces saving, or the save would seem to go on
    // for good.
    EXPECT_NE(states.back().message, translated("scs_visit_saving"));
    EXPECT_TRUE(QString::fromStdString(states.back().message)
                    .startsWith(Lang::tr("scs_visit_save_failed").section('%', 0, 0)));

    bus->publish(scoliosis::ScoliosisVisitCompareRequestedEvent {"P", "20240315_101500"});
    EXPECT_FALSE(Access::visitBusy(*handler));
    EXPECT_EQ(events.all<scoliosis::ScoliosisVisitStateEvent>().back().message,
        translated("scs_visit_compare_failed"));
    EXPECT_TRUE(files().isEmpty());
}

} // namespace
} // namespace scoliosis_test
