/*
 * Drives a MoldTool panel through its setters and its buttons, then checks what it shows and which
 * signals it sends. The fixture holds one panel per test and looks widgets up by object name,
 * translated text or style sheet. Visibility is asked relative to the panel, so the tests need no
 * window on screen. Points, preview, busy state and leg mode are fed in by setters, while section
 * headers, sides and Clear are clicked.
 */
#include "ui/components/tools/MoldTool.h"

#include "PanelFinders.h"
#include "shell/QmlBridge.h"
#include "support/ScriptedDialogProvider.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace moldtool_test {

class MoldToolTest : public ::testing::Test {
protected:
    // The panel is a member, so it is built before this runs. The lookups by translated text
    // therefore need its texts to be in the current language after this switch.
    void SetUp() override { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }

    // A header's text is an arrow plus its translated title, so the lookup matches only in the
    // state given by `open`: down arrow for open, right arrow for closed. A header in the other
    // state yields nullptr. The const_cast is needed because the finder takes a non-const root.
    QPushButton* header(const char* key, bool open) const
    {
        return panelfind::byText<QPushButton>(const_cast<MoldTool*>(&tool),
            (open ? QStringLiteral("\u25be ") : QStringLiteral("\u25b8 ")) + Lang::tr(key));
    }
    QPushButton* button(const char* objectName) const { return tool.findChild<QPushButton*>(objectName); }
    // Asks whether the widget would be visible if the panel were shown. A null pointer counts as
    // not shown.
    bool shown(const QWidget* w) const { return panelfind::shownIn(&tool, w); }
    // The badge is recognised by how its style sheet begins, so a change to that first declaration
    // in the panel makes this return nullptr.
    QLabel* pointsBadge() const
    {
        for (QLabel* label : tool.findChildren<QLabel*>())
            if (label->styleSheet().startsWith("padding:7px"))
                return label;
        return nullptr;
    }

    MoldTool tool;
};

} // namespace moldtool_test

using moldtool_test::MoldToolTest;

TEST_F(MoldToolTest, PointsBadgeFollowsThePickProgress)
{
    const QString grey = "background:#6c757d";
    const QString green = "background:#2e7d32";
    const QString amber = "background:#e0a800";
    // Columns are picked, required, ready, text and colour. With nothing required the text stays
    // "No points selected yet" even for 3 picked; a surplus such as 7 of 5 is green, and -1 is
    // shown as 0. The second row has no required points but is ready, which shows that the button
    // follows the flag and not the counts.
    const std::vector<std::tuple<int, int, bool, QString, QString>> cases {
        {3, 0, false, "No points selected yet", grey},
        {4, 0, true, "No points selected yet", grey},
        {2, 5, false, "2 / 5 points selected", amber},
        {5, 5, true, "\u2713 5 / 5 points selected \u2014 ready", green},
        {7, 5, true, "\u2713 7 / 5 points selected \u2014 ready", green},
        {-1, 5, false, "0 / 5 points selected", grey},
    };
    QPushButton* generate = button("tutorial.mold.generateButton");
    for (const auto& [picked, required, ready, text, colour] : cases) {
        tool.setTrimLineState("msg", picked, required, ready);
        ASSERT_NE(pointsBadge(), nullptr);
        EXPECT_EQ(pointsBadge()->text(), text) << picked << "/" << required;
        EXPECT_TRUE(pointsBadge()->styleSheet().contains(colour)) << picked << "/" << required;
        EXPECT_EQ(generate->isEnabled(), ready);
    }
}

TEST_F(MoldToolTest, BusyAndPreviewDecideWhichSectionsShow)
{
    QLabel* status = nullptr;
    tool.setTrimLineState("Pick the knee point.", 0, 1, false);
    // The label is found by the text just sent. The pointer is kept because that text changes
    // later, when the same search would fail.
    status = panelfind::byText<QLabel>(&tool, "Pick the knee point.");
    ASSERT_NE(status, nullptr);
    QPushButton* apply = button("tutorial.mold.applyButton");
    QPushButton* confirm = button("tutorial.mold.confirmButton");
    auto* progress = tool.findChild<QProgressBar*>();
    QWidget* autoSection = button("tutorial.mold.generateButton")->parentWidget();

    EXPECT_TRUE(shown(apply));
    EXPECT_TRUE(shown(autoSection));
    EXPECT_FALSE(shown(confirm));
    EXPECT_FALSE(shown(progress));

    tool.setPreviewControlsVisible(true);
    EXPECT_FALSE(shown(apply));
    EXPECT_FALSE(shown(autoSection));
    EXPECT_TRUE(shown(confirm));
    // The preview flag stays on during the run; busy merely overrides it. That is why confirm
    // returns below without another setPreviewControlsVisible(true).
    tool.setBusy(true, QString());
    EXPECT_FALSE(shown(confirm)) << "computing hides the preview";
    EXPECT_TRUE(shown(progress));
    EXPECT_TRUE(shown(status));
    tool.setBusy(false, QString());
    EXPECT_TRUE(shown(confirm)) << "the preview comes back while it is still wanted";
    EXPECT_EQ(status->text(), "Pick the knee point.") << "an empty outcome keeps the status";
    tool.setBusy(false, "Mould ready.");
    EXPECT_EQ(status->text(), "Mould ready.");
    tool.setPreviewControlsVisible(false);
    EXPECT_TRUE(shown(apply));
    EXPECT_TRUE(shown(autoSection));
    // An empty message clears the status here, unlike an empty outcome passed to setBusy(false).
    tool.setTrimLineState(QString(), 0, 1, false);
    EXPECT_TRUE(status->text().isEmpty());
}

TEST_F(MoldToolTest, AutomaticAndManualSectionsExcludeEachOtherAndLegShapeNeedsAdvanced)
{
    // Keep this pointer: after the click the header carries the other arrow, and the same lookup
    // would return nullptr.
    QPushButton* manual = header("ort_mold_manual_header", false);
    ASSERT_NE(manual, nullptr);
    manual->click();
    EXPECT_EQ(manual->text(), QStringLiteral("\u25be ") + Lang::tr("ort_mold_manual_header"));
    QPushButton* autoHeader = header("ort_mold_auto_header", false);
    ASSERT_NE(autoHeader, nullptr) << "expanding manual collapses automatic";
    EXPECT_FALSE(shown(button("tutorial.mold.generateButton")));
    manual->click();
    EXPECT_FALSE(autoHeader->isChecked()) << "collapsing manual leaves automatic collapsed";

    auto* legShape = panelfind::byKey<QGroupBox>(&tool, "ort_mold_leg_shape_group");
    ASSERT_NE(legShape, nullptr);
    // Leg mode hides the type combo and renames the landmark button, but the leg shape group also
    // needs the advanced section open.
    tool.setLegMode(true);
    EXPECT_FALSE(shown(legShape)) << "advanced is still collapsed";
    EXPECT_FALSE(shown(tool.findChild<QComboBox*>("tutorial.mold.typeCombo")));
    EXPECT_EQ(tool.findChild<QPushButton*>("tutorial.mold.pickLandmarksButton")->text(),
        Lang::tr("leg_lines_pick_ref"));
    header("ort_mold_advanced_header", false)->click();
    EXPECT_TRUE(shown(legShape));

    QSignalSpy trimParams(&tool, &MoldTool::trimParamsChanged);
    auto* offset = legShape->findChild<QDoubleSpinBox*>();
    offset->setValue(20.0);
    ASSERT_EQ(trimParams.count(), 1);
    // The signal carries one list with all six values. The offset comes first and is the one
    // changed here; the other five are what the panel held already.
    EXPECT_EQ(
        trimParams.at(0).at(0).value<QList<double>>(), (QList<double> {20.0, 0.0, 44.0, -38.0, 15.0, 6.0}));
}

TEST_F(MoldToolTest, RaisedSideAndClearQuestion)
{
    QSignalSpy side(&tool, &MoldTool::regionSideToggled);
    QPushButton* a = panelfind::byKey<QPushButton>(&tool, "ort_mold_side_a");
    QPushButton* b = panelfind::byKey<QPushButton>(&tool, "ort_mold_side_b");
    a->click();
    EXPECT_EQ(side.count(), 0) << "A is already raised";
    b->click();
    // The signal's flag is true for side B and false for side A, so B then A gives true, false.
    a->click();
    ASSERT_EQ(side.count(), 2);
    EXPECT_TRUE(side.at(0).at(0).toBool());
    EXPECT_FALSE(side.at(1).at(0).toBool());

    testsupport::ScopedDialogProvider dialogs;
    QSignalSpy clear(&tool, &MoldTool::clearRequested);
    QPushButton* clearButton = panelfind::byKey<QPushButton>(&tool, "common_clear");
    // One answer is queued before each click on Clear, so the question is answered without a user:
    // No sends nothing, Yes sends one clearRequested.
    dialogs->buttonAnswers.push_back(QMessageBox::No);
    clearButton->click();
    EXPECT_EQ(clear.count(), 0);
    dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    clearButton->click();
    EXPECT_EQ(clear.count(), 1);
    ASSERT_FALSE(dialogs->asked.empty());
    EXPECT_EQ(dialogs->asked.back().text, Lang::tr("ort_mold_clear_confirm"));
}
