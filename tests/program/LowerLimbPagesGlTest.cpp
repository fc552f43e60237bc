// The lower-extremity pages as a user works them, in the program started as
// main() starts it: the mould page picks its reference on a leg, generates the
// trim line and previews the raise; the edge curl page lists the segments of a
// cut leg's open rim.
#include "support/ProgramHarness.h"

#include "ui/components/Toolbox.h"
#include "ui/components/tools/AfoAlignTool.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/LegEdgeCurlTool.h"
#include "ui/components/tools/MoldTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QPushButton>
#include <QScrollArea>

namespace {

template <class Page> Page* goToPage(testsupport::ProgramHarness& program, int maxSteps)
{
    auto* page = program.find<Page>();
    if (!page)
        return nullptr;
    for (int step = 0; step < maxSteps && !page->isVisible(); ++step)
        program.nextStep();
    return program.waitUntil([&] { return page->isVisible(); }) ? page : nullptr;
}

} // namespace

TEST(LowerLimbPages, MouldPagePicksGeneratesAndPreviewsOnALeg)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    ASSERT_NE(program.openWorkspace(QStringLiteral("Lower Extremity"), QStringLiteral("cnc")), nullptr);
    ASSERT_TRUE(program.openScanFromImportPage(
        testsupport::ProgramHarness::writeLegScan(QStringLiteral("lower-limb-pages-leg.ply"))));
    auto* mould = goToPage<MoldTool>(program, 8);
    ASSERT_NE(mould, nullptr) << "the mould step did not come up";

    auto* pick = mould->findChild<QPushButton*>(QStringLiteral("tutorial.mold.pickLandmarksButton"));
    auto* generate = mould->findChild<QPushButton*>(QStringLiteral("tutorial.mold.generateButton"));
    auto* apply = mould->findChild<QPushButton*>(QStringLiteral("tutorial.mold.applyButton"));
    auto* confirm = mould->findChild<QPushButton*>(QStringLiteral("tutorial.mold.confirmButton"));
    ASSERT_TRUE(pick && generate && apply && confirm);
    EXPECT_FALSE(generate->isEnabled());

    pick->click();
    program.settle();
    ASSERT_TRUE(program.clickOn(program.viewport(), program.defaultMeshOnScreen()));
    ASSERT_TRUE(program.waitUntil([&] { return generate->isEnabled(); }))
        << "the reference pick never came back";

    generate->click();
    ASSERT_TRUE(program.waitUntil([&] { return apply->isEnabled(); })) << "the trim line closed no loop";
    apply->click();
    EXPECT_TRUE(program.waitUntil([&] { return confirm->isVisible(); }, 30000)) << "no preview to confirm";
}

TEST(LowerLimbPages, EdgeCurlPageListsTheSegmentsOfACutLeg)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    ASSERT_NE(program.openWorkspace(QStringLiteral("Lower Extremity")), nullptr);
    ASSERT_TRUE(program.openScanFromImportPage(
        testsupport::ProgramHarness::writeLegScan(QStringLiteral("lower-limb-pages-leg.ply"))));
    auto* curl = goToPage<LegEdgeCurlTool>(program, 8);
    ASSERT_NE(curl, nullptr) << "the edge curl step did not come up";

    auto* list = curl->findChild<QScrollArea*>(QStringLiteral("legEdgeSegmentsScroll"));
    ASSERT_NE(list, nullptr);
    const auto rows
        = [&] { return list->widget()->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).size(); };
    EXPECT_TRUE(program.waitUntil([&] { return rows() >= 2; })) << "rows listed: " << rows();
}

TEST(LowerLimbPages, AfoAlignmentStepShowsTheFootAlignmentPanel)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    WorkspaceTemplate* afo = program.openWorkspace(QStringLiteral("AFO"));
    ASSERT_NE(afo, nullptr);
    Toolbox* toolbox = afo->toolbox();
    ASSERT_TRUE(toolbox && toolbox->afoAlignTool() && toolbox->alignTool());
    EXPECT_TRUE(program.waitUntil([&] { return !toolbox->afoAlignTool()->isHidden(); }));
    EXPECT_TRUE(toolbox->alignTool()->isHidden());
}
