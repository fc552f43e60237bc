/*
 * Exercises the flange panel, which edits a list of edge regions through slider and number rows, a
 * colour button, a bending curve and a region selector. Select Edges starts the list over with one
 * default region; from then on an edit goes into the selected region and is announced by a
 * regionChanged signal that gathers quick changes into one. The tests change the widgets, read the
 * stored region back, and wait past the delay where a late signal matters. The measurement unit is
 * an application-wide setting, so the fixture puts it to millimetres before and after each test.
 */
#include "ui/components/tools/FlangeTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "support/TestUtils.h"
#include "ui/components/CurveEditorWidget.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// Indices for tool.row(); they have to match the order in which the panel numbers its rows.
constexpr int kFlare = 0;
constexpr int kCurve = 1;
constexpr int kExtension = 2;
constexpr int kWall = 3;
constexpr int kChamfer = 4;

void setUnit(const char* unit)
{
    // The setting is written before the notification, so a listener that reads it in response
    // finds the new unit.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

class FlangeToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setUnit("mm");
    }
    void TearDown() override { setUnit("mm"); }

    // Returns a copy, so call it again after each edit. It needs a selection: with none the index
    // is -1, which turns into a huge unsigned number that at() rejects.
    EdgeRegion selected() const
    {
        return tool.regions().at(static_cast<std::size_t>(tool.regionSelector()->selectedRegion()));
    }
    // Asks whether the widget would be visible if the panel were, so the tests need not open a
    // window.
    bool shown(QWidget* w) const { return w->isVisibleTo(&tool); }
    /// Waits past the 40 ms coalescing delay.
    void settle() const { testsupport::processEventsUntil([] { return false; }, 120); }

    FlangeTool tool;
};

} // namespace

TEST_F(FlangeToolTest, SelectEdgesStartsOverWithOneFullCircleRegion)
{
    EXPECT_FALSE(tool.regionSelector()->isEnabled());
    EXPECT_FALSE(tool.addRegionButton()->isEnabled());
    EXPECT_FALSE(tool.applyButton()->isEnabled());
    EXPECT_FALSE(shown(tool.regionEditor()));
    EXPECT_FALSE(shown(tool.noRegionHint()));

    // Both signals write into one list because their relative order matters: the reset region must
    // be announced before the edge selection is requested.
    std::vector<QString> order;
    QObject::connect(&tool, &FlangeTool::regionChanged, [&] { order.push_back("region"); });
    QObject::connect(&tool, &FlangeTool::selectEdgesRequested, [&] { order.push_back("select"); });
    for (int press = 0; press < 2; ++press) {
        // Enabled by hand because the button starts disabled and click() would then do nothing.
        tool.addRegionButton()->setEnabled(true);
        tool.addRegionButton()->click(); // a second press must start over, not keep this region
        // Drops what adding the region sent, leaving just the signals of the Select Edges click.
        order.clear();
        tool.selectEdgesButton()->click();
        EXPECT_EQ(order, (std::vector<QString>{"region", "select"}));
        ASSERT_EQ(tool.regions().size(), 1u);
        const EdgeRegion first = tool.regions().front();
        EXPECT_DOUBLE_EQ(first.startAngle, 0.0);
        EXPECT_DOUBLE_EQ(first.endAngle, 360.0);
        EXPECT_EQ(std::tuple(first.red, first.green, first.blue), std::tuple(59, 130, 246));
        EXPECT_EQ(std::tuple(first.flareAngle, first.curveAngle, first.extensionLength, first.wallThickness,
                      first.chamferRadius),
            std::tuple(30.0, 45.0, 6.0, 1.2, 0.6));
        EXPECT_EQ(first.bendingProfile.yMin, -15.0);
        EXPECT_TRUE(shown(tool.regionEditor()));
        EXPECT_EQ(tool.regionLabel()->text(), "Region 1");
        EXPECT_EQ(tool.colorButton()->text(), Lang::tr("choose_color"))
            << "the colour shows as colour, not numbers";
        EXPECT_TRUE(tool.colorButton()->styleSheet().contains("background-color: rgb(59, 130, 246);"));
        EXPECT_TRUE(tool.colorButton()->styleSheet().contains("color: white;"));
        // Waits out the delay in full; a delayed announcement still pending from the reset would
        // make a third entry.
        settle();
        EXPECT_EQ(order.size(), 2u); // the reset's own changes send nothing later
    }
}

TEST_F(FlangeToolTest, RegionButtonsCarryTheirSignAsAnIconOnly)
{
    // The plus and the cross are drawn as icons; the text must not repeat them.
    for (const char* language : {"en", "it", "tr"}) {
        QmlBridge::instance()->setLanguage(QString::fromLatin1(language));
        // Built after the language is set, so its texts are in that language from the start.
        FlangeTool panel;
        for (QPushButton* button : {panel.addRegionButton(), panel.deleteRegionButton()}) {
            EXPECT_FALSE(button->icon().isNull()) << language;
            EXPECT_FALSE(button->text().startsWith(QLatin1Char('+'))) << language << ' ' << button->text().toStdString();
        }
    }
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
}

TEST_F(FlangeToolTest, AddedRegionsWalkThePaletteAndDeletingLeavesNoSelection)
{
    tool.selectEdgesButton()->click();
    // Starts at the second palette colour, as the first region already has the blue. The eighth
    // addition wraps around to that blue again.
    const std::vector<std::array<int, 3>> expected {{239, 68, 68}, {34, 197, 94}, {251, 146, 60}, {168, 85, 247},
        {236, 72, 153}, {14, 165, 233}, {132, 204, 22}, {59, 130, 246}};
    for (const auto& colour : expected) {
        tool.addRegionButton()->click();
        const EdgeRegion added = tool.regions().back();
        EXPECT_EQ((std::array<int, 3>{added.red, added.green, added.blue}), colour);
        EXPECT_EQ(tool.regionSelector()->selectedRegion(), static_cast<int>(tool.regions().size()) - 1);
    }
    // Index 3 is the third added region, the orange (251, 146, 60), since index 0 belongs to the
    // region made by Select Edges.
    tool.regionSelector()->setSelectedRegion(3);
    EXPECT_TRUE(tool.colorButton()->styleSheet().contains("color: black;")); // orange is light

    const std::size_t before = tool.regions().size();
    tool.deleteRegionButton()->click();
    EXPECT_EQ(tool.regions().size(), before - 1);
    // Deleting does not move on to a neighbour: the index becomes -1, the editor gives way to the
    // hint, and the colour button loses its colour.
    EXPECT_EQ(tool.regionSelector()->selectedRegion(), -1);
    EXPECT_FALSE(shown(tool.regionEditor()));
    EXPECT_TRUE(shown(tool.noRegionHint()));
    EXPECT_FALSE(tool.deleteRegionButton()->isEnabled());
    EXPECT_EQ(tool.colorButton()->text(), "Choose Color");
    EXPECT_TRUE(tool.colorButton()->styleSheet().isEmpty());
}

// Slider positions are whole numbers counted from the row's minimum, so each row needs its own
// mapping: 45 degrees of flare is position 90, while position 0 of the curve is -120.
TEST_F(FlangeToolTest, RowsMapBetweenSliderAndValueAndStoreIntoTheRegion)
{
    tool.selectEdgesButton()->click();
    const FlangeSliderRow& flare = tool.row(kFlare);
    flare.spin->setValue(45.0);
    EXPECT_EQ(flare.slider->value(), 90);
    EXPECT_DOUBLE_EQ(selected().flareAngle, 45.0);

    const FlangeSliderRow& curve = tool.row(kCurve);
    curve.slider->setValue(0); // the far left of -120..120
    EXPECT_DOUBLE_EQ(curve.spin->value(), -120.0);
    EXPECT_DOUBLE_EQ(selected().curveAngle, -120.0);

    const FlangeSliderRow& wall = tool.row(kWall);
    // Below the minimum, so the field raises it to 0.2 and the slider rests at 0.
    wall.spin->setValue(0.1);
    EXPECT_DOUBLE_EQ(wall.spin->value(), 0.2);
    EXPECT_EQ(wall.slider->value(), 0);
    EXPECT_EQ(wall.slider->pageStep(), 11);
    wall.slider->setValue(58); // halfway: 0.2 + 5.8 / 2
    // 58 positions of 0.05 make 2.9, plus the minimum of 0.2 gives 3.1; the tolerance absorbs
    // floating-point rounding.
    EXPECT_NEAR(selected().wallThickness, 3.1, 1e-9);

    tool.fillCheck()->setChecked(true);
    EXPECT_TRUE(selected().fillTransition);

    // Loading another region shows its values without storing anything back.
    tool.addRegionButton()->click();
    // The new region brings its own defaults, a flare of 30 and no fill. Had loading them written
    // back into region 0, the 45 and 3.1 checked below would be lost.
    EXPECT_DOUBLE_EQ(flare.spin->value(), 30.0);
    EXPECT_FALSE(tool.fillCheck()->isChecked());
    tool.regionSelector()->setSelectedRegion(0);
    EXPECT_DOUBLE_EQ(flare.spin->value(), 45.0);
    EXPECT_NEAR(tool.row(kWall).spin->value(), 3.1, 1e-9);
}

TEST_F(FlangeToolTest, RegionChangesAreCoalescedAndIgnoredBeforeSelectEdges)
{
    QSignalSpy changed(&tool, &FlangeTool::regionChanged);
    tool.addRegionButton()->setEnabled(true);
    tool.addRegionButton()->click(); // before Select Edges the selector's changes are not announced
    settle();
    EXPECT_EQ(changed.count(), 0);

    tool.selectEdgesButton()->click();
    EXPECT_EQ(changed.count(), 1);
    // No events are processed between these edits, so the delay cannot run out; after settling,
    // the four arrive as one signal.
    for (double value : {10.0, 20.0, 30.0, 40.0})
        tool.row(kFlare).spin->setValue(value);
    EXPECT_EQ(changed.count(), 1);
    settle();
    EXPECT_EQ(changed.count(), 2);
}

// While the curve, extension or chamfer slider is held, the profile drops from 12 rows to 8 and
// returns on release. Flare and wall keep 12. No region is needed for this.
TEST_F(FlangeToolTest, HeldPreviewSlidersLowerTheDetailLevel)
{
    EXPECT_EQ(tool.profileConfig().rows, 12);
    for (int held : {kCurve, kExtension, kChamfer}) {
        // Marks the slider as held without simulating the mouse.
        tool.row(held).slider->setSliderDown(true);
        EXPECT_EQ(tool.flangeParameters().rows, 8) << held;
        tool.row(held).slider->setSliderDown(false);
        EXPECT_EQ(tool.profileConfig().rows, 12) << held;
    }
    for (int held : {kFlare, kWall}) {
        tool.row(held).slider->setSliderDown(true);
        EXPECT_EQ(tool.profileConfig().rows, 12) << held;
        tool.row(held).slider->setSliderDown(false);
    }
    const FlangeProfileConfig config = tool.profileConfig();
    EXPECT_EQ(std::tuple(config.edgeAngleDeg, config.taperFraction, config.chamferSegments, config.normalSmoothingPasses),
        std::tuple(35.0, 0.04, 6, 3));
}

TEST_F(FlangeToolTest, BendingCurveFollowsTheEditorAndResetsFlat)
{
    tool.selectEdgesButton()->click();
    tool.curveEditor()->setCurve(ControlCurve {{{0.0, 0.0}, {0.5, 4.0}, {1.0, 2.0}}, false, -15.0, 15.0});
    EXPECT_EQ(selected().bendingProfile.points.size(), 2u); // setCurve alone is not an edit
    // Stands in for a user's edit: the panel takes the curve over on this signal, not when
    // setCurve is called.
    Q_EMIT tool.curveEditor()->curveChanged();
    ASSERT_EQ(selected().bendingProfile.points.size(), 3u);
    EXPECT_DOUBLE_EQ(selected().bendingProfile.points[1].second, 4.0);

    QPushButton* reset = nullptr;
    // Found by its caption, which relies on the English set in SetUp.
    for (QPushButton* button : tool.findChildren<QPushButton*>())
        if (button->text() == "Reset Bending")
            reset = button;
    ASSERT_NE(reset, nullptr);
    reset->click();
    const ControlCurve flat = selected().bendingProfile;
    ASSERT_EQ(flat.points.size(), 2u);
    EXPECT_DOUBLE_EQ(flat.points[0].second, 0.0);
    EXPECT_DOUBLE_EQ(flat.points[1].second, 0.0);
}

// 12.7 mm is 0.5 inch, shown as "0.500". Only the text converts: value() and the stored region
// stay in millimetres, so a unit change cannot alter the geometry. Angle rows keep their degree
// label.
TEST_F(FlangeToolTest, UnitChangeRelabelsLengthRowsAndKeepsMillimetres)
{
    tool.selectEdgesButton()->click();
    tool.row(kExtension).spin->setValue(12.7);
    setUnit("in");
    EXPECT_EQ(tool.row(kExtension).label->text(), "Extension Length (in)");
    EXPECT_EQ(tool.row(kWall).label->text(), "Wall Thickness (in)");
    EXPECT_EQ(tool.row(kChamfer).label->text(), "Chamfer Radius (in)");
    EXPECT_EQ(tool.row(kFlare).label->text(), "Flare Angle (°)");
    EXPECT_EQ(tool.row(kExtension).spin->text(), "0.500");
    EXPECT_DOUBLE_EQ(selected().extensionLength, 12.7);
    EXPECT_DOUBLE_EQ(tool.row(kExtension).spin->value(), 12.7);
}
