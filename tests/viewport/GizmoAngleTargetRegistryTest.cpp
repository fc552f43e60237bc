#include "viewport/GizmoAngleTargetRegistry.h"

#include "viewport/IGizmoAngleTarget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class NullTarget : public IGizmoAngleTarget {
public:
    std::vector<GizmoAxisInfo> gizmoAxes() override { return {}; }
    int activeAxis() override { return -1; }
    bool angleInputAnchor(int&, int&) override { return false; }
    void beginAngleInput(int) override {}
    void setAngle(int, double) override {}
    void endAngleInput(int, bool) override {}
};

/// Leaves the process-wide registry as it found it.
class RegistryTest : public testing::Test {
protected:
    void TearDown() override
    {
        for (int id : ids)
            registry.removeListener(id);
        registry.setActive(nullptr);
    }
    int listen(GizmoAngleTargetRegistry::Listener fn)
    {
        ids.push_back(registry.addListener(std::move(fn)));
        return ids.back();
    }

    GizmoAngleTargetRegistry& registry = GizmoAngleTargetRegistry::instance();
    std::vector<int> ids;
    NullTarget a, b;
};

} // namespace

TEST_F(RegistryTest, ListenersHearOnlyRealChangesInRegistrationOrder)
{
    std::vector<std::pair<char, IGizmoAngleTarget*>> calls;
    listen([&](IGizmoAngleTarget* t) { calls.push_back({'1', t}); });
    listen([&](IGizmoAngleTarget* t) { calls.push_back({'2', t}); });
    listen({}); // an empty function is skipped

    registry.setActive(&a);
    registry.setActive(&a); // already active: nobody is called
    registry.clearIfActive(&b); // not the active one: nothing
    EXPECT_EQ(registry.active(), &a);
    registry.clearIfActive(&a);
    EXPECT_EQ(registry.active(), nullptr);

    const std::vector<std::pair<char, IGizmoAngleTarget*>> expected{
        {'1', &a}, {'2', &a}, {'1', nullptr}, {'2', nullptr}};
    EXPECT_EQ(calls, expected);
}

TEST_F(RegistryTest, ChangesMadeByAListenerShowInTheSameRoundButNewListenersWaitForTheNext)
{
    std::vector<std::pair<char, IGizmoAngleTarget*>> calls;
    int lateId = 0;
    listen([&](IGizmoAngleTarget* t) {
        calls.push_back({'1', t});
        if (t == &a) {
            registry.setActive(&b); // nested change: its own round runs now
            lateId = listen([&](IGizmoAngleTarget* u) { calls.push_back({'L', u}); });
        }
    });
    listen([&](IGizmoAngleTarget* t) { calls.push_back({'2', t}); });

    registry.setActive(&a);
    // Outer round: '1' sees a; the nested round tells both listeners about b;
    // the outer round's '2' then reads the target anew (b). The late listener
    // was added during the round and is not called in it.
    const std::vector<std::pair<char, IGizmoAngleTarget*>> expected{{'1', &a}, {'1', &b}, {'2', &b}, {'2', &b}};
    EXPECT_EQ(calls, expected);

    calls.clear();
    registry.removeListener(lateId);
    registry.removeListener(12345); // unknown ids are ignored
    registry.setActive(nullptr);
    const std::vector<std::pair<char, IGizmoAngleTarget*>> afterRemoval{{'1', nullptr}, {'2', nullptr}};
    EXPECT_EQ(calls, afterRemoval);
}
