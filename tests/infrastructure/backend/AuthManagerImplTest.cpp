#include "infrastructure/backend/AuthManagerImpl.h"

#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <optional>
#include <string>

namespace {

/// Signs in through a fresh client and returns the e-mail of the signed-in
/// user, or nothing when the sign-in failed.
std::optional<std::string> signIn(const std::string& email, const std::string& password)
{
    EventBus bus;
    std::optional<std::string> signedIn;
    bool failed = false;
    bus.subscribe<UserLoggedInEvent>([&](UserLoggedInEvent& e) { signedIn = e.user->getEmail(); });
    bus.subscribe<LoginFailedEvent>([&](LoginFailedEvent& e) {
        failed = true;
        EXPECT_FALSE(e.message.empty());
    });
    AuthManagerImpl auth(&bus, nullptr);
    auth.login(email, password);
    EXPECT_NE(signedIn.has_value(), failed);
    return signedIn;
}

TEST(LocalSignIn, FirstSignInCreatesTheAccountAndOnlyItsPasswordSignsInLater)
{
    ASSERT_EQ(signIn(" Clinic@Example.org ", "s3cret-pass"), std::optional<std::string>("clinic@example.org"));

    EXPECT_TRUE(signIn("clinic@example.org", "s3cret-pass"));
    EXPECT_TRUE(signIn("CLINIC@example.org", "s3cret-pass")) << "the address is matched without case";
    EXPECT_FALSE(signIn("clinic@example.org", "wrong"));
    EXPECT_FALSE(signIn("other@example.org", "s3cret-pass")) << "no second account is created silently";
    EXPECT_FALSE(signIn("clinic@example.org", ""));
    EXPECT_FALSE(signIn("", "s3cret-pass"));
}

TEST(LocalSignIn, ThePasswordIsStoredOnlyAsAHash)
{
    ASSERT_TRUE(signIn("a/b\\c@example.org", "plain-text-pass"));
    QSettings settings;
    settings.beginGroup(QStringLiteral("auth/localAccounts"));
    const QStringList keys = settings.childKeys();
    ASSERT_EQ(keys.size(), 1) << "characters of the address never make settings groups";
    const QString stored = settings.value(keys.front()).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("plain-text-pass")));
}

TEST(LocalSignIn, ARestoreNeverFindsASession)
{
    EventBus bus;
    std::optional<bool> restored;
    bus.subscribe<SessionRestoreFinishedEvent>([&](SessionRestoreFinishedEvent& e) { restored = e.restored; });
    AuthManagerImpl(&bus, nullptr).restoreSession();
    EXPECT_EQ(restored, std::optional<bool>(false));
}

} // namespace
