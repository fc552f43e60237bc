/*
 * Drives the splint bridge panel from both sides: button clicks, whose signals are counted with
 * spies, and the tool's reports, which the tests deliver by calling the panel's slots. Segment
 * reports set the two marks and decide whether Preview and Apply are enabled, while the buttons
 * emit requests with the current settings. The outcome of a run arrives separately and colours one
 * result line.
 */
#include "ui/components/tools/SplintBridgeTool.h"

#include "PanelFinders.h"
#include "shell/QmlBridge.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

using panelfind::byKey;

namespace splintbridge_test {

class SplintBridgeToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        // Built after the language is set, so its texts are English from the start.
        panel = std::make_unique<SplintBridgeTool>();
        pick = byKey<QPushButton>(panel.get(), "ort_splint_bridge_pick_btn");
        preview = byKey<QPushButton>(panel.get(), "ort_splint_bridge_preview");
        apply = byKey<QPushButton>(panel.get(), "common_apply");
        clear = byKey<QPushButton>(panel.get(), "common_clear");
        ASSERT_TRUE(pick && preview && apply && clear);
    }

    QString marks() const
    {
        // The line is recognised by the letter A and the four spaces after it, which stay the same
        // whether a bullet or a tick stands in front.
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral(" A    ")))
                return label->text();
        return {};
    }

    std::unique_ptr<SplintBridgeTool> panel;
    QPushButton* pick = nullptr;
    QPushButton* preview = nullptr;
    QPushButton* apply = nullptr;
    QPushButton* clear = nullptr;
};

} // namespace splintbridge_test

using splintbridge_test::SplintBridgeToolTest;

TEST_F(SplintBridgeToolTest, ReportedSlotsMarkTheSegmentsAndEnablePreviewOnlyWithBoth)
{
    QSignalSpy pickSpy(panel.get(), &SplintBridgeTool::pickEdgesRequested);
    EXPECT_EQ(marks(), QStringLiteral("• A    • B"));
    EXPECT_FALSE(preview->isEnabled());

    pick->click();
    EXPECT_TRUE(pick->isChecked());
    EXPECT_EQ(pickSpy.count(), 1);

    struct Report {
        int slot;
        bool bothReady; // what the tool says; the panel goes by the slots
        const char* marks;
        bool enabled;
        bool pickChecked;
    };
    // The rows run in order on one panel. Slot 0 marks A, 1 or 2 marks B, and -1 clears both. The
    // second row enables the buttons although bothReady is false; the last leaves them disabled
    // although it is true, because A has not been reported since the clearing.
    const Report reports[] = {
        {0, false, "✓ A    • B", false, true}, // picking goes on to B
        {1, false, "✓ A    ✓ B", true, false}, {-1, true, "• A    • B", false, false},
        {2, true, "• A    ✓ B", false, false}, // B alone
    };
    for (const Report& r : reports) {
        panel->onSegmentSelected(r.slot, r.bothReady);
        EXPECT_EQ(marks(), QString::fromUtf8(r.marks)) << r.slot;
        EXPECT_EQ(preview->isEnabled(), r.enabled) << r.slot;
        EXPECT_EQ(apply->isEnabled(), r.enabled) << r.slot;
        EXPECT_EQ(pick->isChecked(), r.pickChecked) << r.slot;
    }
    EXPECT_EQ(pickSpy.count(), 1); // unchecking from a report asks for nothing
}

TEST_F(SplintBridgeToolTest, PreviewAndApplyCarryTheSettingsWithZeroAsAutomatic)
{
    // QDoubleSpinBox does not derive from QSpinBox, so the two lookups cannot return the same box.
    auto* resolution = panel->findChild<QSpinBox*>();
    auto* lean = panel->findChild<QDoubleSpinBox*>();
    ASSERT_TRUE(resolution && lean);
    EXPECT_EQ(resolution->text(), QStringLiteral("Automatic"));
    QSignalSpy previewSpy(panel.get(), &SplintBridgeTool::previewRequested);
    QSignalSpy applySpy(panel.get(), &SplintBridgeTool::applyRequested);
    QSignalSpy clearSpy(panel.get(), &SplintBridgeTool::clearRequested);
    // Both segments must be reported first, as click() does nothing on a disabled button.
    panel->onSegmentSelected(0, false);
    panel->onSegmentSelected(1, true);

    preview->click();
    resolution->setValue(24);
    lean->setValue(0.9);
    apply->click();
    clear->click();

    ASSERT_EQ(previewSpy.count(), 1);
    // The spy keeps the values from the moment of the click, so the later change to 24 does not
    // show here. Automatic is sent as 0.
    EXPECT_EQ(previewSpy.at(0).at(0).toInt(), 0);
    EXPECT_DOUBLE_EQ(previewSpy.at(0).at(1).toDouble(), 0.55);
    ASSERT_EQ(applySpy.count(), 1);
    EXPECT_EQ(applySpy.at(0).at(0).toInt(), 24);
    EXPECT_DOUBLE_EQ(applySpy.at(0).at(1).toDouble(), 0.9);
    EXPECT_EQ(clearSpy.count(), 1);
    EXPECT_TRUE(panel->segmentAReady() && panel->segmentBReady()); // Clear only asks
}

TEST_F(SplintBridgeToolTest, TheOutcomeIsGreenOnSuccessAndRedOnFailure)
{
    panel->onCompleted(false, QStringLiteral("Bridge: select both segments first"));
    QLabel* result = nullptr;
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Bridge:")))
            result = label;
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->styleSheet().contains(QStringLiteral("#b91c1c")));
    // The label found above is read again, so both outcomes must use the same one.
    panel->onCompleted(true, QStringLiteral("Bridge: applied"));
    EXPECT_EQ(result->text(), QStringLiteral("Bridge: applied"));
    EXPECT_TRUE(result->styleSheet().contains(QStringLiteral("#047857")));
}
