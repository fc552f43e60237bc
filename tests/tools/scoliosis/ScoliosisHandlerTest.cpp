/*
 * Drives the handler mostly over the event bus and checks what it publishes and what it keeps:
 * step changes, scan information, the design check, whether a built shell is still current,
 * cancelled jobs and mesh commands. The test class registers three event types with the fixture's
 * recorder under short labels. A test then stages private state through Access, triggers a
 * reaction and compares the recorded labels, the event contents or the handler's fields. Reactions
 * to the bus are asserted directly after publishing, while background work is driven to its end
 * with runJobs().
 */
#include "ScoliosisHandlerFixture.h"
#include "ScoliosisTestMeshes.h"

#include "core/WorkspaceBootstrapEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/DisplayCount.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/SceneEvents.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"
#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/DesignFiles.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkTransform.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <atomic>

namespace scoliosis_test {
namespace {

using scoliosis::ScoliosisMeshInfoEvent;
using scoliosis::ScoliosisTemplateListEvent;
using scoliosis::ScoliosisValidationEvent;

/// A closed sphere standing in for a built shell.
vtkSmartPointer<vtkPolyData> closedShell(int resolution = 24)
{
    // The resolution decides the triangulation: staging uses the default of 24, and the "remeshed"
    // case below passes 30 to get a surface with different cells.
    return closedSphere(150.0, resolution);
}

/// `shell` smoothed in place of its points: same cells, still closed.
vtkSmartPointer<vtkPolyData> smoothed(vtkPolyData* shell)
{
    auto smooth = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    smooth->SetInputData(shell);
    smooth->SetNumberOfIterations(10);
    smooth->Update();
    // The deep copy gives the result arrays of its own, so it shares neither points nor cells with
    // the filter or with the input shell.
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(smooth->GetOutput());
    return out;
}

/// `shell` with the first triangle given a corner of its own (a duplicate
/// point): the same cell count, but three open edges.
vtkSmartPointer<vtkPolyData> torn(vtkPolyData* shell)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // Work on a deep copy: the caller passes the surface that is still installed as the working
    // mesh, and that one has to stay whole.
    out->DeepCopy(shell);
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    out->GetPolys()->GetCellAtId(0, npts, ids);
    // The new point has the coordinates of the old corner, so the surface looks the same. Only the
    // connectivity changes: a triangle (a, b, c) becomes (n, b, c), while its neighbours still
    // refer to a.
    const vtkIdType corner = out->GetPoints()->InsertNextPoint(out->GetPoint(ids[0]));
    // The ids are copied into an array of their own because `ids` points at storage owned by the
    // cell array, which the next call modifies.
    const vtkIdType replaced[3] = {corner, ids[1], ids[2]};
    out->GetPolys()->ReplaceCellAtId(0, 3, replaced);
    // The cell array was edited directly, so the polydata's own cell lookup is rebuilt to match
    // it.
    out->BuildCells();
    return out;
}

// Several tests compare labels() with a complete sequence, so a further event type watched for the
// whole class could add entries to those sequences. A test that needs another type watches it
// itself, as the analysis test does.
class ScoliosisHandlerTest : public ScoliosisHandlerFixture {
protected:
    void SetUp() override
    {
        ScoliosisHandlerFixture::SetUp();
        events.watch<ScoliosisMeshInfoEvent>("info")
            .watch<ScoliosisTemplateListEvent>("templates")
            .watch<ScoliosisValidationEvent>("validation");
    }

    /// Makes `surface` the working mesh's polydata as a surface tool would.
    void replaceSurface(vtkSmartPointer<vtkPolyData> surface)
    {
        installDefaultMeshSurface(*workingMesh(), std::move(surface), &view);
    }
    /// Stages a shell built from the current design as the working mesh.
    void stageBuiltShell(bool watertight = true)
    {
        // Call this after the design is set up. The design is copied into the shell's record here,
        // so a later change to the live design makes the shell stale. Mesh, cell count and design
        // are recorded together because they describe one build; the watertight flag is taken from
        // the argument and not measured.
        loadTorso(closedShell());
        Access::shellMesh(*handler) = workingMesh()->polyData;
        Access::shellCellCount(*handler) = workingMesh()->polyData->GetNumberOfCells();
        Access::shellDesign(*handler) = Access::design(*handler);
        Access::shellWatertight(*handler) = watertight;
    }
    // Runs a new check and returns the key of the last finding in the latest event, which is where
    // the shell's finding stands when the design is valid. Without a valid design the only item is
    // the "design" one, so set design().valid first. An empty list, or no event at all, gives
    // "none".
    std::string shellFinding()
    {
        Access::publishValidation(*handler);
        const auto published = events.all<ScoliosisValidationEvent>();
        if (published.empty() || published.back().items.empty())
            return "none";
        return published.back().items.back().key;
    }
};

TEST_F(ScoliosisHandlerTest, SecondSubscriptionNeitherSubscribesNorConnectsAgain)
{
    // The count of one below is the proof: if this call added a second subscription, a single
    // request would be answered twice.
    handler->subscribeEvents();
    bus->publish(scoliosis::ScoliosisTemplateListRequestedEvent {});
    EXPECT_EQ(events.count<ScoliosisTemplateListEvent>(), 1u);
    // A unit change does not travel over the bus but through a separate connection, so it needs
    // its own count.
    ortivex::measure::notifyUnitChanged();
    EXPECT_EQ(events.count<ScoliosisMeshInfoEvent>(), 1u) << "one unit connection";
}

TEST_F(ScoliosisHandlerTest, TemplateListCarriesTheStoredNamesInOrderAsUtf8)
{
    scoliosis::BraceDesign design;
    design.valid = true;
    for (const char* name : {"Nachtkorsett", "Ömer gece", "Açık üst"}) {
        QString error;
        ASSERT_TRUE(scoliosis::saveUserTemplate(QString::fromUtf8(name), design, &error))
            << error.toStdString();
    }
    bus->publish(scoliosis::ScoliosisTemplateListRequestedEvent {});
    ASSERT_EQ(events.count<ScoliosisTemplateListEvent>(), 1u);
    // The expected order is read from the storage function and not written out here, so the test
    // holds whatever order the storage lists names in.
    std::vector<std::string> expected;
    for (const QString& name : scoliosis::listUserTemplates())
        expected.push_back(name.toStdString());
    // Guards the comparison: two empty lists would also be equal, and a template left over from
    // elsewhere would make the count differ from the three saved above.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(events.all<ScoliosisTemplateListEvent>().back().names, expected);
}

TEST_F(ScoliosisHandlerTest, MeshInformationFollowsTheWorkingMesh)
{
    enterStep("import");
    ASSERT_EQ(events.count<ScoliosisMeshInfoEvent>(), 1u);
    EXPECT_EQ(events.all<ScoliosisMeshInfoEvent>().back().text, Lang::tr("scs_mesh_waiting").toStdString());

    // loadTorso() itself causes no mesh information event. The count goes from 1 to 2 only through
    // the event published next.
    Mesh* mesh = loadTorso();
    bus->publish(DefaultMeshSurfaceReplacedEvent {});
    ASSERT_EQ(events.count<ScoliosisMeshInfoEvent>(), 2u)
        << "a step is entered, so replacements are followed";
    const std::string text = events.all<ScoliosisMeshInfoEvent>().back().text;
    EXPECT_NE(text.find(ortivex::measure::count(mesh->polyData->GetNumberOfPoints()).toStdString()), std::string::npos) << text;
    EXPECT_NE(text.find(ortivex::measure::count(mesh->polyData->GetNumberOfCells()).toStdString()), std::string::npos) << text;
    // Figures are formatted with the same helpers and the same single decimal as expected in the
    // text, so the test does not depend on the active unit or number format.
    const std::string height
        = ortivex::measure::lengthValue(scoliosis::meshHeight(mesh->polyData), 1).toStdString();
    EXPECT_NE(text.find(height), std::string::npos) << text;
}

// The built shell takes the scan's place in the view: the import page's
// figures say they are the shell's, until another scan is opened.
TEST_F(ScoliosisHandlerTest, MeshInformationNamesTheBuiltShellAsTheShell)
{
    enterStep("import");
    stageBuiltShell();
    Access::publishMeshInfo(*handler);
    // Keeps only the text before the first colon, since figures may follow it: "Shell: 1200
    // points" would give "Shell".
    const std::string shellPrefix = Lang::tr("scs_mesh_info_shell").section(QLatin1Char(':'), 0, 0).toStdString();
    // An empty prefix would match at position 0 of every string, and the next expectation would
    // then prove nothing.
    ASSERT_FALSE(shellPrefix.empty());
    // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
    // text starts with the prefix.
    EXPECT_EQ(events.all<ScoliosisMeshInfoEvent>().back().text.rfind(shellPrefix, 0), 0u)
        << events.all<ScoliosisMeshInfoEvent>().back().text;

    loadTorso();
    bus->publish(DefaultMeshLoadedEvent {});
    const std::string text = events.all<ScoliosisMeshInfoEvent>().back().text;
    EXPECT_EQ(text.find(shellPrefix), std::string::npos) << "a newly opened scan is no shell: " << text;
}

// The workspace opens on its import step without announcing it; the scan
// opened there is shown on page 0 all the same.
TEST_F(ScoliosisHandlerTest, ScanOpenedBeforeAnyAnnouncedStepIsShown)
{
    // No step is entered here on purpose. A loaded scan is reported even so, unlike a replaced
    // surface, which the next test shows being ignored in the same state.
    Mesh* mesh = loadTorso();
    bus->publish(DefaultMeshLoadedEvent {});
    ASSERT_EQ(events.count<ScoliosisMeshInfoEvent>(), 1u);
    const std::string text = events.all<ScoliosisMeshInfoEvent>().back().text;
    EXPECT_NE(text.find(ortivex::measure::count(mesh->polyData->GetNumberOfPoints()).toStdString()), std::string::npos) << text;
}

TEST_F(ScoliosisHandlerTest, OnlyItsOwnWorkspaceStepsAndAnEnteredStepAreFollowed)
{
    loadTorso();
    bus->publish(DefaultMeshSurfaceReplacedEvent {});
    EXPECT_TRUE(events.labels().empty()) << "no step entered yet: a replacement does nothing";

    enterStep("import", "Lower Extremity");
    EXPECT_TRUE(Access::currentStep(*handler).empty());
    EXPECT_TRUE(events.labels().empty());

    enterStep("scoliosis_analysis");
    EXPECT_EQ(Access::currentStep(*handler), "scoliosis_analysis");
    // A step of another workspace neither replaces nor clears the step already recorded.
    enterStep("spine_alignment", "Head Socket Design");
    EXPECT_EQ(Access::currentStep(*handler), "scoliosis_analysis");
}

TEST_F(ScoliosisHandlerTest, StepEntryDropsPicksThatDoNotBelongToTheStep)
{
    struct Case {
        const char* step;
        bool keepsLandmark;
        bool keepsPad;
    };
    // The landmark pick survives only on the alignment step. The pad pick survives on the design,
    // pads, trimline and custom steps. No step keeps both.
    const Case cases[] = {
        {"import", false, false},
        {"spine_alignment", true, false},
        {"scoliosis_analysis", false, false},
        {"scoliosis_design", false, true},
        {"scoliosis_pads", false, true},
        {"scoliosis_trimline", false, true},
        {"scoliosis_custom", false, true},
        {"scoliosis_final", false, false},
    };
    for (const Case& c : cases) {
        // Both picks are set again for each row because the row before may have cleared them:
        // after "import" both are -1, the value for no pick. The 4 and 2 only need to be
        // recognisable values other than -1.
        Access::activeLandmark(*handler) = 4;
        Access::activePad(*handler) = 2;
        enterStep(c.step);
        EXPECT_EQ(Access::activeLandmark(*handler), c.keepsLandmark ? 4 : -1) << c.step;
        EXPECT_EQ(Access::activePad(*handler), c.keepsPad ? 2 : -1) << c.step;
    }
}

TEST_F(ScoliosisHandlerTest, DesignStepsPublishTemplatesAndTheCheckWithoutADesign)
{
    enterStep("scoliosis_design");
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"templates", "validation"}));
    const auto check = events.all<ScoliosisValidationEvent>().back();
    ASSERT_EQ(check.items.size(), 1u);
    EXPECT_EQ(check.items[0].id, "design");
    EXPECT_TRUE(check.braceExportBlocked);
    EXPECT_TRUE(check.mouldExportBlocked);
}

TEST_F(ScoliosisHandlerTest, AnalysisAndFirstDesignAreMadeOnceOnStepEntry)
{
    events.watch<scoliosis::ScoliosisAnalysisReadyEvent>("analysis");
    loadTorso();
    using scoliosis::LandmarkIndex;
    scoliosis::LandmarkSet& clicked = Access::landmarks(*handler);
    clicked.place(LandmarkIndex::C7, scanPoint(0));
    clicked.place(LandmarkIndex::AsisLeft, scanPoint(1));
    clicked.place(LandmarkIndex::AsisRight, scanPoint(2));
    bus->publish(scoliosis::ScoliosisAlignRequestedEvent {});
    ASSERT_TRUE(Access::landmarksEstimated(*handler)) << "the triplet of the posed scan aligns and estimates";
    ASSERT_FALSE(Access::analysisReady(*handler));
    // The baseline is taken after the alignment, so that entries made by the alignment do not
    // count towards the design.
    const std::size_t historyAfterAlignment = commands.undoStack().size();

    enterStep("scoliosis_analysis");
    EXPECT_EQ(events.count<scoliosis::ScoliosisAnalysisReadyEvent>(), 1u);
    enterStep("scoliosis_analysis");
    EXPECT_EQ(events.count<scoliosis::ScoliosisAnalysisReadyEvent>(), 1u)
        << "a ready analysis is not run again";

    enterStep("scoliosis_design");
    const scoliosis::BraceDesign first = Access::design(*handler);
    EXPECT_TRUE(first.valid);
    EXPECT_EQ(first.templateId, "rigo_cheneau");
    EXPECT_EQ(commands.undoStack().size(), historyAfterAlignment + 1)
        << "the first design is one history entry";

    // Writing through the accessor bypasses the command history. A regenerated design would lose
    // this value and add a history entry, so the two expectations below catch it from both sides.
    Access::design(*handler).wearMode = scoliosis::WearMode::NightTime; // a preview edit, not committed
    enterStep("scoliosis_pads");
    enterStep("scoliosis_design");
    EXPECT_EQ(Access::design(*handler).wearMode, scoliosis::WearMode::NightTime)
        << "no second design is generated";
    EXPECT_EQ(commands.undoStack().size(), historyAfterAlignment + 1);
}

TEST_F(ScoliosisHandlerTest, ValidDesignWithAReadyTorsoIsCheckedOnStepEntry)
{
    Access::design(*handler).valid = true;
    // A torso without an error key is enough to count as ready, so the check is published directly
    // on entry.
    Access::rectified(*handler).torso = closedShell();
    enterStep("scoliosis_final");
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"templates", "validation"}));
    EXPECT_FALSE(events.all<ScoliosisValidationEvent>().back().items.empty());

    events.clear();
    Access::rectified(*handler).error = "scs_trim_empty";
    // With the flag set, the request only marks a rerun and no real mould job has to run in this
    // test.
    Access::mouldRunning(*handler) = true;
    enterStep("scoliosis_final");
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"templates"}))
        << "a torso with an error key asks for a mould run instead of publishing the check";
    EXPECT_TRUE(Access::mouldRerun(*handler)) << "the running mould job runs again";
}

TEST_F(ScoliosisHandlerTest, ShellFindingFollowsTheWorkingMeshAndTheDesign)
{
    Access::design(*handler).valid = true;
    EXPECT_EQ(shellFinding(), "scv_shell_not_built");
    stageBuiltShell();
    EXPECT_EQ(shellFinding(), "scv_shell_ok");
    EXPECT_TRUE(Access::shellCurrent(*handler));
    Access::shellWatertight(*handler) = false;
    EXPECT_EQ(shellFinding(), "scv_shell_open");
    // The flag is restored first, so that the changed wear mode is the only difference left to
    // explain the stale finding.
    Access::shellWatertight(*handler) = true;
    Access::design(*handler).wearMode = scoliosis::WearMode::NightTime;
    EXPECT_EQ(shellFinding(), "scv_shell_stale");
    EXPECT_FALSE(Access::shellCurrent(*handler));
    EXPECT_TRUE(events.all<ScoliosisValidationEvent>().back().braceExportBlocked);
}

TEST_F(ScoliosisHandlerTest, ShellStaysCurrentOnlyThroughATopologyKeepingReplacement)
{
    Access::design(*handler).valid = true;
    stageBuiltShell();
    // The torn case means something only if the staged shell starts without open edges.
    ASSERT_EQ(scoliosis::countBoundaryEdges(workingMesh()->polyData), 0);
    // Surface replacements are followed only once a step has been entered.
    enterStep("scoliosis_final");

    struct Case {
        const char* what;
        std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData*)> replace;
        bool staysCurrent;
    };
    // Only the first row keeps the cells and the closed surface. The second shows that an equal
    // cell count alone is not enough, the third that a closed surface alone is not enough.
    const Case cases[] = {
        {"smoothed in place", [](vtkPolyData* s) { return smoothed(s); }, true},
        {"torn open, same cell count", [](vtkPolyData* s) { return torn(s); }, false},
        {"remeshed", [](vtkPolyData*) { return closedShell(30); }, false},
    };
    for (const Case& c : cases) {
        // Staged again for each row, since the previous replacement may have made the handler drop
        // its shell. The events are cleared afterwards so that only the replacement is recorded.
        stageBuiltShell();
        events.clear();
        replaceSurface(c.replace(workingMesh()->polyData));
        EXPECT_EQ(Access::shellCurrent(*handler), c.staysCurrent) << c.what;
        // The replacement is a new object, so equality here means that the handler has moved its
        // shell pointer on to the new surface.
        EXPECT_EQ(
            Access::shellMesh(*handler).GetPointer() == workingMesh()->polyData.GetPointer(), c.staysCurrent)
            << c.what;
        EXPECT_EQ(events.labels(), (std::vector<std::string> {"info", "validation"})) << c.what;
        // A torn replacement reads as not built, not as open: the handler no longer regards that
        // surface as its shell.
        EXPECT_EQ(events.all<ScoliosisValidationEvent>().back().items.back().key,
            c.staysCurrent ? "scv_shell_ok" : "scv_shell_not_built")
            << c.what;
    }
}

TEST_F(ScoliosisHandlerTest, TeardownDuringAShellBuildCancelsItAndFreesTheHistoryAtOnce)
{
    enterStep("scoliosis_final");
    std::vector<ToolJobEnd> ends;
    ToolJob<int> build;
    build.leaseHistory = true;
    build.work = [](const ToolJobControl&) { return 1; };
    build.onStopped = [&ends](ToolJobEnd end, const std::string&) { ends.push_back(end); };
    build.onResult = [](int) { ADD_FAILURE() << "a cancelled build hands nothing back"; };
    ASSERT_EQ(Access::shellJob(*handler).start(std::move(build)), ToolJobRunner::Start::Started);
    // The job is started on the runner directly, so the flag that goes with a running build has to
    // be set by hand.
    Access::shellRunning(*handler) = true;
    ASSERT_TRUE(commands.isHistoryLocked());

    bus->publish(WorkspaceTeardownEvent {});
    EXPECT_TRUE(Access::shellCancel(*handler).load());
    EXPECT_FALSE(Access::shellRunning(*handler).load());
    EXPECT_FALSE(commands.isHistoryLocked()) << "undo works again without waiting for the worker";
    EXPECT_EQ(ends, (std::vector<ToolJobEnd> {ToolJobEnd::Cancelled}));
    EXPECT_TRUE(Access::currentStep(*handler).empty());

    // Lets the worker finish after the teardown. Neither onResult nor a second onStopped may
    // follow.
    runJobs();
    EXPECT_EQ(ends.size(), 1u) << "the worker's late result is dropped";
}

TEST_F(ScoliosisHandlerTest, CompletionAfterDestructionDoesNothing)
{
    bool delivered = false;
    ToolJob<int> build;
    build.leaseHistory = false;
    build.work = [](const ToolJobControl&) { return 1; };
    build.onResult = [&delivered](int) { delivered = true; };
    // Even a stop report counts as a delivery here: unlike the teardown above, destroying the
    // handler has to stay silent.
    build.onStopped = [&delivered](ToolJobEnd, const std::string&) { delivered = true; };
    ASSERT_EQ(Access::visitJob(*handler).start(std::move(build)), ToolJobRunner::Start::Started);
    // Copies the shared pointer, not the reference. The reference would dangle once the handler is
    // gone, while the copy keeps the flag readable.
    std::shared_ptr<std::atomic<bool>> alive = Access::alive(*handler);
    handler.reset();
    EXPECT_FALSE(alive->load());
    runJobs();
    EXPECT_FALSE(delivered);
}

TEST_F(ScoliosisHandlerTest, MeshCommandAnswersWhetherTheManagerTookIt)
{
    Mesh* mesh = loadTorso();
    vtkPolyData* scan = mesh->polyData;
    {
        // Holding the lease makes the manager refuse commands. The braces end the lease before the
        // second attempt, which has to succeed.
        CommandManager::HistoryLease lease = commands.acquireHistoryLease();
        EXPECT_FALSE(Access::executeMeshCommand(*handler, closedShell(), "ScoliosisShellCommand", nullptr));
        EXPECT_EQ(workingMesh()->polyData.GetPointer(), scan) << "a refused command leaves the surface";
        EXPECT_TRUE(commands.undoStack().empty());
    }
    auto shell = closedShell();
    EXPECT_TRUE(Access::executeMeshCommand(*handler, shell, "ScoliosisShellCommand", nullptr));
    // Compares addresses: the command installs the very object it was given and not a copy of it.
    EXPECT_EQ(workingMesh()->polyData.GetPointer(), shell.GetPointer());
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "ScoliosisShellCommand");
}

} // namespace
} // namespace scoliosis_test
