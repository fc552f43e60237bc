/*
 * Drives the helmet zones panel and the helmet shell panel through their own boxes and buttons,
 * and checks the shown values and the emitted signals. The zones tests share a fixture that pins
 * language and unit, then compare all five box values at once after each edit, because one edit
 * can move later boxes. User edits push neighbouring limits, while values loaded through the
 * setters are clamped silently. The shell test builds its own panel without the fixture.
 */
#include "ui/components/tools/HelmetShellTool.h"
#include "ui/components/tools/HelmetZonesTool.h"

#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/LengthSpinBox.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>

namespace {

void useZonesUnit(const QString& unit)
{
    // The setting has to be stored before the notification goes out, so that anything refreshing
    // in response reads the new unit.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), unit);
    ortivex::measure::notifyUnitChanged();
}

class HelmetZonesToolTest : public ::testing::Test {
protected:
    // The panel's texts are looked up when it is built, before SetUp.
    static void SetUpTestSuite() { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        useZonesUnit(QStringLiteral("mm"));
    }
    // QSettings outlives the fixture, so a test that switched to inches would otherwise pass that
    // unit on to whatever runs next.
    void TearDown() override { useZonesUnit(QStringLiteral("mm")); }

    // Order is active min, active max, passive min, passive max, sigma. Exact comparison of the
    // array works because the expected numbers are multiples of 0.5, which a double holds exactly.
    std::array<double, 5> values() const
    {
        return {tool.activeMinBox()->value(), tool.activeMaxBox()->value(), tool.passiveMinBox()->value(),
            tool.passiveMaxBox()->value(), tool.sigmaBox()->value()};
    }

    HelmetZonesTool tool;
};

} // namespace

TEST_F(HelmetZonesToolTest, RaisingAValueRaisesTheZonesAfterItAndLoweringRaisesNothing)
{
    tool.activeMinBox()->setValue(3.0);
    EXPECT_EQ(values(), (std::array<double, 5> {3.0, 3.0, 6.0, 8.0, 8.0}));
    // The passive minimum must stay 0.5 above the active maximum: 3.0 + 0.5 gives 3.5. The box
    // value 6.0 already satisfies that, so only its lower limit moved.
    EXPECT_DOUBLE_EQ(tool.passiveMinBox()->minimum(), 3.5);

    // Here the push reaches the next zone: 6.0 + 0.5 lifts the passive minimum from 6.0 to 6.5,
    // and 8.0 is still high enough to stay.
    tool.activeMaxBox()->setValue(6.0);
    EXPECT_EQ(values(), (std::array<double, 5> {3.0, 6.0, 6.5, 8.0, 8.0}));
    tool.passiveMinBox()->setValue(12.0);
    EXPECT_EQ(values(), (std::array<double, 5> {3.0, 6.0, 12.0, 12.0, 8.0}));

    // Lowering relaxes the limit of the next box to 1.0 but leaves its value at 6.0, so zones
    // raised earlier do not fall back.
    tool.activeMinBox()->setValue(1.0);
    EXPECT_EQ(values(), (std::array<double, 5> {1.0, 6.0, 12.0, 12.0, 8.0}));
    EXPECT_DOUBLE_EQ(tool.activeMaxBox()->minimum(), 1.0);
}

TEST_F(HelmetZonesToolTest, StoredParametersAreShownAsTheyAreWithoutSignals)
{
    tool.activeMinBox()->setValue(4.0); // the user had raised the minimums
    QSignalSpy apply(&tool, &HelmetZonesTool::zonesApplyRequested);
    QSignalSpy colours(&tool, &HelmetZonesTool::zoneColorsToggled);
    QSignalSpy changed(tool.activeMaxBox(), &LengthSpinBox::valueChanged);

    // The edit above left the active maximum with a lower limit of 4.0. The setter must relax such
    // limits before writing, or the stored 2.0 would be held at 4.0.
    tool.setZoneParameters(1.0, 2.0, 5.0, 7.0, 4.0);
    EXPECT_EQ(values(), (std::array<double, 5> {1.0, 2.0, 5.0, 7.0, 4.0}));
    EXPECT_EQ(changed.count(), 0);

    // 9.0 stops at the ceiling 6.0, the passive minimum 2.0 rises to 6.0 + 0.5 = 6.5, the passive
    // maximum 1.0 rises to that same 6.5, and sigma 30.0 stops at 20.0.
    tool.setZoneParameters(1.0, 9.0, 2.0, 1.0, 30.0); // out of range and out of order
    EXPECT_EQ(values(), (std::array<double, 5> {1.0, 6.0, 6.5, 6.5, 20.0}));
    EXPECT_EQ(apply.count() + colours.count() + changed.count(), 0);
}

TEST_F(HelmetZonesToolTest, ApplySendsTheBoxValuesAndTheLegendFollowsTheUnit)
{
    QSignalSpy apply(&tool, &HelmetZonesTool::zonesApplyRequested);
    tool.applyZonesButton()->click();
    // Must be an ASSERT: with no emission, first() below would read from an empty list.
    ASSERT_EQ(apply.count(), 1);
    const QList<QVariant> args = apply.first();
    EXPECT_EQ((std::array<double, 5> {args[0].toDouble(), args[1].toDouble(), args[2].toDouble(),
                  args[3].toDouble(), args[4].toDouble()}),
        (std::array<double, 5> {1.5, 2.5, 6.0, 8.0, 8.0}));
    EXPECT_TRUE(tool.showColorsCheck()->isChecked());

    EXPECT_EQ(tool.legendLowLabel()->text(), "1.5 mm · contact / hold (orange)");
    EXPECT_EQ(tool.legendHighLabel()->text(), "8.0 mm · growth space (blue)");
    // No box is touched here; the labels have to rewrite themselves on the unit notification. 1.5
    // / 25.4 is about 0.059, shown as 0.06, and 8.0 / 25.4 is about 0.315, shown as 0.31.
    useZonesUnit(QStringLiteral("in"));
    EXPECT_EQ(tool.legendLowLabel()->text(), "0.06 in · contact / hold (orange)");
    EXPECT_EQ(tool.legendHighLabel()->text(), "0.31 in · growth space (blue)");
    EXPECT_TRUE(tool.zonesHintLabel()->text().contains(" in")) << tool.zonesHintLabel()->text().toStdString();
}

TEST(HelmetShellToolTest, ThicknessesAreClampedAndButtonsSendTheirValues)
{
    HelmetShellTool tool;
    QSignalSpy offset(&tool, &HelmetShellTool::offsetRequested);
    QSignalSpy build(&tool, &HelmetShellTool::shellBuildRequested);
    QSignalSpy trim(&tool, &HelmetShellTool::trimGenerateRequested);

    tool.offsetButton()->click();
    tool.buildButton()->click();
    tool.trimButton()->click();
    ASSERT_EQ(offset.count(), 1);
    ASSERT_EQ(build.count(), 1);
    EXPECT_DOUBLE_EQ(offset.first()[0].toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(build.first()[0].toDouble(), 4.0);
    EXPECT_EQ(trim.count(), 1);

    // 20.0 is held at the liner ceiling 13.0 and 2.0 at the wall floor 3.0. The counts stay at 1,
    // so loading thicknesses does not ask for an offset or a build.
    tool.setThicknesses(20.0, 2.0);
    EXPECT_DOUBLE_EQ(tool.linerThicknessBox()->value(), 13.0);
    EXPECT_DOUBLE_EQ(tool.wallThicknessBox()->value(), 3.0);
    EXPECT_EQ(offset.count(), 1);
    EXPECT_EQ(build.count(), 1);
}
