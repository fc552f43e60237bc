/*
 * Drives RingTool with no ring handler behind it: the tests publish the handler's events on a
 * private EventBus or operate the panel's own widgets, then check the table, slider, target box,
 * buttons and status text. What the panel asks for in return is caught in two ways, Qt signals by
 * QSignalSpy and RingUiStateRequestedEvent by the recorder on the same bus. Some reactions are
 * checked straight after a publish and others after flush(), because they arrive through the event
 * loop. Language, measurement unit and bus instance are process-wide, so the fixture sets them
 * again before it builds each panel.
 */
#include "ui/components/tools/RingTool.h"

#include "core/EventBus.h"
#include "core/RingPanelEvents.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/Toolbox.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the event loop twice, so that work queued while the first pass runs is also done before a
// test looks at the widgets.
void flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Owns the bus, the recorder and the panel. Member order matters: the recorder is built from *bus,
// so the bus is declared first and destroyed last.
class RingToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One test leaves the language on "it" and another switches the unit to inches, so both
        // are put back here before any text is compared.
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        ortivex::measure::notifyUnitChanged();
        EventBus::SetInstance(bus);
        // Watching begins before the panel exists, because construction already publishes one
        // request and the subscription test counts it.
        recorder.watch<RingUiStateRequestedEvent>("request");
        tool = std::make_unique<RingTool>();
        flush();
    }
    void TearDown() override
    {
        // The panel goes while its bus is still the installed instance; only then is the instance
        // cleared.
        tool.reset();
        EventBus::SetInstance(nullptr);
    }

    /// Two rings of 300 mm and 250 mm; the first selected at `percent`.
    void showRings(double percent, bool firstSelected = true)
    {
        // Each row holds id, initial perimeter, percentage, final perimeter and the selected flag.
        // The first ring's final perimeter stays 280 whatever `percent` is, which lets a test tell
        // a figure passed through from one worked out by the panel.
        bus->publish(RingUiStateChangedEvent {{{1, 300.0, percent, 280.0, firstSelected}, {2, 250.0, 0.0, 250.0, false}}});
        flush();
    }
    // QTableWidget::item() returns null where no item was set, so row and column must name a
    // filled cell.
    QString cell(int row, int col) const { return tool->ringTable()->item(row, col)->text(); }
    // Only one event type is watched, so the number of labels equals the number of requests.
    int requests() const { return static_cast<int>(recorder.labels().size()); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    testsupport::EventRecorder recorder {*bus};
    std::unique_ptr<RingTool> tool;
};

} // namespace

TEST_F(RingToolTest, TableFollowsTheRingHandlersRows)
{
    // Constructed without rings: one placeholder row, nothing to target.
    ASSERT_EQ(tool->ringTable()->rowCount(), 1);
    // The placeholder fills the same columns as a real row, so its constriction cell must refuse
    // edits as there is no ring to apply them to.
    EXPECT_EQ(cell(0, 0), "No rings yet");
    EXPECT_EQ(cell(0, 1), "-");
    EXPECT_EQ(cell(0, 3), "-");
    EXPECT_FALSE(tool->ringTable()->item(0, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(tool->targetCircumferenceBox()->isEnabled());
    EXPECT_FALSE(tool->removeButton()->isEnabled()) << "nothing to remove";
    EXPECT_EQ(tool->ringTable()->horizontalHeaderItem(1)->text(),
        "Initial\nPerimeter\n(mm)"); // a word per line: the column fits the panel

    showRings(9.6);
    ASSERT_EQ(tool->ringTable()->rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "Ring 1");
    EXPECT_EQ(cell(0, 1), "300.00");
    // 9.6 is rounded to a whole percentage for the cell, while the target box below works from the
    // exact value: 300 * (1 - 0.096) = 271.2, not the 270 that 10 % would give.
    EXPECT_EQ(cell(0, 2), "10");
    // The event's own 280 is shown, although 9.6 % of 300 mm would leave 271.2: the panel does not
    // recompute this column.
    EXPECT_EQ(cell(0, 3), "280.00");
    EXPECT_TRUE(tool->ringTable()->item(0, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(tool->ringTable()->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(tool->ringTable()->currentRow(), 0);
    EXPECT_TRUE(tool->removeButton()->isEnabled());
    auto* target = tool->targetCircumferenceBox();
    EXPECT_TRUE(target->isEnabled());
    // A target cannot exceed the ring's initial perimeter, since constriction only shortens it.
    EXPECT_DOUBLE_EQ(target->maximum(), 300.0);
    EXPECT_NEAR(target->value(), 271.2, 1e-6);
    EXPECT_EQ(target->text(), "271.2 mm");

    // No ring selected: the slider and the target box reset.
    tool->constrictionSlider()->setValue(30);
    showRings(10.0, false);
    EXPECT_EQ(tool->constrictionSlider()->value(), 0);
    EXPECT_FALSE(target->isEnabled());

    // The last ring removed: the button goes off again.
    bus->publish(RingUiStateChangedEvent {});
    flush();
    EXPECT_FALSE(tool->removeButton()->isEnabled());
}

TEST_F(RingToolTest, SelectedRingPercentageIsClampedIntoTheSliderRange)
{
    QSignalSpy values(tool.get(), &RingTool::constrictionValueChanged);
    // Pairs of published percentage and shown value. 70 and -5 fall outside 0 to 50 and stop at
    // the ends, 12.5 rounds up to 13, and 33 passes unchanged.
    const std::vector<std::pair<double, int>> cases {{70.0, 50}, {-5.0, 0}, {12.5, 13}, {33.0, 33}};
    for (const auto& [percent, shown] : cases) {
        bus->publish(LoadRingConstrictionPercentageEvent {percent});
        flush();
        EXPECT_EQ(tool->constrictionSlider()->value(), shown) << percent;
        EXPECT_EQ(tool->constrictionLabel()->text(), QString("%1%").arg(shown)) << percent;
    }
    EXPECT_EQ(values.count(), 0); // showing the handler's value asks for nothing
}

TEST_F(RingToolTest, TargetCircumferenceSetsTheConstriction)
{
    showRings(10.0);
    QSignalSpy values(tool.get(), &RingTool::constrictionValueChanged);
    auto* target = tool->targetCircumferenceBox();
    EXPECT_NEAR(target->value(), 270.0, 1e-9);

    // (300 - 240) / 300 gives 20 %. Slider, label and table cell all change at once, without
    // waiting for the handler's answer, and one signal goes out.
    tool->enterTargetCircumference(240.0);
    EXPECT_EQ(tool->constrictionSlider()->value(), 20);
    EXPECT_EQ(tool->constrictionLabel()->text(), "20%");
    EXPECT_EQ(cell(0, 2), "20");
    ASSERT_EQ(values.count(), 1);
    EXPECT_DOUBLE_EQ(values.at(0).at(0).toDouble(), 20.0);

    // 320 is longer than the 300 mm ring, and zero or negative lengths are no perimeter. The box
    // returns to the last accepted 240 and no signal is sent.
    for (double refused : {320.0, 0.0, -4.0}) {
        tool->enterTargetCircumference(refused);
        EXPECT_NEAR(target->value(), 240.0, 1e-9) << refused;
    }
    EXPECT_EQ(values.count(), 1);

    // A target far below the perimeter stops at the 50 % limit.
    tool->enterTargetCircumference(10.0);
    EXPECT_EQ(tool->constrictionSlider()->value(), 50);
    EXPECT_DOUBLE_EQ(values.last().at(0).toDouble(), 50.0);

    // Typed into the box: the unrounded percentage goes out.
    target->setFocus();
    target->setValue(255.0);
    // Committing is what sends the value: (300 - 255) / 300 gives 15 %. The signal is emitted by
    // hand in place of a real Enter or loss of focus.
    Q_EMIT target->editingFinished();
    EXPECT_DOUBLE_EQ(values.last().at(0).toDouble(), 15.0);
    const int before = values.count();
    Q_EMIT target->editingFinished(); // focus leaves without a change
    EXPECT_EQ(values.count(), before);
}

TEST_F(RingToolTest, EditedConstrictionCellIsClampedAndSelectsItsRing)
{
    showRings(10.0);
    QSignalSpy order(tool.get(), &RingTool::ringSelectionChanged);
    QSignalSpy values(tool.get(), &RingTool::constrictionValueChanged);
    std::vector<QString> sequence;
    // Both signals write to one list, because two separate spies could not show which of them came
    // first.
    QObject::connect(tool.get(), &RingTool::ringSelectionChanged, [&](int id) { sequence.push_back(QString("select %1").arg(id)); });
    QObject::connect(tool.get(), &RingTool::constrictionValueChanged, [&](double v) { sequence.push_back(QString("value %1").arg(v)); });

    // Setting an item's text makes QTableWidget report a changed item, so this takes the same path
    // as a user's edit. The edited row belongs to ring 2 while ring 1 is the selected one.
    tool->ringTable()->item(1, 2)->setText("75");
    EXPECT_EQ(cell(1, 2), "50");
    // The selection has to go out before the value, since the value signal carries no ring id and
    // applies to whichever ring is selected.
    EXPECT_EQ(sequence, (std::vector<QString>{"select 2", "value 50"}));
    EXPECT_NEAR(tool->targetCircumferenceBox()->value(), 125.0, 1e-9); // half of 250 mm

    sequence.clear();
    // Text that is not a number sends nothing and stays in the cell until the next rows arrive;
    // those restore ring 2's 0 %.
    tool->ringTable()->item(1, 2)->setText("tight");
    EXPECT_TRUE(sequence.empty());
    EXPECT_EQ(cell(1, 2), "tight");
    showRings(10.0);
    EXPECT_EQ(cell(1, 2), "0");
}

TEST_F(RingToolTest, UserSelectionAndDeleteNameTheRing)
{
    showRings(10.0);
    QSignalSpy selected(tool.get(), &RingTool::ringSelectionChanged);
    QSignalSpy removed(tool.get(), &RingTool::removeSelectedRingRequested);
    tool->ringTable()->selectRow(1);
    ASSERT_EQ(selected.count(), 1);
    // The signal carries the ring's id, 2, and not the row index, 1.
    EXPECT_EQ(selected.at(0).at(0).toInt(), 2);
    EXPECT_NEAR(tool->targetCircumferenceBox()->value(), 250.0, 1e-9);
    EXPECT_EQ(tool->constrictionSlider()->value(), 0); // the handler's answer moves it

    tool->show();
    tool->activateWindow();
    // Keyboard focus needs an active window, so the test waits for activation before it focuses
    // the table and presses Delete.
    ASSERT_TRUE(QTest::qWaitForWindowActive(tool.get()));
    tool->ringTable()->setFocus();
    QTest::keyClick(tool->ringTable(), Qt::Key_Delete);
    EXPECT_EQ(removed.count(), 1);
    // Ring 2 is still the last ring named, so the removal request refers to the row the user
    // picked.
    EXPECT_EQ(selected.last().at(0).toInt(), 2);
}

TEST_F(RingToolTest, ButtonsAndActiveToolKeepTheirStatesApart)
{
    QSignalSpy activate(tool.get(), &RingTool::ringActivateRequested);
    QSignalSpy deactivate(tool.get(), &RingTool::ringDeactivateRequested);
    auto* button = tool->activateButton();

    // Both of these tool ids count as the ring tool; the 6 published afterwards does not. The
    // button follows without a flush.
    for (int ringTools : {9, 10}) {
        bus->publish(ActiveToolChangedEvent {ringTools});
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(button->text(), "Ring Tool Active");
    }
    bus->publish(ActiveToolChangedEvent {6});
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->text(), "Activate Ring Tool");
    // Following the event must not emit a request, or the panel would answer each tool change with
    // another one.
    EXPECT_EQ(activate.count() + deactivate.count(), 0);

    // The button is unchecked here, so the first click asks to activate and the second to
    // deactivate.
    button->click();
    button->click();
    EXPECT_EQ(activate.count(), 1);
    EXPECT_EQ(deactivate.count(), 1);

    QSignalSpy entry(tool.get(), &RingTool::entryTransitionDistanceChanged);
    EXPECT_DOUBLE_EQ(tool->entryDistanceBox()->value(), 25.0);
    tool->entryDistanceBox()->setValue(40.5);
    tool->entryDistanceBox()->setValue(300.0);
    ASSERT_EQ(entry.count(), 2);
    // The signal carries whole numbers: 40.5 is rounded up to 41, and 300 is held at 100.
    EXPECT_EQ(entry.at(0).at(0).toInt(), 41);
    EXPECT_EQ(entry.at(1).at(0).toInt(), 100);
}

TEST_F(RingToolTest, ConstrictionResultShowsInTheStatusCallout)
{
    auto* status = tool->statusLabel();
    EXPECT_TRUE(status->isHidden());
    bus->publish(ConstrictionCompletedEvent {true, 3, ""});
    flush();
    EXPECT_FALSE(status->isHidden());
    EXPECT_EQ(status->text(), "Constriction applied to 3 rings.");
    // Kept from a success message, so that the failure below can be told apart by its style
    // without naming any colour.
    const QString infoStyle = status->styleSheet();
    bus->publish(ConstrictionCompletedEvent {true, 1, ""});
    flush();
    EXPECT_EQ(status->text(), "Constriction applied to 1 ring.");

    bus->publish(ConstrictionCompletedEvent {false, 3, "ring_status_unchanged"});
    flush();
    EXPECT_TRUE(status->text().startsWith("Nothing changed"));
    EXPECT_NE(status->styleSheet(), infoStyle); // the warning look

    tool->constrictionSlider()->setValue(5); // a new value hides the old result
    EXPECT_TRUE(status->isHidden());

    bus->publish(ConstrictionCompletedEvent {true, 1, ""});
    // Both results are published before the loop runs. The later one, a failure for 0 rings,
    // decides what remains: no callout.
    bus->publish(ConstrictionCompletedEvent {false, 0, ""});
    flush();
    EXPECT_TRUE(status->isHidden());
}

TEST_F(RingToolTest, StepChangeResetsTheDisplayWithoutChangingTheRing)
{
    showRings(10.0);
    // Gives percentage, tool state and status a non-default value, so each reset below is a
    // visible change.
    bus->publish(LoadRingConstrictionPercentageEvent {20.0});
    bus->publish(ActiveToolChangedEvent {9});
    bus->publish(ConstrictionCompletedEvent {true, 2, ""});
    flush();
    QSignalSpy values(tool.get(), &RingTool::constrictionValueChanged);
    // Read after the setup, so only the request caused by the step change is counted.
    const int before = requests();

    bus->publish(workspaceStepChangedEvent {});
    EXPECT_FALSE(tool->activateButton()->isChecked());
    EXPECT_EQ(tool->constrictionSlider()->value(), 0);
    EXPECT_TRUE(tool->statusLabel()->isHidden());
    EXPECT_FALSE(tool->targetCircumferenceBox()->isEnabled());
    EXPECT_EQ(requests(), before + 1);
    // The table's rows are checked after the loop has run, unlike the button, slider and status,
    // which reset during the publish.
    flush();
    EXPECT_EQ(cell(0, 0), "No rings yet");
    // Resetting the slider must not look like a user's edit, or a step change would set the ring's
    // constriction to 0.
    EXPECT_EQ(values.count(), 0);
}

TEST_F(RingToolTest, SubscriptionsAreNeverDoubledAndEndWithThePanel)
{
    EXPECT_EQ(requests(), 1); // the construction asks once
    tool->subscribeToEvents();
    tool->subscribeToEvents();
    // Each call asks again, so two more requests are expected. Whether handlers piled up shows in
    // the next publish, which would add three requests instead of one.
    EXPECT_EQ(requests(), 3);
    bus->publish(workspaceStepChangedEvent {}); // one handler, one request
    EXPECT_EQ(requests(), 4);

    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    ortivex::measure::notifyUnitChanged();
    // A unit change asks for the rows again, and the header names the new unit at once.
    EXPECT_EQ(requests(), 5);
    EXPECT_EQ(tool->ringTable()->horizontalHeaderItem(3)->text(), "Final\nPerimeter\n(in)");
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
    ortivex::measure::notifyUnitChanged();

    tool.reset();
    // Read after the panel is gone, because switching back to mm may itself have caused a request.
    const int after = requests();
    bus->publish(workspaceStepChangedEvent {});
    bus->publish(ConstrictionCompletedEvent {true, 1, ""});
    flush();
    EXPECT_EQ(requests(), after);
}

TEST_F(RingToolTest, ShowingTheRingPageRefreshesThePanelEveryTime)
{
    Toolbox toolbox;
    toolbox.setPageKeys({"ring", "crop"});
    const int before = requests();
    // Showing the page that is already current counts too, hence two requests for two identical
    // calls.
    toolbox.showPage(0);
    toolbox.showPage(0);
    EXPECT_EQ(requests(), before + 2);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return toolbox.count() == 2; }, 2000));
    toolbox.showPage(1);
    EXPECT_EQ(requests(), before + 2);
    EXPECT_EQ(toolbox.ringTool()->objectName(), "tutorial.workspace.toolbox.ringPage");

    const int beforeResubscribe = requests();
    // This drops the handlers of the fixture's own panel as well, so the two requests expected
    // below are the resubscription's and one for the step change.
    bus->clearSubscriptions();
    toolbox.resubscribeRingTool(); // asks once, and follows the step again
    bus->publish(workspaceStepChangedEvent {});
    EXPECT_EQ(requests(), beforeResubscribe + 2);
}

TEST_F(RingToolTest, TableColumnsFitThePanelWidth)
{
    // The width of a tool page: every column, the final perimeter included,
    // shows without scrolling sideways, with or without rings.
    tool->resize(280, 700);
    tool->show();
    flush();
    QTableWidget* table = tool->ringTable();
    const auto columnsWidth = [table] {
        int width = 0;
        for (int col = 0; col < table->columnCount(); ++col)
            width += table->columnWidth(col);
        return width;
    };
    EXPECT_LE(columnsWidth(), table->viewport()->width()) << "placeholder row";
    EXPECT_EQ(table->columnSpan(0, 0), table->columnCount()) << "the placeholder reads across the table";
    showRings(10.0);
    EXPECT_LE(columnsWidth(), table->viewport()->width()) << "two rings";
    // The placeholder's span must be undone when real rows arrive, or the first ring's name would
    // cover its other cells.
    EXPECT_EQ(table->columnSpan(0, 0), 1);
}

TEST_F(RingToolTest, HeadersAreReadableAtThePanelWidth)
{
    // Each line of every header fits its column in the header's bold face at
    // the side panel's width, in each language; the whole text is the tooltip.
    for (const char* language : {"en", "tr", "it"}) {
        QmlBridge::instance()->setLanguage(QString::fromLatin1(language));
        // The old panel is replaced after the language switch, so the new one builds its headers
        // in that language.
        tool = std::make_unique<RingTool>();
        tool->resize(340, 700);
        tool->show();
        showRings(10.0);
        QTableWidget* table = tool->ringTable();
        QFont bold = table->horizontalHeader()->font();
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(bold);
        constexpr int kPadding = 2 * 4; // the header section's padding, both sides
        for (int col = 0; col < table->columnCount(); ++col) {
            const QTableWidgetItem* header = table->horizontalHeaderItem(col);
            ASSERT_NE(header, nullptr);
            EXPECT_FALSE(header->toolTip().isEmpty()) << language << " column " << col;
            const QStringList lines = header->text().split(QLatin1Char('\n'));
            for (const QString& line : lines)
                EXPECT_LE(metrics.horizontalAdvance(line) + kPadding, table->columnWidth(col))
                    << language << " column " << col << ": \"" << line.toStdString() << "\"";
            // Only the lines the column needs: the short Turkish words share a line.
            if (std::string(language) == "tr")
                EXPECT_LE(lines.size(), 2) << "column " << col << ": " << header->text().toStdString();
        }
    }
}
