/*
 * These tests feed made-up status events into the leg edge curl panel and check the segment rows,
 * the verdict label, the buttons and the signals it produces. Data goes in through setStatus() and
 * comes back out as signals when a child widget is operated; a status by itself must not emit. The
 * fixture's finder methods search the widget tree again on each call, since a status with other
 * segments replaces the rows and leaves earlier pointers stale. The length unit is an application
 * setting shared by the tests, so it is set before and restored after each one.
 */
#include "ui/components/tools/LegEdgeCurlTool.h"

#include "PanelFinders.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "support/TestUtils.h"
#include "ui/components/PanelStyles.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <vector>

namespace legedge_test {

// Stores the unit first and announces it afterwards, so a panel that redraws on the notification
// finds the new value.
void setLegEdgeUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

// Builds a status that can be applied, with loops × segmentsPerLoop segments: statusWith(2, 2)
// gives the keys (0,0), (0,1), (1,0), (1,1) in that order. Exactly one segment is marked active if
// the active pair lies within these ranges, otherwise none. Tests change single fields of the
// result to reach their case.
LegEdgeStatusEvent statusWith(int loops, int segmentsPerLoop, int activeLoop = 0, int activeIndex = 0)
{
    LegEdgeStatusEvent s;
    s.hasCurlableEdge = true;
    s.canApply = true;
    s.loopCount = loops;
    s.activeLoop = activeLoop;
    s.activeIndex = activeIndex;
    for (int loop = 0; loop < loops; ++loop)
        for (int index = 0; index < segmentsPerLoop; ++index)
            s.segments.push_back({loop, index, 10.0, 8.0, 50.0, loop == activeLoop && index == activeIndex});
    s.segmentLength = 50.0;
    s.edgeLength = 400.0;
    s.affectedPercent = 12.34;
    s.transitionWidth = 12.0;
    return s;
}

class LegEdgeCurlToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setLegEdgeUnit("mm");
    }
    // The unit lives in QSettings and outlasts the panel, so a test that switched to inches would
    // otherwise change the texts the next one sees.
    void TearDown() override { setLegEdgeUnit("mm"); }

    // Returns the title button of each segment row, in row order, taking the first button found
    // inside a row as its title.
    std::vector<QPushButton*> titles() const
    {
        std::vector<QPushButton*> result;
        for (QFrame* frame : tool.findChild<QScrollArea*>("legEdgeSegmentsScroll")
                                 ->widget()
                                 ->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
            result.push_back(frame->findChildren<QPushButton*>().at(0));
        return result;
    }
    // Finds the summary label by its text, which holds either the affected share or the notice
    // that there is no selection. Returns null if neither is present, so callers check before
    // using it.
    QLabel* selectionLabel() const
    {
        for (QLabel* label : tool.findChildren<QLabel*>())
            if (label->text().contains(Lang::tr("leg_edge_curl_affected"))
                || label->text() == Lang::tr("leg_edge_curl_no_selection"))
                return label;
        return nullptr;
    }
    QPushButton* applyButton() const
    {
        return panelfind::byTutorialId<QPushButton>(
            const_cast<LegEdgeCurlTool*>(&tool), "tutorial.le.edgeCurl.applyButton");
    }
    // Matches the beginning of the text because the safe angle follows it, as in "30.00°".
    QPushButton* clampButton() const
    {
        for (QPushButton* button : tool.findChildren<QPushButton*>())
            if (button->text().startsWith(Lang::tr("leg_edge_curl_clamp_to_safe")))
                return button;
        return nullptr;
    }

    LegEdgeCurlTool tool;
};

} // namespace legedge_test

using legedge_test::LegEdgeCurlToolTest;
using legedge_test::statusWith;

TEST_F(LegEdgeCurlToolTest, RowsAreRefreshedInPlaceWhileTheKeysStayAndNamedByEdgeCount)
{
    tool.setStatus(statusWith(1, 3));
    auto rows = titles();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0]->text().startsWith("Segment 1   50.00 mm"));
    EXPECT_TRUE(rows[1]->text().startsWith("Segment 2   50.00 mm  \u00b7  10.00\u00b0"));
    // QPointer turns null when the button is destroyed, which lets the test tell a refreshed row
    // from a rebuilt one.
    const QPointer<QPushButton> survivor = rows[1];

    // Only the active segment differs here. The (loop, index) keys are the same, so the same
    // button object must still be in place.
    tool.setStatus(statusWith(1, 3, 0, 1));
    EXPECT_EQ(titles()[1], survivor.data()) << "same keys: refreshed in place";
    tool.setStatus(statusWith(2, 2));
    // The old rows may outlive the call that replaces them, so events are processed until the
    // button is gone, for at most 500 ms.
    testsupport::processEventsUntil([&] { return survivor.isNull(); }, 500);
    EXPECT_TRUE(survivor.isNull()) << "other keys: rebuilt";
    rows = titles();
    ASSERT_EQ(rows.size(), 4u);
    // Row 2 is the first segment of the second loop. Numbering starts again per edge, and the edge
    // name appears now that there are two.
    EXPECT_TRUE(rows[2]->text().startsWith(QStringLiteral("Edge 2 \u00b7 Segment 1")));
}

TEST_F(LegEdgeCurlToolTest, PaletteWrapsAfterEightRowsAndTheListScrollsInside220Pixels)
{
    tool.resize(320, 900);
    tool.show();
    tool.setStatus(statusWith(1, 9, 0, 8));
    // The condition is never true, so this just runs the event loop for 50 ms to let the layout
    // settle before the height is measured.
    testsupport::processEventsUntil([] { return false; }, 50);
    const auto frames = tool.findChild<QScrollArea*>("legEdgeSegmentsScroll")
                            ->widget()
                            ->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(frames.size(), 9);
    auto swatchOf = [](QFrame* frame) { return frame->findChildren<QLabel*>().at(0)->styleSheet(); };
    // Eight colours are used in turn: row 8 gets the colour of row 0, since 8 mod 8 is 0.
    EXPECT_EQ(swatchOf(frames[8]), swatchOf(frames[0]));
    EXPECT_NE(swatchOf(frames[1]), swatchOf(frames[0]));
    EXPECT_LE(tool.findChild<QScrollArea*>("legEdgeSegmentsScroll")->height(), 220);
}

// Checks which verdict wins when several apply, then the clamp button, which must limit the size
// of the angle without turning the curl round.
TEST_F(LegEdgeCurlToolTest, VerdictPrecedenceClampSignAndApplyAnyway)
{
    // Columns are torn, folded triangles, safe angle, expected verdict and whether the button
    // reads "apply anyway". The first case is torn and has three folded triangles too, so it
    // proves that torn takes precedence. Exceeding the safe angle warns but leaves the normal
    // button text.
    const std::vector<std::tuple<bool, int, double, QString, bool>> cases {
        {true, 3, 0.0, Lang::tr("leg_edge_curl_quality_torn"), true},
        {false, 3, 0.0, Lang::tr("leg_edge_curl_quality_folded") + " (3)", true},
        {false, 0, 30.0, Lang::tr("leg_edge_curl_quality_beyond_safe"), false},
        {false, 0, 0.0, Lang::tr("leg_edge_curl_quality_ok"), false},
    };
    for (const auto& [torn, folded, safe, verdict, anyway] : cases) {
        LegEdgeStatusEvent s = statusWith(1, 2);
        s.torn = torn;
        s.foldedTriangles = folded;
        s.safeAngle = safe;
        s.angle = 45.0;
        tool.setStatus(s);
        ASSERT_NE(selectionLabel(), nullptr);
        EXPECT_TRUE(selectionLabel()->text().startsWith(verdict + "\n")) << verdict.toStdString();
        const bool warning = torn || folded > 0 || safe > 0.0;
        EXPECT_EQ(selectionLabel()->styleSheet(), calloutLabelStyle(false, warning ? "warning" : "info"));
        EXPECT_EQ(
            applyButton()->text(), Lang::tr(anyway ? "leg_edge_curl_apply_anyway" : "leg_edge_curl_apply"));
        EXPECT_EQ(selectionLabel()->text().contains(Lang::tr("leg_edge_curl_safe_limit")), safe > 0.0);
    }

    LegEdgeStatusEvent s = statusWith(1, 2);
    // The segment bends by -45° while the safe limit is the plain size 30. The clamp therefore has
    // to send -30; sending 30 would flip the curl to the other side.
    s.segments[0].angle = -45.0;
    s.safeAngle = 30.0;
    s.angle = 45.0;
    tool.setStatus(s);
    ASSERT_NE(clampButton(), nullptr);
    EXPECT_TRUE(panelfind::shownIn(&tool, clampButton()));
    EXPECT_TRUE(clampButton()->text().contains("30.00\u00b0"));
    QSignalSpy angle(&tool, &LegEdgeCurlTool::segmentAngleChanged);
    clampButton()->click();
    ASSERT_EQ(angle.count(), 1);
    EXPECT_DOUBLE_EQ(angle.at(0).at(2).toDouble(), -30.0) << "the clamp keeps the curl's direction";

    // A safe angle of 0 means that there is no limit to report, so the clamp button and the
    // tooltip line both disappear.
    s.safeAngle = 0.0;
    tool.setStatus(s);
    EXPECT_FALSE(panelfind::shownIn(&tool, clampButton()));
    EXPECT_FALSE(selectionLabel()->toolTip().contains(Lang::tr("leg_edge_curl_safe_limit")));
}

TEST_F(LegEdgeCurlToolTest, StatusValuesAreNotSentBackAndOneSegmentLocksTheFalloffControls)
{
    QSignalSpy angle(&tool, &LegEdgeCurlTool::segmentAngleChanged);
    QSignalSpy band(&tool, &LegEdgeCurlTool::segmentBandChanged);
    QSignalSpy taper(&tool, &LegEdgeCurlTool::taperChanged);
    QSignalSpy focus(&tool, &LegEdgeCurlTool::arcFocusChanged);
    LegEdgeStatusEvent s = statusWith(1, 1);
    // Values unlike those of statusWith() make the controls move, which would expose a signal sent
    // back by mistake.
    s.transitionWidth = 20.0;
    s.falloff = 0.4;
    tool.setStatus(s);
    EXPECT_EQ(angle.count() + band.count() + taper.count() + focus.count(), 0);

    const auto sliders = tool.findChildren<QSlider*>();
    QSlider* arcFocus = nullptr;
    QSlider* arcPeak = nullptr;
    for (QSlider* slider : sliders) {
        // The two sliders are told apart by their 0 to 100 range and by search order: the first
        // match is taken as the focus, the next as the peak. Another slider with this range would
        // upset the choice.
        if (slider->minimum() == 0 && slider->maximum() == 100)
            (arcFocus ? arcPeak : arcFocus) = slider;
    }
    ASSERT_TRUE(arcFocus && arcPeak);
    EXPECT_EQ(arcFocus->value(), 40);
    EXPECT_FALSE(arcFocus->isEnabled()) << "one segment: no falloff between segments";
    // The panel is never shown in this test, so isVisible() would be false in any case.
    // isVisibleTo() asks whether the widget would appear if the panel did.
    EXPECT_FALSE(arcPeak->isVisibleTo(&tool));
    for (QPushButton* button : tool.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("\u2715"))
            EXPECT_FALSE(button->isVisibleTo(&tool)) << "a single segment cannot be removed";

    auto* spin
        = tool.findChild<QScrollArea*>("legEdgeSegmentsScroll")->widget()->findChild<QDoubleSpinBox*>();
    // The same box that stayed silent during setStatus() must emit once for an edit; the angle is
    // the third signal argument.
    spin->setValue(25.0);
    ASSERT_EQ(angle.count(), 1);
    EXPECT_DOUBLE_EQ(angle.at(0).at(2).toDouble(), 25.0);
}

// No second status is sent after the unit change, so the new texts must come from the status the
// panel kept.
TEST_F(LegEdgeCurlToolTest, AUnitChangeRerendersTheHeldStatus)
{
    tool.setStatus(statusWith(1, 1));
    EXPECT_TRUE(titles()[0]->text().contains("50.00 mm"));
    legedge_test::setLegEdgeUnit("in");
    EXPECT_TRUE(titles()[0]->text().contains(ortivex::measure::mm(50.0)));
    EXPECT_TRUE(titles()[0]->text().contains(" in"));
    EXPECT_TRUE(selectionLabel()->text().contains(ortivex::measure::mm(400.0)));
}
