/*
 * Works the pattern, colour and emboss fields of the clinical panel and checks which design edits
 * leave it, when, and with which commit flag. A test first delivers a valid design, because edits
 * made before one are dropped, then acts on a widget and reads the designEdited spy. Choices such
 * as a pattern, a swatch or a finished text commit at once, while emboss text and angle change
 * design_ first and leave through the preview and commit timers. The panel shows a swatch colour
 * or a new slot state only when the design comes back, so tests close the loop by passing
 * lastEdit() to deliver().
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "support/ScriptedDialogProvider.h"
#include "ui/components/scoliosis/ScoliosisPanelLookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace {

using scoliosis::ui::ScoliosisClinicalPanel;

// The using-declarations make the timers and design_ public, so a test can see an edit that is
// stored and waiting before any signal tells of it.
class CustomPanel : public ScoliosisClinicalPanel {
public:
    using ScoliosisClinicalPanel::commitTimer_;
    using ScoliosisClinicalPanel::design_;
    using ScoliosisClinicalPanel::previewTimer_;

    /// Delivers `design` (made valid unless told otherwise) as the workflow does.
    void deliver(scoliosis::BraceDesign design = {}, bool valid = true)
    {
        // Overwrites the flag the design came with, so a default design and an edit handed back
        // both count as editable.
        design.valid = valid;
        setDesign(design, {}, {}, 0, 0, 0.0, 0.0, 0.0, true, false);
    }

    template <typename T> T* byTutorialId(const char* id) const
    {
        // The namespace is needed: the bare name would find this one-argument member instead of
        // the lookup function and not compile.
        return scoliosistest::byTutorialId<T>(this, id);
    }
    template <typename T> T* named(const char* name) const { return scoliosistest::named<T>(this, name); }

    QPushButton* colourButton() const { return byTutorialId<QPushButton>("tutorial.scoliosis.lookColor"); }
    QComboBox* patternCombo() const { return byTutorialId<QComboBox>("tutorial.scoliosis.perfPattern"); }
    QToolButton* swatch(int i) const
    {
        // value() returns null for an index past the swatches found, and the callers use the
        // pointer unchecked. The swatch test therefore asserts the count before it asks for number
        // 5.
        return findChildren<QToolButton*>(QStringLiteral("scoliosisColourSwatch")).value(i);
    }
};

scoliosis::BraceDesign withColour(int r, int g, int b)
{
    scoliosis::BraceDesign d;
    d.appearance.rgb = {r, g, b};
    return d;
}

class ScoliosisClinicalPanelCustomTest : public ::testing::Test {
protected:
    ScoliosisClinicalPanelCustomTest()
    {
        // The members panel and edits are built before this body runs, so the source governs texts
        // looked up from here on. The dialog test compares the literal caption "Brace color" and
        // needs English for it.
        Lang::setLanguageSource([] { return QStringLiteral("en"); });
    }
    // Takes the source away again, or it would stay set for the tests that run later in the same
    // process.
    ~ScoliosisClinicalPanelCustomTest() override { Lang::setLanguageSource({}); }

    CustomPanel panel;
    // Must stay below panel: members are built in this order and destroyed in reverse, so the spy
    // connects to a finished panel and goes before it does.
    QSignalSpy edits {&panel, &ScoliosisClinicalPanel::designEdited};

    // Needs at least one recorded edit, since last() may not be called on an empty list. Argument
    // 0 is the design, argument 1 the commit flag.
    scoliosis::BraceDesign lastEdit() const { return edits.last().at(0).value<scoliosis::BraceDesign>(); }
};

TEST_F(ScoliosisClinicalPanelCustomTest, PatternCommitsAtOnceAndSlotLengthFollowsTheReturnedDesign)
{
    panel.deliver();
    auto* slotLength = panel.named<QDoubleSpinBox>("scoliosisPerfSlotLength");
    EXPECT_FALSE(slotLength->isEnabled());

    // Combo positions equal the enum values, as the loop below checks with its cast, so position 2
    // must arrive as VerticalSlots.
    panel.patternCombo()->setCurrentIndex(2);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_TRUE(edits.last().at(1).toBool());
    EXPECT_EQ(lastEdit().perforation.pattern, scoliosis::PerforationPattern::VerticalSlots);
    EXPECT_FALSE(slotLength->isEnabled()) << "enabled only once the design comes back";

    panel.deliver(lastEdit());
    EXPECT_TRUE(slotLength->isEnabled());
    for (const auto pattern :
        {scoliosis::PerforationPattern::Hexagonal, scoliosis::PerforationPattern::None}) {
        scoliosis::BraceDesign d;
        d.perforation.pattern = pattern;
        panel.deliver(d);
        EXPECT_FALSE(slotLength->isEnabled());
        EXPECT_EQ(panel.patternCombo()->currentIndex(), static_cast<int>(pattern));
    }
    EXPECT_EQ(edits.size(), 1) << "showing designs sends nothing";
}

// The limit itself counts as bright. {2, 232, 37} gives 598 + 136184 + 4218 = 141000 and gets dark
// text; one step less red gives 140701 and gets white.
TEST_F(ScoliosisClinicalPanelCustomTest, ColourButtonShowsTheColourWithReadableText)
{
    struct Case {
        std::array<int, 3> rgb;
        const char* text;
    };
    // Weighted brightness 299 r + 587 g + 114 b against 141000.
    for (const Case& c :
        {Case {{74, 144, 226}, "#ffffff"}, Case {{255, 255, 255}, "#0f172a"}, Case {{2, 232, 37}, "#0f172a"},
            Case {{1, 232, 37}, "#ffffff"}, Case {{30, 41, 59}, "#ffffff"}}) {
        // Red alone is enough to name the failing row, because the five rows have different red
        // values.
        SCOPED_TRACE(c.rgb[0]);
        panel.deliver(withColour(c.rgb[0], c.rgb[1], c.rgb[2]));
        EXPECT_EQ(panel.colourButton()->text(),
            QStringLiteral("  RGB %1, %2, %3").arg(c.rgb[0]).arg(c.rgb[1]).arg(c.rgb[2]));
        EXPECT_EQ(panel.colourButton()->styleSheet(),
            QStringLiteral("QPushButton{background:rgb(%1,%2,%3);color:%4;}")
                .arg(c.rgb[0])
                .arg(c.rgb[1])
                .arg(c.rgb[2])
                .arg(QLatin1String(c.text)));
    }
}

TEST_F(ScoliosisClinicalPanelCustomTest, SwatchCommitsItsColourAtOnce)
{
    panel.deliver();
    ASSERT_EQ(panel.findChildren<QToolButton*>(QStringLiteral("scoliosisColourSwatch")).size(), 7);
    EXPECT_TRUE(
        panel.swatch(5)->styleSheet().startsWith(QStringLiteral("QToolButton{background:rgb(30,41,59);")));

    panel.swatch(5)->click();

    ASSERT_EQ(edits.size(), 1);
    EXPECT_TRUE(edits.last().at(1).toBool());
    EXPECT_EQ(lastEdit().appearance.rgb, (std::array<std::int32_t, 3> {30, 41, 59}));
    // This is still the colour of the default design delivered at the start; the click has changed
    // the outgoing edit but not the button.
    EXPECT_EQ(panel.colourButton()->text(), QStringLiteral("  RGB 74, 144, 226"))
        << "shown once it comes back";
    panel.deliver(lastEdit());
    EXPECT_EQ(panel.colourButton()->text(), QStringLiteral("  RGB 30, 41, 59"));
}

TEST_F(ScoliosisClinicalPanelCustomTest, ColourDialogStartsAtTheStoredColourAndCancelChangesNothing)
{
    testsupport::ScopedDialogProvider dialogs;
    panel.deliver(withColour(74, 144, 226));

    // The provider records each request in asked, cancelled ones included, so the count below
    // grows by one with every click on the button.
    panel.colourButton()->click(); // no answer queued: cancelled
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].kind, QStringLiteral("color"));
    EXPECT_EQ(dialogs->asked[0].caption, QStringLiteral("Brace color"));
    EXPECT_EQ(dialogs->asked[0].text, QStringLiteral("#4a90e2"));
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_EQ(panel.design_.appearance.rgb, (std::array<std::int32_t, 3> {74, 144, 226}));

    dialogs->colorAnswers.push_back(QColor(10, 20, 30));
    panel.colourButton()->click();
    ASSERT_EQ(edits.size(), 1);
    EXPECT_TRUE(edits.last().at(1).toBool());
    EXPECT_EQ(lastEdit().appearance.rgb, (std::array<std::int32_t, 3> {10, 20, 30}));

    // A stored component outside 0-255 gives the dialog no start colour.
    panel.deliver(withColour(300, 20, 30));
    // The queued answer went to the second dialog, so this third one is cancelled again and the
    // edit count stays at 1.
    panel.colourButton()->click();
    ASSERT_EQ(dialogs->asked.size(), 3u);
    EXPECT_TRUE(dialogs->asked[2].text.isEmpty());
    EXPECT_EQ(edits.size(), 1);
}

TEST_F(ScoliosisClinicalPanelCustomTest, EmbossTextPreviewsAsUtf8AndARefreshKeepsTheCursor)
{
    panel.deliver();
    auto* text = panel.named<QLineEdit>("scoliosisEmbossText");
    EXPECT_EQ(text->maxLength(), 40);

    const QString typed = QStringLiteral("Ayşe №7 張 🙂");
    text->setText(typed);
    // setText() does not emit textEdited, which stands for typing by the user, so the test sends
    // it by hand.
    Q_EMIT text->textEdited(typed);
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(panel.previewTimer_.isActive());
    EXPECT_TRUE(panel.commitTimer_.isActive());
    EXPECT_EQ(panel.design_.emboss.text, std::string("Ayşe №7 張 🙂"));

    // The workflow answers with what was typed while the user is mid-word.
    panel.previewTimer_.stop();
    // While a preview is pending, an incoming design leaves fields alone. Stopping the timer lets
    // the delivery reach the text field, where a plain setText() would move the cursor from 3 to
    // the end.
    text->setCursorPosition(3);
    panel.deliver(panel.design_);
    EXPECT_EQ(text->cursorPosition(), 3);
    EXPECT_EQ(text->text(), typed);

    scoliosis::BraceDesign other;
    other.emboss.text = "No. 42";
    panel.deliver(other);
    EXPECT_EQ(text->text(), QStringLiteral("No. 42"));
}

TEST_F(ScoliosisClinicalPanelCustomTest, PatternTextIsTrimmedAndCommittedWhenEditingFinishes)
{
    panel.deliver();
    auto* pattern = panel.named<QLineEdit>("scoliosisLookPattern");
    for (const auto& [typed, stored] :
        {std::pair {"  matte black ", "matte black"}, std::pair {"    ", ""}}) {
        SCOPED_TRACE(typed);
        // Both rounds share the fixture's spy, and the size check expects the one edit of this
        // round. The second round shows that a text of blanks is committed as an empty string.
        edits.clear();
        pattern->setText(QString::fromUtf8(typed));
        Q_EMIT pattern->editingFinished();
        ASSERT_EQ(edits.size(), 1);
        EXPECT_TRUE(edits.last().at(1).toBool());
        EXPECT_EQ(lastEdit().appearance.pattern, stored);
    }
}

TEST_F(ScoliosisClinicalPanelCustomTest, EmbossAngleWrapsAndLengthFieldsPreviewBeforeCommitting)
{
    panel.deliver();
    auto* angle = panel.named<QDoubleSpinBox>("scoliosisEmbossAngle");
    EXPECT_DOUBLE_EQ(angle->value(), 125.0);
    angle->setValue(180.0);
    angle->stepUp();
    EXPECT_DOUBLE_EQ(angle->value(), -180.0) << "stepping past 180 continues at -180";
    EXPECT_DOUBLE_EQ(panel.design_.emboss.angle, -180.0);
    // The timers fire only from the event loop, which has not run since the change, so nothing can
    // have been sent yet although design_ already holds -180.
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(panel.commitTimer_.isActive());

    // Each wait ends at the next signal: the first at the preview (flag false), the second at the
    // commit (flag true).
    ASSERT_TRUE(edits.wait(2000));
    ASSERT_TRUE(edits.wait(2000));
    EXPECT_FALSE(edits.at(0).at(1).toBool());
    EXPECT_TRUE(edits.at(1).at(1).toBool());
    EXPECT_DOUBLE_EQ(lastEdit().emboss.angle, -180.0);
}

TEST_F(ScoliosisClinicalPanelCustomTest, NothingChangesBeforeTheFirstDesignOrDuringAShellBuild)
{
    testsupport::ScopedDialogProvider dialogs;
    // The actions take the panel as a parameter so that the same list runs on a panel without a
    // design and on one that is building its shell.
    const std::function<void(CustomPanel&)> actions[] = {
        [](CustomPanel& p) { p.patternCombo()->setCurrentIndex(1); },
        [](CustomPanel& p) {
            p.byTutorialId<QCheckBox>("tutorial.scoliosis.embossEnable")->setChecked(true);
        },
        [](CustomPanel& p) { p.swatch(2)->click(); },
        [](CustomPanel& p) { p.named<QDoubleSpinBox>("scoliosisEmbossAngle")->setValue(40.0); },
        [](CustomPanel& p) {
            auto* pattern = p.named<QLineEdit>("scoliosisLookPattern");
            pattern->setText(QStringLiteral("stars"));
            Q_EMIT pattern->editingFinished();
        },
    };
    for (const bool shellBuild : {false, true}) {
        SCOPED_TRACE(shellBuild ? "shell build running" : "no design yet");
        // Hides the fixture's panel, as edits below hides its spy, so that each round starts from
        // an untouched panel.
        CustomPanel panel;
        if (shellBuild) {
            panel.deliver();
            panel.setShellBusy(true);
        }
        QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);
        // With an answer waiting, an opened dialog would return a colour. The unchanged rgb below
        // therefore shows that the click was refused, not merely cancelled.
        dialogs->colorAnswers.push_back(QColor(1, 2, 3));
        panel.colourButton()->click();
        for (const auto& act : actions)
            act(panel);
        EXPECT_TRUE(edits.isEmpty());
        EXPECT_FALSE(panel.commitTimer_.isActive());
        EXPECT_EQ(panel.design_.appearance.rgb, (std::array<std::int32_t, 3> {74, 144, 226}));
        EXPECT_EQ(panel.design_.perforation.pattern, scoliosis::PerforationPattern::None);
        EXPECT_FALSE(panel.design_.emboss.enabled);
        EXPECT_TRUE(panel.design_.appearance.pattern.empty());
        // Drops an answer that was not used, so the next round starts with an empty queue.
        dialogs->colorAnswers.clear();
    }
}

} // namespace
