// Patient calls that meet an expired access token, through the program's own
// clients (the patients manager and the pages' patient registry) with the
// real authentication client, against the local test backend: one refresh
// grant and one repeat of the call, never the password again, and a session
// that outlives a refresh the network lost.
#include "domain/PatientsManagerImpl.h"
#include "domain/QmlPatientRegistry.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/AuthManagerImpl.h"
#include "infrastructure/backend/InMemoryKeychain.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/Lang.h"
#include "support/TestUtils.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A named namespace: the unity build joins this file with its neighbours.
namespace expiredsession {

using testbackend::Fault;
using testbackend::TestBackend;

const QString kEmail = QStringLiteral("doc@clinic.invalid");
const QString kPassword = QStringLiteral("correct horse");
const QString kTokenPath = QStringLiteral("/auth/v1/token");
const QString kPatientsPath = QStringLiteral("/rest/v1/patients");
const QString kListRpc = QStringLiteral("/rest/v1/rpc/ops_hasta_listesi_v1");

/// A doctor of clinic t-1 signed in through the authentication client; the
/// patients manager and the registry use its session.
class PatientCallsOnExpiredSession : public testing::Test {
protected:
    void SetUp() override
    {
        testbackend::installClinicSchema(backend);
        ASSERT_NE(backend.start(), 0);
        doctorId = backend.addUser(kEmail, kPassword);
        backend.setRows("ops_tenants", {QJsonObject {{"id", "t-1"}, {"ad", "Klinik"}, {"abonelik", "aktif"}}});
        backend.setRows("ops_uyelikler",
            {QJsonObject {{"tenant_id", "t-1"}, {"user_id", doctorId}, {"roller", QJsonArray {"doktor"}},
                {"aktif", true}, {"created_at", "2026-01-01T00:00:00Z"}}});
        backend.setRows("patients",
            {QJsonObject {{"id", "p1"}, {"name", "Ayse Kaya"}, {"tenant_id", "t-1"}, {"doctor_id", doctorId}}});
        bus.subscribe<SessionEndedEvent>([this](SessionEndedEvent&) { ++sessionsEnded; });
        const SupabaseConfig config(backend.baseUrl(), backend.anonKey());
        AuthClientSeams seams {config, keychain, [this] { return clock; }, 2000};
        seams.signInTimeoutMs = 2000;
        auth = std::make_unique<AuthManagerImpl>(&bus, nullptr, seams);
        auth->login(kEmail.toStdString(), kPassword.toStdString());
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return users.isLoggedIn(); }, 10000));
        patients = std::make_unique<domain::PatientsManagerImpl>(&bus, &users, nullptr, config, auth.get());
        registry = std::make_unique<QmlPatientRegistry>(nullptr, config);
        registry->setUserManager(&users);
        registry->setAuthManager(auth.get());
    }

    std::optional<std::vector<std::string>> allPatients()
    {
        std::optional<std::vector<std::string>> got;
        patients->getAllPatients([&](const std::vector<domain::Patient>& found) {
            got.emplace();
            for (const domain::Patient& p : found)
                got->push_back(p.getName());
        });
        testsupport::processEventsUntil([&] { return got.has_value(); }, 10000);
        return got;
    }

    std::optional<std::pair<bool, std::string>> rename(const std::string& name)
    {
        std::optional<std::pair<bool, std::string>> got;
        patients->updatePatient(
            "p1", name, "", [&](bool ok, const std::string& text) { got.emplace(ok, text); });
        testsupport::processEventsUntil([&] { return got.has_value(); }, 10000);
        return got;
    }

    /// The registry's answer to the patient list, as "ok|data|error".
    QString registryList()
    {
        QJSValue callback = engine.evaluate(
            "var got = ''; (function(ok, data, error) { got = (ok ? 'ok' : 'failed') + '|' + data + '|' + error })");
        registry->call(QStringLiteral("ops_hasta_listesi_v1"), {{"p_filtre", QVariantMap {}}}, callback);
        testsupport::processEventsUntil(
            [&] { return !engine.globalObject().property("got").toString().isEmpty(); }, 10000);
        return engine.globalObject().property("got").toString();
    }

    int grants(const char* type) const
    {
        int count = 0;
        for (const testbackend::RecordedRequest& r : backend.requestsTo("POST", kTokenPath))
            count += r.queryValue(QStringLiteral("grant_type")) == QLatin1String(type);
        return count;
    }

    TestBackend backend;
    QString doctorId;
    EventBus bus;
    UserManager users {&bus};
    std::shared_ptr<testsupport::InMemoryKeychain> keychain = std::make_shared<testsupport::InMemoryKeychain>();
    qint64 clock = 2'000'000'000;
    std::unique_ptr<AuthManagerImpl> auth;
    std::unique_ptr<domain::PatientsManagerImpl> patients;
    std::unique_ptr<QmlPatientRegistry> registry;
    QJSEngine engine;
    int sessionsEnded = 0;
};

TEST_F(PatientCallsOnExpiredSession, AReadAndAWriteAreRepeatedOnceAfterOneRefreshGrant)
{
    const std::string before = users.getCurrentUserAuthToken();
    backend.advanceClock(7200); // the access token has expired on the server's clock
    backend.clearRequests();
    const auto read = allPatients();
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::vector<std::string> {"Ayse Kaya"});
    EXPECT_NE(users.getCurrentUserAuthToken(), before);
    EXPECT_EQ(grants("refresh_token"), 1);
    EXPECT_EQ(grants("password"), 0) << "the password is never sent again";
    EXPECT_EQ(backend.requestsTo("GET", kPatientsPath).size(), 2) << "the refused read and its repeat";

    backend.advanceClock(7200);
    backend.clearRequests();
    const auto written = rename("Ayse Kaya-Demir");
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->first) << written->second;
    EXPECT_EQ(backend.rows("patients").at(0).toObject().value("name").toString(), "Ayse Kaya-Demir");
    EXPECT_EQ(grants("refresh_token"), 1);
    EXPECT_EQ(backend.requestsTo("PATCH", kPatientsPath).size(), 2);

    // The pages' registry: the same one refresh and one repeat.
    backend.advanceClock(7200);
    backend.clearRequests();
    const QString listed = registryList();
    EXPECT_TRUE(listed.startsWith("ok|")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("Ayse Kaya-Demir")) << listed.toStdString();
    EXPECT_EQ(grants("refresh_token"), 1);
    EXPECT_EQ(backend.requestsTo("POST", kListRpc).size(), 2);
    EXPECT_EQ(sessionsEnded, 0);
}

TEST_F(PatientCallsOnExpiredSession, ARefreshTheNetworkLostFailsTheCallKeepsTheSessionAndTheNextCallWorks)
{
    const QString sessionExpired = Lang::tr("sys_cloud_session_expired");
    std::vector<std::string> told;
    patients->setReadFailureHandler([&](const std::string& reason) { told.push_back(reason); });
    backend.advanceClock(7200);
    backend.clearRequests();
    const struct {
        const char* what;
        Fault fault;
    } lost[] = {
        // The grant's answer cut after the server gave out new tokens: the
        // client keeps the refresh token it has, and the server forgives it.
        {"answer cut", Fault {.cutAfterBytes = 10}},
        {"server down", Fault {.status = 503, .body = R"({"message":"upstream"})"}},
        {"dropped", Fault {.drop = true, .count = 3}},
    };
    for (const auto& c : lost) {
        SCOPED_TRACE(c.what);
        told.clear();
        backend.clearFaults();
        backend.addFault("POST", kTokenPath, c.fault);
        const auto read = allPatients();
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->empty());
        ASSERT_EQ(told.size(), 1u) << "an outage is no empty list";
        EXPECT_EQ(QString::fromStdString(told[0]), sessionExpired);
        EXPECT_TRUE(users.isLoggedIn());
        EXPECT_TRUE(auth->holdsRefreshToken());
        EXPECT_EQ(sessionsEnded, 0);
        backend.clearFaults();
        // The network is back: the next call's refresh and repeat succeed
        // with the refresh token kept.
        const auto written = rename(std::string("Ayse Kaya, ") + c.what);
        ASSERT_TRUE(written);
        EXPECT_TRUE(written->first) << written->second;
        EXPECT_EQ(backend.rows("patients").at(0).toObject().value("name").toString().toStdString(),
            std::string("Ayse Kaya, ") + c.what);
        backend.advanceClock(7200);
    }
    EXPECT_EQ(grants("password"), 0) << "never the password";

    // Only the server's refusal of the grant ends the session.
    backend.addFault("POST", kTokenPath,
        Fault {.status = 400, .body = R"({"error":"invalid_grant","error_description":"revoked"})"});
    const auto refused = allPatients();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->empty());
    EXPECT_EQ(sessionsEnded, 1);
}

TEST_F(PatientCallsOnExpiredSession, ACallStillOutWhenTheProgramEndsIsNeitherAnsweredNorRenewed)
{
    // The registry stays with the process; the program's pages and its
    // authentication client go. The list call meets an expired token, and
    // its refusal comes after the program has let go of the registry.
    backend.advanceClock(7200);
    backend.clearRequests();
    backend.addFault("POST", kListRpc, Fault {.delayMs = 400});
    QJSValue callback = engine.evaluate("var got = ''; (function(ok) { got = ok ? 'ok' : 'failed' })");
    registry->call(QStringLiteral("ops_hasta_listesi_v1"), {{"p_filtre", QVariantMap {}}}, callback);
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return backend.requestsTo("POST", kListRpc).size() == 1; }, 10000));

    registry->detachProgram();
    // Time for the delayed refusal, a renewal and a repeat.
    testsupport::processEventsUntil([] { return false; }, 2000);
    EXPECT_EQ(engine.globalObject().property("got").toString(), QString()) << "a page that is gone was called";
    EXPECT_EQ(grants("refresh_token"), 0) << "the ended program's client was asked to renew";
    EXPECT_EQ(backend.requestsTo("POST", kListRpc).size(), 1u);
}

} // namespace expiredsession
