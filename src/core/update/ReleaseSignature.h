#pragma once

// Signed releases: what makes a release row and its packages trustworthy, used
// alike by the program's update check, the stand-alone updater and the release
// manager's signing tool.
//
// A release row names, per package, its address, its SHA-256 and a detached
// Ed25519 signature over the package's bytes ("signature_macos",
// "signature_macos_arm64", "signature_macos_x86_64", base64). The row itself is
// signed in "release_signature" (base64) over signedRowText(): the version, the
// mandatory flag, the release notes and every package's address, hash and
// signature. A row or package counts only when its signature verifies against
// one of the trusted public keys (built in: ORTIVEX_RELEASE_PUBLIC_KEYS).
//
// Transport: a package address must be https with a host; the backend asked
// for releases must be https with a host, or a loopback address (the local
// test backend).
//
// Threading: every function is reentrant; libsodium is initialised once on
// first use. Nothing here throws.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace signedrelease {

/// Ed25519 public keys, 32 bytes each.
using PublicKeys = QList<QByteArray>;

/// The keys of `text`: base64 entries separated by ';', ',' or blanks. An entry
/// that is not 32 bytes of base64 is dropped.
PublicKeys parsePublicKeys(const QString& text);
/// The keys this build trusts (ORTIVEX_RELEASE_PUBLIC_KEYS).
PublicKeys builtInPublicKeys();

/// True when `signatureBase64` (64 bytes once decoded, blanks around it
/// allowed) is a valid detached signature of `message` by one of `keys`.
bool verifySignature(const QByteArray& message, const QString& signatureBase64, const PublicKeys& keys);

enum class PackageCheck {
    Verified,
    Unsigned, ///< no signature, or one that is not 64 bytes of base64
    Unreadable, ///< the file cannot be opened or mapped
    Forged, ///< a well-formed signature that none of the keys made over these bytes
};
/// The package file's bytes (mapped, not copied) against `signatureBase64`.
PackageCheck verifyPackageFile(const QString& path, const QString& signatureBase64, const PublicKeys& keys);

/// The text a release row's "release_signature" signs: a compact JSON array of
/// "ortivex-release-row/1" and the signed fields in a fixed order (strings as
/// given, "" when missing or not a string; the mandatory flag true only when
/// it is the JSON value true).
QByteArray signedRowText(const QJsonObject& row);

enum class RowTrust {
    Trusted,
    Unsigned, ///< no "release_signature", or one that is not 64 bytes of base64
    Forged, ///< signed, but not by a trusted key over these values
};
RowTrust verifyReleaseRow(const QJsonObject& row, const PublicKeys& keys);
/// "trusted", "unsigned" or "forged" (for the log).
const char* rowTrustName(RowTrust trust);

/// One package of a row as read (address and signature trimmed, hash trimmed
/// and lower-cased).
struct Artifact {
    QString url;
    QString sha256;
    QString signature;
};
/// The package for a machine of `architecture` (QSysInfo's name): on Apple
/// silicon ("arm" in the name) the arm64 package, then the x86_64 one;
/// elsewhere the x86_64 one; then the generic one. The first with address and
/// hash set wins; otherwise the generic one as read.
Artifact artifactForMachine(const QJsonObject& row, const QString& architecture);

/// https with a host.
bool isSecurePackageUrl(const QString& url);
/// https with a host, or http/https to a loopback host (127.0.0.0/8, ::1, localhost).
bool isAllowedReleaseServer(const QString& baseUrl);

// ---- signing (the release manager's tool and the tests) ----

/// The 64-byte libsodium secret key of a key file's content: the base64 of a
/// 32-byte seed or of a 64-byte secret key, blanks around it allowed.
std::optional<QByteArray> secretKeyFromText(const QByteArray& text);
/// A fresh key pair: (base64 seed for the key file, base64 public key).
std::pair<QByteArray, QByteArray> generateKeyPair();
/// The public key of a 64-byte secret key, base64.
QByteArray publicKeyOf(const QByteArray& secretKey);
/// The base64 detached signature of `message` by the 64-byte `secretKey`.
QString signDetached(const QByteArray& message, const QByteArray& secretKey);
/// `row` with "release_signature" set over its values.
QJsonObject signRow(QJsonObject row, const QByteArray& secretKey);

} // namespace signedrelease
