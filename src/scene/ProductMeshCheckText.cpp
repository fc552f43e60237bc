#include "scene/ProductMeshCheckText.h"

#include "scene/Lang.h"

namespace mesh {

QString productCheckText(
    const ProductMeshCheckResult& check, const ProductMeshCheckParams& params, const QString& language)
{
    if (check.passed)
        return {};
    const char* key = check.messageKey.c_str();
    const std::int64_t figure = check.failedRule == ProductRule::PartCount ? check.parts : failedRuleFigure(check);
    const QString text = Lang::trForCount(language.isEmpty() ? Lang::currentLanguage() : language, key, figure);
    if (check.failedRule == ProductRule::PartCount)
        return text.arg(check.parts).arg(params.expectedParts);
    if (check.failedRule == ProductRule::Empty)
        return text;
    return text.arg(figure);
}

QString refusedExportText(const ProductMeshCheckResult& check, const ProductMeshCheckParams& params)
{
    return Lang::tr("product_export_refused").arg(productCheckText(check, params));
}

} // namespace mesh
