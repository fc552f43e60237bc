// The storage tables of the test backend: what the server fills in, the
// unique storage path, the history table's upsert constraint and its switch,
// and the snapshot meta procedure.
#include "support/backend/StorageSchema.h"
#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

using namespace testbackend;

namespace {

// Runs a real backend on a loopback port for each test, with two users who own nothing in common.
// Requests go through HTTP, while the checks of stored rows read the backend object directly.
struct StorageTables : ::testing::Test {
    void SetUp() override
    {
        // A port of 0 means that listening failed; the assertion stops the set-up there, since no
        // request could be answered.
        ASSERT_NE(backend.start(), 0);
        installClinicSchema(backend);
        doctorId = backend.addUser(QStringLiteral("doc@clinic.test"), QStringLiteral("pw"));
        otherId = backend.addUser(QStringLiteral("other@clinic.test"), QStringLiteral("pw"));
    }

    /// Sends one request as `userId` and waits for its answer (status, JSON body).
    std::pair<int, QJsonDocument> send(const QByteArray& method, const QString& target, const QString& userId,
        const QJsonValue& body = {}, const QByteArray& prefer = {})
    {
        QNetworkRequest request(QUrl(backend.baseUrl() + target));
        request.setRawHeader("apikey", backend.anonKey());
        // Each call signs in anew: issueAccessToken opens a fresh session, so no request depends
        // on the token of an earlier one.
        request.setRawHeader("Authorization", "Bearer " + backend.issueAccessToken(userId));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!prefer.isEmpty())
            request.setRawHeader("Prefer", prefer);
        // The default body is a JSON null, which is neither array nor object, so nothing is sent
        // for a GET.
        const QByteArray bytes = body.isArray() ? QJsonDocument(body.toArray()).toJson()
            : body.isObject()                   ? QJsonDocument(body.toObject()).toJson()
                                                : QByteArray();
        QNetworkReply* reply = network.sendCustomRequest(request, method, bytes);
        // Client and server share this thread, so the local loop is what lets the backend accept,
        // answer and deliver; a blocking wait would never see the reply.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Without an answer the loop still ends after 5 s. The status attribute is then unset and
        // reads as 0, so the caller's comparison fails instead of the test hanging.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        const std::pair<int, QJsonDocument> answer {
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QJsonDocument::fromJson(reply->readAll())};
        reply->deleteLater();
        return answer;
    }

    // Declared before the network manager, so it is destroyed after it: the client side goes
    // first.
    TestBackend backend;
    QNetworkAccessManager network;
    QString doctorId;
    QString otherId;
};

TEST_F(StorageTables, AnUploadRecordIsFilledInAndKeptOncePerStoragePath)
{
    const QString target = QStringLiteral("/rest/v1/mesh_uploads?on_conflict=storage_path");
    // Merging turns the second POST of the same path into an update, and return=representation
    // makes the backend send the row back instead of an empty 201.
    const QByteArray merge = "resolution=merge-duplicates,return=representation";
    const QJsonObject row {
        {"user_id", doctorId}, {"file_name", "a.ply"}, {"storage_path", doctorId + "/a.ply"}};
    const auto [status, created] = send("POST", target, doctorId, QJsonArray {row}, merge);
    ASSERT_EQ(status, 201);
    const QJsonObject stored = created.array().at(0).toObject();
    EXPECT_FALSE(stored.value("id").toString().isEmpty());
    EXPECT_FALSE(stored.value("uploaded_at").toString().isEmpty());
    EXPECT_TRUE(stored.value("scan_date").isNull());
    EXPECT_TRUE(stored.value("notes").isNull());
    EXPECT_EQ(stored.value("is_processed"), false);

    const auto [again, merged] = send("POST", target, doctorId, QJsonArray {row}, merge);
    EXPECT_EQ(again, 201);
    // The second row was given a new id before the duplicate was found; the merge drops it and
    // keeps the stored one.
    EXPECT_EQ(merged.array().at(0).toObject().value("id"), stored.value("id"));
    EXPECT_EQ(backend.rows("mesh_uploads").size(), 1);

    // Another user neither sees the row nor writes one in the doctor's name.
    EXPECT_TRUE(send("GET", "/rest/v1/mesh_uploads?select=*", otherId).second.array().isEmpty());
    // The ownership rule is checked before the search for a duplicate, so the answer is 403 and
    // not the 409 of a key conflict.
    EXPECT_EQ(send("POST", target, otherId, QJsonArray {row}, merge).first, 403);
}

TEST_F(StorageTables, TheHistoryUpsertNeedsItsConstraint)
{
    const QString upsert = QStringLiteral(
        "/rest/v1/operation_histories?on_conflict=doctor_id,patient_id,mesh_file_name,workspace");
    const QJsonObject row {
        {"doctor_id", doctorId}, {"patient_id", "p1"}, {"mesh_file_name", "h.vtp"}, {"workspace", "head"}};
    EXPECT_EQ(send("POST", upsert, doctorId, QJsonArray {row}, "resolution=merge-duplicates").first, 201);
    // Same four key columns, so this one merges into the stored row and the count below stays at
    // 1.
    EXPECT_EQ(send("POST", upsert, doctorId, QJsonArray {row}, "resolution=merge-duplicates").first, 201);
    ASSERT_EQ(backend.rows("operation_histories").size(), 1);
    EXPECT_FALSE(
        backend.rows("operation_histories").at(0).toObject().value("recorded_at").toString().isEmpty());
    // A key the table has no constraint for is refused as PostgreSQL does.
    const auto [wrongKey, refusal]
        = send("POST", QStringLiteral("/rest/v1/operation_histories?on_conflict=doctor_id"), doctorId,
            QJsonArray {row}, "resolution=merge-duplicates");
    EXPECT_EQ(wrongKey, 400);
    EXPECT_EQ(refusal.object().value("code"), "42P10");

    setOperationHistoryUpsertKey(backend, false);
    // With the key gone the column list that worked above matches no constraint any more.
    EXPECT_EQ(send("POST", upsert, doctorId, QJsonArray {row}, "resolution=merge-duplicates").first, 400);
    // Without on_conflict the constraint check is skipped, and with no unique key nothing counts
    // as a duplicate, so a second equal row is stored.
    EXPECT_EQ(
        send("POST", QStringLiteral("/rest/v1/operation_histories"), doctorId, QJsonArray {row}).first, 201);
    EXPECT_EQ(backend.rows("operation_histories").size(), 2);
    setOperationHistoryUpsertKey(backend, true);
    // Putting the key back neither merges nor removes the two rows that now share it.
    EXPECT_EQ(backend.rows("operation_histories").size(), 2);
}

TEST_F(StorageTables, TheMetaProcedureReadsTheCallersNewestSnapshot)
{
    // setRows stores the rows as given, past defaults and ownership rules, which is why the
    // timestamps can be fixed here. The older snapshot carries the key "old", so a wrong choice of
    // row would show in the key list.
    backend.setRows("cranial_snapshots",
        {QJsonObject {{"user_id", doctorId}, {"mesh_upload_id", "u1"}, {"updated_at", "2026-01-01T00:00:00Z"},
             {"images", QJsonObject {{"old", "x"}}}},
            QJsonObject {{"user_id", doctorId}, {"mesh_upload_id", "u1"},
                {"updated_at", "2026-02-01T00:00:00Z"}, {"images", QJsonObject {{"front", "x"}}},
                {"manual_images", QJsonObject {{"m", "y"}}}, {"is_smoothing_applied", true},
                {"slice_metrics", QJsonArray {QJsonObject {{"nominalMm", 10}}}}}});
    const auto meta = [&](const QString& caller, const QString& user) {
        return send("POST", "/rest/v1/rpc/cranial_snapshot_meta", caller,
            QJsonObject {{"p_user_id", user}, {"p_mesh_upload_id", "u1"}})
            .second.object();
    };
    const QJsonObject own = meta(doctorId, doctorId);
    // "front" comes from images and "m" from manual_images of the February row; nothing of the
    // January row is mixed in.
    EXPECT_EQ(own.value("image_keys").toArray(), (QJsonArray {"front", "m"}));
    EXPECT_EQ(own.value("is_smoothing_applied"), true);
    EXPECT_EQ(own.value("slice_metrics").toArray().size(), 1);
    // Someone else's upload id, or another user's id in the arguments, finds nothing.
    for (const QJsonObject& none : {meta(otherId, otherId), meta(otherId, doctorId)}) {
        EXPECT_TRUE(none.value("image_keys").toArray().isEmpty());
        EXPECT_EQ(none.value("is_smoothing_applied"), false);
    }
}

} // namespace
