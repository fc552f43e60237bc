/*
 * Drives the finger rotation panel the way a user and its owner would, then checks what it shows
 * and what it sends. The fixture looks up the list, the buttons and the empty label inside a real
 * panel; the tests feed in rows and modes through the panel's methods, click or select, and read
 * the widgets and signal spies. Setters such as setRotationChecked and setAddJointMode change the
 * buttons without sending their signals back, while clicks send requests that the owner has to
 * carry out.
 */
#include "ui/components/tools/FingerRotationTool.h"

#include "PanelFinders.h"
#include "scene/Lang.h"
#include "shell/QmlBridge.h"
#include "support/ScriptedDialogProvider.h"

#include <QApplication>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using panelfind::byKey;
using panelfind::shownIn;

namespace fingerrotation_test {

// GoogleTest builds a new fixture for each test, so no rows or modes carry over. The panel member
// exists before SetUp runs and owns the widgets behind the pointers, which must not be deleted
// here.
class FingerRotationToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        list = panel.findChild<QListWidget*>();
        rotation = byKey<QPushButton>(&panel, "finger_rotation_activate_rotation_btn");
        addRegion = byKey<QPushButton>(&panel, "finger_rotation_add_region_btn");
        reset = byKey<QPushButton>(&panel, "finger_rotation_reset_btn");
        empty = byKey<QLabel>(&panel, "finger_rotation_segments_empty");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use these
        // pointers without checking them.
        ASSERT_TRUE(list && rotation && addRegion && reset && empty);
    }

    // Reads the ids from top to bottom as stored on the list items, so comparing the result checks
    // both membership and order.
    std::vector<int> ids() const
    {
        std::vector<int> result;
        for (int i = 0; i < list->count(); ++i)
            result.push_back(list->item(i)->data(FingerRotationTool::kSelectionIdRole).toInt());
        return result;
    }
    // Gives null for a row without a joint button, which is how sub-segments are recognised. The
    // row itself must exist and have an item widget.
    QToolButton* joint(int row) const
    {
        return list->itemWidget(list->item(row))->findChild<QToolButton*>("fingerRotationJointBtn");
    }
    // A parent of -1 makes a top-level segment; another value asks for a place below the row with
    // that id.
    void add(int id, int parent = -1)
    {
        panel.addSelectionRow(id, QStringLiteral("S%1").arg(id), Qt::red, parent);
    }

    FingerRotationTool panel;
    QListWidget* list = nullptr;
    QPushButton* rotation = nullptr;
    QPushButton* addRegion = nullptr;
    QPushButton* reset = nullptr;
    QLabel* empty = nullptr;
};

} // namespace fingerrotation_test

using fingerrotation_test::FingerRotationToolTest;

// Each sub-segment goes behind the ones its parent already has: 11 lands after 1, 12 after 11, and
// 21 after 2, although 2 was added before 11.
TEST_F(FingerRotationToolTest, SubSegmentsStayUnderTheirSegmentInArrivalOrder)
{
    EXPECT_EQ(panel.findChild<QGroupBox*>()->title(), QStringLiteral("Finger Segments (0)"));
    EXPECT_TRUE(shownIn(&panel, empty));
    add(1);
    add(2);
    add(11, 1);
    add(12, 1);
    add(21, 2);
    add(99, 7); // parent not listed: appended
    EXPECT_EQ(ids(), (std::vector<int> {1, 11, 12, 2, 21, 99}));
    EXPECT_EQ(panel.findChild<QGroupBox*>()->title(), QStringLiteral("Finger Segments (6)"));
    EXPECT_FALSE(shownIn(&panel, empty));
    EXPECT_TRUE(joint(0));
    EXPECT_FALSE(joint(1)); // sub-segments have no joint button

    panel.removeSelectionRow(1); // its sub-segments stay
    // An id that is not listed leaves the rows as they are.
    panel.removeSelectionRow(404);
    EXPECT_EQ(ids(), (std::vector<int> {11, 12, 2, 21, 99}));
    for (int id : {11, 12, 2, 21, 99})
        panel.removeSelectionRow(id);
    EXPECT_EQ(panel.findChild<QGroupBox*>()->title(), QStringLiteral("Finger Segments (0)"));
    EXPECT_TRUE(shownIn(&panel, empty));
}

// The target signal carries the selected id and whether rotation is on. Both spies start after the
// rows are filled, so the counts cover just the selections and clicks below.
TEST_F(FingerRotationToolTest, SelectingARowWithoutContentStopsTheRotation)
{
    add(1);
    add(2);
    panel.setSelectionHasContent(2, true);
    QSignalSpy activated(&panel, &FingerRotationTool::rotationActivated);
    QSignalSpy target(&panel, &FingerRotationTool::rotationTargetChanged);
    EXPECT_FALSE(rotation->isEnabled());

    list->setCurrentRow(1);
    EXPECT_TRUE(rotation->isEnabled());
    rotation->click();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_TRUE(activated.at(0).at(0).toBool());
    list->setCurrentRow(0); // no content: unchecked, then the new target
    ASSERT_EQ(activated.count(), 2);
    EXPECT_FALSE(activated.at(1).at(0).toBool());
    // One target per selection: id 2 from row 1, then id 1 from row 0. The click on the rotation
    // button adds none.
    ASSERT_EQ(target.count(), 2);
    EXPECT_EQ(target.at(0), (QList<QVariant> {2, false}));
    EXPECT_EQ(target.at(1), (QList<QVariant> {1, false}));

    panel.setRotationChecked(true); // from the tool: no echo
    // Id 2 has content, so the rotation stays on through the row change and the target reports
    // true.
    list->setCurrentRow(1);
    EXPECT_EQ(activated.count(), 2);
    EXPECT_EQ(target.last(), (QList<QVariant> {2, true}));

    // Row -1 clears the selection; the panel reports it as target id -1 and turns the button off.
    list->setCurrentRow(-1);
    EXPECT_FALSE(rotation->isEnabled());
    EXPECT_FALSE(rotation->isChecked());
    EXPECT_EQ(target.last(), (QList<QVariant> {-1, false}));
}

// Ids 1, 3 and 5 sit in rows 0, 1 and 2, so a mix-up of row and id would show in the checks.
TEST_F(FingerRotationToolTest, AddJointModeLeavesOnlyTheTargetButtonAndAUserToggleStopsTheRotation)
{
    add(1);
    add(3);
    add(5);
    QSignalSpy toggled(&panel, &FingerRotationTool::addJointModeToggled);
    panel.setAddJointMode(true, 3);
    // The negated "or" passes only when the button is both unchecked and disabled.
    EXPECT_FALSE(joint(0)->isChecked() || joint(0)->isEnabled());
    EXPECT_TRUE(joint(1)->isChecked() && joint(1)->isEnabled());
    EXPECT_EQ(joint(1)->text(), QStringLiteral("✓"));
    EXPECT_EQ(joint(2)->text(), QStringLiteral("+"));
    panel.setAddJointMode(false, 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(joint(row)->isChecked());
        EXPECT_TRUE(joint(row)->isEnabled());
        EXPECT_EQ(joint(row)->text(), QStringLiteral("+"));
    }
    // Entering and leaving the mode through the setter must not count as a user toggle.
    EXPECT_EQ(toggled.count(), 0);

    panel.setSelectionHasContent(5, true);
    // The rotation button needs a current row first, because click() does nothing on a disabled
    // button.
    list->setCurrentRow(2);
    rotation->click();
    // Created after the rotation was switched on, so the first entry it records is the stop caused
    // by the joint button.
    QSignalSpy activated(&panel, &FingerRotationTool::rotationActivated);
    joint(2)->click();
    ASSERT_EQ(activated.count(), 1);
    EXPECT_FALSE(activated.at(0).at(0).toBool());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0), (QList<QVariant> {true, 5}));
}

TEST_F(FingerRotationToolTest, LassoEditingLocksTheListAndRotationNeedsASelectedRowAfter)
{
    add(1);
    // The lasso box is found by position, as the last group box among the panel's children. A
    // group box added behind it would be picked up instead.
    auto* lasso = panel.findChildren<QGroupBox*>().last();
    panel.setLassoEditMode(true);
    EXPECT_TRUE(shownIn(&panel, lasso));
    EXPECT_FALSE(list->isEnabled() || addRegion->isEnabled() || reset->isEnabled() || joint(0)->isEnabled());
    panel.setLassoEditMode(false);
    EXPECT_FALSE(shownIn(&panel, lasso));
    EXPECT_TRUE(list->isEnabled() && joint(0)->isEnabled());
    EXPECT_FALSE(rotation->isEnabled()); // no current row

    // Row 0 was never given content, so leaving lasso mode enables the rotation button on the
    // strength of a current row alone.
    list->setCurrentRow(0);
    panel.setLassoEditMode(true);
    EXPECT_FALSE(rotation->isEnabled());
    panel.setLassoEditMode(false);
    EXPECT_TRUE(rotation->isEnabled());
}

TEST_F(FingerRotationToolTest, ResetAsksAndOnlyYesResetsWhileRowButtonsOnlyAsk)
{
    testsupport::ScopedDialogProvider dialogs;
    QSignalSpy resetSpy(&panel, &FingerRotationTool::deformationResetRequested);
    // Each answer is queued just before the click that uses it, so the dialogs are answered in
    // order without blocking the test.
    dialogs->buttonAnswers.push_back(QMessageBox::No);
    reset->click();
    EXPECT_EQ(resetSpy.count(), 0);
    dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    reset->click();
    EXPECT_EQ(resetSpy.count(), 1);
    ASSERT_EQ(dialogs->asked.size(), 2u);
    EXPECT_EQ(dialogs->asked[0].caption, QStringLiteral("Reset Deformation"));

    add(4);
    QSignalSpy deleted(&panel, &FingerRotationTool::selectionDeleteRequested);
    QSignalSpy focused(&panel, &FingerRotationTool::selectionFocusRequested);
    // The buttons carry no names here and are told apart by child order; the size check guards the
    // indexing below.
    const QList<QToolButton*> buttons = list->itemWidget(list->item(0))->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3); // joint, focus, delete
    buttons[1]->click();
    buttons[2]->click();
    EXPECT_EQ(focused.count(), 1);
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.at(0).at(0).toInt(), 4);
    // The delete button only sends a request. The row stays until removeSelectionRow is called for
    // it.
    EXPECT_EQ(list->count(), 1);
}

TEST_F(FingerRotationToolTest, TheHintNamesEveryGestureAndTheFootTextsSpeakOfSegments)
{
    // Regions are drawn with Alt held; the hint must say so and promise no button the panel lacks.
    for (const bool foot : {false, true}) {
        panel.setFootSegments(foot);
        const QString hint = panel.hintText();
        EXPECT_TRUE(hint.contains("Alt")) << hint.toStdString();
        // Compared with the button's own label, so the hint has to follow when that label changes.
        EXPECT_TRUE(hint.contains(rotation->text())) << hint.toStdString();
        EXPECT_TRUE(hint.contains(Lang::tr("finger_rotation_lasso_confirm_btn"))) << hint.toStdString();
        EXPECT_FALSE(hint.contains("Make Permanent")) << hint.toStdString();
        EXPECT_TRUE(empty->text().contains("Alt")) << empty->text().toStdString();
        // The word must be present for hands and absent for feet, so one comparison covers both
        // passes.
        EXPECT_EQ(hint.contains("finger", Qt::CaseInsensitive), !foot) << hint.toStdString();
    }
    // The loop ends in foot mode, so the title first uses the foot text; switching back must
    // rewrite it at once and keep the count of 1.
    add(1);
    EXPECT_EQ(panel.findChild<QGroupBox*>()->title(), Lang::tr("afo_segment_group_fmt").arg(1));
    panel.setFootSegments(false);
    EXPECT_EQ(panel.findChild<QGroupBox*>()->title(), Lang::tr("finger_rotation_segments_group_fmt").arg(1));
}

// A row is as tall as its name needs in the list's own font: names with
// descenders ("Mignolo", "Pinky") lost the bottom of their letters.
TEST_F(FingerRotationToolTest, RowsAreTallEnoughForTheirNames)
{
    panel.resize(360, 700);
    // Heights are meaningful only after the layout has run, hence the show and the event
    // processing before measuring.
    panel.show();
    panel.addSelectionRow(1, QStringLiteral("Mignolo"), Qt::red, -1);
    // Added as a sub-segment, so both kinds of row are measured.
    panel.addSelectionRow(2, QStringLiteral("Giunto g"), Qt::green, 1);
    QApplication::processEvents();
    ASSERT_EQ(list->count(), 2);
    for (int i = 0; i < list->count(); ++i) {
        QWidget* row = list->itemWidget(list->item(i));
        auto* name = row ? row->findChild<QLabel*>() : nullptr;
        ASSERT_NE(name, nullptr) << i;
        EXPECT_GE(name->height(), name->sizeHint().height())
            << qPrintable(name->text()) << ": the row cuts its name (" << name->height() << " of "
            << name->sizeHint().height() << " px; row " << row->height() << " of " << row->sizeHint().height() << ")";
    }
}
