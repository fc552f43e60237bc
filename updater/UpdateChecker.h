#pragma once

// The release query: the newest row of the backend's "app_versions" table,
// trusted only when its release signature verifies against the release keys,
// compared with the installed version, with the package for this machine
// checked for an https address with a host, a 64-digit hexadecimal SHA-256 and
// a package signature. The backend itself must be https with a host (a
// loopback address may be plain http: the local test backend).
//
// The backend's address and anonymous key come from the same configuration as
// the program's: ORTIVEX_BACKEND_URL / ORTIVEX_BACKEND_ANON_KEY, else the
// program's settings "backend/url" / "backend/anonKey". The executable holds
// no key of its own.
//
// Threading: main thread only. Each check() answers exactly once, later, from
// the event loop; no answer when the checker is destroyed first.

#include "core/update/ReleaseSignature.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QNetworkAccessManager;

/// A release as the updater needs it, or why nothing is to be installed.
struct UpdateInfo {
    QString version; ///< version_number as published (not trimmed)
    QString downloadUrl; ///< trimmed
    QString releaseNotes;
    QString sha256; ///< trimmed, lower-cased
    QString signature; ///< the package's base64 Ed25519 signature, trimmed
    bool mandatory = false;
    QString message; ///< the translated reason when nothing is to be installed
};

/// Major, minor, patch.
using VersionTriple = std::array<quint32, 3>;

/// Lenient parse: blanks trimmed, one leading "v"/"V" dropped, anything from
/// the first "+" or "-" cut; then one to three dot-separated parts of one to
/// nine ASCII digits. Missing parts are 0. std::nullopt when invalid.
std::optional<VersionTriple> parseVersion(const QString& text);

class UpdateChecker : public QObject {
public:
    using Callback = std::function<void(bool available, const UpdateInfo& info)>;

    explicit UpdateChecker(QObject* parent = nullptr);

    /// Sends the query and returns at once; `callback` (not empty) is called
    /// once on the main thread with the outcome.
    void check(Callback callback);

    /// The decision for one answer body, given the installed version text,
    /// the machine's architecture and the trusted release keys. An unsigned or
    /// forged row is ignored (logged with its reason). The release must be
    /// newer than the installed version; under `repair` the installed version
    /// itself is offered again too, an older one never. Exposed for tests.
    static std::pair<bool, UpdateInfo> evaluate(const QByteArray& body, const QString& installedVersion,
        const QString& architecture, const signedrelease::PublicKeys& keys, bool repair = false);

private:
    QNetworkAccessManager* m_network;
};
