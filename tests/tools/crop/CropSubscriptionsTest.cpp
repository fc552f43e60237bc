/*
 * Runs each tool inside its own scope on one shared bus that tracks live subscriptions. Each scope
 * checks that registering adds subscriptions, and the loop then checks that none remain once the
 * scope has ended. The bus and the module are declared outside the scopes, so they outlive the
 * tools that hold their addresses.
 */
#include "scene/MeshModule.h"
#include "tools/crop/CropHandler.h"
#include "tools/crop/CropSpline.h"
#include "tools/region/RegionPushHandler.h"
#include "tools/region/RegionSelectHandler.h"

#include "core/EventBus.h"
#include "support/LiveSubscriptionBus.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using testsupport::LiveSubscriptionBus;

// Each tool ends its own subscriptions when destroyed, so an event published
// later never reaches a destroyed tool (even before the bus clears the workspace).
TEST(CropAndRegionSubscriptions, EndWithTheirTool)
{
    LiveSubscriptionBus bus;
    MeshModule module;
    const std::vector<std::function<void()>> lifetimes{
        [&] {
            CropSpline spline(&bus, nullptr, &module);
            spline.registerEvents();
            EXPECT_EQ(bus.live.size(), 2u);
        },
        [&] {
            CropToolContext context;
            context.bus = &bus;
            context.scene = &module;
            CropHandler handler(context);
            handler.subscribeToEvents();
            EXPECT_GT(bus.live.size(), 30u);
        },
        [&] {
            RegionToolContext context;
            context.bus = &bus;
            context.scene = &module;
            RegionSelectHandler select(context);
            RegionPushHandler push(context);
            select.subscribeToEvents();
            push.subscribeToEvents();
            EXPECT_EQ(bus.live.size(), 7u + 11u);
        },
    };
    for (const auto& lifetime : lifetimes) {
        lifetime();
        // Checked after each lifetime, not once at the end, because the exact counts above hold
        // only if the bus starts out empty.
        EXPECT_TRUE(bus.live.empty());
    }
}
