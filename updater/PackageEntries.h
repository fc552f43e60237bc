#pragma once

// The checks a package passes before anything of it is installed: its zip
// entries before it is unpacked, the links of the unpacked bundle before the
// bundle is handed over. Pure functions of the file system; reentrant.

#include <QString>

struct PackageEntryCheck {
    bool readable = false; ///< the archive's central directory could be read
    QString refusedEntry; ///< the first entry that may not be unpacked; empty: none
    bool accepted() const { return readable && refusedEntry.isEmpty(); }
};

/// Whether the zip archive at `zipPath` may be unpacked: every entry a relative
/// path inside the package (no absolute path, drive letter or backslash, no
/// ".." part) and no entry beneath an entry that is a link. Reads the archive's
/// central directory only; one that cannot be read (not a zip, or past 4 GiB in
/// the ZIP64 form) is refused.
PackageEntryCheck checkPackageEntries(const QString& zipPath);

/// The first link under `bundle` (its path relative to `bundle`) whose target
/// is absolute, missing, or resolves outside `bundle`; empty when none. Links
/// are examined, never followed, while the folders are walked.
QString escapingLink(const QString& bundle);
