/*
 * Publishes sign-in, failure and logout events by hand and checks what AuthFlowGate makes of them:
 * calls to its two callbacks and changes in the UserManager. There is no client or server here;
 * the callbacks write into local vectors, which are compared at the end.
 */
#include "infrastructure/backend/AuthFlowGate.h"

#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/ShellEvents.h"

#include <gtest/gtest.h>

namespace {

UserLoggedInEvent signIn(const std::string& email)
{
    return {std::make_shared<User>("id-1", email, "token", "clinic", "Clinic", std::vector<std::string>{}, "")};
}

} // namespace

TEST(AuthFlowGate, ReportsSignInOutcomesForTheWholeSession)
{
    EventBus bus;
    UserManager users(&bus);
    std::vector<std::string> succeeded;
    std::vector<std::string> failed;
    {
        AuthFlowGate gate(&bus, &users, [&](const std::string& e) { succeeded.push_back(e); },
                          [&](const std::string& m) { failed.push_back(m); });
        bus.clearSubscriptions(); // a workspace teardown does not end them
        bus.publish(signIn("ana@clinic.invalid"));
        bus.publish(LoginFailedEvent{"Wrong password"});
        EXPECT_EQ(users.getCurrentUserId(), "id-1");
        // The session id exists only between sign-in and logout: 32 characters here, empty further
        // down.
        EXPECT_EQ(users.getCurrentSessionId().size(), 32u);
        bus.publish(LogoutRequestedEvent{});
        EXPECT_FALSE(users.isLoggedIn());
        EXPECT_TRUE(users.getCurrentSessionId().empty());
    }
    bus.publish(signIn("later@clinic.invalid")); // the gate is gone
    EXPECT_EQ(succeeded, std::vector<std::string>{"ana@clinic.invalid"});
    EXPECT_EQ(failed, std::vector<std::string>{"Wrong password"});
}

TEST(AuthFlowGate, MissingPartsSilenceOnlyWhatDependsOnThem)
{
    EventBus bus;
    UserManager users(&bus);
    std::vector<std::string> calls;
    const auto succeeded = [&](const std::string& e) { calls.push_back("in:" + e); };
    const auto failed = [&](const std::string& m) { calls.push_back("failed:" + m); };

    AuthFlowGate noBus(nullptr, &users, succeeded, failed);
    AuthFlowGate noCallbacks(&bus, &users, nullptr, nullptr);
    bus.publish(signIn("ana@clinic.invalid"));
    bus.publish(LoginFailedEvent {"x"});
    EXPECT_TRUE(calls.empty());

    // Without a user manager a sign-in is not reported, yet a failure still is. The second sign-in
    // therefore adds no "in:" entry, and calls holds just the one "failed:".
    AuthFlowGate noUsers(&bus, nullptr, succeeded, failed);
    bus.publish(signIn("ana@clinic.invalid"));
    bus.publish(LoginFailedEvent {""});
    EXPECT_EQ(calls, std::vector<std::string> {"failed:"}) << "an empty message is still forwarded";
}
