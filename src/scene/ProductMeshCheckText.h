#pragma once

#include "scene/ProductMeshCheck.h"

#include <QString>

/// The product check's verdict in the user's language. Main thread (Lang).
namespace mesh {

/// The failed rule with its figure ("The product is not closed: 3 open
/// edges."), in `language` ("tr", "en", "it"; empty: the interface's);
/// empty when the check passed.
QString productCheckText(
    const ProductMeshCheckResult& check, const ProductMeshCheckParams& params, const QString& language = {});

/// What an export says when the check refused its file: the rule and that
/// the previous file was left unchanged.
QString refusedExportText(const ProductMeshCheckResult& check, const ProductMeshCheckParams& params);

} // namespace mesh
