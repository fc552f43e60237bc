/*
 * Runs the administrator's log service against a local backend: the admin check, browsing the
 * stored logs, and fetching and decrypting them to a folder or to memory. The fixture makes a key
 * pair, seals test logs with the public half and stores the secret half as hex in the backend,
 * where the service has to obtain it before it can decrypt. Results arrive as signals, so the
 * tests attach spies before starting a run and then wait. Refusals that need no request are
 * signalled inside the call itself, and the tests read those without waiting.
 */
#include "infrastructure/logging/ClientLogAdminService.h"

#include "ClinicSchema.h"
#include "TestBackend.h"
#include "infrastructure/logging/LogAdminCodes.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <memory>
#include <string>

using infrastructure::logging::ClientLogAdminService;
using infrastructure::logging::LogKey;
using infrastructure::logging::SealedLogWriter;
using testbackend::Reply;
using testbackend::TestBackend;
using Result = ClientLogAdminService::Result;

namespace {

// Counted in UTC, with 0 for today. The download test selects logs by age, so its paths must be
// relative to the current date.
QString day(int daysAgo)
{
    return QDateTime::currentDateTimeUtc().date().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

/// A fresh local backend with an administrator, a plain user, a key pair made
/// for the test and sealed log objects under client-logs.
class ClientLogAdminServiceTest : public testing::Test {
protected:
    TestBackend backend;
    // Seals the test logs; the matching secret half reaches the service through the backend alone.
    LogKey publicKey {};
    LogKey secretKey {};
    QString adminId;
    QString userId;
    // Read by the service through a callback whenever it asks, so assigning or clearing it changes
    // who is signed in for the next call.
    QString token;
    QTemporaryDir dir;

    void SetUp() override
    {
        // sodium_init returns 1 when the library is already initialised, as in the second test of
        // a process, so anything from 0 up is success.
        ASSERT_GE(sodium_init(), 0);
        crypto_box_keypair(publicKey.data(), secretKey.data());
        testbackend::installClinicSchema(backend);
        ASSERT_NE(backend.start(), 0);
        adminId = backend.addUser(QStringLiteral("admin@logs.test"), QStringLiteral("pw-admin"));
        userId = backend.addUser(QStringLiteral("user@logs.test"), QStringLiteral("pw-user"));
        // This row is what separates the two accounts; the plain user gets none and is refused.
        backend.seedRows(QStringLiteral("platform_admins"), QJsonArray {QJsonObject {{"user_id", adminId}}});
        // 32 key bytes become 64 hex digits, the length the service insists on in the key reply.
        const QByteArray secretHex = QByteArray(reinterpret_cast<const char*>(secretKey.data()), 32).toHex();
        backend.seedRows(QStringLiteral("log_private_keys"),
            QJsonArray {QJsonObject {{"private_key", QString::fromLatin1(secretHex)}}});
        token = QString::fromLatin1(backend.issueAccessToken(adminId));
    }

    // The callback captures the fixture, so the service must not outlive it; the tests hold it in
    // a local variable.
    std::unique_ptr<ClientLogAdminService> makeService()
    {
        ClientLogAdminService::Config config;
        config.baseUrl = backend.baseUrl();
        config.apiKey = backend.anonKey();
        config.accessTokenProvider = [this] { return token; };
        return std::make_unique<ClientLogAdminService>(std::move(config));
    }

    /// The bytes of a sealed file of `text` for the test key, in chunks of 64 bytes.
    QByteArray sealed(const std::string& text)
    {
        // One scratch file serves repeated calls, as the content is returned as bytes before the
        // next call.
        const QString path = dir.filePath(QStringLiteral("tmp.enc"));
        SealedLogWriter writer;
        EXPECT_TRUE(writer.open(path.toStdString(), publicKey));
        // A text of 150 bytes gives chunks of 64, 64 and 22; an empty text writes none.
        for (std::size_t at = 0; at < text.size(); at += 64)
            EXPECT_TRUE(writer.writeChunk(text.data() + at, std::min<std::size_t>(64, text.size() - at)));
        // Closed before reading back, so that the bytes include the end of the sealed file.
        writer.close();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void putLog(const QString& path, const QByteArray& bytes)
    {
        backend.putObject(QStringLiteral("client-logs"), path, bytes);
    }

    // Needs at least one recorded signal, because last() on an empty list is undefined; the
    // callers wait for or count the signal first.
    static Result resultOf(const QSignalSpy& spy) { return spy.last().at(0).value<Result>(); }
};

TEST(ClientLogAdminChecks, ValidatorsAndNames)
{
    // Accepted are the empty prefix, a device and a device with a date, the latter two ending in a
    // slash. The date must exist: 2024 is a leap year, so 02-29 passes and 02-30 does not.
    const struct {
        const char* prefix;
        bool valid;
    } prefixes[] = {{"", true}, {"dev-1/", true}, {"dev-1/2024-02-29/", true}, {"dev-1", false},
        {"dev-1/2024-02-30/", false}, {"dev_1/", false}, {"/", false}, {"dev-1//", false},
        {"dev-1/2024-02-29/x/", false}, {"../", false}};
    for (const auto& p : prefixes)
        EXPECT_EQ(ClientLogAdminService::isValidBrowsePrefix(QString::fromLatin1(p.prefix)), p.valid)
            << p.prefix;

    // One character above the longest device name; the table also holds one of exactly 128, which
    // passes.
    const QString device129(129, u'a');
    // A path must be exactly device, date and file name, ending in .enc. Two dots in a row, a
    // leading dot, a blank or a fourth level make it invalid.
    const struct {
        QString path;
        bool valid;
    } paths[] = {{"dev-1/2024-03-01/app_20240301T101500_0a1b2c3d.enc", true},
        {"dev-1/2024-03-01/app..x.enc", false}, {"dev-1/2024-03-01/.app.enc", false},
        {device129 + "/2024-03-01/a.enc", false}, {QString(128, u'a') + "/2024-03-01/a.enc", true},
        {"dev-1/2024-03-01/a.enc/b", false}, {"dev-1/2024-03-01/a.jsonl", false},
        {"dev-1/24-03-01/a.enc", false}, {"dev-1/2024-13-01/a.enc", false},
        {"dev-1/2024-03-01/a b.enc", false}};
    for (const auto& p : paths)
        EXPECT_EQ(ClientLogAdminService::isValidObjectPath(p.path), p.valid) << p.path.toStdString();

    // The filter is repaired, not refused: characters that cannot occur in a device name are
    // removed, here the blanks and the exclamation mark, and the rest is cut to 128.
    EXPECT_EQ(
        ClientLogAdminService::normalizeDeviceFilter(QStringLiteral("  dev 1!  ")), QStringLiteral("dev1"));
    EXPECT_EQ(ClientLogAdminService::normalizeDeviceFilter(QString(200, u'x')).size(), 128);
    // Seven days ending on 03-10 include the end day and so begin on 03-04. That leaves out 03-03
    // as the eighth day back and 03-11 as later than the end; malformed dates are dropped, and the
    // result is in ascending order.
    EXPECT_EQ(ClientLogAdminService::selectDates(
                  {"2024-03-03", "2024-03-10", "2024-03-04", "2024-03-11", "2024-13-01", "24-03-05", "x"}, 7,
                  QDate(2024, 3, 10)),
        (QStringList {"2024-03-04", "2024-03-10"}));
    // A count of 0 is treated as one day, so the end date itself is still selected.
    EXPECT_EQ(ClientLogAdminService::selectDates({"2024-03-09", "2024-03-10"}, 0, QDate(2024, 3, 10)),
        QStringList {"2024-03-10"});
    EXPECT_EQ(ClientLogAdminService::targetPathFor(
                  QStringLiteral("/x"), QStringLiteral("dev-1/2024-03-01/app.enc")),
        QStringLiteral("/x/dev-1/2024-03-01/app.jsonl"));
    // An empty target means "do not write": it is given for a path that fails the check, such as
    // one climbing out of the folder, and for an empty folder.
    EXPECT_TRUE(
        ClientLogAdminService::targetPathFor(QStringLiteral("/x"), QStringLiteral("../2024-03-01/a.enc"))
            .isEmpty());
    EXPECT_TRUE(
        ClientLogAdminService::targetPathFor(QString(), QStringLiteral("dev-1/2024-03-01/a.enc")).isEmpty());
}

TEST(ClientLogAdminChecks, ErrorClassesAndListEntries)
{
    // The body can outweigh the status: a 403 means "not an administrator" unless the text says
    // the token expired, and a 500 naming the missing key is not a network error. What matches
    // nothing, status 0 included, counts as network.
    const struct {
        int status;
        const char* body;
        const QString& code;
    } cases[] = {{401, "", logadmin::sessionExpired}, {403, "JWT expired", logadmin::sessionExpired},
        {400, "{\"code\":\"PGRST303\"}", logadmin::sessionExpired}, {403, "", logadmin::notAdmin},
        {400, "42501", logadmin::notAdmin}, {400, "{\"code\":\"P0002\"}", logadmin::keyMissing},
        {500, "anahtar_yok", logadmin::keyMissing}, {500, "boom", logadmin::network},
        {0, "", logadmin::network}};
    for (const auto& c : cases)
        EXPECT_EQ(ClientLogAdminService::classifyError(c.status, c.body), c.code) << c.status << c.body;

    // Five elements give three entries: the placeholder and the empty name are skipped. A null id
    // marks a folder.
    const auto entries = ClientLogAdminService::parseListEntries(
        R"([{"name":"dev-1","id":null},{"name":".emptyFolderPlaceholder","id":"1"},{"name":""},
            {"name":"a.enc","id":"2","metadata":{"size":1234}},{"name":"b.enc","id":"3","metadata":{"size":"9"}}])");
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0].isFolder);
    EXPECT_EQ(entries[0].size, -1);
    EXPECT_FALSE(entries[1].isFolder);
    EXPECT_EQ(entries[1].size, 1234);
    // The size came as the text "9", not as a number, and so counts as unknown, like a folder's.
    EXPECT_EQ(entries[2].size, -1);
    // An object where an array is expected yields no entries instead of an error.
    EXPECT_TRUE(ClientLogAdminService::parseListEntries("{}").isEmpty());
}

TEST_F(ClientLogAdminServiceTest, AdministratorCheck)
{
    auto service = makeService();
    QSignalSpy checked(service.get(), &ClientLogAdminService::adminChecked);
    service->checkAdmin();
    service->checkAdmin();
    ASSERT_TRUE(checked.wait(5000));
    // Leaves time for a second answer to arrive; counting at once could miss it.
    QTest::qWait(50);
    ASSERT_EQ(checked.count(), 1) << "the earlier check is superseded";
    EXPECT_TRUE(checked.last().at(0).toBool());

    token = QString::fromLatin1(backend.issueAccessToken(userId));
    service->checkAdmin();
    ASSERT_TRUE(checked.wait(5000));
    EXPECT_FALSE(checked.last().at(0).toBool());

    token.clear();
    service->checkAdmin();
    // The signal was emitted inside checkAdmin, so a wait here would run into its timeout.
    ASSERT_EQ(checked.count(), 3) << "without a token the answer is immediate";
    EXPECT_FALSE(checked.last().at(0).toBool());

    // Reply forms: only the bare four bytes "true", blanks around allowed.
    token = QString::fromLatin1(backend.issueAccessToken(adminId));
    const struct {
        int status;
        QByteArray body;
        bool admin;
    } forms[]
        = {{200, " true\n", true}, {200, "True", false}, {200, "\"true\"", false}, {500, "true", false}};
    // Registering the procedure under this name puts a fixed reply in place of the schema's own
    // answer. The last form shows that the body counts only with a success status.
    for (const auto& f : forms) {
        backend.addRpc(QStringLiteral("platform_yoneticisi_mi"), [f](const testbackend::RpcCall&) {
            return Reply {f.status, f.body, {{"Content-Type", "application/json"}}};
        });
        service->checkAdmin();
        ASSERT_TRUE(checked.wait(5000));
        EXPECT_EQ(checked.last().at(0).toBool(), f.admin) << f.body.toStdString();
    }
}

TEST_F(ClientLogAdminServiceTest, KeyReplyForms)
{
    // The stored log is intact, so the outcome of a run depends on the token and the key reply
    // alone.
    const QString object = QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.enc");
    putLog(object, sealed("{\"event\":\"x\"}\n"));
    auto service = makeService();
    QSignalSpy done(service.get(), &ClientLogAdminService::memoryFetchFinished);

    // The schema's own procedure: a plain user is refused, an expired token too.
    token = QString::fromLatin1(backend.issueAccessToken(userId));
    ASSERT_TRUE(service->fetchToMemory({object}, {}));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(resultOf(done).code, logadmin::notAdmin);
    token = QString::fromLatin1(backend.issueAccessToken(adminId));
    // The token is issued before the clock moves two hours ahead; issued afterwards, it would
    // still be valid.
    backend.advanceClock(7200);
    ASSERT_TRUE(service->fetchToMemory({object}, {}));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(resultOf(done).code, logadmin::sessionExpired);
    // Moved back, so that the same token serves the forms below.
    backend.advanceClock(-7200);

    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(secretKey.data()), 32).toHex();
    // The accepted form is a JSON string of exactly 64 hex digits, in either case, with blanks
    // around it. Refused are bare hex, 63 digits, an object, and "0x" with 62 digits, which has
    // the right length but holds an x.
    const struct {
        int status;
        QByteArray body;
        QString code; ///< empty: accepted
    } forms[] = {
        {200, "\n\"" + hex.toUpper() + "\"\r\n", QString()},
        {200, hex, logadmin::badKey},
        {200, "\"" + hex.left(63) + "\"", logadmin::badKey},
        {200, "\"0x" + hex.left(62) + "\"", logadmin::badKey},
        {200, "{\"key\":\"" + hex + "\"}", logadmin::badKey},
        {400, R"({"code":"P0002","message":"anahtar_yok"})", logadmin::keyMissing},
        {403, "{}", logadmin::notAdmin},
        {403, "JWT expired", logadmin::sessionExpired},
        {500, "unrelated", logadmin::network},
    };
    // One service goes through all the forms, and the accepted one comes first: a key kept from
    // that run would let the later forms succeed, so these cases also show that a run asks for the
    // key again.
    for (const auto& f : forms) {
        backend.addRpc(QStringLiteral("log_ozel_anahtari"), [f](const testbackend::RpcCall&) {
            return Reply {f.status, f.body, {{"Content-Type", "application/json"}}};
        });
        ASSERT_TRUE(service->fetchToMemory({object}, {}));
        ASSERT_TRUE(done.wait(5000)) << f.body.toStdString();
        const Result result = resultOf(done);
        EXPECT_EQ(result.code, f.code) << f.body.toStdString();
        EXPECT_EQ(result.ok, f.code.isEmpty());
        EXPECT_EQ(result.decrypted, f.code.isEmpty() ? 1 : 0);
        // Only the network code carries a detail text; with the other codes, and on success, it is
        // empty.
        EXPECT_EQ(result.detail.isEmpty(), f.code != logadmin::network) << f.body.toStdString();
    }
}

TEST_F(ClientLogAdminServiceTest, BrowseLevelsPagesAndRefusals)
{
    putLog(QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.enc"), "x");
    // A page of 1000 elements, one a placeholder: 999 entries, and the listing ends.
    putLog(QStringLiteral("dev-2/%1/.emptyFolderPlaceholder").arg(day(1)), "");
    // Numbers are padded to four digits, f0000 to f0998, so that names sort in numeric order.
    for (int i = 0; i < 999; ++i)
        putLog(QStringLiteral("dev-2/%1/f%2.enc").arg(day(1)).arg(i, 4, 10, QChar(u'0')), "x");
    for (int i = 0; i < 1000; ++i)
        putLog(QStringLiteral("dev-3/%1/f%2.enc").arg(day(1)).arg(i, 4, 10, QChar(u'0')), "x");
    auto service = makeService();
    QSignalSpy browsed(service.get(), &ClientLogAdminService::browsed);
    QSignalSpy failed(service.get(), &ClientLogAdminService::browseFailed);

    service->browse(QString());
    ASSERT_TRUE(browsed.wait(5000));
    QVariantList top = browsed.last().at(1).toList();
    EXPECT_EQ(top[0].toMap().value("name").toString(), QStringLiteral("dev-1"));
    EXPECT_TRUE(top[0].toMap().value("isFolder").toBool());

    ASSERT_EQ(top.size(), 3);
    const QString placeholderDay = QStringLiteral("dev-2/") + day(1) + u'/';
    service->browse(placeholderDay);
    ASSERT_TRUE(browsed.wait(5000));
    EXPECT_EQ(browsed.last().at(0).toString(), placeholderDay);
    EXPECT_EQ(browsed.last().at(1).toList().size(), 999);
    // One request for the top level and one for this day: 999 entries are short of a full page, so
    // no second page is asked for.
    EXPECT_EQ(backend.requestsTo("POST", "/storage/v1/object/list/client-logs").size(), 2);

    const QString fullDay = QStringLiteral("dev-3/") + day(1) + u'/';
    service->browse(fullDay);
    ASSERT_TRUE(browsed.wait(5000));
    const QVariantList files = browsed.last().at(1).toList();
    ASSERT_EQ(files.size(), 1000);
    EXPECT_EQ(files[999].toMap().value("size").toLongLong(), 1);
    // Exactly 1000 entries could mean that more follow, so a second request is needed to find the
    // end: 2 + 2 = 4.
    EXPECT_EQ(backend.requestsTo("POST", "/storage/v1/object/list/client-logs").size(), 4);

    // Refused by the prefix check for want of the final slash; the failure is there without
    // waiting and carries the prefix again as its detail.
    service->browse(QStringLiteral("dev-2"));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.last(), (QVariantList {"dev-2", logadmin::folder, "dev-2"}));
    token.clear();
    service->browse(QString());
    EXPECT_EQ(failed.last(), (QVariantList {QString(), logadmin::notSignedIn, QString()}));

    token = QString::fromLatin1(backend.issueAccessToken(adminId));
    // The abort comes before the event loop has run, so the answer could only arrive during the
    // wait that follows. The counts must stay at the three successes and two refusals from above.
    service->browse(QString());
    service->abort();
    QTest::qWait(200);
    EXPECT_EQ(browsed.count(), 3) << "an aborted browse answers nothing";
    EXPECT_EQ(failed.count(), 2);
}

TEST_F(ClientLogAdminServiceTest, DownloadRunWritesDecryptedLogs)
{
    const std::string lines
        = "{\"ts\":\"2024-05-01T09:00:00Z\",\"event\":\"session_start\"}\n"
          "{\"ts\":\"2024-05-01T09:00:01Z\",\"event\":\"app_launch\",\"version\":\"1.5\"}\n";
    const QByteArray good = sealed(lines);
    QByteArray cut = good;
    cut.chop(10); // the last chunk is incomplete
    QByteArray corrupt = good;
    // A single flipped bit makes decryption fail, which counts as a failed file, unlike the
    // shortened one.
    corrupt[60] = static_cast<char>(corrupt[60] ^ 1);
    putLog(QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.enc"), good);
    putLog(QStringLiteral("dev-1/") + day(0) + QStringLiteral("/b.enc"), corrupt);
    // From here on come the objects the run must pass over, apart from c.enc: a wrong ending, a
    // date too old, a date that does not exist, an invalid device name and a device the filter
    // does not match.
    putLog(QStringLiteral("dev-1/") + day(0) + QStringLiteral("/notes.txt"), "skip");
    putLog(QStringLiteral("dev-1/") + day(2) + QStringLiteral("/c.enc"), cut);
    putLog(QStringLiteral("dev-1/") + day(3) + QStringLiteral("/old.enc"), good);
    putLog(QStringLiteral("dev-1/2024-13-01/x.enc"), good);
    putLog(QStringLiteral("dev_1/") + day(0) + QStringLiteral("/a.enc"), good);
    putLog(QStringLiteral("other/") + day(0) + QStringLiteral("/a.enc"), good);

    auto service = makeService();
    QSignalSpy progress(service.get(), &ClientLogAdminService::progress);
    QSignalSpy finished(service.get(), &ClientLogAdminService::finished);
    const QString folder = dir.filePath(QStringLiteral("out/logs"));
    // The filter loses its blank and becomes "dev"; three days cover today and the two before it.
    // That selects a.enc, b.enc and c.enc, hence a total of 3.
    ASSERT_TRUE(service->download(QStringLiteral(" dev"), 3, folder));
    EXPECT_FALSE(service->download({}, 1, folder)) << "one run at a time";
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.count(), 1);
    const Result result = resultOf(finished);
    EXPECT_TRUE(result.ok) << result.code.toStdString();
    EXPECT_EQ(result.total, 3);
    // The shortened c.enc counts as decrypted and also as truncated, so decrypted and failed add
    // up to the total while truncated overlaps.
    EXPECT_EQ(result.decrypted, 2);
    EXPECT_EQ(result.failed, 1);
    EXPECT_EQ(result.truncated, 1);
    EXPECT_EQ(result.folder, folder);
    // One signal with 0 of 3 at the start, then one per file, the failed one included.
    ASSERT_EQ(progress.count(), 4);
    EXPECT_EQ(progress.first(), (QVariantList {0, 3}));
    EXPECT_EQ(progress.last(), (QVariantList {3, 3}));

    QFile written(QDir(folder).filePath(QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.jsonl")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), lines);
    // What could be read of the shortened log is written; the corrupt one leaves no file behind.
    EXPECT_TRUE(
        QFile::exists(QDir(folder).filePath(QStringLiteral("dev-1/") + day(2) + QStringLiteral("/c.jsonl"))));
    EXPECT_FALSE(
        QFile::exists(QDir(folder).filePath(QStringLiteral("dev-1/") + day(0) + QStringLiteral("/b.jsonl"))));
    // Skipped dates and devices do not even leave an empty folder.
    EXPECT_FALSE(QDir(folder).exists(QStringLiteral("dev-1/") + day(3)));
    EXPECT_FALSE(QDir(folder).exists(QStringLiteral("other")));

    // The next run starts afresh; a folder that cannot be made ends it at once.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    // An ordinary file now stands where a folder is needed, so "file/sub" cannot be created.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The call still returns true, as the run was accepted; its end is signalled before the call
    // returns, so the count is already 2.
    ASSERT_TRUE(service->download({}, 1, dir.filePath(QStringLiteral("file/sub"))));
    ASSERT_EQ(finished.count(), 2);
    EXPECT_EQ(resultOf(finished).code, logadmin::folder);
    EXPECT_EQ(resultOf(finished).decrypted, 0);
    token.clear();
    ASSERT_TRUE(service->download({}, 1, folder));
    EXPECT_EQ(resultOf(finished).code, logadmin::notSignedIn);
}

TEST_F(ClientLogAdminServiceTest, MemoryRunHandsOverPlaintexts)
{
    const QString object = QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.enc");
    putLog(object, sealed("{\"event\":\"remote\"}\n"));
    const QString local = dir.filePath(QStringLiteral("local.enc"));
    {
        // The inner block closes the file before the service reads it, which puts the written
        // bytes on disk.
        QByteArray cut = sealed("{\"event\":\"local\"}\n");
        cut.chop(3);
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cut);
    }
    auto service = makeService();
    QSignalSpy ready(service.get(), &ClientLogAdminService::memoryLogReady);
    QSignalSpy done(service.get(), &ClientLogAdminService::memoryFetchFinished);
    QSignalSpy finished(service.get(), &ClientLogAdminService::finished);
    // Four inputs remain out of seven. The repeated object is fetched once, and the invalid path
    // and the empty local name are left out. The repeated local file is read twice, and the
    // missing one counts as a failure: 1 + 3 = 4.
    ASSERT_TRUE(service->fetchToMemory({object, object, QStringLiteral("../x/a.enc")},
        {local, local, dir.filePath(QStringLiteral("missing.enc")), QString()}));
    ASSERT_TRUE(done.wait(10000));
    const Result result = resultOf(done);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.total, 4);
    EXPECT_EQ(result.decrypted, 3);
    EXPECT_EQ(result.failed, 1);
    // Both readings of the shortened local file count.
    EXPECT_EQ(result.truncated, 2);
    EXPECT_TRUE(result.folder.isEmpty());
    // A memory run reports its end through its own signal alone, so listeners for a folder
    // download are not disturbed.
    EXPECT_EQ(finished.count(), 0);
    ASSERT_EQ(ready.count(), 3);
    QStringList sources;
    for (const QList<QVariant>& r : ready)
        sources << r.at(0).toString();
    // Sorted, because the order in which files are handed over is not part of the check.
    sources.sort();
    QStringList expected {object, local, local};
    expected.sort();
    EXPECT_EQ(sources, expected);
    for (const QList<QVariant>& r : ready) {
        const bool remote = r.at(0).toString() == object;
        // The third argument is the truncated flag, set for the local readings and clear for the
        // remote log.
        EXPECT_EQ(r.at(2).toBool(), !remote);
        // The local file lost part of its end marker: cut, its whole chunk shown.
        EXPECT_EQ(r.at(1).toByteArray(),
            remote ? QByteArray("{\"event\":\"remote\"}\n") : QByteArray("{\"event\":\"local\"}\n"));
    }

    // Nothing valid to fetch: finished at once, without asking for the key.
    backend.clearRequests();
    // The path is dropped by the check, which leaves an empty run; that is a success with a total
    // of 0, not an error.
    ASSERT_TRUE(service->fetchToMemory({QStringLiteral("bad")}, {}));
    ASSERT_EQ(done.count(), 2);
    EXPECT_TRUE(resultOf(done).ok);
    EXPECT_EQ(resultOf(done).total, 0);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(ClientLogAdminServiceTest, FileFailuresAndAbort)
{
    const QByteArray good = sealed("{\"event\":\"x\"}\n");
    const QString a = QStringLiteral("dev-1/") + day(0) + QStringLiteral("/a.enc");
    const QString b = QStringLiteral("dev-1/") + day(0) + QStringLiteral("/b.enc");
    putLog(a, good);
    putLog(b, good);
    auto service = makeService();
    QSignalSpy done(service.get(), &ClientLogAdminService::memoryFetchFinished);

    // 404: one file failed, the run goes on; 401: the run ends.
    const QString missing = QStringLiteral("dev-1/") + day(0) + QStringLiteral("/gone.enc");
    // The missing object comes first, so the success of the second shows that the run continued
    // past the failure.
    ASSERT_TRUE(service->fetchToMemory({missing, a}, {}));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_TRUE(resultOf(done).ok);
    EXPECT_EQ(resultOf(done).failed, 1);
    EXPECT_EQ(resultOf(done).decrypted, 1);
    // The refusal is set on the first of two files. With b intact, a count of 0 decrypted shows
    // that the run did not carry on to it.
    backend.addFault("GET", QStringLiteral("/storage/v1/object/client-logs/") + a, testbackend::Fault {401});
    ASSERT_TRUE(service->fetchToMemory({a, b}, {}));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_FALSE(resultOf(done).ok);
    EXPECT_EQ(resultOf(done).code, logadmin::sessionExpired);
    EXPECT_EQ(resultOf(done).decrypted, 0);

    // Abort while a download hangs: one "aborted" end, nothing afterwards.
    testbackend::Fault stall;
    // This request gets no answer, so the run cannot finish by itself before the abort.
    stall.stall = true;
    backend.addFault("GET", QStringLiteral("/storage/v1/object/client-logs/") + b, stall);
    // A new spy counts the logs of this run alone.
    QSignalSpy ready(service.get(), &ClientLogAdminService::memoryLogReady);
    ASSERT_TRUE(service->fetchToMemory({a, b}, {}));
    // Waits until a has been handed over, so that the abort falls between a finished file and a
    // hanging one.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return ready.count() == 1; }));
    service->abort();
    // The end is signalled inside abort, so no waiting is needed; it is the third after the two
    // runs above.
    ASSERT_EQ(done.count(), 3);
    EXPECT_EQ(resultOf(done).code, logadmin::aborted);
    // The result of an aborted run keeps the count reached so far.
    EXPECT_EQ(resultOf(done).decrypted, 1);
    EXPECT_FALSE(service->isRunning());
    // Gives a late answer the chance to show up; neither count may change after the abort.
    QTest::qWait(200);
    EXPECT_EQ(done.count(), 3);
    EXPECT_EQ(ready.count(), 1);
}
