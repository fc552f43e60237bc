#pragma once

// Text constants shared across the program through this one header: the error
// codes of the log administration service and the clinical report palette.
//
// Each constant is an inline variable: one definition for the whole program,
// initialised exactly once (under the compiler's thread-safe guard) by whichever
// unit uses it first, and destroyed at exit. The values never change.

#include <QString>

#include <array>

namespace logadmin {

// Why a log administration request failed. They travel as plain text in the
// service's failure signals; receivers compare them exactly (case-sensitive).
// The user-facing text of a code is the key "st_accountpanel_logs_err_" + code;
// "aborted" has none, since an aborted run is not reported as an error.

inline const QString notSignedIn = QStringLiteral("not_signed_in");
inline const QString sessionExpired = QStringLiteral("session_expired");
inline const QString notAdmin = QStringLiteral("not_admin");
inline const QString keyMissing = QStringLiteral("key_missing");
inline const QString badKey = QStringLiteral("bad_key");
inline const QString network = QStringLiteral("network");   ///< text takes the failure's detail as %1
inline const QString folder = QStringLiteral("folder");     ///< text takes the folder or prefix as %1
inline const QString busy = QStringLiteral("busy");
inline const QString aborted = QStringLiteral("aborted");

} // namespace logadmin

/// The clinical report palette, in this order: the previous (oldest) scan,
/// the current (latest) scan and follow-up accent, the normal-range band fill,
/// the normal-range legend swatch, and the trend charts' marker line.
inline const std::array<QString, 5> reportPalette = {
    QStringLiteral("#94a3b8"), QStringLiteral("#0f766e"), QStringLiteral("#dcfce7"),
    QStringLiteral("#16a34a"), QStringLiteral("#c2410c"),
};
