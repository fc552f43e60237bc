#pragma once

// Report language and the report text table.
//
// Every clinical report (cranial single and comparison reports, the parent
// summary, the follow-up, helmet and scoliosis reports) is written in one of
// three languages, chosen per output file and independent of the interface
// language. Report texts come from their own table, merged from the compiled-in
// resources report_cranial.json, report_helmet.json and report_scoliosis.json
// under ":/src/resources/reports/" and completed with the same fallbacks as the
// interface table (Italian -> English -> Turkish, English -> Turkish).
//
// Failure behaviour: a resource that is missing or does not parse is skipped;
// a key without text comes back as the key itself.
//
// Threading: the table is built once per process under thread-safe one-time
// initialisation and read-only afterwards; every function may run on any
// thread (uiLang reads the interface language through the settings store).

#include "infrastructure/logging/LogAdminCodes.h"

#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>

namespace cranialreport {

/// Report language; any value outside the three behaves as Turkish.
enum class Lang { Tr = 0, En = 1, It = 2 };

/// Text of `key` (UTF-8) in `language`, with its unit placeholders filled for
/// the current measurement unit; the key itself when no language in the
/// fallback chain has a text for it.
QString reportText(Lang language, const char* key);

/// "en", "it", or "tr" for every other value.
QString langCode(Lang language);

/// `number` (already formatted in the report's separator) with the percent
/// sign where `language` writes it, by the interface's one rule
/// (Lang::percentText): "%7,5" in Turkish, "7.5%" in English, "7,5%" in Italian.
QString percentText(Lang language, const QString& number);
/// `value` with one decimal (ortivex::measure::number, so the separator of the
/// report scope when one is active) and the percent sign as above.
QString percentText(Lang language, double value);

/// Turkish/Turkey, English/United States or Italian/Italy, the default locale
/// for any other value; always without digit grouping.
QLocale reportLocale(Lang language);

/// "dd.MM.yyyy" for Turkish (and any value other than English and Italian),
/// "dd/MM/yyyy" for English and Italian.
QString dateFormat(Lang language);

/// Trimmed and lower-cased: "en" -> En, "it" -> It, anything else (also "") -> Tr.
Lang parseLang(const QString& code);

/// The interface language as report language, the default of every export.
Lang uiLang();

/// The five colours shared by report pages and charts: previous scan, current
/// scan, normal-range band, normal accent, marker line. The report name of the
/// program's one palette (LogAdminCodes.h), initialised once on first use.
inline const std::array<QString, 5>& kReportPalette = ::reportPalette;

namespace internal {

/// Language code -> (key -> text) merged from the JSON files at `paths` in
/// order (a later file overwrites a key of an earlier one; a file that cannot
/// be opened is skipped, one that does not parse adds nothing), completed
/// with the fallbacks of the interface table (Lang::withFallbacks).
QJsonObject mergeReportTextFiles(const QStringList& paths);

} // namespace internal

} // namespace cranialreport
