#pragma once
// The one way the program writes a file: the new content goes to a temporary
// file in the target's folder, every write and the final flush are checked,
// and only then is the temporary file renamed over the target. A failed write
// leaves the previous file as it was (and no temporary file behind) and says
// why.
#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace ortivex::io {

struct WriteResult {
    bool ok = false;
    QString error; ///< "<path>: <reason>", for the log; empty on success
    QString reason; ///< the reason alone, for the user ("No space left on device"); empty on success
    explicit operator bool() const { return ok; }
};

/// Writes `bytes` to `path` atomically. An existing target keeps its
/// permissions; a symbolic link is written through to its target.
WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes);

/// Streams the content through `write`, which returns false to abandon the
/// file (the target is then left untouched). Every write to the device is
/// checked by the helper as well: a short or failed write fails the whole
/// file even when `write` ignores it (QTextStream, QDataStream).
WriteResult writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write);

/// For writers that can only write to a file name of their own (a PDF
/// printer): `produce` writes the temporary path it is given, sets
/// `bytesProduced` to the number of bytes it wrote and returns whether it
/// succeeded. The helper cannot see the writer's own writes, so the file is
/// checked to hold exactly `bytesProduced` bytes (a writer that does not
/// notice a full disk leaves it shorter), then synced to disk and renamed
/// over the target. `temporarySuffix` keeps a suffix writers look at (".ply",
/// ".png"). An existing target keeps its permissions. Prefer the byte forms
/// above whenever the writer can write to memory.
WriteResult writeFileAtomicallyVia(const QString& path,
    const std::function<bool(const QString& temporaryPath, qint64& bytesProduced)>& produce,
    const QString& temporarySuffix = {});

namespace testing {
/// Simulates a full disk for tests: every file written after this call
/// stops after `bytes` bytes and its write fails with "No space left on
/// device". A temporary file of writeFileAtomicallyVia is cut to `bytes`
/// once its writer returns, as a full disk would leave it, without telling
/// the writer. A negative value ends the simulation. Any thread.
void failWritesAfter(qint64 bytes);

/// failWritesAfter(`bytes`) for the lifetime of the guard.
class ScopedDiskFull {
public:
    explicit ScopedDiskFull(qint64 bytes) { failWritesAfter(bytes); }
    ~ScopedDiskFull() { failWritesAfter(-1); }
    ScopedDiskFull(const ScopedDiskFull&) = delete;
    ScopedDiskFull& operator=(const ScopedDiskFull&) = delete;
};
} // namespace testing

} // namespace ortivex::io
