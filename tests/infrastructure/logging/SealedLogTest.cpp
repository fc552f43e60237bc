/*
 * Pins down the sealed log format byte by byte and checks that writer, reader and key parsing
 * agree on it. A file is a 44-byte header followed by chunks, each a 4-byte length, the ciphertext
 * and a 16-byte tag; version 2 closes with an end marker. The tests first check the library's
 * primitives, then build and open files by hand, and last cut or change a good file to see what
 * the reader reports. Every file here is sealed for the fixture's test key, whose secret half
 * opens it.
 */
#include "infrastructure/logging/SealedLog.h"

#include "support/SealedLogFixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <sodium.h>

#include <cstring>
#include <string>

using infrastructure::logging::LogKey;
using infrastructure::logging::parseHexKey;
using infrastructure::logging::readSealedLog;
using infrastructure::logging::SealedLogWriter;
using testsupport::readTestSealedLog;

namespace {

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// A file that cannot be opened gives an empty array, so the failure shows up in the caller's size
// or content checks.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A sealed file of the given chunks, written for the test key.
QByteArray sealedFile(const QTemporaryDir& dir, const std::vector<std::string>& chunks)
{
    // One name for every call in the same folder: a test that needs two files has to keep the
    // returned bytes, not the path.
    const QString path = dir.filePath(QStringLiteral("f.enc"));
    SealedLogWriter writer;
    EXPECT_TRUE(writer.open(path.toStdString(), testsupport::testLogPublicKey()));
    for (const std::string& chunk : chunks)
        EXPECT_TRUE(writer.writeChunk(chunk.data(), chunk.size()));
    // Closed before reading, because the end marker is not yet in the file while the writer is
    // open.
    writer.close();
    return readAll(path);
}

// Writes n at position at, lowest byte first, as the format stores lengths: 67108865 is 0x04000001
// and becomes 01 00 00 04. The array must already hold the four bytes.
void putLength(QByteArray& bytes, int at, quint32 n)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(n >> (8 * i));
}

} // namespace

// The primitives the format is built from, as the writer and reader call them.
TEST(SealedLogPrimitives, MatchThePublishedVectors)
{
    // sodium_init() gives 0 the first time and 1 when it has already run, so only a negative
    // result is a failure.
    ASSERT_GE(sodium_init(), 0);
    // ChaCha20-Poly1305 AEAD, RFC 8439 section 2.8.2.
    const QByteArray key = fromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const QByteArray nonce = fromHex("070000004041424344454647");
    const QByteArray aad = fromHex("50515253c0c1c2c3c4c5c6c7");
    const QByteArray text = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
                            "the future, sunscreen would be it.";
    QByteArray cipher(text.size(), '\0');
    unsigned char tag[16];
    // The detached form keeps the tag apart from the ciphertext, which therefore is exactly as
    // long as the text. The null arguments are the optional tag length and a secret nonce that
    // this cipher does not use.
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(reinterpret_cast<unsigned char*>(cipher.data()), tag,
        nullptr, reinterpret_cast<const unsigned char*>(text.constData()), text.size(),
        reinterpret_cast<const unsigned char*>(aad.constData()), aad.size(), nullptr,
        reinterpret_cast<const unsigned char*>(nonce.constData()),
        reinterpret_cast<const unsigned char*>(key.constData()));
    EXPECT_EQ(cipher.left(16).toHex(), "d31a8d34648e60db7b86afbc53ef7ec2");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(tag), 16).toHex(), "1ae10b594f09e26a7e902ecbd0600691");

    // X25519, RFC 7748 section 6.1.
    const QByteArray alice = fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray bobPublic = fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    unsigned char out[32];
    // The public key belonging to Alice's secret. The buffer is used again below for the shared
    // secret and the hash.
    crypto_scalarmult_base(out, reinterpret_cast<const unsigned char*>(alice.constData()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 32).toHex(),
        "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    // The result has to be checked: the library reports a failure when the other side's point
    // leads to an all-zero secret.
    ASSERT_EQ(crypto_scalarmult(out, reinterpret_cast<const unsigned char*>(alice.constData()),
                  reinterpret_cast<const unsigned char*>(bobPublic.constData())),
        0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 32).toHex(),
        "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

    // Unkeyed BLAKE2b-256.
    crypto_generichash(out, 32, reinterpret_cast<const unsigned char*>("abc"), 3, nullptr, 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 32).toHex(),
        "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
}

// A file built by hand from a fixed ephemeral key, byte for byte as the format
// says, opens with the reader; and a file of the writer opens by hand.
TEST(SealedLogFormat, WholeFileFromFixedKeysAgreesBothWays)
{
    ASSERT_GE(sodium_init(), 0);
    const LogKey recipientPublic = testsupport::testLogPublicKey();
    const QByteArray ephemeralSecret
        = fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    unsigned char ephemeralPublic[32];
    crypto_scalarmult_base(
        ephemeralPublic, reinterpret_cast<const unsigned char*>(ephemeralSecret.constData()));
    unsigned char shared[32];
    ASSERT_EQ(crypto_scalarmult(shared, reinterpret_cast<const unsigned char*>(ephemeralSecret.constData()),
                  recipientPublic.data()),
        0);
    // The file key is the hash of 96 bytes: shared secret, ephemeral public key, recipient public
    // key, in this order. Another order gives another key, and the reader would fail at chunk 0.
    QByteArray material = QByteArray(reinterpret_cast<const char*>(shared), 32)
        + QByteArray(reinterpret_cast<const char*>(ephemeralPublic), 32)
        + QByteArray(reinterpret_cast<const char*>(recipientPublic.data()), 32);
    unsigned char key[32];
    crypto_generichash(key, 32, reinterpret_cast<const unsigned char*>(material.constData()), 96, nullptr, 0);

    // The header: 8 bytes of magic, the version at offset 8, one more byte with value 1, two
    // reserved zero bytes, and the ephemeral public key from offset 12. Together 44 bytes.
    QByteArray file = QByteArray("ORTVXLOG") + char(1) + char(1) + char(0) + char(0)
        + QByteArray(reinterpret_cast<const char*>(ephemeralPublic), 32);
    const QByteArray header = file;
    const std::string chunks[] = {"{\"event\":\"a\"}\n", "{\"event\":\"b\"}\n"};
    for (quint64 i = 0; i < 2; ++i) {
        // The first four nonce bytes stay zero and the chunk's index follows in eight bytes,
        // lowest first. Chunk 1 has the nonce 00000000 01000000 00000000. The index is not stored
        // in the file, so the reader has to count along.
        unsigned char nonce[12] = {};
        for (int b = 0; b < 8; ++b)
            nonce[4 + b] = static_cast<unsigned char>(i >> (8 * b));
        // Room for the ciphertext and the 16-byte tag, which is written directly behind it.
        QByteArray cipher(static_cast<int>(chunks[i].size()) + 16, '\0');
        // The whole header is authenticated with each chunk, so a change to any of its bytes makes
        // the chunks fail although the header itself is not encrypted.
        crypto_aead_chacha20poly1305_ietf_encrypt_detached(reinterpret_cast<unsigned char*>(cipher.data()),
            reinterpret_cast<unsigned char*>(cipher.data()) + chunks[i].size(), nullptr,
            reinterpret_cast<const unsigned char*>(chunks[i].data()), chunks[i].size(),
            reinterpret_cast<const unsigned char*>(header.constData()), 44, nullptr, nonce, key);
        QByteArray length(4, '\0');
        // The stored length counts the text alone, not the tag.
        putLength(length, 0, static_cast<quint32>(chunks[i].size()));
        file += length + cipher;
    }
    // A version 1 file (before the end marker) is read; whether it is whole is not known.
    const auto read = readTestSealedLog(file);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_FALSE(read.truncated);
    EXPECT_FALSE(read.hasEndMarker);
    EXPECT_FALSE(read.ended);
    EXPECT_EQ(read.plaintext, chunks[0] + chunks[1]);

    // The writer's file: version 2, the same layout plus the end marker,
    // opened with the same derivation by hand.
    QTemporaryDir dir;
    const QByteArray written = sealedFile(dir, {"hello"});
    // Header 44, the text 5 with 20 bytes of length and tag, and 20 for the end marker: 89 bytes.
    ASSERT_EQ(written.size(), 44 + 5 + 20 + 20);
    EXPECT_EQ(written.left(12), QByteArray("ORTVXLOG") + char(2) + char(1) + char(0) + char(0));
    const LogKey secret = testsupport::testLogSecretKey();
    // The recipient's way to the same secret: its own secret key with the ephemeral public key at
    // offset 12. The writer got there with the ephemeral secret and the recipient's public key.
    ASSERT_EQ(crypto_scalarmult(
                  shared, secret.data(), reinterpret_cast<const unsigned char*>(written.constData() + 12)),
        0);
    material = QByteArray(reinterpret_cast<const char*>(shared), 32) + written.mid(12, 32)
        + QByteArray(reinterpret_cast<const char*>(recipientPublic.data()), 32);
    crypto_generichash(key, 32, reinterpret_cast<const unsigned char*>(material.constData()), 96, nullptr, 0);
    const unsigned char zeroNonce[12] = {};
    char plain[5];
    EXPECT_EQ(written.mid(44, 4), QByteArray::fromHex("05000000"));
    // Chunk 0 lies at 44 to 68: length at 44, ciphertext at 48, tag at 53. Its nonce is all zero
    // because its index is 0.
    ASSERT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt_detached(reinterpret_cast<unsigned char*>(plain),
                  nullptr, reinterpret_cast<const unsigned char*>(written.constData() + 48), 5,
                  reinterpret_cast<const unsigned char*>(written.constData() + 53),
                  reinterpret_cast<const unsigned char*>(written.constData()), 44, zeroNonce, key),
        0);
    EXPECT_EQ(std::string(plain, 5), "hello");
    // The end marker: length 0 and the tag of nothing under the nonce 1, 0, 0, 0 and chunk count 1.
    EXPECT_EQ(written.mid(69, 4), QByteArray::fromHex("00000000"));
    // The leading 1 keeps the end marker's nonce apart from those of the chunks, which start with
    // 0. Without it the marker after one chunk would share its nonce with chunk 1.
    unsigned char endNonce[12] = {1, 0, 0, 0, 1};
    unsigned char nothing = 0; // the library takes no null buffer, not even for zero bytes
    EXPECT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt_detached(&nothing, nullptr, &nothing, 0,
                  reinterpret_cast<const unsigned char*>(written.constData() + 73),
                  reinterpret_cast<const unsigned char*>(written.constData()), 44, endNonce, key),
        0);
}

TEST(SealedLogWriter, RoundTripsAndKeysEveryFileAfresh)
{
    QTemporaryDir dir;
    const QByteArray first = sealedFile(dir, {"one\n", "two\n"});
    const QByteArray second = sealedFile(dir, {"one\n", "two\n"});
    // Same text, same recipient, yet a different ephemeral key in each file. Chunk nonces start at
    // 0 in every file, so a repeated key would mean repeated nonces.
    EXPECT_NE(first.mid(12, 32), second.mid(12, 32));
    EXPECT_NE(first.mid(44), second.mid(44));
    const auto read = readTestSealedLog(first);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.plaintext, "one\ntwo\n");

    SealedLogWriter writer;
    const std::string path = dir.filePath(QStringLiteral("g.enc")).toStdString();
    EXPECT_FALSE(writer.writeChunk("x", 1)); // nothing open
    ASSERT_TRUE(writer.open(path, testsupport::testLogPublicKey()));
    EXPECT_EQ(writer.bytesWritten(), 44u);
    // An empty chunk succeeds but writes nothing, since a stored length of 0 introduces the end
    // marker.
    EXPECT_TRUE(writer.writeChunk("", 0));
    EXPECT_EQ(writer.bytesWritten(), 44u);
    // Refused without reading the data; the file stays open.
    EXPECT_FALSE(writer.writeChunk("x", std::size_t {67108865}));
    EXPECT_TRUE(writer.isOpen());
    EXPECT_TRUE(writer.writeChunk("abc", 3));
    // 3 bytes of text with 4 of length and 16 of tag. The refused and the empty chunk have left no
    // bytes behind.
    EXPECT_EQ(writer.bytesWritten(), 44u + 23u);
    writer.close();
    EXPECT_FALSE(writer.isOpen());
    EXPECT_EQ(writer.bytesWritten(), 0u);

    EXPECT_FALSE(writer.open(
        dir.filePath(QStringLiteral("missing/h.enc")).toStdString(), testsupport::testLogPublicKey()));
    // A low-order recipient key (all zero) gives no shared secret.
    EXPECT_FALSE(writer.open(path, LogKey {}));
    EXPECT_FALSE(writer.isOpen());
}

TEST(SealedLogReader, TellsCutsAndTrailingBytesFromTampering)
{
    QTemporaryDir dir;
    const QByteArray file = sealedFile(dir, {"first chunk\n", "second chunk\n"});
    // The first chunk has 12 characters and ends at 76, the second has 13 and ends at 109. The end
    // marker brings the file to 129 bytes. All cuts and changes below are placed by these offsets.
    const int firstEnd = 44 + 12 + 20;
    const int secondEnd = firstEnd + 13 + 20;
    ASSERT_EQ(file.size(), secondEnd + 20);
    // Both chunks stay intact but trade places. The one now in front was sealed under index 1 and
    // is opened under index 0.
    QByteArray swapped = file.left(44) + file.mid(firstEnd, secondEnd - firstEnd)
        + file.mid(44, firstEnd - 44) + file.mid(secondEnd);
    QByteArray reserved = file;
    // Offset 10 is the first reserved byte. The reader has no message of its own for it; the
    // change is noticed through the authenticated header.
    reserved[10] = 1;
    QByteArray version = file;
    version[8] = 3;
    // A good first chunk followed by a length just over the limit and four more bytes.
    QByteArray tooLarge = file.left(firstEnd) + QByteArray(8, '\0');
    putLength(tooLarge, firstEnd, 67108865);
    QByteArray tamperedSecond = file;
    // Past the 4-byte length, so this flips a bit of the third ciphertext byte and leaves the
    // frame's size alone.
    tamperedSecond[firstEnd + 6] = static_cast<char>(tamperedSecond[firstEnd + 6] ^ 1);
    QByteArray forgedEnd = file;
    // Flips a bit in the marker's tag, which begins 4 bytes after secondEnd.
    forgedEnd[secondEnd + 9] = static_cast<char>(forgedEnd[secondEnd + 9] ^ 1);
    // The end marker of the whole file moved behind its first chunk: it counts two chunks, not one.
    const QByteArray movedEnd = file.left(firstEnd) + file.mid(secondEnd);
    const std::string both = "first chunk\nsecond chunk\n";

    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
        bool truncated;
        bool ended;
        std::size_t trailing;
        std::string error;
        std::string plaintext;
    };
    // The rule behind the table: failure at the header or at chunk 0 makes the read fail, while
    // failure later keeps the chunks before it and reports the file as truncated. Bytes that are
    // present but rejected count as trailing: the changed second chunk leaves 129 - 76 = 53. A
    // piece too short to be a frame or a marker counts as 0. After a valid end marker, further
    // bytes are counted but the file is still whole.
    const Case cases[] = {
        {"43 bytes", file.left(43), false, false, false, 0, "bad magic", ""},
        {"whole file", file, true, false, true, 0, "", both},
        {"header only", file.left(44), true, true, false, 0, "", ""},
        {"cut inside the first length", file.left(45), true, true, false, 0, "", ""},
        {"cut at a chunk boundary", file.left(firstEnd), true, true, false, 0, "", "first chunk\n"},
        {"cut mid-chunk", file.left(firstEnd + 4 + 13 + 15), true, true, false, 0, "", "first chunk\n"},
        {"cut before the end marker", file.left(secondEnd), true, true, false, 0, "", both},
        {"cut inside the end marker", file.left(secondEnd + 10), true, true, false, 0, "", both},
        {"3 trailing bytes", file + "xyz", true, false, true, 3, "", both},
        {"a trailing copy of a chunk", file + file.mid(44, firstEnd - 44), true, false, true,
            static_cast<std::size_t>(firstEnd - 44), "", both},
        {"second chunk changed", tamperedSecond, true, true, false,
            static_cast<std::size_t>(file.size() - firstEnd), "", "first chunk\n"},
        {"end marker changed", forgedEnd, true, true, false, 20, "", both},
        {"end marker moved up", movedEnd, true, true, false, 20, "", "first chunk\n"},
        {"length 67108865 after a chunk", tooLarge, true, true, false, 8, "", "first chunk\n"},
        {"changed reserved byte", reserved, false, false, false, 0, "authentication failed at chunk 0", ""},
        {"other version", version, false, false, false, 0, "unsupported version", ""},
        {"swapped chunks", swapped, false, false, false, 0, "authentication failed at chunk 0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = readTestSealedLog(c.bytes);
        EXPECT_EQ(read.ok, c.ok);
        EXPECT_EQ(read.truncated, c.truncated);
        EXPECT_EQ(read.ended, c.ended);
        EXPECT_EQ(read.trailingBytes, c.trailing);
        EXPECT_EQ(read.error, c.error);
        if (c.ok) {
            EXPECT_TRUE(read.hasEndMarker);
            EXPECT_EQ(read.plaintext, c.plaintext);
        }
        infrastructure::logging::secureWipe(read.plaintext);
    }

    // A wrong secret key, and a low-order recipient: chunk 0.
    LogKey wrong = testsupport::testLogSecretKey();
    // Byte 3 is chosen with care: X25519 ignores some bits of the first and last byte of a secret
    // key, and flipping one of those would leave the key working.
    wrong[3] ^= 0x40;
    EXPECT_EQ(readSealedLog(file.constData(), file.size(), wrong).error, "authentication failed at chunk 0");
    // No data at all is an ordinary bad file, not a crash.
    EXPECT_EQ(readSealedLog(nullptr, 0, wrong).error, "bad magic");
}

TEST(SealedLogKeys, ParseExactlySixtyFourDigits)
{
    const std::string lower = testsupport::kTestLogPublicKeyHex;
    std::string upper = lower;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Takes every second character from the upper-case text, so both cases can occur within one
    // key.
    std::string mixed = lower;
    for (std::size_t i = 0; i < mixed.size(); i += 2)
        mixed[i] = upper[i];
    for (const std::string& text : {lower, upper, mixed}) {
        LogKey key {};
        ASSERT_TRUE(parseHexKey(text.data(), text.size(), key)) << text;
        EXPECT_EQ(key, testsupport::testLogPublicKey());
    }
    // 63 digits, 65 digits, then texts of the right length 64 with a prefix, a leading space, a
    // space in the middle and a wrong last character. A check of the length alone would let the
    // last four pass.
    for (const std::string& bad :
        {lower.substr(1), lower + "0", "0x" + lower.substr(2), " " + lower.substr(1),
            lower.substr(0, 30) + " " + lower.substr(31), lower.substr(0, 63) + "g"}) {
        LogKey key {};
        EXPECT_FALSE(parseHexKey(bad.data(), bad.size(), key)) << bad;
    }
    // The recipient: a well-formed setting, else the built-in key.
    using infrastructure::logging::recipientPublicKeyFor;
    const LogKey builtIn = recipientPublicKeyFor({});
    EXPECT_NE(builtIn, LogKey {});
    EXPECT_NE(builtIn, testsupport::testLogPublicKey());
    // Here the blank and the line break around the key are accepted, although parseHexKey refuses
    // them: the setting is trimmed before it is parsed. A malformed setting silently falls back to
    // the built-in key, as the next two lines show.
    EXPECT_EQ(
        recipientPublicKeyFor(QString::fromStdString(" " + upper + "\n")), testsupport::testLogPublicKey());
    EXPECT_EQ(recipientPublicKeyFor(QString::fromStdString(lower.substr(1))), builtIn);
    EXPECT_EQ(recipientPublicKeyFor(QString::fromStdString("0x" + lower)), builtIn);
}
