/*
 * Runs ConstrictionCommand on an open cylinder of radius 50 mm with three rings and checks the
 * deformed mesh, the re-cut rings, their labels, and undo and redo. The fixture installs its own
 * event bus as the global instance and records label texts, loaded percentages and added actors
 * from it, while a view spy counts renders and holds the props. The command shares the fixture's
 * ring tool, so a test can read the stations in its profile after execute, or fill the profile
 * first and call the label step alone. State before and after a step is compared through copies
 * taken by value.
 */
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/RingEvents.h"
#include "scene/RingHandler.h"
#include "scene/RingLabelText.h"
#include "scene/MeasurementUnits.h"
#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/rings/ConstrictionCommand.h"
#include "tools/rings/RingToolEvents.h"
#include "tools/rings/VtkRingTool.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <vtkPoints.h>

#include <cmath>
#include <map>

namespace {

// A copy by value, since the handler holds its rings through pointers and a kept pointer would
// show later changes as well.
struct RingState {
    int id;
    std::vector<Ring::Point> points;
    std::vector<Ring::Point> cutPoints;
    double percent;
    bool applied;
    double initialPerimeter;
};

std::vector<RingState> ringStates(const RingHandler& handler)
{
    std::vector<RingState> out;
    for (const auto& [id, ring] : handler.rings)
        out.push_back({id, ring->points, ring->cutPoints, ring->constrictionPercent, ring->constrictionApplied,
                       ring->initialPerimeter});
    return out;
}

// Pairs the rings by index, so both lists must come from ringStates in the same order. The doubles
// are compared exactly because undo and redo have to bring back the stored values, not ones
// computed again.
void expectSameRings(const std::vector<RingState>& a, const std::vector<RingState>& b)
{
    // Leaves only this helper, not the calling test, and keeps b[i] below within bounds.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].points, b[i].points);
        EXPECT_EQ(a[i].cutPoints, b[i].cutPoints);
        EXPECT_EQ(a[i].percent, b[i].percent);
        EXPECT_EQ(a[i].applied, b[i].applied);
        EXPECT_EQ(a[i].initialPerimeter, b[i].initialPerimeter);
    }
}

// Flattens the points in id order, so a comparison also notices reordered points; the cells are
// not covered.
std::vector<double> coordinates(vtkPolyData* pd)
{
    std::vector<double> xyz;
    for (vtkIdType i = 0; i < pd->GetNumberOfPoints(); ++i) {
        double p[3];
        pd->GetPoint(i, p);
        xyz.insert(xyz.end(), {p[0], p[1], p[2]});
    }
    return xyz;
}

// Averages the distance from the z axis, which is the cylinder's own axis. The ring must have
// points, otherwise the result is 0/0, a NaN.
double meanRadius(const Ring& ring)
{
    double sum = 0.0;
    for (const auto& p : ring.points)
        sum += std::hypot(p[0], p[1]);
    return sum / static_cast<double>(ring.points.size());
}

class ConstrictionCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings persists between runs, and a unit stored earlier could change the label texts,
        // which are expected in mm.
        QSettings().remove(QStringLiteral("app/measurementUnit"));
        EventBus::SetInstance(bus);
        bus->subscribe<LabelTextChangeRequestedEvent>(
            [this](LabelTextChangeRequestedEvent& e) { labels.push_back({e.labelId, e.text}); });
        bus->subscribe<ActorAddRequestedEvent>([this](ActorAddRequestedEvent&) { ++actorsAdded; });
        bus->subscribe<LoadRingConstrictionPercentageEvent>(
            [this](LoadRingConstrictionPercentageEvent& e) { loadedPercent.push_back(e.percent); });

        scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::openCylinder(50.0, 300.0, 64, 60)));
        view.addActor(defaultMesh()->actor);
        // Rings between the cylinder's vertex rows (every 5 mm), top to bottom.
        const double heights[] = {202.5, 152.5, 102.5};
        // Ids rise as the heights fall, so the top-down renumbering after a re-cut gives each ring
        // the id it had before.
        for (int i = 0; i < 3; ++i)
            rings()->createRing(i + 1, {0.0, 0.0, heights[i]}, defaultMesh().get(), 2.0);
        // One whole percentage, one zero for the label without a percentage line, and one fraction
        // that shows the rounding: 12.5 appears as 13.
        rings()->rings[1]->constrictionPercent = 10.0;
        rings()->rings[2]->constrictionPercent = 0.0;
        rings()->rings[3]->constrictionPercent = 12.5;
        rings()->selectedRingId = 2;
    }
    // The subscriptions capture this fixture, so the global instance must not go on pointing at
    // its bus once the test is over.
    void TearDown() override { EventBus::SetInstance(nullptr); }

    RingHandler* rings() { return scene.getRingHandler(); }
    // Looked up on every call, because execute and undo change the mesh's actor and a pointer kept
    // from before would be stale. at() throws if the mesh is missing.
    std::shared_ptr<Mesh> defaultMesh() { return scene.getMeshHandler()->meshes.at("default"); }
    ConstrictionCommand command() { return ConstrictionCommand(rings(), &scene, &view, &tool); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    testsupport::SceneViewSpy view;
    // Declared after scene and view, whose addresses it takes, because members are constructed in
    // declaration order.
    VtkRingTool tool{nullptr, &scene, &view};
    std::vector<std::pair<std::string, std::string>> labels;
    std::vector<double> loadedPercent;
    int actorsAdded = 0;
};

TEST_F(ConstrictionCommandTest, ExecuteDeformsRelabelsAndRecutsTheRings)
{
    // Read before execute, which replaces the rings; the check further down shows that the value
    // is carried over and not measured again on the narrower limb.
    const double initialPerimeter = rings()->rings[1]->initialPerimeter;
    auto cmd = command();
    cmd.execute();

    // The limb is pulled in by about 10 % around the top ring (the eased
    // transitions to the neighbouring stations leave 45.1 to 45.3 mm there).
    double p[3];
    // A row has 64 points and rows lie 5 mm apart, so this is the first point of row 40, 2.5 mm
    // below the top ring. Ten percent off a radius of 50 leaves 45.
    defaultMesh()->polyData->GetPoint(40 * 64, p); // z = 200
    EXPECT_NEAR(std::hypot(p[0], p[1]), 45.0, 0.6);
    EXPECT_EQ(tool.profile.size(), 3u);

    // Labels: one per ring in ascending id, percentage line only above 0.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].first, "RingLabel_1");
    const auto constricted
        = [](int percent) { return "\n" + Lang::tr("ring_label_constriction_fmt").arg(percent).toStdString(); };
    EXPECT_NE(labels[0].second.find(constricted(10)), std::string::npos);
    EXPECT_EQ(labels[1].second.find('%'), std::string::npos) << labels[1].second;
    EXPECT_NE(labels[1].second.find(" mm"), std::string::npos);
    EXPECT_NE(labels[2].second.find(constricted(13)), std::string::npos);

    // Re-cut on the deformed mesh, renumbered top-down, values and selection kept.
    ASSERT_EQ(rings()->rings.size(), 3u);
    // The counter runs from SetUp without a reset, so this total includes anything published
    // there.
    EXPECT_EQ(actorsAdded, 3);
    const Ring& top = *rings()->rings[1];
    EXPECT_NEAR(meanRadius(top), 45.0, 0.6);
    EXPECT_NEAR(top.points.front()[2], 202.5, 1e-6);
    EXPECT_DOUBLE_EQ(top.constrictionPercent, 10.0);
    EXPECT_TRUE(top.constrictionApplied);
    EXPECT_DOUBLE_EQ(top.initialPerimeter, initialPerimeter);
    // A ring at 0 % counts as applied too: the flag says the command handled the ring, not that it
    // became narrower.
    EXPECT_TRUE(rings()->rings[2]->constrictionApplied);
    EXPECT_DOUBLE_EQ(rings()->rings[2]->constrictionPercent, 0.0);
    // Each label names the length of its ring as cut on the constricted limb,
    // the length the ring table shows, not that of the shrunk loop.
    for (const auto& [id, ring] : rings()->rings) {
        // Labels are indexed by id - 1, which works because the ids run from 1 to 3 without gaps.
        const std::string length = "\n" + ortivex::measure::mm(scene::closedLoopPerimeter(ring->points)).toStdString();
        EXPECT_NE(labels[std::size_t(id - 1)].second.find(length), std::string::npos)
            << labels[std::size_t(id - 1)].second << " does not name " << length;
    }
    EXPECT_EQ(rings()->selectedRingId, 2);
    EXPECT_EQ(view.renders, 1);
}

TEST_F(ConstrictionCommandTest, UndoAndRedoRestoreTheExactStates)
{
    const auto ringsBefore = ringStates(*rings());
    const auto meshBefore = coordinates(defaultMesh()->polyData);
    auto cmd = command();
    cmd.execute();
    const auto ringsAfter = ringStates(*rings());
    const auto meshAfter = coordinates(defaultMesh()->polyData);
    vtkSmartPointer<vtkActor> executedActor = defaultMesh()->actor; // held: a freed address could be reused

    cmd.undo();
    expectSameRings(ringStates(*rings()), ringsBefore);
    EXPECT_EQ(coordinates(defaultMesh()->polyData), meshBefore);
    EXPECT_EQ(rings()->selectedRingId, 2);
    // The mesh's actor is swapped, not just updated: the one from execute must leave the view and
    // the restored one must be in it.
    EXPECT_FALSE(view.hasProp(executedActor));
    EXPECT_TRUE(view.hasProp(defaultMesh()->actor));
    for (const auto& [id, ring] : rings()->rings)
        EXPECT_TRUE(view.hasProp(ring->visual->actor)) << "ring " << id;
    ASSERT_FALSE(loadedPercent.empty());
    EXPECT_DOUBLE_EQ(loadedPercent.back(), 0.0); // selected ring 2 has 0 %

    cmd.redo();
    expectSameRings(ringStates(*rings()), ringsAfter);
    EXPECT_EQ(coordinates(defaultMesh()->polyData), meshAfter);

    // A second undo shows that redo left the saved starting state intact.
    cmd.undo();
    expectSameRings(ringStates(*rings()), ringsBefore);
    EXPECT_EQ(coordinates(defaultMesh()->polyData), meshBefore);
}

TEST_F(ConstrictionCommandTest, NoRingsOrNoMeshMakeEveryStepANoOp)
{
    // Goes over fixed ids, since removing rings while iterating the handler's own container would
    // invalidate the loop.
    for (int id : {1, 2, 3})
        rings()->removeRing(id);
    auto noRings = command();
    noRings.execute();
    noRings.undo();
    noRings.redo();
    EXPECT_EQ(view.renders, 0);
    EXPECT_TRUE(labels.empty());

    // A scene without a "default" mesh. The view is still the fixture's, so its render count
    // covers this command as well.
    MeshModule empty;
    ConstrictionCommand noMesh(empty.getRingHandler(), &empty, &view, &tool);
    noMesh.execute();
    noMesh.undo();
    EXPECT_EQ(view.renders, 0);
}

TEST_F(ConstrictionCommandTest, RingWithoutVisualIsSkippedForStationsAndDropped)
{
    // Put straight into the map, bypassing createRing, so it has no visual. Its 30 % would stand
    // out if it became a station.
    rings()->rings[4] = std::make_shared<Ring>(std::vector<Ring::Point>{{50, 0, 20}, {0, 50, 20}}, 2.0, 0.0);
    rings()->rings[4]->constrictionPercent = 30.0;
    auto cmd = command();
    cmd.execute();

    EXPECT_EQ(tool.profile.size(), 3u) << "no station for a ring without a visual";
    for (const auto& s : tool.profile)
        EXPECT_NE(s.ringId, 4);
    EXPECT_EQ(rings()->rings.size(), 3u);
    cmd.undo();
    EXPECT_EQ(rings()->rings.size(), 4u) << "undo brings it back";
}

TEST_F(ConstrictionCommandTest, LaterStationOfTheSameRingDecides)
{
    // The profile is filled by hand and only the label step is called, so no stations are computed
    // from the rings.
    tool.axisCentre = {0.0, 0.0};
    ConstrictionStation first;
    first.ringId = 1;
    first.fraction = 0.1;
    ConstrictionStation second = first;
    second.fraction = 0.3;
    tool.profile = {first, second};
    auto cmd = command();
    cmd.ApplyConstrictionToRings();

    // 0.3 * 100 from the second station: neither the first one's 10 nor the sum of 40.
    EXPECT_DOUBLE_EQ(rings()->rings[1]->constrictionPercent, 30.0);
    ASSERT_FALSE(labels.empty());
    EXPECT_NE(labels[0].second.find(Lang::tr("ring_label_constriction_fmt").arg(30).toStdString()), std::string::npos);
    EXPECT_FALSE(rings()->rings[3]->constrictionApplied) << "rings without a station are left alone";
}

} // namespace
