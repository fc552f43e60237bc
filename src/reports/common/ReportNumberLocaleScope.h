#pragma once

// The scope in which a report's numbers follow its language: each report keeps
// a per-thread number locale of its own, and this scope sets it, together
// with the decimal separator of the measurement formatters, for one build.
//
// Threading: the scope changes only the locale it is given and the
// constructing thread's separator; it must end on the same thread.

#include "reports/common/ReportText.h"
#include "scene/MeasurementUnits.h"

#include <QLocale>

namespace cranialreport {

/// Sets `numberLocale` to reportLocale(language) and the thread's decimal
/// separator to that locale's, and restores both when it ends, also when the
/// build is left by an exception. `numberLocale` must outlive the scope.
class ReportNumberLocaleScope {
public:
    ReportNumberLocaleScope(QLocale& numberLocale, Lang language);
    ~ReportNumberLocaleScope();
    ReportNumberLocaleScope(const ReportNumberLocaleScope&) = delete;
    ReportNumberLocaleScope& operator=(const ReportNumberLocaleScope&) = delete;

private:
    QLocale& m_numberLocale;
    QLocale m_savedLocale;
    ortivex::measure::DecimalSeparatorScope m_separator;
};

} // namespace cranialreport
