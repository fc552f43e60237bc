/*
 * Emits the signals of a bare sculpt panel by hand and checks what arrives on the other side of
 * the binder: slot calls on the editing and session objects, or events on a bus. The binder takes
 * the controller types as template parameters, so small QObject fakes can stand in as long as
 * their slot names and signatures fit. Each expectation compares a whole ordered log, which
 * catches a missing, extra or misplaced call as well as a wrong argument. The last test also sets
 * the process-wide bus instance, state that is shared beyond the test itself.
 */
#include "infrastructure/connections/SculptConnectionBinder.h"

#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "tools/region/RegionEvents.h"

#include <QObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace infrastructure::connections;

namespace {

/// Records which controller slot ran, with its arguments.
class FakeEditing : public QObject {
public:
    // One list for all slots, so the order between different requests can be checked and not just
    // their number.
    std::vector<std::string> calls;
    void onSculptToolActivateRequested() { calls.push_back("activate"); }
    void onApplySculptRequested() { calls.push_back("apply"); }
    void onSculptSizeChanged(int b, int s) { add("size", b, s); }
    void onSculptStrengthChanged(int b, double s) { add("strength", b, s); }
    void onSculptTypeChanged(int b, int t) { add("type", b, t); }
    void onBrushColorChanged(int b, int r, int g, int bl) { add("colour", b, r, g, bl); }
    void onTransitionMultiplierChanged(int b, double m) { add("transition", b, m); }
    void onSmoothingPassesChanged(int b, int p) { add("passes", b, p); }
    void onParametricFalloffChanged(int b, double x1, double x2, double k) { add("falloff", b, x1, x2, k); }
    void onAddBrushRequested() { calls.push_back("add"); }
    void onRemoveBrushRequested(int b) { add("remove", b); }
    void onActiveBrushChanged(int b) { add("active", b); }
    void onRequestBrushSettings(int b) { add("settings", b); }

private:
    // The fold expression appends each argument after a space, so add("size", 1, 25) logs "size 1
    // 25". Doubles go through std::to_string, which prints six decimals: 0.25 is logged as
    // "0.250000".
    template <class... A>
    void add(const char* name, A... args)
    {
        std::string s = name;
        ((s += " " + std::to_string(args)), ...);
        calls.push_back(s);
    }
};

// Kept apart from the editing fake, since undo belongs to the session object and must arrive
// there.
class FakeSession : public QObject {
public:
    int undos = 0;
    void onUndoRequested() { ++undos; }
};

TEST(SculptBinder, BrushRequestsReachTheControllerWithTheirArguments)
{
    SculptTool panel;
    FakeEditing editing;
    FakeSession session;
    EventBus bus;
    SculptConnectionBinder::bind(&panel, &editing, &session, &bus);
    Q_EMIT panel.sculptActivateRequested();
    Q_EMIT panel.sculptSizeChanged(1, 25);
    Q_EMIT panel.brushColorChanged(2, 10, 20, 30);
    Q_EMIT panel.parametricFalloffChanged(0, 0.25, 0.75, 2.0);
    Q_EMIT panel.removeBrushRequested(3);
    Q_EMIT panel.requestBrushSettings(0);
    Q_EMIT panel.applySculptRequested();
    EXPECT_EQ(editing.calls,
              (std::vector<std::string>{"activate", "size 1 25", "colour 2 10 20 30",
                                        "falloff 0 0.250000 0.750000 2.000000", "remove 3", "settings 0", "apply"}));
    Q_EMIT panel.undoLastStrokeRequested();
    EXPECT_EQ(session.undos, 1) << "undo last stroke is the workspace's general undo";
}

TEST(SculptBinder, RegionModeSwitchPublishesToolIdsAndRequests)
{
    SculptTool panel;
    EventBus bus;
    // The template arguments are spelled out because nullptr gives the compiler nothing to deduce
    // them from. With both controllers null, the bus half of the binding must still work.
    SculptConnectionBinder::bind<FakeEditing, FakeSession>(&panel, nullptr, nullptr, &bus);
    std::vector<std::string> seen;
    bus.subscribe<SetActiveToolEvent>([&](auto& e) { seen.push_back("tool " + std::to_string(e.toolId)); });
    bus.subscribe<RegionSelectConfirmRequestedEvent>([&](auto&) { seen.push_back("confirm"); });
    bus.subscribe<RegionSelectClearRequestedEvent>([&](auto&) { seen.push_back("clear"); });
    Q_EMIT panel.regionSelectModeActivated();
    Q_EMIT panel.regionConfirmRequested();
    Q_EMIT panel.regionClearRequested();
    Q_EMIT panel.paintModeActivated();
    // Entering region mode publishes tool id 43 and going back to painting publishes 15. Confirm
    // and clear publish their request without a further tool event.
    EXPECT_EQ(seen, (std::vector<std::string>{"tool 43", "confirm", "clear", "tool 15"}));
}

TEST(SculptBinder, NullBusFallsBackToTheProcessBusAtEmission)
{
    SculptTool panel;
    SculptConnectionBinder::bind<FakeEditing, FakeSession>(&panel, nullptr, nullptr, nullptr);
    // The process-wide bus is looked up when the signal fires, not at bind.
    auto bus = std::make_shared<EventBus>();
    // Set after bind on purpose: a binder that stored the instance at bind time would miss this
    // bus and leave the list empty.
    EventBus::SetInstance(bus);
    std::vector<int> tools;
    bus->subscribe<SetActiveToolEvent>([&](auto& e) { tools.push_back(e.toolId); });
    Q_EMIT panel.regionSelectModeActivated();
    Q_EMIT panel.paintModeActivated();
    // Drops the test's own pointer. The expected result relies on SetInstance not keeping the bus
    // alive; otherwise the next emission would add a second 15.
    bus.reset();
    Q_EMIT panel.paintModeActivated(); // no bus at all: nothing, no crash
    EXPECT_EQ(tools, (std::vector<int>{43, 15}));
}

} // namespace
