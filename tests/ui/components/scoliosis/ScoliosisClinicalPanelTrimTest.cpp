/*
 * Drives one page of the clinical panel through its real controls and checks what lands in the
 * working design and what is emitted as designEdited. Tests build a PageProbe, usually deliver a
 * valid default design, change widgets found by label, button text or tutorial id, then compare
 * whole designs. Spin box edits start a preview and a commit timer, whereas check boxes, the
 * opening type, the reset button and the end of a map drag commit at once. A table of numeric rows
 * pairs every label with the design field it must write, so the same data serves editing,
 * rejection and display tests.
 */
#include "ScoliosisPanelPageProbe.h"

#include "scene/MeasurementUnits.h"
#include "ui/components/scoliosis/ScoliosisBraceMapWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace scoliosis_panel_trim_test {

using scoliosis::BraceDesign;
using scoliosis::ui::ScoliosisBraceMapWidget;
using scoliosis::ui::ScoliosisClinicalPanel;
using namespace scoliosis_panel_test;
using scoliosistest::byTutorialId;

// Index into the panel's page stack. Every lookup here goes through it, so reordering the pages
// means changing this number.
constexpr int kTrimPage = 5;

/// A numeric row of the page: its label, a value other than the default and
/// within its range, and the field it must write.
struct NumberRow {
    // Language key rather than visible text: fieldOf translates it and follows the matching
    // label's buddy to the input.
    const char* labelKey;
    double value;
    // Applies a value to any design passed in, which lets a test build the expected design without
    // touching the panel.
    std::function<void(BraceDesign&, double)> write;
};

// The values are all different, so a row wired to another row's field shows up in a comparison.
// They must also differ from the defaults, because a spin box given its current value emits no
// change and the edit would never start.
const std::vector<NumberRow>& numberRows()
{
    static const std::vector<NumberRow> rows = {
        {"scg_trim_axilla_left", 30.0, [](BraceDesign& d, double v) { d.trim.axillaLeft = v; }},
        {"scg_trim_axilla_right", 41.0, [](BraceDesign& d, double v) { d.trim.axillaRight = v; }},
        {"scg_trim_xiphoid", -12.0, [](BraceDesign& d, double v) { d.trim.xiphoid = v; }},
        {"scg_trim_scapula", -20.0, [](BraceDesign& d, double v) { d.trim.scapula = v; }},
        {"scg_trim_pubis", 33.0, [](BraceDesign& d, double v) { d.trim.pubis = v; }},
        {"scg_trim_sacrum", 7.0, [](BraceDesign& d, double v) { d.trim.sacrum = v; }},
        {"scg_trim_crest", -9.0, [](BraceDesign& d, double v) { d.trim.iliacCrest = v; }},
        {"scg_trim_troch", 16.0, [](BraceDesign& d, double v) { d.trim.trochanter = v; }},
        {"scg_trim_flare", 22.0, [](BraceDesign& d, double v) { d.trim.flare = v; }},
        {"scg_trim_flare_band", 31.0, [](BraceDesign& d, double v) { d.trim.flareBand = v; }},
        {"scg_opening_gap", 14.0, [](BraceDesign& d, double v) { d.opening.gap = v; }},
        {"scg_opening_offset", -25.0, [](BraceDesign& d, double v) { d.opening.angleOffset = v; }},
        {"scg_strap_count", 5.0, [](BraceDesign& d, double v) { d.straps.count = static_cast<int>(v); }},
        {"scg_strap_slot_length", 44.0, [](BraceDesign& d, double v) { d.straps.slotLength = v; }},
        {"scg_strap_slot_width", 6.5, [](BraceDesign& d, double v) { d.straps.slotWidth = v; }},
        {"scg_strap_edge", 35.0, [](BraceDesign& d, double v) { d.straps.edgeDistance = v; }},
    };
    return rows;
}

/// Sets the row's spin box (length, degree or the integer strap count) as the user would.
bool setRow(ScoliosisClinicalPanel& panel, const char* labelKey, double value)
{
    // fieldOf casts the buddy to the requested type and gives null on a mismatch, so the integer
    // strap count falls through to the QSpinBox branch.
    if (auto* spin = fieldOf<QDoubleSpinBox>(pageOf(panel, kTrimPage), labelKey)) {
        spin->setValue(value);
        return true;
    }
    if (auto* spin = fieldOf<QSpinBox>(pageOf(panel, kTrimPage), labelKey)) {
        spin->setValue(static_cast<int>(value));
        return true;
    }
    return false;
}

double rowValue(ScoliosisClinicalPanel& panel, const char* labelKey)
{
    if (auto* spin = fieldOf<QDoubleSpinBox>(pageOf(panel, kTrimPage), labelKey))
        return spin->value();
    if (auto* spin = fieldOf<QSpinBox>(pageOf(panel, kTrimPage), labelKey))
        return spin->value();
    // Stands for a row that was not found. No value in the table equals it, so a missing row fails
    // the caller's comparison.
    return -1000.0;
}

ScoliosisBraceMapWidget* trimMap(ScoliosisClinicalPanel& panel)
{
    return byTutorialId<ScoliosisBraceMapWidget>(&pageOf(panel, kTrimPage), "tutorial.scoliosis.trimMap");
}

TEST(ScoliosisClinicalPanelTrimTest, EachNumberWritesOnlyItsOwnFieldAndWaitsForTheCommit)
{
    for (const NumberRow& row : numberRows()) {
        SCOPED_TRACE(row.labelKey);
        // A fresh panel for each row keeps the previous row's edit and running timers out of the
        // checks below.
        PageProbe panel;
        panel.deliver(PageProbe::validDesign());
        // Attached after the delivery, so it records only what the edit itself causes.
        QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

        ASSERT_TRUE(setRow(panel, row.labelKey, row.value));
        BraceDesign expected = PageProbe::validDesign();
        row.write(expected, row.value);
        // Comparing the whole design proves both that the row's field was written and that no
        // other field moved.
        EXPECT_TRUE(panel.design_ == expected);
        // No event loop has run since the edit, so neither timer can have fired; both must still
        // be pending.
        EXPECT_TRUE(edits.isEmpty());
        EXPECT_TRUE(panel.previewTimer_.isActive());
        EXPECT_TRUE(panel.commitTimer_.isActive());
    }
}

TEST(ScoliosisClinicalPanelTrimTest, AxillaEditSendsAPreviewThenTheCommit)
{
    PageProbe panel;
    panel.deliver(PageProbe::validDesign());
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

    setRow(panel, "scg_trim_axilla_left", 30.0);
    // Runs the event loop until the commit timer times out, which also gives the preview timer its
    // chance to fire first.
    ASSERT_TRUE(waitForCommit(panel));

    const auto got = designEdits(edits);
    ASSERT_EQ(got.size(), 2u);
    // The flag tells the two emissions apart: false for the preview, true for the commit. Both
    // must already carry the new value.
    EXPECT_FALSE(got[0].second);
    EXPECT_TRUE(got[1].second);
    for (const auto& [design, commit] : got) {
        EXPECT_DOUBLE_EQ(design.trim.axillaLeft, 30.0);
        EXPECT_DOUBLE_EQ(design.trim.axillaRight, 25.0);
    }
}

/// The user's length unit for one test; millimetres again afterwards.
struct LengthUnitScope {
    explicit LengthUnitScope(const char* unit) { set(unit); }
    // Also runs when an ASSERT leaves the test early, so later tests do not inherit inches. It
    // sets millimetres whatever the unit was before.
    ~LengthUnitScope() { set("mm"); }
    static void set(const char* unit)
    {
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
        // Comes after the setting is stored, so whoever reacts to the notice reads the new unit.
        ortivex::measure::notifyUnitChanged();
    }
};

TEST(ScoliosisClinicalPanelTrimTest, ALengthTypedInInchesReachesTheDesignInMillimetres)
{
    // Declared before the panel, so the panel is built with inches in force and is destroyed
    // before the unit goes back.
    const LengthUnitScope inches("in");
    PageProbe panel;
    panel.deliver(PageProbe::validDesign());
    auto* spin = fieldOf<QDoubleSpinBox>(pageOf(panel, kTrimPage), "scg_trim_axilla_left");
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(spin->text().endsWith(QStringLiteral("in")));

    // Selects the number without its unit suffix, so the typed digits replace the old value
    // instead of being inserted into it.
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("1.5"));
    EXPECT_DOUBLE_EQ(panel.design_.trim.axillaLeft, 25.0); // no keyboard tracking: not before Enter
    QTest::keyClick(spin, Qt::Key_Return);
    // 1.5 in × 25.4 = 38.1 mm; the tolerance leaves room for rounding in the conversion.
    EXPECT_NEAR(panel.design_.trim.axillaLeft, 38.1, 1e-6);
}

TEST(ScoliosisClinicalPanelTrimTest, ChecksAndOpeningTypeCommitAtOnce)
{
    PageProbe panel;
    panel.deliver(PageProbe::validDesign());
    auto* left = buttonOf<QCheckBox>(pageOf(panel, kTrimPage), "scg_trim_troch_left");
    auto* right = buttonOf<QCheckBox>(pageOf(panel, kTrimPage), "scg_trim_troch_right");
    auto* opening = fieldOf<QComboBox>(pageOf(panel, kTrimPage), "scg_opening_type");
    ASSERT_TRUE(left && right && opening);
    EXPECT_EQ(opening->currentIndex(), 1);
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

    setRow(panel, "scg_opening_gap", 12.0); // pending, then folded into the first commit
    right->setChecked(true);
    opening->setCurrentIndex(0);

    const auto got = designEdits(edits);
    // Three edits but two emissions: the gap has none of its own, since the check box commit
    // already carries it.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].second && got[1].second);
    EXPECT_TRUE(got[0].first.trim.trochanterExtRight);
    EXPECT_FALSE(got[0].first.trim.trochanterExtLeft);
    EXPECT_DOUBLE_EQ(got[0].first.opening.gap, 12.0);
    EXPECT_EQ(got[1].first.opening.type, scoliosis::OpeningType::None);
    // The immediate commit also has to cancel the timer started by the gap edit, or the same
    // change would be sent again later.
    EXPECT_FALSE(panel.commitTimer_.isActive());
    // One piece keeps the gap and line offset editable and their values.
    EXPECT_TRUE(fieldOf<QDoubleSpinBox>(pageOf(panel, kTrimPage), "scg_opening_gap")->isEnabled());
    EXPECT_DOUBLE_EQ(panel.design_.opening.gap, 12.0);
}

TEST(ScoliosisClinicalPanelTrimTest, TrimMapDragWritesOneSectorPreviewsWhileMovingAndCommitsOnRelease)
{
    PageProbe panel;
    panel.deliver(PageProbe::validDesign());
    ScoliosisBraceMapWidget* map = trimMap(panel);
    ASSERT_NE(map, nullptr);
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

    // Emits the map's signal directly in place of a mouse drag. The arguments are sector, upper
    // edge or not, offset, and whether the drag has ended.
    Q_EMIT map->trimOffsetChanged(3, false, -6.0, false);
    Q_EMIT map->trimOffsetChanged(3, false, -11.0, false);
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(panel.previewTimer_.isActive());
    Q_EMIT map->trimOffsetChanged(3, false, -12.0, true);

    ASSERT_EQ(edits.size(), 1);
    // The release stops the pending preview, so no preview can follow the commit.
    EXPECT_FALSE(panel.previewTimer_.isActive());
    BraceDesign expected = PageProbe::validDesign();
    expected.trim.lowerOffsets[3] = -12.0;
    EXPECT_TRUE(designEdits(edits)[0].first == expected);
    // The edited design is also handed back to the map, so its drawing matches what was committed.
    EXPECT_TRUE(map->design() == expected);

    // A sector the map does not have changes nothing.
    for (int sector : {-1, 8})
        Q_EMIT map->trimOffsetChanged(sector, true, 20.0, true);
    EXPECT_EQ(edits.size(), 1);
    EXPECT_TRUE(panel.design_ == expected);
}

TEST(ScoliosisClinicalPanelTrimTest, ResetZeroesEverySectorOffsetAndAlwaysCommits)
{
    PageProbe panel;
    BraceDesign design = PageProbe::validDesign();
    design.trim.upperOffsets = {5, -3, 0, 8, 0, 0, 2, -1};
    design.trim.lowerOffsets[6] = -14.0;
    // A changed value that is not a sector offset, to show that the reset leaves the other trim
    // fields alone.
    design.trim.axillaLeft = 33.0;
    panel.deliver(design);
    auto* reset = buttonOf<QPushButton>(pageOf(panel, kTrimPage), "scg_trim_reset_offsets");
    ASSERT_NE(reset, nullptr);
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

    reset->click();
    reset->click(); // already zero: still a commit
    ASSERT_EQ(edits.size(), 2);
    BraceDesign expected = design;
    expected.trim.upperOffsets.fill(0.0);
    expected.trim.lowerOffsets.fill(0.0);
    for (const auto& [sent, commit] : designEdits(edits)) {
        EXPECT_TRUE(commit);
        EXPECT_TRUE(sent == expected);
    }
}

TEST(ScoliosisClinicalPanelTrimTest, EditsAreDroppedWithoutADesignOrDuringAShellBuildAndTheDesignIsShownAgain)
{
    for (const bool shellBuild : {false, true}) {
        SCOPED_TRACE(shellBuild ? "shell build" : "no design yet");
        PageProbe panel;
        if (shellBuild) {
            panel.deliver(PageProbe::validDesign());
            // The second case has a design but is busy, so the two reasons for refusing edits are
            // tested separately.
            panel.setShellBusy(true);
        }
        QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);

        for (const NumberRow& row : numberRows())
            setRow(panel, row.labelKey, row.value);
        buttonOf<QCheckBox>(pageOf(panel, kTrimPage), "scg_trim_troch_left")->setChecked(true);
        fieldOf<QComboBox>(pageOf(panel, kTrimPage), "scg_opening_type")->setCurrentIndex(2);
        buttonOf<QPushButton>(pageOf(panel, kTrimPage), "scg_trim_reset_offsets")->click();
        Q_EMIT trimMap(panel)->trimOffsetChanged(0, true, 9.0, true);
        EXPECT_TRUE(edits.isEmpty());
        // A refused edit must not leave a commit waiting either, as it would go out once the build
        // ends.
        EXPECT_FALSE(panel.commitTimer_.isActive());

        panel.setShellBusy(false);
        // The widgets still show the refused input, for example 30 for the left axilla. Delivery
        // must refresh them even when the design equals the one already held, which brings back
        // 25.
        panel.deliver(PageProbe::validDesign());
        EXPECT_DOUBLE_EQ(rowValue(panel, "scg_trim_axilla_left"), 25.0);
        EXPECT_FALSE(buttonOf<QCheckBox>(pageOf(panel, kTrimPage), "scg_trim_troch_left")->isChecked());
        EXPECT_EQ(fieldOf<QComboBox>(pageOf(panel, kTrimPage), "scg_opening_type")->currentIndex(), 1);
        EXPECT_TRUE(edits.isEmpty());
    }
}

TEST(ScoliosisClinicalPanelTrimTest, ADeliveredDesignIsShownInEveryControlWithoutAnEdit)
{
    BraceDesign design = PageProbe::validDesign();
    for (const NumberRow& row : numberRows())
        row.write(design, row.value);
    design.trim.trochanterExtLeft = true;
    design.opening.type = scoliosis::OpeningType::Posterior;
    design.trim.upperOffsets[2] = 7.0;

    PageProbe panel;
    // Attached before the delivery, unlike in the other tests, so an emission caused by filling
    // the controls would be caught.
    QSignalSpy edits(&panel, &ScoliosisClinicalPanel::designEdited);
    panel.deliver(design);

    for (const NumberRow& row : numberRows())
        EXPECT_DOUBLE_EQ(rowValue(panel, row.labelKey), row.value) << row.labelKey;
    EXPECT_TRUE(buttonOf<QCheckBox>(pageOf(panel, kTrimPage), "scg_trim_troch_left")->isChecked());
    // Only the left extension was set, so a swapped pair of check boxes fails here.
    EXPECT_FALSE(buttonOf<QCheckBox>(pageOf(panel, kTrimPage), "scg_trim_troch_right")->isChecked());
    EXPECT_EQ(fieldOf<QComboBox>(pageOf(panel, kTrimPage), "scg_opening_type")->currentIndex(), 2);
    EXPECT_TRUE(trimMap(panel)->design() == design);
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(panel.design_ == design);
}

} // namespace scoliosis_panel_trim_test
