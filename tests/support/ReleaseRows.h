#pragma once

#include "shell/QmlUpdateService.h"
#include "support/ReleaseSigning.h"
#include "support/backend/ClinicSchema.h"
#include "support/backend/TestBackend.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace testsupport {

/// While it lives, the program's update service trusts the tests' release key
/// (support/ReleaseSigning.h) in place of the built-in ones.
struct TrustTestReleaseKey {
    TrustTestReleaseKey() { QmlUpdateService::setReleaseKeysForTests(testReleaseKeys()); }
    ~TrustTestReleaseKey() { QmlUpdateService::setReleaseKeysForTests({}); }
    TrustTestReleaseKey(const TrustTestReleaseKey&) = delete;
    TrustTestReleaseKey& operator=(const TrustTestReleaseKey&) = delete;
};

/// A release row of the app_versions table (compact JSON object) with the
/// version, the mandatory flag and the package for any Mac, its package
/// signature and the row's signature by the tests' release key (unless
/// `signedRow` is false).
inline QByteArray releaseRow(const QString& version, const QString& url, const QString& sha256,
    bool mandatory = false, bool signedRow = true)
{
    QJsonObject row {{QStringLiteral("version_number"), version}, {QStringLiteral("is_mandatory"), mandatory},
        {QStringLiteral("download_url_macos"), url}, {QStringLiteral("sha256_macos"), sha256},
        {QStringLiteral("signature_macos"), signPackage("package")}};
    if (signedRow)
        row = signRelease(row);
    row.insert(QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00Z")); // not signed
    return QJsonDocument(row).toJson(QJsonDocument::Compact);
}

/// A 64-digit hexadecimal hash.
inline QString goodHash()
{
    return QString(64, QLatin1Char('a')).replace(0, 10, QStringLiteral("0123456789"));
}

/// What GET /rest/v1/app_versions answers: a JSON array of objects becomes
/// the table's rows (so the request's select, order and limit apply); any
/// other body (not JSON, an object, an array of non-objects) is answered as
/// it stands, with 200, to every such request until the next call. Clears
/// the backend's other faults.
inline void serveReleaseRows(testbackend::TestBackend& backend, const QByteArray& body)
{
    static const QString route = QStringLiteral("/rest/v1/app_versions");
    backend.clearFaults();
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    bool rows = doc.isArray();
    for (const QJsonValue& value : doc.array())
        rows = rows && value.isObject();
    if (rows) {
        backend.setRows(QStringLiteral("app_versions"), doc.array());
        return;
    }
    backend.addFault("GET", route, testbackend::Fault {.status = 200, .body = body, .count = 1 << 30});
}

/// Starts the backend on an ephemeral port with the clinic tables, serving
/// one release "1.5.0" (not newer than the built-in "1.5.1").
inline void startWithReleases(testbackend::TestBackend& backend)
{
    backend.start();
    testbackend::installClinicSchema(backend);
    serveReleaseRows(backend,
        "["
            + releaseRow(
                QStringLiteral("1.5.0"), QStringLiteral("https://downloads.invalid/o.dmg"), goodHash())
            + "]");
}

} // namespace testsupport
