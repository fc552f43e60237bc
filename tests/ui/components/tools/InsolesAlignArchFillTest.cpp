/*
 * These tests drive the insole alignment and arch fill panels through their real child widgets and
 * check what comes back as widget state, caption text and emitted signals. Widgets are looked up
 * by object name, tutorial id, translated key or visible text, so renaming one of these breaks a
 * lookup rather than the build. Clicks and value changes on child widgets stand for the user and
 * are expected to emit; calls to the panel's setters stand for the tool and are expected to stay
 * silent. The signal spies count over a whole test, so the order of steps matters: a later count
 * includes earlier emissions unless the spy was cleared.
 */
#include "ui/components/tools/InsolesAlignTool.h"
#include "ui/components/tools/InsolesArchFillTool.h"

#include "PanelFinders.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using panelfind::byKey;
using panelfind::byText;
using panelfind::byTutorialId;

namespace insolepanels_test {

// Pins language and unit before each panel is built, because the tests compare literal English
// text such as "Varus 2.5°" and lengths ending in "mm".
class InsolePanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        // The setting is written before the notification, so that code reacting to the change
        // reads the new unit and not the previous one.
        ortivex::measure::notifyUnitChanged();
    }
};

// Returns the checked state of the nine landmark chips as one vector, so a single comparison shows
// both that the right chip is checked and that no other is. The order of the ids gives the index:
// position 0 is the heel chip, position 4 the navicular chip.
std::vector<bool> chipStates(InsolesAlignTool& panel)
{
    static const char* const ids[] = {"chipHeel", "chipFirstMet", "chipFifthMet", "chipHeelPosterior",
        "chipNavicular", "chipStyloid", "chipLongestToe", "chipMedialMalleolus", "chipLateralMalleolus"};
    std::vector<bool> states;
    for (const char* id : ids) {
        // The named byte array owns the joined id; the pointer from constData() is valid only
        // while it lives.
        const QByteArray full = QByteArray("tutorial.insoles.align.") + id;
        states.push_back(byTutorialId<QToolButton>(&panel, full.constData())->isChecked());
    }
    return states;
}

} // namespace insolepanels_test

using insolepanels_test::InsolePanelsTest;

TEST_F(InsolePanelsTest, FootSideAndChipsFollowClicksAndTheActiveLandmark)
{
    InsolesAlignTool panel;
    QSignalSpy side(&panel, &InsolesAlignTool::footSideChanged);
    // The object names do not match the foot side: clicking segRight reports Left and clicking
    // segLeft reports Right, as the two signal checks below confirm.
    QToolButton* right = panel.findChild<QToolButton*>("segLeft");
    QToolButton* left = panel.findChild<QToolButton*>("segRight");
    left->click();
    // The second click hits the segment that is already checked and must not emit, so three clicks
    // give two signals.
    left->click();
    right->click();
    ASSERT_EQ(side.count(), 2);
    EXPECT_EQ(side.at(0).at(0).value<InsolesFootSide>(), InsolesFootSide::Left);
    EXPECT_EQ(side.at(1).at(0).value<InsolesFootSide>(), InsolesFootSide::Right);

    QSignalSpy pick(&panel, &InsolesAlignTool::pickLandmarkRequested);
    panel.setActiveLandmark(0);
    byTutorialId<QToolButton>(&panel, "tutorial.insoles.align.chipNavicular")->click();
    // Index 4 is chipNavicular in chipStates(). Landmark 0 was active before the click, so the
    // comparison also proves that the click unchecked the heel chip.
    std::vector<bool> expected(9, false);
    expected[4] = true;
    EXPECT_EQ(insolepanels_test::chipStates(panel), expected);
    ASSERT_EQ(pick.count(), 1);
    EXPECT_EQ(pick.at(0).at(0).value<InsolesLandmark>(), InsolesLandmark::Navicular);
    // Valid indexes run from 0 to 8, so -1 and 9 lie just outside. Landmark 2 is activated first
    // in each round; otherwise there would be no checked chip to clear and the check would pass
    // without proving anything.
    for (int outside : {-1, 9}) {
        panel.setActiveLandmark(2);
        panel.setActiveLandmark(outside);
        EXPECT_EQ(insolepanels_test::chipStates(panel), std::vector<bool>(9, false)) << outside;
    }

    auto* heel = byTutorialId<QToolButton>(&panel, "tutorial.insoles.align.chipHeel");
    panel.setLandmarkPlaced(InsolesLandmark::Heel, true);
    EXPECT_TRUE(heel->property("placed").toBool());
    // The dot is compared as rendered pixels, before and after the flag is taken back. Both images
    // use the same size and pixel ratio, so a difference can come only from the icon itself.
    const QImage filled = heel->icon().pixmap(QSize(10, 10), 2.0).toImage();
    panel.setLandmarkPlaced(InsolesLandmark::Heel, false);
    const QImage outlined = heel->icon().pixmap(QSize(10, 10), 2.0).toImage();
    EXPECT_NE(filled, outlined) << "a placed landmark has a filled dot";

    panel.setAlignState(2, 3, false, QString());
    EXPECT_NE(byText<QLabel>(&panel, "2/3"), nullptr);
    EXPECT_FALSE(byTutorialId<QPushButton>(&panel, "tutorial.insoles.align.alignButton")->isEnabled());
}

// The slider works in whole steps of a tenth of a degree, the spin box in degrees: 25 on the
// slider is 2.5° in the box. The sign picks the word in the label, which then shows the angle
// without its sign.
TEST_F(InsolePanelsTest, RearfootSliderAndSpinBoxStayInStep)
{
    InsolesAlignTool panel;
    panel.setRearfootSectionVisible(true);
    auto* slider = byTutorialId<QSlider>(&panel, "tutorial.insoles.align.rearfootSlider");
    auto* spin = byTutorialId<QWidget>(&panel, "tutorial.insoles.align.rearfootSection")
                     ->findChild<QDoubleSpinBox*>();
    ASSERT_TRUE(slider && spin);
    QSignalSpy angle(&panel, &InsolesAlignTool::rearfootAngleChanged);

    slider->setValue(25);
    EXPECT_DOUBLE_EQ(spin->value(), 2.5);
    EXPECT_NE(byText<QLabel>(&panel, "Varus 2.5\u00b0"), nullptr);
    spin->setValue(-3.0);
    EXPECT_EQ(slider->value(), -30);
    EXPECT_NE(byText<QLabel>(&panel, "Valgus 3.0\u00b0"), nullptr);
    // Two user edits give exactly two signals. When one control updates the other, that second
    // change must not be reported as an edit of its own.
    ASSERT_EQ(angle.count(), 2);
    EXPECT_DOUBLE_EQ(angle.at(0).at(0).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(angle.at(1).at(0).toDouble(), -3.0);

    // 20° is beyond the controls' limit, so the box stops at 15.0 and the slider at 150, while the
    // label still tells the real angle of 20.0°.
    panel.setRearfootAngle(20.0);
    EXPECT_DOUBLE_EQ(spin->value(), 15.0);
    EXPECT_EQ(slider->value(), 150);
    EXPECT_NE(byText<QLabel>(&panel, "Varus 20.0\u00b0"), nullptr);
    EXPECT_EQ(angle.count(), 2) << "the tool's angle is not sent back";

    {
        // The angle is written like every other number of the language's pages.
        const ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
        // The comma applies while this scope object lives; the closing brace ends it before the
        // later checks.
        panel.setRearfootAngle(2.5);
        EXPECT_NE(byText<QLabel>(&panel, "Varus 2,5\u00b0"), nullptr);
    }

    // The angle is already neutral when the reset button is clicked, so the click has no change to
    // report and the count stays at 2.
    panel.setRearfootAngle(0.0);
    // The reset button has no text: found by its tooltip.
    for (QToolButton* button : panel.findChildren<QToolButton*>())
        if (button->toolTip() == Lang::tr("ins_align_reset_neutral"))
            button->click();
    EXPECT_EQ(angle.count(), 2) << "reset at neutral emits nothing";
    EXPECT_NE(byText<QLabel>(&panel, Lang::tr("ins_align_neutral")), nullptr);

    panel.setRearfootAngle(4.0);
    // Hiding the section puts both controls back to zero. The 4° set just before makes that
    // visible, and the unchanged count shows that the reset is silent.
    panel.setRearfootSectionVisible(false);
    EXPECT_DOUBLE_EQ(spin->value(), 0.0);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(angle.count(), 2);

    QSignalSpy activate(&panel, &InsolesAlignTool::gizmoActivateRequested);
    QSignalSpy apply(&panel, &InsolesAlignTool::gizmoApplyRequested);
    auto* fineTune = byTutorialId<QPushButton>(&panel, "tutorial.insoles.align.fineTuneButton");
    // One button serves two steps: the first click asks for the gizmo, the second applies it and
    // brings back the original button text.
    fineTune->click();
    fineTune->click();
    EXPECT_EQ(activate.count(), 1);
    EXPECT_EQ(apply.count(), 1);
    EXPECT_EQ(fineTune->text(), Lang::tr("ins_align_fine_tune"));
}

// Follows one amount through both units. With an arch height of 20 mm, 2 mm is 2 / 20 = 10
// percent, and the caption under the amount gives the value in the unit that is not selected.
TEST_F(InsolePanelsTest, ArchFillConvertsBetweenMillimetresAndPercentOfTheArchHeight)
{
    InsolesArchFillTool panel;
    QAbstractButton* percent = panel.findChild<QToolButton*>("segRight");
    EXPECT_FALSE(percent->isEnabled());
    auto* medialRow = byTutorialId<QWidget>(&panel, "tutorial.insoles.archfill.amountMedial");
    auto* spin = medialRow->findChild<QDoubleSpinBox*>();
    auto* slider = medialRow->findChild<QSlider*>();
    // Percent needs a positive height to refer to. Zero and negative heights are treated like no
    // height, so the unit button stays disabled and the label says that there is none.
    for (double height : {0.0, -4.0}) {
        panel.setArchHeight(height);
        EXPECT_FALSE(percent->isEnabled()) << height;
        EXPECT_NE(byKey<QLabel>(&panel, "ins_arch_height_none"), nullptr);
    }

    panel.setArchHeight(20.0);
    spin->setValue(2.0);
    const QString fill = Lang::tr("ins_arch_caption_fill");
    EXPECT_NE(byText<QLabel>(&panel, fill + QStringLiteral(" \u00b7 \u2248 10% of arch height")), nullptr);

    QSignalSpy params(&panel, &InsolesArchFillTool::fillParamsChanged);
    // Switching the unit converts the amount and sends it: 2.0 mm becomes 10.0 with unit 1, which
    // is percent here. The caption turns round and shows 2.00 mm.
    percent->click();
    ASSERT_EQ(params.count(), 1) << "only the medial chip is checked";
    EXPECT_EQ(params.at(0).at(0).value<InsolesArchRegion>(), InsolesArchRegion::Medial);
    const auto sent = params.at(0).at(1).value<InsolesArchFillParams>();
    EXPECT_DOUBLE_EQ(sent.amount, 10.0);
    EXPECT_EQ(sent.unit, 1);
    EXPECT_NE(byText<QLabel>(&panel, fill + QStringLiteral(" \u00b7 \u2248 2.00 mm")), nullptr);
    percent->click();
    EXPECT_EQ(params.count(), 1) << "the checked unit again changes nothing";

    // 40 percent of 20 mm would be 8 mm. Losing the height does not convert it like that: the
    // number 40 is kept and cut to the millimetre limit of 15. The spy is cleared after the edit
    // so that the count covers just the fallback.
    spin->setValue(40.0);
    params.clear();
    panel.setArchHeight(std::nullopt);
    EXPECT_DOUBLE_EQ(spin->value(), 15.0) << "back to millimetres, clamped, not rescaled";
    EXPECT_FALSE(percent->isEnabled());
    EXPECT_EQ(params.count(), 0);

    // The amount slider counts tenths of a millimetre, so -20 gives -2.0. A negative amount
    // presses into the arch instead of filling it, and the caption changes with the sign.
    slider->setValue(-20);
    EXPECT_DOUBLE_EQ(spin->value(), -2.0);
    EXPECT_NE(byKey<QLabel>(&panel, "ins_arch_caption_press"), nullptr);
    EXPECT_EQ(params.count(), 1);
}

// The medial chip starts out checked. Apply needs a region that is both checked and ready, which
// the steps below show by taking away first one condition and then the other.
TEST_F(InsolePanelsTest, ArchFillCaptionThresholdsBlendAndApplyRules)
{
    InsolesArchFillTool panel;
    auto* spin = byTutorialId<QWidget>(&panel, "tutorial.insoles.archfill.amountMedial")
                     ->findChild<QDoubleSpinBox*>();
    spin->setValue(0.1);
    EXPECT_NE(byKey<QLabel>(&panel, "ins_arch_caption_fill"), nullptr) << "0.1 mm is already a fill";

    QSignalSpy params(&panel, &InsolesArchFillTool::fillParamsChanged);
    auto* blend = byTutorialId<QSlider>(&panel, "tutorial.insoles.archfill.blendSlider");
    // The blend slider also counts in tenths: 85 is sent as a width of 8.5.
    blend->setValue(85);
    ASSERT_EQ(params.count(), 1);
    EXPECT_DOUBLE_EQ(params.at(0).at(1).value<InsolesArchFillParams>().blendWidth, 8.5);

    auto* medial = byTutorialId<QToolButton>(&panel, "tutorial.insoles.archfill.chipMedial");
    auto* lateral = byTutorialId<QToolButton>(&panel, "tutorial.insoles.archfill.chipLateral");
    auto* apply = byTutorialId<QPushButton>(&panel, "tutorial.insoles.archfill.applyButton");
    QSignalSpy enabled(&panel, &InsolesArchFillTool::regionEnabledChanged);
    panel.setRegionReady(InsolesArchRegion::Medial, true);
    EXPECT_TRUE(apply->isEnabled());
    // Medial is still ready here; unchecking its chip alone is enough to disable Apply.
    medial->click();
    EXPECT_FALSE(apply->isEnabled());
    ASSERT_EQ(enabled.count(), 1);
    EXPECT_FALSE(enabled.at(0).at(1).toBool());
    params.clear();
    blend->setValue(90);
    EXPECT_EQ(params.count(), 0) << "no region checked, nothing to send";
    lateral->click();
    panel.setRegionReady(InsolesArchRegion::Lateral, true);
    EXPECT_TRUE(apply->isEnabled());
    // Now the chip stays checked and readiness is withdrawn, the other way to lose Apply.
    panel.setRegionReady(InsolesArchRegion::Lateral, false);
    EXPECT_FALSE(apply->isEnabled());

    auto* edit = byTutorialId<QPushButton>(&panel, "tutorial.insoles.archfill.editBoundaryButton");
    QSignalSpy editing(&panel, &InsolesArchFillTool::splineEditToggled);
    // Editing switched on by the tool updates the button's state and text but does not come back
    // as a signal.
    panel.setSplineEditing(true);
    EXPECT_TRUE(edit->isChecked());
    EXPECT_EQ(edit->text(), Lang::tr("ins_arch_edit_done"));
    EXPECT_EQ(editing.count(), 0);
    panel.setRegionReady(InsolesArchRegion::Lateral, true);
    std::vector<QString> order;
    // Both handlers write into one vector, because two separate spies would count the signals
    // without showing which came first.
    QObject::connect(&panel, &InsolesArchFillTool::splineEditToggled,
        [&](bool on) { order.push_back(on ? "edit" : "stop"); });
    QObject::connect(&panel, &InsolesArchFillTool::applyRequested, [&] { order.push_back("apply"); });
    // Apply during boundary editing ends the editing first, so a listener gets "stop" before
    // "apply" and the button returns to its normal text.
    apply->click();
    EXPECT_EQ(order, (std::vector<QString> {"stop", "apply"}));
    EXPECT_EQ(edit->text(), Lang::tr("ins_arch_edit_boundary"));
}
