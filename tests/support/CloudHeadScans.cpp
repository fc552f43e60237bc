#include "support/CloudHeadScans.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <vtkLandmarkTransform.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPLYWriter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace testsupport {

namespace {

QJsonArray numbers(const double* values, int count)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(values[i]);
    return out;
}

QJsonObject marker(int type, const std::array<double, 3>& p)
{
    return {{"type", "PLACE_HEAD_MARKER"}, {"markerType", type}, {"x", p[0]}, {"y", p[1]}, {"z", p[2]}};
}

/// The scan's file as the program will read it, and what follows from it.
bool storeScan(CloudHeadScan& scan, QByteArray& bytes, QString* error)
{
    const SyntheticHead head(scan.head);
    const vtkSmartPointer<vtkPolyData> posed = head.scan(1.0);
    QTemporaryDir folder;
    const QString path = folder.filePath(scan.fileName);
    vtkNew<vtkPLYWriter> writer;
    writer->SetFileName(path.toUtf8().constData());
    writer->SetInputData(posed);
    writer->SetFileTypeToBinary();
    QFile file(path);
    if (!folder.isValid() || writer->Write() != 1 || !file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    bytes = file.readAll();
    scan.md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    scan.fileSize = bytes.size();

    // The file holds single-precision points: the centring and the
    // alignment are worked out from those, as the program reads them.
    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(path.toUtf8().constData());
    reader->Update();
    vtkPolyData* stored = reader->GetOutput();
    scan.points = stored->GetNumberOfPoints();
    if (scan.points != head.mesh()->GetNumberOfPoints()) {
        if (error)
            *error = QStringLiteral("the stored scan lost points");
        return false;
    }
    double b[6];
    stored->GetBounds(b);
    const std::array<double, 3> centre {(b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0, (b[4] + b[5]) / 2.0};

    // The rigid map of the centred scan onto the head frame, from the points
    // both share (a spread sample is plenty: the map is exact up to rounding).
    vtkNew<vtkPoints> from;
    vtkNew<vtkPoints> to;
    const vtkIdType stride = std::max<vtkIdType>(1, scan.points / 400);
    for (vtkIdType i = 0; i < scan.points; i += stride) {
        double s[3];
        double h[3];
        stored->GetPoint(i, s);
        head.mesh()->GetPoint(i, h);
        from->InsertNextPoint(s[0] - centre[0], s[1] - centre[1], s[2] - centre[2]);
        to->InsertNextPoint(h);
    }
    vtkNew<vtkLandmarkTransform> fit;
    fit->SetSourceLandmarks(from);
    fit->SetTargetLandmarks(to);
    fit->SetModeToRigidBody();
    fit->Update();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            scan.alignment[static_cast<std::size_t>(r * 4 + c)] = fit->GetMatrix()->GetElement(r, c);

    const std::array<std::array<double, 3>, 3> frame {head.leftEar(), head.rightEar(), head.orbitale()};
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const std::array<double, 3> s = head.toScan(frame[i]);
        scan.landmarks[i] = {s[0] - centre[0], s[1] - centre[1], s[2] - centre[2]};
    }
    return true;
}

/// Waits for `reply` (at most `timeoutMs`); its body, or empty on failure.
QByteArray finished(QNetworkReply* reply, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body
        = reply->isFinished() && reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->abort();
    reply->deleteLater();
    return body;
}

} // namespace

bool writeCloudHeadScanSeed(std::vector<CloudHeadScan>& scans, const QString& userId,
    const QString& patientId, const QString& seedPath, QString* error)
{
    QJsonArray uploads;
    QJsonArray histories;
    QJsonObject objects;
    for (CloudHeadScan& scan : scans) {
        QByteArray bytes;
        if (!storeScan(scan, bytes, error))
            return false;
        const QString storagePath = userId + u'/' + patientId + u'/' + scan.fileName;
        const QString recorded = scan.scanDate.startOfDay(Qt::UTC).addSecs(9 * 3600).toString(Qt::ISODate);
        uploads.append(QJsonObject {{"id", scan.uploadId}, {"user_id", userId}, {"patient_id", patientId},
            {"file_name", scan.fileName}, {"file_hash", scan.md5}, {"file_size", scan.fileSize},
            {"storage_path", storagePath},
            {"cloud_url", QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/") + storagePath},
            {"scan_type", "head_scan"}, {"uploaded_at", recorded},
            {"scan_date", scan.scanDate.toString(Qt::ISODate)}, {"notes", QJsonValue::Null},
            {"is_processed", false}});
        objects.insert(storagePath, QString::fromLatin1(bytes.toBase64()));
        const QJsonArray matrix = numbers(scan.alignment.data(), 16);
        const QJsonArray operations {marker(3, scan.landmarks[0]), marker(4, scan.landmarks[1]),
            marker(5, scan.landmarks[2]),
            QJsonObject {{"type", "APPLY_HEAD_ALIGNMENT"}, {"finalTransformMatrix", matrix}}};
        histories.append(QJsonObject {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"doctor_id", userId}, {"patient_id", patientId}, {"mesh_uuid", scan.uploadId},
            {"mesh_file_name", QFileInfo(scan.fileName).completeBaseName() + QStringLiteral(".vtp")},
            {"workspace", "head"}, {"schema_version", 1}, {"operations", operations},
            {"final_transform_matrix", matrix}, {"recorded_at", recorded}});
    }
    const QJsonObject seed {
        {"tables", QJsonObject {{"mesh_uploads", uploads}, {"operation_histories", histories}}},
        {"buckets", QJsonObject {{"mesh-uploads", QJsonObject {{"public", false}, {"objects", objects}}}}}};
    QFile file(seedPath);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(seed).toJson(QJsonDocument::Compact)) < 0) {
        if (error)
            *error = QStringLiteral("cannot write ") + seedPath;
        return false;
    }
    return true;
}

QJsonArray backendRowsAs(const QString& baseUrl, const QString& anonKey, const QString& email,
    const QString& password, const QString& table, const QString& query, int timeoutMs)
{
    QNetworkAccessManager network;
    QNetworkRequest signIn(QUrl(baseUrl + QStringLiteral("/auth/v1/token?grant_type=password")));
    signIn.setRawHeader("apikey", anonKey.toUtf8());
    signIn.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray session = finished(
        network.post(signIn, QJsonDocument(QJsonObject {{"email", email}, {"password", password}}).toJson()),
        timeoutMs);
    const QString token
        = QJsonDocument::fromJson(session).object().value(QStringLiteral("access_token")).toString();
    if (token.isEmpty())
        return {};
    QNetworkRequest read(QUrl(baseUrl + QStringLiteral("/rest/v1/") + table + u'?' + query));
    read.setRawHeader("apikey", anonKey.toUtf8());
    read.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return QJsonDocument::fromJson(finished(network.get(read), timeoutMs)).array();
}

} // namespace testsupport
