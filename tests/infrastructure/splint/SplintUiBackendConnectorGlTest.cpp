// The segment rotation connector with a real bus, the real panel of a
// workspace's toolbox and a complete service record.

#include "infrastructure/splint/SplintUiBackendConnector.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "infrastructure/connections/SideToolToggleEvents.h"
#include "scene/Lang.h"
#include "support/ConnectorServices.h"
#include "tools/splint/FingerRotationEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/FingerRotationTool.h"
#include "viewport/FingerRotationEvents.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QColor>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using infrastructure::splint::SplintUiBackendConnector;

/// A splint workspace with every service the connector asks for; `log` holds
/// the requests with their fields.
struct RotationFixture {
    EventBus bus;
    WorkspaceTemplate workspace;
    QObject qtContext;
    testsupport::ConnectorServices services {bus};
    GlobalContext& context = services.context;
    std::vector<std::string> log;

    RotationFixture()
    {
        logAs<FingerRotationSelectionRemoveRequestedEvent>(
            [](const auto& e) { return "remove " + std::to_string(e.selectionId); });
        logAs<FingerRotationActivateRequestedEvent>(
            [](const auto& e) { return std::string("rotate ") + (e.on ? "on" : "off"); });
        logAs<FingerRotationSelectionToggleRequestedEvent>(
            [](const auto& e) { return std::string("select ") + (e.on ? "on" : "off"); });
        logAs<FingerRotationResetRequestedEvent>([](const auto&) { return std::string("reset"); });
        logAs<FingerRotationRegionSelectedEvent>(
            [](const auto& e) { return "region " + std::to_string(e.selectionId); });
        logAs<FingerRotationLassoEditConfirmRequestedEvent>(
            [](const auto&) { return std::string("confirm"); });
        logAs<FingerRotationLassoEditCancelRequestedEvent>([](const auto&) { return std::string("cancel"); });
        logAs<FingerRotationAddJointModeToggleRequestedEvent>([](const auto& e) {
            return std::string("joint ") + (e.enabled ? "on " : "off ") + std::to_string(e.targetId);
        });
        logAs<FingerRotationAddRegionRequestedEvent>([](const auto&) { return std::string("add region"); });
    }
    ~RotationFixture() { bus.clearSubscriptions(); }

    template <class E> void logAs(std::function<std::string(const E&)> text)
    {
        bus.subscribe<E>(
            [this, text](E& e) { log.push_back(text(e)); }, EventBus::SubscriptionLifetime::Session);
    }
    FingerRotationTool* panel() { return workspace.toolbox()->fingerRotationTool(); }
    void wire()
    {
        SplintUiBackendConnector::wireFingerRotationSelectionFlow(&workspace, &context, &qtContext);
    }
    QPushButton* rotationButton()
    {
        for (QPushButton* button : panel()->findChildren<QPushButton*>())
            if (button->text() == Lang::tr("finger_rotation_activate_rotation_btn"))
                return button;
        return nullptr;
    }
    QListWidget* list() { return panel()->findChild<QListWidget*>(); }
};

TEST(SplintUiBackendConnector, PanelTogglesAskForTheSelectionOrTheRotationToolOnly)
{
    RotationFixture f;
    f.wire();
    FingerRotationTool* panel = f.panel();
    struct Case {
        std::function<void()> emit;
        std::vector<std::string> published;
    };
    const std::vector<Case> cases {
        {[&] { Q_EMIT panel->rotationActivated(true); }, {"rotate on"}},
        {[&] { Q_EMIT panel->rotationActivated(false); }, {"select on"}},
        {[&] { Q_EMIT panel->rotationTargetChanged(-1, false); }, {"region -1"}},
        {[&] { Q_EMIT panel->rotationTargetChanged(3, true); }, {"region 3"}},
        {[&] { Q_EMIT panel->rotationTargetChanged(3, false); }, {"region 3", "select on"}},
        {[&] { Q_EMIT panel->addJointModeToggled(false, 5); }, {"joint off 5"}},
        {[&] { Q_EMIT panel->addJointModeToggled(true, 5); }, {"select on", "joint on 5"}},
        {[&] { Q_EMIT panel->selectionDeleteRequested(4); }, {"remove 4"}},
        {[&] { Q_EMIT panel->deformationResetRequested(); }, {"reset"}},
        {[&] { Q_EMIT panel->lassoEditConfirmRequested(); }, {"confirm"}},
        {[&] { Q_EMIT panel->lassoEditCancelRequested(); }, {"cancel"}},
        {[&] { Q_EMIT panel->addRegionRequested(); }, {"add region"}},
        {[&] { Q_EMIT panel->selectionFocusRequested(2); }, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        f.log.clear();
        cases[i].emit();
        EXPECT_EQ(f.log, cases[i].published) << "case " << i;
    }
}

TEST(SplintUiBackendConnector, RotationToggleFollowsTheActiveToolWithoutAnEcho)
{
    RotationFixture f;
    f.wire();
    QPushButton* rotation = f.rotationButton();
    ASSERT_NE(rotation, nullptr);
    QSignalSpy echoes(f.panel(), &FingerRotationTool::rotationActivated);

    f.bus.publish(ActiveToolChangedEvent {28});
    EXPECT_TRUE(rotation->isChecked());
    for (int other : {27, 0, 35}) {
        f.bus.publish(ActiveToolChangedEvent {28});
        f.bus.publish(ActiveToolChangedEvent {other});
        EXPECT_FALSE(rotation->isChecked()) << "tool " << other;
    }
    EXPECT_EQ(echoes.count(), 0);
    EXPECT_TRUE(f.log.empty()) << "no tool request went back";
}

TEST(SplintUiBackendConnector, SelectionsAndModesReachThePanel)
{
    RotationFixture f;
    f.wire();
    QListWidget* list = f.list();
    ASSERT_NE(list, nullptr);
    const auto swatchStyle = [&](int row) {
        QFrame* swatch = list->itemWidget(list->item(row))->findChild<QFrame*>();
        return swatch ? swatch->styleSheet() : QString();
    };

    f.bus.publish(FingerRotationSelectionAddedEvent {1, -1, "Thumb", 255, 0, 128});
    f.bus.publish(FingerRotationSelectionAddedEvent {2, -1, "Index", 256, 0, 0});
    f.bus.publish(FingerRotationSelectionAddedEvent {3, 1, "Thumb tip", 0, -1, 0});
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->data(FingerRotationTool::kSelectionIdRole).toInt(), 3)
        << "a sub-segment under its parent";
    EXPECT_EQ(list->item(1)->data(FingerRotationTool::kParentIdRole).toInt(), 1);
    EXPECT_TRUE(swatchStyle(0).contains(QStringLiteral("#ff0080")));
    // An invalid colour shows as the default swatch.
    for (int row : {1, 2})
        EXPECT_TRUE(swatchStyle(row).contains(QColor().name())) << "row " << row;

    // Content decides whether rotation may stay on for the chosen segment.
    f.bus.publish(FingerRotationSelectionContentChangedEvent {1, true});
    f.bus.publish(FingerRotationSelectionContentChangedEvent {3, true});
    list->setCurrentRow(0);
    f.rotationButton()->setChecked(true);
    list->setCurrentRow(1);
    EXPECT_TRUE(f.rotationButton()->isChecked()) << "a segment with content keeps rotation on";
    f.bus.publish(FingerRotationSelectionContentChangedEvent {1, false});
    list->setCurrentRow(0);
    EXPECT_FALSE(f.rotationButton()->isChecked()) << "an emptied segment switches rotation off";

    f.bus.publish(FingerRotationSelectionRemovedEvent {3});
    EXPECT_EQ(list->count(), 2);

    f.bus.publish(FingerRotationLassoEditModeChangedEvent {true});
    EXPECT_FALSE(list->isEnabled());
    f.bus.publish(FingerRotationLassoEditModeChangedEvent {false});
    EXPECT_TRUE(list->isEnabled());

    const auto joints = f.panel()->findChildren<QToolButton*>(QStringLiteral("fingerRotationJointBtn"));
    ASSERT_EQ(joints.size(), 2);
    f.log.clear();
    f.bus.publish(FingerRotationAddJointModeChangedEvent {true, 2});
    EXPECT_EQ(std::count_if(joints.begin(), joints.end(), [](QToolButton* b) { return b->isChecked(); }), 1);
    f.bus.publish(FingerRotationAddJointModeChangedEvent {false, -1});
    EXPECT_TRUE(std::none_of(joints.begin(), joints.end(), [](QToolButton* b) { return b->isChecked(); }));
    EXPECT_TRUE(f.log.empty()) << "mode changes from the tool are not echoed";
}

TEST(SplintUiBackendConnector, IncompleteServiceRecordWiresNothing)
{
    RotationFixture f;
    f.context.patientsManager = nullptr;
    f.wire();
    Q_EMIT f.panel()->rotationActivated(true);
    f.bus.publish(FingerRotationSelectionAddedEvent {1, -1, "Thumb", 0, 0, 0});
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.list()->count(), 0);
}

} // namespace
