#include "scene/ProductMeshCheckText.h"

#include "scene/Lang.h"

namespace mesh {

QString productCheckText(
    const ProductMeshCheckResult& check, const ProductMeshCheckParams& params, const QString& language)
{
    if (check.passed)
        return {};
    const char* key = check.messageKey.c_str();
    const QString text = language.isEmpty() ? Lang::tr(key) : Lang::tr(language, key);
    if (check.failedRule == ProductRule::PartCount)
        return text.arg(check.parts).arg(params.expectedParts);
    if (check.failedRule == ProductRule::Empty)
        return text;
    return text.arg(failedRuleFigure(check));
}

QString refusedExportText(const ProductMeshCheckResult& check, const ProductMeshCheckParams& params)
{
    return Lang::tr("product_export_refused").arg(productCheckText(check, params));
}

} // namespace mesh
