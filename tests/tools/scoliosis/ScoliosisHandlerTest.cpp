#include "ScoliosisHandlerFixture.h"

namespace scoliosis_test {
namespace {

using ScoliosisHandlerTest = ScoliosisHandlerFixture;

TEST_F(ScoliosisHandlerTest, DeactivationDropsAPendingPick)
{
    handler->activate();
    Access::activeLandmark(*handler) = 2;
    Access::activePad(*handler) = -1;
    handler->deactivate();
    EXPECT_FALSE(handler->isActive());
    EXPECT_EQ(Access::activeLandmark(*handler), -1);
    Access::activePad(*handler) = 1;
    handler->deactivate();
    EXPECT_EQ(Access::activePad(*handler), -1);
}

} // namespace
} // namespace scoliosis_test
