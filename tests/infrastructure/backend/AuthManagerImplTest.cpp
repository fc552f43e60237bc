/*
 * Runs the sign-in client against a local HTTP backend, a keychain in memory and a clock moved by
 * hand. Results are read from the events on the bus, the requests the backend recorded, the
 * keychain entry and the stored settings. The fixture subscribes its recorders before it builds
 * the client; the tests then sign in, inject faults or put a new client in its place. Answers
 * arrive only while the event loop runs, so a test waits for a condition, or lets the loop run for
 * a fixed time to show that nothing more came.
 */
#include "infrastructure/backend/AuthManagerImpl.h"

#include "ClinicSchema.h"
#include "InMemoryKeychain.h"
#include "TestBackend.h"
#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/AuthFlowGate.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "ortivex/Version.h"
#include "scene/Lang.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

#include <memory>
#include <string>
#include <vector>

namespace {

using testbackend::Fault;
using testbackend::TestBackend;

// A successful sign-in stores this under auth/sessionAppVersion. RestoreAtStart shows that a
// session stored with another version, or with none, is dropped without asking the server.
const QString kVersion = QStringLiteral(ORTIVEX_VERSION_STRING);
const QString kEmail = QStringLiteral("ana@clinic.invalid");
const QString kPassword = QStringLiteral("correct horse");
const QString kTokenPath = QStringLiteral("/auth/v1/token");
const QString kMembershipPath = QStringLiteral("/rest/v1/ops_uyelikler");

/// A clinic membership as seeded: the clinic, its approval state and whether
/// the membership is active.
struct Membership {
    // May be empty: such a row names no clinic and is left out of the count in
    // MembershipDecisions.
    QString tenantId;
    QString clinicName;
    // Compared exactly: "beklemede" and "reddedildi" make a clinic unusable, while "aktif", an
    // empty text and even "Beklemede" let the sign-in through.
    QString approval;
    bool active = true;
};

/// A client against a fresh local backend with one user, an in-memory
/// keychain and a test clock, with the events it publishes recorded.
class AuthClient : public ::testing::Test {
protected:
    // The order matters: addUser yields the userId that setMemberships writes into each row, and
    // the recorders subscribe before makeClient so that no event of the client is missed.
    void SetUp() override
    {
        testbackend::installClinicSchema(backend);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // with a null client.
        ASSERT_NE(backend.start(), 0);
        userId = backend.addUser(kEmail, kPassword);
        bus.subscribe<UserLoggedInEvent>([this](UserLoggedInEvent& e) { signedIn.push_back(e.user); });
        bus.subscribe<LoginFailedEvent>([this](LoginFailedEvent& e) { failures.push_back(e.message); });
        bus.subscribe<SessionRestoreFinishedEvent>(
            [this](SessionRestoreFinishedEvent&) { ++restoresFinished; });
        bus.subscribe<AuthTokenRefreshedEvent>(
            [this](AuthTokenRefreshedEvent& e) { refreshed.push_back(e.accessToken); });
        bus.subscribe<SessionEndedEvent>([this](SessionEndedEvent& e) { sessionsEnded.push_back(e.message); });
        setMemberships({{QStringLiteral("t-1"), QStringLiteral("Klinik Bir"), QStringLiteral("aktif")}});
        client = makeClient(backend.baseUrl());
    }

    // The clock callback reads the fixture's field at each call, so assigning to clock moves the
    // client's time. All clients share one keychain, which lets a second client find what the
    // first one stored. In "client = makeClient(...)" the new client is built before the old one
    // is destroyed.
    std::unique_ptr<AuthManagerImpl> makeClient(const QString& baseUrl)
    {
        return std::make_unique<AuthManagerImpl>(&bus, nullptr,
            AuthClientSeams {SupabaseConfig(baseUrl, backend.anonKey()), keychain, [this] { return clock; }});
    }

    // Seeds one clinic and one membership row per entry, all for the fixture's user. The position
    // in the list decides the age: the first entry is created on day 1, the second on day 2, so
    // tests list the oldest clinic first. The day is a fixed 0 followed by the counter, which
    // gives a valid date for up to nine entries.
    void setMemberships(const std::vector<Membership>& memberships)
    {
        QJsonArray tenants;
        QJsonArray rows;
        int created = 0;
        for (const Membership& m : memberships) {
            tenants.append(QJsonObject {{"id", m.tenantId}, {"ad", m.clinicName}, {"abonelik", m.approval}});
            // The empty role between the two real ones is there on purpose: the client has to drop
            // it.
            rows.append(QJsonObject {{"tenant_id", m.tenantId}, {"user_id", userId},
                {"roller", QJsonArray {"doktor", "", "yonetici"}}, {"aktif", m.active},
                {"created_at", QStringLiteral("2026-01-0%1T10:00:00Z").arg(++created)}});
        }
        backend.setRows(QStringLiteral("ops_tenants"), tenants);
        backend.setRows(QStringLiteral("ops_uyelikler"), rows);
    }

    // A sign-in ends in one of these two events, so their sum grows by one whichever way it goes.
    std::size_t outcomes() const { return signedIn.size() + failures.size(); }

    /// Signs in and waits for the one outcome; false when none came.
    bool signInAndWait(const QString& password = kPassword)
    {
        // Taken before login, so that an outcome published during the call itself counts and those
        // of earlier sign-ins do not.
        const std::size_t before = outcomes();
        client->login(kEmail.toStdString(), password.toStdString());
        return testsupport::processEventsUntil([&] { return outcomes() > before; }, 10000);
    }

    /// Lets the event loop run a while so late answers could arrive.
    static void settle(int ms = 300)
    {
        // The condition never holds, so the loop runs for the whole time given.
        testsupport::processEventsUntil([] { return false; }, ms);
    }

    // Members are destroyed in reverse order: the client goes before the keychain, clock, bus and
    // backend it works with, and users goes before the bus it points to. Keep client below them.
    TestBackend backend;
    QString userId;
    EventBus bus;
    UserManager users {&bus};
    std::shared_ptr<testsupport::InMemoryKeychain> keychain
        = std::make_shared<testsupport::InMemoryKeychain>();
    // In seconds, like the refresh times compared with it. The backend keeps its own time, which
    // advanceClock moves separately.
    qint64 clock = 2'000'000'000;
    std::unique_ptr<AuthManagerImpl> client;
    std::vector<std::shared_ptr<User>> signedIn;
    std::vector<std::string> failures;
    std::vector<std::string> refreshed;
    std::vector<std::string> sessionsEnded;
    // Kept out of outcomes(): this event marks a restore that ended without a sign-in, and a
    // successful restore does not publish it.
    int restoresFinished = 0;
};

// Expected messages are looked up by key, so the comparisons do not depend on the wording of a
// translation.
std::string text(const char* key)
{
    return Lang::tr(key).toStdString();
}

} // namespace

// The lifetime is a positive expires_in, else exp minus iat if that is positive, else 3600 s. The
// refresh times in the table fit a lead of a quarter of the lifetime, at most 300 s, and a delay
// of at least 30 s: 599 gives 599 - 149 = 450, 3600 gives 3600 - 300 = 3300, and 20 would give 15
// but is raised to 30.
TEST(AuthTokenTimes, LifetimesAndRefreshTimes)
{
    // Builds a token in three parts whose middle part is the claims as base64url without padding.
    // The last part is a plain word and no real signature, which is enough because the functions
    // under test read the claims without verifying them.
    const auto token = [](const QJsonObject& claims) {
        return "eyJhbGciOiJIUzI1NiJ9."
            + QString::fromLatin1(
                QJsonDocument(claims)
                    .toJson(QJsonDocument::Compact)
                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + ".signature";
    };
    struct Case {
        const char* name;
        QJsonObject reply;
        qint64 lifetime;
        // Seconds from now until the refresh, not an absolute time.
        qint64 refreshAfter;
    };
    const Case cases[] = {
        {"expires_in wins", {{"expires_in", 3600}, {"access_token", token({{"iat", 1000}, {"exp", 1600}})}},
            3600, 3300},
        {"fractional expires_in is truncated", {{"expires_in", 599.9}}, 599, 450},
        {"claims without expires_in", {{"access_token", token({{"iat", 1000}, {"exp", 1600}})}}, 600, 450},
        {"exp before iat", {{"access_token", token({{"iat", 1600}, {"exp", 1000}})}}, 3600, 3300},
        {"token without dots", {{"access_token", "opaque"}}, 3600, 3300},
        {"payload not base64 JSON", {{"access_token", "a.!!!.c"}}, 3600, 3300},
        {"non-positive expires_in", {{"expires_in", 0}}, 3600, 3300},
        {"a 20 s token is not refreshed sooner than 30 s ahead", {{"expires_in", 20}}, 20, 30},
        {"a day-long token is refreshed 300 s early", {{"expires_in", 86400}}, 86400, 86100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AuthManagerImpl::tokenLifetime(c.reply), c.lifetime);
        // 5000 serves as the current time and is taken off again to leave the delay: a lifetime of
        // 3600 gives 8300, and 8300 - 5000 = 3300.
        EXPECT_EQ(AuthManagerImpl::refreshTimeFor(5000, c.lifetime) - 5000, c.refreshAfter);
    }
    // Zero stands for a claim that is missing or cannot be read, so a caller cannot tell either
    // from a claim whose value is 0.
    EXPECT_EQ(AuthManagerImpl::jwtClaim(token({{"exp", 1600}}), "missing"), 0);
    EXPECT_EQ(AuthManagerImpl::jwtClaim(".", "exp"), 0);
}

// Follows one successful sign-in through everything it touches: the published user, the user
// manager, the keychain, the stored version, the planned refresh and the two requests sent.
TEST_F(AuthClient, SignInBindsTheClinicKeepsTheRefreshTokenAndAsksForTheUsersActiveMemberships)
{
    ASSERT_TRUE(signInAndWait());
    ASSERT_EQ(signedIn.size(), 1u);
    EXPECT_TRUE(failures.empty());
    const User& user = *signedIn.front();
    EXPECT_EQ(user.getId(), userId.toStdString());
    EXPECT_EQ(user.getEmail(), kEmail.toStdString());
    EXPECT_EQ(user.getTenantId(), "t-1");
    EXPECT_EQ(user.getClinicName(), "Klinik Bir");
    // Two roles out of the three seeded: the empty one is gone and the order is kept.
    EXPECT_EQ(user.getRoles(), (std::vector<std::string> {"doktor", "yonetici"}));
    EXPECT_EQ(user.getRestrictionReason(), "");
    EXPECT_FALSE(backend.verifiedClaims(QByteArray::fromStdString(user.getAuthToken())).isEmpty());
    EXPECT_EQ(users.getCurrentUserAuthToken(), user.getAuthToken());

    // The keychain entry may come later than the sign-in event, hence the wait. The assertion
    // after it stops the test before an empty entry is dereferenced.
    testsupport::processEventsUntil([&] { return keychain->entry.has_value(); });
    ASSERT_TRUE(keychain->entry);
    EXPECT_FALSE(keychain->entry->isEmpty());
    EXPECT_EQ(QSettings().value("auth/sessionAppVersion").toString(), kVersion);
    EXPECT_TRUE(client->isRefreshScheduled());
    // 3300 s ahead is what a lifetime of 3600 s gives, with the lead of 300 s checked in
    // AuthTokenTimes.
    EXPECT_EQ(client->refreshDueAt(), clock + 3300);

    const auto token = backend.requestsTo("POST", kTokenPath);
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0].headers.value("authorization"), "Bearer " + backend.anonKey())
        << "the token endpoint gets the anonymous key";
    const auto query = backend.requestsTo("GET", kMembershipPath);
    // The membership query carries the user's own access token, unlike the token request above it.
    ASSERT_EQ(query.size(), 1u);
    EXPECT_EQ(
        query[0].headers.value("authorization"), "Bearer " + QByteArray::fromStdString(user.getAuthToken()));
    EXPECT_EQ(query[0].headers.value("accept"), "application/json");
    // Compared as an ordered list, so a changed order of the parameters fails too. The server
    // leaves out inactive rows and returns the oldest first, and the choice of the clinic builds
    // on that.
    const QList<QPair<QString, QString>> items {
        {"select", "tenant_id,roller,created_at,ops_tenants(ad,abonelik)"}, {"user_id", "eq." + userId},
        {"aktif", "is.true"}, {"order", "created_at.asc"}};
    EXPECT_EQ(query[0].query, items);
}

// With several memberships the oldest usable clinic is bound. If there are some but none is
// usable, the sign-in is refused; if there are none at all, it succeeds without a clinic and with
// a restriction text.
TEST_F(AuthClient, MembershipDecisions)
{
    const std::string pending = text("sys_auth_clinic_pending_approval");
    const std::string denied = text("sys_auth_access_denied_contact_admin");
    // This sentence with the count follows the reason when two clinics were turned down. A single
    // one gets the reason alone, which is how the row without a clinic shows that it was not
    // counted: it would have made two.
    const auto noneOf
        = [](int n) { return Lang::tr("sys_auth_none_of_clinics_active").arg(n).toStdString(); };
    struct Case {
        const char* name;
        std::vector<Membership> memberships;
        std::string tenant; ///< the bound clinic when signed in
        std::string failure; ///< the refusal, empty when signed in
        std::string restriction;
    };
    const std::vector<Case> cases = {
        {"the oldest usable clinic",
            {{"t-1", "Eski", "beklemede"}, {"t-2", "Yeni", "aktif"}, {"t-3", "Son", "aktif"}}, "t-2", "", ""},
        {"the approval state is compared with its case", {{"t-1", "Bir", "Beklemede"}}, "t-1", "", ""},
        {"an empty approval state is usable", {{"t-1", "Bir", ""}}, "t-1", "", ""},
        {"pending and rejected", {{"t-1", "Bir", "beklemede"}, {"t-2", "Iki", "reddedildi"}}, "",
            pending + noneOf(2), ""},
        {"a single rejected clinic", {{"t-1", "Bir", "reddedildi"}}, "", denied, ""},
        {"a row without clinic is not counted", {{"", "Yok", "aktif"}, {"t-2", "Iki", "reddedildi"}}, "",
            denied, ""},
        {"inactive memberships are not asked for",
            {{"t-1", "Bir", "aktif", false}, {"t-2", "Iki", "reddedildi"}}, "", denied, ""},
        {"no membership signs in restricted", {}, "", "", text("sys_auth_no_clinic_membership_restricted")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMemberships(c.memberships);
        signedIn.clear();
        failures.clear();
        // Starts the count afresh, since the refused cases below wait for an absolute number of
        // requests.
        backend.clearRequests();
        ASSERT_TRUE(signInAndWait());
        ASSERT_EQ(outcomes(), 1u);
        if (c.failure.empty()) {
            ASSERT_EQ(signedIn.size(), 1u);
            EXPECT_EQ(signedIn[0]->getTenantId(), c.tenant);
            EXPECT_EQ(signedIn[0]->getRestrictionReason(), c.restriction);
            EXPECT_TRUE(client->holdsAccessToken());
        } else {
            EXPECT_EQ(failures[0], c.failure);
            EXPECT_FALSE(client->holdsAccessToken());
            EXPECT_FALSE(client->isRefreshScheduled());
            EXPECT_FALSE(QSettings().contains("auth/sessionAppVersion"));
            // Three in all: the password grant, the membership query and the logout of the session
            // the client has just turned down.
            EXPECT_TRUE(backend.waitForRequests(3)) << "the refused session also ends on the server";
            EXPECT_EQ(backend.requestsTo("POST", "/auth/v1/logout").size(), 1u);
        }
        // After a refusal the client holds no token, so this sends nothing; after a success it
        // clears the keychain and the settings for the next case.
        client->logout();
        // The signed-in session ends on the server too: that request is
        // answered before the next case counts its own.
        if (c.failure.empty())
            EXPECT_TRUE(backend.waitForRequests(static_cast<int>(backend.requests().size()) + 1));
    }
}

// A failure must be told once and leave nothing behind: no user, no access token and no keychain
// entry.
TEST_F(AuthClient, AFailedSignInEndsInExactlyOneFailureWithItsReason)
{
    struct Case {
        const char* name;
        QString baseUrl;
        QString password;
        QByteArray tokenReply; ///< non-empty: the token endpoint answers 200 with this
        std::string failure; ///< empty: any non-empty text
    };
    const std::vector<Case> cases = {
        {"wrong password", backend.baseUrl(), "wrong", {}, text("sys_auth_wrong_credentials")},
        {"reply without user", backend.baseUrl(), kPassword,
            R"({"access_token":"a.b.c","refresh_token":"r"})", text("sys_auth_unreadable_answer")},
        {"reply not an object", backend.baseUrl(), kPassword, "[]", text("sys_auth_unreadable_answer")},
        {"server unreachable", TestBackend::closedPortUrl(), kPassword, {}, text("sys_net_connection_refused")},
        {"no server configured", QString(), kPassword, {}, text("sys_auth_no_clinic_server")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        // Only the two unreadable replies need a fault. The other cases fail through the password,
        // a closed port or an empty base URL.
        if (!c.tokenReply.isEmpty())
            backend.addFault("POST", kTokenPath, Fault {200, c.tokenReply});
        // A new client for each case, because the base URL is fixed when the client is built.
        client = makeClient(c.baseUrl);
        ASSERT_TRUE(signInAndWait(c.password));
        // Gives a second, unwanted outcome time to arrive before the failures are counted.
        settle(100);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_TRUE(signedIn.empty());
        if (c.failure.empty())
            EXPECT_FALSE(failures[0].empty());
        else
            EXPECT_EQ(failures[0], c.failure);
        EXPECT_FALSE(client->holdsAccessToken());
        EXPECT_FALSE(keychain->entry);
    }
}

TEST_F(AuthClient, ASignInWithoutRefreshTokenKeepsNothingAndSchedulesNoRefresh)
{
    // The reply is complete but for the refresh token. Its access token is issued by the backend,
    // so the membership query that follows is accepted and the sign-in can succeed.
    backend.addFault("POST", kTokenPath,
        Fault {200,
            QJsonDocument(
                QJsonObject {{"access_token", QString::fromLatin1(backend.issueAccessToken(userId))},
                    {"expires_in", 3600}, {"user", QJsonObject {{"id", userId}, {"email", kEmail}}}})
                .toJson()});
    ASSERT_TRUE(signInAndWait());
    ASSERT_EQ(signedIn.size(), 1u);
    EXPECT_EQ(signedIn[0]->getTenantId(), "t-1");
    settle(100);
    EXPECT_TRUE(keychain->started.empty());
    EXPECT_FALSE(QSettings().contains("auth/sessionAppVersion"));
    EXPECT_FALSE(client->isRefreshScheduled());
    // Moves past the token's whole lifetime, so that both refresh paths would have reason to act.
    // The count stays at 1, the sign-in itself, because there is no refresh token to send.
    clock += 3600;
    client->onRefreshTimer();
    client->refreshIfStale();
    settle(100);
    EXPECT_EQ(backend.requestsTo("POST", kTokenPath).size(), 1u);
}

// A query that fails is not the same as an empty answer: the user is signed in without a clinic,
// but also without the restriction text that a user with no memberships gets.
TEST_F(AuthClient, AFailedMembershipQuerySignsInWithoutClinic)
{
    backend.addFault("GET", kMembershipPath, Fault {500, R"({"message":"boom"})"});
    ASSERT_TRUE(signInAndWait());
    ASSERT_EQ(signedIn.size(), 1u);
    EXPECT_EQ(signedIn[0]->getTenantId(), "");
    EXPECT_EQ(signedIn[0]->getRestrictionReason(), "");
}

TEST_F(AuthClient, AnAuthenticationRefusalIsRepeatedOnceWithoutProxyButAPasswordNever)
{
    const QByteArray proxyRefusal = R"({"message":"proxy"})";
    // A password grant is never sent twice: the refusal is told, and the
    // next sign-in goes around the proxy.
    backend.addFault("POST", kTokenPath, Fault {407, proxyRefusal});
    ASSERT_TRUE(signInAndWait());
    // A repeat would be sent after the failure was told, so the loop runs on before the requests
    // are counted.
    settle();
    EXPECT_EQ(backend.requestsTo("POST", kTokenPath).size(), 1u);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], text("sys_auth_proxy_refused"));
    ASSERT_TRUE(signInAndWait());
    ASSERT_EQ(signedIn.size(), 1u);
    EXPECT_EQ(signedIn[0]->getTenantId(), "t-1");
    // Two over both sign-ins: the refused one and the new one. The fault was used up by the first.
    EXPECT_EQ(backend.requestsTo("POST", kTokenPath).size(), 2u);
    EXPECT_EQ(backend.requestsTo("GET", kMembershipPath).size(), 1u);
    client->logout();

    // A 401 on the password grant is not repeated either.
    backend.clearRequests();
    failures.clear();
    backend.addFault("POST", kTokenPath, Fault {401, R"({"message":"auth"})"});
    ASSERT_TRUE(signInAndWait());
    settle();
    EXPECT_EQ(backend.requestsTo("POST", kTokenPath).size(), 1u);
    EXPECT_EQ(failures.size(), 1u);
    // The 407 above made the old client go around the proxy; a new one starts without that choice.
    client = makeClient(backend.baseUrl());

    // A membership query refused for authentication is repeated once too.
    backend.clearRequests();
    backend.addFault("GET", kMembershipPath, Fault {401, R"({"message":"auth"})"});
    ASSERT_TRUE(signInAndWait());
    // The second entry, as the sign-in from the first part is still in the list.
    ASSERT_EQ(signedIn.size(), 2u);
    EXPECT_EQ(signedIn[1]->getTenantId(), "t-1");
    // The refused query and its single repeat.
    EXPECT_EQ(backend.requestsTo("GET", kMembershipPath).size(), 2u);
    client->logout();

}

// Goes through the life of one session in order: a refresh not yet due, a successful one, growing
// delays after 503 answers, answers that do not come from the auth server, and at last a refusal
// that ends the session. Each part builds on the state the one before it left.
TEST_F(AuthClient, BackgroundRefreshRenewsTheTokenAndBacksOffOnTransientFailures)
{
    ASSERT_TRUE(signInAndWait());
    const std::string firstToken = users.getCurrentUserAuthToken();
    const std::string session = users.getCurrentSessionId();
    client->onRefreshTimer();
    EXPECT_EQ(backend.requestsTo("POST", kTokenPath).size(), 1u) << "not due yet";

    testsupport::processEventsUntil([&] { return keychain->entry.has_value(); });
    ASSERT_TRUE(keychain->entry);
    const QString firstRefreshToken = *keychain->entry;
    // Exactly the due time is late enough for the timer to act.
    clock = client->refreshDueAt();
    backend.advanceClock(3300); // a token issued in the same second would be the same
    client->onRefreshTimer();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !refreshed.empty(); }));
    EXPECT_EQ(users.getCurrentUserAuthToken(), refreshed[0]);
    EXPECT_NE(refreshed[0], firstToken);
    // A refresh changes the token but not the session: the id given at sign-in stays.
    EXPECT_EQ(users.getCurrentSessionId(), session);
    EXPECT_EQ(client->refreshDueAt(), clock + 3300);
    const auto refresh = backend.requestsTo("POST", kTokenPath).back();
    EXPECT_EQ(refresh.queryValue("grant_type"), "refresh_token");
    EXPECT_EQ(refresh.body,
        QJsonDocument(QJsonObject {{"refresh_token", firstRefreshToken}}).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return keychain->entry != firstRefreshToken; }))
        << "the rotated refresh token goes into the keychain";

    // The closing 6 matches the six delays below, so each round of the loop meets one 503.
    backend.addFault("POST", kTokenPath, Fault {503, R"({"message":"busy"})", {}, 0, false, -1, false, 6});
    // The delay doubles from 15 s and stops at 300, where doubling 240 would give 480.
    for (const qint64 delay : {15, 30, 60, 120, 240, 300}) {
        clock = client->refreshDueAt();
        client->onRefreshTimer();
        // The clock stands at the old due time, so any difference means that the client has
        // planned its next try.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return client->refreshDueAt() != clock; }));
        EXPECT_EQ(client->refreshDueAt() - clock, delay);
    }
    EXPECT_EQ(refreshed.size(), 1u) << "failures publish nothing";

    // Answers on the way that are not the server's refusal of the grant (a
    // portal's page, a proxy's 403 or 404, a cut answer) keep the session.
    for (const Fault& stranger : {Fault {403, "<html>portal</html>"}, Fault {404, "{}"},
             Fault {401, R"({"message":"no"})"}, Fault {200, "<html>"}, Fault {.cutAfterBytes = 10}}) {
        // Each round first moves to the planned time, otherwise the timer call would do nothing
        // and the fault would wait for a later request.
        clock = client->refreshDueAt();
        backend.addFault("POST", kTokenPath, stranger);
        client->onRefreshTimer();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return client->refreshDueAt() != clock; }));
        EXPECT_TRUE(client->holdsRefreshToken());
        EXPECT_TRUE(client->isRefreshScheduled());
    }
    EXPECT_TRUE(sessionsEnded.empty());

    // A 400 that names invalid_grant is the server's own refusal of the refresh token. Unlike the
    // answers above, it ends the session, and both tokens and the keychain entry go.
    backend.addFault("POST", kTokenPath, Fault {400, R"({"error":"invalid_grant"})"});
    clock = client->refreshDueAt();
    client->onRefreshTimer();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !sessionsEnded.empty(); }));
    EXPECT_EQ(sessionsEnded[0], text("sys_auth_session_ended"));
    EXPECT_FALSE(client->holdsRefreshToken());
    EXPECT_FALSE(client->isRefreshScheduled());
    EXPECT_FALSE(client->holdsAccessToken());
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return !keychain->entry; }))
        << "a session the server ended is forgotten";
    // Still the one success from the start: neither the retries nor the end of the session
    // published a token.
    EXPECT_EQ(refreshed.size(), 1u);
}

TEST_F(AuthClient, RefreshIfStaleWaitsAMinuteAndSendsOneAtATime)
{
    ASSERT_TRUE(signInAndWait());
    const auto tokenRequests = [&] { return backend.requestsTo("POST", kTokenPath).size(); };
    // The limit is 60 s since the last token: at 59 nothing is sent, and one second later a
    // refresh goes out.
    clock += 59;
    client->refreshIfStale();
    settle(100);
    EXPECT_EQ(tokenRequests(), 1u);
    clock += 1;
    // The event loop does not run between these three calls, so the first refresh is still under
    // way when the others come and they send nothing. Two requests in all: the sign-in and one
    // refresh.
    client->refreshIfStale();
    client->refreshIfStale();
    client->onRefreshTimer();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !refreshed.empty(); }));
    EXPECT_EQ(tokenRequests(), 2u);
}

// Logs out while an answer is still on its way, at three points: the password grant, the
// membership query and a background refresh. The late answer must not sign the user in, report a
// failure or bring back a token.
TEST_F(AuthClient, RepliesThatArriveAfterLogoutChangeNothing)
{
    // A sign-in answered late.
    backend.addFault("POST", kTokenPath, Fault {0, {}, {}, 200});
    client->login(kEmail.toStdString(), kPassword.toStdString());
    // The request has to be at the server before the logout, so that there is an answer to come
    // late.
    ASSERT_TRUE(backend.waitForRequests(1));
    client->logout();
    // Longer than the delay of 200 set in the fault, so the late answer falls within this wait.
    settle(500);
    EXPECT_TRUE(signedIn.empty());
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(client->holdsAccessToken());

    // A membership answer after logout.
    backend.addFault("GET", kMembershipPath, Fault {0, {}, {}, 200});
    client->login(kEmail.toStdString(), kPassword.toStdString());
    // The first sign-in ended at its token request and sent no membership query, so the first one
    // seen here belongs to this sign-in.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return !backend.requestsTo("GET", kMembershipPath).isEmpty(); }));
    client->logout();
    settle(500);
    EXPECT_TRUE(signedIn.empty());
    EXPECT_FALSE(client->isRefreshScheduled());

    // A background refresh after logout.
    ASSERT_TRUE(signInAndWait());
    backend.addFault("POST", kTokenPath, Fault {0, {}, {}, 200});
    clock = client->refreshDueAt();
    client->onRefreshTimer();
    // Called at once, before the event loop can deliver the answer to the refresh.
    client->logout();
    settle(500);
    EXPECT_TRUE(refreshed.empty());
    EXPECT_FALSE(client->holdsAccessToken());
}

// A restore needs a stored version equal to the running one and a keychain entry, and then a
// server that accepts the token. A server that cannot be reached leaves the entry for a later try;
// the other failures here remove it.
TEST_F(AuthClient, RestoreAtStart)
{
    // A session to restore: signed in once, then the program "ends".
    ASSERT_TRUE(signInAndWait());
    testsupport::processEventsUntil([&] { return keychain->entry.has_value(); });
    ASSERT_TRUE(keychain->entry);
    const QString stored = *keychain->entry;

    struct Case {
        const char* name;
        QString version; ///< the stored auth/sessionAppVersion, empty: none
        bool entry;
        QString baseUrl;
        bool restored;
        bool entryKept;
        // Counted at the backend: 2 is the refresh and the membership query, 1 a refresh that was
        // refused. An unreachable server counts 0, as nothing arrives here.
        int requests;
    };
    // The order of the last two cases matters: the restore with the same version spends the stored
    // token, and the last case then offers that token again.
    const std::vector<Case> cases = {
        {"another version", "1.4.0", true, backend.baseUrl(), false, false, 0},
        {"no version", "", true, backend.baseUrl(), false, false, 0},
        {"nothing stored", kVersion, false, backend.baseUrl(), false, false, 0},
        {"server unreachable", kVersion, true, TestBackend::closedPortUrl(), false, true, 0},
        {"the same version", kVersion, true, backend.baseUrl(), true, true, 2},
        {"a used refresh token", kVersion, true, backend.baseUrl(), false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signedIn.clear();
        restoresFinished = 0;
        backend.clearRequests();
        if (c.version.isEmpty())
            QSettings().remove("auth/sessionAppVersion");
        else
            QSettings().setValue("auth/sessionAppVersion", c.version);
        // Set anew for each case, since a case may have removed or replaced the entry.
        keychain->entry = c.entry ? std::optional<QString>(stored) : std::nullopt;
        // The earlier client is replaced and not logged out, because a logout would end the
        // session on the server and make the stored token useless.
        client = makeClient(c.baseUrl);
        client->restoreSession();
        // Either event ends a restore: a sign-in when it worked, the finished event when it did
        // not. The checks below make sure that both never come together.
        ASSERT_TRUE(
            testsupport::processEventsUntil([&] { return restoresFinished + signedIn.size() > 0; }, 10000));
        settle(100);
        EXPECT_EQ(signedIn.size(), c.restored ? 1u : 0u);
        EXPECT_EQ(restoresFinished, c.restored ? 0 : 1);
        EXPECT_EQ(keychain->entry.has_value(), c.entryKept);
        EXPECT_EQ(backend.requests().size(), c.requests);
        if (c.restored) {
            EXPECT_EQ(signedIn[0]->getTenantId(), "t-1");
            EXPECT_TRUE(client->isRefreshScheduled());
            // Renewed once more, the stored token is two generations old:
            // spent for good (the server forgives only the parent of the
            // token it gave out last, whose answer may have been lost).
            const std::size_t before = refreshed.size();
            client->refreshNow();
            ASSERT_TRUE(testsupport::processEventsUntil([&] { return refreshed.size() > before; }));
        }
    }
}

TEST_F(AuthClient, ARestoreThatTheServerNeverAnswersEndsAfterItsTimeOut)
{
    ASSERT_TRUE(signInAndWait());
    testsupport::processEventsUntil([&] { return keychain->entry.has_value(); });
    // Built by hand because makeClient leaves the last seam at its default. The short value given
    // here lets the time-out fall well within the wait below.
    client = std::make_unique<AuthManagerImpl>(&bus, nullptr,
        AuthClientSeams {
            SupabaseConfig(backend.baseUrl(), backend.anonKey()), keychain, [this] { return clock; }, 300});
    backend.addFault("POST", kTokenPath, Fault {.stall = true});
    client->restoreSession();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return restoresFinished == 1; }, 5000));
    EXPECT_EQ(signedIn.size(), 1u) << "only the first sign-in";
    settle(100);
    EXPECT_TRUE(keychain->entry) << "an outage keeps the stored session";
    ASSERT_FALSE(failures.empty());
    // The outage is told twice: as a finished restore and as a failure with the offline text.
    EXPECT_EQ(failures.back(), text("sys_auth_offline_retrying"));
}

// The logout makes the late answer worthless, but the end of the restore must still be published,
// and once only.
TEST_F(AuthClient, ALogoutDuringARestoreStillEndsTheRestore)
{
    ASSERT_TRUE(signInAndWait());
    testsupport::processEventsUntil([&] { return keychain->entry.has_value(); });
    client = makeClient(backend.baseUrl());
    backend.addFault("POST", kTokenPath, Fault {0, {}, {}, 200});
    client->restoreSession();
    // Waits until the refresh has reached the server, so that the logout falls in the middle of
    // the restore.
    ASSERT_TRUE(backend.waitForRequests(static_cast<int>(backend.requests().size()) + 1));
    client->logout();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return restoresFinished == 1; }));
    // The delayed answer arrives during this wait and must neither sign in nor finish the restore
    // a second time.
    settle(300);
    EXPECT_EQ(signedIn.size(), 1u) << "only the first sign-in";
    EXPECT_EQ(restoresFinished, 1);
}

TEST_F(AuthClient, SignOutEndsTheSessionOnBothSides)
{
    ASSERT_TRUE(signInAndWait());
    testsupport::processEventsUntil([&] { return keychain->entry.has_value(); });
    // Both tokens are copied before the logout, which removes them from the client and the
    // keychain.
    const QString refreshToken = *keychain->entry;
    const std::string accessToken = signedIn[0]->getAuthToken();
    client->logout();
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return !backend.requestsTo("POST", "/auth/v1/logout").isEmpty(); }));
    EXPECT_EQ(backend.requestsTo("POST", "/auth/v1/logout")[0].headers.value("authorization"),
        "Bearer " + QByteArray::fromStdString(accessToken));
    testsupport::processEventsUntil([&] { return !keychain->entry; });
    EXPECT_FALSE(keychain->entry);
    EXPECT_FALSE(QSettings().contains("auth/sessionAppVersion"));
    EXPECT_FALSE(client->isRefreshScheduled());

    // The server forgot the session: its refresh token is refused.
    QNetworkAccessManager network;
    // Sent past the client, which has forgotten the token by now, so the status is the server's
    // own answer.
    QNetworkRequest request(QUrl(backend.baseUrl() + "/auth/v1/token?grant_type=refresh_token"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("apikey", backend.anonKey());
    // Declared after network, so the reply is deleted before the manager that made it.
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, QJsonDocument(QJsonObject {{"refresh_token", refreshToken}}).toJson()));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 400);

    // Without a token nothing is sent, but the stored session still goes.
    backend.clearRequests();
    keychain->entry = QStringLiteral("left over");
    QSettings().setValue("auth/sessionAppVersion", kVersion);
    client->logout();
    testsupport::processEventsUntil([&] { return !keychain->entry; });
    // Leaves time for a stray request to show up before the list is checked to be empty.
    settle(100);
    EXPECT_FALSE(keychain->entry);
    EXPECT_FALSE(QSettings().contains("auth/sessionAppVersion"));
    EXPECT_TRUE(backend.requests().isEmpty());
}

// Puts the gate on the same bus as a working client, so its callbacks are driven by events from
// real answers. The refused attempt comes first and must not keep the second from being reported.
TEST_F(AuthClient, TheGateForwardsBothOutcomesOfARealSignIn)
{
    std::vector<std::string> succeeded;
    std::vector<std::string> failed;
    AuthFlowGate gate(
        &bus, &users, [&](const std::string& e) { succeeded.push_back(e); },
        [&](const std::string& m) { failed.push_back(m); });
    ASSERT_TRUE(signInAndWait("wrong"));
    ASSERT_TRUE(signInAndWait());
    EXPECT_EQ(succeeded, std::vector<std::string> {kEmail.toStdString()});
    EXPECT_EQ(failed, std::vector<std::string> {text("sys_auth_wrong_credentials")});
}

TEST_F(AuthClient, TheOldLocalAccountsAreRemovedAtStart)
{
    // Set after SetUp has built its client, so a second one is needed below: the removal happens
    // while a client is constructed. The remembered name under the same "auth/" prefix must
    // survive it.
    QSettings().setValue("auth/localAccounts/616263", "$argon2id$v=19$...");
    QSettings().setValue("auth/remembered_username", "kept");
    client = makeClient(backend.baseUrl());
    EXPECT_FALSE(QSettings().contains("auth/localAccounts/616263"));
    EXPECT_EQ(QSettings().value("auth/remembered_username").toString(), "kept");
}
