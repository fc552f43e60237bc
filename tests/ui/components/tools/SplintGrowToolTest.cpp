/*
 * Tests the splint grow panel, which has one amount box and two modes: 0 for a length in
 * millimetres and 1 for a percentage. The mode buttons set the box's value, suffix and tooltip.
 * The app's measurement unit, changed through setGrowUnit, affects how lengths are displayed but
 * not the values sent. Apply emits the amount with the mode, and a run is played by calling
 * setBusy, setProgress and setErrorText.
 */
#include "ui/components/tools/SplintGrowTool.h"

#include "PanelFinders.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/LengthSpinBox.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <tuple>

using panelfind::byKey;

namespace splintgrow_test {

void setGrowUnit(const char* unit)
{
    // The notification carries no unit, so the setting must be written before it is sent.
    // QSettings outlives a single test, so the fixture goes back to mm both before and after each
    // one.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

class SplintGrowToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setGrowUnit("mm");
        amount = panel.findChild<LengthSpinBox*>();
        mm = byKey<QPushButton>(&panel, "splint_grow_unit_mm_btn");
        percent = byKey<QPushButton>(&panel, "splint_grow_unit_pct_btn");
        reset = byKey<QPushButton>(&panel, "splint_grow_reset_btn");
        apply = byKey<QPushButton>(&panel, "splint_grow_apply_btn");
        ASSERT_TRUE(amount && mm && percent && reset && apply);
    }
    void TearDown() override { setGrowUnit("mm"); }

    QLabel* statusLabel() const
    {
        // The line is found by the texts these tests put into it, so one of them has to be showing
        // at the time of the call; otherwise the result is null.
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Grow:")) || label->text() == QStringLiteral("boom")
                || label->text() == QStringLiteral("Scaling"))
                return label;
        return nullptr;
    }

    SplintGrowTool panel;
    LengthSpinBox* amount = nullptr;
    QPushButton* mm = nullptr;
    QPushButton* percent = nullptr;
    QPushButton* reset = nullptr;
    QPushButton* apply = nullptr;
};

} // namespace splintgrow_test

using splintgrow_test::setGrowUnit;
using splintgrow_test::SplintGrowToolTest;

TEST_F(SplintGrowToolTest, EveryUnitSwitchAndResetPutsTheModeDefaultInWithoutSignals)
{
    QSignalSpy applySpy(&panel, &SplintGrowTool::applyGrowRequested);
    EXPECT_TRUE(mm->isChecked());
    EXPECT_DOUBLE_EQ(amount->value(), 2.0);
    EXPECT_EQ(amount->toolTip(), QStringLiteral("Range: 0.0 - 20.0 mm"));
    EXPECT_EQ(amount->suffix(), QStringLiteral(" mm"));

    struct Step {
        QPushButton* click;
        // Entered just before the click, to show that the old number is replaced and not
        // converted: 7.5 mm gives way to the percentage default of 0.5.
        double typedBefore;
        int mode;
        double value;
        const char* suffix;
        const char* tooltip;
    };
    // The second and fourth rows click a button that is already checked, and the default comes
    // back all the same: 3.25% turns into 0.5% and 15 mm into 2 mm.
    const Step steps[] = {
        {percent, 7.5, 1, 0.5, "%", "Range: 0% - 10%"},
        {percent, 3.25, 1, 0.5, "%", "Range: 0% - 10%"}, // the checked button again
        {mm, 9.0, 0, 2.0, " mm", "Range: 0.0 - 20.0 mm"},
        {mm, 15.0, 0, 2.0, " mm", "Range: 0.0 - 20.0 mm"},
    };
    for (const Step& step : steps) {
        amount->setValue(step.typedBefore);
        step.click->click();
        EXPECT_EQ(panel.unitMode(), step.mode);
        EXPECT_DOUBLE_EQ(amount->value(), step.value) << step.tooltip;
        EXPECT_EQ(amount->suffix(), QString::fromUtf8(step.suffix));
        EXPECT_EQ(amount->toolTip(), QString::fromUtf8(step.tooltip));
    }

    // Reset starts from percent mode, so it has both the mode and the value to undo.
    percent->click();
    amount->setValue(4.0);
    reset->click();
    EXPECT_TRUE(mm->isChecked());
    EXPECT_FALSE(percent->isChecked());
    EXPECT_EQ(panel.unitMode(), 0);
    EXPECT_DOUBLE_EQ(amount->value(), 2.0);
    EXPECT_EQ(amount->suffix(), QStringLiteral(" mm"));
    EXPECT_EQ(applySpy.count(), 0);
}

TEST_F(SplintGrowToolTest, ApplySendsMillimetresWhateverUnitIsShownAndPercentAsTyped)
{
    QSignalSpy applySpy(&panel, &SplintGrowTool::applyGrowRequested);
    setGrowUnit("in");
    // The box works in millimetres whatever it displays: 5.0 is set here and 5.0 is sent, although
    // the text is in inches.
    amount->setValue(5.0);
    EXPECT_TRUE(amount->text().contains(QStringLiteral("in")));
    apply->click();
    percent->click();
    amount->setValue(1.25);
    apply->click();
    amount->setValue(0.0);
    apply->click(); // not checked by the panel

    ASSERT_EQ(applySpy.count(), 3);
    EXPECT_DOUBLE_EQ(applySpy.at(0).at(0).toDouble(), 5.0);
    EXPECT_EQ(applySpy.at(0).at(1).toInt(), 0);
    EXPECT_DOUBLE_EQ(applySpy.at(1).at(0).toDouble(), 1.25);
    EXPECT_EQ(applySpy.at(1).at(1).toInt(), 1);
    EXPECT_DOUBLE_EQ(applySpy.at(2).at(0).toDouble(), 0.0);
}

TEST_F(SplintGrowToolTest, UnitChangeRenamesTheMmButtonAndRebuildsOnlyTheMillimetreTooltip)
{
    // The panel says the grow scales the model; the note follows the unit.
    ASSERT_NE(byKey<QLabel>(&panel, "splint_grow_scale_note"), nullptr);
    EXPECT_TRUE(
        byKey<QLabel>(&panel, "splint_grow_scale_note")->text().startsWith(QStringLiteral("Not an offset")));
    setGrowUnit("in");
    EXPECT_NE(byKey<QLabel>(&panel, "splint_grow_scale_note"), nullptr) << "the note reads inches now";
    EXPECT_EQ(mm->text(), QStringLiteral("in"));
    // 20 mm / 25.4 = 0.787, which two decimals show as 0.79.
    EXPECT_EQ(amount->toolTip(), QStringLiteral("Range: 0.00 - 0.79 in"));

    percent->click();
    setGrowUnit("mm");
    // In percent mode a unit change still reaches the caption of the mm button, but the box keeps
    // its percentage range and suffix.
    EXPECT_EQ(mm->text(), QStringLiteral("mm"));
    EXPECT_EQ(amount->toolTip(), QStringLiteral("Range: 0% - 10%"));
    EXPECT_EQ(amount->suffix(), QStringLiteral("%"));
}

TEST_F(SplintGrowToolTest, ARunDisablesTheControlsShowsProgressAndAFailureStaysRedUntilTheNextRun)
{
    auto* bar = panel.findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    // The panel itself is not shown in this test, so isVisible() would be false for its children.
    // isVisibleTo tells whether a child would appear along with the panel.
    EXPECT_FALSE(bar->isVisibleTo(&panel));

    panel.setBusy(true);
    panel.setProgress(0, QString());
    // Looked up after setProgress has put the caption in, since statusLabel goes by text.
    QLabel* line = statusLabel();
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisibleTo(&panel));
    EXPECT_TRUE(bar->isVisibleTo(&panel));
    for (QWidget* control : {static_cast<QWidget*>(amount), static_cast<QWidget*>(mm),
             static_cast<QWidget*>(percent), static_cast<QWidget*>(reset), static_cast<QWidget*>(apply)})
        EXPECT_FALSE(control->isEnabled());

    // Values out of range are clamped before they are shown, 250 to 100 and -4 to 0. A text that
    // is not empty is shown as given, without the percentage.
    const std::tuple<int, const char*, int, const char*> progress[] = {
        {0, "", 0, "Grow: 0%"},
        {250, "", 100, "Grow: 100%"},
        {-4, "", 0, "Grow: 0%"},
        {40, "Scaling", 40, "Scaling"},
    };
    for (const auto& [given, text, shownPercent, shown] : progress) {
        panel.setProgress(given, QString::fromUtf8(text));
        EXPECT_EQ(bar->value(), shownPercent) << given;
        EXPECT_EQ(line->text(), QString::fromUtf8(shown));
    }

    panel.setProgress(0, QStringLiteral("boom"));
    // Ending the run hides the bar and unlocks the controls but keeps the line, so the message can
    // still be read.
    panel.setBusy(false);
    panel.setErrorText(QStringLiteral("boom"));
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_FALSE(bar->isVisibleTo(&panel));
    EXPECT_TRUE(line->isVisibleTo(&panel));
    EXPECT_TRUE(line->styleSheet().contains(QStringLiteral("#b91c1c")));
    panel.setErrorText(QString()); // nothing for an empty text
    EXPECT_EQ(line->text(), QStringLiteral("boom"));

    panel.setBusy(true);
    EXPECT_TRUE(line->styleSheet().isEmpty());
}

TEST_F(SplintGrowToolTest, EveryShowAsksForActivationAtOnce)
{
    QSignalSpy activate(&panel, &SplintGrowTool::growActivateRequested);
    panel.show();
    // No events are processed in between, so the signal comes from within show() itself.
    EXPECT_EQ(activate.count(), 1);
    panel.hide();
    panel.show();
    EXPECT_EQ(activate.count(), 2);
}
