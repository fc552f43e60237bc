#pragma once

// National identity numbers of patients: which kind of identifier a clinic's
// language uses, how one is written in its normal form, and whether it is
// valid. An empty identifier is valid (it is optional). Nothing here touches
// the network. Threading: any thread.

#include <QString>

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

} // namespace ortivex::patientid
