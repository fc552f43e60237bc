/*
 * Serves report texts from a table that is built at the first lookup out of three JSON resources,
 * and maps each report language to its code, locale, date format and percent notation. langCode
 * supplies the key under which a language's texts are stored, so its strings have to match the
 * top-level keys of the JSON files. Within this namespace Lang is the enum, while ::Lang reaches
 * the interface's own functions for fallbacks, percent notation and the current language.
 */
#include "reports/common/ReportText.h"

#include "resources/Resources.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace cranialreport {

namespace {

const char* const kTextResources[] = {
    ":/src/resources/reports/report_cranial.json",
    ":/src/resources/reports/report_helmet.json",
    ":/src/resources/reports/report_scoliosis.json",
};

using TextTable = QHash<QString, QHash<QByteArray, QString>>;

TextTable buildTable()
{
    // Must come before the merge, which opens ":/" paths and silently skips whatever it cannot
    // open.
    ortivex::initResources();
    QStringList paths;
    for (const char* path : kTextResources)
        paths << QString::fromLatin1(path);
    const QJsonObject completed = internal::mergeReportTextFiles(paths);
    TextTable table;
    for (auto language = completed.begin(); language != completed.end(); ++language) {
        QHash<QByteArray, QString>& texts = table[language.key()];
        const QJsonObject object = language.value().toObject();
        for (auto text = object.begin(); text != object.end(); ++text)
            texts.insert(text.key().toUtf8(), text.value().toString());
    }
    return table;
}

const TextTable& table()
{
    static const TextTable built = buildTable();
    return built;
}

} // namespace

namespace internal {

QJsonObject mergeReportTextFiles(const QStringList& paths)
{
    QJsonObject merged;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        for (auto language = root.begin(); language != root.end(); ++language) {
            // QJsonObject::value returns a copy, so the texts gathered from earlier files are
            // taken out, extended and written back below.
            QJsonObject texts = merged.value(language.key()).toObject();
            const QJsonObject added = language.value().toObject();
            for (auto text = added.begin(); text != added.end(); ++text)
                texts.insert(text.key(), text.value());
            merged.insert(language.key(), texts);
        }
    }
    return ::Lang::withFallbacks(merged);
}

} // namespace internal

QString reportText(Lang language, const char* key)
{
    const QString text = table().value(langCode(language)).value(QByteArray(key));
    // An empty text counts as missing, so a blank entry shows its key in the report.
    if (text.isEmpty())
        return QString::fromUtf8(key);
    // Units are filled in at each lookup and not in the table, so a change of unit needs no
    // rebuild.
    return ortivex::measure::withUnits(text);
}

QString langCode(Lang language)
{
    switch (language) {
    case Lang::En:
        return QStringLiteral("en");
    case Lang::It:
        return QStringLiteral("it");
    default:
        return QStringLiteral("tr");
    }
}

QString percentText(Lang language, const QString& number)
{
    return ::Lang::percentText(langCode(language), number);
}

QString percentText(Lang language, double value)
{
    return percentText(language, ortivex::measure::number(value, 1));
}

QLocale reportLocale(Lang language)
{
    QLocale locale;
    switch (language) {
    case Lang::Tr:
        locale = QLocale(QLocale::Turkish, QLocale::Turkey);
        break;
    case Lang::En:
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
        break;
    case Lang::It:
        locale = QLocale(QLocale::Italian, QLocale::Italy);
        break;
    }
    // Adding the flag keeps the locale's other options; 1234.5 is then written "1234,5" in
    // Turkish, not "1.234,5".
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

QString dateFormat(Lang language)
{
    return (language == Lang::En || language == Lang::It) ? QStringLiteral("dd/MM/yyyy")
                                                          : QStringLiteral("dd.MM.yyyy");
}

Lang parseLang(const QString& code)
{
    const QString normalized = code.trimmed().toLower();
    if (normalized == QLatin1String("en"))
        return Lang::En;
    if (normalized == QLatin1String("it"))
        return Lang::It;
    return Lang::Tr;
}

Lang uiLang()
{
    return parseLang(::Lang::currentLanguage());
}

} // namespace cranialreport
