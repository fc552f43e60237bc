#include "tools/volume/VolumeHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/ProductMeshCheck.h"
#include "scene/SceneEvents.h"
#include "shell/QmlBridge.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/RecordingSceneView.h"
#include "support/TestUtils.h"
#include "tools/hsd/LidLockPlacement.h"
#include "tools/volume/AnchorExtensionPart.h"
#include "tools/volume/BooleanMeshOps.h"
#include "tools/volume/VolumeCompositionStrategy.h"
#include "tools/volume/VolumeEvents.h"
#include "tools/volume/VolumeRequestEvents.h"
#include "tools/volume/VolumeShell.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

/// A short open socket (radius 10 mm, 8 mm long): a few thousand triangles
/// after the 0.6 mm densification.
vtkSmartPointer<vtkPolyData> smallSocket()
{
    return testsupport::MeshFactory::openCylinder(10.0, 8.0, 48, 8);
}

/// The socket with its points scaled by `factor` about the origin.
vtkSmartPointer<vtkPolyData> scaledSocket(double factor)
{
    auto socket = smallSocket();
    for (vtkIdType i = 0; i < socket->GetNumberOfPoints(); ++i) {
        double p[3];
        socket->GetPoint(i, p);
        socket->GetPoints()->SetPoint(i, factor * p[0], factor * p[1], factor * p[2]);
    }
    return socket;
}

/// The socket tagged 0 with a small anchor block (a closed cube under it) tagged 1.
vtkSmartPointer<vtkPolyData> socketWithAnchorBlock()
{
    auto block = testsupport::MeshFactory::cube(4.0, 1);
    vtkNew<vtkAppendPolyData> append;
    append->AddInputData(tagAnchorExtensionPart(smallSocket(), 0));
    append->AddInputData(tagAnchorExtensionPart(block, 1));
    append->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(append->GetOutput());
    return out;
}

/// Standard composition whose worker step throws.
class ThrowingStrategy : public StandardVolumeCompositionStrategy {
public:
    VolumeWorkerComposer workerComposer() override
    {
        return
            [](vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>,
                const std::atomic<bool>*) -> vtkSmartPointer<vtkPolyData> {
                throw std::runtime_error("kernel failure");
            };
    }
};

class VolumeHandlerTest : public testing::Test {
public:
    VolumeHandlerTest()
    {
        previousLanguage_ = QmlBridge::instance()->language();
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        EventBus::SetInstance(bus);
        setScan(smallSocket());
        handler = std::make_unique<VolumeHandler>(
            VolumeToolContext {bus.get(), &module, nullptr, &commands, &dispatcher, &view});
        handler->subscribeToEvents();
        recorder.watch<VolumeApplyStartedEvent>("started")
            .watch<VolumeApplyProgressEvent>("progress")
            .watch<VolumeApplyFinishedEvent>("finished")
            .watch<DefaultMeshSurfaceReplacedEvent>("replaced");
    }
    ~VolumeHandlerTest() override
    {
        handler.reset();
        bus->clearSubscriptions();
        QmlBridge::instance()->setLanguage(previousLanguage_);
    }

    void setScan(vtkSmartPointer<vtkPolyData> mesh)
    {
        module.getMeshHandler()->setMesh("default", Mesh(mesh));
    }
    Mesh* scan() { return module.getMeshHandler()->meshes.at("default").get(); }
    /// Lets the job run and delivers its result.
    void finishJob()
    {
        handler->waitForJob();
        dispatcher.runAll();
    }
    VolumeApplyFinishedEvent lastFinished() const
    {
        const auto all = recorder.all<VolumeApplyFinishedEvent>();
        return all.empty() ? VolumeApplyFinishedEvent {} : all.back();
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    testsupport::QueuedDispatcher dispatcher;
    testsupport::RecordingSceneView view;
    testsupport::EventRecorder recorder {*bus};
    std::unique_ptr<VolumeHandler> handler;
    QString previousLanguage_;
};

} // namespace

TEST_F(VolumeHandlerTest, ApplyThickensUndoablyAndIgnoresASecondRequestWhileBusy)
{
    const vtkIdType before = scan()->polyData->GetNumberOfCells();
    bus->publish(VolumeWallThicknessChangedEvent {2.0});
    bus->publish(VolumeApplyRequestedEvent {});
    bus->publish(VolumeApplyRequestedEvent {}); // still busy: nothing at all
    EXPECT_TRUE(handler->isBusy());
    finishJob();

    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"started", "progress", "replaced", "finished"}));
    const VolumeApplyProgressEvent progress = recorder.all<VolumeApplyProgressEvent>().front();
    EXPECT_EQ(progress.percentage, 5);
    EXPECT_EQ(progress.text, "Volume: 5%");
    EXPECT_TRUE(lastFinished().success);
    EXPECT_EQ(lastFinished().message, "Volume: 100%");
    EXPECT_FALSE(handler->isBusy());

    vtkSmartPointer<vtkPolyData> shell = scan()->polyData;
    EXPECT_TRUE(volume::isClosedManifold(shell));
    EXPECT_TRUE(scan()->volumeApplied);
    const vtkIdType shellCells = shell->GetNumberOfCells();

    commands.undo();
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), before);
    EXPECT_FALSE(scan()->volumeApplied);
    commands.redo();
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), shellCells);
    commands.undo();
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), before);
    EXPECT_EQ(recorder.count<DefaultMeshSurfaceReplacedEvent>(), 4u);
}

TEST_F(VolumeHandlerTest, FailuresEndTheApplyOnceAndLeaveTheMeshAlone)
{
    struct Case {
        const char* name;
        std::function<void(VolumeHandlerTest&)> before; ///< after the request, before the result arrives
        vtkSmartPointer<vtkPolyData> scan;
        std::string message;
        bool progress;
    };
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    pointsOnly->SetPoints(smallSocket()->GetPoints());
    const std::vector<Case> cases {
        {"empty surface", {}, vtkSmartPointer<vtkPolyData>::New(), "Volume: failed (empty surface)", false},
        // The job's own reason follows the failure.
        {"no polygons to thicken", {}, pointsOnly,
            "Volume: failed (the surface to thicken is empty)", true},
        // With its figures: a scan in centimetres read as millimetres.
        {"wall too thick for the scan", {}, scaledSocket(0.01),
            "Volume: failed (the surface is 0.2 mm at its longest, less than twice the 3.00 mm wall: the wall is "
            "too thick for the scan. The scan's unit is most likely wrong (metres or centimetres read as "
            "millimetres))",
            true},
        {"mesh edited meanwhile", [](VolumeHandlerTest& t) { t.scan()->polyData->Modified(); }, smallSocket(),
            "Volume: the mesh changed during the operation, result discarded", true},
        {"workspace torn down",
            [](VolumeHandlerTest& t) {
                t.bus->publish(WorkspaceTeardownEvent {});
                EXPECT_FALSE(t.handler->isBusy());
            },
            smallSocket(), "Volume: cancelled", true},
        {"history locked", {}, smallSocket(), "Volume: failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setScan(c.scan);
        vtkPolyData* original = scan()->polyData;
        const vtkIdType cells = original->GetNumberOfCells();
        recorder.clear();
        CommandManager::HistoryLease lease;
        if (std::string(c.name) == "history locked")
            lease = commands.acquireHistoryLease();
        bus->publish(VolumeApplyRequestedEvent {});
        if (c.before)
            c.before(*this);
        finishJob();
        lease.release();

        EXPECT_EQ(recorder.count<VolumeApplyStartedEvent>(), 1u);
        EXPECT_EQ(recorder.count<VolumeApplyProgressEvent>(), c.progress ? 1u : 0u);
        ASSERT_EQ(recorder.count<VolumeApplyFinishedEvent>(), 1u);
        EXPECT_FALSE(lastFinished().success);
        EXPECT_EQ(lastFinished().message, c.message);
        EXPECT_EQ(recorder.count<DefaultMeshSurfaceReplacedEvent>(), 0u);
        EXPECT_EQ(scan()->polyData.Get(), original);
        EXPECT_EQ(original->GetNumberOfCells(), cells);
        EXPECT_FALSE(handler->isBusy());
        EXPECT_TRUE(commands.undoStack().empty());
    }
}

// A shell that cannot be closed (a wall far thinner than its 64 rim rows can
// hold, on a 0.06 mm patch) ends the apply as a failure that says so;
// nothing is recorded.
TEST_F(VolumeHandlerTest, AShellLeftOpenFailsTheApplyAndSaysSo)
{
    setScan(testsupport::MeshFactory::flatGrid(6, 6, 0.01));
    vtkPolyData* original = scan()->polyData;
    bus->publish(VolumeWallThicknessChangedEvent {1e-5});
    bus->publish(VolumeRimResolutionChangedEvent {64});
    bus->publish(VolumeApplyRequestedEvent {});
    finishJob();
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"started", "progress", "finished"}));
    EXPECT_FALSE(lastFinished().success);
    EXPECT_EQ(lastFinished().message.rfind("Volume: failed (the shell could not be closed, ", 0), 0u)
        << lastFinished().message;
    EXPECT_EQ(scan()->polyData.Get(), original);
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_FALSE(handler->isBusy());
}

TEST_F(VolumeHandlerTest, WithoutAMeshOrWhenTheJobThrowsTheToolFailsAndStaysUsable)
{
    module.getMeshHandler()->meshes.clear();
    bus->publish(VolumeApplyRequestedEvent {});
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"started", "finished"}));
    EXPECT_EQ(lastFinished().message, "Volume: failed (no mesh)");

    setScan(smallSocket());
    handler->setStrategy(std::make_unique<ThrowingStrategy>());
    recorder.clear();
    bus->publish(VolumeApplyRequestedEvent {});
    finishJob();
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"started", "progress", "finished"}));
    EXPECT_EQ(lastFinished().message, "Volume: failed (the shell could not be built: kernel failure)");
    EXPECT_FALSE(handler->isBusy());

    // The next request is served again.
    handler->setWorkspace("Upper Extremity");
    recorder.clear();
    bus->publish(VolumeApplyRequestedEvent {});
    finishJob();
    EXPECT_TRUE(lastFinished().success);
}

TEST_F(VolumeHandlerTest, WorkspaceChoosesStrategyAndTaperMode)
{
    const struct {
        const char* workspace;
        const char* strategy;
        int taper;
    } cases[] = {
        {"HEAD SOCKET DESIGN", "HSD", 1},
        {"Lower Extremity", "LowerExtremityAnchorAware", 0},
        {"AFO", "Standard", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workspace);
        handler->setWorkspace(c.workspace);
        EXPECT_STREQ(handler->strategy().name(), c.strategy);
        EXPECT_EQ(handler->settings().taperEdges, c.taper);
        // The helmet's tapered rims keep the export gate's least wall.
        EXPECT_EQ(handler->settings().taperMinWallMm, c.taper ? VolumeHandler::kHelmetRimMinWallMm : 0.0);
    }
}

// The shell goes to its export stating the wall it was built with, less
// 0.1 mm, which its product check holds it to: with the gradient on, the
// thinner of its two ends, whichever of them it is. Undo gives back the
// surface, which states nothing.
TEST_F(VolumeHandlerTest, TheShellStatesItsWallLessATenthToTheExport)
{
    const struct {
        const char* name;
        VolumeGradientModeEvent gradient;
        double stated;
    } cases[] = {
        {"uniform 2 mm wall", {}, 1.9},
        {"gradient 2.5 to 2 mm", {true, 2.5, 2.0, 4.0}, 1.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bus->publish(VolumeWallThicknessChangedEvent {2.0});
        bus->publish(VolumeGradientModeEvent {c.gradient});
        bus->publish(VolumeApplyRequestedEvent {});
        finishJob();
        ASSERT_TRUE(lastFinished().success) << lastFinished().message;
        EXPECT_NEAR(mesh::statedMinimumWall(scan()->polyData), c.stated, 1e-12);
        commands.undo();
        EXPECT_FALSE(scan()->volumeApplied);
        EXPECT_EQ(mesh::statedMinimumWall(scan()->polyData), 0.0);
    }
}

namespace {

/// Triangles from rows of points around the z axis: rows k and k + 1 are
/// joined by two triangles per step around, each kept when `keep` says so
/// of its centre; `tip`, when given, closes the first row in a fan.
vtkSmartPointer<vtkPolyData> rowsAroundZ(const std::vector<std::vector<std::array<double, 3>>>& rows,
    const std::function<bool(const std::array<double, 3>&)>& keep, const std::array<double, 3>* tip = nullptr)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& row : rows)
        for (const auto& p : row)
            points->InsertNextPoint(p.data());
    const auto around = static_cast<vtkIdType>(rows.front().size());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto add = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        std::array<double, 3> pa, pb, pc;
        points->GetPoint(a, pa.data());
        points->GetPoint(b, pb.data());
        points->GetPoint(c, pc.data());
        const std::array<double, 3> centre {
            (pa[0] + pb[0] + pc[0]) / 3.0, (pa[1] + pb[1] + pc[1]) / 3.0, (pa[2] + pb[2] + pc[2]) / 3.0};
        if (keep(centre)) {
            const vtkIdType ids[3] = {a, b, c};
            polys->InsertNextCell(3, ids);
        }
    };
    for (vtkIdType k = 0; k + 1 < static_cast<vtkIdType>(rows.size()); ++k)
        for (vtkIdType i = 0; i < around; ++i) {
            const vtkIdType a = k * around + i, b = k * around + (i + 1) % around;
            add(a, b, b + around);
            add(a, b + around, a + around);
        }
    if (tip) {
        const vtkIdType t = points->InsertNextPoint(tip->data());
        for (vtkIdType i = 0; i < around; ++i)
            add(t, (i + 1) % around, i);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

/// A patch of skin scanned twice where the scanner's passes did not meet:
/// a 60 x 40 mm sheet facing +z, 0.8 mm triangles, and over its middle a
/// second 30 x 20 mm layer of the same skin 1.5 mm above it. The first
/// layer's 3 mm wall runs through the second layer's.
vtkSmartPointer<vtkPolyData> skinScannedTwice()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto sheet = [&](double x0, double y0, int nx, int ny, double z) {
        const vtkIdType first = points->GetNumberOfPoints();
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i)
                points->InsertNextPoint(x0 + 0.8 * i, y0 + 0.8 * j, z);
        for (vtkIdType j = 0; j < ny; ++j)
            for (vtkIdType i = 0; i < nx; ++i) {
                const vtkIdType a = first + j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
                const vtkIdType t0[3] = {a, b, d}, t1[3] = {a, d, c};
                polys->InsertNextCell(3, t0);
                polys->InsertNextCell(3, t1);
            }
    };
    sheet(-30.0, -20.0, 75, 50, 0.0);
    sheet(-15.0, -10.0, 37, 25, 1.5);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

/// A limb's rounded end as a scanner closes it: 24 rows of a flattened,
/// slightly elliptic half sphere and a short shaft over it, 240 points
/// around, the pole a fan of 240 needles, 13,000 triangles. The rim closing
/// counts a few faults at the pole, outer-face triangles turned from their
/// needles, on a shell whose faces cross nowhere.
vtkSmartPointer<vtkPolyData> roundedLimbEnd()
{
    constexpr int kAround = 240, kCapRows = 25;
    constexpr double kRadius = 48.0, kFlattening = 0.8;
    const auto radius = [&](int i) { return kRadius * (1.0 + 0.08 * std::cos(4.0 * std::numbers::pi * i / kAround)); };
    std::vector<std::vector<std::array<double, 3>>> rows;
    for (int k = kCapRows - 1; k >= 1; --k) {
        const double phi = 0.5 * std::numbers::pi * k / kCapRows;
        std::vector<std::array<double, 3>> row;
        for (int i = 0; i < kAround; ++i) {
            const double a = 2.0 * std::numbers::pi * i / kAround;
            row.push_back({radius(i) * std::cos(phi) * std::cos(a), radius(i) * std::cos(phi) * std::sin(a),
                -radius(i) * kFlattening * std::sin(phi)});
        }
        rows.push_back(std::move(row));
    }
    for (int j = 0; j < 4; ++j) {
        std::vector<std::array<double, 3>> row;
        for (int i = 0; i < kAround; ++i) {
            const double a = 2.0 * std::numbers::pi * i / kAround;
            row.push_back({radius(i) * std::cos(a), radius(i) * std::sin(a), 1.6 * j});
        }
        rows.push_back(std::move(row));
    }
    const std::array<double, 3> tip {0.0, 0.0, -radius(0) * kFlattening};
    return rowsAroundZ(rows, [](const std::array<double, 3>&) { return true; }, &tip);
}

/// `mesh` with its first `repeats` triangles listed a second time.
vtkSmartPointer<vtkPolyData> withTrianglesRepeated(vtkPolyData* mesh, vtkIdType repeats)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < repeats; ++c) {
        mesh->GetPolys()->GetCellAtId(c, n, ids);
        out->GetPolys()->InsertNextCell(n, ids);
    }
    return out;
}

} // namespace

// What the shell was built without is told beside the success, in the
// user's language, with the count in its number; a shell built from the
// whole scan tells nothing.
TEST_F(VolumeHandlerTest, ASuccessTellsWhatTheShellWasBuiltWithoutInTheUsersLanguage)
{
    const vtkIdType all = smallSocket()->GetNumberOfPolys();
    const std::string allText = std::to_string(all);
    const struct {
        const char* language;
        vtkIdType repeats;
        std::string notice;
    } cases[] = {
        {"en", 0, ""},
        {"en", 1, "1 triangle the scan lists twice was left out of the wall."},
        {"en", all, allText + " triangles the scan lists twice were left out of the wall."},
        {"it", all, allText + " triangoli ripetuti nella scansione sono stati esclusi dalla parete."},
        {"tr", 1, "Taramada iki kez yer alan 1 üçgen duvara katılmadı."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.repeats));
        QmlBridge::instance()->setLanguage(QString::fromLatin1(c.language));
        setScan(withTrianglesRepeated(smallSocket(), c.repeats));
        bus->publish(VolumeApplyRequestedEvent {});
        finishJob();
        ASSERT_TRUE(lastFinished().success) << lastFinished().message;
        EXPECT_EQ(lastFinished().notice, c.notice);
    }
}

// A wall that still crosses itself is built and installed, and the user is
// told so beside the success as the export's product check would tell it:
// the rule, the kept shell's own count and its place, in the user's
// language (on the scan, the log alone had it, and Export then refused the
// file).
TEST_F(VolumeHandlerTest, AWallLeftCrossingItselfIsToldWithTheRuleCountAndPlaceOfTheKeptShell)
{
    const vtkSmartPointer<vtkPolyData> side = skinScannedTwice();
    for (const char* language : {"en", "it"}) {
        SCOPED_TRACE(language);
        QmlBridge::instance()->setLanguage(QString::fromLatin1(language));
        setScan(side);
        bus->publish(VolumeApplyRequestedEvent {});
        finishJob();
        ASSERT_TRUE(lastFinished().success) << lastFinished().message;
        const mesh::ProductMeshCheckResult kept
            = mesh::checkProductMesh(scan()->polyData, {.expectedParts = 0, .refuseCrossingFaces = true});
        ASSERT_EQ(kept.failedRule, mesh::ProductRule::SelfIntersecting)
            << "the fixture's wall no longer crosses itself; the notice needs a fixture whose wall does: "
            << kept.detail;
        const QString place = QStringLiteral("x %1, y %2, z %3 mm")
                                  .arg(QString::number(kept.place[0], 'f', 1), QString::number(kept.place[1], 'f', 1),
                                      QString::number(kept.place[2], 'f', 1));
        const QString expected = std::string_view(language) == "en"
            ? QStringLiteral("Volume: the wall was built, but it is not yet a printable solid. The product's faces "
                             "cross each other: %1 pairs of faces. Near %2. An export for manufacturing refuses "
                             "this shell.")
            : QStringLiteral("Volume: la parete è stata costruita, ma non è ancora un solido stampabile. Le facce "
                             "del prodotto si intersecano: %1 coppie di facce. Vicino a %2. L'esportazione per la "
                             "produzione rifiuta questo guscio.");
        EXPECT_EQ(QString::fromStdString(lastFinished().notice),
            expected.arg(static_cast<qlonglong>(kept.crossingPairs)).arg(place));
    }
}

// The rim closing's own count takes in outer-face triangles turned from the
// surface they were offset from; at a limb's rounded end, closed by the
// scanner in a fan of needles, it counts some on a shell that crosses
// nowhere and passes the export's check. Nothing is told of them.
TEST_F(VolumeHandlerTest, FaultsTheRimClosingCountsOnASoundShellAreNotTold)
{
    const vtkSmartPointer<vtkPolyData> end = roundedLimbEnd();
    const VolumeShellSettings settings;
    const VolumeJobOutcome outcome = runVolumeJob(end, nullptr, settings,
        volumeJobEdgeLengthMm(end, settings, VolumeHandler::kMaxEdgeLengthMm), {}, {}, nullptr);
    ASSERT_TRUE(outcome.shell);
    ASSERT_GT(outcome.faultsLeft.pairs, 0) << "the fixture shows the closing's count no longer";
    EXPECT_FALSE(outcome.shellCheck);

    setScan(end);
    bus->publish(VolumeApplyRequestedEvent {});
    finishJob();
    ASSERT_TRUE(lastFinished().success) << lastFinished().message;
    EXPECT_EQ(lastFinished().notice, "");
    const mesh::ProductMeshCheckResult kept
        = mesh::checkProductMesh(scan()->polyData, {.expectedParts = 1, .refuseCrossingFaces = true});
    EXPECT_TRUE(kept.passed) << kept.detail;
}

// Another thickness on the tool's own shell is built from the surface the
// shell was built from, also after undo and redo put copies back; a wall
// it did not build is refused with the reason, and nothing changes.
TEST_F(VolumeHandlerTest, ASecondApplyRebuildsTheWallFromTheSurfaceBeforeIt)
{
    vtkSmartPointer<vtkPolyData> surface = scan()->polyData;
    const vtkIdType surfaceCells = surface->GetNumberOfCells();
    bus->publish(VolumeWallThicknessChangedEvent {2.0});
    bus->publish(VolumeApplyRequestedEvent {});
    finishJob();
    ASSERT_TRUE(lastFinished().success);
    EXPECT_DOUBLE_EQ(lastFinished().wallMm, 2.0);
    const vtkIdType firstCells = scan()->polyData->GetNumberOfCells();
    double firstBounds[6];
    scan()->polyData->GetBounds(firstBounds);

    bus->publish(VolumeWallThicknessChangedEvent {3.0});
    bus->publish(VolumeApplyRequestedEvent {});
    finishJob();
    ASSERT_TRUE(lastFinished().success) << lastFinished().message;
    EXPECT_DOUBLE_EQ(lastFinished().wallMm, 3.0);
    // The same surface thickened again has the first shell's triangles; a
    // wall around the walled solid would have about twice as many.
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), firstCells);
    double bounds[6];
    scan()->polyData->GetBounds(bounds);
    EXPECT_GT(bounds[1] - bounds[0], firstBounds[1] - firstBounds[0])
        << "the thicker wall is not outside the first";
    EXPECT_LT(bounds[1] - bounds[0], firstBounds[1] - firstBounds[0] + 2.0 * 1.5)
        << "the wall went round the wall";

    commands.undo(); // the first shell again, as a copy
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), firstCells);
    bus->publish(VolumeWallThicknessChangedEvent {4.0});
    bus->publish(VolumeApplyRequestedEvent {});
    finishJob();
    ASSERT_TRUE(lastFinished().success) << lastFinished().message;
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), firstCells);
    commands.undo();
    commands.undo();
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), surfaceCells);

    // A walled surface from elsewhere: refused, unchanged.
    Mesh walled(buildVolumeShell(smallSocket(), VolumeShellSettings {}, {}, nullptr));
    walled.volumeApplied = true;
    module.getMeshHandler()->setMesh("default", walled);
    vtkPolyData* foreign = scan()->polyData;
    const vtkIdType foreignCells = foreign->GetNumberOfCells();
    recorder.clear();
    bus->publish(VolumeApplyRequestedEvent {});
    finishJob();
    ASSERT_EQ(recorder.count<VolumeApplyFinishedEvent>(), 1u);
    EXPECT_FALSE(lastFinished().success);
    EXPECT_EQ(lastFinished().message,
        Lang::tr("volume_status_walled_unknown_fmt").arg(Lang::tr("tool_volume")).toStdString());
    EXPECT_EQ(scan()->polyData.Get(), foreign);
    EXPECT_EQ(foreign->GetNumberOfCells(), foreignCells);
}

TEST_F(VolumeHandlerTest, CancelEndsTheApplyAtOnceAndChangesNothing)
{
    vtkPolyData* original = scan()->polyData;
    bus->publish(VolumeCancelRequestedEvent {}); // nothing runs: nothing happens
    EXPECT_EQ(recorder.count<VolumeApplyFinishedEvent>(), 0u);
    bus->publish(VolumeApplyRequestedEvent {});
    ASSERT_TRUE(handler->isBusy());
    bus->publish(VolumeCancelRequestedEvent {});
    EXPECT_FALSE(handler->isBusy());
    EXPECT_EQ(lastFinished().message, "Volume: cancelled");
    EXPECT_FALSE(commands.isHistoryLocked());
    finishJob();
    EXPECT_EQ(recorder.count<VolumeApplyFinishedEvent>(), 1u);
    EXPECT_EQ(scan()->polyData.Get(), original);
    EXPECT_TRUE(commands.undoStack().empty());
    bus->publish(VolumeApplyRequestedEvent {}); // and the tool is usable again
    finishJob();
    EXPECT_TRUE(lastFinished().success);
}

TEST_F(VolumeHandlerTest, LowerExtremityJoinsTheAnchorBlockOrRefusesWithItsReason)
{
    handler->setWorkspace("Lower Extremity");
    bus->publish(VolumeFinishChainModeEvent {true});
    setScan(socketWithAnchorBlock());
    vtkPolyData* before = scan()->polyData;
    const vtkIdType cellsBefore = before->GetNumberOfCells();
    bus->publish(VolumeApplyRequestedEvent {});
    finishJob();
    // Never the wall with the block hanging beside it: one closed solid, or
    // nothing changed and the reason said.
    if (lastFinished().success) {
        EXPECT_TRUE(volume::isClosedManifold(scan()->polyData));
        EXPECT_EQ(mesh::checkProductMesh(scan()->polyData, {.expectedParts = 1}).failedRule,
            mesh::ProductRule::None);
    } else {
        EXPECT_EQ(lastFinished().message,
            Lang::tr("volume_status_anchor_not_joined_fmt").arg(Lang::tr("tool_volume")).toStdString());
        EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cellsBefore);
    }
}

TEST_F(VolumeHandlerTest, ResultComesBackThroughTheQtDispatcher)
{
    QtMainThreadDispatcher qtDispatcher;
    auto qtHandler = std::make_unique<VolumeHandler>(
        VolumeToolContext {bus.get(), &module, nullptr, &commands, &qtDispatcher, &view});
    handler.reset(); // one handler on the bus
    bus->clearSubscriptions();
    qtHandler->subscribeToEvents();
    bus->publish(VolumeApplyRequestedEvent {});
    EXPECT_TRUE(testsupport::processEventsUntil(
        [&] { return recorder.count<VolumeApplyFinishedEvent>() == 1; }, 60000));
    EXPECT_TRUE(lastFinished().success);
    EXPECT_TRUE(volume::isClosedManifold(scan()->polyData));
}

TEST_F(VolumeHandlerTest, ATornDownJobEndsCancelledBesideANewerApplyAndNothingReachesADestroyedTool)
{
    bus->publish(VolumeApplyRequestedEvent {});
    bus->publish(WorkspaceTeardownEvent {});
    bus->publish(VolumeApplyRequestedEvent {}); // accepted again: busy was released
    finishJob();
    const auto finished = recorder.all<VolumeApplyFinishedEvent>();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0].message, "Volume: cancelled");
    EXPECT_TRUE(finished[1].success);
    EXPECT_FALSE(handler->isBusy());
    EXPECT_EQ(commands.undoStack().size(), 1u);

    recorder.clear();
    bus->publish(VolumeApplyRequestedEvent {});
    handler.reset(); // does not wait for the job; its late result must find nothing
    dispatcher.runAll();
    EXPECT_EQ(recorder.count<VolumeApplyFinishedEvent>(), 0u);
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

// A teardown answers at once, before the worker's result is delivered: the
// apply ends as cancelled, the tool is free and the history unlocked; the
// result that arrives later installs nothing.
TEST_F(VolumeHandlerTest, ATeardownEndsTheApplyAtOnceAndTheLateResultInstallsNothing)
{
    vtkPolyData* original = scan()->polyData;
    bus->publish(VolumeApplyRequestedEvent {});
    ASSERT_TRUE(handler->isBusy());
    bus->publish(WorkspaceTeardownEvent {});
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"started", "progress", "finished"}));
    EXPECT_EQ(lastFinished().message, "Volume: cancelled");
    EXPECT_FALSE(handler->isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());

    finishJob();
    EXPECT_EQ(recorder.count<VolumeApplyFinishedEvent>(), 1u);
    EXPECT_EQ(recorder.count<DefaultMeshSurfaceReplacedEvent>(), 0u);
    EXPECT_EQ(scan()->polyData.Get(), original);
    EXPECT_TRUE(commands.undoStack().empty());
}

TEST_F(VolumeHandlerTest, HelmetLockThatCannotBePlacedOnTheWorkerFailsTheApply)
{
    handler->setWorkspace("Head Socket Design");
    HsdLidSeatDefinedEvent seats;
    seats.defined = true;
    LidSeatEntry away;
    away.seat.rightSide = true;
    away.seat.frame.origin = {500.0, 500.0, 500.0}; // nowhere near the model
    seats.seats = {away};
    bus->publish(seats);
    const auto shown = testsupport::MeshFactory::cube(2.0, 1); // the locks of the shell shown
    setLidLockMesh(true, shown);
    vtkPolyData* original = scan()->polyData;

    bus->publish(VolumeApplyRequestedEvent {});
    finishJob();
    EXPECT_EQ(lastFinished().message, "Volume: failed");
    EXPECT_EQ(lidLockMesh(true).Get(), shown.Get()); // the shell stays, and so do its locks
    EXPECT_EQ(scan()->polyData.Get(), original);
    EXPECT_TRUE(commands.undoStack().empty());
    clearLidLockMeshes();
}

/// Standard thickening whose composition makes one right lock per composition.
class LockMakingStrategy : public StandardVolumeCompositionStrategy {
public:
    vtkSmartPointer<vtkPolyData> compose(
        vtkSmartPointer<vtkPolyData> shell, vtkSmartPointer<vtkPolyData> extra) override
    {
        made = {testsupport::MeshFactory::cube(3.0, 1), nullptr};
        return StandardVolumeCompositionStrategy::compose(std::move(shell), std::move(extra));
    }
    std::optional<LidLockPair> takeComposedLocks() override { return std::exchange(made, {}); }
    LidLockPair made;
};

// The locks go with the shell they were made for: published when its apply is accepted,
// put back when it is undone, again on redo, never for an apply that was dropped, and gone
// with the workspace.
TEST_F(VolumeHandlerTest, LidLocksArePublishedWithTheAcceptedShellAndGoWithIt)
{
    handler->setStrategy(std::make_unique<LockMakingStrategy>());
    const auto previous = testsupport::MeshFactory::cube(2.0, 1); // the shell before this apply
    setLidLockMesh(true, previous);

    // A mesh edited while the job ran: the apply is dropped, the stored locks stay.
    bus->publish(VolumeApplyRequestedEvent {});
    handler->waitForJob();
    scan()->polyData->Modified();
    dispatcher.runAll();
    EXPECT_EQ(lastFinished().message, "Volume: the mesh changed during the operation, result discarded");
    EXPECT_EQ(lidLockMesh(true).Get(), previous.Get());

    bus->publish(VolumeApplyRequestedEvent {});
    handler->waitForJob();
    EXPECT_EQ(lidLockMesh(true).Get(), previous.Get()) << "published before the apply was accepted";
    dispatcher.runAll();
    ASSERT_TRUE(lastFinished().success) << lastFinished().message;
    vtkPolyData* made = lidLockMesh(true);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, previous.Get());

    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(lidLockMesh(true).Get(), previous.Get());
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(lidLockMesh(true).Get(), made);

    bus->publish(WorkspaceTeardownEvent {});
    EXPECT_EQ(lidLockMesh(true), nullptr);
    EXPECT_EQ(lidLockMesh(false), nullptr);
}
