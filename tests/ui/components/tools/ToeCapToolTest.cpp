/*
 * Checks how ToeCapTool turns edits into paramsChanged and how values reported back reach its
 * fields. Edits are collected for a short time and sent together, so the tests either wait past
 * that delay or use a button that sends at once. A dimension is automatic or locked: an automatic
 * one shows the computed value but is sent as zero, a locked one keeps and sends the user's value.
 * The widgets are mostly found by object name, and the boxes by their position in the form.
 */
#include "ui/components/tools/ToeCapTool.h"

#include "PanelFinders.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "support/TestUtils.h"
#include "ui/components/LengthSpinBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace toecap_test {

class ToeCapToolTest : public ::testing::Test {
protected:
    void SetUp() override { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }

    /// The shape group's length boxes in form order: clearance, allowance,
    /// mouth height, tip height, length, width, edge rounding.
    LengthSpinBox* shapeField(int i) const
    {
        return tool.findChild<QGroupBox*>("tutorial.toeCap.shapeGroup")->findChildren<LengthSpinBox*>().at(i);
    }
    // Automatic buttons exist only for the dimensions, not for clearance and allowance, so
    // autoButton(0) belongs to shapeField(2).
    QToolButton* autoButton(int dimension) const
    {
        return tool.findChild<QGroupBox*>("tutorial.toeCap.shapeGroup")
            ->findChildren<QToolButton*>()
            .at(dimension);
    }
    // The metrics label is recognised by its rich text format, so another rich text label placed
    // before it would be returned instead. Gives null when there is none.
    QLabel* metricsLabel() const
    {
        for (QLabel* label : tool.findChildren<QLabel*>())
            if (label->textFormat() == Qt::RichText)
                return label;
        return nullptr;
    }
    // The shape is the first signal argument. The spy must hold at least one emission, so the
    // tests check its count first.
    toecap::ToeCapShapeParams lastShape(const QSignalSpy& spy) const
    {
        return spy.last().at(0).value<toecap::ToeCapShapeParams>();
    }
    // The condition is never true, so events are processed until the limit of 250 is used up. The
    // panel's delay has to be shorter than this, or the pending emission would be missed.
    static void waitPastDebounce()
    {
        testsupport::processEventsUntil([] { return false; }, 250);
    }

    ToeCapTool tool;
};

} // namespace toecap_test

using toecap_test::ToeCapToolTest;

TEST_F(ToeCapToolTest, ABurstOfEditsGivesOneEmissionAndApplySendsAPendingChangeFirst)
{
    QSignalSpy params(&tool, &ToeCapTool::paramsChanged);
    for (int step = 0; step < 5; ++step)
        shapeField(0)->stepUp();
    EXPECT_EQ(params.count(), 0);
    waitPastDebounce();
    ASSERT_EQ(params.count(), 1);
    EXPECT_DOUBLE_EQ(lastShape(params).clearanceMm, 5.5);

    // Three of three points enable Apply; a disabled button would ignore the click below.
    tool.setPointsState(3, 3);
    std::vector<QString> order;
    QObject::connect(&tool, &ToeCapTool::paramsChanged, [&] { order.push_back("params"); });
    QObject::connect(&tool, &ToeCapTool::applyRequested, [&] { order.push_back("apply"); });
    // This change is still waiting when Apply is clicked. It has to go out first, so that whoever
    // handles the apply already has the new allowance.
    shapeField(1)->setValue(2.0);
    tool.findChild<QPushButton*>("tutorial.toeCap.applyButton")->click();
    EXPECT_EQ(order, (std::vector<QString> {"params", "apply"}));
    waitPastDebounce();
    EXPECT_EQ(order.size(), 2u) << "the flushed change is not sent twice";
}

TEST_F(ToeCapToolTest, LockedDimensionsSurviveMetricsAndAutomaticOnesTravelAsZero)
{
    QSignalSpy params(&tool, &ToeCapTool::paramsChanged);
    LengthSpinBox* mouth = shapeField(2);
    EXPECT_FALSE(autoButton(0)->isEnabled());
    // Entering a value locks the dimension, which enables the button that returns it to automatic.
    mouth->setValue(40.0);
    EXPECT_TRUE(mouth->styleSheet().isEmpty()) << "a locked value is shown normally";
    EXPECT_TRUE(autoButton(0)->isEnabled());

    ToeCapBoxMetricsEvent metrics;
    metrics.valid = true;
    metrics.mouthHeightMm = 31.0;
    metrics.tipHeightMm = 22.0;
    metrics.lengthMm = 60.0;
    metrics.widthMm = 95.0;
    tool.setBoxMetrics(metrics);
    // The computed 31 does not replace the locked 40, while the automatic tip height takes its 22.
    EXPECT_DOUBLE_EQ(mouth->value(), 40.0);
    EXPECT_DOUBLE_EQ(shapeField(3)->value(), 22.0);
    waitPastDebounce();
    ASSERT_EQ(params.count(), 1) << "writing the computed values emits nothing of its own";
    EXPECT_DOUBLE_EQ(lastShape(params).mouthHeightMm, 40.0);
    // The box shows 22, but zero is sent, so the computed height does not turn into a fixed
    // request.
    EXPECT_DOUBLE_EQ(lastShape(params).tipHeightMm, 0.0);

    autoButton(0)->click();
    EXPECT_DOUBLE_EQ(mouth->value(), 0.0);
    EXPECT_TRUE(mouth->styleSheet().contains("italic"));
    waitPastDebounce();
    ASSERT_EQ(params.count(), 2);
    EXPECT_DOUBLE_EQ(lastShape(params).mouthHeightMm, 0.0);

    // An event without the valid flag set clears the four dimension boxes and brings back the
    // placeholder text.
    tool.setBoxMetrics(ToeCapBoxMetricsEvent {});
    for (int i = 2; i < 6; ++i)
        EXPECT_DOUBLE_EQ(shapeField(i)->value(), 0.0) << i;
    EXPECT_EQ(metricsLabel()->text(), Lang::tr("ort_toecap_metrics_empty"));
}

TEST_F(ToeCapToolTest, RoofWarningStartsBeyondHalfAMillimetreBelowTheDorsum)
{
    ToeCapBoxMetricsEvent metrics;
    metrics.valid = true;
    metrics.frontSlopeDeg = 12.0;
    metrics.hasFirstMtp = true;
    metrics.firstMtpDorsumMm = 30.0;
    // 30.0 - 29.5 is exactly 0.5, which is still accepted; 29.4 below leaves a gap of 0.6 and is
    // marked.
    metrics.firstMtpRoofMm = 29.5;
    tool.setBoxMetrics(metrics);
    EXPECT_FALSE(metricsLabel()->text().contains("#b91c1c"));
    EXPECT_TRUE(metricsLabel()->text().contains("12.00\u00b0"));
    metrics.firstMtpRoofMm = 29.4;
    metrics.pointsTooFarBack = true;
    tool.setBoxMetrics(metrics);
    const QString text = metricsLabel()->text();
    // One red passage for the low roof and one for the points that lie too far back.
    EXPECT_EQ(text.count("#b91c1c"), 2);
    EXPECT_TRUE(text.contains(ortivex::measure::mm(30.0 - 29.4)));
}

TEST_F(ToeCapToolTest, ResetEmitsOnceWithTheDefaultsAndPointsStateGatesApply)
{
    shapeField(0)->setValue(7.0);
    shapeField(3)->setValue(50.0);
    tool.findChildren<QComboBox*>().at(0)->setCurrentIndex(2);
    // Lets the edits above go out before the spy exists, so that it counts only what the reset
    // sends.
    waitPastDebounce();
    QSignalSpy params(&tool, &ToeCapTool::paramsChanged);
    panelfind::byKey<QPushButton>(&tool, "common_reset_defaults")->click();
    // The reset does not use the delay: its emission is there right after the click, and the wait
    // further down shows that no second one follows.
    ASSERT_EQ(params.count(), 1);
    EXPECT_EQ(lastShape(params), toecap::ToeCapShapeParams {});
    EXPECT_DOUBLE_EQ(params.last().at(1).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(params.last().at(2).toDouble(), 15.0);
    waitPastDebounce();
    EXPECT_EQ(params.count(), 1);

    QPushButton* apply = tool.findChild<QPushButton*>("tutorial.toeCap.applyButton");
    tool.setPointsState(3, 3);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(apply->toolTip().isEmpty());
    // Two of three points are too few, and zero of zero does not count as complete either.
    for (auto [picked, required] : {std::pair(2, 3), std::pair(0, 0)}) {
        tool.setPointsState(picked, required);
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_EQ(apply->toolTip(), Lang::tr("ort_toecap_need_points"));
    }

    auto* prefill = tool.findChild<QLabel*>("tutorial.toeCap.prefillLabel");
    tool.setPrefillState(3, true, 2);
    EXPECT_TRUE(panelfind::shownIn(&tool, prefill));
    // With nothing prefilled the label disappears, and the last argument, 1, leaves the M5 button
    // checked rather than the heel button.
    tool.setPrefillState(0, false, 1);
    EXPECT_FALSE(panelfind::shownIn(&tool, prefill));
    EXPECT_TRUE(tool.findChild<QPushButton*>("tutorial.toeCap.pickM5Button")->isChecked());
    EXPECT_FALSE(tool.findChild<QPushButton*>("tutorial.toeCap.pickHeelButton")->isChecked());
}
