/*
 * Turns a finished product check into one translated sentence. The result's message key and figure
 * select the text, and the failed rule decides which numbers fill its markers and whether the
 * place seen is appended. The refusal text for exports wraps that same sentence, so both must get
 * the params the check ran with.
 */
#include "scene/ProductMeshCheckText.h"

#include "scene/Lang.h"

namespace mesh {

namespace {

QString millimetres(double value)
{
    return QString::number(value, 'f', 2);
}

/// The place the rule was seen at, in the user's language; empty without one.
QString placeText(const ProductMeshCheckResult& check, const QString& language)
{
    // Rules that have no single spot leave this unset, and printing the zeros would point at the
    // origin.
    if (!check.hasPlace)
        return {};
    // The leading space lets callers append this straight to a finished sentence.
    return QStringLiteral(" ")
        + Lang::tr(language, "product_check_place")
              .arg(QString::number(check.place[0], 'f', 1), QString::number(check.place[1], 'f', 1),
                  QString::number(check.place[2], 'f', 1));
}

} // namespace

QString productCheckText(
    const ProductMeshCheckResult& check, const ProductMeshCheckParams& params, const QString& language)
{
    if (check.passed)
        return {};
    const QString lang = language.isEmpty() ? Lang::currentLanguage() : language;
    const char* key = check.messageKey.c_str();
    const std::int64_t figure = check.failedRule == ProductRule::PartCount ? check.parts : failedRuleFigure(check);
    const QString text = Lang::trForCount(lang, key, figure);
    switch (check.failedRule) {
    case ProductRule::PartCount:
        // Each arg fills the lowest marker left, so the order matters: parts found first, then
        // parts expected.
        return text.arg(check.parts).arg(params.expectedParts);
    case ProductRule::Empty:
        return text;
    case ProductRule::NoVolume:
        // Cubic millimetres become cubic centimetres with the sign kept: -2500 prints as -2.5.
        return text.arg(QString::number(check.volumeMm3 / 1000.0, 'f', 1));
    case ProductRule::TooThin:
        // The limit shown is the one the patch was judged by: a 0.80 patch in a band of 1.00 names
        // 1.00, even when the device's minimum is 2.00.
        return text
                   .arg(QString::number(figure),
                       millimetres(check.thinnestBelowMm > 0.0 ? check.thinnestBelowMm : params.minThicknessMm),
                       millimetres(check.thinnestMm))
            + placeText(check, lang);
    default:
        return text.arg(figure) + placeText(check, lang);
    }
}

QString refusedExportText(const ProductMeshCheckResult& check, const ProductMeshCheckParams& params)
{
    return Lang::tr("product_export_refused").arg(productCheckText(check, params));
}

} // namespace mesh
