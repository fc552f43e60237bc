/*
 * Swaps the caller's number locale for the report language's one on construction and puts the
 * saved copy back on destruction.
 */
#include "reports/common/ReportNumberLocaleScope.h"

namespace cranialreport {

ReportNumberLocaleScope::ReportNumberLocaleScope(QLocale& numberLocale, Lang language)
    : m_numberLocale(numberLocale)
    , m_savedLocale(numberLocale)
    , m_separator(reportLocale(language).decimalPoint())
{
    m_numberLocale = reportLocale(language);
}

ReportNumberLocaleScope::~ReportNumberLocaleScope()
{
    m_numberLocale = m_savedLocale;
}

} // namespace cranialreport
