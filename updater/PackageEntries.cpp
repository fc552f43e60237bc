/*
 * Judges a package in two stages: the names and link flags in the zip's central directory before
 * unpacking, then the real symbolic links of the unpacked bundle. checkPackageEntries() maps the
 * file, lets readEntries() copy the directory into a list and has firstRefusedEntry() search it.
 * escapingLink() works on the disk alone and shares no state with the first stage.
 */
#include "PackageEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <unistd.h>

namespace {

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kEntryHeaderSize = 46;
constexpr quint32 kUnixHost = 3;
constexpr quint32 kFileTypeMask = 0170000;
constexpr quint32 kLinkType = 0120000;

quint32 le16(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 le32(const uchar* p)
{
    // The bytes 50 4b 05 06 give 0x4b50 and 0x0605, together 0x06054b50. Both halves are unsigned,
    // so the shift by 16 cannot overflow a signed int.
    return le16(p) | le16(p + 2) << 16;
}

bool isUnsafeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\'))
        return true;
    if (name.size() >= 2 && name.at(1) == u':')
        return true; // a drive letter
    // Whole parts are compared, so "a/../b" is refused while "a..b" passes.
    for (const QString& part : name.split(u'/')) {
        if (part == QLatin1String(".."))
            return true;
    }
    return false;
}

struct Entry {
    QString name; ///< without a trailing "/"
    bool link = false;
};

// The central directory's entries; false when the archive cannot be read.
bool readEntries(const uchar* data, qint64 size, QList<Entry>* entries)
{
    if (size < kEndRecordSize)
        return false;
    // The end record sits in the last 22 bytes plus at most a 64 KiB comment.
    qint64 end = -1;
    // Searches backwards, so the signature nearest the end of the file wins. In a 100-byte file
    // the first position tried is 78, which fits an archive without a comment.
    for (qint64 at = size - kEndRecordSize; at >= 0 && at >= size - kEndRecordSize - 65535; --at) {
        if (le32(data + at) == kEndOfDirectory) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return false;
    const quint32 count = le16(data + end + 10);
    const quint32 directorySize = le32(data + end + 12);
    const quint32 offset = le32(data + end + 16);
    if (count == 0xffff || directorySize == 0xffffffff || offset == 0xffffffff)
        return false; // ZIP64
    // Added in 64 bits, since two large 32-bit values could wrap round and pass. The directory has
    // to end at or before the end record.
    if (qint64(offset) + qint64(directorySize) > end)
        return false;
    qint64 at = offset;
    for (quint32 i = 0; i < count; ++i) {
        if (at + kEntryHeaderSize > end || le32(data + at) != kDirectoryEntry)
            return false;
        // The high byte names the system that wrote the entry. Only for Unix do the upper 16
        // attribute bits hold a file mode, which is why the link test needs both.
        const quint32 host = le16(data + at + 4) >> 8;
        const qint64 nameLength = le16(data + at + 28);
        const qint64 extraLength = le16(data + at + 30);
        const qint64 commentLength = le16(data + at + 32);
        const quint32 attributes = le32(data + at + 38);
        if (at + kEntryHeaderSize + nameLength > end)
            return false;
        Entry entry;
        entry.name
            = QString::fromUtf8(reinterpret_cast<const char*>(data + at + kEntryHeaderSize), nameLength);
        entry.link = host == kUnixHost && ((attributes >> 16) & kFileTypeMask) == kLinkType;
        entries->append(entry);
        // This step may run past the end; the header check at the top of the next round catches
        // that before anything is read.
        at += kEntryHeaderSize + nameLength + extraLength + commentLength;
    }
    return true;
}

// The first entry of `entries` that may not be unpacked; empty when none.
QString firstRefusedEntry(const QList<Entry>& entries)
{
    // Links are collected in a pass of their own, so "a/b" is refused even when it is listed
    // before the link "a".
    QSet<QString> links;
    for (const Entry& entry : entries) {
        if (isUnsafeName(entry.name))
            return entry.name;
        if (entry.link) {
            QString name = entry.name;
            while (name.endsWith(u'/'))
                name.chop(1);
            links.insert(name);
        }
    }
    // An entry beneath a link would be written wherever the link points.
    for (const Entry& entry : entries) {
        // Tests each parent path in turn: for "a/b/c" these are "a" and "a/b".
        for (qsizetype slash = entry.name.indexOf(u'/'); slash > 0;
             slash = entry.name.indexOf(u'/', slash + 1)) {
            if (links.contains(entry.name.left(slash)))
                return entry.name;
        }
    }
    return {};
}

} // namespace

PackageEntryCheck checkPackageEntries(const QString& zipPath)
{
    // Starts as not readable, so each early return below yields a check that accepted() rejects.
    PackageEntryCheck check;
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return check;
    uchar* data = file.map(0, file.size());
    if (!data)
        return check;
    QList<Entry> entries;
    check.readable = readEntries(data, file.size(), &entries);
    file.unmap(data);
    if (!check.readable)
        return check;
    check.refusedEntry = firstRefusedEntry(entries);
    return check;
}

QString escapingLink(const QString& bundle)
{
    // The canonical form resolves links in the bundle's own path, so it can be compared with the
    // canonical link targets below.
    const QString root = QFileInfo(bundle).canonicalFilePath();
    if (root.isEmpty())
        return {};
    // Without QDir::System, Qt leaves out links whose target is missing, and those have to be
    // found here.
    QDirIterator it(bundle, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink())
            continue;
        // The link's own text: an absolute one points at this machine's folders.
        char target[4096];
        const ssize_t length
            = ::readlink(QFile::encodeName(info.filePath()).constData(), target, sizeof target);
        // readlink adds no terminating zero, so only the first byte is looked at, and only when
        // something was read. An unreadable link counts as absolute and is reported.
        const bool absolute = length <= 0 || target[0] == '/';
        const QString resolved = info.canonicalFilePath(); // empty when the target is missing
        // The added slash keeps a sibling out: with the root /t/A.app, the target /t/A.app2/x does
        // not count as inside.
        if (absolute || resolved.isEmpty() || !(resolved == root || resolved.startsWith(root + u'/')))
            return QDir(bundle).relativeFilePath(info.filePath());
    }
    return {};
}
