/*
 * Exercises the import panel through its child widgets, found by object name or by visible text,
 * and through the setters that report the results of running work. Clicks are checked by the
 * signals they emit; the setters are checked by texts, enabled states, style sheets and hidden
 * flags. Measurement unit and language are settings shared by the whole process, so the fixture
 * sets both before each test and puts the unit back afterwards. The hole-filling test also
 * installs a global EventBus for a while, and the last two tests check the panel inside the
 * toolbox and its minimum width in three languages.
 */
#include "ui/components/tools/ImportTool.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "ui/components/Toolbox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

// The setting is written before the notice goes out, so a listener that reads it when notified
// finds the new unit.
void setUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

// The panel member is built with the fixture, before SetUp() runs. Unless English and mm were
// already in force, it has to pick them up as live changes.
class ImportToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setUnit("mm");
    }
    // QSettings outlives the test, so a unit such as "in" would otherwise carry over to later
    // tests.
    void TearDown() override { setUnit("mm"); }

    template <typename W = QPushButton>
    W* named(const char* name) { return tool.findChild<W*>(QString::fromLatin1(name)); }
    // Returns the first match, hidden labels included, or nullptr. Matching by prefix lets a test
    // find a label whose end holds a changing number; the pointer stays usable after the text
    // changes.
    QLabel* labelStartingWith(const QString& prefix)
    {
        for (QLabel* label : tool.findChildren<QLabel*>())
            if (label->text().startsWith(prefix))
                return label;
        return nullptr;
    }
    // Needs the complete text, so a button whose caption changes with its state can be found only
    // while it shows that caption.
    QPushButton* buttonWithText(const QString& text)
    {
        for (QPushButton* button : tool.findChildren<QPushButton*>())
            if (button->text() == text)
                return button;
        return nullptr;
    }

    ImportTool tool;
};

} // namespace

TEST_F(ImportToolTest, DensifySliderChoosesTheTargetAndOneClickPerPassIsSent)
{
    // One slider position and the vertex count that the request must carry.
    struct Case {
        int value;
        qlonglong target;
    };
    // Position 0 sends 0, the automatic target. The others fit a geometric scale from 10,000 to
    // 1,000,000 rounded to thousands: 50 gives 10,000 × 100^(49/99), about 97,700, so 98,000.
    const Case cases[] = {{0, 0}, {1, 10000}, {50, 98000}, {100, 1000000}};
    auto* slider = named<QSlider>("tutorial.import.densifyTargetSlider");
    QPushButton* densify = named("tutorial.import.densifyButton");
    ASSERT_TRUE(slider && densify);
    QSignalSpy requests(&tool, &ImportTool::densifyRequested);
    for (const Case& c : cases) {
        slider->setValue(c.value);
        requests.clear();
        densify->click();
        densify->click(); // same pass of the event loop: ignored
        // Ends the pass, so that the button accepts a click again for the next slider position.
        QCoreApplication::processEvents();
        ASSERT_EQ(requests.size(), 1) << c.value;
        EXPECT_EQ(requests[0][0].toLongLong(), c.target) << c.value;
    }
    densify->click(); // a later pass takes the next click
    EXPECT_EQ(requests.size(), 2);

    slider->setValue(0);
    // No density has been reported yet, and the automatic text still shows a spacing of 1.20.
    EXPECT_NE(labelStartingWith("Target vertices: Automatic (≈ 1.20 mm/vertex)"), nullptr);
    tool.setMeshDensity(2, 250000, 1.2);
    tool.setMeshDensity(2, 0, 1.2); // a non-positive count keeps the stored one
    slider->setValue(85); // 498 000: the spacing that target would give
    ASSERT_EQ(tool.targetVertexCount(), 498000);
    // Spacing shrinks with the square root of the vertex count: 1.2 × sqrt(250,000 / 498,000) is
    // about 0.850. Had the second call overwritten the stored count with 0, this figure could not
    // be worked out.
    QLabel* target = labelStartingWith("Target vertices: 498,000 ");
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->text().endsWith("(≈ 0.85 mm/vertex)")) << target->text().toStdString();
}

TEST_F(ImportToolTest, UnitScaleStateOpensTheBoxAndChecksItsButton)
{
    QPushButton* toggle = named("tutorial.import.unitToggleButton");
    QPushButton* undo = buttonWithText("↩ Undo (as in file)");
    ASSERT_TRUE(toggle && undo);
    QSignalSpy requests(&tool, &ImportTool::unitScaleRequested);

    // Reports a factor of 25.4 that was also the automatic correction, with a longest edge of 240.
    // The box opens by itself, and Undo appears because the factor is not 1.
    tool.setUnitScaleState(25.4, 25.4, 240);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(toggle->text().startsWith("▾ "));
    EXPECT_NE(labelStartingWith("Longest edge: 240.00 mm\nAuto-corrected: ×25.4 (file was not in mm)"), nullptr);
    // The factor buttons behave as a group: just the one matching the current factor is checked.
    for (const char* text : {"×1 mm", "×10 cm", "×25.4 in", "×1000 m"})
        EXPECT_EQ(buttonWithText(QString::fromUtf8(text))->isChecked(), QString::fromUtf8(text) == "×25.4 in")
            << text;
    EXPECT_FALSE(undo->isHidden());
    EXPECT_EQ(requests.size(), 0); // setting the checks sends nothing

    // With a factor of 1 there is nothing to undo, so the button is hidden.
    tool.setUnitScaleState(1, 1, 0);
    EXPECT_TRUE(buttonWithText("×1 mm")->isChecked());
    EXPECT_FALSE(buttonWithText("×25.4 in")->isChecked());
    EXPECT_TRUE(undo->isHidden());
    buttonWithText("×10 cm")->click();
    // click() works on a hidden button as long as it is enabled. Undo asks for factor 1, the size
    // as stored in the file.
    undo->click();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0][0].toDouble(), 10.0);
    EXPECT_EQ(requests[1][0].toDouble(), 1.0);
}

TEST_F(ImportToolTest, UnitFactorsUseTheLanguagesDecimalSeparatorLikeTheRestOfThePage)
{
    // The separator is in force for the lifetime of this object, so it must be declared before the
    // panel that builds its texts with it. The fixture's own panel was built earlier, hence the
    // separate one.
    const ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
    ImportTool italian;
    italian.setUnitScaleState(25.4, 25.4, 240);
    QStringList texts;
    for (QPushButton* button : italian.findChildren<QPushButton*>())
        texts << button->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("×25,4 in"))) << texts.join(" | ").toStdString();
    bool autoLine = false;
    // The opening bracket after the factor singles out the correction line, so a label repeating
    // just the factor would not pass.
    for (QLabel* label : italian.findChildren<QLabel*>())
        autoLine = autoLine || label->text().contains(QStringLiteral("×25,4 ("));
    EXPECT_TRUE(autoLine) << "the auto-correction line writes the factor the same way";
}

TEST_F(ImportToolTest, LowDensityWarnsUntilTheAppliedLookAndFollowsTheUnit)
{
    QPushButton* densify = named("tutorial.import.densifyButton");
    // The badge is a label placed inside the button, so it is looked up among the button's
    // children.
    QLabel* badge = densify->findChild<QLabel*>();
    for (int level : {0, 4}) { // outside 1..3: the neutral look
        tool.setMeshDensity(level, 0, 0);
        EXPECT_TRUE(densify->styleSheet().contains("#cbd5e1")) << level;
        EXPECT_TRUE(badge->isHidden()) << level;
    }
    tool.setMeshDensity(1, 0, 2.5);
    // A count of 0 has never been replaced by a real one here, so a dash stands in for it, while
    // the spacing is still shown.
    QLabel* current = labelStartingWith("Current vertices: —");
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->text().endsWith("(≈ 2.50 mm/vertex)"));
    QLabel* warning = labelStartingWith("⚠ Mesh density is low");
    ASSERT_NE(warning, nullptr);
    EXPECT_FALSE(warning->isHidden());
    EXPECT_FALSE(badge->isHidden());
    EXPECT_TRUE(densify->styleSheet().contains("#f59e0b"));

    // The arguments are busy and applied. While busy, opening a file is blocked too, not just a
    // second densify.
    tool.setDensifyBusy(true, false);
    EXPECT_FALSE(densify->isEnabled());
    EXPECT_FALSE(named("tutorial.import.openFileButton")->isEnabled());
    tool.setDensifyBusy(false, true);
    EXPECT_TRUE(named("tutorial.import.openFileButton")->isEnabled());
    EXPECT_EQ(densify->text(), "✓ Densification Applied");
    EXPECT_TRUE(warning->isHidden());
    // Level 1 would normally bring back the warning and the badge. While the button shows the
    // applied text, they stay hidden and just the vertex count and spacing are updated.
    tool.setMeshDensity(1, 120000, 2.0); // during the applied look: the count only
    EXPECT_EQ(current->text(), QString("Current vertices: 120,000 (≈ 2.00 mm/vertex)")) << "grouped as English groups";
    EXPECT_TRUE(warning->isHidden());
    EXPECT_TRUE(badge->isHidden());
    EXPECT_EQ(densify->text(), "✓ Densification Applied");

    // The label is rewritten by the unit notice alone, without another setMeshDensity() call.
    setUnit("in");
    EXPECT_TRUE(current->text().contains("in/vertex")) << current->text().toStdString();
}

TEST_F(ImportToolTest, ADensifyThatChangedNothingShowsItsNoteUntilTheNextRun)
{
    QPushButton* densify = named("tutorial.import.densifyButton");
    tool.setDensifyBusy(true, false);
    // The run ended without being applied, and the third argument gives the reason to show.
    tool.setDensifyBusy(false, false, "already fine");
    QLabel* note = labelStartingWith("already fine");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(densify->text(), "Apply Densify") << "nothing claims to be applied";
    tool.setDensifyBusy(true, false);
    EXPECT_TRUE(note->isHidden());
    // The same note is passed again, but an applied result takes priority over it.
    tool.setDensifyBusy(false, true, "already fine");
    EXPECT_TRUE(note->isHidden()) << "an applied densify shows no note";
}

TEST_F(ImportToolTest, HoleFillingStatesAndTexts)
{
    QPushButton* cleanup = named("tutorial.import.manualCleanupButton");
    QWidget* row = named<QWidget>("tutorial.import.fillHolesPreviewControls");
    QSignalSpy toggled(&tool, &ImportTool::manualCleanupToggled);
    cleanup->click();
    tool.setFillHolesBusy(true); // unchecks Manual Cleanup first
    // The click gives the first signal, with true; going busy unchecks the button and gives the
    // second, with false.
    ASSERT_EQ(toggled.size(), 2);
    EXPECT_FALSE(toggled[1][0].toBool());
    EXPECT_FALSE(cleanup->isEnabled());
    QLabel* status = labelStartingWith("Hole filling");
    ASSERT_NE(status, nullptr);
    // Above the range and without a message: the status text is left as it was, not rewritten with
    // the new percentage.
    tool.setFillHolesProgress(140, QString());
    EXPECT_EQ(status->text(), "Hole filling: %0"); // an empty message keeps the text
    tool.setFillHolesProgress(50, "Filling");
    EXPECT_EQ(status->text(), "Filling");

    tool.setFillHolesPreviewMode(true);
    EXPECT_FALSE(status->isHidden());
    // The index is raised to 0 when negative. With an empty message no " - " follows the count.
    tool.setFillHolesPreviewStatus(-3, 5, QString());
    EXPECT_EQ(status->text(), "Patch 0/5");
    tool.setFillHolesPreviewStatus(2, 5, "large");
    EXPECT_EQ(status->text(), "Patch 2/5 - large");
    // With a total of 0 there is no patch count to show, so the message stands alone.
    tool.setFillHolesPreviewStatus(2, 0, "done");
    EXPECT_EQ(status->text(), "done");

    auto bus = std::make_shared<EventBus>();
    // The panel takes no bus in its constructor; it publishes through the global instance, so the
    // test has to install one.
    EventBus::SetInstance(bus);
    int hidden = 0;
    bus->subscribe<FillHolesPreviewControlsHiddenEvent>([&](const FillHolesPreviewControlsHiddenEvent&) { ++hidden; });
    // Showing the controls takes the place of the status line and announces nothing; hiding them
    // brings the line back and publishes the event, so the total is 1.
    tool.setFillHolesPreviewControlsVisible(true);
    EXPECT_FALSE(row->isHidden());
    EXPECT_TRUE(status->isHidden());
    tool.setFillHolesPreviewControlsVisible(false);
    EXPECT_TRUE(row->isHidden());
    EXPECT_FALSE(status->isHidden());
    // Clears the global bus so that later tests do not find it. The local pointer keeps it alive
    // until the test ends.
    EventBus::SetInstance(nullptr);
    // Gives a delivery that waits in the event loop its chance to run before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(hidden, 1);
    tool.setFillHolesPreviewControlsVisible(false); // no bus: nothing to announce
}

TEST_F(ImportToolTest, ShellButtonFollowsTheAnalysisState)
{
    QPushButton* shell = named("tutorial.import.shellAnalysisButton");
    EXPECT_EQ(shell->text(), "Analyze and Repair Shell");
    // Before an analysis has been reported there is nothing to open, so the button starts
    // disabled.
    EXPECT_FALSE(shell->isEnabled());
    tool.setShellAnalysisProgress(40); // idle: ignored
    EXPECT_EQ(shell->text(), "Analyze and Repair Shell");

    tool.setShellAnalysisState(1, -1);
    EXPECT_EQ(shell->text(), "Analyzing…");
    // Progress is capped at 100 and counts just in state 1, the analysing state.
    tool.setShellAnalysisProgress(140);
    EXPECT_EQ(shell->text(), "Analyzing… 100%");
    EXPECT_FALSE(shell->isEnabled());

    // Only the end of the tooltip is compared, since that is the part which differs with the code.
    struct Case {
        int state, code;
        const char* text;
        const char* tipEnd;
    };
    // In state 3 the code picks the text: -2 has its own caption, 1 and 0 share one but differ in
    // the advice at the tooltip's end, and 5 falls back to the general tooltip.
    const Case cases[] = {
        {2, -1, "Analyze and Repair Shell", "manual analysis."},
        {3, -2, "⚠ Self-intersection detected — click to repair", "Voxel Remesh."},
        {3, 1, "⚠ Shell error — click to repair", "Delete inner shells (Enclosed)"},
        {3, 0, "⚠ Shell error — click to repair", "Keep the largest shell"},
        {3, 5, "⚠ Shell error — click to repair", "repair window.\n"},
    };
    QSignalSpy repairs(&tool, &ImportTool::shellRepairRequested);
    for (const Case& c : cases) {
        tool.setShellAnalysisState(c.state, c.code);
        EXPECT_EQ(shell->text(), QString::fromUtf8(c.text)) << c.code;
        EXPECT_TRUE(shell->toolTip().endsWith(QString::fromUtf8(c.tipEnd))) << c.code;
        EXPECT_TRUE(shell->isEnabled());
        EXPECT_EQ(shell->styleSheet().contains("#ef4444"), c.state == 3) << c.code;
    }
    tool.setShellAnalysisProgress(50); // not analysing: ignored
    // An unknown state leaves the last row's caption in place, here that of state 3 with code 5.
    tool.setShellAnalysisState(9, 0); // unknown: unchanged
    EXPECT_EQ(shell->text(), "⚠ Shell error — click to repair");
    shell->click();
    ASSERT_EQ(repairs.size(), 1);
    // The request carries -1 although the last code shown was 5, so receivers cannot read the
    // error code from it.
    EXPECT_EQ(repairs[0][0].toInt(), -1);
}

TEST(ToolboxImportPage, ImportPanelIsFramedOnce)
{
    Toolbox toolbox;
    ImportTool* import = toolbox.importTool();
    ASSERT_NE(import, nullptr);
    // The panel was fetched before the page list was set; the checks below confirm that this same
    // object ends up inside the page.
    toolbox.setPageKeys({"import"});
    QWidget* page = toolbox.widget(0);
    EXPECT_EQ(page, toolbox.pageForKey("import"));
    EXPECT_EQ(page->objectName(), "toolPage");
    EXPECT_EQ(page->layout()->contentsMargins(), QMargins(8, 8, 8, 8));
    EXPECT_TRUE(page->isAncestorOf(import));
    EXPECT_TRUE(import->property("toolPageContent").toBool());
    EXPECT_EQ(import->objectName(), "tutorial.workspace.toolbox.importPage");
    toolbox.setDarkMode(true);
    // The selector names the page's object name, so the background applies to the page and does
    // not spread to the widgets inside it.
    EXPECT_EQ(page->styleSheet(), "QWidget#toolPage { background: #0f172a; }");
}

TEST(ImportToolWidth, FitsTheNarrowestDockedColumnInEveryLanguage)
{
    // The docked tool card is at least 300 px wide; inside its padding, the
    // page's margins and a scroll bar about 256 px remain for the panel.
    constexpr int kNarrowestContent = 256;
    for (const char* language : {"tr", "en", "it"}) {
        // The language is set before the panel is built, so the minimum width is measured with
        // that language's texts.
        QmlBridge::instance()->setLanguage(QString::fromLatin1(language));
        ImportTool tool;
        tool.setMeshDensity(1, 1234567, 1.2); // shows the vertex count and the low-density warning
        EXPECT_LE(tool.minimumSizeHint().width(), kNarrowestContent) << language;
    }
    // Leaves the shared instance in English for tests that do not set a language themselves.
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
}
