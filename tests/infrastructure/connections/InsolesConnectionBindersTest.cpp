#include "infrastructure/connections/InsolesConnectionBinders.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "tools/insoles/InsolesArchFillEvents.h"
#include "tools/insoles/InsolesLandmarkEvents.h"
#include "tools/insoles/InsolesRegionSelectionEvents.h"
#include "tools/insoles/InsolesShellEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/InsolesArchFillTool.h"
#include "ui/components/tools/InsolesMeasureTool.h"
#include "ui/components/tools/InsolesRegionSelectionTool.h"
#include "ui/components/tools/InsolesShellTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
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
    // Takes the list by reference, so controller calls land between the bus events of the same
    // test. The list must outlive the controller.
    explicit LoggingAlignController(std::vector<std::string>& log)
        : log_(log)
    {
    }
    void onAlignToolActivateRequested() { log_.push_back("controller activate"); }
    void onApplyAlignRequested() { log_.push_back("controller apply"); }

private:
    std::vector<std::string>& log_;
};

// Supplies the bus, a workspace with its panels and the common log. The bus is declared first and
// so destroyed last, after the workspace.
class InsolesBinderTest : public ::testing::Test {
protected:
    void SetUp() override { workspace = std::make_unique<WorkspaceTemplate>(); }
    InsolesAlignTool* align() const { return workspace->toolbox()->insolesAlignTool(); }
    // E cannot be deduced from a lambda, so callers name the event type. Without a text function
    // only the name is logged; with one, its result follows after a space, as in "pick 4".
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
    // std::to_string turns a bool into "1" or "0", and a double gets six decimals, so 2.5 is
    // expected as "2.500000".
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
    // Each of these two signals must give two entries: first the event on the bus, then the
    // controller call. Activating logs "fine tune 1" before "controller activate", applying logs
    // "fine tune 0" before "controller apply".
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
    // Without panels and controller the binder must still report the step changes, which need just
    // the bus and the workspace.
    InsolesAlignConnectionBinder::bind(nullptr, nullptr, &bus, workspace.get(), nullptr, nullptr);
    // The first digit stands for the landmark step, the second for the measuring step: index 1
    // gives "10", index 2 gives "01".
    logAs<InsolesLandmarkStepActiveEvent>(
        "step", [](const auto& e) { return std::to_string(e.landmarkStep) + std::to_string(e.measureStep); });
    // The repeated 1 shows that an unchanged step is reported again. -1 and 4 lie outside the four
    // steps and must give "00" instead of being looked up in the list.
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
    // Counts all checked tool buttons of the panel, the foot side included. The tests therefore
    // compare with a base count instead of a fixed number.
    const auto checkedChips = [panel] {
        int checked = 0;
        for (QToolButton* chip : panel->findChildren<QToolButton*>())
            checked += chip->isChecked() ? 1 : 0;
        return checked;
    };
    // Returns null unless there is exactly one spin box, so a second box added to the panel stops
    // the test at the assertion instead of letting it read the wrong one.
    const auto angleBox = [panel]() -> QDoubleSpinBox* {
        const auto boxes = panel->findChildren<QDoubleSpinBox*>();
        return boxes.size() == 1 ? boxes.front() : nullptr;
    };
    ASSERT_NE(angleBox(), nullptr);
    // With no landmark active, the base count holds the foot side alone.
    panel->clearActiveLandmark();
    const int sideButtons = checkedChips(); // the checked foot side

    InsolesAlignStateChangedEvent state;
    state.requiredPlaced = 3;
    state.canAlign = true;
    state.aligned = true;
    // Bits 0 to 2 are set, which agrees with the three landmarks in requiredPlaced; the active
    // landmark 4 is not among them.
    state.placedMask = 0b111;
    state.rearfootAngle = 4.0;
    state.activeLandmark = 4;
    bus.publish(state);
    EXPECT_DOUBLE_EQ(angleBox()->value(), 4.0);
    EXPECT_EQ(checkedChips(), sideButtons + 1) << "the pending landmark's chip is checked last";
    // Placing the pending landmark unchecks its chip, which brings the count back to the base.
    bus.publish(InsolesLandmarkPlacedEvent {4});
    EXPECT_EQ(checkedChips(), sideButtons);

    // Not aligned: the rearfoot section goes back to neutral, whatever angle the event carries.
    state.aligned = false;
    state.rearfootAngle = 7.0;
    // -1 means that no landmark is pending, so no chip may be checked besides the foot side.
    state.activeLandmark = -1;
    bus.publish(state);
    EXPECT_DOUBLE_EQ(angleBox()->value(), 0.0);
    EXPECT_EQ(checkedChips(), sideButtons);
}

TEST_F(InsolesBinderTest, ShellRequestAndResultWhileThePanelLives)
{
    // Created without a parent, so the test owns it and can delete it while the bus is still in
    // use.
    auto* shell = new InsolesShellTool;
    InsolesConnectionBinder::bind(nullptr, shell, &bus, nullptr);
    logAs<ApplyInsolesShellRequestedEvent>("apply shell");
    Q_EMIT shell->applyShellRequested();
    EXPECT_EQ(log, std::vector<std::string> {"apply shell"});

    bus.publish(InsolesShellAppliedEvent {false, "No sole to shell"});
    QLabel* result = nullptr;
    // The label is found by its message, so this has to happen while the text is shown. The
    // pointer is kept for the checks after the text has been emptied.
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
    // The panel is gone, so its handler must no longer act on it. There is no expectation: the
    // test passes if the publication returns.
    bus.publish(InsolesShellAppliedEvent {true, "late"});
}

TEST_F(InsolesBinderTest, RegionSelectionRequestsReachTheBus)
{
    InsolesRegionSelectionTool* panel = workspace->toolbox()->insolesRegionSelectionTool();
    InsolesConnectionBinder::bind(panel, nullptr, &bus, nullptr);
    logAs<SelectedInsolesRegionEvent>("region", [](const auto& e) { return e.regionId; });
    logAs<ApplyInsolesRegionSelectionRequestedEvent>(
        "apply", [](const auto& e) { return std::string(e.reverse ? "reverse" : "forward"); });
    // The two apply signals share one event type and differ only in its reverse flag, which the
    // log spells out as "forward" or "reverse".
    Q_EMIT panel->regionSelected("fifthMetatarsal");
    Q_EMIT panel->applySelectionRequested();
    Q_EMIT panel->reverseSelectionRequested();
    EXPECT_EQ(log, (std::vector<std::string> {"region fifthMetatarsal", "apply forward", "apply reverse"}));
}

namespace insoles_binders_test {

// Binds the arch fill panel and logs its requests before each test body starts, so the bodies only
// emit or publish and then compare.
class InsolesArchFillBinderTest : public InsolesBinderTest {
protected:
    void SetUp() override
    {
        // The base class creates the workspace that panel() reads from, so it has to run first.
        InsolesBinderTest::SetUp();
        InsolesArchFillConnectionBinder::bind(panel(), &bus, workspace.get(), nullptr);
        const auto flag = [](bool b) { return std::to_string(b); };
        logAs<InsolesArchFillRegionEnabledEvent>(
            "enabled", [&](const auto& e) { return std::to_string(e.region) + flag(e.enabled); });
        // The unit follows the amount directly: region 1 with -2.5, percent and a blend of 10
        // reads "params 1 -2.500000% 10.000000".
        logAs<InsolesArchFillParamsChangedEvent>("params", [&](const auto& e) {
            return std::to_string(e.region) + " " + std::to_string(e.amount) + (e.percent ? "%" : "mm") + " "
                + std::to_string(e.blend);
        });
        logAs<InsolesArchFillSuggestRequestedEvent>("suggest");
        logAs<InsolesArchFillClearRequestedEvent>("clear");
        logAs<InsolesArchFillSplineEditEvent>("edit", [&](const auto& e) { return flag(e.editing); });
        logAs<InsolesArchFillPreviewToggledEvent>("preview", [&](const auto& e) { return flag(e.visible); });
        logAs<InsolesArchFillApplyRequestedEvent>("apply");
        logAs<InsolesArchFillStepActiveEvent>("step", [&](const auto& e) { return flag(e.active); });
    }
    InsolesArchFillTool* panel() const { return workspace->toolbox()->insolesArchFillTool(); }
    // Finds a button by its current caption in the active language, and gives null if none
    // matches. A button whose caption changes has to be looked up before the change.
    QPushButton* button(const char* key) const
    {
        for (QPushButton* b : panel()->findChildren<QPushButton*>())
            if (b->text() == Lang::tr(key))
                return b;
        return nullptr;
    }
    QLabel* label(const QString& text) const
    {
        for (QLabel* l : panel()->findChildren<QLabel*>())
            if (l->text() == text)
                return l;
        return nullptr;
    }
};

} // namespace insoles_binders_test

using insoles_binders_test::InsolesArchFillBinderTest;

TEST_F(InsolesArchFillBinderTest, PanelRequestsReachTheBus)
{
    InsolesArchFillTool* p = panel();
    Q_EMIT p->regionEnabledChanged(InsolesArchRegion::Lateral, true);
    Q_EMIT p->suggestRegionRequested();
    Q_EMIT p->resetRegionRequested();
    Q_EMIT p->splineEditToggled(true);
    // The negative amount checks that the sign survives, and the 1 in the middle selects percent,
    // logged as "%".
    Q_EMIT p->fillParamsChanged(InsolesArchRegion::Lateral, InsolesArchFillParams {-2.5, 1, 10.0});
    Q_EMIT p->previewToggled(true);
    Q_EMIT p->applyRequested();
    EXPECT_EQ(log,
        (std::vector<std::string> {"enabled 11", "suggest", "clear", "edit 1",
            "params 1 -2.500000% 10.000000", "preview 1", "apply"}));
}

TEST_F(InsolesArchFillBinderTest, EnteringTheStepResendsThePanelsRegionsThenSaysItIsActive)
{
    workspace->setSteps({"insoles_align", "insoles_arch_fill", "insoles_shell"});
    // The expected text is built from the panel's own values, so new defaults do not break the
    // test. Both regions are compared with the medial values, so it does rely on them starting out
    // alike.
    const InsolesArchFillParams medial = panel()->fillParams(InsolesArchRegion::Medial);
    const auto params = [&](int region) {
        return "params " + std::to_string(region) + " " + std::to_string(medial.amount) + "mm "
            + std::to_string(medial.blendWidth);
    };
    const struct {
        int step;
        // On entry each region sends its enabled state before its parameters, and "step 1" comes
        // last, so a listener knows both regions by the time the step becomes active. Any other
        // index, including 3 just past the end and -1, gives only "step 0".
        std::vector<std::string> expected;
    } cases[] = {
        // The medial chip starts checked, the lateral one not.
        {1, {"enabled 01", params(0), "enabled 10", params(1), "step 1"}},
        {2, {"step 0"}},
        {0, {"step 0"}},
        {3, {"step 0"}},
        {-1, {"step 0"}},
    };
    for (const auto& c : cases) {
        log.clear();
        Q_EMIT workspace->stepChanged(c.step);
        EXPECT_EQ(log, c.expected) << "step " << c.step;
    }
}

TEST_F(InsolesArchFillBinderTest, ToolStateReachesThePanelWithoutEchoAndEmptyTextsHide)
{
    // Both buttons are looked up now because the state event changes their captions; afterwards
    // these keys would no longer find them.
    QPushButton* preview = button("ins_arch_preview_show");
    QPushButton* edit = button("ins_arch_edit_boundary");
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(edit, nullptr);

    InsolesArchFillStateEvent state {true, false, true, true, "Region suggested", "Fills up to 4 mm"};
    bus.publish(state);
    EXPECT_TRUE(preview->isChecked());
    EXPECT_EQ(preview->text(), Lang::tr("ins_arch_preview_hide"));
    EXPECT_TRUE(edit->isChecked());
    EXPECT_EQ(edit->text(), Lang::tr("ins_arch_edit_done"));
    QLabel* regionMessage = label("Region suggested");
    QLabel* status = label("Fills up to 4 mm");
    ASSERT_NE(regionMessage, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(regionMessage->isHidden());
    EXPECT_FALSE(status->isHidden());

    // A default event has cleared flags and empty texts. The labels are checked through the
    // pointers taken earlier, since they can no longer be found by their text.
    bus.publish(InsolesArchFillStateEvent {});
    EXPECT_FALSE(preview->isChecked());
    EXPECT_EQ(preview->text(), Lang::tr("ins_arch_preview_show"));
    EXPECT_FALSE(edit->isChecked());
    EXPECT_TRUE(regionMessage->isHidden());
    EXPECT_TRUE(status->isHidden());
    // Checking a button from code normally emits its toggled signal. The log has been listening
    // since SetUp(), so an edit or preview request sent back to the bus would appear here and
    // could set off a loop between tool and panel.
    EXPECT_TRUE(log.empty()) << "the handler's state is not sent back as requests";
}
