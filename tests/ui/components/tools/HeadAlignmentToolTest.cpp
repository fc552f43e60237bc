/*
 * Checks the head alignment panel: a guide that leads through three landmarks, a midline warning,
 * a marker size slider and toggle buttons for alignment aids. Clicking a landmark button selects
 * it and requests a marker, and onMarkerPlaced then records it, clears the buttons and moves the
 * guide on. The tests read the guide text, the placed list and the signals, and also listen on the
 * event bus, where some toggles are published too. Language, unit and bus are shared by the whole
 * process, so tests that change them put them back. A last test looks at the panel inside the
 * toolbox.
 */
#include "ui/components/tools/HeadAlignmentTool.h"

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/HeadSlicerTool.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <utility>

namespace {

void setUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

// Collects the first argument of each recorded signal in sending order, so a whole sequence of
// requests can be compared at once.
QList<int> requested(const QSignalSpy& spy)
{
    QList<int> out;
    for (const auto& args : spy)
        out << args.at(0).toInt();
    return out;
}

// Sets language and unit before each test, because the expected texts are English and in
// millimetres; the unit is put back afterwards as it lives in the application settings.
class HeadAlignmentToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setUnit("mm");
    }
    void TearDown() override { setUnit("mm"); }

    // Plays one full placement. The button must be unchecked beforehand, or the click would
    // deselect the landmark; this holds for repeated calls because onMarkerPlaced clears the
    // buttons.
    void place(int type)
    {
        tool.landmarkButton(type)->click();
        tool.onMarkerPlaced();
    }
    // Decodes the text as UTF-8, since the expected strings contain a curly apostrophe and a long
    // dash.
    bool guideNames(const char* name) const { return tool.placementGuideText().contains(QString::fromUtf8(name)); }

    HeadAlignmentTool tool;
};

} // namespace

// Type 3 is the left ear, 4 the right ear and 5 the nasion. The guide names the first of them in
// that order that is not placed yet, whatever order the user works in.
TEST_F(HeadAlignmentToolTest, GuideFollowsTheLandmarkSequence)
{
    QSignalSpy markers(&tool, &HeadAlignmentTool::HeadMarkerRequested);
    EXPECT_TRUE(tool.placementGuideText().startsWith("Next marker: <b>Patient’s LEFT ear"));

    // Clicking the checked button again unchecks it and asks for nothing.
    tool.landmarkButton(3)->click();
    EXPECT_EQ(tool.selectedMarker(), 3);
    EXPECT_TRUE(tool.placementGuideText().startsWith("<b>Patient’s LEFT ear"));
    EXPECT_TRUE(guideNames("Role: TN reference plane — Pitch"));
    tool.landmarkButton(3)->click();
    EXPECT_EQ(tool.selectedMarker(), -1);
    EXPECT_TRUE(tool.placementGuideText().startsWith("Next marker:"));

    // Choosing another landmark unchecks the first one.
    tool.landmarkButton(3)->click();
    tool.landmarkButton(5)->click();
    EXPECT_FALSE(tool.landmarkButton(3)->isChecked());
    EXPECT_TRUE(tool.landmarkButton(5)->isChecked());
    // The 6 comes from unchecking landmark 3. Going straight from 3 to 5 sends just the 5, with no
    // 6 in between.
    EXPECT_EQ(requested(markers), (QList<int>{3, 6, 3, 5}));

    // The nasion first: the left ear is still next, and the buttons clear.
    tool.onMarkerPlaced();
    EXPECT_EQ(tool.placedMarkers(), QList<int>{5});
    EXPECT_FALSE(tool.landmarkButton(5)->isChecked());
    // Placing a marker also ends the request, so whoever listens stops waiting for another click
    // on the head.
    EXPECT_EQ(markers.last().at(0).toInt(), HeadAlignmentTool::kNoMarker);
    EXPECT_TRUE(guideNames("Next marker: <b>Patient’s LEFT ear"));

    place(3);
    place(3); // a second placement of the same landmark is not listed again
    EXPECT_EQ(tool.placedMarkers(), (QList<int>{5, 3}));
    EXPECT_TRUE(guideNames("Next marker: <b>Patient’s RIGHT ear"));
    place(4);
    EXPECT_TRUE(tool.placementGuideText().startsWith("✓ <b>All markers placed.</b>"));

    // Reselecting a placed landmark shows its own texts, then all placed again.
    tool.landmarkButton(5)->click();
    EXPECT_TRUE(guideNames("Role: Front direction + midline (Yaw)"));
    tool.onMarkerPlaced();
    // Placing the nasion again keeps its old position at the front of the list.
    EXPECT_EQ(tool.placedMarkers(), (QList<int>{5, 3, 4}));
    EXPECT_TRUE(tool.placementGuideText().startsWith("✓"));
}

TEST_F(HeadAlignmentToolTest, ClearingReturnsToTheFirstLandmark)
{
    QSignalSpy reset(&tool, &HeadAlignmentTool::resetMarkersRequested);
    place(3);
    tool.landmarkButton(4)->click();
    tool.setMidlineWarning(true, 20.0);
    // Resets the panel alone: marks, selection and warning go, but no signal is sent. The reset
    // button further down clears the list as well and does send the request.
    tool.resetPlacementGuide();
    EXPECT_EQ(reset.size(), 0);
    EXPECT_TRUE(tool.placedMarkers().isEmpty());
    EXPECT_FALSE(tool.landmarkButton(4)->isChecked());
    EXPECT_FALSE(tool.midlineWarningShown());
    EXPECT_TRUE(guideNames("Next marker: <b>Patient’s LEFT ear"));

    place(3);
    tool.resetMarkersButton()->click();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_TRUE(tool.placedMarkers().isEmpty());
}

TEST_F(HeadAlignmentToolTest, MarkersFromAReplayedHistoryCountAsPlaced)
{
    QSignalSpy markers(&tool, &HeadAlignmentTool::HeadMarkerRequested);
    // Duplicates are dropped and the first arrival counts, so {5, 3, 4, 3} becomes {5, 3, 4}.
    tool.setPlacedMarkers({5, 3, 4, 3});
    EXPECT_EQ(tool.placedMarkers(), (QList<int> {5, 3, 4}));
    EXPECT_TRUE(tool.placementGuideText().startsWith("✓ <b>All markers placed.</b>"));

    // The given list replaces the old one instead of being merged, which is how a marker can
    // disappear again.
    tool.setPlacedMarkers({5, 4}); // an undo took the left ear back
    EXPECT_TRUE(guideNames("Next marker: <b>Patient’s LEFT ear"));

    tool.landmarkButton(4)->click(); // a selection in progress keeps its own texts
    // The list is complete now, yet the guide stays with the selected right ear and does not
    // announce that all are placed.
    tool.setPlacedMarkers({5, 4, 3});
    EXPECT_EQ(tool.selectedMarker(), 4);
    EXPECT_TRUE(guideNames("<b>Patient’s RIGHT ear"));
    EXPECT_EQ(markers.size(), 1); // only the click asked for anything
}

TEST_F(HeadAlignmentToolTest, MidlineWarningFollowsTheUnitWhileShown)
{
    EXPECT_FALSE(tool.midlineWarningShown());
    tool.setMidlineWarning(true, 4.26);
    EXPECT_TRUE(tool.midlineWarningShown());
    EXPECT_TRUE(tool.midlineWarningText().contains("(ear distance difference 4.26 mm)"));
    EXPECT_TRUE(tool.midlineWarningText().contains("\"Between the Eyes\""));
    setUnit("in");
    // 4.26 mm divided by 25.4 is about 0.168, shown as 0.17.
    EXPECT_TRUE(tool.midlineWarningText().contains("(ear distance difference 0.17 in)"));

    // When hiding, the number passed along is ignored, so the last shown difference of 4.26
    // remains.
    tool.setMidlineWarning(false, 99.0);
    EXPECT_FALSE(tool.midlineWarningShown());
    EXPECT_DOUBLE_EQ(tool.midlineDifferenceMm(), 4.26);
    setUnit("mm");
    EXPECT_FALSE(tool.midlineWarningShown());
    EXPECT_TRUE(tool.midlineWarningText().contains("0.17 in")); // hidden text is left alone
}

// A click aimed at Align lands on Align: the guide and the midline warning
// change their length as the markers come, and no button moves meanwhile.
TEST_F(HeadAlignmentToolTest, ButtonsHoldStillWhileTheGuideAndWarningChange)
{
    // A shown panel of fixed size gets a real layout, without which the button positions would
    // mean nothing.
    tool.resize(320, 1600);
    tool.show();
    QCoreApplication::processEvents();
    const auto buttonsAt = [&] {
        QCoreApplication::processEvents(); // the layout settles
        return std::pair(tool.alignButton()->geometry(), tool.axesButton()->geometry());
    };
    const auto start = buttonsAt();
    // The guide text changes with each marker and ends in the "all placed" message, so texts of
    // different length are covered.
    for (int type : {3, 4, 5}) {
        place(type);
        EXPECT_EQ(buttonsAt(), start) << "after marker " << type;
    }
    tool.setMidlineWarning(true, 4.26);
    EXPECT_EQ(buttonsAt(), start) << "with the midline warning";
    tool.setMidlineWarning(false, 0.0);
    EXPECT_EQ(buttonsAt(), start);
}

// The slider holds whole numbers, ten to one unit of size, so position 45 stands for 4.5.
TEST_F(HeadAlignmentToolTest, MarkerSizeSliderScalesByTen)
{
    QSignalSpy size(&tool, &HeadAlignmentTool::markerSizeChanged);
    EXPECT_EQ(tool.markerSizeLabel()->text(), "Size: 3.0");
    EXPECT_EQ(tool.markerSizeSlider()->value(), 30);
    struct Case { int value; double size; const char* label; };
    // Each value differs from the one before, starting from 30, because a slider sends nothing
    // when set to the value it already has. That makes exactly three signals.
    for (const Case& c : {Case {100, 10.0, "Size: 10.0"}, Case {10, 1.0, "Size: 1.0"}, Case {45, 4.5, "Size: 4.5"}}) {
        tool.markerSizeSlider()->setValue(c.value);
        EXPECT_DOUBLE_EQ(tool.markerSize(), c.size);
        EXPECT_EQ(tool.markerSizeLabel()->text(), c.label);
        EXPECT_DOUBLE_EQ(size.last().at(0).toDouble(), c.size);
    }
    EXPECT_EQ(size.size(), 3);

    // The size is written with the interface language's decimal separator.
    QmlBridge::instance()->setLanguage(QStringLiteral("it"));
    tool.markerSizeSlider()->setValue(25);
    EXPECT_EQ(tool.markerSizeLabel()->text(), "Dimensione: 2,5");
    // The language outlives the test, so it is set back here.
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
}

TEST_F(HeadAlignmentToolTest, AidTogglesSignalPublishAndResetSilently)
{
    QSignalSpy align(&tool, &HeadAlignmentTool::HeadAlignmentRequested);
    QSignalSpy axes(&tool, &HeadAlignmentTool::ShowCoordinateAxesRequested);
    QSignalSpy translate(&tool, &HeadAlignmentTool::translateModeToggled);
    QSignalSpy rings(&tool, &HeadAlignmentTool::rotationRingsToggled);

    // Without a bus the signals still go out.
    tool.axesButton()->click();
    EXPECT_EQ(axes.size(), 1);

    auto bus = std::make_shared<EventBus>();
    EventBus::SetInstance(bus);
    QList<bool> shown, translating, ringsOn;
    // The handlers capture local lists by reference, so the bus must not stay installed once this
    // test returns.
    bus->subscribe<HeadCoordinateAxesShownEvent>([&](const auto& e) { shown << e.shown; });
    bus->subscribe<HeadAlignTranslateModeToggledEvent>([&](const auto& e) { translating << e.enabled; });
    bus->subscribe<HeadAlignRotationRingsToggledEvent>([&](const auto& e) { ringsOn << e.enabled; });
    tool.axesButton()->click();
    tool.translateButton()->click();
    tool.rotationButton()->click();
    tool.alignButton()->click();
    // Removed before the checks, because a failing ASSERT leaves the test at once and would skip a
    // later cleanup.
    EventBus::SetInstance(nullptr);
    EXPECT_EQ(shown, QList<bool>{false});
    EXPECT_EQ(translating, QList<bool>{true});
    EXPECT_EQ(ringsOn, QList<bool>{true});
    ASSERT_EQ(align.size(), 1);
    EXPECT_TRUE(align.at(0).at(0).toBool());

    // A step change unchecks Align and the rings without a request.
    tool.resetAlignButton();
    tool.resetRotationRingsButton();
    EXPECT_FALSE(tool.alignButton()->isChecked());
    EXPECT_FALSE(tool.rotationButton()->isChecked());
    EXPECT_TRUE(tool.translateButton()->isChecked());
    EXPECT_EQ(align.size(), 1);
    EXPECT_EQ(rings.size(), 1);
    EXPECT_EQ(translate.size(), 1);
}

// Needs no fixture, since object names, parentage and style sheets do not depend on language or
// unit.
TEST(HeadAlignmentToolbox, PageSitsUnderItsKey)
{
    Toolbox toolbox;
    // Both keys are requested so that each tool can be checked against its own page.
    toolbox.setPageKeys({"head_align", "head_slicer"});
    ASSERT_NE(toolbox.headAlignmentTool(), nullptr);
    EXPECT_EQ(toolbox.headAlignmentTool()->objectName(), "tutorial.workspace.toolbox.headAlignPage");
    EXPECT_TRUE(toolbox.pageForKey("head_align")->isAncestorOf(toolbox.headAlignmentTool()));
    EXPECT_TRUE(toolbox.pageForKey("head_slicer")->isAncestorOf(toolbox.headSlicerTool()));

    // The theme pass over the framed panel leaves the callouts their own look.
    auto* guide = toolbox.headAlignmentTool()->findChild<QLabel*>("tutorial.headAlign.placementGuide");
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->styleSheet().contains("#eff6ff"));
    // The colour is read before and after the switch to show that the theme pass did not replace
    // the guide's own style sheet.
    toolbox.setDarkMode(true);
    EXPECT_TRUE(guide->styleSheet().contains("#eff6ff"));
    EXPECT_TRUE(toolbox.headSlicerTool()->busyLabel->styleSheet().contains("#eef5ff"));
}
