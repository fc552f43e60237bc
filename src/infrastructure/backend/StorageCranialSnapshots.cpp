// The cranial snapshots of the storage client: one `cranial_snapshots` row per
// scan with its pictures (base64 JPEG inside the row) and slice metrics.
#include "infrastructure/backend/StorageManagerImpl.h"

#include "core/HeadSlicerSliceRow.h"
#include "infrastructure/backend/BackendRequest.h"
#include "scene/StorageEvents.h"

#include <QBuffer>
#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

constexpr int kCranialTimeoutMs = 30000;
constexpr int kCranialSaveAttempts = 3;

const QString kSnapshotsPath = QStringLiteral("/rest/v1/cranial_snapshots");

QString eqFilter(const QString& value)
{
    return QStringLiteral("eq.") + value;
}

QMap<QString, QImage> decodeImages(const QJsonObject& images)
{
    QMap<QString, QImage> decoded;
    for (auto it = images.begin(); it != images.end(); ++it) {
        QImage image;
        if (image.loadFromData(QByteArray::fromBase64(it.value().toString().toLatin1())))
            decoded.insert(it.key(), image);
    }
    return decoded;
}

/// The stored slice rows with a positive level, in stored order.
QList<HeadSlicerSliceRow> readSliceMetrics(const QJsonArray& rows)
{
    QList<HeadSlicerSliceRow> out;
    for (const QJsonValue& value : rows) {
        const QJsonObject o = value.toObject();
        const double level = o.value(QLatin1String("nominalMm")).toDouble(0.0);
        const int nominal = level == std::floor(level) ? static_cast<int>(level) : 0;
        if (nominal <= 0)
            continue;
        const auto d = [&o](const char* key) { return o.value(QLatin1String(key)).toDouble(0.0); };
        out.append(HeadSlicerSliceRow {nominal, d("heightAboveZMinMm"), d("ap"), d("ml"), d("diagonal1"),
            d("diagonal2"), d("circumference"), d("vol"), d("q1"), d("q2"), d("q3"), d("q4")});
    }
    return out;
}

QJsonObject merged(QJsonObject stored, const QJsonObject& fresh)
{
    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        stored.insert(it.key(), it.value());
    return stored;
}

} // namespace

/// One cranial save on its way: what the lookup found and what is written.
struct StorageManagerImpl::CranialSave {
    QString fileName; ///< with "/" replaced by "_"
    QJsonObject images;
    QJsonObject manualImages;
    QJsonArray sliceMetrics;
    QString meshUploadId;
    bool isSmoothingApplied = false;
    bool rowExists = false;
    QString userId;
    /// Shared by the copies that travel with the replies; called once.
    std::shared_ptr<std::function<void(bool)>> onFinished;

    void finish(bool ok) const
    {
        if (onFinished && *onFinished) {
            const std::function<void(bool)> done = std::move(*onFinished);
            *onFinished = nullptr;
            done(ok);
        }
    }
};

QJsonObject StorageManagerImpl::encodeImagesToJson(const QMap<QString, QImage>& images)
{
    QJsonObject out;
    for (auto it = images.begin(); it != images.end(); ++it) {
        if (it.value().isNull())
            continue;
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (it.value().save(&buffer, "JPEG", 85))
            out.insert(it.key(), QString::fromLatin1(jpeg.toBase64()));
    }
    return out;
}

void StorageManagerImpl::uploadCranialImages(const QString& meshFilename,
    const QMap<QString, QImage>& presetImages, const QMap<QString, QImage>& manualImages,
    const QJsonArray& sliceMetrics, const QString& meshUploadId, bool isSmoothingApplied,
    std::function<void(bool)> onFinished)
{
    CranialSave save;
    save.onFinished = std::make_shared<std::function<void(bool)>>(std::move(onFinished));
    // Slice metrics alone are never saved: a row is the scan's pictures.
    if (meshFilename.isEmpty() || (presetImages.isEmpty() && manualImages.isEmpty())) {
        save.finish(true);
        return;
    }
    save.userId = QString::fromStdString(currentUserId());
    if (save.userId.isEmpty()) {
        save.finish(false);
        return;
    }
    save.fileName = QString(meshFilename).replace(QLatin1Char('/'), QLatin1Char('_'));
    save.images = encodeImagesToJson(presetImages);
    save.manualImages = encodeImagesToJson(manualImages);
    save.sliceMetrics = sliceMetrics;
    save.meshUploadId = meshUploadId;
    save.isSmoothingApplied = isSmoothingApplied;

    QList<backendrequest::QueryItem> query;
    if (!meshUploadId.isEmpty())
        query.append({QStringLiteral("mesh_upload_id"), eqFilter(meshUploadId)});
    else
        query.append({{QStringLiteral("user_id"), eqFilter(save.userId)},
            {QStringLiteral("mesh_filename"), eqFilter(save.fileName)}});
    query.append({{QStringLiteral("select"), QStringLiteral("images,manual_images")},
        {QStringLiteral("limit"), QStringLiteral("1")}});
    QNetworkReply* reply = m_network->get(
        request(backendrequest::urlWithQuery(QString::fromStdString(m_baseUrl) + kSnapshotsPath, query),
            false, kCranialTimeoutMs));
    currentCranialReply = reply;
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, save] { handleCranialLookupReply(reply, save); });
}

void StorageManagerImpl::releaseCranialReply(QNetworkReply* reply)
{
    reply->deleteLater();
    if (currentCranialReply == reply)
        currentCranialReply = nullptr;
}

void StorageManagerImpl::handleCranialLookupReply(QNetworkReply* reply, CranialSave save)
{
    if (!handlerMayRun() || m_destroying) {
        reply->deleteLater();
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    QJsonObject storedImages;
    QJsonObject storedManual;
    if (error != QNetworkReply::NoError) {
        if (isJwtExpiredReply(error, reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), {}))
            refreshSession();
    } else if (const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).array(); !rows.isEmpty()) {
        const QJsonObject row = rows.first().toObject();
        storedImages = row.value(QLatin1String("images")).toObject();
        storedManual = row.value(QLatin1String("manual_images")).toObject();
        save.rowExists = true;
    }
    releaseCranialReply(reply);
    if (error == QNetworkReply::OperationCanceledError) {
        save.finish(false);
        return;
    }
    // New pictures replace stored ones under the same key; the others stay.
    save.images = merged(storedImages, save.images);
    save.manualImages = merged(storedManual, save.manualImages);
    saveCranialSnapshot(std::move(save), 1);
}

void StorageManagerImpl::saveCranialSnapshot(CranialSave save, int attempt)
{
    QJsonObject body {{QStringLiteral("images"), save.images},
        {QStringLiteral("manual_images"), save.manualImages},
        {QStringLiteral("is_smoothing_applied"), save.isSmoothingApplied},
        {QStringLiteral("updated_at"),
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
                + QLatin1Char('Z')}};
    if (!save.sliceMetrics.isEmpty())
        body.insert(QStringLiteral("slice_metrics"), save.sliceMetrics);

    const QString base = QString::fromStdString(m_baseUrl) + kSnapshotsPath;
    QNetworkReply* reply = nullptr;
    if (save.rowExists) {
        const QList<backendrequest::QueryItem> query = save.meshUploadId.isEmpty()
            ? QList<backendrequest::QueryItem> {{QStringLiteral("user_id"), eqFilter(save.userId)},
                {QStringLiteral("mesh_filename"), eqFilter(save.fileName)}}
            : QList<backendrequest::QueryItem> {
                {QStringLiteral("mesh_upload_id"), eqFilter(save.meshUploadId)}};
        QNetworkRequest patch = request(backendrequest::urlWithQuery(base, query), true, kCranialTimeoutMs);
        patch.setRawHeader("Prefer", "return=representation");
        reply = m_network->sendCustomRequest(
            patch, "PATCH", QJsonDocument(body).toJson(QJsonDocument::Compact));
    } else {
        body.insert(QStringLiteral("user_id"), save.userId);
        body.insert(QStringLiteral("mesh_filename"), save.fileName);
        if (!save.meshUploadId.isEmpty())
            body.insert(QStringLiteral("mesh_upload_id"), save.meshUploadId);
        QNetworkRequest post = request(QUrl(base), true, kCranialTimeoutMs);
        post.setRawHeader("Prefer", "return=representation");
        reply = m_network->post(post, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    currentCranialReply = reply;
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, save, attempt] { handleCranialSaveReply(reply, save, attempt); });
}

void StorageManagerImpl::handleCranialSaveReply(QNetworkReply* reply, CranialSave save, int attempt)
{
    if (!handlerMayRun() || m_destroying) {
        reply->deleteLater();
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    releaseCranialReply(reply);
    if (error == QNetworkReply::OperationCanceledError) {
        save.finish(false);
        return;
    }
    if (error != QNetworkReply::NoError) {
        if (isJwtExpiredReply(error, status, body))
            refreshSession();
        if (attempt >= kCranialSaveAttempts) {
            save.finish(false);
            return;
        }
        // 1 s after the first attempt, 3 s after the second.
        const int delayMs = m_seams.cranialRetryBaseMs * (attempt == 1 ? 1 : 3);
        QPointer<StorageManagerImpl> self(this);
        QTimer::singleShot(delayMs, [self, save, attempt] {
            if (!self || !handlerMayRun() || self->m_destroying) {
                save.finish(false);
                return;
            }
            self->saveCranialSnapshot(save, attempt + 1);
        });
        return;
    }
    const QJsonArray rows = QJsonDocument::fromJson(body).array();
    const QJsonValue id
        = rows.isEmpty() ? QJsonValue() : rows.first().toObject().value(QLatin1String("mesh_upload_id"));
    if (id.isString() && !id.toString().isEmpty())
        publish(CranialSnapshotUuidUpdatedEvent {id.toString(), true});
    save.finish(true);
}

void StorageManagerImpl::abortCranialUpload()
{
    if (currentCranialReply && currentCranialReply->isRunning())
        currentCranialReply->abort();
}

// --- reading the snapshots back -------------------------------------------------------------

bool StorageManagerImpl::publishedFailure(QNetworkReply* reply, const CranialImagesDownloadedEvent& answer)
{
    if (reply->error() == QNetworkReply::NoError)
        return false;
    if (isJwtExpiredReply(
            reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), {}))
        refreshSession();
    publish(answer);
    return true;
}

void StorageManagerImpl::fetchLatestCranialSnapshot(
    const QString& key, int panelIndex, bool sliceMetricsOnly, bool byFileName)
{
    if (key.isEmpty())
        return;
    const QString userId = QString::fromStdString(currentUserId());
    if (userId.isEmpty()) {
        CranialImagesDownloadedEvent answer;
        answer.key = key;
        answer.slot = panelIndex;
        publish(answer);
        return;
    }
    const QString lookup = byFileName ? QString(key).replace(QLatin1Char('/'), QLatin1Char('_')) : key;
    const QList<backendrequest::QueryItem> query {{QStringLiteral("user_id"), eqFilter(userId)},
        {byFileName ? QStringLiteral("mesh_filename") : QStringLiteral("mesh_upload_id"), eqFilter(lookup)},
        {QStringLiteral("select"),
            sliceMetricsOnly ? QStringLiteral("slice_metrics")
                             : QStringLiteral("images,manual_images,slice_metrics")},
        {QStringLiteral("order"), QStringLiteral("updated_at.desc")},
        {QStringLiteral("limit"), QStringLiteral("1")}};
    QNetworkReply* reply = m_network->get(
        request(backendrequest::urlWithQuery(QString::fromStdString(m_baseUrl) + kSnapshotsPath, query),
            false, kCranialTimeoutMs));
    connect(reply, &QNetworkReply::finished, this, [this, reply, key, panelIndex, sliceMetricsOnly] {
        handleSnapshotReply(reply, key, panelIndex, sliceMetricsOnly);
    });
}

void StorageManagerImpl::handleSnapshotReply(
    QNetworkReply* reply, const QString& key, int panelIndex, bool sliceMetricsOnly)
{
    reply->deleteLater();
    if (!handlerMayRun() || m_destroying)
        return;
    CranialImagesDownloadedEvent answer;
    answer.key = key;
    answer.slot = panelIndex;
    if (publishedFailure(reply, answer))
        return;
    const QJsonArray rows = QJsonDocument::fromJson(reply->readAll()).array();
    if (!rows.isEmpty()) {
        const QJsonObject row = rows.first().toObject();
        if (!sliceMetricsOnly) {
            answer.presetImages = decodeImages(row.value(QLatin1String("images")).toObject());
            answer.manualImages = decodeImages(row.value(QLatin1String("manual_images")).toObject());
        }
        answer.sliceMetrics = readSliceMetrics(row.value(QLatin1String("slice_metrics")).toArray());
        // Manual photos alone do not make a scan's pictures.
        answer.success = sliceMetricsOnly ? !answer.sliceMetrics.isEmpty() : !answer.presetImages.isEmpty();
    }
    publish(answer);
}

void StorageManagerImpl::fetchCranialSnapshotMeta(const QString& meshUploadId, int panelIndex)
{
    const QString userId = QString::fromStdString(currentUserId());
    if (userId.isEmpty() || meshUploadId.isEmpty()) {
        CranialImagesDownloadedEvent answer;
        answer.key = meshUploadId;
        answer.slot = panelIndex;
        publish(answer);
        return;
    }
    const QJsonObject args {
        {QStringLiteral("p_user_id"), userId}, {QStringLiteral("p_mesh_upload_id"), meshUploadId}};
    QNetworkReply* reply = m_network->post(
        request(
            QUrl(QString::fromStdString(m_baseUrl) + QStringLiteral("/rest/v1/rpc/cranial_snapshot_meta")),
            true, kCranialTimeoutMs),
        QJsonDocument(args).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, meshUploadId, panelIndex] { handleMetaReply(reply, meshUploadId, panelIndex); });
}

void StorageManagerImpl::handleMetaReply(QNetworkReply* reply, const QString& meshUploadId, int panelIndex)
{
    reply->deleteLater();
    if (!handlerMayRun() || m_destroying)
        return;
    CranialImagesDownloadedEvent answer;
    answer.key = meshUploadId;
    answer.slot = panelIndex;
    if (publishedFailure(reply, answer))
        return;
    const QJsonObject meta = QJsonDocument::fromJson(reply->readAll()).object();
    for (const QJsonValue& key : meta.value(QLatin1String("image_keys")).toArray())
        answer.imageKeys.append(key.toString());
    answer.isSmoothingApplied = meta.value(QLatin1String("is_smoothing_applied")).toBool(false);
    answer.sliceMetrics = readSliceMetrics(meta.value(QLatin1String("slice_metrics")).toArray());
    answer.success = !answer.imageKeys.isEmpty() || !answer.sliceMetrics.isEmpty();
    if (meta.contains(QLatin1String("is_smoothing_applied"))) {
        publish(answer);
        return;
    }
    // An older procedure leaves the flag out: the row has it.
    const QUrl url = backendrequest::urlWithQuery(QString::fromStdString(m_baseUrl) + kSnapshotsPath,
        {{QStringLiteral("mesh_upload_id"), eqFilter(meshUploadId)},
            {QStringLiteral("select"), QStringLiteral("is_smoothing_applied")},
            {QStringLiteral("limit"), QStringLiteral("1")}});
    QNetworkReply* flag = m_network->get(request(url, false));
    connect(flag, &QNetworkReply::finished, this, [this, flag, answer]() mutable {
        flag->deleteLater();
        if (!handlerMayRun() || m_destroying)
            return;
        if (flag->error() == QNetworkReply::NoError) {
            const QJsonArray rows = QJsonDocument::fromJson(flag->readAll()).array();
            if (!rows.isEmpty())
                answer.isSmoothingApplied
                    = rows.first().toObject().value(QLatin1String("is_smoothing_applied")).toBool(false);
        }
        publish(answer);
    });
}
