#pragma once
// The tests' release key: packages and release rows signed as the release
// manager's ortivex-release-sign signs them, with the tests' key pair (never a
// production key): its seed is the content of tests/support/keys/release-test.key,
// its public key that of release-test.pub, which the updater's test build
// trusts; the program's tests hand it to the update service.

#include "core/update/ReleaseSignature.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace testsupport {

/// The tests' 64-byte secret key.
inline QByteArray testReleaseSecretKey()
{
    static const QByteArray key
        = signedrelease::secretKeyFromText("JW0QUw0nEqkX72xAm2T1tNOyJpBzPGCVm5e//SvQAA8=")
              .value_or(QByteArray());
    return key;
}

/// The public key the updater's test build trusts.
inline signedrelease::PublicKeys testReleaseKeys()
{
    return signedrelease::parsePublicKeys(
        QString::fromLatin1(signedrelease::publicKeyOf(testReleaseSecretKey())));
}

/// A key no build trusts, for "wrong key" cases.
inline QByteArray foreignSecretKey()
{
    return *signedrelease::secretKeyFromText(QByteArray(32, '\x2a').toBase64());
}

/// The base64 signature of a package's bytes by the tests' key (or `key`).
inline QString signPackage(const QByteArray& bytes, const QByteArray& key = testReleaseSecretKey())
{
    return signedrelease::signDetached(bytes, key);
}

/// `row` with "release_signature" by the tests' key (or `key`).
inline QJsonObject signRelease(const QJsonObject& row, const QByteArray& key = testReleaseSecretKey())
{
    return signedrelease::signRow(row, key);
}

} // namespace testsupport
