/*
 * Checks what happens when a workspace emits stepChanged: the binder publishes step events, calls
 * the session callback and switches on whatever belongs to the page now shown. Each test builds
 * its own bus and workspace, binds them, and emits the signal by hand. Where the outcome depends
 * on the toolbox page, the page must be shown and the event loop run until it is current before
 * the step change is emitted.
 */
#include "infrastructure/connections/WorkspaceStepConnectionBinder.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/lowerextremity/LegEdgeStepEvents.h"
#include "tools/splint/SplintStepEvents.h"
#include "support/TestUtils.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/RingTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace infrastructure::connections;

namespace {

// A workspace whose key and steps are chosen by the test, since the binder's behaviour depends on
// both.
class KeyedWorkspace : public WorkspaceTemplate {
public:
    // With the default steps, index 1 is "alignment" and index 2 is "export"; the tests pass these
    // positions to stepChanged.
    explicit KeyedWorkspace(QString key, QStringList steps = {"import", "alignment", "export"}) : key_(std::move(key))
    {
        setSteps(steps);
    }
    QString workspaceKey() const override { return key_; }

private:
    QString key_;
};

// The session callback must run between the two events, so a subscriber to the entered event finds
// the session already told of the new step.
TEST(WorkspaceStepBinder, StepChangePublishesInOrderWithTheStepId)
{
    EventBus bus;
    KeyedWorkspace workspace(QStringLiteral("AFO"));
    std::vector<std::string> order;
    WorkspaceStepConnectionBinder::bind(
        &workspace, [&](int step) { order.push_back("session " + std::to_string(step)); }, &bus, nullptr);
    bus.subscribe<workspaceStepChangedEvent>([&](auto&) { order.push_back("changed"); });
    std::vector<WorkflowStepEnteredEvent> entered;
    bus.subscribe<WorkflowStepEnteredEvent>([&](auto& e) {
        order.push_back("entered");
        entered.push_back(e);
    });
    Q_EMIT workspace.stepChanged(2);
    // Only indexes 0 to 2 exist. Step 7 still goes through the full sequence, but with an empty
    // step id.
    Q_EMIT workspace.stepChanged(7);
    EXPECT_EQ(order, (std::vector<std::string>{"changed", "session 2", "entered", "changed", "session 7", "entered"}));
    ASSERT_EQ(entered.size(), 2u);
    EXPECT_EQ(entered[0].workspaceKey, "AFO");
    EXPECT_EQ(entered[0].stepId, "export");
    EXPECT_EQ(entered[1].stepId, "") << "an index beyond the steps";
}

TEST(WorkspaceStepBinder, PageActivityEventsFollowTheCurrentPage)
{
    EventBus bus;
    KeyedWorkspace workspace(QStringLiteral("Splint"), {"import", "splint_bridge", "hsd_cranial"});
    // The session callback is left empty here, so the binder has to accept a missing one.
    WorkspaceStepConnectionBinder::bind(&workspace, {}, &bus, nullptr);
    std::vector<std::string> seen;
    // Builds one handler that fits each event type with an active member, logging for instance
    // "bridge on" or "bridge off".
    const auto flag = [&](const char* name) {
        return [&seen, name](auto& e) { seen.push_back(std::string(name) + (e.active ? " on" : " off")); };
    };
    bus.subscribe<SplintFlareStepActiveChangedEvent>(flag("flare"));
    bus.subscribe<SplintBridgeStepActiveChangedEvent>(flag("bridge"));
    bus.subscribe<LegEdgeStepActiveChangedEvent>(flag("leg"));
    bus.subscribe<FingerRotationStepActiveChangedEvent>(flag("finger"));
    bus.subscribe<HsdCranialStepActiveChangedEvent>(flag("cranial"));
    bus.subscribe<ActiveToolChangedEvent>([&](auto& e) { seen.push_back("tool " + std::to_string(e.toolId)); });
    Toolbox* toolbox = workspace.toolbox();
    // Shows the page, waits until it really is the current widget, and clears the log, so that
    // only events caused by the step change itself remain.
    const auto enter = [&](int step) {
        toolbox->showPage(step);
        const QString key = toolbox->pageKeys().at(step);
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return toolbox->pageForKey(key) && toolbox->currentWidget() == toolbox->pageForKey(key); }));
        seen.clear();
        Q_EMIT workspace.stepChanged(step);
    };
    enter(1);
    // Every page's flag is sent on each change, also the ones that were already off. For the
    // bridge, tool 39 is selected just before its page is reported active.
    EXPECT_EQ(seen, (std::vector<std::string>{"flare off", "tool 39", "bridge on", "leg off", "finger off",
                                              "cranial off"}));
    enter(2);
    // The cranial page goes the other way round: it is reported active first, and tool 49 follows.
    EXPECT_EQ(seen, (std::vector<std::string>{"flare off", "bridge off", "leg off", "finger off", "cranial on",
                                              "tool 49"}));
}

TEST(WorkspaceStepBinder, AlignActivationOnlyInUpperAndLowerExtremity)
{
    // The lower-case "ue" shows that the key is compared with regard to case.
    for (const auto& [key, activates] : {std::pair{"UE", true}, {"LE", true}, {"ue", false}, {"AFO", false}}) {
        EventBus bus;
        KeyedWorkspace workspace(QString::fromLatin1(key));
        WorkspaceStepConnectionBinder::bind(&workspace, {}, &bus, nullptr);
        Toolbox* toolbox = workspace.toolbox();
        toolbox->showPage(1);
        ASSERT_TRUE(testsupport::processEventsUntil([toolbox] {
            QWidget* current = toolbox->currentWidget();
            return current && current->isAncestorOf(toolbox->alignTool());
        }));
        // Attached after the page is shown, so only activations caused by the step change are
        // counted.
        QSignalSpy activate(toolbox->alignTool(), &AlignTool::alignActivateRequested);
        Q_EMIT workspace.stepChanged(1);
        EXPECT_EQ(activate.count(), activates ? 1 : 0) << key;
    }
}

// Activation must be set rather than toggled, because a toggle would switch the ring tool off when
// the step is entered a second time.
TEST(WorkspaceStepBinder, EnteringTheRingStepChecksActivateOnceAndOnlyInUpperAndLowerExtremity)
{
    for (const auto& [key, activates] : {std::pair{"LE", true}, {"le", false}}) {
        EventBus bus;
        KeyedWorkspace workspace(QString::fromLatin1(key), {"import", "ring"});
        WorkspaceStepConnectionBinder::bind(&workspace, {}, &bus, nullptr);
        Toolbox* toolbox = workspace.toolbox();
        toolbox->showPage(1);
        ASSERT_TRUE(testsupport::processEventsUntil([toolbox] {
            QWidget* current = toolbox->currentWidget();
            return current && current->isAncestorOf(toolbox->ringTool());
        }));
        QSignalSpy activate(toolbox->ringTool(), &RingTool::ringActivateRequested);
        QSignalSpy deactivate(toolbox->ringTool(), &RingTool::ringDeactivateRequested);
        Q_EMIT workspace.stepChanged(1);
        Q_EMIT workspace.stepChanged(1); // entering again keeps it on
        EXPECT_EQ(toolbox->ringTool()->activateButton()->isChecked(), activates) << key;
        // Two entries into the step give one activation and no deactivation; with the unmatched
        // key "le" both counts stay at 0.
        EXPECT_EQ(activate.count(), activates ? 1 : 0) << key;
        EXPECT_EQ(deactivate.count(), 0) << key;
    }
}

TEST(WorkspaceStepBinder, AlignLabelFollowsTheActiveTool)
{
    EventBus bus;
    KeyedWorkspace workspace(QStringLiteral("UE"));
    WorkspaceStepConnectionBinder::bind(&workspace, {}, &bus, nullptr);
    QPushButton* button = workspace.toolbox()->alignTool()->activateButton;
    // The idle label is read from the button instead of being spelled out, so the test holds in
    // any language.
    const QString idle = button->text();
    // Tool 3 changes the label and tool 5 restores it. Each check waits on the event loop, so the
    // update need not happen within publish.
    bus.publish(ActiveToolChangedEvent{3});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return button->text() != idle; }));
    bus.publish(ActiveToolChangedEvent{5});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return button->text() == idle; }));
}

} // namespace
