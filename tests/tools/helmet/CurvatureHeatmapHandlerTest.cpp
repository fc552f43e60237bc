// The curvature map switch: shown only while the cranial step is active,
// coloured by the computed field with a symmetric range, the mapper given
// back exactly, stale computations dropped.

#include "tools/helmet/CurvatureHeatmapHandler.h"

#include "core/EventBus.h"
#include "core/HelmetLayerPanelEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/cranial/CranialEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>

namespace {

// A snapshot compared field by field. The table is held as a pointer, so giving the colouring back
// means restoring the same table object, not an equal one.
struct MapperState {
    int visibility, scalarMode, colorMode, accessMode;
    std::string name;
    vtkScalarsToColors* table;
    double range0, range1;
    bool operator==(const MapperState&) const = default;
};

MapperState stateOf(vtkMapper* m)
{
    // A null name cannot be put into a std::string, so it gets a marker that also keeps it apart
    // from an empty name. Asking a mapper for its table creates a default one if it has none, so
    // the first snapshot already holds the pointer that later ones must match.
    return {m->GetScalarVisibility(), m->GetScalarMode(), m->GetColorMode(), m->GetArrayAccessMode(),
        m->GetArrayName() ? m->GetArrayName() : "<null>", m->GetLookupTable(), m->GetScalarRange()[0],
        m->GetScalarRange()[1]};
}

// Each test starts with a scan in the module, a snapshot of its mapper and a subscribed handler,
// with both the switch and the step off.
class CurvatureHeatmapHandlerTest : public testing::Test {
protected:
    CurvatureHeatmapHandlerTest()
    {
        MeshFactory::EllipsoidParams p;
        p.targetTriangles = 4000;
        scan = std::make_shared<Mesh>(MeshFactory::ellipsoidHead(p));
        // A range unlike the one the map uses makes a missed restore visible in the comparison.
        scan->mapper->SetScalarRange(2.0, 9.0);
        module.getMeshHandler()->meshes["default"] = scan;
        // Must be taken before the handler exists, since it is the reference for every later
        // restore.
        before = stateOf(scan->mapper);
        handler = std::make_unique<CurvatureHeatmapHandler>(CurvatureHeatmapContext {&bus, &module, nullptr});
        handler->subscribeToEvents();
    }
    ~CurvatureHeatmapHandlerTest() override
    {
        // The handler goes first, while the bus, module and scan it refers to are still alive.
        // Settling afterwards lets leftover jobs finish before those are destroyed.
        handler.reset();
        settle();
    }
    using MeshFactory = testsupport::MeshFactory;

    /// Lets every computation end and its completion run.
    static void settle()
    {
        // Waiting comes before processing events: a job that ended after the events were processed
        // would leave its completion pending for later.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
    // Tells whether the mapper is really coloured. The handler's own shown() turns true as soon as
    // switch and step agree, before the computation has finished.
    bool mapShown() const { return handler->overlay().applied; }
    // The tests tie mode 0 to curvatureK, 1 to curvatureH and 2 to curvatureK1. Publishing runs
    // the handler at once, so its state can be checked on the next line.
    void toggle(bool on, int mode = 1) { bus.publish(HelmetCurvatureToggleRequestedEvent {on, mode}); }
    void step(bool active) { bus.publish(HsdCranialStepActiveChangedEvent {active}); }

    EventBus bus;
    MeshModule module;
    std::shared_ptr<Mesh> scan;
    MapperState before {};
    std::unique_ptr<CurvatureHeatmapHandler> handler;
};

TEST_F(CurvatureHeatmapHandlerTest, ShowsTheMeanCurvatureWithASymmetricRangeAndRestoresOnOff)
{
    step(true);
    toggle(true);
    EXPECT_TRUE(handler->shown());
    // The field is computed on a pool thread and applied through the event loop, so the test has
    // to keep processing events until it arrives.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return mapShown(); }));
    vtkDataArray* values = scan->polyData->GetPointData()->GetArray("curvatureH");
    ASSERT_NE(values, nullptr);
    EXPECT_STREQ(scan->mapper->GetArrayName(), "curvatureH");
    EXPECT_EQ(scan->mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
    EXPECT_EQ(scan->mapper->GetLookupTable(), handler->overlay().lookupTable.Get());
    const double* range = scan->mapper->GetScalarRange();
    // Equal limits on both sides put zero curvature in the middle of the diverging table.
    EXPECT_EQ(range[0], -range[1]);
    // A 75 × 90 × 70 mm ellipsoid bends by about 1/75 … 1/90 per mm.
    EXPECT_GT(range[1], 0.005);
    EXPECT_LT(range[1], 0.05);

    toggle(false);
    EXPECT_FALSE(handler->shown());
    EXPECT_EQ(stateOf(scan->mapper), before);
    // Switching off also removes the computed array from the mesh, not just the colouring.
    EXPECT_EQ(scan->polyData->GetPointData()->GetArray("curvatureH"), nullptr);
}

TEST_F(CurvatureHeatmapHandlerTest, ShownOnlyWhileTheCranialStepIsActive)
{
    toggle(true);
    // The switch is remembered but has no visible effect without the step; settling then shows
    // that no late result slips through.
    EXPECT_FALSE(handler->shown());
    settle();
    EXPECT_FALSE(mapShown());
    EXPECT_EQ(stateOf(scan->mapper), before);

    step(true); // the switch was on: the map comes with the step
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return mapShown(); }));
    step(false);
    EXPECT_FALSE(handler->shown());
    EXPECT_EQ(stateOf(scan->mapper), before);
}

TEST_F(CurvatureHeatmapHandlerTest, ComputationsOvertakenByAToggleOrTheHandlersEndAreDropped)
{
    step(true);
    toggle(true);
    toggle(false); // the running computation is now stale
    // Lets the overtaken result arrive, so the checks below cover its rejection and not merely its
    // absence so far.
    settle();
    EXPECT_FALSE(mapShown());
    EXPECT_EQ(stateOf(scan->mapper), before);

    toggle(true, 2);
    handler.reset(); // ends while the computation runs; its completion must do nothing
    settle();
    EXPECT_EQ(stateOf(scan->mapper), before);
    EXPECT_EQ(scan->polyData->GetPointData()->GetArray("curvatureK1"), nullptr);
}

TEST_F(CurvatureHeatmapHandlerTest, ASurfaceReplacementRecomputesOnlyWhileShown)
{
    // The generation rises when the handler starts or cancels work, so an unchanged number shows
    // that the event was ignored.
    const std::uint64_t generation = handler->generation();
    bus.publish(DefaultMeshSurfaceReplacedEvent {});
    EXPECT_EQ(handler->generation(), generation); // nothing started

    step(true);
    toggle(true, 0);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return mapShown(); }));
    MeshFactory::EllipsoidParams bigger;
    bigger.radiusX = bigger.radiusY = bigger.radiusZ = 40.0;
    bigger.targetTriangles = 3000;
    // The surface is swapped before the event is published, because the handler starts recomputing
    // from the mesh as it is at that moment.
    scan->replacePolyData(MeshFactory::ellipsoidHead(bigger));
    bus.publish(DefaultMeshSurfaceReplacedEvent {});
    EXPECT_FALSE(mapShown()); // the old colouring is given back until the new one is ready
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return mapShown(); }));
    EXPECT_NE(scan->polyData->GetPointData()->GetArray("curvatureK"), nullptr);
    EXPECT_STREQ(scan->mapper->GetArrayName(), "curvatureK");
    toggle(false);
    // The state saved must still be the original one after two take-overs, not the colouring of
    // the first map.
    EXPECT_EQ(stateOf(scan->mapper), before);
}

TEST_F(CurvatureHeatmapHandlerTest, SubscribesOnce)
{
    // The fixture has already subscribed. A second registration would handle the toggle twice and
    // raise the generation by 2.
    handler->subscribeToEvents();
    const std::uint64_t generation = handler->generation();
    toggle(true);
    EXPECT_EQ(handler->generation(), generation + 1); // one toggle handled once; no step, no job
}

} // namespace
