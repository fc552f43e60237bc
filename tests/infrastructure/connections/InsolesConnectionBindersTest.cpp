#include "infrastructure/connections/InsolesConnectionBinders.h"

#include "core/EventBus.h"
#include "tools/insoles/InsolesLandmarkEvents.h"
#include "tools/insoles/InsolesShellEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/InsolesMeasureTool.h"
#include "ui/components/tools/InsolesShellTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace infrastructure::connections;

namespace insoles_binders_test {

/// Stands for the editing controller, writing into the test's log.
class LoggingAlignController : public QObject {
public:
    explicit LoggingAlignController(std::vector<std::string>& log)
        : log_(log)
    {
    }
    void onAlignToolActivateRequested() { log_.push_back("controller activate"); }
    void onApplyAlignRequested() { log_.push_back("controller apply"); }

private:
    std::vector<std::string>& log_;
};

class InsolesBinderTest : public ::testing::Test {
protected:
    void SetUp() override { workspace = std::make_unique<WorkspaceTemplate>(); }
    InsolesAlignTool* align() const { return workspace->toolbox()->insolesAlignTool(); }
    template <class E> void logAs(const std::string& name, std::function<std::string(const E&)> text = {})
    {
        bus.subscribe<E>([this, name, text](E& e) { log.push_back(name + (text ? " " + text(e) : "")); });
    }

    EventBus bus;
    std::unique_ptr<WorkspaceTemplate> workspace;
    std::vector<std::string> log;
};

} // namespace insoles_binders_test

using insoles_binders_test::InsolesBinderTest;
using insoles_binders_test::LoggingAlignController;

TEST_F(InsolesBinderTest, AlignRequestsReachTheBusAndFineTuningPrecedesTheController)
{
    LoggingAlignController controller(log);
    InsolesAlignConnectionBinder::bind(
        align(), workspace->toolbox()->insolesMeasureTool(), &bus, workspace.get(), &controller, nullptr);
    const auto flag = [](bool b) { return std::to_string(b); };
    logAs<InsolesLandmarkPickRequestedEvent>("pick", [](const auto& e) { return std::to_string(e.index); });
    logAs<InsolesOptionalLandmarksToggledEvent>("optional", [&](const auto& e) { return flag(e.shown); });
    logAs<InsolesAlignRequestedEvent>("align");
    logAs<InsolesLandmarksClearRequestedEvent>("clear");
    logAs<InsolesFootSideChangedEvent>("side", [](const auto& e) { return std::to_string(e.side); });
    logAs<InsolesRearfootPreviewEvent>("preview", [](const auto& e) { return std::to_string(e.angle); });
    logAs<InsolesRearfootAngleRequestedEvent>("angle", [](const auto& e) { return std::to_string(e.angle); });
    logAs<InsolesFlipRequestedEvent>("flip");
    logAs<InsolesFineTuneToggledEvent>("fine tune", [&](const auto& e) { return flag(e.active); });
    logAs<InsolesMeasurementsRequestedEvent>("recompute");
    logAs<InsolesMeasureOverlayToggledEvent>("overlay", [&](const auto& e) { return flag(e.shown); });

    InsolesAlignTool* panel = align();
    Q_EMIT panel->pickLandmarkRequested(InsolesLandmark::Navicular);
    Q_EMIT panel->optionalLandmarksToggled(true);
    Q_EMIT panel->alignRequested();
    Q_EMIT panel->clearRequested();
    Q_EMIT panel->footSideChanged(InsolesFootSide::Left);
    Q_EMIT panel->rearfootAngleChanged(2.5);
    Q_EMIT panel->rearfootAngleApplyRequested(-3.0);
    Q_EMIT panel->flipRequested();
    Q_EMIT panel->gizmoActivateRequested();
    Q_EMIT panel->gizmoApplyRequested();
    Q_EMIT workspace->toolbox()->insolesMeasureTool()->recomputeRequested();
    Q_EMIT workspace->toolbox()->insolesMeasureTool()->overlayToggled(false);
    EXPECT_EQ(log,
        (std::vector<std::string> {"pick 4", "optional 1", "align", "clear", "side 1", "preview 2.500000",
            "angle -3.000000", "flip", "fine tune 1", "controller activate", "fine tune 0",
            "controller apply", "recompute", "overlay 0"}));
}

TEST_F(InsolesBinderTest, EveryStepChangeSaysWhetherTheLandmarkStepsAreCurrent)
{
    workspace->setSteps({"import", "insoles_align", "insoles_measure", "toe_cap"});
    InsolesAlignConnectionBinder::bind(nullptr, nullptr, &bus, workspace.get(), nullptr, nullptr);
    logAs<InsolesLandmarkStepActiveEvent>(
        "step", [](const auto& e) { return std::to_string(e.landmarkStep) + std::to_string(e.measureStep); });
    for (int step : {1, 1, 2, 3, -1, 4, 0})
        Q_EMIT workspace->stepChanged(step);
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "step 10", "step 10", "step 01", "step 00", "step 00", "step 00", "step 00"}));
}

TEST_F(InsolesBinderTest, LandmarkStateReachesTheAlignPanel)
{
    InsolesAlignConnectionBinder::bind(align(), nullptr, &bus, workspace.get(), nullptr, nullptr);
    InsolesAlignTool* panel = align();
    const auto checkedChips = [panel] {
        int checked = 0;
        for (QToolButton* chip : panel->findChildren<QToolButton*>())
            checked += chip->isChecked() ? 1 : 0;
        return checked;
    };
    const auto angleBox = [panel]() -> QDoubleSpinBox* {
        const auto boxes = panel->findChildren<QDoubleSpinBox*>();
        return boxes.size() == 1 ? boxes.front() : nullptr;
    };
    ASSERT_NE(angleBox(), nullptr);
    panel->clearActiveLandmark();
    const int sideButtons = checkedChips(); // the checked foot side

    InsolesAlignStateChangedEvent state;
    state.requiredPlaced = 3;
    state.canAlign = true;
    state.aligned = true;
    state.placedMask = 0b111;
    state.rearfootAngle = 4.0;
    state.activeLandmark = 4;
    bus.publish(state);
    EXPECT_DOUBLE_EQ(angleBox()->value(), 4.0);
    EXPECT_EQ(checkedChips(), sideButtons + 1) << "the pending landmark's chip is checked last";
    bus.publish(InsolesLandmarkPlacedEvent {4});
    EXPECT_EQ(checkedChips(), sideButtons);

    // Not aligned: the rearfoot section goes back to neutral, whatever angle the event carries.
    state.aligned = false;
    state.rearfootAngle = 7.0;
    state.activeLandmark = -1;
    bus.publish(state);
    EXPECT_DOUBLE_EQ(angleBox()->value(), 0.0);
    EXPECT_EQ(checkedChips(), sideButtons);
}

TEST_F(InsolesBinderTest, ShellRequestAndResultWhileThePanelLives)
{
    auto* shell = new InsolesShellTool;
    InsolesConnectionBinder::bind(shell, &bus, nullptr);
    logAs<ApplyInsolesShellRequestedEvent>("apply shell");
    Q_EMIT shell->applyShellRequested();
    EXPECT_EQ(log, std::vector<std::string> {"apply shell"});

    bus.publish(InsolesShellAppliedEvent {false, "No sole to shell"});
    QLabel* result = nullptr;
    for (QLabel* label : shell->findChildren<QLabel*>())
        if (label->text() == QLatin1String("No sole to shell"))
            result = label;
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->isHidden());
    for (bool success : {true, false}) {
        bus.publish(InsolesShellAppliedEvent {success, ""});
        EXPECT_TRUE(result->isHidden()) << "an empty message hides the result, success " << success;
    }
    delete shell;
    bus.publish(InsolesShellAppliedEvent {true, "late"});
}
