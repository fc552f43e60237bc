// The storage client against the local test backend: file checks, the
// storage folder rule, session expiry, uploads with progress and records,
// listing, signed downloads and scan dates.
#include "infrastructure/backend/StorageManagerImpl.h"

#include "SignedInBackend.h"
#include "core/session/TrainingSession.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/StorageEvents.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"
#include "ui/components/dialogs/MeshRecordEvents.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testbackend::Fault;
using testsupport::EventRecorder;

const QString kUploadPrefix = QStringLiteral("/storage/v1/object/mesh-uploads/");
const QString kSignPrefix = QStringLiteral("/storage/v1/object/sign/");
const QString kUploadsTable = QStringLiteral("/rest/v1/mesh_uploads");
const std::string kPatient = "a3d51f02-8c4e-4b7a-9f16-2e0c7b9d4a01";
const QByteArray kExpiredStorageBody
    = R"({"statusCode":"403","error":"Unauthorized","message":"JWT Expired"})";

class StorageClient : public testsupport::SignedInBackend {
protected:
    void SetUp() override
    {
        SignedInBackend::SetUp();
        ASSERT_TRUE(folder.isValid());
        storage = std::make_unique<StorageManagerImpl>(&bus, &auth, &users, nullptr,
            StorageClientSeams {
                config(), /*sessionWaitMs*/ 600, /*sessionPollMs*/ 20, /*cranialRetryBaseMs*/ 20});
        storage->subscribeToEvents();
        recorder.watch<MeshUploadedEvent>("uploaded")
            .watch<MeshUploadProgressEvent>("progress")
            .watch<MeshRecordsReceivedEvent>("records")
            .watch<MeshDownloadedEvent>("downloaded")
            .watch<MeshScanDateUpdatedEvent>("date");
    }
    void TearDown() override { core::session::TrainingSession::setActive(false); }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    template <typename E> E awaitEvent(std::size_t count = 1, int timeoutMs = 5000)
    {
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return recorder.count<E>() >= count; }, timeoutMs))
            << "no " << typeid(E).name();
        const std::vector<E> all = recorder.all<E>();
        return all.size() >= count ? all[count - 1] : E {};
    }

    MeshUploadedEvent upload(const QString& path, const std::string& name, const std::string& patient,
        const std::string& scanType = "head_scan")
    {
        const std::size_t before = recorder.count<MeshUploadedEvent>();
        bus.publish(MeshUploadRequestedEvent {path.toStdString(), name, {}, 0, patient, scanType});
        return awaitEvent<MeshUploadedEvent>(before + 1);
    }

    /// An upload record of the doctor for `bytes` stored at `object`.
    void seedRecord(const QString& id, const QString& object, const QByteArray& bytes)
    {
        backend.seedRows("mesh_uploads",
            {QJsonObject {{"id", id}, {"user_id", doctorId}, {"storage_path", object},
                {"file_name", object.section('/', -1)}, {"file_size", bytes.size()},
                {"file_hash",
                    QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())}}});
    }

    QTemporaryDir folder;
    EventRecorder recorder {bus};
    std::unique_ptr<StorageManagerImpl> storage;
};

TEST(StorageFileChecks, OnlyNonEmptyMeshFilesUpToTheLimitPass)
{
    QTemporaryDir dir;
    const auto make = [&](const QString& name, qint64 size) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size)); // sparse: no 100 MiB written
        return file.fileName().toStdString();
    };
    const std::string invalidType = "Invalid file type. Only PLY, STL, OBJ, and VTP files are allowed";
    const struct {
        std::string path;
        std::string error; // empty: passes
    } cases[] = {
        {make("limit.ply", 100LL * 1024 * 1024), ""},
        {make("over.ply", 100LL * 1024 * 1024 + 1), "File size exceeds 100MB limit"},
        {make("HEAD.STL", 10), ""},
        {make("head.Vtp", 10), ""},
        {make("head.ply.gz", 10), invalidType},
        {make("head", 10), invalidType},
        {make("empty.obj", 0), "File is empty"},
        {dir.filePath("missing.ply").toStdString(), "File does not exist"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(StorageManagerImpl::validateUploadFile(c.path, error), c.error.empty()) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
}

TEST(StorageFolderRule, OnlyAVersionOneToFiveUuidIsItsOwnFolder)
{
    const std::string hash = "0123456789abcdef0123456789abcdef";
    const std::pair<std::string, std::string> cases[] = {
        {"a3d51f02-8c4e-4b7a-9f16-2e0c7b9d4a01", "a3d51f02-8c4e-4b7a-9f16-2e0c7b9d4a01"},
        {"A3D51F02-8C4E-4B7A-9F16-2E0C7B9D4A01", "A3D51F02-8C4E-4B7A-9F16-2E0C7B9D4A01"},
        {"a3d51f02-8c4e-6b7a-9f16-2e0c7b9d4a01", "local_0123456789abcdef"}, // version 6
        {"a3d51f02-8c4e-4b7a-7f16-2e0c7b9d4a01", "local_0123456789abcdef"}, // variant 7
        {" a3d51f02-8c4e-4b7a-9f16-2e0c7b9d4a01 ", "local_0123456789abcdef"},
        {"patient-7", "local_0123456789abcdef"},
    };
    for (const auto& [patient, folder] : cases)
        EXPECT_EQ(StorageManagerImpl::storageFolderFor(patient, hash), folder) << patient;
    EXPECT_EQ(StorageManagerImpl::storageFolderFor("patient-7", "abc"), "local_abc");
    EXPECT_EQ(StorageManagerImpl::storageFolderFor("patient-7", ""), "local_");
}

TEST(StorageSessionExpiry, ExpiredTokensAreToldFromOtherRefusals)
{
    const struct {
        QNetworkReply::NetworkError error;
        int status;
        QByteArray body;
        bool expired;
    } cases[] = {
        {QNetworkReply::ContentAccessDenied, 401, "anything", true},
        {QNetworkReply::ContentAccessDenied, 403, "{\"message\":\"JWT Expired\"}", true},
        {QNetworkReply::AuthenticationRequiredError, 0, "", true},
        {QNetworkReply::ProtocolInvalidOperationError, 400, "{\"message\":\"jwt malformed\"}", true},
        {QNetworkReply::ProtocolInvalidOperationError, 400, "{\"message\":\"bad request\"}", false},
        {QNetworkReply::InternalServerError, 500, "jwt expired", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isJwtExpiredReply(c.error, c.status, c.body), c.expired)
            << c.status << " " << c.body.constData();
}

TEST_F(StorageClient, AScanUploadsWithProgressAndARecordUnderItsPatient)
{
    const QByteArray bytes(300 * 1024, 'x');
    const QString path = writeFile("head scan.ply", bytes);
    const MeshUploadedEvent done = upload(path, "head scan.ply", kPatient);

    ASSERT_TRUE(done.success) << done.errorMessage;
    const std::string md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
    EXPECT_EQ(done.fileHash, md5); // computed: the request carried none
    const std::string storagePath = doctorId.toStdString() + "/" + kPatient + "/head scan.ply";
    EXPECT_EQ(backend.object("mesh-uploads", QString::fromStdString(storagePath)), bytes);
    // The space travels as %20 in the URL; path and record keep it.
    ASSERT_EQ(backend.requestsTo("POST", kUploadPrefix).size(), 1);
    EXPECT_EQ(done.cloudUrl,
        backend.baseUrl().toStdString() + "/storage/v1/object/authenticated/mesh-uploads/" + storagePath);

    const QJsonArray rows = backend.rows("mesh_uploads");
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.at(0).toObject();
    EXPECT_EQ(done.meshUuid, row.value("id").toString().toStdString());
    EXPECT_FALSE(done.meshUuid.empty());
    EXPECT_EQ(row.value("storage_path").toString().toStdString(), storagePath);
    EXPECT_EQ(row.value("patient_id").toString().toStdString(), kPatient);
    EXPECT_EQ(row.value("scan_type").toString(), "head_scan");
    EXPECT_EQ(row.value("file_size").toInteger(), bytes.size());
    EXPECT_EQ(row.value("user_id").toString(), doctorId);

    const std::vector<MeshUploadProgressEvent> progress = recorder.all<MeshUploadProgressEvent>();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().progressPercent, 100);
    EXPECT_EQ(progress.back().bytesTotal, bytes.size());
    for (const MeshUploadProgressEvent& p : progress)
        EXPECT_EQ(p.fileName, "head scan.ply");

    // The same scan again replaces the object and keeps one record.
    EXPECT_TRUE(upload(path, "head scan.ply", kPatient).success);
    EXPECT_EQ(backend.rows("mesh_uploads").size(), 1);
}

TEST_F(StorageClient, AnUploadWithoutPatientOrTypeHasTwoSegmentsAndANullType)
{
    const MeshUploadedEvent done = upload(writeFile("a.stl", "solid a"), "a.stl", {}, {});
    ASSERT_TRUE(done.success) << done.errorMessage;
    const QJsonObject row = backend.rows("mesh_uploads").at(0).toObject();
    EXPECT_EQ(row.value("storage_path").toString(), doctorId + "/a.stl");
    EXPECT_TRUE(row.value("scan_type").isNull());
    EXPECT_FALSE(row.contains("patient_id"));
    // A patient without a backend id is grouped by the file's content.
    const MeshUploadedEvent local = upload(writeFile("b.stl", "solid b"), "b.stl", "local-7", {});
    EXPECT_EQ(backend.rows("mesh_uploads").at(1).toObject().value("storage_path").toString().toStdString(),
        doctorId.toStdString() + "/local_" + local.fileHash.substr(0, 16) + "/b.stl");
}

TEST_F(StorageClient, BadFilesTrainingCasesAndSignedOutUsersNeverReachTheNetwork)
{
    EXPECT_EQ(upload(folder.filePath("gone.ply"), "gone.ply", kPatient).errorMessage, "File does not exist");
    EXPECT_EQ(upload(writeFile("notes.txt", "x"), "notes.txt", kPatient).errorMessage,
        "Invalid file type. Only PLY, STL, OBJ, and VTP files are allowed");

    bus.publish(
        MeshUploadRequestedEvent {writeFile("t.ply", "ply").toStdString(), "t.ply", "h", 3, "training", {}});
    core::session::TrainingSession::setActive(true);
    bus.publish(
        MeshUploadRequestedEvent {writeFile("u.ply", "ply").toStdString(), "u.ply", "h", 3, kPatient, {}});
    core::session::TrainingSession::setActive(false);
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(recorder.count<MeshUploadedEvent>(), 2u);

    signOut();
    EXPECT_EQ(upload(writeFile("v.ply", "ply"), "v.ply", kPatient).errorMessage,
        "Upload requires a signed-in user");
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(StorageClient, FailuresAreTriedThreeTimesThenReported)
{
    backend.addFault("POST", kUploadPrefix, Fault {.status = 413, .body = "{}", .count = 1});
    backend.addFault("POST", kUploadPrefix, Fault {.status = 500, .body = "{}", .count = 2});
    const MeshUploadedEvent failed = upload(writeFile("a.ply", "ply"), "a.ply", kPatient);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.errorMessage.rfind("Upload failed after 3 attempts: ", 0), 0u) << failed.errorMessage;
    EXPECT_EQ(backend.requestsTo("POST", kUploadPrefix).size(), 3);
    EXPECT_TRUE(backend.rows("mesh_uploads").isEmpty());

    // A dropped connection counts as a failed attempt too.
    backend.addFault("POST", kUploadPrefix, Fault {.drop = true});
    EXPECT_TRUE(upload(writeFile("b.ply", "ply"), "b.ply", kPatient).success);
}

TEST_F(StorageClient, AnExpiredSessionIsWaitedOutOnceWithTheSameAttempt)
{
    auth.renews = true;
    backend.addFault("POST", kUploadPrefix, Fault {.status = 400, .body = kExpiredStorageBody});
    backend.addFault("POST", kUploadPrefix, Fault {.status = 500, .body = "{}"});
    const MeshUploadedEvent done = upload(writeFile("a.ply", "ply"), "a.ply", kPatient);
    EXPECT_TRUE(done.success) << done.errorMessage;
    EXPECT_EQ(auth.refreshes, 1);
    // expired (not counted), renewed, 500 (attempt 1), attempt 2 stored
    const QList<testbackend::RecordedRequest> sent = backend.requestsTo("POST", kUploadPrefix);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_NE(sent[0].headers.value("authorization"), sent[1].headers.value("authorization"));

    // Expired again after the renewal: the session-expired text.
    backend.addFault("POST", kUploadPrefix, Fault {.status = 401, .body = "{}", .count = 2});
    const MeshUploadedEvent expired = upload(writeFile("b.ply", "ply"), "b.ply", kPatient);
    EXPECT_FALSE(expired.success);
    EXPECT_EQ(expired.errorMessage, Lang::tr("sys_cloud_session_expired").toStdString());
    EXPECT_EQ(auth.refreshes, 3); // the wait's refresh and the final one
    EXPECT_EQ(backend.requestsTo("POST", kUploadPrefix).size(), 5);

    // No new token within the wait.
    auth.renews = false;
    backend.addFault("POST", kUploadPrefix, Fault {.status = 401, .body = "{}"});
    EXPECT_EQ(upload(writeFile("c.ply", "ply"), "c.ply", kPatient).errorMessage,
        Lang::tr("sys_cloud_session_expired").toStdString());
}

TEST_F(StorageClient, ARefusedRecordFailsTheUploadButKeepsTheObject)
{
    backend.addFault("POST", kUploadsTable, Fault {.status = 409, .body = R"({"code":"23505"})"});
    const MeshUploadedEvent done = upload(writeFile("a.ply", "ply"), "a.ply", kPatient);
    EXPECT_FALSE(done.success);
    EXPECT_EQ(done.errorMessage,
        Lang::tr("sys_cloud_record_not_saved").arg(Lang::tr("sys_net_request_refused") + " (HTTP 409)").toStdString());
    EXPECT_EQ(backend.requestsTo("POST", kUploadsTable).size(), 1) << "a refusal is not repeated";
    EXPECT_FALSE(done.cloudUrl.empty());
    EXPECT_FALSE(backend.object("mesh-uploads", doctorId + "/" + QString::fromStdString(kPatient) + "/a.ply")
                     .isNull());
}

TEST_F(StorageClient, ListingReadsRowsLeniently)
{
    const auto row = [&](const char* patient, const char* type, const QJsonObject& extra) {
        QJsonObject r {{"user_id", doctorId}, {"patient_id", patient}, {"scan_type", type},
            {"storage_path", QString::fromLatin1(patient) + type + QString::number(extra.size())}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            r.insert(it.key(), it.value());
        return r;
    };
    backend.setRows("mesh_uploads",
        {row("p1", "head_scan",
             {{"id", "r1"}, {"scan_date", "2026-02-30"}, {"file_size", 1.5e6},
                 {"is_processed", QJsonValue::Null}, {"uploaded_at", "2026-03-01T10:00:00Z"}}),
            row("p1", "foot_scan",
                {{"id", "r2"}, {"scan_date", "2026-03-04"}, {"file_size", "42"}, {"is_processed", true},
                    {"uploaded_at", "2026-03-02T10:00:00Z"}}),
            row("p2", "head_scan", {{"id", "r3"}, {"uploaded_at", "2026-03-03T10:00:00Z"}}),
            QJsonObject {
                {"id", "foreign"}, {"user_id", otherId}, {"patient_id", "p1"}, {"storage_path", "x"}}});
    const auto list = [&](const std::string& patient, const std::string& type) {
        const std::size_t before = recorder.count<MeshRecordsReceivedEvent>();
        bus.publish(FetchMeshRecordsRequestedEvent {patient, type});
        return awaitEvent<MeshRecordsReceivedEvent>(before + 1);
    };
    const auto ids = [](const MeshRecordsReceivedEvent& e) {
        std::vector<std::string> out;
        for (const MeshUploadRecord& r : e.records)
            out.push_back(r.id);
        return out;
    };
    const MeshRecordsReceivedEvent p1 = list("p1", {});
    ASSERT_TRUE(p1.success);
    EXPECT_EQ(ids(p1), (std::vector<std::string> {"r2", "r1"})); // newest first
    EXPECT_FALSE(p1.records[1].scanDate.isValid()); // a 30th of February
    EXPECT_EQ(p1.records[1].fileSize, 1500000);
    EXPECT_FALSE(p1.records[1].isProcessed);
    EXPECT_EQ(p1.records[0].scanDate, QDate(2026, 3, 4));
    EXPECT_EQ(p1.records[0].fileSize, 42);
    EXPECT_EQ(ids(list("p1", "head_scan")), (std::vector<std::string> {"r1"}));
    for (const std::string all : {"DeV", "   ", ""}) {
        const MeshRecordsReceivedEvent e = list(all, {});
        EXPECT_EQ(e.patientId, all);
        EXPECT_EQ(ids(e), (std::vector<std::string> {"r3", "r2", "r1"})) << all;
    }
    // A patient id with a "+" reaches the server as itself.
    list("p+1", {});
    EXPECT_EQ(backend.requests().back().queryValue("patient_id"), "eq.p+1");
}

TEST_F(StorageClient, ListingRenewsAnExpiredSessionOnceAndNeedsAUser)
{
    auth.renews = true;
    backend.addFault("GET", kUploadsTable, Fault {.status = 401, .body = R"({"message":"JWT expired"})"});
    bus.publish(FetchMeshRecordsRequestedEvent {"p1", {}});
    EXPECT_TRUE(awaitEvent<MeshRecordsReceivedEvent>().success);
    EXPECT_EQ(backend.requestsTo("GET", kUploadsTable).size(), 2);

    backend.addFault("GET", kUploadsTable, Fault {.status = 401, .body = "{}", .count = 2});
    bus.publish(FetchMeshRecordsRequestedEvent {"p1", {}});
    const MeshRecordsReceivedEvent expired = awaitEvent<MeshRecordsReceivedEvent>(2);
    EXPECT_FALSE(expired.success);
    EXPECT_EQ(expired.errorMessage, Lang::tr("sys_cloud_session_expired").toStdString());

    signOut();
    backend.clearRequests();
    bus.publish(FetchMeshRecordsRequestedEvent {"p1", {}});
    const MeshRecordsReceivedEvent signedOut = awaitEvent<MeshRecordsReceivedEvent>(3);
    EXPECT_EQ(signedOut.errorMessage, Lang::tr("sys_cloud_login_required_for_scans").toStdString());
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(StorageClient, ADownloadSignsFetchesAndWritesTheFile)
{
    const QString object = doctorId + "/" + QString::fromStdString(kPatient) + "/head scan.ply";
    backend.putObject("mesh-uploads", object, "ply bytes");
    seedRecord("rec-1", object, "ply bytes");
    const QString target = writeFile("head scan.ply", "old and longer content");
    const auto download = [&](const QString& path, const QString& local) {
        const std::size_t before = recorder.count<MeshDownloadedEvent>();
        bus.publish(
            MeshDownloadRequestedEvent {path.toStdString(), "rec-1", local.toStdString(), 2, "panel-owner"});
        return awaitEvent<MeshDownloadedEvent>(before + 1);
    };
    const MeshDownloadedEvent done = download(object, target);
    ASSERT_TRUE(done.success) << done.errorMessage;
    EXPECT_EQ(done.meshUuid, "rec-1");
    EXPECT_EQ(done.slot, 2);
    EXPECT_EQ(done.requester, "panel-owner");
    EXPECT_NE(done.url.find("/storage/v1/object/sign/mesh-uploads/"), std::string::npos);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "ply bytes");

    const QString noFolder = folder.filePath("missing/a.ply");
    EXPECT_EQ(download(object, noFolder).errorMessage,
        "Failed to open local file for writing: " + noFolder.toStdString());
    EXPECT_EQ(download("nobody/none.ply", target).errorMessage, "Failed to get signed URL");

    backend.clearRequests();
    for (const QString& unsafe : {folder.filePath("../escape.ply"), QStringLiteral("relative.ply")})
        EXPECT_EQ(download(object, unsafe).errorMessage,
            "Failed to open local file for writing: " + unsafe.toStdString());
    EXPECT_TRUE(backend.requests().isEmpty());

    backend.addFault("POST", kSignPrefix, Fault {.status = 200, .body = "{}"});
    EXPECT_EQ(download(object, target).errorMessage, "Supabase did not return signedURL");
    EXPECT_TRUE(backend.requestsTo("GET", kSignPrefix).isEmpty());
}

TEST_F(StorageClient, ASignRefusedAsExpiredIsRenewedOnceThenGivesUp)
{
    const QString object = doctorId + "/a.ply";
    backend.putObject("mesh-uploads", object, "ply");
    seedRecord("r", object, "ply");
    auth.renews = true;
    backend.addFault("POST", kSignPrefix, Fault {.status = 400, .body = kExpiredStorageBody});
    bus.publish(
        MeshDownloadRequestedEvent {object.toStdString(), "r", folder.filePath("a.ply").toStdString(), 0});
    EXPECT_TRUE(awaitEvent<MeshDownloadedEvent>().success);

    backend.addFault("POST", kSignPrefix, Fault {.status = 400, .body = kExpiredStorageBody, .count = 2});
    bus.publish(
        MeshDownloadRequestedEvent {object.toStdString(), "r", folder.filePath("a.ply").toStdString(), 0});
    const MeshDownloadedEvent expired = awaitEvent<MeshDownloadedEvent>(2);
    EXPECT_EQ(expired.errorMessage, Lang::tr("sys_cloud_session_expired").toStdString());
    EXPECT_TRUE(expired.requester.empty()); // the scene's own download stays the scene's
    EXPECT_TRUE(expired.url.empty());
    EXPECT_EQ(auth.refreshes, 3);
}

TEST_F(StorageClient, AScanDateIsSetClearedAndRefusedWithReasons)
{
    backend.setRows("mesh_uploads",
        {QJsonObject {
             {"id", "r1"}, {"user_id", doctorId}, {"storage_path", "x"}, {"scan_date", QJsonValue::Null}},
            QJsonObject {
                {"id", "r2"}, {"user_id", otherId}, {"storage_path", "y"}, {"scan_date", "2025-01-01"}}});
    const auto update = [&](const QString& id, const QDate& date) {
        const std::size_t before = recorder.count<MeshScanDateUpdatedEvent>();
        bus.publish(MeshScanDateUpdateRequestedEvent {id, date});
        return awaitEvent<MeshScanDateUpdatedEvent>(before + 1);
    };
    const auto dateOf
        = [&](int row) { return backend.rows("mesh_uploads").at(row).toObject().value("scan_date"); };
    EXPECT_TRUE(update("r1", QDate(2026, 5, 17)).success);
    EXPECT_EQ(dateOf(0).toString(), "2026-05-17");
    EXPECT_TRUE(update("r1", QDate()).success);
    EXPECT_TRUE(dateOf(0).isNull());
    // Another user's record is not touched, though the backend answers 2xx.
    EXPECT_TRUE(update("r2", QDate(2026, 1, 1)).success);
    EXPECT_EQ(dateOf(1).toString(), "2025-01-01");

    EXPECT_EQ(update({}, QDate(2026, 1, 1)).errorMessage, QStringLiteral("mesh uuid boş"));
    backend.addFault("PATCH", kUploadsTable, Fault {.status = 401, .body = "{}"});
    const MeshScanDateUpdatedEvent expired = update("r1", QDate(2026, 1, 1));
    EXPECT_FALSE(expired.success);
    EXPECT_EQ(expired.errorMessage, Lang::tr("sys_cloud_session_expired"));
    EXPECT_EQ(auth.refreshes, 1);

    core::session::TrainingSession::setActive(true);
    backend.clearRequests();
    bus.publish(MeshScanDateUpdateRequestedEvent {"r1", QDate(2026, 1, 2)});
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(backend.requests().isEmpty());
    core::session::TrainingSession::setActive(false);
    signOut();
    EXPECT_EQ(update("r1", QDate(2026, 1, 1)).errorMessage, QStringLiteral("oturum yok"));
}

} // namespace
