// The angle, distance and volume side tools driven through their bus events
// on a scene without a render window (actors go to a bare renderer).

#include "tools/sidetools/SideToolAngleMeasureTool.h"
#include "tools/sidetools/SideToolDistanceMeasureTool.h"
#include "tools/sidetools/SideToolVolumeMeasureTool.h"
#include "tools/sidetools/VectorMeasurementHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "scene/AngleMeasureEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/MeasureToolEvents.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "scene/SideToolAngleToolLineHandler.h"
#include "scene/SideToolAngleToolMarkerHandler.h"
#include "scene/ToolClickEvents.h"
#include "support/MeshFactory.h"
#include "tools/sculpt/SculptEvents.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkIntArray.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

/// Keeps every publication of E.
template <typename E> struct Recorder {
    // The handler captures this, so a recorder must stay alive and in place while events are
    // published. It sees only what is published after its construction, so creating it before or
    // after activate() changes the counts.
    explicit Recorder(EventBus& bus)
    {
        bus.subscribe<E>([this](E& e) { events.push_back(e); });
    }
    // Each event is stored as a copy. A further publication can reallocate the vector, so
    // references to its elements must not be used after the next event of that type.
    std::vector<E> events;
};

class MeasureSideToolsTest : public testing::Test {
protected:
    // The bus member is already built when this body runs, so the process-wide instance is this
    // test's own bus before any tool is created.
    MeasureSideToolsTest() { EventBus::SetInstance(bus); }
    ~MeasureSideToolsTest() override
    {
        // Subscriptions go first, while the module, commands and renderer that handlers may use
        // still exist. Resetting the instance keeps one test's bus from reaching the next.
        bus->clearSubscriptions();
        EventBus::SetInstance(nullptr);
    }
    // The context holds plain pointers into the fixture, so a tool built from it must not outlive
    // the test body. It is given a renderer and no viewport.
    MeasureToolContext context()
    {
        MeasureToolContext c;
        c.meshModule = &module;
        c.eventBus = bus.get();
        c.commandManager = &commands;
        c.renderer = renderer;
        return c;
    }
    // Replaces the mesh stored under "default", the name the tools measure.
    void setScan(vtkPolyData* polyData) { module.getMeshHandler()->setMesh("default", Mesh(polyData)); }
    // The scan itself is not counted: the volume test ends with zero actors although a scan is
    // still set.
    int actorCount() { return renderer->GetActors()->GetNumberOfItems(); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
};

// ---- angle ---------------------------------------------------------------------------

TEST_F(MeasureSideToolsTest, AngleFromThreePicksThenAFourthStartsAgain)
{
    SideToolAngleMeasureTool tool(context());
    tool.registerEvents();
    Recorder<AngleMeasureCalculatedEvent> results(*bus);
    Recorder<AngleMeasureClearedEvent> cleared(*bus);

    bus->publish(AngleMeasurePointPickedEvent {{10, 0, 0}});
    EXPECT_TRUE(tool.pickedPoints().empty()) << "picks while inactive are ignored";

    tool.activate();
    // Activation itself publishes a clear, which is why the counts below start at one.
    ASSERT_EQ(cleared.events.size(), 1u);
    auto* markers = module.getSideToolAngleToolMarkerHandler();
    auto* lines = module.getSideToolAngleToolLineHandler();
    // The order of the picks matters: end of the first leg, vertex, end of the second leg.
    for (const std::array<double, 3>& p : {std::array<double, 3> {10, 0, 0}, {0, 0, 0}, {0, 10, 0}})
        bus->publish(AngleMeasurePointPickedEvent {p});
    ASSERT_EQ(results.events.size(), 1u);
    const AngleMeasureCalculatedEvent& r = results.events[0];
    EXPECT_NEAR(*r.angle3d, 90.0, 1e-9);
    EXPECT_NEAR(*r.angleXY, 90.0, 1e-9);
    // The leg along x has no extent in YZ and the leg along y has none in XZ, so both angles are
    // absent.
    EXPECT_FALSE(r.angleYZ);
    EXPECT_FALSE(r.angleXZ);
    EXPECT_EQ(r.vertex, (std::array<double, 3> {0, 0, 0}));
    ASSERT_EQ(markers->markers.size(), 3u);
    EXPECT_EQ(lines->lines.size(), 2u);
    // Three markers and two lines.
    EXPECT_EQ(actorCount(), 5);
    double colour[3];
    markers->markers[1]->mesh->actor->GetProperty()->GetColor(colour);
    // The vertex, the second pick, has its own colour, different from that of the first pick
    // checked below.
    EXPECT_EQ(std::vector<double>(colour, colour + 3), (std::vector<double> {1.0, 0.5, 0.0}));

    // A fourth pick clears the finished angle and becomes point 0 of a new one, so one marker and
    // no line remain.
    bus->publish(AngleMeasurePointPickedEvent {{5, 5, 5}});
    EXPECT_EQ(cleared.events.size(), 2u);
    ASSERT_EQ(markers->markers.size(), 1u);
    EXPECT_EQ(markers->markers[0]->pointIndex, 0);
    markers->markers[0]->mesh->actor->GetProperty()->GetColor(colour);
    EXPECT_EQ(std::vector<double>(colour, colour + 3), (std::vector<double> {1.0, 0.0, 1.0}));
    EXPECT_TRUE(lines->lines.empty());
    EXPECT_EQ(actorCount(), 1);

    tool.deactivate();
    // One clear each came from activation, the restart and deactivation.
    EXPECT_EQ(cleared.events.size(), 3u);
    EXPECT_TRUE(markers->markers.empty());
    EXPECT_EQ(actorCount(), 0);
}

// ---- distance -----------------------------------------------------------------------------

TEST_F(MeasureSideToolsTest, DistancePointsAreUndoableStepsWithChords)
{
    SideToolDistanceMeasureTool tool(context());
    tool.registerEvents();
    tool.activate();
    // The recorders are created after activation, so anything published by activate() is not
    // counted here.
    Recorder<DistanceMeasurementUpdatedEvent> updates(*bus);
    Recorder<DistanceMeasureClearedEvent> cleared(*bus);

    // No scan: straight segments.
    bus->publish(DistanceMeasurePointPickedEvent {{0, 0, 0}, false});
    ASSERT_EQ(updates.events.size(), 1u);
    EXPECT_EQ(updates.events[0].pointCount, 1);
    // One point already publishes an update, but length and chords stay absent until there is a
    // second point.
    EXPECT_FALSE(updates.events[0].surfaceLength);
    EXPECT_FALSE(updates.events[0].chordXY);

    bus->publish(DistanceMeasurePointPickedEvent {{3, 4, 12}, false});
    const DistanceMeasurementUpdatedEvent& two = updates.events.back();
    EXPECT_EQ(two.pointCount, 2);
    EXPECT_DOUBLE_EQ(*two.surfaceLength, 13.0);
    // The difference is (3, 4, 12): YZ gives sqrt(16 + 144), XZ gives sqrt(9 + 144) and XY gives
    // sqrt(9 + 16) = 5.
    EXPECT_DOUBLE_EQ(*two.chordYZ, std::sqrt(160.0));
    EXPECT_DOUBLE_EQ(*two.chordXZ, std::sqrt(153.0));
    EXPECT_DOUBLE_EQ(*two.chordXY, 5.0);

    // The second field of the event marks a pick made in perimeter mode. It must neither add a
    // point nor leave an undo step.
    bus->publish(DistanceMeasurePointPickedEvent {{3, 4, 0}, true});
    EXPECT_EQ(tool.pickedPoints().size(), 2u) << "a pick in perimeter mode is not a distance point";

    bus->publish(DistanceMeasurePointPickedEvent {{6, 8, 12}, false});
    const DistanceMeasurementUpdatedEvent& three = updates.events.back();
    EXPECT_EQ(three.pointCount, 3);
    // The new segment runs from (3, 4, 12) to (6, 8, 12) and is 5 long, so lengths add up along
    // the segments. The XY chord goes straight from (0, 0) to (6, 8) and is 10.
    EXPECT_DOUBLE_EQ(*three.surfaceLength, 13.0 + 5.0);
    EXPECT_DOUBLE_EQ(*three.chordXY, 10.0) << "chords join the first and the last point";
    // Three point markers and two segments.
    EXPECT_EQ(actorCount(), 3 + 2);
    // One command per accepted point; the perimeter pick added none.
    EXPECT_EQ(commands.undoStack().size(), 3u);

    // Undo takes back the last point together with the segment that led to it.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(updates.events.back().pointCount, 2);
    EXPECT_EQ(tool.segmentCount(), 1u);
    EXPECT_EQ(actorCount(), 2 + 1);
    ASSERT_TRUE(commands.undo());
    ASSERT_TRUE(commands.undo());
    // Taking back all three points publishes a single clear.
    EXPECT_EQ(cleared.events.size(), 1u);
    EXPECT_EQ(actorCount(), 0);
    // Redo works from the empty measurement and brings the first point back alone.
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(updates.events.back().pointCount, 1);

    tool.deactivate();
    EXPECT_EQ(cleared.events.size(), 2u);
    EXPECT_EQ(actorCount(), 0);
    // The command of the redone point is still in the history after deactivation. Undoing it must
    // succeed without publishing an update for a measurement that is gone.
    const std::size_t published = updates.events.size();
    ASSERT_TRUE(commands.undo()) << "the history keeps its entries";
    EXPECT_EQ(updates.events.size(), published) << "undo on an empty measurement does nothing";
}

// ---- volume -------------------------------------------------------------------------------

/// A closed cube of side 20 spanning [0, 20] on every axis.
vtkSmartPointer<vtkPolyData> cube20()
{
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(10, 10, 10);
    auto moved = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    moved->SetInputData(testsupport::MeshFactory::cube(20.0, 2));
    moved->SetTransform(shift);
    moved->Update();
    // The returned smart pointer takes its own reference to the output before the filter is
    // released, so the mesh survives this function.
    return moved->GetOutput();
}

TEST_F(MeasureSideToolsTest, VolumeFollowsTheBoxWhileActive)
{
    SideToolVolumeMeasureTool tool(context());
    tool.registerEvents();
    Recorder<VolumeMeasurementCalculatedEvent> results(*bus);
    Recorder<VolumeMeasureClearedEvent> cleared(*bus);

    tool.activate();
    // Activation publishes a result even without a scan, marked invalid.
    ASSERT_EQ(results.events.size(), 1u);
    EXPECT_FALSE(results.events[0].valid) << "no scan";

    tool.deactivate();
    setScan(cube20());
    // The box is given as fractions of the scan's extent, not in millimetres: 0 to 0.5 along x
    // means 0 to 10 on this cube.
    bus->publish(VolumeMeasureBoxChangedEvent {0, 0.5, 0, 1, 0, 1});
    EXPECT_EQ(results.events.size(), 1u) << "box changes while inactive are ignored";

    tool.activate();
    EXPECT_NEAR(results.events.back().volume, 8000, 1e-3) << "activation measures the whole scan";
    EXPECT_NEAR(results.events.back().surfaceArea, 2400, 1e-3);
    EXPECT_EQ(actorCount(), 2);

    // The same box counts now that the tool is active: half the cube, with the cut face included
    // in the area.
    bus->publish(VolumeMeasureBoxChangedEvent {0, 0.5, 0, 1, 0, 1});
    EXPECT_NEAR(results.events.back().volume, 4000, 1e-3);
    EXPECT_NEAR(results.events.back().surfaceArea, 1600, 1e-3);
    // Equal ends make the box flat, at 0.3 * 20 = 6 on x, and the result is published as invalid.
    bus->publish(VolumeMeasureBoxChangedEvent {0.3, 0.3, 0, 1, 0, 1});
    EXPECT_FALSE(results.events.back().valid);

    // The half box is set again first, so that 8000 afterwards shows the box went back to the
    // whole scan.
    bus->publish(VolumeMeasureBoxChangedEvent {0, 0.5, 0, 1, 0, 1});
    setScan(cube20());
    bus->publish(DefaultMeshLoadedEvent {});
    EXPECT_NEAR(results.events.back().volume, 8000, 1e-3) << "a new scan resets the box";

    tool.deactivate();
    // Two clears for the two calls of deactivate().
    EXPECT_EQ(cleared.events.size(), 2u);
    EXPECT_EQ(actorCount(), 0);
}

// ---- socket tables --------------------------------------------------------------------------

vtkSmartPointer<vtkIntArray> intArray(const char* name, std::vector<int> values)
{
    // The name is what counts: the handler finds its tables by the names of the field arrays.
    auto array = vtkSmartPointer<vtkIntArray>::New();
    array->SetName(name);
    for (int v : values)
        array->InsertNextValue(v);
    return array;
}

TEST_F(MeasureSideToolsTest, SocketTablesNeedTheirCountArrays)
{
    VectorMeasurementHandler handler(bus.get(), &module);
    handler.registerEvents();

    auto socket = testsupport::MeshFactory::cube(20.0, 1);
    // The raw pointer stays usable because socket holds the mesh for the whole test.
    vtkFieldData* fields = socket->GetFieldData();
    // The first value is the region's id. Here 7 links the region to the array RegionVertexIds_7.
    fields->AddArray(intArray("RegionMeta_a", {7, 1, 2, 3}));
    fields->AddArray(intArray("RegionVertexIds_7", {4, -1, 6}));
    // Three values instead of four: this entry must be skipped.
    fields->AddArray(intArray("RegionMeta_short", {8, 1, 2}));
    // No vertex array exists for id 9. The region is still kept, with an empty vertex list.
    fields->AddArray(intArray("RegionMeta_b", {9, 0, 0, 0}));
    // The name contains the prefix but does not start with it, so it must not match.
    fields->AddArray(intArray("XRegionMeta_c", {10, 0, 0, 0}));
    fields->AddArray(intArray("Pair_1", {1, 2, 3}));
    // A pair needs exactly three values, so this one is skipped.
    fields->AddArray(intArray("Pair_2", {1, 2}));
    auto notInts = vtkSmartPointer<vtkDoubleArray>::New();
    // The length is right but the type is double, which must not be read as a pair of integers.
    notInts->SetName("Pair_3");
    for (double v : {4.0, 5.0, 6.0})
        notInts->InsertNextValue(v);
    fields->AddArray(notInts);
    setScan(socket);

    bus->publish(UEFileLoadedEvent {"default"});
    EXPECT_TRUE(handler.measurementTables().regions.empty()) << "no RegionCount";
    EXPECT_TRUE(handler.measurementTables().pairs.empty()) << "no PairCount";

    // Both counts equal the number of well-formed arrays, so the test does not settle what happens
    // when they disagree.
    fields->AddArray(intArray("RegionCount", {2}));
    fields->AddArray(intArray("PairCount", {1}));
    setScan(socket);
    bus->publish(UEFileLoadedEvent {"default"});
    const VectorMeasurementTables& tables = handler.measurementTables();
    ASSERT_EQ(tables.regions.size(), 2u);
    EXPECT_EQ(tables.regions[0].meta, (std::array<std::int32_t, 4> {7, 1, 2, 3}));
    // The negative id comes through unchanged and in its place; the handler does not filter vertex
    // ids.
    EXPECT_EQ(tables.regions[0].vertexIds, (std::vector<std::int64_t> {4, -1, 6}));
    EXPECT_EQ(tables.regions[1].meta[0], 9);
    EXPECT_TRUE(tables.regions[1].vertexIds.empty());
    ASSERT_EQ(tables.pairs.size(), 1u);
    EXPECT_EQ(tables.pairs[0].values, (std::array<std::int32_t, 3> {1, 2, 3}));

    bus->publish(UEFileLoadedEvent {"not in the scene"});
    EXPECT_EQ(handler.measurementTables().regions.size(), 2u) << "an unknown mesh keeps the tables";
}

} // namespace
