/*
 * Checks over plain HTTP that the release bucket answers reads without key or bearer and refuses
 * an upload carrying the anonymous key. A package is put straight into the backend and fetched
 * through its public address; the attempted upload is then looked for in the backend itself.
 */
#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

using namespace testbackend;

namespace {

// Blocks until the reply finishes or five seconds have passed; without an HTTP answer the status
// is 0, which the missing attribute converts to. An empty key sends neither header.
std::pair<int, QByteArray> send(const QByteArray& method, const QString& url, const QByteArray& key = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request {QUrl(url)};
    if (!key.isEmpty()) {
        request.setRawHeader("apikey", key);
        request.setRawHeader("Authorization", "Bearer " + key);
    }
    QNetworkReply* reply
        = network.sendCustomRequest(request, method, method == "POST" ? QByteArray("zip") : QByteArray());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return {status, body};
}

} // namespace

// Release packages are fetched by the updater without key or bearer; only a
// signed-in user could put one there.
TEST(UpdaterSchema, ReleasePackagesArePublicToReadButNotToWrite)
{
    TestBackend backend;
    ASSERT_NE(backend.start(), 0);
    installClinicSchema(backend);
    backend.putObject(QStringLiteral("releases"), QStringLiteral("Ortivex-1.6.0.zip"), "PK\x03\x04");
    const QString object
        = backend.baseUrl() + QStringLiteral("/storage/v1/object/public/releases/Ortivex-1.6.0.zip");

    const auto [status, body] = send("GET", object);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, QByteArray("PK\x03\x04"));
    EXPECT_NE(send("GET", object + QStringLiteral(".missing")).first, 200);

    const auto [upload, why] = send("POST",
        backend.baseUrl() + QStringLiteral("/storage/v1/object/releases/evil.zip"), backend.anonKey());
    EXPECT_NE(upload, 200) << why.constData();
    // The status alone would not show that nothing was kept: a stored upload would hold the three
    // bytes "zip" and differ from the empty array.
    EXPECT_EQ(backend.object(QStringLiteral("releases"), QStringLiteral("evil.zip")), QByteArray());
}
