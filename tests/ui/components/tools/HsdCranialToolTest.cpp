/*
 * Builds a whole Toolbox and checks how the cranial panel and the helmet panels are placed in it.
 * Pages are found by key, and the panel inside must be the same object that the toolbox accessor
 * returns.
 */
#include "ui/components/tools/HsdCranialTool.h"

#include "ui/components/Toolbox.h"
#include "ui/components/tools/HelmetShellTool.h"
#include "ui/components/tools/HelmetZonesTool.h"
#include "ui/components/tools/HsdFlattenTool.h"

#include <QLayout>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

TEST(HsdCranialToolTest, TheCranialPageTakesNoHeightAndNoMargins)
{
    Toolbox toolbox;
    HsdCranialTool* tool = toolbox.hsdCranialTool();
    ASSERT_NE(tool, nullptr);
    // A height of 300 is requested each time, so a result of 0 shows that the panel refuses any
    // height, whether narrow or wide.
    for (int width : {120, 400, 900}) {
        tool->resize(width, 300);
        EXPECT_EQ(tool->height(), 0) << width;
    }
    QWidget* page = toolbox.pageForKey(QStringLiteral("hsd_cranial"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(tool->objectName(), "cranialTool");
}

TEST(HsdCranialToolTest, HelmetPagesAreFramedUnderTheirKeysInTableOrder)
{
    Toolbox toolbox;
    // The row order is itself the expectation, since the loop compares page positions from one row
    // to the next.
    const std::vector<std::tuple<const char*, QWidget*>> rows {
        {"hsd_flatten", toolbox.hsdFlattenTool()},
        {"hsd_cranial", toolbox.hsdCranialTool()},
        {"hsd_zones", toolbox.helmetZonesTool()},
        {"hsd_shell", toolbox.helmetShellTool()},
    };
    int previous = -1;
    for (const auto& [key, panel] : rows) {
        ASSERT_NE(panel, nullptr) << key;
        QWidget* page = toolbox.pageForKey(QString::fromLatin1(key));
        ASSERT_NE(page, nullptr) << key;
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("toolPageScroll"));
        ASSERT_NE(scroll, nullptr) << key;
        EXPECT_EQ(scroll->widget(), panel) << key;
        // Strictly increasing, not consecutive: other pages may lie between these without failing
        // the test.
        EXPECT_GT(toolbox.indexOf(page), previous) << key;
        previous = toolbox.indexOf(page);
    }
    EXPECT_EQ(
        toolbox.pageForKey(QStringLiteral("hsd_flatten"))->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
}
