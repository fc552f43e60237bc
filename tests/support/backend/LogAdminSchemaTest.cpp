/*
 * Checks who may ask whether they are a platform administrator, who may fetch the log key, and
 * that the tables behind both give nothing away. SetUp starts a backend with the clinic schema and
 * creates two users, of whom one is seeded into platform_admins. The single test then moves
 * through states in a fixed order: no key stored, key stored, and at last the clock moved on so
 * that the tokens issued at its start have expired.
 */
#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

using namespace testbackend;

/// The administrators' procedures and the tables behind them, over real HTTP.
class LogAdminSchemaTest : public testing::Test {
protected:
    TestBackend backend;
    QNetworkAccessManager network;
    QString adminId;
    QString userId;

    void SetUp() override
    {
        installClinicSchema(backend);
        ASSERT_NE(backend.start(), 0);
        adminId = backend.addUser(QStringLiteral("admin@logs.test"), QStringLiteral("pw"));
        userId = backend.addUser(QStringLiteral("user@logs.test"), QStringLiteral("pw"));
        // Seeded directly because platform_admins has no writer through the API. The second user
        // stays out of the list and serves as the counterexample.
        backend.seedRows(QStringLiteral("platform_admins"), QJsonArray {QJsonObject {{"user_id", adminId}}});
    }

    std::pair<int, QByteArray> request(
        const QByteArray& method, const QString& path, const QByteArray& bearer)
    {
        QNetworkRequest r(QUrl(backend.baseUrl() + path));
        r.setRawHeader("apikey", backend.anonKey());
        r.setRawHeader("Authorization", "Bearer " + bearer);
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Methods other than GET are sent as a POST with an empty JSON object, which is enough for
        // procedures that take no arguments.
        QNetworkReply* reply = method == "GET" ? network.get(r) : network.post(r, QByteArrayLiteral("{}"));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Gives up after five seconds; the status then reads as 0 and matches none of the expected
        // codes.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return {status, body};
    }
};

TEST_F(LogAdminSchemaTest, AdministratorAndKeyProcedures)
{
    const QByteArray admin = backend.issueAccessToken(adminId);
    const QByteArray user = backend.issueAccessToken(userId);
    const QString isAdmin = QStringLiteral("/rest/v1/rpc/platform_yoneticisi_mi");
    const QString key = QStringLiteral("/rest/v1/rpc/log_ozel_anahtari");

    EXPECT_EQ(request("POST", isAdmin, admin), (std::pair<int, QByteArray> {200, "true"}));
    EXPECT_EQ(request("POST", isAdmin, user), (std::pair<int, QByteArray> {200, "false"}));
    EXPECT_EQ(request("POST", isAdmin, backend.anonKey()), (std::pair<int, QByteArray> {200, "false"}));

    // This has to run before the key is seeded below, since the P0002 answer depends on an empty
    // table.
    const auto noKey = request("POST", key, admin);
    EXPECT_EQ(noKey.first, 400);
    EXPECT_TRUE(noKey.second.contains("P0002"));
    const QString hex = QStringLiteral("7587fc9e6a2774dae2bd3a9c09b196acd9dd044d3213244a18b84aebfb886f7f");
    backend.seedRows(QStringLiteral("log_private_keys"), QJsonArray {QJsonObject {{"private_key", hex}}});
    // The body is the bare JSON string, so the 64 digits arrive between double quotes with no
    // object around them.
    EXPECT_EQ(request("POST", key, admin), (std::pair<int, QByteArray> {200, "\"" + hex.toLatin1() + "\""}));
    const auto refused = request("POST", key, user);
    EXPECT_EQ(refused.first, 403);
    EXPECT_TRUE(refused.second.contains("42501"));

    // The key is never readable through the tables, not even by an administrator.
    const auto table = request("GET", QStringLiteral("/rest/v1/log_private_keys?select=*"), admin);
    // The status is left open, and only the absence of the key in the body counts. The body is
    // printed on failure.
    EXPECT_FALSE(table.second.contains(hex.toLatin1())) << table.second.toStdString();
    const auto admins = request("GET", QStringLiteral("/rest/v1/platform_admins?select=*"), user);
    EXPECT_FALSE(admins.second.contains(adminId.toLatin1()));

    // Two hours on, the administrator's token from the start of the test is out of date, and the
    // same call that returned the key now gives 401.
    backend.advanceClock(7200);
    const auto expired = request("POST", key, admin);
    EXPECT_EQ(expired.first, 401);
    EXPECT_TRUE(expired.second.contains("JWT expired"));
}
