/*
 * Checks how the PalmarCutTool panel turns its busy, ready and preview flags into visible and
 * enabled controls, and how depth and side reach its signals. The fixture fixes language and unit,
 * then looks up the widgets that the tests share. Start, the flip box and the cut button report at
 * once, while slider moves are gathered into one delayed preview. Tests of that delay run the
 * event loop for a while, both to receive a preview and to show that none comes.
 */
#include "ui/components/tools/PalmarCutTool.h"

#include "PanelFinders.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "support/TestUtils.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <tuple>

using panelfind::byKey;
using panelfind::shownIn;

namespace palmarcut_test {

class PalmarCutToolTest : public ::testing::Test {
protected:
    // The panel already exists at this point, so the unit is stored first and then announced for
    // it to take up. The expected texts such as "12.00 mm" depend on millimetres. If a widget is
    // missing, the fatal assertion keeps the test body from running on a null pointer.
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        ortivex::measure::notifyUnitChanged();
        start = panel.findChild<QPushButton*>("tutorial.palmarCut.activateButton");
        depthGroup = panel.findChild<QGroupBox*>("tutorial.palmarCut.depthGroup");
        previewCut = panel.findChild<QPushButton*>("tutorial.palmarCut.applyButton");
        confirm = panel.findChild<QPushButton*>("tutorial.palmarCut.confirmButton");
        resetSpline = byKey<QPushButton>(&panel, "palmar_cut_reset_spline");
        // Slider, check box and progress bar are looked up by type alone, so a second widget of
        // one of these types in the panel could be picked instead.
        slider = panel.findChild<QSlider*>();
        flip = panel.findChild<QCheckBox*>();
        bar = panel.findChild<QProgressBar*>();
        ASSERT_TRUE(start && depthGroup && previewCut && confirm && resetSpline && slider && flip && bar);
    }

    // Finds the depth label by its unit suffix, which works only while the unit is millimetres.
    QLabel* valueLabel() const
    {
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->text().endsWith(QStringLiteral(" mm")))
                return label;
        return nullptr;
    }
    // Finds the status label by its prefix, so a test must first send a text that begins with
    // "Palmar Cut:". With another text, or an empty one, this returns nullptr.
    QLabel* statusLabel() const
    {
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Palmar Cut:")))
                return label;
        return nullptr;
    }

    PalmarCutTool panel;
    QPushButton* start = nullptr;
    QGroupBox* depthGroup = nullptr;
    QPushButton* previewCut = nullptr;
    QPushButton* confirm = nullptr;
    QPushButton* resetSpline = nullptr;
    QSlider* slider = nullptr;
    QCheckBox* flip = nullptr;
    QProgressBar* bar = nullptr;
};

} // namespace palmarcut_test

using palmarcut_test::PalmarCutToolTest;

TEST_F(PalmarCutToolTest, TheThreeFlagsDecideWhichControlsShowAndWork)
{
    // The first three fields are the flags to set, the rest what is expected. `previewShown` is
    // about the confirm button, not about previewCut, which goes with the depth controls.
    struct Row {
        bool busy, ready, preview;
        bool startShown, startEnabled, depthShown, depthEnabled, previewShown;
    };
    // In these rows Start and the depth controls show when neither busy nor preview is set. Start
    // works only when neither busy nor ready, the depth controls only when ready without busy or
    // preview, and confirm shows for a preview that is not busy. The panel is not reset between
    // rows, so each row also tests the change from the one before.
    const Row rows[] = {
        {false, false, false, true, true, true, false, false}, // fresh: only Start works
        {false, true, false, true, false, true, true, false},
        {false, true, true, false, false, false, false, true},
        {true, true, true, false, false, false, false, false},
        {true, false, false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        panel.setBusy(r.busy);
        panel.setReady(r.ready);
        panel.setPreviewControlsVisible(r.preview);
        const auto where = std::tuple(r.busy, r.ready, r.preview);
        EXPECT_EQ(shownIn(&panel, start), r.startShown) << ::testing::PrintToString(where);
        EXPECT_EQ(start->isEnabled(), r.startEnabled) << ::testing::PrintToString(where);
        for (QWidget* w : {static_cast<QWidget*>(depthGroup), static_cast<QWidget*>(previewCut),
                 static_cast<QWidget*>(resetSpline)})
            EXPECT_EQ(shownIn(&panel, w), r.depthShown) << ::testing::PrintToString(where);
        for (QWidget* w : {static_cast<QWidget*>(slider), static_cast<QWidget*>(flip),
                 static_cast<QWidget*>(previewCut), static_cast<QWidget*>(resetSpline)})
            EXPECT_EQ(w->isEnabled(), r.depthEnabled) << ::testing::PrintToString(where);
        EXPECT_EQ(shownIn(&panel, confirm), r.previewShown) << ::testing::PrintToString(where);
        EXPECT_EQ(shownIn(&panel, bar), r.busy);
    }
}

TEST_F(PalmarCutToolTest, StartFlipAndPreviewCutSendTheDepthAndSide)
{
    QSignalSpy activate(&panel, &PalmarCutTool::palmarCutActivateRequested);
    QSignalSpy depthPreview(&panel, &PalmarCutTool::palmarCutDepthPreview);
    QSignalSpy apply(&panel, &PalmarCutTool::applyPalmarCutRequested);
    ASSERT_TRUE(valueLabel());
    EXPECT_EQ(valueLabel()->text(), QStringLiteral("12.00 mm"));

    // Start sends the activation and also a first preview with the current depth, 12.0 mm and not
    // flipped, without waiting for the event loop.
    start->click();
    ASSERT_EQ(activate.count(), 1);
    ASSERT_EQ(depthPreview.count(), 1);
    EXPECT_DOUBLE_EQ(depthPreview.at(0).at(0).toDouble(), 12.0);
    EXPECT_FALSE(depthPreview.at(0).at(1).toBool());

    // Without this the flip box and the cut button are disabled, and click() on a disabled button
    // does nothing.
    panel.setReady(true);
    flip->click();
    ASSERT_EQ(depthPreview.count(), 2);
    EXPECT_TRUE(depthPreview.at(1).at(1).toBool());
    previewCut->click();
    ASSERT_EQ(apply.count(), 1);
    EXPECT_DOUBLE_EQ(apply.at(0).at(0).toDouble(), 12.0);
    EXPECT_TRUE(apply.at(0).at(1).toBool());
}

TEST_F(PalmarCutToolTest, ADragOfTheDepthGivesOnePreviewWithTheLastValue)
{
    panel.setReady(true);
    QSignalSpy depthPreview(&panel, &PalmarCutTool::palmarCutDepthPreview);
    // The slider counts tenths of a millimetre: ten moves from 130 to 220, so the last one is 22.0
    // mm. The label follows at once, but no preview may go out before the event loop runs.
    for (int tenths = 130; tenths < 230; tenths += 10)
        slider->setValue(tenths);
    EXPECT_EQ(depthPreview.count(), 0);
    EXPECT_EQ(valueLabel()->text(), QStringLiteral("22.00 mm"));

    ASSERT_TRUE(testsupport::processEventsUntil([&] { return depthPreview.count() > 0; }, 3000));
    // The predicate is never true, so this call is there to let the time pass, and its result is
    // ignored.
    testsupport::processEventsUntil([] { return false; }, 200); // a second request would be due by now
    ASSERT_EQ(depthPreview.count(), 1);
    EXPECT_DOUBLE_EQ(depthPreview.at(0).at(0).toDouble(), 22.0);
}

TEST_F(PalmarCutToolTest, SnappedDepthIsClampedShownAndNeverAsksForAPreview)
{
    QSignalSpy depthPreview(&panel, &PalmarCutTool::palmarCutDepthPreview);
    // Columns are the depth in mm, the slider value in tenths and the label. The range is 1 to 40
    // mm, so 0.2 becomes 10 and 55.0 becomes 400. 17.25 mm is 172.5 tenths, rounded to 173, and
    // the label shows the rounded 17.30.
    const std::tuple<double, int, const char*> snaps[] = {
        {0.2, 10, "1.00 mm"}, {55.0, 400, "40.00 mm"}, {17.25, 173, "17.30 mm"}, // halves away from zero
        {17.3, 173, "17.30 mm"}, // already shown: nothing
    };
    for (const auto& [mm, tenths, shown] : snaps) {
        panel.setSnappedDepth(mm);
        EXPECT_EQ(slider->value(), tenths) << mm;
        EXPECT_EQ(valueLabel()->text(), QString::fromLatin1(shown));
    }
    // A preview caused by a slider move comes late, so a check made right away would miss one that
    // is still pending.
    testsupport::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(depthPreview.count(), 0);
}

TEST_F(PalmarCutToolTest, ResultTextsAndAHideInTheMiddleOfARun)
{
    // This test uses isVisible(), which is true only if the panel itself is shown.
    panel.show();
    panel.setReady(true);
    panel.setBusy(true);
    // Progress above the range is held at 100.
    panel.setProgress(140, QString());
    EXPECT_EQ(bar->value(), 100);
    panel.setProgress(30, QStringLiteral("Palmar Cut: cutting"));
    QLabel* status = statusLabel();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->isVisible());

    panel.setBusy(false); // finished with an empty text: only the busy state ends
    EXPECT_FALSE(status->isVisible());
    // A result text shows the status again after the run: red on failure, with no style of its own
    // on success, and hidden when empty.
    panel.setResultText(false, QStringLiteral("Palmar Cut: failed"));
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->styleSheet(), QStringLiteral("color:#d9534f;"));
    panel.setResultText(true, QStringLiteral("Palmar Cut: done"));
    EXPECT_TRUE(status->styleSheet().isEmpty());
    panel.setResultText(true, QString());
    EXPECT_FALSE(status->isVisible());

    panel.setBusy(true);
    // Hiding the panel ends the busy state without a setBusy(false), so the bar is gone when it is
    // shown again. The ready flag survives, which leaves Start disabled and the slider usable.
    panel.hide();
    panel.show();
    EXPECT_TRUE(start->isVisible());
    EXPECT_FALSE(start->isEnabled()); // still ready
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(status->isVisible());
}
