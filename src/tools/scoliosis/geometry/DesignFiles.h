#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"

#include <QString>
#include <QStringList>

/// Brace designs on disk: design files ("ortivex.scoliosis.brace", a design
/// with the clinical record, at a path the user picks) and user templates (a
/// design under a name, one file per name in the folder `scoliosis_templates`
/// of the per-user application data location). Both are indented UTF-8 JSON.
///
/// Every write goes through the atomic-write helper: a failed save leaves the
/// previous file as it was. In every function `error` may be null; it receives
/// the failure text and is left alone on success. The texts are short words
/// ("name", "mkdir", "json", "format", "empty") or the file's own error text.
/// A failed read leaves its outputs unchanged. No state, no locks; the
/// workflow calls these on the main thread.
namespace scoliosis {

/// Tag under `format` of a design file; a template's tag adds ".template".
inline constexpr const char* kDesignFileFormat = "ortivex.scoliosis.brace";

/// Path of the template folder. Creates nothing.
QString userTemplateDir();

/// Trimmed, with \ / : * ? " < > | and U+0000-U+001F replaced by "_", cut to
/// 60 UTF-16 code units (never inside a surrogate pair). The file name of the
/// template is this followed by ".json" (or an existing file of that name
/// whose suffix differs only in case, as the list shows it), so names that
/// sanitise alike share one file.
QString sanitizeTemplateName(const QString& name);

/// Names of the templates: every non-hidden file "*.json" (any case) of the
/// template folder, sorted by file name, without its last extension. Empty
/// when the folder is missing; creates nothing.
QStringList listUserTemplates();

/// Writes (or replaces) the template of `name`, creating the folder. Fails
/// with "name" when the sanitised name is empty or starts with "." (such a
/// file would be hidden and never listed), "mkdir" when the folder cannot be
/// made, or the file's error text.
bool saveUserTemplate(const QString& name, const BraceDesign& design, QString* error);

/// Reads the `design` object of the template of `name` into `*design` (not
/// null). Fails with "name" as saving does, the file's error text, "json"
/// when the content is not a JSON object, or "empty" (from designFromJson).
bool loadUserTemplate(const QString& name, BraceDesign* design, QString* error);

/// Removes the template file of `name`; true when a file was removed.
bool deleteUserTemplate(const QString& name);

/// Writes a design file with the current UTC time under `created`. Fails with
/// the file's error text; the target then keeps its former content.
bool writeDesignFile(const QString& path, const BraceDesign& design, const ClinicalData& clinical,
    const QString& patientRef, QString* error);

/// Reads a design file into `*design` and `*clinical` (neither null; a
/// missing `clinical` gives the defaults). Fails with the file's error text,
/// "format" (not a JSON object, or `format` not exactly kDesignFileFormat) or
/// "empty"; both outputs are then unchanged.
bool readDesignFile(const QString& path, BraceDesign* design, ClinicalData* clinical, QString* error);

} // namespace scoliosis
