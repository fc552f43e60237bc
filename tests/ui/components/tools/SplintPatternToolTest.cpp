/*
 * Drives a real SplintPatternTool through its widgets and public slots and checks what comes out:
 * emitted signals, label texts and enabled states. The panel is built first and then switched to
 * English and millimetres, because the expected texts are English and carry lengths. Clicks and
 * value changes play the user, while direct slot calls play the answers of the rest of the
 * program. The unit lives in the application settings, outside the panel, so it is put back after
 * each test.
 */
#include "ui/components/tools/SplintPatternTool.h"

#include "PanelFinders.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

using panelfind::byKey;
using panelfind::byText;
using panelfind::shownIn;

namespace splintpattern_test {

// The setting is stored before the notification goes out, so a listener that reads the setting
// finds the new unit.
void setPatternUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

class SplintPatternToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setPatternUnit("mm");
        // The tests pick sliders by index, so they depend on the order of the panel's children.
        // The count check below notices a missing slider, but not a swapped pair.
        sliders = panel.findChildren<QSlider*>(); // spacing, border, width, height
        shape = panel.findChild<QComboBox*>();
        autoSize = panel.findChild<QCheckBox*>();
        whole = byKey<QPushButton>(&panel, "splint_pattern_generate_whole_btn");
        curves = byKey<QPushButton>(&panel, "splint_pattern_generate_region_btn");
        clearSplines = byKey<QPushButton>(&panel, "splint_pattern_clear_splines_btn");
        region = byKey<QPushButton>(&panel, "splint_pattern_generate_region_pattern_btn");
        apply = byKey<QPushButton>(&panel, "splint_pattern_apply_btn");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use these
        // pointers without checking them again.
        ASSERT_EQ(sliders.size(), 4);
        ASSERT_TRUE(shape && autoSize && whole && curves && clearSplines && region && apply);
    }
    void TearDown() override { setPatternUnit("mm"); }

    // The state text changes during a test, so the label is found by its style sheet, which has to
    // stay equal to infoStyle. Without a match the result is an empty string and the comparison in
    // the test fails.
    QString stateText() const
    {
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->styleSheet() == infoStyle)
                return label->text();
        return {};
    }

    // Must stay declared above infoStyle, whose initialiser searches this panel: members are
    // initialised in declaration order.
    SplintPatternTool panel;
    QList<QSlider*> sliders;
    QComboBox* shape = nullptr;
    QCheckBox* autoSize = nullptr;
    QPushButton* whole = nullptr;
    QPushButton* curves = nullptr;
    QPushButton* clearSplines = nullptr;
    QPushButton* region = nullptr;
    QPushButton* apply = nullptr;
    QString infoStyle = byKey<QLabel>(&panel, "splint_pattern_status_none")->styleSheet();
};

} // namespace splintpattern_test

using splintpattern_test::setPatternUnit;
using splintpattern_test::SplintPatternToolTest;

TEST_F(SplintPatternToolTest, GenerateButtonsSendTheParametersWithZeroSizesWhileAutomatic)
{
    EXPECT_EQ(shape->currentData().toInt(), 0);
    EXPECT_FALSE(shownIn(&panel, sliders[2]));
    EXPECT_FALSE(region->isEnabled());
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_TRUE(byText<QLabel>(&panel, QStringLiteral("Point Spacing: 3.00 mm")));
    QSignalSpy wholeSpy(&panel, &SplintPatternTool::generatePatternForWholeObjectRequested);
    QSignalSpy curvesSpy(&panel, &SplintPatternTool::generateRegionCurvesRequested);
    QSignalSpy regionSpy(&panel, &SplintPatternTool::generateRegionPatternRequested);

    whole->click();
    autoSize->setChecked(false);
    EXPECT_TRUE(shownIn(&panel, sliders[2]));
    // The signal carries the entry's data, not its index: index 3 arrives as 6 below.
    shape->setCurrentIndex(3);
    // The width slider counts tenths of a millimetre, so 45 means 4.5 mm. The border slider counts
    // whole ones: its 7 is sent as 7.0.
    sliders[2]->setValue(45);
    EXPECT_TRUE(byText<QLabel>(&panel, QStringLiteral("Width: 4.50 mm")));
    whole->click();
    sliders[1]->setValue(7);
    curves->click();
    // The region button is disabled until curves exist, and click() does nothing on a disabled
    // button, so regionSpy would stay empty without this call.
    panel.onRegionSplinesGenerated(4);
    region->click();

    ASSERT_EQ(wholeSpy.count(), 2);
    const QList<QVariant> automatic = wholeSpy.at(0);
    EXPECT_EQ(automatic, (QList<QVariant> {3.0, 0.0, 0, 0.0, 0.0}));
    // With automatic sizing off, the untouched height arrives as 3.0 instead of 0.0.
    EXPECT_EQ(wholeSpy.at(1), (QList<QVariant> {3.0, 0.0, 6, 4.5, 3.0}));
    ASSERT_EQ(curvesSpy.count(), 1);
    EXPECT_DOUBLE_EQ(curvesSpy.at(0).at(0).toDouble(), 7.0);
    ASSERT_EQ(regionSpy.count(), 1);
    EXPECT_EQ(regionSpy.at(0), (QList<QVariant> {3.0, 7.0, 6, 4.5, 3.0}));
}

TEST_F(SplintPatternToolTest, TheStateBoxFollowsCurvesAndAGeneratedPatternThatStaysGenerated)
{
    QSignalSpy cleared(&panel, &SplintPatternTool::clearSplinesRequested);
    EXPECT_EQ(
        stateText(), QStringLiteral("No pattern generated yet — start with one of the 'Generate' buttons"));

    panel.onRegionSplinesGenerated(4);
    EXPECT_EQ(stateText(), QStringLiteral("Region pattern ready (4 splines) — press Apply"));
    EXPECT_TRUE(region->isEnabled());
    EXPECT_FALSE(apply->isEnabled());

    // A failed run as the panel sees it: the progress never reaches 100, and a message alone must
    // not count as a result.
    panel.setPatternBusy(true);
    panel.setPatternProgress(0, QStringLiteral("Pattern: 0%"));
    panel.setPatternProgress(0, QStringLiteral("failed"));
    panel.setPatternBusy(false);
    EXPECT_FALSE(panel.patternGenerated()); // a failed run changes nothing

    panel.setPatternBusy(true);
    // Reaching 100 marks the pattern as generated. The curves from above are still there, so the
    // state text names both.
    panel.setPatternProgress(100, QStringLiteral("done"));
    panel.setPatternBusy(false);
    EXPECT_EQ(stateText(), QStringLiteral("Region + whole-surface pattern ready — press Apply"));
    EXPECT_TRUE(apply->isEnabled());

    // The panel forgets its curves on the click itself, without waiting for an answer, but keeps
    // the generated pattern. That is why Apply stays usable while the region button goes off.
    clearSplines->click();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(stateText(), QStringLiteral("Whole-surface pattern ready — press Apply"));
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_FALSE(region->isEnabled());

    panel.setPatternProgress(0, QString()); // a later run does not forget it
    EXPECT_TRUE(panel.patternGenerated());
}

TEST_F(SplintPatternToolTest, BusyLeavesTheCurveButtonsClickableAndProgressTextsAreClamped)
{
    // Curves and a finished pattern enable the region and Apply buttons first; otherwise they
    // would be disabled anyway and the busy check would prove nothing about them.
    panel.onRegionSplinesGenerated(2);
    panel.setPatternProgress(100, QString());
    // Member function pointers let the same checks run for generating and for applying, which
    // differ only in their slots and their status prefix.
    struct Run {
        void (SplintPatternTool::*busy)(bool);
        void (SplintPatternTool::*progress)(int, const QString&);
        const char* statusAt130;
    };
    const Run runs[] = {
        {&SplintPatternTool::setPatternBusy, &SplintPatternTool::setPatternProgress, "Pattern: 100%"},
        {&SplintPatternTool::setApplyBusy, &SplintPatternTool::setApplyProgress, "Applying: 100%"},
    };
    for (const Run& run : runs) {
        (panel.*run.busy)(true);
        for (QWidget* w : {static_cast<QWidget*>(whole), static_cast<QWidget*>(region),
                 static_cast<QWidget*>(apply), static_cast<QWidget*>(shape), static_cast<QWidget*>(autoSize),
                 static_cast<QWidget*>(sliders[0])})
            EXPECT_FALSE(w->isEnabled()) << run.statusAt130;
        EXPECT_TRUE(curves->isEnabled() && clearSplines->isEnabled());
        (panel.*run.progress)(130, QString());
        // 130 is cut to 100, and with an empty message the panel writes its own prefix and
        // percentage.
        QLabel* status = byText<QLabel>(&panel, QString::fromUtf8(run.statusAt130));
        ASSERT_TRUE(status) << run.statusAt130;
        EXPECT_TRUE(shownIn(&panel, status));
        (panel.*run.busy)(false);
        EXPECT_FALSE(shownIn(&panel, status));
        EXPECT_TRUE(whole->isEnabled() && region->isEnabled() && apply->isEnabled());
    }
    panel.setApplyProgress(0, QString());
    EXPECT_TRUE(byText<QLabel>(&panel, QStringLiteral("Applying: 0%")));
}

TEST_F(SplintPatternToolTest, UnitChangeRewritesTheLengthLabelsAndTooltips)
{
    // 3 mm / 25.4 = 0.118, shown with two decimals as 0.12.
    setPatternUnit("in");
    EXPECT_TRUE(byText<QLabel>(&panel, QStringLiteral("Point Spacing: 0.12 in")));
    EXPECT_TRUE(sliders[0]->toolTip().contains(QStringLiteral("in")));
    // A leftover opening of the placeholder would mean that the length was not filled into the
    // translated text.
    EXPECT_FALSE(sliders[0]->toolTip().contains(QStringLiteral("{len")));
}

TEST_F(SplintPatternToolTest, EveryShowAsksForActivationOnTheNextTurn)
{
    QSignalSpy activate(&panel, &SplintPatternTool::patternActivateRequested);
    panel.show();
    // Nothing may be emitted from inside show(); the request arrives once the event loop runs.
    EXPECT_EQ(activate.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(activate.count(), 1);
}
