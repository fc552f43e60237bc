/*
 * Checks over real HTTP which uploads and rows the client-log bucket and tables accept, and what
 * is left in the backend afterwards. Each test gets a fresh backend with the whole clinic schema
 * installed and listening, sends requests through post(), and then reads the stored objects or
 * rows straight from the backend object. The tests begin with the anonymous key, go on to a token
 * issued for a new user, and end by repeating a write that must not take effect twice.
 */
#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

using namespace testbackend;

namespace {

/// The rules of the client-log bucket and tables, over real HTTP.
class ClientLogsSchemaTest : public testing::Test {
protected:
    TestBackend backend;
    // Declared after the backend, so it is destroyed first and the server outlives its client.
    QNetworkAccessManager network;

    void SetUp() override
    {
        installClinicSchema(backend);
        // A zero ends SetUp with a fatal failure, and the test body is then skipped instead of
        // running into requests that cannot connect.
        ASSERT_NE(backend.start(), 0);
    }

    /// Status and body of one POST; `bearer` empty: the anonymous key.
    std::pair<int, QByteArray> post(const QString& path, const QByteArray& body,
        const QByteArray& bearer = {}, const QByteArray& upsert = "false")
    {
        QNetworkRequest request(QUrl(backend.baseUrl() + path));
        request.setRawHeader("apikey", backend.anonKey());
        request.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? backend.anonKey() : bearer));
        request.setRawHeader("x-upsert", upsert);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply* reply = network.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // If no answer comes within five seconds the loop ends anyway. The status attribute is
        // then unset and reads as 0, so the caller's expectation fails instead of the test
        // hanging.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return {status, answer};
    }
};

} // namespace

TEST_F(ClientLogsSchemaTest, SignedInUploadsCreateButNeverReplaceLogObjects)
{
    const QString object = QStringLiteral("/storage/v1/object/client-logs/dev-1/2025-03-14/a.enc");
    const QString path = QStringLiteral("dev-1/2025-03-14/a.enc");
    EXPECT_EQ(post(object, "sealed").first, 400); // the anonymous key uploads nothing
    EXPECT_EQ(backend.object(QStringLiteral("client-logs"), path), QByteArray());

    const QString userId = backend.addUser(QStringLiteral("a@clinic.invalid"), QStringLiteral("pw"));
    const QByteArray token = backend.issueAccessToken(userId);
    EXPECT_EQ(post(object, "sealed", token).first, 200);
    EXPECT_EQ(backend.object(QStringLiteral("client-logs"), path), "sealed");
    EXPECT_EQ(backend.objectOwner(QStringLiteral("client-logs"), path), userId);
    const auto again = post(object, "other", token);
    EXPECT_EQ(again.first, 400);
    EXPECT_TRUE(again.second.contains("Duplicate"));
    // The x-upsert header asks for a replacement here; the object read on the next line must still
    // hold the first body.
    EXPECT_EQ(post(object, "other", token, "true").first, 400); // never replaced
    EXPECT_EQ(backend.object(QStringLiteral("client-logs"), path), "sealed");
    // Other buckets want a signed-in user too.
    backend.addBucket(QStringLiteral("private"));
    EXPECT_EQ(post(QStringLiteral("/storage/v1/object/private/x"), "x").first, 400);
    EXPECT_EQ(backend.object(QStringLiteral("private"), QStringLiteral("x")), QByteArray());
}

TEST_F(ClientLogsSchemaTest, DiagnosticsAndTelemetryRowsAreTheSignedInUsersOwn)
{
    // The row names neither a user nor a clinic, so this also shows that a signed-in user may
    // leave user_id out.
    const QByteArray row = R"([{"device_id":"d","event_type":"app_launch","severity":"info"}])";
    EXPECT_EQ(post(QStringLiteral("/rest/v1/client_logs"), row).first, 403); // anonymous
    EXPECT_EQ(backend.rows(QStringLiteral("client_logs")).size(), 0);

    const QString userId = backend.addUser(QStringLiteral("a@clinic.invalid"), QStringLiteral("pw"));
    const QByteArray token = backend.issueAccessToken(userId);
    EXPECT_EQ(post(QStringLiteral("/rest/v1/client_logs"), row, token).first, 201);
    EXPECT_EQ(backend.rows(QStringLiteral("client_logs")).size(), 1);
    // Telemetry goes by the own-row rule on user_id, so unlike the row above this one has to name
    // the user.
    const QByteArray own = QJsonDocument(
        QJsonArray {QJsonObject {{"user_id", userId}, {"session_id", "s"}, {"event_type", "app_launch"},
            {"client_event_id",
                "c-1"}}}).toJson(QJsonDocument::Compact);
    EXPECT_GE(post(QStringLiteral("/rest/v1/user_events"), own).first, 400); // anonymous
    EXPECT_EQ(post(QStringLiteral("/rest/v1/user_events"), own, token).first, 201);
    // The same bytes went through one line earlier, so the 409 can come from the repeated
    // client_event_id alone; the row count below stays at 1.
    EXPECT_EQ(post(QStringLiteral("/rest/v1/user_events"), own, token).first, 409); // same client event id
    EXPECT_EQ(backend.rows(QStringLiteral("user_events")).size(), 1);
}
