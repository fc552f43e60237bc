#include "core/io/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace ortivex::io {
namespace {

std::atomic<qint64> g_failAfter{-1};

const QString kNoSpace = QStringLiteral("No space left on device");

/// A QSaveFile that remembers any write that did not take all its bytes.
/// QSaveFile itself only notices writes the file engine reports as errors,
/// and a writer that ignores a short write would otherwise commit a
/// truncated file. Also applies the short-write budget of the test seam.
class CheckedSaveFile : public QSaveFile {
public:
    using QSaveFile::QSaveFile;

    bool writeFailed() const { return failed_; }
    QString failure() const { return failure_; }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        qint64 allowed = len;
        const qint64 budget = g_failAfter.load();
        if (budget >= 0)
            allowed = std::min(len, std::max<qint64>(0, budget - written_));
        const qint64 n = allowed > 0 ? QSaveFile::writeData(data, allowed) : 0;
        if (n > 0)
            written_ += n;
        if (n != len && !failed_) {
            failed_ = true;
            failure_ = allowed < len ? kNoSpace : errorString();
        }
        return n > 0 || len == 0 ? n : -1;
    }

private:
    qint64 written_ = 0;
    bool failed_ = false;
    QString failure_;
};

QString describe(const QString& path, const QString& why)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why);
}

/// Forces the temporary file's content to the disk before it replaces the
/// old file, so a power cut cannot leave an empty file under the old name.
bool syncToDisk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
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
    // The final flush is checked here: QSaveFile::commit ignores a failed
    // flush of its last buffered bytes and would rename a truncated file.
    const bool flushed = ok && !file.writeFailed() && file.flush();
    if (!flushed || file.writeFailed() || file.error() != QFileDevice::NoError) {
        QString why = file.writeFailed() ? file.failure() : file.errorString();
        if (why.isEmpty() || (!file.writeFailed() && file.error() == QFileDevice::NoError))
            why = QStringLiteral("write failed");
        file.cancelWriting(); // the temporary file goes with `file`
        return {false, describe(path, why)};
    }
    if (!file.commit())
        return {false, describe(path, file.errorString())};
    return {true, {}};
}

WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    return writeFileAtomically(
        path, [&bytes](QIODevice& device) { return device.write(bytes) == bytes.size(); });
}

WriteResult writeFileAtomicallyVia(const QString& path, const std::function<bool(const QString&)>& produce,
                                   const QString& temporarySuffix)
{
    if (path.isEmpty())
        return {false, QStringLiteral("no file name")};
    QFileInfo target(path);
    if (target.isSymLink())
        target = QFileInfo(target.symLinkTarget()); // write through the link, as QSaveFile does
    if (target.isDir())
        return {false, describe(path, QStringLiteral("the name is a folder"))};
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
    const auto fail = [&](const QString& why) {
        QFile::remove(temporary);
        return WriteResult {false, describe(path, why)};
    };
    const QFileInfo written(temporary);
    if (!ok || !written.isFile())
        return fail(QStringLiteral("the file could not be written"));
    if (const qint64 budget = g_failAfter.load(); budget >= 0 && written.size() > budget)
        return fail(kNoSpace);
    if (!syncToDisk(temporary))
        return fail(QStringLiteral("the file could not be flushed to disk"));
    if (target.exists())
        QFile::setPermissions(temporary, target.permissions());
    if (std::rename(QFile::encodeName(temporary).constData(),
            QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        return fail(QStringLiteral("the file could not be replaced"));
    return {true, {}};
}

namespace testing {
void failWritesAfter(qint64 bytes)
{
    g_failAfter.store(bytes);
}
} // namespace testing

} // namespace ortivex::io
