/*
 * Tests the edge flare panel by calling its slots in the tool's place and watching the signals it
 * sends back. Each reported segment gives a row in the list and an entry in segments(). Deleting
 * and clearing are requests: rows and entries stay until the tool's answer arrives through a slot.
 * Edits made in a row do reach its entry and travel with Apply. Splitting and running both lock
 * the controls for as long as they last.
 */
#include "ui/components/tools/SplintFlareTool.h"

#include "PanelFinders.h"
#include "shell/QmlBridge.h"
#include "support/ScriptedDialogProvider.h"
#include "ui/components/LengthSpinBox.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using panelfind::byKey;
using panelfind::shownIn;

namespace splintflare_test {

// Holds one emission of the apply signal. The -1 defaults cannot be mistaken for the counts the
// tests expect.
struct AppliedFlare {
    std::vector<splintFlare::FlareSegment> segments;
    double falloffK = 0.0;
    int smoothing = -1;
    int rimSmoothing = -1;
};

class SplintFlareToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        list = panel.findChild<QListWidget*>();
        addEdge = byKey<QPushButton>(&panel, "splint_flare_add_edge_btn");
        clearAll = byKey<QPushButton>(&panel, "splint_flare_clear_all_btn");
        apply = byKey<QPushButton>(&panel, "splint_flare_apply_btn");
        done = byKey<QPushButton>(&panel, "splint_flare_split_done_btn");
        empty = byKey<QLabel>(&panel, "splint_flare_segments_empty");
        ASSERT_TRUE(list && addEdge && clearAll && apply && done && empty);
        // The connection is direct, so applied already holds the record when click() returns. The
        // segments arrive by value, which lets them be moved on into it.
        QObject::connect(&panel, &SplintFlareTool::applySegmentsRequested, &panel,
            [this](std::vector<splintFlare::FlareSegment> s, double k, int band, int rim) {
                applied.push_back({std::move(s), k, band, rim});
            });
    }

    QString title() const { return panel.findChild<QGroupBox*>()->title(); }
    QString rowLabel(int row) const
    {
        // The visible row is a widget set on the list item, so its children are reached through
        // itemWidget. The row must be an existing index.
        return list->itemWidget(list->item(row))->findChild<QLabel*>("segmentNameLabel")->text();
    }
    template <typename T> T* rowChild(int row, const char* name) const
    {
        return list->itemWidget(list->item(row))->findChild<T*>(name);
    }
    QString splitText() const
    {
        // The search goes by text alone, so it finds the line even while it is hidden. The end of
        // the split test relies on this.
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Split")))
                return label->text();
        return {};
    }

    // The raw pointers below refer to children that the panel owns. They are looked up once, so
    // they stay usable when a caption changes.
    SplintFlareTool panel;
    QListWidget* list = nullptr;
    QPushButton* addEdge = nullptr;
    QPushButton* clearAll = nullptr;
    QPushButton* apply = nullptr;
    QPushButton* done = nullptr;
    QLabel* empty = nullptr;
    std::vector<AppliedFlare> applied;
};

} // namespace splintflare_test

using splintflare_test::SplintFlareToolTest;

TEST_F(SplintFlareToolTest, RowsFollowTheToolIncludingADuplicateId)
{
    EXPECT_EQ(title(), QStringLiteral("Segments (0)"));
    EXPECT_TRUE(shownIn(&panel, empty));

    // Angle and offset are left out here and fall back to 15 and 8; the next call passes its own.
    panel.onSegmentAdded(1, 4, 120, 1.0, 0.0, 0.0);
    panel.onSegmentAdded(2, 5, 80, 0.0, 1.0, 0.0, 20.0, 6.0);
    panel.onSegmentAdded(1, 6, 60, 0.0, 0.0, 1.0); // the same id again: a second row and entry
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(title(), QStringLiteral("Segments (3)"));
    EXPECT_FALSE(shownIn(&panel, empty));
    EXPECT_EQ(rowLabel(1), QStringLiteral("Ring R5"));
    // With -1 at both ends the segment is still the whole ring.
    const splintFlare::FlareSegment& second = panel.segments().at(1);
    EXPECT_EQ(
        std::tuple(second.segmentId, second.ringIndex, second.startIdx, second.endIdx, second.arcShortWay),
        std::tuple(2, 5, std::int64_t {-1}, std::int64_t {-1}, true));
    EXPECT_DOUBLE_EQ(second.angleDeg, 20.0);
    EXPECT_DOUBLE_EQ(panel.segments().at(0).angleDeg, 15.0); // the defaults
    EXPECT_DOUBLE_EQ(panel.segments().at(0).offsetMm, 8.0);

    panel.onSegmentRemoved(1); // the lower row, the first entry
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(rowLabel(0), QStringLiteral("Ring R4"));
    EXPECT_EQ(rowLabel(1), QStringLiteral("Ring R5"));
    ASSERT_EQ(panel.segments().size(), 2u);
    EXPECT_EQ(panel.segments().at(0).ringIndex, 5);
    EXPECT_EQ(panel.segments().at(1).ringIndex, 6);

    // An id without a segment is ignored by both slots.
    panel.onSegmentRemoved(99);
    panel.onSegmentEndpointSet(99, 0, 3);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(title(), QStringLiteral("Segments (2)"));

    panel.onSegmentsCleared();
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(panel.segments().empty());
    EXPECT_TRUE(shownIn(&panel, empty));
}

TEST_F(SplintFlareToolTest, BothEndpointsTurnTheRingIntoAnArcAndSetTheSplitCount)
{
    panel.onSegmentAdded(7, 2, 100, 0.5, 0.5, 0.5);
    panel.onSegmentAdded(8, 3, 100, 0.5, 0.5, 0.5);

    // The minimum depends on the shape: parting a closed ring takes two cuts, while one is enough
    // for an arc, which already has two ends.
    panel.onSplitModeChanged(true, 7, 1); // a whole ring needs 2
    EXPECT_EQ(splitText(), QStringLiteral("Splitting Ring R2 — click at least 2 points (currently 1)"));
    EXPECT_FALSE(done->isEnabled());
    // The casts give the braced list a single element type, which the loop needs to accept it.
    for (QWidget* locked : {static_cast<QWidget*>(addEdge), static_cast<QWidget*>(apply),
             static_cast<QWidget*>(clearAll), static_cast<QWidget*>(list)})
        EXPECT_FALSE(locked->isEnabled());

    // One end alone does not change the name. The row becomes an arc once both are known, here 10
    // and 40.
    panel.onSegmentEndpointSet(7, 0, 10);
    EXPECT_EQ(rowLabel(0), QStringLiteral("Ring R2"));
    panel.onSegmentEndpointSet(7, 5, 40); // any slot but 0 is the end
    EXPECT_EQ(rowLabel(0), QStringLiteral("Arc R2"));
    EXPECT_EQ(rowLabel(1), QStringLiteral("Ring R3"));
    EXPECT_EQ(panel.segments().at(0).startIdx, 10);
    EXPECT_EQ(panel.segments().at(0).endIdx, 40);

    // Id 7 is an arc by now, so one point is enough; id 8 is still a ring and needs two. Id 42 has
    // no segment, so its ring number is shown as -1.
    const std::tuple<int, int, bool, const char*> cases[] = {
        {7, 0, false, "Splitting Ring R2 — click at least 1 points (currently 0)"},
        {7, 1, true, "Splitting Ring R2 — 1 points placed, press 'Done' to apply"},
        {8, 1, false, "Splitting Ring R3 — click at least 2 points (currently 1)"},
        {42, 2, true, "Splitting Ring R-1 — 2 points placed, press 'Done' to apply"},
    };
    for (const auto& [id, points, doneEnabled, text] : cases) {
        panel.onSplitModeChanged(true, id, points);
        EXPECT_EQ(splitText(), QString::fromUtf8(text)) << id << " " << points;
        EXPECT_EQ(done->isEnabled(), doneEnabled) << id << " " << points;
    }

    // Leaving split mode hides the Done button and unlocks the other controls but does not rewrite
    // the line, so the text of the last case is still there.
    panel.onSplitModeChanged(false, -1, 0);
    EXPECT_FALSE(shownIn(&panel, done));
    EXPECT_TRUE(apply->isEnabled() && list->isEnabled());
    EXPECT_EQ(splitText(), QStringLiteral("Splitting Ring R-1 — 2 points placed, press 'Done' to apply"));
}

TEST_F(SplintFlareToolTest, ApplySendsTheRowsEditsAndTheGlobalsEvenWithNoSegments)
{
    apply->click();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_TRUE(applied[0].segments.empty());
    // Nothing has been edited yet, so these are the panel's initial global settings.
    EXPECT_DOUBLE_EQ(applied[0].falloffK, 1.0);
    EXPECT_EQ(applied[0].smoothing, 2);
    EXPECT_EQ(applied[0].rimSmoothing, 3);

    QSignalSpy anything(&panel, &SplintFlareTool::deleteSegmentRequested);
    panel.onSegmentAdded(3, 1, 50, 0.1, 0.2, 0.3);
    rowChild<QDoubleSpinBox>(0, "angleSpin")->setValue(32.5);
    // The row's depth box feeds offsetMm, as the check after Apply shows.
    rowChild<LengthSpinBox>(0, "depthSpin")->setValue(12.0);
    // findChild returns the first match, so this relies on the band box being found ahead of any
    // other QSpinBox.
    panel.findChild<QSpinBox*>()->setValue(5); // band smoothing
    apply->click();
    ASSERT_EQ(applied.size(), 2u);
    ASSERT_EQ(applied[1].segments.size(), 1u);
    EXPECT_DOUBLE_EQ(applied[1].segments[0].angleDeg, 32.5);
    EXPECT_DOUBLE_EQ(applied[1].segments[0].offsetMm, 12.0);
    EXPECT_DOUBLE_EQ(applied[1].segments[0].colorG, 0.2);
    EXPECT_EQ(applied[1].smoothing, 5);

    // The delete button is taken to be the last tool button in the row, so another one added after
    // it would be clicked instead.
    auto* trash = list->itemWidget(list->item(0))->findChildren<QToolButton*>().last();
    trash->click();
    ASSERT_EQ(anything.count(), 1);
    EXPECT_EQ(anything.at(0).at(0).toInt(), 3);
    EXPECT_EQ(list->count(), 1); // the row waits for the tool
}

TEST_F(SplintFlareToolTest, PickingTogglesTheCaptionAndAnAddedSegmentEndsItSilently)
{
    QSignalSpy picking(&panel, &SplintFlareTool::addSegmentByPickingRequested);
    addEdge->click();
    EXPECT_EQ(addEdge->text(), QStringLiteral("Picking… (click to cancel)"));
    addEdge->click();
    EXPECT_EQ(addEdge->text(), QStringLiteral("Add Edge (click mesh)"));
    addEdge->click();
    // An added segment ends picking by itself: the button pops up and gets its first caption back,
    // without a further signal beyond the three clicks.
    panel.onSegmentAdded(1, 0, 10, 0, 0, 0);
    EXPECT_FALSE(addEdge->isChecked());
    EXPECT_EQ(addEdge->text(), QStringLiteral("Add Edge (click mesh)"));
    EXPECT_EQ(picking.count(), 3);
}

TEST_F(SplintFlareToolTest, ClearAllAsksOnlyWhenThereAreRows)
{
    // While in scope, this answers the panel's questions from a queue. An answer has to be queued
    // before the click, because the question is settled before click() returns.
    testsupport::ScopedDialogProvider dialogs;
    QSignalSpy clear(&panel, &SplintFlareTool::clearAllSegmentsRequested);
    clearAll->click();
    EXPECT_EQ(clear.count(), 1);
    EXPECT_TRUE(dialogs->asked.empty());

    panel.onSegmentAdded(1, 0, 10, 0, 0, 0);
    dialogs->buttonAnswers.push_back(QMessageBox::No);
    clearAll->click();
    EXPECT_EQ(clear.count(), 1);
    EXPECT_EQ(list->count(), 1);
    dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    clearAll->click();
    EXPECT_EQ(clear.count(), 2);
    ASSERT_EQ(dialogs->asked.size(), 2u);
    EXPECT_EQ(dialogs->asked[0].text, QStringLiteral("Every added flare segment will be deleted. Continue?"));
    EXPECT_EQ(list->count(), 1); // rows go when the tool answers
}

TEST_F(SplintFlareToolTest, ARunShowsClampedProgressAndAFailureInRedUntilTheNextRun)
{
    auto* bar = panel.findChild<QProgressBar*>();
    panel.setBusy(true);
    // An empty text gives the default caption with the percentage, by which the status line is
    // then found.
    panel.setProgress(0, QString());
    EXPECT_FALSE(apply->isEnabled() || list->isEnabled() || addEdge->isEnabled());
    QLabel* status = panelfind::byText<QLabel>(&panel, QStringLiteral("Edge Flare: 0%"));
    ASSERT_TRUE(status);
    // Percentages are limited to the range 0 to 100 before they reach the bar and the caption, so
    // 150 shows as 100. A text that is not empty replaces the caption altogether.
    const std::tuple<int, const char*, int, const char*> steps[] = {{150, "", 100, "Edge Flare: 100%"},
        {-3, "", 0, "Edge Flare: 0%"}, {55, "Bending rim", 55, "Bending rim"}};
    for (const auto& [given, text, shownBar, shown] : steps) {
        panel.setProgress(given, QString::fromUtf8(text));
        EXPECT_EQ(bar->value(), shownBar);
        EXPECT_EQ(status->text(), QString::fromUtf8(shown));
    }
    panel.setProgress(0, QStringLiteral("Flare failed"));
    // Ending the run hides the bar, but the status line stays, and the error text set next turns
    // it red. The next setBusy(true) clears that style.
    panel.setBusy(false);
    panel.setErrorText(QStringLiteral("Flare failed"));
    EXPECT_TRUE(shownIn(&panel, status));
    EXPECT_FALSE(shownIn(&panel, bar));
    EXPECT_TRUE(status->styleSheet().contains(QStringLiteral("#b91c1c")));
    panel.setBusy(true);
    EXPECT_TRUE(status->styleSheet().isEmpty());
}

TEST_F(SplintFlareToolTest, EveryShowAsksForActivationOnTheNextTurn)
{
    QSignalSpy activate(&panel, &SplintFlareTool::splintFlareActivateRequested);
    panel.show();
    // The request waits for the event loop and is not emitted inside show(), so it is counted
    // after processEvents().
    EXPECT_EQ(activate.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(activate.count(), 1);
    panel.hide();
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(activate.count(), 2);
}
