#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

class QString;

namespace infrastructure::logging {

/// An X25519 key, public or secret: 32 bytes.
using LogKey = std::array<std::uint8_t, 32>;

/// Sealed log files: content encrypted to a recipient whose private key only
/// the backend and its platform administrators hold.
///
/// Byte format (integers little-endian): a 44-byte header, "ORTVXLOG",
/// version 2, suite 1, two reserved zero bytes, the file's ephemeral X25519
/// public key; then chunks, each a 32-bit plaintext length n (1..64 MiB), n
/// bytes of ChaCha20 ciphertext and a 16-byte Poly1305 tag; then the end
/// marker, a chunk of length 0 (its tag only). The chunk key is
/// BLAKE2b-256(X25519 shared secret || ephemeral public || recipient public);
/// chunk i uses the nonce of four zero bytes and i as 64 bits, the end marker
/// after i chunks the nonce of the bytes 1, 0, 0, 0 and i, and every one the
/// header as associated data: chunks cannot be reordered, and a cut anywhere,
/// at a chunk boundary too, is told from a whole file. A cut file is readable
/// up to its last complete chunk.
///
/// Version 1 files (before the end marker) are read as well; whether one is
/// whole cannot be known.
namespace sealed {
constexpr std::size_t kHeaderSize = 44;
constexpr std::size_t kChunkOverhead = 20; ///< length field and tag
constexpr std::uint32_t kMaxChunkSize = 67108864; ///< 64 MiB of plaintext
constexpr char kPartSuffix[] = ".enc.part"; ///< a log file still being written
constexpr char kFinishedSuffix[] = ".enc"; ///< a finished log file
} // namespace sealed

/// Writes one sealed file at a time. Not thread-safe: its owner serialises
/// every call. Secrets (ephemeral secret, shared secret, chunk key) are wiped
/// as soon as they are no longer needed, and the chunk key when the file closes.
class SealedLogWriter {
public:
    SealedLogWriter() = default;
    ~SealedLogWriter();
    SealedLogWriter(const SealedLogWriter&) = delete;
    SealedLogWriter& operator=(const SealedLogWriter&) = delete;

    /// Closes a file still open, then creates (truncates) `path` with a fresh
    /// ephemeral key pair sealed to `recipientPublicKey`. False when the file
    /// cannot be created or its header written, or when the key is of low
    /// order (no shared secret); the writer is then closed.
    bool open(const std::string& path, const LogKey& recipientPublicKey);
    /// Seals `size` bytes as the next chunk and flushes. True without writing
    /// anything for size 0; false when no file is open or the size exceeds
    /// 64 MiB (the file stays open), or when the write fails (the writer is
    /// then closed and the file may end with a partial chunk).
    bool writeChunk(const void* data, std::size_t size);
    /// Writes the end marker, flushes and closes an open file; always wipes
    /// the key and resets the counters. False when the marker or the flush
    /// could not be written (the file then reads as cut).
    bool close();

    bool isOpen() const { return m_open; }
    /// 44 after open, plus n + 20 per chunk; 0 when closed. The end marker
    /// adds 20 more at close.
    std::uint64_t bytesWritten() const { return m_bytesWritten; }

private:
    void reset();

    std::ofstream m_out;
    bool m_open = false;
    LogKey m_key {};
    std::array<std::uint8_t, sealed::kHeaderSize> m_header {};
    std::uint64_t m_chunkIndex = 0;
    std::uint64_t m_bytesWritten = 0;
};

/// What readSealedLog found.
struct SealedLogReadResult {
    bool ok = false; ///< the header and every chunk before `trailingBytes` opened
    /// Whether the format marks the file's end (version 2 and later). False
    /// for a version 1 file: whether it is whole is not known.
    bool hasEndMarker = false;
    bool ended = false; ///< the end marker was read: nothing was cut off before it
    /// The file was cut: a version 2 file without its end marker, or bytes
    /// after the last complete chunk that do not form a whole one.
    bool truncated = false;
    /// Bytes that follow the end marker, or from the first chunk after whole
    /// ones that does not open (too large, or failing authentication); the
    /// chunks before them are in `plaintext`.
    std::size_t trailingBytes = 0;
    std::size_t chunks = 0; ///< chunks that opened
    std::string error; ///< when !ok: "bad magic", "unsupported version", "chunk too large" or "authentication
                       ///< failed at chunk 0"
    std::string plaintext; ///< the chunks' plaintexts in order; wipe with secureWipe after use
};

/// Opens a whole sealed file held in memory with the recipient's secret key.
/// Keeps no state; safe on any thread.
SealedLogReadResult readSealedLog(const void* data, std::size_t size, const LogKey& recipientSecretKey);

/// Exactly 64 hexadecimal digits (either case, no prefix, no white space) to
/// 32 bytes, high digit first. False on another length or a non-digit (the
/// bytes before it are already written).
bool parseHexKey(const char* text, std::size_t length, LogKey& out);

/// The public key every local log file is sealed to: the setting
/// `log/recipientPublicKey` (64 hexadecimal digits) when it is set and well
/// formed, else the deployment's built-in key. A malformed setting is ignored
/// with a warning. Read once, on first use; safe under concurrent first calls.
const LogKey& recipientPublicKey();
/// The key a value of that setting names: the value when it is 64
/// hexadecimal digits (white space around it ignored), else the built-in key,
/// with a warning when the value is not empty.
LogKey recipientPublicKeyFor(const QString& setting);

/// Overwrites `size` bytes with zeros in a way the optimiser cannot drop;
/// nothing for a null pointer or size 0.
void secureWipe(void* data, std::size_t size);
/// secureWipe over a string's bytes, then clears it.
void secureWipe(std::string& text);
/// Makes room for `capacity` bytes; when the string must move, its old
/// storage is wiped, so growing a plaintext buffer leaves no copy behind.
void secureReserve(std::string& text, std::size_t capacity);

} // namespace infrastructure::logging
