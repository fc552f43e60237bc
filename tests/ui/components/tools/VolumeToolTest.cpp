/*
 * Checks VolumeTool by editing its widgets and reading back its signals, getters and visible
 * state. Thickness, rim rounding, rim resolution and Apply have signals of their own, while the
 * gradient and finish-chain settings are read through getters when Apply arrives. A run is played
 * by setBusy(true), progress calls and setBusy(false), and an error is shown only after that. The
 * busy state decides whether the controls are locked and whether bar and status are visible, so
 * the order of these calls matters.
 */
#include "ui/components/tools/VolumeTool.h"

#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class VolumeToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        ortivex::measure::notifyUnitChanged();
    }
    /// The widgets the user edits; the advanced toggle is not among them.
    QList<QWidget*> editingControls() const
    {
        // One list serves both the locked check during a run and the unlocked check after a
        // failure. A new editing widget belongs here to be covered by both.
        return {tool.thicknessBox(), tool.gradientCheck(), tool.gradientMinBox(), tool.gradientMaxBox(),
            tool.gradientTransitionBox(), tool.rimRoundingBox(), tool.rimResolutionBox(), tool.finishChainCheck(),
            tool.applyButton()};
    }
    // The panel itself is never shown in these tests, so isVisible() would be false throughout;
    // isVisibleTo() tells whether the widget would appear together with the panel.
    bool shown(QWidget* w) const { return w->isVisibleTo(&tool); }

    VolumeTool tool;
};

} // namespace

TEST_F(VolumeToolTest, GradientModeSwapsTheThicknessViewAndKeepsTheValues)
{
    EXPECT_EQ(tool.thicknessBox()->text(), "3.00 mm");
    EXPECT_DOUBLE_EQ(tool.thicknessBox()->maximum(), 20.0);
    EXPECT_EQ(tool.rimRoundingBox()->value(), 0.55);
    EXPECT_EQ(tool.rimResolutionBox()->value(), 32);
    EXPECT_FALSE(shown(tool.gradientMinBox()));

    // Both modes get a value that differs from its default, so the checks after switching back can
    // tell a kept value from a reset one.
    tool.thicknessBox()->setValue(4.2);
    tool.gradientCheck()->setChecked(true);
    EXPECT_FALSE(shown(tool.thicknessBox()));
    EXPECT_TRUE(shown(tool.gradientMinBox()));
    EXPECT_EQ(tool.gradientMinBox()->text(), "Min 3.0 mm");
    EXPECT_EQ(tool.gradientMaxBox()->text(), "Max 6.0 mm");
    EXPECT_EQ(tool.gradientTransitionBox()->text(), "Transition 30 mm");
    tool.gradientMaxBox()->setValue(8.0);

    tool.gradientCheck()->setChecked(false);
    EXPECT_TRUE(shown(tool.thicknessBox()));
    EXPECT_FALSE(shown(tool.gradientTransitionBox()));
    EXPECT_DOUBLE_EQ(tool.thickness(), 4.2);
    // The gradient is off again, yet its maximum still holds the edited 8.0.
    EXPECT_DOUBLE_EQ(tool.gradientMax(), 8.0);
    EXPECT_FALSE(tool.isGradientEnabled());

    // The advanced settings open behind their toggle.
    EXPECT_FALSE(shown(tool.rimRoundingBox()));
    // The toggle only changes what is visible; the rim values checked at the top were readable
    // while hidden.
    tool.advancedToggle()->click();
    EXPECT_TRUE(shown(tool.rimRoundingBox()));
    EXPECT_EQ(tool.advancedToggle()->arrowType(), Qt::DownArrow);
}

TEST_F(VolumeToolTest, OnlyThicknessRimAndApplyAreAnnounced)
{
    QSignalSpy volume(&tool, &VolumeTool::volumeChanged);
    QSignalSpy bulge(&tool, &VolumeTool::rimBulgeChanged);
    QSignalSpy resolution(&tool, &VolumeTool::rimResolutionChanged);
    QSignalSpy apply(&tool, &VolumeTool::applyVolumeRequested);

    tool.thicknessBox()->setValue(4.5);
    tool.gradientCheck()->setChecked(true);
    tool.gradientMinBox()->setValue(2.0);
    tool.gradientTransitionBox()->setValue(50.0);
    tool.finishChainCheck()->setChecked(true);
    tool.rimRoundingBox()->setValue(1.2);
    // The box limits the input before it signals, so 100 causes one emission that carries 64.
    tool.rimResolutionBox()->setValue(100); // held at 64
    tool.applyButton()->click();

    // The gradient edits do not count as a thickness change, so only the 4.5 was announced.
    ASSERT_EQ(volume.count(), 1);
    EXPECT_DOUBLE_EQ(volume.at(0).at(0).toDouble(), 4.5);
    ASSERT_EQ(bulge.count(), 1);
    EXPECT_DOUBLE_EQ(bulge.at(0).at(0).toDouble(), 1.2);
    ASSERT_EQ(resolution.count(), 1);
    EXPECT_EQ(resolution.at(0).at(0).toInt(), 64);
    EXPECT_EQ(apply.count(), 1);
    // What the binder reads at Apply.
    EXPECT_TRUE(tool.isGradientEnabled());
    EXPECT_DOUBLE_EQ(tool.gradientMin(), 2.0);
    EXPECT_DOUBLE_EQ(tool.gradientTransition(), 50.0);
    EXPECT_TRUE(tool.isFinishChainEnabled());
}

TEST_F(VolumeToolTest, ProgressLeavesTheBusyIndicatorAloneUntilTheEnd)
{
    auto* bar = tool.progressBar();
    auto* status = tool.statusLabel();
    tool.setBusy(true);
    tool.setProgress(0, QString());
    for (QWidget* control : editingControls())
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_TRUE(tool.advancedToggle()->isEnabled());
    EXPECT_TRUE(shown(bar));
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator instead of
    // a percentage.
    EXPECT_EQ(bar->maximum(), 0);

    tool.setProgress(40, QString());
    // Neither a percentage in between nor a message may replace the busy indicator and its text.
    tool.setProgress(60, QStringLiteral("Offsetting"));
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(status->text(), "Calculating volume…");

    // Only 100 gives the bar a real range again, so it can show a full bar before the run ends.
    tool.setProgress(100, QString());
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(status->text(), "Volume: 100%");
    tool.setBusy(false);
    EXPECT_FALSE(shown(bar));
    EXPECT_FALSE(shown(status));

    // Idle: the numbers are limited and kept for the next busy phase.
    const std::vector<std::pair<int, int>> cases {{55, 55}, {-5, 0}, {250, 100}};
    // Outside a run the values are still written, limited to 0 to 100, but the label stays hidden:
    // -5 gives 0 and 250 gives 100.
    for (const auto& [percent, expected] : cases) {
        tool.setProgress(percent, QString());
        EXPECT_EQ(bar->value(), expected) << percent;
        EXPECT_EQ(status->text(), QString("Volume: %1%").arg(expected)) << percent;
        EXPECT_FALSE(shown(status));
    }
}

TEST_F(VolumeToolTest, FailureEndsWithARedMessageAndUsableControls)
{
    auto* status = tool.statusLabel();
    tool.setBusy(true);
    tool.setProgress(0, QStringLiteral("The surface has no usable wall"));
    tool.setBusy(false);
    // Comes after setBusy(false), which hides the status label; in the other order the message
    // would disappear again.
    tool.showError(QStringLiteral("The surface has no usable wall"));
    EXPECT_TRUE(shown(status));
    EXPECT_TRUE(status->wordWrap());
    EXPECT_TRUE(status->styleSheet().endsWith("color:#b91c1c;"));
    EXPECT_EQ(status->text(), "The surface has no usable wall");
    for (QWidget* control : editingControls())
        EXPECT_TRUE(control->isEnabled());

    // An empty error changes nothing; the next start takes the neutral look again.
    tool.showStatusError(QString());
    EXPECT_EQ(status->text(), "The surface has no usable wall");
    // A new run must remove the red of the last failure, or its progress text would look like an
    // error.
    tool.setBusy(true);
    EXPECT_FALSE(status->styleSheet().contains("#b91c1c"));
    EXPECT_EQ(status->text(), "Calculating volume…");
    // The shared helper accepts a null label, so this call passes by simply returning.
    showErrorText(nullptr, QStringLiteral("ignored"), QString()); // no label: nothing
}
