// The small panels of the AFO, LE and Insoles workspaces: AFO alignment,
// anchor extension, limb lengthening, insole region selection, insole shell and
// insole measurements.
#include "ui/components/tools/AfoAlignTool.h"
#include "ui/components/tools/AnchorExtensionTool.h"
#include "ui/components/tools/InsolesMeasureTool.h"
#include "ui/components/tools/InsolesRegionSelectionTool.h"
#include "ui/components/tools/InsolesShellTool.h"
#include "ui/components/tools/LimbLengtheningTool.h"

#include "PanelFinders.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using panelfind::byKey;
using panelfind::byText;
using panelfind::byTutorialId;
using panelfind::shownIn;

namespace lepanels_test {

// Writes the unit to the settings before announcing it; panels that respond to the notification
// then read the new one.
void setUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

// Gives the panels English texts and millimetres to start from, and puts millimetres back
// afterwards because the setting outlives a test that switches to inches.
class LowerExtremityPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setUnit("mm");
    }
    void TearDown() override { setUnit("mm"); }
};

} // namespace lepanels_test

using lepanels_test::LowerExtremityPanels;

TEST_F(LowerExtremityPanels, AfoPickButtonsKeepAtMostOneCheckedAndAlignStateShowsTheCount)
{
    AfoAlignTool panel;
    auto* first = panel.findChild<QPushButton*>("tutorial.afoAlign.pickM1Button");
    auto* fifth = panel.findChild<QPushButton*>("tutorial.afoAlign.pickM5Button");
    auto* heel = panel.findChild<QPushButton*>("tutorial.afoAlign.pickHeelButton");
    auto* align = panel.findChild<QPushButton*>("tutorial.afoAlign.alignButton");
    ASSERT_TRUE(first && fifth && heel && align);
    // Reads the three pick buttons together in the order first, fifth, heel, so one comparison
    // also catches a second button left checked.
    auto checked = [&] { return std::tuple(first->isChecked(), fifth->isChecked(), heel->isChecked()); };

    panel.setActivePick(0);
    panel.setActivePick(1);
    EXPECT_EQ(checked(), std::tuple(false, true, false));
    // Picks 0 to 2 exist, so 3 and -1 lie just outside and must clear the selection. Pick 1 is set
    // again first so that there is something to clear.
    for (int outside : {3, -1}) {
        panel.setActivePick(1);
        panel.setActivePick(outside);
        EXPECT_EQ(checked(), std::tuple(false, false, false)) << outside;
    }

    QSignalSpy heelSpy(&panel, &AfoAlignTool::pickHeelRequested);
    heel->click();
    heel->click(); // clicking the checked button keeps it checked and asks again
    EXPECT_EQ(checked(), std::tuple(false, false, true));
    EXPECT_EQ(heelSpy.count(), 2);
    // Finish and Clear differ in their effect on the pick: Finish keeps the heel button checked,
    // while Clear unchecks it.
    byKey<QPushButton>(&panel, "ort_afo_align_gizmo_finish")->click();
    EXPECT_TRUE(heel->isChecked()) << "Finish leaves the pick alone";
    byKey<QPushButton>(&panel, "common_clear")->click();
    EXPECT_EQ(checked(), std::tuple(false, false, false));

    // The count and the button are driven by separate arguments. The message, when there is one,
    // is appended to the count in the same label.
    panel.setAlignState(2, 3, false, QString());
    EXPECT_FALSE(align->isEnabled());
    EXPECT_NE(byText<QLabel>(&panel, "2 / 3 points selected."), nullptr);
    panel.setAlignState(3, 3, true, "Aligned.");
    EXPECT_TRUE(align->isEnabled());
    EXPECT_NE(panelfind::byText<QLabel>(&panel, "3 / 3 points selected.  Aligned."), nullptr);
}

// The size fields hold millimetres whatever unit is displayed, and values coming from the tool
// must not return as user edits.
TEST_F(LowerExtremityPanels, AnchorSizeFromTheToolEmitsNothingAndUserStepsEmitMillimetres)
{
    AnchorExtensionTool panel;
    const auto fields = panel.findChildren<LengthSpinBox*>();
    ASSERT_EQ(fields.size(), 3);
    // The fields are told apart by search order: 0 is the X size, 1 the Y size and 2 the Z offset.
    // Adding or reordering length fields in the panel shifts these indexes.
    LengthSpinBox* x = fields[0];
    QSignalSpy xSpy(&panel, &AnchorExtensionTool::xSizeChanged);
    QSignalSpy ySpy(&panel, &AnchorExtensionTool::ySizeChanged);
    panel.setInitialSize(35.0, 28.0);
    EXPECT_DOUBLE_EQ(x->value(), 35.0);
    EXPECT_DOUBLE_EQ(fields[1]->value(), 28.0);
    EXPECT_EQ(xSpy.count() + ySpy.count(), 0);

    // From here inches are shown. 50.8 mm is 2 in, and the signal must still carry 50.8.
    lepanels_test::setUnit("in");
    x->setValue(50.8);
    ASSERT_EQ(xSpy.count(), 1);
    EXPECT_NEAR(xSpy.at(0).at(0).toDouble(), 50.8, 1e-9) << "millimetres while inches are shown";

    // Range limits: the sizes 1–200 mm, the Z offset ±200 mm.
    x->setValue(0.2);
    EXPECT_DOUBLE_EQ(x->value(), 1.0);
    x->setValue(500.0);
    EXPECT_DOUBLE_EQ(x->value(), 200.0);
    fields[2]->setValue(-250.0);
    EXPECT_DOUBLE_EQ(fields[2]->value(), -200.0);

    QSignalSpy positionSpy(&panel, &AnchorExtensionTool::translateAnchorExtensionRequested);
    auto* position = byTutorialId<QPushButton>(&panel, "tutorial.le.anchor.translateButton");
    // The button works as a toggle: the first click sends true, the second false.
    position->click();
    position->click();
    ASSERT_EQ(positionSpy.count(), 2);
    EXPECT_TRUE(positionSpy.at(0).at(0).toBool());
    EXPECT_FALSE(positionSpy.at(1).at(0).toBool());

    // The status label is recognised by its empty text, so it must be found before the first
    // message is set. If several labels were empty, the last one would be taken.
    QLabel* status = nullptr;
    for (QLabel* label : panel.findChildren<QLabel*>())
        if (label->text().isEmpty())
            status = label;
    ASSERT_NE(status, nullptr);
    panel.setStatus("No anchor yet.", true);
    EXPECT_TRUE(shownIn(&panel, status));
    EXPECT_EQ(status->styleSheet(), calloutLabelStyle(false, "warning"));
    panel.setStatus("Anchor placed.", false);
    EXPECT_EQ(status->styleSheet(), calloutLabelStyle(false, "info"));
    // An empty message hides the label instead of leaving an empty box.
    panel.setStatus(QString(), false);
    EXPECT_FALSE(shownIn(&panel, status));
}

// The cut height is held in two controls, with the slider counting tenths of a millimetre: 12.3 mm
// is 123 steps. An edit in either one moves the other and is reported once.
TEST_F(LowerExtremityPanels, LengtheningSliderAndSpinBoxStayInStepAndTheRangeNeverCollapses)
{
    LimbLengtheningTool panel;
    auto* slider = panel.findChild<QSlider*>();
    const auto boxes = panel.findChildren<LengthSpinBox*>();
    ASSERT_TRUE(slider);
    ASSERT_EQ(boxes.size(), 2);
    LengthSpinBox* cut = boxes[0];
    QSignalSpy cutSpy(&panel, &LimbLengtheningTool::cutHeightChanged);
    QSignalSpy gapSpy(&panel, &LimbLengtheningTool::lengtheningChanged);

    cut->setValue(12.3);
    EXPECT_EQ(slider->value(), 123);
    ASSERT_EQ(cutSpy.count(), 1);
    EXPECT_DOUBLE_EQ(cutSpy.at(0).at(0).toDouble(), 12.3);
    slider->setValue(124);
    EXPECT_DOUBLE_EQ(cut->value(), 12.4);
    ASSERT_EQ(cutSpy.count(), 2);
    EXPECT_DOUBLE_EQ(cutSpy.at(1).at(0).toDouble(), 12.4);

    // A status is shown first so that the new range below has something to hide.
    panel.setStatus("Load a scan first.", true);
    QLabel* status = byText<QLabel>(&panel, "Load a scan first.");
    ASSERT_TRUE(shownIn(&panel, status));
    // The height of 0.05 mm is half a slider step. The maximum must still be 1, as a range from 0
    // to 0 would leave the slider nothing to move over. The last argument is the lengthening,
    // which appears as 7.50 mm without a signal.
    panel.setHeightRange(0.05, 0.0, 7.5);
    EXPECT_EQ(slider->maximum(), 1) << "a flat model still gets a 0–1 slider";
    EXPECT_EQ(cutSpy.count(), 2);
    EXPECT_EQ(gapSpy.count(), 0);
    EXPECT_NE(panelfind::byText<QLabel>(&panel, "Lengthening: 7.50 mm  (downward)"), nullptr);
    EXPECT_FALSE(shownIn(&panel, status)) << "a new range hides the old status";

    // A height of 400 mm gives 4000 steps and the cut at 120 mm stands at 1200. These values come
    // from the tool too, so the gap spy is still at zero before the edit that follows.
    panel.setHeightRange(400.0, 120.0, 5.0);
    EXPECT_EQ(slider->maximum(), 4000);
    EXPECT_EQ(slider->value(), 1200);
    boxes[1]->setValue(8.0);
    ASSERT_EQ(gapSpy.count(), 1);
    EXPECT_DOUBLE_EQ(gapSpy.at(0).at(0).toDouble(), 8.0);
}

TEST_F(LowerExtremityPanels, InsoleRegionReportsOnlyTheCheckedRegionAndShellShowsItsOutcome)
{
    InsolesRegionSelectionTool regions;
    std::vector<std::string> selected;
    QObject::connect(&regions, &InsolesRegionSelectionTool::regionSelected,
        [&](const std::string& id) { selected.push_back(id); });
    panelfind::byKey<QRadioButton>(&regions, "heel")->click();
    panelfind::byKey<QRadioButton>(&regions, "first_metatarsal")->click();
    // Clicking the checked region again reports nothing. Nor does the heel button report when the
    // new choice unchecks it, so three clicks give two entries.
    panelfind::byKey<QRadioButton>(&regions, "first_metatarsal")->click();
    EXPECT_EQ(selected, (std::vector<std::string> {"heel", "firstMetatarsal"}));
    QSignalSpy invert(&regions, &InsolesRegionSelectionTool::reverseSelectionRequested);
    panelfind::byKey<QPushButton>(&regions, "ort_insole_reverse_selection")->click();
    EXPECT_EQ(invert.count(), 1);

    InsolesShellTool shell;
    // Found while still empty, before a result gives it text.
    QLabel* status = nullptr;
    for (QLabel* label : shell.findChildren<QLabel*>())
        if (label->text().isEmpty())
            status = label;
    ASSERT_NE(status, nullptr);
    // A failure shows its message in the error colour; a success with no message hides the label
    // again.
    shell.setResult(false, "No mesh found for the shell.");
    EXPECT_TRUE(shownIn(&shell, status));
    EXPECT_TRUE(status->styleSheet().contains("#b91c1c"));
    EXPECT_TRUE(status->styleSheet().contains("11px"));
    shell.setResult(true, QString());
    EXPECT_FALSE(shownIn(&shell, status));
}

// Follows a length through its three looks: a dash when absent, "≈" in front when estimated, and
// the plain value when measured.
TEST_F(LowerExtremityPanels, MeasurementsShowLengthsDashesAndTheEstimateMarkOnce)
{
    InsolesMeasureTool panel;
    auto* footLength = byTutorialId<QLabel>(&panel, "tutorial.insoles.measure.footLength");
    ASSERT_NE(footLength, nullptr);
    const QString dash = QString(QChar(0x2014));
    EXPECT_EQ(footLength->text(), dash);

    insoles::FootMeasurements m;
    m.footLength = 245.3;
    m.footLengthPresent = true;
    m.footLengthEstimated = true;
    m.ankleGirth = 230.0;
    m.ankleGirthPresent = true; // without its height the tooltip stays the plain one
    panel.setMeasurements(m);
    // The same values are set twice on purpose: the text must be built afresh, or the second call
    // would put another "≈" in front.
    panel.setMeasurements(m);
    EXPECT_EQ(footLength->text(), QStringLiteral("\u2248 245.30 mm"));
    EXPECT_EQ(footLength->toolTip(), Lang::tr("ins_meas_foot_length_estimated_tip"));
    EXPECT_NE(panelfind::byText<QLabel>(&panel, "230.00 mm"), nullptr);
    // The label is found by its value, and the pointer is kept because the tooltip check after the
    // next update uses the same label.
    QLabel* ankle = panelfind::byText<QLabel>(&panel, "230.00 mm");
    EXPECT_EQ(ankle->toolTip(), Lang::tr("ins_meas_ankle_girth_tip"));

    // Dropping the estimate flag must remove both the mark and the estimate tooltip, and the ankle
    // height now present adds "80.00 mm" to the girth's tooltip.
    m.footLengthEstimated = false;
    m.ankleGirthHeight = 80.0;
    m.ankleGirthHeightPresent = true;
    panel.setMeasurements(m);
    EXPECT_EQ(footLength->text(), "245.30 mm");
    EXPECT_EQ(footLength->toolTip(), Lang::tr("ins_meas_foot_length_tip"));
    EXPECT_TRUE(ankle->toolTip().contains("80.00 mm"));

    // The estimate flag is set on a length that is absent. Absence wins: the text is a dash
    // without the mark, and the tooltip is the plain one.
    m.footLengthPresent = false;
    m.footLengthEstimated = true;
    panel.setMeasurements(m);
    EXPECT_EQ(footLength->text(), dash);
    EXPECT_EQ(footLength->toolTip(), Lang::tr("ins_meas_foot_length_tip"));

    QSignalSpy overlay(&panel, &InsolesMeasureTool::overlayToggled);
    auto* overlayButton = byTutorialId<QPushButton>(&panel, "tutorial.insoles.measure.overlayButton");
    // The button text names the next action, so it reads "hide" while the overlay is on and "show"
    // after the second click.
    overlayButton->click();
    EXPECT_EQ(overlayButton->text(), Lang::tr("ins_meas_overlay_hide"));
    overlayButton->click();
    ASSERT_EQ(overlay.count(), 2);
    EXPECT_TRUE(overlay.at(0).at(0).toBool());
    EXPECT_FALSE(overlay.at(1).at(0).toBool());
    EXPECT_EQ(overlayButton->text(), Lang::tr("ins_meas_overlay_show"));
}
