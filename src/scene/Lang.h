#pragma once

// Translation lookup and the interface language.
//
// Every user-visible text is looked up by key in one table that holds Turkish
// ("tr"), English ("en") and Italian ("it"), compiled in as the resource
// ":/src/resources/translations.json". The table is parsed and completed with
// fallbacks once per process, on first use, and never changes afterwards:
// a text missing or empty in Italian falls back to English and then Turkish,
// one missing in English falls back to Turkish; Turkish has no fallback.
//
// Failure behaviour: a resource that cannot be opened or parsed gives an empty
// table, and every lookup then returns its key. Unsupported or empty language
// codes mean Turkish everywhere here. Nothing is logged.
//
// Threading: the one-time load is thread-safe and the table is read-only
// afterwards, so tr(language, key) may run on any thread. tr(key) and
// currentLanguage() read the QML bridge's language. applyLanguage() and
// installStandardTextTranslator() run on the main thread.

#include "scene/LangCore.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QCoreApplication;
class QSettings;

namespace Lang {

/// Text of `key` (an 8-bit key, compared as Latin-1) in `language` (normalised
/// first), with its unit placeholders filled for the current measurement unit.
/// When no language in the fallback chain has a non-empty text, returns the key
/// itself, decoded as UTF-8 and without placeholder filling.
QString tr(const QString& language, const char* key);
/// The same in currentLanguage().
QString tr(const char* key);

/// The text of `key` for a count of `n` things: exactly one thing takes the
/// key's singular form `<key>_one` where the table has it, any other count
/// (and a key without a singular form) the key itself. The count is not filled in.
QString trForCount(const QString& language, const char* key, qint64 n);
/// The same in currentLanguage().
QString trForCount(const char* key, qint64 n);

/// The interface language, always "tr", "en" or "it": the language source's
/// answer, normalised.
QString currentLanguage();

/// Where currentLanguage() asks for the interface language. The program
/// installs the QML bridge's `language` at start-up (this area cannot reach the
/// bridge); without a source it is the settings store's language. Install it
/// before other threads translate; an empty function restores the default.
void setLanguageSource(std::function<QString()> source);

/// Makes the language's locale (ortivex::measure::localeForLanguage) Qt's default
/// and sets it on every top-level widget, and loads Qt's own catalogue of the
/// language (the file dialog's labels and columns; none for English), behind
/// the standard button texts of the table. Main thread only; from another
/// thread it only sets the locale.
void applyLanguage(const QString& code);

/// `number` (already formatted, e.g. "7,5") with the percent sign where the
/// language writes it: before the number in Turkish ("%7,5"), after it in
/// English and Italian ("7.5%", "7,5%"); never a space. `language` is
/// normalised first, so an unsupported code writes Turkish. Every percentage
/// shown or printed goes through this one rule.
QString percentText(const QString& language, const QString& number);
/// The same in currentLanguage().
QString percentText(const QString& number);

/// Upper-cases `text`; for Turkish (and any unsupported code) "i" becomes "İ" and
/// "ı" becomes "I", unit by unit, so the length never changes.
QString toUpperForLanguage(const QString& text, const QString& language);

/// Fills the placeholders %1 to %99 of `pattern` in one pass, as QString::arg
/// with several arguments does: the i-th argument replaces the i-th lowest
/// placeholder number present; placeholders beyond the arguments stay. One
/// pass, so an argument that itself holds "%2" is never filled again.
QString fillPlaceholders(const QString& pattern, const QStringList& args);

/// The completed table as language → (key → text), loading it first if needed.
QVariantMap translationsAsVariantMap();

/// Installs a translator that supplies Qt's standard dialog-button texts ("OK",
/// "Cancel", ...) from the table in the language current at each call; texts no
/// language has stay Qt's own. The translator is a child of `app`. Call once at
/// start-up, after the numeric locale is set. Does nothing when `app` is null.
void installStandardTextTranslator(QCoreApplication* app);

namespace detail {

/// The completed table in the shape lookups use: language → (Latin-1 key → text).
/// Keys that cannot be written in Latin-1 are left out (no caller can ask for them).
struct TranslationTable {
    QHash<QString, QHash<QByteArray, QString>> texts;
    QVariantMap asVariantMap;

    /// Parses and completes a resource's bytes; damaged bytes give empty languages.
    static TranslationTable fromJson(const QByteArray& json);
    /// The completed text, or a null string when the key has no non-empty text.
    QString text(const QString& normalizedLanguage, const char* key) const;
};

/// The process-wide table, built from the resource on first call.
const TranslationTable& translations();

} // namespace detail

} // namespace Lang

/// The platform's writable application-data folder (QStandardPaths::AppDataLocation).
QString appDataDirectory();
