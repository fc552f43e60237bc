// The helmet design workspace as a user works it, in the program started as
// main() starts it: on the hole step the Generate button of the page reaches
// the hole tool, whose preview answer comes back into the page.
#include "support/ProgramHarness.h"

#include "scene/Lang.h"
#include "ui/components/tools/HsdHoleTool.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

TEST(HelmetDesignSteps, HolePageGeneratesAPreviewOnTheScan)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    ASSERT_NE(program.openWorkspace(QStringLiteral("Head Socket Design")), nullptr);
    ASSERT_TRUE(program.openScanFromImportPage(testsupport::ProgramHarness::writeHeadScan()));

    auto* hole = program.find<HsdHoleTool>(QStringLiteral("tutorial.workspace.toolbox.hsdHolePage"));
    ASSERT_NE(hole, nullptr);
    for (int step = 0; step < 5 && !hole->isVisible(); ++step)
        program.nextStep(); // head alignment, cranial, crop, lid, holes
    ASSERT_TRUE(program.waitUntil([&] { return hole->isVisible(); })) << "the hole step did not come up";

    hole->generateButton()->click();
    const QString ready = Lang::tr("hsd_hole_status_preview_ready");
    EXPECT_TRUE(program.waitUntil([&] { return hole->statusLabel()->text() == ready; }, 10000))
        << "the page shows: " << hole->statusLabel()->text().toStdString();
}
