/*
 * Checks how the landmark store keeps foot landmarks attached to the scene's default mesh and what
 * it derives from them. Placing a landmark anchors it to a cell of the surface, and events on the
 * bus then tell the store whether that surface was replaced, which keeps the landmarks, or newly
 * loaded, which drops them. The fixture owns the scene, the bus and the store, and counts the
 * change notices the store publishes. The foot frame is built from the three required landmarks
 * and also depends on the pose state.
 */
#include "tools/insoles/FootLandmarkStore.h"
#include "core/EventBus.h"
#include "scene/FileManagerEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>

namespace {

using insoles::FootPoint;

void expectNear(const std::optional<FootPoint>& actual, const FootPoint& expected, double tol = 1e-6)
{
    // A fatal assertion returns from this helper only, so the calling test carries on. It is
    // needed here because the loop dereferences the optional.
    ASSERT_TRUE(actual.has_value());
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((*actual)[i], expected[i], tol) << "component " << i;
}

class FootLandmarkStoreTest : public ::testing::Test {
protected:
    // The plate is 100 x 100 mm at z = 0. It is set after the members are constructed, so the
    // store already exists while the scene has no default mesh yet.
    void SetUp() override { setSurface(testsupport::MeshFactory::flatGrid(10, 10, 10.0)); }

    // Publishes nothing, unlike replaceSurface, so the store hears nothing of this mesh through
    // the bus.
    void setSurface(vtkSmartPointer<vtkPolyData> polyData)
    {
        scene.getMeshHandler()->setMesh("default", Mesh(polyData));
    }
    vtkPolyData* surface() { return scene.getMeshHandler()->meshes.at("default")->polyData; }
    void replaceSurface(vtkSmartPointer<vtkPolyData> polyData)
    {
        // The data is swapped before the event goes out, so a handler that reads the scene during
        // publish finds the new surface.
        scene.getMeshHandler()->meshes.at("default")->replacePolyData(polyData);
        bus.publish(DefaultMeshSurfaceReplacedEvent {});
    }
    int changes() const { return changeCount; }

    // Declaration order matters: the store takes pointers to the scene and the bus, so both must
    // be constructed before it and destroyed after it. The counter also subscribes before the
    // store is constructed, so it would catch a notice published from the constructor.
    MeshModule scene;
    EventBus bus;
    int changeCount = 0;
    std::uint64_t countId = bus.subscribe<insoles::InsolesLandmarksChangedEvent>(
        [this](insoles::InsolesLandmarksChangedEvent&) { ++changeCount; });
    insoles::FootLandmarkStore store {&scene, &bus};
};

TEST_F(FootLandmarkStoreTest, FreshStoreHoldsNothingAndRefusesWhatItCannotPlace)
{
    EXPECT_EQ(store.requiredCount(), 0);
    EXPECT_FALSE(store.footFrame().has_value());
    EXPECT_EQ(store.footSide(), 0);
    // The range deliberately runs past the valid indices at both ends, since queries with a bad
    // index must answer with nothing set.
    for (int i = -1; i <= 9; ++i) {
        EXPECT_FALSE(store.isSet(i));
        EXPECT_FALSE(store.position(i).has_value());
    }
    EXPECT_FALSE(store.setLandmark(9, {1, 1, 0}));
    EXPECT_FALSE(store.setLandmark(-1, {1, 1, 0}));
    EXPECT_EQ(changes(), 0);

    // Without a default mesh there is no surface to anchor on, so even a valid landmark is
    // refused, and a refusal sends no notice.
    scene.getMeshHandler()->meshes.erase("default");
    EXPECT_FALSE(store.setLandmark(insoles::Heel, {1, 1, 0}));
    EXPECT_EQ(changes(), 0);
}

TEST_F(FootLandmarkStoreTest, PlacementAnchorsOnThePickedCellOrTheNearestSurfacePoint)
{
    vtkNew<vtkStaticCellLocator> locator;
    // The locator is built on the same polydata the store anchors to, so its cell id can be
    // compared with the stored one.
    locator->SetDataSet(surface());
    locator->BuildLocator();
    const vtkIdType picked = locator->FindCell(std::array<double, 3> {15.0, 12.0, 0.0}.data());
    ASSERT_GE(picked, 0);

    // The first placement binds the store to the surface, then stores: two notices.
    EXPECT_TRUE(store.setLandmark(insoles::Heel, {15, 12, 0}, picked));
    EXPECT_EQ(changes(), 2);
    EXPECT_EQ(store.slot(insoles::Heel).cellId, picked);
    expectNear(store.position(insoles::Heel), {15, 12, 0});

    // Without a hint, a point above the plate lands on the plate below it.
    EXPECT_TRUE(store.setLandmark(insoles::FirstMetatarsalHead, {73, 41, 6}));
    // The store is already bound to this surface, so the second placement adds one notice instead
    // of two.
    EXPECT_EQ(changes(), 3);
    expectNear(store.position(insoles::FirstMetatarsalHead), {73, 41, 0});
    EXPECT_EQ(store.requiredCount(), 2);
}

TEST_F(FootLandmarkStoreTest, LandmarksFollowARigidMoveAndReprojectAfterATopologyChange)
{
    ASSERT_TRUE(store.setLandmark(insoles::Heel, {15, 12, 0}));
    ASSERT_TRUE(store.setLandmark(insoles::Navicular, {63, 47, 0}));

    // Same cells and points, turned 90 degrees about z and lifted: each
    // landmark stays at its place on its cell.
    vtkNew<vtkTransform> move;
    move->Translate(0, 0, 20);
    move->RotateZ(90);
    vtkNew<vtkTransformPolyDataFilter> filter;
    filter->SetInputData(surface());
    filter->SetTransform(move);
    filter->Update();
    replaceSurface(filter->GetOutput());
    // A quarter turn maps (x, y) to (-y, x), so (15, 12, 0) becomes (-12, 15, 20) after the lift.
    expectNear(store.position(insoles::Heel), {-12, 15, 20});
    expectNear(store.position(insoles::Navicular), {-47, 63, 20});

    // A finer plate 5 mm up: the landmarks drop straight onto it.
    auto finer = testsupport::MeshFactory::flatGrid(30, 30, 4.0);
    vtkNew<vtkTransform> lift;
    // The plate is 120 mm wide and now spans x = -100 to 20, so it covers both landmarks. Its 30 x
    // 30 grid has other cells than the 10 x 10 one, so the old cell ids cannot be carried over.
    lift->Translate(-100, 0, 25);
    vtkNew<vtkTransformPolyDataFilter> lifted;
    lifted->SetInputData(finer);
    lifted->SetTransform(lift);
    lifted->Update();
    replaceSurface(lifted->GetOutput());
    expectNear(store.position(insoles::Heel), {-12, 15, 25});
    expectNear(store.position(insoles::Navicular), {-47, 63, 25});
}

TEST_F(FootLandmarkStoreTest, DegenerateLayoutsGiveNoFrame)
{
    const struct {
        const char* name;
        FootPoint heel, first, fifth;
    } cases[] = {
        {"collinear", {10, 10, 0}, {50, 50, 0}, {90, 90, 0}},
        {"heel on a metatarsal head", {10, 10, 0}, {10, 10, 0}, {90, 40, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so landmarks left from the previous case must go first.
        store.clear();
        ASSERT_TRUE(store.setLandmark(insoles::Heel, c.heel));
        ASSERT_TRUE(store.setLandmark(insoles::FirstMetatarsalHead, c.first));
        ASSERT_TRUE(store.setLandmark(insoles::FifthMetatarsalHead, c.fifth));
        // All three landmarks are placed and still no frame exists, because points on one line, or
        // two that coincide, span no plane. A full count is therefore no substitute for checking
        // the optional.
        EXPECT_EQ(store.requiredCount(), 3);
        EXPECT_FALSE(store.footFrame().has_value());
    }
}

TEST_F(FootLandmarkStoreTest, FrameOfAFlatFootAndTheAlignedUpDirection)
{
    // On a flat plate the surface says nothing about up; the landmark order
    // gives a downward normal until the foot is known to be aligned.
    ASSERT_TRUE(store.setLandmark(insoles::Heel, {50, 10, 0}));
    ASSERT_TRUE(store.setLandmark(insoles::FirstMetatarsalHead, {20, 80, 0}));
    ASSERT_TRUE(store.setLandmark(insoles::FifthMetatarsalHead, {80, 80, 0}));
    // From the heel, the heads lie at (-30, 70) and (30, 70). Their cross product has z = -30 * 70
    // - 70 * 30 = -4200, hence the downward normal.
    auto frame = store.footFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_NEAR(frame->forward[1], 1.0, 1e-9);
    EXPECT_NEAR(frame->medial[0], -1.0, 1e-9); // towards the first metatarsal head
    EXPECT_NEAR(frame->up[2], -1.0, 1e-9);

    // Alignment turns only the up direction. Medial must keep pointing to the first metatarsal
    // head, so the frame changes handedness instead of swapping the sides of the foot.
    store.setPoseState(true, 0.0);
    frame = store.footFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_NEAR(frame->up[2], 1.0, 1e-9);
    EXPECT_NEAR(frame->medial[0], -1.0, 1e-9);
    EXPECT_NEAR(frame->forward[1], 1.0, 1e-9);
}

TEST_F(FootLandmarkStoreTest, PoseStateNoticesAndWhatClearKeeps)
{
    ASSERT_TRUE(store.setLandmark(insoles::Heel, {15, 12, 0}));
    const int before = changes();
    store.setFootSide(0);
    EXPECT_EQ(changes(), before) << "an unchanged side is not a change";
    store.setFootSide(1);
    store.setPoseState(true, 4.0);
    store.setPoseState(true, 4.0);
    // One notice comes from the side and two from the pose state, which notifies even when the
    // same values are set again.
    EXPECT_EQ(changes(), before + 3);

    store.clear();
    EXPECT_FALSE(store.isSet(insoles::Heel));
    EXPECT_FALSE(store.isAligned());
    EXPECT_EQ(store.rearfootAngle(), 0.0);
    EXPECT_EQ(store.footSide(), 1);
}

TEST_F(FootLandmarkStoreTest, ANewScanDropsTheLandmarks)
{
    ASSERT_TRUE(store.setLandmark(insoles::Heel, {15, 12, 0}));
    // The mesh itself is unchanged here, so the load event alone drops the landmark, where a
    // replaced surface would have kept it.
    bus.publish(DefaultMeshLoadedEvent {});
    EXPECT_FALSE(store.isSet(insoles::Heel));
}

} // namespace
