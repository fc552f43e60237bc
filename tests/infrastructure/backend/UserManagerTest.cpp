/*
 * Drives UserManager through events on a local bus and reads the outcome back through its getters.
 * A login event installs a user and starts a session, a refresh event replaces the token within
 * that session, and a login event without a user ends it.
 */
#include "infrastructure/backend/UserManager.h"

#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

// Fields other than id and token are the same for each user, so a test can tell what a refresh has
// touched.
std::shared_ptr<User> clinician(const std::string& id, const std::string& token)
{
    return std::make_shared<User>(
        id, id + "@clinic.invalid", token, "tenant-1", "Clinic", std::vector<std::string> {"doktor"}, "");
}

} // namespace

TEST(UserManager, ATokenRefreshSwapsOnlyTheTokenOfTheHeldUser)
{
    EventBus bus;
    UserManager users(&bus);
    EXPECT_EQ(users.getCurrentUser(), nullptr);
    // Joining the three strings checks in one comparison that each is empty while nobody is signed
    // in.
    EXPECT_EQ(users.getCurrentUserAuthToken() + users.getCurrentUserId() + users.getCurrentSessionId(), "");

    bus.publish(UserLoggedInEvent {clinician("u1", "old")});
    const std::string session = users.getCurrentSessionId();
    // Kept for identity only: ignored events must leave this very object in place, not an equal
    // copy.
    const User* before = users.getCurrentUser();

    bus.publish(AuthTokenRefreshedEvent {"u2", "other-user"});
    bus.publish(AuthTokenRefreshedEvent {"u1", ""});
    // Ids must match in full, so "u" must not be taken for "u1".
    bus.publish(AuthTokenRefreshedEvent {"u", "prefix-of-the-id"});
    EXPECT_EQ(users.getCurrentUser(), before) << "events for another user or without a token change nothing";

    bus.clearSubscriptions(); // a workspace teardown keeps the subscriptions
    bus.publish(AuthTokenRefreshedEvent {"u1", "new"});
    ASSERT_NE(users.getCurrentUser(), nullptr);
    EXPECT_EQ(users.getCurrentUserAuthToken(), "new");
    EXPECT_EQ(users.getCurrentUser()->getTenantId(), "tenant-1");
    EXPECT_EQ(users.getCurrentUser()->getRoles(), std::vector<std::string> {"doktor"});
    // A changed session id here would mean the refresh had been handled as a new sign-in.
    EXPECT_EQ(users.getCurrentSessionId(), session);
}

TEST(UserManager, EverySignInGetsANewSessionIdAndAnEventWithoutUserSignsOut)
{
    EventBus bus;
    UserManager users(&bus);
    bus.publish(UserLoggedInEvent {clinician("u1", "t")});
    const std::string first = users.getCurrentSessionId();
    // Same user and token as before, so a differing id can come only from the sign-in itself.
    bus.publish(UserLoggedInEvent {clinician("u1", "t")});
    const std::string second = users.getCurrentSessionId();
    for (const std::string& id : {first, second}) {
        EXPECT_EQ(id.size(), 32u);
        EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) {
            return std::isxdigit(c) && !std::isupper(c);
        })) << id;
    }
    EXPECT_NE(first, second);

    bus.publish(UserLoggedInEvent {});
    EXPECT_FALSE(users.isLoggedIn());
    EXPECT_TRUE(users.getCurrentSessionId().empty());
}
