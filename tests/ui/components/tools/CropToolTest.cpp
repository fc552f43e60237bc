/*
 * Checks the crop panel: which controls are enabled, which section is shown and which requests
 * leave, for cutting as well as for the trim lines of helmet, leg and insole. The owner pushes
 * state in through setters (line closed, cut running, reference ready), and the panel answers with
 * signals that carry requests or parameter lists. Hiding the page resets most of that state, while
 * minimising the window must not. Child widgets are found by object name or tutorialId, so
 * renaming either breaks these tests. The measurement unit and the language are shared by the
 * process and set before each test.
 */
#include "ui/components/tools/CropTool.h"

#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "support/TestUtils.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/Toolbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// The setting is written before the notification, so a listener that reads it when notified finds
// the new unit.
void setUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

// The parameter list carried by the i-th emission a spy has recorded.
QList<double> listAt(const QSignalSpy& spy, int i) { return spy.at(i).at(0).value<QList<double>>(); }

class CropToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setUnit("mm");
    }
    // QSettings outlives the test and even the process, so a test that switched to inches has to
    // be undone.
    void TearDown() override { setUnit("mm"); }

    // Finds a child by object name and type; null if the name is absent or belongs to a widget of
    // another type.
    template <typename W = QPushButton>
    W* named(const QString& name) { return tool.findChild<W*>(name); }
    QPushButton* withTutorialId(const char* id)
    {
        for (QPushButton* button : tool.findChildren<QPushButton*>())
            if (button->property("tutorialId").toString() == QLatin1String(id))
                return button;
        return nullptr;
    }
    QPushButton* withText(const QString& text)
    {
        for (QPushButton* button : tool.findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }
    QSlider* row(const char* key) { return named<QSlider>(QStringLiteral("cropRow.") + QLatin1String(key)); }
    /// Which of the three sections is shown: "draw", "selection" or "processing".
    QString shownSection()
    {
        QStringList shown;
        // The section word is cut from the object name: "cropDrawSection" loses its first 4 and
        // last 7 characters and becomes "draw".
        for (const char* name : {"cropDrawSection", "cropSelectionSection", "cropProcessingSection"})
            if (!named<QWidget>(QLatin1String(name))->isHidden())
                shown << QString::fromLatin1(name).mid(4).chopped(7).toLower();
        // If two sections were shown at once, the result would read "draw+selection" and match
        // none of the expected words.
        return shown.join('+');
    }

    CropTool tool;
};

/// Records the order of the panel's trim-line requests.
struct RequestLog {
    // Arguments are dropped on purpose of comparison: the log holds which signals came and in what
    // order, nothing about their values.
    explicit RequestLog(CropTool& tool)
    {
        QObject::connect(&tool, &CropTool::trimLineGenerateRequested, [this] { names << "generate"; });
        QObject::connect(&tool, &CropTool::trimLineClearRequested, [this] { names << "clear"; });
        QObject::connect(&tool, &CropTool::trimLineToggleRequested, [this] { names << "toggle"; });
        QObject::connect(&tool, &CropTool::newCropRequested, [this] { names << "new"; });
        QObject::connect(&tool, &CropTool::trimLineParamsChanged, [this] { names << "params"; });
        QObject::connect(&tool, &CropTool::circleHeightOffsetChanged, [this] { names << "crown"; });
    }
    QStringList names;
};

} // namespace

TEST_F(CropToolTest, ApplyCropFollowsTheLineFlagsAndHidingResetsThem)
{
    // The rows amount to one rule: Apply is enabled when a closed loop or an open line is there
    // and the line hasn't been consumed by a cut.
    struct Case {
        bool loop, open, consumed, enabled;
    };
    const Case cases[] = {
        {false, false, false, false}, {true, false, false, true},  {false, true, false, true},
        {true, true, false, true},    {true, false, true, false},  {false, true, true, false},
        {true, true, true, false},
    };
    QPushButton* apply = named("tutorial.insoles.crop.applyButton");
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->property("tutorialId").toString(), "tutorial.crop.applyButton");
    for (const Case& c : cases) {
        tool.setLoopClosed(c.loop);
        tool.setOpenLineReady(c.open);
        tool.setLineConsumed(c.consumed);
        EXPECT_EQ(apply->isEnabled(), c.enabled) << c.loop << c.open << c.consumed;
    }

    tool.setLineConsumed(false);
    tool.setBandCutActive(true);
    // The reset hangs on the hide event, which a widget that was never shown doesn't get, so it
    // has to be shown first.
    tool.show();
    tool.hide();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(tool.bandCutActive());
    EXPECT_TRUE(named<QWidget>("cropBandBox")->isHidden());
    // The open line alone must enable Apply again, so no leftover consumed flag may block it.
    tool.setOpenLineReady(true); // the other flags were cleared too
    EXPECT_TRUE(apply->isEnabled());
}

TEST_F(CropToolTest, SectionsFollowProgressSelectionAndQueuedCuts)
{
    auto* label = named<QLabel>("cropProgressLabel");
    auto* bar = named<QProgressBar>("cropProgressBar");
    QPushButton* cancel = named("cropCancelButton");
    EXPECT_EQ(shownSection(), "draw");

    tool.setSelectionControlsVisible(true);
    EXPECT_EQ(shownSection(), "selection");
    // The index counts from 0 and the text from 1, so (0, 3) reads "Region 1 of 3".
    tool.setSelectionStatus(0, 3);
    EXPECT_EQ(named<QLabel>("cropSelectionHint")->text(),
              "Region 1 of 3 selected\nGrey: part kept · Faint red: part removed");

    // A blocked cut uses the processing section too, but with a full red bar and no Cancel, since
    // nothing is running that could be cancelled.
    tool.showApplyBlocked("Smoothing in progress — queued");
    EXPECT_EQ(shownSection(), "processing"); // processing wins over the selection
    EXPECT_EQ(bar->value(), 100);
    EXPECT_TRUE(bar->styleSheet().contains("#ef4444"));
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(label->text(), "Smoothing in progress — queued");

    tool.setApplyInProgress(true); // the queued cut starts
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(bar->styleSheet().contains("#3b82f6"));
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_EQ(label->text(), "Cropping... 0%");

    // Values outside 0 to 100 are clamped before they reach either the bar or the label, so 150
    // reads "100%".
    for (auto [percent, shown] : {std::pair{-5, 0}, {150, 100}, {42, 42}}) {
        tool.setApplyProgress(percent);
        EXPECT_EQ(bar->value(), shown) << percent;
        EXPECT_EQ(label->text(), QString("Cropping... %1%").arg(shown)) << percent;
    }
    // An empty status text is ignored and the percentage stays.
    tool.setStatusText(QString());
    EXPECT_EQ(label->text(), "Cropping... 42%");

    QSignalSpy cancelled(&tool, &CropTool::cancelCropRequested);
    cancel->click();
    cancel->click(); // disabled now: one request per cut
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_EQ(label->text(), "Cancelling...");

    // The selection was still on beneath the processing section, so it reappears without being set
    // again.
    tool.setApplyInProgress(false);
    EXPECT_EQ(shownSection(), "selection");
    tool.setSelectionControlsVisible(false);
    EXPECT_EQ(shownSection(), "draw");
}

TEST_F(CropToolTest, ShowingRequestsDrawingOnlyWhenNothingRuns)
{
    QSignalSpy activate(&tool, &CropTool::cropActivateRequested);
    tool.setApplyInProgress(true);
    tool.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(activate.size(), 0); // a running cut is not restarted
    // No one ends the cut here, yet the next show requests drawing: hiding the page has cleared
    // the running state.
    tool.hide();
    tool.show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return activate.size() == 1; }, 2000));

    // The request is deferred to the event loop and must look again at whether the panel is still
    // visible when it fires.
    tool.hide(); // hidden before the deferred request fires: nothing
    tool.show();
    tool.hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(activate.size(), 1);
}

TEST_F(CropToolTest, MinimisingTheWindowKeepsTheLineTheCutAndTheTrimLines)
{
    // Minimising is a matter of the top-level window, so the panel needs a parent. Its children
    // may then get hide and show events from the window system, which the panel has to tell apart
    // from a page change.
    QWidget window;
    auto* panel = new CropTool(&window);
    panel->setTrimLineKind(TrimLineKind::Helmet);
    window.show();
    // Lets the request deferred by the first show go out before the spy exists, so that activate
    // counts from zero.
    QCoreApplication::processEvents();
    QSignalSpy activate(panel, &CropTool::cropActivateRequested);
    QSignalSpy autoClear(panel, &CropTool::trimLineAutoClearRequested);
    panel->setLoopClosed(true);
    panel->setLinesShown(true);
    panel->showApplyBlocked("queued");

    window.setWindowState(Qt::WindowMinimized);
    window.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    // The cut, the shown lines and the closed loop all survive; a real hide would have cleared
    // them, as other tests here show.
    EXPECT_TRUE(panel->applyInProgress());
    EXPECT_TRUE(panel->linesShown());
    EXPECT_EQ(autoClear.size(), 0);
    panel->setApplyInProgress(false);
    EXPECT_TRUE(panel->findChild<QPushButton*>("tutorial.insoles.crop.applyButton")->isEnabled());

    window.setWindowState(Qt::WindowMinimized); // idle now: restoring still starts nothing anew
    window.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_EQ(activate.size(), 0);
}

// Cut Band needs the mode and a ready band together. Entering the mode sends the current width at
// once, 2.0 by default, so the owner knows it before the user edits anything.
TEST_F(CropToolTest, BandCutModeEmitsTheWidthAndGatesCutBand)
{
    QSignalSpy widths(&tool, &CropTool::bandCutWidthChanged);
    QPushButton* cutBand = withTutorialId("tutorial.crop.bandCutApplyButton");
    QPushButton* bandButton = withTutorialId("tutorial.crop.bandCutButton");
    ASSERT_TRUE(cutBand && bandButton);

    tool.setBandCutReady(true); // mode off: stays disabled
    EXPECT_FALSE(cutBand->isEnabled());
    tool.setBandCutActive(true);
    ASSERT_EQ(widths.size(), 1);
    EXPECT_DOUBLE_EQ(widths[0][0].toDouble(), 2.0);
    EXPECT_FALSE(named<QWidget>("cropBandBox")->isHidden());
    // The button that starts the mode is locked while the mode is on and freed when it ends.
    EXPECT_FALSE(bandButton->isEnabled());
    tool.setBandCutReady(true);
    EXPECT_TRUE(cutBand->isEnabled());

    named<LengthSpinBox>("cropBandWidth")->setValue(4.5);
    ASSERT_EQ(widths.size(), 2);
    EXPECT_DOUBLE_EQ(widths[1][0].toDouble(), 4.5);

    tool.setBandCutActive(false); // off disables Cut Band even though it was ready
    EXPECT_FALSE(cutBand->isEnabled());
    EXPECT_TRUE(bandButton->isEnabled());
    EXPECT_TRUE(named<QWidget>("cropBandBox")->isHidden());
}

TEST_F(CropToolTest, TrimLineKindChoosesTheSectionAndTheCrownCircle)
{
    struct Case {
        TrimLineKind kind;
        bool circleSupported;
        // One digit per widget in the order of the loop below. "11100" means that the toggle, the
        // crown circle and the helmet box are shown; the circle needs both the helmet kind and
        // circle support.
        const char* shown; // toggle, circle, helmet, leg, insole as 0/1
    };
    const Case cases[] = {
        {TrimLineKind::None, true, "00000"},   {TrimLineKind::Helmet, false, "10100"},
        {TrimLineKind::Helmet, true, "11100"}, {TrimLineKind::Leg, true, "00010"},
        {TrimLineKind::Insole, true, "00001"},
    };
    for (const Case& c : cases) {
        // A fresh panel for each case, so no section stays shown from the case before.
        CropTool panel;
        panel.setTrimLineKind(c.kind);
        panel.setCircleCutSupported(c.circleSupported); // may arrive after the kind
        QString shown;
        for (const char* name : {"cropLinesToggle", "cropCrownCircle", "cropHelmetBox", "cropLegBox", "cropInsoleBox"})
            shown += panel.findChild<QWidget*>(QLatin1String(name))->isHidden() ? '0' : '1';
        EXPECT_EQ(shown, QLatin1String(c.shown)) << static_cast<int>(c.kind) << c.circleSupported;
    }

    // The binders' integer form: 1..3 choose a kind, anything else none.
    for (auto [value, kind] : {std::pair{2, TrimLineKind::Leg}, {3, TrimLineKind::Insole}, {4, TrimLineKind::None},
                               {-1, TrimLineKind::None}, {1, TrimLineKind::Helmet}}) {
        tool.setTrimLineKind(value);
        EXPECT_EQ(tool.trimLineKind(), kind) << value;
    }
}

TEST_F(CropToolTest, DefaultParameterListsOfTheThreeKinds)
{
    QSignalSpy lists(&tool, &CropTool::trimLineParamsChanged);
    // Choosing the insole kind sends its list straight away, so the owner has parameters before
    // any slider moves.
    tool.setTrimLineKind(TrimLineKind::Insole);
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(listAt(lists, 0), (QList<double>{2, -2, 5, 15, 24, 30}));
    EXPECT_FALSE(row("insole_outline_margin")->isEnabled()); // full length: neither length slider
    EXPECT_FALSE(row("insole_outline_sulcus")->isEnabled());

    // Helmet and leg controls send their own lists of 10 and 6 values even though the insole kind
    // is active; each list is built from its own group of sliders.
    named("cropApplySettingsButton")->click();
    ASSERT_EQ(lists.size(), 2);
    EXPECT_EQ(listAt(lists, 1), (QList<double>{32, 26, 9, 20, 40, 10, 8, 0.2, 28, 12}));

    row("leg_lines_offset")->setValue(16);
    ASSERT_EQ(lists.size(), 3);
    EXPECT_EQ(listAt(lists, 2), (QList<double>{16, 0, 44, -38, 15, 6}));

    // The order in the list is a contract with the receiver and isn't the order on screen, so
    // moving a row in the layout must not move its index: 28 at index 8 becomes 30.
    row("dlg_crop_front_tab")->setValue(30); // laid out third, carried at index 8
    EXPECT_EQ(listAt(lists, 3).at(8), 30.0);
}

TEST_F(CropToolTest, InsoleLengthChoiceManualModeAndRegeneration)
{
    tool.setTrimLineKind(TrimLineKind::Insole);
    auto* length = named<QComboBox>("cropInsoleLength");
    QSignalSpy lists(&tool, &CropTool::trimLineParamsChanged);
    RequestLog log(tool);

    struct Case {
        int choice;
        bool setback, sulcus;
    };
    // Choice 0 frees the margin slider, 1 the sulcus slider and 2 neither. The choice itself
    // travels as the first value of the list.
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, false}}) {
        // setCurrentIndex doesn't emit activated, which Qt reserves for user choices, so it is
        // sent by hand on the next line.
        length->setCurrentIndex(c.choice);
        Q_EMIT length->activated(c.choice); // what a user's choice sends
        EXPECT_EQ(row("insole_outline_margin")->isEnabled(), c.setback) << c.choice;
        EXPECT_EQ(row("insole_outline_sulcus")->isEnabled(), c.sulcus) << c.choice;
        EXPECT_EQ(listAt(lists, lists.size() - 1).at(0), c.choice);
    }
    EXPECT_EQ(log.names.count("generate"), 3);

    log.names.clear();
    // Manual drawing first clears the generated line and then asks for a new one; the other way
    // round would wipe the fresh start.
    named("cropInsoleManualButton")->click();
    EXPECT_EQ(log.names, (QStringList{"clear", "new"}));
    EXPECT_TRUE(named<QLabel>("cropInsoleHint")->text().startsWith("Manual drawing:"));
    Q_EMIT length->activated(2);
    Q_EMIT row("insole_outline_band")->sliderReleased();
    EXPECT_EQ(log.names, (QStringList{"clear", "new", "params"})); // lists, but no generation

    // Generate ends manual mode and sends one generation; the slider release below, ignored a
    // moment ago, sends the second.
    withTutorialId("tutorial.insoles.crop.generateButton")->click();
    EXPECT_FALSE(tool.insoleManualMode());
    Q_EMIT row("insole_outline_band")->sliderReleased();
    EXPECT_EQ(log.names.count("generate"), 2);

    named("cropInsoleManualButton")->click();
    QSignalSpy autoClear(&tool, &CropTool::trimLineAutoClearRequested);
    tool.show();
    tool.hide(); // leaving the page ends manual drawing and clears the line
    EXPECT_FALSE(tool.insoleManualMode());
    EXPECT_EQ(autoClear.size(), 1);
}

// Applying the settings or toggling the lines puts the crown slider back to 0 without a
// circleHeightOffsetChanged signal. The owner gets the parameters and the request, but must not
// expect a separate offset of 0.
TEST_F(CropToolTest, HelmetSettingsResetTheCrownHeightSilently)
{
    tool.setTrimLineKind(TrimLineKind::Helmet);
    QSlider* crown = row("crop_crown_height");
    QSignalSpy offsets(&tool, &CropTool::circleHeightOffsetChanged);
    crown->setValue(15);
    ASSERT_EQ(offsets.size(), 1);
    EXPECT_DOUBLE_EQ(offsets[0][0].toDouble(), 15.0);

    RequestLog log(tool);
    named("cropApplySettingsButton")->click();
    // The list has to arrive before the request, so that the lines are generated from the new
    // values. No "crown" entry appears although the slider moved from 15 to 0.
    EXPECT_EQ(log.names, (QStringList{"params", "generate"}));
    EXPECT_EQ(crown->value(), 0);
    EXPECT_EQ(offsets.size(), 1);

    crown->setValue(-8);
    log.names.clear();
    named("cropLinesToggle")->click();
    EXPECT_EQ(log.names, (QStringList{"toggle"}));
    EXPECT_EQ(crown->value(), 0);
    EXPECT_EQ(offsets.size(), 2); // only the -8

    QSignalSpy circle(&tool, &CropTool::circleAutoEnabledChanged);
    // One signal from setChecked(false) also shows that the box starts checked, since an unchanged
    // state reports nothing.
    named<QCheckBox>("cropCrownCircle")->setChecked(false);
    ASSERT_EQ(circle.size(), 1);
    EXPECT_FALSE(circle[0][0].toBool());

    // While smoothing runs, both buttons that would change the helmet lines are locked and the
    // busy bar is shown.
    tool.setHelmetSmoothBusy(true);
    EXPECT_FALSE(named("cropSmoothHelmetButton")->isEnabled());
    EXPECT_FALSE(named("cropApplySettingsButton")->isEnabled());
    EXPECT_FALSE(named<QWidget>("cropHelmetBusyBar")->isHidden());
    tool.setHelmetSmoothBusy(false);
    EXPECT_TRUE(named("cropSmoothHelmetButton")->isEnabled());
    EXPECT_TRUE(named<QWidget>("cropHelmetBusyBar")->isHidden());

    // The button's text follows the state the owner reports, not its own clicks, and hiding the
    // page returns both to "no lines".
    tool.setLinesShown(true);
    EXPECT_EQ(named("cropLinesToggle")->text(), "Remove lines");
    tool.show();
    tool.hide(); // the lines are cleared with the page
    EXPECT_EQ(named("cropLinesToggle")->text(), "Generate helmet lines");
    EXPECT_FALSE(tool.linesShown());
}

TEST_F(CropToolTest, StatusTextsGoToTheHintOfTheShownSection)
{
    struct Case {
        TrimLineKind kind;
        const char* hint; // null: nowhere
    };
    const Case cases[] = {{TrimLineKind::None, nullptr},
                          {TrimLineKind::Helmet, "cropDrawHint"},
                          {TrimLineKind::Leg, "cropLegHint"},
                          {TrimLineKind::Insole, "cropInsoleHint"}};
    for (const Case& c : cases) {
        // A fresh panel for each kind, so a text set for one kind can't be found in the next.
        CropTool panel;
        panel.setTrimLineKind(c.kind);
        panel.setTrimLineStatus("Line ready");
        panel.setTrimLineStatus(QString()); // never blanks a hint
        for (const char* name : {"cropDrawHint", "cropLegHint", "cropInsoleHint"}) {
            // With kind None the hint is null, so target is false for all three labels and the
            // status must appear in none of them.
            const bool target = c.hint && QLatin1String(c.hint) == QLatin1String(name);
            EXPECT_EQ(panel.findChild<QLabel*>(QLatin1String(name))->text() == "Line ready", target)
                << static_cast<int>(c.kind) << name;
        }
    }
}

TEST_F(CropToolTest, LegRequestsAndTheReferenceGate)
{
    tool.setTrimLineKind(TrimLineKind::Leg);
    QPushButton* generate = withTutorialId("tutorial.crop.legGenerateButton");
    // Generation needs a reference point. Until there is one the tooltip gives the reason, and it
    // is emptied once the button works.
    EXPECT_FALSE(generate->isEnabled());
    EXPECT_EQ(generate->toolTip(), "Select a reference point first");
    tool.setTrimLineReferenceReady(true);
    EXPECT_TRUE(generate->isEnabled());
    EXPECT_TRUE(generate->toolTip().isEmpty());

    QSignalSpy picks(&tool, &CropTool::trimLinePickRefRequested);
    withTutorialId("tutorial.crop.legPickRefButton")->click();
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks[0][0].toInt(), 0);

    RequestLog log(tool);
    QSlider* side = row("leg_lines_side");
    // Two different values, because a slider stays silent when it is set to the one it already
    // has. The lists are light enough to follow a drag, whereas the generation waits for the
    // release.
    side->setValue(50); // a drag sends lists ...
    side->setValue(52);
    Q_EMIT side->sliderReleased(); // ... and one generation when released
    EXPECT_EQ(log.names, (QStringList{"params", "params", "generate"}));
}

// Start Over and Clear Line have nothing to remove until something is drawn.
TEST_F(CropToolTest, StartOverAndClearLineWaitForSomethingDrawn)
{
    tool.setTrimLineKind(TrimLineKind::Leg);
    QPushButton* restart = named("cropRestartButton");
    QPushButton* clear = named("cropLegClearButton");
    ASSERT_TRUE(restart && clear);
    EXPECT_FALSE(restart->isEnabled());
    EXPECT_FALSE(clear->isEnabled());

    // Start Over depends on a drawn line, independently of the reference point and the trim lines
    // that control Clear Line.
    tool.setLineDrawn(true);
    EXPECT_TRUE(restart->isEnabled());
    tool.setLineDrawn(false);
    EXPECT_FALSE(restart->isEnabled());

    tool.setTrimLineReferenceReady(true); // the reference point
    EXPECT_TRUE(clear->isEnabled());
    // Clear Line is enabled while either the reference point or trim lines exist. Setting the
    // lines before dropping the reference checks each of the two alone, and the button goes off
    // once both are gone.
    tool.setTrimLinesPresent(true);
    tool.setTrimLineReferenceReady(false); // a fetched line alone is still something to clear
    EXPECT_TRUE(clear->isEnabled());
    tool.setTrimLinesPresent(false);
    EXPECT_FALSE(clear->isEnabled());

    tool.setLineDrawn(true);
    tool.show();
    tool.hide(); // leaving the page clears the line
    EXPECT_FALSE(restart->isEnabled());
}

TEST_F(CropToolTest, LengthLabelsFollowTheUnitWithoutSendingLists)
{
    QSignalSpy lists(&tool, &CropTool::trimLineParamsChanged);
    // Only the display changes with the unit: the sliders keep millimetres, so no parameter list
    // may be sent.
    setUnit("in");
    EXPECT_EQ(lists.size(), 0);
    QStringList inchLabels;
    // findChildren also returns labels in hidden sections, so the rows of all three kinds are
    // counted whatever kind is active: 4 + 1 + 4 + 4 = 13.
    for (QLabel* label : tool.findChildren<QLabel*>())
        if (label->text().endsWith(" in"))
            inchLabels << label->text();
    // Helmet 4 + crown height + leg 4 + insole 4 length rows.
    EXPECT_EQ(inchLabels.size(), 13) << inchLabels.join(", ").toStdString();
    // Inches are shown with two decimals: 32 / 25.4 = 1.2598 gives 1.26, and -2 / 25.4 = -0.0787
    // gives -0.08.
    EXPECT_TRUE(inchLabels.contains("1.26 in")); // the 32 mm ear pocket
    EXPECT_TRUE(inchLabels.contains("-0.08 in")); // the -2 mm insole allowance
    setUnit("mm");
    // The slider itself still holds 32 after the switch to inches and back, so no rounding crept
    // into the value.
    EXPECT_EQ(row("dlg_crop_ear_dip")->value(), 32);
}

TEST(CropToolPage, TheToolboxFramesTheCropPanelAsTheCropPage)
{
    Toolbox toolbox;
    CropTool* crop = toolbox.cropTool();
    ASSERT_NE(crop, nullptr);
    QWidget* page = toolbox.pageForKey("crop");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "toolPage");
    auto* scroll = page->findChild<QScrollArea*>("toolPageScroll");
    ASSERT_NE(scroll, nullptr);
    // The panel must be the scroll area's direct content, not a widget somewhere inside it, so
    // that a tall panel scrolls as a whole.
    EXPECT_EQ(scroll->widget(), crop);
    EXPECT_EQ(crop->objectName(), "tutorial.workspace.toolbox.cropPage");
    EXPECT_EQ(toolbox.indexOf(page), 2); // after the import and ring pages, in table order
}
