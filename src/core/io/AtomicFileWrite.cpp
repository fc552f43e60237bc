#include "core/io/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

WriteResult failure(const QString& path, const QString& why)
{
    return {false, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), why), why};
}

/// The system's reason for the last failure of `file`, or `fallback` when it
/// has none (Qt then answers "Unknown error").
QString reasonOf(const QFileDevice& file, const char* fallback)
{
    if (file.error() == QFileDevice::NoError || file.errorString().isEmpty())
        return QString::fromLatin1(fallback);
    return file.errorString();
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

/// Forces the file's content to the disk before it replaces the old file, so
/// a power cut cannot leave an empty file under the old name; a file system
/// that finds no room for the last pages only says so here. Empty when
/// synced, else the system's reason.
QString syncToDisk(int handle)
{
#ifdef Q_OS_UNIX
    if (::fsync(handle) != 0)
        return systemReason(errno);
#else
    Q_UNUSED(handle);
#endif
    return {};
}

QString syncToDisk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return reasonOf(file, "the file could not be opened to flush it");
    return syncToDisk(file.handle());
}

/// What the test seam leaves of a temporary file a named writer wrote: no
/// more than the budget, as a full disk would.
void applyDiskBudget(const QString& temporary)
{
    const qint64 budget = g_failAfter.load();
    if (budget >= 0 && QFileInfo(temporary).size() > budget)
        QFile::resize(temporary, budget);
}

} // namespace

WriteResult writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    if (path.isEmpty())
        return {false, QStringLiteral("no file name"), QStringLiteral("no file name")};
    CheckedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(path, reasonOf(file, "the file could not be created"));
    bool ok = false;
    try {
        ok = write && write(file);
    } catch (...) {
        ok = false;
    }
    // The final flush and the sync are checked here: QSaveFile::commit
    // ignores a failed flush of its last buffered bytes and the result of its
    // own sync, and would rename a truncated file.
    const bool flushed = ok && !file.writeFailed() && file.flush();
    if (!flushed || file.writeFailed() || file.error() != QFileDevice::NoError) {
        const QString why = file.writeFailed() ? file.failure() : reasonOf(file, "write failed");
        file.cancelWriting(); // the temporary file goes with `file`
        return failure(path, why.isEmpty() ? QStringLiteral("write failed") : why);
    }
    if (const QString why = syncToDisk(file.handle()); !why.isEmpty()) {
        file.cancelWriting();
        return failure(path, why);
    }
    if (!file.commit())
        return failure(path, reasonOf(file, "the file could not be replaced"));
    return {true, {}, {}};
}

WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    return writeFileAtomically(
        path, [&bytes](QIODevice& device) { return device.write(bytes) == bytes.size(); });
}

WriteResult writeFileAtomicallyVia(const QString& path,
    const std::function<bool(const QString&, qint64&)>& produce, const QString& temporarySuffix)
{
    if (path.isEmpty())
        return {false, QStringLiteral("no file name"), QStringLiteral("no file name")};
    QFileInfo target(path);
    if (target.isSymLink())
        target = QFileInfo(target.symLinkTarget()); // write through the link, as QSaveFile does
    if (target.isDir())
        return failure(path, QStringLiteral("the name is a folder"));
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        return failure(path, QStringLiteral("the folder does not exist"));
    const QString temporary = folder.filePath(QStringLiteral(".%1.part-%2%3")
                                                  .arg(target.fileName(),
                                                       QUuid::createUuid().toString(QUuid::Id128), temporarySuffix));
    bool ok = false;
    qint64 produced = -1;
    try {
        ok = produce && produce(temporary, produced);
    } catch (...) {
        ok = false;
    }
    applyDiskBudget(temporary);
    const auto fail = [&](const QString& why) {
        QFile::remove(temporary);
        return failure(path, why);
    };
    const QFileInfo written(temporary);
    if (!ok || !written.isFile())
        return fail(QStringLiteral("the file could not be written"));
    if (produced < 0)
        return fail(QStringLiteral("the writer did not say how much it wrote"));
    if (written.size() != produced) {
        // The writer did not notice that its last bytes never reached the
        // file; a full disk is the usual cause.
        return fail(g_failAfter.load() >= 0
                ? kNoSpace
                : QStringLiteral("only %1 of %2 bytes reached the file").arg(written.size()).arg(produced));
    }
    if (const QString why = syncToDisk(temporary); !why.isEmpty())
        return fail(why);
    if (target.exists())
        QFile::setPermissions(temporary, target.permissions());
    if (std::rename(QFile::encodeName(temporary).constData(),
            QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        return fail(systemReason(errno));
    return {true, {}, {}};
}

namespace testing {
void failWritesAfter(qint64 bytes)
{
    g_failAfter.store(bytes);
}
} // namespace testing

} // namespace ortivex::io
