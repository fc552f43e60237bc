#pragma once

// The language functions that need nothing but Qt Core: the supported codes,
// normalising a code, the default and the configured interface language, and
// completing a raw translation table with its fallbacks. The program and the
// stand-alone updater both compile this file, so the two always agree on the
// language of a machine and on the texts of a key.
//
// Failure behaviour: unsupported or empty codes mean Turkish; nothing throws or
// logs. Threading: reentrant; each call reads the environment, the locale or
// the given settings afresh.

#include <QJsonObject>
#include <QString>
#include <QStringList>

class QSettings;

namespace Lang {

/// "tr", "en", "it", in this order.
QStringList supportedLanguages();

/// Trimmed and lower-cased; kept when "tr", "en" or "it", otherwise "tr".
QString normalizeLanguage(const QString& code);

/// ORTIVEX_DEFAULT_LANGUAGE (normalised) when set and non-empty; otherwise the
/// system's first UI language: Italian → "it", Turkish → "tr", anything else → "en".
QString defaultLanguage();

/// The normalised value of `ui/language` when present, else defaultLanguage().
QString languageFromSettings(const QSettings& settings);

/// Completes a parsed root object with its fallbacks: "tr" as it stands; every
/// other language is Turkish overlaid with the non-empty English texts, then
/// with its own non-empty texts. The result holds "tr", "en", "it" and then
/// every other language member of `root`.
QJsonObject withFallbacks(const QJsonObject& root);

namespace detail {

/// Language code for a UI language tag such as "de-DE": "it", "tr" or "en".
QString languageForUiLanguage(const QString& tag);

} // namespace detail

} // namespace Lang
