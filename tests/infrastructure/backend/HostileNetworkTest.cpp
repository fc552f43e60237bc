// The backend client on a broken or hostile network, through the program's
// own client code: the request rules (secure origin, same-origin redirects,
// answer size limits, time-outs, the program's own sentences), sessions that
// outlive outages and expired tokens, and storage that never takes a wrong
// file or writes a record twice. Servers are the local test backend and small
// hostile ones, all on 127.0.0.1.
#include "infrastructure/backend/BackendRequest.h"

#include "ClinicSchema.h"
#include "InMemoryKeychain.h"
#include "TestBackend.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/AuthManagerImpl.h"
#include "infrastructure/backend/StorageManagerImpl.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/StorageEvents.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"
#include "ui/components/dialogs/MeshRecordEvents.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A named namespace: the unity build joins this file with its neighbours.
namespace hostilenetwork {

using testbackend::Fault;
using testbackend::TestBackend;
using testsupport::EventRecorder;

const QString kEmail = QStringLiteral("doc@clinic.invalid");
const QString kPassword = QStringLiteral("correct horse");
const QString kTokenPath = QStringLiteral("/auth/v1/token");
const QString kUploadPrefix = QStringLiteral("/storage/v1/object/mesh-uploads/");
const QString kSignPrefix = QStringLiteral("/storage/v1/object/sign/");
const QString kUploadsTable = QStringLiteral("/rest/v1/mesh_uploads");
// Uploads, listings and the download test's object path share this one patient, so a listing asks
// for the same patient the uploads were made under.
const std::string kPatient = "a3d51f02-8c4e-4b7a-9f16-2e0c7b9d4a01";

// Expected messages go through the same lookup as the program's own, so the comparisons do not
// depend on the language in use.
std::string text(const char* key)
{
    return Lang::tr(key).toStdString();
}

// Gives the digest as lowercase hex, 32 characters, the form seedRecord puts into a record's
// file_hash.
QByteArray md5Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

/// A server on 127.0.0.1 that answers every request 200 with a body that
/// never ends, chunked, or with a declared length it never reaches; counts
/// the bytes of body it wrote.
class EndlessServer : public QObject {
public:
    // A negative length selects the chunked answer; zero or more is sent as the Content-Length.
    explicit EndlessServer(qint64 declaredLength = -1)
        : m_declaredLength(declaredLength)
    {
        // Port 0 lets the system pick a free port, which baseUrl() reads back, so servers of
        // several tests cannot collide.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, hence the loop.
            // The inner lambda has the socket as its context, so it is disconnected when the
            // socket is deleted.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    qint64 sent() const { return m_sent; }

private:
    // Starts the answer once per socket. A request can arrive in several pieces, each with its own
    // readyRead; the "answering" property keeps a later piece from writing a second head into the
    // middle of the body.
    void answer(QTcpSocket* socket)
    {
        socket->readAll();
        if (socket->property("answering").toBool())
            return;
        socket->setProperty("answering", true);
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        head += m_declaredLength >= 0 ? "Content-Length: " + QByteArray::number(m_declaredLength) + "\r\n\r\n"
                                      : QByteArray("Transfer-Encoding: chunked\r\n\r\n");
        socket->write(head);
        // Each time the socket has passed some bytes on, feed() tops it up again. This is what
        // makes the body endless without a timer or a thread.
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        feed(socket);
    }
    // Fills the socket's buffer up to a mark and returns, so the event loop can run and the
    // client, in the same thread, can read. Without the 512 KiB bound the loop would queue data
    // for as long as the connection stood and never let go.
    void feed(QTcpSocket* socket)
    {
        const QByteArray chunk(64 * 1024, ' ');
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 512 * 1024) {
            // With a declared length the blanks go out raw. Chunked, each block is framed by its
            // size in hex: 65536 bytes are sent as "10000", the data and a line end. The zero-size
            // chunk that would end the body is never written.
            if (m_declaredLength >= 0)
                socket->write(chunk);
            else
                socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            // Counts the payload as it is queued, without the chunk framing.
            m_sent += chunk.size();
        }
    }

    QTcpServer m_server;
    qint64 m_declaredLength = -1;
    // A total over all connections to this server; it is not reset between requests.
    qint64 m_sent = 0;
};

/// The real authentication client, user manager and storage client on one
/// bus against the local test backend, with the events they publish
/// recorded; short time-outs.
class HostileNetwork : public ::testing::Test {
protected:
    // The order matters: the schema is installed before the server starts, the account's id is
    // needed for the membership row, and connectTo() comes last because it needs the running
    // backend's address and key. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        backend = std::make_unique<TestBackend>();
        testbackend::installClinicSchema(*backend);
        ASSERT_NE(backend->start(), 0);
        userId = backend->addUser(kEmail, kPassword);
        backend->setRows(QStringLiteral("ops_tenants"),
            {QJsonObject {{"id", "t-1"}, {"ad", "Klinik"}, {"abonelik", "aktif"}}});
        backend->setRows(QStringLiteral("ops_uyelikler"),
            {QJsonObject {{"tenant_id", "t-1"}, {"user_id", userId}, {"roller", QJsonArray {"doktor"}},
                {"aktif", true}, {"created_at", "2026-01-01T10:00:00Z"}}});
        // These subscriptions belong to the bus and not to a client, so the counts carry on when
        // connectTo() replaces the clients. Tests therefore compare with an earlier count or clear
        // the list first.
        bus.subscribe<UserLoggedInEvent>([this](UserLoggedInEvent&) { ++signedIn; });
        bus.subscribe<LoginFailedEvent>([this](LoginFailedEvent& e) { failures.push_back(e.message); });
        bus.subscribe<SessionEndedEvent>([this](SessionEndedEvent&) { ++sessionsEnded; });
        bus.subscribe<AuthTokenRefreshedEvent>([this](AuthTokenRefreshedEvent&) { ++refreshed; });
        bus.subscribe<OverlayHintRequestedEvent>([this](OverlayHintRequestedEvent& e) { hints.push_back(e.text); });
        recorder.watch<MeshUploadedEvent>("uploaded")
            .watch<MeshRecordsReceivedEvent>("records")
            .watch<MeshDownloadedEvent>("downloaded");
        connectTo(backend->baseUrl());
    }

    /// A new authentication and storage client for `baseUrl`, whose
    /// requests time out after `timeoutMs` without progress.
    void connectTo(const QString& baseUrl, int timeoutMs = 400)
    {
        // The storage client holds a plain pointer to the authentication client, so it goes first
        // and is built last.
        storage.reset();
        auth.reset();
        // The key is the test backend's even when `baseUrl` names another server, so `backend`
        // must exist whenever this is called.
        const SupabaseConfig config(baseUrl, backend->anonKey());
        // The clock is read through the fixture's member at each call, so a test moves the
        // client's time by assigning `clock`. The keychain is shared too: what an earlier client
        // stored is still there for the next.
        AuthClientSeams seams {config, keychain, [this] { return clock; }, timeoutMs};
        seams.signInTimeoutMs = timeoutMs;
        auth = std::make_unique<AuthManagerImpl>(&bus, nullptr, seams);
        StorageClientSeams storageSeams {config, 3000, 20, 20};
        storageSeams.transferTimeoutMs = timeoutMs;
        storage = std::make_unique<StorageManagerImpl>(&bus, auth.get(), &users, nullptr, storageSeams);
        // The helpers below speak to the storage client through the bus alone, so it has to be
        // subscribed before any of them publishes.
        storage->subscribeToEvents();
    }

    /// Signs in and waits for the one outcome; false when none came.
    bool signIn()
    {
        // Success and failure are summed because either one ends the wait. True therefore means
        // only that an outcome came, and callers go on to check `signedIn` or `failures`. After
        // one refused sign-in the sum is 1, and the next call waits for 2.
        const std::size_t before = signedIn + failures.size();
        auth->login(kEmail.toStdString(), kPassword.toStdString());
        return testsupport::processEventsUntil([&] { return signedIn + failures.size() > before; }, 10000);
    }

    // Waits until `count` events of this type have been recorded since the test began, and returns
    // that one, not the newest: a count of 3 gives all[2]. On a time-out the test is marked as
    // failed, but a default-made event is returned so that the caller never indexes past the end.
    template <typename E> E awaitEvent(std::size_t count, int timeoutMs = 10000)
    {
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return recorder.count<E>() >= count; }, timeoutMs))
            << "no " << typeid(E).name();
        const std::vector<E> all = recorder.all<E>();
        return all.size() >= count ? all[count - 1] : E {};
    }

    // Replaces a file of the same name. The bytes are flushed when `file` is closed on leaving the
    // function, so the returned path can be read at once.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // A file that cannot be opened reads as empty, so a comparison with expected content fails
    // instead of stopping the test.
    QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The count is taken before publishing, since the answer may be recorded while publish() is
    // still running; counted afterwards, such an answer would be missed and the wait would time
    // out. listing() and download() follow the same order.
    MeshUploadedEvent upload(const QString& path, const std::string& name)
    {
        const std::size_t before = recorder.count<MeshUploadedEvent>();
        bus.publish(MeshUploadRequestedEvent {path.toStdString(), name, {}, 0, kPatient, "head_scan"});
        return awaitEvent<MeshUploadedEvent>(before + 1);
    }

    MeshRecordsReceivedEvent listing()
    {
        const std::size_t before = recorder.count<MeshRecordsReceivedEvent>();
        bus.publish(FetchMeshRecordsRequestedEvent {kPatient, {}});
        return awaitEvent<MeshRecordsReceivedEvent>(before + 1);
    }

    // `object` is the path in the storage bucket and `local` the target file. The record id is
    // passed separately, so a test can pair an existing object with an unknown record.
    MeshDownloadedEvent download(const std::string& recordId, const QString& object, const QString& local)
    {
        const std::size_t before = recorder.count<MeshDownloadedEvent>();
        bus.publish(MeshDownloadRequestedEvent {object.toStdString(), recordId, local.toStdString(), 0});
        return awaitEvent<MeshDownloadedEvent>(before + 1);
    }

    /// An upload record of the user for `bytes` at `object`.
    void seedRecord(const QString& id, const QString& object, const QByteArray& bytes)
    {
        // Writes the table row only; the stored object is put separately. Size and hash come from
        // `bytes`, so a test makes a mismatch by storing something else at `object`. The file name
        // is the path's last section: "u/p/head.ply" gives "head.ply".
        backend->seedRows("mesh_uploads",
            {QJsonObject {{"id", id}, {"user_id", userId}, {"storage_path", object},
                {"file_name", object.section('/', -1)}, {"file_size", bytes.size()},
                {"file_hash", QString::fromLatin1(md5Hex(bytes))}}});
    }

    static void settle(int ms = 300)
    {
        testsupport::processEventsUntil([] { return false; }, ms);
    }

    QTemporaryDir folder;
    std::unique_ptr<TestBackend> backend;
    QString userId;
    // Declared ahead of the user manager, the recorder and both clients. Members are destroyed in
    // reverse order, so the bus outlives everything here that was given its address.
    EventBus bus;
    UserManager users {&bus};
    EventRecorder recorder {bus};
    std::shared_ptr<testsupport::InMemoryKeychain> keychain = std::make_shared<testsupport::InMemoryKeychain>();
    // Stands still until a test assigns it, so no refresh falls due merely because a test runs
    // slowly.
    qint64 clock = 2'000'000'000;
    std::unique_ptr<AuthManagerImpl> auth;
    std::unique_ptr<StorageManagerImpl> storage;
    std::size_t signedIn = 0;
    std::vector<std::string> failures;
    int sessionsEnded = 0;
    int refreshed = 0;
    std::vector<std::string> hints;
};

TEST(BackendRequestRules, CredentialsGoOnlyToASecureOrigin)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://clinic.example.invalid", true},
        {"https://10.1.2.3:8443/rest/v1", true},
        {"http://127.0.0.1:5000", true},
        {"http://127.44.0.9", true},
        {"http://localhost:80", true},
        {"http://[::1]:9000", true},
        {"http://clinic.example.invalid", false},
        {"http://10.1.2.3", false},
        {"http://0.0.0.0:1", false},
        {"http://127.0.0.1.example.invalid", false},
        {"ftp://127.0.0.1", false},
        {"", false},
    };
    for (const auto& [url, secure] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(backendrequest::isSecureOrigin(QUrl(QString::fromLatin1(url))), secure);
        // The last argument is 0, yet a secure request is expected to carry the default time-out
        // below: to Qt a transfer time-out of 0 means none at all, and a stalled server would hold
        // the request for good.
        const QNetworkRequest request
            = backendrequest::jsonRequest(QUrl(QString::fromLatin1(url)), "key", "token", 0);
        // For an insecure address a request object is still returned, but it carries neither the
        // token nor the key.
        EXPECT_EQ(request.hasRawHeader("Authorization"), secure);
        EXPECT_EQ(request.hasRawHeader("apikey"), secure);
        if (secure) {
            EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                int(QNetworkRequest::SameOriginRedirectPolicy));
            EXPECT_EQ(request.transferTimeout(), backendrequest::kDefaultTransferTimeoutMs);
        }
    }
}

TEST_F(HostileNetwork, AnAddressThatIsNeitherHttpsNorLoopbackGetsNoCredentialAtAll)
{
    // 0.0.0.0 is no loopback address, yet reaches this machine only: were
    // anything sent, the closed port would refuse it (another message).
    const QString insecure = QStringLiteral("http://0.0.0.0:%1").arg(QUrl(TestBackend::closedPortUrl()).port());
    connectTo(insecure);
    // True here only says that the failure arrived; the next lines check which one it was.
    ASSERT_TRUE(signIn());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], text("sys_net_insecure_address"));

    // Signing in is impossible at this address, so the user is made by hand with a token the
    // backend really issued. The storage client then has a credential it could send, and the
    // refusals below are about the address and not about a missing user.
    UserLoggedInEvent login {std::make_shared<User>(userId.toStdString(), kEmail.toStdString(),
        backend->issueAccessToken(userId).toStdString(), "t-1", "Klinik", std::vector<std::string> {"doktor"}, "")};
    users.handleUserLoggedIn(login);
    EXPECT_EQ(listing().errorMessage, text("sys_net_insecure_address"));
    const MeshUploadedEvent uploaded = upload(writeFile("a.ply", "ply"), "a.ply");
    EXPECT_FALSE(uploaded.success);
    // One attempt: an insecure address is not tried again, while the time-outs in the
    // stalled-server test are reported after three.
    EXPECT_EQ(uploaded.errorMessage, "Upload failed after 1 attempt: " + text("sys_net_insecure_address"));
}

TEST_F(HostileNetwork, ARedirectToAnotherOriginIsRefusedAndNothingReachesIt)
{
    // A complete backend and not a closed port, so that a request that did follow the redirect
    // would be answered and show up in requests().
    TestBackend stranger;
    testbackend::installClinicSchema(stranger);
    ASSERT_NE(stranger.start(), 0);
    const auto redirectTo = [](const QString& url) {
        // Status 307 keeps the method and the body, so a client that followed it would post the
        // password again to the new address.
        return Fault {307, {}, {{"Location", url.toUtf8()}}};
    };
    backend->addFault(
        "POST", kTokenPath, redirectTo(stranger.baseUrl() + "/auth/v1/token?grant_type=password"));
    ASSERT_TRUE(signIn());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], text("sys_net_redirect_refused"));
    EXPECT_TRUE(stranger.requests().isEmpty()) << "neither the password nor the key went there";

    // The fault served one request, so this sign-in reaches the real token endpoint and gives the
    // listing below an access token to protect.
    ASSERT_TRUE(signIn());
    ASSERT_EQ(signedIn, 1u);
    backend->addFault("GET", kUploadsTable, redirectTo(stranger.baseUrl() + "/rest/v1/mesh_uploads"));
    EXPECT_EQ(listing().errorMessage, text("sys_net_redirect_refused"));
    EXPECT_TRUE(stranger.requests().isEmpty()) << "nor the access token";

    // A redirect within the origin is followed, with its headers.
    seedRecord("r-1", userId + "/a.ply", "ply");
    // The target is the same table on the same origin. The fault is used up by the first request,
    // so the redirected one gets the real rows.
    backend->addFault("GET", kUploadsTable,
        redirectTo(backend->baseUrl() + "/rest/v1/mesh_uploads?user_id=eq." + userId + "&select=*"));
    const MeshRecordsReceivedEvent followed = listing();
    EXPECT_TRUE(followed.success) << followed.errorMessage;
    EXPECT_EQ(followed.records.size(), 1u);
}

TEST_F(HostileNetwork, AnEndlessOrOversizedAnswerIsAbortedUnderItsLimit)
{
    // The first round is chunked and gives no length, so the client can only count what arrives.
    // The second declares ten billion bytes, more than 32 bits hold, and can be refused from the
    // header alone.
    for (const qint64 declared : {qint64(-1), qint64(10'000'000'000)}) {
        SCOPED_TRACE(declared);
        EndlessServer endless(declared);

        // A backend client's reply ends, too large, instead of reading for
        // ever, and never holds more than its limit and the read-ahead
        // allowance, however fast loopback delivers: the default JSON limit
        // and a small one.
        for (const qint64 limit : {backendrequest::kJsonAnswerLimit, qint64(100'000)}) {
            SCOPED_TRACE(limit);
            backendrequest::BackendNetwork network;
            QNetworkRequest request
                = backendrequest::jsonRequest(QUrl(endless.baseUrl() + "/rest/v1/patients"), "key", "token");
            // The default limit is tested by leaving the attribute unset, not by setting it to the
            // same number.
            if (limit != backendrequest::kJsonAnswerLimit)
                request.setAttribute(backendrequest::kAnswerLimitAttribute, limit);
            std::unique_ptr<QNetworkReply> reply(network.get(request));
            // `taken` is the highest progress reported and `held` what lay unread in the reply as
            // it closed. Nothing in this test reads the reply, so its buffer is not drained before
            // `held` is measured.
            qint64 taken = 0;
            qint64 held = 0;
            QObject::connect(reply.get(), &QNetworkReply::downloadProgress,
                [&taken](qint64 received, qint64) { taken = std::max(taken, received); });
            // The limit aborts within a readyRead, ahead of any handler of the
            // test's; the reply still holds its bytes as it starts to close.
            QObject::connect(reply.get(), &QIODevice::aboutToClose,
                [&held, &reply] { held = std::max(held, reply->bytesAvailable()); });
            ASSERT_TRUE(testsupport::processEventsUntil([&] { return reply->isFinished(); }, 10000)) << held;
            EXPECT_EQ(backendrequest::failureOf(reply.get()), backendrequest::Failure::AnswerTooLarge);
            if (declared < 0) {
                // What the reply held when it was aborted: past the limit, and
                // no further than the read-ahead allowance.
                EXPECT_GT(held, limit);
                EXPECT_LE(held, limit + backendrequest::kReadAheadBytes);
                EXPECT_LE(taken, limit + backendrequest::kReadAheadBytes);
                EXPECT_GT(endless.sent(), held) << "the server sent more than was read";
            } else {
                EXPECT_EQ(taken, 0) << "a declared length past the limit ends it before any byte";
            }
        }

        // The sign-in says so in the program's words. (A flood on loopback
        // may hold the event loop longer than the short time-outs of the
        // other cases.)
        failures.clear();
        connectTo(endless.baseUrl(), 10000);
        ASSERT_TRUE(signIn());
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], text("sys_net_answer_too_large"));
    }
}

TEST_F(HostileNetwork, AStalledServerEndsTheSignInAndEveryStorageCallWithAMessage)
{
    // Stalls a single request, so the second sign-in below succeeds and the storage calls have a
    // session.
    backend->addFault("POST", kTokenPath, Fault {.stall = true});
    ASSERT_TRUE(signIn());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], text("sys_net_no_answer_in_time"));
    ASSERT_TRUE(signIn());
    ASSERT_EQ(signedIn, 1u);

    const std::string noAnswer = text("sys_net_no_answer_in_time");
    // Three stalls for three attempts; with fewer, the last attempt would get through and the
    // upload would succeed.
    backend->addFault("POST", kUploadPrefix, Fault {.stall = true, .count = 3});
    EXPECT_EQ(upload(writeFile("a.ply", "ply"), "a.ply").errorMessage, "Upload failed after 3 attempts: " + noAnswer);

    // Here the file itself is stored and only its record fails, which has a message of its own:
    // the user learns that the record was not saved, not that the upload failed.
    backend->addFault("POST", kUploadsTable, Fault {.stall = true, .count = 3});
    const MeshUploadedEvent unrecorded = upload(writeFile("b.ply", "ply"), "b.ply");
    EXPECT_FALSE(unrecorded.success);
    EXPECT_EQ(unrecorded.errorMessage, Lang::tr("sys_cloud_record_not_saved").arg(Lang::tr("sys_net_no_answer_in_time")).toStdString());

    // One stall is enough for the listing to report an error, as it is not repeated the way
    // uploads are.
    backend->addFault("GET", kUploadsTable, Fault {.stall = true});
    EXPECT_EQ(listing().errorMessage, noAnswer);

    const QString object = userId + "/c.ply";
    // Object and record agree, so the stall is the only thing that can make the downloads below
    // fail.
    backend->putObject("mesh-uploads", object, "ply");
    seedRecord("r-c", object, "ply");
    const std::string failedDownload
        = Lang::tr("sys_cloud_download_failed").arg(Lang::tr("sys_net_no_answer_in_time")).toStdString();
    // A download takes three requests in this order, and each row stalls one of them. Signing and
    // fetching share a path prefix and differ only in the method. A stalled signing is reported by
    // its own fixed sentence, the other two with the time-out as their reason.
    const struct {
        QByteArray method;
        QString path;
        std::string error;
    } stalls[] = {
        {"GET", kUploadsTable, failedDownload}, // the record's lookup
        {"POST", kSignPrefix, "Failed to get signed URL"}, // the signing
        {"GET", kSignPrefix, failedDownload}, // the signed download
    };
    for (const auto& stall : stalls) {
        SCOPED_TRACE(stall.method.toStdString() + " " + stall.path.toStdString());
        backend->addFault(stall.method, stall.path, Fault {.stall = true});
        const MeshDownloadedEvent done = download("r-c", object, folder.filePath("c.ply"));
        EXPECT_FALSE(done.success);
        EXPECT_EQ(done.errorMessage, stall.error);
        // Leaves no fault behind for the next row, which must get past the earlier steps to reach
        // its own.
        backend->clearFaults();
    }
}

TEST_F(HostileNetwork, AnExpiredTokenDuringAnUploadIsRefreshedOnceAndTheUploadRepeated)
{
    ASSERT_TRUE(signIn());
    ASSERT_EQ(signedIn, 1u);
    const std::string before = users.getCurrentUserAuthToken();
    // Only the server's clock moves. The client's `clock` stays, so it has no reason to refresh by
    // itself and learns of the expiry from the refused upload.
    backend->advanceClock(7200); // the access token has expired on the server's clock
    // Drops the sign-in's own request to the token path, which would otherwise be counted as a
    // second grant.
    backend->clearRequests();
    const MeshUploadedEvent done = upload(writeFile("a.ply", "ply"), "a.ply");
    EXPECT_TRUE(done.success) << done.errorMessage;
    EXPECT_EQ(refreshed, 1);
    EXPECT_NE(users.getCurrentUserAuthToken(), before);
    EXPECT_EQ(backend->requestsTo("POST", kTokenPath).size(), 1) << "one refresh grant";
    EXPECT_EQ(backend->requestsTo("POST", kUploadPrefix).size(), 2) << "the refused upload and its repeat";
    EXPECT_EQ(backend->rows("mesh_uploads").size(), 1);
    EXPECT_EQ(sessionsEnded, 0);

    // Refused as expired at the record: the same, one refresh and one repeat.
    backend->advanceClock(60); // the renewed token is another than the refused one
    backend->clearRequests();
    // Refuses one insert although the token is still good, so the refresh is set off by the answer
    // alone and the repeat is let through.
    backend->addFault("POST", kUploadsTable,
        Fault {.status = 401, .body = R"({"code":"PGRST301","message":"JWT expired"})"});
    const MeshUploadedEvent recorded = upload(writeFile("b.ply", "ply"), "b.ply");
    EXPECT_TRUE(recorded.success) << recorded.errorMessage;
    // The count runs on from the first half: one refresh there, one here.
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(backend->requestsTo("POST", kUploadsTable).size(), 2);
    EXPECT_EQ(backend->rows("mesh_uploads").size(), 2);
}

TEST_F(HostileNetwork, ABackendRestartKeepsTheSession)
{
    ASSERT_TRUE(signIn());
    ASSERT_EQ(signedIn, 1u);
    // The sign-in event may come before the session is stored, so the test waits for the entry
    // that it later expects to survive the outage.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return keychain->entry.has_value(); }));
    // Port, secrets and state have to be taken while the server still exists. The clients keep the
    // old address, so the restarted server must listen on the same port.
    const quint16 port = static_cast<quint16>(QUrl(backend->baseUrl()).port());
    const QJsonObject secrets = backend->secrets();
    const QJsonObject state = backend->state();
    backend.reset(); // the server goes away

    // The refresh meets nobody: the session stays and is tried again later.
    clock = auth->refreshDueAt();
    auth->onRefreshTimer();
    // A failed refresh publishes no event counted here, so the sign of its end is the new due
    // time: it differs from `clock` once the next try has been set.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return auth->refreshDueAt() != clock; }));
    EXPECT_TRUE(auth->holdsRefreshToken());
    EXPECT_TRUE(auth->holdsAccessToken());
    EXPECT_TRUE(users.isLoggedIn());
    EXPECT_TRUE(keychain->entry);
    EXPECT_EQ(sessionsEnded, 0);
    EXPECT_TRUE(failures.empty());
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0], text("sys_auth_offline_session_kept"));

    // Back with what it kept: the same keys, sessions and rows.
    backend = std::make_unique<TestBackend>();
    testbackend::installClinicSchema(*backend);
    ASSERT_TRUE(backend->restoreSecrets(secrets));
    // The old user id is passed in, because the kept sessions and rows refer to it; a new id would
    // leave them without an owner.
    backend->addUser(kEmail, kPassword, userId);
    backend->loadSeed(state);
    ASSERT_EQ(backend->start(port), port);
    EXPECT_TRUE(listing().success) << "the access token of before the restart still counts";
    // Jumps to the due time set after the outage. The failed try did not count as a refresh, so
    // the expected total is 1.
    clock = auth->refreshDueAt();
    auth->onRefreshTimer();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return refreshed == 1; }));
    EXPECT_EQ(sessionsEnded, 0);
    EXPECT_TRUE(listing().success);
}

TEST_F(HostileNetwork, ADownloadThatIsNotTheRecordsFileLeavesTheOldCopy)
{
    ASSERT_TRUE(signIn());
    const QString object = userId + "/" + QString::fromStdString(kPatient) + "/head.ply";
    // The record describes the nine bytes "ply bytes"; each case then stores something else at the
    // same path.
    seedRecord("r-1", object, "ply bytes");
    const QString local = writeFile("head.ply", "the old copy");
    // "PLY BYTES" also has nine bytes, so only the hash can tell it apart. The three bytes of
    // "ply" are a mismatch too. The 27 bytes of the last case fail earlier, as an answer that is
    // too large, and so give another message.
    const struct {
        const char* name;
        QByteArray stored;
        std::string error;
    } cases[] = {
        {"same size, other bytes", "PLY BYTES", text("sys_cloud_download_mismatch")},
        {"shorter", "ply", text("sys_cloud_download_mismatch")},
        {"longer than the record", "ply bytes and a portal page",
            Lang::tr("sys_cloud_download_failed").arg(Lang::tr("sys_net_answer_too_large")).toStdString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend->putObject("mesh-uploads", object, c.stored);
        const MeshDownloadedEvent done = download("r-1", object, local);
        EXPECT_FALSE(done.success);
        EXPECT_EQ(done.errorMessage, c.error);
        // The old text must be intact after each failure, so a download may not write to the
        // target before its bytes have been checked.
        EXPECT_EQ(readFile(local), "the old copy");
    }
    // The right bytes at last: the same call now replaces the old copy, which shows that the
    // refusals came from the content.
    backend->putObject("mesh-uploads", object, "ply bytes");
    EXPECT_TRUE(download("r-1", object, local).success);
    EXPECT_EQ(readFile(local), "ply bytes");
    // The object is there and correct, but without a record there is nothing to check it against,
    // and the download is refused.
    EXPECT_EQ(download("no-such-record", object, local).errorMessage, text("sys_cloud_record_missing"));
}

TEST_F(HostileNetwork, ACutRecordAnswerIsRepeatedWithoutADuplicate)
{
    ASSERT_TRUE(signIn());
    // The row is written, its answer cut: the repeat finds the same row.
    backend->addFault("POST", kUploadsTable, Fault {.cutAfterBytes = 5});
    const MeshUploadedEvent done = upload(writeFile("a.ply", "ply"), "a.ply");
    EXPECT_TRUE(done.success) << done.errorMessage;
    EXPECT_FALSE(done.meshUuid.empty());
    // Two requests and one row: the repeat reached the server and was matched to the row already
    // written instead of adding a second.
    EXPECT_EQ(backend->requestsTo("POST", kUploadsTable).size(), 2);
    ASSERT_EQ(backend->rows("mesh_uploads").size(), 1);
    // The id reported to the program must be that of the stored row, or later downloads by this id
    // would find no record.
    EXPECT_EQ(backend->rows("mesh_uploads").at(0).toObject().value("id").toString().toStdString(), done.meshUuid);
}

} // namespace hostilenetwork
