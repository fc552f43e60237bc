#pragma once
// The one way the program writes a file: the new content goes to a temporary
// file in the target's folder, every write and the final flush are checked,
// and only then is the temporary file renamed over the target. A failed write
// leaves the previous file as it was and says why.
#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace ortivex::io {

struct WriteResult {
    bool ok = false;
    QString error; ///< why the write failed, for the log and the user; empty on success
    explicit operator bool() const { return ok; }
};

/// Writes `bytes` to `path` atomically.
WriteResult writeFileAtomically(const QString& path, const QByteArray& bytes);

/// Streams the content through `write`, which returns false to abandon the
/// file (the target is then left untouched). Writes to the device are checked
/// by the helper as well: a short write fails the whole file.
WriteResult writeFileAtomically(const QString& path, const std::function<bool(QIODevice&)>& write);

/// For writers that can only write to a file name of their own (VTK writers,
/// QImage::save, a PDF printer): `produce` writes the temporary path it is
/// given; the file is then checked to exist and renamed over the target.
/// `temporarySuffix` keeps a suffix writers look at (".ply", ".png").
WriteResult writeFileAtomicallyVia(const QString& path, const std::function<bool(const QString& temporaryPath)>& produce,
                                   const QString& temporarySuffix = {});

namespace testing {
/// Makes every device write after `bytes` bytes come up short (a full disk),
/// until reset with a negative value. For tests only.
void failWritesAfter(qint64 bytes);
} // namespace testing

} // namespace ortivex::io
