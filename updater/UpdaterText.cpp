/*
 * Looks up the updater's texts in a table that is read once from the built-in resource and then
 * kept. The language is read from the settings again at each lookup, so two calls in a row may
 * answer in different languages.
 */
#include "UpdaterText.h"

#include "scene/LangCore.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>

// At global scope: the macro declares the resource's registration function.
static void initUpdaterResources()
{
    Q_INIT_RESOURCE(updater);
}

namespace {

QJsonObject loadTable()
{
    initUpdaterResources();
    QJsonObject raw;
    QFile file(QStringLiteral(":/updater/translations.json"));
    // Malformed JSON gives an empty object here, just like a missing resource.
    if (file.open(QIODevice::ReadOnly))
        raw = QJsonDocument::fromJson(file.readAll()).object();
    return Lang::withFallbacks(raw);
}

QJsonObject currentTexts()
{
    return updTranslationTable().value(updCurrentLanguage()).toObject();
}

} // namespace

const QJsonObject& updTranslationTable()
{
    static const QJsonObject table = loadTable(); // C++ guarantees a one-time, thread-safe start
    return table;
}

QString updCurrentLanguage()
{
    const QSettings settings(QStringLiteral("OrtivexLabs"), QStringLiteral("Ortivex"));
    return Lang::languageFromSettings(settings);
}

QString updTr(const char* key)
{
    const QString text = currentTexts().value(QLatin1String(key)).toString();
    return text.isEmpty() ? QString::fromLatin1(key) : text;
}

QVariantMap updQmlTexts()
{
    // One copy for the whole loop keeps the map in a single language.
    const QJsonObject texts = currentTexts();
    QVariantMap map;
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        if (it.key().startsWith(QLatin1String("upd_")))
            map.insert(it.key(), it.value().toString());
    }
    return map;
}

QString updFormatNumber(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    const QString language = updCurrentLanguage();
    // Fixed notation has no grouping signs, so the only point is the decimal one: 1234.5 with one
    // decimal becomes "1234,5".
    if (language == QLatin1String("tr") || language == QLatin1String("it"))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}
