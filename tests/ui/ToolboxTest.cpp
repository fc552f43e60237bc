#include "ui/components/Toolbox.h"

#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QLayout>

TEST(Toolbox, PagesAreBuiltOnePerTurnAndAPendingStepIsShownWhenReady)
{
    Toolbox toolbox;
    toolbox.setToolIds({"import", "crop", "export"});
    EXPECT_EQ(toolbox.count(), 1); // the first page at once
    toolbox.showStep(2);
    EXPECT_EQ(toolbox.currentIndex(), 0);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return toolbox.count() == 3; }, 2000));
    EXPECT_EQ(toolbox.currentIndex(), 2);
    toolbox.showStep(-1);
    EXPECT_EQ(toolbox.currentIndex(), 2);
}

TEST(Toolbox, NewToolIdsCancelThePendingBuilds)
{
    Toolbox toolbox;
    toolbox.setToolIds({"import", "crop", "export", "volume"});
    toolbox.setToolIds({"sculpt", "ring"});
    testsupport::processEventsUntil([] { return false; }, 200);
    ASSERT_EQ(toolbox.count(), 2);
    EXPECT_EQ(toolbox.widget(0)->property("toolId").toString(), "sculpt");
    EXPECT_EQ(toolbox.currentIndex(), 0);
}

TEST(Toolbox, DockedModeRemovesTheCardMargins)
{
    Toolbox toolbox;
    toolbox.setToolIds({"import"});
    QWidget* card = toolbox.widget(0)->findChild<QWidget*>("toolPageCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
    toolbox.setDockedMode(true);
    EXPECT_EQ(card->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    toolbox.setDockedMode(false);
    EXPECT_EQ(card->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
}
