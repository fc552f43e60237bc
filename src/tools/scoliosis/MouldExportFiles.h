#pragma once

#include "scene/ProductMeshCheck.h"

#include <QString>

namespace scoliosis {

struct MouldResult;

/// The files one export of the casting mould writes side by side: the mould
/// STL at the chosen path, the trim lines beside it as CSV and the
/// manufacturing plan as text, both named after the mould's base name.
struct MouldExportPaths {
    QString mould; ///< the chosen path
    QString trimLines; ///< base name + the trim-line suffix ("_trim_line.csv")
    QString plan; ///< base name + the plan suffix ("_production_plan.txt")
};

/// The chosen path without its last four characters (an extension such as
/// ".stl") when the file name itself, after the last "/", is longer than four
/// characters; otherwise the whole path, so a short name never eats into its
/// folder. Characters are code points: a surrogate pair counts as one and is
/// never split.
QString mouldExportBaseName(const QString& path);

/// The three paths for `path`, the suffixes taken from the translation table
/// in `language` ("tr", "en", "it"). Any thread.
MouldExportPaths mouldExportPaths(const QString& path, const QString& language);

/// What the export thread got onto the disk.
struct MouldFilesWritten {
    bool mould = false; ///< the STL was written
    bool trimLines = false; ///< the CSV was written (tried only after the STL)
    /// The product check of the STL as read back from its bytes; unchecked
    /// (empty detail) when there was no solid or its bytes could not be made.
    mesh::ProductMeshCheckResult check;
    QString reason; ///< the system's reason of a failed STL write; empty otherwise
};

/// The product check the mould solid must pass: one closed, clean solid. It
/// is milled out of a foam block as a solid positive of the torso, with no
/// wall, so it states no minimum thickness.
mesh::ProductMeshCheckParams mouldProductCheckParams();

/// Writes the mould solid of `mould` as binary STL to `paths.mould`, but only
/// when the mesh read back from exactly those bytes passes the product check;
/// then the trim lines to `paths.trimLines`. Both through the atomic write, so
/// a refused or failed file leaves the previous one as it was; no CSV without
/// the STL. The plan is not written here (its text is composed on the main
/// thread). Any thread; `mould` is only read; nothing throws.
MouldFilesWritten writeMouldFiles(const MouldResult& mould, const MouldExportPaths& paths);

} // namespace scoliosis
