// The mesh editing controller's brush slots (no viewport needed).

#include "app/MeshEditingController.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolManager.h"
#include "scene/MeshModule.h"
#include "tools/sculpt/SculptHandler.h"
#include "ui/components/tools/SculptTool.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Fixture for the slots that edit the brush list and its settings. The sculpt context has a null
// viewport and the handler's list starts empty, so brush positions and ids begin at 0.
class MeshEditingBrushTest : public testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        auto sculpt = std::make_unique<SculptHandler>(&sculptContext);
        handler = sculpt.get();
        handler->brushes.clear(); // the lists below are built from scratch
        container.tools[15] = std::move(sculpt);
        // The workspace is the panel's Qt parent and owns it, so the fixture keeps only a plain
        // pointer.
        panel = new SculptTool(&workspace);
        application::ControllerDeps deps;
        deps.eventBus = bus.get();
        deps.meshModule = &module;
        deps.toolContainer = &container;
        deps.commandManager = &commands;
        deps.toolManager = &manager;
        deps.workspace = &workspace;
        controller.bind(deps);
    }
    void TearDown() override
    {
        bus->clearSubscriptions();
        EventBus::SetInstance(nullptr);
    }

    void addBrushes(int n)
    {
        for (int i = 0; i < n; ++i)
            controller.onAddBrushRequested();
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    SculptToolContext sculptContext {&module, &commands, nullptr};
    ToolContainer container;
    ToolManager manager {&container, bus.get()};
    WorkspaceTemplate workspace;
    SculptTool* panel = nullptr;
    SculptHandler* handler = nullptr;
    application::MeshEditingController controller;
};

TEST_F(MeshEditingBrushTest, NewBrushesCycleThroughEightPresetColours)
{
    addBrushes(9);
    ASSERT_EQ(handler->brushes.size(), 9u);
    EXPECT_EQ(handler->brushes[1]->color, (std::array<int, 3> {0, 255, 0}));
    EXPECT_EQ(handler->brushes[7]->color, (std::array<int, 3> {128, 0, 255}));
    EXPECT_EQ(handler->brushes[8]->color, (std::array<int, 3> {255, 0, 0})); // the ninth is red again
    // The panel starts with the row of the handler's first brush, which this
    // fixture clears: the nine new rows follow it.
    ASSERT_EQ(panel->items().size(), 10);
    // One starting row plus nine new ones makes ten, so row 9 belongs to the brush at index 8.
    EXPECT_EQ(panel->items()[9].colourName, QStringLiteral("#ff0000"));
    EXPECT_EQ(handler->brushes[8]->index, 8);
}

TEST_F(MeshEditingBrushTest, RemovingABrushMovesTheActiveIndex)
{
    struct Case {
        int count, active, removed, expectedActive, expectedActiveId;
        std::size_t expectedCount;
    };
    // Four brushes have ids 0 to 3. Removing active index 2 selects the one before it, index 1.
    // With index 3 active, removing 0 leaves ids 1, 2, 3 and index 2, still id 3. With index 2
    // active, the same removal keeps index 2, which is now id 3. Removing the only brush still
    // leaves one in the list, and index 9 is ignored.
    for (const Case c : {Case {1, 0, 0, 0, 0, 1u}, Case {4, 2, 2, 1, 1, 3u}, Case {4, 3, 0, 2, 3, 3u},
             Case {4, 2, 0, 2, 3, 3u}, Case {4, 1, 9, 1, 1, 4u}}) {
        handler->brushes.clear();
        addBrushes(c.count);
        handler->activeBrushIndex = c.active;
        controller.onRemoveBrushRequested(c.removed);
        EXPECT_EQ(handler->brushes.size(), c.expectedCount) << "remove " << c.removed << " of " << c.count;
        EXPECT_EQ(handler->activeBrushIndex, c.expectedActive) << "remove " << c.removed << " of " << c.count;
        // A brush keeps its id when others are removed, so position and id can differ, which is
        // why both are checked.
        EXPECT_EQ(
            handler->brushes[static_cast<std::size_t>(handler->activeBrushIndex)]->index, c.expectedActiveId);
    }
}

TEST_F(MeshEditingBrushTest, ParametricFalloffIsClampedOrIgnored)
{
    addBrushes(1);
    struct Case {
        double x1, x2, k, ex1, ex2, ek;
        bool reapplied;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first row gives x1 = 0.99, pushes x2 to x1 + 0.01 = 1.0 and cuts k to 5. The second
    // raises x2 to 0.31 and k to 0.2. In the last two rows one value is not finite, so the whole
    // call is ignored and the brush keeps the second row's values; the order of the rows matters.
    for (const Case c :
        {Case {0.995, 0.5, 10.0, 0.99, 1.0, 5.0, true}, Case {0.3, 0.2, 0.1, 0.3, 0.31, 0.2, true},
            Case {nan, 0.5, 1.0, 0.3, 0.31, 0.2, false}, Case {0.1, 0.5, INFINITY, 0.3, 0.31, 0.2, false}}) {
        // The replace chain shows whether a re-apply ran: it ends it.
        controller.lastSculptReplaceable = true;
        controller.lastSculptBrushIndex = 0;
        controller.onParametricFalloffChanged(0, c.x1, c.x2, c.k);
        const Brush& b = *handler->brushes[0];
        EXPECT_NEAR(b.x1, c.ex1, 1e-12);
        EXPECT_NEAR(b.x2, c.ex2, 1e-12);
        EXPECT_NEAR(b.k, c.ek, 1e-12);
        EXPECT_EQ(!controller.lastSculptReplaceable, c.reapplied) << "x1 " << c.x1;
    }
}

TEST_F(MeshEditingBrushTest, SlotsWithAnIndexOutsideTheListDoNothing)
{
    addBrushes(2);
    controller.lastSculptReplaceable = true;
    controller.lastSculptBrushIndex = 0;
    // With two brushes, 5, -1, 2 and 7 lie outside the list. The call with index 0 is valid but
    // its strength is infinite, and it must be dropped as well.
    controller.onSculptStrengthChanged(5, 2.0);
    controller.onSculptStrengthChanged(0, std::numeric_limits<double>::infinity());
    controller.onSculptSizeChanged(-1, 30);
    controller.onBrushColorChanged(2, 1, 2, 3);
    controller.onRequestBrushSettings(7);
    EXPECT_TRUE(controller.lastSculptReplaceable); // no re-apply ran
    EXPECT_EQ(handler->brushes[0]->strength, 0.0);
    // The index is -1 as long as the panel has been sent no settings.
    EXPECT_EQ(panel->shownSettings().index, -1);

    controller.onSculptSizeChanged(1, 30);
    panel->selectBrushRow(1); // the panel shows only its active brush
    controller.onRequestBrushSettings(1);
    EXPECT_EQ(panel->shownSettings().index, 1);
    EXPECT_EQ(panel->shownSettings().size, 30);
}

TEST_F(MeshEditingBrushTest, SelectingABrushClampsAndEndsTheReplaceChain)
{
    addBrushes(3);
    controller.lastSculptReplaceable = true;
    controller.lastSculptBrushIndex = 1;
    // Three brushes allow indices 0 to 2, so 7 becomes 2 and, further down, -3 becomes 0.
    controller.onActiveBrushChanged(7);
    EXPECT_EQ(handler->activeBrushIndex, 2);
    EXPECT_FALSE(controller.lastSculptReplaceable);
    // Ending the chain also forgets the brush, so a later change cannot take the old sculpt for
    // its own.
    EXPECT_EQ(controller.lastSculptBrushIndex, -1);
    controller.onActiveBrushChanged(-3);
    EXPECT_EQ(handler->activeBrushIndex, 0);
}

TEST(MeshEditingSanitiseTest, NonFiniteAndOutOfRangeValuesAreRepaired)
{
    Brush raw;
    raw.strength = std::numeric_limits<double>::quiet_NaN();
    raw.x1 = std::numeric_limits<double>::infinity();
    raw.x2 = -1.0;
    raw.k = 9.0;
    const Brush b = application::MeshEditingController::sanitisedBrush(raw);
    EXPECT_EQ(b.strength, 0.0);
    // Infinity is replaced by 0 and not cut to the upper limit. x2 then follows from the repaired
    // x1 as 0 + 0.01, so x1 has to be repaired first. Here a bad value is repaired, whereas the
    // falloff slot ignores the whole call.
    EXPECT_EQ(b.x1, 0.0);
    EXPECT_NEAR(b.x2, 0.01, 1e-12);
    EXPECT_EQ(b.k, 5.0);
}

} // namespace
