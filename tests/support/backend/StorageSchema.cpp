/*
 * Registers with a TestBackend the bucket, tables and procedure that serve scans, snapshots and
 * alignment histories. Each table gets a rule that decides which rows a user may touch and a
 * defaults function that the backend runs on a new row before it is stored; the procedure reads
 * the snapshot rows back directly. Defaults and procedure hold a plain pointer to the backend, so
 * they work only while it lives. The histories table is built by one helper, so that it can be
 * registered again with or without its unique key.
 */
#include "StorageSchema.h"

#include "AccessRules.h"
#include "TestBackend.h"

#include <QDateTime>

namespace testbackend {

namespace {

const QString kHistories = QStringLiteral("operation_histories");

/// The server's time as ISO 8601 with milliseconds, so rows written within
/// one second still order by time.
QString stampNow(const TestBackend& backend)
{
    // backend.now() counts whole seconds and carries the backend's clock offset, so only the
    // milliseconds come from the real clock: second 1000 at 250 ms gives 1000250.
    const qint64 ms = backend.now() * 1000 + QDateTime::currentMSecsSinceEpoch() % 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

void fill(QJsonObject& row, const QString& column, const QJsonValue& value)
{
    // A column sent as an explicit null counts as present and stays null; only a missing one is
    // filled.
    if (!row.contains(column))
        row.insert(column, value);
}

TableSpec historiesSpec(const TestBackend& backend, bool withKey)
{
    TableSpec spec {kHistories,
        withKey ? QStringList {QStringLiteral("doctor_id"), QStringLiteral("patient_id"),
            QStringLiteral("mesh_file_name"), QStringLiteral("workspace")}
                : QStringList {},
        {}, rules::ownClinicRow(backend, QStringLiteral("doctor_id"), QStringLiteral("patient_id"))};
    const TestBackend* server = &backend;
    spec.defaults = [server](QJsonObject& row, const QString&) {
        fill(row, QStringLiteral("recorded_at"), stampNow(*server));
    };
    // An on_conflict that names other columns than the unique key is refused. Without the key the
    // list is empty, so any on_conflict is refused.
    spec.checkConflictTarget = true;
    return spec;
}

Reply snapshotMeta(const TestBackend& backend, const RpcCall& call)
{
    if (call.userId.isEmpty())
        return Reply::json(401, QJsonObject {{QStringLiteral("message"), QStringLiteral("JWT required")}});
    const QJsonObject args = call.args.toObject();
    const QString userId = args.value(QStringLiteral("p_user_id")).toString();
    const QString uploadId = args.value(QStringLiteral("p_mesh_upload_id")).toString();
    QJsonObject newest;
    for (const QJsonValue& value : backend.rows(QStringLiteral("cranial_snapshots"))) {
        const QJsonObject row = value.toObject();
        // The row's owner and the p_user_id argument must both be the caller, so naming another
        // user finds nothing instead of failing.
        if (row.value(QStringLiteral("user_id")).toString() != call.userId || userId != call.userId
            || row.value(QStringLiteral("mesh_upload_id")).toString() != uploadId)
            continue;
        // Timestamps compare as text, which is time order as long as they share one ISO 8601 form.
        // The strict comparison keeps the row stored first on a tie.
        if (newest.isEmpty()
            || row.value(QStringLiteral("updated_at")).toString()
                > newest.value(QStringLiteral("updated_at")).toString())
            newest = row;
    }
    QJsonArray keys;
    // Keys of both objects go into one list, automatic images first, and a key present in both is
    // listed once.
    for (const char* column : {"images", "manual_images"})
        for (const QString& key : newest.value(QLatin1String(column)).toObject().keys())
            if (!keys.contains(key))
                keys.append(key);
    return Reply::json(200,
        QJsonObject {{QStringLiteral("image_keys"), keys},
            {QStringLiteral("is_smoothing_applied"),
                newest.value(QStringLiteral("is_smoothing_applied")).toBool()},
            {QStringLiteral("slice_metrics"), newest.value(QStringLiteral("slice_metrics")).toArray()}});
}

} // namespace

void installStorageSchema(TestBackend& backend)
{
    const TestBackend* server = &backend;
    // Scans: each user's "own scan folder", <user>/<patient>/<file>.
    backend.addBucket(QStringLiteral("mesh-uploads"));
    backend.setBucketRules(
        QStringLiteral("mesh-uploads"), rules::ownScanFolder(backend), rules::ownScanFolder(backend));

    // Scan records and alignment histories: "own row of the own clinic".
    TableSpec uploads {QStringLiteral("mesh_uploads"), {QStringLiteral("storage_path")}, {},
        rules::ownClinicRow(backend, QStringLiteral("user_id"), QStringLiteral("patient_id"))};
    uploads.defaults = [server](QJsonObject& row, const QString&) {
        fill(row, QStringLiteral("uploaded_at"), stampNow(*server));
        fill(row, QStringLiteral("scan_date"), QJsonValue::Null);
        fill(row, QStringLiteral("notes"), QJsonValue::Null);
        fill(row, QStringLiteral("is_processed"), false);
    };
    backend.addTable(uploads);

    // Head photos and slice figures: "own snapshot of an own scan".
    TableSpec snapshots {QStringLiteral("cranial_snapshots"), {}, {}, rules::ownSnapshot(backend)};
    snapshots.defaults = [server](QJsonObject& row, const QString&) {
        fill(row, QStringLiteral("updated_at"), stampNow(*server));
    };
    backend.addTable(snapshots);

    backend.addTable(historiesSpec(backend, true));
    backend.addRpc(QStringLiteral("cranial_snapshot_meta"),
        [server](const RpcCall& call) { return snapshotMeta(*server, call); });
}

void setOperationHistoryUpsertKey(TestBackend& backend, bool present)
{
    // addTable replaces the spec and leaves the stored rows, so duplicates added while the key was
    // off remain.
    backend.addTable(historiesSpec(backend, present));
}

} // namespace testbackend
