/*
 * Checks how the diagnostics logger turns log calls into rows, batches them and copes with refused
 * batches, sign-in changes and a full queue, judged by the requests a local backend received. The
 * logger gets its access token through a callback that reads a fixture field, so a test signs
 * somebody in or out by changing that field. Scheduling is queued on the event loop: a log call
 * starts the timer or a send once events are processed, and the tests then fire the timer by hand.
 */
#include "infrastructure/logging/ClientDiagnosticsLogger.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/ShellEvents.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTimer>

#include <memory>
#include <string>

using testbackend::Fault;
using testbackend::TestBackend;

namespace {

const QString kRows = QStringLiteral("/rest/v1/client_logs");

/// A diagnostics logger against a fresh local backend. The flush and retry
/// timers are driven by hand (kick) instead of waited for.
class ClientDiagnosticsLoggerTest : public testing::Test {
protected:
    // Declared ahead of the logger, so it is destroyed after it.
    TestBackend backend;
    std::unique_ptr<ClientDiagnosticsLogger> logger;

    void SetUp() override
    {
        testbackend::installClinicSchema(backend);
        ASSERT_NE(backend.start(), 0);
        token = backend.issueAccessToken(QStringLiteral("user-7"));
        // The length is passed along with the bytes; they come back as the hex text 01ab in
        // device_id.
        logger = makeLogger([] { return QByteArray("\x01\xab", 2); });
    }

    // The token callback reads the member when it is called, so changing the token takes effect
    // without building a new logger.
    std::unique_ptr<ClientDiagnosticsLogger> makeLogger(std::function<QByteArray()> machineId)
    {
        return std::make_unique<ClientDiagnosticsLogger>(nullptr, nullptr,
            ClientDiagnosticsLogger::Options {
                SupabaseConfig(backend.baseUrl(), backend.anonKey()), machineId, [this] { return token; }});
    }

    QByteArray token; ///< the signed-in user's access token; empty: nobody signed in

    // Found by object name, since the logger does not hand its timer out here; a renamed timer
    // gives null, which kick would dereference.
    QTimer* timer() const { return logger->findChild<QTimer*>(QStringLiteral("diagnosticsFlushTimer")); }

    /// Lets the queued scheduling calls run.
    void settle() { QCoreApplication::processEvents(); }

    /// Fires the flush timer now and waits until its batch was answered.
    void kick()
    {
        // The timer is started by a queued call, so without this pass it could still be inactive
        // below.
        settle();
        // Counted beforehand, so that a request from an earlier kick cannot end the wait.
        const auto before = backend.requestsTo("POST", kRows).size();
        ASSERT_TRUE(timer()->isActive());
        timer()->start(0);
        // Waits for the arrival at the backend and for the logger to have handled the answer; the
        // first alone would leave the batch in flight. A failed ASSERT here leaves kick, not the
        // test that called it.
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return backend.requestsTo("POST", kRows).size() > before && !logger->isSending(); }));
    }

    // An empty array stands for "nothing sent yet", so a size check fails cleanly instead of
    // reading a missing request.
    QJsonArray lastBatch() const
    {
        const auto sent = backend.requestsTo("POST", kRows);
        return sent.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(sent.last().body).array();
    }

    static QStringList events(const QJsonArray& rows)
    {
        QStringList names;
        for (const QJsonValue& row : rows)
            names << row[QStringLiteral("event_type")].toString();
        return names;
    }
};

} // namespace

// Five events are logged and four rows expected: the debug event is dropped before it reaches the
// queue.
TEST_F(ClientDiagnosticsLoggerTest, SendsOneRowPerInformationalOrWorseEvent)
{
    logger->setSignedInUserId("user-7");
    logger->log("mesh_interaction", {{"x", "1"}}); // debug
    logger->log("app_launch", {{"version", "1.5.1"}, {"os", "Debian"}});
    // With both keys present "severity" decides, so the row is an error, and neither key is
    // repeated in the row's data.
    logger->log("export_done", {{"severity", "error"}, {"level", "info"}, {"file", "a.stl"}});
    logger->log("plain", {});
    // Lengths above the limits: 70 characters of name are cut to 64 and 600 of value to 512, each
    // followed by an ellipsis character.
    logger->log(std::string(70, 'e'), {{std::string(70, 'n'), std::string(600, 'v')}});
    kick();

    const QJsonArray rows = lastBatch();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(backend.rows(QStringLiteral("client_logs")).size(), 4);
    const QJsonObject launch = rows[0].toObject();
    EXPECT_EQ(launch["device_id"].toString(), QStringLiteral("01ab"));
    // 36 characters is a UUID with hyphens and without braces.
    EXPECT_EQ(launch["launch_id"].toString().size(), 36);
    EXPECT_EQ(launch["app_version"].toString(), QStringLiteral("1.5.1"));
    EXPECT_TRUE(launch["platform"].toString().endsWith(u')'));
    EXPECT_EQ(launch["severity"].toString(), QStringLiteral("info"));
    EXPECT_EQ(launch["user_id"].toString(), QStringLiteral("user-7"));
    EXPECT_EQ(launch["data"].toObject(), (QJsonObject {{"version", "1.5.1"}, {"os", "Debian"}}));
    EXPECT_TRUE(QDateTime::fromString(launch["client_ts"].toString(), Qt::ISODateWithMs).isValid());
    // 24 characters fit a UTC time with milliseconds and a final Z, as in
    // 2024-03-01T10:15:00.000Z; a numeric offset would make it longer.
    EXPECT_EQ(launch["client_ts"].toString().size(), 24);
    EXPECT_EQ(rows[1]["severity"].toString(), QStringLiteral("error"));
    EXPECT_EQ(rows[1]["data"].toObject(), (QJsonObject {{"file", "a.stl"}}));
    // An event without parameters leaves the key out instead of sending an empty object.
    EXPECT_FALSE(rows[2].toObject().contains(QStringLiteral("data")));
    EXPECT_EQ(rows[3]["event_type"].toString(), QString(64, u'e') + QChar(0x2026));
    const QJsonObject cut = rows[3]["data"].toObject();
    EXPECT_EQ(cut.value(QString(64, u'n') + QChar(0x2026)).toString(), QString(512, u'v') + QChar(0x2026));

    const auto request = backend.requestsTo("POST", kRows).last();
    EXPECT_EQ(request.headers.value("apikey"), backend.anonKey());
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + token);
    EXPECT_EQ(request.headers.value("prefer"), "return=minimal");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
}

TEST_F(ClientDiagnosticsLoggerTest, RowsWaitWhileNobodyIsSignedInAndGoWithTheNextUser)
{
    token.clear();
    // Enough rows to start a send at once if there were a token.
    for (int i = 0; i < ClientDiagnosticsLogger::kSendNowRows; ++i)
        logger->log("app_launch", {});
    settle();
    // Fires the timer too, so both triggers, the row count and the delay, are shown to hold back
    // without a token.
    timer()->start(0);
    settle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requestsTo("POST", kRows).isEmpty());
    EXPECT_EQ(logger->queuedRows(), ClientDiagnosticsLogger::kSendNowRows);

    token = backend.issueAccessToken(QStringLiteral("user-7"));
    // The new token alone starts nothing; this further row finds the count above the threshold and
    // takes the waiting rows along in one batch.
    logger->log("signed_in", {});
    ASSERT_TRUE(backend.waitForRequests(1));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !logger->isSending(); }));
    EXPECT_EQ(lastBatch().size(), ClientDiagnosticsLogger::kSendNowRows + 1);
    EXPECT_EQ(backend.rows(QStringLiteral("client_logs")).size(), ClientDiagnosticsLogger::kSendNowRows + 1);
}

TEST_F(ClientDiagnosticsLoggerTest, DeviceIdFallsBackToAStoredRandomId)
{
    // An id left by an earlier run would hide whether a new one is made and stored.
    QSettings().remove(QStringLiteral("diag/deviceId"));
    const auto noMachineId = [] { return QByteArray(); };
    // The temporary logger is gone after this statement, so the same id from the next logger can
    // come only from the settings.
    const QString first = makeLogger(noMachineId)->deviceId();
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(QSettings().value(QStringLiteral("diag/deviceId")).toString(), first);
    EXPECT_EQ(makeLogger(noMachineId)->deviceId(), first);
    QSettings().remove(QStringLiteral("diag/deviceId"));
}

TEST_F(ClientDiagnosticsLoggerTest, FiftyRowsGoAtOnceFewerWaitForTheTimer)
{
    // Plain numbers instead of the constant pin the threshold itself: 49 rows wait, the 50th
    // sends.
    for (int i = 0; i < 49; ++i)
        logger->log("app_launch", {});
    settle();
    EXPECT_TRUE(backend.requestsTo("POST", kRows).isEmpty());
    ASSERT_TRUE(timer()->isActive());
    // Read without kick, which would overwrite the interval with 0.
    EXPECT_EQ(timer()->interval(), ClientDiagnosticsLogger::kFlushDelayMs);
    logger->log("app_launch", {});
    ASSERT_TRUE(backend.waitForRequests(1));
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return !logger->isSending(); }));
    EXPECT_EQ(lastBatch().size(), 50);
}

TEST_F(ClientDiagnosticsLoggerTest, AFailedBatchGoesBackInFrontAndTheNewestGiveWay)
{
    // A server error (Qt itself resends a request whose connection dropped).
    backend.addFault("POST", kRows, Fault {.status = 503, .body = "{}", .delayMs = 300});
    // The loop never returns to the event loop, so the send asked for by the 50th row runs later
    // and finds all 100 rows.
    for (int i = 0; i < 100; ++i)
        logger->log("e" + std::to_string(i), {});
    ASSERT_TRUE(backend.waitForRequests(1)); // the 50th row sent all 100
    ASSERT_TRUE(logger->isSending());
    // 600 rows meet a queue of 500 while e0 to e99 are in flight: the oldest waiting ones, e100 to
    // e199, are dropped and e200 to e699 stay.
    for (int i = 100; i < 700; ++i)
        logger->log("e" + std::to_string(i), {});
    EXPECT_EQ(logger->queuedRows(), 500);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !logger->isSending(); }));
    EXPECT_TRUE(timer()->isActive()); // the 8 s timer of the first row, else the 30 s retry
    // The 100 failed rows return to the front, making 600; this time the newest, e600 to e699, are
    // dropped to get back to 500.
    EXPECT_EQ(logger->queuedRows(), 500);

    QStringList sent;
    while (logger->queuedRows() > 0) {
        kick();
        sent << events(lastBatch());
    }
    // What survives both cuts, in order: e0 to e99, then e200 to e599.
    QStringList expected;
    for (int i = 0; i < 100; ++i)
        expected << QStringLiteral("e%1").arg(i);
    for (int i = 200; i < 600; ++i)
        expected << QStringLiteral("e%1").arg(i);
    EXPECT_EQ(sent, expected);
}

TEST_F(ClientDiagnosticsLoggerTest, ThreeClientErrorsInARowDisableIt)
{
    struct Case {
        const char* name;
        std::vector<int> statuses; // 0: the backend's own answer
        bool disabled;
    };
    // The count of client errors runs 1, 2, 3 in the first case; 1, 2, 2, 3 in the second, as the
    // 503 neither adds nor clears; and 1, 2, 0, 1, 2 in the third, which stays below three.
    const Case cases[] = {
        {"three 401s", {401, 401, 401}, true},
        {"a 503 between them does not reset", {401, 401, 503, 401}, true},
        {"a success between them does", {401, 401, 0, 401, 401}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new logger per case starts the error count at zero and the queue empty.
        logger = makeLogger([] { return QByteArray("\x01", 1); });
        for (const int status : c.statuses) {
            if (status != 0)
                backend.addFault("POST", kRows, Fault {.status = status, .body = "{}"});
            logger->log("app_launch", {});
            kick();
        }
        EXPECT_EQ(logger->isDisabled(), c.disabled);
        logger->log("app_launch", {});
        settle();
        EXPECT_EQ(logger->queuedRows() > 0, !c.disabled); // disabled: not even queued
    }
}

TEST(ClientDiagnosticsLoggerUnconfigured, QueuesAndSendsNothing)
{
    ClientDiagnosticsLogger logger(
        nullptr, nullptr, {SupabaseConfig(), [] { return QByteArray("\x01", 1); }});
    // 60 rows exceed the send threshold of 50, so a configured logger would have started a batch
    // here.
    for (int i = 0; i < 60; ++i)
        logger.log("app_launch", {});
    QCoreApplication::processEvents();
    EXPECT_EQ(logger.queuedRows(), 0);
    EXPECT_FALSE(logger.isSending());
}

// The three rows travel in one batch yet differ in user_id, so the id is fixed when a row is
// logged, not when it is sent.
TEST_F(ClientDiagnosticsLoggerTest, RowsCarryTheUserSignedInWhenTheyWereLogged)
{
    // The bus and the user manager are locals and die before the fixture's logger, which is why
    // the logger is reset by hand at the end.
    EventBus bus;
    UserManager users(&bus);
    logger->followSignedInUser(&bus, &users);
    logger->log("before_sign_in", {});
    bus.publish(UserLoggedInEvent {std::make_shared<User>(
        "user-7", "ana@clinic.invalid", "token", "tenant", "Clinic", std::vector<std::string> {}, "")});
    logger->log("signed_in", {});
    // The request to log out is enough to clear the id. The fixture's token stays set, so the rows
    // can still be sent.
    bus.publish(LogoutRequestedEvent {});
    logger->log("signed_out", {});
    kick();

    const QJsonArray rows = lastBatch();
    ASSERT_EQ(events(rows), (QStringList {"before_sign_in", "signed_in", "signed_out"}));
    EXPECT_FALSE(rows[0].toObject().contains(QStringLiteral("user_id")));
    EXPECT_EQ(rows[1]["user_id"].toString(), QStringLiteral("user-7"));
    EXPECT_FALSE(rows[2].toObject().contains(QStringLiteral("user_id")));
    logger.reset(); // unsubscribes while the bus lives
    bus.publish(UserLoggedInEvent {});
}
