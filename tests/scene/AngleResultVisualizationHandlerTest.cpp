/*
 * Publishes angle results and clears on a bus and checks the translucent triangle the handler
 * shows for them. The handler asks for its actor to be shown or removed through prop events; the
 * fixture applies these to a renderer while a recorder logs their order. Each test can so compare
 * the renderer's contents, the handler's current actor and the event sequence.
 */
#include "scene/AngleResultVisualizationHandler.h"

#include "core/EventBus.h"
#include "scene/SceneEvents.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace {

// The angle is fixed at 90 whatever the corners are, so checks can rest on the points only.
AngleMeasureCalculatedEvent result(std::array<double, 3> a, std::array<double, 3> v, std::array<double, 3> c)
{
    AngleMeasureCalculatedEvent e;
    e.angle3d = 90.0;
    e.pointA = a;
    e.vertex = v;
    e.pointC = c;
    return e;
}

/// The handler on a bus whose prop requests land in a renderer, as in the viewport.
class AngleTriangleTest : public testing::Test {
protected:
    AngleTriangleTest()
    {
        bus.subscribe<PropAddRequestedEvent>([this](PropAddRequestedEvent& e) { renderer->AddViewProp(e.prop); });
        bus.subscribe<PropRemoveRequestedEvent>(
            [this](PropRemoveRequestedEvent& e) { renderer->RemoveViewProp(e.prop); });
        recorder.watch<PropAddRequestedEvent>("add").watch<PropRemoveRequestedEvent>("remove");
        handler.registerEvents(bus);
    }
    int props() { return renderer->GetViewProps()->GetNumberOfItems(); }

    // Declared before the recorder, which is built on it. Members are destroyed in reverse order,
    // so the bus outlives both the recorder and the handler.
    EventBus bus;
    vtkNew<vtkRenderer> renderer;
    testsupport::EventRecorder recorder{bus};
    AngleResultVisualizationHandler handler;
};

} // namespace

TEST_F(AngleTriangleTest, EachResultReplacesTheTriangleAndAClearRemovesIt)
{
    handler.registerEvents(bus); // a second call subscribes nothing more
    bus.publish(result({0, 0, 0}, {10, 0, 0}, {10, 10, 0}));
    // Kept for the address comparison only; it owns nothing and must not be dereferenced after the
    // next result.
    vtkActor* first = handler.triangleActor();
    bus.publish(result({0, 0, 5}, {10, 0, 5}, {0, 10, 5}));
    EXPECT_EQ(props(), 1);
    EXPECT_NE(handler.triangleActor(), first);
    EXPECT_TRUE(renderer->HasViewProp(handler.triangleActor()));
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"add", "remove", "add"}));

    auto* polyData = vtkPolyData::SafeDownCast(handler.triangleActor()->GetMapper()->GetInput());
    ASSERT_NE(polyData, nullptr);
    ASSERT_EQ(polyData->GetNumberOfPoints(), 3);
    ASSERT_EQ(polyData->GetNumberOfPolys(), 1);
    double p[3];
    // Point 2 is pointC, (0, 10, 5). The other two corners have y = 0, so a changed corner order
    // shows up here.
    polyData->GetPoint(2, p);
    EXPECT_DOUBLE_EQ(p[1], 10.0); // corners in pick order
    vtkProperty* property = handler.triangleActor()->GetProperty();
    EXPECT_DOUBLE_EQ(property->GetOpacity(), 0.25);
    EXPECT_DOUBLE_EQ(property->GetColor()[1], 0.75);
    EXPECT_FALSE(property->GetLighting());
    // This setting is static in VTK and shared by all mappers, not held by the triangle's own
    // mapper.
    EXPECT_EQ(vtkMapper::GetResolveCoincidentTopology(), VTK_RESOLVE_POLYGON_OFFSET);

    bus.publish(AngleMeasureClearedEvent{});
    EXPECT_EQ(props(), 0);
    EXPECT_EQ(handler.triangleActor(), nullptr);
    EXPECT_FALSE(handler.hasResult());
    bus.publish(AngleMeasureClearedEvent{}); // nothing left: nothing published
    EXPECT_EQ(recorder.labels().size(), 4u);
}

TEST_F(AngleTriangleTest, CollinearPointsStillComeAndGo)
{
    // All three points lie on one line, so the triangle has no area, yet its prop must still be
    // added and removed.
    bus.publish(result({0, 0, 0}, {1, 1, 1}, {2, 2, 2}));
    EXPECT_EQ(props(), 1);
    bus.publish(AngleMeasureClearedEvent{});
    EXPECT_EQ(props(), 0);
}
