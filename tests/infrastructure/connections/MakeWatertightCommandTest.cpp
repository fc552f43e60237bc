/*
 * Tests a command that swaps the default mesh's surface for a repaired one, using a strategy whose
 * result size the test picks. The fixture stores a fresh cube under "default", installs its own
 * bus as the global one and counts the surface-replaced events, so a test can compare point count,
 * event count and history flag. Two ways in are exercised: execute() in one go, and prepare(),
 * run() and finish() in that order, followed by undo() and redo().
 */
#include "infrastructure/connections/MakeWatertightCommand.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "tools/export/ExportStrategy.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

namespace {

/// Returns a point cloud of `points` points and remembers what it was given.
class FixedResultStrategy : public IExportStrategy {
public:
    // `seen` is optional; when given, the variable it points to must outlive the strategy, because
    // the const makeWatertight() writes through it.
    explicit FixedResultStrategy(int points, vtkPolyData** seen = nullptr) : points_(points), seen_(seen) {}
    bool requiresWatertight() const override { return true; }
    vtkSmartPointer<vtkPolyData> makeWatertight(vtkPolyData* mesh, const std::function<void(int)>& progress,
                                                std::string* failure) const override
    {
        if (seen_)
            *seen_ = mesh;
        progress(50);
        // A count of 0 selects the failure path, a null result with a reason. Counts of 1 to 3
        // instead give a real mesh that is too small.
        if (points_ == 0) {
            if (failure)
                *failure = "still open";
            return nullptr;
        }
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (int i = 0; i < points_; ++i)
            points->InsertNextPoint(i, 0, 0);
        auto out = vtkSmartPointer<vtkPolyData>::New();
        out->SetPoints(points);
        return out;
    }

private:
    int points_;
    vtkPolyData** seen_;
};

class MakeWatertightCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown resets the global instance, so this bus does not stay installed for the next
        // test.
        EventBus::SetInstance(bus);
        bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](auto&) { ++replaced; });
        module.getMeshHandler()->meshes["default"] = std::make_shared<Mesh>(testsupport::MeshFactory::cube());
        originalPoints = surface()->GetNumberOfPoints();
    }
    void TearDown() override { EventBus::SetInstance(nullptr); }

    // Looks the mesh up on each call and so gives the surface it holds now; a pointer kept from an
    // earlier call may be stale after a replacement.
    vtkPolyData* surface() { return scene::defaultMesh(&module)->polyData; }
    std::unique_ptr<MakeWatertightCommand> command(int resultPoints, vtkPolyData** seen = nullptr)
    {
        return std::make_unique<MakeWatertightCommand>(&module, &view,
                                                       std::make_unique<FixedResultStrategy>(resultPoints, seen));
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    testsupport::RecordingSceneView view;
    vtkIdType originalPoints = 0;
    int replaced = 0;
};

TEST_F(MakeWatertightCommandTest, ResultsOfThreePointsOrFewerAreDiscarded)
{
    struct Case {
        int resultPoints;
        bool accepted;
    };
    // The two cases sit on either side of the limit: 3 points leave the cube in place, 4 replace
    // it. The fresh cube and the zeroed counter keep the second case independent of the first.
    for (const Case c : {Case{3, false}, Case{4, true}}) {
        module.getMeshHandler()->meshes["default"] = std::make_shared<Mesh>(testsupport::MeshFactory::cube());
        replaced = 0;
        auto cmd = command(c.resultPoints);
        std::vector<int> progress;
        cmd->progressCallback = [&](int p) { progress.push_back(p); };
        EXPECT_EQ(cmd->execute(), c.accepted) << c.resultPoints;
        EXPECT_EQ(cmd->recordsInHistory(), c.accepted);
        EXPECT_EQ(surface()->GetNumberOfPoints(), c.accepted ? c.resultPoints : originalPoints);
        EXPECT_EQ(replaced, c.accepted ? 1 : 0);
        // The strategy reports 50 before it returns a result, so the value is expected for a
        // discarded mesh too.
        EXPECT_EQ(progress, std::vector<int>{50});
    }
}

TEST_F(MakeWatertightCommandTest, AFailedRepairKeepsTheMeshAndPassesOnItsReason)
{
    auto reason = std::make_shared<std::string>();
    auto cmd = command(0);
    // Handed over before execute(), because the strategy produces its reason during that call.
    cmd->reportFailureTo(reason);
    EXPECT_FALSE(cmd->execute());
    EXPECT_EQ(*reason, "still open");
    EXPECT_EQ(surface()->GetNumberOfPoints(), originalPoints);
    EXPECT_EQ(replaced, 0);
}

TEST_F(MakeWatertightCommandTest, UndoAndRedoAlternateBetweenTheTwoSurfaces)
{
    vtkPolyData* workerInput = nullptr;
    auto cmd = command(4, &workerInput);
    vtkPolyData* shown = surface();
    ASSERT_TRUE(cmd->prepare());
    EXPECT_NE(workerInput, shown);
    cmd->run();
    EXPECT_NE(workerInput, shown) << "the worker repairs a copy, the viewport keeps its mesh";
    ASSERT_TRUE(cmd->finish());
    for (int round = 0; round < 2; ++round) {
        cmd->undo();
        EXPECT_EQ(surface()->GetNumberOfPoints(), originalPoints);
        cmd->redo();
        EXPECT_EQ(surface()->GetNumberOfPoints(), 4);
    }
    // One event from finish() plus two rounds of undo and redo: 1 + 2 * 2 = 5.
    EXPECT_EQ(replaced, 5);
    EXPECT_GE(view.renders, 5);
}

TEST_F(MakeWatertightCommandTest, RefusedWithoutViewAndNothingChanges)
{
    MakeWatertightCommand cmd(&module, nullptr, std::make_unique<FixedResultStrategy>(4));
    vtkPolyData* before = surface();
    EXPECT_FALSE(cmd.execute());
    EXPECT_FALSE(cmd.recordsInHistory());
    EXPECT_EQ(surface(), before);
    // Undoing a refused command has no earlier surface to restore and must leave the current one
    // alone.
    cmd.undo();
    EXPECT_EQ(surface(), before);
    EXPECT_EQ(replaced, 0);
}

TEST_F(MakeWatertightCommandTest, ASurfaceReplacedDuringTheRepairIsKept)
{
    auto cmd = command(4);
    ASSERT_TRUE(cmd->prepare());
    vtkSmartPointer<vtkPolyData> newer = testsupport::MeshFactory::cube(50.0, 2);
    // The swap lands between prepare() and run(), so finish() must refuse a four-point result that
    // would otherwise be accepted.
    scene::defaultMesh(&module)->polyData = newer;
    cmd->run();
    EXPECT_FALSE(cmd->finish());
    EXPECT_FALSE(cmd->recordsInHistory());
    EXPECT_EQ(surface(), newer.Get());
    EXPECT_EQ(replaced, 0);
}

} // namespace
