#include "tools/alignment/ApplyHeadAlignmentCommand.h"
#include "tools/alignment/BaselineAlignmentCommand.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "viewport/BodyPreviewLayer.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <stdexcept>

#include <vtkCallbackCommand.h>
#include <vtkLinearTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkTransform.h>

namespace {

using Point = std::array<double, 3>;

Point centreOf(vtkPolyData* polyData)
{
    double b[6];
    polyData->GetBounds(b);
    return {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
}

/// Largest distance between corresponding points of two polydata of the same size.
double maxPointDistance(vtkPolyData* a, vtkPolyData* b)
{
    EXPECT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
    double worst = 0;
    for (vtkIdType i = 0; i < std::min(a->GetNumberOfPoints(), b->GetNumberOfPoints()); ++i) {
        double p[3];
        double q[3];
        a->GetPoint(i, p);
        b->GetPoint(i, q);
        worst = std::max(worst, std::sqrt(vtkMath::Distance2BetweenPoints(p, q)));
    }
    return worst;
}

/// A head scan with both ears and the orbitale placed; the ear midpoint lies
/// off the origin and the orbitale above the ear line, so the alignment both
/// moves and turns the scan.
class HeadAlignmentCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::MeshFactory::EllipsoidParams p;
        p.targetTriangles = 2000;
        auto scan = testsupport::MeshFactory::ellipsoidHead(p);
        module.getMeshHandler()->meshes["default"] = std::make_shared<Mesh>(scan);
        // The ear plane lies low on the head, so most of the scan is on the skull side.
        markers()->placeMarker(HeadMarker::LeftEar, -66.0, 6.0, -40.0);
        markers()->placeMarker(HeadMarker::RightEar, 74.0, 6.0, -40.0);
        markers()->placeMarker(HeadMarker::Orbitale, 4.0, 96.0, -10.0);
        markers()->placeMarker(HeadMarker::Landmark0, 4.0, 6.0, 100.0);

        layer.polyData = deepCopyPolyData(scan);
        layer.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        layer.mapper->SetInputData(layer.polyData);
        layer.active = true;
    }

    HeadMarkerHandler* markers() { return module.getHeadMarkerHandler(); }
    Mesh* scan() { return module.getMeshHandler()->meshes["default"].get(); }
    std::unique_ptr<ApplyHeadAlignmentCommand> makeCommand()
    {
        return std::make_unique<ApplyHeadAlignmentCommand>(&handler, &module, markers(), &view, &layer);
    }

    MeshModule module;
    HeadAlignmentHandler handler;
    testsupport::RecordingSceneView view;
    BodyPreviewLayer layer;
};

} // namespace

// Execute puts the ears on the X axis around the origin; undo brings back the
// exact scan, marker geometry, actor transform and body preview; redo the
// aligned state without the actor transform.
TEST_F(HeadAlignmentCommandsTest, AlignsAndUndoesEveryPart)
{
    auto userTransform = vtkSmartPointer<vtkTransform>::New();
    userTransform->RotateZ(15.0);
    scan()->actor->SetUserTransform(userTransform);
    const auto scanBefore = deepCopyPolyData(scan()->polyData);
    const auto layerBefore = deepCopyPolyData(layer.polyData);
    const auto earBefore = deepCopyPolyData(markers()->firstMarkerOfType(HeadMarker::LeftEar)->mesh->polyData);

    auto command = makeCommand();
    command->execute();
    const Point ear = centreOf(markers()->firstMarkerOfType(HeadMarker::LeftEar)->mesh->polyData);
    EXPECT_NEAR(ear[0], -70.0, 1e-6);
    EXPECT_NEAR(ear[1], 0.0, 1e-6);
    EXPECT_NEAR(ear[2], 0.0, 1e-6);
    EXPECT_EQ(scan()->actor->GetUserTransform(), nullptr);
    EXPECT_GT(maxPointDistance(layer.polyData, layerBefore), 1.0);   // the preview followed
    EXPECT_LT(maxPointDistance(layer.polyData, scan()->polyData), 1e-9);
    EXPECT_GT(view.renders, 0);
    const auto scanAligned = deepCopyPolyData(scan()->polyData);

    command->undo();
    EXPECT_EQ(maxPointDistance(scan()->polyData, scanBefore), 0.0);
    EXPECT_EQ(maxPointDistance(layer.polyData, layerBefore), 0.0);
    EXPECT_EQ(maxPointDistance(markers()->firstMarkerOfType(HeadMarker::LeftEar)->mesh->polyData, earBefore), 0.0);
    ASSERT_NE(scan()->actor->GetUserTransform(), nullptr);
    EXPECT_NEAR(scan()->actor->GetUserMatrix()->GetElement(0, 1), userTransform->GetMatrix()->GetElement(0, 1),
                1e-12);

    command->redo();
    EXPECT_EQ(maxPointDistance(scan()->polyData, scanAligned), 0.0);
    EXPECT_EQ(scan()->actor->GetUserTransform(), nullptr);
}

// The history record carries the handler's matrix row by row.
TEST_F(HeadAlignmentCommandsTest, HistoryRecordHoldsTheFinalMatrixRowByRow)
{
    auto command = makeCommand();
    command->execute();
    const QJsonObject record = command->parameters();
    EXPECT_EQ(record.value("type").toString(), "APPLY_HEAD_ALIGNMENT");
    const QJsonArray elements = record.value("finalTransformMatrix").toArray();
    ASSERT_EQ(elements.size(), 16);
    const auto matrix = handler.alignmentMatrix();
    ASSERT_TRUE(matrix);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(elements.at(i).toDouble(), matrix->GetElement(i / 4, i % 4)) << i;
    EXPECT_EQ(matrix->GetElement(0, 3), -4.0); // the ear midpoint's x moves to 0
}

// Without landmarks the alignment leaves no matrix: the command still runs,
// clears the actor transform and renders, and records no matrix.
// Without landmarks the alignment is refused: the command reports that it did
// nothing (so it is never an undo step nor an alignment in a saved history),
// and the scan keeps its pending turn.
TEST_F(HeadAlignmentCommandsTest, WithoutLandmarksNothingIsAlignedOrRecorded)
{
    markers()->markers.clear();
    const auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->Translate(1, 2, 3);
    scan()->actor->SetUserTransform(turn);
    auto command = makeCommand();
    EXPECT_FALSE(command->execute());
    vtkLinearTransform* kept = scan()->actor->GetUserTransform();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetMatrix()->GetElement(1, 3), 2.0);
    EXPECT_GT(view.renders, 0);
    EXPECT_FALSE(command->parameters().contains("finalTransformMatrix"));
}

// An alignment that throws part-way (here after the scan and the preview were
// already moved) puts everything back and is not recorded.
TEST_F(HeadAlignmentCommandsTest, AFailedAlignmentIsRolledBackAndNotRecorded)
{
    auto userTransform = vtkSmartPointer<vtkTransform>::New();
    userTransform->Translate(1, 2, 3);
    scan()->actor->SetUserTransform(userTransform);
    const auto scanBefore = deepCopyPolyData(scan()->polyData);
    const auto layerBefore = deepCopyPolyData(layer.polyData);
    const auto earBefore = deepCopyPolyData(markers()->firstMarkerOfType(HeadMarker::RightEar)->mesh->polyData);

    // The preview's display object throws the first time it is told of a change.
    static int calls = 0;
    calls = 0;
    auto failing = vtkSmartPointer<vtkCallbackCommand>::New();
    failing->SetCallback([](vtkObject*, unsigned long, void*, void*) {
        if (calls++ == 0)
            throw std::runtime_error("out of memory while moving the preview");
    });
    layer.mapper->AddObserver(vtkCommand::ModifiedEvent, failing);

    CommandManager manager;
    EXPECT_TRUE(manager.executeCommand(makeCommand()));
    EXPECT_EQ(calls, 2); // thrown once, then told of the restored preview
    EXPECT_TRUE(manager.undoStack().empty());
    EXPECT_EQ(maxPointDistance(scan()->polyData, scanBefore), 0.0);
    EXPECT_EQ(maxPointDistance(layer.polyData, layerBefore), 0.0);
    EXPECT_EQ(maxPointDistance(markers()->firstMarkerOfType(HeadMarker::RightEar)->mesh->polyData, earBefore), 0.0);
    ASSERT_NE(scan()->actor->GetUserTransform(), nullptr);
    EXPECT_EQ(scan()->actor->GetUserMatrix()->GetElement(2, 3), 3.0);
}

// A baseline undo re-creates every recorded landmark at its position with its
// earlier geometry (a type without geometry keeps the fresh sphere); a redo
// re-creates only the types with an after-geometry. The view shows each once.
TEST_F(HeadAlignmentCommandsTest, BaselineRestoresLandmarksByType)
{
    auto scanBefore = deepCopyPolyData(scan()->polyData);
    auto earGeometry = deepCopyPolyData(markers()->firstMarkerOfType(HeadMarker::LeftEar)->mesh->polyData);
    auto orbitaleAfter = deepCopyPolyData(markers()->firstMarkerOfType(HeadMarker::Orbitale)->mesh->polyData);

    std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> before{{HeadMarker::LeftEar, earGeometry}};
    std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> after{{HeadMarker::Orbitale, orbitaleAfter},
                                                                   {HeadMarker::RightEar, nullptr}};
    std::map<HeadMarker::Type, Point> positions{{HeadMarker::LeftEar, {-66.0, 6.0, 10.0}},
                                                {HeadMarker::Landmark1, {1.0, 2.0, 3.0}}};
    markers()->markers.clear();
    auto scanAfter = deepCopyPolyData(scan()->polyData);
    scanAfter->GetPoints()->SetPoint(0, 999, 999, 999);

    BaselineAlignmentCommand baseline(&module, markers(), &view, &layer, scanBefore, scanAfter, before, after,
                                      positions, {});
    EXPECT_EQ(baseline.typeId(), "BASELINE_ALIGNMENT");
    EXPECT_TRUE(baseline.parameters().isEmpty());

    baseline.undo();
    ASSERT_EQ(markers()->markers.size(), 2u);
    EXPECT_EQ(maxPointDistance(markers()->firstMarkerOfType(HeadMarker::LeftEar)->mesh->polyData, earGeometry), 0.0);
    const Point fresh = centreOf(markers()->firstMarkerOfType(HeadMarker::Landmark1)->mesh->polyData);
    EXPECT_NEAR(fresh[2], 3.0, 1e-9);
    EXPECT_EQ(view.shown(markers()->firstMarkerOfType(HeadMarker::LeftEar)->mesh->actor), 1);

    baseline.redo();
    EXPECT_TRUE(markers()->firstMarkerOfType(HeadMarker::Orbitale));
    EXPECT_FALSE(markers()->firstMarkerOfType(HeadMarker::RightEar));
    double p[3];
    scan()->polyData->GetPoint(0, p);
    EXPECT_EQ(p[0], 999.0);
}

// The tool's aligned state, which the step rail, the slicer page and the
// report follow: an applied alignment sets it and its undo puts back what was
// before (a second alignment undone leaves the head aligned by the first), a
// refused one changes nothing, and another scan clears it.
TEST_F(HeadAlignmentCommandsTest, TheAlignedStateFollowsTheAlignmentsAndANewScan)
{
    EventBus bus;
    handler.setEventBus(&bus);
    std::vector<bool> published;
    bus.subscribe<HeadAlignmentStateChangedEvent>(
        [&](HeadAlignmentStateChangedEvent& e) { published.push_back(e.aligned); });
    EXPECT_FALSE(handler.headAligned());
    auto first = makeCommand();
    ASSERT_TRUE(first->execute());
    EXPECT_TRUE(handler.headAligned());
    auto second = makeCommand();
    ASSERT_TRUE(second->execute());
    second->undo();
    EXPECT_TRUE(handler.headAligned());
    first->undo();
    EXPECT_FALSE(handler.headAligned());
    first->redo();
    EXPECT_TRUE(handler.headAligned());
    bus.publish(DefaultMeshLoadedEvent {});
    EXPECT_FALSE(handler.headAligned());

    markers()->markers.clear(); // no landmarks: refused
    auto refused = makeCommand();
    EXPECT_FALSE(refused->execute());
    EXPECT_FALSE(handler.headAligned());
    EXPECT_EQ(published, (std::vector<bool> {true, false, true, false}));
    handler.setEventBus(nullptr);
}
