#include "core/io/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <atomic>
#include <cstdio>

namespace ortivex::io {
namespace {

std::atomic<qint64> g_failAfter{-1};

/// QSaveFile with a write budget for the short-write test seam.
class CheckedSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        const qint64 budget = g_failAfter.load();
        if (budget >= 0) {
            const qint64 room = std::max<qint64>(0, budget - m_written);
            if (room < len) {
                const qint64 n = room > 0 ? QSaveFile::writeData(data, room) : 0;
                m_written += std::max<qint64>(0, n);
                setErrorString(QStringLiteral("No space left on device"));
                return n > 0 ? n : -1;
            }
        }
        const qint64 n = QSaveFile::writeData(data, len);
        if (n > 0)
            m_written += n;
        return n;
    }

private:
    qint64 m_written = 0;
};

QString describe(const QString& path, const QString& why)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

WriteResult writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    if (path.isEmpty())
        return {false, QStringLiteral("no file name")};
    CheckedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, describe(path, file.errorString())};
    bool ok = false;
    try {
        ok = write && write(file);
    } catch (...) {
        ok = false;
    }
    // QSaveFile remembers a failed or short write and refuses to commit.
    if (!ok || file.error() != QFileDevice::NoError) {
        const QString why = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("write failed");
        file.cancelWriting();
        return {false, describe(path, why)};
    }
    if (!file.commit())
        return {false, describe(path, file.errorString())};
    return {true, {}};
}

WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    return writeFileAtomically(path, [&bytes](QIODevice& device) {
        qint64 done = 0;
        while (done < bytes.size()) {
            const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    });
}

WriteResult writeFileAtomicallyVia(const QString& path, const std::function<bool(const QString&)>& produce,
                                   const QString& temporarySuffix)
{
    if (path.isEmpty())
        return {false, QStringLiteral("no file name")};
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        return {false, describe(path, QStringLiteral("the folder does not exist"))};
    const QString temporary = folder.filePath(QStringLiteral(".%1.part-%2%3")
                                                  .arg(target.fileName(),
                                                       QUuid::createUuid().toString(QUuid::Id128), temporarySuffix));
    bool ok = false;
    try {
        ok = produce && produce(temporary);
    } catch (...) {
        ok = false;
    }
    const QFileInfo written(temporary);
    if (!ok || !written.isFile()) {
        QFile::remove(temporary);
        return {false, describe(path, QStringLiteral("the file could not be written"))};
    }
    {
        // Flush the new content to disk before it replaces the old file.
        QFile sync(temporary);
        if (!sync.open(QIODevice::ReadWrite) || !sync.flush()) {
            QFile::remove(temporary);
            return {false, describe(path, sync.errorString())};
        }
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target.absoluteFilePath()).constData())
        != 0) {
        QFile::remove(temporary);
        return {false, describe(path, QStringLiteral("the file could not be replaced"))};
    }
    return {true, {}};
}

namespace testing {
void failWritesAfter(qint64 bytes)
{
    g_failAfter.store(bytes);
}
} // namespace testing

} // namespace ortivex::io
