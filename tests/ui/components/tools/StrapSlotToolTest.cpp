/*
 * Checks StrapSlotTool as the meeting point of a slot list, the edit controls for the current row
 * and the signals that pass the user's wishes on. Slots enter the list through onSlotAdded and
 * change through onSlotUpdated, as if answered from outside, whereas widget edits travel the other
 * way as slotEditRequested. Several tests therefore count signals, to prove that a programmatic
 * update does not come back as a user edit. Questions and alerts go to a scripted provider, so no
 * test waits for a person.
 */
#include "ui/components/tools/StrapSlotTool.h"

#include "PanelFinders.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "support/ScriptedDialogProvider.h"
#include "ui/components/LengthSpinBox.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>

#include <gtest/gtest.h>

using panelfind::byKey;
using panelfind::byText;
using panelfind::shownIn;

namespace strapslot_test {

// Store first, notify second: the list rows are rewritten in reaction to the notification and need
// the new unit by then.
void setStrapUnit(const char* unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QString::fromLatin1(unit));
    ortivex::measure::notifyUnitChanged();
}

class StrapSlotToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        setStrapUnit("mm");
        list = panel.findChild<QListWidget*>();
        tabs = panel.findChild<QTabBar*>();
        slider = panel.findChild<QSlider*>();
        // Used by index: boxes 0 and 1 hold the two sizes shown in a row's label, box 2 the value
        // that follows them in onSlotUpdated.
        boxes = panel.findChildren<LengthSpinBox*>();
        addSlot = byKey<QPushButton>(&panel, "strap_slot_add_btn");
        editMode = byKey<QPushButton>(&panel, "strap_slot_edit_mode_btn");
        remove = byKey<QPushButton>(&panel, "strap_slot_remove_btn");
        clearAll = byKey<QPushButton>(&panel, "strap_slot_clear_all_btn");
        apply = byKey<QPushButton>(&panel, "strap_slot_apply_btn");
        warning = byKey<QLabel>(&panel, "strap_slot_add_mode_warning");
        ASSERT_TRUE(list && tabs && slider && addSlot && editMode && remove && clearAll && apply && warning);
        ASSERT_EQ(boxes.size(), 3);
    }
    // The setting outlives the panel, so a test that switched to inches would otherwise change the
    // texts seen by the next one.
    void TearDown() override { setStrapUnit("mm"); }

    // Relies on the placement group being the first group box found; its title carries the number
    // of rows.
    QString title() const { return panel.findChild<QGroupBox*>()->title(); }
    // Numbers the slots from 0, so it is meant for an empty list. Each added slot becomes current,
    // which leaves row n - 1 selected.
    void addSlots(int n)
    {
        for (int i = 0; i < n; ++i)
            panel.onSlotAdded(i, 0, 0, 0, 25.0, 4.0);
    }

    StrapSlotTool panel;
    QListWidget* list = nullptr;
    QTabBar* tabs = nullptr;
    QSlider* slider = nullptr;
    QList<LengthSpinBox*> boxes;
    QPushButton* addSlot = nullptr;
    QPushButton* editMode = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* clearAll = nullptr;
    QPushButton* apply = nullptr;
    QLabel* warning = nullptr;
};

} // namespace strapslot_test

using strapslot_test::setStrapUnit;
using strapslot_test::StrapSlotToolTest;

TEST_F(StrapSlotToolTest, TheAddTabWarnsAndApplySendsTheMode)
{
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(shownIn(&panel, warning));
    EXPECT_EQ(title(), QStringLiteral("Placement (0)"));
    // With no slot in the list there is nothing to edit, so the last group box is hidden.
    EXPECT_FALSE(shownIn(&panel, panel.findChildren<QGroupBox*>().last())); // parameters
    QSignalSpy mode(&panel, &StrapSlotTool::modeChanged);
    QSignalSpy applied(&panel, &StrapSlotTool::applyRequested);
    // Apply is not tied to the list having rows: both clicks here are emitted with the list empty,
    // one per tab.
    apply->click();
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(shownIn(&panel, warning));
    apply->click();
    ASSERT_EQ(mode.count(), 1);
    EXPECT_TRUE(mode.at(0).at(0).toBool());
    ASSERT_EQ(applied.count(), 2);
    EXPECT_FALSE(applied.at(0).at(0).toBool());
    EXPECT_TRUE(applied.at(1).at(0).toBool());
}

// The panel holds still while its content changes state: the add tab's
// warning and the first slot move neither Apply nor the list's buttons.
TEST_F(StrapSlotToolTest, ApplyHoldsStillAcrossTabsAndTheFirstSlot)
{
    // A fixed size keeps the positions comparable, and the panel has to be shown for its layout to
    // run.
    panel.resize(320, 1600);
    panel.show();
    // Positions are taken relative to the panel, so where the window sits on the screen does not
    // matter.
    const auto where = [&] {
        QCoreApplication::processEvents(); // the layout settles
        return std::pair(apply->mapTo(&panel, QPoint()), addSlot->mapTo(&panel, QPoint()));
    };
    const auto start = where();
    tabs->setCurrentIndex(1);
    EXPECT_EQ(where(), start) << "with the add tab's warning";
    tabs->setCurrentIndex(0);
    EXPECT_EQ(where(), start);
    addSlots(1);
    EXPECT_EQ(where(), start) << "with the first slot";
}

TEST_F(StrapSlotToolTest, AnAddedSlotIsLabelledMadeCurrentAndEndsPickingSilently)
{
    QSignalSpy pick(&panel, &StrapSlotTool::pickSlotRequested);
    QSignalSpy active(&panel, &StrapSlotTool::activeSlotChanged);
    addSlot->click();
    EXPECT_TRUE(addSlot->isChecked());
    // Indices count from 0 and labels from 1, so index 0 becomes "Slot 1".
    panel.onSlotAdded(0, 1, 2, 3, 25.0, 4.0);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Slot 1  (25.00×4.00 mm)"));
    EXPECT_EQ(list->currentRow(), 0);
    ASSERT_EQ(active.count(), 1);
    EXPECT_EQ(active.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(addSlot->isChecked());
    // Still the one emission from the click: the panel unchecks the button itself without asking
    // for picking to change again.
    EXPECT_EQ(pick.count(), 1);
    EXPECT_EQ(title(), QStringLiteral("Placement (1)"));

    setStrapUnit("in"); // rows keep their lengths and follow the unit
    // The row is computed from its lengths: 25 / 25.4 = 0.984 and 4 / 25.4 = 0.157, rounded to
    // 0.98 and 0.16.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Slot 1  (0.98×0.16 in)"));
}

TEST_F(StrapSlotToolTest, AnUpdateOfTheCurrentSlotFillsTheControlsWithoutAnEcho)
{
    addSlots(2);
    QSignalSpy edits(&panel, &StrapSlotTool::slotEditRequested);
    panel.onSlotUpdated(1, 0, 0, 0, 30.0, 6.0, 20.0, 44.5); // row 1 is current
    // The slider holds whole degrees, so 44.5 is rounded to 45, and the rotation label shows the
    // rounded value too.
    EXPECT_EQ(slider->value(), 45);
    EXPECT_TRUE(byText<QLabel>(&panel, QStringLiteral("Rotation: 45°")));
    EXPECT_DOUBLE_EQ(boxes[0]->value(), 30.0);
    EXPECT_DOUBLE_EQ(boxes[2]->value(), 20.0);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Slot 2  (30.00×6.00 mm)"));

    panel.onSlotUpdated(0, 0, 0, 0, 12.0, 3.0, 11.0, -10.0); // another row: its label only
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Slot 1  (12.00×3.00 mm)"));
    EXPECT_EQ(slider->value(), 45);
    // With two rows, index 5 is out of range and must be ignored, neither adding a row nor
    // touching the controls.
    panel.onSlotUpdated(5, 0, 0, 0, 40.0, 8.0, 20.0, 0.0); // no such row
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(edits.count(), 0);

    // From here on the user edits, and each change emits one request carrying the complete set of
    // values. The last one thus holds the 30.0 from the update next to the new 5.0 and -30.
    slider->setValue(-30);
    boxes[1]->setValue(5.0);
    ASSERT_EQ(edits.count(), 2);
    const QList<QVariant> last = edits.last();
    EXPECT_EQ(last.at(0).toInt(), 1);
    EXPECT_DOUBLE_EQ(last.at(1).toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(last.at(2).toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(last.at(4).toDouble(), -30.0);
    // The panel rewrites the row at once, without waiting for onSlotUpdated.
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Slot 2  (30.00×5.00 mm)"));
}

TEST_F(StrapSlotToolTest, EditsWithoutACurrentRowAndRemoveKeepTheOldNumbers)
{
    QSignalSpy edits(&panel, &StrapSlotTool::slotEditRequested);
    QSignalSpy removed(&panel, &StrapSlotTool::slotRemoveRequested);
    // Without a current row the slider still updates its own label, but there is no slot to name
    // in a request, so nothing is emitted.
    slider->setValue(20);
    EXPECT_TRUE(byText<QLabel>(&panel, QStringLiteral("Rotation: 20°")));
    remove->click();
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(removed.count(), 0);

    addSlots(3);
    list->setCurrentRow(1);
    // The panel takes the row out itself and sends the index it had before removal. The rows
    // behind it move up: the third slot now sits at row 1 under its old label.
    remove->click();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 1);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Slot 3  (25.00×4.00 mm)")); // until rewritten
    EXPECT_EQ(title(), QStringLiteral("Placement (2)"));
}

TEST_F(StrapSlotToolTest, ClearAllAsksOnlyWithRowsAndEditModeIsSetSilently)
{
    testsupport::ScopedDialogProvider dialogs;
    QSignalSpy cleared(&panel, &StrapSlotTool::clearAllRequested);
    QSignalSpy toggled(&panel, &StrapSlotTool::editModeToggled);
    // An empty list needs no confirmation, yet the request is still emitted.
    clearAll->click();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(dialogs->asked.empty());

    addSlots(2);
    // Answers are queued before the click that uses them. No must leave both the rows and the
    // signal count untouched, so the count of 2 below comes from the empty clear and the Yes.
    dialogs->buttonAnswers.push_back(QMessageBox::No);
    clearAll->click();
    EXPECT_EQ(list->count(), 2);
    dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    clearAll->click();
    EXPECT_EQ(cleared.count(), 2);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(title(), QStringLiteral("Placement (0)"));

    // Setting the mode from code must not emit. The click then unchecks the button, and its false
    // is the only emission.
    panel.setEditModeChecked(true);
    EXPECT_TRUE(editMode->isChecked());
    editMode->click();
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled.at(0).at(0).toBool());
}

TEST_F(StrapSlotToolTest, QueuedAddSlotsAreExplainedThroughTheAlert)
{
    testsupport::ScopedDialogProvider dialogs;
    // The flag selects the text: true reports cut slots as applied, false only says that add slots
    // are queued.
    panel.onAddRequiresVolume(true);
    panel.onAddRequiresVolume(false);
    ASSERT_EQ(dialogs->asked.size(), 2u);
    EXPECT_EQ(dialogs->asked[0].caption, QStringLiteral("Cut slots applied"));
    EXPECT_EQ(dialogs->asked[1].caption, QStringLiteral("Add slots queued"));
    EXPECT_EQ(dialogs->asked[1].icon, QMessageBox::Warning);
}

TEST_F(StrapSlotToolTest, ARunLocksTheControlsAndEndsInAnEmptyListOrARedError)
{
    addSlots(1);
    auto* bar = panel.findChild<QProgressBar*>();
    panel.setBusy(true);
    // Out-of-range progress is limited at both ends: -1 reads as 0% and 180 as 100%.
    panel.setProgress(-1, QString());
    QLabel* status = byText<QLabel>(&panel, QStringLiteral("Strap Slot: 0%"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(shownIn(&panel, status) && shownIn(&panel, bar));
    for (QWidget* w : {static_cast<QWidget*>(tabs), static_cast<QWidget*>(apply),
             static_cast<QWidget*>(slider), static_cast<QWidget*>(boxes[0])})
        EXPECT_FALSE(w->isEnabled());
    // The list stays usable during a run; only the controls above are locked.
    EXPECT_TRUE(list->isEnabled());
    panel.setProgress(180, QString());
    EXPECT_EQ(status->text(), QStringLiteral("Strap Slot: 100%"));

    panel.setBusy(false);
    panel.clearSlotList(); // success
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(shownIn(&panel, status));

    panel.setBusy(true);
    panel.setProgress(0, QStringLiteral("No mesh"));
    panel.setBusy(false);
    // Has to follow setBusy(false): ending the run hides the status label, and the error brings it
    // back in red.
    panel.setErrorText(QStringLiteral("No mesh"));
    EXPECT_TRUE(shownIn(&panel, status));
    EXPECT_TRUE(status->styleSheet().contains(QStringLiteral("#b91c1c")));
}

TEST_F(StrapSlotToolTest, EveryShowAsksForActivationOnTheNextTurn)
{
    QSignalSpy activate(&panel, &StrapSlotTool::activateRequested);
    panel.show();
    // show() itself must not emit; the request comes with the next pass of the event loop.
    EXPECT_EQ(activate.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(activate.count(), 1);
}
