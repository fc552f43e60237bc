#include "infrastructure/logging/SupabaseLoggerImpl.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "core/EventBus.h"
#include "core/logging/LogManager.h"
#include "infrastructure/logging/LogDispatchEvents.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <string>
#include <vector>

using testbackend::Fault;
using testbackend::TestBackend;

namespace {

const QString kEvents = QStringLiteral("/rest/v1/user_events");

/// A telemetry logger of a signed-in user against a fresh local backend,
/// with the outcomes it publishes recorded.
class SupabaseLoggerImplTest : public testing::Test {
protected:
    TestBackend backend;
    EventBus bus;
    QString userId;
    std::string token;
    std::string sessionId = "0123456789abcdef0123456789abcdef";
    std::vector<LogDispatchSucceededEvent> succeeded;
    std::vector<LogDispatchFailedEvent> failed;
    std::unique_ptr<SupabaseLoggerImpl> logger;

    void SetUp() override
    {
        testbackend::installClinicSchema(backend);
        ASSERT_NE(backend.start(), 0);
        userId = backend.addUser(QStringLiteral("ana@clinic.invalid"), QStringLiteral("pw"));
        token = backend.issueAccessToken(userId).toStdString();
        bus.subscribe<LogDispatchSucceededEvent>(
            [this](LogDispatchSucceededEvent& e) { succeeded.push_back(e); });
        bus.subscribe<LogDispatchFailedEvent>([this](LogDispatchFailedEvent& e) { failed.push_back(e); });
        logger = makeLogger(&bus);
    }

    std::unique_ptr<SupabaseLoggerImpl> makeLogger(EventBus* eventBus)
    {
        auto made = std::make_unique<SupabaseLoggerImpl>(
            eventBus, std::string(), nullptr, nullptr, SupabaseConfig(backend.baseUrl(), backend.anonKey()));
        made->setUserIdProvider([this] { return userId.toStdString(); });
        made->setAuthTokenProvider([this] { return token; });
        made->setSessionIdProvider([this] { return sessionId; });
        return made;
    }

    /// Waits until `outcomes` results were published.
    void waitForOutcomes(std::size_t outcomes)
    {
        ASSERT_TRUE(
            testsupport::processEventsUntil([&] { return succeeded.size() + failed.size() >= outcomes; }));
        QCoreApplication::processEvents();
    }

    QList<QJsonObject> sentRows() const
    {
        QList<QJsonObject> rows;
        for (const auto& request : backend.requestsTo("POST", kEvents)) {
            const QJsonArray array = QJsonDocument::fromJson(request.body).array();
            EXPECT_EQ(array.size(), 1);
            rows << array.first().toObject();
        }
        return rows;
    }
};

} // namespace

TEST_F(SupabaseLoggerImplTest, SendsOneRowPerEntryAboveDebugThroughTheLogManager)
{
    core::logging::LogManager::instance().registerLogger(logger.get(), false);
    core::logging::LogManager::instance().log("mesh_interaction", {{"x", "1"}});
    core::logging::LogManager::instance().log("export_started", {{"severity", "debug"}});
    core::logging::LogManager::instance().log(
        "app_launch", {{"arch", "x86_64"}, {"os", "Debian"}, {"version", "1.5.1"}});
    waitForOutcomes(1);
    core::logging::LogManager::instance().unregisterLogger(logger.get());

    const QList<QJsonObject> rows = sentRows();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.first();
    EXPECT_EQ(row["user_id"].toString(), userId);
    EXPECT_EQ(row["session_id"].toString(), QString::fromStdString(sessionId));
    EXPECT_EQ(row["event_type"].toString(), QStringLiteral("app_launch"));
    EXPECT_EQ(row["client_event_id"].toString().size(), 36);
    EXPECT_EQ(row["timestamp"].toString().size(), 20); // yyyy-MM-ddTHH:mm:ssZ
    EXPECT_TRUE(row["timestamp"].toString().endsWith(u'Z'));
    EXPECT_EQ(
        row["data"].toObject(), (QJsonObject {{"arch", "x86_64"}, {"os", "Debian"}, {"version", "1.5.1"}}));
    const auto request = backend.requestsTo("POST", kEvents).first();
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + QByteArray::fromStdString(token));
    EXPECT_EQ(request.headers.value("apikey"), backend.anonKey());
    EXPECT_EQ(request.headers.value("prefer"), "return=minimal");
    EXPECT_EQ(backend.rows(QStringLiteral("user_events")).size(), 1);
    ASSERT_EQ(succeeded.size(), 1u);
    EXPECT_EQ(succeeded[0].eventType, "app_launch");
    EXPECT_EQ(succeeded[0].attempt, 0);
    EXPECT_TRUE(failed.empty());
}

TEST_F(SupabaseLoggerImplTest, NothingIsSentWithoutAUserAndASession)
{
    const QString signedIn = userId;
    userId.clear();
    logger->log("app_launch", {});
    userId = signedIn;
    sessionId.clear();
    logger->log("app_launch", {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requestsTo("POST", kEvents).isEmpty());
    EXPECT_TRUE(succeeded.empty() && failed.empty());

    // Without a token the key is the bearer; this backend then refuses the
    // user's row, which is not retried.
    sessionId = "s";
    token.clear();
    logger->log("app_launch", {});
    waitForOutcomes(1);
    EXPECT_EQ(backend.requestsTo("POST", kEvents).first().headers.value("authorization"),
        "Bearer " + backend.anonKey());
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].attempt, 0);
    EXPECT_EQ(failed[0].httpStatus, 403);
}

TEST_F(SupabaseLoggerImplTest, RetriesServerErrorsTwiceWithTheSameClientEventId)
{
    struct Case {
        const char* name;
        std::vector<int> statuses; // answers in turn, 0: the backend's own
        int requests;
        bool success;
        int attempt;
        int httpStatus;
    };
    const Case cases[] = {
        {"503 three times", {503, 503, 503}, 3, false, 2, 503},
        {"503, then delivered", {503, 0}, 2, true, 1, 0},
        {"401 is not retried", {401}, 1, false, 0, 401},
        {"400 is not retried", {400}, 1, false, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.clearRequests();
        succeeded.clear();
        failed.clear();
        for (const int status : c.statuses)
            backend.addFault("POST", kEvents, status ? Fault {.status = status, .body = "{}"} : Fault {});
        logger->log("app_launch", {});
        waitForOutcomes(1);
        const QList<QJsonObject> rows = sentRows();
        ASSERT_EQ(rows.size(), c.requests);
        for (const QJsonObject& row : rows)
            EXPECT_EQ(row["client_event_id"], rows.first()["client_event_id"]);
        EXPECT_EQ(succeeded.size(), c.success ? 1u : 0u);
        EXPECT_EQ(failed.size(), c.success ? 0u : 1u);
        if (c.success) {
            EXPECT_EQ(succeeded[0].attempt, c.attempt);
        } else {
            EXPECT_EQ(failed[0].attempt, c.attempt);
            EXPECT_EQ(failed[0].httpStatus, c.httpStatus);
            EXPECT_EQ(failed[0].eventType, "app_launch");
            EXPECT_FALSE(failed[0].error.empty());
        }
    }
}

TEST_F(SupabaseLoggerImplTest, WithoutABusItSendsAsBefore)
{
    logger = makeLogger(nullptr);
    logger->log("app_launch", {});
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return backend.rows(QStringLiteral("user_events")).size() == 1; }));
    EXPECT_TRUE(succeeded.empty() && failed.empty());
}

TEST_F(SupabaseLoggerImplTest, ARetryCarriesTheRowAsFirstSentAfterASignOut)
{
    backend.addFault("POST", kEvents, Fault {.status = 503, .body = "{}"});
    const QString firstUser = userId;
    const std::string firstSession = sessionId;
    logger->log("app_launch", {{"x", "1"}});
    // Signed out, then another session, before the retry goes out.
    userId.clear();
    sessionId = "fedcba9876543210fedcba9876543210";
    waitForOutcomes(1);

    const QList<QJsonObject> rows = sentRows();
    ASSERT_EQ(rows.size(), 2);
    for (const QJsonObject& row : rows) {
        EXPECT_EQ(row["user_id"].toString(), firstUser);
        EXPECT_EQ(row["session_id"].toString(), QString::fromStdString(firstSession));
        EXPECT_EQ(row["timestamp"], rows.first()["timestamp"]);
        EXPECT_EQ(row["data"].toObject(), (QJsonObject {{"x", "1"}}));
    }
    ASSERT_EQ(succeeded.size(), 1u);
    EXPECT_EQ(succeeded[0].attempt, 1);
}
