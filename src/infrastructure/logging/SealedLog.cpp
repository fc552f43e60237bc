#include "infrastructure/logging/SealedLog.h"

#include <QSettings>
#include <QString>

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace infrastructure::logging {

namespace {

// The deployment's recipient public key. Its private half is kept by the
// backend and never enters the repository; a setting may name another one.
constexpr char kBuiltInRecipientKey[] = "dd4aaf802ef5356bac2a9d5545e8577853efaa97f289e784467682e6fea9542f";

constexpr std::uint8_t kMagic[8] = {'O', 'R', 'T', 'V', 'X', 'L', 'O', 'G'};
constexpr std::uint8_t kVersion = 2; ///< written; 1 (no end marker) is still read
constexpr std::uint8_t kVersionWithoutEnd = 1;
constexpr std::uint8_t kSuite = 1;
constexpr std::size_t kTagSize = crypto_aead_chacha20poly1305_IETF_ABYTES;
constexpr std::size_t kNonceSize = crypto_aead_chacha20poly1305_IETF_NPUBBYTES;
static_assert(kTagSize == 16 && kNonceSize == 12);

void ensureSodium()
{
    // sodium_init is idempotent and thread-safe; it fails only without a
    // random source, which randombytes_buf would then report by aborting.
    static const int initialised = sodium_init();
    (void)initialised;
}

std::array<std::uint8_t, kNonceSize> nonceFor(std::uint64_t index, bool endMarker = false)
{
    std::array<std::uint8_t, kNonceSize> nonce {};
    nonce[0] = endMarker ? 1 : 0;
    for (int i = 0; i < 8; ++i)
        nonce[4 + i] = static_cast<std::uint8_t>(index >> (8 * i));
    return nonce;
}

// BLAKE2b-256(shared || ephemeral public || recipient public); wipes `shared`.
void deriveChunkKey(LogKey& shared, const std::uint8_t* ephemeralPublic, const std::uint8_t* recipientPublic,
    LogKey& chunkKey)
{
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, chunkKey.size());
    crypto_generichash_update(&state, shared.data(), shared.size());
    crypto_generichash_update(&state, ephemeralPublic, 32);
    crypto_generichash_update(&state, recipientPublic, 32);
    crypto_generichash_final(&state, chunkKey.data(), chunkKey.size());
    secureWipe(&state, sizeof state);
    secureWipe(shared.data(), shared.size());
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::uint32_t readLength(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

SealedLogWriter::~SealedLogWriter()
{
    close();
}

void SealedLogWriter::reset()
{
    secureWipe(m_key.data(), m_key.size());
    m_chunkIndex = 0;
    m_bytesWritten = 0;
}

bool SealedLogWriter::open(const std::string& path, const LogKey& recipientPublicKey)
{
    close();
    ensureSodium();

    LogKey ephemeralSecret;
    randombytes_buf(ephemeralSecret.data(), ephemeralSecret.size());
    std::uint8_t ephemeralPublic[32];
    crypto_scalarmult_base(ephemeralPublic, ephemeralSecret.data());
    LogKey shared;
    const int agreed = crypto_scalarmult(shared.data(), ephemeralSecret.data(), recipientPublicKey.data());
    secureWipe(ephemeralSecret.data(), ephemeralSecret.size());
    if (agreed != 0) {
        // A low-order recipient key gives no shared secret: nobody could read the file.
        secureWipe(shared.data(), shared.size());
        return false;
    }
    deriveChunkKey(shared, ephemeralPublic, recipientPublicKey.data(), m_key);

    std::memcpy(m_header.data(), kMagic, sizeof kMagic);
    m_header[8] = kVersion;
    m_header[9] = kSuite;
    m_header[10] = 0;
    m_header[11] = 0;
    std::memcpy(m_header.data() + 12, ephemeralPublic, sizeof ephemeralPublic);

    m_out.clear();
    m_out.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!m_out.is_open()) {
        m_out.clear();
        reset();
        return false;
    }
    m_out.write(
        reinterpret_cast<const char*>(m_header.data()), static_cast<std::streamsize>(m_header.size()));
    m_out.flush();
    if (!m_out) {
        m_out.close();
        m_out.clear();
        reset();
        return false;
    }
    m_open = true;
    m_chunkIndex = 0;
    m_bytesWritten = sealed::kHeaderSize;
    return true;
}

bool SealedLogWriter::writeChunk(const void* data, std::size_t size)
{
    if (!m_open)
        return false;
    if (size == 0)
        return true;
    if (size > sealed::kMaxChunkSize)
        return false;

    const auto nonce = nonceFor(m_chunkIndex);
    std::vector<std::uint8_t> cipher(size);
    std::uint8_t tag[kTagSize];
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(cipher.data(), tag, nullptr,
        static_cast<const std::uint8_t*>(data), size, m_header.data(), m_header.size(), nullptr, nonce.data(),
        m_key.data());

    std::uint8_t length[4];
    for (int i = 0; i < 4; ++i)
        length[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(size) >> (8 * i));
    m_out.write(reinterpret_cast<const char*>(length), sizeof length);
    m_out.write(reinterpret_cast<const char*>(cipher.data()), static_cast<std::streamsize>(size));
    m_out.write(reinterpret_cast<const char*>(tag), sizeof tag);
    m_out.flush();
    if (!m_out) {
        m_open = false;
        m_out.close();
        m_out.clear();
        reset();
        return false;
    }
    ++m_chunkIndex;
    m_bytesWritten += size + sealed::kChunkOverhead;
    return true;
}

bool SealedLogWriter::close()
{
    bool written = true;
    if (m_open) {
        // The end marker: length 0 and the tag of nothing under the end nonce.
        const auto nonce = nonceFor(m_chunkIndex, true);
        std::uint8_t marker[4 + kTagSize] = {};
        // The cipher text of nothing goes nowhere, but the library declares
        // its output never null: an empty buffer of our own stands in.
        std::uint8_t noCipherText = 0;
        crypto_aead_chacha20poly1305_ietf_encrypt_detached(&noCipherText, marker + 4, nullptr, nullptr, 0,
            m_header.data(), m_header.size(), nullptr, nonce.data(), m_key.data());
        m_out.write(reinterpret_cast<const char*>(marker), sizeof marker);
        m_out.flush();
        written = static_cast<bool>(m_out);
        m_out.close();
        m_open = false;
    }
    m_out.clear();
    reset();
    return written;
}

namespace {

/// Opens the chunk at `offset` (its length field read as `n`) into the end of
/// `plaintext`; false, with `plaintext` as it was, when its tag fails.
bool openChunk(const std::uint8_t* bytes, std::size_t offset, std::uint32_t n, std::uint64_t index,
    bool endMarker, const LogKey& key, std::string& plaintext)
{
    const std::size_t start = plaintext.size();
    plaintext.resize(start + n);
    const auto nonce = nonceFor(index, endMarker);
    const int opened = crypto_aead_chacha20poly1305_ietf_decrypt_detached(
        reinterpret_cast<std::uint8_t*>(plaintext.data()) + start, nullptr, bytes + offset + 4, n,
        bytes + offset + 4 + n, bytes, sealed::kHeaderSize, nonce.data(), key.data());
    if (opened != 0)
        plaintext.resize(start);
    return opened == 0;
}

} // namespace

SealedLogReadResult readSealedLog(const void* data, std::size_t size, const LogKey& recipientSecretKey)
{
    SealedLogReadResult result;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (!bytes || size < sealed::kHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        result.error = "bad magic";
        return result;
    }
    if ((bytes[8] != kVersion && bytes[8] != kVersionWithoutEnd) || bytes[9] != kSuite) {
        result.error = "unsupported version";
        return result;
    }
    result.hasEndMarker = bytes[8] != kVersionWithoutEnd;
    ensureSodium();
    const std::uint8_t* ephemeralPublic = bytes + 12;
    std::uint8_t recipientPublic[32];
    crypto_scalarmult_base(recipientPublic, recipientSecretKey.data());
    LogKey shared {};
    LogKey key {};
    // A low-order ephemeral key gives no secret; the zero key then fails
    // authentication at the first chunk, as any wrong key does.
    if (crypto_scalarmult(shared.data(), recipientSecretKey.data(), ephemeralPublic) == 0)
        deriveChunkKey(shared, ephemeralPublic, recipientPublic, key);
    secureWipe(shared.data(), shared.size());

    // The plaintext is never longer than the file: one allocation, no copies.
    result.plaintext.reserve(size - sealed::kHeaderSize);
    std::size_t offset = sealed::kHeaderSize;
    std::uint64_t index = 0;
    // A chunk that does not open: before any chunk opened the file is not
    // readable at all (a wrong key, a changed header); after whole chunks
    // the rest is reported as trailing bytes and those chunks are kept.
    const auto refuse = [&](const std::string& error) {
        if (index > 0) {
            result.trailingBytes = size - offset;
            return false;
        }
        result.error = error;
        return true;
    };
    while (offset < size) {
        if (size - offset < 4) {
            result.truncated = true;
            break;
        }
        const std::uint32_t n = readLength(bytes + offset);
        if (n > sealed::kMaxChunkSize) {
            if (refuse("chunk too large")) {
                secureWipe(key.data(), key.size());
                return result;
            }
            break;
        }
        if (size - offset - 4 < static_cast<std::size_t>(n) + kTagSize) {
            result.truncated = true;
            break;
        }
        const bool marker = result.hasEndMarker && n == 0;
        if (!openChunk(bytes, offset, n, index, marker, key, result.plaintext)) {
            if (refuse("authentication failed at chunk " + std::to_string(index))) {
                secureWipe(key.data(), key.size());
                return result;
            }
            break;
        }
        offset += static_cast<std::size_t>(n) + sealed::kChunkOverhead;
        if (marker) {
            result.ended = true;
            result.trailingBytes = size - offset;
            break;
        }
        ++index;
    }
    secureWipe(key.data(), key.size());
    result.chunks = static_cast<std::size_t>(index);
    result.truncated = result.truncated || (result.hasEndMarker && !result.ended);
    result.ok = true;
    return result;
}

bool parseHexKey(const char* text, std::size_t length, LogKey& out)
{
    if (!text || length != 2 * out.size())
        return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = hexDigit(text[2 * i]);
        const int low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

const LogKey& recipientPublicKey()
{
    static const LogKey key
        = recipientPublicKeyFor(QSettings().value(QStringLiteral("log/recipientPublicKey")).toString());
    return key;
}

LogKey recipientPublicKeyFor(const QString& setting)
{
    LogKey key {};
    const QByteArray text = setting.trimmed().toLatin1();
    if (!text.isEmpty()) {
        if (parseHexKey(text.constData(), static_cast<std::size_t>(text.size()), key))
            return key;
        qWarning("Setting log/recipientPublicKey is not 64 hexadecimal digits; the built-in key is used");
        key = {};
    }
    // The built-in text is well formed, so this always succeeds.
    if (!parseHexKey(kBuiltInRecipientKey, sizeof(kBuiltInRecipientKey) - 1, key))
        key = {};
    return key;
}

void secureWipe(void* data, std::size_t size)
{
    if (data && size > 0)
        sodium_memzero(data, size);
}

void secureWipe(std::string& text)
{
    secureWipe(text.data(), text.size());
    text.clear();
}

void secureReserve(std::string& text, std::size_t capacity)
{
    if (text.capacity() >= capacity)
        return;
    std::string moved;
    moved.reserve(std::max(capacity, 2 * text.capacity()));
    moved.append(text);
    secureWipe(text.data(), text.size());
    text.swap(moved);
}

} // namespace infrastructure::logging
