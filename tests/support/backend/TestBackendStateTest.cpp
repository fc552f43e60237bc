// The test backend's program as a tester runs it: its state file keeps keys,
// sessions and the demo password across a restart, and faults can be queued
// into the running server from the command line and its control address.
#include "TestBackend.h"
#include "support/BackendProcess.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace {

using testsupport::BackendProcess;

// Both members are copies taken while the reply still exists, so an answer stays usable after
// programExchange has destroyed its network objects.
struct ProgramAnswer {
    int status = 0;
    QByteArray body;
};

/// Sends one request and waits for its answer (status 0: none came).
ProgramAnswer programExchange(const QByteArray& method, const QString& url, const QByteArray& body = {},
    const QByteArray& apiKey = {}, const QByteArray& bearer = {})
{
    // Each call has its own manager, so no connection or cookie carries over to the next request.
    // It is declared before the reply, which is therefore destroyed first; the other way round,
    // the manager would delete its child reply and the unique_ptr would delete it again.
    QNetworkAccessManager network;
    QNetworkRequest request {QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // An empty key or bearer leaves its header out altogether, as in the calls to the control
    // address, which pass neither.
    if (!apiKey.isEmpty())
        request.setRawHeader("apikey", apiKey);
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer);
    // Shorter than the 10 s wait below, so a server that goes silent makes the reply finish with
    // an error while the loop is still waiting.
    request.setTransferTimeout(5000);
    // Qt 6 follows redirects by default; with the manual policy a 307 comes back as the answer
    // itself, which the redirect check below relies on.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
    testsupport::processEventsUntil([&] { return reply->isFinished(); }, 10000);
    // Without an HTTP answer the attribute is an invalid QVariant, which toInt turns into 0. Error
    // answers such as 503 still give their status and body.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// Returns what follows "key=" on the first output line that starts with it, or a null string. The
// "=" is part of the match, so key "A" skips "AB=1" and takes "x=y" from "A=x=y".
QString printedValue(const BackendProcess& process, const QString& key)
{
    for (const QString& line : process.output().split(u'\n'))
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    return {};
}

QStringList demoSeedFiles()
{
    return BackendProcess::demoSeeds(QStringLiteral(ORTIVEX_TEST_BACKEND_SEEDS));
}

} // namespace

TEST(TestBackendProgram, ItsStateFileKeepsKeysSessionsAndTheDemoPasswordAcrossARestart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString state = folder.filePath("state.json");
    QString anonKey;
    QString password;
    // These outlive the block below because the second process is compared with what the first one
    // gave out.
    QJsonObject session;
    {
        BackendProcess first(QStringLiteral(ORTIVEX_TEST_BACKEND_EXE), demoSeedFiles(), {"--state", state});
        ASSERT_TRUE(first.isValid()) << first.output().toStdString();
        anonKey = first.anonKey();
        password = first.password();
        // Nobody is signed in yet, so the anonymous key serves as both apikey and bearer.
        const ProgramAnswer signIn = programExchange("POST", first.baseUrl() + "/auth/v1/token?grant_type=password",
            QJsonDocument(QJsonObject {{"email", first.account()}, {"password", password}}).toJson(),
            anonKey.toUtf8(), anonKey.toUtf8());
        ASSERT_EQ(signIn.status, 200) << signIn.body.constData();
        session = QJsonDocument::fromJson(signIn.body).object();
    } // SIGTERM: the state is written
    ASSERT_TRUE(QFile::exists(state));
    // The mask keeps only the two read bits: mode 0600 gives 0, while 0640 leaves ReadGroup set
    // and fails.
    EXPECT_EQ(QFile::permissions(state) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0)
        << "it holds the token secret";

    BackendProcess second(QStringLiteral(ORTIVEX_TEST_BACKEND_EXE), demoSeedFiles(), {"--state", state});
    ASSERT_TRUE(second.isValid()) << second.output().toStdString();
    EXPECT_EQ(second.anonKey(), anonKey);
    EXPECT_EQ(second.password(), password);
    // This token was signed by the first process, so the second accepts it only with the same
    // secret and session restored.
    const QByteArray access = session.value("access_token").toString().toUtf8();
    EXPECT_EQ(programExchange("GET", second.baseUrl() + "/rest/v1/patients?select=id", {}, anonKey.toUtf8(), access).status,
        200)
        << "an access token of before the restart";
    // The refresh token was not used in the first run, so this is its first exchange.
    const ProgramAnswer refresh = programExchange("POST", second.baseUrl() + "/auth/v1/token?grant_type=refresh_token",
        QJsonDocument(QJsonObject {{"refresh_token", session.value("refresh_token")}}).toJson(),
        anonKey.toUtf8(), anonKey.toUtf8());
    EXPECT_EQ(refresh.status, 200) << refresh.body.constData();
}

TEST(TestBackendProgram, FaultsAreQueuedAtStartAndThroughItsLoopbackControlAddress)
{
    // Control port 0 lets the system choose a free port, so the address has to be read from the
    // program's output. The fault names no count and so applies to one request: the first sign-in
    // gets 503, the second 200.
    BackendProcess server(QStringLiteral(ORTIVEX_TEST_BACKEND_EXE), demoSeedFiles(),
        {"--control-port", "0", "--fault", R"({"method":"POST","path":"/auth/v1/token","status":503})"});
    ASSERT_TRUE(server.isValid()) << server.output().toStdString();
    const QString control = printedValue(server, QStringLiteral("ORTIVEX_TEST_BACKEND_CONTROL"));
    ASSERT_TRUE(control.startsWith(QLatin1String("http://127.0.0.1:"))) << control.toStdString();
    const QByteArray key = server.anonKey().toUtf8();
    const QByteArray grant
        = QJsonDocument(QJsonObject {{"email", server.account()}, {"password", server.password()}}).toJson();
    const QString tokenUrl = server.baseUrl() + "/auth/v1/token?grant_type=password";
    EXPECT_EQ(programExchange("POST", tokenUrl, grant, key, key).status, 503) << "the fault given at start";
    EXPECT_EQ(programExchange("POST", tokenUrl, grant, key, key).status, 200);

    // The path is a prefix and no method is given, so any request below /rest/v1/ uses up one of
    // the two failures; the third read shows that the queue is empty again.
    EXPECT_EQ(programExchange("POST", control + "/faults", R"({"path":"/rest/v1/","status":500,"count":2})").status, 204);
    const QString read = server.baseUrl() + "/rest/v1/patients?select=id";
    EXPECT_EQ(programExchange("GET", read, {}, key, key).status, 500);
    EXPECT_EQ(programExchange("GET", read, {}, key, key).status, 500);
    EXPECT_NE(programExchange("GET", read, {}, key, key).status, 500);

    // A redirect elsewhere, as a hostile proxy answers.
    EXPECT_EQ(programExchange("POST", control + "/faults",
                  R"({"path":"/rest/v1/","status":307,"headers":{"Location":"http://127.0.0.1:9/x"}})")
                  .status,
        204);
    EXPECT_EQ(programExchange("GET", read, {}, key, key).status, 307) << "not followed by this plain client";

    // The faults are deleted before any of the five is used, so a 500 on the next read could only
    // come from a queue that was not cleared.
    EXPECT_EQ(programExchange("POST", control + "/faults", R"({"path":"/rest/v1/","status":500,"count":5})").status, 204);
    EXPECT_EQ(programExchange("DELETE", control + "/faults").status, 204);
    EXPECT_NE(programExchange("GET", read, {}, key, key).status, 500) << "cleared";

    // In turn: not an object, no path, an unknown member, and a count below one. Refusing the
    // unknown member keeps a misspelt fault from being queued with that setting silently ignored.
    for (const QByteArray& refused : {QByteArray("[]"), QByteArray(R"({"status":500})"),
             QByteArray(R"({"path":"/x","stal":true})"), QByteArray(R"({"path":"/x","count":0})")})
        EXPECT_EQ(programExchange("POST", control + "/faults", refused).status, 400) << refused.constData();
}
