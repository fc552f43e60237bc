/*
 * Verifies and creates libsodium detached signatures for release rows and package files, and picks
 * the package entry that fits a machine. A row is first turned into one fixed text, which signing
 * and verification share; a package is verified over its raw bytes. Both checks end in the same
 * loop over the public keys, where a match with one key is enough. Keys and signatures arrive as
 * base64 and are accepted only at their exact decoded length.
 */
#include "core/update/ReleaseSignature.h"

#include "ortivex/ReleaseKeys.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <sodium.h>

namespace signedrelease {

namespace {

bool sodiumReady()
{
    // sodium_init returns 0 on the first start and 1 when already started; only a negative result
    // is a failure.
    static const bool ready = sodium_init() >= 0; // thread-safe one-time start
    return ready;
}

// Decodes strictly: a character outside the base64 alphabet or a wrong decoded length gives no
// value. A 32-byte public key, for example, is 44 characters with padding. Surrounding white space
// is tolerated.
std::optional<QByteArray> decodeExact(const QString& base64, qsizetype bytes)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        base64.trimmed().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != bytes)
        return std::nullopt;
    return decoded.decoded;
}

// `signature` must already hold crypto_sign_BYTES bytes, because libsodium reads that many without
// knowing the array's size; the callers ensure this through decodeExact. An empty key list
// verifies nothing.
bool verifyBytes(const uchar* data, qsizetype size, const QByteArray& signature, const PublicKeys& keys)
{
    if (!sodiumReady())
        return false;
    for (const QByteArray& key : keys) {
        if (key.size() != crypto_sign_PUBLICKEYBYTES)
            continue;
        if (crypto_sign_verify_detached(reinterpret_cast<const uchar*>(signature.constData()), data,
                static_cast<unsigned long long>(size), reinterpret_cast<const uchar*>(key.constData()))
            == 0)
            return true;
    }
    return false;
}

// The text fields "release_signature" covers after the version and the
// mandatory flag, in the order of the signed text.
constexpr const char* kSignedStrings[] = {"release_notes", "download_url_macos", "sha256_macos",
    "signature_macos", "download_url_macos_arm64", "sha256_macos_arm64", "signature_macos_arm64",
    "download_url_macos_x86_64", "sha256_macos_x86_64", "signature_macos_x86_64"};

// `suffix` is appended to each field name, so "_arm64" reads "sha256_macos_arm64" and an empty
// suffix reads the general fields. A missing or non-text field becomes an empty string.
Artifact readArtifact(const QJsonObject& row, const QString& suffix)
{
    const auto text
        = [&](const char* prefix) { return row.value(QLatin1String(prefix) + suffix).toString().trimmed(); };
    return {text("download_url_macos"), text("sha256_macos").toLower(), text("signature_macos")};
}

// The package signature is not required here; a missing one shows up later as Unsigned in
// verifyPackageFile.
bool isComplete(const Artifact& artifact)
{
    return !artifact.url.isEmpty() && !artifact.sha256.isEmpty();
}

} // namespace

PublicKeys parsePublicKeys(const QString& text)
{
    PublicKeys keys;
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        // Malformed entries are skipped without notice, so the result can be shorter than the list
        // or empty.
        if (const auto key = decodeExact(entry, crypto_sign_PUBLICKEYBYTES))
            keys.append(*key);
    }
    return keys;
}

PublicKeys builtInPublicKeys()
{
    return parsePublicKeys(QStringLiteral(ORTIVEX_RELEASE_PUBLIC_KEYS));
}

bool verifySignature(const QByteArray& message, const QString& signatureBase64, const PublicKeys& keys)
{
    const auto signature = decodeExact(signatureBase64, crypto_sign_BYTES);
    return signature
        && verifyBytes(reinterpret_cast<const uchar*>(message.constData()), message.size(), *signature, keys);
}

PackageCheck verifyPackageFile(const QString& path, const QString& signatureBase64, const PublicKeys& keys)
{
    // Decoded before the file is touched, so a malformed signature gives Unsigned even when the
    // file cannot be opened.
    const auto signature = decodeExact(signatureBase64, crypto_sign_BYTES);
    if (!signature)
        return PackageCheck::Unsigned;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PackageCheck::Unreadable;
    const qint64 size = file.size();
    // An empty file cannot be mapped, so its signature is checked over a zero-length message
    // instead.
    if (size == 0)
        return verifyBytes(reinterpret_cast<const uchar*>(""), 0, *signature, keys) ? PackageCheck::Verified
                                                                                    : PackageCheck::Forged;
    // Mapped: a package of hundreds of megabytes is never copied into memory.
    uchar* data = file.map(0, size);
    if (!data)
        return PackageCheck::Unreadable;
    const bool good = verifyBytes(data, size, *signature, keys);
    file.unmap(data);
    return good ? PackageCheck::Verified : PackageCheck::Forged;
}

// Builds the exact bytes that are signed. An array fixes the order: the format tag, the version,
// the flag, then the ten text fields, 13 values in all. Changing the tag, the order or the set of
// fields invalidates every existing row signature. A missing field counts as an empty string.
QByteArray signedRowText(const QJsonObject& row)
{
    QJsonArray values {QStringLiteral("ortivex-release-row/1")};
    values.append(row.value(QLatin1String("version_number")).toString());
    // Only a JSON true counts; the text "true" or the number 1 is signed as false.
    values.append(row.value(QLatin1String("is_mandatory")) == QJsonValue(true));
    for (const char* field : kSignedStrings)
        values.append(row.value(QLatin1String(field)).toString());
    return QJsonDocument(values).toJson(QJsonDocument::Compact);
}

RowTrust verifyReleaseRow(const QJsonObject& row, const PublicKeys& keys)
{
    const QString signature = row.value(QLatin1String("release_signature")).toString();
    // Separates a missing or malformed signature (Unsigned) from a well-formed one that matches no
    // key (Forged).
    if (!decodeExact(signature, crypto_sign_BYTES))
        return RowTrust::Unsigned;
    return verifySignature(signedRowText(row), signature, keys) ? RowTrust::Trusted : RowTrust::Forged;
}

const char* rowTrustName(RowTrust trust)
{
    switch (trust) {
    case RowTrust::Trusted:
        return "trusted";
    case RowTrust::Unsigned:
        return "unsigned";
    case RowTrust::Forged:
        return "forged";
    }
    // A value outside the enum gets the name of the failed check, never "trusted".
    return "forged";
}

// Tries the ARM package on ARM machines, then the Intel one, then the general fields. An ARM entry
// with a URL but no checksum is incomplete and falls through to Intel. The last choice is returned
// unchecked, so its URL or checksum may be empty.
Artifact artifactForMachine(const QJsonObject& row, const QString& architecture)
{
    if (architecture.contains(QLatin1String("arm"))) {
        const Artifact arm = readArtifact(row, QStringLiteral("_arm64"));
        if (isComplete(arm))
            return arm;
    }
    const Artifact intel = readArtifact(row, QStringLiteral("_x86_64"));
    if (isComplete(intel))
        return intel;
    return readArtifact(row, QString());
}

bool isSecurePackageUrl(const QString& url)
{
    // The scheme as written, not only as QUrl lower-cases it.
    const QString text = url.trimmed();
    const QUrl parsed(text, QUrl::StrictMode);
    return text.startsWith(QLatin1String("https://")) && parsed.isValid() && !parsed.host().isEmpty();
}

bool isAllowedReleaseServer(const QString& baseUrl)
{
    const QString text = baseUrl.trimmed();
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    if (text.startsWith(QLatin1String("https://")))
        return true;
    if (!text.startsWith(QLatin1String("http://")))
        return false;
    const QString host = parsed.host();
    // Plain http is accepted only for this machine. The name must equal "localhost" exactly, and
    // any other name that is not a numeric address gives a null QHostAddress, which is not
    // loopback; no name lookup takes place.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// Accepts either a full 64-byte secret key or a 32-byte seed, told apart by decoded length. The
// seed is expanded into its key pair, and the same seed gives the same pair each time.
std::optional<QByteArray> secretKeyFromText(const QByteArray& text)
{
    if (!sodiumReady())
        return std::nullopt;
    const QString trimmed = QString::fromLatin1(text).trimmed();
    if (const auto secret = decodeExact(trimmed, crypto_sign_SECRETKEYBYTES))
        return secret;
    const auto seed = decodeExact(trimmed, crypto_sign_SEEDBYTES);
    if (!seed)
        return std::nullopt;
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secret(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_seed_keypair(reinterpret_cast<uchar*>(publicKey.data()),
        reinterpret_cast<uchar*>(secret.data()), reinterpret_cast<const uchar*>(seed->constData()));
    return secret;
}

std::pair<QByteArray, QByteArray> generateKeyPair()
{
    if (!sodiumReady())
        return {};
    QByteArray seed(crypto_sign_SEEDBYTES, '\0');
    randombytes_buf(seed.data(), static_cast<size_t>(seed.size()));
    // The dereference holds because libsodium is ready and the seed has exactly the length
    // secretKeyFromText accepts.
    const QByteArray secret = *secretKeyFromText(seed.toBase64());
    return {seed.toBase64(), publicKeyOf(secret)};
}

// Returns base64 text, taken from offset 32 of the 64 bytes; a key of another size gives an empty
// result.
QByteArray publicKeyOf(const QByteArray& secretKey)
{
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    // The second half of a libsodium secret key is its public key.
    return secretKey.mid(crypto_sign_SECRETKEYBYTES - crypto_sign_PUBLICKEYBYTES).toBase64();
}

QString signDetached(const QByteArray& message, const QByteArray& secretKey)
{
    if (!sodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length output is not needed: a detached signature fills exactly crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<uchar*>(signature.data()), nullptr,
        reinterpret_cast<const uchar*>(message.constData()), static_cast<unsigned long long>(message.size()),
        reinterpret_cast<const uchar*>(secretKey.constData()));
    return QString::fromLatin1(signature.toBase64());
}

QJsonObject signRow(QJsonObject row, const QByteArray& secretKey)
{
    // The signed text leaves out "release_signature", so signing a row again simply replaces the
    // old value. If signing fails, the field is empty and verifyReleaseRow reports Unsigned.
    row.insert(QStringLiteral("release_signature"), signDetached(signedRowText(row), secretKey));
    return row;
}

} // namespace signedrelease
