/*
 * Tests the hole panel: the parameters it sends, the limits on its boxes, its region list, its
 * drawing mode and its status line. Two helpers click generate and compare the seven arguments, so
 * presets and edits are judged by what is really sent. Region tests feed the panel a region count
 * and an edited index, then watch the selection, the buttons and the requests. Region editing and
 * hole generation are kept apart, so a busy panel still allows work on regions.
 */
#include "ui/components/tools/HsdHoleTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/LengthSpinBox.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class HsdHoleToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        ortivex::measure::notifyUnitChanged();
    }
    // The spy lives for one click only, so earlier emissions cannot leak in. If the click sends no
    // request or more than one, the empty list returned makes the size check in expectGenerated()
    // fail.
    QList<QVariant> generate()
    {
        QSignalSpy spy(&tool, &HsdHoleTool::generateRequested);
        tool.generateButton()->click();
        return spy.count() == 1 ? spy.first() : QList<QVariant>();
    }
    QStringList regionTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tool.regionList()->count(); ++i)
            texts << tool.regionList()->item(i)->text();
        return texts;
    }

    HsdHoleTool tool;
};

// The lengths fill the arguments from 0 on, with min and max radius first; the side count and the
// pattern follow at 5 and 6.
void expectGenerated(const QList<QVariant>& args, const std::vector<double>& lengths, int sides, int pattern)
{
    // A failed ASSERT leaves only this helper, but that is enough to keep the at() calls below
    // within the list.
    ASSERT_EQ(args.size(), 7);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_DOUBLE_EQ(args.at(static_cast<int>(i)).toDouble(), lengths[i]) << "argument " << i;
    EXPECT_EQ(args.at(5).toInt(), sides);
    EXPECT_EQ(args.at(6).toInt(), pattern);
}

} // namespace

TEST_F(HsdHoleToolTest, GenerateCarriesTheParametersAndTheHelmetPreset)
{
    expectGenerated(generate(), {1.0, 2.0, 28.0, 2.0, 4.0}, 1, 0);

    // The request carries a side count, not the combo index: index 0 gave 1 and index 2 gives 6.
    // The pattern index is passed on unchanged.
    tool.shapeCombo()->setCurrentIndex(2);
    tool.patternCombo()->setCurrentIndex(1);
    expectGenerated(generate(), {1.0, 2.0, 28.0, 2.0, 4.0}, 6, 1);

    // The preset replaces the shape as well as the lengths, taking the side count from 6 back to
    // 1.
    tool.applyHelmetDefaults();
    expectGenerated(generate(), {0.7, 1.7, 25.0, 0.8, 7.5}, 1, 1);

    // The preset holds whatever radii were set before it.
    tool.minRadiusBox()->setValue(0.2);
    tool.maxRadiusBox()->setValue(0.3);
    // Both radii are now below the preset's minimum of 0.7. The maximum has to be raised first,
    // because a minimum written while the maximum is 0.3 would stop at 0.3.
    tool.applyHelmetDefaults();
    EXPECT_DOUBLE_EQ(tool.minRadiusBox()->value(), 0.7);
    EXPECT_DOUBLE_EQ(tool.maxRadiusBox()->value(), 1.7);
}

TEST_F(HsdHoleToolTest, RadiiStayOrderedAndValuesStayInTheirRanges)
{
    // One edit and the pair of radii expected after it; both are checked so that a change leaking
    // into the other box is noticed.
    struct Step {
        LengthSpinBox* box;
        double typed;
        double minAfter;
        double maxAfter;
    };
    // Each step starts from the state the previous one left.
    const Step steps[] = {
        {tool.maxRadiusBox(), 1.5, 1.0, 1.5}, // lowers the min radius's ceiling
        {tool.minRadiusBox(), 1.8, 1.5, 1.5}, // a min above the max stops at the max
        {tool.maxRadiusBox(), 0.5, 1.5, 1.5}, // a max below the min stops at the min
        {tool.minRadiusBox(), 0.05, 0.1, 1.5}, // box range floor
        {tool.maxRadiusBox(), 0.3, 0.1, 0.3},
        {tool.maxRadiusBox(), 45.0, 0.1, 30.0}, // box range ceiling
        {tool.minRadiusBox(), 25.0, 20.0, 30.0},
    };
    // Two limits act on each radius, the other radius and the box's own range, and the tighter one
    // wins. In the last step 25.0 would fit below the maximum of 30.0 but still stops at the
    // minimum's own ceiling, 20.0. The first step starts from the defaults 1.0 and 2.0.
    for (const Step& s : steps) {
        s.box->setValue(s.typed);
        EXPECT_DOUBLE_EQ(tool.minRadiusBox()->value(), s.minAfter) << "typed " << s.typed;
        EXPECT_DOUBLE_EQ(tool.maxRadiusBox()->value(), s.maxAfter) << "typed " << s.typed;
        EXPECT_LE(tool.minRadiusBox()->value(), tool.maxRadiusBox()->value());
    }
    // These boxes have fixed ranges that do not depend on the radii: falloff 1.0 to 300.0, bridge
    // gap from 0.1, border 0.0 to 50.0.
    tool.falloffBox()->setValue(0.0);
    EXPECT_DOUBLE_EQ(tool.falloffBox()->value(), 1.0);
    tool.falloffBox()->setValue(900.0);
    EXPECT_DOUBLE_EQ(tool.falloffBox()->value(), 300.0);
    tool.bridgeGapBox()->setValue(0.0);
    EXPECT_DOUBLE_EQ(tool.bridgeGapBox()->value(), 0.1);
    tool.borderBox()->setValue(-1.0);
    EXPECT_DOUBLE_EQ(tool.borderBox()->value(), 0.0);
    tool.borderBox()->setValue(51.0);
    EXPECT_DOUBLE_EQ(tool.borderBox()->value(), 50.0);
}

TEST_F(HsdHoleToolTest, RegionListNumbersMarksAndSelects)
{
    // The second argument is a zero-based row while the texts count from 1, so index 1 marks and
    // selects "Region 2".
    tool.setRegions(3, 1);
    EXPECT_EQ(regionTexts(), QStringList({"Region 1", "Region 2 — editing", "Region 3"}));
    EXPECT_EQ(tool.regionList()->currentRow(), 1);
    EXPECT_TRUE(tool.regionEditButton()->isEnabled());
    EXPECT_TRUE(tool.regionBox()->isVisibleTo(&tool));

    tool.regionList()->setCurrentRow(2); // the user picks the third
    // -1 means that no region is being edited; the user's own selection then survives the refresh.
    tool.setRegions(3, -1);
    EXPECT_EQ(tool.regionList()->currentRow(), 2); // kept while it exists
    // Row 2 is gone once only two regions remain. The selection is dropped, not moved to a
    // neighbour, so edit and delete cannot hit a region the user did not pick.
    tool.setRegions(2, -1);
    EXPECT_EQ(tool.regionList()->currentRow(), -1);
    EXPECT_FALSE(tool.regionEditButton()->isEnabled());
    EXPECT_FALSE(tool.regionDeleteButton()->isEnabled());

    QSignalSpy edits(&tool, &HsdHoleTool::regionEditRequested);
    QSignalSpy deletes(&tool, &HsdHoleTool::regionDeleteRequested);
    tool.regionEditButton()->click(); // disabled, and no current row anyway
    // Emitting the list's signal stands in for a real double click. With no current row, the index
    // 1 can only come from the clicked item.
    Q_EMIT tool.regionList()->itemDoubleClicked(tool.regionList()->item(1));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.first().at(0).toInt(), 1);
    tool.regionList()->setCurrentRow(0);
    tool.regionDeleteButton()->click();
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes.first().at(0).toInt(), 0);

    tool.setRegions(0, -1);
    EXPECT_FALSE(tool.regionBox()->isVisibleTo(&tool)); // not drawing and empty
}

TEST_F(HsdHoleToolTest, DrawingModeDrivesFinishAndTheRegionBox)
{
    QSignalSpy modes(&tool, &HsdHoleTool::regionModeToggled);
    // Finish needs both a closed loop and drawing mode, so a closed loop alone is not enough.
    tool.setRegionLoopClosed(true);
    EXPECT_FALSE(tool.regionFinishButton()->isEnabled()); // not drawing

    tool.regionDrawButton()->setChecked(true);
    EXPECT_EQ(tool.regionDrawButton()->text(), "Region: Drawing…");
    // No regions exist here, so the box is visible purely because drawing is on, and it disappears
    // again when drawing ends.
    EXPECT_TRUE(tool.regionBox()->isVisibleTo(&tool));
    tool.setRegionLoopClosed(false);
    EXPECT_FALSE(tool.regionFinishButton()->isEnabled());
    EXPECT_EQ(tool.statusLabel()->text(), Lang::tr("hsd_hole_status_region_draw"));
    tool.setRegionLoopClosed(true);
    EXPECT_TRUE(tool.regionFinishButton()->isEnabled());
    EXPECT_EQ(tool.statusLabel()->text(), Lang::tr("hsd_hole_status_region_closed"));

    // Ending the mode disables finish although the loop was last reported closed.
    tool.regionDrawButton()->setChecked(false);
    EXPECT_FALSE(tool.regionFinishButton()->isEnabled());
    EXPECT_EQ(tool.regionDrawButton()->text(), "Draw Region (Spline)");
    EXPECT_FALSE(tool.regionBox()->isVisibleTo(&tool));
    // Two toggles, two signals: the loop reports in between must not emit a mode change.
    ASSERT_EQ(modes.count(), 2);
    EXPECT_TRUE(modes.at(0).at(0).toBool());
    EXPECT_FALSE(modes.at(1).at(0).toBool());
}

TEST_F(HsdHoleToolTest, BusyDisablesOnlyGenerateApplyAndClear)
{
    // Editing index 0 also selects row 0; without a selected row the region edit button would be
    // disabled for a reason unrelated to the busy state.
    tool.setRegions(2, 0);
    tool.setBusy(true);
    for (QWidget* w :
        std::initializer_list<QWidget*> {tool.generateButton(), tool.applyButton(), tool.clearButton()})
        EXPECT_FALSE(w->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*> {tool.regionDrawButton(), tool.regionList(),
             tool.regionEditButton(), tool.minRadiusBox(), tool.shapeCombo(), tool.advancedToggle()})
        EXPECT_TRUE(w->isEnabled());
    tool.setBusy(false);
    QSignalSpy applies(&tool, &HsdHoleTool::applyRequested);
    QSignalSpy clears(&tool, &HsdHoleTool::clearRequested);
    // Working clicks after the busy phase prove that the buttons were really released, with one
    // request for each click.
    tool.applyButton()->click();
    tool.clearButton()->click();
    EXPECT_EQ(applies.count(), 1);
    EXPECT_EQ(clears.count(), 1);
}

// The ready hint is the helmet's until a workspace gives its own; a status the
// handler already reported is never overwritten by a hint.
TEST_F(HsdHoleToolTest, AWorkspaceHintReplacesOnlyTheHint)
{
    EXPECT_EQ(tool.statusLabel()->text(), Lang::tr("hsd_hole_status_ready"));
    tool.setReadyHint(Lang::tr("hsd_hole_status_ready_orthosis"));
    EXPECT_EQ(tool.statusLabel()->text(), Lang::tr("hsd_hole_status_ready_orthosis"));
    // The general hint mentions ears, which has no place in the orthosis text.
    EXPECT_FALSE(tool.statusLabel()->text().contains(QStringLiteral("ears")));

    // A second panel is needed because the order is reversed here: the status is reported first
    // and the hint arrives later, so the hint must not be displayed.
    HsdHoleTool reported;
    reported.setStatusText(Lang::tr("hsd_hole_status_applied"));
    reported.setReadyHint(Lang::tr("hsd_hole_status_ready_orthosis"));
    EXPECT_EQ(reported.statusLabel()->text(), Lang::tr("hsd_hole_status_applied"));
}
