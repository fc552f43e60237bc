/*
 * Feeds start, delta and stop calls straight into the two display strategies and reads back the
 * state they would show, with no viewport involved. Both hold one running value for one axis: a
 * delta for another valid axis starts the sum again from that delta, and one for axis 3 changes
 * nothing. They differ in range, as the dial wraps at a full turn while the ruler keeps growing.
 * The ruler's label also depends on the stored unit setting, so the test sets that key and removes
 * it again.
 */
#include "scene/MeasurementUnits.h"
#include "viewport/RotationAngleIndicator.h"
#include "viewport/TranslationDistanceIndicator.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <vector>

namespace {

struct Delta {
    int axis;
    double value;
};

} // namespace

// The dial's value wraps into (-360, 360) keeping its sign, restarts on
// another axis and ignores axes outside 0..2.
TEST(IndicatorStrategiesTest, RotationValueLabelAndColour)
{
    struct Case {
        const char* name;
        int startAxis;
        std::vector<Delta> deltas;
        bool visible;
        int axis;
        double value;
        std::string label;
    };
    // The wrap takes off whole turns towards zero: 200 + 200 = 400 becomes 40, and -370 becomes
    // -10, not 350.
    const std::vector<Case> cases{
        {"200+200 wraps", 2, {{2, 200.0}, {2, 200.0}}, true, 2, 40.0, "40.0\xC2\xB0"},
        {"-370 keeps its sign", 0, {{0, -370.0}}, true, 0, -10.0, "-10.0\xC2\xB0"},
        {"another axis restarts", 0, {{0, 30.0}, {1, 12.5}}, true, 1, 12.5, "12.5\xC2\xB0"},
        {"axis 3 is ignored", 1, {{1, 20.0}, {3, 50.0}}, true, 1, 20.0, "20.0\xC2\xB0"},
        {"started on no axis", -1, {}, false, -1, 0.0, ""},
    };
    for (const Case& c : cases) {
        // A new strategy for each case, so no sum or axis carries over.
        TransientRotationAngleStrategy strategy;
        strategy.onRotationStarted(c.startAxis);
        for (const Delta& d : c.deltas)
            strategy.onRotationDelta(d.axis, d.value);
        const RotationAngleDisplayState s = strategy.state();
        EXPECT_EQ(s.visible, c.visible) << c.name;
        EXPECT_EQ(s.axis, c.axis) << c.name;
        EXPECT_DOUBLE_EQ(s.value, c.value) << c.name;
        EXPECT_EQ(s.label, c.label) << c.name;
    }
    TransientRotationAngleStrategy strategy;
    strategy.onRotationStarted(1);
    EXPECT_EQ(strategy.state().color, (std::array<double, 3>{0.30, 0.85, 0.35}));
    strategy.onRotationStopped();
    EXPECT_FALSE(strategy.state().visible);
    EXPECT_EQ(strategy.axis, -1);
}

// The ruler adds up without wrapping and labels the distance in the user's unit.
TEST(IndicatorStrategiesTest, TranslationValueAndLabelInTheUsersUnit)
{
    TransientTranslationDistanceStrategy strategy;
    strategy.onTranslationStarted(0);
    strategy.onTranslationDelta(0, 300.0);
    strategy.onTranslationDelta(0, 100.0);
    // Axis 3 is dropped, so the sum stays 300 + 100 = 400, which the dial would have shown as 40.
    strategy.onTranslationDelta(3, 5.0);
    EXPECT_DOUBLE_EQ(strategy.state().value, 400.0);
    strategy.onTranslationDelta(2, 12.3);
    TranslationDistanceDisplayState s = strategy.state();
    EXPECT_EQ(s.axis, 2);
    EXPECT_DOUBLE_EQ(s.value, 12.3);
    EXPECT_EQ(s.color, (std::array<double, 3>{0.30, 0.50, 0.98}));

    // Fixes the decimal separator so that the literal labels below match under any locale.
    const ortivex::measure::DecimalSeparatorScope dot(".");
    QSettings settings;
    settings.setValue("app/measurementUnit", "mm");
    EXPECT_EQ(strategy.state().label, "12.3 mm");
    settings.setValue("app/measurementUnit", "in");
    strategy.onTranslationDelta(2, 12.2 - 12.3); // 12.2 mm = 0.48 in
    EXPECT_EQ(strategy.state().label, "0.48 in");
    settings.remove("app/measurementUnit");

    strategy.onTranslationStopped();
    EXPECT_FALSE(strategy.state().visible);
    EXPECT_TRUE(strategy.state().label.empty());
}
