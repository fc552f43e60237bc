#pragma once

// The updater's texts: the translation table built into the executable (the
// program's own file, resource ":/updater/translations.json"), the interface
// language taken from the program's settings, and number formatting.
//
// Failure: a resource that cannot be read gives an empty table; every lookup
// then returns its key and updQmlTexts() is empty.
// Threading: the table is loaded once (thread-safe) and only read afterwards;
// each language query opens a fresh settings object, so every function may run
// on any thread.

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

/// The completed table (language → key → text), loaded on first use.
const QJsonObject& updTranslationTable();

/// "tr", "en" or "it", from the program's settings (organisation OrtivexLabs,
/// application Ortivex), else ORTIVEX_DEFAULT_LANGUAGE, else the system.
/// Not cached: a change of the program's setting shows at the next call.
QString updCurrentLanguage();

/// The text of `key` (Latin-1) in updCurrentLanguage(); the key itself when
/// the table holds no non-empty text for it.
QString updTr(const char* key);

/// Every "upd_" key of the current language's table with its text.
QVariantMap updQmlTexts();

/// `value` in fixed notation with `decimals` decimals; a decimal comma in
/// Turkish and Italian, a point otherwise.
QString updFormatNumber(double value, int decimals);
