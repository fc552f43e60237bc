// The cranial deformity classifier: the group rule and the measurement
// published for the working head mesh.

#include "tools/hsd/HsdDeformityHandler.h"

#include "core/EventBus.h"
#include "core/HsdDeformityEvents.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <gtest/gtest.h>

namespace {

TEST(HsdDeformityGroupTest, CvaiAndCephalicIndexDecideTheGroup)
{
    struct Case {
        double cvai, ci;
        int group;
    };
    for (const Case c : {Case {3.5, 80.0, 1}, Case {3.4, 90.0, 2}, Case {3.4, 74.99, 2}, Case {3.4, 75.0, 0},
             Case {6.0, 95.0, 3}, Case {0.0, 89.99, 0}})
        EXPECT_EQ(suggestedDeformityGroup(c.cvai, c.ci), c.group) << "CVAI " << c.cvai << ", CI " << c.ci;
}

class HsdDeformityHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        context.eventBus = &bus;
        context.meshModule = &module;
        events.watch<HsdDeformityPredictionReadyEvent>("prediction");
    }
    EventBus bus;
    MeshModule module;
    GlobalContext context;
    // Built on the bus, so it has to be declared after it.
    testsupport::EventRecorder events {bus};
};

TEST_F(HsdDeformityHandlerTest, MissingMeshGivesAnInvalidPrediction)
{
    HsdDeformityHandler handler({&bus, &module});
    // The constructor alone is not enough for the request to be answered; the handler listens once
    // its events are registered. No mesh was set in the module, so the measurement has nothing to
    // work on and still has to answer.
    handler.registerEvents();
    bus.publish(HsdDeformityMeasureRequestedEvent {});
    ASSERT_EQ(events.count<HsdDeformityPredictionReadyEvent>(), 1u);
    const auto prediction = events.all<HsdDeformityPredictionReadyEvent>()[0];
    EXPECT_FALSE(prediction.valid);
    EXPECT_EQ(prediction.group, 0);
    bus.publish(HsdDeformityGroupSelectedEvent {2}); // has no effect
    EXPECT_EQ(events.count<HsdDeformityPredictionReadyEvent>(), 1u);
}

TEST_F(HsdDeformityHandlerTest, ContainerOfTheHeadWorkspacesMeasuresTheDefaultMesh)
{
    // A long, narrow, symmetric head: CI = 120 / 180 x 100 = 67, CVAI about 0.
    auto head = testsupport::MeshFactory::ellipsoidHead({.radiusX = 60, .radiusY = 90, .radiusZ = 80});
    module.getMeshHandler()->setMesh("default", Mesh(head));
    ToolContainer container(&bus, &context, workspaceKindFromName("Head Socket Design"));
    ASSERT_NE(container.getTool<HsdDeformityHandler>(toolId(ToolType::HsdDeformity)), nullptr);
    container.registerAllEvents();
    bus.publish(HsdDeformityMeasureRequestedEvent {});
    ASSERT_EQ(events.count<HsdDeformityPredictionReadyEvent>(), 1u);
    const auto prediction = events.all<HsdDeformityPredictionReadyEvent>()[0];
    EXPECT_TRUE(prediction.valid);
    // 120 / 180 x 100 = 66.7; the tolerance leaves room for the faceted ellipsoid.
    EXPECT_NEAR(prediction.cephalicIndex, 66.7, 1.5);
    EXPECT_LT(prediction.cvai, 0.5);
    // CI 66.7 is below 75 and CVAI is below 3.5, so the rule gives 2.
    EXPECT_EQ(prediction.group, 2);
    // A workspace of another kind does not create this tool, so the lookup gives null.
    EXPECT_EQ(
        ToolContainer(&bus, &context, workspaceKindFromName("Splint")).getTool<ITool>(toolId(ToolType::HsdDeformity)),
        nullptr);
}

} // namespace
