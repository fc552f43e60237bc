// The automatic chain across the two helmet handlers: a target request with
// autoChain ends in zones, the inner surfaces and the automatic fit request.

#include "HelmetPipelineTestScene.h"
#include "support/RecordingSceneView.h"
#include "tools/helmet/HelmetTargetHandler.h"

namespace {

class HelmetTargetChainTest : public testsupport::HelmetPipelineTest {
protected:
    void SetUp() override
    {
        HelmetPipelineTest::SetUp();
        // The second handler shares the bus, scene and command manager with the shell pipeline's
        // handler, so the two meet only through events and the scene.
        target = std::make_unique<HelmetTargetHandler>(bus.get(), &scene, nullptr, &commands);
        target->useSceneView(&view, nullptr);
        target->subscribeToEvents();
        recorder.watch<TargetShapeGeneratedEvent>("target").watch<InnerSurfaceApplyRequestedEvent>("liner");
    }
    void TearDown() override
    {
        // Goes before the base tear-down, because it still holds the bus and the scene that belong
        // to the base.
        target.reset();
        HelmetPipelineTest::TearDown();
    }

    testsupport::RecordingSceneView view;
    std::unique_ptr<HelmetTargetHandler> target;
};

TEST_F(HelmetTargetChainTest, TargetZonesLinerAndFitFollowEachOther)
{
    scene.getMeshHandler()->setMesh("default",
        Mesh(testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 12000})));
    placeMarkers();
    HelmetTargetApplyRequestedEvent request;
    request.requestId = "r7";
    request.autoChain = true;
    // A value for this request alone, so its arrival in the liner request below shows that it was
    // carried through the zones step.
    request.linerMm = 9.0;
    bus->publish(request);
    // Each step asks for the next when it ends, so one drain may not reach the end. The loop stops
    // at the first fit request, or after 20 rounds if the chain breaks.
    for (int i = 0; i < 20 && recorder.all<FitValidationRequestedEvent>().empty(); ++i)
        drain();

    ASSERT_EQ(recorder.all<TargetShapeGeneratedEvent>().size(), 1u);
    ASSERT_TRUE(recorder.all<TargetShapeGeneratedEvent>()[0].success);
    const auto zones = recorder.all<HelmetZonesAppliedEvent>();
    ASSERT_EQ(zones.size(), 1u);
    // The id is the target request's with a suffix; the chain goes on only for the answer that
    // bears it.
    EXPECT_EQ(zones[0].requestId, "r7-auto-zones");
    EXPECT_TRUE(zones[0].success) << zones[0].errorKey;
    ASSERT_EQ(recorder.all<InnerSurfaceApplyRequestedEvent>().size(), 1u);
    EXPECT_EQ(recorder.all<InnerSurfaceApplyRequestedEvent>()[0].linerMm, 9.0);
    const auto inner = recorder.all<InnerSurfaceFinishedEvent>();
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_TRUE(inner[0].success) << inner[0].errorKey;
    ASSERT_EQ(recorder.all<FitValidationRequestedEvent>().size(), 1u);
    EXPECT_EQ(recorder.all<FitValidationRequestedEvent>()[0].requestId, "helmet-fit-auto");
    EXPECT_NE(mesh("helmetLiner"), nullptr);
}

} // namespace
