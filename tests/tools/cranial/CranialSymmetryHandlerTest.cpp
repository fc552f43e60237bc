// The symmetry mode on a scene without a viewport: the plane from head
// markers, the baseline, commit and reset cycle with its undo step, and the
// sand brush and fill on an ellipsoid head with a dent on its right side.

#include "tools/cranial/CranialSymmetryHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/HsdDeformityEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/BadInputMeshes.h"
#include "support/DentedHead.h"
#include "support/EventRecorder.h"
#include "support/HeadDebris.h"
#include "support/MeshFactory.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/cranial/CranialSandStrokeCommand.h"
#include "tools/hsd/HsdLayerEvents.h"
#include "viewport/HsdSliceEvents.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <cmath>
#include <numbers>

namespace {

using Vec3 = std::array<double, 3>;
using testsupport::MeshFactory;

// The count is a target for the mesh factory, not an exact size. Tests ask for a coarser head when
// the shape alone matters and a finer one when a brush needs enough vertices under it.
vtkSmartPointer<vtkPolyData> head(int triangles = 30000)
{
    MeshFactory::EllipsoidParams p;
    p.targetTriangles = triangles;
    return MeshFactory::ellipsoidHead(p);
}

// Returns a copy, so a position read before an edit can still be compared after it.
Vec3 pointOf(vtkPolyData* mesh, vtkIdType i)
{
    Vec3 p;
    mesh->GetPoint(i, p.data());
    return p;
}

double distance(const Vec3& a, const Vec3& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The handler is given the addresses of the bus, module and commands, so it has to stay declared
// after them: members are built in this order and destroyed in reverse.
class CranialSymmetryHandlerTest : public testing::Test {
protected:
    void SetUp() override { events.watch<HsdLayersChangedEvent>("layers"); }

    // Returns the polyData the scene holds. Tests edit and read that one, since it is the mesh the
    // handler works on.
    vtkPolyData* setHead(vtkSmartPointer<vtkPolyData> mesh)
    {
        module.getMeshHandler()->setMesh("default", Mesh(mesh));
        return module.getMeshHandler()->meshes.at("default")->polyData;
    }
    // The subscription has to come first, because the two events would otherwise reach nobody. The
    // step is made active before the symmetry mode is switched on.
    void enterStepAndEnable()
    {
        handler.subscribeToEvents();
        bus.publish(HsdCranialStepActiveChangedEvent{true});
        bus.publish(HsdSymmetryToggleRequestedEvent{true});
    }
    /// Moves the first `count` points by (0, 0, 0.5) as a brush would.
    static void moveFirst(vtkPolyData* mesh, vtkIdType count)
    {
        for (vtkIdType i = 0; i < count; ++i) {
            Vec3 p = pointOf(mesh, i);
            p[2] += 0.5;
            mesh->GetPoints()->SetPoint(i, p.data());
        }
        // SetPoint doesn't touch the modification time, so the change has to be announced by hand
        // once the loop is done.
        mesh->GetPoints()->Modified();
    }

    EventBus bus;
    MeshModule module;
    CommandManager commands;
    CranialSymmetryHandler handler{{&bus, &module, nullptr, &commands}};
    testsupport::EventRecorder events{bus};
};

TEST_F(CranialSymmetryHandlerTest, PlaneComesFromEarAndOrbitaleMarkers)
{
    struct Case {
        const char* name;
        double turnDeg;   ///< head and markers turned about z
        bool orbitale;
        Vec3 expectedNormal;
        double expectedOriginX;
    };
    const double t = 10.0 * std::numbers::pi / 180.0;
    // A head turned by 2 degrees snaps to the exact x axis. One turned by 10 keeps its own normal,
    // (cos 10°, sin 10°, 0), about (0.985, 0.174, 0).
    const Case cases[] = {
        {"aligned within 3 degrees", 2.0, true, {1.0, 0.0, 0.0}, 0.0},
        {"turned 10 degrees", 10.0, true, {std::cos(t), std::sin(t), 0.0}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto turn = vtkSmartPointer<vtkTransform>::New();
        turn->RotateZ(c.turnDeg);
        // Turning about z leaves the height alone and keeps the ear midpoint on the axis, so the
        // expected origin is x = 0, z = -20 in both cases.
        auto placed = [&](int type, Vec3 p) {
            Vec3 q;
            turn->TransformPoint(p.data(), q.data());
            module.getHeadMarkerHandler()->placeMarker(type, q[0], q[1], q[2]);
        };
        placed(3, {-75.0, 0.0, -20.0});
        placed(4, {75.0, 0.0, -20.0});
        placed(5, {0.0, 88.0, -20.0}); // on the ear plane: up is +z
        // A new handler for each case, so a plane computed for the previous one can't pass for
        // this one's.
        CranialSymmetryHandler fresh({&bus, &module, nullptr, &commands});
        fresh.computeSymmetryPlane(head(2000));
        const auto& plane = fresh.plane();
        ASSERT_TRUE(plane.computed);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(plane.normal[k], c.expectedNormal[k], 1e-6); // markers are float spheres
        EXPECT_NEAR(plane.origin[0], c.expectedOriginX, 1e-6);
        EXPECT_NEAR(plane.origin[2], -20.0, 1e-6); // the ear midpoint
        EXPECT_DOUBLE_EQ(plane.referenceX, plane.origin[0]);
    }

    // Only the ears on a mesh too small for detection: the x plane through the
    // ear midpoint.
    eraseHeadMarkersOfType(module.getHeadMarkerHandler(), 5);
    // These positions take the place of the turned ear markers from the loop: the expected
    // midpoint, (-40 + 60) / 2 = 10, counts the new pair alone.
    module.getHeadMarkerHandler()->placeMarker(3, -40.0, 0.0, 0.0);
    module.getHeadMarkerHandler()->placeMarker(4, 60.0, 0.0, 0.0);
    CranialSymmetryHandler fresh({&bus, &module, nullptr, &commands});
    fresh.computeSymmetryPlane(MeshFactory::cube(100.0, 1));
    EXPECT_EQ(fresh.plane().normal, (Vec3{1.0, 0.0, 0.0}));
    EXPECT_DOUBLE_EQ(fresh.plane().origin[0], 10.0);
}

TEST_F(CranialSymmetryHandlerTest, CommitRecordsExactlyTheMovedVerticesAsOneUndoStep)
{
    vtkPolyData* mesh = setHead(head());
    enterStepAndEnable();
    ASSERT_TRUE(handler.isEnabled());
    // Vertex 999 is the last one moved below and 1000 the first left alone, so an error of one at
    // the end of the record shows.
    const Vec3 before = pointOf(mesh, 999);
    const Vec3 untouched = pointOf(mesh, 1000);

    // Right after a reset there is nothing to record.
    bus.publish(HsdSymmetryResetRequestedEvent{});
    bus.publish(HsdSymmetryCommitRequestedEvent{});
    EXPECT_TRUE(commands.undoStack().empty());

    // Moves the points without telling the handler of a stroke. The commit must therefore find the
    // changed vertices by comparing the mesh with its baseline.
    moveFirst(mesh, 1000);
    bus.publish(HsdSymmetryCommitRequestedEvent{});
    ASSERT_EQ(commands.undoStack().size(), 1u);
    // A plain look at the command; the undo stack keeps ownership.
    auto* stroke = dynamic_cast<CranialSandStrokeCommand*>(commands.undoStack().back().get());
    ASSERT_NE(stroke, nullptr);
    ASSERT_EQ(stroke->vertices().size(), 1000u);
    // The record must be in ascending order without gaps, so entry i is vertex i.
    for (std::size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(stroke->vertices()[i].index, static_cast<vtkIdType>(i));
    EXPECT_FALSE(handler.isModified());

    // Counted here because the commit and the reset may have published as well; undo and redo must
    // add exactly one event each.
    const auto layersBefore = events.count<HsdLayersChangedEvent>();
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(pointOf(mesh, 999), before);
    EXPECT_EQ(pointOf(mesh, 1000), untouched);
    ASSERT_TRUE(commands.redo());
    EXPECT_NEAR(pointOf(mesh, 999)[2], before[2] + 0.5, 1e-5);
    EXPECT_EQ(events.count<HsdLayersChangedEvent>(), layersBefore + 2);
}

TEST_F(CranialSymmetryHandlerTest, LockedHistoryKeepsTheWorkUncommittedAndResettable)
{
    vtkPolyData* mesh = setHead(head());
    enterStepAndEnable();
    const Vec3 before = pointOf(mesh, 10);
    // The begin and end calls bracket the edit so that the handler can notice it and raise its
    // modified flag.
    handler.beginSandStroke();
    moveFirst(mesh, 50);
    handler.endSandStroke();
    ASSERT_TRUE(handler.isModified());

    // Locks the history while the commit is asked for. The commit must then neither push a step
    // nor clear the flag, or the user's work would count as saved without an undo step.
    ASSERT_TRUE(commands.beginExternalBusy());
    bus.publish(HsdSymmetryCommitRequestedEvent{});
    commands.endExternalBusy();
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_TRUE(handler.isModified());

    // Shows that the refused commit left the baseline alone: a baseline moved to the sanded points
    // would make this reset restore nothing.
    bus.publish(HsdSymmetryResetRequestedEvent{});
    EXPECT_EQ(pointOf(mesh, 10), before);
    EXPECT_FALSE(handler.isModified());
}

TEST_F(CranialSymmetryHandlerTest, LeavingTheStepDropsUncommittedWorkOnly)
{
    vtkPolyData* mesh = setHead(head());
    enterStepAndEnable();
    const Vec3 original = pointOf(mesh, 5);

    handler.beginSandStroke();
    moveFirst(mesh, 20);
    handler.endSandStroke();
    // Leaving with a stroke that wasn't committed puts the points back.
    bus.publish(HsdCranialStepActiveChangedEvent{false});
    EXPECT_EQ(pointOf(mesh, 5), original);

    bus.publish(HsdCranialStepActiveChangedEvent{true});
    handler.beginSandStroke();
    moveFirst(mesh, 20);
    handler.endSandStroke();
    bus.publish(HsdSymmetryCommitRequestedEvent{});
    bus.publish(HsdCranialStepActiveChangedEvent{false});
    // The same stroke, committed before leaving, stays. Had the commit not been taken, the point
    // would be back at its original height.
    EXPECT_NEAR(pointOf(mesh, 5)[2], original[2] + 0.5, 1e-5);
}

TEST_F(CranialSymmetryHandlerTest, ShapeParametersAndPredictedIndexDriveTheCachedTarget)
{
    setHead(head());
    enterStepAndEnable();
    EXPECT_EQ(handler.cachedTarget(), nullptr); // sym 1, ratio and local 0: mirror only

    // A ratio other than 0 is enough to need a target mesh of its own.
    bus.publish(HsdCranialShapeParamsEvent{1.0, 0.5, 0.0});
    vtkPolyData* target = handler.cachedTarget();
    ASSERT_NE(target, nullptr);
    bus.publish(HsdCranialShapeParamsEvent{1.0, 0.5 + 1e-8, 0.0}); // below 1e-6: nothing rebuilt
    // The same address shows that the tiny change was ignored and the cached mesh kept.
    EXPECT_EQ(handler.cachedTarget(), target);

    struct Case {
        double predicted, used;
    };
    // The predicted index is held between 75 and 90: 95 becomes 90, 60 becomes 75 and 82 passes
    // unchanged. 0 is let through as 0 and not raised to 75.
    for (const Case c : {Case{95.0, 90.0}, Case{60.0, 75.0}, Case{0.0, 0.0}, Case{82.0, 82.0}}) {
        bus.publish(HsdDeformityPredictionReadyEvent{3.0, c.predicted, 0, true});
        EXPECT_DOUBLE_EQ(handler.targetParams(nullptr).targetCephalicIndex, c.used) << c.predicted;
    }
    bus.publish(HsdDeformityPredictionReadyEvent{3.0, 70.0, 0, false}); // invalid: ignored
    // The 82 is left from the last case of the loop; the invalid 70 must not replace it.
    EXPECT_DOUBLE_EQ(handler.predictedCephalicIndex(), 82.0);
}

// Without a slice height the target's cut lies 35 % up the head as the head
// analysis measures it: a stray vertex a metre up or a debris blob above the
// crown does not lift it.
TEST_F(CranialSymmetryHandlerTest, CutHeightFollowsTheMeasuredHead)
{
    const auto clean = head();
    // The clean head gives the reference that the disturbed scans must reproduce.
    const double expected = handler.targetParams(clean).cutHeight;
    double b[6];
    clean->GetBounds(b);
    // With nothing but the head in the mesh, its bounding box is the measured head. A head from z
    // = -100 to 100 would be cut at -100 + 0.35 * 200 = -30.
    EXPECT_NEAR(expected, b[4] + 0.35 * (b[5] - b[4]), 1e-9);
    const testsupport::badinput::NamedMesh scans[] = {testsupport::badinput::strayVertexOneMetreUp(clean),
        {"3 mm debris blob 40 mm above", testsupport::withDebrisBlobAbove(clean)}};
    // A cut taken from the plain bounds would rise by 35 % of the added height, at least 14 mm for
    // a blob 40 mm up, far beyond the tolerance.
    for (const auto& scan : scans)
        EXPECT_NEAR(handler.targetParams(scan.mesh).cutHeight, expected, 1e-9) << scan.name;
}

TEST_F(CranialSymmetryHandlerTest, BrushPushesInsideVerticesByItsWeightAndCapsTheStroke)
{
    auto dented = head(60000);
    testsupport::dentRightSide(dented, 10.0); // deeper than the 6 mm a stroke may move a vertex
    vtkPolyData* mesh = setHead(dented);
    enterStepAndEnable();
    handler.beginSandStroke();
    const Vec3 hit{70.0, 0.0, 0.0};

    // One sample: each vertex moves by min(1, 0.35 (1 - t^2) (-d)), d its
    // push-field deviation before the move (0.525 mm at t = 0.5, d = -2).
    std::vector<Vec3> start(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    // Worked out for the whole mesh before the brush is used, because the field value belongs to
    // the position before the move. Vertices outside the brush stay at 0.
    std::vector<double> expected(start.size(), 0.0);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        start[i] = pointOf(mesh, i);
        // The distance from the brush centre as a share of its 12 mm radius: 0 in the middle, 1 at
        // the rim.
        const double t = distance(start[i], hit) / 12.0;
        const double d = handler.pushField().evaluate(start[i].data());
        // Only vertices lying inside the symmetric surface, by no more than 20 mm, are pushed. At
        // the centre with d = -5 the formula gives 1.75, which the limit cuts to 1 mm.
        if (t < 1.0 && d < 0.0 && d >= -20.0)
            expected[i] = std::min(1.0, 0.35 * (1.0 - t * t) * -d);
    }
    handler.paintSandAt(hit);
    int movedCount = 0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double moved = distance(pointOf(mesh, i), start[i]);
        ASSERT_NEAR(moved, expected[i], 1e-5) << "vertex " << i; // float point storage
        movedCount += moved > 0.0 ? 1 : 0;
        if (moved > 0.0)
            EXPECT_GT(pointOf(mesh, i)[0], start[i][0]); // outward: towards +x on the right side
    }
    // Guards against an empty pass: if no vertex were under the brush, the loop above would find 0
    // where 0 was expected and succeed.
    EXPECT_GT(movedCount, 10);

    // Enough repeats to run into the limit on a whole stroke. The dent is 10 mm deep, so the 6 mm
    // cap stops the vertices before the symmetric surface does.
    for (int k = 0; k < 200; ++k)
        handler.paintSandAt(hit);
    double largest = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        largest = std::max(largest, distance(pointOf(mesh, i), start[i]));
    EXPECT_LE(largest, 6.0 + 1e-9);
    // Shows the cap was really reached and the stroke didn't stop early for some other reason.
    EXPECT_GT(largest, 5.9);
    handler.endSandStroke();
    EXPECT_TRUE(handler.isModified());

    // A stroke on the full side moves nothing and leaves the flag as it was.
    bus.publish(HsdSymmetryCommitRequestedEvent{});
    // The commit has just cleared the flag, so a true value below could come only from this
    // stroke, which touches the side without a dent.
    handler.beginSandStroke();
    handler.paintSandAt({-75.0, 0.0, 0.0});
    handler.endSandStroke();
    EXPECT_FALSE(handler.isModified());
}

TEST_F(CranialSymmetryHandlerTest, FillBuildsTheDentUpAboveTheCutOnly)
{
    auto dented = head(40000);
    testsupport::dentRightSide(dented, 5.0);
    vtkPolyData* mesh = setHead(dented);
    handler.subscribeToEvents();
    bus.publish(HsdCranialStepActiveChangedEvent{true});
    // The slice height must be known before the mode is switched on here, which is why the steps
    // are written out and enterStepAndEnable isn't used.
    bus.publish(HsdSliceStateEvent{10.0}); // cut at -5 mm, ramp up to +10 mm
    bus.publish(HsdSymmetryToggleRequestedEvent{true});
    std::vector<Vec3> start;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        start.push_back(pointOf(mesh, i));

    bus.publish(HsdSymmetryAutoFillRequestedEvent{});
    EXPECT_TRUE(handler.isModified());
    // Starts at 0 and takes the minimum, so it keeps the worst remaining depth; vertices on or
    // outside the surface don't count.
    double deepestAbove = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const Vec3 p = pointOf(mesh, i);
        // Sorted by the height before the fill, since a filled vertex may have changed height.
        // Below the cut the match must be exact; between -5 and 10 the ramp fills in part, and
        // nothing is checked there.
        if (start[i][2] <= -5.0) {
            ASSERT_EQ(p, start[i]) << "vertex " << i << " at or below the cut moved";
        } else if (start[i][2] >= 10.0) {
            // Measured at the filled position, so this is what remains of the 5 mm dent.
            deepestAbove = std::min(deepestAbove, handler.pushField().evaluate(p.data()));
        }
    }
    // Fully ramped vertices end within a pass of the symmetric surface.
    EXPECT_GT(deepestAbove, -0.3);
}

} // namespace
