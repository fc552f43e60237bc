#pragma once

// National identity numbers of patients: which kind of identifier a clinic's
// language uses, how one is written in its normal form, and whether it is
// valid. An empty identifier is valid (it is optional). Nothing here touches
// the network. Threading: any thread.

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace ortivex::patientid {

enum class Kind {
    Tc = 0, ///< Turkish national identity number: 11 digits, two check digits
    CodiceFiscale = 1, ///< Italian fiscal code: 16 characters with a check letter
    Other = 2, ///< any identifier of at most 32 characters
};

/// Trimmed and lower-cased: "it" gives CodiceFiscale, "en" Other, anything else Tc.
Kind kindForLanguage(const QString& language);
/// Trimmed; Tc without white space, full stops and hyphens; CodiceFiscale
/// upper-cased without white space; Other as trimmed.
QString normalize(Kind kind, const QString& text);
/// The normalised text is empty or a valid identifier of the kind.
bool isValid(Kind kind, const QString& text);
/// Eleven digits, the first not 0, with both check digits right.
bool isValidTc(const QString& text);
/// The layout of a fiscal code (digit positions may hold the substitution
/// letters L to V) with the right check letter.
bool isValidCodiceFiscale(const QString& text);

/// What a valid fiscal code says of its holder.
struct FiscalCodeFacts {
    QDate birthDate;
    QChar sex; ///< 'K' female (day above 40), 'E' male
};
/// Birth date and sex of a valid fiscal code; none for an invalid code or a
/// date that does not exist. A two-digit year above `today`'s is of the
/// 1900s, else of the 2000s.
std::optional<FiscalCodeFacts> decodeCodiceFiscale(const QString& text, const QDate& today);

/// One international form of a phone number: blanks, parentheses, full stops
/// and hyphens removed, a leading "00" as "+", and a national number (one
/// trunk "0" dropped) put behind `defaultPrefix` (unchecked; "+" when empty).
/// Empty when nothing is left.
QString normalizePhone(const QString& text, const QString& defaultPrefix);

// The administrative regions of a country in the layout of the region table
// (":/src/resources/geo/idari_bolgeler.json"): per country code an array of
// [first-level name, [second-level names]] (TR) or [name, code, [[name,
// postal code]]] (IT). Names compare without regard to case; a country
// without a member, or an unknown name, gives empty results.

/// The first-level names of `country` (exact member name), in table order.
QStringList firstLevelNames(const QJsonObject& table, const QString& country);
/// The second-level names under a first-level name or code.
QStringList secondLevelNames(const QJsonObject& table, const QString& country, const QString& first);
/// The postal code of a second-level entry; empty where the country has none.
QString postalCode(
    const QJsonObject& table, const QString& country, const QString& first, const QString& second);

} // namespace ortivex::patientid
