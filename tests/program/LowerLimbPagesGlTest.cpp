// The lower-extremity pages as a user works them, in the program started as
// main() starts it: the mould page picks its reference on a leg, generates the
// trim line and previews the raise; the edge curl page lists the segments of a
// cut leg's open rim; the foot alignment page takes a landmark pick and the
// limb lengthening page shows the limb's range and applies a lengthening.
#include "support/ProgramHarness.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/AfoAlignTool.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/LegEdgeCurlTool.h"
#include "ui/components/tools/LimbLengtheningTool.h"
#include "ui/components/tools/MoldTool.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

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

bool showsText(QWidget* panel, const QString& text)
{
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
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

TEST(LowerLimbPages, AfoAlignmentPageTakesALandmarkPickedOnTheScan)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    ASSERT_NE(program.openWorkspace(QStringLiteral("AFO")), nullptr);
    ASSERT_TRUE(program.openScanFromImportPage(
        testsupport::ProgramHarness::writeLegScan(QStringLiteral("lower-limb-pages-foot.ply"))));
    auto* afo = goToPage<AfoAlignTool>(program, 4);
    ASSERT_NE(afo, nullptr) << "the foot alignment step did not come up";

    auto* first = afo->findChild<QPushButton*>(QStringLiteral("tutorial.afoAlign.pickM1Button"));
    auto* fifth = afo->findChild<QPushButton*>(QStringLiteral("tutorial.afoAlign.pickM5Button"));
    auto* align = afo->findChild<QPushButton*>(QStringLiteral("tutorial.afoAlign.alignButton"));
    ASSERT_TRUE(first && fifth && align);
    first->click();
    ASSERT_TRUE(program.waitUntil([&] { return first->isChecked(); })) << "the pick was not armed";
    ASSERT_TRUE(program.clickOn(program.viewport(), program.defaultMeshOnScreen()));
    EXPECT_TRUE(program.waitUntil([&] {
        return showsText(afo, Lang::tr("ort_afo_align_points_picked").arg(1).arg(3));
    })) << "the picked landmark never came back";
    EXPECT_FALSE(first->isChecked());
    EXPECT_FALSE(align->isEnabled()) << "one landmark of three cannot align";
}

TEST(LowerLimbPages, LimbLengtheningPageShowsTheRangeAndAppliesALengthening)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    ASSERT_NE(program.openWorkspace(QStringLiteral("Lower Extremity")), nullptr);
    ASSERT_TRUE(program.openScanFromImportPage(
        testsupport::ProgramHarness::writeLegScan(QStringLiteral("lower-limb-pages-leg.ply"))));
    auto* page = goToPage<LimbLengtheningTool>(program, 6);
    ASSERT_NE(page, nullptr) << "the limb lengthening step did not come up";

    auto* slider = page->findChild<QSlider*>();
    const QList<QDoubleSpinBox*> boxes = page->findChildren<QDoubleSpinBox*>();
    QPushButton* apply = nullptr;
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->property("tutorialId").toString() == QLatin1String("tutorial.le.limb.applyButton"))
            apply = button;
    ASSERT_TRUE(slider && boxes.size() == 2 && apply);
    EXPECT_TRUE(program.waitUntil([&] { return slider->maximum() == 3000; }))
        << "the range of a 300 mm leg never came: " << slider->maximum();

    boxes.at(1)->setValue(12.0);
    program.settle();
    apply->click();
    EXPECT_TRUE(program.waitUntil(
        [&] { return showsText(page, Lang::tr("ll_status_applied").arg(ortivex::measure::mmValue(12.0))); },
        30000))
        << "no applied lengthening shown";
}
