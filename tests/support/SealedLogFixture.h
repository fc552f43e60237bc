#pragma once

#include "infrastructure/logging/SealedLog.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <string>

namespace testsupport {

/// A recipient key pair for tests only: sealed files written to the public
/// half open with the secret half. The running program uses it when the
/// setting log/recipientPublicKey names kTestLogPublicKeyHex.
inline constexpr char kTestLogPublicKeyHex[]
    = "069978d5827247211cefb0effdaf18a72fa84e6975d05bb19ff81eee46f68c6d";
inline constexpr char kTestLogSecretKeyHex[]
    = "7587fc9e6a2774dae2bd3a9c09b196acd9dd044d3213244a18b84aebfb886f7f";

inline infrastructure::logging::LogKey testLogKey(const char* hex)
{
    infrastructure::logging::LogKey key {};
    infrastructure::logging::parseHexKey(hex, 64, key);
    return key;
}
inline infrastructure::logging::LogKey testLogPublicKey()
{
    return testLogKey(kTestLogPublicKeyHex);
}
inline infrastructure::logging::LogKey testLogSecretKey()
{
    return testLogKey(kTestLogSecretKeyHex);
}

/// Writes `plaintext` to `path` as a sealed file for the test public key, in
/// chunks of at most `chunkSize` bytes. Returns whether every step succeeded.
inline bool writeSealedLogFile(
    const QString& path, const std::string& plaintext, std::size_t chunkSize = 4096)
{
    infrastructure::logging::SealedLogWriter writer;
    if (!writer.open(path.toStdString(), testLogPublicKey()))
        return false;
    for (std::size_t at = 0; at < plaintext.size(); at += chunkSize) {
        if (!writer.writeChunk(plaintext.data() + at, std::min(chunkSize, plaintext.size() - at)))
            return false;
    }
    writer.close();
    return true;
}

/// Reads a sealed file (from disk or from bytes) with the test secret key.
inline infrastructure::logging::SealedLogReadResult readTestSealedLog(const QByteArray& bytes)
{
    return infrastructure::logging::readSealedLog(
        bytes.constData(), static_cast<std::size_t>(bytes.size()), testLogSecretKey());
}
inline infrastructure::logging::SealedLogReadResult readTestSealedLogFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        infrastructure::logging::SealedLogReadResult failed;
        failed.error = "cannot open " + path.toStdString();
        return failed;
    }
    return readTestSealedLog(file.readAll());
}

} // namespace testsupport
