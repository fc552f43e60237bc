// The measurement side tools in a real viewport: their results reach the
// viewport's cards (registered on the process bus) and the perimeter rings
// become the interactor style's pick targets.

#include "tools/sidetools/SideToolDistanceMeasureTool.h"
#include "tools/sidetools/SideToolPerimeterRingTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "scene/Lang.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "support/MeshFactory.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/DistanceMeasurementCard.h"
#include "viewport/PerimeterRingCard.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>

#include <memory>

namespace {

class MeasureToolsViewportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The card texts checked below depend on unit and language, and a stored setting would
        // otherwise decide them.
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        Lang::applyLanguage(QStringLiteral("en"));
        // The instance must be set before the viewport is built, because its cards register on the
        // process bus.
        EventBus::SetInstance(bus);
        viewport = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        viewport->resize(1000, 700);
        module.getMeshHandler()->setMesh(
            "default", Mesh(testsupport::MeshFactory::openCylinder(20.0, 200.0, 64, 20)));
        context.viewport = viewport.get();
        context.meshModule = &module;
        context.eventBus = bus.get();
        context.commandManager = &commands;
        context.dispatcher = &dispatcher;
    }
    void TearDown() override
    {
        // Pending events are handled while the viewport and the bus still exist. Then the
        // subscriptions go, so no handler can reach the viewport once it is destroyed.
        QCoreApplication::processEvents();
        bus->clearSubscriptions();
        viewport.reset();
        EventBus::SetInstance(nullptr);
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<VtkWidget> viewport;
    MeshModule module;
    CommandManager commands;
    QtMainThreadDispatcher dispatcher;
    MeasureToolContext context;
};

TEST_F(MeasureToolsViewportTest, DistancePointsShowOnTheCardAndUndo)
{
    SideToolDistanceMeasureTool tool(context);
    tool.registerEvents();
    tool.activate();
    DistanceMeasurementCard* card = viewport->distanceCard();
    ASSERT_TRUE(card);
    // Activation alone does not show the card; it appears with the picks.
    EXPECT_TRUE(card->isHidden());
    bus->publish(DistanceMeasurePointPickedEvent {{20, 0, 50}, false});
    bus->publish(DistanceMeasurePointPickedEvent {{20, 0, 150}, false});
    EXPECT_FALSE(card->isHidden());
    EXPECT_EQ(card->valueText(), QStringLiteral("100.00 mm")) << "straight up the side of the tube";
    // QRect::right() is left + width - 1, so adding 1 gives the true edge. The card keeps 16
    // pixels to the right and bottom borders: 984 of 1000 and 684 of 700.
    EXPECT_EQ(card->geometry().right() + 1, viewport->width() - 16);
    EXPECT_EQ(card->geometry().bottom() + 1, viewport->height() - 16);
    ASSERT_TRUE(commands.undo());
    // One point is left and has no length, so the card shows a dash but stays in use.
    EXPECT_EQ(card->valueText(), QStringLiteral("—"));
    tool.deactivate();
    EXPECT_TRUE(card->isHidden());
}

TEST_F(MeasureToolsViewportTest, RingsBecomePickTargetsAndCardRows)
{
    SideToolPerimeterRingTool tool(context);
    tool.registerEvents();
    tool.activate();
    PerimeterRingCard* card = viewport->perimeterCard();
    ASSERT_TRUE(card);
    // The wait runs the Qt event loop, so work queued for the main thread can finish before the
    // check.
    ASSERT_TRUE(QTest::qWaitFor([card] { return !card->isHidden(); }));
    // The flag marks a perimeter pick, which creates a ring here instead of a distance point.
    bus->publish(DistanceMeasurePointPickedEvent {{20, 0, 105}, true});
    CustomInteractorStyle* style = viewport->interactorStyle();
    ASSERT_TRUE(QTest::qWaitFor([style] { return style->perimeterRings.size() == 3; }))
        << "the selected ring's two handles and its body";
    // The row can appear with a dash before its length is known, so the wait ends only when the
    // placeholder is gone.
    ASSERT_TRUE(
        QTest::qWaitFor([card] { return card->rowCount() == 1 && card->rowText(0) != "Ring 1   —"; }));
    EXPECT_TRUE(card->rowText(0).endsWith(QStringLiteral(" mm")));
    tool.deactivate();
    // Deactivation must take back the pick targets at once; there is no wait here.
    EXPECT_TRUE(style->perimeterRings.empty());
    EXPECT_TRUE(card->isHidden());
}

} // namespace
