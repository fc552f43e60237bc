/*
 * Drives a scoliosis brace panel through its pad list, pad map, editor fields and buttons, and
 * checks that all of them agree on one design and one selected pad. A test hands the panel a
 * design, selects a pad, then clicks a button, sets a field or emits a map signal by hand. Results
 * are read back from three places: the panel's own design and selection, the widgets' contents,
 * and signal spies for reported edits and picks. Order matters: a design must be delivered before
 * a pad can be selected, and analysis results or map data go in ahead of the design that relies on
 * them. Edits come in two strengths, a preview that only starts timers and a commit that sends the
 * edited design with true as its second argument.
 */
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"
#include "ui/components/scoliosis/ScoliosisPanelLookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scoliosis::BracePad;
using scoliosis::PadAnchor;
using scoliosis::PadKind;
using scoliosis::ui::ScoliosisBraceMapWidget;
using scoliosis::ui::ScoliosisClinicalPanel;

// Republishes inherited members with using-declarations so that the tests can read the timers, the
// design and the selected index directly. Widgets are found at each call, by tutorial id or by
// object name, instead of being cached.
class PadsPanel : public ScoliosisClinicalPanel {
public:
    using ScoliosisClinicalPanel::commitTimer_;
    using ScoliosisClinicalPanel::design_;
    using ScoliosisClinicalPanel::previewTimer_;
    using ScoliosisClinicalPanel::selectedPad_;

    // Heights run parallel to the pads: entry i is the centre height in millimetres that the
    // editor shows for pad i. They may be left empty when a test does not look at that height.
    void deliver(const std::vector<BracePad>& pads, bool valid = true, std::vector<double> heights = {})
    {
        scoliosis::BraceDesign d;
        d.pads = pads;
        d.valid = valid;
        setDesign(d, heights, {}, 0, 0, 0.0, 0.0, 0.0, true, false);
    }

    // One summary serves for both curve arguments, and only the main thoracic apex and convexity
    // are filled in, since those two decide where an added pad goes.
    void analyse(int apexLevel, bool convexRight)
    {
        scoliosis::CurveSummary curves;
        curves.mainThoracic.apexLevel = apexLevel;
        curves.mainThoracic.convexRight = convexRight;
        setAnalysis({}, curves, curves, {});
    }

    template <typename T> T* byTutorialId(const char* id) const
    {
        return scoliosistest::byTutorialId<T>(this, id);
    }
    template <typename T> T* named(const char* name) const { return scoliosistest::named<T>(this, name); }

    QListWidget* list() const { return byTutorialId<QListWidget>("tutorial.scoliosis.padList"); }
    ScoliosisBraceMapWidget* map() const
    {
        return byTutorialId<ScoliosisBraceMapWidget>("tutorial.scoliosis.padMap");
    }
    QWidget* editor() const { return byTutorialId<QWidget>("tutorial.scoliosis.padEditor"); }
    QPushButton* button(const char* tutorialId) const { return byTutorialId<QPushButton>(tutorialId); }
    // Finds the label by its visible English prefix, so it depends on the language the fixture
    // sets. It returns null when no label matches, which is why callers assert on the pointer
    // before reading the text.
    QLabel* anchorLabel() const
    {
        for (QLabel* label : editor()->findChildren<QLabel*>())
            if (label->text().startsWith(QLatin1String("Anchor:")))
                return label;
        return nullptr;
    }
};

// Sets only the fields most tests vary. Anchor, level, offset, width, height, tilt and plateau
// keep the defaults of BracePad, and a test that needs other values assigns them afterwards.
BracePad pad(const char* name, PadKind kind, double depth, double angle, bool enabled = true)
{
    BracePad p;
    p.name = name;
    p.kind = kind;
    p.depth = depth;
    p.angle = angle;
    p.enabled = enabled;
    return p;
}

// The order is part of the contract, because tests address these pads by index: 1 is the expansion
// pad at -135 degrees and 2 is the last pad, at 30 degrees. Depth signs fit the kinds, negative
// for pressure and counter, positive for expansion.
std::vector<BracePad> threePads()
{
    return {pad("scp_pad_thoracic", PadKind::Pressure, -8.0, -45.0),
        pad("second", PadKind::Expansion, 10.0, -135.0), pad("third", PadKind::Counter, -4.0, 30.0)};
}

/// English texts, millimetres and a decimal point, whatever the machine's locale.
class ScoliosisClinicalPanelPadsTest : public ::testing::Test {
protected:
    ScoliosisClinicalPanelPadsTest()
    {
        Lang::setLanguageSource([] { return QStringLiteral("en"); });
    }
    // Replaces the source with an empty one so that the forced English does not carry over into
    // tests that run later in the same process.
    ~ScoliosisClinicalPanelPadsTest() override { Lang::setLanguageSource({}); }

    // Must stay ahead of the panel. Members are built in declaration order and destroyed in
    // reverse, so the decimal point is in force before the panel creates its fields and until
    // after it is gone.
    ortivex::measure::DecimalSeparatorScope point {QStringLiteral(".")};
    PadsPanel panel;
    // The spies connect to the panel, so they have to be declared after it.
    QSignalSpy edits {&panel, &ScoliosisClinicalPanel::designEdited};
    QSignalSpy picks {&panel, &ScoliosisClinicalPanel::padSelectionChanged};
};

TEST_F(ScoliosisClinicalPanelPadsTest, ListRowsShowNameDepthAndAngleInTheKindColourStruckOutWhenDisabled)
{
    // Two names are translation keys and two are plain text. The last resembles a key but lacks
    // the underscore after "scp", and must be shown unchanged.
    panel.deliver({pad("scp_pad_thoracic", PadKind::Pressure, -8.0, -45.0),
        pad("scp_pad_custom", PadKind::Expansion, 10.0, -135.0, false),
        pad("Hip counter", PadKind::Counter, -4.0, 0.0), pad("scpnot_a_key", PadKind::Relief, 12.5, 90.0)});

    struct Row {
        const char* text;
        const char* colour;
        bool struckOut;
    };
    // Depth is printed with one decimal and the angle with none, so -8.0 and -45.0 become "-8.0 mm
    // · -45°". Only the second pad is disabled, hence the single struck-out row.
    const Row expected[] = {
        {"● Thoracic pressure pad   -8.0 mm · -45°", "#dc3c32", false},
        {"● Custom pad   10.0 mm · -135°", "#286edc", true},
        {"● Hip counter   -4.0 mm · 0°", "#ec8c28", false},
        {"● scpnot_a_key   12.5 mm · 90°", "#5ab4e6", false},
    };
    QListWidget* list = panel.list();
    ASSERT_EQ(list->count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QListWidgetItem* item = list->item(i);
        EXPECT_EQ(item->text().toStdString(), expected[i].text);
        EXPECT_EQ(item->foreground().color(), QColor(QLatin1String(expected[i].colour)));
        // A brush can carry the right colour and still have the NoBrush style, which paints
        // nothing, so the style is checked along with the colour.
        EXPECT_EQ(item->foreground().style(), Qt::SolidPattern);
        EXPECT_EQ(item->font().strikeOut(), expected[i].struckOut);
    }
    // Delivering a design selects no pad and reports nothing: the editor stays closed and both
    // spies stay empty.
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_FALSE(panel.editor()->isEnabled());
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_TRUE(edits.isEmpty());
}

TEST_F(ScoliosisClinicalPanelPadsTest, ListMapAndWorkflowSelectionsKeepListMapAndEditorInStep)
{
    std::vector<BracePad> pads = threePads();
    // Level 8 reads as T8 in the anchor label, and the height of 412.4 given for this pad is
    // rounded to 412 there.
    pads[1].anchor = PadAnchor::VertebraLevel;
    pads[1].level = 8;
    pads[1].width = 120.0;
    panel.deliver(pads, true, {300.0, 412.4, 280.0});

    // Changing the row stands in for the user's click. The panel passes the choice on to the map
    // and the editor and reports it once through padSelectionChanged.
    panel.list()->setCurrentRow(1);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), 1);
    EXPECT_EQ(panel.map()->selectedPad(), 1);
    EXPECT_TRUE(panel.editor()->isEnabled());
    EXPECT_EQ(panel.named<QLineEdit>("scoliosisPadName")->text(), QStringLiteral("second"));
    EXPECT_EQ(panel.named<QComboBox>("scoliosisPadKind")->currentIndex(), 2);
    EXPECT_DOUBLE_EQ(panel.named<QDoubleSpinBox>("scoliosisPadWidth")->value(), 120.0);
    ASSERT_NE(panel.anchorLabel(), nullptr);
    EXPECT_EQ(panel.anchorLabel()->text(), QStringLiteral("Anchor: vertebra T8 · centre z = 412 mm"));
    EXPECT_TRUE(edits.isEmpty()) << "showing a pad is no edit";

    // A press on an empty map area reports -1 and clears everything.
    Q_EMIT panel.map()->padSelected(-1);
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(picks.at(1).at(0).toInt(), -1);
    EXPECT_EQ(panel.list()->currentRow(), -1);
    EXPECT_FALSE(panel.editor()->isEnabled());

    // The workflow's selection is shown without being reported back, and an
    // index past the pads selects none.
    panel.setSelectedPad(2);
    EXPECT_EQ(panel.list()->currentRow(), 2);
    EXPECT_EQ(panel.map()->selectedPad(), 2);
    EXPECT_TRUE(panel.editor()->isEnabled());
    panel.setSelectedPad(7);
    EXPECT_EQ(panel.selectedPad_, -1);
    EXPECT_EQ(panel.list()->currentRow(), -1);
    EXPECT_EQ(panel.map()->selectedPad(), -1);
    EXPECT_FALSE(panel.editor()->isEnabled());
    // Still the two picks from the list and the map. Reporting a selection that came in through
    // setSelectedPad would echo it back to the caller.
    EXPECT_EQ(picks.size(), 2);
    EXPECT_TRUE(edits.isEmpty());

    // A shell build keeps the editor closed even for a valid selection.
    panel.setSelectedPad(0);
    panel.setShellBusy(true);
    EXPECT_FALSE(panel.editor()->isEnabled());
    panel.setSelectedPad(1);
    EXPECT_FALSE(panel.editor()->isEnabled());
    // Ending the build reopens the editor without a new selection, so the enabled state follows
    // from both the busy flag and the selected index.
    panel.setShellBusy(false);
    EXPECT_TRUE(panel.editor()->isEnabled());
}

// The convex side decides the angle: pressure goes to -45 degrees for a right convex curve and
// -135 for a left convex one, and relief takes the opposite side. The level is the apex kept
// within 1 to 17, so an apex of 0 gives 1 and an apex of 18 gives 17.
TEST_F(ScoliosisClinicalPanelPadsTest, AddedPadFollowsTheMainThoracicCurveAndIsSelected)
{
    struct Case {
        const char* name;
        int apex;
        bool convexRight;
        const char* button;
        PadKind kind;
        double angle;
        int level;
        double depth;
    };
    const char* pressure = "tutorial.scoliosis.addPressureButton";
    const char* relief = "tutorial.scoliosis.addExpansionButton";
    for (const Case& c : {
             Case {"right convex pressure", 8, true, pressure, PadKind::Pressure, -45.0, 8, -6.0},
             Case {"right convex relief", 8, true, relief, PadKind::Expansion, -135.0, 8, 10.0},
             Case {"left convex pressure", 8, false, pressure, PadKind::Pressure, -135.0, 8, -6.0},
             Case {"left convex relief", 8, false, relief, PadKind::Expansion, -45.0, 8, 10.0},
             Case {"apex at C7", 0, true, pressure, PadKind::Pressure, -45.0, 1, -6.0},
             Case {"apex at S1", 18, true, pressure, PadKind::Pressure, -45.0, 17, -6.0},
         }) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's panel so that each case starts with one pad and no earlier edits.
        // The spy is created after the set-up and counts only what the click causes.
        PadsPanel panel;
        panel.analyse(c.apex, c.convexRight);
        panel.deliver({pad("first", PadKind::Pressure, -8.0, -45.0)});
        panel.setSelectedPad(0);
        QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

        panel.button(c.button)->click();

        ASSERT_EQ(edits.size(), 1);
        EXPECT_TRUE(edits.at(0).at(1).toBool());
        const auto& pads = edits.at(0).at(0).value<scoliosis::BraceDesign>().pads;
        ASSERT_EQ(pads.size(), 2u);
        const BracePad& added = pads[1];
        // The design stores the translation key, while the name field further down shows its
        // translation, "Custom pad".
        EXPECT_EQ(added.name, "scp_pad_custom");
        EXPECT_EQ(added.kind, c.kind);
        EXPECT_DOUBLE_EQ(added.angle, c.angle);
        EXPECT_EQ(added.anchor, PadAnchor::VertebraLevel);
        EXPECT_EQ(added.level, c.level);
        EXPECT_DOUBLE_EQ(added.offsetZ, 0.0);
        EXPECT_DOUBLE_EQ(added.width, 80.0);
        EXPECT_DOUBLE_EQ(added.height, 70.0);
        EXPECT_DOUBLE_EQ(added.depth, c.depth);
        EXPECT_DOUBLE_EQ(added.tilt, 0.0);
        EXPECT_DOUBLE_EQ(added.plateau, 0.35);
        EXPECT_EQ(panel.selectedPad_, 1);
        EXPECT_EQ(panel.map()->selectedPad(), 1);
        EXPECT_EQ(panel.named<QLineEdit>("scoliosisPadName")->text(), QStringLiteral("Custom pad"));
        // The plateau is a fraction in the design and a percentage in the editor, so 0.35 appears
        // as 35.
        EXPECT_DOUBLE_EQ(panel.named<QDoubleSpinBox>("scoliosisPadPlateau")->value(), 35.0);
    }
}

TEST_F(ScoliosisClinicalPanelPadsTest, AddingWithoutAValidDesignShowsTheReasonAndAddsNothing)
{
    panel.deliver({}, false);

    panel.button("tutorial.scoliosis.addPressureButton")->click();
    Q_EMIT panel.map()->padAddRequested(30.0, 310.0); // a double-click says nothing

    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(panel.design_.pads.empty());
    EXPECT_EQ(panel.selectedPad_, -1);
    QLabel* status = panel.pageStatusLabel(4);
    // Only the end of the text is compared, which leaves room for anything the page puts in front
    // of the message.
    EXPECT_TRUE(status->text().endsWith(Lang::tr("scs_design_needs_analysis")))
        << status->text().toStdString();
    EXPECT_TRUE(status->property("error").toBool());
}

TEST_F(ScoliosisClinicalPanelPadsTest, RefusedEditsDuringAShellBuildChangeNoPadButStillMoveTheSelection)
{
    // The last pad, index 2, is the one that refused adds and copies select. Starting from 0, and
    // later from 1, makes that move visible.
    panel.deliver(threePads());
    panel.setSelectedPad(0);
    panel.setShellBusy(true);

    panel.button("tutorial.scoliosis.addPressureButton")->click();
    EXPECT_EQ(panel.selectedPad_, 2) << "an add that was refused names the last existing pad";
    panel.setSelectedPad(1);
    panel.named<QPushButton>("scoliosisPadMirror")->click();
    EXPECT_EQ(panel.selectedPad_, 2);
    panel.named<QPushButton>("scoliosisPadDelete")->click();
    EXPECT_EQ(panel.selectedPad_, 2) << "a refused delete keeps the selection";
    // The final true marks a finished drag, which would normally commit. During the build it must
    // leave the pad's angle at 30.
    Q_EMIT panel.map()->padMoved(2, 0.0, 0.0, true);

    EXPECT_TRUE(edits.isEmpty());
    EXPECT_EQ(panel.design_.pads.size(), 3u);
    EXPECT_DOUBLE_EQ(panel.design_.pads[2].angle, 30.0);
    EXPECT_FALSE(panel.editor()->isEnabled());
}

// Unlike the add button, which anchors to a vertebra, a double-click anchors to the ASIS level and
// stores the clicked height relative to it. A click at 310 with the ASIS at 260 gives an offset of
// 50. Without map data the reference is 0, so the offset is the full 310.
TEST_F(ScoliosisClinicalPanelPadsTest, DoubleClickAddsAPressurePadAtTheAsisLevel)
{
    for (const bool withMapData : {true, false}) {
        SCOPED_TRACE(withMapData ? "map data with ASIS at 260 mm" : "no map data");
        PadsPanel panel;
        if (withMapData) {
            auto data = std::make_shared<scoliosis::BraceMapData>();
            data->asisZ = 260.0;
            panel.setMapData(data);
        }
        panel.deliver(threePads());
        QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

        Q_EMIT panel.map()->padAddRequested(30.0, 310.0);

        ASSERT_EQ(edits.size(), 1);
        const auto& pads = edits.at(0).at(0).value<scoliosis::BraceDesign>().pads;
        ASSERT_EQ(pads.size(), 4u);
        EXPECT_EQ(pads[3].kind, PadKind::Pressure);
        EXPECT_EQ(pads[3].anchor, PadAnchor::AsisLevel);
        EXPECT_DOUBLE_EQ(pads[3].angle, 30.0);
        EXPECT_DOUBLE_EQ(pads[3].offsetZ, withMapData ? 50.0 : 310.0);
        EXPECT_EQ(panel.selectedPad_, 3);
        ASSERT_NE(panel.anchorLabel(), nullptr);
        EXPECT_TRUE(panel.anchorLabel()->text().startsWith(QStringLiteral("Anchor: ASIS level ·")));
    }
}

TEST_F(ScoliosisClinicalPanelPadsTest, MirrorCopyReflectsAngleAndTiltAndSelectsTheCopy)
{
    struct Case {
        double angle;
        double tilt;
        double mirroredAngle;
    };
    // The mirrored angle is 180 minus the angle, brought back into the range up to 180: -45 gives
    // 225 and so -135, while 0 gives 180 and not -180. The angles 90 and -90 lie on the mirror
    // axis and map to themselves, so there only the tilt changes sign.
    for (const Case& c : {Case {-45.0, 12.0, -135.0}, Case {0.0, 0.0, 180.0}, Case {90.0, -5.0, 90.0},
             Case {-90.0, 3.0, -90.0}, Case {180.0, 0.0, 0.0}}) {
        SCOPED_TRACE(c.angle);
        PadsPanel panel;
        BracePad original = pad("scp_pad_thoracic", PadKind::Pressure, -8.0, c.angle, false);
        original.tilt = c.tilt;
        original.level = 9;
        original.offsetZ = 14.0;
        // The second pad shows that the copy is appended at index 2 and not inserted next to its
        // original.
        panel.deliver({original, pad("other", PadKind::Relief, 5.0, 10.0)});
        QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);
        panel.setSelectedPad(0);

        panel.named<QPushButton>("scoliosisPadMirror")->click();

        ASSERT_EQ(edits.size(), 1);
        EXPECT_TRUE(edits.at(0).at(1).toBool());
        const auto& pads = edits.at(0).at(0).value<scoliosis::BraceDesign>().pads;
        ASSERT_EQ(pads.size(), 3u);
        EXPECT_DOUBLE_EQ(pads[2].angle, c.mirroredAngle);
        EXPECT_DOUBLE_EQ(pads[2].tilt, -c.tilt);
        // Takes over the two mirrored values, already checked above, so that the comparison of
        // whole designs covers the remaining fields, including the disabled state, level and
        // offset.
        BracePad expected = original;
        expected.angle = pads[2].angle;
        expected.tilt = pads[2].tilt;
        scoliosis::BraceDesign a;
        scoliosis::BraceDesign b;
        a.pads = {expected};
        b.pads = {pads[2]};
        EXPECT_TRUE(a == b) << "everything else is copied";
        EXPECT_EQ(panel.selectedPad_, 2);
    }

    // Without a selection nothing happens.
    panel.deliver(threePads());
    panel.named<QPushButton>("scoliosisPadMirror")->click();
    panel.named<QPushButton>("scoliosisPadDelete")->click();
    EXPECT_TRUE(edits.isEmpty());
}

TEST_F(ScoliosisClinicalPanelPadsTest, DeleteRemovesTheSelectedPadAndSelectsItsSuccessorOrTheNewLast)
{
    struct Case {
        int pads;
        int selected;
        std::vector<std::string> left;
        int selectedAfter;
    };
    // The selected index stays where it is and so lands on the successor, unless it is now past
    // the end. Deleting 1 of three keeps 1, which is now "third"; deleting 2 of three falls back
    // to 1; deleting the only pad leaves -1.
    for (const Case& c :
        {Case {3, 2, {"scp_pad_thoracic", "second"}, 1}, Case {3, 1, {"scp_pad_thoracic", "third"}, 1},
            Case {3, 0, {"second", "third"}, 0}, Case {1, 0, {}, -1}}) {
        SCOPED_TRACE(c.selected);
        PadsPanel panel;
        std::vector<BracePad> pads = threePads();
        pads.resize(static_cast<std::size_t>(c.pads));
        panel.deliver(pads);
        panel.setSelectedPad(c.selected);
        QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);
        QSignalSpy picks(&panel, &ScoliosisClinicalPanel::padSelectionChanged);

        panel.named<QPushButton>("scoliosisPadDelete")->click();

        ASSERT_EQ(edits.size(), 1);
        EXPECT_TRUE(edits.at(0).at(1).toBool());
        std::vector<std::string> names;
        for (const BracePad& p : edits.at(0).at(0).value<scoliosis::BraceDesign>().pads)
            names.push_back(p.name);
        EXPECT_EQ(names, c.left);
        EXPECT_EQ(panel.selectedPad_, c.selectedAfter);
        EXPECT_EQ(panel.map()->selectedPad(), c.selectedAfter);
        EXPECT_EQ(panel.editor()->isEnabled(), c.selectedAfter >= 0);
        // The selection that follows a delete is not reported as a pick, even when the index
        // changes.
        EXPECT_TRUE(picks.isEmpty());
    }
}

TEST_F(ScoliosisClinicalPanelPadsTest, KindChangeSetsTheDepthSignOfTheNewKind)
{
    panel.deliver({pad("p", PadKind::Pressure, -6.0, -45.0)});
    panel.setSelectedPad(0);
    auto* kind = panel.named<QComboBox>("scoliosisPadKind");
    auto* depth = panel.byTutorialId<QDoubleSpinBox>("tutorial.scoliosis.padDepth");

    struct Step {
        int kind;
        double depth;
    };
    int expectedEdits = 0;
    // Kinds 0 and 1 carry a negative depth, 2 and 3 a positive one. The steps alternate between
    // the two groups, so each must flip the sign while the size of 6 mm stays.
    for (const Step& s : {Step {2, 6.0}, Step {0, -6.0}, Step {3, 6.0}, Step {1, -6.0}}) {
        SCOPED_TRACE(s.kind);
        kind->setCurrentIndex(s.kind);
        // The spy is never cleared, so a second signal caused by the depth field being refreshed
        // would break the count at once.
        ASSERT_EQ(edits.size(), ++expectedEdits);
        EXPECT_TRUE(edits.last().at(1).toBool());
        EXPECT_EQ(static_cast<int>(panel.design_.pads[0].kind), s.kind);
        EXPECT_DOUBLE_EQ(panel.design_.pads[0].depth, s.depth);
        EXPECT_DOUBLE_EQ(depth->value(), s.depth);
    }
    EXPECT_EQ(edits.size(), 4) << "showing the new depth sends no edit of its own";
}

TEST_F(ScoliosisClinicalPanelPadsTest, EditorFieldsEditTheSelectedPad)
{
    panel.deliver(threePads());
    panel.setSelectedPad(1);

    // Numeric fields preview, then commit later; the list follows at once.
    panel.named<QDoubleSpinBox>("scoliosisPadPlateau")->setValue(45.0);
    panel.byTutorialId<QDoubleSpinBox>("tutorial.scoliosis.padDepth")->setValue(12.5);
    EXPECT_DOUBLE_EQ(panel.design_.pads[1].plateau, 0.45);
    EXPECT_DOUBLE_EQ(panel.design_.pads[1].depth, 12.5);
    // Nothing here runs the event loop, so both timers are still pending and no edit has been
    // sent.
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(panel.previewTimer_.isActive());
    EXPECT_TRUE(panel.commitTimer_.isActive());
    EXPECT_EQ(panel.list()->item(1)->text(), QStringLiteral("● second   12.5 mm · -135°"));
    EXPECT_EQ(panel.list()->currentRow(), 1);

    // A typed name is trimmed and committed; a blank one keeps the name.
    auto* name = panel.named<QLineEdit>("scoliosisPadName");
    for (const auto& [typed, stored] :
        {std::pair {"  Left lumbar  ", "Left lumbar"}, std::pair {"   ", "Left lumbar"}}) {
        SCOPED_TRACE(typed);
        edits.clear();
        name->setText(QString::fromUtf8(typed));
        // setText does not emit editingFinished, so the signal is sent by hand as if the user had
        // left the field.
        Q_EMIT name->editingFinished();
        ASSERT_EQ(edits.size(), 1);
        EXPECT_TRUE(edits.at(0).at(1).toBool());
        EXPECT_EQ(panel.design_.pads[1].name, stored);
    }
    EXPECT_TRUE(panel.list()->item(1)->text().startsWith(QStringLiteral("● Left lumbar   ")));

    edits.clear();
    panel.named<QCheckBox>("scoliosisPadEnabled")->setChecked(false);
    // Unlike the numeric fields, the check box commits at once.
    ASSERT_EQ(edits.size(), 1);
    EXPECT_FALSE(panel.design_.pads[1].enabled);
    EXPECT_TRUE(panel.list()->item(1)->font().strikeOut());
    EXPECT_EQ(panel.design_.pads[0].name, "scp_pad_thoracic") << "other pads stay as they were";
}

// A pad placed by a click far below its anchor (about 300 mm under a
// thoracic apex) keeps its offset through the editor: shown as it is, kept by
// an edit of another field, and stepped from its real value.
TEST_F(ScoliosisClinicalPanelPadsTest, EditorKeepsAnOffsetFarFromTheAnchor)
{
    std::vector<BracePad> pads = threePads();
    // A spin box clips values outside its range. If the offset field's range were too narrow, it
    // would show a clipped number, and an edit of another field could write that number back into
    // the pad.
    pads[0].offsetZ = -294.0;
    panel.deliver(pads);
    panel.setSelectedPad(0);
    auto* offset = panel.named<QDoubleSpinBox>("scoliosisPadOffset");
    EXPECT_DOUBLE_EQ(offset->value(), -294.0);

    panel.named<QDoubleSpinBox>("scoliosisPadWidth")->setValue(120.0);
    EXPECT_DOUBLE_EQ(panel.design_.pads[0].width, 120.0);
    EXPECT_DOUBLE_EQ(panel.design_.pads[0].offsetZ, -294.0);

    offset->stepBy(1);
    EXPECT_DOUBLE_EQ(panel.design_.pads[0].offsetZ, -293.0);
}

TEST_F(ScoliosisClinicalPanelPadsTest, MapDragsEditThePadTheyNameAndNothingOutsideThePads)
{
    panel.deliver(threePads());
    panel.setSelectedPad(1);
    const auto before = panel.design_;

    // With three pads the valid indices are 0 to 2, so 3 and -1 must both leave the design
    // unchanged.
    Q_EMIT panel.map()->padMoved(3, 10.0, 20.0, true);
    Q_EMIT panel.map()->padResized(-1, 50.0, 60.0, true);
    EXPECT_TRUE(panel.design_ == before);

    // False as the last argument means the drag is still going on: the design and the editor
    // fields follow, but only the preview timer starts.
    Q_EMIT panel.map()->padMoved(1, -120.0, 35.0, false);
    EXPECT_DOUBLE_EQ(panel.design_.pads[1].angle, -120.0);
    EXPECT_DOUBLE_EQ(panel.design_.pads[1].offsetZ, 35.0);
    EXPECT_DOUBLE_EQ(panel.named<QDoubleSpinBox>("scoliosisPadAngle")->value(), -120.0);
    EXPECT_DOUBLE_EQ(panel.named<QDoubleSpinBox>("scoliosisPadOffset")->value(), 35.0);
    EXPECT_TRUE(panel.list()->item(1)->text().endsWith(QStringLiteral("-135°")))
        << "the list waits for the design";
    EXPECT_TRUE(panel.previewTimer_.isActive());

    edits.clear();
    // Resizes pad 0 while pad 1 is selected, which shows that the index in the signal decides and
    // not the selection. The closing true commits at once and stops the pending preview.
    Q_EMIT panel.map()->padResized(0, 150.0, 90.0, true);
    ASSERT_EQ(edits.size(), 1);
    EXPECT_TRUE(edits.at(0).at(1).toBool());
    EXPECT_FALSE(panel.previewTimer_.isActive());
    EXPECT_DOUBLE_EQ(panel.design_.pads[0].width, 150.0);
    EXPECT_DOUBLE_EQ(panel.design_.pads[0].height, 90.0);
}

/// Maps of a 400 mm tall torso, flat (no deviation), for dragging on the map.
std::shared_ptr<scoliosis::BraceMapData> flatTorsoMaps()
{
    auto data = std::make_shared<scoliosis::BraceMapData>();
    data->valid = true;
    data->deviation.columns = 36;
    data->deviation.rows = 40;
    data->deviation.zEnd = 400.0;
    data->deviation.values.assign(36 * 40, 0.0f);
    data->anatomy = data->deviation;
    data->rowRadius.assign(40, 400.0 / 3.14159265358979);
    return data;
}

// Delivers the event synchronously, so expectations can follow directly. Only a press reports the
// left button as held; moves and releases report none, so the widget has to carry a drag on from
// the press itself.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF pos)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_F(ScoliosisClinicalPanelPadsTest, DraggingAPadOnTheMapPreviewsWhileMovingAndCommitsOnRelease)
{
    panel.setMapData(flatTorsoMaps());
    BracePad back = pad("back", PadKind::Pressure, -8.0, -90.0);
    back.width = 80.0;
    back.height = 60.0;
    panel.deliver({back}, true, {200.0});
    ScoliosisBraceMapWidget* map = panel.map();
    map->resize(402, 440); // one pixel per display degree and per millimetre
    const QPointF centre = map->mapToPixel(0.0, 200.0); // angle -90 shows at display angle 0

    sendMouse(map, QEvent::MouseButtonPress, centre);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(panel.editor()->isEnabled());

    // At one pixel per unit, 30 pixels to the right turn -90 into -60 degrees, and 20 pixels up, a
    // negative y, raise the offset from 0 to 20 mm. The tolerance of 0.5 allows for half a pixel.
    sendMouse(map, QEvent::MouseMove, centre + QPointF(30.0, -20.0));
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(panel.previewTimer_.isActive());
    EXPECT_NEAR(panel.named<QDoubleSpinBox>("scoliosisPadAngle")->value(), -60.0, 0.5);
    EXPECT_NEAR(panel.named<QDoubleSpinBox>("scoliosisPadOffset")->value(), 20.0, 0.5);
    EXPECT_TRUE(panel.list()->item(0)->text().endsWith(QStringLiteral("-90°")));

    sendMouse(map, QEvent::MouseButtonRelease, centre + QPointF(30.0, -20.0));
    ASSERT_EQ(edits.size(), 1);
    EXPECT_TRUE(edits.at(0).at(1).toBool());
    const BracePad moved = edits.at(0).at(0).value<scoliosis::BraceDesign>().pads[0];
    EXPECT_NEAR(moved.angle, -60.0, 0.5);
    EXPECT_NEAR(moved.offsetZ, 20.0, 0.5);
    EXPECT_FALSE(panel.previewTimer_.isActive());
    EXPECT_FALSE(panel.commitTimer_.isActive());
    // The press already reported the pad, and neither the move nor the release may report it
    // again.
    EXPECT_EQ(picks.size(), 1);
}

TEST_F(ScoliosisClinicalPanelPadsTest, PlaceButtonAndBackgroundChoice)
{
    panel.deliver(threePads());
    QSignalSpy place(&panel, &ScoliosisClinicalPanel::padPlaceRequested);
    QPushButton* placeButton = panel.button("tutorial.scoliosis.padPlaceButton");

    panel.setSelectedPad(2);
    // The button changes no pad itself; it only sends out the index of the selected one.
    placeButton->click();
    ASSERT_EQ(place.size(), 1);
    EXPECT_EQ(place.at(0).at(0).toInt(), 2);

    // A combo box signals only a change of index, so going to 1 first makes the return to 0 a real
    // change that has to reach the map.
    panel.named<QComboBox>("scoliosisMapBackground")->setCurrentIndex(1);
    EXPECT_EQ(panel.map()->backgroundMode(), 1);
    panel.named<QComboBox>("scoliosisMapBackground")->setCurrentIndex(0);
    EXPECT_EQ(panel.map()->backgroundMode(), 0);
}

} // namespace
