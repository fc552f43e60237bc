/*
 * Picks the interface language and fills the gaps in a translation table, keeping no state beyond
 * three constant codes. The choice goes from the stored setting to an environment variable to the
 * system locale, and the first one that is set decides. An unknown code in either of the first two
 * becomes Turkish, while an unknown system language becomes English.
 */
#include "scene/LangCore.h"

#include <QLocale>
#include <QSettings>

namespace Lang {

namespace {

const QString kCodeTurkish = QStringLiteral("tr");
const QString kCodeEnglish = QStringLiteral("en");
const QString kCodeItalian = QStringLiteral("it");

// Overlays every non-empty string of `source` onto `target`.
void overlayNonEmpty(QJsonObject& target, const QJsonObject& source)
{
    // toString() gives an empty string for a number, an object or null, so such values are skipped
    // like empty texts and cannot replace a fallback.
    for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
        if (!it.value().toString().isEmpty())
            target.insert(it.key(), it.value());
    }
}

} // namespace

QStringList supportedLanguages()
{
    return {kCodeTurkish, kCodeEnglish, kCodeItalian};
}

QJsonObject withFallbacks(const QJsonObject& root)
{
    const QJsonObject turkish = root.value(kCodeTurkish).toObject();
    QJsonObject base = turkish; // Turkish overlaid with non-empty English
    overlayNonEmpty(base, root.value(kCodeEnglish).toObject());

    QStringList languages = supportedLanguages();
    for (const QString& member : root.keys()) {
        if (!languages.contains(member))
            languages.append(member);
    }

    QJsonObject completed;
    for (const QString& language : languages) {
        // With Turkish {a: "A", b: "B"} and English {a: "X", b: ""}, base is {a: "X", b: "B"}; a
        // third language holding only b: "Y" ends as {a: "X", b: "Y"}.
        QJsonObject texts = (language == kCodeTurkish) ? turkish : base;
        overlayNonEmpty(texts, root.value(language).toObject());
        completed.insert(language, texts);
    }
    return completed;
}

namespace detail {

QString languageForUiLanguage(const QString& tag)
{
    switch (QLocale(tag).language()) {
    case QLocale::Italian:
        return kCodeItalian;
    case QLocale::Turkish:
        return kCodeTurkish;
    default:
        return kCodeEnglish;
    }
}

} // namespace detail

QString normalizeLanguage(const QString& code)
{
    const QString normalized = code.trimmed().toLower();
    if (normalized == kCodeTurkish || normalized == kCodeEnglish || normalized == kCodeItalian)
        return normalized;
    return kCodeTurkish;
}

QString defaultLanguage()
{
    const QString fromEnvironment = qEnvironmentVariable("ORTIVEX_DEFAULT_LANGUAGE");
    if (!fromEnvironment.isEmpty())
        return normalizeLanguage(fromEnvironment);

    const QLocale system = QLocale::system();
    const QStringList uiLanguages = system.uiLanguages();
    return detail::languageForUiLanguage(uiLanguages.isEmpty() ? system.name() : uiLanguages.first());
}

QString languageFromSettings(const QSettings& settings)
{
    const QString key = QStringLiteral("ui/language");
    // A stored key decides even when its value is empty: the result is then Turkish, and
    // defaultLanguage() is not asked.
    if (settings.contains(key))
        return normalizeLanguage(settings.value(key).toString());
    return defaultLanguage();
}

} // namespace Lang
