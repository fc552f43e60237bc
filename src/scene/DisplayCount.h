#pragma once

#include <QString>
#include <QtGlobal>

namespace ortivex::measure {

/// A count shown to the user (vertices, triangles, points) with the digit
/// grouping of Qt's default locale, which Lang::applyLanguage makes the
/// interface language's: "5.121" in Italian and Turkish, "5,121" in English.
/// The default locale itself omits grouping, so files, CSV exports and
/// reports keep plain digits: this is for screen texts only. Any thread.
QString count(qint64 value);

} // namespace ortivex::measure
